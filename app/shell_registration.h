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

// The user's XDG data folder: $XDG_DATA_HOME, else ~/.local/share (platform/user_folders.h); empty
// without a home.
std::filesystem::path XdgDataHome();

// Writes <data>/applications/phonara.desktop and <data>/mime/packages/phonara.xml for the program at
// programPath, as files of the user's (platform/user_folders.h: never through a link, only in folders
// of the user's that others cannot write). Files already holding the same text are left alone.
// Answers true when a file changed (the desktop's databases want a refresh then); throws nothing: a
// folder that cannot be used or written leaves that file out and sets failed.
bool RegisterShellFileTypes(const std::filesystem::path& dataHome, const std::string& programPath,
                            const ShellFileType& type, bool& failed);

// The texts written (exposed for tests).
std::string DesktopEntryText(const std::string& programPath, const ShellFileType& type);
std::string MimePackageText(const ShellFileType& type);
