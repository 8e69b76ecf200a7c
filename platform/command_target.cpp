#include "platform/command_target.h"

namespace platform {

const CommandTarget::Range* CommandTarget::Find(const std::map<unsigned, Range>& table, unsigned id) const
{
    auto it = table.upper_bound(id);
    while (it != table.begin()) {
        --it;
        if (id >= it->first && id <= it->second.last)
            return &it->second;
    }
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
        if (Find(m_commands, id)) {
            ui->Enable(true);
            return true;
        }
        return false;
    }
    if (code != CN_COMMAND)
        return false;
    if (const Range* command = Find(m_commands, id))
        return command->command(id);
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
    m_updates[id] = Range{id, {}, std::move(handler)};
}

void CommandTarget::HandleUpdateRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler)
{
    m_updates[first] = Range{last, {}, std::move(handler)};
}

} // namespace platform
