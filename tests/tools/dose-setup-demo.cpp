// Shows the dose-meter set-up sheet of the 8323 and the 8322 with every page, and the set-up wizard
// against the simulated meter on a pseudo-terminal (as COM 2), and saves a picture of each into a
// folder; prints how long the sheet takes to open with eight stored set-ups:
//   dose-setup-demo FOLDER
// The settings live in a fresh folder of their own, so the user's settings are not touched.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "comm/dose_meter_setup.h"
#include "comm/ui/dosimeter_setup.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/qt/qt_prompts.h"
#include "tests/comm/sim/dose_meter_sim.h"
#include "tests/comm/sim/pty.h"
#include "tests/tools/private_folder.h"
#include "tests/tools/tool_options.h"

namespace {
std::filesystem::path g_folder;

void Save(QWidget* window, const std::string& name)
{
    QApplication::processEvents();
    window->grab().save(QString::fromStdString((g_folder / name).string()));
    std::printf("%s\n", (g_folder / name).c_str());
}

// Opens the model's sheet, pictures every page and leaves it by Close; the time from the call to
// the first page shown, in milliseconds.
double ShootSheet(int model)
{
    WriteDoseSetupInt("Dosimeter Setup", "Instrument", model);
    QElapsedTimer clock;
    clock.start();
    CDosimeterSetup sheet(model ? 758u : 759u, nullptr);
    sheet.m_nModel = model;
    double opened = 0;
    QTimer::singleShot(0, [&] {
        QApplication::processEvents(); // painted once
        opened = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const std::string prefix = model ? "sheet-8323-" : "sheet-8322-";
        auto* tabs = sheet.findChild<QTabWidget*>();
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            sheet.SetActivePage(i);
            std::string tab = tabs->tabText(i).toStdString();
            std::replace(tab.begin(), tab.end(), ' ', '-');
            Save(&sheet, prefix + std::to_string(i) + "-" + tab + ".png");
        }
        sheet.SetActivePage(0);
        sheet.PressCancel();
    });
    sheet.DoModal();
    return opened;
}
} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: dose-setup-demo FOLDER\n"
                                 "Shows the dose meter's set-up pages against a simulated meter; FOLDER takes its files.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage, {}, tooloptions::kQt); status >= 0)
        return status;
    if (argc < 2)
        return tooloptions::Usage(kUsage);
    const tooloptions::PrivateFolder settingsFolder("dose-setup-demo-settings");
    if (settingsFolder.path().empty()) {
        std::fprintf(stderr, "dose-setup-demo: cannot make a folder for the settings\n");
        return 1;
    }
    const std::filesystem::path& settings = settingsFolder.path();
    ::setenv("PHONARA_USER_SETTINGS_DIR", (settings / "user").c_str(), 1);
    ::setenv("PHONARA_MACHINE_SETTINGS_DIR", (settings / "machine").c_str(), 1);
    QApplication app(argc, argv);
    // The folder is read after Qt has taken its own options out of the command line.
    if (argc < 2)
        return tooloptions::Usage(kUsage);
    g_folder = argv[1];
    std::filesystem::create_directories(g_folder);
    platform::QtPrompts prompts;
    platform::ScopedPrompts installed(prompts);

    // Timers control, two timers and a profile set-up, so every page has something to show.
    WriteDoseSetupInt(DoseGlobalSection(1), "Measurement Control", 2);
    WriteDoseSetupInt(DoseTimerSwitchSection(1), "Global Timer Enable", 1);
    for (auto [timer, daily] : {std::pair{1, 0}, {3, 1}}) {
        const std::string section = DoseTimerSection(1, timer);
        WriteDoseSetupInt(section, "Enabled", 1);
        WriteDoseSetupInt(section, "EveryDay", daily);
        WriteDoseSetupInt(section, "StartDay", 12);
        WriteDoseSetupInt(section, "StartHour", 8);
        WriteDoseSetupInt(section, "StopDay", 12);
        WriteDoseSetupInt(section, "StopHour", 16);
        WriteDoseSetupInt(section, "StopMinute", 30);
    }
    const double first = ShootSheet(1); // the first opening writes the eight default set-ups
    std::printf("first opening (writes the eight default set-ups): %.1f ms\n", first);
    WriteDoseSetupInt(DoseSetupSection(1, 5), "Profile Functions", 2);
    WriteDoseSetupInt(DoseSetupSection(1, 5), "Functions 2", 4);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(ShootSheet(1));
    ShootSheet(0);
    std::sort(times.begin(), times.end());
    std::printf("opening with eight set-ups (8323, all pages): median %.1f ms, fastest %.1f ms, slowest %.1f ms\n",
                times[2], times[0], times[4]);

    // The wizard on the simulated 8323 with the clock and instrument number to be set, on a pinned
    // clock (the meter's waits take no real time).
    platform::ManualClock pinnedClock{1000, 1'260'000'000'000};
    platform::ScopedClock pinned{pinnedClock};
    DoseMeterSim sim(460);
    {
        std::lock_guard lock(sim.mutex);
        sim.serial = "000123";
    }
    PtyPortFactory factory;
    factory.Attach(1, sim.SlavePath(), sim.Lines());
    WriteDoseSetupInt("Dosimeter Setup", "Instrument", 1);
    WriteDoseSetupInt(DoseGlobalSection(1), "Set Clock", 1);
    WriteDoseSetupInt(DoseGlobalSection(1), "Set Serial number", 1);
    WriteDoseSetupInt(DoseGlobalSection(1), "Auto increment", 1);
    {
        CDosimeterSetupDlg wizard(763u, nullptr);
        QTimer::singleShot(300, [&] {
            Save(&wizard, "wizard-step1.png");
            wizard.PressNext();
            Save(&wizard, "wizard-step2.png");
            wizard.PressNext();
            Save(&wizard, "wizard-step3.png");
            wizard.PressFinish();
        });
        wizard.DoModal();
    }
    return 0;
}
