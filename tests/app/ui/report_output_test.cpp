// The report as people get it: printed pages with the logo and the tables of the information items,
// the logo as a reference metafile renderer draws it, the rich-text file as LibreOffice reads it, and
// a job through a print server of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <csignal>
#include <sys/types.h>

#include "app/main_app.h"
#include "app/print_logo.h"
#include "views/ui/print_devices.h"
#include "app/ui/print_pipeline.h"
#include "app/ui/report_print.h"
#include "platform/qt/painter_context.h"
#include "project/print_summary_info_item.h"
#include "project/summary_info.h"
#include "tests/support/test_env.h"

namespace {

// Asks the shell whether the tool is on the PATH. The name goes into the command unquoted, so it
// must be a plain word. Tests that need an external program use the answer to skip rather than
// fail.
bool Has(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string instead of an
// error, so a missing log can still be streamed into a failure message and a missing pid file
// turns into pid 0.
std::string ReadReportFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Renders page 1 at 150 pixels per inch, which makes A4 (210 mm wide) 1240 pixels across. A failed
// command gives a null image of width 0, so callers check the width before they read pixels.
QImage RenderPage(const std::filesystem::path& pdf, const std::filesystem::path& stem, bool color = false)
{
    std::string cmd = "pdftoppm -r 150 " + std::string(color ? "-png" : "-gray") +
                      " -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + stem.string() + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    // With -singlefile, pdftoppm appends only the extension to the stem, with no page number, and
    // the extension follows the chosen format.
    return QImage(QString::fromStdString(stem.string() + (color ? ".png" : ".pgm")));
}

// Dark pixels (grey below 128) of one picture with no dark pixel within one pixel in the other, both
// ways: pictures equal within a tolerance of one pixel give 0.
int MissesWithinOnePixel(const QImage& a, const QImage& b)
{
    // Points outside the picture count as light, so the search around an edge pixel may step over
    // the border.
    auto dark = [](const QImage& img, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
    };
    auto near = [&](const QImage& img, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dark(img, x + dx, y + dy))
                    return true;
        return false;
    };
    int misses = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            misses += dark(a, x, y) && !near(b, x, y);
            misses += dark(b, x, y) && !near(a, x, y);
        }
    return misses;
}

// Compares a band of the page with its reviewed reference picture (tests/fixtures/report/NAME.png);
// PHONARA_UPDATE_REFERENCES=1 writes the band there instead, for review.
void ExpectLikeReference(const QImage& page, const QRect& band, const char* name)
{
    const QImage got = page.copy(band).convertToFormat(QImage::Format_Grayscale8);
    const std::filesystem::path file = testenv::FixturePath(std::string("report/") + name + ".png");
    // In this mode nothing is compared, so a run with the variable set says nothing about the
    // page.
    if (std::getenv("PHONARA_UPDATE_REFERENCES")) {
        std::filesystem::create_directories(file.parent_path());
        got.save(QString::fromStdString(file.string()));
        return;
    }
    const QImage want(QString::fromStdString(file.string()));
    ASSERT_FALSE(want.isNull()) << file;
    // The pixel comparison walks the size of its first picture only, so unequal sizes must stop
    // here. The ASSERT leaves just this helper; the calling test goes on with its next band.
    ASSERT_EQ(want.size(), got.size()) << name;
    EXPECT_EQ(MissesWithinOnePixel(want, got), 0) << name;
}

// Holds one selected report item and the objects it depends on. The item keeps a pointer to
// summary, so the items are deleted in TearDown, while the members still exist. The temporary
// folder is declared first and therefore goes last.
class ReportOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both settings folders are pointed into the temporary folder, replacing values set
        // outside the test.
        setenv("PHONARA_USER_SETTINGS_DIR", (dir / "user").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "machine").c_str(), 1);
        InstallPrintDevices();
        summary.SetTitle("Harbour survey");
        // The braces in the author are deliberate: they delimit groups in RTF, so the rich-text
        // test fails if they are written without escaping.
        summary.SetAuthor("R. Noise {team}");
        items.push_back(new CPrintSummaryInfoItem("Project Properties", nullptr, &summary));
    }
    void TearDown() override
    {
        for (CPrintItem* item : items)
            delete item;
    }
    void Shot(const QImage& image, const char* name)
    {
        if (const char* folder = std::getenv("PHONARA_SHOTS"))
            image.save(QString(folder) + "/" + name + ".png");
    }
    // One layout for the PDF, the preview and the print job, so the pixel positions found in one
    // test hold for the others.
    PageLayoutSettings Layout() const
    {
        return {testenv::SourcePath("resources/logo/ZRGlobe.wmf").string(), 2, true, true, true, true};
    }
    void SetUpPdf(QPrinter& printer, const std::filesystem::path& file)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file.string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Full page puts the origin at the corner of the paper, and 150 dots per inch equals the
        // resolution RenderPage uses. Positions on the page can therefore be checked as pixel
        // numbers.
        printer.setFullPage(true);
        printer.setResolution(150);
    }

    testenv::TempDir dir;
    CMainApp app;
    CSummaryInfo summary;
    std::vector<CPrintItem*> items;
};

TEST_F(ReportOutputTest, PrintedPagesCarryTheLogoAndTheItemsAsTables)
{
    ReportDocument report;
    report.title = "Harbour survey";
    // With false as the last argument the items come as pictures, which the block check below
    // confirms; the rich-text test passes true and gets lines of text.
    BuildReport(items, report, false);
    ASSERT_FALSE(report.Blocks().empty());
    EXPECT_EQ(report.Blocks()[0].kind, ReportBlock::Kind::Picture);

    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, dir / "report.pdf");
    // The margins are left, top, right and bottom in twips, 1440 to the inch. At 150 pixels per
    // inch they are 150, 150, 75 and 75 pixels, so the text area runs from x = 150 to 1240 - 75 =
    // 1165.
    ASSERT_TRUE(PrintReport(printer, report, Layout(), {1440, 1440, 720, 720}));
    QImage page = RenderPage(dir / "report.pdf", dir / "page");
    ASSERT_EQ(page.width(), 1240);

    // The logo: its picture ends at (1165, 124), 5 pixels above the header line at 129.
    int right = -1, bottom = -1, left = 2000, top = 2000;
    // The area stops above the header line and starts well to the right of the centred project
    // name, so only the logo can be found. If nothing is dark, right and bottom stay at -1 and the
    // checks fail.
    for (int y = 0; y < 128; ++y)
        for (int x = 900; x < 1240; ++x)
            if (qGray(page.pixel(x, y)) < 160) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                top = std::min(top, y);
            }
    EXPECT_NEAR(right, 1164, 1);
    EXPECT_NEAR(bottom, 123, 1);
    // 0.6 inch at 150 pixels per inch is 90 pixels, and the first and last of 90 pixels lie 89
    // apart.
    EXPECT_NEAR(right - left, 89, 2) << "0.6 inch";
    EXPECT_NEAR(bottom - top, 89, 2);

    // The summary's table below the header: its rows are boxes, so there are horizontal lines.
    int ruled = 0;
    // A row counts as ruled when more than 200 of its 300 pixels are dark, which the gaps between
    // letters keep ordinary text from reaching. A rule two pixels thick counts twice.
    for (int y = 160; y < 600; ++y) {
        int dark = 0;
        for (int x = 150; x < 450; ++x)
            dark += qGray(page.pixel(x, y)) < 128;
        ruled += dark > 200;
    }
    EXPECT_GE(ruled, 4);
    std::string cmd =
        "pdftotext '" + (dir / "report.pdf").string() + "' '" + (dir / "report.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string words = ReadReportFile(dir / "report.txt");
    for (const char* word : {"Project Properties", "Harbour survey", "R. Noise {team}"})
        EXPECT_NE(words.find(word), std::string::npos) << word << " in\n" << words;
    if (std::getenv("PHONARA_SHOTS"))
        Shot(RenderPage(dir / "report.pdf", dir / "color", true), "printed-page");

    // The header (logo, project name, header line) and the footer (line, page number) as the
    // reviewed pictures show them, within a pixel.
    ExpectLikeReference(page, QRect(100, 30, 1140, 110), "a4-header");
    // The band covers rows 1690 to 1729 and reaches the right edge of the page, so a page number
    // that moves or changes its digits shows up as misses.
    ExpectLikeReference(page, QRect(100, 1690, 1140, 40), "a4-footer");
}

TEST_F(ReportOutputTest, ThePreviewIsAWindowWithTheMarginLines)
{
    ReportDocument report;
    report.title = "Harbour survey";
    BuildReport(items, report, false);
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, dir / "preview.pdf");
    bool shown = false;
    // The timer has to be set before PreviewReport, which is expected to stay in an event loop
    // until the dialog closes. The handler runs inside that loop, and closing the dialog lets the
    // test continue.
    QTimer::singleShot(200, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(w); preview && preview->isVisible()) {
                shown = true;
                preview->resize(900, 1000);
                // Lets the new size take effect in layout and painting before the picture is
                // taken.
                QApplication::processEvents();
                Shot(preview->grab().toImage(), "print-preview");
                preview->close();
            }
    });
    PreviewReport(printer, report, Layout(), {1440, 1440, 720, 720}, nullptr);
    EXPECT_TRUE(shown);
}

TEST_F(ReportOutputTest, TheLogoDrawsAsTheReferenceRendererDrawsIt)
{
    if (!Has("wmf2gd"))
        GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
    const auto logoPath = testenv::SourcePath("resources/logo/ZRGlobe.wmf");
    std::string cmd = "wmf2gd -t png --maxwidth=180 --maxheight=180 --maxsize -o '" +
                      (dir / "ref.png").string() + "' '" + logoPath.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    QImage reference(QString::fromStdString((dir / "ref.png").string()));
    ASSERT_EQ(reference.size(), QSize(180, 180));

    // 0.6 inch at 300 pixels per inch: 180 pixels.
    auto dc = platform::PainterContext::CreateImageContext(180, 180, 300, 300);
    // White ground to match the reference, whose transparent pixels are read as white below.
    dc->FillRect({0, 0, 180, 180}, platform::Brush::Solid(0xFFFFFF));
    CLogoMetafile logo(logoPath.string());
    ASSERT_TRUE(logo.Draw(*dc, {0, 0}, 0));
    QImage ours = dc->GetImage()->copy();
    Shot(ours, "logo");
    // A pixel agrees when the reference has its colour at most one pixel away: edges may fall a
    // pixel apart, shapes and colours agree.
    auto colour = [&](int x, int y) {
        // Transparent reference pixels carry a colour of no meaning, so those less than half
        // opaque are taken as the white paper.
        QColor c = reference.pixelColor(x, y);
        return c.alpha() < 128 ? QColor(Qt::white) : c;
    };
    int differ = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 180; ++x) {
            const QColor a = ours.pixelColor(x, y);
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= 180 || y + dy >= 180)
                        continue;
                    const QColor b = colour(x + dx, y + dy);
                    // The largest difference of the three channels decides. (200, 30, 30) against
                    // (150, 40, 30) differs by 50 and agrees; a difference of 65 in one channel
                    // alone does not.
                    near = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                     std::abs(a.blue() - b.blue())}) <= 64;
                }
            differ += !near;
        }
    // The limit is 4 percent of 32400 pixels, 1296, so at most 1295 may differ.
    EXPECT_LT(differ, 180 * 180 * 4 / 100) << differ << " pixels differ";
}

TEST_F(ReportOutputTest, LibreOfficeReadsTheRichText)
{
    if (!Has("soffice"))
        GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui) is not installed";
    ReportDocument report;
    BuildReport(items, report, true);
    const auto rtf = dir / "Report.rtf";
    ASSERT_TRUE(SaveReportAsRtf(report, rtf.string()));
    // Both conversions run side by side, each with a profile of its own.
    std::string cmd = "cd '" + dir.path().string() + "' && ";
    int n = 0;
    // n gives the runs the folders profile0 and profile1. With a shared profile the second soffice
    // would hand its work to the first or refuse to start.
    for (const char* format : {"txt:Text (encoded):UTF8", "pdf"})
        cmd += "( timeout 180 soffice -env:UserInstallation=file://" + (dir / "profile").string() +
               std::to_string(n++) + " --headless --convert-to '" + format + "' --outdir '" +
               dir.path().string() + "' '" + rtf.string() + "' >/dev/null 2>&1 || echo 'failed: " + format + "' ) & ";
    // A plain wait returns 0 even when a background job failed. That is why each job echoes a line
    // on failure, and the text read from the pipe, not the exit status, tells whether both
    // conversions worked.
    cmd += "wait";
    std::string failed;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            failed += buffer;
        ASSERT_EQ(::pclose(pipe), 0);
    }
    ASSERT_EQ(failed, "") << cmd;
    ASSERT_TRUE(std::filesystem::exists(dir / "Report.txt"));
    ASSERT_TRUE(std::filesystem::exists(dir / "Report.pdf"));
    std::string text = ReadReportFile(dir / "Report.txt");
    // A UTF-8 byte order mark would otherwise stick to the caption and spoil the comparison of the
    // first line.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::vector<std::string> lines;
    // Text after the last newline is a line too, even when empty: "a\r\nb" gives "a" and "b", and
    // "a\n" gives "a" and "". The condition is <= so that this last empty line is still reached.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Caption, empty line, the summary's rows (two empty ones first), empty line.
    std::vector<std::string> rows;
    // Relies on each row, the last one included, ending in \r\n, since a row is removed together
    // with the two characters after it.
    for (std::string rest = summary.FormatText(); !rest.empty();) {
        std::size_t end = rest.find("\r\n");
        rows.push_back(rest.substr(0, end));
        rest.erase(0, end + 2);
    }
    std::vector<std::string> want{"Project Properties", ""};
    want.insert(want.end(), rows.begin(), rows.end());
    want.push_back("");
    ASSERT_GE(lines.size(), want.size()) << text;
    // Only the beginning is compared, so whatever LibreOffice puts after the closing empty line
    // does not matter.
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(want.size())),
        want)
        << text;
    EXPECT_GT(std::filesystem::file_size(dir / "Report.pdf"), 1000u);
}

// A print server of the test's own: cupsd on a socket in a private folder, with one raw queue whose
// device is a small backend that writes each job to a file there.
class PrintServer {
public:
    // Builds the folders, the configuration and the backend first, because cupsd reads them as it
    // starts. The constructor reports no failure itself; callers must ask Running(). The path
    // should be short, as the name of a Unix socket is limited to about a hundred bytes.
    explicit PrintServer(const std::filesystem::path& dir) : m_dir(dir)
    {
        namespace fs = std::filesystem;
        for (const char* sub : {"root", "spool", "tmp", "cache", "state", "log", "bin/backend"})
            fs::create_directories(dir / sub);
        // ServerBin names one folder for all helper programs. Linking the system's daemon and
        // filter folders into a private one leaves the backend folder free for the capture script.
        fs::create_directory_symlink("/usr/lib/cups/daemon", dir / "bin/daemon");
        fs::create_directory_symlink("/usr/lib/cups/filter", dir / "bin/filter");
        const std::string d = dir.string();
        // No authentication is asked for anywhere, so lpadmin can add the queue without a password
        // prompt.
        Write("cupsd.conf",
              "Listen " + d +
                  "/cups.sock\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        Write("cups-files.conf", "ServerRoot " + d + "/root\nRequestRoot " + d + "/spool\nTempDir " + d +
                                     "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nErrorLog " +
                                     d + "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                                     "/log/page_log\nPrintcap " + d + "/printcap\nServerBin " + d + "/bin\n");
        // CUPS runs a backend without arguments to list devices, and otherwise with the job's file
        // as sixth argument or the job on standard input. The target comes from the device URI:
        // capture:/x/job.prn writes /x/job.prn.
        Write("bin/backend/capture",
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"File capture\"'; exit 0; }\n"
              "out=\"${DEVICE_URI#capture:}\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n");
        // The stream creates the script without execute permission, and cupsd could not run it.
        fs::permissions(dir / "bin/backend/capture", fs::perms::owner_all);
        // The server goes to the background and the shell writes its pid, so system() returns at
        // once. The status is that of the echo and does not tell whether cupsd came up; the socket
        // does.
        std::string cmd = "/usr/sbin/cupsd -f -c '" + d + "/cupsd.conf' -s '" + d + "/cups-files.conf' >'" +
                          d + "/log/cupsd.out' 2>&1 & echo $! >'" + d + "/pid'";
        if (std::system(cmd.c_str()) != 0)
            return;
        m_pid = std::atoi(ReadReportFile(dir / "pid").c_str());
        // Waits up to 10 seconds for the socket.
        for (int i = 0; i < 100 && !fs::exists(dir / "cups.sock"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~PrintServer()
    {
        // The guard matters: kill with pid 0 would signal the test's own process group. The server
        // was started by a shell and is no child of this process, so signal 0 is used to see when
        // it has gone, for up to 5 seconds.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            for (int i = 0; i < 50 && ::kill(m_pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    bool Running() const { return m_pid > 0 && std::filesystem::exists(m_dir / "cups.sock"); }
    // Ends in a space because it is put directly before a command as a shell assignment.
    std::string Env() const { return "CUPS_SERVER='" + (m_dir / "cups.sock").string() + "' "; }
    std::filesystem::path Job() const { return m_dir / "job.prn"; }
    bool AddRawQueue(const std::string& name) const
    {
        // No driver is named, so the queue is raw and passes jobs on unconverted. After -p, the
        // option -E enables the queue and lets it accept jobs; before it, -E would ask for
        // encryption.
        std::string cmd =
            Env() + "lpadmin -p " + name + " -E -v 'capture:" + Job().string() + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

private:
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    std::filesystem::path m_dir;
    int m_pid = 0;
};

// The test runs in two processes. The parent starts the server and calls its own executable again
// with the queue's name in the environment; that child takes the first branch, prints and ends.
// This way CUPS_SERVER is set from the start of the process that prints.
TEST_F(ReportOutputTest, PrintsToARawQueueOfAPrintServerOfItsOwn)
{
    if (const char* queue = std::getenv("PHONARA_TEST_PRINT_QUEUE")) {
        // The child: prints the report to the queue of the server CUPS_SERVER names.
        ReportDocument report;
        report.title = "Harbour survey";
        BuildReport(items, report, false);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        ASSERT_TRUE(IsUsablePrinter(printer)) << queue;
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true);
        ASSERT_TRUE(PrintReport(printer, report, Layout(), {1440, 1440, 720, 720}));
        // The child must stop here, or it would start a server and a child of its own.
        return;
    }
    if (!std::filesystem::exists("/usr/sbin/cupsd") || !Has("lpadmin"))
        GTEST_SKIP() << "cupsd and lpadmin (cups-daemon, cups-client) are not installed";
    PrintServer server(dir / "cups");
    ASSERT_TRUE(server.Running()) << ReadReportFile(dir / "cups/log/error_log");
    ASSERT_TRUE(server.AddRawQueue("PhonaraRaw"));
    // On Linux this link leads to the running executable, whatever path it was started by.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string cmd = server.Env() + "PHONARA_TEST_PRINT_QUEUE=PhonaraRaw QT_QPA_PLATFORM=offscreen '" +
                      self + "' --gtest_filter=ReportOutputTest.PrintsToARawQueueOfAPrintServerOfItsOwn >'" +
                      (dir / "child.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadReportFile(dir / "child.log");
    // The child ends when the job is handed over, and the backend writes it later, so the parent
    // waits up to 30 seconds. The size is checked as well because the shell creates the file
    // before cat fills it.
    for (int i = 0;
         i < 300 && !(std::filesystem::exists(server.Job()) && std::filesystem::file_size(server.Job()) > 0);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(server.Job())) << ReadReportFile(dir / "cups/log/error_log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the backend finishes writing
    QImage page = RenderPage(server.Job(), dir / "job");
    ASSERT_EQ(page.width(), 1240) << "the job is the report as PDF";
    // The header line at 129 from 150 to 1165.
    int dark = 0;
    // A column counts when the line is dark in any of three rows, which allows a shift of one
    // pixel. Of the 1011 columns more than 909 must be dark.
    for (int x = 152; x < 1163; ++x)
        dark += qGray(page.pixel(x, 129)) < 128 || qGray(page.pixel(x, 128)) < 128 ||
                qGray(page.pixel(x, 130)) < 128;
    EXPECT_GT(dark, (1163 - 152) * 9 / 10);
}

} // namespace
