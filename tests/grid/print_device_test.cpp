// The printer selection a grid carries: copies and comparisons of its two blocks, its archive and
// the defaults and printer context it asks the printing system for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_print_device.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_print_device_imp.h"
#include "platform/exceptions.h"
#include "platform/print_info.h"
#include "tests/app/recording_context.h"
#include "tests/grid/grid_test_util.h"

using grid_test::Bytes;

namespace {

// A block is the raw bytes of the string and has no terminator. A literal arrives through
// std::string's constructor from a C string, so it ends before its first NUL: Block("abc") is 3
// bytes long.
std::vector<std::uint8_t> Block(const std::string& s)
{
    return {s.begin(), s.end()};
}

// The hooks and the installed print device belong to the whole process, so the fixture clears the
// hooks both before and after a test. Tests put lambdas there that capture their own locals by
// reference; one left behind would refer to variables that no longer exist.
class PrintDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        GXInstallPrintDevice();
        GXGetPrintDeviceHooks() = {};
    }
    void TearDown() override { GXGetPrintDeviceHooks() = {}; }

    static std::string Store(CGXPrintDevice& d)
    {
        return grid_test::Store([&](platform::Archive& ar) { d.Serialize(ar); });
    }
    static void Load(const std::string& bytes, CGXPrintDevice& d)
    {
        grid_test::Load(bytes, [&](platform::Archive& ar) { d.Serialize(ar); });
    }
};

} // namespace

// One block pair goes in as raw bytes, as handles and by copy construction, and each way is
// checked against the same originals, so an error in one path can't hide behind a matching one in
// another.
TEST_F(PrintDevice, BlocksAreCopiedAndCompared)
{
    const auto names = Block("drv\0dev\0out"), mode = Block("MODE-1");
    CGXPrintDevice a;
    a.CreateFromBytes(names.data(), names.size(), mode.data(), mode.size());
    CGXPrintDevice b(a);
    EXPECT_TRUE(b.CompareWithBytes(names.data(), names.size(), mode.data(), mode.size()));
    EXPECT_TRUE(b.CompareWithHandles(a.m_devNames, a.m_devMode));
    b = b; // to itself: nothing
    EXPECT_TRUE(b.CompareWithHandles(a.m_devNames, a.m_devMode));

    // Two devices with the same settings but no names compare equal; with names never equal one
    // without.
    CGXPrintDevice modeOnly, modeOnly2;
    // Null data with length 0 stands for an absent names block; the line below says the same
    // through handles with std::nullopt.
    modeOnly.CreateFromBytes(nullptr, 0, mode.data(), mode.size());
    modeOnly2.CreateFromHandles(std::nullopt, modeOnly.m_devMode);
    EXPECT_TRUE(modeOnly.CompareWithHandles(modeOnly2.m_devNames, modeOnly2.m_devMode));
    EXPECT_FALSE(a.CompareWithHandles(modeOnly.m_devNames, modeOnly.m_devMode));
    EXPECT_FALSE(modeOnly.CompareWithHandles(a.m_devNames, a.m_devMode));

    GXDeviceBlock n, m;
    // The names block decides here: modeOnly does hold a settings block, yet both results come
    // back empty.
    modeOnly.GetDeviceHandles(n, m);
    EXPECT_FALSE(n);
    EXPECT_FALSE(m) << "no copies without a names block";
    a.GetDeviceHandles(n, m);
    EXPECT_EQ(*n, names);
    std::vector<std::uint8_t> nb, mb;
    a.GetDeviceBytes(nb, mb);
    EXPECT_EQ(mb, mode);
    a.DestroyDevice();
    EXPECT_FALSE(a.m_devNames);
    // After DestroyDevice both blocks are absent, and two null pointers of length 0 match that
    // state.
    EXPECT_TRUE(a.CompareWithBytes(nullptr, 0, nullptr, 0));
}

TEST_F(PrintDevice, ArchiveRoundTripsAndRefusesWhatItCannotHold)
{
    CGXPrintDevice empty;
    const std::string bytes = Store(empty);
    // The layout is a 16-bit version 1, then for each block a 32-bit length followed by its bytes.
    // With no blocks this makes 2 + 4 + 4 = 10 bytes, and a length of 0 loads as an absent block,
    // not as an empty one.
    EXPECT_EQ(bytes, Bytes().u16(1).u32(0).u32(0).get());
    CGXPrintDevice back;
    Load(bytes, back);
    EXPECT_FALSE(back.m_devNames);
    EXPECT_FALSE(back.m_devMode);

    const auto names = Block("abc"), mode = Block("12345");
    CGXPrintDevice full;
    full.CreateFromBytes(names.data(), names.size(), mode.data(), mode.size());
    // This stores 2 + 4 + 3 + 4 + 5 = 18 bytes. The target is the device that was just loaded
    // empty, so loading also has to fill blocks that were absent.
    Load(Store(full), back);
    EXPECT_TRUE(back.CompareWithHandles(full.m_devNames, full.m_devMode));

    // Each entry breaks the layout at a different place. A length larger than the bytes that
    // follow ends in endOfFile: "more names than bytes" announces 10 and supplies 5. The 4 GB
    // lengths must fail the same way.
    struct Case {
        const char* name;
        std::string bytes;
        platform::ArchiveException::Cause cause;
    } cases[] = {
        {"version 2", Bytes().u16(2).u32(0).u32(0).get(), platform::ArchiveException::badSchema},
        {"names of 4 GB", Bytes().u16(1).u32(0xFFFFFFFF).get(), platform::ArchiveException::endOfFile},
        {"settings of 4 GB", Bytes().u16(1).u32(1).u8('x').u32(0xFFFFFFFF).bytes("abc").get(),
         platform::ArchiveException::endOfFile},
        {"more names than bytes", Bytes().u16(1).u32(10).bytes("short").get(), platform::ArchiveException::endOfFile},
        {"cut after the names", Bytes().u16(1).u32(0).get(), platform::ArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        CGXPrintDevice d;
        // The device already holds names, so a load that fails halfway can be told from one that
        // changes nothing: "settings of 4 GB" has read a complete names block "x" before it
        // throws, and "abc" must still be there.
        d.CreateFromBytes(names.data(), names.size(), nullptr, 0);
        try {
            Load(c.bytes, d);
            ADD_FAILURE() << c.name << " was read";
        } catch (const platform::ArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.name;
        }
        EXPECT_TRUE(d.CompareWithBytes(names.data(), names.size(), nullptr, 0)) << c.name << " kept the old blocks";
    }
}

TEST_F(PrintDevice, TravelsWithTheParameterObject)
{
    // The parameter object writes its parts through the installed serialiser, so this has to come
    // before the first Serialize call.
    GXGetLibraryState()->InstallGridDocSerialize();
    CGXGridParam param;
    auto* device = new CGXPrintDevice;
    const auto names = Block("printer");
    device->CreateFromBytes(names.data(), names.size(), nullptr, 0);
    param.SetPrintDevice(device, true);
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { param.Serialize(ar); });
    // The second parameter object starts without the test giving it a device; the one found below
    // was created by loading.
    CGXGridParam back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    ASSERT_NE(back.GetPrintDevice(), nullptr);
    EXPECT_TRUE(back.GetPrintDevice()->CompareWithBytes(names.data(), names.size(), nullptr, 0));
}

TEST_F(PrintDevice, DefaultsAndPrinterContextComeFromThePrintingSystem)
{
    CGXPrintDevice d;
    EXPECT_EQ(d.GetPrinterDC(), nullptr) << "no printing system: no default printer";
    EXPECT_FALSE(d.m_devNames);

    int made = 0;
    // These defaults serve a device that has no blocks of its own. GetPrinterDC fetches them first
    // and then asks for the context, which is why createDC below already sees the name "default".
    GXGetPrintDeviceHooks().getDefaults = [](std::vector<std::uint8_t>& n, std::vector<std::uint8_t>& m) {
        n = Block("default");
        m = Block("M");
        return true;
    };
    GXGetPrintDeviceHooks().createDC = [&](const GXDeviceBlock& n, const GXDeviceBlock&) {
        ++made;
        EXPECT_EQ(*n, Block("default"));
        return std::make_unique<testenv::RecordingContext>();
    };
    platform::DrawingContext* dc = d.GetPrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(d.GetPrinterDC(), dc) << "the context is kept";
    // The reset drops the kept context, so the next request makes another. Of the three requests
    // made with hooks in place, the first and the last reach createDC and the middle one is
    // answered from the device: made is 2.
    d.ResetPrinterDC();
    EXPECT_EQ(d.m_pPrinterDC, nullptr);
    d.GetPrinterDC();
    EXPECT_EQ(made, 2);

    // The dialog's choice replaces the blocks on OK only; the dialog comes under the wait cursor.
    int waiting = 0;
    // The whole hook set is saved because it is global and outlives the test; the fixture resets
    // only the print device hooks.
    const GXLongOperationHooks savedLong = GXGetLongOperationHooks();
    // Counting up and down shows both nesting and balance: 1 while the dialog is open, 0 once each
    // start has met its end.
    GXGetLongOperationHooks().waitCursor = [&](bool on) { waiting += on ? 1 : -1; };
    int waitingAtDialog = 0;
    GXGetPrintDeviceHooks().printDialog = [&](std::vector<std::uint8_t>& n, std::vector<std::uint8_t>& m) {
        waitingAtDialog = waiting;
        n = Block("chosen");
        m.clear();
        return true;
    };
    std::vector<std::uint8_t> appNames;
    // The names are dereferenced without a check, which holds here because GetPrinterDC has
    // already filled the device with the default names.
    GXGetPrintDeviceHooks().setAppPrinter = [&](const GXDeviceBlock& n, const GXDeviceBlock&) { appNames = *n; };
    // The cast relies on GXInstallPrintDevice, called in SetUp, having put an object of this class
    // into the library state.
    auto* imp = static_cast<CGXPrintDeviceImp*>(GXGetLibraryState()->m_pPrintDeviceImp);
    EXPECT_EQ(imp->DoPrintDialog(&d), 1);
    EXPECT_EQ(waitingAtDialog, 1);
    EXPECT_EQ(waiting, 0) << "the cursor is restored";
    GXGetLongOperationHooks() = savedLong;
    EXPECT_EQ(appNames, Block("default")) << "the device's printer was the application's for the dialog";
    EXPECT_EQ(*d.m_devNames, Block("chosen"));
    // The dialog cleared the settings bytes, and an empty result is kept as an absent block, so
    // the former "M" is gone.
    EXPECT_FALSE(d.m_devMode);
    // A refusal answers 0 and leaves the names from the earlier choice in the device.
    GXGetPrintDeviceHooks().printDialog = [](std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) { return false; };
    EXPECT_EQ(imp->DoPrintDialog(&d), 0);
    EXPECT_EQ(*d.m_devNames, Block("chosen"));
    EXPECT_EQ(imp->DoPrintDialog(nullptr), 0);
}

// The print dialog runs under the wait cursor, which ends whether the user chose or cancelled.
TEST_F(PrintDevice, ThePrintDialogRunsUnderTheWaitCursor)
{
    const GXLongOperationHooks saved = GXGetLongOperationHooks();
    std::vector<std::string> events;
    GXGetLongOperationHooks().waitCursor = [&](bool on) { events.push_back(on ? "wait" : "wait ends"); };
    auto* imp = static_cast<CGXPrintDeviceImp*>(GXGetLibraryState()->m_pPrintDeviceImp);
    for (const bool chosen : {true, false}) {
        events.clear();
        // The hook writes a name even when it then reports a cancel, so the answer alone decides
        // between 1 and 0.
        GXGetPrintDeviceHooks().printDialog = [&](std::vector<std::uint8_t>& n, std::vector<std::uint8_t>&) {
            events.push_back("dialog");
            n = Block("chosen");
            return chosen;
        };
        CGXPrintDevice d;
        EXPECT_EQ(imp->DoPrintDialog(&d), chosen ? 1 : 0);
        // Comparing the full list checks order and number together: one start before the dialog,
        // one end after it, also on a cancel.
        EXPECT_EQ(events, (std::vector<std::string>{"wait", "dialog", "wait ends"})) << chosen;
    }
    GXGetLongOperationHooks() = saved;
}

// A view prepares its printout with the device's printer: the device's printer is the application's
// while the view's printer dialog runs under the wait cursor, and a printer chosen there goes into the
// device; an unchanged choice leaves the device as it was, a cancelled one answers 0.
TEST_F(PrintDevice, AViewPreparesItsPrintoutWithTheDevicesPrinter)
{
    const GXLongOperationHooks saved = GXGetLongOperationHooks();
    int waiting = 0;
    GXGetLongOperationHooks().waitCursor = [&](bool on) { waiting += on ? 1 : -1; };
    // These two vectors play the application's own printer selection. setAppPrinter writes them
    // and appPrinter reads them back, so DoPreparePrinting can put the device's printer in, run
    // the view's dialog and see what it left.
    std::vector<std::uint8_t> appNames = Block("app"), appMode = Block("A");
    GXGetPrintDeviceHooks().setAppPrinter = [&](const GXDeviceBlock& n, const GXDeviceBlock& m) {
        appNames = *n;
        // An absent settings block becomes empty bytes, since there is nothing to dereference.
        appMode = m ? *m : std::vector<std::uint8_t>{};
    };
    GXGetPrintDeviceHooks().appPrinter = [&](std::vector<std::uint8_t>& n, std::vector<std::uint8_t>& m) {
        n = appNames;
        m = appMode;
        return true;
    };
    GXGetPrintDeviceHooks().createDC = [](const GXDeviceBlock&, const GXDeviceBlock&) {
        return std::make_unique<testenv::RecordingContext>();
    };
    struct View : platform::PrintClient {
    } view;
    struct Case {
        const char* what;
        const char* chosen; // the printer the view's dialog leaves, or none when cancelled
        int answer;
        const char* held;   // the device's names afterwards
        bool sameContext;   // the device keeps its printer context
    } cases[] = {
        {"another printer", "chosen", 1, "chosen", false},
        {"the same printer", "mine", 1, "mine", true},
        {"cancelled", nullptr, 0, "mine", true},
    };
    auto* imp = static_cast<CGXPrintDeviceImp*>(GXGetLibraryState()->m_pPrintDeviceImp);
    for (const Case& c : cases) {
        CGXPrintDevice d;
        const auto names = Block("mine"), mode = Block("M");
        d.CreateFromBytes(names.data(), names.size(), mode.data(), mode.size());
        // The context is made before preparing, so that its address shows afterwards whether the
        // device kept it.
        platform::DrawingContext* dc = d.GetPrinterDC();
        std::vector<std::uint8_t> appAtDialog;
        int waitingAtDialog = 0;
        platform::PrintInfo info;
        // This stands in for the view's dialog. It records the application's printer and the
        // cursor count at that moment, then changes the selection as a user would. For "another
        // printer" it finds "mine" and leaves "chosen".
        info.prepare = [&](platform::PrintInfo&) {
            appAtDialog = appNames;
            waitingAtDialog = waiting;
            if (c.chosen)
                appNames = Block(c.chosen);
            return c.chosen != nullptr;
        };
        EXPECT_EQ(imp->DoPreparePrinting(view, &d, info), c.answer) << c.what;
        EXPECT_EQ(appAtDialog, names) << c.what;
        EXPECT_EQ(waitingAtDialog, 1) << c.what;
        EXPECT_EQ(waiting, 0) << c.what;
        EXPECT_EQ(*d.m_devNames, Block(c.held)) << c.what;
        // The dialog changes only the names, so the settings that went out as "M" come back as "M"
        // in each case.
        EXPECT_EQ(*d.m_devMode, mode) << c.what;
        // A context belongs to one printer: a new name must not leave the old context in the
        // device, while the same name or a cancel keeps it.
        EXPECT_EQ(d.m_pPrinterDC.get() == dc, c.sameContext) << c.what;
    }
    // Without a device the view prepares alone and its answer is the answer.
    for (const bool prepared : {true, false}) {
        platform::PrintInfo info;
        int asked = 0;
        info.prepare = [&](platform::PrintInfo&) {
            ++asked;
            return prepared;
        };
        // The cases above left the device's names in the application's selection, so it is set
        // again before checking that nothing touches it.
        appNames = Block("app");
        EXPECT_EQ(imp->DoPreparePrinting(view, nullptr, info), prepared ? 1 : 0);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(appNames, Block("app")) << "the application's printer is left alone";
    }
    // The waitCursor lambda refers to the local counter and must not stay installed after the
    // test.
    GXGetLongOperationHooks() = saved;
}
