// The setup and the uninstaller without windows, for tests: answers come from a file.
//   instello-scripted install ANSWERS KIT    installs the kit in folder KIT
//   instello-scripted uninstall LIST [no]    takes the installation back (no: answers Cancel)
// Every message shown is printed as "message: TEXT"; the exit code is 0 when it was done.
#include <cstdio>
#include <string>

#include "install/setup/scripted_setup_ui.h"
#include "install/setup/setup_program.h"
#include "install/uninstall/uninstall_program.h"
#include "platform/prompts.h"
#include "tests/tools/tool_options.h"

namespace {

class PrintingUninstallUi : public install::UninstallUi {
public:
    explicit PrintingUninstallUi(bool confirm) : m_confirm(confirm) {}
    int MessageBox(const std::string& text, unsigned) override
    {
        std::printf("message: %s\n", text.c_str());
        return platform::IDOK;
    }
    bool Confirm(int templateId, const std::string& text) override
    {
        std::printf("confirm %d: %s\n", templateId, text.c_str());
        return m_confirm;
    }

private:
    bool m_confirm;
};

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: instello-scripted install ANSWERS KIT\n"
                                 "       instello-scripted uninstall LIST [no]\n"
                                 "Runs the setup with the answers of a file, or the uninstaller on its list.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage); status >= 0)
        return status;
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "install" && argc == 4) {
        install::ScriptedSetupUi ui;
        if (!ui.LoadAnswers(argv[2])) {
            std::fprintf(stderr, "instello-scripted: cannot read the answers %s\n", argv[2]);
            return 2;
        }
        install::SetupOutcome outcome = install::RunInstello(ui, argv[3]);
        for (const auto& message : ui.messages)
            std::printf("message: %s\n", message.c_str());
        return outcome == install::SetupOutcome::Installed ? 0 : 1;
    }
    if (mode == "uninstall" && (argc == 3 || argc == 4)) {
        PrintingUninstallUi ui(argc == 3);
        return install::RunUninstello(ui, argv[2]) == install::UninstallOutcome::Removed ? 0 : 1;
    }
    return tooloptions::Usage(kUsage);
}
