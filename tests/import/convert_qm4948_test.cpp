// The FFT module's files through the import-dump tool: a single spectrum, a logged file with pauses and
// overloads, vibration transducers, the analysis texts by zoom, damaged and hostile files. Files are
// written by the synthetic writer (tests/tools/fft_file.h) from the block layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "derived/level_functions.h"
#include "import/data_capture.h"
#include "import/convert_qm4948.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/project_in_memory.h"
#include "tests/support/test_env.h"
#include "tests/tools/fft_file.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"

using FftOptions = fftfile::Options;
namespace fs = std::filesystem;

namespace {

#ifdef IMPORT_DUMP
std::string FftDumpOf(const std::string& bytes, bool reopen = false)
{
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir.path() / "S.FFT", bytes);
    const std::string command = std::string(IMPORT_DUMP) + (reopen ? " --reopen " : " ") +
                                (dir.path() / "S.FFT").string() + " > " + (dir.path() / "out.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testenv::ReadFileBytes(dir.path() / "out.txt");
}

bool FftHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The number of a total of the first document.
double Total(const std::string& dump, const std::string& id)
{
    const std::string key = "param (" + id + ") kind 2 sub-kind 5 number ";
    const std::size_t at = dump.find(key);
    return at == std::string::npos ? -1e300 : std::strtod(dump.c_str() + at + key.size(), nullptr);
}

std::size_t FftCount(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(FftFiles, TriggeredSingleRecordIsOneTotalDocument)
{
    FftOptions o;
    o.triggered = true;
    o.K = 8;
    o.spectraPerTrigger = 3; // 8 spectra of 3 per trigger: two triggers, the third not completed
    o.overloads = {150};
    const std::string dump = FftDumpOf(fftfile::Write(o));
    EXPECT_EQ(FftCount(dump, "  document "), 1u) << dump;
    EXPECT_TRUE(FftHas(dump, "document \"S.FFT\" class CTotalDoc kind 15")) << dump;
    for (const char* line : {
             "field 141 text \"Triggered\"", "field 146 text \"-\"", "field 148 text \"3 (Not completed!)\"",
             // A spectrum lasts the record length over 8/3 spectra per trigger, not over two whole triggers.
             "field 144 text \"21 ms\"", "field 151 text \"57 ms\"",
             "field 143 text \"8\"", "field 137 text \"Hanning\"",
             "param (27,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 1.5\n",
             "param (88,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 8\n",
             // Line i reads (50 + i % 7) dB; the A-weighted copy adds the weighting's level code.
             "param (15,6,1,5,0,-327,-31.25) kind 2 sub-kind 5 number 50\n",
             "param (15,6,1,5,428,-327,-31.25) kind 2 sub-kind 5 number 51\n",
             "param (15,6,1,5,-327,-327,-31.25) kind 2 sub-kind 6 function spectrum type 5",
             "param (15,2,1,5,-327,-327,-31.25) kind 2 sub-kind 6 function spectrum type 5",
             "param (15,6,1,2,-327,-327,-327) kind 2 sub-kind 5 number "})
        EXPECT_TRUE(FftHas(dump, line)) << line << "\n" << dump.substr(0, 3000);
    EXPECT_FALSE(FftHas(dump, "kind 1 sub-kind")) << "no histories";
    // A microphone's measuring range: upper = (X - 301) / 100 with X = 1000 m - cal24 - cal48 + 3398,
    // lower 120 dB below; it holds the lines, which carry no offset.
    const double upper = (1000.0 * o.m - o.cal24 - o.cal48 + 3398 - 301) * 0.01;
    EXPECT_NEAR(Total(dump, "10,0,0,2,-327,-327,-327"), upper, 1e-9);
    EXPECT_NEAR(Total(dump, "9,0,0,2,-327,-327,-327"), upper - 120, 1e-9);
    EXPECT_LT(upper - 120, 50.0);
    EXPECT_GT(upper, 57.0);
    EXPECT_TRUE(FftDumpOf(fftfile::Write(o), true) == dump) << "the saved project reads back the same";
}

TEST(FftFiles, LoggedFileWithPauseAndOverloadEntries)
{
    FftOptions o;
    o.records = 3;
    o.pauseCounters = {0, 0, 2500}; // 2.5 s paused before the third record
    o.overloads = {0, 120, 0};
    const std::string dump = FftDumpOf(fftfile::Write(o));
    EXPECT_TRUE(FftHas(dump, "document \"S.FFT\" class CProfileDoc kind 14 bitmap 136 136")) << dump;
    EXPECT_TRUE(FftHas(dump, "document \"S.FFT\" class CTotalDoc kind 15")) << dump;
    for (const char* part : {
             "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 4\n",
             "param (27,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 0\n      1 1.2\n      2 -326\n      3 0\n",
             // Records last the record length times the logging span over the averages (16 / 8).
             "param (28,0,0,2,-327,-327,-327) kind 1 sub-kind 5 history 4\n      0 0.11399999999999999\n"
             "      1 0.11399999999999999\n      2 2.5\n      3 0.11399999999999999\n",
             "param (15,6,1,5,0,-327,-31.25) kind 1 sub-kind 5 history 4\n      0 50\n      1 51\n      2 -326\n      3 52\n",
             "markers 0 \"Pause\" 1\n      range 2 2 \"\\x01\"\n", "markers 1 \"Overload\" 1\n      range 1 1 \"\"\n",
             "field 146 text \"3\"", "field 144 text \"57 ms\"", "field 145 text \"114 ms\"",
             // The companion's totals come from the histories.
             "param (28,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 2.84",
             "param (15,6,1,5,-327,-327,-31.25) kind 2 sub-kind 6 function spectrum"})
        EXPECT_TRUE(FftHas(dump, part)) << part;
    // The band -200 series of each weighting holds no values.
    EXPECT_TRUE(FftHas(dump, "param (15,6,1,5,-200,-327,-31.25) kind 1 sub-kind 5 history"));
}

TEST(FftFiles, VibrationHasNoOverallLevelAndItsOwnRange)
{
    for (const bool single : {true, false}) {
        FftOptions o;
        o.transducer = 1;
        o.loggingSwitch = single ? 0 : 1;
        o.records = single ? 1 : 2;
        const std::string dump = FftDumpOf(fftfile::Write(o));
        EXPECT_TRUE(FftHas(dump, single ? "param (15,6,1,2,-327,-327,-327) kind 2 sub-kind 5 number -326\n"
                                        : "param (15,6,1,2,-327,-327,-327) kind 1 sub-kind 5 history 2\n"
                                          "      0 -326\n      1 -326\n"))
            << single << dump.substr(0, 4000);
        EXPECT_TRUE(FftHas(dump, "field 34 text \"-\"")) << single;
        EXPECT_TRUE(FftHas(dump, "field 32 text \"Vibration\"")) << single;
        EXPECT_TRUE(FftHas(dump, "m/s\u00B2 (")) << single;
        // The measuring range runs from U to U + 120, U = 20 log10(20) + (X - 301) / 100 with
        // X = 1000 m - cal24 - cal48 - 8602.
        const double x = 1000.0 * o.m - o.cal24 - o.cal48 - 8602;
        const double u = 20 * std::log10(20.0) + (x - 301) * 0.01;
        EXPECT_NEAR(Total(dump, "9,0,0,2,-327,-327,-327"), u, 1e-9) << single;
        EXPECT_NEAR(Total(dump, "10,0,0,2,-327,-327,-327"), u + 120, 1e-9) << single;
    }
}

// The converter's own members: the walk of a record's first bytes, the header of its set-up with the
// measuring range, a total from a series, and conversions a derived converter supplies.
TEST(FftFiles, TheConverterMembersReadARecordAndItsHeader)
{
    FftOptions o;
    o.records = 2;
    const std::string file = fftfile::Write(o);
    CConvertQM4948 converter;
    EXPECT_FALSE(converter.ParseFftBlocks(file, 200)) << "the first bytes hold no whole record";
    ASSERT_TRUE(converter.ParseFftBlocks(file, static_cast<std::uint32_t>(file.size())));
    for (const bool single : {true, false}) {
        CMeasurementInfo info;
        double lower = 0, upper = 0;
        ASSERT_TRUE(converter.ReadFftHeader(file, &info, 2, single, lower, upper));
        const double x = 1000.0 * o.m - o.cal24 - o.cal48 + 3398;
        EXPECT_NEAR(upper, (x - 301) * 0.01, 1e-9);
        EXPECT_NEAR(lower, upper - 120, 1e-9);
        EXPECT_EQ(info.GetText(146), single ? "-" : "2");
        EXPECT_EQ(info.GetText(fnInstrument), "6150");
    }

    CInstrumentData data, target;
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(2));
    CParamDesc* history = data.AddParam(CParamDef(11, 2, 0), CParamDesc::pkHistory, CParamDesc::pskNumber);
    data.SetHistoryNumber(history, 2.0, 0);
    data.SetHistoryNumber(history, 3.0, 1);
    CAddNumbers sumOf;
    EXPECT_EQ(CConvertQM4948::AddFunctionTotal(nullptr, nullptr, sumOf, &data, &target, nullptr), nullptr);
    CParamDesc* total = CConvertQM4948::AddFunctionTotal(history, nullptr, sumOf, &data, &target, nullptr);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetKind(), CParamDesc::pkTotal);
    EXPECT_EQ(total->GetSubKind(), CParamDesc::pskNumber);
    auto* sum = dynamic_cast<CNumber*>(total->GetData());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->m_value, 5.0);

    struct Derived : CConvertQM4948 {
        std::string walked, converted;
        bool ParseFftBlocks(std::string_view window, std::uint32_t length) override
        {
            walked = std::string(window.substr(0, length));
            return false;
        }
        CInstrumentDoc* ConvertFftFile(CZRViewCollection*, CMeasurementInfo*, const std::string& path,
                                       const std::string&) override
        {
            converted = path;
            return nullptr;
        }
    } derived;
    CConvertQM4948& base = derived;
    EXPECT_FALSE(base.ParseFftBlocks("ZR6150", 2));
    EXPECT_EQ(base.ConvertFftFile(nullptr, nullptr, "A.FFT", "A"), nullptr);
    EXPECT_EQ(derived.walked, "ZR");
    EXPECT_EQ(derived.converted, "A.FFT");
}

TEST(FftFiles, ZoomGivesSpanAndRecordLengthTexts)
{
    const struct {
        int z;
        const char* span;
        const char* length;
    } cases[] = {
        {0, "20kHz", "21.33ms"}, {2, "5kHz", "85.33ms"}, {5, "625Hz", "682.7ms"}, {7, "156.25Hz", "2.7307s"},
        {8, "Hz", "s"},
    };
    for (const auto& c : cases) {
        FftOptions o;
        o.z = c.z;
        const std::string dump = FftDumpOf(fftfile::Write(o));
        EXPECT_TRUE(FftHas(dump, std::string("field 19 text \"") + c.span + "\""))
            << c.z << dump.substr(0, 2000);
        EXPECT_TRUE(FftHas(dump, std::string("field 133 text \"") + c.length + "\"")) << c.z;
    }
}

TEST(FftFiles, DamagedAndHostileFiles)
{
    const auto refused = [](const std::string& bytes) {
        const std::string dump = FftDumpOf(bytes);
        return !FftHas(dump, "collection") && FftHas(dump, "\"Unexpected file format in file: S.FFT\"");
    };
    FftOptions o;
    o.z = -1;
    EXPECT_TRUE(refused(fftfile::Write(o))) << "negative zoom exponent";
    o.z = 31;
    EXPECT_TRUE(refused(fftfile::Write(o))) << "zoom past the integer range";
    o = FftOptions();
    o.measParVersion = 3;
    EXPECT_TRUE(refused(fftfile::Write(o))) << "set-up version";
    o = FftOptions();
    o.fftVersion = 1;
    EXPECT_TRUE(refused(fftfile::Write(o))) << "spectrum version";
    // The centre frequency's offset past the set-up block.
    o = FftOptions();
    std::string bytes = fftfile::Write(o);
    const std::size_t meas = bytes.find("{\n", bytes.find("CMeasPar")) + 2;
    bytes[meas + 489] = '\x40';
    bytes[meas + 490] = '\x00';
    EXPECT_TRUE(refused(bytes)) << "centre frequency outside";
    // A first record cut inside its spectrum.
    const std::string whole = fftfile::Write(o);
    EXPECT_TRUE(refused(whole.substr(0, whole.size() - 100)));

    // A logged file cut inside its third record keeps the two before it.
    o = FftOptions();
    o.records = 3;
    const std::string three = fftfile::Write(o);
    const std::string dump = FftDumpOf(three.substr(0, three.size() - 300));
    EXPECT_TRUE(FftHas(dump, "param (12,0,0,2,-327,-327,-327) kind 2 sub-kind 5 number 2\n"))
        << dump.substr(0, 3000);
    EXPECT_FALSE(FftHas(dump, "messages\n  \"Unexpected"));

    // Triggered continuous spectra without spectra per trigger: no division, no trigger count.
    o = FftOptions();
    o.triggered = true;
    o.spectraPerTrigger = 0;
    const std::string none = FftDumpOf(fftfile::Write(o));
    EXPECT_TRUE(FftHas(none, "class CTotalDoc")) << none.substr(0, 2000);
    EXPECT_FALSE(FftHas(none, "field 148 "));
}
#endif

// A project in memory whose MEASUREMENTS node takes the conversions.
class FftFileConvert : public ProjectInMemoryTest {
protected:
    // The profile the bytes become, or null when they are refused (the collection is then gone).
    CInstrumentDoc* Convert(const std::string& bytes)
    {
        return ConvertFile("S.FFT", bytes, [](CZRViewCollection* collection, CMeasurementInfo* info,
                                              const std::string& path) {
            return CConvertQM4948().ConvertFftFile(collection, info, path, "S.FFT");
        });
    }
};

// Cut anywhere, a logged file is refused or gives histories as long as its samples: every line and
// overall level of each record read, -326 for a pause, and 0 throughout the lines no record writes.
TEST_F(FftFileConvert, AFileCutAnywhereGivesEveryHistoryAsLongAsItsSamples)
{
    FftOptions o;
    o.records = 4;
    o.pauseCounters = {0, 0, 700, 700};
    const std::string bytes = fftfile::Write(o);
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1500; cut < bytes.size(); cut += 97)
        cuts.push_back(cut);
    cuts.push_back(bytes.size());
    int profiles = 0;
    for (std::size_t cut : cuts) {
        CInstrumentDoc* doc = Convert(bytes.substr(0, cut));
        if (!doc)
            continue;
        CInstrumentData* data = doc->GetInstrumentData();
        const std::int32_t samples = data->GetSampleCount();
        if (samples == 0)
            continue; // a total document of the first record
        ++profiles;
        for (const auto& param : data->GetParams()) {
            if (param->GetKind() != CParamDesc::pkHistory || param->GetFunction())
                continue;
            const CParamDef& def = param->GetDef();
            if (auto* times = dynamic_cast<CHistory<CDateTime>*>(param->GetData())) {
                EXPECT_EQ(times->GetSize(), samples) << "cut at " << cut;
                continue;
            }
            auto* h = dynamic_cast<CHistory<CNumber>*>(param->GetData());
            ASSERT_NE(h, nullptr) << "cut at " << cut;
            ASSERT_EQ(h->GetSize(), samples) << "cut at " << cut << " param " << def.ParamID << " " << def.Band;
            // Element 2 is the pause entry before the third record.
            for (std::int32_t e = 0; e < samples; ++e) {
                const bool pause = e == 2;
                const std::int32_t r = e > 2 ? e - 1 : e;
                double expected = h->GetAt(e);
                if (def.ParamID == 15 && def.Band == -200)
                    expected = 0.0;
                else if (def.ParamID == 15 && def.FreqWeighting == 6 && def.Band >= 0)
                    expected = pause ? -326.0 : 50 + def.Band % 7 + r;
                else if (def.ParamID == 28 && pause)
                    expected = 0.7;
                EXPECT_NEAR(h->GetAt(e), expected, 1e-9) << "cut at " << cut << " param " << def.ParamID
                                                         << " line " << def.Band << " element " << e;
            }
        }
    }
    EXPECT_GE(profiles, 3);
}

// An imported file is a change of the project in either mode: closing it offers to save.
TEST_F(FftFileConvert, AnImportedFileLeavesTheProjectChanged)
{
    for (const int records : {1, 3}) {
        FftOptions o;
        o.records = records;
        o.triggered = records == 1; // one spectrum alone, or a logged file
        const fs::path path = m_dir.path() / "S.FFT";
        testenv::WriteFileBytes(path, fftfile::Write(o));
        m_project->SetModifiedFlag(false);
        ASSERT_FALSE(m_project->IsModified());
        CDataCapture capture;
        ASSERT_TRUE(capture.ImportPicked(m_bucket, false, {path.string()})) << records;
        EXPECT_TRUE(m_project->IsModified()) << records;
        delete m_bucket->GetFirstChild();
    }
}

} // namespace
