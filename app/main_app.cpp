// Settings kept in memory for the life of the process (the settings store replaces this).
#include "app/main_app.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace {

std::atomic<CMainApp*> g_current{nullptr};

std::map<std::string, std::vector<std::uint8_t>>& Values()
{
    static std::map<std::string, std::vector<std::uint8_t>> values;
    return values;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void PutInt32(std::uint8_t* p, std::int32_t value)
{
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(p[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

} // namespace

CMainApp::CMainApp() : m_pPrevious(g_current.exchange(this)) {}

CMainApp::~CMainApp()
{
    CMainApp* self = this;
    g_current.compare_exchange_strong(self, m_pPrevious);
}

CMainApp& GetMainApp()
{
    if (CMainApp* app = g_current.load())
        return *app;
    static CMainApp fallback;
    return *g_current.load();
}

std::optional<CMainApp::ProfileKey> CMainApp::GetAppRegistryKey(bool machineWide, bool appSpecific)
{
    return ProfileKey{std::string(machineWide ? "M" : "U") + "\\software\\" + m_strCompanyKey + "\\" +
                      (appSpecific ? m_strAppKey : m_strSharedKey)};
}

std::optional<CMainApp::ProfileKey> CMainApp::GetSectionKey(std::string_view section, bool machineWide,
                                                            bool appSpecific)
{
    auto key = GetAppRegistryKey(machineWide, appSpecific);
    key->path += "\\" + std::string(section);
    return key;
}

std::int32_t CMainApp::GetProfileInt(std::string_view section, std::string_view entry, std::int32_t def,
                                     bool machineWide, bool appSpecific)
{
    auto it = Values().find(
        Lower(GetSectionKey(section, machineWide, appSpecific)->path + "|" + std::string(entry)));
    if (it == Values().end() || it->second.size() > 4)
        return def;
    std::uint8_t bytes[4] = {};
    std::copy(it->second.begin(), it->second.end(), bytes);
    return GetInt32(bytes);
}

std::string CMainApp::GetProfileString(std::string_view section, std::string_view entry, std::string_view def,
                                       bool machineWide, bool appSpecific)
{
    auto it = Values().find(
        Lower(GetSectionKey(section, machineWide, appSpecific)->path + "|" + std::string(entry)));
    if (it == Values().end())
        return std::string(def);
    std::string s(it->second.begin(), it->second.end());
    return s.substr(0, s.find('\0'));
}

bool CMainApp::GetProfileBinary(std::string_view section, std::string_view entry,
                                std::unique_ptr<std::uint8_t[]>& data, std::uint32_t& bytes, bool machineWide,
                                bool appSpecific)
{
    data.reset();
    bytes = 0;
    auto it = Values().find(
        Lower(GetSectionKey(section, machineWide, appSpecific)->path + "|" + std::string(entry)));
    if (it == Values().end())
        return false;
    bytes = static_cast<std::uint32_t>(it->second.size());
    data = std::make_unique<std::uint8_t[]>(bytes);
    std::copy(it->second.begin(), it->second.end(), data.get());
    return true;
}

bool CMainApp::WriteProfileInt(std::string_view section, std::string_view entry, std::int32_t value,
                               bool machineWide, bool appSpecific)
{
    std::uint8_t bytes[4];
    PutInt32(bytes, value);
    return WriteProfileBinary(section, entry, bytes, 4, machineWide, appSpecific);
}

bool CMainApp::WriteProfileString(std::string_view section, const char* entry, const char* value,
                                  bool machineWide, bool appSpecific)
{
    std::string prefix = Lower(GetSectionKey(section, machineWide, appSpecific)->path + "|");
    if (!entry) {
        for (auto it = Values().begin(); it != Values().end();)
            it = it->first.rfind(prefix, 0) == 0 ? Values().erase(it) : std::next(it);
        return true;
    }
    if (!value) {
        Values().erase(Lower(prefix + entry));
        return true;
    }
    return WriteProfileBinary(section, entry, value, static_cast<std::uint32_t>(std::strlen(value) + 1),
                              machineWide, appSpecific);
}

bool CMainApp::WriteProfileBinary(std::string_view section, std::string_view entry, const void* data,
                                  std::uint32_t bytes, bool machineWide, bool appSpecific)
{
    auto* p = static_cast<const std::uint8_t*>(data);
    Values()[Lower(GetSectionKey(section, machineWide, appSpecific)->path + "|" + std::string(entry))] =
        std::vector<std::uint8_t>(p, p + bytes);
    return true;
}

void CMainApp::LoadWindowPlacement(std::int32_t screenWidth, std::int32_t screenHeight)
{
    m_bMaximized = GetProfileInt("General", "Maximized", 0, false, true);
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    Rect rect;
    if (GetProfileBinary("General", "WindowPos", data, bytes, false, true) && bytes == 16)
        rect = {GetInt32(data.get()), GetInt32(data.get() + 4), GetInt32(data.get() + 8),
                GetInt32(data.get() + 12)};
    std::int64_t visibleWidth =
        std::min<std::int64_t>(rect.right, screenWidth) - std::max<std::int64_t>(rect.left, 0);
    std::int64_t visibleHeight =
        std::min<std::int64_t>(rect.bottom, screenHeight) - std::max<std::int64_t>(rect.top, 0);
    if (visibleWidth < 10 || visibleHeight < 10)
        rect = {};
    m_rectWindow = rect;
}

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
    return WriteProfileBinary("General", "WindowPos", bytes, sizeof bytes, false, true) && ok;
}
