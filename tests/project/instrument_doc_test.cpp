// Measurement documents in a project: built as a converter builds them, saved and opened again, read
// by an independent reader, node records of every stored version, copy and paste, deletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_app.h"
#include "project/print_items.h"
#include "platform/byte_stream.h"
#include "platform/compound_file.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/tree_data_object.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"
#include "tests/project/project_test_helpers.h"
#include "tests/support/test_env.h"
#include "values/date_time.h"
#include "values/zr_time.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"

using namespace projecttest;
namespace fs = std::filesystem;

namespace {

// The names are sorted so that a comparison does not depend on the order in which the storage
// lists its elements. The order is by character code: "\x05SummaryInformation" comes before "0",
// and the digits come before "Contents".
std::vector<std::string> ElementNames(platform::CompoundStorage& storage)
{
    std::vector<platform::ElementStat> elements;
    storage.EnumElements(&elements);
    std::vector<std::string> names;
    for (auto& e : elements)
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A measurement as a converter writes it: the number of samples first, then 36,000 levels by index,
// totals, a level distribution, a spectrum, markers, the start time and zone.
void FillProfile(CInstrumentData& data)
{
    // The count has to be in the container before the history is added, since the history takes
    // its length of 36,000 from it. Without that length, setting the levels by index below would
    // be refused.
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(36000.0));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(0.1));
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(2026, 6, 1, 22, 0, 0, 0)));
    CParamDesc* levels = data.AddParam(CParamDef(15, 2, 1), CParamDesc::pkHistory, CParamDesc::pskNumber);
    // The levels climb from 40.0 to 79.9 in steps of 0.1 and start again after 400 samples, which
    // makes 90 rounds.
    for (std::int32_t i = 0; i < 36000; ++i)
        data.SetHistoryNumber(levels, 40.0 + (i % 400) * 0.1, i);
    // The same identity as the history, but of another kind: a total and a history of one quantity
    // stand side by side as two entries.
    data.AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(58.3));
    std::vector<std::uint32_t> counts(20, 3);
    data.AddTotalStatistic(CParamDef(15, -1.0, 2, 1, 2, -327),
                           std::make_unique<CStatistic>(0, 0, 60, 30.0, 0.1, counts, 10));
    auto spectrum = std::make_unique<CSpectrum>(3, 10);
    for (int i = 0; i < 5; ++i)
        spectrum->SetAt(i, 50.0 + i);
    data.AddData(CParamDef(15, 2, 1, 3, -327), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                 std::move(spectrum));
    // Loading completes a marker map with the built-in types. Building them now makes the stored
    // bytes the same before a save and after an open, which the tests below compare directly.
    data.GetMarkerMap().BuildBuiltInDefaults();
    auto list = std::make_unique<CMarkerList>();
    list->Insert(CRange(100, 200, "truck"));
    data.SetMarkerList(6, std::move(list));
    data.SetTimeZone(CMainDoc::LocalTimeZoneOffset());
}

std::string Stored(CInstrumentData& data)
{
    return Store(data);
}

// Searches depth first and looks at the node itself before its children, so the first match in
// tree order is found. A null node and a tree without a match both give null.
template <class T> T* FindNode(CTreeItem* node)
{
    if (!node)
        return nullptr;
    if (auto* t = dynamic_cast<T*>(node))
        return t;
    for (CTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        if (T* found = FindNode<T>(c))
            return found;
    return nullptr;
}

// The tests work on process-wide state: the current prompts, the application's open project and
// the list of open attached files. The fixture puts its own objects there and takes them out
// again, so that nothing points to a destroyed project when the next test starts. Members are
// destroyed in reverse order, so projects still held would go before the folder with their files,
// and the prompts last.
class InstrumentDocTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetCurrentPrompts(&m_prompts); }
    void TearDown() override
    {
        std::error_code ec;
        // The error code form does not throw, so the rest of the clean-up runs even if the folder
        // cannot be changed.
        fs::current_path("/", ec); // opening a project moves into its folder, which goes with the test
        // The global pointers are cleared before the projects are destroyed, and the prompts are
        // taken out last, so a message raised while a project closes still reaches the script.
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_projects.clear();
        platform::SetCurrentPrompts(nullptr);
    }
    // A new project, open as the application's project.
    CMainDoc* NewProject()
    {
        m_projects.push_back(std::make_unique<CMainDoc>());
        CMainDoc* doc = m_projects.back().get();
        // The list in the fixture owns the document, so the document must not delete itself when
        // it closes; otherwise it would be freed twice.
        doc->m_bAutoDelete = false;
        // A new project is entered as the open one before OnNewDocument runs, whereas OpenProject
        // does so after the file has been read.
        GetMainApp().m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }
    CMainDoc* OpenProject(const fs::path& file)
    {
        m_projects.push_back(std::make_unique<CMainDoc>());
        CMainDoc* doc = m_projects.back().get();
        doc->m_bAutoDelete = false;
        // The messages shown so far are printed with a failure, since they hold the reason the
        // document gave for refusing the file.
        EXPECT_TRUE(doc->OnOpenDocument(file.string())) << ::testing::PrintToString(Messages());
        GetMainApp().m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
        return doc;
    }
    // Ends the projects in the middle of a test, so that a file can be opened afresh. Pointers to
    // documents, nodes and containers taken before this call are invalid after it.
    void CloseProjects()
    {
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_projects.clear();
    }
    CZRViewCollection* AddCollection(CMainDoc* doc, const std::string& name)
    {
        // The constructor hangs the node into the tree under its parent, and the tree owns it from
        // then on. The tests therefore make nodes with new and do not delete them unless a node is
        // to leave the tree.
        return new CZRViewCollection(doc->GetProjectRoot()->GetMeasurementBucket(), name, 307, 307);
    }
    // Keeps the texts of messages and leaves out prompts of other kinds. The list grows over the
    // whole test, so a test that expects new messages has to compare with the number shown before.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (auto& asked : m_prompts.AskedSoFar())
            if (asked.kind == platform::ScriptedPrompts::Kind::Message)
                texts.push_back(asked.text);
        return texts;
    }

    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
    std::vector<std::unique_ptr<CMainDoc>> m_projects;
};

} // namespace

TEST_F(InstrumentDocTest, AConvertedMeasurementSurvivesSaveCloseAndOpen)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    // One header is given to the collection and to both measurements. After the open they must
    // share a single object again, which the comparison of pointers further down checks.
    auto* header = new CMeasurementInfo;
    header->SetText(1, "North gate");
    collection->SetMeasurementInfo(header);
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    profile->SetMeasurementInfo(header);
    FillProfile(*profile->GetInstrumentData());
    auto* total = new CTotalDoc(3, collection, "Totals");
    total->GetInstrumentData()->AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(61.0));
    total->GetInstrumentData()->GetMarkerMap().BuildBuiltInDefaults();
    total->SetMeasurementInfo(header);
    // No sub-storage is made before the save writes one.
    EXPECT_EQ(profile->GetStorageName(), "");
    EXPECT_EQ(total->GetStorageName(), "");
    EXPECT_EQ(profile->GetStateFlag(), 1);
    EXPECT_EQ(total->GetStateFlag(), 0);
    EXPECT_EQ(total->GetImageId(), 200u);
    EXPECT_EQ(profile->GetInstrumentData()->GetDataKind(), 1);
    EXPECT_EQ(total->GetInstrumentData()->GetDataKind(), 2);
    // The bytes are taken before the save and compared after the reopening as strings, since the
    // containers themselves end when the projects are closed.
    const std::string profileBytes = Stored(*profile->GetInstrumentData());
    const std::string totalBytes = Stored(*total->GetInstrumentData());

    const fs::path file = m_dir / "survey.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string())) << ::testing::PrintToString(Messages());
    // The save hands out the names in tree order: the profile was added first and gets "0", the
    // total gets "1".
    EXPECT_EQ(profile->GetStorageName(), "0");
    EXPECT_EQ(total->GetStorageName(), "1");
    // A second save keeps the names of the sub-storages.
    ASSERT_TRUE(project->OnSaveDocument(file.string())) << ::testing::PrintToString(Messages());
    EXPECT_EQ(profile->GetStorageName(), "0");
    EXPECT_EQ(total->GetStorageName(), "1");
    CloseProjects();

    CMainDoc* reopened = OpenProject(file);
    // The pointers from before the close are invalid, so the nodes are looked up by their type;
    // the project holds one of each.
    auto* loadedProfile = FindNode<CProfileDoc>(reopened->GetProjectRoot());
    auto* loadedTotal = FindNode<CTotalDoc>(reopened->GetProjectRoot());
    ASSERT_NE(loadedProfile, nullptr);
    ASSERT_NE(loadedTotal, nullptr);
    EXPECT_EQ(loadedProfile->GetName(), "Night");
    EXPECT_EQ(loadedProfile->GetDocKind(), 1);
    EXPECT_EQ(loadedTotal->GetDocKind(), 3);
    EXPECT_EQ(Stored(*loadedProfile->GetInstrumentData()), profileBytes);
    EXPECT_EQ(Stored(*loadedTotal->GetInstrumentData()), totalBytes);
    CHistory<CNumber>* levels = nullptr;
    ASSERT_NE(loadedProfile->GetInstrumentData()->GetHistoryNumber(CParamDef(15, 2, 1), levels), nullptr);
    EXPECT_EQ(levels->GetSize(), 36000);
    EXPECT_EQ(loadedProfile->GetMeasurementInfo(), loadedTotal->GetMeasurementInfo()); // shared
    ASSERT_NE(loadedProfile->GetMeasurementInfo(), nullptr);
    EXPECT_EQ(loadedProfile->GetMeasurementInfo()->GetText(1), "North gate");

    // Saved under another name: the same sub-storage names in the new file.
    const fs::path copy = m_dir / "copy.phn";
    ASSERT_TRUE(reopened->OnSaveDocument(copy.string())) << ::testing::PrintToString(Messages());
    CloseProjects();
    std::shared_ptr<platform::CompoundStorage> root;
    ASSERT_EQ(platform::OpenCompoundFile(copy.string(), platform::STGM_READ, &root), platform::S_OK);
    // The name with the leading character 5 can be written as one literal, because the S after
    // \x05 is not a hexadecimal digit and so ends the escape.
    EXPECT_EQ(ElementNames(*root),
              (std::vector<std::string>{"\x05SummaryInformation", "0", "1", "Contents"}));
}

TEST_F(InstrumentDocTest, AnIndependentReaderSeesTheSubStoragesWithTheClassId)
{
    // The second condition runs the interpreter only if it exists. Without the module the test is
    // skipped and does not fail.
    if (!fs::exists("/usr/bin/python3") ||
        std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-olefile is not installed";
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    FillProfile(*profile->GetInstrumentData());
    new CTotalDoc(3, collection, "Totals");
    const fs::path file = m_dir / "survey.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string()));
    CloseProjects();

    const fs::path out = m_dir / "olefile.txt";
    // The stream is a temporary and closes at the end of the statement, so the script is complete
    // on disk before the interpreter is started.
    std::ofstream(m_dir / "read.py") << "import olefile,sys\n"
                                        "f=olefile.OleFileIO(sys.argv[1])\n"
                                        "print(sorted('/'.join(e) for e in f.listdir(storages=True)))\n"
                                        "print(f.getclsid('0'), f.getclsid('1'))\n"
                                        "print(f.get_size('0/General'), f.get_size('1/General'))\n";
    // The error output goes to the same file, so that a failing script shows its reason in the
    // message of the check below.
    const std::string command = "/usr/bin/python3 " + (m_dir / "read.py").string() + " " + file.string() +
                                " > " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testenv::ReadFileBytes(out);
    std::string id = CInstrumentData::kClassId.ToString();
    // The id is printed in braces here and without them by the reader, so the first and the last
    // character are cut off.
    id = id.substr(1, id.size() - 2);
    // Python prints the character 5 as an escape, hence the doubled backslash. Both "General"
    // streams have size 0: the containers of a saved project are written into "Contents", and the
    // sub-storages carry the class id.
    EXPECT_EQ(testenv::ReadFileBytes(out),
              "['\\x05SummaryInformation', '0', '0/General', '1', '1/General', 'Contents']\n" + id + " " +
                  id + "\n0 0\n");
}

TEST_F(InstrumentDocTest, NodeRecordsOfEveryVersionAreRead)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Old");
    auto* source = new CProfileDoc(14, collection, "Stored", 136, 136);
    CInstrumentData& data = *source->GetInstrumentData();
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(5.0));
    data.AddTotalNumber(CParamDef(30), std::make_unique<CNumber>(42.0));
    source->GetViewSettings().push_back(std::make_unique<CViewSettings>("CHistoryView"));
    source->GetExtraViewSettings().push_back(std::make_unique<CExtraViewSettings>("CSpectrumView"));
    // Values unlike the defaults, so that the checks below can tell a record that carries them
    // from one that leaves them out: a split position that was not read stays unset at 1, and the
    // settings stay at 0.
    source->GetSplitPosition().m_bUnset = 0;
    source->GetSplitPosition().m_topFraction = 0.25;
    source->m_spectrumSettings[0] = 11;
    source->m_spectrumSettings[1] = 12;
    // The save makes the sub-storage "0" the records name.
    ASSERT_TRUE(project->OnSaveDocument((m_dir / "old.phn").string()))
        << ::testing::PrintToString(Messages());
    ASSERT_EQ(source->GetStorageName(), "0");

    // Each record is written in one archive, as the project archive holds it.
    auto record = [&](int version) {
        platform::MemoryStream stream;
        platform::Archive ar(stream, platform::Archive::store);
        // From version 3 on, the record begins with a word that has the top bit set beside the
        // version, so 7 is written as 0x80000007. Older records begin directly with the tree part.
        if (version >= 3)
            ar << (0x80000000u | static_cast<std::uint32_t>(version));
        // The qualified call writes the tree part alone; a virtual call would write the whole
        // document in its current form.
        source->CTreeItem::Serialize(ar);
        // Read back at the top of the tree, the node ends its tree part with its links.
        source->SerializeLinks(ar);
        // In versions 1 and 2 the fields of the container lie inline in the record, so they are
        // written one by one. Later records call the container's own Serialize instead.
        if (version == 2 || version == 1) {
            if (version == 2)
                ar << std::int32_t{2}; // the container's own version: inline before the inner version
            ar.MapObject(&data);
            ar.WriteCount(static_cast<std::uint32_t>(data.GetParams().size()));
            for (auto& p : data.GetParams())
                ar.WriteObject(p.get());
            data.GetMarkerMap().Serialize(ar);
            ar << std::int32_t{-1} << std::int32_t{-1} << std::string("0");
            if (version == 1) { // the oldest form: the kind as a word
                ar << std::uint16_t{14};
                ar.Flush();
                return stream.ToString();
            }
            // The version-2 container form ends with its data kind and header.
            ar << std::int32_t{1};
            ar.WriteObject(nullptr);
            ar << std::int32_t{version} << std::int32_t{14};
            ar.WriteObject(nullptr);
            ar << std::string("0");
            ar.Flush();
            return stream.ToString();
        }
        // The version is written a second time after the tree part, followed by the document kind
        // 14 and the name of the sub-storage.
        ar << std::int32_t{version} << std::int32_t{14} << std::string("0");
        data.Serialize(ar);
        // Later versions add to the end: view settings and split position from 4, extra view
        // settings from 5, two spectrum settings from 7. Versions 6, 8 and 9 bring nothing new
        // here, so a record of 9 differs from one of 7 in its version words alone.
        if (version >= 4) {
            ar << std::int32_t{1};
            source->GetViewSettings()[0]->Serialize(ar);
            source->GetSplitPosition().Serialize(ar);
        }
        if (version >= 5) {
            ar << std::int32_t{1};
            source->GetExtraViewSettings()[0]->Serialize(ar);
        }
        if (version >= 7)
            ar << std::uint32_t{11} << std::uint32_t{12};
        ar.Flush();
        return stream.ToString();
    };
    // Records of a newer version are read as far as this one knows them; the object's schema alone
    // tells the flat record (0 and 1) from the versioned one (2 and above).
    const std::vector<std::pair<int, std::uint32_t>> stored = {{1, 1}, {1, 0}, {2, 2}, {3, 2}, {4, 2}, {5, 2},
                                                               {6, 2}, {7, 2}, {7, 3}, {8, 2}, {9, 5}};
    std::map<int, std::string> records;
    for (auto [version, schema] : stored)
        records[version] = record(version);
    // This comes after the last record is made, because the records are written from this node and
    // its container.
    delete source; // its sub-storage "0" is free to be opened by the records

    for (auto [version, schema] : stored) {
        SCOPED_TRACE(::testing::Message() << "version " << version << ", schema " << schema);
        std::string bytes = records[version];
        // The node is read outside a project load, so the tree manager it belongs to has to be
        // given by hand. It is taken away again after the read, so that no later node picks it up
        // by accident.
        CTreeItem::SetLoadContext(project->GetTreeManager());
        auto* loaded = new CProfileDoc;
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        // Serialize is called directly and not through the archive's object reader, so the schema
        // is set by hand.
        ar.SetObjectSchema(schema);
        ASSERT_NO_THROW(loaded->Serialize(ar)) << ::testing::PrintToString(Messages());
        // The record must be used up to its last byte; a field read too few would show here even
        // if the values happen to be right.
        EXPECT_EQ(stream.BytesLeft(), 0u);
        CTreeItem::SetLoadContext(nullptr);
        EXPECT_EQ(loaded->GetDocKind(), 14);
        EXPECT_EQ(loaded->GetStorageName(), "0");
        CNumber* number = nullptr;
        ASSERT_NE(loaded->GetInstrumentData()->GetTotalNumber(CParamDef(30), number), nullptr);
        EXPECT_EQ(number->m_value, 42.0);
        // What a version did not store keeps its default: version 3 gives no view settings and an
        // unset split position, version 4 gives both but no extra settings, and version 7 is the
        // first to give the 12.
        EXPECT_EQ(loaded->GetViewSettings().size(), version >= 4 ? 1u : 0u);
        EXPECT_EQ(loaded->GetExtraViewSettings().size(), version >= 5 ? 1u : 0u);
        EXPECT_EQ(loaded->GetSplitPosition().m_bUnset, version >= 4 ? 0 : 1);
        EXPECT_EQ(loaded->m_spectrumSettings[1], version >= 7 ? 12u : 0u);
        // The node has to go before the next round, since the next record names the same
        // sub-storage "0".
        delete loaded;
    }
}

TEST_F(InstrumentDocTest, OlderSplitPositionsKeepTheirFlagsButNotTheirLayout)
{
    CSplitPosition position;
    // Starts as a position that is set, so that the 1 expected below must come from the read.
    position.m_bUnset = 0;
    // The 12 bytes of 0x7f stand where the older form kept its layout. They have to be passed
    // over, so that the four words after them land in the pane flags as 1, 0, 1, 1 and the
    // fraction stays 0.0.
    platform::MemoryStream stream(U32(3) + U32(0) + std::string(12, '\x7f') + U32(1) + U32(0) + U32(1) +
                                  U32(1));
    platform::Archive ar(stream, platform::Archive::load);
    position.Serialize(ar);
    EXPECT_EQ(position.m_bUnset, 1);
    EXPECT_EQ(position.m_topFraction, 0.0);
    EXPECT_EQ(position.m_paneFlags[0], 1);
    EXPECT_EQ(position.m_paneFlags[3], 1);
    EXPECT_EQ(stream.BytesLeft(), 0u);
}

TEST_F(InstrumentDocTest, CopyAndPasteMakeIndependentEqualMeasurementsAlsoInAnotherProject)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    FillProfile(*profile->GetInstrumentData());
    const std::string bytes = Stored(*profile->GetInstrumentData());
    std::unique_ptr<CTreeDataObject> copied;
    // The data object holds a copy of the measurement as bytes, not a link to the node. That is
    // why it can still be pasted after its project has been closed further down.
    ASSERT_EQ(profile->GetDataSource(&copied), 1);
    CMeasurementBucket* bucket = project->GetProjectRoot()->GetMeasurementBucket();
    EXPECT_EQ(bucket->AcceptsDataObject(copied.get(), 0), 1u);

    // Dropping one object twice must make two measurements; the first drop must not use it up.
    ASSERT_EQ(bucket->DropDataObject(copied.get(), 1), 1);
    ASSERT_EQ(bucket->DropDataObject(copied.get(), 1), 1);
    std::vector<CProfileDoc*> pasted;
    // A pasted measurement does not hang directly under the bucket: each drop makes a node named
    // "Pasted Node" with the measurement as its first child.
    for (CTreeItem* c = bucket->GetFirstChild(); c; c = c->GetNextSibling())
        if (c->GetName() == "Pasted Node") {
            auto* doc = dynamic_cast<CProfileDoc*>(c->GetFirstChild());
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(doc->GetName(), "Night");
            EXPECT_EQ(Stored(*doc->GetInstrumentData()), bytes);
            pasted.push_back(doc);
        }
    ASSERT_EQ(pasted.size(), 2u);
    // Pasted measurements have storage names at once, without a save, so two pastes must not get
    // the same one.
    EXPECT_NE(pasted[0]->GetStorageName(), pasted[1]->GetStorageName());
    // A change to the first copy must not show in the second; if they shared a container, its
    // bytes would change too.
    pasted[0]->GetInstrumentData()->AddTotalNumber(CParamDef(99), std::make_unique<CNumber>(1.0));
    EXPECT_EQ(Stored(*pasted[1]->GetInstrumentData()), bytes);

    // The copied data are pasted into another project, and saved with it.
    const fs::path file = m_dir / "first.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string()));
    CloseProjects();
    CMainDoc* other = NewProject();
    CMeasurementBucket* otherBucket = other->GetProjectRoot()->GetMeasurementBucket();
    ASSERT_EQ(otherBucket->DropDataObject(copied.get(), 1), 1);
    auto* arrived = FindNode<CProfileDoc>(other->GetProjectRoot());
    ASSERT_NE(arrived, nullptr);
    // Storage names are given out per project, so numbering starts at "0" again in the new one.
    EXPECT_EQ(arrived->GetStorageName(), "0");
    const fs::path second = m_dir / "second.phn";
    ASSERT_TRUE(other->OnSaveDocument(second.string())) << ::testing::PrintToString(Messages());
    CloseProjects();
    CMainDoc* reopened = OpenProject(second);
    auto* kept = FindNode<CProfileDoc>(reopened->GetProjectRoot());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Stored(*kept->GetInstrumentData()), bytes);
}

TEST_F(InstrumentDocTest, DamagedPastedDataCreateNothing)
{
    CMainDoc* project = NewProject();
    CMeasurementBucket* bucket = project->GetProjectRoot()->GetMeasurementBucket();
    // Makes the bytes of a compound file, with or without a stream "General". The inner scope
    // closes the stream and the storage before the file is read back, and the create flag lets one
    // path serve for every call.
    auto fileBytes = [&](const std::string& general, bool withGeneral) {
        const fs::path path = m_dir / "paste.bin";
        {
            std::shared_ptr<platform::CompoundStorage> root;
            platform::CreateCompoundFile(
                path.string(),
                platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &root);
            if (withGeneral) {
                std::shared_ptr<platform::CompoundStream> s;
                root->CreateStream("General", platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &s);
                s->Write(general.data(), general.size());
            }
            root->Commit();
        }
        std::string bytes = testenv::ReadFileBytes(path);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // A current version and a zone, then a list that claims 2,147,483,647 entries and ends there.
    const std::string hugeList = U32(5) + U32(0) + U16(0xFFFF) + U32(0x7FFFFFFF);
    for (const Case& c :
         {Case{"no compound file", {1, 2, 3, 4, 5, 6, 7, 8}}, Case{"no General", fileBytes({}, false)},
          Case{"damaged General", fileBytes("\x05\0\0\0", true)},
          Case{"huge count", fileBytes(hugeList, true)},
          Case{"oldest version", fileBytes(U32(1) + std::string(32, '\0'), true)}, Case{"empty", {}}}) {
        CMemoryDataObject object;
        // The format is the one the bucket looks for, so the drop gets as far as reading the
        // bytes. A text format beside it must not lead to a paste either.
        object.SetData(CInstrumentData::kClipboardFormat, c.bytes);
        object.SetData("CF_TEXT", {'x', 0});
        // The names are taken before the drop and compared after it, so a sub-storage left behind
        // by a paste that failed halfway would be found.
        const auto before = ElementNames(*project->GetRootStorage());
        EXPECT_EQ(bucket->DropDataObject(&object, 1), 0) << c.what;
        EXPECT_EQ(bucket->GetFirstChild(), nullptr) << c.what;
        EXPECT_EQ(ElementNames(*project->GetRootStorage()), before) << c.what;
    }
}

TEST_F(InstrumentDocTest, DeletingAMeasurementRemovesItsSubStorage)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    auto* total = new CTotalDoc(3, collection, "Totals");
    EXPECT_EQ(ElementNames(*project->GetRootStorage()), std::vector<std::string>{});
    ASSERT_TRUE(project->OnSaveDocument((m_dir / "harbour.phn").string()))
        << ::testing::PrintToString(Messages());
    EXPECT_EQ(ElementNames(*project->GetRootStorage()),
              (std::vector<std::string>{"\x05SummaryInformation", "0", "1", "Contents"}));
    EXPECT_EQ(profile->MayDelete(), 1);
    // The sub-storage goes with the deletion itself and not with the next save. The total is gone
    // after this call, so its pointer is not used again.
    total->OnDelete();
    EXPECT_EQ(ElementNames(*project->GetRootStorage()),
              (std::vector<std::string>{"\x05SummaryInformation", "0", "Contents"}));
    EXPECT_EQ(collection->GetFirstChild(), profile);
}

TEST_F(InstrumentDocTest, PasteIsEnabledForReadableDataAndAsksOncePerClipboardContent)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* total = new CTotalDoc(3, collection, "Totals");
    std::unique_ptr<CTreeDataObject> copied;
    total->GetDataSource(&copied);
    auto* memory = static_cast<CMemoryDataObject*>(copied.get());

    int reads = 0;
    std::uint64_t sequence = 1;
    CMemoryDataObject* offered = memory;
    // Stands in for the clipboard and counts how often it is read. Each read hands over a fresh
    // copy, because the caller takes ownership and the original is offered again later.
    CMeasurementBucket::s_clipboardData = [&]() -> std::unique_ptr<CTreeDataObject> {
        ++reads;
        auto copy = std::make_unique<CMemoryDataObject>();
        for (auto& [format, bytes] : offered->GetFormats())
            copy->SetData(format, bytes);
        return copy;
    };
    // The sequence number stands for the clipboard's content: while it is unchanged, the bucket
    // may keep its answer and need not read the data again.
    CMeasurementBucket::s_clipboardSequence = [&] { return sequence; };
    CMeasurementBucket* bucket = project->GetProjectRoot()->GetMeasurementBucket();
    // Asks as a menu does before it is shown: the bucket fills in the enabled state of the command
    // object passed along.
    auto enabled = [&] {
        platform::CmdUI ui(CMeasurementBucket::ID_EDIT_PASTE);
        bucket->OnCmdMsg(CMeasurementBucket::ID_EDIT_PASTE, platform::CN_UPDATE_COMMAND_UI, &ui);
        return ui.m_bEnabled;
    };
    const auto before = ElementNames(*project->GetRootStorage());
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(enabled());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ElementNames(*project->GetRootStorage()), before); // the check builds nothing in the project

    CMemoryDataObject damaged;
    damaged.SetData(CInstrumentData::kClipboardFormat, {1, 2, 3});
    offered = &damaged;
    // Without a new sequence number the earlier answer would still hold, and the damaged data
    // would not be looked at.
    ++sequence;
    EXPECT_FALSE(enabled());
    EXPECT_EQ(reads, 2);

    // The command pastes what the clipboard holds.
    offered = memory;
    ++sequence;
    bucket->OnCmdMsg(CMeasurementBucket::ID_EDIT_PASTE, platform::CN_COMMAND, nullptr);
    // The collection "Harbour" is the first child of the bucket, so the pasted node is its next
    // sibling and holds the total.
    ASSERT_NE(bucket->GetFirstChild()->GetNextSibling(), nullptr);
    EXPECT_NE(dynamic_cast<CTotalDoc*>(bucket->GetFirstChild()->GetNextSibling()->GetFirstChild()), nullptr);
    // Both hooks are static and capture variables of this test by reference, so they must be
    // cleared before the test ends.
    CMeasurementBucket::s_clipboardData = nullptr;
    CMeasurementBucket::s_clipboardSequence = nullptr;
}

TEST_F(InstrumentDocTest, ADamagedContainerFailsTheOpenAndTheOpenProjectStays)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    new CTotalDoc(3, collection, "Totals");
    const fs::path file = m_dir / "survey.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string()));
    CloseProjects();

    // The container's version word follows the storage name "0": a version above the current one.
    std::shared_ptr<platform::CompoundStorage> root;
    // Opened in transacted mode, so the changed bytes reach the file with the Commit below and not
    // before.
    ASSERT_EQ(platform::OpenCompoundFile(file.string(),
                                         platform::STGM_READWRITE | platform::STGM_TRANSACTED |
                                             platform::STGM_SHARE_EXCLUSIVE,
                                         &root),
              platform::S_OK);
    std::shared_ptr<platform::CompoundStream> contents;
    ASSERT_EQ(
        root->OpenStream("Contents", platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &contents),
        platform::S_OK);
    std::string bytes(contents->GetLength(), '\0');
    contents->Read(bytes.data(), bytes.size());
    // The bytes looked for are the length 1, the character "0" and the version word 5. The literal
    // is split because "\x010" would be read as a single escape; the length 2 is given along with
    // it.
    const std::string mark = std::string("\x01"
                                         "0",
                                         2) +
                             U32(5);
    const std::size_t at = bytes.find(mark);
    ASSERT_NE(at, std::string::npos);
    // Position at + 2 steps over the length byte and the name. The new word is as long as the old
    // one, so nothing after it moves.
    bytes.replace(at + 2, 4, U32(6));
    contents->Seek(0);
    contents->Write(bytes.data(), bytes.size());
    // The stream goes before the commit and the storage after it, so the file is free when the
    // project is opened.
    contents.reset();
    ASSERT_EQ(root->Commit(), platform::S_OK);
    root.reset();

    CMainDoc* other = NewProject();
    // The document that is to fail is kept apart from the fixture's list and is not entered as the
    // open project, so that the last check can show the other project still in its place.
    auto failed = std::make_unique<CMainDoc>();
    failed->m_bAutoDelete = false;
    EXPECT_FALSE(failed->OnOpenDocument(file.string()));
    EXPECT_EQ(failed->GetProjectRoot(), nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("Unexpected file format"), std::string::npos);
    EXPECT_EQ(GetMainApp().m_pOpenProject, other);
}

TEST_F(InstrumentDocTest, AParameterStoredAsAnotherParametersValueFailsTheOpen)
{
    // A total of a sub-kind without a value class that holds a parameter: the open says the file is
    // damaged (and frees what it read once).
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* doc = new CTotalDoc(3, collection, "Totals");
    // The value is set through the plain AddParam, since the typed adders would not take a
    // parameter as a value. The save writes it without complaint, and the open has to refuse it.
    doc->GetInstrumentData()
        ->AddParam(CParamDef(12), CParamDesc::pkTotal, 0)
        ->SetData(std::make_unique<CParamDesc>(CParamDef(13), CParamDesc::pkTotal, 0, nullptr));
    const fs::path file = m_dir / "survey.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string()));
    CloseProjects();

    CMainDoc* other = NewProject();
    auto failed = std::make_unique<CMainDoc>();
    failed->m_bAutoDelete = false;
    EXPECT_FALSE(failed->OnOpenDocument(file.string()));
    EXPECT_EQ(failed->GetProjectRoot(), nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("Unexpected file format"), std::string::npos);
    EXPECT_EQ(GetMainApp().m_pOpenProject, other);
}

TEST_F(InstrumentDocTest, WallClockTimesSurviveOpeningUnderAnotherZone)
{
    // Changes the time zone of the whole process and puts it back when the test body ends, also
    // when an assertion leaves it early.
    struct ZoneScope {
        std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
        void Set(const char* zone)
        {
            setenv("TZ", zone, 1);
            // The C library keeps the zone it has worked out, so tzset is needed for the new value
            // of TZ to take effect.
            tzset();
        }
        ~ZoneScope() { Set(saved.c_str()); }
    } zone;
    // In this notation the sign counts westwards: CET-1 is one hour ahead of UTC and EST5 five
    // hours behind. If the start were kept as a point in time, 22:00 would come back as 16:00.
    zone.Set("CET-1");
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    FillProfile(*profile->GetInstrumentData());
    const fs::path file = m_dir / "zone.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string()));
    CloseProjects();

    zone.Set("EST5");
    CMainDoc* reopened = OpenProject(file);
    auto* loaded = FindNode<CProfileDoc>(reopened->GetProjectRoot());
    ASSERT_NE(loaded, nullptr);
    CDateTime* start = nullptr;
    ASSERT_NE(loaded->GetInstrumentData()->GetTotalDateTime(CParamDef(2), start), nullptr);
    EXPECT_EQ(start->GetTime().GetHour(), 22);
    EXPECT_EQ(start->GetTime().GetDay(), 1);
    CloseProjects();
}

TEST_F(InstrumentDocTest, PrintItemsFollowTheDataAndTheFocusedView)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* header = new CMeasurementInfo;
    collection->SetMeasurementInfo(header);
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    profile->SetMeasurementInfo(header);
    FillProfile(*profile->GetInstrumentData());

    std::vector<CPrintItem*> items;
    // The header's item goes into the list first, which is why the loop below starts at 1.
    collection->AddPrintItems(items); // the header's item: shown by the collection
    // Stands in for asking a window which pane has the focus; 1 is the answer for the spectrum
    // pane. The hook is static and is cleared as soon as the items are made.
    CInstrumentDoc::s_focusedViewKind = [](CInstrumentDoc&) { return 1; };
    profile->AddPrintItems(items);
    CInstrumentDoc::s_focusedViewKind = nullptr;
    std::vector<std::string> titles;
    std::vector<bool> selected;
    for (std::size_t i = 1; i < items.size(); ++i) {
        titles.push_back(items[i]->GetCaption());
        selected.push_back(items[i]->IsSelected());
    }
    // The level distribution is stored whole (percentile -1.0): the frame has its statistics pane. The
    // spectrum without a band (-327, as the converters store spectra) has its spectrum pane too, and
    // with the spectrum pane focused its item is the one selected.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Night Profile", "Night Text", "Night Spectrum", "Night Statistic"}));
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, false}));
    // The items belong to the caller, so they are deleted here; the list still holds the old
    // pointers until it is cleared below.
    for (CPrintItem* item : items)
        delete item;

    // A whole spectrum (band -100) has its pane, and its item; with the spectrum pane focused it is the
    // one selected.
    auto whole = std::make_unique<CSpectrum>(3, 10);
    for (int i = 0; i < 5; ++i)
        whole->SetAt(i, 50.0 + i);
    // The measurement now has two spectra, with bands -327 and -100, and still a single spectrum
    // item is expected.
    profile->GetInstrumentData()->AddData(CParamDef(15, 2, 1, 3, -100), CParamDesc::pkTotal,
                                          CParamDesc::pskSpectrum, std::move(whole));
    items.clear();
    CInstrumentDoc::s_focusedViewKind = [](CInstrumentDoc&) { return 1; };
    profile->AddPrintItems(items);
    CInstrumentDoc::s_focusedViewKind = nullptr;
    titles.clear();
    selected.clear();
    // This time the collection has not put its item in front, so view items are picked by their
    // type and not by their place in the list.
    for (CPrintItem* item : items)
        if (auto* view = dynamic_cast<CPrintViewItem*>(item)) { // the header's item aside
            titles.push_back(view->GetCaption());
            selected.push_back(item->IsSelected());
        }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Night Profile", "Night Text", "Night Spectrum", "Night Statistic"}));
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, false}));
    for (CPrintItem* item : items)
        delete item;
}

TEST_F(InstrumentDocTest, MarkerMenusListTheTypesInUseAndThoseMeetingARange)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    CInstrumentData& data = *profile->GetInstrumentData();
    // Three marker types are set up: 4 with a marker at 10 to 20, 5 without markers and not in
    // use, and 13 with a marker at 30 to 40.
    auto used = std::make_unique<CMarkerList>();
    used->GetSettings().SetName("Trucks");
    used->Insert(CRange(10, 20));
    data.SetMarkerList(4, std::move(used));
    auto unused = std::make_unique<CMarkerList>();
    unused->GetSettings().SetName("Birds");
    unused->SetInUse(false);
    data.SetMarkerList(5, std::move(unused));
    auto sound = std::make_unique<CMarkerList>();
    sound->GetSettings().SetName("Sound");
    sound->Insert(CRange(30, 40));
    data.SetMarkerList(13, std::move(sound));

    std::vector<CMenuItemEntry> menu;
    profile->AppendMarkerMenu(menu, false);
    // Types 4 and 13 are listed and 5 is left out; the third entry makes a new marker. The
    // commands are 33080 plus the type: 33084 and 33093.
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].command, 33084u);
    EXPECT_EQ(menu[1].command, 33093u);
    EXPECT_EQ(menu[2].text, "New Marker");
    menu.clear();
    profile->AppendMarkerMenu(menu, true);
    EXPECT_EQ(menu.size(), 2u);
    menu.clear();
    // The range touches the first marker at its end, 20, and overlaps the other from 30 to 35; a
    // shared end point counts as meeting. Here the commands are 33091 plus the type: 33095 and
    // 33104.
    profile->AppendRangeMarkerMenu(menu, CRange(20, 35));
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].command, 33095u);
    EXPECT_EQ(menu[1].command, 33104u);
    menu.clear();
    // The range 0 to 29 covers the marker of type 4 but ends before the one of type 13, and the
    // menu stays empty: markers of other types do not count here.
    profile->AppendSoundMarkerMenu(menu, CRange(0, 29));
    EXPECT_TRUE(menu.empty());
}

TEST_F(InstrumentDocTest, ScalingGoesToTheSiblingsAndAsDefaultToNewDocuments)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* first = new CProfileDoc(1, collection, "Night", 136, 136);
    auto* second = new CTotalDoc(3, collection, "Totals");
    EXPECT_EQ(first->GetShowDataAs(), 2);
    // The arguments are the scaling, the dB setting, the unit and the way data are shown, in that
    // order, as the getters below read them back.
    first->SetScaling(1, 1, 3, 0);
    // With true the values also become the defaults, so the document made later starts with them,
    // although nothing was applied to it.
    first->ApplyScaling(true);
    EXPECT_EQ(second->GetUnit(), 3);
    EXPECT_EQ(second->GetShowDataAs(), 0);
    auto* third = new CTotalDoc(3, collection, "Later");
    EXPECT_EQ(third->GetScaling(), 1);
    EXPECT_EQ(third->GetDBEng(), 1);
    EXPECT_EQ(third->GetUnit(), 3);
    first->SetScaling(0, 0, 0, 2);
    first->ApplyScaling(true); // leaves the user's defaults as they were before the test
}

TEST_F(InstrumentDocTest, AnImportRunReadsTheScalingDefaultsOnceAndTheNextRunSeesAChange)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    CMainApp& app = GetMainApp();
    {
        // The object has a name because an unnamed one would end with its own statement; the run
        // lasts until the closing brace.
        const CInstrumentDoc::SettingsReadOnce run;
        auto* before = new CTotalDoc(3, collection, "Record 1");
        EXPECT_EQ(before->GetUnit(), 0);
        // Written behind the run's back: the run's documents keep what it read.
        app.WriteProfileInt("ScalingDoc", "Unit", 5, false, true);
        auto* during = new CTotalDoc(3, collection, "Record 2");
        EXPECT_EQ(during->GetUnit(), 0);
        // Stored as the defaults by a document: the run's later documents take them.
        during->SetScaling(1, 0, 3, 2);
        // Applying goes through the documents' own code, which renews what the run has read as
        // well as the stored defaults. The direct write above changes the stored value alone.
        during->ApplyScaling(true);
        auto* after = new CTotalDoc(3, collection, "Record 3");
        EXPECT_EQ(after->GetScaling(), 1);
        EXPECT_EQ(after->GetUnit(), 3);
        // The run ends right after this write, so the 4 is first seen by the document made
        // outside. The scaling of 1 stored during the run is still there then.
        app.WriteProfileInt("ScalingDoc", "Unit", 4, false, true);
    }
    auto* next = new CTotalDoc(3, collection, "Next import");
    EXPECT_EQ(next->GetScaling(), 1);
    EXPECT_EQ(next->GetUnit(), 4);
    next->SetScaling(0, 0, 0, 2);
    next->ApplyScaling(true); // leaves the user's defaults as they were before the test
}

TEST_F(InstrumentDocTest, CopyPutsTheDataOnTheClipboardAndCutAlsoDeletesWhatMayGo)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* profile = new CProfileDoc(1, collection, "Night", 136, 136);
    // The number of samples, 50, is what later makes the selected range run from 0 to 49.
    profile->GetInstrumentData()->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(50.0));
    auto* total = new CTotalDoc(3, collection, "Totals");
    std::vector<std::unique_ptr<CTreeDataObject>> clipboard;
    // The hook takes over the data objects and keeps them, in place of the system clipboard. It
    // captures a local list and is therefore cleared after the last command.
    CInstrumentDoc::s_setClipboard = [&](std::unique_ptr<CTreeDataObject> data) {
        clipboard.push_back(std::move(data));
    };
    profile->OnCmdMsg(CInstrumentDoc::ID_EDIT_COPY, platform::CN_COMMAND, nullptr);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_TRUE(clipboard[0]->HasFormat(CInstrumentData::kClipboardFormat));
    EXPECT_TRUE(clipboard[0]->HasFormat(CTreeManager::kClipboardFormat));
    auto text = clipboard[0]->GetData("CF_TEXT");
    ASSERT_TRUE(text);
    // The length 6 takes in the zero that ends the text: five letters and the terminator, as the
    // text format holds them.
    EXPECT_EQ(std::string(text->begin(), text->end()), std::string("Night", 6));

    // Cutting asks before it deletes, so the answer has to be waiting before the command is sent.
    m_prompts.AnswerMessage(platform::IDYES);
    total->OnCmdMsg(CInstrumentDoc::ID_EDIT_CUT, platform::CN_COMMAND, nullptr);
    CInstrumentDoc::s_setClipboard = nullptr;
    EXPECT_EQ(clipboard.size(), 2u);
    EXPECT_EQ(collection->GetFirstChild(), profile);
    EXPECT_EQ(profile->GetNextSibling(), nullptr);

    // Dragging a profile selects the whole measurement as its range.
    EXPECT_EQ(profile->CanDrag(), 1);
    EXPECT_EQ(profile->GetRange().start, 0);
    EXPECT_EQ(profile->GetRange().end, 49);
}

// A measurement whose values wait in a stream that is out of reach cannot be kept: the measurement says
// why its data could not be written, and the save stops before the file is replaced and says so,
// naming the file and the measurement.
TEST_F(InstrumentDocTest, ASaveThatCannotKeepAMeasurementSaysSoAndReplacesNothing)
{
    CMainDoc* project = NewProject();
    CZRViewCollection* collection = AddCollection(project, "Harbour");
    auto* profile = new CProfileDoc(1, collection, "Night profile", 136, 136);
    FillProfile(*profile->GetInstrumentData());
    const fs::path file = m_dir / "survey.phn";
    ASSERT_TRUE(project->OnSaveDocument(file.string())) << ::testing::PrintToString(Messages());
    // The bytes after a save that succeeded are the measure for the end of the test, where the
    // file must be unchanged.
    const std::string before = testenv::ReadFileBytes(file);
    for (const auto& param : profile->GetInstrumentData()->GetParams())
        if (param->GetKind() == CParamDesc::pkHistory) {
            // Takes the values away and names a stream that does not exist, as if the history had
            // not been read in yet. The next save must then fetch the values, and fails.
            param->SetData(nullptr);
            param->SetStreamName("levels");
        }
    profile->SetModifiedFlag();

    const fs::path other = m_dir / "other.phn";
    // Both ways of saving are tried: over the existing file and under a new name, where the
    // message has to say that no file was written.
    for (const fs::path& target : {file, other}) {
        SCOPED_TRACE(target.string());
        const std::size_t shown = Messages().size();
        EXPECT_FALSE(project->OnSaveDocument(target.string()));
        // Two messages are expected for each attempt: first the measurement's own, then the one
        // about the whole save.
        ASSERT_EQ(Messages().size(), shown + 2);
        const std::string own = Messages()[shown];
        EXPECT_EQ(own.find("The measurement could not be written: the values of "), 0u) << own;
        EXPECT_NE(own.find("\"levels\" cannot be read"), std::string::npos) << own;
        const std::string text = Messages().back();
        // A position of 0 means that the text begins with this wording; the rest is left open, as
        // the parameter's name follows.
        EXPECT_EQ(text.find(target.string() +
                            (target == file ? " was not saved, and the file is as it was before: "
                                            : " was not saved, and no file was written: ") +
                            "the measurement \"Night profile\" cannot be saved: the values of "),
                  0u)
            << text;
        EXPECT_NE(text.find("\"levels\" cannot be read"), std::string::npos) << text;
        // A failed save must not count as saved, or closing the project could lose the changes
        // without asking.
        EXPECT_TRUE(project->IsModified());
    }
    EXPECT_EQ(testenv::ReadFileBytes(file), before);
    EXPECT_FALSE(fs::exists(other));
}

// A damaged project whose measurement has no storage of its own is given one when it is saved, and the
// record names it: the saved copy opens again and holds the same contents (a second save writes them
// unchanged).
TEST_F(InstrumentDocTest, AProjectOpenedFromADamagedFileSavesACopyThatOpensAgain)
{
    // Opening a project sets the process-wide archive time offset from its own; it goes back afterwards.
    struct OffsetScope {
        std::int32_t saved = CZRTime::GetArchiveTimeOffset();
        ~OffsetScope() { CZRTime::SetArchiveTimeOffset(saved); }
    } offset;
    const fs::path damaged = m_dir / "damaged.phn";
    fs::copy_file(testenv::SourcePath("tests/fuzz/corpus/project/crash-saved-does-not-reopen"), damaged);
    // The copy takes over the permissions of its source, which may be read-only, and the project
    // has to be able to write it.
    fs::permissions(damaged, fs::perms::owner_read | fs::perms::owner_write);
    CMainDoc* opened = OpenProject(damaged);
    ASSERT_NE(opened->GetProjectRoot(), nullptr);
    const fs::path saved = m_dir / "saved.phn";
    // From here there are two lines to follow: the opened project is saved twice, as "saved" and
    // "held", and "saved" is then opened and written again as "resaved". The contents of "held"
    // and "resaved" must agree.
    ASSERT_TRUE(opened->OnSaveDocument(saved.string())) << ::testing::PrintToString(Messages());
    // What the project holds after its save (marker maps brought up to the current types, as reading
    // does) is what reopening the saved file gives.
    const fs::path held = m_dir / "held.phn";
    ASSERT_TRUE(opened->OnSaveDocument(held.string())) << ::testing::PrintToString(Messages());
    CloseProjects();

    CMainDoc* again = OpenProject(saved);
    ASSERT_NE(again->GetProjectRoot(), nullptr);
    auto* total = FindNode<CTotalDoc>(again->GetProjectRoot());
    ASSERT_NE(total, nullptr);
    // The storage name that the save gave to the measurement must have reached its record, or the
    // reopened node would have none.
    EXPECT_FALSE(total->GetStorageName().empty());
    const fs::path resaved = m_dir / "resaved.phn";
    ASSERT_TRUE(again->OnSaveDocument(resaved.string())) << ::testing::PrintToString(Messages());
    CloseProjects();
    std::shared_ptr<platform::CompoundStorage> first, second;
    ASSERT_EQ(platform::OpenCompoundFile(held.string(), platform::STGM_READ, &first), platform::S_OK);
    ASSERT_EQ(platform::OpenCompoundFile(resaved.string(), platform::STGM_READ, &second), platform::S_OK);
    // The comparison is limited to the stream "Contents", which holds the project's records, and
    // does not take in the rest of the file.
    auto contents = [](platform::CompoundStorage& root) {
        std::shared_ptr<platform::CompoundStream> stream;
        root.OpenStream("Contents", platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream);
        std::string bytes(stream ? stream->GetLength() : 0, '\0');
        if (stream)
            stream->Read(bytes.data(), bytes.size());
        return bytes;
    };
    EXPECT_EQ(contents(*first), contents(*second));
    // No message may have been shown in the whole test, not even when the damaged file was opened.
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}
