/*
 * Puts text on the clipboard after a round trip through code page 437, so that what gets pasted
 * holds only characters of that page.
 */
#include "platform/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/encoding.h"

CClipboard::CClipboard(QWidget*) : m_bOpen(QGuiApplication::clipboard() ? 1 : 0) {}

bool SetClipboardText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    std::string oem = platform::FromUtf8(text, platform::CodePage::Cp437);
    clipboard->setText(QString::fromStdString(platform::ToUtf8(oem, platform::CodePage::Cp437)));
    return true;
}
