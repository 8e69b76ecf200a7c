// A 10,000 x 10 grid printed to PDF through the print loop, read back with pdftotext (every page's
// header and footer, every cell once, page after page) and pdftoppm (the pages render).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_env.h"

namespace {

// Binary mode keeps every byte, including the form feeds that the test splits the pages on. A file
// that cannot be opened gives an empty string, so the page count check in the test fails.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The cell labels "R<row>C<col>" of a page's text, in reading order.
std::vector<std::pair<int, int>> Labels(const std::string& text)
{
    std::vector<std::pair<int, int>> labels;
    // The shortest label, R1C1, has four characters, so an R with fewer than three characters
    // after it cannot start one. Adding on the left also keeps a text shorter than four from
    // wrapping the unsigned size.
    for (std::size_t i = 0; i + 3 < text.size(); ++i) {
        // A letter or digit before the R makes it part of a longer word: "XR1C1" gives no label.
        // The cast matters because std::isalnum is undefined for negative char values.
        if (text[i] != 'R' || (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]))))
            continue;
        std::size_t j = i + 1;
        int row = 0, col = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            row = row * 10 + (text[j++] - '0');
        // At least one digit has to stand between R and C; "Row" fails here and the scan goes on
        // with the next character.
        if (j == i + 1 || j >= text.size() || text[j] != 'C')
            continue;
        // Marks the first column digit, so that "R5C" with nothing after it is told apart from a
        // label.
        const std::size_t c0 = ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            col = col * 10 + (text[j++] - '0');
        if (j == c0)
            continue;
        labels.emplace_back(row, col);
        // Leaves i on the label's last digit and the loop steps past it. For "R12C3" j ends at 5,
        // i becomes 4 and the scan resumes at 5.
        i = j - 1;
    }
    return labels;
}

} // namespace

TEST(GridPrintPdf, TenThousandRowsPrintEveryCellOncePageAfterPage)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext or pdftoppm is missing";
    testenv::TempDir dir;
    const std::string pdf = (dir / "grid.pdf").string(), txt = (dir / "grid.txt").string();
    const std::string print =
        std::string(GRID_DEMO) + " 10000 10 --labels --print-pdf '" + pdf + "' 2>/dev/null";
    ASSERT_EQ(std::system(print.c_str()), 0);
    // The -layout option keeps the cells of a printed row on one text line, which the row order
    // check below relies on.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);

    std::vector<std::string> pages;
    {
        const std::string text = ReadAll(txt);
        std::size_t start = 0;
        // pdftotext closes each page with a form feed, so the number of pieces is the number of
        // pages and whatever follows the last one is dropped.
        for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
            pages.push_back(text.substr(start, ff - start));
    }
    ASSERT_GT(pages.size(), 100u);
    const std::string count = std::to_string(pages.size());
    std::set<std::pair<int, int>> seen;
    std::pair<int, int> previousFirst{0, 0};
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string& page = pages[p];
        EXPECT_NE(page.find("Grid demo"), std::string::npos) << "header of page " << p + 1;
        EXPECT_NE(page.find(std::to_string(p + 1) + "/" + count), std::string::npos) << "footer of page " << p + 1;
        const auto labels = Labels(page);
        // An assertion rather than an expectation, as front() on an empty vector is undefined.
        ASSERT_FALSE(labels.empty()) << "page " << p + 1;
        // Across, then down: each page starts at or after the previous page's first row, and its
        // rows read from top to bottom.
        EXPECT_GE(labels.front().first, previousFirst.first) << "page " << p + 1;
        // Only the row is compared. Pages laid out across share their first row, so an equal row
        // is accepted.
        previousFirst = labels.front();
        for (std::size_t k = 1; k < labels.size(); ++k)
            ASSERT_GE(labels[k].first, labels[k - 1].first) << "page " << p + 1;
        // insert() reports false for a label met before, on this page or an earlier one.
        for (const auto& label : labels)
            EXPECT_TRUE(seen.insert(label).second) << "R" << label.first << "C" << label.second << " twice";
    }
    // 10,000 rows by 10 columns are 100,000 distinct labels; together with the check for
    // duplicates this shows that none is missing.
    EXPECT_EQ(seen.size(), 100000u) << "every cell is printed whole on exactly one page";

    const std::string png = (dir / "page").string();
    // Two pages at 60 dpi keep the rendering short. pdftoppm adds the page number and .png to the
    // given prefix.
    ASSERT_EQ(std::system(("pdftoppm -f 1 -l 2 -r 60 -png '" + pdf + "' '" + png + "'").c_str()), 0);
    bool rendered = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".png") {
            rendered = true;
            // With GRID_PRINT_SHOTS set, the images outlive the temporary directory. It has to
            // name an existing directory, as copy_file creates none and throws on failure.
            if (std::getenv("GRID_PRINT_SHOTS"))
                std::filesystem::copy_file(entry.path(),
                                           std::filesystem::path(std::getenv("GRID_PRINT_SHOTS")) / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        }
    EXPECT_TRUE(rendered);
}
