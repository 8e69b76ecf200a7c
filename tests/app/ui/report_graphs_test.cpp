// The graphs in the report: the profile, spectrum and statistics items paste their views' pictures in
// item order, at the page's width and at most 0.6 of it high, in colour or black and grey as
// "General"/"Print in colors" says; a marker's item restricts the views first and prints its views in
// their fixed order; a closed measurement gets a hidden frame for the time of the print; the Copy
// command still gives its PNG and SVG. Screenshots of a preview page and of the rich text's picture.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/main_app.h"
#include "import/data_capture.h"
#include "tests/tools/logging_file.h"
#include <fstream>
#include "project/print_items.h"
#include "app/report_document.h"
#include "app/ui/main_frame.h"
#include "app/ui/print_pipeline.h"
#include "graph/display_doc.h"
#include "platform/prompts.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/painter_context.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/marker_list.h"
#include "project/measurement_bucket.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/range.h"
#include "project/view_collection.h"
#include "project/view_panes.h"
#include "tests/support/test_env.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/time_locale.h"
#include "views/ui/history_view.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"

namespace {

constexpr double kStart = 1709251200.0; // 2024-03-01 00:00:00 UTC
constexpr std::int32_t kSamples = 600;

const CParamDef kLevel(18, 2, 3, 2, -327, -327.0, -327.0);

// A logged level, a total third-octave spectrum and a total level distribution: what the three graph
// views show.
void FillMeasurement(CInstrumentData& data)
{
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(kStart));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(1.0));
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(kSamples));
    data.AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
    data.AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(30.0));
    data.AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(110.0));
    data.AddTotalNumber(CParamDef(28), std::make_unique<CNumber>(kSamples));
    auto series = std::make_unique<CHistory<CNumber>>();
    for (std::int32_t i = 0; i < kSamples; ++i)
        series->Add(std::round((55.0 + 12.0 * std::sin(i / 60.0) + 4.0 * std::sin(i * 0.7)) * 10.0) / 10.0);
    data.AddData(kLevel, CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(series));
    auto spectrum = std::make_unique<CSpectrum>(4, 13);
    for (std::int32_t i = 0; i < 31; ++i)
        spectrum->SetAt(i, 50.0 + 10.0 * std::sin(i * 0.4));
    data.AddData(CParamDef(15, 1, 3, 4, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                 std::move(spectrum));
    std::vector<std::uint32_t> counts(160);
    std::int32_t total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double x = (static_cast<double>(i) - 70.0) / 20.0;
        counts[i] = static_cast<std::uint32_t>(1000.0 * std::exp(-x * x));
        total += static_cast<std::int32_t>(counts[i]);
    }
    data.AddTotalStatistic(CParamDef(14, 2, 3, 2, -327, -1.0),
                           std::make_unique<CStatistic>(0, 0, total, 20.0, 1.0, counts, 5));
}

template <class View> std::unique_ptr<View> OpenView(platform::Document& doc)
{
    auto view = std::make_unique<View>();
    view->resize(700, 400);
    view->AttachDocument(&doc);
    view->OnInitialUpdate();
    return view;
}

// A measurement node with its profile, spectrum and statistics views (hidden, as in a closed frame).
struct Measurement {
    CProfileDoc* doc;
    std::unique_ptr<CHistoryView> history;
    std::unique_ptr<CSpectrumView> spectrum;
    std::unique_ptr<CStatisticsView> statistics;
    Measurement()
    {
        auto* data = new CInstrumentData(1);
        FillMeasurement(*data);
        doc = new CProfileDoc(nullptr, nullptr, data, "Harbour night");
        history = OpenView<CHistoryView>(*doc);
        spectrum = OpenView<CSpectrumView>(*doc);
        statistics = OpenView<CStatisticsView>(*doc);
    }
    ~Measurement()
    {
        history.reset();
        spectrum.reset();
        statistics.reset();
        delete doc;
    }
};

std::vector<const ReportBlock*> Pictures(const ReportDocument& report)
{
    std::vector<const ReportBlock*> out;
    for (const ReportBlock& block : report.Blocks())
        if (block.kind == ReportBlock::Kind::Picture)
            out.push_back(&block);
    return out;
}

QImage Play(const platform::Picture& picture)
{
    const platform::Size size = picture.GetFrameSize();
    QImage image(size.cx, size.cy, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::PainterContext dc(image);
    picture.Play(dc, {0, 0, size.cx, size.cy});
    return image;
}

// Pixels whose channels differ by more than 60: anything but black, white and grey.
int ColouredPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}),
                      lo = std::min({qRed(p), qGreen(p), qBlue(p)});
            n += hi - lo > 60;
        }
    return n;
}

// Hints that reach a document, with the marker list they carried.
struct HintSpy : platform::DocumentView {
    std::vector<std::intptr_t> hints;
    std::vector<const CMarkerList*> lists;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        hints.push_back(hint);
        lists.push_back(dynamic_cast<CMarkerList*>(object));
    }
};

// A profile view that keeps the hints it is sent with their objects.
class HintedHistoryView : public CHistoryView {
public:
    std::vector<std::pair<std::intptr_t, platform::ArchiveObject*>> hints;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override
    {
        hints.emplace_back(hint, object);
        CHistoryView::OnUpdate(sender, hint, object);
    }
};

// A tabular view standing for the tone text pane.
class ToneTableView : public CProfileTextView {
public:
    ToneTableView() { m_strReportTag = "106"; }
};

class ReportGraphsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clear();
        OverrideTimeLocale(&m_notation);
    }
    void TearDown() override
    {
        OverrideTimeLocale(nullptr);
        Clear();
    }
    static void Clear()
    {
        for (const char* section : {"General", "Graphs", "Print Settings", "Spectrum", "Stat"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    TimeLocale m_notation;
};

} // namespace

TEST_F(ReportGraphsTest, GraphItemsPasteTheirViewsPicturesInItemOrderAtThePagesWidth)
{
    Measurement m;
    CPrintStatisticItem statistic("Harbour night Statistic", m.doc);
    CPrintHistoryItem profile("Harbour night Profile", m.doc);
    CPrintSpectrumItem spectrum("Harbour night Spectrum", m.doc);
    CPrintSpectrumItem cleared("Harbour night Spectrum", m.doc);
    cleared.SetSelected(false);
    ReportDocument report;
    BuildReport({&statistic, &cleared, &profile, &spectrum}, report, false);

    // Picture, empty paragraph, for each selected item.
    ASSERT_EQ(report.Blocks().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(report.Blocks()[i].kind, i % 2 ? ReportBlock::Kind::Text : ReportBlock::Kind::Picture) << i;
        if (i % 2) {
            EXPECT_EQ(report.Blocks()[i].text, "\r\n\r\n");
        }
    }
    // Each picture is its view's graph: the views drawn again give the same pixels.
    const std::vector<const ReportBlock*> pictures = Pictures(report);
    CHistoryView* views[] = {m.statistics.get(), m.history.get(), m.spectrum.get()};
    for (std::size_t i = 0; i < 3; ++i) {
        platform::Picture again;
        ASSERT_TRUE(views[i]->RenderMetafile(again, {0, 0}));
        EXPECT_TRUE(Play(pictures[i]->picture) == Play(again)) << i;
    }
    EXPECT_FALSE(Play(pictures[0]->picture) == Play(pictures[1]->picture));
    EXPECT_FALSE(Play(pictures[1]->picture) == Play(pictures[2]->picture));

    // The page's printable width, and 0.6 of it high: without a printer an A4 page at 254 pixels per
    // inch (2,099 pixels) less the default margins of 1 and 0.5 inch.
    const platform::Size frame = pictures[1]->picture.GetFrameSize();
    EXPECT_LE(frame.cy, frame.cx * 0.6);
    EXPECT_EQ(frame.cy, static_cast<int>(frame.cx * 0.6));
    if (CHistoryView::CopyResolution() == 254) {
        EXPECT_EQ(frame.cx, 2099 - 254 - 127);
        EXPECT_EQ(pictures[1]->goalWidth, 9740); // twips, rounded
    }
    EXPECT_TRUE(pictures[1]->png.empty()) << "printed reports need no PNG";
}

TEST_F(ReportGraphsTest, NothingForAMissingViewOrDocument)
{
    auto* data = new CInstrumentData(1);
    FillMeasurement(*data);
    CProfileDoc doc(nullptr, nullptr, data, "Profile only");
    auto history = OpenView<CHistoryView>(doc);
    CPrintSpectrumItem spectrum("Spectrum", &doc);
    CPrintStatisticItem statistic("Statistic", &doc);
    CPrintHistoryItem orphan("Profile", nullptr);
    ReportDocument report;
    BuildReport({&spectrum, &statistic, &orphan}, report, false);
    EXPECT_TRUE(report.Blocks().empty());
    // The profile item of the same document finds its view.
    CPrintHistoryItem profile("Profile", &doc);
    BuildReport({&profile}, report, false);
    EXPECT_EQ(Pictures(report).size(), 1u);
}

// A shown view of an item that asks for a refresh is told to refresh, with itself as the hint's object.
TEST_F(ReportGraphsTest, AShownViewAskedToRefreshIsTheHintsObject)
{
    auto* data = new CInstrumentData(1);
    FillMeasurement(*data);
    CProfileDoc doc(nullptr, nullptr, data, "Shown");
    auto view = OpenView<HintedHistoryView>(doc);
    view->show();
    QApplication::processEvents();
    CPrintHistoryItem profile("Profile", &doc);
    profile.m_bRefresh = true;
    view->hints.clear();
    ReportDocument report;
    BuildReport({&profile}, report, false);
    const std::vector<std::pair<std::intptr_t, platform::ArchiveObject*>> expected{
        {CHistoryView::kHintPrintRefresh, static_cast<platform::ArchiveObject*>(view.get())}};
    EXPECT_EQ(view->hints, expected);
    EXPECT_EQ(Pictures(report).size(), 1u);
}

TEST_F(ReportGraphsTest, PrintInColorsReachesTheGraph)
{
    Measurement m;
    CPrintHistoryItem profile("Profile", m.doc);
    int coloured[2] = {};
    for (int colors : {0, 1}) {
        GetMainApp().WriteProfileInt("General", "Print in colors", colors, false, true);
        ReportDocument report;
        BuildReport({&profile}, report, false);
        ASSERT_EQ(Pictures(report).size(), 1u);
        EXPECT_EQ(m.history->GetDisplayDoc().GetColorOutput(), colors);
        coloured[colors] = ColouredPixels(Play(Pictures(report)[0]->picture));
    }
    EXPECT_EQ(coloured[0], 0) << "black and grey only";
    EXPECT_GT(coloured[1], 500) << "the curve in its colour";
}

TEST_F(ReportGraphsTest, RichTextCarriesTheGraphAsPng)
{
    Measurement m;
    CPrintHistoryItem profile("Profile", m.doc);
    ReportDocument report;
    BuildReport({&profile}, report, true);
    const std::vector<const ReportBlock*> pictures = Pictures(report);
    ASSERT_EQ(pictures.size(), 1u);
    QImage png;
    ASSERT_TRUE(png.loadFromData(pictures[0]->png.data(), static_cast<int>(pictures[0]->png.size()), "PNG"));
    EXPECT_EQ(png.size(), QSize(pictures[0]->pixelWidth, pictures[0]->pixelHeight));
    EXPECT_EQ(png.width(), pictures[0]->picture.GetFrameSize().cx);
    EXPECT_NE(WriteRtf(report).find("\\pngblip"), std::string::npos);
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        png.save(QString("%1/gprint-rtf-picture.png").arg(shots));
}

TEST_F(ReportGraphsTest, MarkerItemRestrictsTheViewsThenPrintsThemInTheirOrder)
{
    Measurement m;
    auto tone = OpenView<ToneTableView>(*m.doc);
    HintSpy spy;
    m.doc->AddView(&spy);
    CMarkerList markers;
    markers.Insert(CRange(100, 199));
    CPrintSingleMarkerItem item("Event 1", m.doc, markers);
    markers.DeleteAll(); // the item keeps its own copy

    ReportDocument report;
    BuildReport({&item}, report, true);
    m.doc->RemoveView(&spy);
    ASSERT_FALSE(spy.hints.empty());
    EXPECT_EQ(spy.hints.front(), 1024);
    ASSERT_NE(spy.lists.front(), nullptr);
    EXPECT_NE(spy.lists.front(), &markers);
    ASSERT_EQ(spy.lists.front()->GetRanges().size(), 1u);
    EXPECT_EQ(spy.lists.front()->GetRanges().front().start, 100);

    // Profile, spectrum, statistics, each picture followed by an empty paragraph, then the tone text
    // (in the last paragraph's text block).
    const std::vector<const ReportBlock*> pictures = Pictures(report);
    ASSERT_EQ(report.Blocks().size(), 6u);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(report.Blocks()[5].kind, ReportBlock::Kind::Text);
    EXPECT_EQ(report.Blocks()[5].text.rfind("\r\n\r\nTone Text \r\n", 0), 0u) << report.Blocks()[5].text;
    CHistoryView* views[] = {m.history.get(), m.spectrum.get(), m.statistics.get()};
    for (std::size_t i = 0; i < 3; ++i) {
        platform::Picture again;
        ASSERT_TRUE(views[i]->RenderMetafile(again, {0, 0}));
        EXPECT_TRUE(Play(pictures[i]->picture) == Play(again)) << i;
    }

    // The flags choose the views; a cleared item adds nothing.
    struct Case {
        bool history, spectrum, statistics, toneText;
        std::size_t pictures;
        bool text;
    };
    for (const Case& c : {Case{false, true, false, false, 1, false}, Case{true, false, true, true, 2, true},
                          Case{false, false, false, true, 0, true}}) {
        CPrintSingleMarkerItem chosen("Event 1", m.doc, markers);
        chosen.SetViews(c.history, c.spectrum, c.statistics, c.toneText);
        ReportDocument part;
        BuildReport({&chosen}, part, true);
        EXPECT_EQ(Pictures(part).size(), c.pictures);
        EXPECT_EQ(part.PlainText().find("Tone Text") != std::string::npos, c.text);
    }
    item.SetSelected(false);
    ReportDocument none;
    BuildReport({&item}, none, false);
    EXPECT_TRUE(none.Blocks().empty());
}

// The tone text is offered, and printed for a marker, only where a pane has its table to print: the
// program's tone text pane holds none, so a measurement with parameter 110 at 1 offers no "Tone Text"
// item and its marker prints no tone text block; a tabular view with the tone text's id is printed.
TEST_F(ReportGraphsTest, ToneTextOnlyWhereAPaneHasItsTable)
{
    Measurement m;
    m.doc->GetInstrumentData()->AddTotalNumber(CParamDef(110), std::make_unique<CNumber>(1.0));
    // As the program answers at start-up.
    SetToneTextTableTest([](CInstrumentDoc& doc) { return HasToneTextReportView(&doc); });
    auto offered = [&] {
        std::vector<CPrintItem*> items;
        m.doc->AddPrintItems(items);
        bool tone = false;
        for (CPrintItem* item : items) {
            auto* view = dynamic_cast<CPrintViewItem*>(item);
            tone = tone || (view && view->GetCaption().ends_with(" Tone Text"));
            delete item;
        }
        return tone;
    };
    CMarkerList markers;
    markers.Insert(CRange(100, 199));
    auto markerText = [&] {
        CPrintSingleMarkerItem item("Event 1", m.doc, markers);
        ReportDocument report;
        BuildReport({&item}, report, true);
        return report.PlainText();
    };

    EXPECT_FALSE(offered()) << "no pane has the tone text's table";
    EXPECT_EQ(markerText().find("Tone Text"), std::string::npos);
    {
        auto tone = OpenView<ToneTableView>(*m.doc);
        EXPECT_TRUE(offered());
        EXPECT_NE(markerText().find("Tone Text"), std::string::npos);
    }
    EXPECT_FALSE(offered());
    SetToneTextTableTest(nullptr);
}

TEST_F(ReportGraphsTest, CopyStillGivesPngAndSvgOfTheCopySize)
{
    Measurement m;
    m.history->GetDisplayDoc().SetColorOutput(0);
    ASSERT_TRUE(m.history->OnCmdMsg(57634, platform::CN_COMMAND, nullptr));
    EXPECT_EQ(m.history->GetDisplayDoc().GetColorOutput(), 1) << "copies are in colour";
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    QImage image;
    ASSERT_TRUE(image.loadFromData(mime->data("image/png"), "PNG"));
    const int dpi = CHistoryView::CopyResolution();
    EXPECT_EQ(image.size(), QSize(16000 * dpi / 2540, 11000 * dpi / 2540));
    EXPECT_GT(ColouredPixels(image), 500);
    EXPECT_TRUE(mime->data("image/svg+xml").contains("<svg"));
}

// A closed measurement of a project: its frame is opened hidden for the print and closed with the
// items; the preview shows the profile (screenshot when PHONARA_SHOTS_DIR is set).
TEST(ReportGraphsFrames, ClosedMeasurementGetsAHiddenFrameForThePrint)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    const std::filesystem::path start = std::filesystem::current_path();
    for (const char* section : {"General", "Graphs", "Print Settings"})
        app.WriteProfileString(section, nullptr, nullptr, false, true);
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    app.GetMainFrame()->resize(1100, 800);
    auto* site = new CZRViewCollection(app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(),
                                       "Harbour, north gate", 307, 307);
    auto* profile = new CProfileDoc(1, site, "Night profile", 136, 136);
    FillMeasurement(*profile->GetInstrumentData());
    ASSERT_TRUE(profile->GetViews().empty());
    auto hiddenFrames = [&] {
        int n = 0;
        for (QMdiSubWindow* sub : app.GetMainFrame()->MdiArea()->subWindowList())
            n += dynamic_cast<platform::MdiChildWnd*>(sub) && !sub->isVisible();
        return n;
    };
    {
        auto* item = new CPrintHistoryItem("Night profile Profile", profile);
        ReportDocument report;
        BuildReport({item}, report, false);
        EXPECT_EQ(Pictures(report).size(), 1u);
        EXPECT_TRUE(item->HasOpenedFrame());
        EXPECT_FALSE(profile->GetViews().empty());
        EXPECT_EQ(hiddenFrames(), 1);
        delete item;
        QApplication::processEvents();
        EXPECT_TRUE(profile->GetViews().empty()) << "the frame went with the item";
        EXPECT_EQ(hiddenFrames(), 0);
        // The hidden frame left no placement or pane layout for the measurement to reopen with.
        EXPECT_FALSE(profile->GetFramePosition().IsSaved());
        EXPECT_EQ(profile->GetSplitPosition().m_bUnset, 1);
    }

    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR")) {
        // The preview of the measurement's items: the selection dialog's OK, then the first page grabbed.
        std::vector<CPrintItem*> items;
        profile->AddPrintItems(items);
        bool grabbed = false;
        std::function<void()> watch = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible()) {
                for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
                    if (b->property("ctrlId").toInt() == 1) {
                        b->click();
                        break;
                    }
                    if (b->property("commandId").toUInt() == 0xE300) { // the preview's Close
                        modal->resize(900, 1000);
                        QApplication::processEvents();
                        modal->grab().save(QString("%1/gprint-preview-profile.png").arg(shots));
                        grabbed = true;
                        b->click();
                        break;
                    }
                }
            }
            if (!grabbed)
                QTimer::singleShot(50, watch);
        };
        QTimer::singleShot(50, watch);
        RunPrintFlow(app, items, true, app.GetMainFrame());
        EXPECT_TRUE(grabbed);
        for (CPrintItem* item : items)
            delete item;
    }
    app.GetMainFrame()->close();
    app.ExitInstance();
    std::filesystem::current_path(start);
}

// A logged measurement as the logging module's file gives it (spectra and distributions without a band
// or percentile, and levels of single bands and percentiles): every item the measurements offer prints
// its view, in a hidden frame of the measurement's own; none is offered that would print nothing.
TEST(ReportGraphsFrames, EveryOfferedItemOfALoggedMeasurementPrintsItsView)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    const std::filesystem::path start = std::filesystem::current_path();
    for (const char* section : {"General", "Graphs", "Print Settings"})
        app.WriteProfileString(section, nullptr, nullptr, false, true);
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    app.GetMainFrame()->resize(1100, 800);
    testenv::TempDir dir;
    loggingfile::Options logged;
    logged.sets = 40;
    {
        std::ofstream(dir / "M.S3", std::ios::binary) << loggingfile::Write(logged);
    }
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    CDataCapture capture;
    ASSERT_TRUE(capture.ImportPicked(bucket, false, {(dir / "M.S3").string()}));
    std::vector<CPrintItem*> items;
    std::function<void(CTreeItem*)> collect = [&](CTreeItem* node) {
        if (auto* doc = dynamic_cast<CInstrumentDoc*>(node))
            doc->AddPrintItems(items);
        for (CTreeItem* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            collect(child);
    };
    collect(bucket);
    int graphs = 0;
    for (CPrintItem* item : items) {
        auto* view = dynamic_cast<CPrintViewItem*>(item);
        if (!view)
            continue;
        graphs += dynamic_cast<CPrintHistoryItem*>(item) != nullptr;
        ReportDocument report;
        BuildReport({item}, report, false);
        EXPECT_FALSE(Pictures(report).empty()) << view->GetCaption() << " printed nothing";
    }
    EXPECT_GE(graphs, 1) << "the profile at least";
    for (CPrintItem* item : items)
        delete item;
    QApplication::processEvents();
    app.GetMainFrame()->close();
    app.ExitInstance();
    std::filesystem::current_path(start);
}
