/*
 * Checks the RTF written for a report in two ways: by looking for exact fragments in it and by
 * reading it back. Each test fills a ReportDocument, turns it into a string with WriteRtf and
 * passes that to ReadRtfText, so that an escape which looks right but decodes wrongly is still
 * noticed.
 */
#include <gtest/gtest.h>

#include "app/report_document.h"
#include "tests/app/rtf_reader.h"

namespace {

TEST(ReportRtfTest, HeaderFontAndTabStops)
{
    ReportDocument report;
    report.AppendText("Project Properties\r\n\r\nName\tValue\r\n\r\n");
    std::string rtf = WriteRtf(report);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    EXPECT_NE(rtf.find("Arial;"), std::string::npos);
    EXPECT_NE(rtf.find("\\fs20"), std::string::npos);
    EXPECT_NE(rtf.find("\\pard\\tx2400\\tx1600\\tx2400\\tx3200\\tx4000\\tx4800\\tx5600\\tx6400\\tx7200\\tx8000"
                       "\\tx8800\\tx9600\\plain"),
              std::string::npos);
    EXPECT_NE(rtf.find("Name\\tab Value\\par"), std::string::npos);
    EXPECT_EQ(ReadRtfText(rtf), report.PlainText());
}

TEST(ReportRtfTest, SpecialCharactersAndEncodingsSurvive)
{
    struct Case {
        const char* text;
        const char* inRtf;
    } cases[] = {
        {"a\\b{c}d", "a\\\\b\\{c\\}d"},
        {"L\xC3\xA4rm 85 dB\xE2\x82\xAC", "L\\'e4rm 85 dB\\'80"}, // ä and € are Windows-1252
        {"\xCE\xA9", "\\u937?"},                                  // Ω is not
        {"\xF0\x9F\x94\x8A", "\\u-10179?\\u-8950?"},              // beyond 16 bits: a surrogate pair
        {"x\ny\rz", "x\\par\ny\\par\nz"},
    };
    for (const Case& c : cases) {
        ReportDocument report;
        report.AppendText(c.text);
        std::string rtf = WriteRtf(report);
        EXPECT_NE(rtf.find(c.inRtf), std::string::npos) << c.text << "\n" << rtf;
        std::string back = ReadRtfText(rtf);
        std::string want = c.text;
        // The reader turns every \par into CR LF, so a lone LF or a lone CR can't come back as it
        // went in.
        if (want == "x\ny\rz")
            want = "x\r\ny\r\nz";
        EXPECT_EQ(back, want);
    }
}

TEST(ReportRtfTest, InvalidUtf8BecomesAReplacementCharacter)
{
    ReportDocument report;
    // The literal is split because "\xC3b" would be read as one hex escape. 0xFF can't start a
    // sequence and 0xC3 lacks its continuation byte, so each gives one U+FFFD and the b survives.
    report.AppendText(std::string("a\xFF\xC3") + "b");
    EXPECT_EQ(ReadRtfText(WriteRtf(report)), "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                             "b");
}

TEST(ReportRtfTest, PicturesArePngWithGoalSizes)
{
    ReportDocument report;
    report.AppendText("Graph\r\n");
    report.AppendPicture({0x89, 'P', 'N', 'G'}, 600, 300, 2880, 1440);
    report.AppendText("\r\n\r\n");
    std::string rtf = WriteRtf(report);
    EXPECT_NE(rtf.find("{\\pict\\pngblip\\picw600\\pich300\\picwgoal2880\\pichgoal1440\n89504e47}"),
              std::string::npos);
    ASSERT_EQ(report.Blocks().size(), 3u);
    // The picture sits in a nested group, which the reader skips, so only the two text blocks come
    // back.
    EXPECT_EQ(ReadRtfText(rtf), "Graph\r\n\r\n\r\n");
}

} // namespace
