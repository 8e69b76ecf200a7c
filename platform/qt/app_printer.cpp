#include "platform/qt/app_printer.h"
#include "platform/qt/qt_cursor.h"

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

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/encoding.h"
#include "platform/qt/file_dialog.h"
#include "platform/replace_file.h"
#include "platform/user_dirs.h"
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

// The user's documents folder (platform/user_dirs.h); empty without a home.
QString DocumentsFolder()
{
    const std::filesystem::path folder = DocumentsFolderPath();
    return folder.empty() ? QString() : QString::fromStdString(folder.string());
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
    Remove();
}

void NewPdfFile::Remove()
{
    if (!temp.empty()) {
        ::unlinkat(folder.Fd(), temp.c_str(), 0);
        temp.clear();
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

namespace {

std::string PdfName(const std::string& base, int n)
{
    return n < 2 ? base + ".pdf" : base + " (" + std::to_string(n) + ").pdf";
}

// The longest number a name is given: "NAME (99999).pdf".
constexpr int kLastNumber = 99999;

// The document's name as a file name's base, cut where a character starts so that every numbered name
// made of it fits the folder (255 bytes on the usual file systems); a name that fits stays whole.
std::string FittingBase(const std::string& base, int folderFd)
{
    const long most = ::fpathconf(folderFd, _PC_NAME_MAX);
    const std::size_t limit = most > 0 ? static_cast<std::size_t>(most) : 255;
    const std::size_t suffix = PdfName(std::string(), kLastNumber).size();
    if (base.size() + suffix <= limit)
        return base;
    std::size_t cut = limit > suffix ? limit - suffix : 0;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return base.substr(0, cut);
}

// Renames from to to in the folder unless to is taken (by a link too): EEXIST then.
int RenameNoReplace(int folderFd, const std::string& from, const std::string& to)
{
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a new name for the file, then the temporary name goes.
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0)
        return errno;
    ::unlinkat(folderFd, from.c_str(), 0);
    return 0;
}

} // namespace

bool NewPdfFile::Commit(int* error)
{
    int err = 0;
    if (fd < 0)
        err = EBADF;
    // Made for this user alone; with its pages written it gets what any new file gets there.
    if (!err && !GiveNewFileDefaults(fd, folder.Fd()))
        err = errno;
    // Some file systems tell of a full disk only here.
    if (!err && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    // The temporary's lock (CreateSiblingFileAt) is held until it has the file's name.
    struct Held {
        int fd;
        ~Held()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } held{fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1};
    if (fd >= 0 && ::close(fd) != 0 && !err)
        err = errno;
    fd = -1;
    // The first free name from the one the file was meant for: a name taken meanwhile moves on.
    for (int n = number; !err && n <= kLastNumber; ++n) {
        const std::string to = PdfName(base, n);
        const int renamed = RenameNoReplace(folder.Fd(), temp, to);
        if (renamed == 0) {
            temp.clear();
            name = to;
            path = QString::fromStdString((folderPath / name).string());
            ::fsync(folder.Fd());
            return true;
        }
        if (renamed != EEXIST)
            err = renamed;
    }
    Remove();
    if (error)
        *error = err ? err : EEXIST;
    return false;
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
            out->why =
                QString::fromStdString((missing || refused == folder.why ? "" : refused + "; ") + folder.why);
            return out;
        }
        if (!missing)
            out->refused = QString::fromStdString(refused);
    }
    // What prints cut short left in the folder (their process ended before the file took its name) goes.
    RemoveStaleTemporariesOfKind(folder.handle.Fd(), ".pdf");
    QString base = documentName.trimmed();
    for (QChar& c : base)
        if (c == '/' || c == '\\' || c.unicode() < 0x20)
            c = '_';
    if (base.isEmpty() || base == "." || base == "..")
        base = "Printout";
    out->base = FittingBase(base.toStdString(), folder.handle.Fd());
    // The first name not taken (by a link too); the pages go to a temporary beside it, made new and
    // never through a link, which takes the name when the print is complete.
    struct stat st {};
    int n = 1;
    while (n <= kLastNumber &&
           ::fstatat(folder.handle.Fd(), PdfName(out->base, n).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        ++n;
    out->number = n;
    out->name = PdfName(out->base, n);
    out->folderPath = folder.path;
    out->path = QString::fromStdString((folder.path / out->name).string());
    const int fd = CreateSiblingFileAt(folder.handle.Fd(), out->name, &out->temp);
    if (fd < 0) {
        out->temp.clear();
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        out->why = QString("the file \"%1\" cannot be made: %2")
                       .arg(QString::fromStdString(ShownInMessage(out->path.toStdString())), reason);
        return out;
    }
    out->fd = fd;
    out->folder = std::move(folder.handle);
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
        FileDialog chooser(&dialog, "PDF File", file->text().isEmpty() ? PdfFolder() : file->text(),
                           "PDF Files (*.pdf)");
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setFileMode(QFileDialog::AnyFile);
        const QString chosen = chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()
                                   ? chooser.selectedFiles().first()
                                   : QString();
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
    ArrowWhileModal arrow;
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
