/*
 * Filters typing key by key: a shared key handler asks the subclass about the character, then
 * swallows the key or passes it to QLineEdit.
 */
#include "platform/qt/filter_edits.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/locale_settings.h"
#include "platform/qt/dialog.h"

namespace {
bool DigitBackspaceSpace(QChar c)
{
    // Backspace arrives as the character '\b' and counts as typing, so without it here these
    // fields would refuse the key.
    return (c >= '0' && c <= '9') || c == '\b' || c == ' ';
}
} // namespace

void CFilterEdit::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    // Keys without a character (arrows, shortcuts with Ctrl) are no typing.
    const bool typing = !text.isEmpty() && !(e->modifiers() & Qt::ControlModifier) &&
                        (text[0] == '\b' || text[0].unicode() >= 0x20);
    // Enter (0x0D) lies below 0x20, so it skips this test and reaches QLineEdit.
    if (typing && !Accepts(text[0])) {
        if (BeepsOnRefusal())
            QApplication::beep();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void RegisterTimeEditComponent()
{
    // The static's initializer runs once, so repeated calls register one factory.
    static const bool registered = [] {
        platform::RegisterComponentWidget("TimeEdit", [](QWidget* p) { return new CTimeEdit(p); });
        return true;
    }();
    (void)registered;
}

bool CTimeEdit::Accepts(QChar c) const
{
    const LocaleSettings& locale = GetLocaleSettings();
    return DigitBackspaceSpace(c) || c == QChar(locale.timeSeparator) || c == QChar(locale.decimalSeparator);
}

bool CIntEdit::Accepts(QChar c) const
{
    return DigitBackspaceSpace(c);
}

bool CFloatEdit::Accepts(QChar c) const
{
    // The separator is looked up at each key, not stored.
    return DigitBackspaceSpace(c) || c == QChar(GetLocaleSettings().decimalSeparator);
}
