/*
 * Connects the project's documents and nodes to Qt by filling their static function hooks, so that
 * their code can open dialogs, repaint and use the clipboard without calling the windows itself.
 * InstallProjectWindowHooks sets the hooks and starts counting clipboard changes; PutOnClipboard
 * and EditProjectProperties do the work for two of them. The dialogs take the main frame as parent
 * at the time of the call, not at installation.
 */
#include "project/ui/project_window_hooks.h"

#include "app/ui/base_split_frame.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QEvent>

#include "platform/qt/clipboard_formats.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/resources.h"
#include "project/instrument_doc.h"
#include "project/measurement_bucket.h"
#include "project/main_doc.h"
#include "project/tree_data_object.h"
#include "project/project_root.h"
#include "project/ui/delete_embed.h"
#include "project/ui/stat_page.h"
#include "project/ui/summ_page.h"
#include "project/ui/tree_mime_data.h"

namespace {
constexpr unsigned IDS_PROJECT_PROPERTIES = 167;

// Counts the clipboard's changes, so that the Paste item is worked out once per content.
std::uint64_t g_clipboardChanges = 0;
// The lambda is connected without a context object, so this handle is what ends the counting in
// RemoveProjectWindowHooks.
QMetaObject::Connection g_clipboardWatch;

void PutOnClipboard(std::unique_ptr<CTreeDataObject> data)
{
    // The formats are read from a CMemoryDataObject; an object of another kind, or null, leaves
    // the clipboard as it was.
    auto* memory = dynamic_cast<CMemoryDataObject*>(data.get());
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!memory || !clipboard)
        return;
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : memory->GetFormats()) {
        QByteArray block(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        // constData is read as a C string, so the text ends at the first zero byte: the four bytes
        // 'a', 'b', 0, 0 become "ab". The other formats keep their full length.
        if (format == "CF_TEXT")
            mime->setText(QString::fromUtf8(block.constData()));
        else
            mime->setData(platform::MimeTypeForFormat(format), block);
    }
    clipboard->setMimeData(mime); // the clipboard owns it
}
} // namespace

bool EditProjectProperties(CProjectProperties& properties, QWidget* parent)
{
    CSummPage summary;
    summary.m_strAppname = properties.application;
    summary.m_strAuthor = properties.author;
    summary.m_strKeywords = properties.keywords;
    summary.m_strComments = properties.comments;
    summary.m_strTitle = properties.title;
    summary.m_strSubject = properties.subject;
    CStatPage statistics;
    statistics.m_strSavedBy = properties.lastAuthor;
    statistics.m_strRevNum = properties.revision;
    statistics.m_strEditTime = properties.editTime;
    statistics.m_strCreateDate = properties.created;
    statistics.m_strLastSave = properties.lastSaved;

    platform::PropertySheet sheet(platform::ResourceQString(IDS_PROJECT_PROPERTIES), parent);
    sheet.AddPage(&summary);
    sheet.AddPage(&statistics);
    // The pages work on copies, so any end but OK leaves properties untouched.
    if (sheet.DoModal() != platform::IDOK)
        return false;
    // Just the five editable fields go back; the application name and the statistics are shown
    // only.
    properties.author = summary.m_strAuthor;
    properties.keywords = summary.m_strKeywords;
    properties.subject = summary.m_strSubject;
    properties.comments = summary.m_strComments;
    properties.title = summary.m_strTitle;
    return true;
}

void InstallProjectWindowHooks()
{
    RegisterTreeClipboardFormat();
    CProjectRoot::s_editProperties = [](CProjectProperties& properties) {
        return EditProjectProperties(properties, platform::MdiFrameWnd::Main());
    };
    CMainDoc::s_askDeleteEmbedded = [](const std::string& name) {
        return CDeleteEmbed::Ask(name, platform::MdiFrameWnd::Main());
    };
    // Waiting repaints are done before a save or a load; no other event is dropped.
    CProjectRoot::s_purgeMessages = [] {
        // The null receiver means the waiting events of all objects, and the type limits this to
        // repaints; the others stay queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    CMeasurementBucket::s_clipboardData = []() -> std::unique_ptr<CTreeDataObject> {
        return CMimeTreeDataObject::FromClipboard();
    };
    // Without a clipboard nothing is connected and the count stays as it is.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        g_clipboardWatch =
            QObject::connect(clipboard, &QClipboard::dataChanged, [] { ++g_clipboardChanges; });
    CMeasurementBucket::s_clipboardSequence = [] { return g_clipboardChanges; };
    CInstrumentDoc::s_setClipboard = PutOnClipboard;
    CInstrumentDoc::s_fillSplitPosition = CBaseSplitFrame::FillDocumentSplitPosition;
}

void RemoveProjectWindowHooks()
{
    CProjectRoot::s_editProperties = nullptr;
    CProjectRoot::s_purgeMessages = nullptr;
    CMeasurementBucket::s_clipboardData = nullptr;
    CMeasurementBucket::s_clipboardSequence = nullptr;
    CInstrumentDoc::s_setClipboard = nullptr;
    CInstrumentDoc::s_fillSplitPosition = nullptr;
    QObject::disconnect(g_clipboardWatch);
}
