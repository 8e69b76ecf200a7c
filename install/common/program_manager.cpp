/*
 * Builds bracketed execute commands from names and sends them to a ProgramManager by one of two
 * routes. The client route goes through SendExecCmd for commands and RequestProgManGroups for the
 * list; both put dde_start before the manager call and dde_end after it. The first dde_start sets
 * m_started, which stays set until dde_uninit succeeds. The free functions at the end keep no
 * state: they send one command and shut the manager down. The builders insert names unchanged, so
 * the client's group and item methods check names before building.
 */
#include "install/common/program_manager.h"

#include "install/common/folder_handles.h"

#include <cstdio>

namespace install {

namespace {

bool IsControl(char c)
{
    // The cast matters where char is signed: a byte such as 0xE9 would be negative, count as below
    // 0x20 and make an accented name unusable.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// Folds A to Z alone, whatever the locale; bytes outside ASCII come back unchanged, so accented
// letters must match exactly.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool UsableName(std::string_view name, std::string_view refused)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (IsControl(c) || refused.find(c) != std::string_view::npos)
            return false;
    return true;
}

} // namespace

std::string CreateGroupCommand(std::string_view name, std::string_view groupFile)
{
    std::string command = "[CreateGroup(" + std::string(name);
    if (!groupFile.empty())
        command.append(",").append(groupFile);
    return command + ")]";
}

std::string ReplaceItemCommand(std::string_view itemName)
{
    return "[ReplaceItem(" + std::string(itemName) + ")]";
}

std::string AddItemCommand(std::string_view commandLine, std::string_view itemName)
{
    // The name is followed by five commas, leaving the later arguments empty: "a.exe" and "A" give
    // [AddItem(a.exe,A,,,,,)].
    return "[AddItem(" + std::string(commandLine) + "," + std::string(itemName) + "," + ",,,,)]";
}

std::string ShowGroupCommand(std::string_view name)
{
    return "[ShowGroup(" + std::string(name) + ",4)]";
}

std::string DeleteItemCommand(std::string_view itemName)
{
    return "[DeleteItem(" + std::string(itemName) + ")]";
}

std::string DeleteGroupCommand(std::string_view name)
{
    return "[DeleteGroup(" + std::string(name) + ")]";
}

bool IsUsableGroupName(std::string_view name)
{
    // The comma is refused here because CreateGroupCommand uses it to part the group name from the
    // group file.
    return UsableName(name, "[](),\"");
}

bool IsUsableItemName(std::string_view name)
{
    return UsableName(name, "[]()\"");
}

bool IsUsableItemCommand(std::string_view commandLine, std::string_view itemName)
{
    // Quotes are allowed in the command line, unlike in the item name, so a quoted path passes.
    return IsUsableItemName(itemName) && UsableName(commandLine, "[]()");
}

// Cuts the list at each CR or LF and compares line by line, so "Main" does not match "Main Tools".
// "Main\r\nGames\r\n" is seen as "Main", an empty line, "Games" and another empty line; an empty
// name would therefore match, and callers must pass a real one.
bool GroupListHas(std::string_view groups, std::string_view name)
{
    while (!groups.empty()) {
        std::size_t end = groups.find_first_of("\r\n");
        // Without a line ending, end is npos and substr takes the rest, so an unterminated last
        // line is compared too.
        std::string_view line = groups.substr(0, end);
        if (SameText(line, name))
            return true;
        if (end == std::string_view::npos)
            break;
        groups.remove_prefix(end + 1);
    }
    return false;
}

CProgManClient::CProgManClient(ProgramManager& manager, std::filesystem::path traceFile)
    : m_manager(manager), m_traceFile(std::move(traceFile))
{
}

void CProgManClient::WriteDebugLog(std::uint32_t level, std::string_view text)
{
    // Levels are single bits: a mask of 1 lets only failures through, while 255 passes all four
    // levels.
    if (!(m_traceMask & level) || m_traceFile.empty())
        return;
    // The file is opened and closed for each piece of text, so nothing is held between calls and
    // earlier text is already written out.
    int fd = OpenFileToWrite(m_traceFile, true, 0644);
    if (std::FILE* file = fd >= 0 ? ::fdopen(fd, "ab") : nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

// The client is started by its first conversation and stays so until dde_uninit; every request and
// command opens and closes a conversation of its own. The trace follows those steps.
int CProgManClient::dde_init()
{
    WriteDebugLog(kTraceEntries, "dde_init entry\n");
    WriteDebugLog(kTraceCalls, " DdeInitialize\n");
    m_started = true;
    WriteDebugLog(kTraceEntries, "dde_init normal exit\n");
    return 1;
}

int CProgManClient::dde_start()
{
    WriteDebugLog(kTraceEntries, "dde_start entry\n");
    if (!m_started && !dde_init())
        return 0;
    WriteDebugLog(kTraceCalls, " DdeCreateStringHandle\n");
    WriteDebugLog(kTraceCalls, " DdeConnect\n");
    WriteDebugLog(kTraceCalls, " DdeFreeStringHandle\n");
    WriteDebugLog(kTraceEntries, "dde_start normal exit\n");
    return 1;
}

int CProgManClient::dde_end()
{
    WriteDebugLog(kTraceEntries, "dde_end entry\n");
    WriteDebugLog(kTraceCalls, " DdeDisConnect\n");
    WriteDebugLog(kTraceEntries, "dde_end normal exit\n");
    return 1;
}

std::string CProgManClient::GetProgManGroups()
{
    // Folds "no answer" into an empty list; call RequestProgManGroups where the two must be told
    // apart.
    return RequestProgManGroups().value_or(std::string());
}

std::optional<std::string> CProgManClient::RequestProgManGroups()
{
    WriteDebugLog(kTraceEntries, "GetProgManGroups entry\n");
    dde_start();
    auto groups = m_manager.Groups();
    // The conversation is closed before the answer is judged, so the failure path ends it as well.
    dde_end();
    if (!groups) {
        WriteDebugLog(kTraceFailures, "GetProgManGroups failed\n");
        return std::nullopt;
    }
    WriteDebugLog(kTraceEntries, "GetProgManGroups normal exit\n");
    return groups;
}

bool CProgManClient::SendExecCmd(const std::string& command)
{
    dde_start();
    WriteDebugLog(kTraceEntries, "SendExecCmd(");
    WriteDebugLog(kTraceEntries, command);
    WriteDebugLog(kTraceEntries, ")");
    bool accepted = m_manager.Execute(command);
    if (accepted) {
        WriteDebugLog(kTraceEntries, " = OK\n");
    } else {
        WriteDebugLog(kTraceEntries, ") = ERROR\n");
        WriteDebugLog(kTraceFailures, "DdeClientTransaction failed\n");
    }
    dde_end();
    return accepted;
}

bool CProgManClient::CreateProgManGroup(CInstallRecords& records, std::string_view name,
                                        std::string_view groupFile)
{
    if (!IsUsableGroupName(name) || (!groupFile.empty() && !IsUsableGroupName(groupFile))) {
        WriteDebugLog(kTraceFailures, "CreateProgManGroup refused an unusable name\n");
        return false;
    }
    // Must be asked before the command is sent: afterwards a newly made group could be listed too,
    // and it would be recorded as one that existed.
    bool existed = GroupListHas(GetProgManGroups(), name);
    std::string command = CreateGroupCommand(name, groupFile);
    bool accepted = false;
    // Stops at the first acceptance: two refusals and then an acceptance make three sends.
    for (int attempt = 0; attempt < 5 && !accepted; ++attempt)
        accepted = SendExecCmd(command);
    // A group that existed is recorded even when all five attempts were refused; a new one only
    // once accepted.
    if (existed)
        records.RecordGroup(name, false);
    else if (accepted)
        records.RecordGroup(name, true);
    return accepted;
}

bool CProgManClient::AddProgManItem(CInstallRecords& records, std::string_view commandLine,
                                    std::string_view itemName)
{
    if (!IsUsableItemCommand(commandLine, itemName)) {
        WriteDebugLog(kTraceFailures, "AddProgManItem refused an unusable name\n");
        return false;
    }
    // The answer is ignored, since there may be no such item to replace yet; the add that follows
    // alone decides the result and the record.
    SendExecCmd(ReplaceItemCommand(itemName));
    bool accepted = SendExecCmd(AddItemCommand(commandLine, itemName));
    if (accepted)
        records.RecordItem(itemName);
    return accepted;
}

int CProgManClient::dde_uninit()
{
    WriteDebugLog(kTraceEntries, "dde_uninit entry\n");
    if (!m_started) {
        WriteDebugLog(kTraceFailures, "Dde is not initialized. Skipping call to DdeUninitialize\n");
        return 1;
    }
    WriteDebugLog(kTraceCalls, " DdeUninitialize\n");
    // On failure m_started stays true, so a later dde_uninit tries the shutdown again instead of
    // skipping it.
    if (!m_manager.Shutdown()) {
        WriteDebugLog(kTraceFailures, "DdeUninitialize failed\n");
        return 0;
    }
    WriteDebugLog(kTraceShutdown, "Returned from DdeUninitialize\n");
    m_started = false;
    WriteDebugLog(kTraceEntries, "dde_uninit normal exit\n");
    return 1;
}

// Sends once, without the client's retries, trace or name checks.
bool SendProgManCommand(ProgramManager& manager, const std::string& command)
{
    const bool accepted = manager.Execute(command);
    // A failed shutdown shows as nothing more than the command's own answer.
    manager.Shutdown();
    return accepted;
}

bool ShowProgManGroup(ProgramManager& manager, std::string_view name)
{
    return SendProgManCommand(manager, ShowGroupCommand(name));
}

bool DeleteProgManItem(ProgramManager& manager, std::string_view itemName)
{
    return SendProgManCommand(manager, DeleteItemCommand(itemName));
}

bool DeleteProgManGroup(ProgramManager& manager, std::string_view name)
{
    return SendProgManCommand(manager, DeleteGroupCommand(name));
}

} // namespace install
