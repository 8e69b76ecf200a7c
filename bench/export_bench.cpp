// Table export of a 24-hour history at 100 ms: 864,000 rows (integer, level, value) through the tab
// file beside a plain fprintf loop writing the same bytes, and 16,383 such rows (a full worksheet)
// through the worksheet writer beside fwrite of the same records; each pair alternating in the same
// iterations (bench/side_by_side.h), and both files of a pair must hold the same bytes.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/excel.h"
#include "app/tab_file.h"
#include "platform/locale_record.h"
#include "platform/paths.h"

namespace {

struct Row {
    int index;
    double level; // tenths of a dB, as instruments log them
    // The 0.01 and 0.001 added when the rows are made keep both numbers clear of rounding ties: a
    // level of 55.31 gives 55.3 at one decimal and a value of 55.271 gives 55.27 at two, whichever
    // way a writer rounds.
    double value; // hundredths
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = [] {
        // The fixed seed repeats the same draws on each run; level and value take turns from one
        // generator and one distribution, so adding a draw would change every number after it.
        std::mt19937 rng(20261212);
        std::normal_distribution<double> level(55.0, 6.0);
        std::vector<Row> v(864000);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = {static_cast<int>(i), std::round(level(rng) * 10.0) / 10.0 + 0.01,
                    std::round(level(rng) * 100.0) / 100.0 + 0.001};
        return v;
    }();
    return rows;
}

std::string Target(const char* name)
{
    // One folder serves the whole process, so SameFiles finds what the writers left there by the
    // same short names.
    static const std::filesystem::path folder = platform::MakeTempFolder("export-bench");
    return (folder / name).string();
}

// Each side's file; both must hold the same bytes.
void WriteTab(benchside::Run& r)
{
    platform::LocaleRecord record;
    platform::PinLocaleRecord(record);
    // Fetched before the timer starts, because the first call builds all 864,000 rows.
    const auto& rows = Rows();
    r.Start();
    CTabFile tab;
    platform::FileException error(platform::FileException::none);
    if (!tab.Open(Target("tab.txt"), error))
        return r.Fail("cannot open");
    for (const Row& row : rows) {
        tab.WriteInt(row.index);
        tab.WriteLevel(CdBValue(row.level), 1);
        tab.WriteDouble(row.value, 2);
        tab.EndRow();
    }
    // Closing stays inside the timed part, as fclose does on the plain side, so that writing out
    // buffered bytes counts for both.
    tab.Close();
    r.Stop();
}

void WriteTabPlain(benchside::Run& r)
{
    const auto& rows = Rows();
    r.Start();
    // Binary mode keeps the line end exactly as the format string spells it, on any platform.
    std::FILE* f = std::fopen(Target("plain.txt").c_str(), "wb");
    if (!f)
        return r.Fail("cannot open");
    for (const Row& row : rows)
        std::fprintf(f, "%d\t%1.1f\t%1.2f\r\n", row.index, row.level, row.value);
    std::fclose(f);
    r.Stop();
}

std::string SameFiles(const char* ours, const char* plain)
{
    const benchside::Digest a = benchside::FileDigest(Target(ours)), b = benchside::FileDigest(Target(plain));
    // Agreement alone is not enough: a digest equal to a default-constructed one is refused too,
    // even when both sides match. An empty string means success.
    if (a == benchside::Digest() || a != b)
        return std::string(ours) + " does not hold the bytes of " + plain;
    return {};
}

void BM_TabFileAgainstFprintf(benchmark::State& state)
{
    // 864,000 rows of three formatted numbers.
    benchside::SideBySide times(benchside::FloorMs(0, 3 * 864000.0));
    benchside::Compare(state, times, WriteTab, WriteTabPlain,
                       [] { return SameFiles("tab.txt", "plain.txt"); });
    times.Report(state);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Rows().size()));
}

// Row 0 is left out of the count: the data take rows 1 to 16383, the last of the sheet's 16384.
constexpr std::size_t kSheetRows = 16383;

void WriteSheet(benchside::Run& r)
{
    const auto& rows = Rows();
    r.Start();
    CExcel sheet;
    platform::FileException error(platform::FileException::none);
    if (!sheet.Open(Target("sheet.xls"), error))
        return r.Fail("cannot open");
    for (std::size_t i = 0; i < kSheetRows; ++i) {
        sheet.WriteInt(rows[i].index);
        sheet.WriteLevel(CdBValue(rows[i].level), 1);
        sheet.WriteDouble(rows[i].value, 2);
        sheet.EndRow();
    }
    sheet.Close();
    r.Stop();
}

// Builds one 19-byte number record: a 4-byte header (type 3, length 15), then 7 bytes of position
// and attributes and the 8-byte value. The row goes low byte first, so row 300 is stored as 0x2C,
// 0x01; the column has one byte and must stay below 256. The value is copied in the machine's own
// byte order.
void PutNumber(unsigned char* record, int row, int column, int alignment, double value)
{
    const unsigned char head[] = {3,
                                  0,
                                  15,
                                  0,
                                  static_cast<unsigned char>(row),
                                  static_cast<unsigned char>(row >> 8),
                                  static_cast<unsigned char>(column),
                                  0,
                                  0,
                                  0,
                                  static_cast<unsigned char>(alignment)};
    std::memcpy(record, head, sizeof head);
    std::memcpy(record + sizeof head, &value, 8);
}

void WriteSheetPlain(benchside::Run& r)
{
    const auto& rows = Rows();
    r.Start();
    {
        std::FILE* f = std::fopen(Target("plain.xls").c_str(), "w+b");
        if (!f)
            return r.Fail("cannot open");
        // The head comes from the class under test, so only the records, the end mark and the
        // dimensions are built independently here.
        std::fwrite(CExcel::Head().data(), 1, CExcel::Head().size(), f);
        unsigned char record[19];
        for (std::size_t i = 0; i < kSheetRows; ++i) {
            const int row = static_cast<int>(i) + 1;
            PutNumber(record, row, 0, 3, rows[i].index);
            std::fwrite(record, 1, sizeof record, f);
            // The record holds a binary double, not text, so the rounding must happen before
            // storing: 55.31 becomes 553.1, then 553, then 55.3.
            PutNumber(record, row, 1, 2, std::round(rows[i].level * 10.0) / 10.0);
            std::fwrite(record, 1, sizeof record, f);
            PutNumber(record, row, 2, 2, std::round(rows[i].value * 100.0) / 100.0);
            std::fwrite(record, 1, sizeof record, f);
        }
        // The end-of-file record: type 10 with no data.
        std::fwrite("\x0A\x00\x00\x00", 1, 4, f);
        // The dimensions are overwritten in place after the rows; the offset is tied to the layout
        // of the head and must follow any change to it.
        std::fseek(f, 114, SEEK_SET);
        // Four 16-bit numbers, low byte first: first row 0, one past the last row 0x4000 = 16384,
        // first column 0, one past the last column 3.
        const unsigned char dimensions[] = {0, 0, 0, 0x40, 0, 0, 3, 0};
        std::fwrite(dimensions, 1, sizeof dimensions, f);
        std::fclose(f);
    }
    r.Stop();
}

void BM_ExcelAgainstFwrite(benchmark::State& state)
{
    // 49,149 records of 19 bytes written.
    benchside::SideBySide times(benchside::FloorMs(49149.0 * 19));
    benchside::Compare(state, times, WriteSheet, WriteSheetPlain,
                       [] { return SameFiles("sheet.xls", "plain.xls"); });
    times.Report(state);
    // Counts rows, not the three records each row takes.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSheetRows));
}

} // namespace

BENCHMARK(BM_TabFileAgainstFprintf)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ExcelAgainstFwrite)->Unit(benchmark::kMillisecond)->Iterations(9);
