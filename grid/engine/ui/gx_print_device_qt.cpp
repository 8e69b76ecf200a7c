/*
 * Translates between a Qt printer and two byte blocks, one with names and one with settings, and
 * installs the print hooks built on that translation. GXPrinterToBlocks writes the blocks and
 * GXBlocksToPrinter reads them, so their layouts must change together. The hooks use the pair to
 * fetch the default printer, make a measuring context, read or replace the application's printer
 * and run the print dialog.
 */
#include "grid/engine/ui/gx_print_device_qt.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstring>
#include <string>

#include "grid/features/gx_print_device_imp.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_cursor.h"

namespace {

// Layout of the settings block: size at 0, orientation at 2, page size id at 4 (low half) and 6
// (high half), copies at 8, colour at 10, one flag byte at 11.
constexpr std::size_t kModeSize = 12;

// A context with a printer's page and resolution that draws nowhere: for measuring.
class PrinterInfoContext : public platform::PainterContext {
public:
    PrinterInfoContext(int width, int height, int dpi)
        : PainterContext(width, height, dpi, dpi, platform::DeviceKind::Printer)
    {
    }
};

// Low byte first whatever the machine: bytes 0x0C, 0x00 read as 12. The caller makes sure that at
// + 1 lies inside the block.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

void GXPrinterToBlocks(const QPrinter& printer, std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode)
{
    const std::string name = printer.printerName().toStdString();
    const std::string output = printer.outputFileName().toStdString();
    // The zeros are appended as characters because a string literal would end at the first one. A
    // printer "Lab" without an output file gives 10 bytes: CUPS, 0, Lab, 0, 0.
    const std::string text = std::string("CUPS") + '\0' + name + '\0' + output + '\0';
    names.assign(text.begin(), text.end());
    mode.assign(kModeSize, 0);
    PutU16(mode, 0, static_cast<std::uint16_t>(kModeSize));
    PutU16(mode, 2, printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1);
    const auto page = static_cast<std::uint32_t>(printer.pageLayout().pageSize().id());
    PutU16(mode, 4, static_cast<std::uint16_t>(page));
    PutU16(mode, 6, static_cast<std::uint16_t>(page >> 16));
    PutU16(mode, 8, static_cast<std::uint16_t>(std::max(1, printer.copyCount())));
    mode[10] = printer.colorMode() == QPrinter::GrayScale ? 1 : 2;
    mode[11] = 0;
}

// Either block may be null; whatever is missing or not accepted leaves that setting of the printer
// as it was.
void GXBlocksToPrinter(const std::vector<std::uint8_t>* names, const std::vector<std::uint8_t>* mode, QPrinter& printer)
{
    if (names && !names->empty()) {
        // driver, printer and output, each ended by a zero byte (a missing end ends the block).
        std::vector<std::string> parts(3);
        std::size_t part = 0;
        for (std::uint8_t c : *names) {
            if (c == 0) {
                // The third zero ends the reading, so bytes after it are ignored and the index
                // never passes the last part.
                if (++part == parts.size())
                    break;
            } else
                parts[part] += static_cast<char>(c);
        }
        // An output file wins over the printer name, which is then not applied. A name is taken
        // only if the system knows such a printer; otherwise the printer stays as it came.
        if (!parts[2].empty())
            printer.setOutputFileName(QString::fromStdString(parts[2]));
        else if (!parts[1].empty() && QPrinterInfo::printerInfo(QString::fromStdString(parts[1])).isNull() == false) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(QString::fromStdString(parts[1]));
        }
    }
    // A block that is too short, or whose own size field is not 12, is ignored as a whole.
    if (mode && mode->size() >= kModeSize && U16(*mode, 0) == kModeSize) {
        printer.setPageOrientation(U16(*mode, 2) == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
        const std::uint32_t page = U16(*mode, 4) | (static_cast<std::uint32_t>(U16(*mode, 6)) << 16);
        // The id comes from raw bytes, so it is checked against Qt's last page size before the
        // cast to the enum.
        if (page <= static_cast<std::uint32_t>(QPageSize::LastPageSize))
            printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(page)));
        const std::uint16_t copies = U16(*mode, 8);
        // A count outside 1 to 999, such as 0 or 1000, leaves the printer's own count.
        if (copies >= 1 && copies <= 999)
            printer.setCopyCount(copies);
        printer.setColorMode((*mode)[10] == 1 ? QPrinter::GrayScale : QPrinter::Color);
    }
}

void GXInstallPrintDeviceHooks()
{
    GXPrintDeviceHooks& hooks = GXGetPrintDeviceHooks();
    hooks.getDefaults = [](std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        // Without a default printer both blocks stay untouched.
        if (info.isNull())
            return false;
        QPrinter printer(info);
        GXPrinterToBlocks(printer, names, mode);
        // Must follow the conversion, which writes zero into this byte.
        mode[11] = kGXTextAsBitmap;
        return true;
    };
    hooks.createDC = [](const GXDeviceBlock& names, const GXDeviceBlock& mode) -> std::unique_ptr<platform::DrawingContext> {
        QPrinter printer;
        GXBlocksToPrinter(names ? &*names : nullptr, mode ? &*mode : nullptr, printer);
        const int dpi = printer.resolution();
        // This is the printable area inside the margins, not the whole sheet: 8 inches at 600 dpi
        // are 4800 pixels. The context receives only these numbers, so the local printer may go
        // when the hook returns.
        const QRect page = printer.pageLayout().paintRectPixels(dpi);
        if (page.isEmpty())
            return nullptr;
        // The printer's metrics without starting a job.
        return std::make_unique<PrinterInfoContext>(page.width(), page.height(), dpi);
    };
    hooks.setAppPrinter = [](const GXDeviceBlock& names, const GXDeviceBlock& mode) {
        // Settings alone change nothing; a names block is required.
        if (!names)
            return;
        QPrinter printer;
        // Starts from the present application printer, which stays chosen when the names block
        // holds no known printer.
        printer.setPrinterName(platform::ApplicationPrinter().printerName());
        GXBlocksToPrinter(&*names, mode ? &*mode : nullptr, printer);
        platform::SetApplicationPrinter(printer);
    };
    hooks.appPrinter = [](std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode) {
        GXPrinterToBlocks(platform::ApplicationPrinter(), names, mode);
        return true;
    };
    hooks.printDialog = [](std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode) {
        QPrintDialog dialog(&platform::ApplicationPrinter());
        const platform::ArrowWhileModal arrow;
        // On cancel the blocks keep what the caller put in them. On acceptance the application's
        // printer is replaced first and the blocks are then written from the same dialog printer,
        // so both agree.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        platform::SetApplicationPrinter(*dialog.printer());
        GXPrinterToBlocks(*dialog.printer(), names, mode);
        return true;
    };
}
