/*
 * Creates the shell's real dialogs and controls and reads back their texts, geometry and state.
 * Key and mouse input goes to the widgets as Qt events and commands go in as window messages, so
 * nothing waits for a person. Widgets are shown and processEvents is run before sizes or pixels
 * are measured, because Qt does its layout and activation from the event loop. The tick source,
 * the locale record and the system colours are shared by the whole process, so a test that
 * replaces one puts it back at its end. ReadLocaleSettings follows both the pin and the unpin of a
 * record, so that the application's settings match it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include "app/locale_settings.h"
#include "app/ui/about_dlg.h"
#include "app/ui/boxed_list.h"
#include "platform/qt/color_combo.h"
#include "platform/qt/filter_edits.h"
#include "app/ui/main_app_commands.h"
#include "app/ui/progress_dialog.h"
#include "app/ui/zr_progress_ctrl.h"
#include "platform/qt/zr_property_page.h"
#include "platform/gdi.h"
#include "platform/locale_record.h"
#include "platform/qt/resources.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/sys_colors.h"

TEST(AboutBox, ShowsTitleAndVersion)
{
    CAboutDlg about;
    about.m_strText = AboutText("0.1.0");
    ASSERT_TRUE(about.Create());
    EXPECT_EQ(about.GetDlgItemText(1181), "Phonara Type 3790\nVersion 0.1.0");
    EXPECT_EQ(about.windowTitle(), "About Phonara");
    EXPECT_EQ(AboutText(""), "Phonara Type 3790\nVersion ");
}

TEST(ProgressDialog, BarEveryTimeEstimateAtMostOnceASecond)
{
    // The dialog reads this variable through the tick source, so the test moves time on by adding
    // milliseconds instead of waiting.
    std::uint32_t now = 1000;
    CProgressDialog::SetTickSource([&] { return now; });
    platform::LocaleRecord record;
    record.timeSeparator = ":";
    platform::PinLocaleRecord(record);
    ReadLocaleSettings();
    {
        CProgressDialog progress;
        ASSERT_NE(progress.Bar(), nullptr);
        EXPECT_EQ(progress.Bar()->maximum(), 10000);
        progress.SetRange(0, 1000);
        // The bar has a fixed scale of 10000, so 100 of 1000 shows as 1000. The answer of SetPos
        // is the position of the last estimate, not of the last call: this 100 comes within the
        // first second and is not kept, which is why the next two calls still answer 0.
        EXPECT_EQ(progress.SetPos(100), 0);
        EXPECT_EQ(progress.Bar()->value(), 1000);
        EXPECT_TRUE(progress.GetDlgItemText(1386).isEmpty()) << "less than a second";

        now += 1000;
        EXPECT_EQ(progress.SetPos(0), 0) << "an unchanged position leaves the estimate";
        EXPECT_TRUE(progress.GetDlgItemText(1386).isEmpty());
        // One second after the start the position has gone from 0 to 200, a rate of 200 per
        // second. The remaining 800 then take 800 / 200 = 4 seconds.
        EXPECT_EQ(progress.SetPos(200, 0), 0);
        EXPECT_DOUBLE_EQ(progress.m_dRate, 200.0);
        EXPECT_EQ(progress.GetDlgItemText(1386), "Estimated time left: 0:00:04");
        EXPECT_TRUE(progress.GetDlgItemText(1764).isEmpty()) << "no re-transmissions: no text";

        now += 2000; // 100 more in two seconds: 50 per second, smoothed with the old rate
        EXPECT_EQ(progress.SetPos(300, 3), 200);
        // The old rate weighs five times the new one: (50 + 1000) / 6 = 175 per second. One slow
        // step therefore moves the estimate only a little.
        EXPECT_DOUBLE_EQ(progress.m_dRate, (50.0 + 5 * 200.0) / 6);
        EXPECT_EQ(progress.GetDlgItemText(1764), "No. of re-transmissions: 3");

        // A range whose high is not above its low still moves the bar.
        progress.SetRange(5, 5);
        progress.SetPos(6);
        EXPECT_EQ(progress.Bar()->value(), 10000);
        // A position outside the range puts the bar at its nearer end.
        progress.SetRange(0, 100);
        // The order matters: 30 comes after 150, so the bar must also be able to go back from its
        // end.
        for (auto [position, bar] : {std::pair{50, 5000}, {150, 10000}, {30, 3000}, {-20, 0}}) {
            progress.SetPos(position);
            EXPECT_EQ(progress.Bar()->value(), bar) << position;
        }

        progress.SetText("Reading file 2 of 9");
        EXPECT_EQ(progress.GetDlgItemText(1267), "Reading file 2 of 9");
        EXPECT_EQ(progress.PumpMessages(), 0);
        // Cancelling only leaves a mark that the next PumpMessages reports as 1. A long job has to
        // keep calling it to notice the request.
        progress.SendMessage(platform::WM_COMMAND, platform::IDCANCEL, 0);
        EXPECT_EQ(progress.PumpMessages(), 1);
    }
    // The tick source holds a reference to the local variable above, so it is taken out before
    // that variable goes, and after the dialog that reads it has been destroyed.
    CProgressDialog::SetTickSource({});
    platform::UnpinLocaleRecord();
    ReadLocaleSettings();
}

TEST(ProgressDialog, DisablesItsParentWhileItLives)
{
    QWidget parent;
    parent.show();
    {
        CProgressDialog progress(&parent);
        EXPECT_FALSE(parent.isEnabled());
        // A child widget normally becomes disabled with its parent. The dialog must stay usable
        // while the parent is blocked.
        EXPECT_TRUE(progress.isEnabled());
        progress.activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &progress);
    }
    // The destructor enables the parent again. A disabled window cannot take the activation that
    // the next check expects.
    EXPECT_TRUE(parent.isEnabled());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &parent) << "the active dialog hands activation to its parent";
}

TEST(StatusBarProgress, CaptionAndBarShareTheFirstPane)
{
    platform::MdiFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    frame.CreateStatusBar({0, platform::ID_INDICATOR_CAPS});
    frame.resize(800, 400);
    frame.show();
    QApplication::processEvents();
    const QRect pane = frame.GetMessagePane()->geometry();
    ASSERT_GT(pane.width(), 100);
    {
        // The control is given no frame, yet its caption must land in the status bar of the one
        // loaded above. The number divides the pane's width: 2 gives caption and bar together half
        // of it, 1 the whole.
        CZRProgressCtrl progress("Importing", 2);
        ASSERT_NE(progress.Bar(), nullptr);
        EXPECT_EQ(progress.Caption()->parentWidget(), frame.statusBar());
        const int area = pane.width() / 2;
        // The caption is in the stock variable-pitch font, of the system's size, and as wide as its text
        // in it.
        const QFont stock = platform::StockFont(platform::ANSI_VAR_FONT);
        EXPECT_EQ(progress.Caption()->font(), stock);
        EXPECT_FALSE(QFontInfo(stock).fixedPitch());
        EXPECT_EQ(stock.pointSizeF(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
        EXPECT_TRUE(QFontInfo(platform::StockFont(platform::ANSI_FIXED_FONT)).fixedPitch());
        EXPECT_EQ(progress.Caption()->width(), QFontMetrics(stock).horizontalAdvance("Importing"));
        EXPECT_EQ(progress.Caption()->geometry().left(), pane.left());
        // The caption takes what its text needs and the bar gets the rest, so a longer caption
        // makes a shorter bar.
        EXPECT_EQ(progress.Caption()->width() + progress.Bar()->width(), area);
        EXPECT_EQ(progress.Bar()->height(), pane.height() - 2);
        // The range is unsigned 16 bits: 0..40000 stays, 70000 is 4464.
        progress.SetRange(0, 40000);
        EXPECT_EQ(progress.Bar()->minimum(), 0);
        EXPECT_EQ(progress.Bar()->maximum(), 40000);
        progress.SetPos(39999);
        EXPECT_EQ(progress.Bar()->value(), 39999);
        progress.SetPos(50000);
        EXPECT_EQ(progress.Bar()->value(), 40000) << "a position beyond the range goes to its end";
        // The upper end keeps its low 16 bits: 70000 - 65536 = 4464. Callers with larger counts
        // have to scale them first.
        progress.SetRange(0, 70000);
        EXPECT_EQ(progress.Bar()->maximum(), 4464);
        progress.SetPos(0);
        progress.SetStep(5);
        progress.StepIt();
        EXPECT_EQ(progress.Bar()->value(), 5);
    }
    EXPECT_TRUE(frame.statusBar()->findChildren<QProgressBar*>().isEmpty()) << "removed with the object";
    {
        // A caption wider than its area takes half of it.
        CZRProgressCtrl wide(std::string(400, 'W'), 1);
        EXPECT_EQ(wide.Caption()->width(), pane.width() / 2);
    }
    {
        // The third argument switches the control off. There is no bar then, and stepping must do
        // nothing, so callers need no test of their own.
        CZRProgressCtrl off("x", 1, true);
        EXPECT_EQ(off.Bar(), nullptr);
        off.SetPos(3);
        off.StepIt();
    }
}

TEST(BoxedList, ClicksOnTheBoxToggleAndSelectedItemsFollow)
{
    CBoxedList list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.resize(200, 100);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.AddString(QString("Item %1").arg(i), i == 3), i);
    // The insertion moves the later items down by one. The item added with its box set goes from
    // index 3 to index 4, where the space key finds it at the end of this test.
    EXPECT_EQ(list.InsertString(1, "Inserted", 1), 1);
    list.show();
    QApplication::processEvents();
    int state = -1;
    // An index outside the list answers false, which tells it apart from an item whose box is
    // clear.
    EXPECT_FALSE(list.GetCheck(9, state));
    ASSERT_TRUE(list.GetCheck(1, state));
    EXPECT_EQ(state, 1);
    EXPECT_EQ(list.GetItemRect(0).width(), 13);
    // A row is as high as the box while a line of the list's font fits in it; a taller font's row is
    // a line with a pixel above and below.
    for (int pixels = 6; pixels <= 20; ++pixels) {
        QFont font = list.font();
        font.setPixelSize(pixels);
        list.setFont(font);
        QApplication::processEvents();
        const int line = list.fontMetrics().height();
        // A line of 13 pixels still gives a row of 13, while one of 14 gives 16. The box's
        // rectangle has to follow the row, or clicks near a row's edge would miss it.
        EXPECT_EQ(list.visualItemRect(list.item(0)).height(), line <= 13 ? 13 : line + 2) << pixels;
        EXPECT_EQ(list.GetItemRect(0).height(), list.visualItemRect(list.item(0)).height()) << pixels;
    }
    list.setFont(QFont());
    QApplication::processEvents();

    // Clicking the text selects without toggling; clicking the box toggles.
    QRect box = list.GetItemRect(0);
    // The point is 40 pixels right of the centre of a box 13 wide, so it is well outside the box
    // but still in the same row.
    QPoint text = box.center() + QPoint(40, 0);
    QMouseEvent pressText(QEvent::MouseButtonPress, text, list.viewport()->mapToGlobal(text), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &pressText);
    list.GetCheck(0, state);
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(list.item(0)->isSelected());
    // HitTest answers the item's index only over its box and -1 over the text. That difference
    // decides whether a press toggles or just selects.
    EXPECT_EQ(list.HitTest(box.center()), 0);
    EXPECT_EQ(list.HitTest(text), -1);
    QMouseEvent pressBox(QEvent::MouseButtonPress, box.center(), list.viewport()->mapToGlobal(box.center()),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &pressBox);
    list.GetCheck(0, state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(list.m_bClickHandled, 1);

    // With three items selected, toggling one sets all three.
    list.clearSelection();
    for (int i : {0, 2, 3})
        list.item(i)->setSelected(true);
    // The change spreads only because item 2 is itself selected. Item 1 has been set since its
    // insertion and must keep its state through both calls.
    list.SetCheck(2, 1);
    for (int i : {0, 2, 3}) {
        list.GetCheck(i, state);
        EXPECT_EQ(state, 1) << i;
    }
    list.SetCheck(0, 0);
    for (int i : {0, 2, 3}) {
        list.GetCheck(i, state);
        EXPECT_EQ(state, 0) << i;
    }
    list.GetCheck(1, state);
    EXPECT_EQ(state, 1) << "not selected, unchanged";

    // Space toggles the item with the caret.
    list.clearSelection();
    list.setCurrentRow(4);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&list, &space);
    list.GetCheck(4, state);
    EXPECT_EQ(state, 0);
}

// Items stand on the window colour; a selected one on the active caption's colour, whatever the
// widget's own palette says.
// Inserting at the end or with -1 appends; an index past the end, or below -1, adds nothing and
// answers -1.
TEST(BoxedList, InsertingOutsideTheListAddsNothing)
{
    CBoxedList list;
    list.AddString("a");
    list.AddString("b");
    const struct {
        int index;
        int answer;
        QStringList items;
    } cases[] = {
        {3, -1, {"a", "b"}},
        {-2, -1, {"a", "b"}},
        {2, 2, {"a", "b", "x"}},
        {-1, 3, {"a", "b", "x", "x"}},
        {0, 0, {"x", "a", "b", "x", "x"}},
        {9, -1, {"x", "a", "b", "x", "x"}},
    };
    // The cases share one list and run in order, so each expected content includes the additions
    // before it. The -1 case answers 3 because three items are there by then.
    for (const auto& c : cases) {
        EXPECT_EQ(list.InsertString(c.index, "x", 1), c.answer) << c.index;
        QStringList items;
        for (int i = 0; i < list.count(); ++i)
            items << list.item(i)->text();
        EXPECT_EQ(items, c.items) << c.index;
    }
}

TEST(BoxedList, ASelectedItemStandsOnTheActiveCaptionColour)
{
    // Entry 2 is the colour expected behind the selected row and entry 5 the one behind the other
    // row. Unusual values keep a match with the palette from being a coincidence.
    platform::SetSysColor(2, 0x204060);
    platform::SetSysColor(5, 0xF0E0D0);
    CBoxedList list;
    list.resize(200, 100);
    list.AddString("a", 0);
    list.AddString("b", 0);
    list.setFocusPolicy(Qt::NoFocus);
    list.item(0)->setSelected(true);
    list.show();
    QApplication::processEvents();
    const QImage shown = list.viewport()->grab().toImage();
    auto colourAtRowEnd = [&](int row) {
        const QRect r = list.visualItemRect(list.item(row));
        // The sample lies two pixels in from the row's right end, far from its one-letter text, so
        // it reads the background and not a glyph.
        return shown.pixelColor(r.right() - 2, r.center().y());
    };
    EXPECT_EQ(colourAtRowEnd(0), ColorFromRef(0x204060));
    EXPECT_EQ(colourAtRowEnd(1), ColorFromRef(0xF0E0D0));
    platform::ResetSysColors();
}

TEST(ColorCombo, StandardColoursAndSelection)
{
    CColorCombo combo;
    combo.AddStandardColors();
    ASSERT_EQ(combo.count(), 15);
    EXPECT_EQ(combo.itemText(3), "c");
    // The red component is in the low byte, so 0x0000FF is pure red and 0x00FFFF is yellow.
    EXPECT_EQ(combo.GetColor(12), 0x0000FFu);
    combo.SelectColor(0x00FFFF);
    EXPECT_EQ(combo.currentIndex(), 14);
    combo.SelectColor(0x123456);
    EXPECT_EQ(combo.currentIndex(), 0) << "a colour not in the table selects black";
    // This adds a second item of a colour already at index 14, which makes the choice between
    // duplicates visible.
    combo.AddColor(0x00FFFF);
    combo.SelectColor(0x00FFFF);
    EXPECT_EQ(combo.currentIndex(), 15) << "the last item of the colour";
}

TEST(FilterEdits, TypedCharactersAreFiltered)
{
    platform::LocaleRecord record;
    record.timeSeparator = ":";
    record.decimalSeparator = ".";
    platform::PinLocaleRecord(record);
    ReadLocaleSettings();
    auto type = [](QLineEdit& edit, const QString& keys) {
        for (QChar c : keys) {
            // The key code is 0 and only the text is filled in, so a filter has to judge the
            // character itself. The helper answers the whole content, which shows refused keys as
            // unchanged text.
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&edit, &e);
        }
        return edit.text();
    };
    CTimeEdit time;
    EXPECT_EQ(type(time, "12:30.5"), "12:30.5");
    EXPECT_EQ(type(time, "a-/"), "12:30.5");
    CFloatEdit number;
    // The minus sign and the exponent letter are refused one by one while the rest goes in, so
    // what remains is 1.53 and not an empty field.
    EXPECT_EQ(type(number, "-1.5e3"), "1.53");
    CIntEdit integer;
    // The point and the letter are dropped but the space is accepted, so whoever reads this field
    // has to cope with blanks.
    EXPECT_EQ(type(integer, "4.2 x"), "42 ");
    CIniStringEdit ini;
    EXPECT_EQ(type(ini, "C:\\data\\x"), "C:datax");
    EXPECT_FALSE(ini.BeepsOnRefusal());
    platform::UnpinLocaleRecord();
    ReadLocaleSettings();
}

TEST(PageSetup, MarginsRoundToTensOfDialogUnits)
{
    // With true the margin is multiplied by 2.54 on the way in and divided by it on the way out,
    // with false the unit stays. Both ways then round to tens, halves away from zero: 1003 gives
    // 1000, 1005 gives 1010 and -1005 gives -1010.
    EXPECT_EQ(MarginToDialogUnits(1000, true), 2540);
    EXPECT_EQ(MarginToDialogUnits(1003, false), 1000);
    EXPECT_EQ(MarginToDialogUnits(1005, false), 1010);
    EXPECT_EQ(MarginToDialogUnits(-1005, false), -1010);
    EXPECT_EQ(MarginToDialogUnits(500, true), 1270);
    EXPECT_EQ(MarginFromDialogUnits(2540, true), 1000);
    EXPECT_EQ(MarginFromDialogUnits(1004, false), 1000);
    EXPECT_EQ(RoundToTen(-4), 0);
    EXPECT_EQ(RoundToTen(-5), -10);
}

TEST(PropertyPageBase, CancelInsideThePageEndsTheSheet)
{
    CZRPropertyPage page(1557);
    platform::PropertySheet sheet("Options");
    sheet.AddPage(&page);
    // DoModal does not return until the sheet ends, so the cancel has to be queued first. The zero
    // timer fires once the modal loop runs.
    QTimer::singleShot(0, [&] { page.SendMessage(platform::WM_COMMAND, platform::IDCANCEL, 0); });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
}
