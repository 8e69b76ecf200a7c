// The LED control in a window, created by class id from the registered module as a dialog creates
// it, and its property pages, driven with real mouse and key events.
#include "app/version_info.h"
#include "led/led_ctrl.h"
#include "led/ui/led_window.h"
#include "platform/qt/component_window.h"
#include "platform/qt/dialog.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"

#include "led_test_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace platform;

namespace {
// Exercises an LED control in two ways: through IDispatch on controls created by class id from the
// registered module, and through CLEDCtrl objects built in the test process, whose property pages
// get synthetic keys and clicks. The fixture registers the module before each of its tests and
// unregisters it afterwards; the plain tests do without registration. Modal dialogs hold up the
// call that opens them, so a zero-delay timer is queued first, and its lambda inspects and closes
// the dialog from inside the dialog's event loop. The lambda hands its findings back through
// captured locals, which are checked once the call returns.
const std::filesystem::path kModule = PHONARA_LED_MODULE;

// A failed Invoke is recorded as a non-fatal failure and r is returned as it stands, so the test
// goes on. Callers read .i or .d straight from the result without conversion, so they must pick
// the member that the property or method fills.
Variant Do(IDispatch* d, DISPID id, std::uint16_t flags, std::vector<Variant> args = {})
{
    Variant r;
    EXPECT_EQ(d->Invoke(id, flags, args, &r), S_OK) << id;
    return r;
}

void SaveShot(QWidget* w, const char* name)
{
    // Without LED_SHOTS in the environment nothing is grabbed. The directory has to exist already,
    // and the result of save() is ignored, so a picture that cannot be written does not fail a
    // test.
    if (const char* dir = std::getenv("LED_SHOTS")) w->grab().save(QString("%1/%2.png").arg(dir, name));
}
} // namespace

class LedWindowTest : public ::testing::Test {
protected:
    // The second argument is false to register and true to unregister. A fatal failure here makes
    // gtest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_EQ(ComponentHost::CallRegistration(kModule, false), S_OK); }
    void TearDown() override { ComponentHost::CallRegistration(kModule, true); }
};

TEST_F(LedWindowTest, ControlByClassIdPaintsTheBarAndClearsTheOverloadOnAClick)
{
    QWidget parent;
    parent.resize(120, 100);
    // Declared after parent, so this reference is released before parent is destroyed.
    TComRef<IDispatch> led;
    std::string error;
    QWidget* window = CreateComponentControl(&parent, QString::fromStdString(CLSID_LED.ToString()), 10, 10, 20, 67,
                                             &led, &error);
    ASSERT_NE(window, nullptr) << error;
    ASSERT_TRUE(led);
    // The same settings on a control of this process draw the reference, on the container's background.
    CLEDCtrl reference;
    const QColor ambient = parent.palette().color(QPalette::Window);
    // Packs the colour with red in the low byte, then green, then blue: red 0x20, green 0x40 and
    // blue 0x60 would give 0x604020.
    reference.SetBackColor(static_cast<std::uint32_t>(ambient.red() | ambient.green() << 8 | ambient.blue() << 16));
    // Puts a property on the module's control and on the reference alike. A setting that reached
    // just one of them would show up below as a difference between the images.
    auto both = [&](DISPID id, Variant v) {
        Do(led.Get(), id, DISPATCH_PROPERTYPUT, {v});
        Put(reference, id, v);
    };
    both(dispidMinimumValue, Variant::Double(0));
    both(dispidMaximumValue, Variant::Double(100));
    both(dispidShowOverloadIndicator, Variant::Boolean(true));
    both(dispidShowLoadIndicators, Variant::Boolean(true));
    both(dispidLoadIndicatorsClickable, Variant::Boolean(true));
    parent.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&parent));
    // The reference sits in no window, so it is given its size here: 20 by 67, the size the
    // module's control was created with.
    Paint(reference, 20, 67);
    // The colour range is set by a method, which the lambda above does not cover since it only
    // puts properties, so both controls are called separately with the same arguments.
    Call(reference, dispidSetColor, {Variant::Double(80), Variant::Double(100), Variant::Short(kLedRed)});
    Do(led.Get(), dispidSetColor, DISPATCH_METHOD, {Variant::Double(80), Variant::Double(100), Variant::Short(kLedRed)});
    // 30 and 65 stay below the red range, 90 reaches into it and 120 passes the maximum of 100.
    // The value above the maximum has to come last, because the overload check after the loop
    // depends on it.
    for (double value : {30.0, 65.0, 90.0, 120.0}) {
        both(dispidValue, Variant::Double(value));
        QApplication::processEvents();
        // Both images are converted to one format because QImage's comparison also takes the
        // format into account; equal pixels in different formats would count as different.
        const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = Paint(reference, 20, 67)->GetImage()->convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, expected) << value;
        SaveShot(window, QString("bar-%1").arg(value).toUtf8().constData());
    }
    EXPECT_EQ(Do(led.Get(), dispidOverloadIndicator, DISPATCH_PROPERTYGET).i, 1);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 3));
    EXPECT_EQ(Do(led.Get(), dispidOverloadIndicator, DISPATCH_PROPERTYGET).i, 0);

    EXPECT_FALSE(ProcessComponentHost().Unload(CLSID_LED)); // the window's control lives
}

// The bar's free area and the captions' background are the container's window colour, and follow it
// when the container's palette changes.
TEST_F(LedWindowTest, TheBackgroundIsTheContainersWindowColour)
{
    QWidget parent;
    parent.resize(120, 100);
    // Copies the current palette and replaces just the Window role, so the parent's other colours
    // stay as they were.
    auto setWindowColour = [&](QColor colour) {
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, colour);
        parent.setPalette(palette);
    };
    setWindowColour(QColor(0x20, 0x40, 0x60));
    TComRef<IDispatch> led;
    std::string error;
    QWidget* window = CreateComponentControl(&parent, QString::fromStdString(CLSID_LED.ToString()), 10, 10, 40, 67,
                                             &led, &error);
    ASSERT_NE(window, nullptr) << error;
    parent.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&parent));
    // Samples the rightmost column at half height, which is pixel (39, 33) in a window of 40 by
    // 67. grab() renders the widget on the spot, so no events need to be processed between the
    // palette change and the reading.
    auto freeArea = [&] { return window->grab().toImage().pixelColor(window->width() - 1, window->height() / 2); };
    EXPECT_EQ(freeArea(), QColor(0x20, 0x40, 0x60));
    setWindowColour(QColor(0x70, 0x50, 0x30));
    EXPECT_EQ(freeArea(), QColor(0x70, 0x50, 0x30));
}

TEST_F(LedWindowTest, DecayRunsOnTheWindowsTimer)
{
    // The parent is never shown in this test, so the decay has to run without a visible window.
    QWidget parent;
    TComRef<IDispatch> led;
    QWidget* window = CreateComponentControl(&parent, QString::fromStdString(CLSID_LED.ToString()), 0, 0, 20, 61, &led);
    ASSERT_NE(window, nullptr);
    Do(led.Get(), dispidMinimumValue, DISPATCH_PROPERTYPUT, {Variant::Double(0)});
    Do(led.Get(), dispidMaximumValue, DISPATCH_PROPERTYPUT, {Variant::Double(100)});
    Do(led.Get(), dispidValue, DISPATCH_PROPERTYPUT, {Variant::Double(80)});
    Do(led.Get(), dispidValueDecayTarget, DISPATCH_PROPERTYPUT, {Variant::Double(60)});
    // The arguments are the period and the step. Going from 80 to the target of 60 in steps of 2
    // takes ten ticks, so the five seconds allowed below leave ample room on a slow machine.
    EXPECT_EQ(Do(led.Get(), dispidSetValueDecrementor, DISPATCH_METHOD, {Variant::Long(5), Variant::Double(2.0)}).i, 1);
    QTRY_COMPARE_WITH_TIMEOUT(Do(led.Get(), dispidValue, DISPATCH_PROPERTYGET).d, 60.0, 5000);
    // A step of 0 is accepted as well, with the result 1. The value is then put back to 80 so that
    // the last run has a distance to decay over.
    EXPECT_EQ(Do(led.Get(), dispidSetValueDecrementor, DISPATCH_METHOD, {Variant::Long(5), Variant::Double(0.0)}).i, 1);
    // A period of 0 runs at the system's shortest; one below 0 is refused by the system's timers.
    Do(led.Get(), dispidValue, DISPATCH_PROPERTYPUT, {Variant::Double(80)});
    EXPECT_EQ(
        Do(led.Get(), dispidSetValueDecrementor, DISPATCH_METHOD, {Variant::Long(-1), Variant::Double(2.0)})
            .i,
        0);
    EXPECT_EQ(
        Do(led.Get(), dispidSetValueDecrementor, DISPATCH_METHOD, {Variant::Long(0), Variant::Double(2.0)}).i,
        1);
    ASSERT_TRUE(testenv::WaitFor([&] { return Do(led.Get(), dispidValue, DISPATCH_PROPERTYGET).d == 60.0; }));
}

namespace {
// Finds a line edit by its object name, such as "ctrl211" for 211. The search is recursive, so it
// works on a single page and on the whole sheet; it gives null when there is no such edit.
QLineEdit* Edit(QWidget* page, int id) { return page->findChild<QLineEdit*>(QString("ctrl%1").arg(id)); }

// Answers every message box as it is shown, keeping its text.
struct BoxAnswerer : QObject {
    QStringList said;
    // Installed on the application, the filter sees the events of widgets it has no pointer to,
    // which is how it catches a box created deep inside a page's own code. It works for as long as
    // this object lives.
    BoxAnswerer() { qApp->installEventFilter(this); }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(o)) {
                said << box->text();
                // Queued, so that accept() runs once the box's event loop is turning. Called
                // directly within the Show event it would come before exec() has started that
                // loop, which would then have nothing left to end it.
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            }
        return false;
    }
};

// Replaces the field's text the way a user does and commits it by moving the focus away with Tab.
// Without selectAll the typed characters would be added to the old text instead of replacing it.
// The page must be on screen for the focus to move, so callers wait for its window first.
void TypeAndLeave(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}
} // namespace

TEST(LedPages, TheDemoPageIsMadeAndHasNoFields)
{
    CLEDCtrl c;
    // The page is declared after the control it is given, so it is destroyed first and never
    // outlives it. The other page tests keep the same order.
    std::unique_ptr<QWidget> demo(CreateLedPropertyPage(200, &c, nullptr));
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->findChildren<QWidget*>().isEmpty());
}

TEST(LedPages, PagesShowWhatTheControlAccepted)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    std::unique_ptr<QWidget> limits(CreateLedPropertyPage(201, &c, nullptr));
    limits->show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(limits.get()));
    // A minimum of 200 would lie above the maximum of 100. The control keeps 0, and the field must
    // fall back to what the control holds rather than keep the typed text; the -50 that follows is
    // accepted.
    TypeAndLeave(Edit(limits.get(), 211), "200");
    EXPECT_EQ(Edit(limits.get(), 211)->text(), "0");
    EXPECT_EQ(GetD(c, dispidMinimumValue), 0.0);
    TypeAndLeave(Edit(limits.get(), 211), "-50");
    EXPECT_EQ(GetD(c, dispidMinimumValue), -50.0);
    {
        // A field without a number is said, and shows the control's value again.
        BoxAnswerer answerer;
        // The message box is modal, so without the answerer in this scope the Tab key would not
        // return until somebody closed the box.
        TypeAndLeave(Edit(limits.get(), 210), "many");
        EXPECT_EQ(answerer.said, QStringList{"Please enter a number."});
    }
    EXPECT_EQ(Edit(limits.get(), 210)->text(), "100");

    std::unique_ptr<QWidget> control(CreateLedPropertyPage(202, &c, nullptr));
    control->show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(control.get()));
    TypeAndLeave(Edit(control.get(), 212), "4");
    EXPECT_EQ(Edit(control.get(), 212)->text(), "10"); // the dynamic count stays the control's

    std::unique_ptr<QWidget> ticks(CreateLedPropertyPage(204, &c, nullptr));
    ticks->show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(ticks.get()));
    // Undoes the -50 typed above. With the range back at 0 to 100 each of the ten cells stands for
    // 10, which the colour pattern at the end of this test relies on.
    Put(c, dispidMinimumValue, Variant::Double(0));
    auto* type = ticks->findChild<QComboBox*>("ctrl240");
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(GetI(c, dispidLeftTicMarkControlType), 1);
    // Field 205 must read 9 after field 207 is left, although nothing was typed into it.
    TypeAndLeave(Edit(ticks.get(), 207), "25");
    EXPECT_EQ(Edit(ticks.get(), 205)->text(), "9");

    std::unique_ptr<QWidget> functions(CreateLedPropertyPage(205, &c, nullptr));
    functions->show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(functions.get()));
    TypeAndLeave(Edit(functions.get(), 228), "80");
    TypeAndLeave(Edit(functions.get(), 232), "100");
    auto* colour = functions->findChild<QComboBox*>("ctrl236");
    colour->setFocus();
    QTest::keyClick(colour, Qt::Key_Down);
    QTest::keyClick(colour, Qt::Key_Down);
    QTest::mouseClick(functions->findChild<QPushButton*>("ctrl234"), Qt::LeftButton);
    EXPECT_EQ(colour->currentText(), "Red");
    // The pattern starts at the maximum end of the bar. In a range of 0 to 100 with ten cells, 80
    // to 100 covers two cells, so the first two letters are the red ones.
    EXPECT_EQ(ColourPattern(c.MainColumn()), "rrGGGGGGGG");
}

// The control-type lists stand under "Left" and "Right" in the row "Control Type"; each caption's
// edit stands in its group.
TEST(LedPages, ListsAndCaptionEditsStandUnderTheirHeadings)
{
    CLEDCtrl c;
    std::unique_ptr<QWidget> ticks(CreateLedPropertyPage(204, &c, nullptr));
    ticks->show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(ticks.get()));
    auto label = [&](const char* text) -> QLabel* {
        for (QLabel* l : ticks->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    };
    // Checked before the geometry comparisons, which dereference the labels without testing them
    // again.
    for (const char* text : {"Left", "Right", "Control Type"})
        ASSERT_NE(label(text), nullptr) << text;
    for (auto [id, heading] : {std::pair{240, "Left"}, std::pair{243, "Right"}}) {
        // geometry() is relative to the parent widget, so comparing a list with a label makes
        // sense only while both have the same parent.
        const QRect list = ticks->findChild<QComboBox*>(QString("ctrl%1").arg(id))->geometry();
        EXPECT_EQ(list.left(), label(heading)->geometry().left()) << heading;
        EXPECT_GT(list.top(), label(heading)->geometry().bottom()) << heading;
        EXPECT_EQ(list.center().y(), label("Control Type")->geometry().center().y()) << heading;
    }
    std::unique_ptr<QWidget> captions(CreateLedPropertyPage(206, &c, nullptr));
    for (auto [id, group] : {std::pair{245, "Left Caption Text"}, std::pair{246, "Right Caption Text"}}) {
        // Parentage alone is checked here, so this page need not be shown. The edit has to be a
        // direct child of the group box; a widget in between would make the cast give null.
        auto* box = qobject_cast<QGroupBox*>(Edit(captions.get(), id)->parentWidget());
        ASSERT_NE(box, nullptr) << group;
        EXPECT_EQ(box->title(), group);
    }
}

// A page painted again shows what the container changed meanwhile, sparing the field the user is in.
TEST(LedPages, APaintShowsWhatChangedElsewhere)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    std::unique_ptr<QWidget> limits(CreateLedPropertyPage(201, &c, nullptr));
    limits->resize(300, 120);
    limits->show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(limits.get()));
    QLineEdit* minimum = Edit(limits.get(), 211);
    minimum->setFocus();
    minimum->selectAll();
    QTest::keyClicks(minimum, "-20");
    // Both values go straight to the control while "-20" is typed but not yet committed, so the
    // page has not been told of them and can pick them up only by reading the control again.
    Put(c, dispidMaximumValue, Variant::Double(250));
    Put(c, dispidBaseValue, Variant::Double(10));
    // An event filter is called before the widget handles the event, so the flag says that a paint
    // has reached the page, not that the page is done with it. processEvents() then runs whatever
    // is still pending before the fields are read.
    struct PaintSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                seen = true;
            return false;
        }
    } paints;
    limits->installEventFilter(&paints);
    // Growing the page uncovers area that has not been drawn yet, which brings a paint event.
    limits->resize(340, 140); // the user makes the page larger
    ASSERT_TRUE(testenv::WaitFor([&] { return paints.seen; }));
    QApplication::processEvents();
    EXPECT_EQ(Edit(limits.get(), 210)->text(), "250");
    EXPECT_EQ(Edit(limits.get(), 201)->text(), "10");
    EXPECT_EQ(minimum->text(), "-20");
    QTest::keyClick(minimum, Qt::Key_Tab);
    EXPECT_EQ(GetD(c, dispidMinimumValue), -20.0);
}

// A page field that holds no number is said; its member, the value the page last read, is put
// again: the bar is lit from the value once more and the control is marked modified.
TEST(LedPages, AFieldWithoutANumberPutsItsLastValueAgain)
{
    // "inf" and the unfinished exponent "1e" count as no number, just like letters. The last
    // column is the text the field must return to, which is what the control held before the
    // typing.
    struct Case {
        int page, field;
        const char* text;
        const char* said;
        const char* shown;
    } cases[] = {
        {202, 225, "abc", "Please enter a number.", "50"},
        {202, 225, "inf", "Please enter a number.", "50"},
        {201, 211, "1e", "Please enter a number.", "0"},
        {202, 212, "x", "Please enter an integer.", "10"},
    };
    for (const Case& k : cases) {
        CLEDCtrl c;
        Bar0To100(c, 10);
        Put(c, dispidValue, Variant::Double(50));
        std::unique_ptr<QWidget> page(CreateLedPropertyPage(k.page, &c, nullptr));
        page->show();
        ASSERT_TRUE(testenv::WaitForWindowExposed(page.get()));
        // Works on the cells over the whole range regardless of the value, so the bar no longer
        // shows 50. The pattern checked at the end can therefore come back only if the value is
        // really put again.
        ASSERT_TRUE(
            Call(c, dispidActivate, {Variant::Double(0), Variant::Double(100), Variant::Boolean(true)}));
        // The setup above may have marked the control already. Cleared here, the flag can be set
        // again only by leaving the field.
        c.SetModified(false);
        BoxAnswerer answerer;
        TypeAndLeave(Edit(page.get(), k.field), k.text);
        EXPECT_EQ(answerer.said, QStringList{k.said}) << k.field << " " << k.text;
        EXPECT_EQ(Edit(page.get(), k.field)->text(), k.shown) << k.field << " " << k.text;
        EXPECT_TRUE(c.IsModified()) << k.field << " " << k.text;
        // Field 225 holds the value, so putting it again lights the bar: 50 of 100 in ten cells
        // gives five lit cells at the low end. The other fields put other properties, and their
        // rows leave the pattern unchecked.
        if (k.field == 225) {
            EXPECT_EQ(LitPattern(c.MainColumn()), "0000011111") << k.text;
        }
    }
}

// A Functions field that holds no number is said when either Activate is pressed; its member keeps
// its last value, which the method gets and the field shows again.
TEST(LedPages, AFunctionsFieldWithoutANumberIsSaidAndKeepsItsValue)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    // A value of 100 lights all ten cells, so that the stretch darkened below stands out.
    Put(c, dispidValue, Variant::Double(100));
    std::unique_ptr<QWidget> page(CreateLedPropertyPage(205, &c, nullptr));
    page->show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(page.get()));
    auto* activate = page->findChild<QPushButton*>("ctrl231");
    auto* colours = page->findChild<QPushButton*>("ctrl234");
    // The first group darkens 20..40 of the lit bar; the second colours 80..100 red.
    TypeAndLeave(Edit(page.get(), 227), "20");
    TypeAndLeave(Edit(page.get(), 229), "40");
    QTest::mouseClick(activate, Qt::LeftButton);
    TypeAndLeave(Edit(page.get(), 228), "80");
    TypeAndLeave(Edit(page.get(), 232), "100");
    auto* colour = page->findChild<QComboBox*>("ctrl236");
    colour->setFocus();
    QTest::keyClick(colour, Qt::Key_Down);
    QTest::keyClick(colour, Qt::Key_Down);
    QTest::mouseClick(colours, Qt::LeftButton);
    // Read from the maximum end: six lit cells for 100 down to 40, two dark ones for 40 to 20, two
    // lit ones for the rest. The cases below must leave both patterns as they are here.
    ASSERT_EQ(LitPattern(c.MainColumn()), "1111110011");
    ASSERT_EQ(ColourPattern(c.MainColumn()), "rrGGGGGGGG");

    struct Case {
        int field;
        const char* text;
        QPushButton* button;
        const char* kept;
    } cases[] = {
        {227, "abc", activate, "20"}, {229, "1e", activate, "40"}, {228, "1e", colours, "80"},
        {232, "abc", colours, "100"}, {227, "nan", colours, "20"}, {232, "1e", activate, "100"},
    };
    // The cases share one control and one page, so each starts from what the previous one left.
    // The kept numbers are those already applied, which is why applying them again changes neither
    // pattern. The last two cases press the button of the group the field does not belong to.
    for (const Case& k : cases) {
        BoxAnswerer answerer;
        TypeAndLeave(Edit(page.get(), k.field), k.text);
        EXPECT_TRUE(answerer.said.isEmpty()) << k.field; // leaving the field says nothing yet
        QTest::mouseClick(k.button, Qt::LeftButton);
        EXPECT_EQ(answerer.said, QStringList{"Please enter a number."}) << k.field << " " << k.text;
        EXPECT_EQ(Edit(page.get(), k.field)->text(), k.kept) << k.field << " " << k.text;
        EXPECT_EQ(colour->currentText(), "Red");
        EXPECT_EQ(LitPattern(c.MainColumn()), "1111110011") << k.field << " " << k.text;
        EXPECT_EQ(ColourPattern(c.MainColumn()), "rrGGGGGGGG") << k.field << " " << k.text;
    }
}

TEST(LedPages, SheetClosesByOkCancelEscapeAndTheCloseButton)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    const char* shots = std::getenv("LED_SHOTS");
    // OK and Cancel are found by position, as the last two push buttons in the sheet's child
    // order, behind those on the pages. Another push button created after them would make these
    // clicks hit the wrong one.
    struct Way { const char* name; std::function<void(QDialog*)> close; } ways[] = {
        {"ok", [](QDialog* d) { QTest::mouseClick(d->findChildren<QPushButton*>()[d->findChildren<QPushButton*>().size() - 2], Qt::LeftButton); }},
        {"cancel", [](QDialog* d) { QTest::mouseClick(d->findChildren<QPushButton*>().back(), Qt::LeftButton); }},
        {"escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close", [](QDialog* d) { d->close(); }},
    };
    for (const Way& way : ways) {
        bool closed = false;
        // Queued before the sheet opens, because the call below stays in the sheet's event loop
        // until the sheet is closed. A failed ASSERT in here leaves the lambda alone, not the
        // test, so the closed flag then stays false and is reported after the call.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            auto* tabs = sheet->findChild<QTabWidget*>("pages");
            EXPECT_EQ(tabs->count(), 6);
            // Pictures are taken in the first round alone, one for each tab, numbered from
            // page-1.png.
            if (shots && std::string(way.name) == "ok")
                for (int k = 0; k < tabs->count(); ++k) {
                    tabs->setCurrentIndex(k);
                    QApplication::processEvents();
                    sheet->grab().save(QString("%1/page-%2.png").arg(shots).arg(k + 1));
                }
            way.close(sheet);
            closed = true;
        });
        ShowLedPropertyPages(&c, nullptr);
        EXPECT_TRUE(closed) << way.name;
    }
}

TEST_F(LedWindowTest, DialogDescriptionCreatesTheControlByClassId)
{
    platform::Dialog dialog(9901);
    ASSERT_TRUE(dialog.Create());
    IDispatch* led = dialog.GetControlDispatch(1000);
    ASSERT_NE(led, nullptr);
    QWidget* window = dialog.GetDlgItem(1000);
    ASSERT_NE(window, nullptr);
    // Horizontal and vertical dialog units scale differently with the dialog's font, so the
    // expected pixels are computed from that font instead of being written as fixed numbers.
    EXPECT_EQ(window->size(), QSize(platform::DialogUnitsX(dialog.font(), 20), platform::DialogUnitsY(dialog.font(), 40)));
    EXPECT_EQ(window->pos(), QPoint(platform::DialogUnitsX(dialog.font(), 10), platform::DialogUnitsY(dialog.font(), 10)));
    Do(led, dispidValue, DISPATCH_PROPERTYPUT, {Variant::Double(5)});
    EXPECT_EQ(Do(led, dispidValue, DISPATCH_PROPERTYGET).d, 5.0);
}

// A plain test without the fixture, so the class is not registered here; it relies on the fixture
// having unregistered the module after its own tests. The dialog is still created and keeps a
// widget in the control's place, but there is no dispatch interface.
TEST(LedDialog, UnregisteredClassLeavesAnEmptyFrame)
{
    platform::Dialog dialog(9901);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetControlDispatch(1000), nullptr);
    EXPECT_NE(dialog.GetDlgItem(1000), nullptr);
}

// The about box (method -552) of a control in a host's dialog: dialog 1 of the module, owned by the
// host's window, showing the module's own description and version; OK, Escape and the close button
// each leave it.
TEST_F(LedWindowTest, AboutBoxShowsTheModulesDialogOneLeftEveryWay)
{
    std::string description, version;
    ASSERT_TRUE(ReadVersionResource(std::filesystem::absolute(kModule).string(), description, version));
    // An empty description would let the comparison below pass against an empty label, so the
    // module must really carry one.
    ASSERT_FALSE(description.empty());
    platform::Dialog host(9901);
    ASSERT_TRUE(host.Create());
    host.show();
    IDispatch* led = host.GetControlDispatch(1000);
    ASSERT_NE(led, nullptr);
    struct Way {
        const char* name;
        std::function<void(QDialog*)> close;
    } ways[] = {
        {"ok", [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("ctrl1"), Qt::LeftButton); }},
        {"escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close", [](QDialog* d) { d->close(); }},
    };
    for (const Way& way : ways) {
        QString title, first, second;
        QWidget* owner = nullptr;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = true;
            title = box->windowTitle();
            owner = box->parentWidget();
            // A missing label turns into "(none)", which fails the comparison after the call
            // instead of dereferencing null inside the dialog's loop.
            first =
                box->findChild<QLabel*>("ctrl100") ? box->findChild<QLabel*>("ctrl100")->text() : "(none)";
            second =
                box->findChild<QLabel*>("ctrl101") ? box->findChild<QLabel*>("ctrl101")->text() : "(none)";
            // Everything needed is copied out before this call, since the box may be gone by the
            // time the checks run.
            way.close(box);
        });
        Do(led, dispidAboutBox, DISPATCH_METHOD);
        ASSERT_TRUE(shown) << way.name;
        EXPECT_EQ(title, "About LED") << way.name;
        EXPECT_EQ(owner, &host) << way.name;
        EXPECT_EQ(first.toStdString(), description) << way.name;
        EXPECT_EQ(second.toStdString(), "Version " + version) << way.name;
        // A box left open would also be the one that the next round's timer finds, so each round
        // must end without a modal widget.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << way.name;
    }
}

// A host runs the Properties verb on the control: the property pages open over the host's window and
// change the control; a verb the control does not have opens nothing.
TEST_F(LedWindowTest, ThePropertiesVerbOpensThePagesForTheHost)
{
    platform::Dialog host(9901);
    ASSERT_TRUE(host.Create());
    host.show();
    IDispatch* led = host.GetControlDispatch(1000);
    ASSERT_NE(led, nullptr);
    TComRef<IComponentVerbs> verbs;
    ASSERT_EQ(led->QueryInterface(IID_IComponentVerbs, reinterpret_cast<void**>(verbs.Receive())), S_OK);
    // Starts from a known maximum, so the 250 read at the end shows that the typed text reached
    // the control.
    Do(led, dispidMaximumValue, DISPATCH_PROPERTYPUT, {Variant::Double(100)});
    int tabs = 0;
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        owner = sheet->parentWidget();
        tabs = sheet->findChild<QTabWidget*>("pages")->count();
        // The Limits page: "Maximum Value" typed and left.
        QLineEdit* maximum = Edit(sheet, 210);
        ASSERT_NE(maximum, nullptr);
        maximum->selectAll();
        QTest::keyClicks(maximum, "250");
        QTest::keyClick(maximum, Qt::Key_Return); // the sheet's default button (OK) closes it too
        // Return may commit the field without closing the sheet. Escape then closes it, because
        // DoVerb does not return while the sheet is open.
        if (sheet->isVisible())
            QTest::keyClick(sheet, Qt::Key_Escape);
    });
    EXPECT_EQ(verbs->DoVerb(OLEIVERB_PROPERTIES, nullptr), S_OK);
    EXPECT_EQ(tabs, 6);
    EXPECT_EQ(owner, &host);
    EXPECT_EQ(Do(led, dispidMaximumValue, DISPATCH_PROPERTYGET).d, 250.0);

    bool opened = false;
    // If the verb opened a dialog, this would run in that dialog's loop and find it. When none
    // opens, it runs in processEvents() below and finds nothing. That call also makes sure the
    // timer fires while the captured flag still exists.
    QTimer::singleShot(0, [&] { opened = QApplication::activeModalWidget() != nullptr; });
    EXPECT_EQ(verbs->DoVerb(0, nullptr), OLEOBJ_S_INVALIDVERB);
    QApplication::processEvents();
    EXPECT_FALSE(opened);
}

// The sheet opens wide enough for its six tabs: every label lies whole inside the tab row, and the row
// needs no scroll arrows.
TEST_F(LedWindowTest, ThePropertySheetOpensWithEveryTabWhole)
{
    platform::Dialog host(9901);
    ASSERT_TRUE(host.Create());
    host.show();
    IDispatch* led = host.GetControlDispatch(1000);
    ASSERT_NE(led, nullptr);
    TComRef<IComponentVerbs> verbs;
    ASSERT_EQ(led->QueryInterface(IID_IComponentVerbs, reinterpret_cast<void**>(verbs.Receive())), S_OK);
    QStringList whole, cut;
    // Starts at -1, so the final comparison with 0 fails if the lambda ends before it has counted
    // the buttons.
    int arrows = -1;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        // The positions and widths of the tabs are measured only after the sheet is on screen and
        // laid out.
        ASSERT_TRUE(testenv::WaitForWindowExposed(sheet));
        QTabBar* bar = sheet->findChild<QTabWidget*>("pages")->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            // A tab counts as whole when its rectangle lies entirely inside the bar and is wider
            // than its text, which rules out shortened labels. Either list records the text,
            // position and width, so that a failure shows the measurements.
            const bool shown = bar->rect().contains(tab) &&
                               tab.width() > bar->fontMetrics().horizontalAdvance(bar->tabText(i));
            (shown ? whole : cut) << QString("%1 %2+%3 in %4")
                                         .arg(bar->tabText(i))
                                         .arg(tab.x())
                                         .arg(tab.width())
                                         .arg(bar->width());
        }
        arrows = 0;
        // QTabBar's scroll arrows are tool buttons that exist even when they are not needed, so
        // the visible ones are counted rather than all of them.
        for (QToolButton* button : bar->findChildren<QToolButton*>())
            arrows += button->isVisible();
        SaveShot(sheet, "led-property-sheet");
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    EXPECT_EQ(verbs->DoVerb(OLEIVERB_PROPERTIES, nullptr), S_OK);
    EXPECT_EQ(whole.size(), 6) << whole.join(", ").toStdString();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
    EXPECT_EQ(arrows, 0);
}
