#include "platform/qt/print_loop.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>
#include <memory>

#include "platform/messages.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_prompts.h"

namespace platform {

namespace {

// The standard preparation on the application's printer: its dialog unless the print is direct or
// a preview.
std::function<bool(PrintInfo&)> StandardPreparation(QPrinter& printer, QWidget* parent)
{
    return [&printer, parent](PrintInfo& info) {
        if (info.direct || info.preview)
            return true;
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

// The preview: the pages as the printer would get them, and the buttons of a print preview.
class PreviewWindow : public QDialog {
public:
    PreviewWindow(QPrinter& printer, PrintClient& client, PrintInfo& info, QWidget* parent)
        : QDialog(parent), client_(client), info_(info)
    {
        setObjectName(kPrintPreviewName);
        setWindowTitle(QStringLiteral("Print Preview"));
        auto* layout = new QVBoxLayout(this);
        // On a small screen the window is smaller than its buttons would like, not larger than the screen.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        auto* bar = new QHBoxLayout;
        layout->addLayout(bar);
        preview_ = new QPrintPreviewWidget(&printer, this);
        layout->addWidget(preview_, 1);
        auto button = [&](const char* text, unsigned id, auto action) {
            auto* b = new QPushButton(QString::fromUtf8(text), this);
            b->setProperty("commandId", id);
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, this, action);
            bar->addWidget(b);
        };
        button("&Print...", kPreviewPrint, [this] {
            info_.printFromPreview = true;
            accept();
        });
        button("&Next Page", kPreviewNext, [this] {
            preview_->setCurrentPage(std::min(preview_->currentPage() + 1, preview_->pageCount()));
        });
        button("Pre&v Page", kPreviewPrev,
               [this] { preview_->setCurrentPage(std::max(preview_->currentPage() - 1, 1)); });
        button("Zoom &In", kPreviewZoomIn, [this] { preview_->zoomIn(); });
        button("Zoom &Out", kPreviewZoomOut, [this] { preview_->zoomOut(); });
        button("&Close", kPreviewClose, [this] { reject(); });
        bar->addStretch(1);
        QObject::connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* target) {
            PrintInfo pageInfo = info_;
            pageInfo.preview = true;
            PrintPages(*target, client_, pageInfo);
        });
        FitToScreen(parent);
    }

    static constexpr unsigned kPreviewClose = 0xE300, kPreviewNext = 0xE302, kPreviewPrev = 0xE303,
                              kPreviewPrint = 0xE304, kPreviewZoomIn = 0xE305, kPreviewZoomOut = 0xE306;

private:
    // The preview takes 800 by 900 pixels where the screen has the room, and else the screen's
    // available area (without panels and task bars) less the window's frame, placed inside it.
    void FitToScreen(QWidget* parent)
    {
        QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            resize(800, 900);
            return;
        }
        const QRect available = screen->availableGeometry();
        // The window's frame: as the window system tells it, else as large as the main window's, but
        // never less than room for a title bar and borders (a window manager adds its frame later).
        // The native window is not made here: asking for it early makes the main window's bars and
        // workspace native windows of their own, which keep whatever mouse cursor they were given.
        QSize frame(16, 40);
        if (QWindow* window = windowHandle()) {
            const QMargins m = window->frameMargins();
            frame = frame.expandedTo(QSize(m.left() + m.right(), m.top() + m.bottom()));
        }
        if (QWidget* top = parent ? parent->window() : nullptr; top && top->isVisible())
            frame = frame.expandedTo(top->frameGeometry().size() - top->geometry().size());
        const QSize room = (available.size() - frame).expandedTo(QSize(200, 200));
        const QSize size = QSize(800, 900).boundedTo(room);
        resize(size);
        move(available.left() + std::max(0, (available.width() - size.width() - frame.width()) / 2),
             available.top() + std::max(0, (available.height() - size.height() - frame.height()) / 2));
    }

    PrintClient& client_;
    PrintInfo& info_;
    QPrintPreviewWidget* preview_;
};

} // namespace

bool PrintPages(QPrinter& printer, PrintClient& client, PrintInfo& info)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    PainterContext dc(painter, DeviceKind::Printer);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    info.drawRect = {0, 0, page.width(), page.height()};
    info.continuePrinting = true;
    client.OnBeginPrinting(dc, info);
    for (info.currentPage = info.minPage; info.currentPage <= info.maxPage; ++info.currentPage) {
        client.OnPrepareDC(dc, &info);
        if (!info.continuePrinting)
            break;
        if (info.currentPage > info.minPage && !printer.newPage())
            break;
        const int saved = dc.SaveDC();
        client.OnPrint(dc, info);
        dc.RestoreDC(saved);
    }
    client.OnEndPrinting(dc, info);
    return true;
}

bool RunPrintLoop(PrintClient& client, QWidget* parent)
{
    QPrinter& printer = ApplicationPrinter();
    PrintInfo info;
    info.prepare = StandardPreparation(printer, parent);
    if (!client.OnPreparePrinting(info))
        return false;
    // A PDF file without a name is a new file for this print, named after the document.
    const bool newFile = printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
    std::unique_ptr<NewPdfFile> made;
    if (newFile) {
        made = MakeNewPdfFile(printer.docName());
        if (!made->refused.isEmpty()) {
            static bool told = false; // once per run
            if (!told) {
                told = true;
                AppMessageBox(("PDF files are not written to the documents folder: " + made->refused +
                               ". They are written to \"" +
                               QString::fromStdString(std::filesystem::path(made->path.toStdString())
                                                          .parent_path()
                                                          .string()) +
                               "\" instead.")
                                  .toStdString(),
                              MB_OK | MB_ICONINFORMATION);
            }
        }
        if (made->fd < 0) {
            printer.setDocName(QString());
            AppMessageBox(("No PDF file was made: " + made->why + ".").toStdString(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        printer.setOutputFileName(made->written);
    }
    const bool pdf = printer.outputFormat() == QPrinter::PdfFormat;
    const QString where = made ? made->path : PrinterDisplayName(printer);
    const bool printed = PrintPages(printer, client, info);
    if (newFile) {
        SetPdfFile(printer, QString());
        if (!printed)
            made->Remove();
    }
    printer.setDocName(QString()); // each print names its own document
    if (!printed)
        AppMessageBox((pdf ? "The PDF file \"" + where + "\" could not be written."
                       : where.isEmpty()
                           ? QString("No printer is set up. Choose a printer or a PDF file in Page Setup (Printer...).")
                           : "The printer \"" + where +
                                 "\" could not be started. Choose another printer or a PDF file in Page Setup "
                                 "(Printer...).")
                          .toStdString(),
                      MB_OK | MB_ICONEXCLAMATION);
    else if (pdf)
        AppMessageBox(("The pages were printed to the PDF file \"" + where + "\".").toStdString(),
                      MB_OK | MB_ICONINFORMATION);
    return printed;
}

bool RunPrintPreview(PrintClient& client, QWidget* parent)
{
    QPrinter& printer = ApplicationPrinter();
    PrintInfo info;
    info.preview = true;
    info.prepare = StandardPreparation(printer, parent);
    if (!client.OnPreparePrinting(info))
        return false;
    {
        PreviewWindow window(printer, client, info, parent);
        window.exec();
    }
    client.OnEndPrintPreview(info);
    return info.printFromPreview;
}

void RunPrintCommand(PrintClient& client, QWidget* parent, bool preview)
{
    if (!preview)
        RunPrintLoop(client, parent);
    else if (RunPrintPreview(client, parent) && !client.OnPreviewPrint())
        RunPrintLoop(client, parent);
}

} // namespace platform
