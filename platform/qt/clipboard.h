// A thin clipboard wrapper: open for a window, put text on it in the OEM character set.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

class CClipboard {
public:
    explicit CClipboard(QWidget* owner);
    ~CClipboard() { Close(); }
    bool IsOpen() const { return m_bOpen != 0; }
    void Close() { m_bOpen = 0; }

private:
    std::int32_t m_bOpen = 0;
};

// Puts the text on the clipboard as OEM text: characters the OEM code page (437) cannot hold
// become '?', as the system's conversion does. False when no clipboard is open.
bool SetClipboardText(const std::string& text);
