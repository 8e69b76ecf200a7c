// The month calendar, the date/time field row and the tab window when the desktop's colours or its
// scroll-bar size change: what they draw follows the new palette, the tab strip the new height. The
// drop-down edit draws its button's picture again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

#include "grid/controls/widgets/gx_calendar.h"
#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/controls/widgets/ui/gx_calculator_qt.h"
#include "grid/controls/widgets/ui/gx_calendar_qt.h"
#include "grid/controls/widgets/ui/gx_drop_edit_qt.h"
#include "grid/controls/widgets/ui/gx_tab_wnd.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/sys_colors.h"
#include "platform/system_metrics.h"
#include "tests/grid/grid_locale_fixture.h"

namespace {

const QColor kFace(12, 200, 34), kWindow(250, 240, 10);

int Count(const QImage& image, const QColor& colour, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += QColor(image.pixel(x, y)) == colour;
    return n;
}

// The desktop's palette changes for the test and comes back after it; the system colours and
// metrics return to the classic scheme.
class DesktopChange : public grid_test::PinnedLocale {
protected:
    void SetUp() override
    {
        Pin("en-US");
        GXInit(1536, 0, 0);
        GXInstallDateTimeWindows();
        m_palette = QApplication::palette();
        m_style = QApplication::style()->name();
    }
    void TearDown() override
    {
        QApplication::setPalette(m_palette);
        if (QApplication::style()->name() != m_style || m_styleChanged)
            QApplication::setStyle(QStyleFactory::create(m_style));
        platform::ResetSysColors();
        platform::ResetSystemMetrics();
        GXGetLibraryState()->UpdateSysColors();
    }
    static void ChangePalette()
    {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Button, kFace);
        p.setColor(QPalette::Base, kWindow);
        QApplication::setPalette(p);
        QApplication::processEvents();
    }
    QPalette m_palette;
    QString m_style;
    bool m_styleChanged = false;
};

// A style whose scroll bars are as thick as asked.
class ThickBars : public QProxyStyle {
public:
    ThickBars(const QString& base, int extent) : QProxyStyle(QStyleFactory::create(base)), m_extent(extent) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_ScrollBarExtent ? m_extent : QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_extent;
};

} // namespace

TEST_F(DesktopChange, TheCalendarPaintsItsPanelsInTheNewButtonFace)
{
    CGXBCalendar calendar;
    CGXCalendarWnd wnd(&calendar, nullptr);
    wnd.resize(280, 200);
    calendar.Create({0, 0, 280, 200});
    double date = 0;
    GXMakeDate(2003, 6, 15, 12, 0, 0, date);
    calendar.SetDate(date, false);
    wnd.show();
    ASSERT_EQ(Count(wnd.grab().toImage(), kFace), 0);
    ChangePalette();
    const QImage after = wnd.grab().toImage();
    // Every day panel's content, and the title's and day bar's, lie on the button face.
    EXPECT_GT(Count(after, kFace), 280 * 200 / 3);
    // The text and grey colours are read again; the panels keep theirs.
    EXPECT_EQ(calendar.GetTextColor(), platform::GetSysColor(8));
}

TEST_F(DesktopChange, TheFieldRowsCalendarButtonTakesTheNewFace)
{
    CGXDateTimeWnd wnd(CGXBDateTimeCtrl::kButtonStyle, nullptr);
    wnd.Row().SetCustomFormat("M/d/yyyy");
    wnd.resize(160, 24);
    wnd.show();
    QApplication::processEvents();
    const QRect button(160 - 16, 0, 16, 24);
    ASSERT_EQ(Count(wnd.grab().toImage(), kFace, button), 0);
    ChangePalette();
    EXPECT_GT(Count(wnd.grab().toImage(), kFace, button), 16 * 24 / 3);
}

TEST_F(DesktopChange, TheTabStripTakesTheNewColoursAndTheScrollBarsHeight)
{
    CGXTabWnd wnd;
    wnd.resize(600, 300);
    for (int i = 0; i < 3; ++i)
        wnd.AttachWorksheet(new QWidget, "Sheet" + std::to_string(i + 1));
    wnd.show();
    QApplication::processEvents();
    CGXTabBeam& beam = wnd.GetBeam();
    const QRect strip(beam.GetButtonsWidth() + 1, 1, 250, beam.GetStripHeight() - 2);
    QImage before = wnd.GetBeamWnd()->grab().toImage();
    ASSERT_EQ(Count(before, kWindow, strip), 0);
    ASSERT_EQ(Count(before, kFace, strip), 0);
    ChangePalette();
    QImage after = wnd.GetBeamWnd()->grab().toImage();
    EXPECT_GT(Count(after, kWindow, strip), 100); // the current tab
    EXPECT_GT(Count(after, kFace, strip), 100);   // the other tabs

    // Thicker scroll bars: the strip, its buttons and its tabs grow with them.
    const int width = beam.GetTab(1).width;
    m_styleChanged = true;
    QApplication::setStyle(new ThickBars(m_style, 30));
    QApplication::processEvents();
    EXPECT_EQ(beam.GetStripHeight(), 30);
    EXPECT_EQ(beam.GetButtonsWidth(), 60);
    EXPECT_GT(beam.GetTab(1).width, width);
    EXPECT_EQ(wnd.GetBottomHeight(), 32);
    EXPECT_EQ(wnd.GetBeamWnd()->height(), 30);
    // A click on the second tab, where it lies now, selects it.
    QTest::mouseClick(wnd.GetBeamWnd(), Qt::LeftButton, {},
                      QPoint(beam.GetTabPos(1) + beam.GetSlant() + beam.GetTab(1).width / 2, 15));
    EXPECT_EQ(beam.GetCurrentTab(), 1);
}

TEST_F(DesktopChange, TheDropEditDrawsItsButtonPictureAgain)
{
    CGXBDropEdit edit;
    edit.resize(120, 22);
    edit.SetBitmap(&GXCalculatorButtonBitmap);
    edit.show();
    QApplication::processEvents();
    // The picture is in the system colours: its background is the face before the change.
    const QColor oldFace = QColor(edit.GetBitmap().toImage().pixel(0, 0));
    ASSERT_NE(oldFace, kFace);
    const QRect button = edit.GetButtonRect();
    ASSERT_GT(Count(edit.grab().toImage(), oldFace, button), 40);
    ChangePalette();
    EXPECT_EQ(QColor(edit.GetBitmap().toImage().pixel(0, 0)), kFace);
    // Neither the button nor its picture keeps the old face.
    EXPECT_EQ(Count(edit.grab().toImage(), oldFace, button), 0);
}
