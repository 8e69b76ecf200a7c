// A program manager for tests: keeps every command it is sent, refuses the next few, and answers the
// group list from a script.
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
    std::optional<std::string> Groups() override { return groups; }

    std::vector<std::string> sent;
    int refuseNext = 0;
    bool acceptsCommands = true;
    std::optional<std::string> groups = std::string();
};

} // namespace install
