#include "platform/settings_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/prompts.h"

namespace platform {

SettingsValue SettingsValue::Int32(std::uint32_t value)
{
    return {kSettingsInt32,
            {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

SettingsValue SettingsValue::String(std::string_view text)
{
    SettingsValue v{kSettingsString, std::vector<std::uint8_t>(text.begin(), text.end())};
    v.data.push_back(0);
    return v;
}

SettingsValue SettingsValue::Binary(const void* data, std::size_t size)
{
    auto p = static_cast<const std::uint8_t*>(data);
    return {kSettingsBinary, std::vector<std::uint8_t>(p, p + size)};
}

namespace {

constexpr const char* kHeader = "; Phonara settings";
// A settings file beyond this size is not one the program wrote.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "a\\b\" and "\a\b" are "a\b": empty components are dropped.
std::string NormalizeKey(std::string_view key)
{
    std::string out;
    std::size_t i = 0;
    while (i <= key.size()) {
        std::size_t end = key.find('\\', i);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > i) {
            if (!out.empty())
                out += '\\';
            out.append(key.substr(i, end - i));
        }
        i = end + 1;
    }
    return out;
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Whether the folded key path candidate is path itself or a key below it.
bool IsSameOrBelow(const std::string& candidate, const std::string& path)
{
    return candidate.starts_with(path) && (candidate.size() == path.size() || candidate[path.size()] == '\\');
}

struct NamedValue {
    std::string name;
    SettingsValue value;
    bool operator==(const NamedValue&) const = default;
};

struct Key {
    std::string name;
    std::map<std::string, NamedValue> values; // by folded name
    bool operator==(const Key&) const = default;
};

using Content = std::map<std::string, Key>; // by folded path

struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& st)
{
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// ---- the text form ----

void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (IsControl(c)) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void AppendHex(std::string& out, const std::vector<std::uint8_t>& data)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += ',';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

std::string Serialize(const Content& content)
{
    std::string out = kHeader;
    out += "\n; Values: \"text\", dword:8 hex digits (little-endian number), hex:bytes, hex(type):bytes.\n";
    for (const auto& [folded, key] : content) {
        out += "\n[" + key.name + "]\n";
        for (const auto& [fname, nv] : key.values) {
            AppendQuoted(out, nv.name);
            out += '=';
            const auto& d = nv.value.data;
            std::uint32_t type = nv.value.type;
            bool plainText = type == kSettingsString && !d.empty() && d.back() == 0 &&
                             std::find(d.begin(), d.end() - 1, 0) == d.end() - 1;
            if (plainText) {
                AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(d.data()), d.size() - 1));
            } else if (type == kSettingsInt32 && d.size() == 4) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x",
                              unsigned(d[0]) | unsigned(d[1]) << 8 | unsigned(d[2]) << 16 |
                                  unsigned(d[3]) << 24);
                out += buf;
            } else if (type == kSettingsBinary) {
                out += "hex:";
                AppendHex(out, d);
            } else {
                char buf[24];
                std::snprintf(buf, sizeof buf, "hex(%x):", type);
                out += buf;
                AppendHex(out, d);
            }
            out += '\n';
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses a quoted text at line[pos] (the opening quote); pos ends behind the closing quote.
bool ParseQuoted(std::string_view line, std::size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            if (pos + 2 >= line.size())
                return false;
            int hi = HexDigit(line[pos + 1]), lo = HexDigit(line[pos + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool ParseHexList(std::string_view s, std::vector<std::uint8_t>& out)
{
    if (s.empty())
        return true;
    if ((s.size() + 1) % 3 != 0)
        return false;
    out.reserve((s.size() + 1) / 3);
    for (std::size_t i = 0; i < s.size(); i += 3) {
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0 || (i + 2 < s.size() && s[i + 2] != ','))
            return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool ParseData(std::string_view s, SettingsValue& value)
{
    if (!s.empty() && s.front() == '"') {
        std::size_t pos = 0;
        std::string text;
        if (!ParseQuoted(s, pos, text) || pos != s.size())
            return false;
        value = SettingsValue::String(text);
        return true;
    }
    if (s.starts_with("dword:")) {
        s.remove_prefix(6);
        if (s.size() != 8)
            return false;
        std::uint32_t v = 0;
        for (char c : s) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            v = v << 4 | unsigned(d);
        }
        value = SettingsValue::Int32(v);
        return true;
    }
    if (s.starts_with("hex:")) {
        value.type = kSettingsBinary;
        value.data.clear();
        return ParseHexList(s.substr(4), value.data);
    }
    if (s.starts_with("hex(")) {
        std::size_t close = s.find("):");
        if (close == std::string_view::npos || close < 5 || close > 12)
            return false;
        std::uint32_t type = 0;
        for (char c : s.substr(4, close - 4)) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            type = type << 4 | unsigned(d);
        }
        value.type = type;
        value.data.clear();
        return ParseHexList(s.substr(close + 2), value.data);
    }
    return false;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Parses the text form; on failure tells why.
bool Parse(std::string_view text, Content& content, std::string& why)
{
    content.clear();
    if (text.find('\0') != std::string_view::npos) {
        why = "it contains zero bytes";
        return false;
    }
    bool sawHeader = false;
    Key* current = nullptr;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNo;
        if (line.empty())
            continue;
        auto fail = [&](const char* what) {
            why = std::string(what) + " in line " + std::to_string(lineNo);
            return false;
        };
        if (!sawHeader) {
            if (!line.starts_with(kHeader))
                return fail("the heading is missing");
            sawHeader = true;
            continue;
        }
        if (line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("a key is not closed");
            std::string path = NormalizeKey(line.substr(1, line.size() - 2));
            if (path.empty())
                return fail("a key has no name");
            Key& key = content[Fold(path)];
            if (key.name.empty())
                key.name = path;
            current = &key;
            continue;
        }
        if (line.front() != '"')
            return fail("a line is neither a key nor a value");
        if (!current)
            return fail("a value comes before any key");
        std::size_t pos = 0;
        std::string name;
        if (!ParseQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=')
            return fail("a value name is malformed");
        SettingsValue value;
        if (!ParseData(line.substr(pos + 1), value))
            return fail("a value is malformed");
        current->values[Fold(name)] = {name, std::move(value)};
    }
    return true;
}

std::string ErrnoText(int err)
{
    return std::strerror(err);
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}



// Keys of the machine scope that only an installation writes: the component registrations (their
// module paths are loaded into every user's program), the setup's folders and the uninstall entries.
// They are taken only from the file of the trusted writer, never from another user's file.
bool IsInstallationKey(const std::string& folded)
{
    for (const char* path : {"software\\classes", "setup", "uninstall"})
        if (IsSameOrBelow(folded, path))
            return true;
    return false;
}

Content PartOf(const Content& content, bool installation)
{
    Content out;
    for (const auto& [folded, key] : content)
        if (IsInstallationKey(folded) == installation)
            out.emplace(folded, key);
    return out;
}

enum class Load { Missing, Ok, Refused, Damaged };

// The writers of a shared folder number their writes: a file says "; Generation: N" below its
// heading. It orders files written within one tick of the file system's clock.
constexpr std::string_view kGeneration = "; Generation: ";

std::uint64_t GenerationOf(std::string_view text)
{
    std::size_t at = text.find(std::string("\n") + std::string(kGeneration));
    if (at == std::string_view::npos || at > 256)
        return 0;
    std::uint64_t n = 0;
    for (std::size_t i = at + 1 + kGeneration.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + unsigned(text[i] - '0');
    return n;
}

struct Found {
    std::string name;
    Identity id;
    uid_t owner = 0;
    bool operator==(const Found&) const = default;
};

// "machine.<user id>.settings": the file of one user of a shared machine folder.
std::optional<uid_t> WriterOf(std::string_view name)
{
    if (!name.starts_with("machine.") || !name.ends_with(".settings"))
        return std::nullopt;
    std::string_view digits = name.substr(8, name.size() - 8 - 9);
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::uint64_t uid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        uid = uid * 10 + unsigned(c - '0');
    }
    if (uid == 0 || uid > 0xFFFFFFFEu)
        return std::nullopt;
    return static_cast<uid_t>(uid);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

struct SettingsStore::Impl {
    SettingsScope scope;
    std::filesystem::path folder;
    std::filesystem::path file;
    std::filesystem::path lockFile;
    uid_t euid = ::geteuid();

    std::mutex mutex;
    bool loaded = false;
    std::vector<Found> seen; // the files the content was built from, as they were found
    Content content;
    uid_t folderOwner = 0;
    std::uint64_t generation = 0; // of the file the shared settings came from
    // Why this process cannot write its own file now (damaged and kept, refused, folder refused).
    std::string blocked;
    std::map<std::string, bool> reported; // messages already shown, by file and identity

    std::string MainName() const { return file.filename().string(); }
    // Root, and the owner of the folder (a per-user installation), write the main file with every
    // key; every other user of a shared machine folder writes a file of their own, without the
    // installation's keys.
    bool TrustedWriter() const { return scope == SettingsScope::User || euid == 0 || euid == folderOwner; }
    std::string OwnName() const
    {
        return TrustedWriter() ? MainName() : "machine." + std::to_string(euid) + ".settings";
    }

    std::string Once(const std::string& file, const Identity& id, const std::string& message)
    {
        std::string key = file + "|" + std::to_string(id.dev) + ":" + std::to_string(id.ino) + ":" +
                          std::to_string(id.ctimeNs) + "|" + message;
        return reported.emplace(key, true).second ? message : std::string();
    }
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    Load LoadAt(int dirFd, const std::string& name, std::optional<uid_t> owner, Content& out, Identity& id,
                std::string& why, std::uint64_t* generation = nullptr) const;
    // Brings the content up to date with the files. Returns messages for the user about files found
    // damaged or refused (to be shown once the mutex is released).
    std::string Refresh(bool underFileLock);
    std::string HandleDamaged(int dirFd, const std::string& name, const Identity& id, const std::string& why,
                              bool underFileLock);
    bool WriteFile(int dirFd, const std::string& name, const Content& next, std::string& error, int& err);
    // The writers' lock file, opened (and made when missing) for flock; -1 when it cannot be, with
    // *refusal set when it is there but may not be used.
    int OpenLock(int dirFd, std::string& refusal);
    bool Modify(const std::function<bool(Content&, std::string&)>& change, std::string* error);
};

Load SettingsStore::Impl::LoadAt(int dirFd, const std::string& name, std::optional<uid_t> owner, Content& out,
                                 Identity& id, std::string& why, std::uint64_t* generation) const
{
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        int err = errno;
        if (err == ENOENT)
            return Load::Missing;
        if (err == ELOOP) {
            why = "it is a symbolic link";
            return Load::Refused;
        }
        why = "it cannot be opened: " + ErrnoText(err);
        return Load::Damaged;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        why = "it cannot be examined: " + ErrnoText(errno);
        return Load::Damaged;
    }
    id = IdentityOf(st);
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a plain file";
        return Load::Refused;
    }
    if (owner ? st.st_uid != *owner : st.st_uid != 0 && st.st_uid != euid) {
        why = "it belongs to another user";
        return Load::Refused;
    }
    if (scope == SettingsScope::Machine && (st.st_mode & (S_IWGRP | S_IWOTH))) {
        why = "other users may write it";
        return Load::Refused;
    }
    if (scope == SettingsScope::Machine && st.st_nlink != 1) {
        why = "it has further names elsewhere";
        return Load::Refused;
    }
    if (std::uintmax_t(st.st_size) > kMaxFileSize) {
        why = "it is far too large";
        return Load::Damaged;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == text.size())
            text.resize(text.size() + 4096);
        ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = "it cannot be read: " + ErrnoText(errno);
            return Load::Damaged;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        if (done > kMaxFileSize) {
            why = "it is far too large";
            return Load::Damaged;
        }
    }
    text.resize(done);
    if (generation)
        *generation = GenerationOf(text);
    return Parse(text, out, why) ? Load::Ok : Load::Damaged;
}

std::string SettingsStore::Impl::Refresh(bool underFileLock)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat dst {};
    if (dir.get() < 0 || ::fstat(dir.get(), &dst) != 0) {
        // No folder yet: every setting has its default.
        loaded = true;
        seen.clear();
        content.clear();
        blocked.clear();
        folderOwner = euid;
        return {};
    }
    folderOwner = dst.st_uid;
    if (dst.st_uid != 0 && dst.st_uid != euid) {
        loaded = true;
        seen.clear();
        content.clear();
        blocked = "the folder " + folder.string() + " belongs to another user";
        return Once(folder.string(), IdentityOf(dst),
                    "The settings folder \"" + folder.string() +
                        "\" belongs to another user and is not used. These settings use their defaults and "
                        "changes to them are not saved.");
    }

    // What is there now, without opening anything.
    std::vector<Found> found;
    auto look = [&](const std::string& name, uid_t owner) {
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            found.push_back({name, IdentityOf(st), owner});
    };
    look(MainName(), 0);
    if (scope == SettingsScope::Machine) {
        int copy = ::dup(dir.get());
        if (DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr) {
            int entries = 0;
            while (dirent* e = ::readdir(d)) {
                if (++entries > 65536)
                    break;
                auto uid = WriterOf(e->d_name);
                if (!uid)
                    continue;
                struct stat st {};
                // Only a plain file of the user its name gives counts; anything else is not looked at.
                if (::fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    st.st_uid == *uid)
                    found.push_back({e->d_name, IdentityOf(st), *uid});
            }
            ::closedir(d);
        } else if (copy >= 0) {
            ::close(copy);
        }
        std::sort(found.begin() + (found.empty() || found[0].name != MainName() ? 0 : 1), found.end(),
                  [](const Found& a, const Found& b) { return a.name < b.name; });
    }
    if (loaded && found == seen)
        return {};

    std::string messages;
    auto say = [&](const std::string& message) {
        if (!message.empty())
            messages += (messages.empty() ? "" : "\n\n") + message;
    };
    blocked.clear();
    const std::string own = OwnName();
    Content main;
    Identity mainId;
    std::uint64_t mainGeneration = 0;
    bool haveMain = false;
    generation = 0;
    {
        std::string why;
        switch (LoadAt(dir.get(), MainName(), std::nullopt, main, mainId, why, &mainGeneration)) {
        case Load::Missing:
            break;
        case Load::Ok:
            haveMain = true;
            break;
        case Load::Refused:
            main.clear();
            say(Once(MainName(), mainId,
                     "The settings file \"" + PathOf(MainName()) + "\" is not used: " + why +
                         ". It is left as it is" +
                         (own == MainName() ? "; changes to these settings are not saved." : ".")));
            if (own == MainName())
                blocked = "the file " + PathOf(MainName()) + " is not used: " + why;
            break;
        case Load::Damaged:
            main.clear();
            if (own == MainName())
                say(HandleDamaged(dir.get(), MainName(), mainId, why, underFileLock));
            else
                say(Once(MainName(), mainId,
                         "The settings file \"" + PathOf(MainName()) + "\" is damaged (" + why +
                             "). It is left as it is and these settings use their defaults."));
            break;
        }
    }
    if (scope == SettingsScope::User) {
        content = std::move(main);
    } else {
        // The shared settings are those of the file written last; the installation's keys are only
        // ever those of the main file.
        std::vector<const Found*> order;
        for (const Found& f : found)
            if (f.name != MainName() || haveMain)
                order.push_back(&f);
        std::stable_sort(order.begin(), order.end(),
                         [](const Found* a, const Found* b) { return a->id.ctimeNs > b->id.ctimeNs; });
        Content shared;
        const Found* best = nullptr;
        for (const Found* f : order) {
            // Files of one tick of the clock are told apart by their generation.
            if (best && f->id.ctimeNs != best->id.ctimeNs)
                break;
            if (f->name == MainName()) {
                if (!best || mainGeneration > generation) {
                    shared = main;
                    generation = mainGeneration;
                    best = f;
                }
                continue;
            }
            Content parsed;
            Identity id;
            std::string why;
            std::uint64_t fileGeneration = 0;
            Load load = LoadAt(dir.get(), f->name, f->owner, parsed, id, why, &fileGeneration);
            if (load == Load::Ok) {
                if (!best || fileGeneration > generation) {
                    shared = std::move(parsed);
                    generation = fileGeneration;
                    best = f;
                }
                continue;
            }
            if (load == Load::Damaged && f->name == own)
                say(HandleDamaged(dir.get(), f->name, id, why, underFileLock));
            else if (load != Load::Missing)
                say(Once(f->name, id,
                         "The settings file \"" + PathOf(f->name) + "\" is not used (" + why +
                             "). It is left as it is."));
        }
        content = PartOf(main, true);
        for (auto& [folded, key] : PartOf(shared, false))
            content.emplace(folded, std::move(key));
    }
    seen = std::move(found);
    loaded = true;
    return messages;
}

int SettingsStore::Impl::OpenLock(int dirFd, std::string& refusal)
{
    const std::string name = lockFile.filename().string();
    // flock needs no write access: the lock is opened for reading only, never through a link, never
    // one another user made, and never changed once it is there.
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
                refusal = "it is not a plain file";
            else if (st.st_uid != 0 && st.st_uid != euid)
                refusal = "it belongs to another user";
            else
                return fd;
            ::close(fd);
            return -1;
        }
        if (errno == ELOOP) {
            refusal = "it is a symbolic link";
            return -1;
        }
        if (errno != ENOENT)
            return -1;
        fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Readable by every user of the folder whatever this process's umask; made by this open.
            ::fchmod(fd, 0644);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

std::string SettingsStore::Impl::HandleDamaged(int dirFd, const std::string& name, const Identity& id,
                                               const std::string& why, bool underFileLock)
{
    // Renaming aside happens under the writers' lock, and only when the file is still the one found
    // damaged, so that a good file another process just wrote is never moved.
    int lockFd = -1;
    if (!underFileLock) {
        std::string refusal;
        lockFd = OpenLock(dirFd, refusal);
        if (lockFd >= 0)
            ::flock(lockFd, LOCK_EX);
    }
    struct stat st {};
    bool same = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IdentityOf(st) == id;
    std::string kept;
    if (same) {
        for (int n = 1; n <= 1000 && kept.empty(); ++n) {
            std::string aside = name + (n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n));
            struct stat ignored {};
            if (::fstatat(dirFd, aside.c_str(), &ignored, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            if (::renameat(dirFd, name.c_str(), dirFd, aside.c_str()) == 0)
                kept = PathOf(aside);
            else
                break;
        }
    }
    if (lockFd >= 0)
        ::close(lockFd);
    if (!kept.empty()) {
        seen.clear(); // look again: the file is gone
        return "The settings file \"" + PathOf(name) + "\" is damaged (" + why + "). It has been kept as \"" +
               kept + "\" and these settings start again from their defaults.";
    }
    if (!same) {
        // Another process replaced the file meanwhile: read that one next time.
        loaded = false;
        return {};
    }
    blocked = "the damaged file " + PathOf(name) + " is kept and not overwritten";
    return Once(name, id,
                "The settings file \"" + PathOf(name) + "\" is damaged (" + why +
                    ") and cannot be set aside. It is left as it is; these settings use their defaults and "
                    "changes to them are not saved.");
}

bool SettingsStore::Impl::WriteFile(int dirFd, const std::string& name, const Content& next, std::string& error,
                                    int& err)
{
    static std::atomic<unsigned> counter{0};
    std::string text = Serialize(next);
    if (scope == SettingsScope::Machine) {
        const std::uint64_t number = generation == UINT64_MAX ? generation : generation + 1;
        text.insert(text.find('\n') + 1, std::string(kGeneration) + std::to_string(number) + "\n");
    }
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%d-%u-%lx", int(::getpid()), counter.fetch_add(1),
                      static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()));
        temp = name + suffix;
        fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        err = errno;
        error = "cannot create a file in " + folder.string() + ": " + ErrnoText(err);
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        error = "cannot write " + PathOf(name) + ": " + ErrnoText(err);
        return false;
    }
    ::fsync(dirFd);
    return true;
}

bool SettingsStore::Impl::Modify(const std::function<bool(Content&, std::string&)>& change,
                                 std::string* errorOut)
{
    std::string error;
    std::string message;
    bool ok = false;
    {
        std::lock_guard guard(mutex);
        if (scope == SettingsScope::User) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
        } else if (::mkdir(folder.c_str(), 0755) != 0 && errno == ENOENT) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
        }
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string refusal;
        int lockFd = dir.get() >= 0 ? OpenLock(dir.get(), refusal) : -1;
        int err = errno;
        if (dir.get() < 0) {
            error = "cannot use the folder " + folder.string() + ": " + ErrnoText(err);
        } else if (lockFd < 0 && !refusal.empty()) {
            error = "the lock file " + lockFile.string() + " is not used: " + refusal;
            struct stat st {};
            ::fstatat(dir.get(), lockFile.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW);
            message = Once(lockFile.string(), IdentityOf(st),
                           "The lock file \"" + lockFile.string() + "\" of the settings is not used: " + refusal +
                               ". It is left as it is; changes to these settings are not saved.");
        } else if (lockFd < 0) {
            error = "cannot use the folder " + folder.string() + ": " + ErrnoText(err);
        } else {
            ::flock(lockFd, LOCK_EX);
            message = Refresh(true);
            Content next = content;
            if (!blocked.empty()) {
                error = blocked;
            } else if (!loaded) {
                error = "cannot read " + file.string();
            } else if (change(next, error)) {
                if (next == content) {
                    ok = true; // nothing changes: nothing is written
                } else if (!TrustedWriter() && PartOf(next, true) != PartOf(content, true)) {
                    error = "only the administrator's installation may change the installation's settings in " +
                            folder.string();
                    message = Once(folder.string(), {},
                                   "The installation's settings in \"" + folder.string() +
                                       "\" are changed only by the administrator's setup. This change is not kept; "
                                       "everything else goes on as before.");
                } else {
                    const std::string own = OwnName();
                    int writeErr = 0;
                    ok = WriteFile(dir.get(), own, TrustedWriter() ? next : PartOf(next, false), error, writeErr);
                    if (ok) {
                        content = std::move(next);
                        seen.clear();
                    } else if (scope == SettingsScope::Machine &&
                               (writeErr == EACCES || writeErr == EPERM || writeErr == EROFS)) {
                        message = Once(own, {}, "The machine-wide settings cannot be saved in \"" + folder.string() +
                                                    "\": " + ErrnoText(writeErr) +
                                                    ". This change is not kept; everything else goes on as "
                                                    "before.");
                    }
                }
            }
            ::close(lockFd);
        }
        if (!ok && scope == SettingsScope::Machine && message.empty() && !error.empty() &&
            (err == EACCES || err == EPERM || err == EROFS) && dir.get() < 0)
            message = Once(folder.string(), {}, "The machine-wide settings cannot be saved: " + error + ".");
    }
    if (!message.empty())
        CurrentPrompts().MessageBox(message, "Phonara", MB_OK | MB_ICONEXCLAMATION);
    if (!ok && errorOut)
        *errorOut = error;
    return ok;
}

bool SettingsStore::CheckText(std::string_view text, std::string* why, std::string* canonical)
{
    Content content;
    std::string reason;
    if (text.size() > kMaxFileSize) {
        if (why)
            *why = "the file is too large";
        return false;
    }
    // The writers' generation line is read from the same text as the values.
    static_cast<void>(GenerationOf(text));
    if (!Parse(text, content, reason)) {
        if (why)
            *why = reason;
        return false;
    }
    if (canonical)
        *canonical = Serialize(content);
    return true;
}

SettingsStore::SettingsStore(SettingsScope scope, std::filesystem::path folder) : m(std::make_unique<Impl>())
{
    m->scope = scope;
    m->folder = std::move(folder);
    std::string name = scope == SettingsScope::User ? "user.settings" : "machine.settings";
    m->file = m->folder / name;
    m->lockFile = m->folder / ("." + name + ".lock");
}

SettingsStore::~SettingsStore() = default;

std::filesystem::path SettingsStore::ScopeFolder(SettingsScope scope)
{
    if (scope == SettingsScope::Machine) {
        const char* dir = std::getenv("PHONARA_MACHINE_SETTINGS_DIR");
        return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/var/lib/phonara");
    }
    if (const char* dir = std::getenv("PHONARA_USER_SETTINGS_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "phonara";
    return HomeFolder() / ".config" / "phonara";
}

SettingsStore& SettingsStore::ForScope(SettingsScope scope)
{
    static std::mutex mutex;
    static std::map<std::pair<SettingsScope, std::string>, std::unique_ptr<SettingsStore>> stores;
    auto folder = ScopeFolder(scope);
    std::lock_guard guard(mutex);
    auto& store = stores[{scope, folder.string()}];
    if (!store)
        store = std::make_unique<SettingsStore>(scope, folder);
    return *store;
}

SettingsScope SettingsStore::Scope() const
{
    return m->scope;
}
const std::filesystem::path& SettingsStore::FilePath() const
{
    return m->file;
}

std::optional<SettingsValue> SettingsStore::Read(std::string_view key, std::string_view name)
{
    std::optional<SettingsValue> result;
    std::string message;
    {
        std::lock_guard guard(m->mutex);
        message = m->Refresh(false);
        auto k = m->content.find(Fold(NormalizeKey(key)));
        if (k != m->content.end()) {
            auto v = k->second.values.find(Fold(name));
            if (v != k->second.values.end())
                result = v->second.value;
        }
    }
    if (!message.empty())
        CurrentPrompts().MessageBox(message, "Phonara", MB_OK | MB_ICONEXCLAMATION);
    return result;
}

std::vector<std::string> SettingsStore::ValueNames(std::string_view key)
{
    std::vector<std::string> names;
    std::string message;
    {
        std::lock_guard guard(m->mutex);
        message = m->Refresh(false);
        auto k = m->content.find(Fold(NormalizeKey(key)));
        if (k != m->content.end())
            for (const auto& [folded, value] : k->second.values)
                names.push_back(value.name);
    }
    if (!message.empty())
        CurrentPrompts().MessageBox(message, "Phonara", MB_OK | MB_ICONEXCLAMATION);
    return names;
}

std::vector<std::string> SettingsStore::SubkeyNames(std::string_view key)
{
    const std::string path = Fold(NormalizeKey(key));
    std::vector<std::string> names;
    std::string message;
    {
        std::lock_guard guard(m->mutex);
        message = m->Refresh(false);
        std::string last;
        for (auto it = m->content.lower_bound(path); it != m->content.end() && it->first.starts_with(path); ++it) {
            if (it->first.size() <= path.size() + 1 || !IsSameOrBelow(it->first, path))
                continue;
            // The first part below the key, spelled as its own key or the deeper key holding it.
            const std::size_t from = path.empty() ? 0 : path.size() + 1;
            const std::size_t end = it->first.find('\\', from);
            const std::string folded = it->first.substr(from, end == std::string::npos ? std::string::npos : end - from);
            if (folded == last)
                continue;
            last = folded;
            const std::string& spelled = it->second.name;
            names.push_back(spelled.size() >= from + folded.size() ? spelled.substr(from, folded.size()) : folded);
        }
    }
    if (!message.empty())
        CurrentPrompts().MessageBox(message, "Phonara", MB_OK | MB_ICONEXCLAMATION);
    return names;
}

bool SettingsStore::KeyExists(std::string_view key)
{
    std::string path = Fold(NormalizeKey(key));
    bool found = false;
    std::string message;
    {
        std::lock_guard guard(m->mutex);
        message = m->Refresh(false);
        // Keys such as "path2" sort between "path" and "path\x": look at every key that starts so.
        for (auto it = m->content.lower_bound(path); it != m->content.end() && it->first.starts_with(path);
             ++it)
            if (IsSameOrBelow(it->first, path)) {
                found = true;
                break;
            }
    }
    if (!message.empty())
        CurrentPrompts().MessageBox(message, "Phonara", MB_OK | MB_ICONEXCLAMATION);
    return found;
}

bool SettingsStore::Write(std::string_view key, std::string_view name, const SettingsValue& value,
                          std::string* error)
{
    return WriteValues(key, {{std::string(name), value}}, error);
}

bool SettingsStore::WriteValues(std::string_view key, const std::vector<std::pair<std::string, SettingsValue>>& values,
                                std::string* error)
{
    std::string path = NormalizeKey(key);
    return m->Modify(
        [&](Content& content, std::string& why) {
            if (path.empty()) {
                why = "a value needs a key";
                return false;
            }
            for (unsigned char c : path)
                if (IsControl(c)) {
                    why = "a key name holds a control character";
                    return false;
                }
            // Keys above the new one come into being with it, as they would in a tree.
            for (std::size_t pos = path.find('\\'); pos != std::string::npos;
                 pos = path.find('\\', pos + 1)) {
                Key& parent = content[Fold(path.substr(0, pos))];
                if (parent.name.empty())
                    parent.name = path.substr(0, pos);
            }
            Key& k = content[Fold(path)];
            if (k.name.empty())
                k.name = path;
            for (const auto& [name, value] : values) {
                auto& slot = k.values[Fold(name)];
                if (slot.name.empty())
                    slot.name = name;
                slot.value = value;
            }
            return true;
        },
        error);
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name, std::string* error)
{
    std::string path = Fold(NormalizeKey(key));
    return m->Modify(
        [&](Content& content, std::string& why) {
            auto k = content.find(path);
            if (k == content.end() || k->second.values.erase(Fold(name)) == 0) {
                why = "there is no such value";
                return false;
            }
            return true;
        },
        error);
}

bool SettingsStore::DeleteKey(std::string_view key, std::string* error)
{
    std::string path = Fold(NormalizeKey(key));
    return m->Modify(
        [&](Content& content, std::string& why) {
            if (path.empty()) {
                why = "the root cannot be deleted";
                return false;
            }
            bool any = false;
            for (auto it = content.lower_bound(path); it != content.end() && it->first.starts_with(path);) {
                if (IsSameOrBelow(it->first, path)) {
                    it = content.erase(it);
                    any = true;
                } else {
                    ++it; // a sibling such as "path2" sorts between "path" and "path\x"
                }
            }
            if (!any)
                why = "there is no such key";
            return any;
        },
        error);
}

} // namespace platform
