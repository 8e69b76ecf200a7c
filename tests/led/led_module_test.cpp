// The libled.so module as a host meets it: self-registration in the settings store, creation by
// class id through the store, the dispatch interface across the module boundary, and unloading.
#include "led/led_ctrl.h"
#include "led/led_pages.h"
#include "platform/component_registry.h"
#include "platform/settings_store.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace platform;

namespace {
// The build hands in the path. ModuleOf gives an absolute path back, so the first test compares
// against the absolute form of this one.
const std::filesystem::path kModule = PHONARA_LED_MODULE;

// Points the machine scope at a folder of its own for one test.
struct MachineScope {
    testenv::TempDir dir;
    // Default member initialisers run before the constructor body, so this reads the variable
    // before it is changed. The null check matters because a std::string must not be built from a
    // null pointer.
    std::string old = std::getenv("PHONARA_MACHINE_SETTINGS_DIR") ? std::getenv("PHONARA_MACHINE_SETTINGS_DIR") : "";
    // With no folder given the scope uses its own temporary one. A given folder need not exist or
    // even be creatable, which the failed-registration test relies on.
    explicit MachineScope(const std::filesystem::path& folder = {})
    {
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (folder.empty() ? dir.path() : folder).c_str(), 1);
    }
    // The body runs before dir is destroyed, so the variable no longer names the temporary folder
    // when that member goes.
    ~MachineScope() { setenv("PHONARA_MACHINE_SETTINGS_DIR", old.c_str(), 1); }
    // Reads from dir, so it shows the store only for a scope built without a folder.
    std::string Text() const { return testenv::ReadFileBytes(dir / "machine.settings"); }
};

// A failed call is recorded but does not stop the test; the caller then gets the Variant as the
// call left it.
Variant Invoke(IDispatch* d, DISPID id, std::uint16_t flags, std::vector<Variant> args = {})
{
    Variant r;
    EXPECT_EQ(d->Invoke(id, flags, args, &r), S_OK) << id;
    return r;
}
} // namespace

TEST(LedModule, RegisterThenUnregisterLeavesNothingBehind)
{
    MachineScope scope;
    // The flag chooses the direction: false registers, true unregisters. Everything after it
    // depends on the result, so a failure ends the test here.
    ASSERT_EQ(ComponentHost::CallRegistration(kModule, false), S_OK);
    auto& store = component_registry::Store();
    EXPECT_EQ(component_registry::ModuleOf(CLSID_LED), std::filesystem::absolute(kModule));
    EXPECT_EQ(component_registry::ClassOfProgId("LED.LEDCtrl.1"), CLSID_LED);
    auto misc = store.Read(component_registry::ClassKey(CLSID_LED) + "\\MiscStatus", "Value");
    ASSERT_TRUE(misc);
    EXPECT_EQ(*misc, SettingsValue::Int32(0x000A0191));
    EXPECT_TRUE(store.KeyExists(component_registry::TypeLibKey(LIBID_LEDLib, "1.0")));
    for (const LedPageInfo& page : LedPages()) EXPECT_TRUE(component_registry::ModuleOf(page.clsid)) << page.caption;

    ASSERT_EQ(ComponentHost::CallRegistration(kModule, true), S_OK);
    EXPECT_FALSE(component_registry::ModuleOf(CLSID_LED));
    EXPECT_FALSE(component_registry::ClassOfProgId("LED.LEDCtrl.1"));
    // Looks at the library's own key rather than the "1.0" key checked above, so an empty parent
    // left behind would also fail.
    EXPECT_FALSE(store.KeyExists("software\\classes\\TypeLib\\" + LIBID_LEDLib.ToString()));
    for (const LedPageInfo& page : LedPages()) EXPECT_FALSE(component_registry::ModuleOf(page.clsid));
    // Searching the raw text also finds leftovers under keys that no lookup above asks for.
    EXPECT_EQ(scope.Text().find("6A3E1C"), std::string::npos) << scope.Text();
}

TEST(LedModule, FailedTypeLibraryStepRegistersNoClass)
{
    testenv::TempDir dir;
    // A plain file cannot have children, so no folder can be made at blocker/machine and the store
    // has nowhere to be written.
    testenv::WriteFileBytes(dir / "blocker", "a file where the folder would be");
    {
        // The inner block ends this scope before the next begins, so the old value is back in the
        // variable by the time the second scope saves it.
        MachineScope scope(dir / "blocker" / "machine");
        // The cast allows a comparison with an unsigned literal whose top bit is set.
        EXPECT_EQ(static_cast<std::uint32_t>(ComponentHost::CallRegistration(kModule, false)), 0x80040200u);
    }
    MachineScope clean;
    EXPECT_FALSE(component_registry::ModuleOf(CLSID_LED));
}

TEST(LedModule, HostCreatesTheControlByClassIdAndDrivesIt)
{
    MachineScope scope;
    ASSERT_EQ(ComponentHost::CallRegistration(kModule, false), S_OK);
    // Declared before led: locals are destroyed in reverse order, so the control's reference is
    // dropped before the host goes, even when an assertion ends the test early.
    ComponentHost host;
    TComRef<IDispatch> led;
    std::string error;
    ASSERT_EQ(host.Create(CLSID_LED, IID_IDispatch, reinterpret_cast<void**>(led.Receive()), &error), S_OK)
        << error;
    EXPECT_EQ(Invoke(led.Get(), dispidMinimumValue, DISPATCH_PROPERTYGET).d, -100000.0);
    // The range starts below the default minimum of -100000, so it is refused. The refusal is the
    // 0 in the result; the call itself still returns S_OK.
    EXPECT_EQ(Invoke(led.Get(), dispidSetColor, DISPATCH_METHOD,
                     {Variant::Double(-200000), Variant::Double(0), Variant::Short(0)}).i, 0);
    // Every dispatch id answers a get (properties) or a call with its arguments (methods).
    for (const DispatchMember& m : led->TypeInfo()) {
        // Each argument is a double, so a method taking another type, such as SetColor's short
        // colour, must convert it.
        std::vector<Variant> args(m.argumentCount, Variant::Double(1));
        Variant r;
        EXPECT_EQ(led->Invoke(m.id, m.isMethod ? DISPATCH_METHOD : DISPATCH_PROPERTYGET, args, &r), S_OK) << m.name;
    }
    DISPID id = 0;
    EXPECT_EQ(led->GetIDsOfNames("CaptionColor", id), S_OK);
    EXPECT_EQ(id, 28);
    Invoke(led.Get(), dispidMaximumValue, DISPATCH_PROPERTYPUT, {Variant::Double(50)});
    EXPECT_EQ(Invoke(led.Get(), dispidMaximumValue, DISPATCH_PROPERTYGET).d, 50.0);

    EXPECT_FALSE(host.Unload(CLSID_LED)); // a control lives
    EXPECT_TRUE(host.IsLoaded(CLSID_LED));
    // This drops the only reference. It has to come before the unload, since the control's code
    // lives in the module.
    led.Reset();
    EXPECT_TRUE(host.Unload(CLSID_LED));
    EXPECT_FALSE(host.IsLoaded(CLSID_LED));
    ASSERT_EQ(ComponentHost::CallRegistration(kModule, true), S_OK);
}

TEST(LedModule, HostNamesWhatIsWrongWithTheStore)
{
    MachineScope scope;
    ComponentHost host;
    TComRef<IDispatch> led;
    std::string error;
    // The three failures come in the order a host meets them: no registration, a registered path
    // with no file, then a file that is no module. Each has its own text in error.
    EXPECT_EQ(host.Create(CLSID_LED, IID_IDispatch, reinterpret_cast<void**>(led.Receive()), &error),
              REGDB_E_CLASSNOTREG);
    EXPECT_NE(error.find("not registered"), std::string::npos) << error;

    ClassRegistration reg;
    reg.clsid = CLSID_LED;
    // Registering directly, without running the module's own registration, lets the store name a
    // path that was never there.
    reg.module = scope.dir / "gone" / "libled.so";
    ASSERT_TRUE(component_registry::RegisterClass(reg));
    EXPECT_EQ(host.Create(CLSID_LED, IID_IDispatch, reinterpret_cast<void**>(led.Receive()), &error),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;

    testenv::WriteFileBytes(scope.dir / "not-a-module.so", "plain text");
    reg.module = scope.dir / "not-a-module.so";
    // Registering the same class id again replaces the module path, as the different message below
    // shows.
    ASSERT_TRUE(component_registry::RegisterClass(reg));
    EXPECT_EQ(host.Create(CLSID_LED, IID_IDispatch, reinterpret_cast<void**>(led.Receive()), &error),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_NE(error.find("cannot be loaded"), std::string::npos) << error;
    EXPECT_FALSE(led);
}

TEST(LedModule, DamagedStoreIsReportedAsNoRegistration)
{
    MachineScope scope;
    ASSERT_EQ(ComponentHost::CallRegistration(kModule, false), S_OK);
    // The store held a good registration a moment ago, so the refusal below comes from the damage
    // and not from an empty store.
    testenv::WriteFileBytes(scope.dir / "machine.settings", std::string("\x01\x02 not a settings file [[[", 24));
    ComponentHost host;
    TComRef<IDispatch> led;
    std::string error;
    EXPECT_EQ(host.Create(CLSID_LED, IID_IDispatch, reinterpret_cast<void**>(led.Receive()), &error),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(error.empty());
}
