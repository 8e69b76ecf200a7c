// The exports of the LED module: class objects, the unload test and self-registration.
#include "led/led_ctrl.h"
#include "led/led_pages.h"
#include "led/ui/led_window.h"
#include "platform/component_registry.h"

#include <atomic>
#include <functional>
#include <vector>

using namespace platform;

// Gives the exports plain C names, by which a loader can look them up, and keeps them visible in a
// library built with hidden symbols.
#define LED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The servers' lock count (LockServer).
std::atomic<int>& ServerLocks();

// Made by a page's factory: the page's identity, for a container that builds the page's window.
class LedPageObject final : public IUnknown {
public:
    // Counted as a live object from here to the last Release, so DllCanUnloadNow refuses while a
    // container holds a page object.
    explicit LedPageObject(const LedPageInfo& info) : info_(info) { ++LedLiveObjects(); }
    HRESULT QueryInterface(const Guid& iid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == info_.clsid) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override
    {
        // The count is kept in a local variable, because the object may be gone by the time it is
        // returned.
        std::uint32_t left = --refs_;
        if (left == 0) {
            --LedLiveObjects();
            delete this;
        }
        return left;
    }

private:
    ~LedPageObject() = default;
    // Refers to the entry in the page table, which must therefore outlive the object.
    const LedPageInfo& info_;
    // The creator's reference. In CreateInstance the query raises it to 2 and the Release there
    // brings it back to 1, the caller's; after a failed query that Release deletes the object.
    std::atomic<std::uint32_t> refs_{1};
};

// Makes objects of one class through the function it was given. It takes no part in reference
// counting, so a pointer to it holds until the module is gone.
class LedFactory : public IClassFactory {
public:
    LedFactory(Guid clsid, std::function<IUnknown*()> make) : clsid_(clsid), make_(std::move(make)) {}
    const Guid& ClassId() const { return clsid_; }
    HRESULT QueryInterface(const Guid& iid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factories live as long as the module: their counts do not keep it loaded.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The objects cannot be made part of an outer object.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IUnknown* object = make_();
        if (object == nullptr) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(iid, out);
        // Gives back the creation reference whether the query succeeded or not.
        object->Release();
        return hr;
    }
    // Lets a client keep the module loaded while it holds no object; every lock needs its matching
    // unlock.
    HRESULT LockServer(bool lock) override
    {
        lock ? ++ServerLocks() : --ServerLocks();
        return S_OK;
    }

private:
    Guid clsid_;
    std::function<IUnknown*()> make_;
};

// The module: its class factories (the control's and one per page), made when the library is
// loaded and kept until it is unloaded, and the servers' lock count.
class CLEDModule {
public:
    static CLEDModule& Instance()
    {
        // Built on the first call, and only once even when several threads arrive together.
        static CLEDModule module;
        return module;
    }
    // Filled by the constructor and then left alone. Growing it later could move the factories and
    // break pointers already handed to clients.
    std::vector<LedFactory> factories;
    std::atomic<int> locks{0};

private:
    CLEDModule()
    {
        // The cast through IDispatch settles which of the object's interface bases serves as its
        // IUnknown.
        factories.emplace_back(
            CLSID_LED, [] { return static_cast<IUnknown*>(static_cast<IDispatch*>(new CLEDWindowedCtrl)); });
        // The function keeps a reference to the table entry, so LedPages must return a table that
        // stays in place.
        for (const LedPageInfo& page : LedPages())
            factories.emplace_back(page.clsid,
                                   [&page] { return static_cast<IUnknown*>(new LedPageObject(page)); });
    }
};

std::atomic<int>& ServerLocks()
{
    return CLEDModule::Instance().locks;
}
std::vector<LedFactory>& Factories()
{
    return CLEDModule::Instance().factories;
}

// The address of a function inside this library is enough to find the library's file.
std::filesystem::path ThisModule() { return component_registry::ModuleFileOf(reinterpret_cast<const void*>(&ThisModule)); }
} // namespace

LED_EXPORT HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** out)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Searches by class id; the first match answers for the interface asked for.
    for (LedFactory& f : Factories())
        if (f.ClassId() == clsid) return f.QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

LED_EXPORT HRESULT DllCanUnloadNow()
{
    // Both counts must be zero: objects still alive and locks still held each keep the module
    // loaded.
    return LedLiveObjects().load() == 0 && ServerLocks().load() == 0 ? S_OK : S_FALSE;
}

// Registers the type library, then the control, then the pages. The first failure ends the run,
// and entries already made stay.
LED_EXPORT HRESULT DllRegisterServer()
{
    const std::filesystem::path module = ThisModule();
    if (!component_registry::RegisterTypeLib(LIBID_LEDLib, "1.0", "LEDLib", module)) return SELFREG_E_TYPELIB;
    ClassRegistration control;
    control.clsid = CLSID_LED;
    control.progId = "LED.LEDCtrl.1";
    control.typeName = "LED";
    control.module = module;
    control.miscStatus = kLedMiscStatus;
    control.typeLib = LIBID_LEDLib;
    control.typeLibVersion = "1.0";
    if (!component_registry::RegisterClass(control)) return SELFREG_E_CLASS;
    for (const LedPageInfo& page : LedPages()) {
        ClassRegistration reg;
        reg.clsid = page.clsid;
        reg.typeName = page.typeName;
        reg.module = module;
        if (!component_registry::RegisterClass(reg)) return SELFREG_E_CLASS;
    }
    return S_OK;
}

// The ids, the version and the program id must match those DllRegisterServer wrote, or the entries
// are not found.
LED_EXPORT HRESULT DllUnregisterServer()
{
    if (!component_registry::UnregisterTypeLib(LIBID_LEDLib, "1.0")) return SELFREG_E_TYPELIB;
    if (!component_registry::UnregisterClass(CLSID_LED, "LED.LEDCtrl.1")) return SELFREG_E_CLASS;
    for (const LedPageInfo& page : LedPages())
        if (!component_registry::UnregisterClass(page.clsid, "")) return SELFREG_E_CLASS;
    return S_OK;
}
