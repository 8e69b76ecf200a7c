// The grid library's start-up, its texts, version flags, feature installers, the grids that share
// objects and termination, headless.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/window_classes.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Kept apart from the objects it counts, because their destructors write to it. It has to outlive
// them: as a fixture member it still exists when TearDown ends the library.
struct Counts {
    int factories = 0, libraryFeatures = 0, dateTimeReads = 0, deleted = 0;
};

// Counts its own destruction, not its creation, so the tests can tell when the library lets go of
// a factory.
class Factory : public CGXControlFactory {
public:
    explicit Factory(Counts& counts) : m_counts(counts) {}
    ~Factory() override { ++m_counts.factories; }
    CGXControl* CreateControl(unsigned, CGXGridCore*) override { return nullptr; }
    void InitializeLibraryFeatures() override
    {
        ++m_counts.libraryFeatures;
        // The base call does the real installing; without it the serialisation fields checked
        // after start-up would stay null.
        CGXControlFactory::InitializeLibraryFeatures();
    }
    Counts& m_counts;
};

// Counts how often settings are read and how often an instance is deleted; the tag tells two
// instances apart.
class DateTime : public CGXAbstractDateTimeImp {
public:
    DateTime(Counts& counts, int tag) : m_counts(counts), m_tag(tag) {}
    ~DateTime() override { ++m_counts.deleted; }
    void UpdateSettings() override { ++m_counts.dateTimeReads; }
    Counts& m_counts;
    int m_tag;
};

class LibraryState : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        state = GXGetLibraryState();
    }
    void TearDown() override
    {
        // Cleared first: the start-up test's hook captures a local vector by reference, and a
        // later registration through it would write to a vector that is gone.
        GXClipboardFormatHook() = nullptr;
        state->Terminate();
        grid_test::PinGridEnvironment();
    }
    CGXLibraryState* state = nullptr;
    Counts counts;
};

} // namespace

TEST_F(LibraryState, StartUpRegistersTheFormatTextsClassesAndFeatures)
{
    std::vector<std::string> formats;
    // Set before start-up, which is when the format is registered. The returned 0xC123 must turn
    // up as the library's format id.
    GXClipboardFormatHook() = [&](const std::string& name) {
        formats.push_back(name);
        return 0xC123u;
    };
    state->Terminate();
    // Installed ahead of start-up, so the library's own date installer finds the field filled and
    // leaves it, and the reading of the settings reaches this counted object.
    auto* dateTime = new DateTime(counts, 1);
    ASSERT_TRUE(state->InstallFeature(state->m_pDateTimeImp, [&] { return dateTime; }));

    GXInitLibrary(std::make_unique<Factory>(counts));
    EXPECT_EQ(formats, std::vector<std::string>{"Grid Styles 00400000"});
    EXPECT_EQ(state->m_nStyleClipboardFormat, 0xC123u);
    EXPECT_EQ(state->m_sStyleClipboardFormatName, "Grid Styles 00400000");
    EXPECT_EQ(counts.libraryFeatures, 1);
    EXPECT_NE(state->m_pStyleSerializeImp, nullptr);
    EXPECT_NE(state->m_pGridDocSerializeImp, nullptr);
    EXPECT_EQ(counts.dateTimeReads, 1) << "the locale's dates read at start-up";
    EXPECT_TRUE(state->m_bInitDone);

    struct Text {
        std::size_t field;
        const char* text;
    };
    for (Text t :
         {Text{1, "Redoing %1 ..."}, Text{4, "Storing cells ...."}, Text{13, "Copying text format ..."},
          Text{16, "Clear Cells"}, Text{25, "Freeze Rows"}, Text{26, "Freeze Columns"}, Text{30, "Move"}})
        EXPECT_EQ(state->m_sLibraryTexts[t.field - 1], t.text) << "field " << t.field;
    EXPECT_EQ(state->m_sLongOperationTexts[0], "Do you want to abort the operation?");
    EXPECT_EQ(state->m_sLongOperationTexts[3], "Press ESC to cancel");

    for (const char* name : {"CGXGridWnd", "CGXTabBeam", "CGXTabWnd", "GXEDIT", "GXLISTBOX", "GXCOMBOBOX",
                             "GXWND", "GXNDBLCLKSWND", "GxMdiFrame"})
        EXPECT_TRUE(platform::IsWindowClassRegistered(name)) << name;
    EXPECT_TRUE(platform::IsWindowClassRegistered(state->m_sPopupWndClass));

    // A second start-up replaces the factory and finds everything registered.
    const std::size_t classes = platform::WindowClasses().size();
    GXInitLibrary(std::make_unique<Factory>(counts));
    EXPECT_EQ(counts.factories, 1) << "the first factory deleted";
    EXPECT_EQ(platform::WindowClasses().size(), classes);
    EXPECT_EQ(state->m_pDateTimeImp, dateTime);

    GXTerminate();
    // Two in all: the first factory went when it was replaced, the second goes now.
    EXPECT_EQ(counts.factories, 2);
    EXPECT_EQ(counts.deleted, 1) << "installed features go with the auto-delete list";
    EXPECT_EQ(state->m_pDateTimeImp, nullptr);
    EXPECT_FALSE(platform::IsWindowClassRegistered("CGXGridWnd"));
    // Spelled out because the state's copy of the name is emptied by the termination, as the next
    // check shows.
    EXPECT_FALSE(platform::IsWindowClassRegistered("GXPopupWnd:00400000:800"));
    EXPECT_TRUE(state->m_sPopupWndClass.empty());
    EXPECT_FALSE(state->m_bInitDone);
    GXTerminate(); // nothing left to end
}

TEST_F(LibraryState, InstallersFillOnlyEmptyFieldsAndTheFirstStays)
{
    auto* first = new DateTime(counts, 1);
    EXPECT_TRUE(state->InstallFeature(state->m_pDateTimeImp, [&] { return first; }));
    bool secondMade = false;
    // The object is made by a callback that runs only when the field is empty, so a refused
    // installation leaves no spare object to delete.
    EXPECT_FALSE(state->InstallFeature(state->m_pDateTimeImp, [&]() -> CGXAbstractDateTimeImp* {
        secondMade = true;
        return new DateTime(counts, 2);
    }));
    EXPECT_FALSE(secondMade) << "a filled field makes nothing";
    EXPECT_EQ(static_cast<DateTime*>(state->m_pDateTimeImp)->m_tag, 1);
    // Newest first is the order that lets a reader recover the sequence of installation by walking
    // the list backwards.
    EXPECT_EQ(state->m_autoDeleteList.front(), first) << "added at the head";
    GXUpdateDateTimeSettings();
    EXPECT_EQ(counts.dateTimeReads, 1);

    state->Terminate();
    EXPECT_EQ(counts.deleted, 1);
    GXUpdateDateTimeSettings(); // none installed: nothing
    EXPECT_EQ(counts.dateTimeReads, 1);
}

TEST_F(LibraryState, VersionFlags)
{
    // The lowest byte is the major version and the next the minor; the word swaps them, so
    // 0x80000A03 gives 0x030A. The top bit marks a system that is not NT, and together with major
    // version 3 it means Win32s.
    struct Case {
        std::uint32_t version;
        std::uint16_t word;
        bool notNT, win4, win32s;
    };
    for (Case c :
         {Case{0x80000004u, 0x0400, true, true, false}, Case{0x80000A03u, 0x030A, true, false, true},
          Case{0x00000004u, 0x0400, false, true, false}, Case{0x00003303u, 0x0333, false, false, false}}) {
        state->SetVersion(c.version);
        EXPECT_EQ(state->m_wVersion, c.word) << std::hex << c.version;
        EXPECT_EQ(state->m_bNotNT, c.notNT) << std::hex << c.version;
        EXPECT_EQ(state->m_bWin4, c.win4) << std::hex << c.version;
        EXPECT_EQ(state->m_bWin31, !c.win4) << std::hex << c.version;
        EXPECT_EQ(state->m_bWin32s, c.win32s) << std::hex << c.version;
    }
    // The version has to be set before the colours are updated, since the border width follows
    // from it: 1 after version 3.10, 2 after 4.0.
    state->SetVersion(0x80000A03u);
    state->UpdateSysColors();
    EXPECT_EQ(state->m_nBorderX, 1);
    state->SetVersion(0x00000004u);
    state->UpdateSysColors();
    EXPECT_EQ(state->m_nBorderX, 2);
}

TEST_F(LibraryState, GridsSharingAnObject)
{
    CGXGridCore a, b;
    CGXStylesMap map;
    // An object is known by its address alone, so a plain int serves as the second shared object.
    int param = 0;
    EXPECT_EQ(map.GetFirstGrid(), nullptr);
    state->AttachGrid(&map, &a);
    state->AttachGrid(&map, &b);
    // Attaching the same grid again does not move it behind b: the first grid is still a.
    state->AttachGrid(&map, &a);
    state->AttachGrid(&param, &b);
    EXPECT_EQ(map.GetFirstGrid(), &a);
    EXPECT_EQ(state->GetFirstGrid(&param), &b);
    // Detaching names only the grid, not the object. Taking out b below therefore empties the
    // lists of both the map and the int.
    state->DetachGrid(&a);
    EXPECT_EQ(map.GetFirstGrid(), &b);
    state->DetachGrid(&b);
    EXPECT_EQ(map.GetFirstGrid(), nullptr);
    EXPECT_TRUE(state->m_gridsOfObject.empty()) << "emptied lists go";

    state->AddFrameClass("CGXTabWnd");
    state->AddFrameClass("CGXTabWnd");
    EXPECT_EQ(state->m_frameClasses.size(), 1u);
    EXPECT_TRUE(state->IsFrameClass("CGXTabWnd"));
    // The list belongs to the global state, so the name added here is taken out again.
    state->m_frameClasses.clear();
}

// The styles map names the cell controls' own attributes and the ellipsis type; the embedded-object
// cell's record and viewer id are read from styles without being offered by name.
TEST(LibraryUserAttributes, TheObjectCellsAttributesAreNotRegistered)
{
    CGXStylesMap map;
    map.RegisterDefaultUserAttributes();
    for (unsigned id :
         {51013u, 51014u, 51019u, 51057u, 51023u, 51025u, 51028u, 51034u, 51045u, 51022u, 52792u})
        EXPECT_EQ(map.m_userAttributes.count(static_cast<std::uint16_t>(id)), 1u) << id;
    for (unsigned id : {52794u, 52801u})
        EXPECT_EQ(map.m_userAttributes.count(static_cast<std::uint16_t>(id)), 0u) << id;
}
