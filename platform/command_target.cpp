/*
 * Finds the handler for a command id and runs it, or lets a handler refresh a menu item or button.
 * An object's own maps are asked first, then its class's shared table and that table's bases.
 * Command handlers run through RunAtCommandEdge, which turns a std::exception into at most one
 * message; update handlers run outside it. Handlers that return nothing are wrapped to answer
 * true, so of the command handlers only those from HandleCommandEx can answer false.
 */
#include "platform/command_target.h"

#include "platform/command_edge.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"

#include <new>

namespace platform {

void ReportCommandFailure(const std::exception& e)
{
    const std::string text = CommandFailureText(e);
    if (text.empty())
        return;
    const bool memory = dynamic_cast<const MemoryException*>(&e) || dynamic_cast<const std::bad_alloc*>(&e);
    CurrentPrompts().MessageBox(text, std::string(), MB_OK | (memory ? MB_ICONSTOP : MB_ICONEXCLAMATION));
}

bool RunAtCommandEdge(const std::function<bool()>& handler)
{
    try {
        return handler();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception end here; others pass on to the caller. The
        // true below keeps a failed command from being offered to the next target.
        ReportCommandFailure(e);
    }
    return true;
}

const CommandTarget::Range* CommandTarget::Find(const std::map<unsigned, Range>& table, unsigned id) const
{
    // Starts at the range with the nearest first id at or below id and walks back, because an
    // earlier, wider range may still cover it. With 100-200 and 150-150 registered, id 150 gets
    // the narrow one, while 160 skips it and finds 100-200.
    auto it = table.upper_bound(id);
    while (it != table.begin()) {
        --it;
        if (id >= it->first && id <= it->second.last)
            return &it->second;
    }
    return nullptr;
}

template <class Handler>
const Handler* CommandTable::Find(const std::map<unsigned, Range<Handler>>& table, unsigned id)
{
    auto it = table.upper_bound(id);
    while (it != table.begin()) {
        --it;
        if (id >= it->first && id <= it->second.last)
            return &it->second.handler;
    }
    return nullptr;
}

void CommandTable::AddCommand(unsigned first, unsigned last, std::function<void(CommandTarget&, unsigned)> handler)
{
    // The first id is the key, so a later call with the same first id replaces the whole earlier
    // range: 100-200 followed by 100-100 leaves 101-200 without a handler.
    m_commands[first] = Range<Command>{last, [handler = std::move(handler)](CommandTarget& target, unsigned id) {
                                           handler(target, id);
                                           return true;
                                       }};
}

void CommandTable::AddUpdate(unsigned first, unsigned last, Update handler)
{
    m_updates[first] = Range<Update>{last, std::move(handler)};
}

const CommandTable::Command* CommandTable::FindCommand(unsigned id) const
{
    // The nearest table that covers the id wins, even if a base table has a narrower range for it.
    for (const CommandTable* table = this; table; table = table->m_base)
        if (const Command* command = Find(table->m_commands, id))
            return command;
    return nullptr;
}

const CommandTable::Update* CommandTable::FindUpdate(unsigned id) const
{
    for (const CommandTable* table = this; table; table = table->m_base)
        if (const Update* update = Find(table->m_updates, id))
            return update;
    return nullptr;
}

bool CommandTarget::OnCmdMsg(unsigned id, int code, CmdUI* ui)
{
    if (code == CN_UPDATE_COMMAND_UI) {
        if (!ui)
            return false;
        if (const Range* update = Find(m_updates, id)) {
            update->update(*ui);
            return true;
        }
        // Asked before any command lookup, so a shared update handler can still disable a command
        // that this object handles itself.
        if (m_table)
            if (const CommandTable::Update* update = m_table->FindUpdate(id)) {
                (*update)(*this, *ui);
                return true;
            }
        if (Find(m_commands, id) || (m_table && m_table->FindCommand(id))) {
            ui->Enable(true);
            return true;
        }
        return false;
    }
    if (code != CN_COMMAND)
        return false;
    // A handler found here settles the answer: when it returns false, the shared table is not
    // asked.
    if (const Range* command = Find(m_commands, id))
        return RunAtCommandEdge([&] { return command->command(id); });
    if (m_table)
        if (const CommandTable::Command* command = m_table->FindCommand(id))
            return RunAtCommandEdge([&] { return (*command)(*this, id); });
    return false;
}

void CommandTarget::HandleCommand(unsigned id, std::function<void()> handler)
{
    m_commands[id] = Range{id,
                           [handler = std::move(handler)](unsigned) {
                               handler();
                               return true;
                           },
                           {}};
}

void CommandTarget::HandleCommandEx(unsigned id, std::function<bool(unsigned)> handler)
{
    m_commands[id] = Range{id, std::move(handler), {}};
}

void CommandTarget::HandleCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler)
{
    m_commands[first] = Range{last,
                              [handler = std::move(handler)](unsigned id) {
                                  handler(id);
                                  return true;
                              },
                              {}};
}

void CommandTarget::HandleUpdate(unsigned id, std::function<void(CmdUI&)> handler)
{
    // Entries in this map leave the command function empty; OnCmdMsg calls only update on them.
    m_updates[id] = Range{id, {}, std::move(handler)};
}

void CommandTarget::HandleUpdateRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler)
{
    m_updates[first] = Range{last, {}, std::move(handler)};
}

} // namespace platform
