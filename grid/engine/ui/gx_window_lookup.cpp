/*
 * Climbs the chain of parent widgets to find windows around a grid or a minimised one among them,
 * and asks the main frame's active child for its view or document. The pointer lookups return null
 * when a link in the chain is absent, so callers must test the result.
 */
#include "grid/engine/ui/gx_window_lookup.h"

#include "grid/engine/gx_library_state.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"

bool GXIsMinimizedAbove(const QWidget* window)
{
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w->isMinimized())
            return true;
    return false;
}

QWidget* GXFindParentOfClass(const QWidget* window, const QMetaObject& windowClass, bool direct)
{
    // Starts at the parent, so a window of the wanted class is never its own answer.
    for (QWidget* parent = window ? window->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (windowClass.cast(parent))
            return parent;
        if (direct)
            break;
    }
    return nullptr;
}

QWidget* FindFrameParent(const QWidget* window)
{
    QWidget* parent = window ? window->parentWidget() : nullptr;
    // The class is matched by the parent's object name, not its C++ type, so a frame must carry
    // its registered name there.
    if (!parent || !GXGetLibraryState()->IsFrameClass(parent->objectName().toStdString()))
        return nullptr;
    return parent;
}

platform::View* GXGetActiveView()
{
    // The main frame of this program is a multiple-document frame: it holds no view of its own.
    platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main();
    platform::MdiChildWnd* child = main ? main->MDIGetActive() : nullptr;
    return child ? child->GetActiveView() : nullptr;
}

platform::Document* GXGetActiveDocument()
{
    platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main();
    platform::MdiChildWnd* child = main ? main->MDIGetActive() : nullptr;
    return child ? child->GetActiveDocument() : nullptr;
}
