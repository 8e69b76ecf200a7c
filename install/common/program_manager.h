// Program groups and items: the execute commands both installation tools send to the desktop's
// program manager, the setup's client (group list, retries, records, trace) and the uninstaller's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "install/common/install_records.h"

namespace install {

// What the installation tools need of a program manager: it accepts or refuses an execute command,
// and lists its groups, each name followed by CR LF (none when the list cannot be had).
class ProgramManager {
public:
    virtual ~ProgramManager() = default;
    virtual bool Execute(const std::string& command) = 0;
    virtual std::optional<std::string> Groups() = 0;
    // Ends this client's use of the program manager (after the last request); false when that failed.
    virtual bool Shutdown() { return true; }
};

// The execute commands; names are inserted as they are.
std::string CreateGroupCommand(std::string_view name, std::string_view groupFile = {});
std::string ReplaceItemCommand(std::string_view itemName);
std::string AddItemCommand(std::string_view commandLine, std::string_view itemName);
std::string ShowGroupCommand(std::string_view name);
std::string DeleteItemCommand(std::string_view itemName);
std::string DeleteGroupCommand(std::string_view name);

// Whether a group name can travel in a command: not empty, no brackets, parentheses, commas, quotes
// or control characters.
bool IsUsableGroupName(std::string_view name);
// Whether an item name can: not empty, no brackets, parentheses, quotes or control characters (commas
// are kept).
bool IsUsableItemName(std::string_view name);
// Whether an item and its command line can: the item name usable, the command line not empty and
// without brackets, parentheses or control characters.
bool IsUsableItemCommand(std::string_view commandLine, std::string_view itemName);
// Whether groups (the answer to the group list) holds name as a whole line, in any letter case.
bool GroupListHas(std::string_view groups, std::string_view name);

// Trace levels of the setup's client.
inline constexpr std::uint32_t kTraceFailures = 1;
inline constexpr std::uint32_t kTraceCalls = 2;
inline constexpr std::uint32_t kTraceShutdown = 4;
inline constexpr std::uint32_t kTraceEntries = 8;

// The setup's client.
class CProgManClient {
public:
    // traceFile: where trace lines are appended (none without a path); the mask starts at 255 until
    // the settings file sets it.
    CProgManClient(ProgramManager& manager, std::filesystem::path traceFile = {});

    void SetTraceMask(std::uint32_t mask) { m_traceMask = mask; }
    void WriteDebugLog(std::uint32_t level, std::string_view text);

    // The group list; empty when the program manager did not answer.
    std::string GetProgManGroups();
    // The same; none when the program manager did not answer (an empty text is an answer).
    std::optional<std::string> RequestProgManGroups();
    // One command; true when accepted.
    bool SendExecCmd(const std::string& command);

    // Creates (or opens) a group, sending up to five times until accepted. Records "MG" for a group
    // that did not exist and was made, "SG" for one that existed. A name that cannot travel in a
    // command is refused without sending.
    bool CreateProgManGroup(CInstallRecords& records, std::string_view name, std::string_view groupFile = {});
    // Replaces or adds an item of the active group; records "MI" when the item was added.
    bool AddProgManItem(CInstallRecords& records, std::string_view commandLine, std::string_view itemName);

    // Starts the client; 1 when started.
    int dde_init();
    // Opens one conversation with the program manager, starting the client first when needed; 1 when
    // open, 0 when the client could not be started.
    int dde_start();
    // Closes the conversation; 1 when closed.
    int dde_end();
    // Shuts the client down: it is started by its first request or command and stays so until this.
    // 1 also when it was not started; 0 when the shutdown failed.
    int dde_uninit();
    bool Started() const { return m_started; }

private:

    ProgramManager& m_manager;
    std::filesystem::path m_traceFile;
    std::uint32_t m_traceMask = 255;
    bool m_started = false;
};

// The uninstaller's conversation: one execute command, after which the client is shut down (nothing
// lives between its commands); true when accepted.
bool SendProgManCommand(ProgramManager& manager, const std::string& command);
// The uninstaller's commands, each sent with SendProgManCommand; each true when accepted.
bool ShowProgManGroup(ProgramManager& manager, std::string_view name);
bool DeleteProgManItem(ProgramManager& manager, std::string_view itemName);
bool DeleteProgManGroup(ProgramManager& manager, std::string_view name);

} // namespace install
