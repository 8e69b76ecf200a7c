/*
 * Shows the progress of a modem dial-up and lets the user cancel it. CDialStatus is the modeless
 * window; DialStatusWindow wraps it for the dialling code and passes each call to the window
 * thread. A cancel sets a flag, which the dialling code gets from PumpMessages, and wakes a worker
 * waiting on the line.
 */
#include "comm/ui/dial_status_window.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include "comm/analyser6150.h"
#include "comm/dial_status.h"
#include "comm/ui/transfer_worker.h"
#include "platform/qt/resources.h"
#include "platform/qt/qt_prompts.h"

CDialStatus::CDialStatus(QWidget* parent) : platform::Dialog(IDD, parent)
{
    // The controls must exist before ShowIcon can find the picture, and the size must be final
    // before the window is centred.
    Create();
    ShowIcon(IDI_MODEM);
    adjustSize();
    // Centred on the parent, else on the screen.
    const QRect around =
        parent ? parent->window()->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (around.isValid())
        move(around.center() - rect().center());
    show();
}

void CDialStatus::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Text(dx, IDC_STATUS, m_strStatus);
}

void CDialStatus::SetStatusText(const std::string& text)
{
    m_strStatus = text;
    SetDlgItemText(IDC_STATUS, QString::fromStdString(text));
}

bool CDialStatus::PumpMessages()
{
    QApplication::processEvents();
    return m_bCancel != 0;
}

void CDialStatus::AnimationStep()
{
    // Steps run from 1 to 6 and index the icons from 0: the first call gives step 1 and icon 776,
    // and after step 6 comes 1 again.
    m_nAnimationStep = m_nAnimationStep >= 6 ? 1 : m_nAnimationStep + 1;
    ShowIcon(kStepIcons[m_nAnimationStep - 1]);
    // repaint draws at once, without waiting for the event loop.
    if (QWidget* control = GetDlgItem(IDC_ANIMATION))
        control->repaint();
}

void CDialStatus::OnCancel()
{
    // The flag is set before the callback wakes the worker, which may ask for it immediately. The
    // window is only hidden, because DialStatusWindow still uses and later deletes it.
    m_bCancel = 1;
    if (m_onCancel)
        m_onCancel();
    hide();
}

void CDialStatus::ShowIcon(unsigned id)
{
    if (auto* control = qobject_cast<QLabel*>(GetDlgItem(IDC_ANIMATION)))
        control->setPixmap(QPixmap::fromImage(platform::LoadIconResource(id)));
}

namespace {

// The window, made, used and destroyed on the window thread whichever thread dials.
class DialStatusWindow : public comm6150::DialStatus {
public:
    DialStatusWindow()
    {
        RunOnWindowThread([this] {
            m_window = new CDialStatus(platform::PromptOwner());
            // The worker may be waiting on the line: the cancel wakes it, and no error box reports
            // the cancelled call as a failure.
            m_window->m_onCancel = [] { CancelOpenChannels(); };
        });
    }
    ~DialStatusWindow() override
    {
        RunOnWindowThread([this] { delete m_window; });
    }
    void SetText(const std::string& text) override
    {
        RunOnWindowThread([&] { m_window->SetStatusText(text); });
    }
    bool PumpMessages() override
    {
        bool cancelled = false;
        // The result is captured by reference, so this relies on RunOnWindowThread returning only
        // after the call has run.
        RunOnWindowThread([&] { cancelled = m_window->PumpMessages(); });
        return cancelled;
    }
    void Animate() override
    {
        RunOnWindowThread([this] { m_window->AnimationStep(); });
    }

private:
    CDialStatus* m_window = nullptr;
};

} // namespace

void InstallDialStatusWindow()
{
    comm6150::SetDialStatusMaker([]() -> std::unique_ptr<comm6150::DialStatus> {
        // Without a QApplication there can be no window, so the dial-up gets none.
        if (!qApp)
            return nullptr;
        return std::make_unique<DialStatusWindow>();
    });
}
