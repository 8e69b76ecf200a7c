// The registration store of components and the host that loads them.
//
// Registrations live in the machine settings scope under "software\classes": per class id its module
// path, threading model, ProgID, misc status, type library and version; per ProgID its class id; per
// type library and version its name and module. A module registers itself through its
// DllRegisterServer export with the operations below; a host creates objects by class id.
// The machine scope takes these keys only from the file root (or the owner of a per-user
// installation's folder) writes, or, for a user's own installation, from that user's overlay for that
// user alone; a module is loaded only when no other user can change it.
#pragma once

#include "platform/component.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

class SettingsStore;

struct ClassRegistration {
    Guid clsid;
    std::string progId;
    std::string typeName;
    std::filesystem::path module;
    std::string threading = "Apartment";
    std::optional<std::uint32_t> miscStatus; // controls only
    std::optional<Guid> typeLib;
    std::string typeLibVersion;              // "1.0"
};

namespace component_registry {

SettingsStore& Store();
std::string ClassKey(const Guid& clsid);
std::string TypeLibKey(const Guid& libid, std::string_view version);

bool RegisterClass(const ClassRegistration& reg, std::string* error = nullptr);
bool UnregisterClass(const Guid& clsid, std::string_view progId, std::string* error = nullptr);
bool RegisterTypeLib(const Guid& libid, std::string_view version, std::string_view name,
                     const std::filesystem::path& module, std::string* error = nullptr);
bool UnregisterTypeLib(const Guid& libid, std::string_view version, std::string* error = nullptr);

// The module registered for a class id; none, with the reason, when there is none.
std::optional<std::filesystem::path> ModuleOf(const Guid& clsid, std::string* error = nullptr);
std::optional<Guid> ClassOfProgId(std::string_view progId);

// The module file to load in place of module: its resolved path, when the file and every folder above
// it belong to root or this user and no other user may change them; none, with the reason, otherwise.
std::optional<std::filesystem::path> LoadableModule(const std::filesystem::path& module, std::string* error = nullptr);

// The file of the loaded module that holds the address (for a module to name itself).
std::filesystem::path ModuleFileOf(const void* address);

} // namespace component_registry

// Loads modules by class id with dlopen and keeps them loaded until unloaded.
class ComponentHost {
public:
    ComponentHost() = default;
    ~ComponentHost(); // unloads the modules that allow it
    ComponentHost(const ComponentHost&) = delete;
    ComponentHost& operator=(const ComponentHost&) = delete;

    // Creates an object of the class and asks it for iid. On failure *error tells why (class not
    // registered, module missing or not loadable, export missing, the factory's refusal).
    HRESULT Create(const Guid& clsid, const Guid& iid, void** out, std::string* error = nullptr);
    // Loads a module file directly and calls one of its registration exports.
    static HRESULT CallRegistration(const std::filesystem::path& module, bool unregister, std::string* error = nullptr);

    // Unloads the module of the class when it allows it (no object, no lock alive): true when unloaded.
    bool Unload(const Guid& clsid);
    bool IsLoaded(const Guid& clsid) const;

private:
    struct Module {
        void* handle = nullptr;
        DllGetClassObjectFn getClassObject = nullptr;
        DllCanUnloadNowFn canUnloadNow = nullptr;
    };
    std::map<std::string, Module> modules_; // by module path
    std::map<std::string, std::string> classModules_; // class id text → module path
};

} // namespace platform
