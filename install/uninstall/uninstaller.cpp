#include "install/uninstall/uninstaller.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "install/common/folder_handles.h"
#include "install/common/uninstall_entry.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace install {

namespace fs = std::filesystem;

namespace {

// A path with "." and ".." and symbolic links of the folders above it resolved, as far as they exist.
fs::path Solid(const fs::path& path)
{
    std::error_code ec;
    fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
    if (ec)
        return path.lexically_normal();
    return path.has_filename() ? parent / path.filename() : parent;
}

std::string Resource(unsigned id, const char* fallback)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : fallback;
}

// Removes the empty folder at path, relative to its parent opened without following a link on the
// way: a folder swapped for a link after the check is not followed. False when it stays.
bool RemoveEmptyFolder(const fs::path& path)
{
    FolderHandle parent = OpenFolderWithoutLinks(path.parent_path());
    if (!parent)
        return false;
    const std::string name = path.filename().string();
    struct stat st {};
    if (::fstatat(parent.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::unlinkat(parent.Fd(), name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

int UninstallTemplate(const std::string& word)
{
    if (word == "German")
        return 103;
    if (word == "French")
        return 104;
    if (word == "Spanish")
        return 105;
    if (word == "Italian")
        return 106;
    return 102;
}

CUninstallApp::CUninstallApp(const DosPaths& paths, UninstallUi& ui, ProgramManager& manager,
                             platform::SettingsStore* machine, std::string winDir, ServerRegistrar* registrar)
    : m_paths(paths), m_ui(ui), m_manager(manager), m_machine(machine), m_winDir(std::move(winDir)),
      m_registrar(registrar)
{
}

std::optional<fs::path> CUninstallApp::Place(const std::string& dosPath) const
{
    // Folders are mapped once; a name is found in its folder's listing, read once (the uninstaller
    // only takes away).
    std::size_t slash = dosPath.find_last_of('\\');
    if (slash == std::string::npos || dosPath.find('\0') != std::string::npos)
        return std::nullopt;
    std::string folderText = dosPath.substr(0, slash + 1);
    std::string name = dosPath.substr(slash + 1);
    auto cached = m_folderCache.find(folderText);
    if (cached == m_folderCache.end()) {
        std::optional<fs::path> folder;
        if (auto mapped = m_paths.Map(folderText))
            folder = Solid(*mapped / "x").parent_path();
        cached = m_folderCache.emplace(folderText, folder).first;
    }
    if (!cached->second)
        return std::nullopt;
    const fs::path& folder = *cached->second;
    if (name.empty())
        return folder;
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    struct stat st {};
    if (::lstat((folder / name).c_str(), &st) == 0)
        return folder / name;
    auto listing = m_listingCache.find(folder.string());
    if (listing == m_listingCache.end()) {
        std::map<std::string, std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string found = entry.path().filename().string();
            std::string key = found;
            for (char& c : key)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            auto [at, added] = names.emplace(key, found);
            if (!added && found < at->second)
                at->second = found;
        }
        listing = m_listingCache.emplace(folder.string(), std::move(names)).first;
    }
    std::string key = name;
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    auto found = listing->second.find(key);
    return folder / (found == listing->second.end() ? name : found->second);
}

bool CUninstallApp::Inside(const fs::path& path, const fs::path& folder) const
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            return true; // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

bool CUninstallApp::MayDeleteFile(const fs::path& path) const
{
    // Files of the installation's own folder and the uninstaller's own copy; a folder the list says
    // the installation made outside it gives no right to the files in it (they may be anyone's).
    if (Inside(path, m_destination) && path != m_destination)
        return true;
    if (m_ownCopy && *m_ownCopy == path)
        return true;
    return false;
}

bool CUninstallApp::IsInstallationFolder(const fs::path& folder) const
{
    // Not the drive's root or a folder above it, not a folder right below the drive's root, and not
    // the system's root or a folder right below it: such a folder holds far more than one
    // installation.
    if (Inside(m_driveRoot, folder) || folder.parent_path() == m_driveRoot)
        return false;
    int depth = 0;
    for (const auto& part : folder.relative_path())
        if (!part.empty())
            ++depth;
    return depth >= 2;
}

void CUninstallApp::Skip(const UninstallRecord& record)
{
    m_skipped.push_back(record.code + " " + record.value);
}

void CUninstallApp::RemoveFolderChain(const fs::path& start)
{
    // The folder, then the folders above it while they are empty and the list records them as made
    // by the installation (or they lie inside a folder it records: made on the way to one); never
    // the drive's root, nor a folder above that the setup did not make.
    fs::path folder = start;
    if (!folder.has_filename())
        folder = folder.parent_path();
    if (folder == m_driveRoot || !Inside(folder, m_driveRoot) || !RemoveEmptyFolder(folder))
        return;
    folder = folder.parent_path();
    while (Inside(folder, m_driveRoot) && folder != m_driveRoot && MadeByInstallation(folder) &&
           folder.has_relative_path()) {
        if (!RemoveEmptyFolder(folder))
            return;
        folder = folder.parent_path();
    }
}

bool CUninstallApp::MadeByInstallation(const fs::path& folder) const
{
    for (const auto& made : m_madeFolders)
        if (Inside(folder, made))
            return true;
    return false;
}

std::optional<fs::path> CUninstallApp::ListPath(const std::string& argument) const
{
    if (!argument.empty() && argument.front() == '/')
        return fs::path(argument);
    auto mapped = m_paths.Map(argument);
    if (mapped && mapped->empty())
        return std::nullopt;
    return mapped;
}

int CUninstallApp::OpenList(const std::string& path)
{
    m_listIsLink = false;
    auto listPath = ListPath(path);
    if (!listPath) {
        errno = ENOENT;
        return -1;
    }
    // The list itself is opened in its folder without following a link: what its owner and mode say
    // is of the file read, never of a file a link at its name leads to. Without waiting on a pipe or
    // device planted under its name.
    const fs::path list = Solid(*listPath);
    FolderHandle folder = OpenFolderWithoutLinks(list.parent_path());
    if (!folder || !list.has_filename())
        return -1;
    int fd = ::openat(folder.Fd(), list.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP)
        m_listIsLink = true;
    return fd;
}

int CUninstallApp::CheckUninstallLog(const std::string& path)
{
    int fd = OpenList(path);
    if (fd < 0)
        return 0;
    struct stat st {};
    bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return plain ? 1 : 0;
}

int CUninstallApp::ReadUninstallLog(const std::string& path)
{
    m_listRead = false;
    int fd = OpenList(path);
    if (fd < 0)
        return 0;
    // What is read is what its owner and mode are taken from: the same descriptor.
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) <= kMaxUninstallListBytes;
    char buffer[1 << 16];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, std::size_t(n));
        ok = text.size() <= kMaxUninstallListBytes;
    }
    ::close(fd);
    if (!ok)
        return 0;
    m_list = ParseUninstallList(text);
    m_listOwner = st.st_uid;
    // Folders outside the installation's own folder count as made by it only when the list can be
    // trusted: it belongs to this user (or the administrator) and no one else may change it.
    m_listTrusted = (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    m_listRead = true;
    return 1;
}

void CUninstallApp::RefuseLinkedList(const std::string& argument)
{
    std::string text = Resource(62662, "The uninstall list %s is a symbolic link; the uninstaller does not follow it. "
                                       "Nothing was removed.");
    if (std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    m_ui.MessageBox(text, platform::MB_OK | platform::MB_ICONSTOP);
}

int CUninstallApp::DeleteLoggedFile(const std::string& path)
{
    const UninstallRecord record{"CP", path};
    auto file = m_reachKnown ? Place(path) : std::nullopt;
    if (!file || !MayDeleteFile(*file)) {
        Skip(record);
        return 1;
    }
    // The folder is opened without following a link on the way, and the file is opened, checked and
    // deleted relative to it: a folder or file swapped for a link after a check is never followed.
    FolderHandle folder = OpenFolderWithoutLinks(file->parent_path());
    if (!folder) {
        if (errno != ENOENT)
            Skip(record);
        return 1;
    }
    const std::string name = file->filename().string();
    int fd = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Nothing there is nothing to take back; a link, or a file that cannot be read, is left.
        if (errno != ENOENT)
            Skip(record);
        return 1;
    }
    struct stat opened {};
    struct stat named {};
    // Only a plain file that the installation's owner made (the setup makes plain files), and only
    // while the name still stands for the file that was checked.
    bool ours = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == m_listOwner &&
                ::fstatat(folder.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    ::close(fd);
    if (!ours || ::unlinkat(folder.Fd(), name.c_str(), 0) != 0)
        Skip(record);
    return 1;
}

int CUninstallApp::UnregisterLoggedServer(const std::string& path)
{
    const UninstallRecord record{"RG", path};
    auto module = m_reachKnown ? Place(path) : std::nullopt;
    // Only a module the installation installed itself: a file its list deletes.
    bool installed = false;
    for (const auto& other : m_list.records)
        if (other.code == "CP" && module && Place(other.value) == module) {
            installed = true;
            break;
        }
    if (!m_registrar || !installed || !MayDeleteFile(*module)) {
        Skip(record);
        return 1;
    }
    // Opened as DeleteLoggedFile opens a file, and loaded from that descriptor: the file checked is
    // the file whose code runs.
    FolderHandle folder = OpenFolderWithoutLinks(module->parent_path());
    int fd = folder ? ::openat(folder.Fd(), module->filename().c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                    : -1;
    struct stat st {};
    bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == m_listOwner &&
                (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!ours || m_registrar->Call("/proc/self/fd/" + std::to_string(fd), true) != RegistrarCall::Done)
        Skip(record);
    if (fd >= 0)
        ::close(fd);
    return 1;
}

int CUninstallApp::RemoveDirectoryChain(const std::string& directory)
{
    if (directory.size() < 2 || directory[1] != ':')
        return 0;
    auto folder = m_reachKnown ? Place(WithBackslash(directory)) : std::nullopt;
    if (!folder || std::find(m_madeFolders.begin(), m_madeFolders.end(), *folder) == m_madeFolders.end()) {
        Skip({"MD", directory});
        return 1;
    }
    RemoveFolderChain(*folder);
    return 1;
}

UninstallOutcome CUninstallApp::InitInstance(const std::string& argument)
{
    m_reachKnown = false;
    m_madeFolders.clear();
    m_skipped.clear();
    if (!CheckUninstallLog(argument)) {
        if (m_listIsLink) {
            RefuseLinkedList(argument);
            return UninstallOutcome::Refused;
        }
        m_ui.MessageBox("The application specified has already been removed", platform::MB_OK);
        return UninstallOutcome::AlreadyRemoved;
    }
    if (!ReadUninstallLog(argument)) {
        // A link put at the list's name after the check is refused all the same.
        if (m_listIsLink) {
            RefuseLinkedList(argument);
            return UninstallOutcome::Refused;
        }
        return UninstallOutcome::Unreadable;
    }
    fs::path listPath = *ListPath(argument);
    m_destination = Solid(listPath).parent_path();
    m_driveRoot = Solid(m_paths.Map("C:\\").value_or(fs::path("/")) / "x").parent_path();
    const bool trusted = m_listTrusted;
    // A folder right below the drive's root is an installation's own when the setup registered this
    // very list for it (and no one else may change the list).
    bool registered = false;
    if (trusted && m_machine && !m_list.appName.empty() && m_list.appName.find('\\') == std::string::npos &&
        !Inside(m_driveRoot, m_destination) && m_destination.parent_path() == m_driveRoot)
        if (auto entry = ReadUninstallString(*m_machine, m_list.appName)) {
            std::string text = *entry;
            const std::string program = "uninstello ";
            if (text.starts_with(program))
                text.erase(0, program.size());
            if (auto mapped = m_paths.Map(text))
                registered = Solid(*mapped) == Solid(listPath);
        }
    if (!registered && !IsInstallationFolder(m_destination)) {
        // A list lying where no installation has a folder of its own names files that are not its
        // own: nothing is taken back.
        std::string why = Resource(62653, "The uninstall list %s lies in %s, a drive's root or a folder right "
                                          "below it, which is no installation's own folder. Nothing was removed.");
        std::size_t at = 0;
        for (const std::string& part : {argument, m_destination.string()})
            if ((at = why.find("%s", at)) != std::string::npos) {
                why.replace(at, 2, part);
                at += part.size();
            }
        m_ui.MessageBox(why, platform::MB_OK | platform::MB_ICONSTOP);
        return UninstallOutcome::Refused;
    }
    m_reachKnown = true;
    m_ownCopy = Place(m_winDir + "UNINSTELLO.EXE");
    std::vector<bool> usable(m_list.records.size(), true);
    for (std::size_t i = 0; i < m_list.records.size(); ++i) {
        const auto& record = m_list.records[i];
        if (record.code != "MD")
            continue;
        auto folder = Place(WithBackslash(record.value));
        bool inside = folder && Inside(*folder, m_destination);
        bool ancestor = folder && Inside(m_destination, *folder);
        // Outside the installation's folder, a trusted list's folders are believed, short of the
        // drive's root; a folder right below it only as a level the setup made on the way to the
        // installation's folder.
        if (folder && (inside || (trusted && !registered && *folder != m_driveRoot && Inside(*folder, m_driveRoot) &&
                                  (folder->parent_path() != m_driveRoot || ancestor))))
            m_madeFolders.push_back(*folder);
        else
            usable[i] = false;
    }

    int templateId = UninstallTemplate(m_list.languageWord);
    std::string name = m_list.appName;
    std::string prompt = templateId == 103   ? "Deinstallieren wird " + name + " von Ihren Rechner entfernen."
                         : templateId == 104 ? "Désinstallation retirera " + name + " de votre ordinateur."
                                             : "Uninstall will remove " + name + " from your computer.";
    if (!m_ui.Confirm(templateId, prompt))
        return UninstallOutcome::Cancelled;

    // Before any file goes: the modules the installation registered are unregistered, each once.
    std::vector<std::string> unregistered;
    for (const auto& record : m_list.records) {
        if (record.code != "RG")
            continue;
        const auto module = Place(record.value);
        const std::string key = module ? module->string() : record.value;
        if (std::find(unregistered.begin(), unregistered.end(), key) != unregistered.end())
            continue;
        unregistered.push_back(key);
        UnregisterLoggedServer(record.value);
    }
    // Pass 1: files, and the groups shown.
    for (std::size_t i = 0; i < m_list.records.size(); ++i) {
        const auto& record = m_list.records[i];
        if (record.code == "CP") {
            DeleteLoggedFile(record.value);
        } else if (record.code == "MG" || record.code == "SG") {
            ShowProgManGroup(m_manager, record.value);
        }
    }
    // Pass 2: folders and items.
    for (std::size_t i = 0; i < m_list.records.size(); ++i) {
        const auto& record = m_list.records[i];
        if (record.code == "MD") {
            if (!usable[i] || !RemoveDirectoryChain(record.value))
                Skip(record);
        } else if (record.code == "MI") {
            DeleteProgManItem(m_manager, record.value);
        }
    }
    // Pass 3: the groups this installation made.
    for (const auto& record : m_list.records)
        if (record.code == "MG")
            DeleteProgManGroup(m_manager, record.value);

    std::string entryError;
    if (m_machine && !name.empty() && name.find('\\') == std::string::npos &&
        !RemoveUninstallEntry(*m_machine, name, &entryError)) {
        std::string text = Resource(62661, "The uninstall entry %s could not be removed: %s");
        std::size_t at = 0;
        for (const std::string& part : {UninstallKey(name), entryError})
            if ((at = text.find("%s", at)) != std::string::npos) {
                text.replace(at, 2, part);
                at += part.size();
            }
        m_ui.MessageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }

    if (!m_skipped.empty()) {
        std::string report = Resource(62651, "These lines of the uninstall list were left alone:");
        std::size_t shown = std::min<std::size_t>(m_skipped.size(), 20);
        for (std::size_t i = 0; i < shown; ++i) {
            std::string line = m_skipped[i].substr(0, 200);
            for (char& c : line)
                if (static_cast<unsigned char>(c) < 0x20)
                    c = '?';
            report += "\n" + line;
        }
        if (m_skipped.size() > shown) {
            std::string more = Resource(62652, "… and %s more.");
            more.replace(more.find("%s"), 2, std::to_string(m_skipped.size() - shown));
            report += "\n" + more;
        }
        m_ui.MessageBox(report, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }

    std::string done = templateId == 103   ? name + " wurde von Ihren Rechner entfernt."
                       : templateId == 104 ? name + " a été retiré de votre ordinateur."
                                           : name + " has been removed from your computer.";
    m_ui.MessageBox(done, platform::MB_OK | platform::MB_ICONINFORMATION);
    return UninstallOutcome::Removed;
}

} // namespace install
