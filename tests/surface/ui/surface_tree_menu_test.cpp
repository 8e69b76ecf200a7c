// The project tree's context menu of a surface node as the user meets it: while the pointer rests on
// an entry, the status bar shows the entry's prompt, as for the main menu's entries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <string>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/splash_wnd.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "project/view_collection.h"
#include "surface/surface_doc.h"
#include "tests/surface/surface_job_fixture.h"
#include "tests/support/wait_for.h"

using namespace surfacetest;

// Opens the context menu of a wall's tree node with a real right click, moves the pointer to one
// entry and compares the status bar with that entry's prompt. This is done for a wall that is
// included and then for the same wall excluded. A timer started before the click does the work
// inside the menu, and the test then waits until the timer's handler reports that it is done.
// After each menu the status bar must return to the text it had at the start.
TEST(SurfaceTreeMenu, TheEntryUnderThePointerShowsItsPromptInTheStatusBar)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    CMainApp app;
    app.WriteProfileString("General", nullptr, nullptr, false, true);
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    if (CSplashWnd* splash = CSplashWnd::Current())
        delete splash;
    CMainFrame& main = *app.GetMainFrame();
    main.resize(1000, 720);
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Building", 307, 307);
    auto* doc = new CSurfaceDoc(22, site, "Job", 783, 783);
    WallJob job;
    doc->GetInstrumentData()->AddData(CParamDef(41, 0, 0, 2, -327), CParamDesc::pkTotal,
                                      CParamDesc::pskDirectionNumber, std::move(job.top));
    auto* wall = new CSubSurfaceDoc(doc, job.wall, doc, "Wall");
    // Parents are expanded from the outside in, so that the wall's own node has a label that can
    // be clicked.
    for (CTreeItem* node : std::initializer_list<CTreeItem*>{bucket, site, doc})
        node->Expand(platform::TVE_EXPAND);
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(testenv::WaitForWindowActive(&main));
    auto& tree = *static_cast<CTreeCtrlWnd*>(main.GetTreeBar()->GetTreeCtrl());
    QLabel* pane = main.GetMessagePane();
    ASSERT_NE(pane, nullptr);
    const QString ready = pane->text();

    struct Case {
        bool excluded;
        QString entry, prompt;
    };
    // The order matters: the second case sets the status bit on the shared wall and nothing clears
    // it again.
    for (const Case& c : {Case{false, "&Exclude Surface", "Exclude surface."},
                          Case{true, "&Include Surface", "Include surface."}}) {
        SCOPED_TRACE(c.entry.toStdString());
        if (c.excluded)
            job.wall->m_nStatus |= 0x80;
        QString shown, afterwards;
        bool done = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // Stopped first, because the wait below handles events and would otherwise enter this
            // handler again.
            timer.stop();
            // When the entry is missing, shown stays empty and the comparison fails, but the menu
            // is still closed.
            QAction* target = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == c.entry)
                    target = a;
            if (target) {
                // The pointer comes in from the menu's corner and rests on the entry.
                const QPoint to = menu->actionGeometry(target).center();
                // Nine moves lead from the corner to the entry. For an entry centred at (84, 44),
                // step 4 is at (44, 24).
                for (int step = 0; step <= 8; ++step)
                    QTest::mouseMove(menu, QPoint(4, 4) + (to - QPoint(4, 4)) * step / 8);
                (void)QTest::qWaitFor([&] { return pane->text() == c.prompt; });
                // Read before Escape, since closing the menu brings the former text back.
                shown = pane->text();
            }
            QTest::keyClick(menu, Qt::Key_Escape);
            done = true;
        });
        // Started before the click, so the handler can still run if the click does not return
        // until the menu closes.
        timer.start(20);
        const QPoint label = tree.LabelRect(tree.ItemOf(wall->GetItemHandle())).center();
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, label);
        ASSERT_TRUE(testenv::WaitFor([&] { return done; })) << "the context menu did not open";
        EXPECT_EQ(shown.toStdString(), c.prompt.toStdString());
        EXPECT_TRUE(testenv::WaitFor([&] { return pane->text() == ready; }))
            << "after the menu closed: " << pane->text().toStdString();
    }
    for (int i = 0; i < 3; ++i)
        prompts.AnswerMessage(platform::IDNO);
    main.close();
    app.ExitInstance();
}
