/*
 * Connects the project's node classes to the Qt windows by storing callbacks in their static
 * members, so those classes reach property sheets, MDI frames, the wait cursor and the clipboard
 * through them. InstallProjectWindowHooks fills the members and RemoveProjectWindowHooks clears
 * them. The callbacks look up the main frame, the template or the clipboard at the time of the
 * call. A file-level counter, raised by the clipboard's change signal, is the state shared between
 * the signal and the sequence hook. The two Edit functions copy values into a sheet, run it and
 * report whether it ended with OK.
 */
#include "views/ui/project_window_hooks.h"

#include "views/ui/base_split_frame.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QEvent>
#include <QIcon>
#include <QMdiArea>
#include <QPixmap>

#include "platform/qt/clipboard_formats.h"
#include "platform/qt/doc_template.h"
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
#include "project/view_collection.h"
#include "views/ui/meas_info_sheet.h"

namespace {
constexpr unsigned IDS_PROJECT_PROPERTIES = 167;

// Counts the clipboard's changes, so that the Paste item is worked out once per content.
std::uint64_t g_clipboardChanges = 0;
// Kept because the connected lambda has no receiver object: Qt would drop the connection by itself
// only when the clipboard goes, so Remove needs this handle to end it earlier.
QMetaObject::Connection g_clipboardWatch;

// Takes ownership of data and frees it on return, which is fine because each block is copied into
// a QByteArray first. Null data, or an object other than a CMemoryDataObject, leaves the clipboard
// as it was.
void PutOnClipboard(std::unique_ptr<CTreeDataObject> data)
{
    auto* memory = dynamic_cast<CMemoryDataObject*>(data.get());
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!memory || !clipboard)
        return;
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : memory->GetFormats()) {
        QByteArray block(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        // The text is read up to its first zero byte, so a block "abc" with a trailing zero gives
        // the three letters without it. A block with no terminator also works, because QByteArray
        // puts one after its data.
        if (format == "CF_TEXT")
            mime->setText(QString::fromUtf8(block.constData()));
        else
            mime->setData(platform::MimeTypeForFormat(format), block);
    }
    clipboard->setMimeData(mime); // the clipboard owns it
}
} // namespace

// Works on copies: the fields go into two local pages, and after anything but OK the function
// returns with properties untouched.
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
    // The sheet is given the addresses of local pages, so both have to stay alive until DoModal
    // has returned and their fields have been read.
    sheet.AddPage(&summary);
    sheet.AddPage(&statistics);
    if (sheet.DoModal() != platform::IDOK)
        return false;
    // Five fields come back. The application name and the statistics are for display, so an edit
    // of those page members would be lost here.
    properties.author = summary.m_strAuthor;
    properties.keywords = summary.m_strKeywords;
    properties.subject = summary.m_strSubject;
    properties.comments = summary.m_strComments;
    properties.title = summary.m_strTitle;
    return true;
}

// Prepares the title flags and the icon but adds no page itself; header.EditProperties receives
// the sheet and its result decides the outcome. A node without a loadable bitmap still gets its
// sheet, just with no icon set.
bool EditMeasurementInfo(CTreeItem& node, CMeasurementInfo& header, QWidget* parent)
{
    platform::PropertySheet sheet(platform::ResourceQString(IDS_MEASUREMENT_SHEET), parent);
    // The node's icon, and the title of a properties sheet.
    sheet.m_dwFlags |= platform::PSH_PROPTITLE | platform::PSH_USEHICON;
    const QImage image = platform::LoadBitmapResource(node.GetImageId());
    if (!image.isNull())
        sheet.SetSheetIcon(QIcon(QPixmap::fromImage(image)));
    return header.EditProperties(&sheet) == platform::IDOK;
}

// The lambdas capture nothing, so no hook holds a pointer to a window that may be gone by the time
// it is called. Call this once per Remove: a second call would overwrite the stored clipboard
// connection while the first one kept counting.
void InstallProjectWindowHooks()
{
    CMeasurementInfo::s_editProperties = [](CMeasurementInfo& header, platform::PropertySheet* sheet) {
        return EditInSheet(header, sheet);
    };
    CInstrumentDoc::s_editProperties = [](CInstrumentDoc& doc) {
        // A document without a measurement header gives false and no sheet opens. The document
        // itself is passed along as the node, since the sheet takes its icon from there.
        CMeasurementInfo* header = doc.GetMeasurementInfo();
        return header && EditMeasurementInfo(doc, *header, platform::MdiFrameWnd::Main());
    };
    CZRViewCollection::s_editProperties = [](CZRViewCollection& collection) {
        CMeasurementInfo* header = collection.GetMeasurementInfo();
        return header && EditMeasurementInfo(collection, *header, platform::MdiFrameWnd::Main());
    };
    // A node opens in a frame of the template registered for its class (the closest class first),
    // which lists it among its documents until the node goes. The node still lives and closes with
    // its project: it never deletes itself with its last frame.
    CTreeItem::s_attachToTemplate = [](CTreeItem& node) {
        platform::MultiDocTemplate* tmpl = platform::MultiDocTemplate::ForObject(node);
        if (!tmpl)
            return false;
        tmpl->AddDocument(&node);
        return true;
    };
    // Qt keeps override cursors on a stack, so each call with true needs a matching call with
    // false; nested waits then end with the outermost one.
    CTreeItem::s_waitCursor = [](bool on) {
        if (on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    // An open frame is preferred to a new one: the first view that has a parent frame is activated
    // and the search stops. A new frame is made from the node's template when no view has one.
    // False means that there is no template or that the frame could not be created.
    CTreeItem::s_showFrame = [](CTreeItem& node) {
        for (platform::DocumentView* v : node.GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                if (platform::MdiChildWnd* frame = view->GetParentFrame()) {
                    // Restored when minimised (maximised when the active window is), then active.
                    frame->ActivateFrame(-1);
                    if (frame->mdiArea())
                        frame->mdiArea()->setActiveSubWindow(frame);
                    return true;
                }
        platform::MultiDocTemplate* tmpl = platform::MultiDocTemplate::ForObject(node);
        if (!tmpl)
            return false;
        platform::MdiChildWnd* frame = tmpl->CreateNewFrame(&node);
        if (!frame)
            return false;
        tmpl->InitialUpdateFrame(frame, &node, true);
        return true;
    };
    // A node whose frame was moved, resized or rearranged counts as changed.
    CTreeItem::s_framePlacementChanged = [](const CTreeItem& node) {
        // The first view sitting in a CZRMDIChildWnd decides for the node. A view with no frame is
        // passed over, because dynamic_cast of a null pointer gives null. A node without such a
        // frame counts as unchanged.
        for (platform::DocumentView* v : node.GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                if (auto* frame = dynamic_cast<CZRMDIChildWnd*>(view->GetParentFrame()))
                    return frame->IsPlacementChanged();
        return false;
    };
    CTreeItem::s_storeFramePlacement = [](CTreeItem& node) {
        for (platform::DocumentView* v : node.GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                if (auto* frame = dynamic_cast<CZRMDIChildWnd*>(view->GetParentFrame())) {
                    frame->StorePlacement();
                    return;
                }
    };
    RegisterTreeClipboardFormat();
    RegisterInstrumentDataClipboardFormat();
    CProjectRoot::s_editProperties = [](CProjectProperties& properties) {
        return EditProjectProperties(properties, platform::MdiFrameWnd::Main());
    };
    CMainDoc::s_askDeleteEmbedded = [](const std::string& name) {
        return CDeleteEmbed::Ask(name, platform::MdiFrameWnd::Main());
    };
    // Waiting repaints are done before a save or a load; no other event is dropped.
    CProjectRoot::s_purgeMessages = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    CMeasurementBucket::s_clipboardData = []() -> std::unique_ptr<CTreeDataObject> {
        return CMimeTreeDataObject::FromClipboard();
    };
    // With no clipboard the connection stays empty and the counter stays at its value, so the
    // sequence hook keeps reporting the same number.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        g_clipboardWatch =
            QObject::connect(clipboard, &QClipboard::dataChanged, [] { ++g_clipboardChanges; });
    CMeasurementBucket::s_clipboardSequence = [] { return g_clipboardChanges; };
    CInstrumentDoc::s_setClipboard = PutOnClipboard;
    CInstrumentDoc::s_fillSplitPosition = CBaseSplitFrame::FillDocumentSplitPosition;
}

void RemoveProjectWindowHooks()
{
    CMeasurementInfo::s_editProperties = nullptr;
    CInstrumentDoc::s_editProperties = nullptr;
    CZRViewCollection::s_editProperties = nullptr;
    CTreeItem::s_framePlacementChanged = nullptr;
    CTreeItem::s_storeFramePlacement = nullptr;
    CTreeItem::s_attachToTemplate = nullptr;
    CTreeItem::s_showFrame = nullptr;
    CTreeItem::s_waitCursor = nullptr;
    CProjectRoot::s_editProperties = nullptr;
    CProjectRoot::s_purgeMessages = nullptr;
    CMeasurementBucket::s_clipboardData = nullptr;
    CMeasurementBucket::s_clipboardSequence = nullptr;
    CInstrumentDoc::s_setClipboard = nullptr;
    CInstrumentDoc::s_fillSplitPosition = nullptr;
    // Disconnecting an empty handle just returns false, so this also works when no clipboard was
    // found. The counter is not reset, so its numbers go on rising if the hooks are installed
    // again.
    QObject::disconnect(g_clipboardWatch);
}
