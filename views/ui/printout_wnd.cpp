/*
 * Gives each printout a hidden command window, through which print and preview requests reach the
 * print loops. CPrintout's window hook creates the window and wraps it in a holder that the
 * printout owns. Commands sent through the holder go to the window's handlers, which call
 * RunPrintCommand with the printout.
 */
#include "views/ui/printout_wnd.h"

#include <QPointer>

#include "platform/messages.h"
#include "platform/qt/print_loop.h"

CPrintoutWnd::CPrintoutWnd(CPrintout& printout, QWidget* parent, const std::string& title)
    : platform::View(parent), m_printout(printout)
{
    setProperty("ctrlId", kControlId);
    setWindowTitle(QString::fromStdString(title));
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
    // The handlers keep a reference to the printout, so it must outlive this window.
    hide();
    HandleCommand(platform::ID_FILE_PRINT,
                  [this] { platform::RunPrintCommand(m_printout, window(), false); });
    HandleCommand(platform::ID_FILE_PRINT_PREVIEW,
                  [this] { platform::RunPrintCommand(m_printout, window(), true); });
}

namespace {

// The printout's hold on its window, which its parent may destroy first.
class WindowHolder : public CPrintout::Window {
public:
    explicit WindowHolder(CPrintoutWnd* wnd) : m_wnd(wnd) {}
    // QPointer turns null when the parent has already destroyed the window, so the delete then
    // does nothing instead of freeing it twice.
    ~WindowHolder() override { delete m_wnd.data(); }
    bool SendCommand(unsigned id) override
    {
        auto* wnd = dynamic_cast<CPrintoutWnd*>(m_wnd.data());
        return wnd && wnd->OnCmdMsg(id, 0, nullptr);
    }

private:
    QPointer<QWidget> m_wnd;
};

} // namespace

void InstallPrintoutWindows()
{
    CPrintout::s_createWindow = [](CPrintout& printout,
                                   platform::DocumentView& view) -> std::unique_ptr<CPrintout::Window> {
        // A view that is not a platform::View gives a window without parent and with an empty
        // title.
        auto* near = dynamic_cast<platform::View*>(&view);
        QWidget* parent = near ? near->parentWidget() : nullptr;
        const platform::Document* doc = near ? near->GetDocument() : nullptr;
        return std::make_unique<WindowHolder>(
            new CPrintoutWnd(printout, parent, doc ? doc->GetTitle() : std::string()));
    };
}
