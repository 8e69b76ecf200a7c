// The settings store: keys holding named, typed values, in a user scope and a machine-wide scope.
//
// Key paths are backslash-separated ("software\Zerant\Phonara\General"); key and value names compare
// without regard to ASCII letter case and keep the spelling they were first written with. Each scope
// is one text file, read afresh whenever it changed on disk and replaced as a whole on every write
// (a new file, then a rename), with a lock file that serialises writers of all processes.
//
// Folders: the user scope lives in $PHONARA_USER_SETTINGS_DIR, else $XDG_CONFIG_HOME/phonara, else
// ~/.config/phonara; the machine scope in $PHONARA_MACHINE_SETTINGS_DIR, else /var/lib/phonara (made
// by the installer; root's, and written by root alone).
//
// The machine scope has one trusted writer: root, or the owner of the folder (a user's own
// installation). Every program reads only that writer's file there ("machine.settings"). A user who is
// not the trusted writer keeps their changes of machine-wide values in an overlay of their own beside
// their user scope ("machine-overlay.settings"), value by value: the values they set, and the values
// and keys they deleted ("-"name"" in its key, "-[key]"), each on its own; everything else comes from
// the machine's file as it is now, for that user's program alone. The file "machine.<user id>.settings"
// of the previous version (which copied whole keys) is not read; its user is told once. Nothing another
// ordinary user wrote is ever read.
//
// Each folder's writers take its lock file (".NAME.lock", mode 0600 of the writer, so that no other
// user can open it) before they replace the file; a change that changes nothing takes no lock. The
// lock is waited for at most kSettingsLockWaitMs on the current clock; then the write fails with a
// message naming the lock, and the old values stay.
//
// A file that cannot be read or parsed is reported once through the prompt service, renamed aside
// ("NAME.damaged", "NAME.damaged-2", ...) and the scope starts again from defaults. When it cannot be
// renamed it is left untouched: reads give defaults and writes fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class SettingsScope { User, Machine };

// How long a writer waits for the lock another process holds before it gives up.
inline constexpr std::uint32_t kSettingsLockWaitMs = 5000;

// Value types, numbered as the program's stored settings know them.
inline constexpr std::uint32_t kSettingsString = 1; // text followed by a zero byte
inline constexpr std::uint32_t kSettingsBinary = 3;
inline constexpr std::uint32_t kSettingsInt32 = 4; // 4 bytes, little-endian

struct SettingsValue {
    std::uint32_t type = kSettingsBinary;
    std::vector<std::uint8_t> data;

    static SettingsValue Int32(std::uint32_t value);
    static SettingsValue String(std::string_view text);
    static SettingsValue Binary(const void* data, std::size_t size);
    bool operator==(const SettingsValue&) const = default;
};

class SettingsStore {
public:
    // The store of one scope whose file lives in folder (created on the first write). In the machine
    // scope, a user who is not its trusted writer keeps their overlay in overlayFolder (by default the
    // user scope's folder).
    SettingsStore(SettingsScope scope, std::filesystem::path folder, std::filesystem::path overlayFolder = {});
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The process-wide store of a scope, in the folder the environment names now.
    static SettingsStore& ForScope(SettingsScope scope);
    static std::filesystem::path ScopeFolder(SettingsScope scope);

    SettingsScope Scope() const;
    // The scope's own file ("user.settings", "machine.settings").
    const std::filesystem::path& FilePath() const;
    // The file this process's changes go to: the scope's own file for its trusted writer, else the
    // user's overlay.
    std::filesystem::path WritePath();
    // Whether a change could be written now: the folder of WritePath can be used and its lock be
    // taken within the bounded wait. False with the reason (naming the lock) in *error.
    bool CanWrite(std::string* error = nullptr);

    // None when the key or value does not exist.
    std::optional<SettingsValue> Read(std::string_view key, std::string_view name);
    bool KeyExists(std::string_view key);
    // The names of a key's values, and of the keys directly below it (as first written), in the
    // order of their folded names; empty when the key does not exist.
    std::vector<std::string> ValueNames(std::string_view key);
    std::vector<std::string> SubkeyNames(std::string_view key);

    // Each returns false, with the reason in *error when given, when nothing was changed on disk.
    bool Write(std::string_view key, std::string_view name, const SettingsValue& value,
               std::string* error = nullptr);
    // Several values of one key in one replacement of the file (all or none).
    bool WriteValues(std::string_view key, const std::vector<std::pair<std::string, SettingsValue>>& values,
                     std::string* error = nullptr);
    // False also when the value or key does not exist.
    bool DeleteValue(std::string_view key, std::string_view name, std::string* error = nullptr);
    // Deletes the key with its values and every key below it.
    bool DeleteKey(std::string_view key, std::string* error = nullptr);
    // The key, with every key below it, replaced by one holding values alone (in one replacement).
    bool ReplaceKey(std::string_view key, const std::vector<std::pair<std::string, SettingsValue>>& values,
                    std::string* error = nullptr);

    // The text of a settings file checked in memory, as a read of the file would take it (with overlay,
    // of a user's overlay of the machine scope, whose deletions it takes): false with the reason in
    // *why when the file would count as damaged. When it is taken, *canonical (when given) receives
    // the text a write of the same values would give.
    static bool CheckText(std::string_view text, std::string* why = nullptr, std::string* canonical = nullptr,
                          bool overlay = false);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace platform
