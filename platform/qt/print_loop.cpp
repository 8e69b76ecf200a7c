#include "platform/qt/print_loop.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/command_edge.h"
#include "platform/encoding.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_cursor.h"
#include "platform/qt/qt_prompts.h"
#include "platform/replace_file.h"
#include "platform/string_table.h"
#include "platform/temp_folder.h"

namespace platform {

namespace {

// A path or a printer's name as a message quotes it (platform/encoding.h).
QString Shown(const QString& text)
{
    return QString::fromStdString(ShownInMessage(text.toStdString()));
}

} // namespace

namespace {

// The standard preparation on the application's printer: its dialog unless the print is direct or
// a preview.
std::function<bool(PrintInfo&)> StandardPreparation(QPrinter& printer, QWidget* parent)
{
    return [&printer, parent](PrintInfo& info) {
        if (info.direct || info.preview)
            return true;
        QPrintDialog dialog(&printer, parent);
        ArrowWhileModal arrow;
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
    bool pagesDone = true;
    {
        PainterContext dc(painter, DeviceKind::Printer);
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        info.drawRect = {0, 0, page.width(), page.height()};
        info.continuePrinting = true;
        client.OnBeginPrinting(dc, info);
        for (info.currentPage = info.minPage; info.currentPage <= info.maxPage; ++info.currentPage) {
            client.OnPrepareDC(dc, &info);
            if (!info.continuePrinting)
                break;
            if (info.currentPage > info.minPage && !printer.newPage()) {
                pagesDone = false;
                break;
            }
            const int saved = dc.SaveDC();
            client.OnPrint(dc, info);
            dc.RestoreDC(saved);
        }
        client.OnEndPrinting(dc, info);
    }
    const bool ended = painter.end();
    return pagesDone && ended && printer.printerState() != QPrinter::Error &&
           printer.printerState() != QPrinter::Aborted;
}

namespace {

// The bytes the PDF engine writes, carried from a FIFO into a file by a thread of their own, so that
// every write the file system refuses (a full disk) is seen; the engine is given the FIFO by its name
// in the process's own temporary folder (no other user reaches it, and no /proc is needed). What comes
// after a refused write is read and dropped, so the engine never waits.
class FilePump {
public:
    explicit FilePump(int target) : m_target(target) {}
    ~FilePump() { Finish(); }
    FilePump(const FilePump&) = delete;
    FilePump& operator=(const FilePump&) = delete;

    // False with the reason in why when no FIFO could be made.
    bool Start(QString* why)
    {
        static std::atomic<unsigned> serial{0};
        try {
            m_path = ProcessTempFolder() /
                     ("pdf-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".fifo");
        } catch (const std::exception& refused) {
            *why = QString::fromStdString(CommandFailureText(refused));
            return false;
        }
        auto failed = [&] {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            Finish();
            return false;
        };
        if (::mkfifo(m_path.c_str(), 0600) != 0) {
            // What could not be written is the temporary folder, not the PDF file's own.
            const int err = errno;
            *why = "no pipe can be made in the temporary folder \"" +
                   Shown(QString::fromStdString(m_path.parent_path().string())) +
                   "\": " + QString::fromLocal8Bit(std::strerror(err));
            m_path.clear();
            Finish();
            return false;
        }
        // Both ends are held here: the read end opens at once without a writer, and the pump's own
        // write end keeps the reader from an end of file until the engine has closed its own.
        m_read = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (m_read < 0)
            return failed();
        m_write = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (m_write < 0)
            return failed();
        const int flags = ::fcntl(m_read, F_GETFL);
        if (flags < 0 || ::fcntl(m_read, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return failed();
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    // The name through which the engine opens the FIFO.
    QString WriteName() const { return QString::fromStdString(m_path.string()); }
    // Waits until every byte written is in the file (the engine has closed its end); the errno of the
    // first write that failed, else 0. The FIFO goes.
    int Finish()
    {
        if (m_write >= 0)
            ::close(m_write);
        m_write = -1;
        if (m_thread.joinable())
            m_thread.join();
        if (m_read >= 0)
            ::close(m_read);
        m_read = -1;
        if (!m_path.empty())
            RemoveInTempFolder(m_path);
        m_path.clear();
        return m_error;
    }

private:
    void Run()
    {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::read(m_read, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                if (!m_error)
                    m_error = errno;
                return;
            }
            if (n == 0)
                return;
            errno = 0;
            if (!m_error &&
                !WriteWhole(m_target, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                m_error = errno ? errno : EIO;
        }
    }

    int m_target;
    std::filesystem::path m_path;
    int m_read = -1, m_write = -1;
    int m_error = 0;
    std::thread m_thread;
};

// Removes what prints of this user's cut short left beside file (temporaries named as the project's
// save names its own, whose process has ended), through its folder's descriptor.
void RemoveLeftPrintTemporaries(const QString& file)
{
    if (file.isEmpty())
        return;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file.toStdString(), ec);
    if (ec || !path.has_filename())
        return;
    const FolderHandle folder = OpenChosenFolder(path.parent_path());
    if (folder)
        RemoveStaleSiblingFiles(folder.Fd(), path.filename().string());
}

// The message for a PDF file that could not be written: a full disk in the project's save's words,
// the file named whole (however long its path).
QString PdfWriteFailure(const QString& file, int err)
{
    if (err == ENOSPC || err == EDQUOT)
        if (const std::string* text = FindResourceString(1039)) { // "Disk full while accessing %1."
            QString said = QString::fromStdString(*text);
            return said.replace("%1", Shown(file));
        }
    if (err)
        return "The PDF file \"" + Shown(file) +
               "\" could not be written: " + QString::fromLocal8Bit(std::strerror(err)) + ".";
    return "The PDF file \"" + Shown(file) + "\" could not be written.";
}

// The message for a chosen PDF file that could not take its name (ReplacingFile's failure): a name
// something is mounted on (its rename refused as busy) and a name another file took between the look
// and its use in words, anything else as PdfWriteFailure says it.
QString ReplacingFailure(const QString& file, const FileException& failure)
{
    if (failure.m_lOsError == EBUSY)
        return Shown(file) + " cannot be replaced: " + kMountedOnIt + ".";
    if (failure.m_lOsError == kReplaceableInItsFolder)
        return Shown(file) + " was not opened: " + kNotOpenedSafely + ".";
    if (failure.m_cause == FileException::genericException && failure.m_lOsError == EINVAL)
        return "The PDF file \"" + Shown(file) + "\" could not be written: " + kTakenWhileWritten + ".";
    return PdfWriteFailure(
        file, failure.m_cause == FileException::diskFull ? ENOSPC : static_cast<int>(failure.m_lOsError));
}

// A print to a PDF file: the pages go to a temporary beside the file (named as the project's save names
// its temporaries), which takes the file's place only when every page was written and the file closed
// without a failure. On any failure the old file stays, the temporary goes and the failure is said.
class PdfPrint {
public:
    PdfPrint() = default;
    ~PdfPrint()
    {
        if (m_printer && m_pump) // never closed: the printer goes back to the file, nothing is put in place
            SetPdfFile(*m_printer, m_chosen);
    }
    PdfPrint(const PdfPrint&) = delete;
    PdfPrint& operator=(const PdfPrint&) = delete;

    // The file chosen as the printer, or (empty) a new file in the documents folder named after the
    // document. False, having said why, when no temporary could be made.
    bool Open(QPrinter& printer)
    {
        m_chosen = printer.outputFileName();
        int fd = -1;
        if (!m_chosen.isEmpty()) {
            m_shown = m_chosen;
            FileException error(FileException::none);
            if (!m_replacing.Open(m_chosen.toStdString(), "wb", error)) {
                Say(ReplacingFailure(m_chosen, error));
                return false;
            }
            fd = ::fileno(m_replacing.Stream());
        } else {
            m_made = MakeNewPdfFile(printer.docName());
            if (!m_made->refused.isEmpty()) {
                static bool told = false; // once per run
                if (!told) {
                    told = true;
                    Say("PDF files are not written to the documents folder: " + m_made->refused +
                            ". They are written to \"" +
                            Shown(QString::fromStdString(m_made->folderPath.string())) + "\" instead.",
                        MB_ICONINFORMATION);
                }
            }
            if (m_made->fd < 0) {
                Say("No PDF file was made: " + m_made->why + ".");
                return false;
            }
            m_shown = m_made->path;
            fd = m_made->fd;
        }
        m_pump = std::make_unique<FilePump>(fd);
        if (QString why; !m_pump->Start(&why)) {
            Say("The PDF file \"" + Shown(m_shown) + "\" could not be written: " + why +
                (why.endsWith('.') ? "" : "."));
            m_pump.reset();
            Discard();
            return false;
        }
        printer.setOutputFileName(m_pump->WriteName());
        m_printer = &printer;
        return true;
    }

    // After the pages (printed tells whether the engine drew them all and ended well): the file in
    // place and said, or the failure said. True when the file is in place.
    bool Close(QPrinter& printer, bool printed)
    {
        SetPdfFile(printer, m_chosen);
        m_printer = nullptr;
        const int written = m_pump->Finish();
        if (!printed || written) {
            Discard();
            Say(PdfWriteFailure(m_shown, written));
            return false;
        }
        int err = 0;
        if (m_made) {
            if (!m_made->Commit(&err)) {
                Say(PdfWriteFailure(m_shown, err));
                return false;
            }
            m_shown = m_made->path;
        } else {
            try {
                m_replacing.Commit();
            } catch (const FileException& failure) {
                Say(ReplacingFailure(m_shown, failure));
                return false;
            }
        }
        RemoveLeftPrintTemporaries(m_shown);
        Say("The pages were printed to the PDF file \"" + Shown(m_shown) + "\".", MB_ICONINFORMATION);
        return true;
    }

private:
    void Discard()
    {
        if (m_made)
            m_made->Remove();
        else
            m_replacing.Discard();
    }
    static void Say(const QString& text, unsigned icon = MB_ICONEXCLAMATION)
    {
        AppMessageBox(text.toStdString(), MB_OK | icon);
    }

    QString m_chosen, m_shown;
    QPrinter* m_printer = nullptr; // writing into the pump
    ReplacingFile m_replacing;
    std::unique_ptr<NewPdfFile> m_made;
    std::unique_ptr<FilePump> m_pump;
};

} // namespace

bool RunPrintLoop(PrintClient& client, QWidget* parent)
{
    QPrinter& printer = ApplicationPrinter();
    PrintInfo info;
    info.prepare = StandardPreparation(printer, parent);
    if (!client.OnPreparePrinting(info))
        return false;
    struct ForgetName {
        QPrinter& printer;
        ~ForgetName() { printer.setDocName(QString()); } // each print names its own document
    } forget{printer};
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        PdfPrint pdf;
        if (!pdf.Open(printer))
            return false;
        const bool printed = PrintPages(printer, client, info);
        return pdf.Close(printer, printed);
    }
    const QString where = PrinterDisplayName(printer);
    if (PrintPages(printer, client, info))
        return true;
    AppMessageBox(
        (where.isEmpty()
             ? QString("No printer is set up. Choose a printer or a PDF file in Page Setup (Printer...).")
             : "The printer \"" + Shown(where) +
                   "\" could not be started. Choose another printer or a PDF file in Page Setup "
                   "(Printer...).")
            .toStdString(),
        MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool RunPrintPreview(PrintClient& client, QWidget* parent)
{
    QPrinter& printer = ApplicationPrinter();
    PrintInfo info;
    info.preview = true;
    info.prepare = StandardPreparation(printer, parent);
    if (!client.OnPreparePrinting(info))
        return false;
    // The workspace's windows are as they were once the preview is closed.
    KeptWorkspace keep;
    // The main window knows that a preview is shown (its tree steps aside meanwhile).
    QPointer<MdiFrameWnd> main = MdiFrameWnd::Main();
    if (main)
        main->OnSetPreviewMode(true);
    {
        PreviewWindow window(printer, client, info, parent);
        window.exec();
    }
    if (main)
        main->OnSetPreviewMode(false);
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
