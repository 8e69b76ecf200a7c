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

private:
    std::string m_name;
    std::vector<std::string>& m_log;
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
    EXPECT_EQ(log, (std::vector<std::string>{"begin first", "end first", "begin last", "end last"}));
}
