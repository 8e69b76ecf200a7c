/*
 * Forwards start-up, exit, message and command calls to an optional window side, and reads and
 * writes typed settings for the program. SetWindowSide has to come before InitInstance, which
 * returns false without a window side. The profile readers and writers get their store and path
 * from GetSectionKey, which extends the path made by GetAppRegistryKey. The window placement and
 * the recent file list are built on those calls and stay in members between loading and saving.
 */
#include "app/main_app.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Head of a chain linked through m_pPrevious: the application constructed last is the current one.
std::atomic<CMainApp*> g_current{nullptr};
// A borrowed pointer, never deleted here. While it is null the forwarding methods answer false, 0
// or null.
CMainApp::WindowSide* g_windowSide = nullptr;

// Stores the least significant byte first whatever the byte order of the machine: 258 becomes 2,
// 1, 0, 0.
void PutInt32(std::uint8_t* p, std::int32_t value)
{
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* p)
{
    // Unsigned, so that shifting the fourth byte into the top bit is well defined; the sign
    // returns with the final cast.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(p[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

} // namespace

CMainApp::CMainApp() : m_pPrevious(g_current.exchange(this)) {}

CMainApp::~CMainApp()
{
    // A failed compare_exchange_strong overwrites its first argument, hence the local copy. The
    // previous application is restored only if this one is still current.
    CMainApp* self = this;
    g_current.compare_exchange_strong(self, m_pPrevious);
}

CMainApp& GetMainApp()
{
    if (CMainApp* app = g_current.load())
        return *app;
    // Built at most once, by the first call that finds no application.
    static CMainApp fallback; // registers itself on construction
    return *g_current.load();
}

void CMainApp::SetWindowSide(WindowSide* side)
{
    g_windowSide = side;
}

bool CMainApp::InitInstance(int nCmdShow, const std::vector<std::string>& args)
{
    return g_windowSide && g_windowSide->InitInstance(*this, nCmdShow, args);
}

int CMainApp::ExitInstance()
{
    return g_windowSide ? g_windowSide->ExitInstance(*this) : 0;
}

bool CMainApp::PreTranslateMessage(unsigned message)
{
    return g_windowSide && g_windowSide->PreTranslateMessage(*this, message);
}

CMainDoc* CMainApp::OpenDocumentFile(const char* path)
{
    return g_windowSide ? g_windowSide->OpenDocumentFile(*this, path) : nullptr;
}

bool CMainApp::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    return g_windowSide && g_windowSide->OnCmdMsg(*this, id, code, ui);
}

// The path has three parts, such as software\Company\Program; appSpecific picks the program's own
// key, otherwise the shared one ends the path.
std::optional<CMainApp::ProfileKey> CMainApp::GetAppRegistryKey(bool machineWide, bool appSpecific)
{
    auto scope = machineWide ? platform::SettingsScope::Machine : platform::SettingsScope::User;
    return ProfileKey{&platform::SettingsStore::ForScope(scope),
                      "software\\" + m_strCompanyKey + "\\" + (appSpecific ? m_strAppKey : m_strSharedKey)};
}

std::optional<CMainApp::ProfileKey> CMainApp::GetSectionKey(std::string_view section, bool machineWide,
                                                            bool appSpecific)
{
    auto key = GetAppRegistryKey(machineWide, appSpecific);
    if (key)
        key->path += "\\" + std::string(section);
    return key;
}

// Returns def when the entry is missing or longer than 4 bytes. The stored type is not checked.
std::int32_t CMainApp::GetProfileInt(std::string_view section, std::string_view entry, std::int32_t def,
                                     bool machineWide, bool appSpecific)
{
    auto key = GetSectionKey(section, machineWide, appSpecific);
    if (!key)
        return def;
    auto value = key->store->Read(key->path, entry);
    if (!value || value->data.size() > 4)
        return def;
    // The zero fill extends shorter values: the two bytes 5, 1 read as 261.
    std::uint8_t bytes[4] = {};
    std::copy(value->data.begin(), value->data.end(), bytes);
    return GetInt32(bytes);
}

std::string CMainApp::GetProfileString(std::string_view section, std::string_view entry, std::string_view def,
                                       bool machineWide, bool appSpecific)
{
    auto key = GetSectionKey(section, machineWide, appSpecific);
    if (!key)
        return std::string(def);
    auto value = key->store->Read(key->path, entry);
    if (!value)
        return std::string(def);
    // The text ends at the first zero byte, or at the end of the data when there is none.
    const auto& d = value->data;
    return std::string(d.begin(), std::find(d.begin(), d.end(), 0));
}

// The outputs are cleared first, so a failure leaves null and 0. An entry that exists but is empty
// still returns true, with bytes at 0. The caller owns the buffer.
bool CMainApp::GetProfileBinary(std::string_view section, std::string_view entry,
                                std::unique_ptr<std::uint8_t[]>& data, std::uint32_t& bytes, bool machineWide,
                                bool appSpecific)
{
    data.reset();
    bytes = 0;
    auto key = GetSectionKey(section, machineWide, appSpecific);
    if (!key)
        return false;
    auto value = key->store->Read(key->path, entry);
    if (!value)
        return false;
    bytes = static_cast<std::uint32_t>(value->data.size());
    data = std::make_unique<std::uint8_t[]>(value->data.size());
    std::copy(value->data.begin(), value->data.end(), data.get());
    return true;
}

bool CMainApp::WriteProfileInt(std::string_view section, std::string_view entry, std::int32_t value,
                               bool machineWide, bool appSpecific)
{
    auto key = GetSectionKey(section, machineWide, appSpecific);
    return key && key->store->Write(key->path, entry,
                                    platform::SettingsValue::Int32(static_cast<std::uint32_t>(value)));
}

// Null arguments delete: a null entry removes the key of the whole section, a null value removes
// just that entry.
bool CMainApp::WriteProfileString(std::string_view section, const char* entry, const char* value,
                                  bool machineWide, bool appSpecific)
{
    auto key = GetSectionKey(section, machineWide, appSpecific);
    if (!key)
        return false;
    if (!entry)
        return key->store->DeleteKey(key->path);
    if (!value)
        return key->store->DeleteValue(key->path, entry);
    return key->store->Write(key->path, entry, platform::SettingsValue::String(value));
}

bool CMainApp::WriteProfileBinary(std::string_view section, std::string_view entry, const void* data,
                                  std::uint32_t bytes, bool machineWide, bool appSpecific)
{
    // Null data is accepted only together with a length of 0.
    if (!data && bytes)
        return false;
    auto key = GetSectionKey(section, machineWide, appSpecific);
    return key && key->store->Write(key->path, entry, platform::SettingsValue::Binary(data, bytes));
}

void CMainApp::LoadWindowPlacement(std::int32_t screenWidth, std::int32_t screenHeight)
{
    m_bMaximized = GetProfileInt("General", "Maximized", 0, false, true);

    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    Rect rect;
    // The layout is left, top, right, bottom, 4 bytes each, as SaveWindowPlacement writes it. An
    // entry of another size is ignored.
    if (GetProfileBinary("General", "WindowPos", data, bytes, false, true) && bytes == 16)
        rect = {GetInt32(data.get()), GetInt32(data.get() + 4), GetInt32(data.get() + 8),
                GetInt32(data.get() + 12)};
    // No screen reaches a million pixels: coordinates beyond that are clamped, so that widths and
    // heights computed from the rectangle stay within 32 bits.
    constexpr std::int32_t kFar = 1000000;
    for (std::int32_t* v : {&rect.left, &rect.top, &rect.right, &rect.bottom})
        *v = std::clamp(*v, -kFar, kFar);

    // At least 10 pixels of the window must lie on the screen in each direction.
    std::int64_t visibleWidth =
        std::min<std::int64_t>(rect.right, screenWidth) - std::max<std::int64_t>(rect.left, 0);
    std::int64_t visibleHeight =
        std::min<std::int64_t>(rect.bottom, screenHeight) - std::max<std::int64_t>(rect.top, 0);
    // On a screen 1920 wide, a window from 1915 to 2500 shows 1920 - 1915 = 5 pixels, so its
    // rectangle is dropped. Off-screen or inverted rectangles give negative values and fail too.
    // m_bMaximized is kept either way.
    if (visibleWidth < 10 || visibleHeight < 10)
        rect = {};
    m_rectWindow = rect;
}

// A missing SaveWindowsPlacement setting counts as on; when it is 0, nothing is written and the
// result is still true.
bool CMainApp::SaveWindowPlacement()
{
    if (GetProfileInt("General", "SaveWindowsPlacement", 1, false, true) == 0)
        return true;
    std::uint8_t bytes[16];
    PutInt32(bytes, m_rectWindow.left);
    PutInt32(bytes + 4, m_rectWindow.top);
    PutInt32(bytes + 8, m_rectWindow.right);
    PutInt32(bytes + 12, m_rectWindow.bottom);
    bool ok = WriteProfileInt("General", "Maximized", m_bMaximized, false, true);
    // The write stands before ok, so it runs even when the first one failed.
    return WriteProfileBinary("General", "WindowPos", bytes, sizeof bytes, false, true) && ok;
}

namespace {
constexpr const char* kRecentSection = "Recent File List";
std::string RecentEntry(std::size_t index)
{
    // Entries count from 1: index 0 is File1.
    return "File" + std::to_string(index + 1);
}
} // namespace

// Closes gaps and keeps the first of equal paths: a, empty, a, b loads as a, b. The stored entries
// stay as they are until the next save.
void CMainApp::LoadRecentFileList()
{
    m_recentFiles.clear();
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
        std::string path = GetProfileString(kRecentSection, RecentEntry(i), "", false, true);
        if (!path.empty() &&
            std::find(m_recentFiles.begin(), m_recentFiles.end(), path) == m_recentFiles.end())
            m_recentFiles.push_back(path);
    }
}

bool CMainApp::AddToRecentFileList(const std::string& path)
{
    if (path.empty())
        return true;
    // Removing an equal path first moves a known file to the front instead of listing it twice.
    std::erase(m_recentFiles, path);
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > kMaxRecentFiles)
        m_recentFiles.resize(kMaxRecentFiles);
    return SaveRecentFileList();
}

bool CMainApp::RemoveFromRecentFileList(std::size_t index)
{
    // An index past the end counts as success and saves nothing.
    if (index >= m_recentFiles.size())
        return true;
    m_recentFiles.erase(m_recentFiles.begin() + static_cast<std::ptrdiff_t>(index));
    return SaveRecentFileList();
}

// Goes through all kMaxRecentFiles entries, so that a shortened list leaves no old paths behind:
// going from three files to two deletes File3. A failure does not stop the loop but makes the
// result false.
bool CMainApp::SaveRecentFileList()
{
    bool ok = true;
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
        const std::string entry = RecentEntry(i);
        if (i < m_recentFiles.size())
            ok = WriteProfileString(kRecentSection, entry.c_str(), m_recentFiles[i].c_str(), false, true) &&
                 ok;
        else if (!GetProfileString(kRecentSection, entry, "", false, true).empty())
            ok = WriteProfileString(kRecentSection, entry.c_str(), nullptr, false, true) && ok;
    }
    return ok;
}
