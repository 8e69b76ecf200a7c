#include "platform/settings_store.h"

#include <algorithm>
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
};

struct Key {
    std::string name;
    std::map<std::string, NamedValue> values; // by folded name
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

} // namespace

struct SettingsStore::Impl {
    SettingsScope scope;
    std::filesystem::path folder;
    std::filesystem::path file;
    std::filesystem::path lockFile;

    std::mutex mutex;
    bool loaded = false;
    Identity identity; // of the file the content came from
    Content content;
    // The file on disk is damaged and could not be renamed aside: it is never overwritten.
    bool damagedKept = false;
    Identity damagedIdentity;

    // Brings the content up to date with the file. Returns a message for the user when the file
    // proved damaged (to be shown once the mutex is released).
    std::string Refresh(bool underFileLock);
    std::string HandleDamaged(const Identity& id, const std::string& why, bool underFileLock);
    bool WriteFile(const Content& next, std::string& error);
    // The writers' lock file, opened (and made when missing) for flock; -1 with errno when it cannot.
    int OpenLock();
    bool Modify(const std::function<bool(Content&, std::string&)>& change, std::string* error);
};

std::string SettingsStore::Impl::Refresh(bool underFileLock)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            loaded = true;
            identity = {};
            content.clear();
            damagedKept = false;
            return {};
        }
        struct stat st {};
        Identity id = ::stat(file.c_str(), &st) == 0 ? IdentityOf(st) : Identity{true};
        return HandleDamaged(id, "it cannot be opened: " + ErrnoText(err), underFileLock);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return HandleDamaged(Identity{true}, "it cannot be examined: " + ErrnoText(err), underFileLock);
    }
    Identity id = IdentityOf(st);
    if (loaded && id == identity) {
        ::close(fd);
        return {};
    }
    if (damagedKept && id == damagedIdentity) {
        ::close(fd);
        return {};
    }
    std::string why;
    std::string text;
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (std::uintmax_t(st.st_size) > kMaxFileSize) {
        why = "it is far too large";
    } else {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        for (;;) {
            if (done == text.size())
                text.resize(text.size() + 4096);
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = "it cannot be read: " + ErrnoText(errno);
                break;
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
            if (done > kMaxFileSize) {
                why = "it is far too large";
                break;
            }
        }
        text.resize(done);
    }
    ::close(fd);
    Content parsed;
    if (why.empty() && Parse(text, parsed, why)) {
        loaded = true;
        identity = id;
        content = std::move(parsed);
        damagedKept = false;
        return {};
    }
    return HandleDamaged(id, why, underFileLock);
}

int SettingsStore::Impl::OpenLock()
{
    if (scope == SettingsScope::User)
        return ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // The machine folder serves every user who may create files in it: the lock file is writable
    // by the same users (group and others as the folder's write bits say) and readable by all,
    // whatever the umask of the process that happens to make it.
    auto wanted = [this]() -> mode_t {
        mode_t mode = 0644; // readable by all, as the settings file is
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) == 0) {
            if (dir.st_mode & S_IWGRP)
                mode |= 0060;
            if (dir.st_mode & S_IWOTH)
                mode |= 0006;
        }
        return mode;
    };
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            // One made earlier with a narrower mode is widened by its owner.
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != wanted())
                ::fchmod(fd, wanted());
            return fd;
        }
        if (errno == ENOENT) {
            fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                if (::fchmod(fd, wanted()) != 0) {
                    int err = errno;
                    ::close(fd);
                    ::unlink(lockFile.c_str());
                    errno = err;
                    return -1;
                }
                return fd;
            }
            if (errno != EEXIST)
                return -1;
        } else if (errno != EACCES) {
            return -1;
        }
        // Another process made the file a moment ago and is still setting its mode.
        ::usleep(1000);
    }
    return -1;
}

std::string SettingsStore::Impl::HandleDamaged(const Identity& id, const std::string& why, bool underFileLock)
{
    // Renaming aside happens under the writers' lock, and only when the file is still the one found
    // damaged, so that a good file another process just wrote is never moved.
    int lockFd = -1;
    if (!underFileLock) {
        lockFd = OpenLock();
        if (lockFd >= 0)
            ::flock(lockFd, LOCK_EX);
    }
    struct stat st {};
    bool same = ::stat(file.c_str(), &st) == 0 ? IdentityOf(st) == id : false;
    std::string kept;
    if (same) {
        for (int n = 1; n <= 1000 && kept.empty(); ++n) {
            std::filesystem::path aside = file;
            aside += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
            struct stat ignored {};
            if (::lstat(aside.c_str(), &ignored) == 0)
                continue;
            if (::rename(file.c_str(), aside.c_str()) == 0)
                kept = aside.string();
            else
                break;
        }
    }
    if (lockFd >= 0)
        ::close(lockFd);

    content.clear();
    std::string message;
    if (!kept.empty()) {
        loaded = true;
        identity = {};
        damagedKept = false;
        message = "The settings file \"" + file.string() + "\" is damaged (" + why +
                  "). It has been kept as \"" + kept +
                  "\" and these settings start again from their defaults.";
    } else if (!same) {
        // Another process replaced the file meanwhile: read that one next time.
        loaded = false;
        return {};
    } else {
        loaded = false;
        bool first = !(damagedKept && damagedIdentity == id);
        damagedKept = true;
        damagedIdentity = id;
        if (!first)
            return {};
        message = "The settings file \"" + file.string() + "\" is damaged (" + why +
                  ") and cannot be set aside. It is left as it is; these settings use their defaults and "
                  "changes to them are not saved.";
    }
    return message;
}

bool SettingsStore::Impl::WriteFile(const Content& next, std::string& error)
{
    std::string text = Serialize(next);
    std::string tmpl = file.string() + ".XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file in " + folder.string() + ": " + ErrnoText(errno);
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        error = "cannot write " + file.string() + ": " + ErrnoText(err);
        return false;
    }
    if (int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        identity = IdentityOf(st);
        content = next;
        loaded = true;
    } else {
        loaded = false;
    }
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
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        int lockFd = OpenLock();
        if (lockFd < 0) {
            error = "cannot use the folder " + folder.string() + ": " + ErrnoText(errno);
        } else {
            ::flock(lockFd, LOCK_EX);
            message = Refresh(true);
            if (damagedKept) {
                error = "the damaged file " + file.string() + " is kept and not overwritten";
            } else if (!loaded) {
                error = "cannot read " + file.string();
            } else {
                Content next = content;
                if (change(next, error))
                    ok = WriteFile(next, error);
            }
            ::close(lockFd);
        }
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
