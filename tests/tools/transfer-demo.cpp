// Shows the RS-232 transfer wizard and the communication pages against the simulated 6150 analyser on
// a pseudo-terminal (as COM 2), and saves a picture of each into a folder:
//   transfer-demo FOLDER
// The settings live in a fresh folder of their own, so the user's settings are not touched.
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>

#include "app/main_app.h"
#include "comm/ui/com_prop_pages.h"
#include "comm/ui/get6150data.h"
#include "platform/messages.h"
#include "platform/qt/qt_prompts.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/sim/pty.h"
#include "tests/tools/private_folder.h"
#include "tests/tools/tool_options.h"

namespace {
// Set in main() before the first dialog opens; Save() joins every picture name to it.
std::filesystem::path g_folder;

// Handles pending events first, so that outstanding layout and paint work is done before the
// window is grabbed, then prints the path of the picture.
void Save(QWidget* window, const char* name)
{
    QApplication::processEvents();
    window->grab().save(QString::fromStdString((g_folder / name).string()));
    std::printf("%s\n", (g_folder / name).c_str());
}

// Shows one page in a sheet of its own and returns once the picture is taken. DoModal() blocks, so
// the work is left to a timer that fires inside its event loop; the lambda may capture the locals
// by reference because they outlive that call.
template <class Page> void ShootPage(const char* caption, const char* name)
{
    Page page;
    // The assignments are compiled only for pages derived from CCOMPropPage, so the template also
    // accepts pages without these members.
    if constexpr (std::is_base_of_v<CCOMPropPage, Page>) {
        page.m_nPort = 1; // COM 2, the first rate, as a stored 57600 loads
        page.m_nRate = 0;
    }
    platform::PropertySheet sheet(caption);
    sheet.AddPage(&page);
    QTimer::singleShot(300, [&] {
        Save(&sheet, name);
        sheet.PressCancel();
    });
    sheet.DoModal();
}
} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: transfer-demo FOLDER\n"
                                 "Runs the transfer wizard against a simulated analyser; FOLDER takes the files.\n";
    // Runs before QApplication exists, so "--help" and a wrong option are answered without
    // starting Qt. A status of -1 means go on.
    if (const int status = tooloptions::Check(argc, argv, kUsage, {}, tooloptions::kQt); status >= 0)
        return status;
    if (argc < 2)
        return tooloptions::Usage(kUsage);
    const tooloptions::PrivateFolder settingsFolder("transfer-demo-settings");
    if (settingsFolder.path().empty()) {
        std::fprintf(stderr, "transfer-demo: cannot make a folder for the settings\n");
        return 1;
    }
    // The last argument 1 makes setenv replace values inherited from the environment. Both
    // variables are set before GetMainApp() is first called below.
    const std::filesystem::path& settings = settingsFolder.path();
    ::setenv("PHONARA_USER_SETTINGS_DIR", (settings / "user").c_str(), 1);
    ::setenv("PHONARA_MACHINE_SETTINGS_DIR", (settings / "machine").c_str(), 1);
    // QApplication takes argc by reference and removes the options it knows: "transfer-demo
    // -platform offscreen out" leaves "out" as argv[1]. If only Qt options were given, argc drops
    // to 1, which the second check catches.
    QApplication app(argc, argv);
    // The folder is read after Qt has taken its own options out of the command line.
    if (argc < 2)
        return tooloptions::Usage(kUsage);
    g_folder = argv[1];
    // Makes missing parent folders too and accepts one that already exists; saving a picture would
    // not create the folder.
    std::filesystem::create_directories(g_folder);
    platform::QtPrompts prompts;
    // Declared after prompts, so it is destroyed before the object it refers to.
    platform::ScopedPrompts installed(prompts);

    CMainApp& settingsApp = GetMainApp();
    settingsApp.WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    settingsApp.WriteProfileString("Modem", "SiteList", "Harbour\\Airport\\", true, false);
    settingsApp.WriteProfileString("SiteList", "Harbour", "9\\5551234", true, false);

    AnalyserPtySim sim;
    {
        // Held while the engine is filled and released at the end of this block, before any dialog
        // talks to the simulator.
        std::lock_guard lock(sim.mutex);
        AnalyserSim& e = sim.engine;
        for (const char* folder : {"C:\\", "C:\\DATA", "C:\\DATA\\MEAS1", "C:\\DATA\\MEAS1\\OLD.BA"})
            e.folders[folder];
        // Four files share one base name and differ in extension; the wizard run below selects
        // only the .TOM one of them.
        for (const char* name : {"NIGHT.TOM", "NIGHT.PRS", "NIGHT.PRP", "NIGHT.TOP"})
            e.AddFile("C:\\DATA\\MEAS1", name, AnalyserFile(std::string(name)));
        e.AddFile("C:\\DATA\\MEAS1", "ROAD.S1", AnalyserFile(std::string(20000, 'r')));
        e.AddFile("C:\\DATA\\MEAS1", "PUMP.FFT", AnalyserFile("fft"));
        e.AddFile("C:\\DATA\\MEAS1", "NOTES.TXT", "notes");
        e.AddFile("C:\\DATA\\MEAS1\\HALL.SI", "HALL.STP", AnalyserFile("setup"));
    }
    PtyPortFactory factory;
    // Port index 1 is COM 2, the same index ShootPage() gives its pages.
    factory.Attach(1, sim.SlavePath(), sim.Lines());

    // The wizard: the instrument page, with and without dial-up, then the 6150 transfer page.
    {
        CGet6150data wizard;
        // Has to be armed before DoModal(), which does not return until PressFinish() at the end
        // of this lambda.
        QTimer::singleShot(300, [&] {
            Save(&wizard, "wizard-instrument.png");
            // Setting the member alone does not tell the page, hence the call after each change.
            // Dial-up is switched off again before moving on, so the transfer page is reached with
            // the direct connection.
            wizard.m_page1.m_bDialUp = 1;
            wizard.m_page1.OnInstrumentChanged();
            Save(&wizard, "wizard-instrument-dialup.png");
            wizard.m_page1.m_bDialUp = 0;
            wizard.m_page1.OnInstrumentChanged();
            wizard.PressNext();
            QTreeWidget* list = wizard.m_page2.m_list;
            // Assigns the selection of every row, so rows other than the two named are deselected
            // as well.
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                list->topLevelItem(i)->setSelected(list->topLevelItem(i)->text(0) == "NIGHT.TOM" ||
                                                   list->topLevelItem(i)->text(0) == "ROAD.S1");
            Save(&wizard, "wizard-6150-transfer.png");
            auto* dirs = qobject_cast<QComboBox*>(wizard.m_page2.GetDlgItem(1258));
            dirs->showPopup();
            // The open list is a window of its own, so its window is grabbed instead of the
            // wizard's.
            Save(dirs->view()->window(), "wizard-6150-directories.png");
            dirs->hidePopup();
            wizard.PressFinish();
        });
        wizard.DoModal();
        // Read after DoModal() has returned, when the wizard has been finished.
        std::printf("file list: %s\n", wizard.m_strFileList.c_str());
    }
    // The backup page.
    {
        CGet6150data wizard;
        // Must be set before DoModal(), since the picture is taken without any page being turned.
        wizard.m_bBackupMode = 1;
        QTimer::singleShot(300, [&] {
            Save(&wizard, "wizard-6150-backup.png");
            wizard.PressCancel();
        });
        wizard.DoModal();
    }
    // The communication pages and the site dialog.
    settingsApp.WriteProfileInt("ASK6150", "Baud Rate", 57600, true, false);
    ShootPage<CCOM6150PropPage>("Instrument Setup", "page-6150.png");
    ShootPage<CCOM6104PropPage>("Instrument Setup", "page-6104.png");
    ShootPage<CCOM6105PropPage>("Instrument Setup", "page-6105.png");
    ShootPage<CCOM6117PropPage>("Instrument Setup", "page-6117.png");
    ShootPage<CCOM6118PropPage>("Instrument Setup", "page-6118.png");
    ShootPage<CCOM6119PropPage>("Instrument Setup", "page-6119.png");
    ShootPage<CCOM6193PropPage>("Instrument Setup", "page-6193.png");
    ShootPage<CCOM8310PropPage>("Instrument Setup", "page-8310.png");
    ShootPage<CCOM8322PropPage>("Instrument Setup", "page-8322.png");
    ShootPage<CCOM8323PropPage>("Instrument Setup", "page-8323.png");
    // Stored before the modem page is built; ShootPage() constructs a new page on each call.
    settingsApp.WriteProfileInt("Modem", "Baud Rate", 57600, true, false);
    ShootPage<CModemPropPage>("Instrument Setup", "page-modem.png");
    ShootPage<CSitePropPage>("Instrument Setup", "page-sites.png");
    {
        CDialProp site;
        site.m_strName = "Harbour";
        site.m_strPhone = "5551234";
        site.m_strPrefix = "9";
        QTimer::singleShot(300, [&] {
            Save(&site, "dialog-site-properties.png");
            // This is a plain dialog and not a sheet, so it is closed through EndDialog() with the
            // cancel result.
            site.EndDialog(platform::IDCANCEL);
        });
        site.DoModal();
    }
    return 0;
}
