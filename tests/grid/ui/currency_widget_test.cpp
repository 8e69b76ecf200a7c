// The drop-down edit and the self-drawn money edit driven by real keys and clicks offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/widgets/ui/gx_calculator_qt.h"
#include "grid/controls/widgets/ui/gx_currency_edit_qt.h"
#include "grid/controls/widgets/ui/gx_drop_edit_qt.h"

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
    EXPECT_EQ(edit->GetButtonRect().right() + 1, edit->GetEditRect().left()) << "the button moves to the left end";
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

TEST_F(DropEdit, F4AndAltDownNotifyWithOrWithoutAButton)
{
    QTest::keyClick(edit.get(), Qt::Key_F4);
    QTest::keyClick(edit.get(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    QTest::keyClicks(edit.get(), "ab");
    EXPECT_EQ(edit->text(), "ab") << "other keys edit as usual";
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
    EXPECT_EQ(teal(enabled), 8);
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
// A money edit that keeps the calculator's results.
class MoneyEdit : public CGXBCurrencyEdit {
public:
    using CGXBCurrencyEdit::CGXBCurrencyEdit;
    void OnCalculatorResult(const std::string& entry) override { results.push_back(entry); }
    std::vector<std::string> results;
};

class CurrencyWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<MoneyEdit>(CGXBCurrencyFormat(false), nullptr);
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
        return edit->GetTextRect().left() + fm.horizontalAdvance(QString::fromStdString(edit->GetWindowText()).left(index));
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
    EXPECT_EQ(shown, (std::vector<std::string>{"$1.00", "$12.00", "$123.00", "$123.00", "$123.40", "$123.45"}));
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
        {"USD 1,234.5", true, "$1,234.50"}, // the whole amount replaced
        {"USD 1,234.5", false, "$123,455.00"}, // only the digits inserted at the caret (before "5")
        {"hello", true, "$5.00"},             // no digits: nothing changes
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
    using W = CGXBCurrencyEdit;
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
    edit->SetEditReadOnly(true);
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
    edit->SetEditReadOnly(false);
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
    auto* money = new CGXBCurrencyEdit(CGXBCurrencyFormat(false), nullptr);
    ASSERT_TRUE(money->ReplaceDlgItem(amount));
    QApplication::processEvents();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(layout->indexOf(money), 1);
    EXPECT_EQ(money->parentWidget(), &dialog);
    EXPECT_EQ(money->objectName(), "amount");
    EXPECT_EQ(money->geometry(), place);
    EXPECT_TRUE(money->IsEditReadOnly());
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
    CGXBCurrencyFormat format(false);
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
    const QRect area = QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).united(calc->geometry()).adjusted(-10, -10, 10, 10);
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
