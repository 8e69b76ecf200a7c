#include "comm/ui/com_err.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>

#include "app/utilities.h"
#include "comm/serial_link.h"
#include "platform/encoding.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/qt_prompts.h"

namespace {
constexpr int kText = 1357, kHelp = 9;
}

CComErrMsg::CComErrMsg(QWidget* parent) : platform::Dialog(IDD, parent), m_strText(LoadResourceString(718))
{
    HandleCommand(kHelp, [this] { OnHelp(); });
}

bool CComErrMsg::OnInitDialog()
{
    // The text is read as it stands, as in every message box: no markup, control characters escaped.
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(kText)))
        label->setTextFormat(Qt::PlainText);
    platform::Dialog::OnInitDialog();
    // A text longer than the template's room (a reason after the message) grows the box downwards:
    // the controls below the text move down with it.
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(kText))) {
        const int grow = label->heightForWidth(label->width()) - label->height();
        if (grow > 0) {
            for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child != label && child->y() >= label->geometry().bottom())
                    child->move(child->x(), child->y() + grow);
            label->resize(label->width(), label->height() + grow);
            resize(width(), height() + grow);
        }
    }
    // Centred over the owner (the active window when it has none).
    QWidget* owner = parentWidget() ? parentWidget() : platform::PromptOwner();
    QRect over = owner && owner != this ? owner->frameGeometry()
                                        : (screen() ? screen()->availableGeometry() : QRect());
    if (over.isValid())
        move(over.center() - QPoint(width() / 2, height() / 2));
    if (!m_strTitleAddition.empty())
        setWindowTitle(QString::fromStdString(CommErrorCaption(m_strTitleAddition)));
    return true;
}

void CComErrMsg::DoDataExchange(platform::DataExchange& dx)
{
    // Shown, never read back: the member keeps the caller's text.
    std::string shown = platform::ShownInMessageLines(m_strText);
    platform::DDX_Text(dx, kText, shown);
}

void CComErrMsg::OnHelp()
{
    // The framework's dialog help: 0x20000 plus the dialog's id, through the main window.
    if (platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main())
        main->WinHelp(0x20000 + IDD, 1);
}

void InstallCommErrorBox()
{
    SetCommErrorBox([](const std::string& text, const std::string& titleAddition) {
        auto show = [&] {
            CComErrMsg box;
            box.m_strTitleAddition = titleAddition;
            if (!text.empty())
                box.m_strText = text;
            box.DoModal();
        };
        // A transfer on its worker thread asks the window side and waits for the answer.
        if (qApp && QThread::currentThread() != qApp->thread())
            QMetaObject::invokeMethod(qApp, show, Qt::BlockingQueuedConnection);
        else
            show();
    });
}
