// Drops on the tree's nodes: a node of this process dragged as data, data rendered by another
// process, and the scroll timing of a drag inside the tree window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/tree_data_object.h"
#include "project/tree_drag.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"
#include "tests/support/project_in_memory.h"
#include "tests/support/test_env.h"
#include "values/number.h"

namespace {

// Drops are tried by calling the tree manager's DragOver and Drop directly with a data object and
// the fixture's m_bucket as target, and the outcome is read from the collections that then hang
// under it. The drop tests share a fixture that keeps scripted prompts in place for as long as the
// project lives. The scroll tests need no project: they hand made-up tick counts and client points
// to CDragScrollClock and DragScrollZone, so no real time passes. Scroll settings come through a
// reader set by a free function, which the test that sets it must take out again.
class TreeDropTest : public ProjectInMemoryTest {
protected:
    void SetUp() override
    {
        // The script is in place before the base fixture sets up, so a message raised during that
        // setup already meets it.
        platform::SetCurrentPrompts(&m_prompts);
        ProjectInMemoryTest::SetUp();
    }
    void TearDown() override
    {
        // The base is torn down while the prompts are still current; m_prompts itself dies after
        // TearDown, so the pointer to it is cleared last.
        ProjectInMemoryTest::TearDown();
        platform::SetCurrentPrompts(nullptr);
    }
    std::vector<CTreeItem*> Collections() const
    {
        std::vector<CTreeItem*> out;
        // Siblings come in tree order, so a collection made by a drop follows those already there:
        // with "Site" in place the new one has index 1.
        for (CTreeItem* c = m_bucket->GetFirstChild(); c; c = c->GetNextSibling())
            out.push_back(c);
        return out;
    }

    platform::ScriptedPrompts m_prompts;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which the caller's checks on emptiness
    // and block size turn into a failure.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(TreeDropTest, AMeasurementOfThisProcessDroppedOnMeasurementsBecomesANewCollection)
{
    auto* site = new CZRViewCollection(m_bucket, "Site", 307, 307);
    auto* doc = new CProfileDoc(1, site, "Night", 136, 136);
    doc->GetInstrumentData()->AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(61.5));
    std::unique_ptr<CTreeDataObject> data;
    // Asserted, not just expected, because the data object is dereferenced from here on.
    ASSERT_EQ(doc->GetDataSource(&data), 1);
    CTreeManager& manager = *m_project->GetTreeManager();
    ASSERT_EQ(manager.NodeFromDataObject(*data), doc); // the block names the live node

    // MEASUREMENTS does not take the node, but its data: the drop follows the drag-over.
    EXPECT_EQ(manager.DragOver(m_bucket, *data, 0), DROPEFFECT_COPY);
    EXPECT_EQ(manager.Drop(m_bucket, *data, DROPEFFECT_COPY), 1);
    std::vector<CTreeItem*> collections = Collections();
    ASSERT_EQ(collections.size(), 2u);
    auto* pasted = dynamic_cast<CInstrumentDoc*>(collections[1]->GetFirstChild());
    ASSERT_NE(pasted, nullptr);
    // The drop copies: the pasted node is another object, and the dragged one stays in its
    // collection.
    EXPECT_NE(pasted, doc);
    CNumber* number = nullptr;
    ASSERT_TRUE(pasted->GetInstrumentData()->GetTotalNumber(CParamDef(15, 2, 1), number));
    EXPECT_EQ(number->m_value, 61.5);
    // Equal rendered bytes cover everything the data render, beyond the one total looked up above.
    EXPECT_EQ(pasted->GetInstrumentData()->RenderToBytes(), doc->GetInstrumentData()->RenderToBytes());
}

TEST_F(TreeDropTest, DataRenderedByAnotherProcessMakeANewCollectionWithEqualData)
{
#ifndef PHONARA_SAMPLE_PROJECT
    GTEST_SKIP() << "the sample-project tool was not built";
#else
    testenv::TempDir dir;
    const std::string path = (dir / "drag.bin").string();
    // The tool leaves the data in path and the manager's block in path.block; the single quotes
    // keep a path with blanks one argument for the shell.
    const std::string command = std::string(PHONARA_SAMPLE_PROJECT) + " --clipboard '" + path + "' 50";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> rendered = ReadBytes(path);
    const std::vector<std::uint8_t> block = ReadBytes(path + ".block");
    ASSERT_FALSE(rendered.empty());
    ASSERT_EQ(block.size(), CTreeManager::kClipboardBlockSize);

    CMemoryDataObject data;
    data.SetData(CInstrumentData::kClipboardFormat, rendered);
    data.SetData(CTreeManager::kClipboardFormat, block);
    // Text is offered as well, with its closing zero, yet the new collection is named "Pasted
    // Node" and not "Night".
    data.SetData("CF_TEXT", {'N', 'i', 'g', 'h', 't', 0});
    CTreeManager& manager = *m_project->GetTreeManager();
    // The other copy's block names no node here, whatever node id it carries.
    EXPECT_EQ(manager.NodeFromDataObject(data), nullptr);
    EXPECT_EQ(manager.DragOver(m_bucket, data, MK_CONTROL), DROPEFFECT_COPY);
    EXPECT_EQ(manager.Drop(m_bucket, data, DROPEFFECT_COPY, MK_CONTROL), 1);
    std::vector<CTreeItem*> collections = Collections();
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_EQ(collections[0]->GetName(), "Pasted Node");
    auto* pasted = dynamic_cast<CProfileDoc*>(collections[0]->GetFirstChild());
    ASSERT_NE(pasted, nullptr);
    // A header lists the entries of one table bucket newest first, so data read back render their
    // times in the other order: the paste is compared with the rendered data read back once.
    std::unique_ptr<CInstrumentData> readBack(CInstrumentDoc::CreateDataFromDataObject(data, nullptr));
    ASSERT_NE(readBack, nullptr);
    // Both sides have now been read back once, so the changed order of the times is the same in
    // each.
    EXPECT_EQ(pasted->GetInstrumentData()->RenderToBytes(), readBack->RenderToBytes());

    // Dropped on a collection, which takes neither node nor data, nothing happens.
    EXPECT_EQ(manager.DragOver(collections[0], data, 0), DROPEFFECT_NONE);
    EXPECT_EQ(manager.Drop(collections[0], data, DROPEFFECT_COPY), 0);
    EXPECT_EQ(Collections().size(), 1u);
#endif
}

TEST(TreeDragScroll, ZonesOfAClientPoint)
{
    struct Case {
        int x, y, zone;
    };
    // The window is 200 by 100 with strips of 11. Left is x below 11, so 10 would count and 11 is
    // inside; right starts at 200 - 11 = 189. In the corners left wins over top at (0,0), and top
    // over right at (195,5). Coordinates equal to the width or height are already outside.
    const Case cases[] = {
        {5, 50, kDragZoneLeft},      {0, 0, kDragZoneLeft},       {50, 10, kDragZoneTop},
        {189, 50, kDragZoneRight},   {195, 5, kDragZoneTop},      {50, 95, kDragZoneBottom},
        {50, 50, kDragZoneInside},   {11, 11, kDragZoneInside},   {-1, 50, kDragZoneOutside},
        {200, 50, kDragZoneOutside}, {50, 100, kDragZoneOutside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragScrollZone(c.x, c.y, 200, 100), c.zone) << c.x << "," << c.y;
}

TEST(TreeDragScroll, AnEdgeScrollsAfterTheDelayThenEachInterval)
{
    // A wait must be exceeded, not just reached: 1050 - 1000 is 50 and gives nothing, 1051
    // scrolls. The interval then counts from that scroll, so 1101 is too early and 1102 scrolls.
    CDragScrollClock clock;
    EXPECT_EQ(clock.Tick(kDragZoneLeft, 1000), 0); // entering the strip
    EXPECT_EQ(clock.Tick(kDragZoneLeft, 1050), 0); // not more than 50 ms yet
    EXPECT_EQ(clock.Tick(kDragZoneLeft, 1051), kDragZoneLeft);
    EXPECT_EQ(clock.Tick(kDragZoneLeft, 1101), 0);
    EXPECT_EQ(clock.Tick(kDragZoneLeft, 1102), kDragZoneLeft);
    // Leaving the strips restarts the clock.
    EXPECT_EQ(clock.Tick(kDragZoneInside, 1110), 0);
    EXPECT_EQ(clock.Tick(kDragZoneBottom, 1120), 0);
    // This tick proves the restart: 58 ms have passed since the last scroll at 1102, but just 40
    // since the bottom strip was entered at 1120.
    EXPECT_EQ(clock.Tick(kDragZoneBottom, 1160), 0);
    EXPECT_EQ(clock.Tick(kDragZoneBottom, 1171), kDragZoneBottom);
}

TEST(TreeDragScroll, TheTimesAndTheStripComeFromTheWindowsSection)
{
    EXPECT_EQ(ReadDragScrollSettings().delay, 50);
    std::vector<std::string> asked;
    std::map<std::string, std::string> section;
    // The reader holds references to asked and section, so it must be gone before they are.
    SetDragScrollSettingReader([&](const char* key) -> std::optional<std::string> {
        asked.push_back(key);
        auto it = section.find(key);
        return it == section.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    // Locals are destroyed in reverse order, so this guard, declared after asked and section,
    // removes the reader while both still exist.
    struct Reset {
        ~Reset() { SetDragScrollSettingReader(nullptr); }
    } reset;
    // Missing keys keep the defaults.
    CDragScrollSettings settings = ReadDragScrollSettings();
    // Checked before the second read, which would append the same three keys again.
    EXPECT_EQ(asked, (std::vector<std::string>{"DragScrollDelay", "DragScrollInterval", "DragScrollInset"}));
    EXPECT_EQ(settings.delay, 50);
    EXPECT_EQ(settings.interval, 50);
    EXPECT_EQ(settings.inset, 11);
    // Values are read as far as they have digits.
    section = {{"DragScrollDelay", " 200"}, {"DragScrollInterval", "30ms"}, {"DragScrollInset", "wide"}};
    settings = ReadDragScrollSettings();
    // A leading blank is skipped, and "30ms" stops at the m. "wide" has no digits and gives 0, not
    // the default of 11: a key that is present replaces the default even then.
    EXPECT_EQ(settings.delay, 200);
    EXPECT_EQ(settings.interval, 30);
    EXPECT_EQ(settings.inset, 0);
    // An inset of 0 leaves no strip, so even x = 0 lies inside.
    EXPECT_EQ(DragScrollZone(0, 50, 200, 100, settings.inset), kDragZoneInside);

    // Different delay and interval show which one is in use: the first scroll needs more than 200
    // ms, at 1201, and the next more than 30, at 1232.
    CDragScrollClock clock(settings);
    EXPECT_EQ(clock.Tick(kDragZoneTop, 1000), 0);
    EXPECT_EQ(clock.Tick(kDragZoneTop, 1200), 0);
    EXPECT_EQ(clock.Tick(kDragZoneTop, 1201), kDragZoneTop);
    EXPECT_EQ(clock.Tick(kDragZoneTop, 1231), 0);
    EXPECT_EQ(clock.Tick(kDragZoneTop, 1232), kDragZoneTop);
}

TEST(TreeDragScroll, TheCursorFollowsTheEffect)
{
    // With several effects set, move comes before copy and copy before link.
    EXPECT_EQ(DragCursorIndex(DROPEFFECT_MOVE | DROPEFFECT_COPY), 0);
    EXPECT_EQ(DragCursorIndex(DROPEFFECT_COPY | DROPEFFECT_LINK), 1);
    EXPECT_EQ(DragCursorIndex(DROPEFFECT_LINK), 2);
    EXPECT_EQ(DragCursorIndex(DROPEFFECT_NONE), 3);
}
