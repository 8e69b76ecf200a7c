// The graph views on measurements as the import makes them: the files the instruments write, taken
// through the program's import, shown in the profile, spectrum and statistics views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "graph/display_doc.h"
#include "graph/graph_spectrum.h"
#include "graph/graph_statistics.h"
#include "platform/gdi.h"
#include "platform/prompts.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "tests/support/imported_measurements.h"
#include "tests/support/test_env.h"
#include "tests/tools/fft_file.h"
#include "tests/tools/frequency_file.h"
#include "tests/tools/logging_file.h"
#include "values/zr_time_span.h"
#include "views/ui/history_view.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"

namespace {

// Imports generated instrument files into a freshly started application, opens views directly on
// the resulting documents and checks what those views hold and draw. SetUp clears stored settings
// before InitInstance, Import hands back the documents under the open project's bucket, and Open
// builds a view on one of them and lets it paint. The tests walk through the documents and count
// those that had something to show; the counts checked after the loop keep a run that examined
// nothing from passing. Each view belongs to the loop body and is gone before TearDown closes the
// main frame.
struct ImportedViews : ::testing::Test {
    // Members are built in this order and destroyed in reverse: usePrompts needs prompts to exist,
    // and both outlive app, so a prompt raised while the application is built or destroyed still
    // finds them.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;

    void SetUp() override
    {
        // A null key addresses the whole section. The clearing has to precede InitInstance, so
        // that the application starts without settings an earlier test left behind.
        for (const char* section : {"General", "Graphs", "Spectrum", "CURSORS", "Stat"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        for (int kind = 0; kind < 32; ++kind)
            app.WriteProfileString(("Doc" + std::to_string(kind)).c_str(), nullptr, nullptr, false, true);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    }
    void TearDown() override
    {
        // The answers are queued before close(), because a question asked during closing is
        // answered from the queue. Three are provided for whatever the close asks.
        for (int i = 0; i < 3; ++i)
            prompts.AnswerMessage(platform::IDNO);
        app.GetMainFrame()->close();
        app.ExitInstance();
        std::filesystem::current_path(startFolder);
    }
    // The measurements the import made of the file.
    std::vector<CInstrumentDoc*> Import(const std::string& name, const std::string& bytes)
    {
        CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning
        // void. After a failed import the list is still returned, so callers have to check what
        // they got.
        EXPECT_TRUE(testenv::ImportFile(bucket, dir.path(), name, bytes));
        return testenv::MeasurementsUnder(bucket);
    }
    template <class View> static std::unique_ptr<View> Open(CInstrumentDoc& doc)
    {
        // The view stands alone, without a window frame around it. It is sized and attached before
        // the initial update, and the events are processed so that showing and painting are done
        // when the caller looks at it. The document must outlive the returned view.
        auto view = std::make_unique<View>();
        view->resize(900, 500);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        view->show();
        QApplication::processEvents();
        return view;
    }
};

// A logged measurement of the logging module: its profile and its spectra.
TEST_F(ImportedViews, ALoggedMeasurementShowsItsProfileAndSpectra)
{
    loggingfile::Options logged;
    logged.sets = 40;
    const std::vector<CInstrumentDoc*> docs = Import("M.S3", loggingfile::Write(logged));
    ASSERT_FALSE(docs.empty());
    int profiles = 0, spectra = 0;
    for (CInstrumentDoc* doc : docs) {
        auto profile = Open<CHistoryView>(*doc);
        // The comparison yields 0 or 1, so the sum is the number of documents whose profile has
        // data.
        profiles += !profile->GetDisplayDoc().GetDataItems().empty();
        auto spectrum = Open<CSpectrumView>(*doc);
        if (!spectrum->GetDisplayDoc().GetDataItems().empty()) {
            ++spectra;
            EXPECT_NE(spectrum->GetSpectrumGraph()->GetScreenTitle(), "No spectrum available");
            EXPECT_GE(spectrum->GetSpectrumModel().GetAxis().BarCount(), 3);
        }
    }
    EXPECT_GE(profiles, 1) << "the profile";
    EXPECT_GE(spectra, 1) << "the spectra the import stored";
}

// How many pixels of a colour the view draws inside its plot.
int PlotPixels(QWidget& view, const platform::Rect& plot, std::uint32_t color)
{
    const QImage image = view.grab().toImage();
    // The colour is repacked from its platform form into Qt's, because the two are compared as
    // whole values. Only exact matches count; a blended pixel at an edge does not.
    const QRgb wanted = qRgb(platform::GetRValue(color), platform::GetGValue(color), platform::GetBValue(color));
    int count = 0;
    // The plot rectangle is clipped to the image, since pixel() needs valid coordinates. Right and
    // bottom are exclusive: a plot from 50 to 60 contributes columns 50 to 59.
    for (int y = std::max(plot.top, 0); y < std::min(plot.bottom, image.height()); ++y)
        for (int x = std::max(plot.left, 0); x < std::min(plot.right, image.width()); ++x)
            count += image.pixel(x, y) == wanted;
    return count;
}

// The same logged measurement: the level distributions the import stored, the broadband one and, as
// the statistics pane follows the spectrum cursor, a band's.
TEST_F(ImportedViews, ALoggedMeasurementShowsItsLevelDistributions)
{
    loggingfile::Options logged;
    logged.sets = 40;
    logged.classes = 12;
    const std::vector<CInstrumentDoc*> docs = Import("M.S3", loggingfile::Write(logged));
    ASSERT_FALSE(docs.empty());
    int totals = 0, bands = 0;
    for (CInstrumentDoc* doc : docs) {
        auto view = Open<CStatisticsView>(*doc);
        CGraphStatistics* graph = view->GetStatGraph();
        ASSERT_NE(graph, nullptr);
        // A reference, not a copy: the band checks below read the same model again after the
        // cursor update has changed it.
        const CStatisticsModel& model = view->GetStatModel();
        // A document without a distribution must say so in its title; the remaining checks would
        // have nothing to look at.
        if (view->GetDisplayDoc().GetDataItems().empty()) {
            EXPECT_EQ(graph->GetScreenTitle(), "No statistic available");
            continue;
        }
        EXPECT_NE(graph->GetScreenTitle(), "No statistic available");
        EXPECT_EQ(graph->GetScreenTitle().substr(0, 9), "Based on ");
        EXPECT_EQ(graph->GetScreenTitle().find("Ln"), std::string::npos) << "named after the stored distribution";
        EXPECT_EQ(model.m_nClassCount, 12);
        EXPECT_EQ(view->GetLegendBox(0)->text(), "Level");
        EXPECT_GT(PlotPixels(*view, graph->GetPlotRect(), model.m_colors[0]), 0) << "the level classes are drawn";
        EXPECT_GT(graph->m_nLnRowsDrawn, 0);
        totals += model.m_bHistory ? 0 : 1;

        // The spectrum's cursor on a band of the spectrum: that band's distribution.
        if (model.m_bFollow) {
            // This view serves as the sender of the update, in the role of the pane whose cursor
            // moved. It is attached to the document but never shown.
            CSpectrumView spectrum;
            spectrum.AttachDocument(doc);
            // Both ends are equal, so the range names a single band. Taking the one after
            // firstBand makes sure the model had to follow the cursor and did not merely stay on
            // the first band.
            CRange band(logged.firstBand + 1, logged.firstBand + 1);
            doc->UpdateAllViews(&spectrum, 32, &band);
            QApplication::processEvents();
            EXPECT_EQ(model.m_nBand, logged.firstBand + 1);
            EXPECT_EQ(model.m_identity.Band, logged.firstBand + 1) << "the band's own distribution";
            EXPECT_FALSE(view->GetDisplayDoc().GetDataItems().empty());
            bands += 1;
            // Detached before it goes out of scope at the end of this block, so the document keeps
            // no pointer to a destroyed view.
            spectrum.AttachDocument(nullptr);
        }
    }
    EXPECT_GE(totals, 1) << "the total distribution of the measurement";
    EXPECT_GE(bands, 1) << "a band's distribution under the spectrum cursor";
}

// An FFT file: its 429-line spectra.
TEST_F(ImportedViews, AnFFTMeasurementShowsItsSpectra)
{
    fftfile::Options o;
    o.records = 6;
    const std::vector<CInstrumentDoc*> docs = Import("LOG20.FFT", fftfile::Write(o));
    ASSERT_FALSE(docs.empty());
    int spectra = 0;
    for (CInstrumentDoc* doc : docs) {
        auto spectrum = Open<CSpectrumView>(*doc);
        if (spectrum->GetDisplayDoc().GetDataItems().empty())
            continue;
        ++spectra;
        const CSpectrumModel& model = spectrum->GetSpectrumModel();
        EXPECT_EQ(model.GetAxis().BarCount(), 429);
        // "Show All" spans the file's measuring range, and every line lies inside it.
        ASSERT_EQ(model.m_nYMode, CSpectrumModel::yShowAll);
        const CSpectrumModel::Range range = model.GetYRange();
        int lines = 0, outside = 0;
        for (std::int32_t slot = 0; slot < CSpectrumModel::kSlots; ++slot)
            if (model.IsSlotActive(slot))
                for (double level : model.GetValues(slot))
                    if (level > -300.0) {
                        ++lines;
                        outside += level < range.min || level > range.max ? 1 : 0;
                    }
        // Without at least one counted line, the zero expected of outside would prove nothing.
        EXPECT_GT(lines, 0);
        EXPECT_EQ(outside, 0) << "of " << lines << " lines outside " << range.min << " to " << range.max;
    }
    EXPECT_GE(spectra, 1);
}

// A profile of the frequency-analysis module (1-s records, no elapsed-time series): the text pane at a
// record shows the record's elapsed time, the log rate, not the whole measurement's ten minutes.
TEST_F(ImportedViews, AFrequencyAnalysisProfileShowsTheElapsedTimeOfItsRecord)
{
    const frequencyfile::Options o;
    {
        // The profile file has to lie complete in the folder before M.TOM is imported. The stream
        // is a temporary, so it is flushed and closed at the end of this statement.
        std::ofstream(dir / "M.TOP", std::ios::binary) << frequencyfile::Profile(o, o.profile, 3);
    }
    const std::vector<CInstrumentDoc*> docs = Import("M.TOM", frequencyfile::Tom(o));
    int profiles = 0;
    for (CInstrumentDoc* doc : docs) {
        if (!dynamic_cast<CProfileDoc*>(doc))
            continue;
        ++profiles;
        auto text = Open<CProfileTextView>(*doc);
        const CProfileTextCells& cells = text->GetCells();
        ASSERT_GE(cells.m_nCursor, 0);
        int elapsed = -1;
        // m_visible holds indices into m_columns, and negative entries are skipped. With m_visible
        // {0, 4} and ParamID 28 in column 4, elapsed becomes 4, the column index, and not the
        // position 1.
        for (std::size_t k = 0; k < cells.m_visible.size(); ++k)
            if (cells.m_visible[k] >= 0 && cells.m_columns[static_cast<std::size_t>(cells.m_visible[k])].ParamID == 28)
                elapsed = cells.m_visible[k];
        ASSERT_GE(elapsed, 0) << "no elapsed-time column";
        EXPECT_EQ(cells.GetCellText(1, elapsed, nullptr, true), CZRTimeSpan(1.0).Format("", 0));
    }
    EXPECT_EQ(profiles, 1);
}

} // namespace
