// Handing a surface to the mapping program: number texts, record paths, dataset 58 records read back
// from the format's layout, the checks before mapping and the calls the program gets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/uff_file.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "surface/mapping_export.h"
#include "tests/support/test_env.h"
#include "tests/surface/surface_job_fixture.h"

using namespace surfacetest;
namespace fs = std::filesystem;

namespace {

// One dataset 58 as the format lays it out.
struct Dataset {
    std::vector<std::string> idLines; // 5
    int ordinateType = 0;             // record 6, field 1 (12: spectrum)
    int points = 0;                   // record 7, field 2
    std::string ordinate;             // record 9 after the four numbers
    // Frequency first, then the value at that frequency.
    std::vector<std::pair<double, double>> data;
};

// Opened as binary so that carriage returns reach the loop on every platform and are removed
// there, which gives the same lines for either kind of line end.
std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reads every dataset: "    -1", "    58", 11 header lines, data in fields of 13 characters, "    -1".
std::vector<Dataset> ReadUff(const fs::path& file)
{
    const std::vector<std::string> lines = Lines(file);
    std::vector<Dataset> sets;
    std::size_t i = 0;
    while (i < lines.size()) {
        EXPECT_EQ(lines[i], "    -1") << "line " << i;
        // The two opening lines and eleven header lines take i to i + 12, and at least one more
        // must follow. Leaving the loop here keeps the fixed offsets below inside the file and
        // avoids looping on a line that is not understood.
        if (i + 13 >= lines.size() || lines[i + 1] != "    58") {
            ADD_FAILURE() << "no dataset 58 at line " << i;
            break;
        }
        Dataset set;
        for (int k = 0; k < 5; ++k)
            set.idLines.push_back(lines[i + 2 + k]);
        // The header is read by column, not by blanks: the type is in the first 5 characters of
        // its line, the point count in characters 10 to 19, and the ordinate text comes after 25
        // characters of numbers.
        set.ordinateType = std::stoi(lines[i + 7].substr(0, 5));
        set.points = std::stoi(lines[i + 8].substr(10, 10));
        set.ordinate = lines[i + 10].substr(25);
        i += 13;
        std::vector<double> fields;
        while (i < lines.size() && lines[i] != "    -1") {
            const std::string& line = lines[i];
            // A line that is not a whole number of fields would shift every later value, so it is
            // reported here where the cause is still visible.
            EXPECT_EQ(line.size() % 13, 0u) << line;
            for (std::size_t p = 0; p + 13 <= line.size(); p += 13)
                fields.push_back(std::strtod(line.substr(p, 13).c_str(), nullptr));
            ++i;
        }
        // The fields alternate between frequency and value across line ends, which is why all
        // lines are collected before pairing. A lone last field makes no pair.
        for (std::size_t p = 0; p + 1 < fields.size(); p += 2)
            set.data.emplace_back(fields[p], fields[p + 1]);
        // The count announced in the header must match the pairs really written.
        EXPECT_EQ(static_cast<int>(set.data.size()), set.points);
        ++i; // the closing "    -1"
        sets.push_back(std::move(set));
    }
    return sets;
}

// The first character is kept for the sign, so positive numbers start with a blank and columns
// line up. Rounding can carry into the exponent: 9.999996 becomes 1.00000E+01, not a mantissa of
// 10. A value that is not a number is written as zero.
TEST(UffNumbers, SixSignificantDigitsInTwelveCharacters)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, " 0.00000E+00"},      {-1.5e-5, "-1.50000E-05"},    {9.999996, " 1.00000E+01"},
        {1e-12, " 1.00000E-12"},    {2e-5, " 2.00000E-05"},       {1000.0, " 1.00000E+03"},
        {0.99999999995, " 1.00000E+00"}, {123456.7, " 1.23457E+05"}, {std::nan(""), " 0.00000E+00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatUffNumber(c.value), c.text) << c.value;
}

TEST(UffNumbers, LongPathsLoseWholeLeadingNames)
{
    // 100 characters: ten names of 9 letters and their separators.
    std::string path;
    // Ten names and nine separators make 99 characters; the letter added afterwards brings the
    // path to 100.
    for (int i = 0; i < 10; ++i)
        path += (i ? "\\" : "") + std::string(9, char('a' + i));
    ASSERT_EQ(path.size(), 99u);
    path += "x";
    // Seven names with their separators and the added letter are 71 characters, 73 with the two
    // dots. Eight names would make 83, over the 80 allowed, so at least the first three have to
    // go.
    const std::string shortened = ShortenRecordPath(path);
    EXPECT_EQ(shortened.substr(0, 3), "..\\");
    EXPECT_LE(shortened.size(), 80u);
    // What follows the two dots must be an untouched tail of the path, starting at a separator.
    EXPECT_EQ(shortened, ".." + path.substr(path.size() - (shortened.size() - 2)));
    EXPECT_EQ(ShortenRecordPath("Job\\Wall\\R1,C1"), "Job\\Wall\\R1,C1");
    // No separator left: the first 78 characters.
    EXPECT_EQ(ShortenRecordPath(std::string(100, 'n')), ".." + std::string(78, 'n'));
}

TEST(UffRecords, SurfaceWithAnEmptyPositionReadsBackAsDataset58)
{
    WallJob job;
    testenv::TempDir dir;
    const fs::path file = dir / "wall.uff";
    {
        CUFFFile uff;
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(uff.Open(file.string(), error));
        CSurfaceUffWriter writer(*job.top, uff);
        writer.m_bTotalJob = true; // pressure, intensity, pI index, status codes
        writer.ExportSurfaceUff(job.Segment(0, 0), true);
        // The file has to be closed before it is read back, or its last records might still be
        // waiting in a buffer.
        uff.Close();
    }
    const std::vector<Dataset> sets = ReadUff(file);
    // Nine positions of the 3 x 3 wall, the empty one included, with four records each. The
    // indexes below count on this: position times 4, plus the quantity.
    ASSERT_EQ(sets.size(), 9u * 4u);
    for (const Dataset& set : sets) {
        EXPECT_EQ(set.idLines[0], "ZidUzo");
        EXPECT_EQ(set.ordinateType, 12);
        EXPECT_EQ(set.points, 3);
        EXPECT_DOUBLE_EQ(set.data[0].first, 800.0);
        EXPECT_DOUBLE_EQ(set.data[2].first, 1250.0);
    }
    // Rows upward, columns left to right: the fifth position is the empty middle.
    const Dataset* empty = &sets[4 * 4];
    EXPECT_EQ(empty[0].idLines[3], "Job\\Wall\\R2,C2");
    EXPECT_NE(empty[1].ordinate.find("Intensity"), std::string::npos);
    // 1e-12 is the reference, the value of a level of 0 dB. The empty position is thus written as
    // a very small intensity instead of being left out, and the grid keeps its shape.
    for (const auto& [frequency, value] : empty[1].data)
        EXPECT_DOUBLE_EQ(value, 1e-12) << frequency;
    for (const auto& [frequency, value] : empty[3].data)
        EXPECT_EQ(value, 0.0) << "status at " << frequency;

    // A present segment: A-weighted intensity 10^(L/10) x 1e-12, negative where its band points inward.
    const Dataset* corner = &sets[2 * 4]; // row 1, column 3: intensity 62, 63, 64 dB, middle band inward
    EXPECT_EQ(corner[1].idLines[3], "Job\\Wall\\R1,C3");
    // Height comes before width: 0.4 m, then 0.5 m.
    EXPECT_NE(corner[1].idLines[2].find(" 4.00000E-01  5.00000E-01"), std::string::npos) << corner[1].idLines[2];
    // The A-weighting at 800 Hz is -0.8 dB, so 62 dB gives 1e-12 x 10^6.12, about 1.32e-6. The
    // tolerance is relative, because the file keeps six digits.
    EXPECT_NEAR(corner[1].data[0].second, 1e-12 * std::pow(10.0, (62.0 - 0.8) / 10.0), 1e-12 * std::pow(10.0, (62.0 - 0.8) / 10.0) * 1e-5);
    EXPECT_LT(corner[1].data[1].second, 0.0);
    EXPECT_GT(corner[0].data[1].second, 0.0) << "pressure carries no direction";
}

// An empty position takes its bands from the first segment with bands in the ring from the given
// segment on: here the last one, not the differently measured first one.
TEST(UffRecords, AnEmptyPositionsBandsComeFromTheRingFromTheGivenSegmentOn)
{
    WallJob job;
    CSurface* first = job.Segment(0, 0);
    // Two bands here against three in the other segments, so the number of points in the empty
    // position's record tells which segment its bands came from.
    first->SetSpectrum(1, Bands(4, 29, {60.0, 61.0}));
    first->SetSpectrum(2, Bands(4, 29, {65.0, 66.0}));
    testenv::TempDir dir;
    const fs::path file = dir / "ring.uff";
    {
        CUFFFile uff;
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(uff.Open(file.string(), error));
        CSurfaceUffWriter writer(*job.top, uff);
        // Starting at the last segment is what decides the test: a search that began at the first
        // one would find two bands.
        writer.ExportSurfaceUff(job.Segment(2, 2), true);
        uff.Close();
    }
    const std::vector<Dataset> sets = ReadUff(file);
    // One record per position here, as the total-job flag is not set.
    ASSERT_EQ(sets.size(), 9u);
    EXPECT_EQ(sets[0].points, 2) << "the first segment's own bands";
    EXPECT_EQ(sets[4].idLines[3], "Job\\Wall\\R2,C2");
    EXPECT_EQ(sets[4].points, 3);
}

TEST(UffRecords, BandsWithoutAValueWriteTheirMarkLevelThroughTheFormula)
{
    WallJob job;
    // Both marks for a missing value are placed around an ordinary 60 dB band, to show that
    // writing treats all three alike.
    job.Segment(0, 0)->SetSpectrum(1, Bands(4, 29, {-326.0, 60.0, -327.0}));
    testenv::TempDir dir;
    const fs::path file = dir / "gaps.uff";
    {
        CUFFFile uff;
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(uff.Open(file.string(), error));
        CSurfaceUffWriter writer(*job.top, uff);
        // Without weighting the 60 dB band comes out as exactly 1e-12 x 10^6 = 1e-6.
        writer.m_bAWeighted = false;
        writer.ExportUff(job.Segment(0, 0), kUffByPosition, 0, 0);
        uff.Close();
    }
    const std::vector<Dataset> sets = ReadUff(file);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].idLines[2].substr(sets[0].idLines[2].size() - 19), " L  10  1.00000E-12");
    // reference x 10^(L / 10), the marks -326 and -327 as any other level
    EXPECT_NEAR(sets[0].data[0].second / (1e-12 * std::pow(10.0, -32.6)), 1.0, 1e-5);
    EXPECT_NEAR(sets[0].data[1].second, 1e-6, 1e-11);
    EXPECT_NEAR(sets[0].data[2].second / (1e-12 * std::pow(10.0, -32.7)), 1.0, 1e-5);
}

TEST(UffRecords, TotalJobWritesEveryNodeEndingWithItsStatusCodes)
{
    WallJob job;
    testenv::TempDir dir;
    const fs::path file = dir / "job.uff";
    {
        CUFFFile uff;
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(uff.Open(file.string(), error));
        CSurfaceUffWriter writer(*job.top, uff);
        writer.m_bTotalJob = true;
        writer.m_strStandardText = "Press/Reactive"; // pressure and reactive intensity
        // No row or column is given, and the tree is walked from the job down, each node before
        // its children, as the paths below show.
        writer.ExportUff(job.top.get(), kUffTree, -1, -1);
        uff.Close();
    }
    const std::vector<Dataset> sets = ReadUff(file);
    // Reactive intensity has no stored spectrum here: each node writes pressure and status codes.
    ASSERT_EQ(sets.size(), 10u * 2u) << "the job, the wall and its eight segments";
    // Records come in pairs, so the step is two: the quantity that exists, then the status codes.
    for (std::size_t i = 0; i < sets.size(); i += 2) {
        EXPECT_NE(sets[i].ordinate.find("Pressure"), std::string::npos);
        EXPECT_NE(sets[i + 1].ordinate.find("Status-Codes"), std::string::npos);
    }
    EXPECT_EQ(sets[0].idLines[3], "Job");
    EXPECT_EQ(sets[2].idLines[3], "Job\\Wall");
    // In the tree the last part is the segment's own name; records written by position use row and
    // column, such as R1,C3.
    EXPECT_EQ(sets[4].idLines[3], "Job\\Wall\\s11");
    // A pressure band is never negative, even where the intensity points inward.
    for (const Dataset& set : sets)
        for (const auto& [frequency, value] : set.data)
            EXPECT_GE(value, 0.0) << set.idLines[3] << " " << frequency;
}

// Calls the mapping program received, in order.
class RecordingBackend : public MappingBackend {
public:
    // The log is held by reference and has to outlive the backend. The default of -1 matches no
    // call, so nothing fails.
    explicit RecordingBackend(std::vector<std::string>& log, int failAt = -1) : m_log(log), m_failAt(failAt) {}
    bool Connect() override { return Log("connect"); }
    bool IsAlive() override { return Log("alive"); }
    bool SetText(int index, const std::string& text) override
    {
        return Log("text" + std::to_string(index) + "=" + text);
    }
    bool SetAWeighting(bool on) override { return Log(std::string("a=") + (on ? "1" : "0")); }
    bool Map(const std::string& folder, std::int32_t rows, std::int32_t columns, double width, double height,
             const std::string& file) override
    {
        std::ostringstream os;
        os << "map " << folder << " " << rows << "x" << columns << " " << width << "x" << height << " "
           << fs::path(file).filename().string();
        // The full path is kept apart from the log, which gets the file name alone because the
        // folder is not known in advance.
        m_file = file;
        return Log(os.str());
    }
    std::string m_file;

private:
    bool Log(const std::string& call)
    {
        // The call is logged before its result is decided, so the failing one is in the log too.
        // failAt counts entries of the log, from 0, and therefore assumes that the log was empty
        // at the start.
        m_log.push_back(call);
        return static_cast<int>(m_log.size()) - 1 != m_failAt;
    }
    std::vector<std::string>& m_log;
    int m_failAt;
};

// The launch holds plain pointers into the job, so the job must live longer than the launch. The
// break in the first header text is there to show that only its first line is sent.
MappingLaunch Launch(WallJob& job)
{
    MappingLaunch launch;
    launch.top = job.top.get();
    launch.selected = job.Segment(0, 0);
    launch.headerField3 = "Room 12\nsecond line";
    launch.headerField5 = "Pump";
    return launch;
}

TEST(MappingLaunch, SendsTextsFlagAndMapInOrder)
{
    WallJob job;
    std::vector<std::string> log;
    std::unique_ptr<MappingBackend> backend;
    const MappingLaunchResult result = LaunchMapping(Launch(job), backend, [&] {
        return std::make_unique<RecordingBackend>(log);
    });
    ASSERT_EQ(result.message, 0) << result.fileError;
    // The four unset texts are still sent, as empty ones. Header field 3 arrives as text 5 without
    // its second line, and header field 5 as text 6. The map call carries the path, rows x
    // columns, and the segments' width x height.
    const std::vector<std::string> expected = {
        "connect", "text1=", "text2=", "text3=", "text4=", "text5=Room 12", "text6=Pump", "a=1",
        "map Job\\Wall 3x3 0.5x0.4 PH_NSI.UFF"};
    EXPECT_EQ(log, expected);
    // The file lies in a folder of its own, not readable by others; the empty middle is written.
    const fs::path folder = fs::path(result.uffPath).parent_path();
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::others_all, fs::perms::none);
    EXPECT_EQ(ReadUff(result.uffPath).size(), 9u);

    // A second launch asks the running program whether it is alive and keeps it.
    log.clear();
    // No factory is passed, so this launch can succeed only by using the program that is already
    // connected.
    ASSERT_EQ(LaunchMapping(Launch(job), backend, nullptr).message, 0);
    EXPECT_EQ(log.front(), "alive");
}

// Without a temporary folder (a full disk) nothing is sent and the launch names the folder and why.
TEST(MappingLaunch, WithoutATemporaryFolderNothingIsSentAndTheFolderIsNamed)
{
    WallJob job;
    std::vector<std::string> log;
    std::unique_ptr<MappingBackend> backend;
    // The failure applies to the whole process, so it is switched off again right after the launch
    // and before any assertion can end the test.
    platform::FailProcessTempFolderForTests(ENOSPC);
    const MappingLaunchResult result =
        LaunchMapping(Launch(job), backend, [&] { return std::make_unique<RecordingBackend>(log); });
    platform::FailProcessTempFolderForTests(0);
    EXPECT_EQ(result.message, -1);
    EXPECT_NE(result.fileError.find("No temporary folder can be made in"), std::string::npos)
        << result.fileError;
    EXPECT_NE(result.fileError.find("No space left on device"), std::string::npos) << result.fileError;
    // Not even a connect was logged: the temporary folder is needed before the program is called.
    EXPECT_TRUE(log.empty());
}

TEST(MappingLaunch, RefusalsSendNothing)
{
    // One log serves all the cases, and the check at the end covers them together. Each case has
    // its own backend pointer, so no connection is carried over.
    std::vector<std::string> log;
    auto make = [&] { return std::make_unique<RecordingBackend>(log); };
    {
        // No selected segment.
        WallJob job;
        MappingLaunch launch = Launch(job);
        launch.selected = nullptr;
        std::unique_ptr<MappingBackend> backend;
        EXPECT_EQ(LaunchMapping(launch, backend, make).message, 638);
    }
    {
        // 2 rows of 5 columns.
        auto top = MakeTop(4, 29, 3);
        auto* wall = new CSurface(0, 0, "Wall");
        top->AddChild(wall);
        // The grid is complete and evenly measured, which leaves its 2 x 5 shape as the reason for
        // the refusal.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 5; ++column)
                AddMeasuredSegment(*wall, row, column, 60.0);
        MappingLaunch launch;
        launch.top = top.get();
        launch.selected = wall->GetFirstChild();
        std::unique_ptr<MappingBackend> backend;
        const MappingLaunchResult result = LaunchMapping(launch, backend, make);
        EXPECT_EQ(result.message, 638);
        EXPECT_TRUE(result.uffPath.empty()) << "no file is written";
    }
    {
        // No segment of shape kind 0 (all grids).
        WallJob job;
        for (CSurface* s = job.wall->GetFirstChild(); s; s = s->GetNextChild())
            s->SetShapeKind(CSurface::kGrid);
        std::unique_ptr<MappingBackend> backend;
        EXPECT_EQ(LaunchMapping(Launch(job), backend, make).message, 639);
    }
    {
        // Differing sizes: the question is asked; Cancel stops before writing.
        WallJob job;
        SetSegmentSize(*job.Segment(2, 2), 0.6, 0.4);
        int asked = 0;
        MappingLaunch launch = Launch(job);
        // Returning false stands for Cancel. The result is then -1, the value for a launch that
        // ends without a numbered message.
        launch.askDiffering = [&] {
            ++asked;
            return false;
        };
        std::unique_ptr<MappingBackend> backend;
        const MappingLaunchResult result = LaunchMapping(launch, backend, make);
        EXPECT_EQ(result.message, -1);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(result.uffPath.empty());
    }
    EXPECT_TRUE(log.empty());
}

TEST(MappingLaunch, FailingCallsEndInTheMappingMessage)
{
    // The numbers are places in the full sequence: 0 is the connect, 3 the third text, 7 the
    // weighting flag and 8 the map call.
    for (int failAt : {0, 3, 7, 8}) {
        WallJob job;
        std::vector<std::string> log;
        std::unique_ptr<MappingBackend> backend;
        const MappingLaunchResult result = LaunchMapping(Launch(job), backend, [&] {
            return std::make_unique<RecordingBackend>(log, failAt);
        });
        EXPECT_EQ(result.message, 646) << "failing call " << failAt;
        // Entries 0 to failAt make failAt + 1, so a call made after the failure would show as one
        // too many.
        EXPECT_EQ(static_cast<int>(log.size()), failAt + 1) << "nothing after the failing call";
    }
    // No program at all.
    WallJob job;
    std::unique_ptr<MappingBackend> backend;
    // A factory that yields no backend ends in the same message as a failed call.
    EXPECT_EQ(LaunchMapping(Launch(job), backend, [] { return std::unique_ptr<MappingBackend>(); }).message, 646);
}

// The signed quantities are the listed types; pressures, limits, reduction indices, references and
// the component spectra are not.
TEST(SpectrumTypes, TheListedTypesAreTheSignedOnes)
{
    // Runs well past the listed types, so that types wrongly treated as signed are noticed as well
    // as listed ones that are missed.
    for (std::int32_t type = 0; type <= 110; ++type) {
        const bool listed = type == 1 || type == 4 || type == 5 || type == 6 || type == 8 || type == 9 ||
                            type == 11 || type == 15 || type == 19 || type == 20 || type == 21 || type == 25 ||
                            type == 26 || type == 27 || type == 28 || type == 33;
        EXPECT_EQ(CSurface::IsListedSpectrumType(type), listed) << type;
    }
}

TEST(SegmentAreas, EmptyPositionsAreLeftOutOfTheAverages)
{
    WallJob job;
    SegmentAreaCheck check = CheckSegmentAreas(job.Segment(0, 0));
    // The empty middle makes the grid incomplete, yet the segments that exist still count as
    // alike.
    EXPECT_FALSE(check.complete);
    EXPECT_TRUE(check.allAlike);
    EXPECT_DOUBLE_EQ(check.avgWidth, 0.5);
    EXPECT_DOUBLE_EQ(check.avgHeight, 0.4);
    // A missing height is derived from the area.
    SetSegmentSize(*job.Segment(0, 1), 0.5, 0.0);
    check = CheckSegmentAreas(job.Segment(0, 0));
    // If the zero entered the average as it stands, eight segments would give 7 x 0.4 / 8 = 0.35.
    EXPECT_DOUBLE_EQ(check.avgHeight, 0.4);
    EXPECT_TRUE(check.allAlike);
}

} // namespace
