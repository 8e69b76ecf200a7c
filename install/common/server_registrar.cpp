#include "install/common/server_registrar.h"

#include <dlfcn.h>

#include "platform/component.h"

namespace install {

RegistrarCall ModuleRegistrar::Call(const std::filesystem::path& module, bool unregister)
{
    // The module stays loaded until the program ends, as a registered component expects.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return RegistrarCall::NotLoadable;
    using Entry = platform::HRESULT (*)();
    auto entry =
        reinterpret_cast<Entry>(dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!entry)
        return RegistrarCall::NoEntry;
    return entry() >= 0 ? RegistrarCall::Done : RegistrarCall::Refused;
}

} // namespace install
