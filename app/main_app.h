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
#include "platform/settings_store.h"

class CMainDoc;
class CTreeManager;
class CMainFrame;
namespace platform {
class CmdUI;
class CommandTarget;
class MultiDocTemplate;
} // namespace platform

class CMainApp {
public:
    // A place in the settings store: one of its two scopes and a key path there.
    struct ProfileKey {
        platform::SettingsStore* store;
        std::string path;
    };
    // A rectangle in screen pixels.
    struct Rect {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Rect&) const = default;
    };

    // The new object becomes the process's application object until it is destroyed.
    CMainApp();
    virtual ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // ---- settings ----
    // machineWide and appSpecific choose the place: (false, true) is the user's application key
    // "software\Zerant\Phonara", (true, false) the machine-wide key "software\Zerant\Environmental"
    // shared by the maker's measurement applications. The other two combinations work alike.
    virtual std::optional<ProfileKey> GetAppRegistryKey(bool machineWide, bool appSpecific);
    virtual std::optional<ProfileKey> GetSectionKey(std::string_view section, bool machineWide,
                                                    bool appSpecific);
    // The stored value's bytes (at most 4, of any type) as a little-endian number; def when the value
    // is missing or longer than 4 bytes.
    virtual std::int32_t GetProfileInt(std::string_view section, std::string_view entry, std::int32_t def,
                                       bool machineWide, bool appSpecific);
    // The stored bytes up to the first zero byte; def when the value is missing.
    virtual std::string GetProfileString(std::string_view section, std::string_view entry,
                                         std::string_view def, bool machineWide, bool appSpecific);
    // True with the value's bytes in data and their number in bytes; false with data empty and
    // bytes 0 when the value is missing.
    virtual bool GetProfileBinary(std::string_view section, std::string_view entry,
                                  std::unique_ptr<std::uint8_t[]>& data, std::uint32_t& bytes,
                                  bool machineWide, bool appSpecific);
    virtual bool WriteProfileInt(std::string_view section, std::string_view entry, std::int32_t value,
                                 bool machineWide, bool appSpecific);
    // No entry (null) deletes the whole section; an entry with no value (null) deletes that value.
    virtual bool WriteProfileString(std::string_view section, const char* entry, const char* value,
                                    bool machineWide, bool appSpecific);
    virtual bool WriteProfileBinary(std::string_view section, std::string_view entry, const void* data,
                                    std::uint32_t bytes, bool machineWide, bool appSpecific);

    // ---- main-window placement ----
    // Reads the maximised flag and the saved rectangle; a rectangle that is not 16 bytes, or of which
    // less than 10 pixels in either direction lie on the screen of the given size, becomes empty.
    void LoadWindowPlacement(std::int32_t screenWidth, std::int32_t screenHeight);
    // Stores both unless "General"/"SaveWindowsPlacement" is 0. False when a write failed.
    bool SaveWindowPlacement();

    // ---- recent-file list ----
    // Up to four projects, the latest first, kept as "Recent File List"/"File1" ... "File4" in the
    // user's application key. Paths are absolute.
    static constexpr std::size_t kMaxRecentFiles = 4;
    void LoadRecentFileList();
    const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles; }
    // The path goes to the top (once); the list is written at once. False when the write failed.
    bool AddToRecentFileList(const std::string& path);
    bool RemoveFromRecentFileList(std::size_t index);

    CTreeManager* GetTreeManager() const { return m_pTreeManager; }

    // ---- start-up, exit, opening and command routing (overridable) ----
    // Their work is done by the window side, which the program installs before start-up
    // (InstallMainAppWindows); without one, start-up ends the program, nothing opens, no command is handled
    // and every message goes on to its window.
    // Start-up with the show command and the command-line arguments (without the program name);
    // false ends the program.
    virtual bool InitInstance(int nCmdShow, const std::vector<std::string>& args);
    // Saves the placement, deletes the tree manager, the main frame and the templates; the exit code.
    virtual int ExitInstance();
    // Every key and mouse press of the program passes here before it reaches its window: the splash
    // screen hides itself on it. True: the message was translated and goes no further.
    virtual bool PreTranslateMessage(unsigned message);
    // The only way a project is opened (path) or created (null); the project or null.
    virtual CMainDoc* OpenDocumentFile(const char* path);
    // The tree manager, the open project, then the application's own commands.
    virtual bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui);

    // What the window library does for the five members above.
    class WindowSide {
    public:
        virtual ~WindowSide() = default;
        virtual bool InitInstance(CMainApp& app, int nCmdShow, const std::vector<std::string>& args) = 0;
        virtual int ExitInstance(CMainApp& app) = 0;
        virtual bool PreTranslateMessage(CMainApp& app, unsigned message) = 0;
        virtual CMainDoc* OpenDocumentFile(CMainApp& app, const char* path) = 0;
        virtual bool OnCmdMsg(CMainApp& app, unsigned id, int code, platform::CmdUI* ui) = 0;
    };
    // Installs the window side for every application object of the process (null removes it); the
    // side is the caller's and outlives its use.
    static void SetWindowSide(WindowSide* side);

    // ---- the window side of the application (defined in app/ui) ----
    // After the event loop ended for a terminating signal: the main window closes as when the user
    // closes it, but nothing is asked and nothing is saved.
    void EndWithoutQuestions();
    // Description and version of the program (each left unchanged when unknown).
    void GetVersionInfo(std::string& description, std::string& version) const;
    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    platform::MultiDocTemplate* GetProjectTemplate() const { return m_pProjectTemplate; }
    // The template of the print command's report documents; null before start-up.
    platform::MultiDocTemplate* GetReportTemplate() const { return m_pReportTemplate; }
    // The application's own command handlers.
    platform::CommandTarget* GetCommandTarget();

    // ---- state ----
    CMainDoc* m_pOpenProject = nullptr;     // the one open project, or null
    CTreeManager* m_pTreeManager = nullptr; // the project tree; owned, deleted at exit by the shell
    // Only one sound plays in the whole program: whoever starts, stops or ends playback holds this
    // lock while it reads or sets the two fields after it.
    std::mutex m_playbackLock;
    std::int32_t m_bPlaying = 0;
    std::uint32_t m_mciDeviceId = 0; // the playing sound's device
    std::int32_t m_bDebug = 0;       // the debug switch, "Debug"/"SndRec"
    Rect m_rectWindow;               // saved main-window rectangle, kept current by the main frame
    std::int32_t m_bMaximized = 0;   // whether the main window was maximised
    const std::string m_strCompanyKey = "Zerant";
    const std::string m_strAppKey = "Phonara";
    const std::string m_strSharedKey = "Environmental";

    // ---- window side ----
    CCommandLineInfo m_cmdInfo; // filled from the command line at start-up
    int m_nCmdShow = 1;         // the show command start-up uses for the main window
    int m_nExitCode = 0; // the program's exit status when start-up ends it (a print from the command line)
    CMainFrame* m_pMainFrame = nullptr;
    platform::MultiDocTemplate* m_pProjectTemplate = nullptr;
    platform::MultiDocTemplate* m_pReportTemplate = nullptr;
    std::vector<platform::MultiDocTemplate*> m_templates; // owned; deleted by ExitInstance
    platform::CommandTarget* m_pCommands = nullptr;       // owned; deleted by ExitInstance

private:
    // The window side's work (app/ui), reached only through the installed window side.
    friend class CMainAppWindows;
    bool StartWindows(int nCmdShow, const std::vector<std::string>& args);
    int EndWindows();
    bool PreTranslateWindowMessage(unsigned message);
    CMainDoc* OpenProject(const char* path);
    bool RouteCommand(unsigned id, int code, platform::CmdUI* ui);

    bool SaveRecentFileList();
    std::vector<std::string> m_recentFiles;
    CMainApp* m_pPrevious;
};

// Start-up, exit, opening projects, command routing and the pre-translation of key and mouse presses
// of every application object of the process are done by the window library from here on (defined in
// app/ui): the program calls it before start-up.
void InstallMainAppWindows();

// The process's application object: the one most recently constructed and still alive, or a plain
// CMainApp made on first need when none exists (headless use and tests).
CMainApp& GetMainApp();
