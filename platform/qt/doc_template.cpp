#include "platform/qt/doc_template.h"

#include <QMdiArea>
#include <QStyle>
#include <algorithm>

#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/resources.h"
#include "platform/qt/view.h"

namespace platform {

namespace {

// The place of a new child window in the workspace: the windows cascade from its top left corner,
// each one title bar lower and further right than the one before, and every window is smaller than
// the visible workspace by the steps of one whole cascade (a third of the workspace's height), so
// that each lies whole inside it. After the last step the cascade starts again at the corner.
// Null when the workspace has no size yet.
QRect CascadeRect(QMdiArea& area, int open)
{
    const QRect client = area.viewport() ? area.viewport()->rect() : area.rect();
    if (client.isEmpty())
        return {};
    const auto [step, steps] = CascadeOf(area);
    const int at = step * (open % (steps + 1));
    const QSize size(std::max(client.width() - steps * step, 1), std::max(client.height() - steps * step, 1));
    return QRect(client.topLeft() + QPoint(at, at), size);
}

} // namespace

MultiDocTemplate::MultiDocTemplate(unsigned resourceId, const ArchiveClass* docClass,
                                   DocumentClass newDocument, FrameClass newFrame, ViewClass newView)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)), m_newView(std::move(newView))
{
}

MultiDocTemplate::~MultiDocTemplate()
{
    for (Document* doc : m_docs)
        doc->SetDocTemplate(nullptr);
    auto& all = Registered();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<MultiDocTemplate*>& MultiDocTemplate::Registered()
{
    static std::vector<MultiDocTemplate*> templates;
    return templates;
}

MultiDocTemplate* MultiDocTemplate::ForObject(const ArchiveObject& object)
{
    MultiDocTemplate* best = nullptr;
    for (MultiDocTemplate* tmpl : Registered()) {
        const ArchiveClass* cls = tmpl->GetDocClass();
        if (!cls || !object.IsKindOf(cls))
            continue;
        if (cls == object.GetRuntimeClass())
            return tmpl;
        if (!best)
            best = tmpl;
    }
    return best;
}

std::string MultiDocTemplate::GetDocString(DocStringIndex index) const
{
    std::string text = ResourceString(m_nIDResource);
    int i = 0;
    std::size_t start = 0;
    while (i < index) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            return {};
        start = nl + 1;
        ++i;
    }
    return text.substr(start, text.find('\n', start) - start);
}

Document* MultiDocTemplate::CreateNewDocument()
{
    if (!m_newDocument)
        return nullptr;
    Document* doc = m_newDocument();
    if (doc)
        AddDocument(doc);
    return doc;
}

void MultiDocTemplate::AddDocument(Document* doc)
{
    if (std::find(m_docs.begin(), m_docs.end(), doc) == m_docs.end())
        m_docs.push_back(doc);
    doc->SetDocTemplate(this);
}

void MultiDocTemplate::RemoveDocument(Document* doc)
{
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
    if (doc->GetDocTemplate() == this)
        doc->SetDocTemplate(nullptr);
}

MdiChildWnd* MultiDocTemplate::CreateNewFrame(Document* doc)
{
    MdiFrameWnd* main = MdiFrameWnd::Main();
    if (!m_newFrame || !main)
        return nullptr;
    MdiChildWnd* frame = m_newFrame();
    if (!frame)
        return nullptr;
    // The frame lays out its panes for the size it is given here.
    QMdiArea& area = *main->MdiArea();
    const QRect place = CascadeRect(area, static_cast<int>(area.subWindowList().size()));
    if (place.isValid())
        frame->resize(place.size());
    CreateContext context{doc, this, m_newView};
    if (!frame->LoadFrame(context)) {
        delete frame;
        return nullptr;
    }
    area.addSubWindow(frame);
    if (place.isValid())
        frame->setGeometry(place);
    frame->setWindowTitle(QString::fromStdString(doc ? doc->GetTitle() : GetDocString(windowTitle)));
    return frame;
}

void MultiDocTemplate::InitialUpdateFrame(MdiChildWnd* frame, Document* doc, bool makeVisible)
{
    if (!frame)
        return;
    if (doc)
        frame->setWindowTitle(QString::fromStdString(doc->GetTitle()));
    // Views carry no meta-object of their own: find them among the widgets.
    for (QWidget* w : frame->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<View*>(w))
            view->OnInitialUpdate();
    if (makeVisible)
        frame->ActivateFrame();
}

void MultiDocTemplate::SetDefaultTitle(Document* doc)
{
    std::string title = GetDocString(docName);
    if (title.empty())
        title = "Untitled";
    doc->SetTitle(title + std::to_string(m_nUntitledCount + 1));
}

Document* MultiDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible)
{
    Document* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false; // a failing frame must not delete the document yet
    MdiChildWnd* frame = m_newFrame ? CreateNewFrame(doc) : nullptr;
    doc->m_bAutoDelete = autoDelete;
    if (m_newFrame && !frame) {
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    bool ok;
    if (path.empty()) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
        if (ok)
            ++m_nUntitledCount;
    } else {
        ok = doc->OnOpenDocument(path);
        if (ok)
            doc->SetPathName(path);
    }
    if (!ok) {
        if (frame)
            frame->CloseWithoutDocument();
        doc->OnCloseDocument();
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

bool MultiDocTemplate::SaveAllModified()
{
    auto docs = m_docs;
    for (Document* doc : docs)
        if (!doc->SaveModified())
            return false;
    return true;
}

void MultiDocTemplate::CloseAllDocuments()
{
    auto docs = m_docs;
    for (Document* doc : docs)
        doc->OnCloseDocument();
}

} // namespace platform
