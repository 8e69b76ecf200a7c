// The report tells every selected print item when its pages begin and end, so that an item can show
// what it prints in its document's views for that time only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <QCursor>
#include <QGuiApplication>

#include "app/ui/print_pipeline.h"
#include "app/ui/word_pad_view.h"
#include "app/word_pad_doc.h"
#include "platform/qt/picture.h"
#include "project/marker_list.h"
#include "project/print_items.h"

namespace {

class RecordingItem : public CPrintItem {
public:
    RecordingItem(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void BeginPrinting() override { m_log.push_back("begin " + m_name); }
    void EndPrinting() override { m_log.push_back("end " + m_name); }
    void EndReport() override { m_log.push_back("report done " + m_name); }
    void AddToReport(ReportDocument& report, bool asText) override { AddInItsForm(report, asText); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// An item of its own kind, added in its own form: its caption as a line of text.
class CaptionItem : public CPrintItem {
public:
    using CPrintItem::CPrintItem;
    void AddToReport(ReportDocument& report, bool asText) override
    {
        if (IsSelected())
            report.AppendText(GetCaption() + (asText ? " as text\r\n" : " as pictures\r\n"));
    }
};

// A picture of a block of the given width in pixels.
platform::Picture Block(int width)
{
    platform::PictureRecorder recorder(width, 40);
    recorder.FillRect({0, 0, width, 40}, platform::Brush::Solid(platform::RGB(0, 0, 255)));
    return recorder.Close();
}

// Graph and table items of their own kinds, rendered by their own Render: the report pastes what they
// give, and a marker's item is asked for each of its views.
class OwnGraphItem : public CPrintSingleMarkerItem {
public:
    using CPrintSingleMarkerItem::CPrintSingleMarkerItem;
    std::unique_ptr<platform::Picture> Render(const std::string& viewId) override
    {
        asked.push_back(viewId);
        return std::make_unique<platform::Picture>(Block(100 + static_cast<int>(asked.size())));
    }
    std::vector<std::string> asked;
};

class OwnHistoryItem : public CPrintStatisticItem {
public:
    using CPrintStatisticItem::CPrintStatisticItem;
    std::unique_ptr<platform::Picture> Render(const std::string& viewId) override
    {
        asked.push_back(viewId);
        return std::make_unique<platform::Picture>(Block(50));
    }
    std::vector<std::string> asked;
};

class OwnTableItem : public CPrintTextItem {
public:
    using CPrintTextItem::CPrintTextItem;
    void Render(std::vector<platform::Picture>& pictures, std::string& text, bool asText) override
    {
        if (asText)
            text = "a\tb\r\nc\td";
        else
            pictures = {Block(60), Block(70)};
    }
};

std::vector<int> PictureWidths(const ReportDocument& report)
{
    std::vector<int> widths;
    for (const ReportBlock& block : report.Blocks())
        if (block.kind == ReportBlock::Kind::Picture)
            widths.push_back(block.picture.GetFrameSize().cx);
    return widths;
}

} // namespace

// The graph and table items are added to the report through their own Render: a graph item with an
// empty id (its own), a marker's item with the id of each view it prints, in order; a table item's text
// under its caption, or its pictures one after the other.
TEST(PrintItemPages, GraphAndTableItemsAreAddedThroughTheirOwnRender)
{
    CMarkerList markers;
    OwnHistoryItem statistic("Levels", nullptr);
    OwnGraphItem marker("Event 1", nullptr, markers);
    marker.SetViews(true, false, true, false);
    OwnTableItem table("Night Text", nullptr);
    EXPECT_EQ(statistic.GetViewId(), "102");
    EXPECT_EQ(table.GetViewId(), "103");
    std::vector<CPrintItem*> items{&statistic, &marker, &table};

    ReportDocument pictures;
    BuildReport(items, pictures, false);
    EXPECT_EQ(statistic.asked, (std::vector<std::string>{""}));
    EXPECT_EQ(marker.asked, (std::vector<std::string>{"100", "102"}));
    EXPECT_EQ(PictureWidths(pictures), (std::vector<int>{50, 101, 102, 60, 70}));

    ReportDocument text;
    BuildReport(items, text, true);
    EXPECT_EQ(PictureWidths(text), (std::vector<int>{50, 103, 104}));
    EXPECT_NE(text.PlainText().find("Night Text \r\na\tb\r\nc\td\r\n\r\n"), std::string::npos);
}

TEST(PrintItemPages, EachSelectedItemIsToldWhenItsPagesBeginAndEnd)
{
    std::vector<std::string> log;
    RecordingItem first("first", log), skipped("skipped", log), last("last", log);
    skipped.SetSelected(false);
    std::vector<CPrintItem*> items{&first, &skipped, &last};
    ReportDocument report;
    BuildReport(items, report, true);
    EXPECT_EQ(log, (std::vector<std::string>{"begin first", "end first", "begin last", "end last",
                                             "report done first", "report done skipped", "report done last"}))
        << "every item, also one not selected, hears the end of the report after all were added";
}

// Every kind of item says how it is added to a report: there is no item of no kind.
TEST(PrintItemPages, AnItemIsAlwaysOfAKind)
{
    EXPECT_TRUE(std::is_abstract_v<CPrintItem>);
    EXPECT_FALSE(std::is_abstract_v<CPrintViewItem>);
}

// The report adds each item through the item's own AddToReport, in list order, with the form asked.
TEST(PrintItemPages, EachItemIsAddedInItsOwnForm)
{
    CaptionItem a("Alpha", nullptr), b("Beta", nullptr), c("Gamma", nullptr);
    b.SetSelected(false);
    std::vector<CPrintItem*> items{&a, &b, &c};
    for (bool asText : {true, false}) {
        ReportDocument report;
        BuildReport(items, report, asText);
        EXPECT_EQ(report.PlainText(), asText ? "Alpha as text\r\nGamma as text\r\n"
                                             : "Alpha as pictures\r\nGamma as pictures\r\n");
    }
}

// The report view builds its report under the wait cursor, and takes it away afterwards.
TEST(PrintItemPages, TheReportIsBuiltUnderTheWaitCursor)
{
    auto cursorNow = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::LastCursor; // LastCursor: no override
    };
    class CursorItem : public CPrintItem {
    public:
        using CPrintItem::CPrintItem;
        void AddToReport(ReportDocument&, bool) override { seen = cursorNow(); }
        std::function<Qt::CursorShape()> cursorNow;
        Qt::CursorShape seen = Qt::LastCursor;
    } item("Alpha", nullptr);
    item.cursorNow = cursorNow;
    std::vector<CPrintItem*> items{&item};
    CWordPadDoc doc(&items);
    {
        CWordPadView view;
        view.AttachDocument(&doc);
        view.BuildReport(true);
        EXPECT_EQ(item.seen, Qt::WaitCursor);
        EXPECT_EQ(cursorNow(), Qt::LastCursor);
    }
}
