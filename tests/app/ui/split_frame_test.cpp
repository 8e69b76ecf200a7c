// The measurement split frames in windows: the panes each kind of measurement gets, the pane commands,
// the minimum height, and the proportions the frame leaves in its document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/main_app.h"
#include "views/ui/base_split_frame.h"
#include "platform/command_target.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/split_position.h"
#include "views/ui/split_frames.h"
#include "views/ui/history_view.h"
#include "views/ui/measurement_views.h"

namespace {

CInstrumentDoc* NewDoc(bool statistics, bool spectrum)
{
    auto* data = new CInstrumentData(1);
    if (statistics)
        data->AddParam(CParamDef(15, -1.0, 1, 1, 2, -327), CParamDesc::pkTotal, CParamDesc::pskStatistic);
    if (spectrum)
        data->AddParam(CParamDef(15, 1, 1, 3, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
    return new CInstrumentDoc(nullptr, nullptr, data, "M1");
}

template <class View> bool Is(QWidget* w)
{
    return dynamic_cast<View*>(w) != nullptr;
}

bool Enabled(CBaseSplitFrame& frame, unsigned id, int* check = nullptr)
{
    platform::CmdUI ui(id);
    frame.OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui);
    if (check)
        *check = ui.m_nCheck;
    return ui.m_bEnabled;
}

} // namespace

TEST(SplitFrame, PanesOfAProfileMeasurementAndItsCommands)
{
    CMainApp app;
    std::unique_ptr<CInstrumentDoc> doc(NewDoc(true, true));
    CProfileSplitFrame frame;
    frame.resize(600, 400);
    platform::CreateContext context;
    context.m_pCurrentDoc = doc.get();
    context.m_pNewViewClass = [](QWidget* p) -> platform::View* { return new CHistoryView(p); };
    ASSERT_TRUE(frame.LoadFrame(context));
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.m_pSplitter->GetRowHeight(0), 160) << "40 % of the height with a bottom row";
    EXPECT_EQ(frame.m_pLayout->m_nSecondHeight, 96) << "40 % of the rest";
    // The text pane gives what it does not need to the statistics pane's percentile list.
    EXPECT_LE(frame.m_pSplitter->GetRowHeight(1), 96);
    EXPECT_GT(frame.m_pSplitter->GetRowHeight(2), 400 - 160 - 96);
    EXPECT_EQ(frame.m_pInner->GetPane(0, 0)->width(), 291) << "half the width less 9";
    ASSERT_NE(frame.m_pSplitter, nullptr);
    ASSERT_EQ(frame.m_pSplitter->GetRowCount(), 3);
    EXPECT_TRUE(Is<CHistoryView>(frame.m_pSplitter->GetPane(0, 0)));
    EXPECT_TRUE(Is<CProfileTextView>(frame.m_pSplitter->GetPane(1, 0)));
    ASSERT_NE(frame.m_pInner, nullptr);
    EXPECT_TRUE(Is<CSpectrumView>(frame.m_pInner->GetPane(0, 0)));
    EXPECT_TRUE(Is<CStatisticsView>(frame.m_pInner->GetPane(0, 1)));
    EXPECT_EQ(frame.m_pLayout->m_nProfileHeight, 160);
    EXPECT_EQ(frame.minimumHeight(), 127);
    if (const char* shots = std::getenv("PHONARA_SHOTS"))
        frame.grab().save(QString("%1/profile-frame.png").arg(shots));

    int check = 0;
    EXPECT_TRUE(Enabled(frame, CBaseSplitFrame::ID_VIEW_PROFILE, &check));
    EXPECT_EQ(check, 1);
    EXPECT_FALSE(Enabled(frame, CBaseSplitFrame::ID_VIEW_TONE)) << "no tone data";
    // Hide all but the statistics pane: its command is then disabled.
    for (unsigned id :
         {CBaseSplitFrame::ID_VIEW_PROFILE, CBaseSplitFrame::ID_VIEW_TEXT, CBaseSplitFrame::ID_VIEW_SPECTRUM})
        EXPECT_TRUE(frame.OnCmdMsg(id, platform::CN_COMMAND, nullptr));
    EXPECT_FALSE(Enabled(frame, CBaseSplitFrame::ID_VIEW_STATISTICS, &check));
    EXPECT_EQ(check, 1);
    EXPECT_EQ(frame.m_pSplitter->GetRowHeight(0), 0);

    CSplitPosition position;
    frame.GetSplitPosition(position);
    EXPECT_EQ(position.m_bUnset, 0);
    EXPECT_EQ(position.m_paneFlags[0], 0);
    EXPECT_EQ(position.m_paneFlags[2], 1);
    EXPECT_DOUBLE_EQ(position.m_topFraction, 160.0 / frame.height());
}

TEST(SplitFrame, TotalWithoutSpectrumOrStatisticsHasOneView)
{
    CMainApp app;
    std::unique_ptr<CInstrumentDoc> doc(NewDoc(false, false));
    CTotalSplitFrame frame;
    frame.resize(300, 200);
    platform::CreateContext context;
    context.m_pCurrentDoc = doc.get();
    context.m_pNewViewClass = [](QWidget* p) -> platform::View* { return new CProfileTextView(p); };
    ASSERT_TRUE(frame.LoadFrame(context));
    EXPECT_EQ(frame.m_pSplitter, nullptr);
    EXPECT_TRUE(Is<CProfileTextView>(frame.widget()));
}

// In the main window's area a frame has a title bar: the proportions it keeps in its measurement are
// shares of its client area below it. They are written so and given back so, and the sizes the frame
// remembers follow the client area when it is resized.
TEST(SplitFrame, TheKeptProportionsAreSharesOfTheClientArea)
{
    CMainApp app;
    std::unique_ptr<CInstrumentDoc> doc(NewDoc(false, false));
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    auto open = [&] {
        auto* frame = new CProfileSplitFrame;
        area.addSubWindow(frame);
        frame->resize(600, 400);
        platform::CreateContext context;
        context.m_pCurrentDoc = doc.get();
        context.m_pNewViewClass = [](QWidget* p) -> platform::View* { return new CHistoryView(p); };
        EXPECT_TRUE(frame->LoadFrame(context));
        frame->ActivateFrame();
        QApplication::processEvents();
        return std::unique_ptr<CProfileSplitFrame>(frame);
    };
    auto frame = open();
    const int client = frame->widget()->height();
    ASSERT_LT(client, frame->height()) << "the frame has a title bar";
    ASSERT_EQ(frame->m_pSplitter->GetRowHeight(0), 240) << "60 % of the height it was made with";
    CSplitPosition position;
    frame->GetSplitPosition(position);
    EXPECT_DOUBLE_EQ(position.m_topFraction, 240.0 / client);
    EXPECT_DOUBLE_EQ(position.m_secondFraction, double(frame->m_pSplitter->GetRowHeight(1)) / client);

    frame->resize(600, 500);
    QApplication::processEvents();
    const int larger = frame->widget()->height();
    // The height the profile row is given again when shown follows the client area too.
    EXPECT_EQ(frame->m_pLayout->m_nProfileHeight, std::lround(240.0 * larger / client));
    frame.reset();

    CSplitPosition& saved = doc->GetSplitPosition();
    saved.m_bUnset = 0;
    saved.m_topFraction = 0.5;
    saved.m_secondFraction = 0.25;
    saved.m_sideFraction = 0.5;
    for (auto& shown : saved.m_paneFlags)
        shown = 1;
    frame = open();
    EXPECT_EQ(frame->m_pSplitter->GetRowHeight(0), std::lround(0.5 * frame->widget()->height()));
}

// A kept position that cannot be used (a fraction that is no number, negative or above 1) gives the
// frame the defaults of the size it is made with, as a frame without a kept position gets them: 40 % of
// 453 pixels for the profile and 40 % of the rest for the text, not shares of the client area.
TEST(SplitFrame, AKeptPositionThatCannotBeUsedGivesTheDefaultsOfTheFramesSize)
{
    CMainApp app;
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    struct Case {
        const char* name;
        bool set;
        double top, second, side;
    } cases[] = {
        {"nothing kept", false, 0.5, 0.25, 0.5},
        {"no number", true, std::nan(""), 0.25, 0.5},
        {"negative", true, 0.5, -0.25, 0.5},
        {"above 1", true, 0.5, 0.25, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CInstrumentDoc> doc(NewDoc(true, true));
        CSplitPosition& saved = doc->GetSplitPosition();
        saved.m_bUnset = c.set ? 0 : 1;
        saved.m_topFraction = c.top;
        saved.m_secondFraction = c.second;
        saved.m_sideFraction = c.side;
        for (auto& shown : saved.m_paneFlags)
            shown = 1;
        auto* frame = new CProfileSplitFrame;
        area.addSubWindow(frame);
        frame->resize(600, 453);
        platform::CreateContext context;
        context.m_pCurrentDoc = doc.get();
        context.m_pNewViewClass = [](QWidget* p) -> platform::View* { return new CHistoryView(p); };
        ASSERT_TRUE(frame->LoadFrame(context));
        frame->ActivateFrame();
        QApplication::processEvents();
        ASSERT_LT(frame->widget()->height(), frame->height()) << "the frame has a title bar";
        EXPECT_EQ(frame->m_pLayout->m_nProfileHeight, 181);
        EXPECT_EQ(frame->m_pLayout->m_nSecondHeight, 108);
        EXPECT_EQ(frame->m_pSplitter->GetRowHeight(0), 181);
        if (const char* shots = std::getenv("PHONARA_SHOTS"))
            frame->grab().save(QString("%1/split-frame-%2.png").arg(shots).arg(&c - cases));
        delete frame;
    }
}
