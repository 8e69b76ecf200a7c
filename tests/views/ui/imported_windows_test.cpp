// The windows of measurements as the import makes them: the property sheets of their panes, opened
// by double clicks, left by OK, Cancel, Escape and the close button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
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
#include "tests/support/wait_for.h"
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

// Drives the windows of imported measurements with mouse and keyboard events and checks what their
// property sheets, context menus and exports change. A sheet runs within the event that opens it,
// so a test puts its actions into CHistorySheet::s_whileOpen before the click and clears the hook
// afterwards. Menus go through CHistoryView::s_runMenu, whose return value is the chosen command.
// Answers to prompts are queued beforehand, and what was asked is read back from AskedSoFar. Both
// hooks are static and capture locals by reference, so they must not outlast the test that set
// them.
struct ImportedWindows : ::testing::Test {
    // The order matters: usePrompts refers to prompts, and app comes after both, so the scripted
    // prompts are in place for the application's whole life. startFolder is taken before SetUp can
    // start anything that changes the current folder.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;

    void SetUp() override
    {
        // Clears the sections before InitInstance, so that column choices, axis modes and the like
        // saved by one test cannot become the starting state of another.
        for (const char* section : {"General", "Graphs", "Spectrum", "CURSORS", "Stat"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        for (int kind = 0; kind < 32; ++kind)
            app.WriteProfileString(("Doc" + std::to_string(kind)).c_str(), nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        // The main window exists only after InitInstance. Its size is fixed here because the tests
        // aim their clicks at positions computed from the size of the panes.
        Main().resize(1200, 900);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Queued before close(), so that questions asked while closing are declined instead of
        // waiting for an answer.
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
        // A non-fatal check, because the function returns a value and gtest's ASSERT macros need a
        // void one. The failure shows to the caller as a null result, either here or when no
        // window opens, and each test asserts on it.
        EXPECT_TRUE(testenv::ImportFile(Bucket(), dir.path(), name, bytes));
        const std::vector<CInstrumentDoc*> docs = testenv::MeasurementsUnder(Bucket());
        if (docs.empty() || !testenv::OpenWindow(*docs.front()))
            return nullptr;
        return docs.front();
    }
    // The window's profile pane (a profile view itself, not one of the views derived from it).
    static CHistoryView* Profile(CInstrumentDoc& doc)
    {
        CHistoryView* profile = nullptr;
        // typeid compares the exact class, where a dynamic_cast would also accept derived views
        // such as the spectrum and statistics panes. The result stays null if the document has no
        // plain profile view.
        for (platform::DocumentView* v : doc.GetViews())
            if (v && typeid(*v) == typeid(CHistoryView))
                profile = static_cast<CHistoryView*>(v);
        return profile;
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
    ASSERT_TRUE(testenv::WaitFor([&] { return spectrum->isVisible() && stat->isVisible(); }));

    // What differs between the two panes: the Axis page's control numbers and the place where the
    // model keeps its axis mode.
    struct Pane {
        CHistoryView* view;
        int userRadio, minEdit, maxEdit;
        std::function<int()> mode;
    };
    // The mode is a function, not a stored value, so that each call reads the model's current
    // state before and after the sheet.
    const Pane panes[] = {
        {spectrum, 1177, 1076, 1078, [&] { return spectrum->GetSpectrumModel().m_nYMode; }},
        {stat, 1174, 1075, 1077, [&] { return stat->GetStatModel().m_nLevelMode; }},
    };
    enum Way { Ok, Cancel, Escape, Close };
    for (const Pane& pane : panes) {
        for (Way way : {Ok, Cancel, Escape, Close}) {
            SCOPED_TRACE(std::string(pane.view == spectrum ? "spectrum " : "statistics ") +
                         std::to_string(way));
            const int modeBefore = pane.mode();
            // The prompt log only grows, so the tests note its length and look at what was added
            // after it.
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
                // The focus is set explicitly so that the typed keys land in this field and Escape
                // later goes to a control inside the page. Selecting all first makes "40" replace
                // the old text instead of being added to it.
                min->setFocus();
                min->selectAll();
                QTest::keyClicks(min, "40");
                // Equal limits are the boundary of the rule: 40 to 40 is refused because the
                // maximum has to be greater, not merely no smaller.
                max->setText("40");
                QWidget* focus = QApplication::focusWidget();
                switch (way) {
                case Ok:
                    sheet.Button(platform::IDOK)->click();
                    // Lets a pending close take effect before visibility is read; otherwise a
                    // sheet about to vanish could pass for one that stayed.
                    QApplication::processEvents();
                    stayed = sheet.isVisible();
                    // The text is taken only if the click added a prompt. An empty refusal then
                    // fails the comparison below, and an older message cannot stand in for it.
                    if (prompts.AskedSoFar().size() > askedBefore)
                        refusal = prompts.AskedSoFar().back().text;
                    // After the refusal the sheet is still open, and Cancel ends it. That is why
                    // the mode must be unchanged for OK as well.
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
            // The margins keep the click off the axes and the legend. A pane of 500 by 400 leaves
            // columns 80 to 359 and rows 60 to 309, so the click lands at 219, 184.
            const QRect plot = pane.view->rect().adjusted(80, 60, -140, -90);
            QTest::mouseDClick(pane.view, Qt::LeftButton, Qt::NoModifier, plot.center());
            // Cleared in every round, because the lambda refers to locals of this iteration.
            CHistorySheet::s_whileOpen = nullptr;
            EXPECT_TRUE(opened);
            EXPECT_EQ(pane.mode(), modeBefore);
            if (way == Ok) {
                EXPECT_TRUE(stayed) << "the sheet closed with an empty range";
                EXPECT_EQ(refusal, "Range: Max must be greater than Min");
            } else {
                // The streamed text is evaluated only when the comparison fails, which means that
                // a prompt was added and back() has an element.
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
    ASSERT_TRUE(testenv::WaitFor([&] { return text->isVisible(); }));
    const std::size_t columns = text->GetCells().m_visible.size();
    // OK leaves one column, so there must be clearly more at the start for the two outcomes to
    // differ.
    ASSERT_GT(columns, 2u);
    // Ok comes last because it changes the column list; the other three ways compare against the
    // original count.
    enum Way { Cancel, Escape, Close, Ok };
    for (Way way : {Cancel, Escape, Close, Ok}) {
        SCOPED_TRACE(way);
        bool opened = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            opened = true;
            auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(0));
            ASSERT_NE(legend, nullptr);
            // Selects every chosen entry and presses the button that takes the selection out of
            // the list. All four ways make the same edit, so only the way of leaving can explain a
            // difference.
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
        // The middle of the cell in row 1, column 2: a cell from 50 to 110 is clicked at 80. The
        // rectangle is asked from the grid, so the test does not depend on column widths.
        const GXRect r = grid.CalcRectFromRowCol(1, 2);
        QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier,
                           QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_TRUE(opened);
        // Even an emptied list leaves one visible column after OK, hence 1 and not 0.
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
    ASSERT_TRUE(testenv::WaitFor([&] { return spectrum->isVisible(); }));
    // Ok is last here too, since it changes the stored scaling that the other ways expect to find
    // untouched.
    enum Way { Cancel, Escape, Close, Ok };
    for (Way way : {Cancel, Escape, Close, Ok}) {
        SCOPED_TRACE(way);
        bool opened = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            CScalingProperties* scaling = nullptr;
            // The page is searched by type because its position in the sheet is not fixed here. It
            // is made the active page so that its combo box can take the focus and the key.
            for (int i = 0; i < sheet.GetPageCount(); ++i)
                if (auto* page = dynamic_cast<CScalingProperties*>(sheet.GetPage(i))) {
                    scaling = page;
                    sheet.SetActivePage(i);
                }
            ASSERT_NE(scaling, nullptr);
            // Set only after the page was found, so a sheet without a Scaling page also fails the
            // check on opened.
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
        // The two entrances share the rounds: the three ways that discard use the double click,
        // and OK uses the command.
        if (way == Ok) {
            // The spectrum's own Properties command opens the same sheet.
            spectrum->OnCmdMsg(33107, platform::CN_COMMAND, nullptr);
        } else {
            const QRect plot = spectrum->rect().adjusted(80, 60, -60, -90);
            QTest::mouseDClick(spectrum, Qt::LeftButton, Qt::NoModifier, plot.center());
        }
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_TRUE(opened);
        // Down moves the choice by one entry, from 0 to 1. After Cancel, Escape and the close
        // button the document must still hold 0.
        EXPECT_EQ(DocumentFFTChoices(*doc).scaling, way == Ok ? 1 : 0);
    }
}

namespace {

// Paints like the screen and keeps every text written with the centre of its box.
class LabelledContext : public platform::PainterContext {
public:
    using platform::PainterContext::PainterContext;
    // The text with the rectangle it covers, in the coordinates of the painted image.
    struct Label {
        std::string text;
        QRect box;
    };
    std::vector<Label> labels;

    // Works out the box from the alignment in force at the time of the call, records it and passes
    // the call on unchanged, so the picture is the same as without the recording.
    bool TextOut(int x, int y, std::string_view text) override
    {
        const platform::Size ext = GetTextExtent(text);
        const unsigned align = GetTextAlign();
        // The centre test compares all bits of the mask and comes first, because in the Win32
        // values TA_CENTER (6) includes the bit of TA_RIGHT (2). For a text 40 wide written at x =
        // 100, the left edge is 80 centred, 60 right-aligned and 100 otherwise.
        const int left = (align & platform::TA_CENTER) == platform::TA_CENTER ? x - ext.cx / 2
                         : (align & platform::TA_RIGHT)                       ? x - ext.cx
                                                                              : x;
        // With bottom alignment y names the lower edge: a text 12 high written at 200 starts at
        // row 188.
        const int top = (align & platform::TA_BOTTOM) ? y - ext.cy : y;
        if (!text.empty())
            labels.push_back({std::string(text), QRect(left, top, ext.cx, ext.cy)});
        return platform::PainterContext::TextOut(x, y, text);
    }
};

// The pixel row at which the labels of the level axis put a level: the labels left of the plot that
// read as numbers, the lowest and the highest of them taken as the axis's scale.
std::optional<double> LabelledRow(const std::vector<LabelledContext::Label>& labels,
                                  const platform::Rect& plot, double level)
{
    std::vector<std::pair<double, double>> ticks; // value, centre row
    for (const auto& label : labels) {
        // Keeps the labels that end left of the plot, which drops the time axis and the legend
        // below it.
        if (label.box.right() >= plot.left)
            continue;
        char* end = nullptr;
        const double value = std::strtod(label.text.c_str(), &end);
        // The whole text has to be a number: "60" counts, while "dB" stops at its first character
        // and "60 dB" at the space.
        if (end == label.text.c_str() || *end != '\0')
            continue;
        // center() rounds down to a whole row. A box 12 high from row 100 covers 100 to 111 and
        // gives 105; the added half makes it 105.5, the true middle.
        ticks.emplace_back(value, label.box.center().y() + 0.5);
    }
    if (ticks.size() < 2)
        return std::nullopt;
    // Pairs sort by value first, so front and back are the lowest and the highest level whatever
    // order the labels were drawn in.
    std::sort(ticks.begin(), ticks.end());
    const auto [low, lowRow] = ticks.front();
    const auto [high, highRow] = ticks.back();
    // Two levels on the same row give no scale, and two equal values, tested next, would make the
    // division below divide by zero.
    if (lowRow == highRow)
        return std::nullopt;
    if (high == low)
        return std::nullopt;
    // Linear between the two outer labels. With 20 at row 400.5 and 120 at row 50.5, level 70
    // gives 400.5 - 350 * 50 / 100 = 225.5; rows grow downwards, so the difference is negative.
    return lowRow + (highRow - lowRow) * (level - low) / (high - low);
}

} // namespace

// A logged FFT measurement whose own spectrum became its reference ("Use as Reference in" of the
// spectrum pane's menu) and whose profile took "Lref (cursor)" on its Legend page: the profile draws
// every curve where the labels of its level axis put that level.
TEST_F(ImportedWindows, AnFftProfileDrawsItsCurvesOnTheScaleItsLabelsShow)
{
    fftfile::Options fft;
    fft.records = 6;
    CInstrumentDoc* doc = ImportAndOpen("LOG20.FFT", fftfile::Write(fft));
    ASSERT_NE(doc, nullptr);
    CHistoryView* profile = Profile(*doc);
    auto* spectrum = testenv::Pane<CSpectrumView>(*doc);
    ASSERT_TRUE(profile && spectrum);
    ASSERT_TRUE(testenv::WaitFor([&] { return profile->isVisible() && spectrum->isVisible(); }));

    // The spectrum pane's menu: "Use as Reference in", then this measurement.
    const QString own = QString::fromStdString(doc->GetName());
    QStringList offered;
    // Holds the previous menu hook and puts it back at the end of the test, also when an assertion
    // leaves early. It is declared after own and offered, so the hook is replaced before the
    // locals it refers to are gone.
    testenv::KeepValue<decltype(CHistoryView::s_runMenu)> keepMenu{CHistoryView::s_runMenu};
    // Stands in for the user at the menu: the number stored in the matching submenu entry is
    // returned as the chosen command, and 0 means that nothing was chosen. The entries seen are
    // collected for the failure message.
    CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == "Use as Reference in")
                for (QAction* target : a->menu()->actions()) {
                    offered << target->text();
                    if (target->text() == own)
                        return target->data().toUInt();
                }
        return 0u;
    };
    const QRect spectrumPlot = spectrum->rect().adjusted(80, 60, -60, -90);
    QTest::mouseClick(spectrum, Qt::RightButton, Qt::NoModifier, spectrumPlot.center());
    ASSERT_TRUE(offered.contains(own)) << offered.join(", ").toStdString();
    // The command must have stored levels under parameter 111 before the legend can usefully offer
    // them as a curve.
    ASSERT_NE(doc->GetInstrumentData()->FindParam(CParamDef(111), 1, 5), nullptr) << "no reference levels";

    // The profile's Legend page takes "Lref (cursor)"; OK.
    bool added = false;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        CParamSelect* legend = nullptr;
        // The caption is compared as well as the type, because the sheet's Export page is a
        // CParamSelect too.
        for (int i = 0; i < sheet.GetPageCount() && !legend; ++i)
            if (auto* page = dynamic_cast<CParamSelect*>(sheet.GetPage(i));
                page && page->GetCaption() == "Legend")
                legend = page;
        ASSERT_NE(legend, nullptr);
        QListWidget* chosen = legend->ChosenList();
        // A list of four or more first gives up its last entry, so adding the new one does not
        // make it longer.
        if (chosen->count() >= 4) {
            chosen->clearSelection();
            chosen->item(chosen->count() - 1)->setSelected(true);
            qobject_cast<QAbstractButton*>(legend->GetDlgItem(1286))->click();
        }
        QListWidget* groups = legend->GroupList();
        QListWidget* members = legend->MemberList();
        for (int g = 0; g < groups->count() && !added; ++g) {
            // Scrolled into view first, since a click can reach only an item inside the visible
            // area. The click goes to the viewport, which receives a list's mouse events and to
            // whose coordinates visualItemRect refers.
            groups->scrollToItem(groups->item(g));
            QTest::mouseClick(groups->viewport(), Qt::LeftButton, Qt::NoModifier,
                              groups->visualItemRect(groups->item(g)).center());
            // The member list is read again after each click on a group, as its content depends on
            // the group selected. The flag added ends both loops, so the parameter is taken once
            // even if several groups offer it.
            for (int m = 0; m < members->count() && !added; ++m)
                if (members->item(m)->text() == "Lref (cursor)") {
                    members->scrollToItem(members->item(m));
                    QTest::mouseClick(members->viewport(), Qt::LeftButton, Qt::NoModifier,
                                      members->visualItemRect(members->item(m)).center());
                    qobject_cast<QAbstractButton*>(legend->GetDlgItem(1298))->click();
                    added = true;
                }
        }
        sheet.Button(platform::IDOK)->click();
    };
    const platform::Rect graphRect = profile->GetGraphRect();
    QTest::mouseDClick(
        profile, Qt::LeftButton, Qt::NoModifier,
        QPoint((graphRect.left + graphRect.right) / 2, (graphRect.top + graphRect.bottom) / 2));
    CHistorySheet::s_whileOpen = nullptr;
    ASSERT_TRUE(added) << "no \"Lref (cursor)\" offered";

    // The profile as it paints now: its labels, and the height of each curve at sample 1.
    profile->repaint();
    CGraphHistory* graph = profile->GetGraph();
    const CProfileModel& model = profile->GetModel();
    ASSERT_TRUE(graph && model.GetTimeAxis());
    const platform::Rect area = profile->GetGraphRect();
    // The image starts at 0, 0 and reaches the far corner of the graph area, so the positions the
    // view reports can be used as pixel coordinates without an offset.
    QImage image(area.right, area.bottom, QImage::Format_RGB32);
    std::vector<LabelledContext::Label> labels;
    {
        // The inner block ends the painting before pixels are read. The labels are copied out
        // because they go with the context.
        LabelledContext dc(image);
        profile->RenderGraph(dc, area);
        labels = dc.labels;
    }
    const platform::Rect plot = graph->GetPlotRect();
    // Sample 1 rather than 0 is examined, as its centre lies inside the plot, clear of the left
    // edge; the two assertions confirm that.
    const int column = graph->XToPixel(model.GetTimeAxis()->GetCentre(1), 0.0);
    ASSERT_GT(column, plot.left);
    ASSERT_LT(column, plot.right);
    bool leqChecked = false, referenceChecked = false;
    for (std::int32_t k = 0; k < CProfileModel::kSlots; ++k) {
        const DataSetSlot& slot = model.m_slots[std::size_t(k)];
        const platform::BulkArray<double>* values = model.GetValues(k);
        // A slot is examined if it is shown and has at least two values, index 1 being the sample
        // looked at.
        if (!values || values->GetSize() < 2 || !slot.bShown)
            continue;
        const double level = values->GetData()[1];
        const QRgb colour = qRgb(platform::GetRValue(slot.color), platform::GetGValue(slot.color),
                                 platform::GetBValue(slot.color));
        std::vector<int> rows;
        // Collects the rows of this column that have exactly the curve's colour, which is how the
        // curve's height is measured from the picture itself.
        for (int y = plot.top; y <= plot.bottom; ++y)
            if (image.pixel(column, y) == colour)
                rows.push_back(y);
        if (rows.empty())
            continue; // hidden under another curve
        SCOPED_TRACE(slot.def.GetName());
        const std::optional<double> labelled = LabelledRow(labels, plot, level);
        ASSERT_TRUE(labelled) << "no level labels";
        // The middle of the rows stands for the curve, whose line may be several pixels thick:
        // rows 200, 201 and 202 give 201. Two rows of tolerance allow for rounding in the curve
        // and in the labels.
        EXPECT_NEAR(rows[rows.size() / 2], *labelled, 2.0) << "level " << level;
        // Curves hidden at this column are skipped, so these flags make sure that both kinds of
        // curve were really compared.
        leqChecked |= slot.def.ParamID == 15;
        referenceChecked |= slot.def.ParamID == 111;
    }
    EXPECT_TRUE(leqChecked) << "no equivalent level drawn at sample 1";
    EXPECT_TRUE(referenceChecked) << "no \"Lref (cursor)\" curve drawn at sample 1";
}

// A measurement's window the first time it opens: what the screen shows of its profile pane, up to
// the pane's right edge, is the pane's own drawing (plot, time axis and legend row), not the workspace
// behind it.
// Alt+Enter typed in the profile pane of a measurement's window opens the pane's properties; Enter
// alone does not.
TEST_F(ImportedWindows, AltEnterInTheProfileOpensItsProperties)
{
    loggingfile::Options logged;
    logged.sets = 12;
    CInstrumentDoc* doc = ImportAndOpen("M.S3", loggingfile::Write(logged));
    ASSERT_NE(doc, nullptr);
    CHistoryView* profile = Profile(*doc);
    ASSERT_NE(profile, nullptr);
    // The same key with and without the modifier, so that the outcome can depend on Alt alone.
    const struct Case {
        const char* keys;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } cases[] = {{"Enter", Qt::NoModifier, false}, {"Alt+Enter", Qt::AltModifier, true}};
    for (const Case& c : cases) {
        // The user clicks into the pane, which takes the keyboard.
        Main().activateWindow();
        // Qt gives the keyboard focus only within an active window, so activation has to be
        // complete before the click can make the profile the focus widget.
        ASSERT_TRUE(testenv::WaitForWindowActive(&Main()));
        QTest::mouseClick(profile, Qt::LeftButton, {}, profile->rect().center());
        ASSERT_TRUE(testenv::WaitFor([&] { return QApplication::focusWidget() == profile; }));
        bool opened = false;
        // Cancels at once, so that an opened sheet does not hold up the test. In the Enter case it
        // must not be called.
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            opened = true;
            sheet.Button(platform::IDCANCEL)->click();
        };
        // Sent to the widget that has the focus, as a real key press would be, not to the profile
        // by name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, c.modifiers);
        QApplication::processEvents();
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_EQ(opened, c.opens) << c.keys;
    }
}

// A whole-body vibration log's profile shows no data set at first (none of its parameters is one a
// profile shows unasked). Export to Spreadsheet, chosen from its context menu, opens the new file
// first (a path that cannot be written is said then), and says why nothing is exported: no file
// is left at the name or beside it.
TEST_F(ImportedWindows, AnExportOfAProfileThatShowsNoDataSetSaysWhyNothingIsWritten)
{
    loggingfile::Options logged;
    logged.sets = 12;
    logged.version = 16;
    logged.vibration = 2;
    CInstrumentDoc* doc = ImportAndOpen("V.S3", loggingfile::Write(logged));
    ASSERT_NE(doc, nullptr);
    CHistoryView* profile = Profile(*doc);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(testenv::WaitFor([&] { return profile->isVisible(); }));
    std::int32_t first = 0, last = 0;
    // The precondition of the whole test: without a shown data set there is no visible range, and
    // the export has nothing to write.
    ASSERT_FALSE(profile->GetGraph() && profile->GetGraph()->GetVisibleRange(first, last))
        << "a data set is shown";

    // A folder of its own for the exports. The imported file lies in the folder above, so anything
    // found here was left by an export.
    const std::filesystem::path out = dir.path() / "out";
    std::filesystem::create_directory(out);
    // Two paths that can be written, one per format, and one in a folder that does not exist. The
    // last shows that a path error is reported ahead of the missing data.
    const struct Case {
        const char* name;
        std::filesystem::path path;
        std::string said;
    } cases[] = {
        {"text", out / "vib.txt",
         "Nothing was exported to " + (out / "vib.txt").string() +
             ": the profile shows no data set, so it has no samples to export. Choose the data sets to show "
             "on the Legend page of the profile's Properties, and the columns to export on its Export page."},
        {"worksheet", out / "vib.xls",
         "Nothing was exported to " + (out / "vib.xls").string() +
             ": the profile shows no data set, so it has no samples to export. Choose the data sets to show "
             "on the Legend page of the profile's Properties, and the columns to export on its Export page."},
        {"no folder", dir.path() / "gone" / "vib.txt",
         (dir.path() / "gone" / "vib.txt").string() + " could not be created: its folder was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool offered = false;
        // The real hook is put back right after the click and before the next assertion, so a
        // failure cannot leave a hook that refers to locals of this round.
        const auto realMenu = CHistoryView::s_runMenu;
        // Chooses the command only if the menu has it and it is enabled; otherwise 0 closes the
        // menu without a choice.
        CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
            for (QAction* a : menu.actions())
                offered = offered || (a->data().toUInt() == 33061 && a->isEnabled());
            return offered ? 33061 : 0;
        };
        // Queued before the click, because the file question comes up while the menu command runs.
        // The second value is the file type chosen: 2 for .xls, 1 for text.
        prompts.AnswerSaveFile(platform::SaveChoice{c.path.string(), c.path.extension() == ".xls" ? 2 : 1});
        const std::size_t asked = prompts.AskedSoFar().size();
        QTest::mouseClick(profile, Qt::RightButton, {}, profile->rect().center());
        CHistoryView::s_runMenu = realMenu;
        ASSERT_TRUE(offered) << "Export to Spreadsheet is not offered";
        std::vector<std::string> said;
        // Looks at the prompts added since the click and keeps the messages, so that prompts of
        // another kind are not mistaken for what the user was told.
        for (std::size_t i = asked; i < prompts.AskedSoFar().size(); ++i)
            if (prompts.AskedSoFar()[i].kind == platform::ScriptedPrompts::Kind::Message)
                said.push_back(prompts.AskedSoFar()[i].text);
        // Comparing whole lists requires exactly one message, neither silence nor a second box.
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        EXPECT_FALSE(std::filesystem::exists(c.path));
        // Checks the folder as well as the name, so a temporary file left beside the target is
        // noticed too.
        EXPECT_TRUE(std::filesystem::is_empty(out)) << "a file is left beside the name";
    }
}

// An Export page whose list holds the start time alone: Export to Spreadsheet says that the Export
// page lists no column of values, and writes no file of times.
TEST_F(ImportedWindows, AnExportWhoseColumnsAreOnlyTimesSaysWhichPageDecidesThem)
{
    loggingfile::Options logged;
    logged.sets = 12;
    CInstrumentDoc* doc = ImportAndOpen("M.S3", loggingfile::Write(logged));
    ASSERT_NE(doc, nullptr);
    CHistoryView* profile = Profile(*doc);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(testenv::WaitFor([&] { return profile->isVisible(); }));

    // The Export page keeps its first column (the start time) and gives up the others; OK.
    bool kept = false;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            auto* page = dynamic_cast<CParamSelect*>(sheet.GetPage(i));
            if (!page || page->GetCaption() != "Export")
                continue;
            sheet.SetActivePage(i);
            QListWidget* chosen = page->ChosenList();
            chosen->clearSelection();
            // Starts at 1 to spare the first entry. Four entries lose 1, 2 and 3 and leave one.
            for (int k = 1; k < chosen->count(); ++k)
                chosen->item(k)->setSelected(true);
            qobject_cast<QAbstractButton*>(page->GetDlgItem(1286))->click();
            // Records the state of the list before OK, so a failed edit of the page can be told
            // from a choice that did not reach the model.
            kept = chosen->count() == 1;
        }
        sheet.Button(platform::IDOK)->click();
    };
    // The click gives the profile the keyboard focus; Alt+Enter then opens its properties, where
    // the hook above does the editing.
    QTest::mouseClick(profile, Qt::LeftButton, {}, profile->rect().center());
    QTest::keyClick(profile, Qt::Key_Return, Qt::AltModifier);
    CHistorySheet::s_whileOpen = nullptr;
    ASSERT_TRUE(kept) << "the Export page was not left with one column";
    ASSERT_EQ(profile->GetModel().m_exportList.size(), 1u);
    // Parameter 2 is the start time. The model is checked here so that the message below is known
    // to come from an export list of times alone.
    ASSERT_EQ(profile->GetModel().m_exportList[0].ParamID, 2);

    const std::filesystem::path out = dir.path() / "out";
    std::filesystem::create_directory(out);
    const std::filesystem::path file = out / "vib.txt";
    testenv::KeepValue<decltype(CHistoryView::s_runMenu)> keepMenu{CHistoryView::s_runMenu};
    // Returns the export command without searching the menu, whose content is not the subject
    // here.
    CHistoryView::s_runMenu = [&](QMenu&, QPoint) -> unsigned { return 33061; };
    prompts.AnswerSaveFile(platform::SaveChoice{file.string(), 1});
    const std::size_t asked = prompts.AskedSoFar().size();
    QTest::mouseClick(profile, Qt::RightButton, {}, profile->rect().center());
    std::vector<std::string> said;
    for (std::size_t i = asked; i < prompts.AskedSoFar().size(); ++i)
        if (prompts.AskedSoFar()[i].kind == platform::ScriptedPrompts::Kind::Message)
            said.push_back(prompts.AskedSoFar()[i].text);
    EXPECT_EQ(said,
              std::vector<std::string>{"Nothing was exported to " + file.string() +
                                       ": the Export page of the profile's Properties lists no column of "
                                       "values, only times. Choose the columns to export there."});
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "a file of times was written";
}

// Compares two pictures of the profile pane, the one on the screen and the one the pane draws when
// asked. A pane not yet painted up to its right edge would differ in the strip compared.
TEST_F(ImportedWindows, AMeasurementWindowShowsItsProfilePaneWholeWhenItFirstOpens)
{
    Main().setGeometry(0, 0, 1280, 1024);
    QApplication::processEvents();
    loggingfile::Options logged;
    logged.sets = 12;
    CInstrumentDoc* doc = ImportAndOpen("M.S3", loggingfile::Write(logged));
    ASSERT_NE(doc, nullptr);
    CHistoryView* profile = Profile(*doc);
    ASSERT_NE(profile, nullptr);
    // Being visible is not enough: the pane must have rendered its graph at least once, or the
    // comparison could run before there is a drawing.
    ASSERT_TRUE(testenv::WaitFor([&] { return profile->isVisible() && profile->GetCacheRenders() > 0; }));
    QApplication::processEvents();

    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(Main().winId()).toImage();
    const QImage own = profile->grab().toImage();
    // Where the pane's upper left corner lies in the main window, which is also the origin of the
    // screen picture. A pane at 200, 100 finds its pixel 5, 5 at 205, 105.
    const QPoint origin = profile->mapTo(&Main(), QPoint(0, 0));
    // Ensures one image pixel per widget unit; on a scaled display the coordinates of the two
    // pictures would not match.
    ASSERT_EQ(own.size(), profile->size());
    const int strip = std::min(120, own.width());
    int differing = 0, compared = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = own.width() - strip; x < own.width(); ++x) {
            const QPoint p = origin + QPoint(x, y);
            // Pixels beyond the screen picture are left out and not counted as compared.
            if (!screen.rect().contains(p))
                continue;
            ++compared;
            differing += screen.pixel(p) != own.pixel(x, y);
        }
    // More than half of the strip must have been compared. For a pane 600 high and at least 120
    // wide, that is over 36000 of 72000 pixels.
    EXPECT_GT(compared, strip * own.height() / 2);
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels of the pane's right-hand strip";
}
