// A program manager for tests: keeps every command it is sent, refuses the next few, answers the
// group list from a script, and notes the group-list requests and the shutdown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/common/program_manager.h"

namespace install {

class ScriptedProgramManager : public ProgramManager {
public:
    bool Execute(const std::string& command) override
    {
        sent.push_back(command);
        if (refuseNext > 0) {
            --refuseNext;
            return false;
        }
        return acceptsCommands;
    }
    std::optional<std::string> Groups() override
    {
        requests.push_back("GROUPS");
        return groups;
    }
    bool Shutdown() override
    {
        requests.push_back("shutdown");
        return true;
    }

    std::vector<std::string> sent;
    // The group-list requests and shutdowns, in order.
    std::vector<std::string> requests;
    int refuseNext = 0;
    bool acceptsCommands = true;
    std::optional<std::string> groups = std::string();
};

} // namespace install
