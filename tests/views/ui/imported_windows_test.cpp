// The windows of measurements as the import makes them: the property sheets of their panes, opened
// by double clicks, left by OK, Cancel, Escape and the close button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "graph/graph_history.h"
#include "platform/bulk_memory.h"
#include "platform/gdi.h"
#include "platform/prompts.h"
#include "platform/qt/painter_context.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/tree_item.h"
#include "tests/support/imported_window.h"
#include "tests/support/test_env.h"
#include "tests/tools/fft_file.h"
#include "tests/tools/logging_file.h"
#include "views/profile_model.h"
#include "views/ui/base_split_frame.h"
#include "views/ui/history_sheet.h"
#include "views/ui/history_view.h"
#include "views/ui/param_select.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/scaling_properties.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"
#include "views/ui/zr_gx_grid_wnd.h"

namespace {

struct ImportedWindows : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;

    void SetUp() override
    {
        for (const char* section : {"General", "Graphs", "Spectrum", "CURSORS", "Stat"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        for (int kind = 0; kind < 32; ++kind)
            app.WriteProfileString(("Doc" + std::to_string(kind)).c_str(), nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        Main().resize(1200, 900);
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
    // Imports the file and opens the window of the first measurement the import made.
    CInstrumentDoc* ImportAndOpen(const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE(testenv::ImportFile(Bucket(), dir.path(), name, bytes));
        const std::vector<CInstrumentDoc*> docs = testenv::MeasurementsUnder(Bucket());
        if (docs.empty() || !testenv::OpenWindow(*docs.front()))
            return nullptr;
        return docs.front();
    }
};

} // namespace

// The property sheets of the spectrum and statistics panes, opened by a double click on the plot: a
// user range whose maximum is not above its minimum is refused when OK leaves the Axis page, and
// Cancel, Escape and the close button end the sheet without a word and change nothing.
TEST_F(ImportedWindows, GraphSheetsEndEveryWayAndRefuseAnEmptyRangeOnlyOnOk)
{
    loggingfile::Options logged;
    logged.sets = 12;
    CInstrumentDoc* doc = ImportAndOpen("M.S3", loggingfile::Write(logged));
    ASSERT_NE(doc, nullptr);
    CSpectrumView* spectrum = testenv::Pane<CSpectrumView>(*doc);
    CStatisticsView* stat = testenv::Pane<CStatisticsView>(*doc);
    ASSERT_TRUE(spectrum && stat);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spectrum->isVisible() && stat->isVisible(); }));

    struct Pane {
        CHistoryView* view;
        int userRadio, minEdit, maxEdit;
        std::function<int()> mode;
    };
    const Pane panes[] = {
        {spectrum, 1177, 1076, 1078, [&] { return spectrum->GetSpectrumModel().m_nYMode; }},
        {stat, 1174, 1075, 1077, [&] { return stat->GetStatModel().m_nLevelMode; }},
    };
    enum Way { Ok, Cancel, Escape, Close };
    for (const Pane& pane : panes) {
        for (Way way : {Ok, Cancel, Escape, Close}) {
            SCOPED_TRACE(std::string(pane.view == spectrum ? "spectrum " : "statistics ") + std::to_string(way));
            const int modeBefore = pane.mode();
            const std::size_t askedBefore = prompts.AskedSoFar().size();
            bool opened = false, stayed = false;
            std::string refusal;
            CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
                opened = true;
                sheet.SetActivePage(0);
                platform::Dialog* axis = dynamic_cast<platform::Dialog*>(sheet.GetPage(0));
                qobject_cast<QAbstractButton*>(axis->GetDlgItem(pane.userRadio))->click();
                auto* min = qobject_cast<QLineEdit*>(axis->GetDlgItem(pane.minEdit));
                auto* max = qobject_cast<QLineEdit*>(axis->GetDlgItem(pane.maxEdit));
                min->setFocus();
                min->selectAll();
                QTest::keyClicks(min, "40");
                max->setText("40");
                QWidget* focus = QApplication::focusWidget();
                switch (way) {
                case Ok:
                    sheet.Button(platform::IDOK)->click();
                    QApplication::processEvents();
                    stayed = sheet.isVisible();
                    if (prompts.AskedSoFar().size() > askedBefore)
                        refusal = prompts.AskedSoFar().back().text;
                    sheet.Button(platform::IDCANCEL)->click();
                    break;
                case Cancel:
                    sheet.Button(platform::IDCANCEL)->click();
                    break;
                case Escape:
                    QTest::keyClick(focus ? focus : &sheet, Qt::Key_Escape);
                    break;
                case Close:
                    sheet.close();
                    break;
                }
            };
            const QRect plot = pane.view->rect().adjusted(80, 60, -140, -90);
            QTest::mouseDClick(pane.view, Qt::LeftButton, Qt::NoModifier, plot.center());
            CHistorySheet::s_whileOpen = nullptr;
            EXPECT_TRUE(opened);
            EXPECT_EQ(pane.mode(), modeBefore);
            if (way == Ok) {
                EXPECT_TRUE(stayed) << "the sheet closed with an empty range";
                EXPECT_EQ(refusal, "Range: Max must be greater than Min");
            } else {
                EXPECT_EQ(prompts.AskedSoFar().size(), askedBefore) << prompts.AskedSoFar().back().text;
            }
        }
    }
}

// The text pane's sheet, opened by a double click on a cell of the imported measurement's table:
// only OK takes the emptied column list; Cancel, Escape and the close button keep every column.
TEST_F(ImportedWindows, TextSheetTakesItsColumnsOnlyOnOk)
{
    loggingfile::Options logged;
    logged.sets = 12;
    CInstrumentDoc* doc = ImportAndOpen("M.S3", loggingfile::Write(logged));
    ASSERT_NE(doc, nullptr);
    CProfileTextView* text = testenv::Pane<CProfileTextView>(*doc);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->isVisible(); }));
    const std::size_t columns = text->GetCells().m_visible.size();
    ASSERT_GT(columns, 2u);
    enum Way { Cancel, Escape, Close, Ok };
    for (Way way : {Cancel, Escape, Close, Ok}) {
        SCOPED_TRACE(way);
        bool opened = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            opened = true;
            auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(0));
            ASSERT_NE(legend, nullptr);
            legend->ChosenList()->selectAll();
            qobject_cast<QAbstractButton*>(legend->GetDlgItem(1286))->click();
            switch (way) {
            case Ok:
                sheet.Button(platform::IDOK)->click();
                break;
            case Cancel:
                sheet.Button(platform::IDCANCEL)->click();
                break;
            case Escape:
                QTest::keyClick(legend->ChosenList(), Qt::Key_Escape);
                break;
            case Close:
                sheet.close();
                break;
            }
        };
        CZRGXGridWnd& grid = text->GetGridWnd();
        const GXRect r = grid.CalcRectFromRowCol(1, 2);
        QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier,
                           QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_TRUE(opened);
        EXPECT_EQ(text->GetCells().m_visible.size(), way == Ok ? 1u : columns);
    }
}

// An FFT measurement's spectrum sheet, from a double click or the spectrum's Properties command: the
// Scaling page's choice reaches the measurement only by OK.
TEST_F(ImportedWindows, FftScalingChangesOnlyOnOk)
{
    fftfile::Options fft;
    fft.loggingSwitch = 0;
    CInstrumentDoc* doc = ImportAndOpen("LOG20.FFT", fftfile::Write(fft));
    ASSERT_NE(doc, nullptr);
    CSpectrumView* spectrum = testenv::Pane<CSpectrumView>(*doc);
    ASSERT_NE(spectrum, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spectrum->isVisible(); }));
    enum Way { Cancel, Escape, Close, Ok };
    for (Way way : {Cancel, Escape, Close, Ok}) {
        SCOPED_TRACE(way);
        bool opened = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            CScalingProperties* scaling = nullptr;
            for (int i = 0; i < sheet.GetPageCount(); ++i)
                if (auto* page = dynamic_cast<CScalingProperties*>(sheet.GetPage(i))) {
                    scaling = page;
                    sheet.SetActivePage(i);
                }
            ASSERT_NE(scaling, nullptr);
            opened = true;
            auto* combo = qobject_cast<QComboBox*>(scaling->GetDlgItem(1477));
            ASSERT_NE(combo, nullptr);
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down); // "RMS" to "Power"
            switch (way) {
            case Ok:
                sheet.Button(platform::IDOK)->click();
                break;
            case Cancel:
                sheet.Button(platform::IDCANCEL)->click();
                break;
            case Escape:
                QTest::keyClick(combo, Qt::Key_Escape);
                break;
            case Close:
                sheet.close();
                break;
            }
        };
        if (way == Ok) {
            // The spectrum's own Properties command opens the same sheet.
            spectrum->OnCmdMsg(33107, platform::CN_COMMAND, nullptr);
        } else {
            const QRect plot = spectrum->rect().adjusted(80, 60, -60, -90);
            QTest::mouseDClick(spectrum, Qt::LeftButton, Qt::NoModifier, plot.center());
        }
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_TRUE(opened);
        EXPECT_EQ(DocumentFFTChoices(*doc).scaling, way == Ok ? 1 : 0);
    }
}

