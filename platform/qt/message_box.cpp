/*
 * Asks the user a question in a Qt message box and answers with the Windows id of the chosen
 * button. The resource overload looks the text up and calls the text overload, which hands the
 * call to an installed handler or else builds a modal box from the two lowest hex digits of the
 * style. One table of choices supplies the buttons, the default and the answer. The handler is
 * shared state of the whole process.
 */
#include "platform/qt/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/messages.h"
#include "platform/qt/resources.h"

namespace platform {

namespace {
// Built at its first use, so a handler can be set before this unit's other statics would exist.
MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

int AppMessageBox(unsigned stringId, unsigned type)
{
    return AppMessageBox(ResourceString(stringId), type);
}

int AppMessageBox(const std::string& text, unsigned type, const std::string& caption)
{
    // The handler gets the caption as passed, without the fallback titles below.
    if (Handler())
        return Handler()(text, type, caption);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption.empty() ? ResourceString(57344) : caption));
    if (box.windowTitle().isEmpty())
        box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(QString::fromStdString(text));
    // The second hex digit picks the icon and the lowest the buttons: 0x24 is a question mark
    // (0x20) with Yes and No (0x04).
    switch (type & 0xF0) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        choices = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // The first choice is the default, so Enter answers Yes in a Yes/No box.
    box.setDefaultButton(choices.front().button);
    box.exec();
    auto* clicked = box.clickedButton();
    for (const Choice& c : choices)
        if (clicked == box.button(c.button))
            return c.answer;
    // Closed without a button: Cancel where there is one, else the only button.
    for (const Choice& c : choices)
        if (c.answer == IDCANCEL)
            return IDCANCEL;
    // A closed OK box answers IDOK, a closed Yes/No box IDCANCEL, which callers must expect
    // although it has no such button.
    return choices.size() == 1 ? choices.front().answer : IDCANCEL;
}

} // namespace platform
