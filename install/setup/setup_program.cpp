#include "install/setup/setup_program.h"

#include "install/common/desktop_menus.h"
#include "install/setup/file_installer.h"
#include "platform/string_table.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

namespace fs = std::filesystem;

std::string MapKitDrive(DosPaths& paths, const fs::path& kit)
{
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(kit, ec), ec);
    if (!folder.has_filename())
        folder = folder.parent_path();
    if (folder.parent_path() == folder || !folder.has_relative_path()) {
        paths.MapDrive('D', folder);
        return "D:\\";
    }
    paths.MapDrive('D', folder.parent_path());
    return "D:\\" + folder.filename().string() + "\\";
}

std::optional<std::string> DosFolderOf(const SystemLayout& layout, const fs::path& folder)
{
    std::error_code ec;
    fs::path root = fs::weakly_canonical(layout.driveC, ec);
    fs::path path = fs::weakly_canonical(folder, ec);
    fs::path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    std::string dos = "C:\\";
    for (const auto& part : relative)
        if (part != ".")
            dos += part.string() + "\\";
    return dos;
}

std::optional<std::string> DosFileOf(const SystemLayout& layout, const fs::path& file)
{
    if (!file.has_filename())
        return std::nullopt;
    auto folder = DosFolderOf(layout, file.parent_path());
    return folder ? std::optional<std::string>(*folder + file.filename().string()) : std::nullopt;
}

SetupOutcome RunInstello(SetupUi& ui, const fs::path& kit)
{
    SystemLayout layout = SystemLayout::ForThisProcess();
    DosPaths paths(layout.driveC);
    std::string source = MapKitDrive(paths, kit);
    DesktopMenuProgramManager manager(layout.menus, paths);
    // Its messages are the setup's, captioned as every message of the setup.
    manager.SetMessageBox([&ui](const std::string& text, unsigned style) { return ui.MessageBox(text, style); });
    ModuleRegistrar registrar;
    DiskFileInstaller installer;
    platform::SettingsStore& machine = platform::SettingsStore::ForScope(platform::SettingsScope::Machine);
    SetupServices services;
    services.readFolderSetting = [&machine, &layout](const std::string& name) {
        if (auto value = machine.Read(kFolderSettingsKey, name); value && value->type == platform::kSettingsString) {
            std::string text(value->data.begin(), value->data.end());
            return text.substr(0, text.find('\0'));
        }
        return name == "ProgramFilesDir" ? layout.programFilesDir : layout.commonFilesDir;
    };
    // The check asks what the install needs: writing the destination, the system's program and
    // library folders, the desktop menus and the settings it writes (the component registrations and
    // the uninstall entry), before anything is copied. Those go to root's machine settings folder for
    // root, and to the user's own settings folder (their overlay of the machine settings) for any
    // other user, whose installation is their own.
    const fs::path machineFolder = machine.FilePath().parent_path();
    // Root's install sets aside the names another user took in an existing machine settings folder
    // before anything reads the settings, so that what the store reads and says is what stays there.
    // They are named when the folder is readied below, or at the end when the run ends before that.
    auto earlySetAside = std::make_shared<std::vector<std::string>>();
    auto named = std::make_shared<bool>(false);
    struct stat existing {};
    if (::geteuid() == 0 && ::lstat(machineFolder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        PrepareMachineSettingsFolder(machineFolder, earlySetAside.get());
    const fs::path settingsFolder = machine.WritePath().parent_path();
    services.isAdministrator = [&paths, &layout, settingsFolder](const std::string& destination) {
        std::vector<fs::path> folders{settingsFolder, layout.menus.data, layout.menus.config};
        for (const std::string& dos : {destination, layout.winDir, layout.winSysDir}) {
            auto path = paths.Map(dos);
            if (!path)
                return false;
            folders.push_back(*path);
        }
        return MayWriteFolders(folders);
    };
    services.cannotInstall = [why = layout.cannotInstall] { return why; };
    services.prepareMachineSettings = [&machine, machineFolder, earlySetAside, named](std::string* error,
                                                                                     std::vector<std::string>* setAside) {
        setAside->insert(setAside->end(), earlySetAside->begin(), earlySetAside->end());
        *named = true;
        if (::geteuid() == 0) {
            std::string why;
            if (!PrepareMachineSettingsFolder(machineFolder, setAside, &why)) {
                *error = machineFolder.string() + ": " + why;
                return false;
            }
        }
        return machine.CanWrite(error);
    };
    // The system's program and library folders, once the checks passed and before the script runs
    // (made as every folder of the setup is: 0755, one level at a time, no other user's link followed).
    services.makeSystemFolders = [&paths, &layout] {
        for (const auto& folder : {layout.winDir, layout.winSysDir})
            MakeDosFolder(paths, folder);
    };
    services.volume = [&paths](const std::string& dos) -> std::optional<VolumeSpace> {
        auto path = paths.Map(dos);
        return path ? VolumeOf(*path) : std::nullopt;
    };
    services.machine = &machine;
    fs::path trace = paths.Map("C:\\Debug.log").value_or(fs::path());
    CSetupApp setup(paths, ui, manager, registrar, installer, services, layout.winDir, layout.winSysDir, trace);
    const SetupOutcome outcome = setup.InitInstance(source);
    if (!*named && !earlySetAside->empty()) {
        const std::string* heading = platform::FindResourceString(62660);
        std::string text = heading ? *heading : "These names of the settings belonged to another user and were set aside:";
        for (const std::string& name : *earlySetAside)
            text += "\n" + name;
        ui.MessageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    return outcome;
}

} // namespace install
