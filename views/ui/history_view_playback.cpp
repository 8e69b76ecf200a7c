// Playback of a measurement's attached sounds from the graph views: Play, Stop, Open Attached File,
// the volume, the space bar, the cursor that follows the sound and the end of the sound.
#include "views/ui/history_view.h"

#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/graph_history.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/messages.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/resources.h"
#include "project/instrument_data.h"
#include "views/profile_text_cells.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>

// Receives a fully encoded file URL, not a bare path, from OnOpenAttachedFile, which tests it for
// empty before the call. It is static, so a replacement applies to all views at once.
std::function<void(const std::string&)> CHistoryView::s_openAttachedFile = [](const std::string& url) {
    OpenWithShell(url);
};

namespace {
// The status bar's word for a machine without sound output, shown in place of the idle message
// (a menu's prompt keeps the pane).
void SayNoSoundOutput()
{
    platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main();
    if (!main || !main->GetMessagePane())
        return;
    // Once the text is replaced this comparison fails, so the repeated calls from the update
    // handlers leave the pane alone.
    if (main->GetMessagePane()->text() == platform::ResourceQString(platform::AFX_IDS_IDLEMESSAGE))
        main->SetMessageText(QString::fromStdString(LoadResourceString(62006)));
}
} // namespace

void CHistoryView::RegisterPlaybackCommands()
{
    HandleCommand(33492, [this] {
        // The command tests OffersPlay itself and does not rely on the update handler having
        // disabled the item first.
        if (OffersPlay())
            OnPlaySound();
    });
    HandleUpdate(33492, [this](platform::CmdUI& ui) { OnUpdatePlaySound(ui); });
    HandleCommand(33493, [this] { OnStopSound(); });
    HandleCommand(33495, [this] {
        if (OffersPlay())
            OnOpenAttachedFile();
    });
    HandleUpdate(33495, [this](platform::CmdUI& ui) { OnUpdateOpenAttachedFile(ui); });
    HandleCommand(33128, [this] { OnVolumeUp(); });
    HandleCommand(33129, [this] { OnVolumeDown(); });
    // The profile offers Stop and the volume whenever there is a sound output; the derived views only
    // while a sound plays.
    for (unsigned id : {33493u, 33128u, 33129u})
        HandleUpdate(id, [this](platform::CmdUI& ui) {
            // While a sound plays these three stay enabled even in a view that offers no Play, so
            // the sound can still be stopped from there.
            ui.Enable(playback::OutputAvailable() && (OffersPlay() || playback::IsPlaying()));
        });
}

void CHistoryView::OnUpdatePlaySound(platform::CmdUI& ui)
{
    if (!playback::OutputAvailable()) {
        SayNoSoundOutput();
        ui.Enable(false);
        return;
    }
    ui.Enable(OffersPlay() && !playback::IsPlaying());
}

void CHistoryView::OnUpdateOpenAttachedFile(platform::CmdUI& ui)
{
    // Only a sound needs the output. Any other attached file falls through to the test below and
    // can be opened on a machine without sound.
    if (m_playback.m_bSound && !playback::OutputAvailable()) {
        SayNoSoundOutput();
        ui.Enable(false);
        return;
    }
    ui.Enable(OffersPlay() && (m_playback.m_bSound || m_playback.m_bFile) && !playback::IsPlaying());
}

// Shared start for Play and Open Attached File. Callers set m_nPlayIndex and m_playTime
// beforehand, because the timer started here advances from them. A false return leaves the device,
// the start tick and the playing flag as they were.
bool CHistoryView::StartPlayback(std::int64_t from, std::int64_t to)
{
    if (!playback::OutputAvailable()) {
        SayNoSoundOutput();
        return false;
    }
    platform::WaveError error = platform::WaveError::none;
    // The sound can outlive the view. QPointer turns null when the view is destroyed, so the
    // callback then closes the device itself instead of calling into a dead object.
    QPointer<CHistoryView> self(this);
    const std::uint32_t device = playback::StartSound(
        m_playback.m_strPath, from, to,
        [self](std::uint32_t ended) {
            // The end of the sound takes the same route as a window message: the device number
            // travels in lp and arrives in OnSoundEnded.
            if (self)
                self->PreTranslateMessage(MM_MCINOTIFY, kNotifySuccessful,
                                          static_cast<platform::LPARAM>(ended));
            else
                playback::CloseSoundOf(ended);
        },
        error);
    // A zero device means that nothing was started. With WaveError::none there is nothing to tell
    // the user, so the failure stays silent.
    if (!device) {
        if (error != platform::WaveError::none)
            platform::CurrentPrompts().MessageBox(playback::ErrorText(m_playback.m_strPath, error),
                                                  std::string(),
                                                  platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    m_playback.m_nStartTick = platform::CurrentClock().TickCount();
    m_playback.m_nDevice = device;
    // The timer ticks once a second and moves the cursor. OnPlayTimer kills it again if it finds
    // m_bThisViewPlays false, so the flag has to be set along with it.
    SetTimer(kPlayTimer, 1000);
    m_playback.m_bThisViewPlays = true;
    if (const CPlaybackMixer& mixer = GetPlaybackMixer(); mixer.unmuteWaveOut)
        mixer.unmuteWaveOut();
    return true;
}

void CHistoryView::OnPlaySound()
{
    CGraphHistory* graph = GetGraph();
    CInstrumentData* data = GetInstrumentData();
    if (!graph || !data)
        return;
    CRange range;
    graph->FindSoundRange(range);
    if (!range.HasSoundFile())
        return;
    m_playback.TakeRange(range);
    if (playback::IsPlaying())
        return;
    // Playback begins at the later of the first data index and the start of the sound's range.
    // With data from 120 and a range from 100, b is 120; with data from 40 it is 100.
    const std::int32_t b = std::max(graph->GetDataStart(), m_playback.m_nRangeStart);
    const std::int64_t from = m_playback.FromAt(*data, b);
    CZRTime at;
    data->GetTimeAtIndex(b, at, false);
    // The play position must be in place before the start, so the old one is kept and put back if
    // StartPlayback fails.
    const std::int32_t oldIndex = m_playback.m_nPlayIndex;
    const CZRTime oldTime = m_playback.m_playTime;
    m_playback.m_nPlayIndex = b;
    m_playback.m_playTime = at;
    if (!StartPlayback(from, -1)) {
        m_playback.m_nPlayIndex = oldIndex;
        m_playback.m_playTime = oldTime;
    }
}

// Two kinds of attachment part here. A plain file goes to the desktop's opener, while a sound is
// played from the file offset to the end of its whole range, not from the first visible data as
// Play may do.
void CHistoryView::OnOpenAttachedFile()
{
    if (!m_playback.m_bSound) {
        if (!m_playback.m_bFile)
            return;
        const std::string& path = m_playback.m_strPath;
        // A path that fails this test is named in a message and never handed to the opener.
        if (!IsOpenableExport(path)) {
            platform::CurrentPrompts().MessageBox(LoadResourceString(62005) + path, std::string(),
                                                  platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return;
        }
        if (s_openAttachedFile)
            s_openAttachedFile(QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString());
        return;
    }
    CInstrumentData* data = GetInstrumentData();
    CGraphHistory* graph = GetGraph();
    if (!data || !graph || playback::IsPlaying())
        return;
    const std::int64_t from = m_playback.m_nFileOffset;
    const std::int64_t to = m_playback.WholeRangeTo(*data);
    CZRTime at;
    data->GetTimeAtIndex(m_playback.m_nRangeStart, at, false);
    m_playback.m_nPlayIndex = m_playback.m_nRangeStart;
    m_playback.m_playTime = at;
    // The cursor jumps to the start of the range at once, without waiting for the first timer
    // tick, but only if the sound really started.
    if (StartPlayback(from, to))
        graph->SetCursorIndex(m_playback.m_nRangeStart);
}

void CHistoryView::OnStopSound()
{
    // The timer belongs to the view that started the sound, while the sound itself is shared. Stop
    // therefore closes a sound started by another view too, but kills only this view's own timer.
    if (m_playback.m_bThisViewPlays)
        KillTimer(kPlayTimer);
    // Cleared before the sound is closed, so that an end notice for it takes the early exit in
    // OnSoundEnded and does not move the cursor.
    m_playback.m_bThisViewPlays = false;
    playback::CloseSound();
}

void CHistoryView::OnVolumeUp()
{
    if (const CPlaybackMixer& mixer = GetPlaybackMixer(); mixer.changeVolume)
        mixer.changeVolume(4096);
}

void CHistoryView::OnVolumeDown()
{
    if (const CPlaybackMixer& mixer = GetPlaybackMixer(); mixer.changeVolume)
        mixer.changeVolume(-4096);
}

// Single entry for the space bar, the play timer and the end of a sound. OnTimer and the callback
// in StartPlayback both feed it; true means the message is used up.
bool CHistoryView::PreTranslateMessage(unsigned message, platform::WPARAM wp, platform::LPARAM lp)
{
    if (message == platform::WM_KEYDOWN && wp == kSpaceKey) {
        // The space bar stops the playing sound, else plays (where the view offers it).
        if (playback::IsPlaying())
            OnStopSound();
        else if (OffersPlay())
            OnPlaySound();
        // The space bar is used up even when there is nothing to stop or play.
        return true;
    }
    if (message == platform::WM_TIMER && wp == kPlayTimer) {
        OnPlayTimer();
        return true;
    }
    if (message == MM_MCINOTIFY) {
        OnSoundEnded(static_cast<std::uint32_t>(lp));
        return true;
    }
    return false;
}

void CHistoryView::OnTimer(unsigned id)
{
    PreTranslateMessage(platform::WM_TIMER, id, 0);
}

void CHistoryView::OnPlayTimer()
{
    CInstrumentData* data = GetInstrumentData();
    CGraphHistory* graph = GetGraph();
    if (!data || !graph || !m_playback.m_bThisViewPlays) {
        KillTimer(kPlayTimer);
        return;
    }
    // Advance is given the clock's current tick count, not a count of timer calls, and returns
    // false when playback is over.
    const bool going = m_playback.Advance(*data, platform::CurrentClock().TickCount());
    // The cursor is moved before the result is looked at, so the final position is shown as well.
    graph->SetCursorIndex(m_playback.m_nPlayIndex);
    if (!going) {
        m_playback.m_bThisViewPlays = false;
        playback::CloseSoundOf(m_playback.m_nDevice);
        KillTimer(kPlayTimer);
    }
}

void CHistoryView::OnSoundEnded(std::uint32_t device)
{
    // Only the end of this view's own current sound ends its playback; the end of an older sound
    // (closed meanwhile, perhaps replaced by a newer one) closes nothing else.
    if (device == 0 || device != m_playback.m_nDevice || !m_playback.m_bThisViewPlays) {
        playback::CloseSoundOf(device);
        return;
    }
    CInstrumentData* data = GetInstrumentData();
    // An empty index range by default: without data the test below fails for any range end from -1
    // up and the cursor stays put.
    std::int32_t first = 0, last = -1;
    if (data)
        data->GetIndexRange(first, last);
    // After a complete run the cursor goes one past the range, if the data reaches that far. With
    // a range end of 59, the last index must be at least 60.
    if (CGraphHistory* graph = GetGraph(); graph && last >= m_playback.m_nRangeEnd + 1 && playback::IsPlaying())
        graph->SetCursorIndex(m_playback.m_nRangeEnd + 1);
    m_playback.m_bThisViewPlays = false;
    playback::CloseSoundOf(device);
    KillTimer(kPlayTimer);
}
