// Opening the 8323's set-up sheet with eight stored set-ups and sixteen timers (the store read, the
// pages built from their descriptions, the first page shown and painted, then closed), against a
// baseline doing the same window work with plain property pages of the same descriptions that read
// and write nothing, alternating in the same iterations (bench/side_by_side.h); both sheets must hold
// their ten pages.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/main_app.h"
#include "comm/dose_meter_setup.h"
#include "comm/ui/dosimeter_setup.h"
#include "platform/prompts.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "dose_setup_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const std::filesystem::path settings = std::filesystem::temp_directory_path() / "dose_setup_ui_bench";
        std::filesystem::remove_all(settings);
        ::setenv("PHONARA_USER_SETTINGS_DIR", (settings / "user").c_str(), 1);
        ::setenv("PHONARA_MACHINE_SETTINGS_DIR", (settings / "machine").c_str(), 1);
        auto* a = new QApplication(argc, argv);
        WriteDoseSetupInt("Dosimeter Setup", "Instrument", 1);
        WriteDoseSetupInt(DoseGlobalSection(1), "Measurement Control", 2);
        for (int n = 1; n <= 8; ++n)
            WriteDefaultDoseSetup(1, n);
        for (int t = 1; t <= 16; ++t)
            WriteDoseSetupInt(DoseTimerSection(1, t), "StartDay", t);
        return a;
    }();
    return *app;
}

// Shows the sheet, lets it paint once and closes it.
template <class Sheet> void OpenAndClose(Sheet& sheet)
{
    QTimer::singleShot(0, [&] {
        QApplication::processEvents();
        sheet.PressCancel();
    });
    sheet.DoModal();
}

void BM_SetupSheetOpensAgainstPlainPages(benchmark::State& state)
{
    App();
    // A sheet of ten pages shown and closed, a step a page.
    benchside::SideBySide times(benchside::FloorMs(0, 10.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            CDosimeterSetup sheet(758u, nullptr);
            sheet.m_nModel = 1;
            OpenAndClose(sheet);
            r.Stop();
            if (sheet.GetPageCount() != 10)
                r.Fail("the set-up sheet did not hold its ten pages");
        },
        [&](benchside::Run& r) {
            r.Start();
            platform::PropertySheet sheet("Dose Meter 8323 Setup");
            platform::PropertyPage global(409), timers(410);
            std::vector<std::unique_ptr<platform::PropertyPage>> setups;
            sheet.AddPage(&global);
            for (int n = 0; n < 8; ++n) {
                setups.push_back(std::make_unique<platform::PropertyPage>(408));
                sheet.AddPage(setups.back().get());
            }
            sheet.AddPage(&timers);
            OpenAndClose(sheet);
            r.Stop();
            if (sheet.GetPageCount() != 10)
                r.Fail("the plain sheet did not hold its ten pages");
        });
    times.Report(state);
}
BENCHMARK(BM_SetupSheetOpensAgainstPlainPages)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
