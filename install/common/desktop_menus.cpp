/*
 * Carries out text commands such as "[CreateGroup(Tools)]" by writing and removing freedesktop
 * menu files. Execute splits a command into verb and arguments and calls the matching group or
 * item method. A group is a .directory file plus a .menu file, and an item is a .desktop file tied
 * to its group by a category built from the same slug. The current group is kept in an
 * active-group file, so it outlives the object; items are added to and deleted from that group,
 * which CreateGroup or ShowGroup must have set before.
 */
#include "install/common/desktop_menus.h"

#include "install/common/folder_handles.h"
#include "platform/prompts.h"
#include "platform/user_folders.h"
#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace install {

namespace fs = std::filesystem;

namespace {

// Marks the files made here: Groups lists only names that begin with it, and DeleteGroup looks for
// its items by it. Changing it would orphan the menus already written.
constexpr const char* kPrefix = "instello-";

char Lower(char c)
{
    // Only ASCII letters change; other bytes pass through, whatever the locale, so slugs stay the
    // same from one run to the next.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

bool SameText(std::string_view a, std::string_view b)
{
    return LowerText(a) == LowerText(b);
}

// A file-name part for a name: its letters and digits, then a hash of the whole name in any case.
std::string Slug(std::string_view name)
{
    // Each run of other characters becomes one dash, and leading ones vanish: "My  Tools" gives
    // "my-tools-" and eight hex digits. A name without ASCII letters or digits is left with the
    // hash alone.
    std::string slug;
    for (char c : LowerText(name)) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep)
            slug += c;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
        // This caps the readable part only. The hash below still covers the whole name, so long
        // names that begin alike normally get different files.
        if (slug.size() >= 32)
            break;
    }
    std::uint32_t hash = 2166136261u;
    for (char c : LowerText(name)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    if (!slug.empty() && slug.back() != '-')
        slug += '-';
    return slug + hex;
}

// A string value of a desktop entry.
std::string EntryValue(std::string_view text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\')
            value += "\\\\";
        else if (c == ' ' && i == 0)
            value += "\\s";
        else
            value += c;
    }
    return value;
}

// Reverses EntryValue and also reads the \n, \t and \r escapes. An unknown escape yields the
// character after the backslash, and a lone backslash at the end is kept.
std::string UnescapeEntryValue(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            text += value[i];
        }
    }
    return text;
}

// Keeps a group name from being read as markup in the .menu file: "R&D" is written as "R&amp;D".
std::string XmlText(std::string_view text)
{
    std::string xml;
    for (char c : text) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        default:
            xml += c;
        }
    }
    return xml;
}

// One argument of an Exec line, quoted where the desktop entry rules ask it.
std::string ExecArgument(std::string_view arg)
{
    std::string escaped;
    // An empty argument must be quoted, or it would vanish from the line.
    bool quote = arg.empty();
    for (char c : arg) {
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            escaped += '\\';
        // A percent sign starts a field code in an Exec line, so a literal one is doubled: 50%
        // becomes 50%%. It does not cause quoting by itself.
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return quote ? "\"" + escaped + "\"" : escaped;
}

bool WriteWhole(const fs::path& path, const std::string& text)
{
    // A user's menus are in the user's own folders, made 0700 and written as every file there.
    if (::geteuid() != 0)
        return platform::WriteUserFile(path.parent_path(), path.filename().string(), text, 0644);
    // The folders as the setup makes every folder (0755, no other user's link followed); the file is
    // written beside its name and renamed into place, all relative to the opened folder.
    FolderHandle folder = MakeFolders(path.parent_path());
    if (!folder)
        return false;
    const std::string name = path.filename().string(), temporary = name + ".new";
    // A leftover of an earlier run is replaced; nothing is written through a link.
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    int fd = OpenFileToWriteAt(folder.Fd(), temporary, false, 0644);
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        // Until fdopen succeeds the descriptor still has to be closed here; afterwards fclose
        // closes it.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose stands first so that it runs even after a short write. Its result counts because
    // buffered data may fail to reach the file only at this point.
    ok = std::fclose(out) == 0 && ok;
    // The rename replaces the old file in one step, so a reader finds either the old text or the
    // whole new one. After a failure the temporary file is removed and the old file stays.
    if (!ok || ::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), name.c_str()) != 0) {
        ::unlinkat(folder.Fd(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

// Removes the file at path, never through a link (a link itself is removed); whether it was there
// and is gone.
bool RemoveEntry(const fs::path& path)
{
    std::error_code ec;
    // Looked up before the removal, as afterwards it could not be told whether there had been
    // anything to remove. The link itself is examined, not its target, so a dangling link counts
    // as present.
    const bool there = fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
    return platform::RemoveUserFile(path.parent_path(), path.filename().string()) && there;
}

// Gives the first line starting with "Name=", unescaped; a translated key such as "Name[de]=" does
// not match. A file that cannot be opened and one without such a line both give nullopt.
std::optional<std::string> EntryName(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("Name=", 0) == 0)
            return UnescapeEntryValue(std::string_view(line).substr(5));
    }
    return std::nullopt;
}

// Splits "[Verb(arguments)]" into verb and arguments.
bool SplitCommand(const std::string& command, std::string& verb, std::string& arguments)
{
    // The shortest form accepted is "[()]", four characters. The first '(' and the final ")]" are
    // the bounds, so parentheses inside the arguments are kept.
    if (command.size() < 4 || command.front() != '[' || command.back() != ']')
        return false;
    std::size_t open = command.find('(');
    if (open == std::string::npos || command[command.size() - 2] != ')')
        return false;
    verb = LowerText(std::string_view(command).substr(1, open - 1));
    // The 3 stands for the '(' and the closing ")]". In "[AddItem(a,b)]", 14 characters with '('
    // at 8, this takes 14 - 8 - 3 = 3 characters from 9 on: "a,b".
    arguments = command.substr(open + 1, command.size() - open - 3);
    return true;
}

} // namespace

DesktopMenuFolders DesktopMenuFolders::ForCurrentUser()
{
    // The effective user decides: root gets the system-wide folders, so its menus are there for
    // every user.
    if (geteuid() == 0)
        return {"/usr/share", "/etc/xdg"};
    // The user's base folders as the program finds its own: a relative XDG_* or HOME is not taken,
    // and without a home there are none.
    const auto data = platform::UserBaseFolder(platform::UserFolderKind::Data);
    const auto config = platform::UserBaseFolder(platform::UserFolderKind::Config);
    if (!data || !config)
        return {};
    // Both folders are given or neither; Execute takes an empty one as having no place for menus.
    return {*data, *config};
}

DesktopMenuProgramManager::DesktopMenuProgramManager(DesktopMenuFolders folders, const DosPaths& paths)
    : m_folders(std::move(folders)), m_paths(paths)
{
}

// The slug ignores ASCII case, so "Tools" and "TOOLS" lead to the same file. CreateGroup writes
// this file's name into the menu's Directory element, so the two must be built alike.
fs::path DesktopMenuProgramManager::DirectoryEntryPath(const std::string& group) const
{
    return m_folders.data / "desktop-directories" / (kPrefix + Slug(group) + ".directory");
}

fs::path DesktopMenuProgramManager::MenuFilePath(const std::string& group) const
{
    return m_folders.config / "menus" / "applications-merged" / (kPrefix + Slug(group) + ".menu");
}

fs::path DesktopMenuProgramManager::DesktopEntryPath(const std::string& group, const std::string& item) const
{
    // DeleteGroup finds a group's items by the part before the item's slug; a change to this
    // pattern has to be made there too.
    return m_folders.data / "applications" / (kPrefix + Slug(group) + "-" + Slug(item) + ".desktop");
}

bool DesktopMenuProgramManager::Execute(const std::string& command)
{
    if (m_folders.data.empty() || m_folders.config.empty()) {
        // The message appears once per object, however many commands follow; each of them still
        // returns false.
        if (!m_toldNoFolders) {
            m_toldNoFolders = true;
            const std::string text = "The desktop menus are not changed: there is no home folder (HOME is not "
                                     "set and the account has none).";
            if (m_messageBox)
                m_messageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
            else
                platform::CurrentPrompts().MessageBox(text, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        }
        return false;
    }
    std::string verb, arguments;
    if (!SplitCommand(command, verb, arguments))
        return false;
    if (verb == "creategroup") {
        // Only the text before the first comma is the group name; without a comma it is the whole
        // argument.
        std::string name = arguments.substr(0, arguments.find(','));
        return CreateGroup(name);
    }
    if (verb == "showgroup") {
        // Split at the last comma, so a group name may hold commas itself: "Tools, Extra,1" shows
        // "Tools, Extra". Without any comma the command fails.
        std::size_t comma = arguments.rfind(',');
        return comma != std::string::npos && ShowGroup(arguments.substr(0, comma));
    }
    if (verb == "deletegroup")
        return DeleteGroup(arguments);
    if (verb == "additem") {
        // Five empty trailing fields are cut off before the split: "C:\A.EXE,Reader,,,,," leaves
        // the command line C:\A.EXE and the name Reader. Otherwise the commas would become part of
        // the name, which is everything after the first comma.
        const std::string empties = ",,,,,";
        if (arguments.size() >= empties.size() &&
            arguments.compare(arguments.size() - empties.size(), empties.size(), empties) == 0)
            arguments.resize(arguments.size() - empties.size());
        std::size_t comma = arguments.find(',');
        if (comma == std::string::npos)
            return false;
        return AddItem(arguments.substr(0, comma), arguments.substr(comma + 1));
    }
    if (verb == "replaceitem") {
        // Replacing succeeds even if no such item exists, so DeleteItem's answer is ignored. Only
        // an unusable name or a missing active group fails.
        if (!IsUsableItemName(arguments) || ActiveGroup().empty())
            return false;
        DeleteItem(arguments);
        return true;
    }
    if (verb == "deleteitem")
        return DeleteItem(arguments);
    return false;
}

std::optional<std::string> DesktopMenuProgramManager::Groups()
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::path folder = m_folders.data / "desktop-directories";
    // A menu without groups yet answers an empty list.
    if (!fs::exists(folder, ec) && !ec)
        return std::string();
    // An error from the exists call is dropped here because is_directory asks again and reports
    // its own. What is left in ec after the walk turns the answer into nullopt, which keeps a
    // failed read apart from an empty list.
    ec.clear();
    if (fs::is_directory(folder, ec)) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string file = entry.path().filename().string();
            if (file.rfind(kPrefix, 0) != 0 || entry.path().extension() != ".directory")
                continue;
            if (auto name = EntryName(entry.path()))
                names.push_back(*name);
        }
    }
    if (ec)
        return std::nullopt;
    // Directory order is unspecified, so the names are sorted by byte value, capitals before small
    // letters. Every name, the last one too, ends in CR LF.
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& name : names)
        list += name + "\r\n";
    return list;
}

// The slug finds the file, then the stored name is compared, so a different name with the same
// slug is not mistaken for this group. The answer has the spelling the group was created with.
std::optional<std::string> DesktopMenuProgramManager::GroupNamed(const std::string& name)
{
    auto entryName = EntryName(DirectoryEntryPath(name));
    if (entryName && SameText(*entryName, name))
        return entryName;
    return std::nullopt;
}

// Reads the first line of the file; a missing file gives an empty string, which callers take as no
// active group.
std::string DesktopMenuProgramManager::ActiveGroup() const
{
    std::ifstream in(m_folders.data / "instello" / "active-group", std::ios::binary);
    std::string name;
    std::getline(in, name);
    return name;
}

bool DesktopMenuProgramManager::SetActiveGroup(const std::string& name)
{
    return WriteWhole(m_folders.data / "instello" / "active-group", name + "\n");
}

bool DesktopMenuProgramManager::CreateGroup(const std::string& name)
{
    if (!IsUsableGroupName(name))
        return false;
    // An existing group is only made active, in its stored spelling; its files are left as they
    // are.
    if (auto existing = GroupNamed(name))
        return SetActiveGroup(*existing);
    std::string directory = "[Desktop Entry]\nType=Directory\nName=" + EntryValue(name) + "\nIcon=folder\n";
    // The Include category must match the one AddItem writes into its entries, otherwise the
    // group's items would not appear in this submenu.
    std::string menu = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
                       "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>" +
                       XmlText(name) + "</Name>\n    <Directory>" + kPrefix + Slug(name) +
                       ".directory</Directory>\n    <Include>\n      <Category>X-Instello-" + Slug(name) +
                       "</Category>\n    </Include>\n  </Menu>\n</Menu>\n";
    // Each step runs only if the one before succeeded, so a new group becomes active only after
    // both of its files are written.
    return WriteWhole(DirectoryEntryPath(name), directory) && WriteWhole(MenuFilePath(name), menu) &&
           SetActiveGroup(name);
}

bool DesktopMenuProgramManager::ShowGroup(const std::string& name)
{
    auto existing = GroupNamed(name);
    return existing && SetActiveGroup(*existing);
}

bool DesktopMenuProgramManager::DeleteGroup(const std::string& name)
{
    auto existing = GroupNamed(name);
    if (!existing)
        return false;
    std::error_code ec;
    std::string itemPrefix = kPrefix + Slug(name) + "-";
    fs::path applications = m_folders.data / "applications";
    // The paths are collected first, so that the folder does not change while it is being walked.
    std::vector<fs::path> items;
    if (fs::is_directory(applications, ec))
        for (const auto& entry : fs::directory_iterator(applications, ec)) {
            std::string file = entry.path().filename().string();
            if (file.rfind(itemPrefix, 0) == 0 && entry.path().extension() == ".desktop")
                items.push_back(entry.path());
        }
    for (const auto& item : items)
        RemoveEntry(item);
    RemoveEntry(MenuFilePath(name));
    // The result rests on this file alone; failures to remove items or the menu file are not
    // reported. It goes last of the group's files because GroupNamed recognises the group by it.
    bool removed = RemoveEntry(DirectoryEntryPath(name));
    // Otherwise the active-group file would go on naming a group that is gone.
    if (SameText(ActiveGroup(), name))
        RemoveEntry(m_folders.data / "instello" / "active-group");
    return removed;
}

// Splits at white space alone and maps only the first word through m_paths; the other words are
// passed on as given. An empty line or a program that cannot be mapped gives nullopt.
std::optional<std::string> DesktopMenuProgramManager::ExecLine(const std::string& commandLine) const
{
    std::vector<std::string> words;
    std::istringstream in(commandLine);
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return std::nullopt;
    auto program = m_paths.Map(words[0]);
    if (!program)
        return std::nullopt;
    std::string line = ExecArgument(program->string());
    for (std::size_t i = 1; i < words.size(); ++i)
        line += " " + ExecArgument(words[i]);
    // The value is a string of the entry: its backslashes are doubled once more.
    std::string value;
    // With ExecArgument's own escaping, one backslash in an argument ends up as four in the file;
    // a reader undoes the string level first, then the quoting.
    for (char c : line)
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

bool DesktopMenuProgramManager::AddItem(const std::string& commandLine, const std::string& name)
{
    std::string group = ActiveGroup();
    // The active-group file may name a group whose .directory file is no longer there, so the
    // group is looked up again before an item is put into it.
    if (group.empty() || !GroupNamed(group) || !IsUsableItemName(name))
        return false;
    auto exec = ExecLine(commandLine);
    if (!exec)
        return false;
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) + "\nExec=" + *exec +
                        "\nCategories=X-Instello-" + Slug(group) + ";\n";
    // An item of the same name in this group, in any ASCII case, has the same path and is
    // overwritten.
    return WriteWhole(DesktopEntryPath(group, name), entry);
}

// Works on the active group only, and answers false as well when the item was not there.
bool DesktopMenuProgramManager::DeleteItem(const std::string& name)
{
    std::string group = ActiveGroup();
    if (group.empty() || !IsUsableItemName(name))
        return false;
    return RemoveEntry(DesktopEntryPath(group, name));
}

} // namespace install
