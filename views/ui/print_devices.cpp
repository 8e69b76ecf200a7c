/*
 * Connects CPrintout to Qt by filling its device hooks with functions that build measuring
 * contexts and picture recorders. The printer hook answers null when the application's printer
 * fails IsUsablePrinter, while the screen hook always yields a portrait A4 page. Both measuring
 * hooks hand out a PageMeasureContext, which knows page geometry but paints nothing. The installed
 * functions capture no state, so a repeated call only assigns equal hooks.
 */
#include "views/ui/print_devices.h"

#include <QPageLayout>
#include <QPrinter>

#include "app/grid_printout.h"
#include "views/ui/printout_wnd.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/picture.h"

namespace {

// A context that measures for a page without painting anywhere: the page's size, printable area
// and resolution, and the fonts at that resolution.
class PageMeasureContext : public platform::PainterContext {
public:
    PageMeasureContext(const QRect& full, const QRect& paint, int dpi)
        : PainterContext(paint.width(), paint.height(), dpi, dpi, platform::DeviceKind::Printer), full_(full),
          paint_(paint)
    {
    }
    // The four physical page values come from the two rectangles; other indices fall to the base
    // class, which was built with the printable size and dpi. If the full page starts at x 0 and
    // the printable area at x 100, PHYSICALOFFSETX is 100.
    int GetDeviceCaps(int index) const override
    {
        switch (index) {
        case platform::PHYSICALWIDTH:
            return full_.width();
        case platform::PHYSICALHEIGHT:
            return full_.height();
        case platform::PHYSICALOFFSETX:
            return paint_.left() - full_.left();
        case platform::PHYSICALOFFSETY:
            return paint_.top() - full_.top();
        default:
            return PainterContext::GetDeviceCaps(index);
        }
    }

private:
    QRect full_, paint_;
};

} // namespace

bool IsUsablePrinter(const QPrinter& printer)
{
    return printer.isValid() && printer.outputFormat() == QPrinter::NativeFormat &&
           !printer.printerName().isEmpty();
}

void InstallPrintDevices()
{
    InstallPrintoutWindows();
    CPrintout::s_printerDevice = []() -> std::unique_ptr<platform::DrawingContext> {
        QPrinter& printer = platform::ApplicationPrinter();
        if (!IsUsablePrinter(printer))
            return nullptr;
        const int dpi = printer.resolution();
        const QPageLayout layout = printer.pageLayout();
        return std::make_unique<PageMeasureContext>(layout.fullRectPixels(dpi), layout.paintRectPixels(dpi),
                                                    dpi);
    };
    CPrintout::s_screenDevice = [](int dpi) -> std::unique_ptr<platform::DrawingContext> {
        const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        const QRect full = a4.fullRectPixels(dpi);
        // The same rectangle serves as page and printable area, so both offsets are 0.
        return std::make_unique<PageMeasureContext>(full, full, dpi);
    };
    CPrintout::s_recordPicture = [](const platform::DrawingContext& attribute, int width,
                                    int height) -> CPrintout::Recording {
        auto recorder = std::make_unique<platform::PictureRecorder>(attribute, width, height);
        recorder->SetPrintingMark(true); // printouts and their previews are recorded pictures
        // Taken before the recorder is moved into the result; the closing function may run only
        // while that recorder lives.
        platform::PictureRecorder* raw = recorder.get();
        return {std::move(recorder), [raw] { return raw->Close(); }};
    };
}
