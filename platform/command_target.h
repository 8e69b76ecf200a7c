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

class CommandTarget;

// A class's handlers, built once and shared by every object of that class; nothing changes a table
// once objects use it. Its handlers get the object the command was offered to. A table may go on to
// the table of a base class: the derived table's handler for an id comes first.
class CommandTable {
public:
    using Command = std::function<bool(CommandTarget&, unsigned)>;
    using Update = std::function<void(CommandTarget&, CmdUI&)>;

    explicit CommandTable(const CommandTable* base = nullptr) : m_base(base) {}

    // A handler that always handles the command.
    void AddCommand(unsigned first, unsigned last, std::function<void(CommandTarget&, unsigned)> handler);
    void AddUpdate(unsigned first, unsigned last, Update handler);

    const Command* FindCommand(unsigned id) const;
    const Update* FindUpdate(unsigned id) const;

private:
    template <class Handler>
    struct Range {
        unsigned last;
        Handler handler;
    };
    template <class Handler>
    static const Handler* Find(const std::map<unsigned, Range<Handler>>& table, unsigned id);

    const CommandTable* m_base;
    std::map<unsigned, Range<Command>> m_commands; // keyed by first id
    std::map<unsigned, Range<Update>> m_updates;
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
    // The class's shared table, asked after this object's own handlers (an update handler of either
    // before a command handler of either). The table outlives the object.
    void UseCommandTable(const CommandTable* table) { m_table = table; }

private:
    struct Range {
        unsigned last;
        std::function<bool(unsigned)> command;
        std::function<void(CmdUI&)> update;
    };
    const Range* Find(const std::map<unsigned, Range>& table, unsigned id) const;

    std::map<unsigned, Range> m_commands; // keyed by first id
    std::map<unsigned, Range> m_updates;
    const CommandTable* m_table = nullptr;
};

} // namespace platform
