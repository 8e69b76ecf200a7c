// The window side of long grid operations: the status line goes to the main frame's message pane,
// the message pump dispatches everything but the user's input (an ESC or Ctrl+Break press is noted
// as the cancel key), and the wait cursor is the application's override cursor.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include "grid/engine/ui/gx_grid_wnd.h"
#include "grid/features/gx_long_operation.h"
#include "platform/qt/mdi_frame_wnd.h"

namespace {

// Throws away keyboard and mouse input while installed; notes the cancel keys.
class DiscardInput : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress: {
            // ESC, or Ctrl+Break (the Pause key with Ctrl; some keyboards send a cancel key).
            const auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Cancel ||
                (key->key() == Qt::Key_Pause && key->modifiers().testFlag(Qt::ControlModifier)))
                CGXLongOperation::s_bCancelKey = true;
            return true;
        }
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

platform::MdiFrameWnd* MainFrame()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = dynamic_cast<platform::MdiFrameWnd*>(w))
            return frame;
    return nullptr;
}

} // namespace

void GXInstallLongOperationHooks()
{
    GXLongOperationHooks& hooks = GXGetLongOperationHooks();
    hooks.status = [](const std::string& text) {
        platform::MdiFrameWnd* frame = MainFrame();
        if (frame)
            frame->SetMessageText(QString::fromStdString(text));
        return frame != nullptr;
    };
    hooks.pump = [] {
        if (!qApp)
            return;
        DiscardInput filter;
        qApp->installEventFilter(&filter);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        qApp->removeEventFilter(&filter);
    };
    hooks.waitCursor = [](bool on) {
        if (!qApp)
            return;
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}
