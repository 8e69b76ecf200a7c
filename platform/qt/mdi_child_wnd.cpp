/*
 * Runs a child frame from creation to close around one active view. LoadFrame makes the first view
 * and attaches it to the context's document; after that, keyboard focus moves the active view, and
 * commands and the document lookup go through it. Closing passes through closeEvent, where the
 * last frame of an auto-delete document first offers to save it and then closes it.
 */
#include "platform/qt/mdi_child_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <set>

#include "platform/document.h"
#include "platform/qt/view.h"

namespace platform {

MdiChildWnd::MdiChildWnd(QWidget* parent) : WindowOf<QMdiSubWindow>(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_focusConnection = QObject::connect(app, &QApplication::focusChanged, this,
                                             [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

MdiChildWnd::~MdiChildWnd()
{
    // Focus changes while the views go no longer reach the frame.
    QObject::disconnect(m_focusConnection);
}

void MdiChildWnd::OnFocusChanged(QWidget* now)
{
    if (!now || !isAncestorOf(now))
        return;
    // Climbs from the focused widget to the nearest view, so focus in a grid inside a view counts
    // for that view.
    for (QWidget* w = now; w && w != this; w = w->parentWidget())
        if (auto* view = dynamic_cast<View*>(w)) {
            if (view->GetParentFrame() == this)
                SetActiveView(view);
            return;
        }
}

bool MdiChildWnd::LoadFrame(CreateContext& context)
{
    if (!OnCreateClient(context))
        return false;
    return OnCreate() != -1;
}

bool MdiChildWnd::OnCreateClient(CreateContext& context)
{
    View* view = CreateView(context, this);
    if (!view)
        return false;
    setWidget(view);
    return true;
}

View* MdiChildWnd::CreateView(CreateContext& context, QWidget* parent)
{
    if (!context.m_pNewViewClass)
        return nullptr;
    View* view = context.m_pNewViewClass(parent);
    if (!view)
        return nullptr;
    view->AttachDocument(context.m_pCurrentDoc);
    // Set directly, without OnActivateView; a later SetActiveView with this same view returns
    // early. Further views leave the first one active.
    if (!m_pActiveView)
        m_pActiveView = view;
    return view;
}

void MdiChildWnd::SetActiveView(View* view)
{
    if (m_pActiveView == view)
        return;
    if (m_pActiveView)
        m_pActiveView->OnActivateView(false);
    m_pActiveView = view;
    if (view)
        view->OnActivateView(true);
}

Document* MdiChildWnd::GetActiveDocument() const
{
    return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

bool MdiChildWnd::OnCmdMsg(unsigned id, int code, CmdUI* ui)
{
    if (CommandTarget::OnCmdMsg(id, code, ui))
        return true;
    return m_pActiveView && m_pActiveView->OnCmdMsg(id, code, ui);
}

void MdiChildWnd::ActivateFrame(int nCmdShow)
{
    // With -1 a maximised frame stays maximised through show(), while 1 brings it back to normal
    // size; a minimised one is restored by both.
    if (nCmdShow == 3)
        showMaximized();
    else if (nCmdShow == 2)
        showMinimized();
    else if (isMinimized() || (nCmdShow == 1 && isMaximized()))
        showNormal(); // a minimised frame opened again is restored
    else
        show();
}

void MdiChildWnd::CloseWithoutDocument()
{
    // Must be set before close(), because closeEvent reads it to skip the save question.
    m_closingFromDocument = true;
    close();
}

void MdiChildWnd::closeEvent(QCloseEvent* e)
{
    Document* doc = GetActiveDocument();
    if (!m_closingFromDocument && doc && doc->m_bAutoDelete) {
        // The last frame of a document that lives by its frames closes the document, after asking to
        // save it. Documents that live elsewhere (tree nodes) stay when their frames close.
        std::set<MdiChildWnd*> frames;
        // A set counts frames, not views: two views in one frame give 1, so that frame is still
        // the last.
        for (DocumentView* v : doc->GetViews())
            if (auto* view = dynamic_cast<View*>(v))
                if (MdiChildWnd* f = view->GetParentFrame())
                    frames.insert(f);
        if (frames.size() <= 1) {
            // A refusal leaves here before OnDestroy, so the frame stays open and intact.
            if (!doc->SaveModified()) {
                e->ignore();
                return;
            }
            // Set first, so that a close reaching this frame again from OnCloseDocument does not
            // ask or close the document twice.
            m_closingFromDocument = true;
            doc->OnCloseDocument();
        }
    }
    OnDestroy();
    WindowOf<QMdiSubWindow>::closeEvent(e);
}

} // namespace platform
