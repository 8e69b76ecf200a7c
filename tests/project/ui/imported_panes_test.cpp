// Measurements made by the imports, opened in the program: a logging file, a third-octave overall file
// of the 6118 meter and an FFT file, each written by the tests' writers and taken through the import.
// Their windows hold the spectrum and statistics panes with what the import stored drawn in them, the
// View menu offers the panes, and the print selection offers their graphs. The frequency-analysis
// module's report of level distributions shows its own picture in the project tree.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidgetItem>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "graph/graph_spectrum.h"
#include "graph/graph_statistics.h"
#include "platform/command_target.h"
#include "platform/prompts.h"
#include "platform/qt/resources.h"
#include "platform/qt/property_sheet.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/print_items.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "project/view_collection.h"
#include "project/project_root.h"
#include "tests/support/imported_window.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "tests/tools/fft_file.h"
#include "tests/tools/frequency_file.h"
#include "tests/tools/logging_file.h"
#include "tests/tools/meter_6118_file.h"
#include "views/ui/meas_coll_prop_pages.h"
#include "views/ui/measurement_views.h"
#include "views/ui/split_frames.h"

namespace {

struct ImportedPanes : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;

    void SetUp() override
    {
        for (const char* section : {"General", "Graphs", "Print Settings"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        Main().resize(1100, 800);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            prompts.AnswerMessage(platform::IDNO);
        Main().close();
        app.ExitInstance();
        std::filesystem::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }
    CMeasurementBucket* Bucket() { return app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(); }

    bool Import(const std::string& name, const std::string& bytes)
    {
        return testenv::ImportFile(Bucket(), dir.path(), name, bytes);
    }
    // Every measurement document the imports made, in tree order.
    std::vector<CInstrumentDoc*> Measurements() { return testenv::MeasurementsUnder(Bucket()); }
    // Opens the measurement as a double click in the tree does; answers its frame.
    CBaseSplitFrame* Open(CInstrumentDoc* doc)
    {
        CBaseSplitFrame* frame = testenv::OpenWindow(*doc);
        if (frame) {
            Main().activateWindow();
            QApplication::setActiveWindow(&Main());
            QApplication::processEvents();
        }
        return frame;
    }
    template <class View> View* Find(CBaseSplitFrame& frame)
    {
        for (QWidget* w : frame.findChildren<QWidget*>())
            if (auto* view = dynamic_cast<View*>(w))
                return view;
        return nullptr;
    }

    struct Item {
        bool enabled = false, checked = false;
    };
    // The View menu as it opens on the menu bar: the items of the spectrum and statistics panes.
    std::pair<Item, Item> ViewMenu()
    {
        QMenuBar* bar = Main().menuBar();
        QAction* view = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == "&View")
                view = a;
        if (!view || !view->menu()) {
            ADD_FAILURE() << "no View menu";
            return {};
        }
        bar->setActiveAction(view);
        QMenu* menu = view->menu();
        if (!testenv::WaitFor([&] { return menu->isVisible(); })) {
            ADD_FAILURE() << "the View menu did not open";
            return {};
        }
        std::pair<Item, Item> items;
        for (QAction* a : Main().ActionsFor(CBaseSplitFrame::ID_VIEW_SPECTRUM))
            if (menu->actions().contains(a))
                items.first = {a->isEnabled(), a->isChecked()};
        for (QAction* a : Main().ActionsFor(CBaseSplitFrame::ID_VIEW_STATISTICS))
            if (menu->actions().contains(a))
                items.second = {a->isEnabled(), a->isChecked()};
        QTest::keyClick(menu, Qt::Key_Escape);
        (void)QTest::qWaitFor([&] { return !menu->isVisible(); });
        QApplication::processEvents();
        return items;
    }

    // The measurement's window: its spectrum pane and its statistics pane, where the measurement has
    // spectra or distributions, hold and draw what the import stored; the View menu offers and ticks
    // them; the print selection offers their graphs.
    void Check(CInstrumentDoc* doc, bool spectra, bool statistics)
    {
        const std::string name = doc->GetName();
        SCOPED_TRACE(name);
        CBaseSplitFrame* frame = Open(doc);
        ASSERT_NE(frame, nullptr);
        auto* spectrum = Find<CSpectrumView>(*frame);
        EXPECT_EQ(spectrum != nullptr, spectra) << "spectrum pane";
        if (spectrum) {
            EXPECT_TRUE(testenv::WaitFor([&] { return spectrum->isVisible(); }));
            spectrum->repaint();
            EXPECT_TRUE(spectrum->GetSpectrumModel().HasData());
            EXPECT_GT(spectrum->GetSpectrumGraph()->m_nBarsDrawn, 0) << "no spectrum drawn";
            // Every level lies inside the plot's level range.
            const CSpectrumModel& model = spectrum->GetSpectrumModel();
            const CSpectrumModel::Range range = model.GetYRange();
            int outside = 0;
            for (std::int32_t slot = 0; slot < CSpectrumModel::kSlots; ++slot)
                if (model.IsSlotActive(slot))
                    for (double level : model.GetValues(slot))
                        outside += level > -300.0 && (level < range.min || level > range.max) ? 1 : 0;
            EXPECT_EQ(outside, 0) << "levels outside " << range.min << " to " << range.max;
        }
        auto* stat = Find<CStatisticsView>(*frame);
        EXPECT_EQ(stat != nullptr, statistics) << "statistics pane";
        if (stat) {
            EXPECT_TRUE(testenv::WaitFor([&] { return stat->isVisible(); }));
            stat->repaint();
            EXPECT_TRUE(stat->GetStatModel().HasData()) << "no distribution shown";
            EXPECT_GT(stat->GetStatGraph()->m_nLnRowsDrawn, 0) << "no percentile levels drawn";
        }
        const auto [spectrumItem, statisticsItem] = ViewMenu();
        EXPECT_EQ(spectrumItem.enabled && spectrumItem.checked, spectra);
        EXPECT_EQ(statisticsItem.enabled && statisticsItem.checked, statistics);

        std::vector<CPrintItem*> items;
        doc->AddPrintItems(items);
        bool spectrumOffered = false, statisticsOffered = false;
        for (CPrintItem* item : items) {
            spectrumOffered |= dynamic_cast<CPrintSpectrumItem*>(item) != nullptr;
            statisticsOffered |= dynamic_cast<CPrintStatisticItem*>(item) != nullptr;
            delete item;
        }
        EXPECT_EQ(spectrumOffered, spectra);
        EXPECT_EQ(statisticsOffered, statistics);
        frame->close();
        QApplication::processEvents();
    }

    // The measurement's Properties, as the tree's menu runs them: the sheet's title and its pages,
    // each with the kind of page it is; the sheet is left with Cancel.
    struct Sheet {
        QString title;
        QStringList captions;
        std::vector<std::string> kinds;
    };
    Sheet OpenProperties(CInstrumentDoc* doc)
    {
        Sheet shown;
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<platform::PropertySheet*>(QApplication::activeModalWidget());
            if (!sheet) {
                ADD_FAILURE() << "no sheet";
                return;
            }
            shown.title = sheet->windowTitle();
            for (int i = 0; i < sheet->GetPageCount(); ++i) {
                platform::PropertyPage* page = sheet->GetPage(i);
                shown.captions << page->GetCaption();
                shown.kinds.push_back(typeid(*page).name());
            }
            sheet->Button(platform::IDCANCEL)->click();
        });
        doc->OnCmdMsg(CInstrumentDoc::ID_PROPERTIES, platform::CN_COMMAND, nullptr);
        QApplication::processEvents();
        return shown;
    }
};

} // namespace

TEST_F(ImportedPanes, LoggingFileShowsItsSpectraAndDistributions)
{
    loggingfile::Options logged;
    logged.sets = 12;
    ASSERT_TRUE(Import("M.S3", loggingfile::Write(logged)));
    const std::vector<CInstrumentDoc*> docs = Measurements();
    ASSERT_FALSE(docs.empty());
    for (CInstrumentDoc* doc : docs)
        Check(doc, true, true);

    // The statistics pane follows the spectrum's cursor to the distribution of the band under it.
    CBaseSplitFrame* frame = Open(docs.front());
    ASSERT_NE(frame, nullptr);
    auto* spectrum = Find<CSpectrumView>(*frame);
    auto* stat = Find<CStatisticsView>(*frame);
    ASSERT_TRUE(spectrum && stat);
    spectrum->setFocus();
    for (int i = 0; i < 4 && (stat->GetStatModel().m_nBand == 100 || stat->GetStatModel().m_nBand == -1); ++i)
        QTest::keyClick(spectrum, Qt::Key_Left);
    const std::int32_t band = stat->GetStatModel().m_nBand;
    ASSERT_NE(band, 100) << "the cursor reached no band";
    stat->repaint();
    EXPECT_EQ(stat->GetStatModel().m_identity.Band, band) << "the band's distribution is not shown";
    EXPECT_TRUE(stat->GetStatModel().HasData());
}

// The 6118 meter's overall files: the third-octave file of the scanning module holds spectra, the
// file of the logging module a broadband distribution.
TEST_F(ImportedPanes, OverallFilesOfThe6118ShowTheirSpectraAndTheirDistribution)
{
    meter6118::Setup setup;
    setup.mSetup.U8(53, 0).U8(69, 32).U8(70, 4).U8(71, 3).U8(72, 0).U8(77, 1); // third-octave bands
    meter6118::Data spectrum(178);
    // Levels in tenths of a dB: equivalent, minimum 5 dB below, maximum 5 dB above.
    for (int n = 13; n <= 41; ++n)
        for (const auto& [at, tenths] : {std::pair{4, 200}, std::pair{62, 150}, std::pair{120, 250}})
            spectrum.U16(static_cast<std::size_t>(at + 2 * (41 - n)), tenths + 10 * n);
    // A broadband distribution of classes 4 to 6.
    meter6118::Data distribution(7 + 3 * 2 + 16);
    distribution.U16(0, 10).U16(2, 4).U16(4, 6).U8(6, 0).U16(7, 1).U16(9, 2).U16(11, 3);
    distribution.U32(13, 4).U32(17, 5).U32(21, 15).U16(25, 300).U16(27, 0x0105);
    auto file = [&](const char* module, const meter6118::Block& block) {
        std::vector<meter6118::Block> blocks = setup.Blocks();
        blocks.push_back({"mBasic", meter6118::Timing(23, 80, 1600).bytes});
        blocks.push_back(block);
        return meter6118::File(module, blocks);
    };
    testenv::WriteFileBytes(dir / "O.M32", file("QM4832", {"mSpectrum", spectrum.bytes}));
    testenv::WriteFileBytes(dir / "S.M34", file("QM4834", {"mBBStat", distribution.bytes}));
    testenv::ImportDownloaded(Bucket(), dir.path(), {"O.M32", "S.M34"});
    const std::vector<CInstrumentDoc*> docs = Measurements();
    ASSERT_EQ(docs.size(), 2u);
    Check(docs[0], true, false);
    Check(docs[1], false, true);
}

TEST_F(ImportedPanes, FftFileShowsItsSpectrum)
{
    fftfile::Options fft;
    fft.loggingSwitch = 0; // a single spectrum
    ASSERT_TRUE(Import("LOG20.FFT", fftfile::Write(fft)));
    const std::vector<CInstrumentDoc*> docs = Measurements();
    ASSERT_FALSE(docs.empty());
    for (CInstrumentDoc* doc : docs)
        Check(doc, true, false);
}

// The information sheet of imported measurements: the pages their headers call for, as the imports
// fill them (an FFT file, a 6118 scanning-module file, a 6105 overall file).
TEST_F(ImportedPanes, ImportedHeadersShowTheirInformationPages)
{
    fftfile::Options fft;
    fft.loggingSwitch = 0;
    ASSERT_TRUE(Import("LOG20.FFT", fftfile::Write(fft)));
    meter6118::Setup setup;
    setup.mSetup.U8(53, 0).U8(69, 32).U8(70, 4).U8(71, 3).U8(72, 0).U8(77, 1);
    std::vector<meter6118::Block> blocks = setup.Blocks();
    blocks.push_back({"mBasic", meter6118::Timing(23, 80, 1600).bytes});
    blocks.push_back({"mSpectrum", meter6118::Data(178).bytes});
    const std::string folder = (dir / "download").string();
    std::filesystem::create_directories(folder);
    std::ofstream(std::filesystem::path(folder) / "O.M32", std::ios::binary)
        << meter6118::File("QM4832", blocks);
    std::ofstream(std::filesystem::path(folder) / "R.ALL", std::ios::binary)
        << "INS_RANGE,30-110 dB\nDETECTOR,S\nPEAK,L\nWEIGHTING,A\nRECORD,1\nDATE,20240305\nTIME,14:22:33\n"
           "ELAPSED,0001:00:00\nPAUSES,0\nOVERLOAD,0\nLEQ,51.0\n[EOF]\n";
    testenv::ImportDownloaded(Bucket(), folder, {"O.M32", "R.ALL"});
    const std::vector<CInstrumentDoc*> docs = Measurements();
    ASSERT_EQ(docs.size(), 3u);

    const Sheet fftSheet = OpenProperties(docs[0]);
    EXPECT_EQ(fftSheet.title, "Properties for Measurement");
    EXPECT_EQ(fftSheet.captions,
              (QStringList{"General information", "Measurement info", "Instrument info", "Additional info"}));
    EXPECT_EQ(fftSheet.kinds, (std::vector<std::string>{typeid(CMeasCollPropPage1).name(),
                                                        typeid(CMeasCollPropPage20).name(),
                                                        typeid(CMeasCollPropPage303).name(),
                                                        typeid(CMeasCollPropPage14).name()}));
    const Sheet scan = OpenProperties(docs[1]);
    EXPECT_EQ(scan.captions, (QStringList{"General information", "Measurement info", "Instrument info"}));
    EXPECT_EQ(scan.kinds, (std::vector<std::string>{typeid(CMeasCollPropPage1).name(),
                                                    typeid(CMeasCollPropPage10).name(),
                                                    typeid(CMeasCollPropPage3).name()}));
    const Sheet overall = OpenProperties(docs[2]);
    EXPECT_EQ(overall.captions, (QStringList{"General information", "Measurement info"}));
    EXPECT_EQ(overall.kinds, (std::vector<std::string>{typeid(CMeasCollPropPage1).name(),
                                                       typeid(CMeasCollPropPage2).name()}));
}

// An imported measurement copied in the tree and pasted onto MEASUREMENTS, with the Edit menu: a new
// "Pasted Node" holds a measurement of the copied name with every parameter the import stored, and its
// window shows the spectra again.
TEST_F(ImportedPanes, AnImportedMeasurementCopiedAndPastedKeepsItsData)
{
    fftfile::Options fft;
    fft.records = 3;
    ASSERT_TRUE(Import("LOG20.FFT", fftfile::Write(fft)));
    const std::vector<CInstrumentDoc*> imported = Measurements();
    ASSERT_FALSE(imported.empty());
    CInstrumentDoc* copied = imported.front();
    const std::string name = copied->GetName();
    const std::size_t params = copied->GetInstrumentData()->GetParams().size();
    auto& tree = *static_cast<CTreeCtrlWnd*>(Main().GetTreeBar()->GetTreeCtrl());
    // The Edit menu as the user opens it: its entries are brought up to date, then one is chosen.
    auto menu = [&](unsigned id) {
        QMenu* edit = Main().GetMenuPopup("Edit");
        ASSERT_NE(edit, nullptr);
        emit edit->aboutToShow();
        QAction* entry = nullptr;
        for (QAction* a : Main().ActionsFor(id))
            if (edit->actions().contains(a))
                entry = a;
        ASSERT_NE(entry, nullptr) << id;
        ASSERT_TRUE(entry->isEnabled()) << id;
        entry->trigger();
        emit edit->aboutToHide();
        QApplication::processEvents();
    };
    Main().activateWindow();
    QApplication::setActiveWindow(&Main());
    copied->Select(platform::TVGN_CARET);
    tree.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    menu(platform::ID_EDIT_COPY);
    Bucket()->Select(platform::TVGN_CARET);
    tree.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    menu(platform::ID_EDIT_PASTE);

    CTreeItem* last = Bucket()->GetFirstChild();
    while (last && last->GetNextSibling())
        last = last->GetNextSibling();
    auto* pasted = dynamic_cast<CZRViewCollection*>(last);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetName(), "Pasted Node");
    auto* doc = dynamic_cast<CInstrumentDoc*>(pasted->GetFirstChild());
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(doc, copied);
    EXPECT_EQ(doc->GetName(), name);
    EXPECT_EQ(doc->GetInstrumentData()->GetParams().size(), params);
    EXPECT_EQ(doc->GetMeasurementInfo() != nullptr, copied->GetMeasurementInfo() != nullptr);
    Check(doc, true, false);
}

namespace {
QStringList g_treeWarnings;
}

// The analyser's report of level distributions, imported beside its totals file, shows its own picture
// in the project tree, and the tree says nothing about a missing one.
TEST_F(ImportedPanes, AReportOfDistributionsShowsItsPictureInTheTree)
{
    const frequencyfile::Options o;
    testenv::WriteFileBytes(dir.path() / "M.TOP", frequencyfile::Profile(o, o.profile, 4));
    testenv::WriteFileBytes(dir.path() / "M.PRP", frequencyfile::Profile(o, o.report, 4));
    testenv::WriteFileBytes(dir.path() / "M.PRS", frequencyfile::Prs(2));
    g_treeWarnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && text.startsWith("The project tree"))
                g_treeWarnings << text;
        });
    const bool imported = Import("M.TOM", frequencyfile::Tom(o));
    QApplication::processEvents();
    qInstallMessageHandler(previous);
    ASSERT_TRUE(imported);
    EXPECT_TRUE(g_treeWarnings.isEmpty()) << g_treeWarnings.join("\n").toStdString();

    CInstrumentDoc* report = nullptr;
    for (CInstrumentDoc* doc : Measurements())
        if (doc->GetName() == "M.prp")
            report = doc;
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->GetImageId(), 309u);

    // The node's icon is the bitmap with its white left transparent.
    auto& tree = *static_cast<CTreeCtrlWnd*>(Main().GetTreeBar()->GetTreeCtrl());
    QTreeWidgetItem* item = tree.ItemOf(report->GetItemHandle());
    ASSERT_NE(item, nullptr);
    const QImage bitmap = platform::LoadBitmapResource(309);
    ASSERT_EQ(bitmap.size(), QSize(16, 16));
    QPixmap expected = QPixmap::fromImage(bitmap);
    expected.setMask(expected.createMaskFromColor(QColor(255, 255, 255), Qt::MaskInColor));
    const QImage shown = item->icon(0).pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, expected.toImage().convertToFormat(QImage::Format_ARGB32));
}
