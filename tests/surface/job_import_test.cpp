// Building-acoustics job folders through the import dump tool: folders written by the job-folder
// writer (tests/tools/job-folder.cpp) from the module's layouts are imported as a downloaded job,
// optionally saved, reopened and dumped again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "surface/convert_qm4945.h"
#include "import/data_capture.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "surface/surface.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "surface/convert_qm4945.h"
#include "surface/surface_doc.h"
#include "tests/support/test_env.h"

namespace {

// A converter whose file being read a test puts in place.
class JobBytes : public CConvertQM4945 {
public:
    // Replaces the bytes and nothing else: a result offset found in an earlier file stays in the
    // converter.
    void Load(std::string bytes) { m_fileBytes = std::move(bytes); }
    std::uint32_t ResultData() const { return m_resultData; }
};

// Frames data as one block of a job file. The length field counts the data alone, without the line
// end and brace that close the block, and the data begins two characters after the opening brace.
std::string JobBlock(const std::string& name, const std::string& data)
{
    char header[96];
    std::snprintf(header, sizeof header, "%s 1 %10zu{\n", name.c_str(), data.size());
    return header + data + "\r\n}\n";
}

// Writes the low byte first, so 250 becomes FA 00. It overwrites in place, and the string must
// already reach past at + 1.
void PutWord(std::string& bytes, std::size_t at, int value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

TEST(JobConverterMembers, TheyReadTheFileBeingReadUpToTheLengthGiven)
{
    const std::string head = "ZR6150 QM4945 1 2\n\n";
    JobBytes c;

    const std::string result =
        head + JobBlock("CMeasPar", std::string(8, '\0')) + JobBlock("CResultData", std::string(200, '\0'));
    c.Load(result);
    // Start of the name plus the distance to its brace, plus two for the brace and the newline:
    // the first byte of the data.
    const auto resultAt = static_cast<std::uint32_t>(result.find("CResultData") +
                                                     result.substr(result.find("CResultData")).find('{') + 2);
    // The length given ends before the block's name, so the search must stop there although the
    // loaded bytes go on, and the offset stays 0.
    EXPECT_FALSE(c.FindResultData(static_cast<std::uint32_t>(result.find("CResultData") - 1)));
    EXPECT_EQ(c.ResultData(), 0u);
    EXPECT_TRUE(c.FindResultData(static_cast<std::uint32_t>(result.size())));
    EXPECT_EQ(c.ResultData(), resultAt);

    // Two surface records; the second one's geometry is a segment of 1.2345 m², 2.5 m by 1 m.
    std::string second(60, '\0');
    second[15] = 0x39, second[16] = 0x30; // 12345 at G + 11 (G = 4)
    // Width and height are 16-bit counts of centimetres at G + 15 and G + 17, so 250 reads as 2.5
    // m and 100 as 1 m.
    PutWord(second, 19, 250);
    PutWord(second, 21, 100);
    const std::string tree =
        head + JobBlock("CSurface", std::string(60, '\0')) + JobBlock("CSurface", second);
    c.Load(tree);
    // The position goes in as the start of one record and comes out as the start of the next, so
    // the caller hands the same variable back on every call.
    std::uint64_t position = head.size();
    std::uint32_t data = 0;
    EXPECT_TRUE(c.NextSurfaceBlock(static_cast<std::uint32_t>(tree.size()), data, position));
    EXPECT_EQ(data, head.size() + tree.substr(head.size()).find('{') + 2);
    EXPECT_EQ(position, tree.find("CSurface", head.size() + 1));
    // False means that no further record follows, not that this one was unreadable: data now
    // points at the second record, which the geometry below is read from. A loop over the records
    // has to use data before it stops.
    EXPECT_FALSE(c.NextSurfaceBlock(static_cast<std::uint32_t>(tree.size()), data, position));
    ASSERT_NE(data, 0u);
    CSurface surface(0, 0, std::string());
    c.ReadSurfaceGeometry(&surface, data + 4);
    double area = 0, width = 0, height = 0;
    // The shape is a byte buffer, so the doubles are copied out of it at offsets 8, 16 and 24
    // instead of being read through a cast pointer.
    std::memcpy(&area, surface.m_shape.data() + 8, sizeof area);
    std::memcpy(&width, surface.m_shape.data() + 16, sizeof width);
    std::memcpy(&height, surface.m_shape.data() + 24, sizeof height);
    EXPECT_DOUBLE_EQ(area, 12345 * 0.0001);
    EXPECT_DOUBLE_EQ(width, 2.5);
    EXPECT_DOUBLE_EQ(height, 1.0);

    // A quantity over the bands it is given: totals, spectra, three bands and the band total.
    CInstrumentData instrument;
    CParamDesc* source = instrument.AddParam(CParamDef(41, 0, 0, 2, -327), 2, 7);
    // Taken after the source parameter was added, so the difference counts just what the call
    // below makes.
    const std::size_t before = instrument.GetParams().size();
    // Three bands from index 10 are 10, 11 and 12, which is why 12 is found below and 13 is not.
    c.AddSurfaceQuantity(47, 10, 3, &instrument, source);
    EXPECT_EQ(instrument.GetParams().size() - before, 12u);
    EXPECT_NE(instrument.FindExact(CParamDef(47, 6, 1, 4, 12), 2, 5), nullptr);
    EXPECT_EQ(instrument.FindExact(CParamDef(47, 6, 1, 4, 13), 2, 5), nullptr);
}

} // namespace

#if defined(IMPORT_DUMP) && defined(JOB_FOLDER)

namespace {

// Runs a command through the shell with its standard output sent to a file, and returns that
// file's bytes. A non-zero exit fails the test but does not end it, so callers still get whatever
// was written and go on to their own checks.
std::string Run(const std::string& command)
{
    testenv::TempDir out;
    const std::string full = command + " > " + (out / "out.txt").string();
    EXPECT_EQ(std::system(full.c_str()), 0) << command;
    return testenv::ReadFileBytes(out / "out.txt");
}

// The writer's output is dropped; a writer that fails is reported by the check in Run.
void WriteJob(const std::filesystem::path& folder, const std::string& options)
{
    Run(std::string(JOB_FOLDER) + " " + folder.string() + " " + options);
}

// The dump of a job written with the options (the folder is the download, named JOB.SI).
std::string ImportJob(const std::string& options, bool reopen = false)
{
    // Each call writes and imports a job of its own, so two dumps can be compared without one
    // import having touched the other's files.
    testenv::TempDir dir;
    WriteJob(dir / "JOB.SI", options);
    return Run(std::string(IMPORT_DUMP) + (reopen ? " --reopen " : " ") + (dir / "JOB.SI").string());
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Counts matches anywhere in the text, moving on by one character after each hit, so a part that
// could overlap itself would count more than once.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The values of the first line that starts (after blanks) with the key, up to its end.
std::vector<std::string> Values(const std::string& dump, const std::string& key)
{
    // The first hit anywhere in the dump is used, so a key has to be long enough to be unique up
    // to there; several callers include the leading blanks for that. A key that is absent gives an
    // empty list, which then fails the caller's size check.
    const std::size_t at = dump.find(key);
    std::vector<std::string> values;
    if (at == std::string::npos)
        return values;
    const std::size_t end = dump.find('\n', at);
    // On a last line without a newline, end is npos and the count is larger than the rest of the
    // text, so substr simply runs to the end.
    std::string rest = dump.substr(at + key.size(), end - at - key.size());
    for (std::size_t i = 0; i < rest.size();) {
        // Splits at single blanks: "70 70.01" gives two values, and two blanks in a row would give
        // an empty one between them. Keys end in a blank so that the first value starts right
        // away.
        const std::size_t blank = rest.find(' ', i);
        values.push_back(rest.substr(i, blank == std::string::npos ? std::string::npos : blank - i));
        if (blank == std::string::npos)
            break;
        i = blank + 1;
    }
    return values;
}

// The quotation marks belong to the text, since the dump prints messages quoted.
const char* const kConvertError = "\"Unexpected file format in file: JOB.SI\"";

} // namespace

// The options vary band type, application, standard, version and letter case. For each, a plain
// import is compared with one that was saved and reopened, so anything that the import sets but
// the project does not store shows up as a difference.
TEST(JobImport, SavedAndReopenedJobsDumpTheSame)
{
    for (const char* options : {"", "--octave --surfaces 3 --grid 2 3", "--ansi --flag-value 0x2800",
                                "--application 1 --grade 1", "--application 2 --standard 10",
                                "--version 12 --standard 3 --surfaces 4 --upper", "--standard 0 --octave --ansi"}) {
        // Names the options in every failure below, which would otherwise look alike for all
        // rounds.
        SCOPED_TRACE(options);
        const std::string dump = ImportJob(options);
        EXPECT_TRUE(Has(dump, "document \"JOB.stp\" class CSurfaceDoc kind 22 bitmap 783 783")) << dump;
        EXPECT_TRUE(Has(dump, "param (41,0,0,2,-327,-327,-327) kind 2 sub-kind 7 object CTopSurface")) << dump;
        EXPECT_TRUE(Has(dump, "sub-surface \"Wall\" title \"JOB.stp/Wall\" stands for 0/0")) << dump;
        EXPECT_EQ(ImportJob(options, true), dump);
    }
}

TEST(JobImport, HeaderOfTheJob)
{
    const std::string dump = ImportJob("--application 1");
    for (const char* field :
         {"field 0 text \"6150\"", "field 1 text \"QM4945 version 1.2\"", "field 19 text \"1/3 Octave\"",
          "field 30 text \"2412345\"", "field 93 text \"Sound Reduction\"", "field 94 text \"ISO 9614-2\"",
          "field 95 text \"Engineering grade\"", "field 96 text \"12.0 mm\"", "field 97 text \"10\"",
          "field 103 text \"Wall test\"", "field 104 text \"C:\\\\JOBS\\\\HALL\"", "field 105 text \"10.00 m\xC2\xB2\"",
          "field 106 text \"12.00 m\xC2\xB2\"", "field 107 text \"50.00 m\xC2\xB3\"",
          "field 108 text \"High Freq.: On\"", "field 91 time 2026-01-01 12:01:00.000",
          "field 92 time 2026-01-01 13:00:00.000"})
        EXPECT_TRUE(Has(dump, field)) << field << "\n" << dump;
    // These are the stored numbers behind the texts above: standard 1 shows as ISO 9614-2, grade 0
    // as Engineering grade and application 1 as Sound Reduction. The room figures 10, 12 and 50
    // are the two areas and the volume.
    EXPECT_TRUE(Has(dump, "top standard 1 grade 0 application 1 k 10 room 10 12 50")) << dump;
    // The source-room levels make the room parameters.
    EXPECT_TRUE(Has(dump, "param (73,1,1,4,-327,-327,-327) kind 2 sub-kind 6")) << dump;
}

TEST(JobImport, OctaveSegmentsWithTwelveFlagsKeepNineAndReadTheLaterFields36BytesOn)
{
    // Both flag counts face the same expectations. If the reader did not allow for the longer flag
    // area, the levels, scan data, times and spectra behind it would be read from the wrong place
    // and differ in the second round.
    for (const char* flags : {"9", "12"}) {
        SCOPED_TRACE(flags);
        const std::string dump = ImportJob(std::string("--octave --surfaces 1 --grid 1 1 --flags ") + flags);
        // Nine codes for nine octave bands; the three extra flags must not lengthen the list.
        EXPECT_EQ(Values(dump, "          band-codes type 3 first 5 values ").size(), 9u) << dump;
        EXPECT_TRUE(Has(dump, "levels 94 94.10000000000001 overload 0.30000000000000004 scan 12 scans 2 repeatability "
                              "1.5 start 2026-01-01 12:01:00.000"))
            << dump;
        EXPECT_EQ(Values(dump, "spectrum 1 type 3 first 5 values ").size(), 9u) << dump;
        EXPECT_TRUE(Has(dump, "spectrum 1 type 3 first 5 values 70 70.01")) << dump;
    }
}

TEST(JobImport, AnsiSegmentsMoveTheirFlagBitsAndKeepFourOfSixRecords)
{
    const std::string dump = ImportJob("--ansi --flag-value 0x2800 --surfaces 1 --grid 1 1");
    const std::vector<std::string> codes = Values(dump, "          band-codes type 4 first 14 values ");
    // The loop below would pass on an empty list, so the number of codes is settled first.
    ASSERT_EQ(codes.size(), 27u) << dump;
    for (const std::string& code : codes) {
        const unsigned long value = std::stoul(code);
        // 0x2800 is the two bits 0x2000 and 0x800. After the move both are gone and the two bits
        // of 0x30000 stand in their place.
        EXPECT_EQ(value & 0x30000u, 0x30000u) << code;
        EXPECT_EQ(value & 0x2800u, 0u) << code;
    }
    // Records 0 and 1 keep their types, record 2 becomes 101 and record 4 102; 3 and 5 are dropped.
    for (const char* kept : {"spectrum 1 type 4 first 14 values 70 ", "spectrum 2 type 4 first 14 values 71 ",
                             "spectrum 101 type 4 first 14 values 72 ", "spectrum 102 type 4 first 14 values 74 "})
        EXPECT_TRUE(Has(dump, kept)) << kept << "\n" << dump;
    // Each record's first value is 70 plus its number, so the 72 and 74 above show which records
    // became 101 and 102. These four types would appear if the remaining records were numbered
    // straight through.
    for (const char* dropped : {"spectrum 3 ", "spectrum 4 ", "spectrum 5 ", "spectrum 6 "})
        EXPECT_FALSE(Has(dump, dropped)) << dropped;
    // No overload value: -1.
    EXPECT_TRUE(Has(dump, "overload -1 ")) << dump;
}

TEST(JobImport, UnknownStandardShowsItsOwnMessageOnly)
{
    const std::string dump = ImportJob("--standard 12");
    // The whole dump is compared, so neither a document nor the general conversion message may
    // appear beside this text.
    EXPECT_EQ(dump, "messages\n  \"Selected standard is not supported in current version\"\n");
}

TEST(JobImport, JobFilesAreFoundWhateverTheirLetterCase)
{
    // Equal dumps mean that the letter case of the files leaves no trace in names, titles or
    // values.
    EXPECT_EQ(ImportJob("--surfaces 3 --upper"), ImportJob("--surfaces 3"));

    testenv::TempDir dir;
    for (const char* options : {"--surfaces 1 --numbers 1,12", "--surfaces 1 --numbers 1,12 --upper"}) {
        SCOPED_TRACE(options);
        // Both rounds use the same folder. Files left from the lower-case round could otherwise be
        // found in the upper-case one and hide a failed search.
        std::filesystem::remove_all(dir / "J");
        WriteJob(dir / "J", options);
        const std::string tree = std::string(options).find("--upper") != std::string::npos ? "TREE.SRF" : "tree.srf";
        // The list comes back in lower case whatever the files are called, in order of number,
        // with a blank after each name including the last. Numbers 1 and 12 also show that gaps
        // are allowed.
        EXPECT_EQ(CConvertQM4945().ListSegmentFiles((dir / "J" / tree).string()), "0001.sgm 0012.sgm ");
    }
}

TEST(JobImport, DamagedJobFoldersGiveTheConversionMessage)
{
    for (const char* damage : {"no-result", "no-tree", "no-segment", "big-setup", "no-module"}) {
        SCOPED_TRACE(damage);
        // Each damage is tried alone on an otherwise whole job. The exact comparison demands one
        // message and no partly built document.
        const std::string dump = ImportJob(std::string("--damage ") + damage);
        EXPECT_EQ(dump, std::string("messages\n  ") + kConvertError + "\n");
    }
}

TEST(JobImport, SurfacesNeverOutnumberTheirRecords)
{
    // The two counts differ on purpose: nodes are the sub-surface items of the project tree and
    // grids the surfaces that were read. In the last case the one surface has a grid but no node.
    // Deepest is a text that proves how far down the tree goes.
    struct Case {
        const char* options;
        std::size_t nodes;
        std::size_t grids;
        const char* deepest;
    } cases[] = {
        // The first surface claims 6 children while the tree holds 2 more records.
        {"--surfaces 3 --grid 1 1 --damage children", 3, 3, "sub-surface \"Panel3\" title \"Wall/Panel3\" stands for 0/0/2"},
        // Every surface claims one child: a chain as deep as the records.
        {"--surfaces 6 --grid 1 1 --damage deep", 6, 6, "stands for 0/0/1/1/1/1/1"},
        // A top record without children: one surface below the top, no sub-surface node.
        {"--surfaces 1 --top-children 0", 0, 1, "surface 0/0 \"Wall\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string dump = ImportJob(c.options);
        EXPECT_EQ(Count(dump, "sub-surface "), c.nodes) << dump;
        EXPECT_EQ(Count(dump, "shape \"Grid\""), c.grids) << dump;
        EXPECT_TRUE(Has(dump, c.deepest)) << dump;
        // The odd trees must also survive saving, where the nesting is written out and read back.
        EXPECT_EQ(ImportJob(c.options, true), dump);
    }
}

TEST(JobImport, ADeepChainOfSurfacesIsKeptWholeOrRefusedWhole)
{
    // 399 surfaces, each the only child of the one before: every one of them, also after a save.
    const std::string deep = ImportJob("--surfaces 399 --grid 1 1 --damage deep");
    // Each surface yields one node and one grid, so a chain cut short anywhere would lower both
    // numbers.
    EXPECT_EQ(Count(deep, "sub-surface "), 399u);
    EXPECT_EQ(Count(deep, "shape \"Grid\""), 399u);
    EXPECT_EQ(ImportJob("--surfaces 399 --grid 1 1 --damage deep", true), deep);
    // Deeper than a project holds: the conversion message and no document.
    EXPECT_EQ(ImportJob("--surfaces 600 --grid 1 1 --damage deep"), std::string("messages\n  ") + kConvertError + "\n");
}

TEST(JobImport, CountsStayInsideTheirRecordsAndLargeOrCutFilesKeepTheirSegments)
{
    const std::string hostile = ImportJob("--surfaces 1 --grid 1 1 --damage counts");
    // The band codes and the spectrum are checked separately, as each is held to 29 values by its
    // own limit on reading.
    EXPECT_EQ(Values(hostile, "          band-codes type 4 first 14 values ").size(), 29u) << hostile;
    EXPECT_EQ(Values(hostile, "spectrum 1 type 4 first 14 values ").size(), 29u) << hostile;

    // 400 third-octave segments: a segment file of more than 64 KiB.
    const std::string large = ImportJob("--surfaces 1 --grid 20 20");
    // 20 rows by 20 columns. The last one, row 19 and column 19 counted from 0, proves that
    // reading reached the end of the file.
    EXPECT_EQ(Count(large, "shape \"Segment\" area 0.25"), 400u);
    EXPECT_TRUE(Has(large, "row 19 column 19 cursor 0 0 status 0x10 shape \"Segment\" area 0.25")) << large;

    // The second surface's file ends inside its last segment: the segments before it stay.
    const std::string cut = ImportJob("--surfaces 2 --grid 2 2 --damage cut");
    // Two surfaces of 2 x 2 make 8 segments, and the one cut off leaves 7. The unfinished segment
    // is dropped without costing the job.
    EXPECT_EQ(Count(cut, "shape \"Segment\" area 0.25"), 7u) << cut;
}

TEST(JobImport, TwoChannelJobsHaveNoIntensityResultsBeyondTheQuantities)
{
    const std::string dump = ImportJob("--application 2 --standard 10");
    // The texts match the beginning of a parameter's numbers. The comma after the first number
    // matters: without it "param (2" would also match "param (2" followed by further digits.
    for (const char* made : {"param (66,2,1,2,", "param (67,6,1,4,-200", "param (61,1,1,4,40", "param (2,0,0,2,",
                             "param (60,0,0,2,"})
        EXPECT_TRUE(Has(dump, made)) << made;
    for (const char* absent : {"param (49,", "param (50,", "param (51,", "param (52,", "param (54,", "param (75,"})
        EXPECT_FALSE(Has(dump, absent)) << absent;
    EXPECT_TRUE(Has(dump, "field 93 text \"General 2 Channel\"")) << dump;
}

TEST(JobImport, ADownloadedJobLeavesNoneOfItsFilesWhateverTheirCase)
{
    CConvertQM4945 linked; // the converter registers itself with its object file
    (void)linked;
    for (const char* options : {"--surfaces 2", "--surfaces 2 --upper"}) {
        SCOPED_TRACE(options);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        CMainDoc project;
        // The project is a local object, so the document must not delete itself.
        project.m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = &project;
        ASSERT_TRUE(project.OnNewDocument());
        testenv::TempDir download;
        WriteJob(download / "JOB.SI", options);
        CDataCapture capture;
        // The name carries a trailing blank while the folder on disk has none, the same form of
        // blank-ended list that ListSegmentFiles returns.
        EXPECT_TRUE(capture.ImportDownloaded(project.GetProjectRoot()->GetMeasurementBucket(), false,
                                             download.path().string(), "JOB.SI "));
        // No answers were scripted, and none may be needed: the import has to finish without
        // asking the user.
        EXPECT_TRUE(prompts.AskedSoFar().empty());
        // The import owns a downloaded folder and removes it whole; a picked job, tested below,
        // stays where it is.
        EXPECT_FALSE(std::filesystem::exists(download / "JOB.SI"));
        // The bucket gets a collection, and the surface document is the first child of that
        // collection.
        CTreeItem* collection = project.GetProjectRoot()->GetMeasurementBucket()->GetFirstChild();
        ASSERT_NE(collection, nullptr);
        EXPECT_NE(dynamic_cast<CSurfaceDoc*>(collection->GetFirstChild()), nullptr);
        // The application holds a plain pointer to this round's project, which has to be cleared
        // before the project goes out of scope.
        GetMainApp().m_pOpenProject = nullptr;
    }
}

TEST(JobImport, APickedSetUpFileImportsItsJobAndKeepsItsFiles)
{
    CConvertQM4945 linked;
    (void)linked;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    ASSERT_TRUE(project.OnNewDocument());
    testenv::TempDir card;
    WriteJob(card / "HALL", "--name HALL --surfaces 2 --upper");
    CDataCapture capture;
    // The user picks the set-up file, and the rest of the job is found beside it.
    EXPECT_TRUE(capture.ImportPicked(project.GetProjectRoot()->GetMeasurementBucket(), false,
                                     {(card / "HALL" / "HALL.STP").string()}));
    EXPECT_TRUE(prompts.AskedSoFar().empty());
    CTreeItem* collection = project.GetProjectRoot()->GetMeasurementBucket()->GetFirstChild();
    ASSERT_NE(collection, nullptr);
    auto* doc = dynamic_cast<CSurfaceDoc*>(collection->GetFirstChild());
    ASSERT_NE(doc, nullptr);
    // The extension is put in lower case for the document's name, although the file is called
    // HALL.STP.
    EXPECT_EQ(doc->GetName(), "HALL.stp");
    // The files are looked up under their upper-case names, so a rename during the import would be
    // noticed as well as a deletion.
    for (const char* name : {"HALL.STP", "RESULT.DAT", "TREE.SRF", "0001.SGM", "0002.SGM"})
        EXPECT_TRUE(std::filesystem::exists(card / "HALL" / name)) << name;
    GetMainApp().m_pOpenProject = nullptr;
}

#endif
