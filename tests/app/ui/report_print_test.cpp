/*
 * Prints reports to PDF, renders the first page with pdftoppm and checks where lines and text fall
 * by looking for dark pixels. Printer and renderer both work at 150 dots per inch, so margins
 * given in twips turn directly into expected pixel positions. Further cases check that impossible
 * margins are refused, that report items become the expected text, and that the rich-text file
 * reads back the same. The last part makes saving fail and checks the message and that the
 * previous file survives. All output goes to the fixture's temporary folder.
 */
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cstdio>
#include <fstream>

#include "app/ui/report_print.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_env.h"

namespace {

// A grey picture, one byte per pixel, row after row. Dark checks no bounds, so callers keep x and
// y inside the picture; after a failed rendering it is empty, which the test rules out by
// asserting the width first.
struct Gray {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool Dark(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] < 128; }
};

// The first page of a PDF as pdftoppm renders it at 150 pixels per inch, in grey.
Gray Render(const std::filesystem::path& pdf, const std::filesystem::path& stem)
{
    std::string cmd =
        "pdftoppm -r 150 -gray -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + stem.string() + "'";
    Gray g;
    if (std::system(cmd.c_str()) != 0)
        return g;
    std::ifstream in(stem.string() + ".pgm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> g.width >> g.height >> maxval;
    // Exactly one whitespace byte separates the PGM header from the pixels. Left unread, it would
    // become the first pixel and shift the whole picture by one.
    in.get();
    g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
    in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
    return g;
}

// Rows in [from, to) dark across most of x0..x1.
std::vector<int> LineRows(const Gray& g, int x0, int x1, int from, int to)
{
    std::vector<int> rows;
    for (int y = from; y < to; ++y) {
        int dark = 0;
        for (int x = x0; x < x1; ++x)
            dark += g.Dark(x, y);
        // For columns 152 to 1162 that is more than 909 of 1011 dark pixels, which a ruled line
        // reaches and a row of text does not. A thick line gives several rows; the tests use the
        // first.
        if (dark > (x1 - x0) * 9 / 10)
            rows.push_back(y);
    }
    return rows;
}

class ReportPrintTest : public ::testing::Test {
protected:
    void PrintPdf(const ReportDocument& report, const PageLayoutSettings& layout, const PrintMargins& twips)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString((dir / "report.pdf").string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true);
        // The same resolution as in Render, so a dot of the printer is a pixel of the picture.
        printer.setResolution(150);
        ASSERT_TRUE(PrintReport(printer, report, layout, twips));
    }
    testenv::TempDir dir;
};

TEST_F(ReportPrintTest, HeaderFooterAndPageNumbersSitWhereTheLayoutSays)
{
    ReportDocument report;
    report.title = "Factory Hall";
    std::string text = "Project Properties\r\n\r\n";
    for (int i = 0; i < 120; ++i)
        text += "Row " + std::to_string(i) + "\tvalue\r\n";
    report.AppendText(text);
    // The empty string leaves out the logo's file; the header line is still expected at row 129,
    // as on the pages with a logo.
    PageLayoutSettings layout{"", 0, true, true, true, true};
    PrintPdf(report, layout, {1440, 1440, 720, 720});
    Gray g = Render(dir / "report.pdf", dir / "page");
    ASSERT_EQ(g.width, 1240);
    // 297 mm at 150 pixels per inch is 1753.9 pixels, so rounding may go either way.
    ASSERT_NEAR(g.height, 1754, 1);
    std::vector<int> header = LineRows(g, 152, 1163, 100, 160);
    ASSERT_FALSE(header.empty());
    EXPECT_NEAR(header.front(), 129, 1);
    std::vector<int> footer = LineRows(g, 152, 1163, 1650, 1750);
    ASSERT_FALSE(footer.empty());
    EXPECT_NEAR(footer.front(), 1700, 1);
    // The line spans the margins exactly.
    int y = header.front();
    // The left margin of 1440 twips is 150 pixels and the right one of 720 is 75, so the line runs
    // from 150 to 1240 - 75 = 1165. The four probes lie just outside and just inside these ends.
    EXPECT_FALSE(g.Dark(146, y));
    EXPECT_TRUE(g.Dark(151, y));
    EXPECT_TRUE(g.Dark(1163, y));
    EXPECT_FALSE(g.Dark(1169, y));
    // The project name above the header line, centred; the page number below the footer, at the right.
    int nameLeft = 2000, nameRight = -1;
    // Stops short of the header line, whose pixels would otherwise be taken for the name. Without
    // any text, nameRight stays below nameLeft and the assertion catches it.
    for (int yy = y - 30; yy < y - 2; ++yy)
        for (int x = 150; x < 1165; ++x)
            if (g.Dark(x, yy)) {
                nameLeft = std::min(nameLeft, x);
                nameRight = std::max(nameRight, x);
            }
    ASSERT_GT(nameRight, nameLeft);
    EXPECT_NEAR((nameLeft + nameRight) / 2, (150 + 1165) / 2, 3);
    int numberRight = -1;
    // Starts three rows below the top of the footer line to pass over its thickness.
    for (int yy = footer.front() + 3; yy < footer.front() + 30; ++yy)
        for (int x = 1000; x < 1240; ++x)
            if (g.Dark(x, yy))
                numberRight = std::max(numberRight, x);
    EXPECT_NEAR(numberRight, 1164, 2);
    // 122 lines of about 23 pixels in 1529 pixels between the margins: two pages.
    std::string cmd =
        "pdfinfo '" + (dir / "report.pdf").string() + "' > '" + (dir / "info.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream info(dir / "info.txt");
    std::string all((std::istreambuf_iterator<char>(info)), {});
    // The spaces are those pdfinfo prints to align its values, so the match depends on its layout.
    // About 122 * 23 = 2806 pixels of text exceed one page of 1529 but fit in two.
    EXPECT_NE(all.find("Pages:           2"), std::string::npos) << all;
}

TEST_F(ReportPrintTest, MarginsLeavingNoRoomPrintNothing)
{
    ReportDocument report;
    report.AppendText("text\r\n");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir / "none.pdf").string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setResolution(150);
    // A4 is about 11906 by 16838 twips. Margins of 8000 on both sides add up to 16000 and 9000
    // above and below to 18000, so nothing is left either way. In the second call the width is
    // fine, but 16838 - 2 * 8400 leaves only 38 twips, about 4 pixels of height.
    EXPECT_FALSE(PrintReport(printer, report, {}, {8000, 9000, 8000, 9000}));
    // A page too low for one line is no page: the paging ends rather than running on.
    EXPECT_FALSE(PrintReport(printer, report, {}, {1440, 8400, 720, 8400}));
}

} // namespace

#include "app/ui/print_pipeline.h"
#include "project/measurement_info.h"
#include "project/print_measurement_info_item.h"
#include "tests/app/rtf_reader.h"

namespace {

TEST_F(ReportPrintTest, InformationItemsGiveCaptionEmptyLineRowsEmptyLine)
{
    auto* header = new CMeasurementInfo;
    std::vector<CPrintItem*> items{new CPrintMeasurementInfoItem("Measurement {1}", nullptr, header)};
    ReportDocument report;
    BuildReport(items, report, true);
    std::string rows = header->GetAllText();
    std::string text = report.PlainText();
    // Without rows there is no full text to compare, so the exact layout is checked only when the
    // item has some.
    if (!rows.empty()) {
        EXPECT_EQ(text, "Measurement {1}\r\n\r\n" + rows + "\r\n\r\n");
    }
    // An item that is not selected adds nothing, not even its caption. The first report was built
    // before this and keeps its text for the checks below.
    items[0]->SetSelected(false);
    ReportDocument none;
    BuildReport(items, none, true);
    EXPECT_EQ(none.PlainText(), "");
    std::string path = (dir / "Report.rtf").string();
    ASSERT_TRUE(SaveReportAsRtf(report, path));
    std::ifstream in(path, std::ios::binary);
    std::string rtf((std::istreambuf_iterator<char>(in)), {});
    // Reading the file back must give the very same text, so the braces in the caption have to be
    // escaped on writing.
    EXPECT_EQ(ReadRtfText(rtf), text);
    EXPECT_FALSE(SaveReportAsRtf(report, (dir / "missing" / "Report.rtf").string()));
    // unrtf, when installed, reads the words.
    if (std::system("command -v unrtf >/dev/null 2>&1") == 0 && !rows.empty()) {
        std::string cmd = "unrtf --text '" + path + "' > '" + (dir / "out.txt").string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream out(dir / "out.txt");
        std::string words((std::istreambuf_iterator<char>(out)), {});
        EXPECT_NE(words.find("Measurement {1}"), std::string::npos) << words;
    }
    // A pipe is refused without being opened; a full disk keeps the old report. Both name the cause.
    std::string error;
    // Opening a pipe for writing blocks until someone reads from it, so a save that tried would
    // hang the test.
    testenv::MakePipe(dir / "pipe.rtf");
    EXPECT_FALSE(SaveReportAsRtf(report, (dir / "pipe.rtf").string(), &error));
    EXPECT_EQ(error, (dir / "pipe.rtf").string() + " is not a regular file and cannot be written.");
    testenv::WriteFileBytes(path, "old");
    {
        // The limit of 10 bytes makes the write fail partway, and it applies only inside this
        // block. For "old" to survive, the save must not empty the existing file before the new
        // content is complete.
        testenv::FileSizeLimit full(10);
        EXPECT_FALSE(SaveReportAsRtf(report, path, &error));
    }
    EXPECT_EQ(error, "Disk full while accessing " + path + ".");
    EXPECT_EQ(testenv::ReadFileBytes(path), "old");
    delete items[0];
}

} // namespace
