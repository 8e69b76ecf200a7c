/*
 * Links a view to its document and to the child frame around it. Attaching registers the view with
 * the document, whose notices then come back through the OnDocument methods, while focus makes the
 * view its frame's active one.
 */
#include "platform/qt/view.h"

#include "platform/qt/mdi_child_wnd.h"

namespace platform {

View::~View()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void View::AttachDocument(Document* doc)
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    m_pDocument = doc;
    if (doc)
        doc->AddView(this);
}

MdiChildWnd* View::GetParentFrame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<MdiChildWnd*>(w))
            return frame;
    return nullptr;
}

bool View::OnCmdMsg(unsigned id, int code, CmdUI* ui)
{
    if (CommandTarget::OnCmdMsg(id, code, ui))
        return true;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, ui);
}

void View::OnDocumentUpdate(DocumentView* sender, std::intptr_t hint, ArchiveObject* object)
{
    // A sender that is not a View reaches OnUpdate as null.
    OnUpdate(dynamic_cast<View*>(sender), hint, object);
}

void View::OnDocumentClosing()
{
    // Cleared before the frame closes, so a view destroyed by that close doesn't call RemoveView
    // on the closing document.
    m_pDocument = nullptr;
    if (MdiChildWnd* frame = GetParentFrame())
        frame->CloseWithoutDocument();
}

void View::OnDocumentTitleChanged()
{
    if (!m_pDocument)
        return;
    if (MdiChildWnd* frame = GetParentFrame())
        frame->setWindowTitle(QString::fromStdString(m_pDocument->GetTitle()));
}

void View::focusInEvent(QFocusEvent* e)
{
    Window::focusInEvent(e);
    if (MdiChildWnd* frame = GetParentFrame())
        frame->SetActiveView(this);
}

} // namespace platform
