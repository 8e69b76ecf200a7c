// The tabular printout: title, column pages, header, data and footer rows, pages recorded as
// pictures; the measurement header and summary information printed through it.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/grid_printout.h"
#include "app/main_app.h"
#include "platform/gdi.h"
#include "project/measurement_info.h"
#include "project/summary_info.h"
#include "tests/app/recording_context.h"

namespace {

using testenv::RecordingContext;

// A page of width x height pixels at 100 pixels per inch, no margins. At that resolution the text
// font's rows are 14 pixels high and its characters 7 wide; the title's characters are 8 wide.
struct Page {
    int width = 850, height = 1100;
};

class GridPrintoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPrintout::s_printerDevice = nullptr;
        CPrintout::s_screenDevice = [this](int dpi) {
            EXPECT_EQ(dpi, 254);
            return std::make_unique<RecordingContext>(100, page.width, page.height);
        };
        CPrintout::s_recordPicture = [this](const platform::DrawingContext&, int w, int h) {
            auto dc = std::make_unique<RecordingContext>(100, w, h);
            RecordingContext* raw = dc.get();
            return CPrintout::Recording{std::move(dc), [this, raw, w, h] {
                                            pictures.push_back(raw->log);
                                            sizes.push_back({w, h});
                                            return platform::Picture();
                                        }};
        };
        printout.m_margins = PrintMargins{0, 0, 0, 0};
    }
    void TearDown() override
    {
        CPrintout::s_printerDevice = nullptr;
        CPrintout::s_screenDevice = nullptr;
        CPrintout::s_recordPicture = nullptr;
    }
    bool Render()
    {
        std::vector<platform::Picture> pages;
        bool ok = printout.CopyAsMetafile(pages);
        EXPECT_EQ(pages.size(), pictures.size());
        return ok;
    }
    // The calls of a picture that drew the text, as "x,y".
    static std::vector<std::string> TextAt(const std::vector<std::string>& log, const std::string& text)
    {
        std::vector<std::string> at;
        for (const std::string& line : log)
            if (line.rfind("ExtTextOut " + text + " ", 0) == 0 || line.rfind("TextOut " + text + " ", 0) == 0)
                at.push_back(line.substr(line.rfind(' ') + 1));
        return at;
    }

    Page page;
    CGridPrintout printout;
    std::vector<std::vector<std::string>> pictures;
    std::vector<platform::Size> sizes;
};

TEST_F(GridPrintoutTest, PrintableSizeLeavesTheMarginsBeyondTheUnprintableBorders)
{
    RecordingContext dc(100, 800, 1000);
    dc.caps = {{platform::PHYSICALWIDTH, 850},
               {platform::PHYSICALHEIGHT, 1100},
               {platform::PHYSICALOFFSETX, 30},
               {platform::PHYSICALOFFSETY, 40}};
    // Borders: left 30, right 20, top 40, bottom 60. Margins 1, 1, 0.5 and 0.5 inch.
    printout.m_margins = PrintMargins{1000, 1000, 500, 500};
    EXPECT_EQ(printout.GetPrintableSize(dc), (platform::Size{800 - 70 - 30, 1000 - 60 - 0}));
    // A margin inside the border counts as 0; without a physical size there is no border.
    printout.m_margins = PrintMargins{100, 100, 100, 100};
    EXPECT_EQ(printout.GetPrintableSize(dc), (platform::Size{800 - 0 - 0, 1000 - 0 - 0}));
    dc.caps.clear();
    EXPECT_EQ(printout.GetPrintableSize(dc), (platform::Size{800 - 10 - 10, 1000 - 10 - 10}));
}

TEST_F(GridPrintoutTest, ALongTitleEndsInDotsAndFitsThePage)
{
    printout.m_strTitle = std::string(200, 'T');
    printout.m_rows = {"", "", "a"};
    printout.m_nColumns = 1;
    ASSERT_TRUE(Render());
    // 850 / 8 = 106 characters: 103 of the title and "...".
    EXPECT_EQ(TextAt(pictures.at(0), std::string(103, 'T') + "..."), (std::vector<std::string>{"0,28"}));
    // A title of which not even one character fits with the dots is left out.
    page.width = 30;
    printout.m_strTitle = "Title";
    printout.m_rows = {"", "", "a"};
    printout.m_nColumns = 1;
    pictures.clear();
    Render();
    for (const std::string& line : pictures.at(0))
        EXPECT_EQ(line.find("TextOut T"), std::string::npos) << line;
}

TEST_F(GridPrintoutTest, ColumnsThatFitKeepTheirNaturalWidths)
{
    RecordingContext dc(100, 850, 1100);
    printout.m_rows = {"", "", "a\tbb\tccc", "dddd\te\tf"};
    printout.m_nColumns = 3;
    ASSERT_TRUE(printout.Layout(dc));
    EXPECT_EQ(printout.m_columnEdges, (std::vector<int>{28 + 14, 42 + 14 + 14, 70 + 21 + 14}));
    EXPECT_EQ(printout.m_pageEnds, (std::vector<int>{3}));
    EXPECT_EQ(printout.m_nRowHeight, 14);
    EXPECT_EQ(printout.m_nRowsPerPage, 1100 / 14);
}

// A column whose alignment is none of 0..3 prints at its cell's left edge with the page's own text
// alignment, whatever the cell before it used.
TEST_F(GridPrintoutTest, AnUnknownAlignmentTakesThePagesNotTheCellBefore)
{
    RecordingContext dc(100, 850, 1100);
    printout.m_rows = {"", "", "left\tright\tother\tcentre\tother2"};
    printout.m_nColumns = 5;
    printout.m_alignments = {0, 3, 7, 2, -1};
    ASSERT_TRUE(printout.Layout(dc));
    const unsigned page = platform::TA_LEFT | platform::TA_BASELINE;
    dc.SetTextAlign(page);
    platform::Size size;
    printout.PrintPage(&dc, size);
    EXPECT_EQ(dc.textAlign["left"], platform::TA_LEFT | platform::TA_BOTTOM);
    EXPECT_EQ(dc.textAlign["right"], platform::TA_RIGHT | platform::TA_BOTTOM);
    EXPECT_EQ(dc.textAlign["other"], page);
    EXPECT_EQ(dc.textAlign["centre"], platform::TA_CENTER | platform::TA_BOTTOM);
    EXPECT_EQ(dc.textAlign["other2"], page);
    EXPECT_EQ(dc.GetTextAlign(), page);
    // At the cell's left edge.
    EXPECT_EQ(TextAt(dc.log, "other"), (std::vector<std::string>{std::to_string(printout.m_columnEdges[1]) + "," +
                                                                  std::to_string(3 * 14 + 14)}));
}

TEST_F(GridPrintoutTest, WideTablesRepeatTheFixedColumnOnStretchedColumnPages)
{
    // One fixed column 21 pixels wide and 20 columns of 84: 9 columns to a page.
    std::string row = "k";
    for (int c = 1; c <= 20; ++c)
        row += "\tc" + std::string(c < 10 ? "0" : "") + std::to_string(c) + "-------";
    printout.m_rows = {"", "", row};
    printout.m_nColumns = 21;
    printout.m_nFixedColumns = 1;
    RecordingContext dc(100, 850, 1100);
    ASSERT_TRUE(printout.Layout(dc));
    EXPECT_EQ(printout.m_pageEnds, (std::vector<int>{9, 18, 21}));
    const std::vector<int>& edges = printout.m_columnEdges;
    EXPECT_EQ(edges[0], 21);
    EXPECT_EQ(edges[9], 850) << "the first column page fills the page exactly";
    EXPECT_EQ(edges[18], 850);
    EXPECT_EQ(edges[20], 21 + 2 * 84) << "the last keeps natural widths";
    for (int c = 2; c <= 9; ++c) {
        const int w = edges[c] - edges[c - 1];
        EXPECT_TRUE(w == 84 + 73 / 9 || w == 84 + 73 / 9 + 1) << c << ": " << w;
    }

    ASSERT_TRUE(Render());
    ASSERT_EQ(pictures.size(), 1u);
    // Every column page starts with the fixed column and continues right of it.
    EXPECT_EQ(TextAt(pictures[0], "k").size(), 3u);
    for (const char* first : {"c01-------", "c10-------", "c19-------"})
        EXPECT_EQ(TextAt(pictures[0], first).size(), 1u) << first;
    EXPECT_EQ(TextAt(pictures[0], "c01-------")[0].substr(0, 3), "28,");
    EXPECT_EQ(TextAt(pictures[0], "c10-------")[0].substr(0, 3), "28,");
    EXPECT_EQ(TextAt(pictures[0], "c19-------")[0].substr(0, 3), "28,");

    // Fixed columns as wide as the page leave no room.
    CGridPrintout tooWide;
    tooWide.m_margins = PrintMargins{0, 0, 0, 0};
    tooWide.m_rows = {"", "", std::string(200, 'w') + "\tx"};
    tooWide.m_nColumns = 2;
    tooWide.m_nFixedColumns = 1;
    EXPECT_FALSE(tooWide.Layout(dc));
    std::vector<platform::Picture> pages;
    EXPECT_FALSE(tooWide.CopyAsMetafile(pages));
    EXPECT_TRUE(pages.empty());
}

TEST_F(GridPrintoutTest, HeaderRowsArePrintedOnlyAsHeaders)
{
    for (int headers : {0, 2}) {
        pictures.clear();
        printout.m_rows = {"H0", "H1", "d1", "d2"};
        printout.m_nColumns = 1;
        printout.m_nHeaderRows = headers;
        ASSERT_TRUE(Render());
        const auto& log = pictures.at(0);
        EXPECT_EQ(TextAt(log, "H0").size(), headers ? 1u : 0u);
        EXPECT_EQ(TextAt(log, "H1").size(), headers ? 1u : 0u);
        EXPECT_EQ(TextAt(log, "d1"),
                  (std::vector<std::string>{"7," + std::to_string(42 + 14 * headers + 14)}));
        EXPECT_EQ(TextAt(log, "d2").size(), 1u);
    }
    EXPECT_TRUE(printout.m_rows.empty()) << "the printout is reset after rendering";
}

TEST_F(GridPrintoutTest, FooterRowsThatDoNotFitGoToTheNextPageAndPicturesAreAsHighAsTheirRows)
{
    // Room for the title and exactly five rows: three data rows and the empty row after them.
    page.height = 42 + 5 * 14;
    printout.m_rows = {"", "", "a", "b", "c"};
    printout.m_footerRows = {"note 1\tx", "note 2"};
    printout.m_nColumns = 1;
    ASSERT_TRUE(Render());
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(TextAt(pictures[0], "note").size() + TextAt(pictures[0], "note 1").size(), 0u);
    EXPECT_EQ(TextAt(pictures[1], "note 1"), (std::vector<std::string>{"7,56"}));
    EXPECT_EQ(TextAt(pictures[1], "x").size(), 1u) << "a second footer cell, right-aligned";
    EXPECT_EQ(sizes, (std::vector<platform::Size>{{850, 42 + 4 * 14}, {850, 42 + 2 * 14}}));

    // Data rows over several pages.
    pictures.clear();
    sizes.clear();
    page.height = 42 + 3 * 14;
    printout.m_rows = {"", "", "1", "2", "3", "4", "5", "6", "7"};
    printout.m_nColumns = 1;
    ASSERT_TRUE(Render());
    EXPECT_EQ(pictures.size(), 3u);
}

TEST_F(GridPrintoutTest, APageThatTakesNoRowEndsTheJob)
{
    page.height = 42 + 10; // no room for one row below the title
    printout.m_rows = {"", "", "a", "b"};
    printout.m_nColumns = 1;
    EXPECT_FALSE(Render());
    EXPECT_LE(pictures.size(), 1u);
    // Without a way to record pictures there are none, and the result says so.
    CPrintout::s_recordPicture = nullptr;
    CGridPrintout other;
    other.m_rows = {"", "", "a"};
    other.m_nColumns = 1;
    std::vector<platform::Picture> pages;
    EXPECT_FALSE(other.CopyAsMetafile(pages));
}

TEST_F(GridPrintoutTest, HeaderAndSummaryPrintAsTables)
{
    CMainApp app;
    CMeasurementInfo info;
    info.SetText(fnInstrument, "SLM 2");
    std::vector<platform::Picture> pages;
    EXPECT_TRUE(info.PrintAsGrid(pages, "Site A"));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(TextAt(pictures[0], "Site A").size(), 1u);
    EXPECT_EQ(TextAt(pictures[0], "SLM 2").size(), 1u);
    EXPECT_EQ(TextAt(pictures[0], "Instrument:").size(), 1u);

    pictures.clear();
    CSummaryInfo summary;
    summary.SetTitle("Harbour survey");
    pages.clear();
    EXPECT_TRUE(summary.PrintAsGrid(pages, "Project Properties"));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(TextAt(pictures[0], "Project Properties").size(), 1u);
    const auto value = TextAt(pictures[0], " Harbour survey");
    EXPECT_EQ(value.size(), 1u);
    // The summary's two columns are drawn with the codes 0 and 1: its values stand at the right of
    // their column, as the same rows printed with those codes place them.
    pictures.clear();
    printout.m_strTitle = "Project Properties";
    printout.m_rows = summary.GetTextRows();
    printout.m_alignments = {0, 1};
    printout.m_nColumns = 2;
    printout.m_nHeaderRows = 0;
    printout.m_margins = CGridPrintout().m_margins;
    ASSERT_TRUE(Render());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(value, TextAt(pictures[0], " Harbour survey"));
}

} // namespace
