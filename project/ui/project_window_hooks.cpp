#include "project/ui/project_window_hooks.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/resources.h"
#include "project/measurement_bucket.h"
#include "project/main_doc.h"
#include "project/project_root.h"
#include "project/ui/delete_embed.h"
#include "project/ui/stat_page.h"
#include "project/ui/summ_page.h"
#include "project/ui/tree_mime_data.h"

namespace {
constexpr unsigned IDS_PROJECT_PROPERTIES = 167;
}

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
    if (sheet.DoModal() != platform::IDOK)
        return false;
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    CMeasurementBucket::s_clipboardData = []() -> std::unique_ptr<CTreeDataObject> {
        return CMimeTreeDataObject::FromClipboard();
    };
}

void RemoveProjectWindowHooks()
{
    CProjectRoot::s_editProperties = nullptr;
    CProjectRoot::s_purgeMessages = nullptr;
    CMeasurementBucket::s_clipboardData = nullptr;
}
