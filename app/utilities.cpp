#include "app/utilities.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "app/desktop_opening.h"
#include "app/locale_settings.h"
#include "app/main_app.h"
#include "app/option_settings.h"
#include "platform/string_table.h"

namespace {

constexpr double DB_NOT_DEFINED = -326.0;
constexpr double DB_OVER = 327.0;

// A double truncated toward zero into 32 bits; values beyond the range (and not-a-number) saturate
// instead of being undefined.
std::int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::string WholeNumberText(double value)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

} // namespace

// ---- Numbers

std::string FormatDecimal(double value, int decimals)
{
    if (value < 0) {
        // A negative number that rounds to zero is written without its sign.
        std::string text = FormatDecimal(-value, decimals);
        return text == "0" ? text : "-" + text;
    }
    const int n = decimals > 0 ? decimals : 0;
    const double p = std::pow(10.0, n);
    const double v = value + 0.5 / p;
    const double whole = std::floor(v);
    const double fraction = std::trunc(v * p - whole * p);
    std::string text = WholeNumberText(whole);
    if (fraction >= 1) {
        std::string digits = WholeNumberText(fraction);
        if (digits.size() < static_cast<std::size_t>(n))
            digits.insert(0, n - digits.size(), '0');
        text += GetLocaleSettings().decimalSeparator;
        text += digits;
    }
    return text;
}

double ParseDecimal(std::string_view text)
{
    auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    double sign = 1.0;
    if (!text.empty() && text.front() == '-') {
        sign = -1.0;
        text.remove_prefix(1);
    }
    // The digits before the first '.', then the digits after it; everything else is dropped.
    std::string number;
    bool seenPoint = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            number += c;
        else if (c == '.' && !seenPoint) {
            seenPoint = true;
            number += '.';
        }
    }
    number.insert(0, "0");
    number += seenPoint ? "0" : ".0";
    double result = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), result);
    return sign * result;
}

// ---- Bands and FFT lines

namespace {

constexpr int OCTAVE_COUNT = 17;
constexpr double kOctaveFrequency[OCTAVE_COUNT] = {
    1, 2, 4, 8, 16, 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000, 31500, 63000,
};
constexpr double kOctaveAWeighting[OCTAVE_COUNT] = {
    0, 0, 0, 0, 0, -39.4, -26.2, -16.1, -8.6, -3.2, 0, 1.2, 1.0, -1.1, 0, 0, 0,
};

constexpr int THIRD_OCTAVE_FIRST = -21;
constexpr int THIRD_OCTAVE_LAST = 49;
constexpr double kThirdOctaveFrequency[THIRD_OCTAVE_LAST - THIRD_OCTAVE_FIRST + 1] = {
    0.008, 0.01,  0.0125, 0.016, 0.02,  0.025, 0.0315, 0.04,  0.05,  0.063, 0.08,  0.1,  0.125, 0.16, 0.2,
    0.25,  0.315, 0.4,    0.5,   0.63,  0.8,   1,      1.25,  1.6,   2,     2.5,   3.15, 4,     5,    6.3,
    8,     10,    12.5,   16,    20,    25,    31.5,   40,    50,    63,    80,    100,  125,   160,  200,
    250,   315,   400,    500,   630,   800,   1000,   1250,  1600,  2000,  2500,  3150, 4000,  5000, 6300,
    8000,  10000, 12500,  16000, 20000, 25000, 31500,  40000, 50000, 63000, 80000,
};
constexpr int THIRD_OCTAVE_A_FIRST = 14; // 25 Hz
constexpr double kThirdOctaveAWeighting[] = {
    -44.7, -39.4, -34.6, -30.2, -26.2, -22.5, -19.1, -16.1, -13.4, -10.9, -8.6, -6.6, -4.8, -3.2,
    -1.9,  -0.8,  0,     0.6,   1.0,   1.2,   1.3,   1.2,   1.0,   0.5,   -0.1, -1.1, -2.5,
};
constexpr int THIRD_OCTAVE_A_COUNT = sizeof kThirdOctaveAWeighting / sizeof kThirdOctaveAWeighting[0];

// Equal-loudness contour parameters of the third-octave bands 20 Hz (index 13) to 12.5 kHz (index 41):
// exponent a, factor b, hearing threshold for free-field and for diffuse-field listening (none at 12.5 kHz).
struct LoudnessRow {
    double a, b, thresholdFree, thresholdDiffuse;
};
constexpr int LOUDNESS_FIRST_BAND = 13;
constexpr LoudnessRow kLoudness[] = {
    {2.347, 0.00561, 74.3, 74.3},  {2.19, 0.00527, 65, 65},       {2.05, 0.00481, 56.3, 56.3},
    {1.879, 0.00404, 48.4, 48.4},  {1.724, 0.00338, 41.7, 41.7},  {1.597, 0.00286, 35.5, 35.5},
    {1.512, 0.00259, 29.8, 29.8},  {1.466, 0.00257, 25.1, 25.1},  {1.426, 0.00256, 20.7, 20.7},
    {1.394, 0.00255, 16.8, 16.8},  {1.372, 0.00254, 13.8, 13.5},  {1.344, 0.00248, 11.2, 10.6},
    {1.304, 0.00229, 8.9, 8},      {1.256, 0.00201, 7.2, 6},      {1.203, 0.00162, 6, 4.4},
    {1.135, 0.00111, 5, 2.7},      {1.062, 0.00052, 4.4, 1.6},    {1, 0, 4.2, 1.2},
    {0.967, -0.00039, 3.7, 1.7},   {0.943, -0.00067, 2.6, 2.6},   {0.932, -0.00092, 1, 2.4},
    {0.933, -0.00105, -1.2, 0.8},  {0.937, -0.00104, -3.6, -1.7}, {0.952, -0.00088, -3.9, -2.9},
    {0.974, -0.00055, -1.1, -1.6}, {1.027, 0, 6.6, 3.6},          {1.135, 0.00089, 15.3, 11.3},
    {1.266, 0.00211, 16.4, 12.1},  {1.501, 0.00488, 11.6, 0},
};
constexpr int LOUDNESS_LAST_BAND = LOUDNESS_FIRST_BAND + sizeof kLoudness / sizeof kLoudness[0] - 1;

constexpr double FFT_LINES_INVERSE = 0.002336448598130841; // 1 / 428

} // namespace

double GetBandFrequency(int index, int bandType)
{
    if (bandType == BAND_TYPE_OCTAVE && index >= 0 && index < OCTAVE_COUNT)
        return kOctaveFrequency[index];
    if (bandType == BAND_TYPE_THIRD_OCTAVE && index >= THIRD_OCTAVE_FIRST && index <= THIRD_OCTAVE_LAST)
        return kThirdOctaveFrequency[index - THIRD_OCTAVE_FIRST];
    return 0.0;
}

double GetBandAWeighting(int index, int bandType)
{
    if (bandType == BAND_TYPE_OCTAVE && index >= 0 && index < OCTAVE_COUNT)
        return kOctaveAWeighting[index];
    if (bandType == BAND_TYPE_THIRD_OCTAVE && index >= THIRD_OCTAVE_A_FIRST &&
        index < THIRD_OCTAVE_A_FIRST + THIRD_OCTAVE_A_COUNT)
        return kThirdOctaveAWeighting[index - THIRD_OCTAVE_A_FIRST];
    return 0.0;
}

int BandIndexFromFrequency(double frequency, int bandType)
{
    if (bandType != BAND_TYPE_OCTAVE && bandType != BAND_TYPE_THIRD_OCTAVE)
        return 0;
    if (!(frequency > 0) || std::isinf(frequency))
        return BAND_INDEX_NONE;
    if (bandType == BAND_TYPE_OCTAVE)
        return static_cast<int>(std::floor(std::log2(frequency) + 0.5));
    return static_cast<int>(std::floor(10.0 * std::log10(frequency) + 0.5));
}

double FFTLineToFrequency(int line, double span, double start)
{
    return span * FFT_LINES_INVERSE * line + start;
}

int FrequencyToFFTLine(double frequency, double span, double start)
{
    return TruncateToInt32((frequency - start) / (span * FFT_LINES_INVERSE) + 0.5);
}

double FFTSpanFromZoom(int zoom)
{
    const double lineWidth = std::ldexp(46.875, -zoom);
    return lineWidth * 429 - lineWidth;
}

double EqualLoudnessSPL(double phon, int bandIndex, int bandType, bool diffuseField)
{
    constexpr int band20Hz = 13, band25Hz = 14, band40Hz = 16, band400Hz = 26, band1kHz = 30, band2k5Hz = 34,
                  band5kHz = 37, band8kHz = 39, band10kHz = 40, band12k5Hz = 41;
    int i = bandIndex;
    if (bandType == BAND_TYPE_OCTAVE)
        i = BandIndexFromFrequency(GetBandFrequency(bandIndex, BAND_TYPE_OCTAVE), BAND_TYPE_THIRD_OCTAVE);
    if (i < band20Hz)
        return DB_NOT_DEFINED;
    // The contours end below these loudness levels; the first check that applies decides.
    if ((i == band20Hz && phon > 80) || (i <= band25Hz && phon > 90) || (i <= band40Hz && phon > 100) ||
        (i <= band400Hz && phon > 110) || (i > band1kHz && i <= band2k5Hz && phon > 110) ||
        (i >= band5kHz && phon > 110) || (i >= band8kHz && phon > 100) || (i >= band10kHz && phon > 90))
        return DB_OVER;
    if (i > LOUDNESS_LAST_BAND)
        return DB_NOT_DEFINED;
    if (diffuseField && i == band12k5Hz)
        return DB_NOT_DEFINED;
    const LoudnessRow& row = kLoudness[i - LOUDNESS_FIRST_BAND];
    const double threshold = diffuseField ? row.thresholdDiffuse : row.thresholdFree;
    const double m = (phon - 4.2) * row.b;
    const double result = (m * threshold - threshold * row.a - phon + 4.2) / (m - row.a);
    return RoundToDecimals(result, 1);
}

double EqualLoudnessSPL(double phon, int bandIndex, int bandType)
{
    const bool diffuse = GetMainApp().GetProfileInt("Settings", "ISO_DIFFUSE", 0, false, true) != 0;
    return EqualLoudnessSPL(phon, bandIndex, bandType, diffuse);
}

// ---- Settings

double* GetLnSettings(double values[LN_VALUE_COUNT])
{
    CMainApp& app = GetMainApp();
    const std::int32_t factor = app.GetProfileInt("LnValues", "LnFactor", 1, false, true);
    for (int i = 0; i < LN_VALUE_COUNT; ++i) {
        const std::string entry = "Ln" + std::to_string(i);
        values[i] = options::LnPercent(
            app.GetProfileInt("LnValues", entry, options::LnDefaultStored(factor, i), false, true), factor);
    }
    return values;
}

// ---- Colours

namespace {

constexpr std::uint32_t kStandardColor[STANDARD_COLOR_COUNT] = {
    MakeColorValue(0, 0, 0),     MakeColorValue(0, 0, 128),     MakeColorValue(0, 128, 0),
    MakeColorValue(0, 128, 128), MakeColorValue(128, 0, 0),     MakeColorValue(128, 0, 128),
    MakeColorValue(128, 128, 0), MakeColorValue(128, 128, 128), MakeColorValue(192, 192, 192),
    MakeColorValue(0, 0, 255),   MakeColorValue(0, 255, 0),     MakeColorValue(0, 255, 255),
    MakeColorValue(255, 0, 0),   MakeColorValue(255, 0, 255),   MakeColorValue(255, 255, 0),
};

} // namespace

int FindStandardColor(std::uint32_t color)
{
    for (int i = 0; i < STANDARD_COLOR_COUNT; ++i)
        if (kStandardColor[i] == color)
            return i;
    return 0;
}

std::uint32_t GetStandardColor(int index)
{
    const int i = index % STANDARD_COLOR_COUNT;
    return kStandardColor[i < 0 ? i + STANDARD_COLOR_COUNT : i];
}

// ---- Texts

std::string LoadResourceString(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

std::string SplitAtFirstOf(std::string& source, std::string_view separators)
{
    const std::size_t k = source.find_first_of(separators);
    if (k == std::string::npos) {
        std::string all = std::move(source);
        source.clear();
        return all;
    }
    std::string head = source.substr(0, k);
    // A whole separator text (CR LF) goes with the line; a lone CR or LF is one character.
    const std::size_t consumed =
        std::string_view(source).substr(k).starts_with(separators) ? separators.size() : 1;
    source.erase(0, k + consumed);
    return head;
}

// ---- Texts that fit, settings by path, free space, folder and export choice, the shell ----
// (kept together; the includes serve this block only)

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/encoding.h"
#include "platform/prompts.h"
#include "platform/drawing_context.h"
#include "platform/settings_store.h"

extern char** environ;

namespace {

// The length of the UTF-8 character that starts with this byte (1 for a stray continuation byte).
std::size_t Utf8CharLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// What a program that was run said and how it ended.
struct ProgramRun {
    int spawnError = 0;    // errno of a failed start; 0 when it started
    bool finished = false; // ended within the time allowed
    int exitCode = -1;     // its exit code; -1 when it ended by a signal or did not end
    std::string output;    // what it wrote to the captured stream (at most kMaxOutput bytes)
};

constexpr std::size_t kMaxOutput = 4096;

// Starts argv[0] (found on PATH) with the arguments, standard input from /dev/null, the captured
// stream (1 or 2) into a pipe whose non-blocking read end is `output`, the other one to /dev/null.
// 0, or the errno of the failed start.
int SpawnCaptured(const std::vector<std::string>& args, int capturedStream, pid_t& pid, int& output)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, capturedStream == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], capturedStream);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return spawned;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    output = fds[0];
    return 0;
}

// Appends what the pipe holds now to output (at most kMaxOutput bytes in all); true at its end.
bool ReadAvailable(int fd, std::string& output)
{
    char buffer[512];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return got == 0;
        const std::size_t room = kMaxOutput - std::min(kMaxOutput, output.size());
        output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
}

// Runs argv[0] (found on PATH) with the arguments, standard input from /dev/null, the captured
// stream (1 or 2) read into the result and the other one to /dev/null. Waits at most timeout; a
// program still running then is killed when kill is set, otherwise left to run and reaped later.
ProgramRun RunProgram(const std::vector<std::string>& args, int capturedStream,
                      std::chrono::milliseconds timeout, bool kill)
{
    ProgramRun run;
    pid_t pid = 0;
    int out = -1;
    if ((run.spawnError = SpawnCaptured(args, capturedStream, pid, out)) != 0)
        return run;
    auto readAvailable = [&] { return ReadAvailable(out, run.output); };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool streamEnded = false;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            readAvailable(); // what is left; a program it started may keep the pipe open
            run.finished = true;
            if (WIFEXITED(status))
                run.exitCode = WEXITSTATUS(status);
            break;
        }
        if (done < 0 && errno != EINTR)
            break; // reaped elsewhere: how it ended is unknown
        if (std::chrono::steady_clock::now() >= deadline) {
            if (kill) {
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            } else {
                std::thread([pid] {
                    int ignored;
                    waitpid(pid, &ignored, 0);
                }).detach();
            }
            break;
        }
        if (streamEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, 20) > 0)
            streamEnded = readAvailable();
    }
    close(out);
    return run;
}

std::string Trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The stored bytes of a value by full path (see ReadRegistryString); none when missing.
constexpr std::size_t kRegistryBufferSize = 200;

std::optional<std::vector<std::uint8_t>> ReadRegistryBytes(const std::string& keyPath,
                                                           const std::string& valueName)
{
    const std::size_t slash = keyPath.find('\\');
    const std::string root = UpperAscii(keyPath.substr(0, slash));
    const std::string key = slash == std::string::npos ? std::string() : keyPath.substr(slash + 1);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (root == "HKEY_CURRENT_USER" || root == "HKEY_LOCAL_MACHINE") {
        const auto scope =
            root == "HKEY_CURRENT_USER" ? platform::SettingsScope::User : platform::SettingsScope::Machine;
        if (auto value = platform::SettingsStore::ForScope(scope).Read(key, valueName))
            bytes = std::move(value->data);
    } else if (root != "HKEY_USERS" && UpperAscii(key) == ".XLS" && valueName.empty()) {
        // The classes root's worksheet type: the desktop's default application for it.
        const ProgramRun run = RunProgram({"xdg-mime", "query", "default", "application/vnd.ms-excel"}, 1,
                                          std::chrono::seconds(10), true);
        const std::string application =
            run.finished && run.exitCode == 0 ? Trimmed(run.output) : std::string();
        if (!application.empty())
            bytes = std::vector<std::uint8_t>(application.begin(), application.end());
    }
    if (bytes && bytes->size() > kRegistryBufferSize)
        bytes.reset(); // too large for the reader's buffer: the query fails
    return bytes;
}

bool g_launchAfterSave = false;

// The reason xdg-open gives by its exit code.
std::string OpenerFailureText(int exitCode)
{
    switch (exitCode) {
    case 1:
        return "Error in command line syntax.";
    case 2:
        return "The file does not exist.";
    case 3:
        return "A required tool could not be found.";
    case 4:
        return "The action failed.";
    default:
        return exitCode < 0 ? "The opening program ended abnormally."
                            : "The opening program failed (exit code " + std::to_string(exitCode) + ").";
    }
}

} // namespace

std::string EllipsizeText(const platform::DrawingContext& dc, const std::string& text, int width, int margin)
{
    if (text.empty() || dc.GetTextExtent(text).cx + margin <= width)
        return text;
    // Where each character ends.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        i = std::min(text.size(), i + Utf8CharLength(static_cast<unsigned char>(text[i])));
        ends.push_back(i);
    }
    const int dots = dc.GetTextExtent("...").cx;
    std::size_t k = ends.size() > 1 ? ends.size() - 1 : 1;
    for (; k > 1; --k)
        if (dc.GetTextExtent(std::string_view(text).substr(0, ends[k - 1])).cx + dots + margin <= width)
            break;
    return text.substr(0, ends[k - 1]) + "...";
}

std::string ReadRegistryString(const std::string& keyPath, const std::string& valueName)
{
    auto bytes = ReadRegistryBytes(keyPath, valueName);
    if (!bytes)
        return {};
    std::string text(bytes->begin(), bytes->end());
    return text.substr(0, text.find('\0'));
}

std::size_t ReadRegistryDword(const std::string& keyPath, const std::string& valueName, void* buffer,
                              std::size_t size)
{
    auto bytes = ReadRegistryBytes(keyPath, valueName);
    if (!bytes || !buffer)
        return 0;
    const std::size_t copied = std::min(size, bytes->size());
    if (copied)
        std::memcpy(buffer, bytes->data(), copied);
    return copied;
}

std::uint64_t GetDiskFreeBytes(const std::string& path)
{
    struct statvfs info {};
    if (path.empty() || statvfs(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::uint64_t GetDiskFreeBytesEx(const std::string& path)
{
    return GetDiskFreeBytes(path);
}

std::string BrowseForFolder(const std::string& initialFolder)
{
    auto folder = platform::CurrentPrompts().ChooseFolder(std::string(), initialFolder);
    if (!folder || folder->empty())
        return initialFolder;
    if (folder->back() != '/')
        *folder += '/';
    return *folder;
}

std::string ExportFileDialog(const std::string& dataName)
{
    std::string title = LoadResourceString(1280);
    if (const std::size_t at = title.find("%1"); at != std::string::npos)
        title.replace(at, 2, dataName);
    const std::string filter = LoadResourceString(1287);

    CMainApp& app = GetMainApp();
    std::string folder = app.GetProfileString("EXPORT", "Path", "", false, true);
    const std::int32_t filetype = app.GetProfileInt("EXPORT", "Filetype", 0, false, true);

    platform::FileRequest request;
    request.open = false;
    request.title = title;
    request.filter = filter;
    request.filterIndex = filetype;
    request.defaultExtension = platform::FilterExtension(filter, filetype);
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error))
        request.initialPath = folder;
    const bool offerLaunch = IsWorksheetProgramRegistered();
    if (offerLaunch)
        request.checkBox = LoadResourceString(1396);

    auto choice = platform::CurrentPrompts().ChooseSaveFile(request);
    if (!choice || choice->path.empty())
        return {};
    g_launchAfterSave = offerLaunch && choice->checked;

    std::string path = choice->path;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', nameStart) == std::string::npos) {
        const std::string extension = platform::FilterExtension(filter, choice->filterIndex);
        if (!extension.empty())
            path += "." + extension;
    }
    folder = slash == std::string::npos ? std::string()
             : slash == 0               ? std::string("/")
                                        : path.substr(0, slash);
    app.WriteProfileString("EXPORT", "Path", folder.c_str(), false, true);
    app.WriteProfileInt("EXPORT", "Filetype", choice->filterIndex, false, true);
    return (g_launchAfterSave ? "*" : " ") + path;
}

bool GetLaunchAfterSave()
{
    return g_launchAfterSave;
}

bool IsWorksheetProgramRegistered()
{
    return !ReadRegistryString("HKEY_CLASSES_ROOT\\.xls", "").empty();
}

namespace {

// Why the opener did not take the target: empty when it did (or has not ended), else its start's
// error, its own words or the meaning of its exit code.
std::string OpenerFailure(const ProgramRun& run)
{
    if (run.spawnError)
        return "xdg-open: " + std::string(std::strerror(run.spawnError));
    if (!run.finished || run.exitCode == 0)
        return {};
    std::string reason = Trimmed(run.output);
    return reason.empty() ? OpenerFailureText(run.exitCode) : reason;
}

} // namespace

// What the watching thread and the owner share: the run's result and the descriptor that tells its end.
struct DesktopOpening::Run {
    std::mutex mutex;
    std::condition_variable endedSignal;
    ProgramRun result;
    bool ended = false;
    int endedFd = -1; // an eventfd, readable once ended
    ~Run()
    {
        if (endedFd >= 0)
            close(endedFd);
    }
    void End(ProgramRun run)
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = std::move(run);
        ended = true;
        if (endedFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(endedFd, &one, sizeof one);
        }
        endedSignal.notify_all();
    }
};

DesktopOpening::DesktopOpening(const std::string& target) : m_run(std::make_shared<Run>())
{
    m_run->endedFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    pid_t pid = 0;
    int out = -1;
    ProgramRun started;
    started.spawnError = SpawnCaptured({"xdg-open", target}, 2, pid, out);
    if (started.spawnError != 0) {
        m_run->End(std::move(started));
        return;
    }
    // The thread waits for the opener's end (its process descriptor, where the system has them),
    // reading what it says meanwhile, and reaps it; it holds the run while the opener lives.
    std::thread([run = m_run, pid, out] {
        ProgramRun result;
        const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        bool streamEnded = false;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                ReadAvailable(out, result.output); // what is left; a program it started may keep the pipe
                result.finished = true;
                if (WIFEXITED(status))
                    result.exitCode = WEXITSTATUS(status);
                break;
            }
            if (done < 0 && errno != EINTR)
                break; // reaped elsewhere: how it ended is unknown
            pollfd p[2] = {{streamEnded ? -1 : out, POLLIN, 0}, {pidFd, POLLIN, 0}};
            // Without a process descriptor the end is looked for every 20 ms.
            if (poll(p, 2, pidFd >= 0 ? -1 : 20) > 0 && (p[0].revents & (POLLIN | POLLHUP)))
                streamEnded = ReadAvailable(out, result.output);
        }
        if (pidFd >= 0)
            close(pidFd);
        close(out);
        run->End(std::move(result));
    }).detach();
}

DesktopOpening::~DesktopOpening() = default;

int DesktopOpening::EndedDescriptor() const
{
    return m_run->endedFd;
}

bool DesktopOpening::Ended() const
{
    std::lock_guard<std::mutex> lock(m_run->mutex);
    return m_run->ended;
}

std::string DesktopOpening::Failure() const
{
    std::lock_guard<std::mutex> lock(m_run->mutex);
    if (!m_run->ended)
        return {};
    if (!m_run->result.spawnError && !m_run->result.finished)
        return OpenerFailureText(-1); // its end was taken by someone else
    return OpenerFailure(m_run->result);
}

void DesktopOpening::Wait() const
{
    std::unique_lock<std::mutex> lock(m_run->mutex);
    m_run->endedSignal.wait(lock, [this] { return m_run->ended; });
}

namespace {

OpeningWatch g_openingWatch;

// The opener's failure in a message box with the exclamation icon; nothing when it took the file.
void SayOpenerFailure(std::string reason)
{
    if (reason.empty())
        return;
    if (!platform::IsValidUtf8(reason))
        reason = platform::AnsiToUtf8(reason);
    if (reason.size() > 256) { // at most 256 bytes, cut before a whole character
        std::size_t cut = 256;
        while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80)
            --cut;
        reason.resize(cut);
    }
    platform::CurrentPrompts().MessageBox(reason, std::string(),
                                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

} // namespace

OpeningWatch SetOpeningWatch(OpeningWatch watch)
{
    std::swap(g_openingWatch, watch);
    return watch;
}

void OpenWithShell(const std::string& file)
{
    auto opening = std::make_shared<DesktopOpening>(file);
    if (!opening->Ended() && g_openingWatch) {
        // The opener answers when it has handed the file on, however long that takes: its failure is
        // said when it comes, and the window goes on meanwhile.
        std::weak_ptr<DesktopOpening> run = opening;
        g_openingWatch(opening, [run] {
            if (auto ended = run.lock())
                SayOpenerFailure(ended->Failure());
        });
        return;
    }
    opening->Wait();
    SayOpenerFailure(opening->Failure());
}
