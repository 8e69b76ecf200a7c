// The LED module's about box (dialog 1 of the module's resources).
#include "app/version_info.h"
#include "led/ui/led_window.h"
#include "platform/component_registry.h"
#include "platform/qt/dialog.h"

namespace {

constexpr int kDescription = 100, kVersion = 101;

class CLEDAboutDlg : public platform::Dialog {
public:
    explicit CLEDAboutDlg(QWidget* parent) : platform::Dialog(1, parent) {}

    bool OnInitDialog() override
    {
        platform::Dialog::OnInitDialog();
        // The texts of the module file this code lives in, not of the program that loaded it.
        std::string description, version;
        const auto module =
            platform::component_registry::ModuleFileOf(reinterpret_cast<const void*>(&ShowLedAboutBox));
        if (!module.empty())
            ReadVersionResource(module.string(), description, version);
        SetDlgItemText(kDescription, QString::fromStdString(description));
        SetDlgItemText(kVersion, version.empty() ? QString() : QString::fromStdString("Version " + version));
        return true;
    }
};

} // namespace

int ShowLedAboutBox(QWidget* parent)
{
    CLEDAboutDlg dialog(parent);
    return dialog.DoModal();
}
