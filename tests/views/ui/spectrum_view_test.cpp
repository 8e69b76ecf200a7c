/*
 * Exercises the spectrum pane on small hand-built measurements: cursor moves and the band hints
 * they send, time slots, axis ranges, property pages, legend boxes and rebinding. Each test builds
 * a document, opens a view on it, drives the view by keys, clicks, command ids or document hints,
 * then reads back the model, the display document and the graph. A change that asks for a rebind
 * is carried out when the pane paints, so tests repaint before they check it. The profile settings
 * and the static hooks for sheets and menus are shared by the whole process: the fixture clears
 * four settings sections before a test, while a test that replaces a hook puts it back itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/main_app.h"
#include "graph/data_set.h"
#include "graph/display_doc.h"
#include "graph/graph_spectrum.h"
#include "graph/ui/cursor_page.h"
#include "platform/prompts.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/property_sheet.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/marker_list.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "project/param_desc.h"
#include "tests/support/test_env.h"
#include "tests/views/views_test_helpers.h"
#include "tests/views/ui/plot_cursor.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/text.h"
#include "project/view_settings.h"
#include "views/ui/param_select.h"
#include "views/ui/scaling_properties.h"
#include "views/ui/spec_properties.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"
#include "values/statistic.h"

namespace {

using namespace viewstest;

// The band type tells the layouts apart: 4 for third octaves, 3 for octaves, 5 for FFT lines. Two
// definitions that differ in id or band type name different data in a measurement.
CParamDef SpectrumDef(std::int32_t id, std::int32_t bandType = 4)
{
    return CParamDef(id, 1, 3, bandType, -100);
}

// Index 0 holds exactly the base, since sin(0) is 0 and the peaks skip it; tests use this to read
// which spectrum is shown. With base 40 + t, a first value of 44 means time slot 4.
CSpectrum MakeSpectrum(std::int32_t type, std::int32_t first, std::int32_t count, double base)
{
    CSpectrum s(type, first);
    for (std::int32_t i = 0; i < count; ++i)
        s.SetAt(i, base + 10.0 * std::sin(i * 0.4) + (type >= 5 && i % 21 == 0 && i > 0 ? 25.0 : 0.0));
    return s;
}

// A measurement node: third-octave totals 13..43 with A and C, or a history of octave spectra, or FFT
// totals of 429 lines.
struct SpectrumNode {
    // The kind decides which arguments count: samples matters for kHistory alone and tone for kFFT
    // alone.
    enum Kind { kTotals, kHistory, kFFT };
    CInstrumentData* data = nullptr;
    CProfileDoc* doc = nullptr;
    // The data is filled first and handed to the document last, so a view opened on the node finds
    // everything in place. A test may still add totals through data before it opens its view.
    explicit SpectrumNode(Kind kind, std::int32_t samples = 9, bool tone = false)
    {
        data = new CInstrumentData(1);
        // The time axis must be as long as the spectrum history, so that slot t has both a time
        // and a spectrum; totals need no such match and take 10 samples.
        AddRegularTime(*data, kStart2024, 1.0, kind == kHistory ? samples : 10);
        if (kind == kTotals) {
            // 31 bands from 13 on end at band 43, so bar b shows band 13 + b for bars 0 to 30.
            data->AddData(SpectrumDef(15), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                          std::make_unique<CSpectrum>(MakeSpectrum(4, 13, 31, 50.0)));
            data->AddData(SpectrumDef(17), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                          std::make_unique<CSpectrum>(MakeSpectrum(4, 13, 31, 60.0)));
            // These two single levels give the bars behind the bands: 31 bands, a gap bar, then
            // "A" at bar 32 and "C" at bar 33, 34 bars in all.
            AddTotal(*data, CParamDef(15, 2, 3, 2, -327), 71.0);
            AddTotal(*data, CParamDef(15, 4, 3, 2, -327), 75.0);
            data->AddTotalText(CParamDef(6, 4), std::make_unique<CText>("C"));
        } else if (kind == kHistory) {
            auto series = std::make_unique<CHistory<CSpectrum>>();
            // The base repeats after 50 samples, so the first value identifies a slot only in
            // histories of up to 50.
            for (std::int32_t t = 0; t < samples; ++t)
                series->Add(MakeSpectrum(3, 1, 10, 40.0 + t % 50));
            data->AddData(SpectrumDef(15, 3), CParamDesc::pkHistory, CParamDesc::pskSpectrum,
                          std::move(series));
        } else {
            AddTotal(*data, CParamDef(84), 1.0);
            AddTotal(*data, CParamDef(85), 0.0);
            // Without this total the view keeps the tone cursor command disabled.
            if (tone)
                AddTotal(*data, CParamDef(110), 1.0);
            data->AddData(CParamDef(15, 1, 3, 5, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                          std::make_unique<CSpectrum>(MakeSpectrum(5, 0, 429, 30.0)));
        }
        doc = new CProfileDoc(nullptr, nullptr, data, "Night");
    }
    // The node deletes the document alone, not the data it passed to it. A view on the document
    // has to go first, so tests declare the node before the view and let reverse destruction do
    // it.
    ~SpectrumNode() { delete doc; }
};

// Listens as a further view of the document and keeps each hint with the start of its range, so a
// test can compare the pair (32, band). It must be removed from the document before it goes out of
// scope.
struct SpectrumHintCounter : platform::DocumentView {
    std::vector<std::pair<std::intptr_t, std::int32_t>> hints;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        // The cast gives null for a missing object as well as for one of another type; both are
        // kept as -1, which cannot be mistaken for the bands 43 or 100 the tests look for.
        auto* range = dynamic_cast<CRange*>(object);
        hints.emplace_back(hint, range ? range->start : -1);
    }
};

// Each test gets a fresh fixture, but the settings live in the application object and outlast it,
// which is why they are cleared before a test rather than trusted to be empty.
class SpectrumViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null entry removes the whole section, so a range, grid or cursor choice stored by one
        // test does not become the starting state of the next.
        for (const char* section : {"Doc1", "General", "Spectrum", "CURSORS"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    // The size is set and the document attached before the initial update, which binds the data;
    // the events are processed last so that the pane has been shown when the caller gets it. The
    // document must outlive the returned view.
    static std::unique_ptr<CSpectrumView> Open(CProfileDoc& doc, int w = 900, int h = 500)
    {
        auto view = std::make_unique<CSpectrumView>();
        view->resize(w, h);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        view->show();
        QApplication::processEvents();
        return view;
    }
    // Asks the view for a command's state the way a menu would, without running the command. The
    // result of OnCmdMsg is not looked at, so for an id the view does not handle the answer is
    // just the initial state of CmdUI.
    static bool Enabled(CSpectrumView& view, unsigned id, int* check = nullptr)
    {
        platform::CmdUI ui(id);
        view.OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui);
        if (check)
            *check = ui.m_nCheck;
        return ui.m_bEnabled;
    }
};

TEST_F(SpectrumViewTest, TotalsOpenOnTheABarAndSendBand100)
{
    SpectrumNode node(SpectrumNode::kTotals);
    SpectrumHintCounter other;
    // Added before the view opens, because the band is sent during opening and a later listener
    // would miss it.
    node.doc->AddView(&other);
    auto view = Open(*node.doc);
    CDisplayDoc& doc = view->GetDisplayDoc();
    ASSERT_EQ(doc.GetDataItems().size(), 2u);
    EXPECT_EQ(view->GetSpectrumModel().GetAxis().BarCount(), 34);
    EXPECT_EQ(view->GetGraph()->GetCursorIndex(), 32);
    // Band 100 stands for the broadband values, the bar marked "A", where the cursor starts. Bar
    // 17 is an ordinary one: 13 + 17 = 30.
    EXPECT_EQ(view->GetBandOfBar(32), 100);
    EXPECT_EQ(view->GetBandOfBar(17), 30);
    ASSERT_FALSE(other.hints.empty());
    EXPECT_EQ(other.hints.back(), std::make_pair(std::intptr_t(32), 100));
    EXPECT_TRUE(view->GetLegendBox(0)->isEnabled());
    EXPECT_TRUE(view->GetLegendBox(1)->isEnabled());
    EXPECT_FALSE(view->GetLegendBox(2)->isEnabled());
    // Band data: only the main cursor.
    int check = 0;
    EXPECT_TRUE(Enabled(*view, 33134, &check));
    EXPECT_EQ(check, 1);
    // The command ids are 33134 plus the cursor kind, so this runs over kinds 1 to 4.
    for (unsigned id = 33135; id <= 33138; ++id) {
        EXPECT_FALSE(Enabled(*view, id, &check)) << id;
        EXPECT_EQ(check, 0) << id;
    }
    // Nothing plays yet; the space bar is consumed.
    for (unsigned id : {33492u, 33493u, 33128u, 33129u})
        EXPECT_FALSE(Enabled(*view, id)) << id;
    EXPECT_TRUE(view->OnKeyDown(0x20, 1, 0));
    node.doc->RemoveView(&other);
}

TEST_F(SpectrumViewTest, CursorMovesSendBandsAndDrawNoBar)
{
    SpectrumNode node(SpectrumNode::kTotals);
    SpectrumHintCounter other;
    auto view = Open(*node.doc);
    view->repaint();
    // Joined after opening and the first paint, so the list starts with the first key step and not
    // with the band sent on opening.
    node.doc->AddView(&other);
    CGraphSpectrum* graph = view->GetSpectrumGraph();
    // Both counters are taken after a paint has filled the cache. If they stand still, the cursor
    // was drawn over the cached picture and no bar was drawn again.
    const std::int64_t renders = view->GetCacheRenders();
    const std::int64_t bars = graph->m_nBarsDrawn;
    // Left from "A": the gap bar, then band 43.
    view->OnKeyDown(CDisplayDoc::VK_LEFT, 1, 0);
    view->OnKeyUp(CDisplayDoc::VK_LEFT, 1, 0);
    view->OnKeyDown(CDisplayDoc::VK_LEFT, 1, 0);
    view->OnKeyUp(CDisplayDoc::VK_LEFT, 1, 0);
    view->repaint();
    ASSERT_GE(other.hints.size(), 2u);
    // The first step lands on bar 31, the gap, which has no band of its own and still answers 100;
    // the next lands on bar 30, which is band 13 + 30 = 43.
    EXPECT_EQ(other.hints[0], std::make_pair(std::intptr_t(32), 100));
    EXPECT_EQ(other.hints.back(), std::make_pair(std::intptr_t(32), 43));
    EXPECT_EQ(view->GetCacheRenders(), renders);
    EXPECT_EQ(graph->m_nBarsDrawn, bars);

    // A profile cursor moving over totals: nothing happens here.
    CHistoryView profile;
    // The unattached profile view serves only as the sender. Totals have no time slots, so a slot
    // sent by it must cost neither a render nor a bar.
    CRange slot(3, 3);
    view->OnUpdate(&profile, 32, &slot);
    view->repaint();
    EXPECT_EQ(view->GetCacheRenders(), renders);
    EXPECT_EQ(graph->m_nBarsDrawn, bars);
    node.doc->RemoveView(&other);
}

TEST_F(SpectrumViewTest, HistoriesFollowTheProfileCursorToNewSlotsOnly)
{
    SpectrumNode node(SpectrumNode::kHistory, 9);
    auto view = Open(*node.doc);
    CSpectrumModel& model = view->GetSpectrumModel();
    // With 9 slots the view opens on the middle one, 9 / 2 = 4, and its first value is 40 + 4 =
    // 44.
    EXPECT_EQ(model.m_nTimeSlot, 4);
    EXPECT_EQ(model.GetValues(0)[0], 44.0);
    view->repaint();
    const std::int64_t renders = view->GetCacheRenders();
    CHistoryView profile;
    // The slot already shown: the hint must not cause a render, or small cursor moves within one
    // slot would redraw the pane.
    CRange same(4, 4);
    view->OnUpdate(&profile, 32, &same);
    view->repaint();
    EXPECT_EQ(view->GetCacheRenders(), renders);
    CRange other(7, 7);
    view->OnUpdate(&profile, 32, &other);
    view->repaint();
    EXPECT_EQ(model.m_nTimeSlot, 7);
    EXPECT_EQ(model.GetValues(0)[0], 47.0);
    // Exactly one more render: the new slot is drawn once, and the repeated slot before it added
    // none.
    EXPECT_EQ(view->GetCacheRenders(), renders + 1);
    // Another spectrum view's band is no time slot.
    CSpectrumView spectrum;
    // Hint 32 carries a time slot when a profile sends it and a band when a spectrum view does.
    // The sender's type tells them apart; without that check, band 2 would be taken for slot 2.
    CRange band(2, 2);
    view->OnUpdate(&spectrum, 32, &band);
    EXPECT_EQ(model.m_nTimeSlot, 7);
}

// Histories of 9 and 3 slots: the middle slot of the first is chosen once; the shorter history shows
// nothing for it, a rebind keeps the slot, and the profile cursor on a slot both hold shows both.
TEST_F(SpectrumViewTest, ASlotAShorterHistoryLacksIsKeptThroughARebind)
{
    auto* data = new CInstrumentData(1);
    AddRegularTime(*data, kStart2024, 1.0, 9);
    // Both series use the same base rule, so at slot 1 both first values are 41, while slot 4
    // exists in the first series alone.
    for (const auto& [id, length] : {std::pair{15, 9}, std::pair{17, 3}}) {
        auto series = std::make_unique<CHistory<CSpectrum>>();
        for (std::int32_t t = 0; t < length; ++t)
            series->Add(MakeSpectrum(3, 1, 10, 40.0 + t));
        data->AddData(SpectrumDef(id, 3), CParamDesc::pkHistory, CParamDesc::pskSpectrum, std::move(series));
    }
    CProfileDoc doc(nullptr, nullptr, data, "Two histories");
    auto view = Open(doc);
    CSpectrumModel& model = view->GetSpectrumModel();
    EXPECT_EQ(model.m_nTimeSlot, 4);
    EXPECT_EQ(view->GetDisplayDoc().GetDataItems().size(), 1u);
    EXPECT_FALSE(view->GetLegendBox(1)->isEnabled()) << "the shorter history lacks slot 4";
    // The set-up hint makes the view bind again. The slot must come through as 4 and not be chosen
    // anew to suit the history with 3 slots.
    doc.UpdateAllViews(nullptr, CHistoryView::kHintSetup, nullptr);
    view->repaint();
    EXPECT_EQ(model.m_nTimeSlot, 4);
    EXPECT_EQ(model.GetValues(0)[0], 44.0);
    CHistoryView profile;
    CRange slot(1, 1);
    view->OnUpdate(&profile, 32, &slot);
    view->repaint();
    EXPECT_EQ(model.m_nTimeSlot, 1);
    EXPECT_EQ(view->GetDisplayDoc().GetDataItems().size(), 2u);
    EXPECT_EQ(model.GetValues(0)[0], 41.0);
    EXPECT_EQ(model.GetValues(1)[0], 41.0);
}

// FFT levels in Peak scaling stand 3.01 dB above RMS: the "Show All" range and a user range typed on
// the Axis page move with them on the level axis.
TEST_F(SpectrumViewTest, PeakScalingMovesTheShowAllAndUserRangesOnTheAxis)
{
    SpectrumNode node(SpectrumNode::kFFT);
    // The stored range is 20 and 120. The expected axis of 13.01 to 123.01 is 10 to 120 with 3.01
    // added at both ends, so its lower end lies 10 below the first total.
    AddTotal(*node.data, CParamDef(9), 20.0);
    AddTotal(*node.data, CParamDef(10), 120.0);
    node.doc->SetScaling(2, 0, 0, 2);
    auto view = Open(*node.doc);
    view->repaint();
    // The tolerance of 1e-9 pins the offset to the rounded 3.01; the unrounded 10 * log10(2),
    // about 3.0103, would fail here.
    ASSERT_NEAR(view->GetSpectrumModel().m_dLevelOffset, 3.01, 1e-9);
    EXPECT_NEAR(view->GetDisplayDoc().GetAxisMin(2), 13.01, 1e-9);
    EXPECT_NEAR(view->GetDisplayDoc().GetAxisMax(2), 123.01, 1e-9);
    double shownMin = 0.0;
    // Takes the place of the modal sheet: it edits the pages directly and returns true for OK. A
    // missing axis page returns false, which then fails the check on ShowProperties.
    CSpectrumView::s_runSheet = [&](platform::PropertySheet& sheet) {
        auto* axis = dynamic_cast<CSpecProperties*>(sheet.GetPage(0));
        if (!axis)
            return false;
        shownMin = axis->m_dShowAllMin;
        axis->m_nRangeMode = 2;
        axis->m_dUserMin = 10.0;
        axis->m_dUserMax = 90.0;
        return true;
    };
    EXPECT_TRUE(view->ShowProperties(0, 0));
    // The hook is static and the lambda before it refers to a local of this test, so the modal
    // version must be back before the test ends.
    CSpectrumView::s_runSheet = [](platform::PropertySheet& sheet) {
        return sheet.DoModal() == platform::IDOK;
    };
    view->repaint();
    EXPECT_NEAR(shownMin, 13.01, 1e-9);
    // A typed range is taken as read on the axis, with the offset already in it: 10 to 90 stays so
    // and does not become 13.01 to 93.01.
    EXPECT_NEAR(view->GetDisplayDoc().GetAxisMin(2), 10.0, 1e-9);
    EXPECT_NEAR(view->GetDisplayDoc().GetAxisMax(2), 90.0, 1e-9);
}

TEST_F(SpectrumViewTest, RecordsSurviveReopeningWithTheTimeSlot)
{
    SpectrumNode node(SpectrumNode::kHistory, 9);
    {
        // The inner scope closes the first view before the record is read, while the document,
        // which holds the record, lives on for the second view.
        auto view = Open(*node.doc);
        CRange slot(6, 6);
        CHistoryView profile;
        view->OnUpdate(&profile, 32, &slot);
        view->repaint();
        // Moves the cursor off its opening bar, so that the reopened view cannot match by merely
        // starting at the default.
        view->OnKeyDown(CDisplayDoc::VK_LEFT, 1, 0);
        view->OnKeyUp(CDisplayDoc::VK_LEFT, 1, 0);
    }
    // Only the spectrum view's own record.
    ASSERT_EQ(node.doc->GetViewSettings().size(), 1u);
    const CViewSettings& record = *node.doc->GetViewSettings()[0];
    EXPECT_EQ(record.m_strName, "CSpectrumView");
    // Value 1 of the record is the time slot and value 0 the cursor's bar. The unattached profile
    // view left no record, hence the count of one above.
    EXPECT_EQ(record.m_values[1], 6);
    const std::int32_t cursor = record.m_values[0];
    auto reopened = Open(*node.doc);
    EXPECT_EQ(reopened->GetSpectrumModel().m_nTimeSlot, 6);
    EXPECT_EQ(reopened->GetGraph()->GetCursorIndex(), cursor);
}

TEST_F(SpectrumViewTest, FFTCursorKindsAndTone)
{
    SpectrumNode plain(SpectrumNode::kFFT);
    auto view = Open(*plain.doc);
    // One bar per line: unlike the band spectra, the FFT display has no gap and no broadband bars
    // at its end.
    EXPECT_EQ(view->GetSpectrumModel().GetAxis().BarCount(), 429);
    EXPECT_TRUE(Enabled(*view, 33135));
    EXPECT_TRUE(Enabled(*view, 33137));
    EXPECT_FALSE(Enabled(*view, 33138)) << "no tone results";
    CDisplayDoc& doc = view->GetDisplayDoc();
    view->OnCmdMsg(33136, platform::CN_COMMAND, nullptr);
    view->repaint();
    // The range belongs to cursor kind 2 alone. Switching to kind 3 and back has to bring 100 to
    // 120 back, so each kind must keep its own range through the set-up that a switch causes.
    doc.SetIndexRange(0, 2, 100, 120);
    view->OnCmdMsg(33137, platform::CN_COMMAND, nullptr);
    view->repaint();
    int check = 0;
    EXPECT_TRUE(Enabled(*view, 33137, &check));
    EXPECT_EQ(check, 1);
    view->OnCmdMsg(33136, platform::CN_COMMAND, nullptr);
    view->repaint();
    std::int32_t a = 0, b = 0;
    doc.GetIndexRange(0, 2, a, b);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 120);
    EXPECT_EQ(doc.GetCursorMode(0), 2);

    SpectrumNode tone(SpectrumNode::kFFT, 9, true);
    auto toneView = Open(*tone.doc);
    EXPECT_TRUE(Enabled(*toneView, 33138));
    // A tone hint with a number switches the view to the tone cursor, kind 4, without a command
    // from the user.
    CNumber zero(0.0);
    toneView->OnUpdate(nullptr, CSpectrumView::kHintTone, &zero);
    EXPECT_EQ(toneView->GetSpectrumModel().m_cursors.m_nKind, 4);
}

TEST_F(SpectrumViewTest, NoSpectrumShowsTheEmptyDisplay)
{
    // A time axis and no spectrum at all: the view must open, paint and answer hints with nothing
    // bound, on a fixed level axis of 20 to 130.
    CInstrumentData* data = new CInstrumentData(1);
    AddRegularTime(*data, kStart2024, 1.0, 10);
    CProfileDoc doc(nullptr, nullptr, data, "Empty");
    auto view = Open(doc);
    EXPECT_TRUE(view->GetDisplayDoc().GetDataItems().empty());
    EXPECT_EQ(view->GetSpectrumGraph()->GetScreenTitle(), "No spectrum available");
    EXPECT_EQ(view->GetDisplayDoc().GetAxisMin(2), 20.0);
    EXPECT_EQ(view->GetDisplayDoc().GetAxisMax(2), 130.0);
    EXPECT_FALSE(Enabled(*view, 33061));
    view->repaint();
    // Asked for its band, it still answers: the broadband values.
    SpectrumHintCounter other;
    doc.AddView(&other);
    // Exactly one answer is expected. The counter joined after opening, so the band sent at that
    // time is not in its list.
    doc.UpdateAllViews(nullptr, CHistoryView::kHintSendBand, nullptr);
    EXPECT_EQ(std::count(other.hints.begin(), other.hints.end(), std::make_pair(std::intptr_t(32), 100)), 1);
    doc.RemoveView(&other);
}

TEST_F(SpectrumViewTest, AxisPageModesSpinsAndRangeCheck)
{
    platform::PropertySheet sheet("Spectrum");
    // The page is tested on its own sheet without a view. The three ranges get different values,
    // so the text in an edit shows which range the mode picked.
    CSpecProperties page;
    page.m_dShowAllMin = 0.0;
    page.m_dShowAllMax = 130.0;
    page.m_dAutoMin = 38.0;
    page.m_dAutoMax = 76.0;
    page.m_dUserMin = 318.0;
    page.m_dUserMax = -318.0;
    // Mode 1 shows the automatic range, 38 to 76, and locks the edits; mode 2, used further down,
    // is the user's range.
    page.m_nRangeMode = 1;
    sheet.AddPage(&page);
    sheet.SetActivePage(0);
    auto* minEdit = qobject_cast<QLineEdit*>(page.GetDlgItem(1076));
    ASSERT_TRUE(minEdit);
    EXPECT_EQ(minEdit->text(), "38.0");
    EXPECT_FALSE(minEdit->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(1153)->isVisibleTo(&page)) << "the dose line stays hidden";
    // User defined: the user values, edits enabled; spins stop at their ends.
    page.SetDlgItemText(1076, "38.0");
    // The test calls the page's handler itself after checking the button. The "38.0" left in the
    // edit must give way to the user value, not be taken over as one.
    qobject_cast<QAbstractButton*>(page.GetDlgItem(1177))->setChecked(true);
    page.OnRangeMode();
    EXPECT_TRUE(minEdit->isEnabled());
    EXPECT_EQ(minEdit->text(), "318.0");
    // Two steps up from 318 would make 320, but the value stops at 319; the maximum likewise stops
    // at -319. The spins do not compare the two ends, so the minimum may stand above the maximum
    // until the page is left.
    page.OnSpin(1672, 1);
    page.OnSpin(1672, 1);
    EXPECT_EQ(page.m_dUserMin, 319.0);
    page.OnSpin(1673, -1);
    page.OnSpin(1673, -1);
    EXPECT_EQ(page.m_dUserMax, -319.0);
    // 40 / 40: message 253 with "Range:", and the page stays.
    page.SetDlgItemText(1076, "40");
    page.SetDlgItemText(1078, "40");
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // The answer has to be queued before the page is asked to close, because the message comes up
    // inside OnKillActive.
    prompts.AnswerMessage(platform::IDOK);
    // Equal ends are refused too: 40 to 40 keeps the page active, and 40 to 41 is accepted and
    // stored in the user range.
    EXPECT_FALSE(page.OnKillActive());
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Range: Max must be greater than Min");
    page.SetDlgItemText(1078, "41");
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(page.m_dUserMax, 41.0);
    // In dB the engineering statics stay empty.
    EXPECT_EQ(page.GetDlgItemText(1522).toStdString(), "");
}

TEST_F(SpectrumViewTest, PropertiesTakeTheAxisAndLegendPages)
{
    SpectrumNode node(SpectrumNode::kTotals);
    auto view = Open(*node.doc);
    int pages = 0, flags = 0;
    std::size_t chosen = 0;
    CSpectrumView::s_runSheet = [&](platform::PropertySheet& sheet) {
        pages = sheet.GetPageCount();
        auto* axis = dynamic_cast<CSpecProperties*>(sheet.GetPage(0));
        auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(1));
        // Checks the page order as well: if either page has another type, the hook answers as a
        // cancel and the expectation of OK fails.
        if (!axis || !legend)
            return false;
        flags = legend->m_nFlags;
        chosen = legend->m_chosen.size();
        axis->m_nRangeMode = 2;
        axis->m_dUserMin = 10.0;
        axis->m_dUserMax = 90.0;
        axis->m_bGrid = 0;
        // Cutting the list frees the second slot, which then holds the empty definition. The
        // spectrum leaves the display altogether, unlike one switched off by its legend box.
        legend->m_chosen.resize(1); // only the first spectrum stays
        return true;
    };
    EXPECT_TRUE(view->ShowProperties(0, 0)) << "ended with OK";
    CSpectrumView::s_runSheet = [](platform::PropertySheet& sheet) {
        return sheet.DoModal() == platform::IDOK;
    };
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(flags, 16 | 8);
    EXPECT_EQ(chosen, 2u);
    view->repaint(); // the rebind
    EXPECT_EQ(view->GetSpectrumModel().m_nYMode, 2);
    EXPECT_EQ(view->GetDisplayDoc().GetAxisMin(2), 10.0);
    EXPECT_EQ(view->GetDisplayDoc().GetAxisMax(2), 90.0);
    EXPECT_EQ(view->GetDisplayDoc().GetGridLines(), 0);
    EXPECT_EQ(view->GetDisplayDoc().GetDataItems().size(), 1u);
    EXPECT_EQ(view->GetSpectrumModel().m_slots[1].def, NoneParamDef());

    // FFT data: the "Scaling" and "Cursors" pages too.
    SpectrumNode fft(SpectrumNode::kFFT);
    // This second view needs FFT data because band data offers just the first two pages, as
    // counted above.
    auto lines = Open(*fft.doc);
    CSpectrumView::s_runSheet = [&](platform::PropertySheet& sheet) {
        pages = sheet.GetPageCount();
        // The hook ends with false in every case, which stands for Cancel, and ShowProperties
        // passes that on to its caller.
        return dynamic_cast<CScalingProperties*>(sheet.GetPage(2)) &&
               dynamic_cast<CCursorProperties*>(sheet.GetPage(3)) && false;
    };
    EXPECT_FALSE(lines->ShowProperties(0, 0)) << "cancelled";
    CSpectrumView::s_runSheet = [](platform::PropertySheet& sheet) {
        return sheet.DoModal() == platform::IDOK;
    };
    EXPECT_EQ(pages, 4);
}

// A spectrum switched off with its legend box stays off when the view binds its data again.
TEST_F(SpectrumViewTest, ASpectrumSwitchedOffInTheLegendStaysOffThroughARebind)
{
    SpectrumNode node(SpectrumNode::kTotals);
    auto view = Open(*node.doc);
    QCheckBox* box = view->GetLegendBox(1);
    ASSERT_TRUE(box->isEnabled());
    ASSERT_TRUE(box->isChecked());
    // The click goes near the left edge, on the check mark itself: a check box reacts only over
    // its mark and label, so the middle of a wide box could miss.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_FALSE(box->isChecked());
    // A marker restriction set from elsewhere binds the spectra again.
    node.doc->UpdateAllViews(nullptr, CSpectrumView::kHintRestriction, nullptr);
    view->repaint();
    EXPECT_FALSE(box->isChecked());
    const auto& sets = view->GetDisplayDoc().GetDataItems();
    // Both data sets are still bound; switching off clears the shown flag and leaves the set in
    // the list. The flag has to be carried over when the rebind makes the sets anew.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(dynamic_cast<CDataSet*>(sets.back())->m_bShown, 0);
    EXPECT_EQ(dynamic_cast<CDataSet*>(sets.front())->m_bShown, 1);
}

// "Use as Reference in" takes the frequency weighting of the first spectrum shown, not of one the
// user switched off in the legend.
TEST_F(SpectrumViewTest, TheReferenceTakesTheWeightingOfTheFirstSpectrumShown)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    auto project = std::make_unique<CMainDoc>();
    // The unique_ptr owns the project, so the document must not delete itself on closing.
    project->m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = project.get();
    SetOpenAttachedFileList(project.get());
    ASSERT_TRUE(project->OnNewDocument());
    auto* collection =
        new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(), "Site", 307, 307);
    auto* doc = new CProfileDoc(1, collection, "Lines", 136, 136);
    CInstrumentData& data = *doc->GetInstrumentData();
    AddRegularTime(data, kStart2024, 1.0, 10);
    AddTotal(data, CParamDef(84), 1.0);
    AddTotal(data, CParamDef(85), 0.0);
    // The two spectra differ in weighting, 1 for parameter 15 and 2 for 17, so the number handed
    // on tells which spectrum it came from.
    for (std::int32_t id : {15, 17})
        data.AddData(CParamDef(id, id == 15 ? 1 : 2, 3, 5, -100), CParamDesc::pkTotal,
                     CParamDesc::pskSpectrum, std::make_unique<CSpectrum>(MakeSpectrum(5, 0, 429, 30.0)));

    // Static, so that the hook below can write to it without a capture. It stays -1 if the command
    // never reaches the hook, which fails the final check too.
    static std::int32_t weighting = -1;
    const auto savedInsert = CInstrumentDoc::s_insertReference;
    CInstrumentDoc::s_insertReference = [](CInstrumentDoc&, CInstrumentDoc*, const CRange*,
                                           const CMarkerList*, std::int32_t w, bool) { weighting = w; };
    const auto savedMenu = CHistoryView::s_runMenu;
    // The spectrum view runs its context menu through the profile view's hook. This one picks the
    // first entry of the submenu by its command id, and answers 0, no command, if the submenu is
    // missing or empty.
    CHistoryView::s_runMenu = [](QMenu& menu, QPoint) -> unsigned {
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == "Use as Reference in" && !a->menu()->actions().isEmpty())
                return a->menu()->actions().front()->data().toUInt();
        return 0u;
    };
    {
        auto view = Open(*doc);
        QCheckBox* first = view->GetLegendBox(0);
        ASSERT_TRUE(first->isChecked());
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(6, first->height() / 2));
        ASSERT_FALSE(first->isChecked());
        // The margins keep the point inside the plot: in a 900 by 500 view it lies at about (459,
        // 234).
        QTest::mouseClick(view.get(), Qt::RightButton, {}, view->rect().adjusted(80, 60, -60, -90).center());
    }
    // The inner scope has closed the view by now. The hooks and the application's plain pointer to
    // the project must be put back before the project is destroyed at the end of the test.
    CHistoryView::s_runMenu = savedMenu;
    CInstrumentDoc::s_insertReference = savedInsert;
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
    EXPECT_EQ(weighting, 2);
}

// A move of the spectrum cursor marks the measurement modified, also where the cursor settings are
// not saved.
TEST_F(SpectrumViewTest, ACursorMoveMarksTheMeasurementModified)
{
    // Written before the view opens. It does not reach later tests, since the fixture clears
    // "General".
    GetMainApp().WriteProfileInt("General", "SaveCursorSettings", 0, false, true);
    SpectrumNode node(SpectrumNode::kTotals);
    auto view = Open(*node.doc);
    // Cleared after opening, so the flag found at the end comes from the key press and not from
    // the set-up of the view.
    node.doc->SetModifiedFlag(false);
    const std::int32_t before = view->GetGraph()->GetCursorIndex();
    QTest::keyClick(view.get(), Qt::Key_Left);
    ASSERT_NE(view->GetGraph()->GetCursorIndex(), before);
    EXPECT_TRUE(node.doc->IsModified());
}

// A set-up asked for bars 2..10 makes them the whole range: Unzoom goes back to them, not to all bars.
TEST_F(SpectrumViewTest, ASetUpForSomeBarsMakesThemTheWholeRange)
{
    SpectrumNode node(SpectrumNode::kTotals);
    auto view = Open(*node.doc);
    // 34 bars, counted from 0, make 33 the last one.
    ASSERT_EQ(view->GetSpectrumModel().m_nFullLast, 33);
    view->SetupGraph(2, 10);
    EXPECT_EQ(view->GetSpectrumModel().m_nFullFirst, 2);
    EXPECT_EQ(view->GetSpectrumModel().m_nFullLast, 10);
    // Without the new full range kept in the model, this command would show bars 0 to 33 again.
    view->OnCmdMsg(32882, platform::CN_COMMAND, nullptr); // Unzoom
    std::int32_t first = -1, last = -1;
    ASSERT_TRUE(view->GetGraph()->GetVisibleRange(first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 10);
}

// The spectrum cursor on band 30 shows band 30's distribution in the statistics pane; back on "A" the
// broadband one.
TEST_F(SpectrumViewTest, StatisticsPaneFollowsTheSpectrumCursor)
{
    SpectrumNode node(SpectrumNode::kTotals);
    std::vector<std::uint32_t> wide(160, 10), narrow(30, 10);
    // The counts add up to the total given: 160 classes of 10 make 1600, and 30 of 10 make 300.
    // The distributions start at 20 and 40 dB, so the lower end of the level axis reveals which
    // one is shown.
    node.data->AddTotalStatistic(CParamDef(22, 2, 3),
                                 std::make_unique<CStatistic>(0, 0, 1600, 20.0, 1.0, wide, 5));
    node.data->AddTotalStatistic(CParamDef(22, 2, 3, 4, 30),
                                 std::make_unique<CStatistic>(0, 0, 300, 40.0, 1.0, narrow, 10));
    auto statistics = std::make_unique<CStatisticsView>();
    statistics->resize(600, 400);
    statistics->AttachDocument(node.doc);
    statistics->OnInitialUpdate();
    // Opened after the statistics pane is attached, so that pane also hears the band sent on
    // opening.
    auto view = Open(*node.doc);
    statistics->show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(statistics->GetDisplayDoc().GetAxisMin(3), 20.0) << "broadband on \"A\"";
    for (int i = 0; i < 15; ++i) { // "A" (bar 32) to band 30 (bar 17)
        view->OnKeyDown(CDisplayDoc::VK_LEFT, 1, 0);
        view->OnKeyUp(CDisplayDoc::VK_LEFT, 1, 0);
    }
    // 32 - 15 = 17, with the gap bar counted as one of the steps. The check comes first because a
    // wrong bar would make the axis check below misleading.
    ASSERT_EQ(view->GetGraph()->GetCursorIndex(), 17);
    statistics->repaint();
    EXPECT_DOUBLE_EQ(statistics->GetDisplayDoc().GetAxisMin(3), 40.0) << "band 30's distribution";
    for (int i = 0; i < 15; ++i) {
        view->OnKeyDown(CDisplayDoc::VK_RIGHT, 1, 0);
        view->OnKeyUp(CDisplayDoc::VK_RIGHT, 1, 0);
    }
    statistics->repaint();
    EXPECT_DOUBLE_EQ(statistics->GetDisplayDoc().GetAxisMin(3), 20.0);
    view.reset();
    statistics.reset();
}

TEST_F(SpectrumViewTest, Screenshots)
{
    // Pictures for looking at, not a check: without the variable the test is skipped.
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    std::filesystem::create_directories(folder);
    auto grab = [&](CSpectrumView& view, const char* name) {
        view.repaint();
        QApplication::processEvents();
        view.grab().save(QString::fromLocal8Bit(folder) + "/" + name);
    };
    SpectrumNode totals(SpectrumNode::kTotals);
    auto bands = Open(*totals.doc, 1000, 500);
    grab(*bands, "spectrum-bands.png");
    SpectrumNode fft(SpectrumNode::kFFT, 9, true);
    auto lines = Open(*fft.doc, 1000, 500);
    lines->OnCmdMsg(33137, platform::CN_COMMAND, nullptr);
    lines->GetDisplayDoc().SetIndexRange(0, 3, 21, 21);
    lines->GetSpectrumModel().m_cursors.m_ranges[3] = {21, 21};
    lines->OnCmdMsg(33137, platform::CN_COMMAND, nullptr);
    grab(*lines, "spectrum-fft-harmonics.png");
    // The whole sheet of the FFT view, on its "Axis" and "Legend" pages.
    CSpectrumView::s_runSheet = [&](platform::PropertySheet& sheet) {
        sheet.show();
        // Page 3 is the "Cursors" page; page 2, "Scaling", is left out. The number in the file
        // name is the page index.
        for (int page : {0, 1, 3}) {
            sheet.SetActivePage(page);
            QApplication::processEvents();
            sheet.grab().save(QString::fromLocal8Bit(folder) +
                              QString("/spectrum-sheet-page%1.png").arg(page));
        }
        return false;
    };
    lines->ShowProperties(0, 0);
    CSpectrumView::s_runSheet = [](platform::PropertySheet& sheet) {
        return sheet.DoModal() == platform::IDOK;
    };
}

} // namespace

// Although outside the unnamed namespace, this and the tests below still see the fixture and the
// helpers, because its names and its using-directive reach the rest of the file.
TEST_F(SpectrumViewTest, TheCursorIsTheCrossOverThePlotOnly)
{
    SpectrumNode node(SpectrumNode::kTotals);
    auto view = Open(*node.doc);
    ExpectTheCrossOnlyOverThePlot(*view);
}

TEST_F(SpectrumViewTest, ADoubleClickForThePropertiesLeavesNoDragBehind)
{
    SpectrumNode node(SpectrumNode::kTotals);
    auto view = Open(*node.doc);
    ExpectNoDragAfterPropertiesByDoubleClick(*view);
}

// The check itself is in a helper that takes the view; this test supplies one opened on band
// totals.
TEST_F(SpectrumViewTest, AModalWindowEndsADrag)
{
    SpectrumNode node(SpectrumNode::kTotals);
    auto view = Open(*node.doc);
    ExpectAModalWindowEndsADrag(*view);
}

// With the tone cursor a click moves the main cursor to the line under the mouse, as a plain cursor
// does; Shift or Ctrl held leaves it where it was.
TEST_F(SpectrumViewTest, ToneCursorClicksWithShiftOrCtrlLeaveTheCursor)
{
    // The node needs the tone result, or the view would not offer command 33138.
    SpectrumNode node(SpectrumNode::kFFT, 9, true);
    auto view = Open(*node.doc);
    ASSERT_TRUE(testenv::WaitForWindowExposed(view.get()));
    view->OnCmdMsg(33138, platform::CN_COMMAND, nullptr);
    view->repaint();
    CDisplayDoc& doc = view->GetDisplayDoc();
    ASSERT_EQ(doc.GetCursorMode(0), 4);
    const platform::Rect r = view->GetGraphRect();
    const QPoint plot((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(view->GetGraph()->HitTest(plot.x(), plot.y(), r), CGraph::regionPlot);
    const struct {
        Qt::KeyboardModifiers mods;
        bool moves;
    } cases[] = {{Qt::ControlModifier, false},
                 {Qt::ShiftModifier, false},
                 {Qt::ControlModifier | Qt::ShiftModifier, false},
                 {Qt::NoModifier, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mods.toInt());
        // Puts the main cursor back before each click, so the cases do not depend on their order
        // and a move in one cannot hide in the next.
        doc.SetIndexRange(0, 0, 5, 5);
        QTest::mouseClick(view.get(), Qt::LeftButton, c.mods, plot);
        std::int32_t first = 0, last = 0;
        doc.GetIndexRange(0, 0, first, last);
        // The main cursor marks a single line, so both ends of its range must stay equal whether
        // or not it moved.
        EXPECT_EQ(first, last);
        if (c.moves)
            EXPECT_GT(first, 100) << "the cursor goes to the line under the mouse";
        else
            EXPECT_EQ(first, 5);
    }
}
