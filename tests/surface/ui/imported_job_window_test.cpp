// A job folder as the analyser's download leaves it, imported as the program imports it, opened in
// its window: the map and the spectrum pane show what the import made, through their display
// documents' graphs.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "graph/display_doc.h"
#include "import/data_capture.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "surface/surface_doc.h"
#include "surface/surface_graphs.h"
#include "surface/ui/surface_frame.h"
#include "tests/support/imported_window.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"

TEST(ImportedJobWindow, TheMapAndTheSpectrumShowTheImportedJob)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    CMainApp app;
    app.WriteProfileString("General", nullptr, nullptr, false, true);
    app.WriteProfileString("Doc22", nullptr, nullptr, false, true);
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    app.GetMainFrame()->resize(1200, 860);
    QApplication::processEvents();

    testenv::TempDir download;
    const std::string write = std::string(JOB_FOLDER) + " " + (download / "JOB.SI").string() + " --grid 3 2";
    ASSERT_EQ(std::system(write.c_str()), 0) << write;
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    CDataCapture capture;
    ASSERT_TRUE(capture.ImportDownloaded(bucket, false, download.path().string(), "JOB.SI "));
    CSurfaceDoc* job = nullptr;
    for (CInstrumentDoc* doc : testenv::MeasurementsUnder(bucket))
        if (auto* surface = dynamic_cast<CSurfaceDoc*>(doc))
            job = surface;
    ASSERT_NE(job, nullptr) << "the import made no surface measurement";
    ASSERT_NE(testenv::OpenWindow(*job), nullptr);

    auto* map = testenv::Pane<CSurfaceView>(*job);
    auto* spectrum = testenv::Pane<CSurfaceSpectrumView>(*job);
    ASSERT_TRUE(map && spectrum);
    ASSERT_TRUE(testenv::WaitFor([&] { return map->isVisible() && spectrum->isVisible(); }));
    // The map's graph is the display document's and holds the job's cells.
    EXPECT_EQ(map->GetDisplayDoc().GetGraph(), &map->Graph());
    ASSERT_EQ(map->Graph().GetCells(), &map->Map());
    EXPECT_FALSE(map->Map().m_cells.empty());
    // The spectrum's graph has a status word for every bar of the shown surface's spectrum.
    EXPECT_GT(spectrum->Data().BarCount(), 0);
    EXPECT_EQ(spectrum->Graph().m_status.size(), static_cast<std::size_t>(spectrum->Data().BarCount()));
    app.GetMainFrame()->close();
    app.ExitInstance();
}
