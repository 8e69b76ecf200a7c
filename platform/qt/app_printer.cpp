#include "platform/qt/app_printer.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/user_folders.h"

namespace platform {

void SetPdfFile(QPrinter& printer, const QString& file)
{
    // An empty name turns the printer back to the system's: the format comes after the name.
    printer.setOutputFileName(file);
    printer.setOutputFormat(QPrinter::PdfFormat);
}

void MakeDefaultPrinter(QPrinter& printer)
{
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        SetPdfFile(printer, QString());
        return;
    }
    printer.setOutputFormat(QPrinter::NativeFormat);
    const QString name = QPrinterInfo::defaultPrinterName();
    if (!name.isEmpty())
        printer.setPrinterName(name);
}

QPrinter& ApplicationPrinter()
{
    static QPrinter* printer = [] {
        auto* made = new QPrinter; // never destroyed: printing may run until the very end
        MakeDefaultPrinter(*made);
        return made;
    }();
    return *printer;
}

void SetApplicationPrinter(const QPrinter& chosen)
{
    QPrinter& app = ApplicationPrinter();
    if (chosen.outputFormat() == QPrinter::NativeFormat) {
        app.setOutputFormat(QPrinter::NativeFormat);
        app.setPrinterName(chosen.printerName());
    } else {
        // A file chosen as the printer is where the pages go; none: a new file for each print.
        SetPdfFile(app, chosen.outputFileName());
    }
    QPageLayout layout = app.pageLayout();
    layout.setPageSize(chosen.pageLayout().pageSize());
    layout.setOrientation(chosen.pageLayout().orientation());
    app.setPageLayout(layout);
}

namespace {

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString HomeText()
{
    const auto home = HomeFolder();
    return home ? QString::fromStdString(home->string()) : QDir::homePath();
}

} // namespace

QString PdfFolder()
{
    const QString documents = DocumentsFolder();
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return HomeText();
}

NewPdfFile::~NewPdfFile()
{
    if (fd >= 0)
        ::close(fd);
}

void NewPdfFile::Remove()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
        ::unlinkat(folder.Fd(), name.c_str(), 0);
    }
}

std::unique_ptr<NewPdfFile> MakeNewPdfFile(const QString& documentName)
{
    auto out = std::make_unique<NewPdfFile>();
    // The documents folder, else the home: each opened as the user's own, never made here.
    const QString documents = DocumentsFolder();
    UserFolder folder = OpenUserFolder(documents.toStdString(), false);
    if (!folder) {
        const bool missing = errno == ENOENT || documents.isEmpty();
        const std::string refused = folder.why;
        const auto home = HomeFolder();
        folder = OpenUserFolder(home ? *home : std::filesystem::path(), false);
        if (!folder) {
            out->why = QString::fromStdString(
                (missing || refused == folder.why ? "" : refused + "; ") + folder.why);
            return out;
        }
        if (!missing)
            out->refused = QString::fromStdString(refused);
    }
    QString base = documentName.trimmed();
    for (QChar& c : base)
        if (c == '/' || c == '\\' || c.unicode() < 0x20)
            c = '_';
    if (base.isEmpty() || base == "." || base == "..")
        base = "Printout";
    // Made new, never through a link: a name that is taken (by a link too) moves on to the next.
    QString name = base + ".pdf";
    int fd = -1;
    for (int n = 2; n < 100000; ++n) {
        fd = ::openat(folder.handle.Fd(), name.toStdString().c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            break;
        name = QString("%1 (%2).pdf").arg(base).arg(n);
    }
    if (fd < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        out->why = QString("the file \"%1\" cannot be made: %2")
                       .arg(QString::fromStdString((folder.path / name.toStdString()).string()), reason);
        return out;
    }
    out->fd = fd;
    out->folder = std::move(folder.handle);
    out->name = name.toStdString();
    out->path = QString::fromStdString((folder.path / out->name).string());
    // Qt writes to the file through this process's descriptor of it, whatever is put at its name.
    out->written = QString("/proc/self/fd/%1").arg(fd);
    return out;
}

QString PrinterDisplayName(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName().isEmpty() ? QString(kPdfPrinterName) : printer.outputFileName();
    return printer.printerName();
}

bool ChoosePrinter(QPrinter& printer, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName("PrinterChoice");
    dialog.setWindowTitle("Printer");
    auto* grid = new QGridLayout(&dialog);
    auto* choice = new QComboBox(&dialog);
    choice->setObjectName("printers");
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    choice->addItems(printers);
    choice->addItem(kPdfPrinterName);
    auto* file = new QLineEdit(&dialog);
    file->setObjectName("pdfFile");
    file->setPlaceholderText(QString("A new file in %1 for each print").arg(PdfFolder()));
    file->setMinimumWidth(file->fontMetrics().horizontalAdvance(file->placeholderText()) + 24);
    auto* browse = new QPushButton("&Browse...", &dialog);
    browse->setObjectName("browse");
    auto* fileLabel = new QLabel("&File:", &dialog);
    fileLabel->setBuddy(file);
    auto* printerLabel = new QLabel("&Printer:", &dialog);
    printerLabel->setBuddy(choice);
    grid->addWidget(printerLabel, 0, 0);
    grid->addWidget(choice, 0, 1, 1, 2);
    grid->addWidget(fileLabel, 1, 0);
    grid->addWidget(file, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(buttons, 2, 0, 1, 3);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    const int pdfEntry = choice->count() - 1;
    auto showFile = [=] {
        const bool pdf = choice->currentIndex() == pdfEntry;
        file->setEnabled(pdf);
        browse->setEnabled(pdf);
    };
    QObject::connect(choice, &QComboBox::currentIndexChanged, &dialog, showFile);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, file] {
        const QString chosen = QFileDialog::getSaveFileName(
            &dialog, "PDF File", file->text().isEmpty() ? PdfFolder() : file->text(), "PDF Files (*.pdf)", nullptr,
            QFileDialog::DontUseNativeDialog);
        if (!chosen.isEmpty())
            file->setText(chosen.endsWith(".pdf", Qt::CaseInsensitive) ? chosen : chosen + ".pdf");
    });

    if (printer.outputFormat() == QPrinter::PdfFormat) {
        choice->setCurrentIndex(pdfEntry);
        file->setText(printer.outputFileName());
    } else {
        const int at = printers.indexOf(printer.printerName());
        choice->setCurrentIndex(at >= 0 ? at : pdfEntry);
    }
    showFile();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (choice->currentIndex() == pdfEntry) {
        QString name = file->text().trimmed();
        if (!name.isEmpty() && QFileInfo(name).isRelative())
            name = QDir(PdfFolder()).filePath(name);
        if (!name.isEmpty() && !name.endsWith(".pdf", Qt::CaseInsensitive))
            name += ".pdf";
        SetPdfFile(printer, name);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(choice->currentText());
    }
    return true;
}

} // namespace platform
