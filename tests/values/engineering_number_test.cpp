/*
 * Tests writing numbers with a given count of significant digits, as prefix letters or powers of
 * ten, and reading such text back. A last test covers splitting a path into its parts. The
 * formatters return their text through a string argument, which F and G wrap so that a case fits
 * on one line.
 */
#include <gtest/gtest.h>

#include "values/engineering_number.h"
#include "values/path_name.h"

namespace {

std::string F(double x, int n, int mode)
{
    std::string s;
    FormatNumberF(x, n, mode, s);
    return s;
}

std::string G(double x, int n, int mode)
{
    std::string s;
    FormatNumberG(x, n, mode, s);
    return s;
}

} // namespace

TEST(EngineeringNumber, NormalizeMantissa)
{
    int e;
    EXPECT_DOUBLE_EQ(NormalizeMantissa(1234.6, 4, e), 1.235);
    EXPECT_EQ(e, 3);
    // Rounding 9.9996 to four digits carries to 10.00, so the mantissa must be brought back to 1.0
    // and the exponent raised to 1.
    EXPECT_DOUBLE_EQ(NormalizeMantissa(9.9996, 4, e), 1.0);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(NormalizeMantissa(0.0, 3, e), 0.0);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(NormalizeMantissa(1E-41, 3, e), 0.0);
    EXPECT_DOUBLE_EQ(NormalizeMantissa(1.0, 3, e), 1.0);
    EXPECT_EQ(e, 0);
}

TEST(EngineeringNumber, FormatFixed)
{
    // Mode 0 writes prefix letters from p to T and turns to E notation outside them. Mode 1 writes
    // plain digits until the number needs more than n, and mode 2 always writes an exponent. A
    // carry keeps the count of digits, so 9.9996 becomes "10.00", and a value flushed to zero
    // loses its minus sign.
    struct Case {
        double x;
        int n, mode;
        const char* want;
    } cases[] = {
        {1234.6, 4, 0, "1.235k"},    {12346, 4, 0, "12.35k"},
        {123456, 4, 0, "123.5k"},    {0.000012345, 3, 0, "12.3\xC2\xB5"},
        {9.9996, 4, 0, "10.00"},     {1E16, 3, 0, "1.00E16"},
        {0, 3, 0, "0.00"},           {-2.5, 2, 1, "-2.5"},
        {1234567, 4, 1, "1.235E6"},  {0.0012346, 4, 1, "0.001235"},
        {12345.67, 6, 1, "12345.7"}, {1234.6, 4, 2, "1.235E3"},
        {2.2E-12, 2, 0, "2.2p"},     {4.7E-9, 2, 0, "4.7n"},
        {0.015, 2, 0, "15m"},        {2.5E6, 3, 0, "2.50M"},
        {3.3E9, 2, 0, "3.3G"},       {1.5E13, 2, 0, "15T"},
        {1E-13, 2, 0, "1.0E-13"},    {-0.5, 3, 0, "-500m"},
        {-1E-50, 3, 0, "0.00"},      {-1E-50, 3, 2, "0.00E0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F(c.x, c.n, c.mode), c.want) << c.x << " " << c.n << " " << c.mode;
}

TEST(EngineeringNumber, FormatGeneral)
{
    EXPECT_EQ(G(1234.6, 4, 0), "1.235k");
    EXPECT_EQ(G(1234.6, 2, 0), "1.2k");
    EXPECT_EQ(G(1234567, 4, 1), "1.235E6");
    // 12.5 is a tie and rounds away from zero to 13, where printf would normally give the even 12.
    EXPECT_EQ(G(12.5, 2, 1), "13");
    EXPECT_EQ(G(1234.6, 3, 2), "1.23E3");
    std::string s;
    FormatNumber(1234.6, 2, 0, true, s);
    EXPECT_EQ(s, "1.2k");
    // The string still holds the previous result, so this also shows that the text is replaced and
    // not appended to.
    FormatNumber(1234.6, 2, 0, false, s);
    EXPECT_EQ(s, "1.2k");
}

TEST(EngineeringNumber, Parse)
{
    // A missing mantissa counts as 1, so "k" is 1000 and "E3" as well. One blank before a letter
    // is refused, but two blanks end the number, so "12  k" is 12. Micro is accepted as u, as
    // UTF-8 and as the single byte B5.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12k", true, 12000},      {"-1.5m", true, -0.0015}, {"1,5", true, 1.5},  {"2.5E3 ", true, 2500},
        {"  +3", true, 3},         {"12 k", false, 0},       {"12kHz", false, 0}, {"12k Hz", true, 12000},
        {"E3", true, 1000},        {"-", false, 0},          {"", false, 0},      {"k", true, 1000},
        {"-+2", true, -2},         {"1e-3", true, 0.001},    {".5", true, 0.5},   {"3u", true, 3E-6},
        {"3\xC2\xB5", true, 3E-6}, {"3\xB5", true, 3E-6},    {"1.2.3", false, 0}, {"1E", true, 1},
        {"12 34", false, 0},       {"12  k", true, 12},      {"12 ", true, 12},   {"x", false, 0},
        {"-E2", true, -100},       {"5f", true, 5E-15},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a refused text must actually write 0: with an expected 0 the
        // tolerance is 0 too.
        double v = -1;
        EXPECT_EQ(ParseEngineeringNumber(c.text, v), c.ok) << c.text;
        EXPECT_NEAR(v, c.value, std::abs(c.value) * 1E-12) << c.text;
    }
}

TEST(PathName, SplitsDriveDirectoryNameAndExtension)
{
    CPathName p("C:\\data\\run1.txt");
    EXPECT_EQ(p.GetDirectory(), "C:\\data\\");
    EXPECT_EQ(p.GetFileName(), "run1.txt");
    EXPECT_EQ(p.GetDrive(), "C:");
    EXPECT_EQ(p.GetExtension(), ".txt");
    // Only the last dot starts the extension, so the name part keeps "a.b".
    CPathName unix("/home/user/a.b.wav");
    EXPECT_EQ(unix.GetDirectory(), "/home/user/");
    EXPECT_EQ(unix.GetFileNamePart(), "a.b");
    EXPECT_EQ(CPathName("name").GetFileName(), "name");
    EXPECT_EQ(CPathName("name").GetDirectory(), "");
    // A path made without an argument still names a file. Directory and name together must restore
    // it without loss, which needs the directory to keep its closing separator.
    CPathName self;
    EXPECT_FALSE(self.GetFileName().empty());
    EXPECT_EQ(self.GetDirectory() + self.GetFileName(), self.GetPath());
}
