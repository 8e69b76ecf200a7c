// Registration of the program with the desktop: a desktop entry that opens project files and the
// MIME type of the project file's extension, written to the user's XDG data folder.
#pragma once

#include <filesystem>
#include <string>

struct ShellFileType {
    std::string extension; // ".PHN"
    std::string typeId;    // "PhonaraDocument"
    std::string typeName;  // "Phonara Type 3790 Project File"
    std::string mimeType;  // "application/x-phonara-project"
};

// The user's XDG data folder: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path XdgDataHome();

// Writes <data>/applications/phonara.desktop and <data>/mime/packages/phonara.xml for the program at
// programPath. Files already holding the same text are left alone. Answers true when a file changed
// (the desktop's databases want a refresh then); throws nothing: a folder that cannot be written
// leaves the registration as it was.
bool RegisterShellFileTypes(const std::filesystem::path& dataHome, const std::string& programPath,
                            const ShellFileType& type, bool& failed);

// The texts written (exposed for tests).
std::string DesktopEntryText(const std::string& programPath, const ShellFileType& type);
std::string MimePackageText(const ShellFileType& type);
