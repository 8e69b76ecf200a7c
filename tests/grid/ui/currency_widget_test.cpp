// The drop-down edit and the self-drawn money edit driven by real keys and clicks offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/widgets/ui/gx_calculator_qt.h"
#include "grid/controls/widgets/ui/gx_currency_edit_qt.h"
#include "grid/controls/widgets/ui/gx_drop_edit_qt.h"
#include "grid/engine/gx_library_state.h"
#include "platform/messages.h"
#include "platform/qt/dialog.h"
#include "platform/archive.h"
#include "platform/qt/window.h"
#include "platform/sys_colors.h"
#include "platform/window_classes.h"

namespace {

class DropEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<CGXBDropEdit>();
        edit->resize(160, 24);
        edit->onButtonClicked = [this] { ++clicks; };
        edit->show();
        QApplication::processEvents();
    }
    std::unique_ptr<CGXBDropEdit> edit;
    int clicks = 0;
};

TEST_F(DropEdit, ATenPixelBitmapMakesASixteenPixelButtonThatShrinksTheText)
{
    const int plain = edit->GetEditRect().width();
    EXPECT_TRUE(edit->GetButtonRect().isEmpty());
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    EXPECT_EQ(edit->GetButtonRect().width(), 16);
    EXPECT_EQ(edit->GetEditRect().width(), plain - 16);
    EXPECT_EQ(edit->GetButtonRect().right(), edit->GetEditRect().right() + 16);
    edit->SetButtonRight(false);
    EXPECT_EQ(edit->GetButtonRect().right() + 1, edit->GetEditRect().left())
        << "the button moves to the left end";
    edit->SetButtonMargins(3, 1);
    EXPECT_EQ(edit->GetButtonRect().width(), 18);
    EXPECT_EQ(edit->GetButtonMargins(), 3u | (1u << 16));
    edit->RemoveBitmap();
    EXPECT_EQ(edit->GetEditRect().width(), plain);
}

TEST_F(DropEdit, PressDragOffAndBackThenReleaseNotifiesOnce)
{
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    const QPoint on = edit->GetButtonRect().center();
    const QPoint off(10, on.y());
    QTest::mousePress(edit.get(), Qt::LeftButton, {}, on);
    EXPECT_TRUE(edit->IsButtonPressed());
    QTest::mouseMove(edit.get(), off);
    EXPECT_FALSE(edit->IsButtonPressed());
    QTest::mouseMove(edit.get(), on);
    EXPECT_TRUE(edit->IsButtonPressed());
    QTest::mouseRelease(edit.get(), Qt::LeftButton, {}, on);
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(edit.get(), Qt::LeftButton, {}, on);
    QTest::mouseMove(edit.get(), off);
    QTest::mouseRelease(edit.get(), Qt::LeftButton, {}, off);
    EXPECT_EQ(clicks, 1) << "released off the button";
    EXPECT_FALSE(edit->IsButtonPressed());
}

TEST_F(DropEdit, APressLetGoByHidingDisablingOrAPopupDoesNotClick)
{
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    const QPoint on = edit->GetButtonRect().center();
    QWidget popup(nullptr, Qt::Popup);
    popup.resize(40, 40);
    const struct {
        const char* cause;
        std::function<void()> interrupt;
    } cases[] = {
        {"a popup took the mouse",
         [&] {
             popup.show();
             popup.close();
         }},
        {"disabled",
         [&] {
             edit->setEnabled(false);
             edit->setEnabled(true);
         }},
        {"hidden",
         [&] {
             edit->hide();
             edit->show();
         }},
    };
    // The popup opens while the edit holds the focus (a hidden top-level edit is not activated again).
    edit->activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    for (const auto& c : cases) {
        QTest::mousePress(edit.get(), Qt::LeftButton, {}, on);
        ASSERT_TRUE(edit->IsButtonPressed()) << c.cause;
        c.interrupt();
        EXPECT_FALSE(edit->IsButtonPressed()) << c.cause;
        QTest::mouseRelease(edit.get(), Qt::LeftButton, {}, on);
        EXPECT_EQ(clicks, 0) << c.cause;
    }
    QTest::mouseClick(edit.get(), Qt::LeftButton, {}, on);
    EXPECT_EQ(clicks, 1) << "the next press and release on the button clicks";
}

// The button's hit test takes a point of the widget or of the screen; a press goes to the button
// only where the (overridable) hit test says so.
TEST_F(DropEdit, HitTestTakesWidgetOrScreenPointsAndDecidesThePress)
{
    edit->move(300, 200);
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    QApplication::processEvents();
    const QPoint on = edit->GetButtonRect().center();
    EXPECT_TRUE(edit->HitTest(on, true));
    EXPECT_TRUE(edit->HitTest(edit->mapToGlobal(on), false));
    EXPECT_FALSE(edit->HitTest(on, false)) << "the widget's point read as one of the screen";
    EXPECT_FALSE(edit->HitTest(QPoint(5, on.y()), true));

    struct NoButtonHits : CGXBDropEdit {
        bool HitTest(const QPoint&, bool) const override { return false; }
    } other;
    int clicks = 0;
    other.onButtonClicked = [&] { ++clicks; };
    other.resize(160, 24);
    other.SetBitmap(GXCalculatorButtonBitmap(other.palette()));
    other.show();
    QApplication::processEvents();
    QTest::mouseClick(&other, Qt::LeftButton, {}, other.GetButtonRect().center());
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(other.IsButtonPressed());
}

TEST_F(DropEdit, F4AndAltDownNotifyWithOrWithoutAButton)
{
    QTest::keyClick(edit.get(), Qt::Key_F4);
    QTest::keyClick(edit.get(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    QTest::keyClicks(edit.get(), "ab");
    EXPECT_EQ(edit->text(), "ab") << "other keys edit as usual";
}

// A double click on the button notifies once and selects no text (a double click on the text still
// selects a word); the pointer over the button is the arrow, over the text the edit's I-beam.
TEST_F(DropEdit, ADoubleClickOnTheButtonNotifiesOnceAndTheArrowShowsOverIt)
{
    edit->setText("alpha beta");
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    const QPoint on = edit->GetButtonRect().center();
    const QPoint text(edit->GetEditRect().left() + 4, on.y());
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), edit->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(edit.get(), &e);
    };
    // A double click as the window system delivers it: press, release, press, double click, release.
    const auto doubleClick = [&](QPoint at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    };
    edit->setCursorPosition(0);
    doubleClick(on);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(edit->IsButtonPressed());
    EXPECT_FALSE(edit->hasSelectedText());
    doubleClick(text);
    EXPECT_EQ(edit->selectedText(), "alpha");

    send(QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(edit->cursor().shape(), Qt::ArrowCursor);
    send(QEvent::MouseMove, text, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(edit->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DropEdit, ADisabledEditEmbossesItsButtonPicture)
{
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    auto button = [&] { return edit->grab().toImage().copy(edit->GetButtonRect()); };
    auto teal = [](const QImage& image) { // the picture's display
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == qRgb(0, 128, 128);
        return n;
    };
    const QImage enabled = button();
    EXPECT_EQ(teal(enabled), 6 * 2); // the display of bitmap 20036
    edit->setEnabled(false);
    const QImage disabled = button();
    EXPECT_EQ(teal(disabled), 0) << "drawn in the highlight and shadow colours only";
    EXPECT_NE(disabled, enabled);
    edit->setEnabled(true);
    EXPECT_EQ(button(), enabled);
}

TEST_F(DropEdit, ANewDesktopColourSchemeRedrawsTheButtonPicture)
{
    edit->SetBitmap([](const QPalette& palette) { return GXCalculatorButtonBitmap(palette); });
    const QPalette before = QApplication::palette();
    QPalette changed = before;
    const QColor green(0, 160, 0);
    changed.setColor(QPalette::Button, green);
    QApplication::setPalette(changed);
    QApplication::processEvents();
    // The picture's top-left pixel is its background, drawn in the button colour.
    const QRect inner = edit->GetButtonRect().adjusted(2, 2, -2, -2);
    const QPoint corner(inner.left() + 1, inner.top() + (inner.height() - 10) / 2);
    const QImage shown = edit->grab().toImage();
    QApplication::setPalette(before);
    QApplication::processEvents();
    EXPECT_EQ(QColor(shown.pixel(corner)), green) << "the picture is drawn again in the new colours";
    EXPECT_EQ(QColor(edit->GetBitmap().toImage().pixel(0, 0)), before.color(QPalette::Button))
        << "and again when they change back";
}
// The button is drawn in the library's cached system colours: raised, the face and the window frame
// outside, the highlight and the shadow inside; pressed, a shadow frame.
TEST_F(DropEdit, TheButtonIsDrawnInTheCachedSystemColours)
{
    const int indexes[] = {6, 15, 16, 20};
    std::uint32_t saved[4];
    for (int i = 0; i < 4; ++i)
        saved[i] = platform::GetSysColor(indexes[i]);
    struct Restore {
        const int* indexes;
        std::uint32_t* saved;
        ~Restore()
        {
            for (int i = 0; i < 4; ++i)
                platform::SetSysColor(indexes[i], saved[i]);
            GXGetLibraryState()->UpdateSysColors();
        }
    } restore{indexes, saved};
    // Colours the widget's palette does not hold.
    const std::uint32_t frame = 0x0000A0, face = 0x70B0B0, shadow = 0x500050, light = 0xE0F0E0;
    platform::SetSysColor(6, frame);
    platform::SetSysColor(15, face);
    platform::SetSysColor(16, shadow);
    platform::SetSysColor(20, light);
    GXGetLibraryState()->UpdateSysColors();
    const auto rgb = [](std::uint32_t ref) {
        return qRgb(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                    static_cast<int>((ref >> 16) & 0xFF));
    };
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    const QRect b = edit->GetButtonRect();
    const auto pixel = [&](int x, int y) { return edit->grab().toImage().pixel(x, y) | 0xFF000000u; };
    EXPECT_EQ(pixel(b.left(), b.top()), rgb(face));
    EXPECT_EQ(pixel(b.right(), b.bottom()), rgb(frame));
    EXPECT_EQ(pixel(b.left() + 1, b.top() + 1), rgb(light));
    EXPECT_EQ(pixel(b.right() - 1, b.bottom() - 1), rgb(shadow));
    EXPECT_EQ(pixel(b.left() + 2, b.top() + 2), rgb(face));
    QTest::mousePress(edit.get(), Qt::LeftButton, {}, b.center());
    ASSERT_TRUE(edit->IsButtonPressed());
    EXPECT_EQ(pixel(b.left(), b.top()), rgb(shadow));
    EXPECT_EQ(pixel(b.right(), b.bottom()), rgb(shadow));
    EXPECT_EQ(pixel(b.left() + 1, b.top() + 1), rgb(face));
    QTest::mouseRelease(edit.get(), Qt::LeftButton, {}, b.center());
}

// A bitmap resource gives the button its picture with the system colours mapped in (the integer
// form by the id's low 16 bits), drawn again in a new desktop colour scheme; one that does not
// load leaves no button.
TEST_F(DropEdit, ABitmapResourceIsLoadedInTheSystemColours)
{
    const int plain = edit->GetEditRect().width();
    EXPECT_TRUE(edit->SetBitmap(0x10000u | 20028u));
    ASSERT_FALSE(edit->GetBitmap().isNull()) << "the library's drop-down arrow";
    const int width = edit->GetBitmap().width();
    EXPECT_EQ(edit->GetButtonRect().width(), width + 6);
    EXPECT_EQ(edit->GetEditRect().width(), plain - width - 6);
    const auto count = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u);
        return n;
    };
    const QPalette before = QApplication::palette();
    const std::uint32_t face = GXGetSysColor(15); // the button face as the library has it
    const int faces =
        count(edit->GetBitmap().toImage(), qRgb(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF));
    EXPECT_GT(faces, 0) << "light grey becomes the button face";
    QPalette changed = before;
    const QColor green(0, 160, 0);
    changed.setColor(QPalette::Button, green);
    QApplication::setPalette(changed);
    QApplication::processEvents();
    const int greens = count(edit->GetBitmap().toImage(), green.rgb());
    QApplication::setPalette(before);
    QApplication::processEvents();
    EXPECT_EQ(greens, faces) << "loaded again in the new colours";

    EXPECT_TRUE(edit->SetBitmap(64999u));
    EXPECT_TRUE(edit->GetBitmap().isNull());
    EXPECT_TRUE(edit->GetButtonRect().isEmpty());
    EXPECT_EQ(edit->GetEditRect().width(), plain);
}

// Made in a parent window with a control id, the edit tells the parent of a click on its button,
// F4 and Alt+Down by WM_COMMAND: the id in the low word, 0 in the high word, the edit in lParam.
TEST(DropEditInAWindow, TheParentHearsTheDropDownAsACommand)
{
    class Parent : public platform::WindowOf<QWidget> {
    public:
        std::vector<std::pair<platform::WPARAM, platform::LPARAM>> commands;
        bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override
        {
            commands.emplace_back(wp, lp);
            return true;
        }
    } parent;
    parent.resize(300, 100);
    parent.show();
    CGXBDropEdit* edit = new CGXBDropEdit;
    EXPECT_FALSE(edit->Create(0x10000000u, QRect(10, 10, 160, 24), nullptr, 1234)) << "no parent";
    ASSERT_TRUE(edit->Create(0x10000000u, QRect(10, 10, 160, 24), &parent, 1234));
    EXPECT_EQ(edit->parentWidget(), &parent);
    EXPECT_EQ(edit->geometry(), QRect(10, 10, 160, 24));
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->GetDlgCtrlID(), 1234);
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    QApplication::processEvents();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->GetButtonRect().center());
    QTest::keyClick(edit, Qt::Key_F4);
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    const auto handle = reinterpret_cast<platform::LPARAM>(static_cast<QWidget*>(edit));
    ASSERT_EQ(parent.commands.size(), 3u);
    for (const auto& [wp, lp] : parent.commands) {
        EXPECT_EQ(wp, 1234u);
        EXPECT_EQ(lp, handle);
    }
}

TEST(DropEditInAWindow, TakesOverADialogsLineEditByItsId)
{
    class Dialog : public platform::Dialog {
    public:
        std::vector<platform::WPARAM> commands;
        bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override
        {
            commands.push_back(wp);
            return platform::Dialog::OnCommand(wp, lp);
        }
    } dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit(&dialog);
    auto* amount = new QLineEdit(&dialog);
    amount->setObjectName("amount");
    amount->setText("12.5");
    amount->setMaxLength(8);
    amount->setAlignment(Qt::AlignRight);
    layout->addWidget(first);
    layout->addWidget(amount);
    dialog.AddControl(1001, first);
    dialog.AddControl(1002, amount);
    dialog.show();
    QApplication::processEvents();
    const QRect place = amount->geometry();
    QPointer<QLineEdit> old(amount);

    auto* drop = new CGXBDropEdit;
    EXPECT_FALSE(drop->SubclassDlgItem(1003, &dialog)) << "no control of that id";
    EXPECT_FALSE(drop->SubclassDlgItem(1002, nullptr));
    drop->SetBitmap(GXCalculatorButtonBitmap(drop->palette()));
    ASSERT_TRUE(drop->SubclassDlgItem(1002, &dialog));
    QApplication::processEvents();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(dialog.GetDlgItem(1002), drop);
    EXPECT_EQ(drop->GetDlgCtrlID(), 1002);
    EXPECT_EQ(layout->indexOf(drop), 1);
    EXPECT_EQ(drop->geometry(), place);
    EXPECT_EQ(drop->objectName(), "amount");
    EXPECT_EQ(drop->text(), "12.5");
    EXPECT_EQ(drop->maxLength(), 8);
    EXPECT_TRUE(drop->alignment() & Qt::AlignRight);
    EXPECT_TRUE(drop->isVisible());
    EXPECT_EQ(dialog.GetDlgItemText(1002), "12.5");
    // The frame is laid out for the bitmap set before: a 16-px button at the right end.
    EXPECT_EQ(drop->GetButtonRect().width(), 16);
    EXPECT_LE(drop->GetEditRect().right(), drop->GetButtonRect().left());

    QTest::mouseClick(drop, Qt::LeftButton, {}, drop->GetButtonRect().center());
    QTest::keyClick(drop, Qt::Key_F4);
    EXPECT_EQ(dialog.commands, (std::vector<platform::WPARAM>{1002, 1002}))
        << "the dialog hears its control's id";
}

// Each widget window reports its run-time class record: the name and base chain callers test
// against with IsKindOf, no schema (never archived) and no creation by name.
TEST(WidgetClassRecords, EachWidgetReportsItsRecordAndBaseChain)
{
    CGXBDropEdit drop;
    CGXBCurrencyEditWnd money(CGXBCurrencyEdit::Format(false), nullptr);
    CGXBCalculator calculator;
    CGXBPopupCalculator popup;
    const struct {
        QWidget* widget;
        std::vector<std::string> chain;
    } rows[] = {
        {&drop, {"CGXBDropEdit", "CEdit", "CWnd", "ArchiveObject"}},
        {&money, {"CGXBCurrencyEdit", "CGXBDropEdit", "CEdit", "CWnd", "ArchiveObject"}},
        {&calculator, {"CGXBCalculator", "CWnd", "ArchiveObject"}},
        {&popup, {"CGXBCalculator", "CWnd", "ArchiveObject"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chain.front());
        const auto* object = dynamic_cast<const platform::ArchiveObject*>(row.widget);
        ASSERT_NE(object, nullptr) << "the widget has no run-time class";
        const platform::ArchiveClass* record = object->GetRuntimeClass();
        std::vector<std::string> chain;
        for (const platform::ArchiveClass* c = record; c; c = c->m_pBaseClass)
            chain.emplace_back(c->m_lpszClassName);
        EXPECT_EQ(chain, row.chain);
        EXPECT_EQ(record->m_wSchema, platform::kNoSchema);
        EXPECT_EQ(record->m_pfnCreateObject, nullptr);
        EXPECT_EQ(platform::ArchiveClass::FromName(record->m_lpszClassName), nullptr)
            << "not creatable by name";
        EXPECT_FALSE(object->IsSerializable());
    }
    EXPECT_TRUE(money.IsKindOf(&GXEditRuntimeClass));
    EXPECT_FALSE(calculator.IsKindOf(&GXEditRuntimeClass));
}

// The first money edit registers the window class "CGXBCurrencyEdit" (CS_VREDRAW | CS_HREDRAW |
// CS_DBLCLKS, the I-beam cursor, made by no factory); later ones leave it as it is.
TEST(WidgetClassRecords, TheFirstMoneyEditRegistersItsWindowClassOnce)
{
    platform::UnregisterWindowClass("CGXBCurrencyEdit");
    CGXBDropEdit drop;
    EXPECT_FALSE(platform::IsWindowClassRegistered("CGXBCurrencyEdit")) << "a plain drop edit is an edit";
    auto first = std::make_unique<CGXBCurrencyEditWnd>(CGXBCurrencyEdit::Format(false), nullptr);
    const platform::WindowClassInfo* info = platform::FindWindowClass("CGXBCurrencyEdit");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, 0x0001u | 0x0002u | 0x0008u);
    EXPECT_EQ(info->cursor, platform::IDC_IBEAM);
    EXPECT_EQ(info->factory, nullptr);
    first.reset();
    CGXBCurrencyEditWnd second(CGXBCurrencyEdit::Format(false), nullptr);
    EXPECT_EQ(platform::FindWindowClass("CGXBCurrencyEdit"), info) << "registered once, kept after";
    EXPECT_STREQ(CGXBCurrencyEditWnd::RegisterWndClass(), "CGXBCurrencyEdit");
    EXPECT_EQ(platform::FindWindowClass("CGXBCurrencyEdit"), info);
}

// A calculator window is made with a class of its class style and the arrow cursor (the popup's saves
// the bits under it), registered by the first window that needs it and shared by the next; the
// window shows the arrow even inside an edit that shows the I-beam.
TEST(WidgetClassRecords, TheCalculatorMakesItsWindowWithItsOwnClass)
{
    QWidget dialog;
    dialog.setCursor(Qt::IBeamCursor);
    dialog.resize(300, 300);
    CGXBCalculator first;
    ASSERT_TRUE(first.Create(CGXBCalculator::kVisible, 0, 0, &dialog, 1));
    const std::string name = first.GetWndClass();
    const platform::WindowClassInfo* info = platform::FindWindowClass(name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, 0u);
    EXPECT_EQ(info->cursor, platform::IDC_ARROW);
    EXPECT_EQ(info->factory, nullptr);
    EXPECT_EQ(first.cursor().shape(), Qt::ArrowCursor);

    CGXBPopupCalculator popup(&dialog);
    ASSERT_TRUE(popup.CreatePopup(0, QRect(10, 10, 50, 20), &dialog));
    ASSERT_NE(popup.GetWndClass(), name);
    info = platform::FindWindowClass(popup.GetWndClass());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, CGXBCalculator::kSaveBits);
    EXPECT_EQ(info->cursor, platform::IDC_ARROW);

    ASSERT_TRUE(platform::UnregisterWindowClass(name));
    CGXBCalculator second;
    ASSERT_TRUE(second.Create(0, 0, 0, &dialog, 2));
    EXPECT_EQ(second.GetWndClass(), name);
    EXPECT_TRUE(platform::IsWindowClassRegistered(name)) << "registered again by the next window";
    const platform::WindowClassInfo* kept = platform::FindWindowClass(name);
    CGXBCalculator third;
    ASSERT_TRUE(third.Create(0, 0, 0, &dialog, 3));
    EXPECT_EQ(platform::FindWindowClass(name), kept) << "one class for windows of one style";
}

// A money edit that keeps the calculator's results.
class MoneyEdit : public CGXBCurrencyEditWnd {
public:
    using CGXBCurrencyEditWnd::CGXBCurrencyEditWnd;
    void OnCalculatorResult(const std::string& entry) override { results.push_back(entry); }
    std::vector<std::string> results;
};

class CurrencyWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<MoneyEdit>(CGXBCurrencyEdit::Format(false), nullptr);
        edit->resize(180, 26);
        edit->show();
        edit->activateWindow();
        edit->setFocus();
        QApplication::processEvents();
    }
    // The x of the boundary before character index.
    int XOf(int index) const
    {
        const QFontMetrics fm(edit->font());
        return edit->GetTextRect().left() +
               fm.horizontalAdvance(QString::fromStdString(edit->GetWindowText()).left(index));
    }
    void ClickAt(int index)
    {
        QTest::mouseClick(edit.get(), Qt::LeftButton, {}, QPoint(XOf(index), edit->height() / 2));
    }
    std::string Text() const { return edit->GetWindowText(); }
    std::unique_ptr<MoneyEdit> edit;
};

TEST_F(CurrencyWidget, TypingEntersTheIntegerPartAndOverwritesTheFraction)
{
    EXPECT_EQ(Text(), "$0.00");
    ClickAt(2); // before the separator
    EXPECT_EQ(edit->GetCaret(), 2);
    std::vector<std::string> shown;
    for (char c : std::string("123.45")) {
        QTest::keyClick(edit.get(), c);
        shown.push_back(Text());
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"$1.00", "$12.00", "$123.00", "$123.00", "$123.40", "$123.45"}));
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), "$123.40");
    EXPECT_EQ(edit->GetCaret(), 6);
    QTest::keyClick(edit.get(), '-');
    EXPECT_EQ(Text(), "($123.40)");
    EXPECT_DOUBLE_EQ(edit->GetValue(), -123.4);
    QTest::keyClick(edit.get(), 'x'); // not part of an amount: ignored
    EXPECT_EQ(Text(), "($123.40)");
}

// Insert alone switches overwrite mode on and off: a digit typed before another then replaces it
// instead of pushing it right.
TEST_F(CurrencyWidget, InsertSwitchesOverwriteMode)
{
    ClickAt(2);
    QTest::keyClicks(edit.get(), "123");
    ASSERT_EQ(Text(), "$123.00");
    EXPECT_FALSE(edit->IsOverwrite());
    QTest::keyClick(edit.get(), Qt::Key_Insert);
    EXPECT_TRUE(edit->IsOverwrite());
    ClickAt(1); // before the 1
    QTest::keyClick(edit.get(), '9');
    EXPECT_EQ(Text(), "$923.00");
    QTest::keyClick(edit.get(), Qt::Key_Insert);
    EXPECT_FALSE(edit->IsOverwrite());
    ClickAt(1);
    QTest::keyClick(edit.get(), '8');
    EXPECT_EQ(Text(), "$8,923.00");
}

TEST_F(CurrencyWidget, UndoRestoresAndASecondUndoRedoes)
{
    ClickAt(2);
    QTest::keyClicks(edit.get(), "7");
    QTest::keyClicks(edit.get(), "8");
    EXPECT_EQ(Text(), "$78.00");
    QTest::keyClick(edit.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "$7.00");
    EXPECT_EQ(edit->GetCaret(), 2);
    QTest::keyClick(edit.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "$78.00");
}

TEST_F(CurrencyWidget, ClipboardRules)
{
    edit->SetValue(42);
    edit->SetSel(0, -1);
    QTest::keyClick(edit.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "$42.00");

    struct Case {
        const char* clip;
        bool everything;
        const char* result;
    };
    const Case cases[] = {
        {"USD 1,234.5", true, "$1,234.50"},    // the whole amount replaced
        {"USD 1,234.5", false, "$123,455.00"}, // only the digits inserted at the caret (before "5")
        {"hello", true, "$5.00"},              // no digits: nothing changes
    };
    for (const auto& c : cases) {
        edit->SetValue(5);
        if (c.everything)
            edit->SetSel(0, -1);
        else {
            edit->SetSel(-1, 0);
            ClickAt(1);
        }
        QApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.result) << c.clip << (c.everything ? " over everything" : " at the caret");
    }
    // Cut takes the selection away and onto the clipboard.
    edit->SetValue(12.5);
    edit->SetSel(1, 3);
    QTest::keyClick(edit.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
    EXPECT_EQ(Text(), "$0.50");
}

TEST_F(CurrencyWidget, ContextMenuGreysWhatCannotBeDone)
{
    auto enabled = [&](int id) {
        std::unique_ptr<QMenu> menu(edit->CreateContextMenu());
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id)
                return a->isEnabled();
        ADD_FAILURE() << "no item " << id;
        return false;
    };
    using W = CGXBCurrencyEditWnd;
    QApplication::clipboard()->setText("hello");
    EXPECT_FALSE(enabled(W::kPaste));
    QApplication::clipboard()->setText("$3.50");
    EXPECT_TRUE(enabled(W::kPaste));
    edit->SetSel(-1, 0);
    EXPECT_FALSE(enabled(W::kCopy));
    EXPECT_FALSE(enabled(W::kUndo));
    edit->SetSel(0, -1);
    EXPECT_TRUE(enabled(W::kCopy));
    EXPECT_TRUE(enabled(W::kCut));
    edit->SetReadOnly(true);
    EXPECT_TRUE(enabled(W::kCopy));
    for (int id : {W::kCut, W::kPaste, W::kClear, W::kUndo})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(W::kSelectAll));
    // Read-only: typing, deleting and pasting change nothing.
    QTest::keyClicks(edit.get(), "9-");
    QTest::keyClick(edit.get(), Qt::Key_Delete);
    QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "$0.00");
    EXPECT_EQ(edit->GetBackgroundColor(), edit->palette().color(QPalette::Button));
    // The menu's Delete sets the amount to zero without a selection.
    edit->SetReadOnly(false);
    edit->SetValue(8);
    edit->SetSel(-1, 0);
    edit->OnCommand(W::kClear);
    EXPECT_EQ(Text(), "$0.00");
}

TEST_F(CurrencyWidget, TheMousePlacesTheCaretAndSelects)
{
    edit->SetValue(1234.5); // $1,234.50
    ClickAt(3);
    EXPECT_EQ(edit->GetCaret(), 3);
    EXPECT_EQ(edit->GetSelectedText(), "");
    // A drag selects.
    QTest::mousePress(edit.get(), Qt::LeftButton, {}, QPoint(XOf(1), 12));
    QTest::mouseMove(edit.get(), QPoint(XOf(6), 12));
    QTest::mouseRelease(edit.get(), Qt::LeftButton, {}, QPoint(XOf(6), 12));
    EXPECT_EQ(edit->GetSelectedText(), "1,234");
    // A click before the number selects everything.
    ClickAt(0);
    EXPECT_EQ(edit->GetSelectedText(), "$1,234.50");
    ClickAt(2);
    QTest::mouseDClick(edit.get(), Qt::LeftButton, {}, QPoint(XOf(2), 12));
    EXPECT_EQ(edit->GetSelectedText(), "$1,234.50");
    // Shift with the arrows extends.
    ClickAt(2);
    QTest::keyClick(edit.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(edit.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit->GetSelectedText(), ",2");
}

// A thousands separator of more than one byte is one character for the mouse, the arrows and the
// caret: a click before the digit after it and a step over it both land on that digit.
TEST_F(CurrencyWidget, AWideThousandsSeparatorIsOneCharacterForTheCaret)
{
    CGXBCurrencyEdit::Format format(false);
    format.thousandsSeparator = "\xC2\xA0";
    edit->SetFormat(format);
    edit->SetValue(1234.5);
    ASSERT_EQ(Text(), "$1\xC2\xA0"
                      "234.50");
    ClickAt(3); // before the "2"
    EXPECT_EQ(edit->GetCaret(), 4);
    QTest::keyClick(edit.get(), '9');
    EXPECT_EQ(Text(), "$19\xC2\xA0"
                      "234.50");
    QTest::keyClick(edit.get(), Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(edit.get(), Qt::Key_Right);
    EXPECT_EQ(edit->GetCaret(), 3) << "after the 9";
    QTest::keyClick(edit.get(), Qt::Key_Right);
    EXPECT_EQ(edit->GetCaret(), 5) << "after the separator";
    QTest::keyClick(edit.get(), Qt::Key_Left);
    EXPECT_EQ(edit->GetCaret(), 3);
}

// A click just after the last digit selects everything (so a digit then replaces the amount); a
// click before the last digit places the caret there.
TEST_F(CurrencyWidget, AClickAfterTheLastDigitSelectsEverything)
{
    edit->SetValue(1234.5); // $1,234.50
    ClickAt(8);
    EXPECT_EQ(edit->GetCaret(), 8);
    EXPECT_EQ(edit->GetSelectedText(), "");
    ClickAt(9);
    EXPECT_EQ(edit->GetSelectedText(), "$1,234.50");
    QTest::keyClick(edit.get(), '7');
    EXPECT_EQ(Text(), "$7.00");
}

// Shift with Home or End keeps the selection's anchor and moves its other end.
TEST_F(CurrencyWidget, ShiftHomeAndEndKeepTheAnchor)
{
    edit->SetValue(1234.5);
    edit->SetSel(0, -1);
    QTest::keyClick(edit.get(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(edit->GetSelectedText(), "") << "everything's anchor is the text's start";
    EXPECT_EQ(edit->GetCaret(), 0);
    QTest::keyClick(edit.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(edit->GetSelectedText(), "$1,234.50");
    ClickAt(3);
    QTest::keyClick(edit.get(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(edit.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(edit->GetSelectedText(), "234.50");
}

// The text is drawn one border below the top, not centred; the separator line is drawn in the
// format's separator-line colour (the shadow colour when read-only).
TEST_F(CurrencyWidget, TheTextSitsAtTheTopAndTheSeparatorLineHasItsColour)
{
    edit->setFrame(false);
    edit->resize(180, 80);
    CGXBCurrencyEdit::Format format(false);
    format.separatorLine = 1;
    format.separatorLineColor = 0x0000FF; // red
    edit->SetFormat(format);
    edit->SetValue(1234.5);
    edit->SetSel(-1, 0);
    edit->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->GetTextRect().top(), 1);
    auto shot = [&] { return edit->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage image = shot();
    int top = -1, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (top < 0 && qGray(px) < 80 && !(qRed(px) > 200 && qGreen(px) < 60))
                top = y;
            red += px == qRgb(255, 0, 0);
        }
    ASSERT_GE(top, 0) << "no text drawn";
    EXPECT_LT(top, edit->height() / 4) << "the text's first dark row";
    EXPECT_GE(red, edit->height() - 1) << "a full-height line in the separator colour";
    edit->SetReadOnly(true);
    const QImage readOnly = shot();
    int stillRed = 0;
    for (int y = 0; y < readOnly.height(); ++y)
        for (int x = 0; x < readOnly.width(); ++x)
            stillRed += readOnly.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(stillRed, 0);
}

// Without a colour of its own the separator line takes the desktop's button-shadow colour.
TEST_F(CurrencyWidget, TheSeparatorLineDefaultsToTheDesktopsShadowColour)
{
    const QPalette before = QApplication::palette();
    QPalette changed = before;
    const QColor green(0, 160, 0);
    changed.setColor(QPalette::Dark, green);
    QApplication::setPalette(changed);
    QApplication::processEvents();
    CGXBCurrencyEdit::Format format(false);
    format.separatorLine = 1;
    edit->setFrame(false);
    edit->resize(180, 80);
    edit->SetFormat(format);
    edit->SetValue(1234.5);
    edit->clearFocus();
    QApplication::processEvents();
    const QImage image = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QApplication::setPalette(before);
    QApplication::processEvents();
    int lined = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lined += image.pixel(x, y) == green.rgb();
    EXPECT_GE(lined, edit->height() - 1) << "a full-height line in the shadow colour";
}

// Every change of amount or sign is an undo step, even when the text stays; setting the amount or
// the text from outside tells no change, edits do.
TEST_F(CurrencyWidget, SetAmountRecordsUndoAndOnlyEditsAreTold)
{
    int changes = 0;
    edit->onChange = [&] { ++changes; };
    edit->SetValue(1.001);
    edit->EmptyUndoBuffer();
    edit->SetValue(1.002);
    EXPECT_EQ(Text(), "$1.00");
    EXPECT_TRUE(edit->CanUndo());
    EXPECT_TRUE(edit->SetWindowText("7"));
    EXPECT_EQ(Text(), "$7.00");
    EXPECT_EQ(changes, 0);
    edit->EmptyUndoBuffer();
    edit->SetValue(7);
    EXPECT_FALSE(edit->CanUndo()) << "the same amount";
    ClickAt(2);
    QTest::keyClick(edit.get(), '3');
    EXPECT_EQ(Text(), "$73.00");
    EXPECT_EQ(changes, 1);
}

// The undo record keeps the caret where the typing began: on the number, where a caret before it
// was moved first.
TEST_F(CurrencyWidget, UndoPutsTheCaretWhereTypingBegan)
{
    edit->SetValue(5);
    QTest::keyClick(edit.get(), Qt::Key_Home);
    ASSERT_EQ(edit->GetCaret(), 0);
    QTest::keyClick(edit.get(), '7');
    EXPECT_EQ(Text(), "$57.00");
    QTest::keyClick(edit.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "$5.00");
    EXPECT_EQ(edit->GetCaret(), 2) << "before the separator, where the 7 went in";
}

// Pasting over part of the text: the caret is placed by the new text, and a clipboard text without
// digits removes the selection.
TEST_F(CurrencyWidget, PastingOverASelection)
{
    struct Case {
        double value;
        int from, to;
        const char* clip;
        const char* result;
        int caret;
    };
    const Case cases[] = {
        {0, 1, 5, "1234", "$1,234.00", 9}, // the old selection is no longer the whole number
        {12.5, 1, 3, "abc", "$0.50", 2},   // no digits: the selection goes
        {12.5, 0, -1, "7", "$7.00", 2},    // everything: the caret goes to the separator
    };
    for (const auto& c : cases) {
        edit->SetValue(c.value);
        ASSERT_TRUE(edit->SetSel(c.from, c.to));
        QApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.result) << c.clip;
        EXPECT_EQ(edit->GetCaret(), c.caret) << c.clip;
    }
}

// Whether a selection holds the whole number of "$1,234.50" (digits 1 to 8), and the text with
// the selection replaced.
TEST_F(CurrencyWidget, SelectionsAgainstTheNumber)
{
    edit->SetValue(1234.5);
    struct Case {
        int from, to;
        bool number, extends;
        const char* replaced;
    };
    const Case cases[] = {
        {1, 9, true, false, "$7"},   {0, 9, true, true, "7"},   {1, 8, true, false, "$70"},
        {2, 9, false, false, "$17"}, {0, -1, true, false, "7"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(edit->SetSel(c.from, c.to));
        bool extends = false;
        EXPECT_EQ(edit->IsNumberSelected(&extends), c.number) << c.from << ", " << c.to;
        EXPECT_EQ(extends, c.extends) << c.from << ", " << c.to;
        EXPECT_EQ(edit->GetReplacedText("7"), c.replaced) << c.from << ", " << c.to;
    }
}

// A widget that logs which of its overridable steps ran.
class LoggingMoneyEdit : public CGXBCurrencyEditWnd {
public:
    using CGXBCurrencyEditWnd::CGXBCurrencyEditWnd;
    std::vector<std::string> log;
    int backgrounds = 0, lines = 0;
    bool PreparePasteText(std::string& text) override
    {
        log.push_back("paste " + text);
        text = "9";
        return true;
    }
    QMenu* CreateContextMenu() override
    {
        log.push_back("menu");
        return nullptr;
    }
    void DestroyContextMenu(QMenu* menu) override
    {
        log.push_back("destroy menu");
        CGXBCurrencyEditWnd::DestroyContextMenu(menu);
    }
    void DeleteBackward() override
    {
        log.push_back("backward");
        CGXBCurrencyEditWnd::DeleteBackward();
    }
    void DeleteForward() override
    {
        log.push_back("forward");
        CGXBCurrencyEditWnd::DeleteForward();
    }
    void InsertText(const std::string& text) override
    {
        log.push_back("insert " + text);
        CGXBCurrencyEditWnd::InsertText(text);
    }
    void SaveUndoState(const std::string* text, int caret) override
    {
        log.push_back("undo " + (text ? *text : std::string("-")) + " " + std::to_string(caret));
        CGXBCurrencyEditWnd::SaveUndoState(text, caret);
    }
    void CreateEditCaret(int index) override
    {
        log.push_back("caret " + std::to_string(index));
        CGXBCurrencyEditWnd::CreateEditCaret(index);
    }
    void DestroyEditCaret() override
    {
        log.push_back("no caret");
        CGXBCurrencyEditWnd::DestroyEditCaret();
    }
    void ToggleSign() override
    {
        log.push_back("sign");
        CGXBCurrencyEditWnd::ToggleSign();
    }
    bool ToggleOverwrite() override
    {
        log.push_back("overwrite");
        return CGXBCurrencyEditWnd::ToggleOverwrite();
    }

protected:
    void DrawBackground(QPainter& painter) override
    {
        ++backgrounds;
        CGXBCurrencyEditWnd::DrawBackground(painter);
    }
    void DrawSeparatorLine(QPainter& painter, int x) override
    {
        ++lines;
        CGXBCurrencyEditWnd::DrawSeparatorLine(painter, x);
    }
};

TEST(CurrencyWidgetSteps, KeysAndPaintingGoThroughTheOverridableSteps)
{
    CGXBCurrencyEdit::Format format(false);
    format.separatorLine = 1;
    LoggingMoneyEdit edit(format, nullptr);
    edit.resize(180, 26);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(edit.hasFocus());
    EXPECT_EQ(edit.log, std::vector<std::string>{"caret -1"});
    edit.log.clear();
    edit.SetCaret(2);
    QTest::keyClick(&edit, '5');
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, '-');
    QApplication::clipboard()->setText("12");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Insert);
    QTest::keyClick(&edit, Qt::Key_F10, Qt::ShiftModifier);
    edit.clearFocus();
    const std::vector<std::string> expected{
        "insert 5", "undo $0.00 2", "backward",       "undo $5.00 2", "forward", "sign",         "undo - -1",
        "paste 12", "insert 9",     "undo ($0.00) 3", "overwrite",    "menu",    "destroy menu", "no caret"};
    EXPECT_EQ(edit.log, expected);

    edit.backgrounds = edit.lines = 0;
    edit.repaint();
    EXPECT_EQ(edit.backgrounds, 1);
    EXPECT_EQ(edit.lines, 1);
    edit.SetRedraw(false);
    edit.SetValue(3);
    edit.repaint();
    EXPECT_EQ(edit.backgrounds, 1) << "nothing painted with redrawing off";
    edit.SetRedraw(true);

    // Taken as it is, without reading an amount; the amount stays.
    edit.SetWindowTextNoParse("abc");
    EXPECT_EQ(edit.GetWindowText(), "abc");
    EXPECT_DOUBLE_EQ(edit.GetValue(), 3);
    for (int alignment : {0, 1, 2}) {
        edit.SetAlignment(alignment);
        EXPECT_EQ(edit.GetAlignment(), alignment);
    }
}

TEST_F(CurrencyWidget, TakesThePlaceOfADialogsLineEdit)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* before = new QLineEdit(&dialog);
    auto* amount = new QLineEdit(&dialog);
    amount->setObjectName("amount");
    amount->setAlignment(Qt::AlignRight);
    amount->setReadOnly(true);
    layout->addWidget(before);
    layout->addWidget(amount);
    dialog.show();
    QApplication::processEvents();
    const QRect place = amount->geometry();
    QPointer<QLineEdit> old(amount);
    auto* money = new CGXBCurrencyEditWnd(CGXBCurrencyEdit::Format(false), nullptr);
    ASSERT_TRUE(money->ReplaceDlgItem(amount));
    QApplication::processEvents();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(layout->indexOf(money), 1);
    EXPECT_EQ(money->parentWidget(), &dialog);
    EXPECT_EQ(money->objectName(), "amount");
    EXPECT_EQ(money->geometry(), place);
    EXPECT_TRUE(money->IsReadOnly());
    EXPECT_TRUE(money->isVisible());
    EXPECT_EQ(money->GetWindowText(), "$0.00");
    EXPECT_FALSE(money->ReplaceDlgItem(nullptr));
    QLineEdit orphan;
    EXPECT_FALSE(money->ReplaceDlgItem(&orphan)) << "a line edit without a dialog";
}

TEST_F(CurrencyWidget, SetTextParsesOrRefuses)
{
    EXPECT_FALSE(edit->SetWindowText("abc"));
    EXPECT_EQ(Text(), "$0.00");
    EXPECT_TRUE(edit->SetWindowText("(5)"));
    EXPECT_EQ(Text(), "($5.00)");
}

TEST_F(CurrencyWidget, TheCalculatorOpensWithTheAmountAndHandsItsResultBack)
{
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    edit->SetValue(12);
    QTest::keyClick(edit.get(), Qt::Key_F2);
    QPointer<CGXBPopupCalculator> calc = edit->GetCalculator();
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->Display(), "12.");
    EXPECT_TRUE(calc->m_bAutoDelete) << "the widget leaves the popup to delete itself";
    // Without a frame of its own (style WS_POPUP | WS_VISIBLE | 0x10).
    EXPECT_EQ(calc->GetStyle() & (CGXBCalculator::kOwnFrame | CGXBCalculator::kSeparator), 0u);
    EXPECT_EQ(calc->contentsRect(), calc->rect());
    EXPECT_EQ(calc->pos(), edit->mapToGlobal(QPoint(0, edit->height())));
    QTest::keyClicks(calc, "*2");
    QTest::keyClick(calc, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(calc.isNull());
    EXPECT_EQ(edit->results, std::vector<std::string>{"24."});
    // The button opens it too; Escape closes it without a result.
    QTest::mouseClick(edit.get(), Qt::LeftButton, {}, edit->GetButtonRect().center());
    calc = edit->GetCalculator();
    ASSERT_TRUE(calc);
    QTest::keyClick(calc, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(calc.isNull());
    EXPECT_EQ(edit->results.size(), 1u);
}

// The money edit with its calculator button, a selection and the popup calculator open; written
// only when PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST_F(CurrencyWidget, ScreenshotWithTheCalculatorOpen)
{
    const char* dir = std::getenv("PHONARA_SHOTS_DIR");
    if (!dir)
        GTEST_SKIP() << "no folder for screenshots";
    CGXBCurrencyEdit::Format format(false);
    format.separatorLine = 1;
    edit->SetFormat(format);
    edit->SetBitmap(GXCalculatorButtonBitmap(edit->palette()));
    edit->move(40, 40);
    edit->SetValue(-1234.5);
    edit->SetSel(2, 7);
    QApplication::processEvents();
    QTest::keyClick(edit.get(), Qt::Key_F2);
    QPointer<CGXBPopupCalculator> calc = edit->GetCalculator();
    ASSERT_TRUE(calc);
    QTest::keyClicks(calc, "*2");
    calc->repaint();
    edit->repaint();
    QApplication::processEvents();
    const QRect area = QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size())
                           .united(calc->geometry())
                           .adjusted(-10, -10, 10, 10);
    // The two windows composed on white (the bare screen around them holds nothing to show).
    QPixmap screen(area.size());
    screen.fill(Qt::white);
    {
        QPainter p(&screen);
        p.drawPixmap(edit->mapToGlobal(QPoint(0, 0)) - area.topLeft(), edit->grab());
        p.drawPixmap(calc->pos() - area.topLeft(), calc->grab());
    }
    screen.save(QString::fromUtf8(dir) + "/currency-widget-calculator.png", "PNG");
    QTest::keyClick(calc, Qt::Key_Escape);
}

} // namespace
