#include "platform/settings_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/user_folders.h"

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
    // In a user's overlay alone: the machine's values of this key the user deleted (folded name →
    // name as written).
    std::map<std::string, std::string> deleted;
    bool operator==(const Key&) const = default;
};

using Content = std::map<std::string, Key>; // by folded path

// A user's overlay of the machine scope: what the user changed, value by value. The machine's keys the
// user deleted (each with the keys below it) go first; then each key of the overlay deletes the values
// it names and sets its values. A key with values, or with neither values nor deletions, is there for
// the user whether or not the machine has it; one holding deletions alone only changes the machine's.
struct Overlay {
    std::map<std::string, std::string> deletedKeys; // folded path → path as written
    Content keys;
    bool operator==(const Overlay&) const = default;
};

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

// The text of a file; with deletedKeys, of a user's overlay (its deletions as "-[key]" and "-"name"").
std::string Serialize(const Content& content, const std::map<std::string, std::string>* deletedKeys = nullptr)
{
    std::string out = kHeader;
    out += "\n; Values: \"text\", dword:8 hex digits (little-endian number), hex:bytes, hex(type):bytes.\n";
    if (deletedKeys) {
        out += "; Deleted by this user: -[key] (with the keys below it), -\"value\" (in its key).\n";
        if (!deletedKeys->empty())
            out += '\n';
        for (const auto& [folded, path] : *deletedKeys)
            out += "-[" + path + "]\n";
    }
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
        for (const auto& [fname, name] : key.deleted) {
            out += '-';
            AppendQuoted(out, name);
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

// Parses the text form; on failure tells why. With deletedKeys, the text is a user's overlay, whose
// deletions ("-[key]", "-"name"") are taken; in any other file they make it damaged.
bool Parse(std::string_view text, Content& content, std::string& why,
           std::map<std::string, std::string>* deletedKeys = nullptr)
{
    content.clear();
    if (deletedKeys)
        deletedKeys->clear();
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
        if (line.front() == '-') {
            if (!deletedKeys)
                return fail("a deletion stands outside a user's overlay");
            if (line.size() > 1 && line[1] == '[') {
                if (line.back() != ']')
                    return fail("a deleted key is not closed");
                std::string path = NormalizeKey(line.substr(2, line.size() - 3));
                if (path.empty())
                    return fail("a deleted key has no name");
                deletedKeys->emplace(Fold(path), path);
                current = nullptr; // values follow a key of their own
                continue;
            }
            if (!current)
                return fail("a deleted value comes before any key");
            std::size_t pos = 1;
            std::string name;
            if (!ParseQuoted(line, pos, name) || pos != line.size())
                return fail("a deleted value's name is malformed");
            current->deleted.emplace(Fold(name), name);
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

// Erases the key at folded path and every key below it.
void EraseKeyAndBelow(Content& content, const std::string& folded)
{
    for (auto it = content.lower_bound(folded); it != content.end() && it->first.starts_with(folded);)
        it = IsSameOrBelow(it->first, folded) ? content.erase(it) : std::next(it); // "path2" sorts in between
}

// The machine scope as one user sees it: the trusted writer's keys as they are now, with the user's
// deletions and values over them, each on its own.
Content Merge(const Content& machine, const Overlay& overlay)
{
    Content out = machine;
    for (const auto& [folded, path] : overlay.deletedKeys)
        EraseKeyAndBelow(out, folded);
    for (const auto& [folded, key] : overlay.keys) {
        if (auto it = out.find(folded); it != out.end())
            for (const auto& [name, spelled] : key.deleted)
                it->second.values.erase(name);
        if (key.values.empty() && !key.deleted.empty())
            continue; // deletions alone make no key
        Key& k = out[folded];
        if (k.name.empty())
            k.name = key.name;
        for (const auto& [name, value] : key.values)
            k.values[name] = value;
    }
    return out;
}

// The overlay that, merged over machine, gives next, holding only what differs: each machine key next
// no longer has (one deletion for a key and the keys below it), each value next sets otherwise, each
// value of the machine's next no longer has, and each key next has that the machine lacks (keys without
// values that exist only because a key below them does are left out).
Overlay Difference(const Content& machine, const Content& next)
{
    Overlay out;
    Content remaining = machine;
    for (const auto& [folded, key] : machine) {
        if (next.count(folded) || !remaining.count(folded))
            continue; // kept, or gone with a key above it
        out.deletedKeys.emplace(folded, key.name);
        EraseKeyAndBelow(remaining, folded);
    }
    for (const auto& [folded, key] : next) {
        Key entry{key.name, {}, {}};
        const auto m = remaining.find(folded);
        if (m == remaining.end()) {
            const auto below = next.lower_bound(folded + "\\");
            if (key.values.empty() && below != next.end() && below->first.starts_with(folded + "\\"))
                continue;
            entry.values = key.values;
            out.keys.emplace(folded, std::move(entry));
            continue;
        }
        for (const auto& [name, value] : key.values) {
            const auto v = m->second.values.find(name);
            if (v == m->second.values.end() || v->second.value != value.value)
                entry.values.emplace(name, value);
        }
        for (const auto& [name, value] : m->second.values)
            if (!key.values.count(name))
                entry.deleted.emplace(name, value.name);
        if (!entry.values.empty() || !entry.deleted.empty())
            out.keys.emplace(folded, std::move(entry));
    }
    return out;
}

// Keys an installation writes as its own record: its component registrations, its folders and its
// uninstall entry.
bool IsInstallationRecord(const std::string& folded)
{
    for (const char* path : {"software\\classes", "setup", "uninstall"})
        if (IsSameOrBelow(folded, path))
            return true;
    return false;
}

// Whether next replaces or removes a value that before held, outside the installation's records.
bool ReplacesOrRemovesAValue(const Content& before, const Content& next)
{
    for (const auto& [folded, key] : before) {
        if (key.values.empty() || IsInstallationRecord(folded))
            continue;
        const auto now = next.find(folded);
        if (now == next.end())
            return true;
        for (const auto& [name, value] : key.values) {
            const auto v = now->second.values.find(name);
            if (v == now->second.values.end() || v->second.value != value.value)
                return true;
        }
    }
    return false;
}

enum class Load { Missing, Ok, Refused, Damaged };

constexpr const char* kOverlayName = "machine-overlay.settings";

std::string LockName(const std::string& file)
{
    return "." + file + ".lock";
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Whether this process could make folder: the nearest folder above it that exists lets it add a name.
bool MayMakeFolder(const std::filesystem::path& folder)
{
    std::filesystem::path probe = folder;
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat st {};
        if (::stat(probe.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, probe.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        if (errno != ENOENT || !probe.has_relative_path() || probe.parent_path() == probe)
            return false;
        probe = probe.parent_path();
    }
    return false;
}

// Tries to take the lock until realMs of real time have passed.
bool TakeLockWithin(int fd, std::uint32_t realMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    int pause = 1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        ::usleep(static_cast<useconds_t>(std::min<long long>(pause, left + 1)) * 1000);
        pause = std::min(pause * 2, 20);
    }
}

// Why the writer's folder cannot be used: the folder's own reason, or the folder above it named.
std::string WriterFolderRefusal(const std::filesystem::path& folder, const FolderRefusal& refusal)
{
    std::error_code ec;
    if (refusal.folder.lexically_normal() == std::filesystem::absolute(folder, ec).lexically_normal())
        return refusal.why;
    return "the folder \"" + refusal.folder.string() + "\" on the way cannot be used: " + refusal.why;
}

// The user's own settings folder, opened without making it (platform/user_folders.h): -1 when it
// cannot be opened, with the reason (naming the folder) in refused when it is there but may not be
// used (another user's, open to others, behind another user's link) or when there is no home or the
// home does not exist (then noHome is set).
int OpenOwnFolder(const std::filesystem::path& folder, std::string& refused, bool& noHome)
{
    UserFolder own = OpenUserFolder(folder, false);
    noHome = own.noHome;
    if (own)
        return ::fcntl(own.handle.Fd(), F_DUPFD_CLOEXEC, 0);
    if (errno == EPERM || errno == ELOOP || own.noHome)
        refused = own.why;
    return -1;
}

// Why the opened machine settings folder fd may not be used although its writer could open it: other
// users may write it without the sticky bit of a folder of root's (root's folder opened to all, or to a
// group another user is in), so that they could rename the settings away and put their own in their
// place. Empty when no other user can rename or remove an entry in it (closed to others, or sticky and
// root's: what another user adds there is refused file by file). The setup closes such a folder; the
// program only refuses it.
std::string MachineFolderOpenToOthers(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return ErrnoText(errno);
    const bool stickyRoots = st.st_uid == 0 && (st.st_mode & S_ISVTX);
    return stickyRoots || ClosedToOthers(fd, st) ? std::string() : std::string("other users may write it");
}

// Whether folder itself (not a link there) is a folder of this user's: a machine folder refused for
// where it lies is still its owner's, whose changes then go nowhere rather than to an overlay. Nothing
// in it is opened.
bool OwnFolderNamed(const std::filesystem::path& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The machine settings folder, opened as its writer opens it (platform::OpenWriterFolder), making
// nothing: -1 when it cannot be, with the reason in refused when it may not be used (a link, another
// user's folder, another user's link above it, a folder other users may write).
int OpenMachineFolder(const std::filesystem::path& folder, std::string& refused)
{
    FolderRefusal refusal;
    std::error_code ec;
    FolderHandle opened = OpenWriterFolder(std::filesystem::absolute(folder, ec), false, 0755, nullptr, &refusal);
    if (opened) {
        refused = MachineFolderOpenToOthers(opened.Fd());
        if (!refused.empty()) {
            errno = EPERM;
            return -1;
        }
        return ::fcntl(opened.Fd(), F_DUPFD_CLOEXEC, 0);
    }
    if (errno == EPERM || errno == ELOOP)
        refused = WriterFolderRefusal(folder, refusal);
    return -1;
}

// The process is told once that without a home its settings are not kept.
std::atomic<bool> g_toldNoHome{false};

std::string NoHomeOnce(const std::string& message)
{
    return g_toldNoHome.exchange(true) ? std::string() : message;
}

// The process is told once that its changes of machine-wide values are its own.
std::atomic<bool> g_toldOverlay{false};

// What the stores of this process told once, shared by every copy of the store the process holds (a
// module it loads, such as a component registering itself during a setup, links a copy of its own):
// noted in the environment under a name of this process's own, which every copy reads and which a
// child process (with another id) does not take as its own.
std::string ToldName()
{
    return "PHONARA_SETTINGS_TOLD_" + std::to_string(::getpid());
}

std::mutex& ToldMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Whether text was told in this process already; it counts as told from now on.
bool ToldInProcess(const std::string& text)
{
    std::uint64_t hash = 1469598103934665603ULL; // FNV-1a: the same in every copy
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ULL;
    char entry[24];
    std::snprintf(entry, sizeof entry, ":%016llx", static_cast<unsigned long long>(hash));
    std::lock_guard guard(ToldMutex());
    const std::string name = ToldName();
    const char* told = std::getenv(name.c_str());
    std::string list = told ? told : "";
    if (list.find(entry) != std::string::npos)
        return true;
    ::setenv(name.c_str(), (list + entry).c_str(), 1);
    return false;
}

// What was told so far, to be given back by a step whose messages are not shown.
struct ToldSnapshot {
    std::optional<std::string> list;
    ToldSnapshot()
    {
        std::lock_guard guard(ToldMutex());
        if (const char* told = std::getenv(ToldName().c_str()))
            list = told;
    }
    void Restore() const
    {
        std::lock_guard guard(ToldMutex());
        if (list)
            ::setenv(ToldName().c_str(), list->c_str(), 1);
        else
            ::unsetenv(ToldName().c_str());
    }
};

// The process is told once for each settings file that it cannot be written, and why.
std::string UnkeptOnce(const std::filesystem::path& file, const std::string& message)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard guard(mutex);
    return told.insert(file.string()).second ? message : std::string();
}

} // namespace

struct SettingsStore::Impl {
    SettingsScope scope;
    std::filesystem::path folder;
    std::filesystem::path file;
    std::filesystem::path overlayFolder; // machine scope: the user's own folder for their overlay
    uid_t euid = ::geteuid();

    std::mutex mutex;
    bool loaded = false;
    // What the content was built from: the files as they were found, and who writes.
    std::vector<std::pair<std::string, Identity>> seen;
    bool seenTrusted = false;
    Content content; // what reads give
    Content base;    // the scope's own file
    Overlay overlay; // machine scope, a user who is not its trusted writer: that user's changes
    // Whether this process writes the scope's own file; in the machine scope only its trusted writer
    // does (root, or the owner of the folder), every other user writes their overlay.
    bool trusted = true;
    // Why this process cannot write its file now (damaged and kept, refused, folder refused).
    std::string blocked;
    std::map<std::string, bool> reported; // messages already shown, by file and kind
    bool quiet = false;                   // a refresh whose messages are not shown
    // Why the last attempt to write could not make its folder, take its lock or write its file when
    // the system failed it (a full disk, a read-only file system), not a refusal; 0 otherwise.
    int writeError = 0;

    std::string MainName() const { return file.filename().string(); }
    std::string LegacyName() const { return "machine." + std::to_string(euid) + ".settings"; }
    std::filesystem::path WriteFolder() const { return trusted ? folder : overlayFolder; }
    std::string WriteName() const { return trusted ? MainName() : std::string(kOverlayName); }

    // message the first time this store, or any store of the process, says it.
    std::string Once(const std::string& what, const std::string& kind, const std::string& message)
    {
        if (!reported.emplace(what + "|" + kind, true).second || message.empty() ||
            ToldInProcess(kind + "|" + message))
            return {};
        return message;
    }

    // With deletedKeys, the file is a user's overlay (see Parse).
    Load LoadAt(int dirFd, const std::string& name, uid_t owner, uid_t orOwner, Content& out, Identity& id,
                std::string& why, std::map<std::string, std::string>* deletedKeys = nullptr) const;
    // Brings the content up to date with the files. Returns messages for the user about files found
    // damaged or refused (to be shown once the mutex is released).
    std::string Refresh(bool underFileLock);
    std::string HandleDamaged(int dirFd, const std::filesystem::path& where, const std::string& name,
                              const Identity& id, const std::string& why, bool underFileLock);
    bool WriteFile(int dirFd, const std::filesystem::path& where, const std::string& name, const std::string& text,
                   mode_t mode, std::string& error, int& err);
    // The writers' lock file of a folder, opened (and made when missing) for flock: a plain file of this
    // user's, mode 0600, that no other user can open. -1 when it cannot be, with refusal set when a
    // name is there that may not be used.
    int OpenLock(int dirFd, const std::string& name, std::string& refusal);
    // Takes the lock within the bounded wait, on the file that bears the lock's name then; -1 when it
    // cannot be had, with the reason (naming the lock) in error and, the first time, message.
    int Lock(int dirFd, const std::filesystem::path& where, const std::string& name, std::string& error,
             std::string& message);
    // Writes an overlay of no changes where the user has none (after telling them that the file of the
    // previous version is not read), so that they are told once.
    void MakeEmptyOverlay();
    // Opens (making it when missing) the folder this process writes, and takes its lock.
    bool OpenForWriting(Fd& dir, Fd& lock, std::string& error, std::string& message);
    bool Modify(const std::function<bool(Content&, std::string&)>& change, std::string* error);
};

Load SettingsStore::Impl::LoadAt(int dirFd, const std::string& name, uid_t owner, uid_t orOwner, Content& out,
                                 Identity& id, std::string& why, std::map<std::string, std::string>* deletedKeys) const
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
        if (err == EACCES || err == EPERM) {
            // Not this process's to read: kept as it is, never set aside as damaged.
            why = "it is unreadable (" + ErrnoText(err) + ")";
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
    if (st.st_uid != owner && st.st_uid != orOwner) {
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
    return Parse(text, out, why, deletedKeys) ? Load::Ok : Load::Damaged;
}

std::string SettingsStore::Impl::Refresh(bool underFileLock)
{
    // The user scope's folder is opened as one of the user's (platform/user_folders.h); why it cannot
    // be used names the folder.
    std::string refusedDir;
    bool noHome = false;
    Fd dir(scope == SettingsScope::User ? OpenOwnFolder(folder, refusedDir, noHome)
                                        : OpenMachineFolder(folder, refusedDir));
    struct stat dst {};
    const bool haveDir = dir.get() >= 0 && ::fstat(dir.get(), &dst) == 0;
    const bool foreignDir = !refusedDir.empty() || (haveDir && dst.st_uid != 0 && dst.st_uid != euid);
    if (scope == SettingsScope::User || euid == 0)
        trusted = true;
    else if (haveDir)
        trusted = dst.st_uid == euid;
    else if (!refusedDir.empty())
        trusted = OwnFolderNamed(folder); // its owner is still its writer, whose changes are not saved
    else
        trusted = MayMakeFolder(folder); // the user who makes the folder is its trusted writer

    // The user's own folder, for the overlay.
    Fd odir;
    bool foreignOverlayDir = false;
    std::string refusedOverlayDir;
    bool noHomeForOverlay = false;
    if (!trusted) {
        odir.reset(OpenOwnFolder(overlayFolder, refusedOverlayDir, noHomeForOverlay));
        foreignOverlayDir = !refusedOverlayDir.empty();
    }

    // What is there now, without opening anything.
    std::vector<std::pair<std::string, Identity>> found;
    auto look = [&](int dirFd, const std::string& tag, const std::string& name) {
        struct stat st {};
        found.emplace_back(tag, ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? IdentityOf(st)
                                                                                             : Identity{});
    };
    found.emplace_back("folder of " + std::to_string(haveDir ? dst.st_uid : uid_t(-1)),
                       haveDir ? Identity{true, dst.st_dev, dst.st_ino, 0, 0, 0} : Identity{});
    if (haveDir && !foreignDir)
        look(dir.get(), "main", MainName());
    if (!trusted && !foreignOverlayDir) {
        if (odir.get() >= 0)
            look(odir.get(), "overlay", kOverlayName);
        if ((odir.get() < 0 || !found.back().second.exists) && haveDir && !foreignDir)
            look(dir.get(), "legacy", LegacyName());
    }
    if (loaded && found == seen && trusted == seenTrusted)
        return {};

    std::string messages;
    auto say = [&](const std::string& message) {
        if (!message.empty())
            messages += (messages.empty() ? "" : "\n\n") + message;
    };
    blocked.clear();
    base.clear();
    overlay = {};
    bool tellPrevious = false;
    const std::string notSaved = "; changes to these settings are not saved.";
    if (foreignDir && noHome) {
        blocked = refusedDir;
        say(NoHomeOnce("Your settings are not kept: " + refusedDir + ". Phonara uses their defaults."));
    } else if (foreignDir) {
        const std::string why = refusedDir.empty() ? "it belongs to another user" : refusedDir;
        if (trusted)
            blocked = "the folder " + folder.string() + " is not used: " + why;
        say(Once(folder.string(), "foreign",
                 "The settings folder \"" + folder.string() + "\" is not used: " + why +
                     ". These settings use their defaults" + (trusted ? " and changes to them are not saved." : ".")));
    } else if (haveDir) {
        // The scope's own file: in the machine scope only one its trusted writer (or root) wrote.
        const uid_t owner = scope == SettingsScope::User ? euid : dst.st_uid;
        Identity id;
        std::string why;
        switch (LoadAt(dir.get(), MainName(), 0, owner, base, id, why)) {
        case Load::Missing:
        case Load::Ok:
            break;
        case Load::Refused:
            base.clear();
            say(Once(MainName(), "refused",
                     "The settings file \"" + (folder / MainName()).string() + "\" is not used: " + why +
                         ". It is left as it is" + (trusted ? notSaved : ".")));
            if (trusted)
                blocked = "the file " + (folder / MainName()).string() + " is not used: " + why;
            break;
        case Load::Damaged:
            base.clear();
            if (trusted)
                say(HandleDamaged(dir.get(), folder, MainName(), id, why, underFileLock));
            else
                say(Once(MainName(), "damaged",
                         "The settings file \"" + (folder / MainName()).string() + "\" is damaged (" + why +
                             "). It is left as it is and these settings use their defaults."));
            break;
        }
    }
    if (!trusted) {
        if (foreignOverlayDir) {
            blocked = "the folder " + overlayFolder.string() + " is not used: " + refusedOverlayDir;
            say(noHomeForOverlay
                    ? NoHomeOnce("Your settings are not kept: " + refusedOverlayDir + ". Phonara uses their defaults.")
                    : Once(overlayFolder.string(), "foreign",
                           "The settings folder \"" + overlayFolder.string() + "\" is not used: " + refusedOverlayDir +
                               ". Your changes of machine-wide settings are not saved."));
        } else {
            Identity id;
            std::string why;
            const Load load = odir.get() >= 0 ? LoadAt(odir.get(), kOverlayName, euid, euid, overlay.keys, id, why,
                                                       &overlay.deletedKeys)
                                              : Load::Missing;
            switch (load) {
            case Load::Ok:
                break;
            case Load::Missing: {
                // The file the user wrote in the machine folder with the previous version is not read:
                // that version copied whole keys into it, other users' values included, and which of
                // its values the user set cannot be known. They are told once, and an overlay of no
                // changes is made so that a later run does not tell again.
                overlay = {};
                struct stat previous {};
                if (haveDir && !foreignDir &&
                    ::fstatat(dir.get(), LegacyName().c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(previous.st_mode) && previous.st_uid == euid) {
                    say(Once(LegacyName(), "previous",
                             "The settings all users of this computer share that you changed with the earlier "
                             "version of Phonara (kept in \"" + (folder / LegacyName()).string() +
                                 "\") are no longer used. Please set them again."));
                    tellPrevious = true;
                }
                break;
            }
            case Load::Refused:
                overlay = {};
                blocked = "the file " + (overlayFolder / kOverlayName).string() + " is not used: " + why;
                say(Once(kOverlayName, "refused",
                         "The settings file \"" + (overlayFolder / kOverlayName).string() + "\" is not used: " + why +
                             ". It is left as it is" + notSaved));
                break;
            case Load::Damaged:
                overlay = {};
                say(HandleDamaged(odir.get(), overlayFolder, kOverlayName, id, why, underFileLock));
                break;
            }
        }
    }
    content = trusted ? base : Merge(base, overlay);
    seen = std::move(found);
    seenTrusted = trusted;
    loaded = true;
    if (tellPrevious && !underFileLock && !quiet && blocked.empty())
        MakeEmptyOverlay();
    return messages;
}

void SettingsStore::Impl::MakeEmptyOverlay()
{
    // Quietly: what this attempt meets is said when the user next changes a value.
    const auto told = reported;
    const ToldSnapshot toldInProcess;
    Fd dir, lock;
    std::string error, message;
    struct stat st {};
    int err = 0;
    if (OpenForWriting(dir, lock, error, message) &&
        ::fstatat(dir.get(), kOverlayName, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        const Overlay none;
        if (WriteFile(dir.get(), WriteFolder(), kOverlayName, Serialize(none.keys, &none.deletedKeys), 0600, error,
                      err))
            seen.clear();
    }
    reported = told;
    toldInProcess.Restore();
}

int SettingsStore::Impl::OpenLock(int dirFd, const std::string& name, std::string& refusal)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 20; ++attempt) {
        int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                refusal = "it is not a plain file";
            } else if (st.st_uid != euid) {
                refusal = "it belongs to another user";
            } else if ((st.st_mode & 07777) == 0600 && st.st_nlink == 1) {
                return fd;
            } else {
                // A lock others could open (as the previous version made them): a new one takes its
                // place, so that a process holding the old one holds nothing that counts.
                ::close(fd);
                const std::string temp = name + "." + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter.fetch_add(1));
                Fd made(::openat(dirFd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                if (made.get() < 0 || ::fchmod(made.get(), 0600) != 0 ||
                    ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
                    ::unlinkat(dirFd, temp.c_str(), 0);
                    return -1;
                }
                continue;
            }
            ::close(fd);
            return -1;
        }
        if (errno == ELOOP) {
            refusal = "it is a symbolic link";
            return -1;
        }
        if (errno == EACCES || errno == ENXIO || errno == EISDIR) {
            struct stat st {};
            const bool seen = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            refusal = seen && st.st_uid != euid ? "it belongs to another user" : "it cannot be opened";
            return -1;
        }
        if (errno != ENOENT)
            return -1;
        fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600); // made by this open: only its writer opens it, whatever the umask
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int SettingsStore::Impl::Lock(int dirFd, const std::filesystem::path& where, const std::string& name,
                              std::string& error, std::string& message)
{
    const std::string path = (where / name).string();
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string refusal;
        int fd = OpenLock(dirFd, name, refusal);
        if (fd < 0) {
            const int err = errno;
            if (!refusal.empty()) {
                error = "the lock file " + path + " is not used: " + refusal;
                message = Once(path, "refused",
                               "The lock file \"" + path + "\" of the settings is not used: " + refusal +
                                   ". It is left as it is; changes to these settings are not saved.");
            } else {
                writeError = err;
                error = "cannot use the lock file " + path + ": " + ErrnoText(err);
                if (scope == SettingsScope::Machine && (err == EACCES || err == EPERM || err == EROFS))
                    message = Once(where.string(), "unwritable",
                                   "The machine-wide settings cannot be saved in \"" + where.string() + "\": " +
                                       ErrnoText(err) + ". This change is not kept; everything else goes on as before.");
            }
            return -1;
        }
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ||
                           CurrentClock().WaitFor(kSettingsLockWaitMs,
                                                  [fd](std::uint32_t realMs) { return TakeLockWithin(fd, realMs); });
        if (!taken) {
            ::close(fd);
            error = "the lock file " + path + " stayed taken by another program for " +
                    std::to_string(kSettingsLockWaitMs / 1000) + " seconds";
            message = Once(path, "held",
                           "The settings could not be saved: their lock file \"" + path +
                               "\" stayed taken by another program for " + std::to_string(kSettingsLockWaitMs / 1000) +
                               " seconds. This change is not kept; everything else goes on as before.");
            return -1;
        }
        // The lock counts only while it bears the name: one replaced meanwhile is taken again.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    error = "the lock file " + path + " keeps being replaced";
    return -1;
}

std::string SettingsStore::Impl::HandleDamaged(int dirFd, const std::filesystem::path& where, const std::string& name,
                                               const Identity& id, const std::string& why, bool underFileLock)
{
    // Renaming aside happens under the writers' lock, and only when the file is still the one found
    // damaged, so that a good file another process just wrote is never moved.
    Fd lockFd;
    bool same = true;
    if (!underFileLock) {
        std::string error, ignored;
        lockFd.reset(Lock(dirFd, where, LockName(name), error, ignored));
        same = lockFd.get() >= 0;
    }
    struct stat st {};
    same = same && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IdentityOf(st) == id;
    std::string kept;
    if (same) {
        for (int n = 1; n <= 1000 && kept.empty(); ++n) {
            std::string aside = name + (n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n));
            struct stat ignored {};
            if (::fstatat(dirFd, aside.c_str(), &ignored, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            if (::renameat(dirFd, name.c_str(), dirFd, aside.c_str()) == 0)
                kept = (where / aside).string();
            else
                break;
        }
    }
    lockFd.reset();
    const std::string path = (where / name).string();
    if (!kept.empty()) {
        seen.clear(); // look again: the file is gone
        return "The settings file \"" + path + "\" is damaged (" + why + "). It has been kept as \"" + kept +
               "\" and these settings start again from their defaults.";
    }
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IdentityOf(st) != id) {
        // Another process replaced the file meanwhile: read that one next time.
        loaded = false;
        return {};
    }
    blocked = "the damaged file " + path + " is kept and not overwritten";
    return Once(name, "damaged",
                "The settings file \"" + path + "\" is damaged (" + why +
                    ") and cannot be set aside. It is left as it is; these settings use their defaults and "
                    "changes to them are not saved.");
}

bool SettingsStore::Impl::WriteFile(int dirFd, const std::filesystem::path& where, const std::string& name,
                                    const std::string& text, mode_t mode, std::string& error, int& err)
{
    // The mode and access control list the administrator or user gave the file stay, less any writing
    // by other users; mode is a new file's.
    if (ReplaceFileAt(dirFd, name, text, mode, true))
        return true;
    err = errno;
    error = "cannot write " + (where / name).string() + ": " + ErrnoText(err);
    return false;
}

bool SettingsStore::Impl::OpenForWriting(Fd& dir, Fd& lock, std::string& error, std::string& message)
{
    const std::filesystem::path where = WriteFolder();
    if (!trusted || scope == SettingsScope::User) {
        // The user's own folder: made one level at a time, 0700 whatever the umask, and used only when
        // it is this user's and closed to others (platform/user_folders.h).
        UserFolder own = OpenUserFolder(where);
        if (!own) {
            if (!own.noHome && errno != EPERM && errno != ELOOP && errno != EINVAL && errno != ENOTDIR)
                writeError = errno; // not refused: the folder could not be made
            error = where.empty() ? "there is no home folder to keep them in" : own.why;
            return false;
        }
        dir.reset(::fcntl(own.handle.Fd(), F_DUPFD_CLOEXEC, 0));
        if (dir.get() < 0) {
            error = "cannot use the folder " + where.string() + ": " + ErrnoText(errno);
            return false;
        }
        lock.reset(Lock(dir.get(), where, LockName(WriteName()), error, message));
        return lock.get() >= 0;
    }
    // Made one level at a time, each new folder readable by every user whatever the umask and written
    // by its maker alone; never through another user's link, the folder itself through no link at all.
    FolderRefusal refusal;
    std::error_code ec;
    FolderHandle opened = OpenWriterFolder(std::filesystem::absolute(where, ec), true, 0755, nullptr, &refusal);
    const int err = errno;
    if (!opened) {
        error = "cannot use the folder " + where.string() + ": " + WriterFolderRefusal(where, refusal);
        if (err == EACCES || err == EROFS)
            message = Once(where.string(), "unwritable", "The machine-wide settings cannot be saved: " + error + ".");
        return false;
    }
    // A folder other users may write is not written in, not even its lock (the reading side has named
    // it once already).
    if (const std::string open = MachineFolderOpenToOthers(opened.Fd()); !open.empty()) {
        error = "cannot use the folder " + where.string() + ": " + open;
        message = Once(where.string(), "foreign",
                       "The settings folder \"" + where.string() + "\" is not used: " + open +
                           ". These settings use their defaults and changes to them are not saved.");
        return false;
    }
    dir.reset(::fcntl(opened.Fd(), F_DUPFD_CLOEXEC, 0));
    if (dir.get() < 0) {
        error = "cannot use the folder " + where.string() + ": " + ErrnoText(errno);
        return false;
    }
    lock.reset(Lock(dir.get(), where, LockName(WriteName()), error, message));
    return lock.get() >= 0;
}

bool SettingsStore::Impl::Modify(const std::function<bool(Content&, std::string&)>& change,
                                 std::string* errorOut)
{
    std::string error;
    std::string messages;
    auto say = [&](const std::string& message) {
        if (!message.empty())
            messages += (messages.empty() ? "" : "\n\n") + message;
    };
    bool ok = false;
    bool toldOverlay = false;
    {
        std::lock_guard guard(mutex);
        say(Refresh(false));
        Content next = content;
        if (!change(next, error)) {
            // refused as it stands: nothing to write
        } else if (next == content) {
            ok = true; // nothing changes: no lock is taken and nothing is written
        } else {
            Fd dir, lock;
            std::string message;
            const bool wasBlocked = !blocked.empty();
            const std::filesystem::path where = WriteFolder();
            const std::filesystem::path written = where / WriteName();
            writeError = 0;
            if (!OpenForWriting(dir, lock, error, message)) {
                if (wasBlocked) {
                    // Why nothing is written was said already (a damaged file kept, a folder refused):
                    // the folder or lock that cannot be had now is the same refusal, not said again.
                    error = blocked;
                    message.clear();
                    writeError = 0;
                }
            } else {
                if (wasBlocked)
                    loaded = false; // look again under the lock: a damaged file may be set aside now
                say(Refresh(true));
                next = content;
                if (!blocked.empty()) {
                    error = blocked;
                } else if (where != WriteFolder()) {
                    error = "the settings changed hands meanwhile";
                } else if (!change(next, error)) {
                    // refused as it stands now
                } else if (next == content) {
                    ok = true;
                } else {
                    int writeErr = 0;
                    if (trusted) {
                        ok = WriteFile(dir.get(), where, MainName(), Serialize(next), 0644, error, writeErr);
                        if (ok)
                            base = content = next;
                    } else {
                        // The user is told when their change of a shared value (one added included)
                        // goes to their overlay; their own installation's records are no such change.
                        const bool changesAValue =
                            ReplacesOrRemovesAValue(content, next) || ReplacesOrRemovesAValue(next, content);
                        Overlay changed = Difference(base, next);
                        ok = WriteFile(dir.get(), where, kOverlayName, Serialize(changed.keys, &changed.deletedKeys),
                                       0600, error, writeErr);
                        if (ok) {
                            overlay = std::move(changed);
                            content = Merge(base, overlay);
                            toldOverlay = changesAValue && !g_toldOverlay.exchange(true);
                        }
                    }
                    if (ok)
                        seen.clear();
                    else if (scope == SettingsScope::Machine &&
                             (writeErr == EACCES || writeErr == EPERM || writeErr == EROFS))
                        message = Once(where.string(), "unwritable",
                                       "The machine-wide settings cannot be saved in \"" + where.string() +
                                           "\": " + ErrnoText(writeErr) +
                                           ". This change is not kept; everything else goes on as before.");
                    else if (!ok)
                        writeError = writeErr;
                }
            }
            // A write the system failed (a full disk, a read-only file system) is said once in a run,
            // the file named, as settings that cannot be kept for want of a home are.
            const bool machineRefusal = scope == SettingsScope::Machine &&
                                        (writeError == EACCES || writeError == EPERM || writeError == EROFS);
            if (!ok && writeError != 0 && message.empty() && !machineRefusal)
                message =
                    UnkeptOnce(written, std::string(scope == SettingsScope::User || !trusted
                                                        ? "Your settings are not kept"
                                                        : "The settings all users of this computer share "
                                                          "are not kept") +
                                            ": the file \"" + written.string() + "\" cannot be written (" +
                                            ErrnoText(writeError) +
                                            "). Changes to them are lost until it can be; Phonara goes on "
                                            "with the values it has.");
            writeError = 0;
            say(message);
        }
    }
    if (!messages.empty())
        CurrentPrompts().MessageBox(messages, "Phonara", MB_OK | MB_ICONEXCLAMATION);
    if (toldOverlay)
        CurrentPrompts().MessageBox("Only the administrator changes the settings all users of this computer share (in \"" +
                                        folder.string() + "\"). Your changes of them are kept in \"" +
                                        (overlayFolder / kOverlayName).string() + "\" and apply to you only.",
                                    "Phonara", MB_OK | MB_ICONINFORMATION);
    if (!ok && errorOut)
        *errorOut = error;
    return ok;
}

bool SettingsStore::CheckText(std::string_view text, std::string* why, std::string* canonical, bool overlay)
{
    Content content;
    std::map<std::string, std::string> deletedKeys;
    std::string reason;
    if (text.size() > kMaxFileSize) {
        if (why)
            *why = "the file is too large";
        return false;
    }
    if (!Parse(text, content, reason, overlay ? &deletedKeys : nullptr)) {
        if (why)
            *why = reason;
        return false;
    }
    if (canonical)
        *canonical = Serialize(content, overlay ? &deletedKeys : nullptr);
    return true;
}

SettingsStore::SettingsStore(SettingsScope scope, std::filesystem::path folder, std::filesystem::path overlayFolder)
    : m(std::make_unique<Impl>())
{
    m->scope = scope;
    m->folder = std::move(folder);
    std::string name = scope == SettingsScope::User ? "user.settings" : "machine.settings";
    m->file = m->folder / name;
    if (scope == SettingsScope::Machine)
        m->overlayFolder = overlayFolder.empty() ? ScopeFolder(SettingsScope::User) : std::move(overlayFolder);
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
    // Without a home there is none: the user's settings are then not kept.
    return ProgramFolder(UserFolderKind::Config).value_or(std::filesystem::path());
}

SettingsStore& SettingsStore::ForScope(SettingsScope scope)
{
    static std::mutex mutex;
    // One store per scope, folder, overlay folder and user: what a store reads depends on all four.
    static std::map<std::tuple<SettingsScope, std::string, std::string, uid_t>, std::unique_ptr<SettingsStore>> stores;
    auto folder = ScopeFolder(scope);
    auto own = scope == SettingsScope::Machine ? ScopeFolder(SettingsScope::User) : std::filesystem::path();
    std::lock_guard guard(mutex);
    auto& store = stores[{scope, folder.string(), own.string(), ::geteuid()}];
    if (!store)
        store = std::make_unique<SettingsStore>(scope, folder, own);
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

std::filesystem::path SettingsStore::WritePath()
{
    std::string message;
    std::filesystem::path path;
    {
        std::lock_guard guard(m->mutex);
        message = m->Refresh(false);
        path = m->WriteFolder() / m->WriteName();
    }
    if (!message.empty())
        CurrentPrompts().MessageBox(message, "Phonara", MB_OK | MB_ICONEXCLAMATION);
    return path;
}

bool SettingsStore::CanWrite(std::string* errorOut)
{
    std::string error;
    bool ok = false;
    {
        std::lock_guard guard(m->mutex);
        // Asked before a setup: nothing is said here, so nothing counts as told.
        const auto told = m->reported;
        const ToldSnapshot toldInProcess;
        m->quiet = true;
        static_cast<void>(m->Refresh(false));
        m->quiet = false;
        m->reported = told;
        toldInProcess.Restore();
        Fd dir, lock;
        std::string message;
        if (!m->blocked.empty())
            error = m->blocked;
        else
            ok = m->OpenForWriting(dir, lock, error, message);
    }
    if (!ok && errorOut)
        *errorOut = error;
    return ok;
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

namespace {

// Puts values into the key at path (made with the keys above it, as they would be in a tree); with
// replace, the key and every key below it are emptied first. False with the reason when the path
// cannot name a key.
bool PutValues(Content& content, const std::string& path, const std::vector<std::pair<std::string, SettingsValue>>& values,
               bool replace, std::string& why)
{
    if (path.empty()) {
        why = "a value needs a key";
        return false;
    }
    for (unsigned char c : path)
        if (IsControl(c)) {
            why = "a key name holds a control character";
            return false;
        }
    const std::string folded = Fold(path);
    if (replace)
        for (auto it = content.lower_bound(folded); it != content.end() && it->first.starts_with(folded);)
            it = IsSameOrBelow(it->first, folded) ? content.erase(it) : std::next(it);
    for (std::size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
        Key& parent = content[Fold(path.substr(0, pos))];
        if (parent.name.empty())
            parent.name = path.substr(0, pos);
    }
    Key& k = content[folded];
    if (k.name.empty())
        k.name = path;
    for (const auto& [name, value] : values) {
        auto& slot = k.values[Fold(name)];
        if (slot.name.empty())
            slot.name = name;
        slot.value = value;
    }
    return true;
}

} // namespace

bool SettingsStore::WriteValues(std::string_view key, const std::vector<std::pair<std::string, SettingsValue>>& values,
                                std::string* error)
{
    const std::string path = NormalizeKey(key);
    return m->Modify([&](Content& content, std::string& why) { return PutValues(content, path, values, false, why); },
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

bool SettingsStore::ReplaceKey(std::string_view key, const std::vector<std::pair<std::string, SettingsValue>>& values,
                               std::string* error)
{
    const std::string path = NormalizeKey(key);
    return m->Modify([&](Content& content, std::string& why) { return PutValues(content, path, values, true, why); },
                     error);
}

} // namespace platform
