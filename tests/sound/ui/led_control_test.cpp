// The level bars of the recorder dialogs, made by class id from the registered module and driven
// through the typed wrapper.
#include "platform/component_registry.h"
#include "platform/qt/dialog.h"
#include "sound/ui/led_control.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include "tests/support/wait_for.h"

using namespace platform;

namespace {
const std::filesystem::path kModule = PHONARA_LED_MODULE;

class LedControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ComponentHost::CallRegistration(kModule, false), S_OK); }
    void TearDown() override { ComponentHost::CallRegistration(kModule, true); }
};
} // namespace

TEST_F(LedControlTest, TheRecordersSetUpOnA127PixelItemGives21LedsAndEveryPropertyReadsBack)
{
    QWidget parent;
    parent.resize(100, 160);
    CLED led;
    ASSERT_TRUE(led.Create("Left", CLED::kStyleVisible, QRect(10, 10, 11, 127), &parent, 1740));
    ASSERT_TRUE(led.IsBound());
    EXPECT_EQ(led.GetWindow()->objectName(), "ctrl1740");
    parent.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&parent));
    // As the recorder sets its bars: the base before the minimum, which may not lie above it.
    led.SetMaximumValue(0.0);
    led.SetBaseValue(-60.0);
    led.SetMinimumValue(-60.0);
    led.SetNumbersOfLeds(30);
    EXPECT_TRUE(led.SetColor(-60.0, -6.0, 2));
    EXPECT_TRUE(led.SetColor(-6.0, 0.0, 3));
    QApplication::processEvents();
    EXPECT_TRUE(led.GetDynamicNumberOfLeds());
    EXPECT_EQ(led.GetNumbersOfLeds(), 21) << "the LEDs that fit the item";
    EXPECT_EQ(led.GetMinimumValue(), -60.0);
    EXPECT_EQ(led.GetBaseValue(), -60.0);
    led.SetValue(-12.5);
    EXPECT_EQ(led.GetValue(), -12.5);
    QApplication::processEvents();
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        parent.grab().save(QString("%1/level-bar-21-leds.png").arg(shots));

    // One property of each type goes and comes back through the interface.
    led.SetLeftCaption("dB");
    EXPECT_EQ(led.GetLeftCaption(), "dB");
    led.SetCaptionColor(0x00123456);
    EXPECT_EQ(led.GetCaptionColor(), 0x00123456u);
    led.SetRightNumberOfTicMarks(5);
    EXPECT_EQ(led.GetRightNumberOfTicMarks(), 5);
    led.SetShowTicMarks(true);
    EXPECT_TRUE(led.GetShowTicMarks());
    led.SetDynamicNumberOfLeds(false);
    led.SetNumbersOfLeds(12);
    EXPECT_EQ(led.GetNumbersOfLeds(), 12);
    // The control refuses what its rules refuse: a minimum above the base stays as it was.
    led.SetMinimumValue(10.0);
    EXPECT_EQ(led.GetMinimumValue(), -60.0);
    EXPECT_TRUE(led.SetValueDecrementor(100, 1.5));
    EXPECT_TRUE(led.Activate(-60.0, 0.0, true));
}

TEST_F(LedControlTest, ADialogsBarsBindByItemIdAndAnUnboundWrapperDoesNothing)
{
    Dialog dialog(9902);
    ASSERT_TRUE(dialog.Create());
    CLED left, right, missing;
    ASSERT_TRUE(left.Attach(dialog, 1740));
    ASSERT_TRUE(right.Attach(dialog, 1741));
    EXPECT_FALSE(missing.Attach(dialog, 1));
    EXPECT_EQ(left.GetWindow(), dialog.GetDlgItem(1740));
    left.SetValue(40.0);
    right.SetValue(70.0);
    EXPECT_EQ(left.GetValue(), 40.0);
    EXPECT_EQ(right.GetValue(), 70.0);
    // Nothing bound: the calls answer nothing and crash nothing.
    EXPECT_FALSE(missing.SetColor(0, 1, 2));
    missing.SetValue(3.0);
    EXPECT_EQ(missing.GetValue(), 0.0);
    missing.AboutBox();
}

// The recorder's two bars are items of 7 x 78 dialog units, each a bare LED column.
TEST_F(LedControlTest, TheRecordersBarsAreBareColumnsOfTheirItems)
{
    Dialog dialog(412);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&dialog));
    for (int id : {1740, 1741}) {
        CLED led;
        ASSERT_TRUE(led.Attach(dialog, id));
        const QSize size = led.GetWindow()->size();
        EXPECT_EQ(size, QSize(DialogUnitsX(dialog.font(), 7), DialogUnitsY(dialog.font(), 78))) << id;
        ASSERT_TRUE(testenv::WaitFor([&] { return led.GetNumbersOfLeds() > 0; })) << id;
        EXPECT_EQ(led.GetNumbersOfLeds(), (size.height() - 1) / 6) << id;
    }
}

// A bar made on a shown window shows only when its style says so, and takes no input when disabled.
TEST_F(LedControlTest, ABarsStyleDecidesWhetherItShowsAndTakesInput)
{
    QWidget parent;
    parent.resize(100, 160);
    parent.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&parent));
    const struct {
        unsigned style;
        bool visible, enabled;
    } cases[] = {{0, false, true},
                 {CLED::kStyleVisible, true, true},
                 {CLED::kStyleVisible | CLED::kStyleDisabled, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        CLED led;
        ASSERT_TRUE(led.Create("Left", c.style, QRect(10, 10, 11, 127), &parent, 1740));
        EXPECT_EQ(led.GetWindow()->isVisible(), c.visible);
        EXPECT_EQ(led.GetWindow()->isEnabled(), c.enabled);
        delete led.GetWindow();
    }
}

TEST(LedControlWithoutModule, AClassNobodyRegisteredMakesNoBar)
{
    QWidget parent;
    CLED led;
    EXPECT_FALSE(led.Create("Left", 0, QRect(0, 0, 11, 127), &parent, 1740));
    EXPECT_FALSE(led.IsBound());
}
