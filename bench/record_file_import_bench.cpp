// Record files of the hand-held meters (".OVL"): converting 4,000 and 32,000 records, each an overall
// document of its own in an open project, against a plain decode of the same bytes that splits every
// record into its fields and parses the same numbers, dates and times into plain arrays, the start
// as a local time stamp (the calendar worked out once per day, as ours does). Both sides
// read the same text in memory and allocate and first touch their output inside the timer (ours its
// documents, the plain decode its arrays); every value each side gives (ours: every total of every
// record, the four levels included) is checked against a digest stored of today's result. Both are
// timed in the same iteration, in alternating order, each after the other's output is freed. Counters: at
// each size the first conversion in the process (cold) and the median of the others with their ratios, in
// wall and in processor time (bench/side_by_side.h), how the conversion grows from 4,000 to 32,000 records (8
// times the records), the memory the conversion keeps per record (heap in use after it, less before, with the
// regions of large pages that hold the documents' values) and the
// growth of the peak resident memory across the first conversion of 32,000 records.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_app.h"
#include "bench/conversion_memory.h"
#include "bench/side_by_side.h"
#include "convert/convert_6117.h"
#include "convert/text_lines.h"
#include "project/attached_file.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/number.h"
#include "values/text.h"

namespace {

// The records as the meter writes them: number, model, date, time, time weighting, frequency
// weighting, range, elapsed time, overload flag and four levels.
std::string Records(long records)
{
    std::string text;
    char line[256];
    for (long i = 1; i <= records; ++i) {
        std::snprintf(line, sizeof line,
                      "%ld\t6117\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t%.2f\t%.1f\t%.1f\t%.1f\n",
                      i, 100.0 + i % 20, 90.0 + i % 10, 40.0 + i % 10, 60.0 + i % 10);
        text += line;
    }
    return text;
}

// The plain decode: every record's fields, the numbers parsed, into arrays sized once.
struct Plain {
    std::vector<long> number;
    std::vector<std::string> model, weighting, detector;
    std::vector<int> year, month, day, seconds, elapsed, lower, upper;
    std::vector<long long> start;
    std::vector<char> overload;
    std::vector<double> levels;

    explicit Plain(std::size_t n)
        : number(n), model(n), weighting(n), detector(n), year(n), month(n), day(n), seconds(n), elapsed(n),
          lower(n), upper(n), start(n), overload(n), levels(4 * n)
    {
    }

    static int Clock3(std::string_view t)
    {
        return std::atoi(std::string(t.substr(0, 2)).c_str()) * 3600 +
               std::atoi(std::string(t.substr(3, 2)).c_str()) * 60 +
               std::atoi(std::string(t.substr(6, 2)).c_str());
    }

    std::size_t Run(std::string_view text)
    {
        std::size_t r = 0;
        std::string_view fields[13];
        int day3[3] = {-1, -1, -1};
        long long midnight = 0;
        for (std::size_t at = 0; at < text.size() && r < number.size(); ++r) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(at, end - at);
            at = end + 1;
            std::size_t f = 0, from = 0;
            for (; f < 13; ++f) {
                const std::size_t tab = line.find('\t', from);
                fields[f] =
                    line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
                if (tab == std::string_view::npos)
                    break;
                from = tab + 1;
            }
            number[r] = std::strtol(std::string(fields[0]).c_str(), nullptr, 10);
            model[r] = fields[1];
            year[r] = std::atoi(std::string(fields[2].substr(0, 4)).c_str());
            month[r] = std::atoi(std::string(fields[2].substr(5, 2)).c_str());
            day[r] = std::atoi(std::string(fields[2].substr(8, 2)).c_str());
            seconds[r] = Clock3(fields[3]);
            if (year[r] != day3[0] || month[r] != day3[1] || day[r] != day3[2]) {
                std::tm tm{};
                tm.tm_year = year[r] - 1900;
                tm.tm_mon = month[r] - 1;
                tm.tm_mday = day[r];
                tm.tm_isdst = -1;
                midnight = static_cast<long long>(std::mktime(&tm));
                day3[0] = year[r];
                day3[1] = month[r];
                day3[2] = day[r];
            }
            start[r] = midnight + seconds[r];
            detector[r] = fields[4];
            weighting[r] = fields[5];
            const std::size_t blank = fields[6].find(' ');
            lower[r] = std::atoi(std::string(fields[6].substr(0, blank)).c_str());
            upper[r] = std::atoi(std::string(fields[6].substr(blank + 1)).c_str());
            elapsed[r] = Clock3(fields[7]);
            overload[r] = fields[8].empty() ? ' ' : fields[8][0];
            for (int k = 0; k < 4; ++k)
                levels[4 * r + k] = std::strtod(std::string(fields[9 + k]).c_str(), nullptr);
        }
        return r;
    }
};

// A digest of the whole result: every document's name and every value it stores (ValuesDigest:
// every record's number, range, weightings, start, elapsed time, overload flag and four levels).
benchside::Digest ResultDigest(CZRViewCollection* collection)
{
    benchside::Digest d;
    d.Number(benchside::ValuesDigest(collection).Value());
    for (CTreeItem* child = collection->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* doc = dynamic_cast<CInstrumentDoc*>(child))
            d.Add(doc->GetName());
    return d;
}

// The memory held now: the heap in use and the regions that pools of values mapped.
std::size_t KeptBytes()
{
    return mallinfo2().uordblks + CParamBlock::Pool::MappedBytes();
}

// Converts the text into a new project's measurements, timing the conversion alone; checks every
// value it made against the digest stored.
void Convert(benchside::Run& r, const std::string& text, long records, std::uint64_t stored,
             double* bytesPerRecord = nullptr, long* peakGrowthKb = nullptr)
{
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    project.OnNewDocument();
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();
    auto* collection = new CZRViewCollection(bucket, "6117", 138, 138);
    TextLines lines(text);
    const std::size_t heapBefore = KeptBytes();
    const long peakBefore = benchside::PeakKb();
    r.Start();
    CInstrumentDoc* last = CConvert6117().Convert(collection, lines);
    r.Stop();
    if (peakGrowthKb)
        *peakGrowthKb = benchside::PeakKb() - peakBefore;
    if (bytesPerRecord)
        *bytesPerRecord = (static_cast<double>(KeptBytes()) - static_cast<double>(heapBefore)) /
                          static_cast<double>(records);
    std::size_t made = 0;
    for (CTreeItem* node = collection->GetFirstChild(); node; node = node->GetNextSibling())
        ++made;
    if (!last || made != static_cast<std::size_t>(records))
        r.Fail("records were not converted");
    benchside::Expect(r, "the conversion of " + std::to_string(records) + " records",
                      ResultDigest(collection), stored);
    project.OnCloseDocument();
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}

// The plain decode of the text, its output allocated and first touched inside the timer and freed
// outside it; checks every value it decoded against the digest stored.
void Decode(benchside::Run& r, const std::string& text, long records, std::uint64_t stored)
{
    r.Start();
    auto plain = std::make_unique<Plain>(static_cast<std::size_t>(records));
    const std::size_t decoded = plain->Run(text);
    r.Stop();
    if (decoded != static_cast<std::size_t>(records))
        r.Fail("the plain decode lost records");
    benchside::Digest d;
    for (std::size_t i = 0; i < decoded; ++i) {
        d.Number(plain->number[i]).Add(plain->model[i]).Add(plain->weighting[i]).Add(plain->detector[i]);
        d.Number(plain->lower[i]).Number(plain->upper[i]).Number(plain->elapsed[i]).Number(plain->start[i]);
        d.Number(plain->overload[i]);
        for (int k = 0; k < 4; ++k)
            d.Rounded(plain->levels[4 * i + static_cast<std::size_t>(k)], 3);
    }
    benchside::Expect(r, "the plain decode of " + std::to_string(records) + " records", d, stored);
}

// Today's results on the fixed input (PHONARA_BENCH_DIGESTS=1 prints them).
constexpr std::uint64_t kConverted4k = 0xb3635180a7d2b865, kConverted32k = 0x7d6fcf3324a8b906,
                        kDecoded4k = 0x3866b98b771ca938, kDecoded32k = 0x489ea9f9dc27b986;

// Both sides of one size in the order TIMES gives, each on its own state (the other's output freed).
void Pair(benchside::SideBySide& times, benchside::Run& ours, benchside::Run& base, const std::string& text,
          long records, std::uint64_t converted, std::uint64_t decoded, double* bytesPerRecord = nullptr,
          long* peakGrowthKb = nullptr)
{
    if (times.OursFirst()) {
        Convert(ours, text, records, converted, bytesPerRecord, peakGrowthKb);
        Decode(base, text, records, decoded);
    } else {
        Decode(base, text, records, decoded);
        Convert(ours, text, records, converted, bytesPerRecord, peakGrowthKb);
    }
    times.Add(ours.Took(), base.Took());
}

void BM_RecordFileImportAgainstPlainDecode(benchmark::State& state)
{
    constexpr long kSmall = 4000, kLarge = 32000;
    const std::string small = Records(kSmall), large = Records(kLarge);
    // Floors: the plain decode parses 13 fields of each record, about 80 bytes.
    benchside::SideBySide smallTimes(benchside::FloorMs(80.0 * kSmall, 13.0 * kSmall)),
        largeTimes(benchside::FloorMs(80.0 * kLarge, 13.0 * kLarge));
    double bytesPerRecord = 0;
    long peakGrowthKb = -1;
    for (auto _ : state) {
        benchside::Run os, bs, ol, bl;
        Pair(smallTimes, os, bs, small, kSmall, kConverted4k, kDecoded4k);
        long growth = 0;
        Pair(largeTimes, ol, bl, large, kLarge, kConverted32k, kDecoded32k, &bytesPerRecord, &growth);
        if (peakGrowthKb < 0)
            peakGrowthKb = growth;
        for (const benchside::Run* run : {&os, &bs, &ol, &bl})
            if (!run->Error().empty()) {
                state.SkipWithError(run->Error().c_str());
                return;
            }
    }
    smallTimes.Report(state, "_4k");
    largeTimes.Report(state, "_32k");
    state.counters["growth_8x"] = largeTimes.WarmOurs() / smallTimes.WarmOurs();
    state.counters["kept_bytes_per_record"] = bytesPerRecord;
    state.counters["peak_growth_32k_mb"] = static_cast<double>(peakGrowthKb) / 1024.0;
}
BENCHMARK(BM_RecordFileImportAgainstPlainDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
