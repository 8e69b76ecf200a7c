// The application object: owner of the settings operations every subsystem reads and writes its
// settings through, of the saved main-window placement, the open project and the playback lock.
// The window side of start-up extends this class; it stays free of Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line_info.h"

class CMainDoc;
class CTreeManager;
class CMainFrame;
namespace platform {
class CmdUI;
class MultiDocTemplate;
class CommandTarget;
} // namespace platform

class CMainApp {
public:
    struct ProfileKey {
        std::string path;
    };
    struct Rect {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Rect&) const = default;
    };

    CMainApp();
    virtual ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // ---- settings ----
    virtual std::optional<ProfileKey> GetAppRegistryKey(bool machineWide, bool appSpecific);
    virtual std::optional<ProfileKey> GetSectionKey(std::string_view section, bool machineWide,
                                                    bool appSpecific);
    virtual std::int32_t GetProfileInt(std::string_view section, std::string_view entry, std::int32_t def,
                                       bool machineWide, bool appSpecific);
    virtual std::string GetProfileString(std::string_view section, std::string_view entry,
                                         std::string_view def, bool machineWide, bool appSpecific);
    virtual bool GetProfileBinary(std::string_view section, std::string_view entry,
                                  std::unique_ptr<std::uint8_t[]>& data, std::uint32_t& bytes,
                                  bool machineWide, bool appSpecific);
    virtual bool WriteProfileInt(std::string_view section, std::string_view entry, std::int32_t value,
                                 bool machineWide, bool appSpecific);
    virtual bool WriteProfileString(std::string_view section, const char* entry, const char* value,
                                    bool machineWide, bool appSpecific);
    virtual bool WriteProfileBinary(std::string_view section, std::string_view entry, const void* data,
                                    std::uint32_t bytes, bool machineWide, bool appSpecific);

    // ---- main-window placement ----
    void LoadWindowPlacement(std::int32_t screenWidth, std::int32_t screenHeight);
    bool SaveWindowPlacement();

    CTreeManager* GetTreeManager() const { return m_pTreeManager; }

    // ---- the window side of the application (defined in app/ui) ----
    // Start-up with the show command and the command-line arguments (without the program name);
    // false ends the program.
    bool InitInstance(int nCmdShow, const std::vector<std::string>& args);
    // Saves the placement, deletes the tree manager and the templates; the exit code.
    int ExitInstance();
    // The only way a project is opened (path) or created (null); the project or null.
    CMainDoc* OpenDocumentFile(const char* path);
    // The tree manager, the application's own commands, then the open project.
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui);
    // Description and version of the program (each left unchanged when unknown).
    void GetVersionInfo(std::string& description, std::string& version) const;
    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    platform::MultiDocTemplate* GetProjectTemplate() const { return m_pProjectTemplate; }
    // The command target the main frame hands commands to after its own routing.
    platform::CommandTarget* GetCommandTarget();

    // ---- state ----
    CMainDoc* m_pOpenProject = nullptr;
    CTreeManager* m_pTreeManager = nullptr;
    std::mutex m_playbackLock;
    std::int32_t m_bPlaying = 0;
    std::uint32_t m_mciDeviceId = 0;
    std::int32_t m_bDebug = 0;
    Rect m_rectWindow;
    std::int32_t m_bMaximized = 0;
    const std::string m_strCompanyKey = "Zerant";
    const std::string m_strAppKey = "Phonara";
    const std::string m_strSharedKey = "Environmental";

    CCommandLineInfo m_cmdInfo; // filled from the command line at start-up
    int m_nCmdShow = 1;         // the show command start-up uses for the main window
    CMainFrame* m_pMainFrame = nullptr;
    platform::MultiDocTemplate* m_pProjectTemplate = nullptr;
    std::vector<platform::MultiDocTemplate*> m_templates; // owned; deleted by ExitInstance
    platform::CommandTarget* m_pCommands = nullptr;       // owned; deleted by ExitInstance

private:
    CMainApp* m_pPrevious;
};

CMainApp& GetMainApp();
