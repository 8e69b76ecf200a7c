// The printout's hidden window and its print and print preview loops, and the print command's report
// as people meet it: the selection dialog, the preview window, the pages. Every dialog and preview
// window is left by each of its ways out.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QImage>
#include <QKeyEvent>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <sys/auxv.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fstream>
#include <functional>

#include "app/grid_printout.h"
#include "app/main_app.h"
#include "app/print_settings.h"
#include "app/version_info.h"
#include "views/ui/print_devices.h"
#include "app/ui/print_pipeline.h"
#include "views/ui/printout_wnd.h"
#include "app/ui/word_pad_view.h"
#include "app/word_pad_doc.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/print_loop.h"
#include "project/print_summary_info_item.h"
#include "project/summary_info.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_env.h"

namespace {

// Reads in binary, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, which the callers' searches then fail to match.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The text of a PDF, or empty without one.
std::string PrintoutPdfText(const std::filesystem::path& pdf)
{
    // The text file is left beside the PDF, in the test's temporary directory. A missing tool and
    // a missing PDF both end in a non-zero status and so in an empty text.
    const std::filesystem::path txt = pdf.string() + ".txt";
    std::string cmd = "pdftotext '" + pdf.string() + "' '" + txt.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return ReadAll(txt);
}

// Runs the step on the modal window that comes up next (polling until one is there).
void OnNextModal(std::function<void(QWidget*)> step, QWidget* previous = nullptr)
{
    // Must be called before the code that opens the window, since that call blocks until the
    // window is left. The timer fires inside the modal loop and queues itself again every 20 ms
    // until a window fits. The step is captured by value because it outlives this call. A caller
    // passes the window it is handling as the previous one, so that it is not taken for the next.
    QTimer::singleShot(20, [step, previous] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == previous || !modal->isVisible()) {
            OnNextModal(step, previous);
            return;
        }
        step(modal);
    });
}

// Finds a preview button by its command id rather than its label. The result is null when no
// button has the id, and the callers click it directly, so they may ask only for ids the preview
// has.
QPushButton* PreviewButton(QWidget* preview, unsigned id)
{
    for (QPushButton* b : preview->findChildren<QPushButton*>())
        if (b->property("commandId").toUInt() == id)
            return b;
    return nullptr;
}

// The numeric values go into file names and failure messages: PrintButton is 3, so its pass prints
// to preview3.pdf.
enum class Way { CloseButton, Escape, WindowClose, PrintButton };

// Runs inside the preview's modal loop, from a step given to OnNextModal. Whichever way is taken
// must end that loop, or the command that opened the preview would not return to the test.
void Leave(QWidget* preview, Way way)
{
    switch (way) {
    case Way::CloseButton:
        PreviewButton(preview, 0xE300)->click();
        break;
    case Way::Escape: {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(preview, &esc);
        break;
    }
    case Way::WindowClose:
        preview->close();
        break;
    case Way::PrintButton:
        PreviewButton(preview, 0xE304)->click();
        break;
    }
}

// A printout of three pages, each naming itself.
class PagesPrintout : public CPrintout {
public:
    using CPrintout::CPrintout;
    // The page count and the direct flag are filled in before DoPreparePrinting, which gets them
    // through the info. With direct set the print runs without the printer dialog; the dialog test
    // clears it to get one.
    bool OnPreparePrinting(platform::PrintInfo& info) override
    {
        info.direct = direct;
        info.maxPage = 3;
        return DoPreparePrinting(info);
    }
    void OnPrint(platform::DrawingContext& dc, platform::PrintInfo& info) override
    {
        // Leaves two traces of a page: text that can be found again in the PDF, and its number in
        // a list that shows which pages were drawn and in which order.
        dc.TextOut(100, 100, "Printout page " + std::to_string(info.currentPage));
        printed.push_back(info.currentPage);
    }
    void OnEndPrintPreview(platform::PrintInfo&) override { ++previewsEnded; }

    bool direct = true;
    std::vector<int> printed;
    int previewsEnded = 0;
};

// The application's printer is shared by the whole process and keeps its settings from test to
// test, so SetUp points it at a fresh PDF each time. The existence of that file is then the proof
// that something was printed.
class PrintoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PHONARA_USER_SETTINGS_DIR", (dir / "user").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "machine").c_str(), 1);
        InstallPrintDevices();
        PrintTo("out.pdf");
        doc.SetTitle("Site A");
        view = new platform::View(&parent);
        view->AttachDocument(&doc);
    }
    // The document member is destroyed before the parent widget, so a view living as long as its
    // parent would otherwise stay attached to a dead document.
    void TearDown() override { view->AttachDocument(nullptr); }
    // Sends the next print to a file of this name in the temporary directory. The loops below use
    // a new name for each pass, so a file left by one pass cannot pass for the output of the next.
    void PrintTo(const std::string& name)
    {
        QPrinter& printer = platform::ApplicationPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString((dir / name).string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
    }

    testenv::TempDir dir;
    CMainApp app;
    platform::ScriptedPrompts prompts;
    // Declared after the prompts it refers to, so it is destroyed before them.
    platform::ScopedPrompts usePrompts{prompts};
    QWidget parent;
    platform::Document doc;
    platform::View* view = nullptr;
};

TEST_F(PrintoutTest, PagesAreRecordedAsPicturesWithThePrintingMark)
{
    // The two static hooks are called directly, without a printout. The reference device is a
    // screen one, yet the recording made from it must carry the printing mark.
    const std::unique_ptr<platform::DrawingContext> screen = CPrintout::s_screenDevice(96);
    ASSERT_TRUE(screen);
    CPrintout::Recording page = CPrintout::s_recordPicture(*screen, 100, 100);
    ASSERT_TRUE(page.dc);
    EXPECT_TRUE(page.dc->IsMetafile());
    EXPECT_TRUE(page.dc->HasPrintingMark()) << "what a page records is printed";
    page.close();
}

TEST_F(PrintoutTest, TheHiddenWindowSitsBesideTheViewAndPrintsItsPages)
{
    PagesPrintout printout(view);
    // The printout makes its window in its constructor, as a direct child of the view's parent;
    // children() does not look any deeper.
    CPrintoutWnd* wnd = nullptr;
    for (QObject* child : parent.children())
        if (auto* w = dynamic_cast<CPrintoutWnd*>(child))
            wnd = w;
    ASSERT_NE(wnd, nullptr) << "a child of the view's parent";
    EXPECT_EQ(wnd->property("ctrlId").toInt(), 111);
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_FALSE(wnd->isEnabled());
    EXPECT_EQ(wnd->size(), QSize(0, 0));
    EXPECT_EQ(wnd->windowTitle(), "Site A");

    // The command returns only when the print is over, so the page list and the PDF can be read at
    // once.
    ASSERT_TRUE(printout.SendCommand(platform::ID_FILE_PRINT));
    EXPECT_EQ(printout.printed, (std::vector<int>{1, 2, 3}));
    const std::string text = PrintoutPdfText(dir / "out.pdf");
    for (const char* page : {"Printout page 1", "Printout page 3"})
        EXPECT_NE(text.find(page), std::string::npos) << text;

    // Without a window there is nothing to send to; a printout dies before its window's parent
    // and after it alike.
    PagesPrintout headless;
    EXPECT_EQ(headless.GetWindow(), nullptr);
    EXPECT_FALSE(headless.SendCommand(platform::ID_FILE_PRINT));
    auto* outlived = new PagesPrintout(view);
    {
        QWidget other;
        platform::View near(&other);
        // At the closing brace the printout is destroyed first, then the view, then the widget:
        // here the printout goes while its window's parent still lives.
        PagesPrintout gone(&near);
        EXPECT_NE(gone.GetWindow(), nullptr);
    }
    delete outlived;
}

TEST_F(PrintoutTest, ThePrinterDialogPrintsOnOkAndNothingOnCancel)
{
    PagesPrintout printout(view);
    printout.direct = false;
    // Way 0 accepts the dialog, 1 presses Escape and 2 closes the window. Only way 0 may give
    // three pages and a file, dialog0.pdf; the other two must leave no pages and no file.
    for (int way = 0; way < 3; ++way) {
        const std::string name = "dialog" + std::to_string(way) + ".pdf";
        PrintTo(name);
        bool sawDialog = false;
        // Queued before SendCommand, which blocks while the dialog is up. The flag is checked
        // afterwards, so a print that skipped the dialog would not go unnoticed.
        OnNextModal([&](QWidget* modal) {
            sawDialog = dynamic_cast<QPrintDialog*>(modal) != nullptr;
            if (way == 0) {
                static_cast<QDialog*>(modal)->accept();
            } else if (way == 1) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(modal, &esc);
            } else {
                modal->close();
            }
        });
        printout.printed.clear();
        printout.SendCommand(platform::ID_FILE_PRINT);
        EXPECT_TRUE(sawDialog) << way;
        EXPECT_EQ(printout.printed.size(), way == 0 ? 3u : 0u) << way;
        EXPECT_EQ(std::filesystem::exists(dir / name), way == 0) << way;
    }
}

TEST_F(PrintoutTest, ThePreviewShowsThePagesAndEndsEveryWayOut)
{
    PagesPrintout printout(view);
    for (Way way : {Way::CloseButton, Way::Escape, Way::WindowClose, Way::PrintButton}) {
        const std::string name = "preview" + std::to_string(int(way)) + ".pdf";
        PrintTo(name);
        // Filled in while the preview is open and checked after the command returns, when the
        // window is no longer there to ask.
        int pages = 0;
        QString title;
        QRect place, screen;
        OnNextModal([&](QWidget* preview) {
            title = preview->windowTitle();
            // The preview fits the screen's available area, its frame included.
            place = preview->frameGeometry();
            screen = preview->screen()->availableGeometry();
            auto* widget = preview->findChild<QPrintPreviewWidget*>();
            // Lets the preview widget handle its pending events before its pages are counted. A
            // count of -1 means that there was no such widget at all.
            QApplication::processEvents();
            pages = widget ? widget->pageCount() : -1;
            if (widget && pages > 1) {
                // Goes to page 2 and back to page 1, which needs more than one page.
                PreviewButton(preview, 0xE302)->click();
                EXPECT_EQ(widget->currentPage(), 2);
                PreviewButton(preview, 0xE303)->click();
                EXPECT_EQ(widget->currentPage(), 1);
            }
            Leave(preview, way);
        });
        // The counter runs on over the passes, so each pass compares with its own start: exactly
        // one more end of preview, whichever way was taken.
        const int ended = printout.previewsEnded;
        printout.printed.clear();
        printout.SendCommand(platform::ID_FILE_PRINT_PREVIEW);
        EXPECT_EQ(title, "Print Preview");
        EXPECT_TRUE(screen.contains(place))
            << place.width() << "x" << place.height() << "+" << place.x() << "+" << place.y() << " on "
            << screen.width() << "x" << screen.height();
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(printout.previewsEnded, ended + 1) << int(way);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Print in the preview prints the pages (the printout's own loop).
        EXPECT_EQ(std::filesystem::exists(dir / name), way == Way::PrintButton) << int(way);
    }
}

// Adds a filled-in summary to the printer fixture, so that the tests run the whole print command
// on project properties whose words they can look for in the output.
class ReportCommandTest : public PrintoutTest {
protected:
    void SetUp() override
    {
        PrintoutTest::SetUp();
        summary.SetTitle("Harbour survey");
        summary.SetAuthor("R. Noise");
    }
    // A fresh item list of the project's properties, as the tree collects it.
    std::vector<CPrintItem*> Items()
    {
        // The caller owns the items and deletes them after the flow. They point to the fixture's
        // summary, so they must not outlive it.
        return {new CPrintSummaryInfoItem("Project Properties", nullptr, &summary)};
    }
    CSummaryInfo summary;
};

TEST_F(ReportCommandTest, PrintGoesStraightToThePrinterAndTheReportCloses)
{
    std::vector<CPrintItem*> items = Items();
    // The step serves one modal window only. A printer dialog would be a second one that nobody
    // answers, and RunPrintFlow would not come back.
    OnNextModal([&](QWidget* modal) {
        QPushButton* ok = nullptr;
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->property("ctrlId").toInt() == 1)
                ok = b;
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "Print");
        ok->click();
    });
    RunPrintFlow(app, items, false, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no printer dialog";
    const std::string text = PrintoutPdfText(dir / "out.pdf");
    for (const char* word : {"Project Properties", "Harbour survey", "R. Noise"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
    for (CPrintItem* item : items)
        delete item;
}

// The project's properties with a long title, printed to a PDF: every word lies on the paper, the
// author's name at the right of the values' column among them, and the title ends in "...".
TEST_F(ReportCommandTest, ALongTitleInTheTableStaysOnThePaper)
{
    const std::string title = "Night-time noise survey at the harbour gate with continuous logging every "
                              "second and octave spectra at the quay wall";
    // Guards the test's premise: a title shortened by a later edit might fit its column and no
    // longer be cut.
    ASSERT_EQ(title.size(), 116u);
    summary.SetTitle(title);
    std::vector<CPrintItem*> items = Items();
    OnNextModal([&](QWidget* modal) {
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->property("ctrlId").toInt() == 1)
                b->click();
    });
    RunPrintFlow(app, items, false, nullptr);
    for (CPrintItem* item : items)
        delete item;
    const std::filesystem::path html = dir / "out.html";
    // With -bbox the tool writes each word as an element with its edges on the page, in the same
    // units as the page's width.
    const std::string cmd = "pdftotext -bbox '" + (dir / "out.pdf").string() + "' '" + html.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string boxes = ReadAll(html);
    // Reads the number of the first attribute of that name from a position on. For xMin="72.5" it
    // skips the 4 letters of the name and the 2 characters =" and atof stops at the closing quote.
    // An attribute not found gives -1, which the checks on xMin and on the page width refuse.
    auto number = [](const std::string& text, std::size_t from, const char* name) {
        const std::size_t at = text.find(std::string(name) + "=\"", from);
        return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + std::strlen(name) + 2);
    };
    // The search starts at the top of the file, where the first width is the page's.
    const double pageWidth = number(boxes, 0, "width");
    ASSERT_GT(pageWidth, 0.0);
    std::vector<std::string> words;
    for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
        // The word is what stands between the end of the opening tag and the closing one: <word
        // xMin="72.5">Noise</word> gives Noise.
        const std::size_t open = boxes.find('>', at), close = boxes.find("</word>", at);
        const std::string word = boxes.substr(open + 1, close - open - 1);
        words.push_back(word);
        EXPECT_GE(number(boxes, at, "xMin"), 0.0) << word;
        EXPECT_LE(number(boxes, at, "xMax"), pageWidth) << word;
    }
    auto has = [&](const std::string& word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    // The title has a lower-case "noise" only, so the exact match cannot take it for the author's
    // name.
    EXPECT_TRUE(has("Noise"));
    EXPECT_TRUE(has("Night-time"));
    EXPECT_FALSE(has("wall")) << "the whole title does not fit beside its name";
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const std::string& w) {
        // The length test keeps the subtraction from wrapping round on short words, and asks for
        // some text before the dots: a word of nothing but "..." does not count.
        return w.size() > 3 && w.compare(w.size() - 3, 3, "...") == 0;
    })) << "the title ends in dots";
}

TEST_F(ReportCommandTest, ThePreviewEndsTheReportEveryWayOut)
{
    for (Way way : {Way::CloseButton, Way::Escape, Way::WindowClose, Way::PrintButton}) {
        std::vector<CPrintItem*> items = Items();
        CWordPadDoc* report = nullptr;
        QWidget* selection = nullptr;
        OnNextModal([&](QWidget* modal) {
            selection = modal;
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->property("ctrlId").toInt() == 1) {
                    EXPECT_EQ(b->text(), "Print Preview");
                    // The second step is queued before the click that leads to the preview. It
                    // gets the selection dialog as the previous window, because that may still be
                    // the active one when the timer first fires.
                    OnNextModal(
                        [&](QWidget* preview) {
                            EXPECT_EQ(preview->objectName(), platform::kPrintPreviewName);
                            // RunPrintFlow does not hand out its view, so the report is looked for
                            // among all widgets while the preview is up. After the flow the
                            // pointer is only compared with null, as the document may be gone.
                            for (QWidget* w : QApplication::allWidgets())
                                if (auto* v = dynamic_cast<CWordPadView*>(w))
                                    report = v->GetReportDocument();
                            ASSERT_NE(report, nullptr);
                            EXPECT_EQ(report->GetReport().Blocks().front().kind, ReportBlock::Kind::Picture)
                                << "built as pictures";
                            Leave(preview, way);
                        },
                        modal);
                    b->click();
                }
        });
        bool printRequested = false;
        // Stands in for what Print in the preview would start, and only notes that it was asked
        // for. It is reset after the flow because it refers to a local variable.
        CWordPadView::s_onPreviewPrint = [&] { printRequested = true; };
        RunPrintFlow(app, items, true, nullptr);
        CWordPadView::s_onPreviewPrint = nullptr;
        EXPECT_NE(selection, nullptr);
        EXPECT_NE(report, nullptr);
        bool open = false;
        // A closed view may still be listed among the widgets, so what counts is whether any of
        // them still has a document.
        for (QWidget* w : QApplication::allWidgets())
            open |= dynamic_cast<CWordPadView*>(w) && dynamic_cast<CWordPadView*>(w)->GetDocument();
        EXPECT_FALSE(open) << "the report ended with the preview, way " << int(way);
        EXPECT_EQ(printRequested, way == Way::PrintButton);
        for (CPrintItem* item : items)
            delete item;
    }
}

TEST_F(ReportCommandTest, RichTextOutputProposesReportRtf)
{
    for (bool chosen : {true, false}) {
        std::vector<CPrintItem*> items = Items();
        const std::string path = (dir / "Report.rtf").string();
        // The answer to the file question is laid down before the flow starts; no value plays a
        // user who cancels it.
        prompts.AnswerSaveFile(chosen ? std::optional<platform::SaveChoice>({path, 1, false}) : std::nullopt);
        OnNextModal([&](QWidget* modal) {
            // The output choice, control 1270, is clicked in a loop of its own, so that it is set
            // before the button that ends the dialog, whatever order the children come in.
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->property("ctrlId").toInt() == 1270)
                    b->click();
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->property("ctrlId").toInt() == 1)
                    b->click();
        });
        RunPrintFlow(app, items, false, nullptr);
        const auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().request.initialPath, "Report.rtf");
        EXPECT_EQ(asked.back().request.filter, "Report Files (*.rtf)|*.rtf||");
        EXPECT_EQ(std::filesystem::exists(path), chosen);
        if (chosen) {
            const std::string rtf = ReadAll(path);
            EXPECT_NE(rtf.find("Project Properties"), std::string::npos);
            // \pngblip marks a PNG picture in RTF, so its absence shows that the table was written
            // as text.
            EXPECT_EQ(rtf.find("\\pngblip"), std::string::npos) << "built as text";
            // Both passes use the same path; a file left here would make the cancelled pass look
            // as if it had saved.
            std::filesystem::remove(path);
        }
        for (CPrintItem* item : items)
            delete item;
    }
}

TEST_F(ReportCommandTest, ThePreviewShowsTheMarginsDottedAndThePrintDoesNot)
{
    std::vector<CPrintItem*> items = Items();
    auto* doc = new CWordPadDoc(&items);
    // Keeps the document from deleting itself, so that the test can delete it after detaching the
    // view.
    doc->m_bAutoDelete = false;
    doc->SetTitle("Harbour survey");
    CWordPadView view;
    view.AttachDocument(doc);
    view.OnInitialUpdate();
    view.BuildReport(false);
    const int resolution = platform::ApplicationPrinter().resolution();
    // The left margin (1 inch) as pdftoppm draws it at 150 pixels per inch: dark pixels down the
    // page below the table, every few pixels in the preview, none on paper.
    auto darkAlongMargin = [&](bool preview) {
        const std::filesystem::path pdf = dir / (preview ? "preview.pdf" : "paper.pdf");
        // The report lays its pages out for the application's printer.
        QPrinter& printer = platform::ApplicationPrinter();
        PrintTo(pdf.filename().string());
        // At 150 dots per inch, with the origin at the paper's corner, one printed dot is one
        // pixel of the picture made below, and the 1 inch margin falls at column 150.
        printer.setResolution(150);
        printer.setFullPage(true);
        printer.setPageOrientation(QPageLayout::Portrait);
        platform::PrintInfo info;
        // The one difference between the two runs, so that a difference in the margin can only
        // come from it.
        info.preview = preview;
        EXPECT_TRUE(platform::PrintPages(printer, view, info));
        const std::string stem = (dir / (preview ? "preview" : "paper")).string();
        const std::string cmd =
            "pdftoppm -r 150 -gray -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + stem + "'";
        if (std::system(cmd.c_str()) != 0)
            return -1;
        const QImage page(QString::fromStdString(stem + ".pgm"));
        // A4 is about 1754 pixels high at this resolution, so rows 1200 to 1599 lie on the page.
        // The -1 given for a failed step fails both the preview's lower bound and the paper's
        // zero.
        if (page.height() < 1600)
            return -1;
        int dark = 0;
        // The line may fall on either side of the pixel border, so columns 149 and 150 are both
        // looked at, but a row counts once. Of 400 rows a solid line would darken nearly all and a
        // missing one none; dots must land between 60 and 380.
        for (int y = 1200; y < 1600; ++y)
            dark += qGray(page.pixel(150, y)) < 160 || qGray(page.pixel(149, y)) < 160;
        return dark;
    };
    const int preview = darkAlongMargin(true), paper = darkAlongMargin(false);
    EXPECT_GT(preview, 60) << "dotted line down the left margin";
    EXPECT_LT(preview, 380) << "dotted, not solid";
    EXPECT_EQ(paper, 0);
    // The printer is shared with the other tests, so the full page setting and the resolution are
    // put back.
    platform::ApplicationPrinter().setFullPage(false);
    platform::ApplicationPrinter().setResolution(resolution);
    view.AttachDocument(nullptr);
    delete doc;
    for (CPrintItem* item : items)
        delete item;
}

// A logo that cannot be opened (here a link that leads round in a circle), or one that is no regular
// file (a FIFO, a folder), is said once for the print, naming it, and the pages are printed without
// it; a logo that is simply missing is not drawn without a word. (Out of descriptors, see
// LogoMetafile's test.)
TEST_F(ReportCommandTest, ALogoThatCannotBeOpenedIsSaidOncePerPrint)
{
    // Site.wmf leads to Other.wmf and that leads back, so opening either fails with the system's
    // message about too many levels of links.
    const std::filesystem::path circle = dir / "Site.wmf";
    std::filesystem::create_symlink(dir / "Other.wmf", circle);
    std::filesystem::create_symlink(circle, dir / "Other.wmf");
    const std::string missing = (dir / "missing.wmf").string();
    const std::filesystem::path fifo = dir / "Pipe.wmf", folder = dir / "Folder.wmf";
    // Opening a FIFO to read normally waits for a writer, and there is none here, so this case
    // also shows that the print does not hang on one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    auto notRegular = [](const std::filesystem::path& logo) {
        return "The logo \"" + logo.string() +
               "\" could not be read: it is not a regular file. The pages are "
               "printed without it.";
    };
    const struct {
        const char* what;
        std::string logo;
        std::string said; // empty: nothing but the print's own message
    } cases[] = {
        {"a logo that cannot be opened", circle.string(),
         "The logo \"" + circle.string() +
             "\" could not be read: Too many levels of symbolic links. The pages are printed without it."},
        {"a missing logo", missing, ""},
        {"a FIFO", fifo.string(), notRegular(fifo)},
        {"a folder", folder.string(), notRegular(folder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WritePageLayout(app, {c.logo, 2, false, false, false, false}));
        std::vector<CPrintItem*> items = Items();
        auto* doc = new CWordPadDoc(&items);
        doc->m_bAutoDelete = false;
        doc->SetTitle("Harbour survey");
        CWordPadView report;
        report.AttachDocument(doc);
        report.OnInitialUpdate();
        report.BuildReport(false);
        PrintTo("logo.pdf");
        // The prompts keep what was said in earlier passes, so only the messages from this index
        // on belong to this print.
        const std::size_t before = prompts.AskedSoFar().size();
        EXPECT_TRUE(platform::RunPrintLoop(report, nullptr));
        std::vector<std::string> said;
        for (std::size_t i = before; i < prompts.AskedSoFar().size(); ++i)
            said.push_back(prompts.AskedSoFar()[i].text);
        std::vector<std::string> expected;
        if (!c.said.empty())
            expected.push_back(c.said);
        expected.push_back("The pages were printed to the PDF file \"" + (dir / "logo.pdf").string() + "\".");
        // Comparing the whole list, not just looking for a text, also catches a message repeated
        // for each page or a word about the missing logo.
        EXPECT_EQ(said, expected);
        report.AttachDocument(nullptr);
        delete doc;
        for (CPrintItem* item : items)
            delete item;
    }
}

// Where neither /proc nor the name the program was started by tells the program's folder, the logo
// kept there cannot be found: that is said once for the print, and the pages are printed without it.
// The child hides /proc and the program's folder in a mount namespace of its own.
TEST_F(ReportCommandTest, ALogoWithoutTheProgramsFolderIsSaidOnce)
{
    // The kernel hands over the name the program was started by. It is resolved to a real path
    // here, in the parent, while /proc and the folder can still be seen; realpath allocates the
    // result, hence the free.
    const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    ASSERT_NE(started, nullptr);
    char* real = ::realpath(started, nullptr);
    ASSERT_NE(real, nullptr);
    const std::filesystem::path programFolder = std::filesystem::path(real).parent_path();
    std::free(real);
    // The step reports back through its exit status, so it returns a number of its own for each
    // failure instead of using EXPECT.
    const auto run = testenv::RunWithPrivateMounts({dir.path()}, [&] {
        // An empty file system is laid over each of the two places. A refused mount gives 77,
        // which is turned into a skip below, not a failure.
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k,mode=0555") != 0 ||
            ::mount("tmpfs", programFolder.c_str(), "tmpfs", 0, "size=64k,mode=0555") != 0)
            return 77;
        // Checks the premise first: if the program's path can still be told, the rest would not
        // test what it is meant to.
        if (!ProgramFilePath().empty())
            return 2;
        if (!WritePageLayout(app, {"", 2, false, false, false, false}))
            return 3;
        std::vector<CPrintItem*> items = Items();
        auto* doc = new CWordPadDoc(&items);
        doc->m_bAutoDelete = false;
        doc->SetTitle("Harbour survey");
        CWordPadView report;
        report.AttachDocument(doc);
        report.OnInitialUpdate();
        report.BuildReport(false);
        PrintTo("nologo.pdf");
        const std::size_t before = prompts.AskedSoFar().size();
        if (!platform::RunPrintLoop(report, nullptr))
            return 4;
        std::vector<std::string> said;
        for (std::size_t i = before; i < prompts.AskedSoFar().size(); ++i)
            said.push_back(prompts.AskedSoFar()[i].text);
        const std::vector<std::string> expected = {"The logo could not be found: the program's folder cannot "
                                                   "be told. The pages are printed without it.",
                                                   "The pages were printed to the PDF file \"" +
                                                       (dir / "nologo.pdf").string() + "\"."};
        // The status can only say that the messages differ, so the texts themselves go to the
        // standard error.
        if (said != expected) {
            for (const std::string& text : said)
                std::fprintf(stderr, "said: %s\n", text.c_str());
            return 5;
        }
        return 0;
    });
    // Looked at before the status, which means something only if the step was run.
    if (!run.skipped.empty())
        GTEST_SKIP() << "a mount namespace of its own is needed to hide /proc, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP()
            << "note: /proc cannot be covered here; a program whose folder cannot be told is not tried";
    EXPECT_EQ(run.status, 0)
        << "2: the program's folder still told, 3: no layout, 4: not printed, 5: said otherwise";
}

} // namespace
