/*
 * Gives the cell controls a clipboard that works on the system clipboard through the platform
 * functions, with formats chosen by name. GXInstallControlClipboard hands the one object over to
 * the engine, which owns it from then on.
 */
#include "grid/engine/ui/gx_control_clipboard.h"

#include <algorithm>
#include <memory>

#include "grid/engine/gx_control.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/qt/clipboard_formats.h"

namespace {

class QtControlClipboard : public CGXControlClipboard {
public:
    bool IsFormatAvailable(const std::string& format) const override
    {
        return platform::IsClipboardFormatAvailable(format);
    }
    bool HasGridStyles() const override
    {
        // An empty style format name counts as no styles, so the platform is not asked about it.
        const std::string& name = GXGetStyleClipboardFormatName();
        return !name.empty() && platform::IsClipboardFormatAvailable(name);
    }
    std::optional<std::string> GetData(const std::string& format) const override
    {
        // Asking first keeps an absent format (nullopt) apart from one that is present with no
        // bytes (an empty string).
        if (!platform::IsClipboardFormatAvailable(format))
            return std::nullopt;
        const QByteArray bytes = platform::GetClipboardData(format);
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    bool Empty() override
    {
        platform::EmptyClipboard();
        return true;
    }
    // Text formats are plain text here: the terminating zero of CF_TEXT stays behind.
    bool SetData(const std::string& format, const std::string& bytes) override
    {
        std::size_t size = bytes.size();
        // Without a zero, find gives the largest size_t and min keeps the whole size; "ab\0" has 3
        // bytes and 2 are stored.
        if (format == "CF_TEXT" || format == "CF_OEMTEXT")
            size = std::min(size, bytes.find('\0'));
        platform::SetClipboardData(format, QByteArray(bytes.data(), static_cast<qsizetype>(size)));
        return true;
    }
};

} // namespace

void GXInstallControlClipboard()
{
    GXSetControlClipboard(std::make_unique<QtControlClipboard>());
}
