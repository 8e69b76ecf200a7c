/*
 * Copies the application's palette and the style's scroll-bar extent into the platform's system
 * colour table and metrics. A single filter object on the application watches for palette, style
 * and font changes and remembers what it last applied, so a change that is announced repeatedly is
 * written once. The palette path ends in GXSysColorsFromPalette, which can also be called
 * directly. Installing the filter writes nothing by itself.
 */
#include "grid/controls/widgets/ui/gx_desktop_colors_qt.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>

#include <optional>

#include "platform/sys_colors.h"
#include "platform/system_metrics.h"

namespace {

// Packs a colour with red in the low byte, then green, then blue: (255, 128, 0) becomes 255 + 128
// * 256 = 0x0080FF. Alpha is dropped.
std::uint32_t Ref(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

int ScrollBarExtent()
{
    QStyle* style = QApplication::style();
    return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
}

class DesktopWatch : public QObject {
public:
    // The extent at installation is the baseline, so the metrics stay as they are until a
    // different one turns up.
    explicit DesktopWatch(QObject* parent) : QObject(parent), m_extent(ScrollBarExtent()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::ApplicationPaletteChange: {
            const QPalette palette = QGuiApplication::palette();
            // Empty before the first palette event, which is therefore applied in any case.
            if (!m_applied || *m_applied != palette) {
                GXSysColorsFromPalette(palette);
                m_applied = palette;
            }
            break;
        }
        case QEvent::StyleChange:
        case QEvent::ApplicationFontChange: {
            const int extent = ScrollBarExtent();
            if (extent > 0 && extent != m_extent) {
                m_extent = extent;
                platform::SetSystemMetric(platform::SM_CYHSCROLL, extent);
                platform::SetSystemMetric(platform::SM_CXVSCROLL, extent);
            }
            break;
        }
        default: break;
        }
        // The base filter answers false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, e);
    }

private:
    std::optional<QPalette> m_applied;
    int m_extent;
};

} // namespace

void GXSysColorsFromPalette(const QPalette& p)
{
    using platform::SetSysColor;
    // Reads the active group even while no window is active; index 17 alone takes a disabled
    // colour. Indexes not listed, such as 9 and 19, are not written.
    const auto c = [&](QPalette::ColorRole role) { return Ref(p.color(QPalette::Active, role)); };
    SetSysColor(0, c(QPalette::Button));      // scroll bar
    SetSysColor(4, c(QPalette::Window));      // menu
    SetSysColor(5, c(QPalette::Base));        // window
    SetSysColor(6, c(QPalette::Shadow));      // window frame
    SetSysColor(7, c(QPalette::WindowText));  // menu text
    SetSysColor(8, c(QPalette::Text));        // window text
    SetSysColor(10, c(QPalette::Button));     // active border
    SetSysColor(11, c(QPalette::Button));     // inactive border
    SetSysColor(12, c(QPalette::Dark));       // application workspace
    SetSysColor(13, c(QPalette::Highlight));
    SetSysColor(14, c(QPalette::HighlightedText));
    SetSysColor(15, c(QPalette::Button));     // button face
    SetSysColor(16, c(QPalette::Dark));       // button shadow
    SetSysColor(17, Ref(p.color(QPalette::Disabled, QPalette::Text))); // grey text
    SetSysColor(18, c(QPalette::ButtonText));
    SetSysColor(20, c(QPalette::Light));      // button highlight
    SetSysColor(21, c(QPalette::Shadow));     // 3D dark shadow
    SetSysColor(22, c(QPalette::Midlight));   // 3D light
    SetSysColor(23, c(QPalette::ToolTipText));
    SetSysColor(24, c(QPalette::ToolTipBase));
    SetSysColor(30, c(QPalette::Window));     // menu bar
}

void GXWatchDesktopSettings()
{
    static QObject* watch = nullptr;
    // Without an application nothing is recorded, so a later call can still install the filter.
    if (watch || !qApp)
        return;
    watch = new DesktopWatch(qApp);
    qApp->installEventFilter(watch);
    // The application owns the filter and deletes it; clearing the pointer lets a later
    // application get its own.
    QObject::connect(watch, &QObject::destroyed, [] { watch = nullptr; });
}
