#include "platform/qt/app_printer.h"

#include <QPrinter>

namespace platform {

QPrinter& ApplicationPrinter()
{
    static QPrinter* printer = new QPrinter; // never destroyed: printing may run until the very end
    return *printer;
}

void SetApplicationPrinter(const QPrinter& chosen)
{
    QPrinter& app = ApplicationPrinter();
    if (chosen.outputFormat() == QPrinter::NativeFormat)
        app.setPrinterName(chosen.printerName());
    else
        app.setOutputFormat(chosen.outputFormat());
    // A file chosen as the printer is where the pages go.
    if (chosen.outputFormat() == QPrinter::PdfFormat && !chosen.outputFileName().isEmpty())
        app.setOutputFileName(chosen.outputFileName());
    QPageLayout layout = app.pageLayout();
    layout.setPageSize(chosen.pageLayout().pageSize());
    layout.setOrientation(chosen.pageLayout().orientation());
    app.setPageLayout(layout);
}

} // namespace platform
