// Objects that take part in command routing: each holds its own table of command handlers and
// update handlers by command id. The window side offers a command to a chain of targets in turn.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace platform {

constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// The state of one menu item or toolbar button while update handlers run.
class CmdUI {
public:
    explicit CmdUI(unsigned id) : m_nID(id) {}
    virtual ~CmdUI() = default;

    virtual void Enable(bool on = true)
    {
        m_bEnabled = on;
        m_bEnableChanged = true;
    }
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    virtual void SetText(const std::string& text)
    {
        m_strText = text;
        m_bTextChanged = true;
    }

    unsigned m_nID;
    bool m_bEnabled = true;
    bool m_bEnableChanged = false;
    int m_nCheck = 0;
    std::string m_strText;
    bool m_bTextChanged = false;
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // Offers a command (code CN_COMMAND, ui null) or an update request (CN_UPDATE_COMMAND_UI) to this
    // target's own tables. True when handled. A command with a handler but no update handler counts
    // as enabled.
    virtual bool OnCmdMsg(unsigned id, int code, CmdUI* ui);

protected:
    void HandleCommand(unsigned id, std::function<void()> handler);
    // A handler that answers whether it handled the command (false lets routing go on).
    void HandleCommandEx(unsigned id, std::function<bool(unsigned)> handler);
    void HandleCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
    void HandleUpdate(unsigned id, std::function<void(CmdUI&)> handler);
    void HandleUpdateRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler);

private:
    struct Range {
        unsigned last;
        std::function<bool(unsigned)> command;
        std::function<void(CmdUI&)> update;
    };
    const Range* Find(const std::map<unsigned, Range>& table, unsigned id) const;

    std::map<unsigned, Range> m_commands; // keyed by first id
    std::map<unsigned, Range> m_updates;
};

} // namespace platform
