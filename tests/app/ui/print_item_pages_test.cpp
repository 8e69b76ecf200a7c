// The report tells every selected print item when its pages begin and end, so that an item can show
// what it prints in its document's views for that time only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/print_pipeline.h"
#include "project/print_handler.h"

namespace {

class RecordingItem : public CPrintItem {
public:
    RecordingItem(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void BeginPrinting() override { m_log.push_back("begin " + m_name); }
    void EndPrinting() override { m_log.push_back("end " + m_name); }
    void EndReport() override { m_log.push_back("report done " + m_name); }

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

} // namespace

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
