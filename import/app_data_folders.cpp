/*
 * Finds the folder where another program keeps its data by following that program's own settings
 * files, and lists the data files in it. DataFolderText picks the settings file for the
 * application and reads it through ReadIniString or ReadConfigFolder; LocalFolder then maps the
 * DOS text to a local folder, which MatchingFiles can list. Settings are read afresh on each call
 * and no state is kept between calls. A setting that cannot be found ends as "C:\", the text for
 * no data folder.
 */
#include "import/app_data_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "app/utilities.h"
#include "convert/file_names.h"
#include "platform/paths.h"
#include "platform/prompts.h"

namespace fs = std::filesystem;

namespace importfolders {

namespace {

constexpr unsigned IDS_SETTINGS_TOO_LARGE = 59604;
constexpr unsigned IDS_SETTINGS_BINARY = 59605;
constexpr std::string_view kDriveRoot = "C:\\";

void Report(unsigned id, const fs::path& file)
{
    platform::CurrentPrompts().MessageBox(LoadResourceString(id) + " " + file.string(), {}, platform::MB_OK);
}

// Changes a to z alone, whatever the locale; bytes from 0x80 on stay as they are, so accented
// letters match only in the same case.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && EqualNoCase(text.substr(text.size() - end.size()), end);
}

// A control byte other than tab, CR, LF and the end-of-file mark of old editors.
bool HasBinaryBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Through unsigned char, bytes from 0x80 on are not taken for control bytes where char is
        // signed.
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\r' && c != '\n' && u != 0x1A) || u == 0x7F;
    });
}

// A plain file opened once: its size and bytes come from the one descriptor that was checked, so
// nothing put in the name's place between the check and the read is read.
class PlainFile {
public:
    explicit PlainFile(const fs::path& file)
    {
        // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe, and
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st {};
        // Opening a folder for reading succeeds, so the type is tested here. m_fd goes back to -1
        // after the close, or the destructor would close the number a second time.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_size = m_fd >= 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
    }
    ~PlainFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    std::uintmax_t Size() const { return m_size; }
    // At most limit bytes from the start; nullopt when reading fails.
    std::optional<std::string> Read(std::size_t limit) const
    {
        std::string bytes(limit, '\0');
        std::size_t got = 0;
        // One read may return fewer bytes than asked for, so the loop runs until limit or the end
        // of the file; a file that shrank after its size was taken just gives a shorter text.
        while (got < limit) {
            const ssize_t n = ::read(m_fd, bytes.data() + got, limit - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    int m_fd = -1;
    std::uintmax_t m_size = 0;
};

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

std::string ReadIniString(const fs::path& file, std::string_view section, std::string_view key,
                          std::string_view def)
{
    std::optional<std::string> value = FindIniValue(file, section, key);
    // A key with nothing after its '=' gives an empty text, not def.
    return value ? *value : std::string(def);
}

std::optional<std::string> ReadWinIniValue(std::string_view section, std::string_view key)
{
    std::optional<fs::path> winIni = platform::MapDosPath("C:\\WINDOWS\\WIN.INI");
    if (!winIni)
        return std::nullopt;
    return FindIniValue(*winIni, section, key);
}

std::optional<std::string> FindIniValue(const fs::path& file, std::string_view section, std::string_view key)
{
    const std::optional<std::string> def;
    const PlainFile in(file);
    if (!in.IsOpen())
        return def;
    // Tested before Read, which allocates as many bytes as it is asked for.
    if (in.Size() > kMaxSettingsFileBytes) {
        Report(IDS_SETTINGS_TOO_LARGE, file);
        return def;
    }
    const std::optional<std::string> bytes = in.Read(static_cast<std::size_t>(in.Size()));
    if (!bytes)
        return def;
    const std::string& text = *bytes;
    if (HasBinaryBytes(text)) {
        Report(IDS_SETTINGS_BINARY, file);
        return def;
    }
    LineReader lines(text);
    std::string line;
    bool inSection = false;
    while (lines.Next(line)) {
        std::string_view l = Trim(line);
        if (l.empty() || l.front() == ';')
            continue;
        if (l.front() == '[') {
            const std::size_t close = l.find(']');
            // For "[Setup]" close is 6 and substr(1, 5) is "Setup". A heading without ']' also
            // ends the section before it.
            inSection = close != std::string_view::npos && EqualNoCase(Trim(l.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        // The first '=' splits the line, so a value may hold more of them: "Datapath=D:\A=B" gives
        // "D:\A=B".
        const std::size_t equals = l.find('=');
        if (equals == std::string_view::npos || !EqualNoCase(Trim(l.substr(0, equals)), key))
            continue;
        std::string_view value = Trim(l.substr(equals + 1));
        return std::string(value.substr(0, std::min(value.size(), kMaxSettingsText)));
    }
    return def;
}

std::string ReadConfigFolder(const fs::path& file)
{
    const PlainFile in(file);
    if (!in.IsOpen())
        return std::string(kDriveRoot);
    const std::optional<std::string> read = in.Read(kMaxConfigBytes);
    if (!read)
        return std::string(kDriveRoot);
    const std::string& bytes = *read;
    if (bytes.empty())
        return std::string(kDriveRoot);
    // A length byte of 200 in a file of 10 bytes gives min(200, 9) = 9 characters. Without the
    // cast, 200 could turn negative.
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[0]), bytes.size() - 1);
    std::string folder = bytes.substr(1, length);
    // HasBinaryBytes lets tab, CR and LF pass, which a folder name here may not hold.
    if (HasBinaryBytes(folder) || folder.find_first_of("\t\r\n") != std::string::npos) {
        Report(IDS_SETTINGS_BINARY, file);
        return std::string(kDriveRoot);
    }
    return folder; // a length of 0 gives no folder text
}

// Separators at the end of name stay: "D:\MEAS\" and "\LOGGED\" give "D:\MEAS\LOGGED\".
std::string JoinDos(std::string_view folder, std::string_view name)
{
    while (!folder.empty() && IsSeparator(folder.back()))
        folder.remove_suffix(1);
    while (!name.empty() && IsSeparator(name.front()))
        name.remove_prefix(1);
    return std::string(folder) + "\\" + std::string(name);
}

std::string_view DataExtension(int application)
{
    return application == kQm4810 ? ".NDM" : ".DBF";
}

std::string DataFolderText(int application, int category)
{
    if (application == kQm4810) {
        auto cnf = platform::MapDosPath("C:\\ZR8310\\QM4810.CNF");
        return cnf ? ReadConfigFolder(*cnf) : std::string(kDriveRoot);
    }
    std::string homedir;
    if (auto winIni = platform::MapDosPath("C:\\WINDOWS\\WIN.INI"))
        homedir = ReadIniString(*winIni, "ZR3710", "Homedir", "OST");
    // "OST" is the default asked for above, so it stands for a missing key.
    if (homedir.empty() || homedir == "OST")
        return std::string(kDriveRoot);
    const char* iniName = application == kTabulator       ? "3711.INI"
                          : application == kDoseTabulator ? "3713.INI"
                                                          : "3712.INI";
    std::string datapath(kDriveRoot);
    if (auto ini = platform::MapDosPath(JoinDos(homedir, iniName)))
        datapath = ReadIniString(*ini, "Setup", "Datapath", kDriveRoot);
    // The default answer "C:\" (the setting's own spelling) means that no data folder is set.
    if (datapath == kDriveRoot)
        return std::string(kDriveRoot);
    // category counts for the Tabulator alone; an application other than the two tested takes
    // "3712.INI" and "COMMON\".
    const char* suffix = application == kTabulator ? (category == kOverallRecords ? "OVERALL\\" : "LOGGED\\")
                         : application == kDoseTabulator ? "DOSE\\"
                                                         : "COMMON\\";
    return JoinDos(datapath, suffix);
}

std::string LocalFolder(const std::string& folderText)
{
    return LocalFolderOf(folderText);
}

std::string DataFolder(int application, int category)
{
    return LocalFolder(DataFolderText(application, category));
}

std::vector<std::string> MatchingFiles(const fs::path& folder, std::string_view extension)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A folder that cannot be opened gives an empty list, and an error on the way ends the loop
    // with the names found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, so that one entry whose type cannot be told is left out without
        // ending the loop.
        std::error_code typeError;
        if (name.size() > extension.size() && EndsWithNoCase(name, extension) &&
            it->is_regular_file(typeError))
            names.push_back(name);
    }
    // Names that differ in case alone compare equal, and std::sort promises no order between them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Upper(x) < Upper(y); });
    });
    return names;
}

} // namespace importfolders
