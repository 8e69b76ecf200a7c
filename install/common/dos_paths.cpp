#include "install/common/dos_paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

namespace install {

namespace {

std::string UpperName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder changed within this many nanoseconds of reading it may change again within the file
// system's time step unseen: its listing is not trusted for names it lacks.
constexpr long long kSettleNanoseconds = 50'000'000;

} // namespace

// The entry of folder named name in any ASCII letter case: the exact name when it exists, else the
// first such entry in byte order; none when there is none. The folder's listing is kept while the
// folder's modification time stays as it was when it was read (or as this process left it).
std::optional<std::string> DosPaths::FindEntry(const std::filesystem::path& folder, const std::string& name) const
{
    struct stat st {};
    if (::lstat((folder / name).c_str(), &st) == 0)
        return name;
    struct stat dirStat {};
    if (::stat(folder.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode))
        return std::nullopt;
    auto& listing = m_listings[folder.string()];
    if (!listing.trusted || !SameTime(listing.modified, dirStat.st_mtim) || listing.inode != dirStat.st_ino) {
        listing.names.clear();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            m_listings.erase(folder.string());
            return std::nullopt;
        }
        while (dirent* entry = ::readdir(dir)) {
            auto [at, added] = listing.names.emplace(UpperName(entry->d_name), entry->d_name);
            if (!added && entry->d_name < at->second)
                at->second = entry->d_name;
        }
        ::closedir(dir);
        listing.modified = dirStat.st_mtim;
        listing.inode = dirStat.st_ino;
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        long long age = (now.tv_sec - dirStat.st_mtim.tv_sec) * 1'000'000'000LL + (now.tv_nsec - dirStat.st_mtim.tv_nsec);
        listing.trusted = age > kSettleNanoseconds;
    }
    auto found = listing.names.find(UpperName(name));
    if (found == listing.names.end())
        return std::nullopt;
    return found->second;
}

void DosPaths::NoteCreated(const std::filesystem::path& path) const
{
    auto listing = m_listings.find(path.parent_path().string());
    if (listing == m_listings.end())
        return;
    struct stat dirStat {};
    if (::stat(path.parent_path().c_str(), &dirStat) != 0) {
        m_listings.erase(listing);
        return;
    }
    std::string name = path.filename().string();
    auto [at, added] = listing->second.names.emplace(UpperName(name), name);
    if (!added && name < at->second)
        at->second = name;
    // The change is this process's own.
    listing->second.modified = dirStat.st_mtim;
    listing->second.inode = dirStat.st_ino;
    listing->second.trusted = true;
}

void DosPaths::MapDrive(char letter, std::filesystem::path folder)
{
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    m_drives[letter] = std::move(folder);
}

std::optional<std::filesystem::path> DosPaths::Map(std::string_view dosPath) const
{
    if (dosPath.size() < 2 || dosPath[1] != ':')
        return std::nullopt;
    char letter = dosPath[0];
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    auto drive = m_drives.find(letter);
    if (drive == m_drives.end())
        return std::nullopt;
    std::filesystem::path result = drive->second;
    std::string_view rest = dosPath.substr(2);
    bool resolving = true;
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        std::string name(part);
        // Below a component that does not exist, nothing is looked up.
        if (resolving) {
            auto found = FindEntry(result, name);
            resolving = found.has_value();
            if (found)
                name = *found;
        }
        result /= name;
    }
    return result;
}

std::optional<std::filesystem::path> FolderLinkBelow(const std::filesystem::path& folder,
                                                     const std::filesystem::path& path)
{
    std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".")
        return std::nullopt;
    std::filesystem::path at = folder;
    std::filesystem::path parent = relative.parent_path();
    for (const auto& part : parent) {
        if (part.empty())
            continue;
        at /= part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0)
            return std::nullopt; // what does not exist yet is no link
        if (S_ISLNK(st.st_mode))
            return at;
    }
    return std::nullopt;
}

std::string WithBackslash(std::string_view dosFolder)
{
    std::string folder(dosFolder);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

} // namespace install
