// Calls a component module's registration entry: the setup registers the modules its script names,
// and the uninstaller unregisters those the installation registered.
#pragma once

#include <filesystem>

namespace install {

enum class RegistrarCall { Done, NotLoadable, NoEntry, Refused };
class ServerRegistrar {
public:
    virtual ~ServerRegistrar() = default;
    virtual RegistrarCall Call(const std::filesystem::path& module, bool unregister) = 0;
};
// Loads the module with dlopen (it stays loaded) and calls its DllRegisterServer or
// DllUnregisterServer; a failure result counts as refused.
class ModuleRegistrar : public ServerRegistrar {
public:
    RegistrarCall Call(const std::filesystem::path& module, bool unregister) override;
};

} // namespace install
