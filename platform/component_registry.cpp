/*
 * Records in the machine-wide settings store which module file holds a class, and loads such
 * modules to create objects. Registration writes keys under one root, and the lookups read them
 * back. The host goes from a class id to its registered path, has that path checked, loads the
 * file and asks its class factory for the object. Loaded modules stay in a map by registered path;
 * a second map leads from class id to that path and serves unloading and load queries. Many
 * failures also leave a sentence in the error string when the caller passes one.
 */
#include "platform/component_registry.h"

#include "platform/settings_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace component_registry {

namespace {
const std::string kRoot = "software\\classes";

// Gives empty text for a missing value or one of another type, which the lookups below treat as
// not registered. One trailing zero byte is dropped, so it does not become part of a path or id.
std::string TextOf(const std::optional<SettingsValue>& v)
{
    if (!v || v->type != kSettingsString) return {};
    std::string s(v->data.begin(), v->data.end());
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

bool Put(const std::string& key, std::string_view name, const SettingsValue& value, std::string* error)
{
    return Store().Write(key, name, value, error);
}

bool RemoveKey(const std::string& key, std::string* error)
{
    // A key that is already gone counts as removed, so unregistering twice succeeds.
    if (!Store().KeyExists(key)) return true;
    return Store().DeleteKey(key, error);
}
} // namespace

SettingsStore& Store() { return SettingsStore::ForScope(SettingsScope::Machine); }

std::string ClassKey(const Guid& clsid) { return kRoot + "\\CLSID\\" + clsid.ToString(); }

std::string TypeLibKey(const Guid& libid, std::string_view version)
{
    return kRoot + "\\TypeLib\\" + libid.ToString() + "\\" + std::string(version);
}

bool RegisterClass(const ClassRegistration& reg, std::string* error)
{
    const std::string key = ClassKey(reg.clsid);
    // The writes are chained with &&, so the first failure stops the rest and its error text is
    // the one kept. Keys written before it stay in the store.
    bool ok = Put(key, "Name", SettingsValue::String(reg.typeName), error)
              && Put(key + "\\InprocServer32", "Path", SettingsValue::String(reg.module.string()), error)
              && Put(key + "\\InprocServer32", "ThreadingModel", SettingsValue::String(reg.threading), error);
    // The link is stored both ways: under the class for its program id, and under the program id
    // for its class, which is what ClassOfProgId reads.
    if (ok && !reg.progId.empty())
        ok = Put(key + "\\ProgID", "Name", SettingsValue::String(reg.progId), error)
             && Put(kRoot + "\\" + reg.progId, "CLSID", SettingsValue::String(reg.clsid.ToString()), error);
    if (ok && reg.miscStatus)
        ok = Put(key + "\\MiscStatus", "Value", SettingsValue::Int32(*reg.miscStatus), error)
             && Put(key + "\\Control", "Control", SettingsValue::Int32(1), error);
    if (ok && reg.typeLib)
        ok = Put(key + "\\TypeLib", "Id", SettingsValue::String(reg.typeLib->ToString()), error)
             && Put(key + "\\Version", "Value", SettingsValue::String(reg.typeLibVersion), error);
    return ok;
}

bool UnregisterClass(const Guid& clsid, std::string_view progId, std::string* error)
{
    bool ok = RemoveKey(ClassKey(clsid), error);
    // The program id's key lies beside the CLSID branch, not under the class key, so it is removed
    // separately.
    if (ok && !progId.empty()) ok = RemoveKey(kRoot + "\\" + std::string(progId), error);
    return ok;
}

bool RegisterTypeLib(const Guid& libid, std::string_view version, std::string_view name,
                     const std::filesystem::path& module, std::string* error)
{
    const std::string key = TypeLibKey(libid, version);
    return Put(key, "Name", SettingsValue::String(name), error)
           && Put(key, "Path", SettingsValue::String(module.string()), error);
}

bool UnregisterTypeLib(const Guid& libid, std::string_view version, std::string* error)
{
    if (!RemoveKey(TypeLibKey(libid, version), error)) return false;
    // A module registers one version of its library: the library's own key goes with it.
    return RemoveKey(kRoot + "\\TypeLib\\" + libid.ToString(), error);
}

std::optional<std::filesystem::path> ModuleOf(const Guid& clsid, std::string* error)
{
    const std::string key = ClassKey(clsid);
    if (!Store().KeyExists(key)) {
        if (error) *error = "class " + clsid.ToString() + " is not registered";
        return std::nullopt;
    }
    std::string path = TextOf(Store().Read(key + "\\InprocServer32", "Path"));
    if (path.empty()) {
        if (error) *error = "the registration of class " + clsid.ToString() + " names no module";
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

std::optional<Guid> ClassOfProgId(std::string_view progId)
{
    // An unknown program id gives empty text, which Parse refuses for its length, so the answer is
    // empty too.
    return Guid::Parse(TextOf(Store().Read(kRoot + "\\" + std::string(progId), "CLSID")));
}

// Finds the loaded file that contains the address, so a module can learn its own path by passing
// the address of something inside it. The path is empty when no loaded file contains it.
std::filesystem::path ModuleFileOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::absolute(info.dli_fname);
}

// Resolves all links, then checks each step from the root down to the file, and answers the
// resolved path. Callers must load that path and not the one they passed in, because it is the one
// that was checked.
std::optional<std::filesystem::path> LoadableModule(const std::filesystem::path& module, std::string* error)
{
    auto refuse = [&](const std::string& why) -> std::optional<std::filesystem::path> {
        if (error) *error = "the module " + module.string() + " is not loaded: " + why;
        return std::nullopt;
    };
    char* resolved = ::realpath(module.c_str(), nullptr);
    if (resolved == nullptr) return refuse(std::strerror(errno));
    const std::filesystem::path real(resolved);
    // realpath allocated the buffer, so it is freed once the path has its copy.
    std::free(resolved);
    const uid_t self = ::geteuid();
    std::filesystem::path at = "/";
    // Answers an empty string when the entry passes, else the reason. The entry must belong to
    // root or to the effective user. By mode, a folder with 1777 passes for its sticky bit, while
    // a folder with 0775 or a file with 0664 is refused.
    auto check = [&](const std::filesystem::path& path, bool last) -> std::string {
        struct stat st {};
        // lstat does not follow links: a link that took the place of an entry after realpath fails
        // the type check below.
        if (::lstat(path.c_str(), &st) != 0) return path.string() + ": " + std::strerror(errno);
        if (st.st_uid != 0 && st.st_uid != self) return path.string() + " belongs to another user";
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return path.string() + " is not what it was";
        // A folder others may write lets them swap what is in it, unless it is sticky (no one removes
        // or renames another's entry there, and the entry below is checked in turn).
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && (last || !(st.st_mode & S_ISVTX)))
            return path.string() + " may be changed by other users";
        return {};
    };
    // The root is checked on its own because relative_path leaves it out of the loop.
    if (std::string why = check(at, false); !why.empty()) return refuse(why);
    const std::filesystem::path relative = real.relative_path();
    const auto parts = std::distance(relative.begin(), relative.end());
    std::ptrdiff_t n = 0;
    for (const auto& part : relative) {
        at /= part;
        // Only the last part must be a regular file. For /usr/lib/m.so there are 3 parts: usr and
        // lib are checked as folders, m.so as the file.
        if (std::string why = check(at, ++n == parts); !why.empty()) return refuse(why);
    }
    return real;
}

} // namespace component_registry

ComponentHost::~ComponentHost()
{
    // A module that still reports objects in use stays loaded, since closing it would take away
    // the code those objects run.
    for (auto& [path, m] : modules_)
        if (m.canUnloadNow && m.canUnloadNow() == S_OK) dlclose(m.handle);
}

HRESULT ComponentHost::Create(const Guid& clsid, const Guid& iid, void** out, std::string* error)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    auto path = component_registry::ModuleOf(clsid, error);
    if (!path) return REGDB_E_CLASSNOTREG;
    // The registered path is the key, so classes registered with the same path share one load. The
    // file is checked and opened only when its path is not in the map.
    const std::string key = path->string();
    auto it = modules_.find(key);
    if (it == modules_.end()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*path, ec)) {
            if (error) *error = "the module " + key + " of class " + clsid.ToString() + " does not exist";
            return CLASS_E_CLASSNOTAVAILABLE;
        }
        auto loadable = component_registry::LoadableModule(*path, error);
        if (!loadable) return CLASS_E_CLASSNOTAVAILABLE;
        // RTLD_NOW makes an unresolved function fail here and not at a later call; RTLD_LOCAL
        // keeps the module's symbols from serving modules loaded after it.
        void* handle = dlopen(loadable->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror clears its message when read, so it is called once and kept.
            const char* why = dlerror();
            if (error) *error = "the module " + key + " cannot be loaded: " + (why ? why : "unknown reason");
            return CLASS_E_CLASSNOTAVAILABLE;
        }
        Module m;
        m.handle = handle;
        m.getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        m.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        // Both exports are required before the module enters the map; Unload relies on this and
        // calls canUnloadNow without a null check.
        if (m.getClassObject == nullptr || m.canUnloadNow == nullptr) {
            dlclose(handle);
            if (error) *error = "the module " + key + " does not export DllGetClassObject and DllCanUnloadNow";
            return CLASS_E_CLASSNOTAVAILABLE;
        }
        it = modules_.emplace(key, m).first;
    }
    // Noted before the factory is asked, so IsLoaded and Unload know the class even if its
    // creation fails.
    classModules_[clsid.ToString()] = key;
    TComRef<IClassFactory> factory;
    HRESULT hr =
        it->second.getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive()));
    if (hr != S_OK || !factory) {
        if (error) *error = "the module " + key + " offers no factory for class " + clsid.ToString();
        // S_OK without a factory is turned into an error, so the caller does not take it for
        // success.
        return hr != S_OK ? hr : CLASS_E_CLASSNOTAVAILABLE;
    }
    hr = factory->CreateInstance(nullptr, iid, out);
    if (hr != S_OK && error) *error = "the factory of class " + clsid.ToString() + " refused to create it";
    return hr;
}

// Loads the module, calls one export and closes it again, without touching the host's maps. dlopen
// counts its loads, so a module that Create holds stays loaded after the dlclose here.
HRESULT ComponentHost::CallRegistration(const std::filesystem::path& module, bool unregister, std::string* error)
{
    auto loadable = component_registry::LoadableModule(module, error);
    if (!loadable) return E_FAIL;
    void* handle = dlopen(loadable->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        if (error) *error = "the module " + module.string() + " cannot be loaded: " + (why ? why : "unknown reason");
        return E_FAIL;
    }
    auto fn = reinterpret_cast<DllRegisterServerFn>(
        dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    HRESULT hr = E_FAIL;
    if (fn == nullptr) {
        if (error) *error = "the module " + module.string() + " has no registration export";
    } else {
        hr = fn();
    }
    dlclose(handle);
    return hr;
}

// Answers false when this host has no loaded module for the class or the module reports it is
// still in use. On success the module goes for every class it served, not just this one.
bool ComponentHost::Unload(const Guid& clsid)
{
    auto c = classModules_.find(clsid.ToString());
    if (c == classModules_.end()) return false;
    auto it = modules_.find(c->second);
    if (it == modules_.end()) return false;
    if (it->second.canUnloadNow() != S_OK) return false;
    dlclose(it->second.handle);
    // Runs before modules_.erase because it compares against it->first, which is gone after the
    // erase.
    for (auto k = classModules_.begin(); k != classModules_.end();)
        k = k->second == it->first ? classModules_.erase(k) : std::next(k);
    modules_.erase(it);
    return true;
}

bool ComponentHost::IsLoaded(const Guid& clsid) const
{
    auto c = classModules_.find(clsid.ToString());
    return c != classModules_.end() && modules_.count(c->second) != 0;
}

} // namespace platform
