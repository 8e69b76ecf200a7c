// Check boxes, radio buttons, the list box, push buttons and bitmap cells in a grid window offscreen,
// driven by real mouse and key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "grid/controls/gx_check_box.h"
#include "grid/controls/gx_list_box.h"
#include "grid/controls/gx_push_button.h"
#include "grid/controls/gx_radio_button.h"
#include "grid/controls/gx_variant_attribute.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_list_box_qt.h"
#include "grid/features/gx_update_hint.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/qt/painter_context.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Drives check boxes, radio buttons, list boxes, push buttons and bitmap cells, and checks the
// stored cell value, the control's own state and the pixels drawn. This grid counts click
// notifications and logs picture requests. The fixture shows a grid for each of its tests; a test
// styles a cell, makes it current to reach its control, then sends Qt events at points worked out
// from the control's layout. That order matters, since the layout belongs to the cell the control
// is bound to. Other tests call drawing, hit-test and parsing routines directly on image contexts
// or plain data.
class CountingGrid : public CDemoGrid, public CGXCellImageHooks {
public:
    void OnClickedButtonRowCol(ROWCOL, ROWCOL) override { ++clicks; }
    int clicks = 0;
    // The pictures cells asked for and offered (the grid keeps none).
    bool GetCellImageRowCol(ROWCOL row, ROWCOL col, GXDIBBlock& image) override
    {
        images.push_back("query " + std::to_string(row) + "," + std::to_string(col));
        // An emptied image and false mean no stored picture, so the cell has to work from its own
        // bytes and then offers the result to the store call below.
        image.reset();
        return false;
    }
    bool StoreCellImageRowCol(ROWCOL row, ROWCOL col, const GXDIBBlock& image) override
    {
        // Logs the size of the offered block, with 0 for an empty one, so a test can check exactly
        // how many bytes were handed over.
        images.push_back("store " + std::to_string(row) + "," + std::to_string(col) + " " +
                         std::to_string(image ? image->size() : 0));
        return true;
    }
    std::vector<std::string> images;
};

class CellToggles : public ShownGridTest<CountingGrid> {
protected:
    void SetUp() override { ShowGrid(20, 6); }
    void Style(ROWCOL row, ROWCOL col, const CGXStyle& style)
    {
        // Applies to a single cell and changes just the attributes set in the style. The disabled
        // and read-only test relies on this: its second call leaves the control and value of the
        // first in place.
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
    }
    template <class Control> Control* Current(ROWCOL row, ROWCOL col)
    {
        // Makes the cell current and lets it paint before handing out its control. The result is
        // null when the control is of another type, which is why callers that use it assert first.
        grid->SetCurrentCell(row, col, 0);
        grid->repaint();
        QApplication::processEvents();
        return dynamic_cast<Control*>(grid->GetCurrentCellControl());
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        // The left button is named for every event type, while the buttons argument holds what is
        // still down after the event: a release therefore passes no button, and a drag passes the
        // left one.
        QMouseEvent e(type, QPointF(p), grid->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    void Click(QPoint p)
    {
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    static QPoint Centre(const platform::Rect& r)
    {
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    std::string Value(ROWCOL row, ROWCOL col) { return grid->GetValueRowCol(row, col); }
};

CGXStyle CheckStyle(unsigned control, const char* value, bool tri = false)
{
    CGXStyle style;
    style.SetControl(control).SetValue(value);
    // The attribute stays unset for two-state boxes instead of being set to false.
    if (tri)
        style.SetTriState(true);
    return style;
}

} // namespace

TEST_F(CellToggles, CheckBoxesCycleThroughTheirStatesByMouseAndSpace)
{
    // With three states the order is "1", "0", empty, "1". A text that is neither the checked nor
    // the unchecked one, such as "x", counts as indeterminate with three states, so the next
    // toggle gives "1".
    struct Case {
        bool tri;
        const char* start;
        std::vector<std::string> after; // values after each toggle
    } cases[] = {
        {true, "1", {"0", "", "1"}},
        {false, "1", {"0", "1"}},
        {false, "", {"1"}}, // empty shows unchecked; the first toggle checks
        {true, "x", {"1"}},
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        // Every case gets a row of its own, so a value left by one case cannot affect the next.
        Style(row, 2, CheckStyle(52516, c.start, c.tri));
        auto* box = Current<CGXCheckBox>(row, 2);
        ASSERT_TRUE(box);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            // Even toggles use the space bar and odd ones the mouse, so the first case goes space,
            // click, space. Both ways have to continue from the state the other left.
            if (i % 2 == 0) {
                Key(Qt::Key_Space, Qt::NoModifier, " ");
            } else {
                box->OnLButtonDown(0, 0, 0); // lays the box out for the bound cell
                Click(Centre(box->BoxRect()));
            }
            EXPECT_EQ(Value(row, 2), c.after[i]) << "row " << row << " toggle " << i;
        }
        ++row;
    }
}

// A kind whose key handling a caller extends: it hears the typed characters the grid hands over.
template <class Base> class KeyWatching : public Base {
public:
    using Base::Base;
    bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags) override
    {
        // Notes the character before the base class handles it. Key-down messages also pass
        // through here but are not recorded, so one typed space gives one entry.
        if (message == GX_WM_CHAR)
            chars.push_back(key);
        return Base::ProcessKeys(message, key, repeat, flags);
    }
    std::vector<unsigned> chars;
};

TEST_F(CellToggles, TypedCharactersReachTheKeyHandlingOfCheckBoxesAndRadioButtons)
{
    // The cells below reach these two objects through the ids in their styles. The pointers are
    // kept so that the test can read the characters each control heard.
    auto* box = new KeyWatching<CGXCheckBox>(grid.get(), false);
    auto* radio = new KeyWatching<CGXRadioButton>(grid.get(), false);
    grid->RegisterControl(30516, box);
    grid->RegisterControl(30515, radio);
    Style(2, 2, CheckStyle(30516, "0"));
    CGXStyle choices;
    choices.SetControl(30515).SetChoiceList("One\nTwo").SetValue("0");
    grid->SetRowHeight(3, 3, 40);
    Style(3, 2, choices);

    Current<CGXCheckBox>(2, 2);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    Type(QString::fromUtf8("\xC3\xA9")); // a character beyond ASCII arrives as its code point
    EXPECT_EQ(box->chars, (std::vector<unsigned>{' ', 0xE9}));
    EXPECT_EQ(Value(2, 2), "1") << "the space toggles, the other character does nothing";

    Current<CGXRadioButton>(3, 2);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(radio->chars, (std::vector<unsigned>{' '}));
    EXPECT_EQ(Value(3, 2), "1");
}

TEST_F(CellToggles, CheckedTextsCompareExactlyButPastesIgnoreCase)
{
    CGXStyle style = CheckStyle(52516, "yes");
    // The value is "yes" but the checked text is "Yes". The exact comparison finds neither text,
    // and the number of states then decides how the box shows.
    style.SetUserAttribute(51019, "Yes").SetUserAttribute(51020, "No");
    auto* box = dynamic_cast<CGXCheckBox*>(grid->GetRegisteredControl(52516));
    ASSERT_TRUE(box);
    // The mask 12 keeps the two bits that tell the state: 8 is unchecked, and neither bit set is
    // indeterminate.
    EXPECT_EQ(box->GetState(1, 1, style) & 12u, 8u) << "two states: unchecked";
    style.SetTriState(true);
    EXPECT_EQ(box->GetState(1, 1, style) & 12u, 0u) << "three states: indeterminate";
    // "yes" and "NO" match the two texts when case is ignored and stay as they were typed. "maybe"
    // matches neither and becomes empty, yet the conversion still reports success.
    for (auto [pasted, kept] : {std::pair{"yes", "yes"}, std::pair{"NO", "NO"}, std::pair{"maybe", ""}}) {
        std::string text = pasted;
        EXPECT_TRUE(box->ConvertControlTextToValue(text, 1, 1, &style));
        EXPECT_EQ(text, kept);
    }
    style.SetEnabled(false);
    EXPECT_EQ(box->GetState(1, 1, style) & 2u, 2u) << "disabled draws grey";
}

TEST_F(CellToggles, APressLeavingTheBoxDoesNotToggleAndComingBackShowsItPressed)
{
    Style(3, 2, CheckStyle(52516, "0"));
    auto* box = Current<CGXCheckBox>(3, 2);
    ASSERT_TRUE(box);
    box->OnLButtonDown(0, 0, 0);
    // Read after the layout call above, since the rectangle has to be that of the cell now
    // current.
    const platform::Rect r = box->BoxRect();
    Mouse(QEvent::MouseButtonPress, Centre(r), Qt::LeftButton);
    EXPECT_TRUE(box->IsPressed());
    // The box is 13 pixels wide, so 40 pixels from its centre is well outside it. The button stays
    // down, which makes this a drag and not a release.
    Mouse(QEvent::MouseMove, Centre(r) + QPoint(40, 0), Qt::LeftButton);
    EXPECT_FALSE(box->IsPressed());
    Mouse(QEvent::MouseMove, Centre(r), Qt::LeftButton);
    EXPECT_TRUE(box->IsPressed());
    // Leaves the box a second time, so the release comes after the box has shown itself pressed
    // again. Only the place of the release may decide.
    Mouse(QEvent::MouseMove, Centre(r) + QPoint(40, 0), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Centre(r) + QPoint(40, 0), Qt::NoButton);
    EXPECT_EQ(Value(3, 2), "0");
}

// Only a release over the cell in which the button went down toggles: a press on the row's header
// dragged onto the box of the current cell selects the row and leaves the value alone.
TEST_F(CellToggles, APressElsewhereReleasedOverTheBoxDoesNotToggle)
{
    Style(3, 2, CheckStyle(52516, "0"));
    auto* box = Current<CGXCheckBox>(3, 2);
    ASSERT_TRUE(box);
    box->OnLButtonDown(0, 0, 0); // lays the box out for the bound cell
    const QPoint inBox = Centre(box->BoxRect());
    // A plain click first proves that this point does toggle, from "0" to "1". Otherwise the
    // unchanged value after the drag could just mean that the point missed the box.
    Click(inBox);
    ASSERT_EQ(Value(3, 2), "1");
    const GXRect header = grid->CalcRectFromRowCol(3, 0);
    // Column 0 is the row's header. Taking the height from the box keeps the press in row 3, so
    // the drag ends in the same row.
    Mouse(QEvent::MouseButtonPress, QPoint((header.left + header.right) / 2, inBox.y()), Qt::LeftButton);
    Mouse(QEvent::MouseMove, inBox, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, inBox, Qt::NoButton);
    EXPECT_TRUE(grid->GetParam()->m_selRects.IsCellInList(3, 0)) << "the row is selected";
    EXPECT_EQ(Value(3, 2), "1");
    EXPECT_FALSE(box->IsPressed());
    // A normal click still works after the refused drag, so the drag left no half-finished press
    // behind.
    Click(inBox);
    EXPECT_EQ(Value(3, 2), "0");
}

// A disabled check box that is current still toggles by click and space (it only draws grey); a
// read-only one toggles by neither.
TEST_F(CellToggles, ADisabledCurrentCheckBoxTogglesAReadOnlyOneDoesNot)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "disabled");
        const ROWCOL row = readOnly ? 5 : 4;
        Style(row, 2, CheckStyle(52516, "0"));
        auto* box = Current<CGXCheckBox>(row, 2);
        ASSERT_TRUE(box);
        box->OnLButtonDown(0, 0, 0); // lays the box out for the bound cell
        const QPoint inBox = Centre(box->BoxRect());
        // Set while the cell is already current, so the control has to honour an attribute that
        // changed after it was bound.
        CGXStyle style;
        if (readOnly)
            style.SetReadOnly(true);
        else
            style.SetEnabled(false);
        Style(row, 2, style);
        Click(inBox);
        // The disabled box goes from "0" to "1" by the click and back to "0" by the space. The
        // read-only one stays "0" throughout, so this check after the click is what tells the two
        // apart.
        EXPECT_EQ(Value(row, 2), readOnly ? "0" : "1");
        Key(Qt::Key_Space, Qt::NoModifier, " ");
        EXPECT_EQ(Value(row, 2), "0");
    }
}

TEST_F(CellToggles, CheckBoxWithModifyStateStoresOnceWhenTheCellIsLeft)
{
    Style(4, 2, CheckStyle(20130, "0"));
    Current<CGXCheckBoxEx>(4, 2);
    // Three toggles take the control from "0" to "1", "0" and "1", while the grid keeps "0" until
    // the cell is left. An even number would end on the old value and show no difference.
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(Value(4, 2), "0") << "the grid's value waits";
    Key(Qt::Key_Down);
    EXPECT_EQ(Value(4, 2), "1");
    Current<CGXCheckBoxEx>(4, 2);
    // Space first turns the stored "1" into a pending "0". Delete then replaces that pending
    // state, so leaving the cell stores an empty text and not "0".
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    Key(Qt::Key_Delete);
    Key(Qt::Key_Down);
    EXPECT_EQ(Value(4, 2), "") << "Delete empties the value";
}

TEST_F(CellToggles, CheckBoxImageAndLabelSitWhereTheLayoutSays)
{
    CGXStyle style = CheckStyle(52516, "1");
    // The choice list supplies the label. White interior and black text let the scan below tell
    // ink from background by grey level.
    style.SetChoiceList("Label").SetInterior(CGXBrush().SetColor(0xFFFFFF)).SetTextColor(0);
    auto* box = dynamic_cast<CGXCheckBox*>(grid->GetRegisteredControl(52516));
    // A fixed-size image at 96 dots per inch gives pixel positions that do not depend on the
    // screen.
    auto dc = platform::PainterContext::CreateImageContext(120, 30, 96, 96);
    dc->GetImage()->fill(Qt::white);
    const GXRect cell{0, 0, 120, 30};
    box->Draw(*dc, cell, 1, 1, style, nullptr);
    // The layout works from the content rectangle, not the whole cell, so the expected positions
    // are measured from there.
    const GXRect content = box->GetCellRect(1, 1, &cell);
    const QImage& image = *dc->GetImage();
    // The box: the image's frame, drawn 13 x 13 where the layout puts it.
    const platform::Rect r = box->CalcBoxRect(*dc, GXToRect(content), "Label", 0);
    EXPECT_EQ(r.Width(), 13);
    EXPECT_NE(image.pixel(r.left, r.top), qRgb(255, 255, 255)) << "the frame's corner";
    EXPECT_EQ(image.pixel(r.left - 1, r.top + 6), qRgb(255, 255, 255)) << "nothing left of the box";
    // The label starts 19 pixels into the content: nothing between the box and there.
    int firstInk = -1;
    for (int x = r.right; x < 120 && firstInk < 0; ++x)
        for (int y = 0; y < 30; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                firstInk = x;
                break;
            }
    // Three pixels of play are allowed because a glyph's ink may begin slightly after the place
    // where its text starts.
    EXPECT_GE(firstInk, content.left + 19);
    EXPECT_LE(firstInk, content.left + 22);
}

TEST_F(CellToggles, RadioButtonsSplitTheirChoicesAndStepWithSpace)
{
    // Line ends may be CR LF, and empty lines do not count as choices. The list box differs: it
    // keeps them as lines.
    EXPECT_EQ(gx_radio::Items("A\r\n\r\nB"), (std::vector<std::string>{"A", "B"}));
    CGXStyle probe;
    probe.SetValue("1abc");
    EXPECT_EQ(gx_radio::SelectedIndex(probe), 1);
    CGXStyle style;
    // The value 7 names none of the three items 0 to 2. It is still a number, so the step is
    // worked out from it before wrapping.
    style.SetControl(52515).SetChoiceList("One\nTwo\nThree").SetValue("7");
    grid->SetRowHeight(5, 5, 60);
    Style(5, 2, style);
    Current<CGXRadioButton>(5, 2);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(Value(5, 2), "0") << "7 + 1 is past the items: the first";
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(Value(5, 2), "1");
    // A value below -1 is read as it stands: Space steps it by one.
    style.SetValue("-5");
    Style(5, 2, style);
    Current<CGXRadioButton>(5, 2);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(Value(5, 2), "-4");
}

TEST_F(CellToggles, ClickingARadioButtonOrItsTextSelectsItAndAlwaysNotifies)
{
    CGXStyle style;
    style.SetControl(52515).SetChoiceList("Alpha\nBeta").SetValue("0");
    grid->SetRowHeight(6, 6, 40);
    grid->SetColWidth(2, 2, 200);
    Style(6, 2, style);
    auto* radio = Current<CGXRadioButton>(6, 2);
    ASSERT_TRUE(radio);
    const GXRect cell = grid->CalcRectFromRowCol(6, 2);
    const GXRect content = radio->GetCellRect(6, 2, &cell);
    auto dc = grid->CreateGridClientDC();
    // The line height depends on the font, so the cell's own font is selected for measuring and
    // the old one put back afterwards.
    const platform::Font old = radio->LoadFont(*dc, grid->LookupStyleRowCol(6, 2));
    const int h = gx_radio::LineHeight(*dc);
    dc->SelectFont(old);
    grid->clicks = 0;
    // Lines are h pixels high, so the middle of the second is at h + h / 2: with h = 16 that is 24
    // pixels down. The x of 25 is past the text's start at 18.
    Click(QPoint(content.left + 25, content.top + h + h / 2)); // on "Beta"
    EXPECT_EQ(Value(6, 2), "1");
    EXPECT_EQ(grid->clicks, 1);
    Click(QPoint(content.left + 6, content.top + h + h / 2)); // its button, already selected
    EXPECT_EQ(Value(6, 2), "1");
    EXPECT_EQ(grid->clicks, 2) << "the click is still told";
    // The column was widened to 200 pixels so that this point lies inside the cell but beyond the
    // short text. A click there must not select the first line.
    Click(QPoint(content.left + 190, content.top + h / 2)); // right of the short text "Alpha"
    EXPECT_EQ(Value(6, 2), "1");
}

// A change in a working-style radio cell redraws the cell and tells the other views to redraw it too.
TEST_F(CellToggles, AWorkingStyleRadioChangeRedrawsTheCellInTheOtherViews)
{
    // Records the top row, left column and flags of every redraw hint. The flags are cast to
    // ROWCOL so that the three numbers fit one array and compare in one step.
    struct RedrawHints : CGXGridUpdateHintImp {
        bool HintRedrawRowCol(CGXGridCore*, const CGXRange& range, int flags) override
        {
            told.push_back({range.top, range.left, ROWCOL(flags)});
            return true;
        }
        std::vector<std::array<ROWCOL, 3>> told;
    } hints;
    CGXStyle style;
    style.SetControl(20137).SetChoiceList("One\nTwo").SetValue("0");
    grid->SetRowHeight(5, 5, 60);
    Style(5, 2, style);
    auto* radio = Current<CGXRadioButtonEx>(5, 2);
    ASSERT_TRUE(radio);
    // The recorder is a local object, so the grid's own hint object and switch are saved here and
    // put back right after the key. Otherwise the grid would keep a pointer to it beyond its
    // lifetime.
    CGXAbstractGridUpdateHintImp* old = grid->m_pUpdateHintImp;
    const bool oldSwitch = grid->GetHintSwitch();
    grid->m_pUpdateHintImp = &hints;
    grid->SetHintSwitch(true);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    grid->m_pUpdateHintImp = old;
    grid->SetHintSwitch(oldSwitch);
    // The control holds a change of its own at this point, and the hint has already gone out.
    EXPECT_TRUE(radio->GetModify());
    ASSERT_EQ(hints.told.size(), 1u);
    EXPECT_EQ(hints.told[0], (std::array<ROWCOL, 3>{5, 2, GX_UPDATENOW}));
}

// Only a release over the cell in which the button went down picks a button: a press on the row's
// header dragged onto a button of the current cell selects the row and picks nothing.
TEST_F(CellToggles, APressElsewhereReleasedOverARadioButtonPicksNothing)
{
    ROWCOL row = 6;
    // Both kinds of radio button go through the same steps, the first in row 6 and the second in
    // row 7, so neither sees the other's value.
    for (unsigned id : {52515u, 20137u}) {
        CGXStyle style;
        style.SetControl(id).SetChoiceList("Alpha\nBeta").SetValue("0");
        grid->SetRowHeight(row, row, 40);
        grid->SetColWidth(2, 2, 200);
        Style(row, 2, style);
        CGXControl* radio = Current<CGXControl>(row, 2);
        ASSERT_TRUE(radio) << id;
        const GXRect cell = grid->CalcRectFromRowCol(row, 2);
        const GXRect content = radio->GetCellRect(row, 2, &cell);
        auto dc = grid->CreateGridClientDC();
        const platform::Font old = radio->LoadFont(*dc, grid->LookupStyleRowCol(row, 2));
        const int h = gx_radio::LineHeight(*dc);
        dc->SelectFont(old);
        // The drag and the later click use this same point on the second button. The click proves
        // it is a real target, so the drag's lack of effect is not a miss.
        const QPoint beta(content.left + 6, content.top + h + h / 2);
        const GXRect header = grid->CalcRectFromRowCol(row, 0);
        grid->clicks = 0;
        Mouse(QEvent::MouseButtonPress, QPoint((header.left + header.right) / 2, beta.y()), Qt::LeftButton);
        Mouse(QEvent::MouseMove, beta, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, beta, Qt::NoButton);
        EXPECT_TRUE(grid->GetParam()->m_selRects.IsCellInList(row, 0)) << id << ": the row is selected";
        EXPECT_EQ(grid->clicks, 0) << id;
        EXPECT_FALSE(radio->GetModify()) << id;
        EXPECT_EQ(Value(row, 2), "0") << id;
        // The press on the header selected the row, so the cell is made current again before the
        // real click.
        Current<CGXControl>(row, 2);
        Click(beta);
        EXPECT_EQ(grid->clicks, 1) << id;
        grid->SetCurrentCell(row + 1, 2, 0); // the kind with active state stores on leaving
        EXPECT_EQ(Value(row, 2), "1") << id;
        ++row;
    }
}

TEST_F(CellToggles, RadioButtonRoutinesTakeTheEdgesTheValueTextAndTheBitmapContext)
{
    auto* radio = dynamic_cast<CGXRadioButton*>(grid->GetRegisteredControl(52524));
    ASSERT_TRUE(radio);
    // A 3D button is copied from the context the bitmap is selected into: 14 x 13 pixels of its
    // middle row, the selected image at x 14.
    auto bitmap = platform::PainterContext::CreateImageContext(70, 39, 96, 96);
    // Colours here are written with red in the low byte: 0x0000FF is red and 0x00FF00 is green, as
    // the pixel checks below expect.
    bitmap->FillRect(platform::Rect{14, 13, 28, 26}, platform::Brush::Solid(0x0000FF));
    bitmap->FillRect(platform::Rect{0, 13, 14, 26}, platform::Brush::Solid(0x00FF00));
    auto dc = platform::PainterContext::CreateImageContext(60, 40, 96, 96);
    dc->GetImage()->fill(Qt::white);
    radio->DrawRadioButton(*dc, 10, 0, 60, 20, true, true, bitmap.get());
    radio->DrawRadioButton(*dc, 10, 20, 60, 40, false, true, bitmap.get());
    const QImage& image = *dc->GetImage();
    // The cell spans x 10 to 60 and y 0 to 20, so the image starts at x 10 + 3 = 13 and y (20 -
    // 12) / 2 = 4. Being 14 x 13, it ends at 26 and 16.
    EXPECT_EQ(image.pixel(13, 4), qRgb(255, 0, 0)) << "x = left + 3, y = top + (height - 12) / 2";
    EXPECT_EQ(image.pixel(26, 16), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(27, 4), qRgb(255, 255, 255)) << "14 pixels wide";
    EXPECT_EQ(image.pixel(13, 3), qRgb(255, 255, 255));
    // The second button's cell starts at y 20, so its image starts at 20 + 4 = 24.
    EXPECT_EQ(image.pixel(13, 24), qRgb(0, 255, 0)) << "the unselected image at x 0";
    radio->DrawRadioButton(*dc, 0, 0, 60, 20, true, true, nullptr); // no bitmap context: nothing
    EXPECT_EQ(image.pixel(3, 4), qRgb(255, 255, 255));

    // The layouts take the value text (its leading integer) and the four edges; the hit tests a point.
    auto flat = platform::PainterContext::CreateImageContext(120, 60, 96, 96);
    flat->GetImage()->fill(Qt::white);
    const int h = gx_radio::LineHeight(*flat);
    // The text "1abc" is read as 1, so the second of three items is selected. The result is the
    // number of items drawn.
    EXPECT_EQ(radio->DrawRadioButtons(*flat, 0, 0, 120, 60, "1abc", "A\nB\nC", false), 3);
    const int dotY = (h - 12) / 2 + 6, dotX = 3 + 6;
    EXPECT_EQ(flat->GetImage()->pixel(dotX, dotY), qRgb(255, 255, 255)) << "A is not selected";
    EXPECT_EQ(flat->GetImage()->pixel(dotX, h + dotY), qRgb(0, 0, 0)) << "B is";
    EXPECT_EQ(radio->DrawRadioButtons(*flat, 0, 0, 120, 60, "", "A\nB", true), 2) << "the shared bitmap";
    // A point 2 pixels into the second line gives index 1, since items are counted from 0.
    EXPECT_EQ(radio->HitTestRadioButtons(*flat, 0, 0, 120, 60, "A\nB", platform::Point{5, h + 2}), 1);
    CGXRadioButtonEx ex(grid.get(), false);
    EXPECT_EQ(ex.DrawRadioButtonsHorz(*flat, 0, 0, 120, 20, "0", "A\nB", false), 2);
    EXPECT_EQ(ex.HitTestRadioButtonsHorz(*flat, 0, 0, 120, 20, "A\nB", platform::Point{2, 2}), 0);
}

TEST_F(CellToggles, HorizontalRadioButtonsStartTwoPixelsAfterThePreviousText)
{
    auto dc = grid->CreateGridClientDC();
    const int wA = dc->GetTextExtent("A").cx;
    // An item's text starts 18 pixels after its button cell. If "A" is 8 pixels wide, it covers 18
    // to 25, the gap is 26 and 27, and B's cell starts at 28; the checks then hit 29, 25 and 26.
    const int second = 18 + wA + 2; // B's button cell
    EXPECT_EQ(gx_radio::HitTestRadioButtonsHorz(*dc, 0, 0, 300, 20, "A\nB", {second + 1, 5}), 1);
    EXPECT_EQ(gx_radio::HitTestRadioButtonsHorz(*dc, 0, 0, 300, 20, "A\nB", {18 + wA - 1, 5}), 0);
    EXPECT_EQ(gx_radio::HitTestRadioButtonsHorz(*dc, 0, 0, 300, 20, "A\nB", {18 + wA, 5}), -1)
        << "the 2-px gap";
}

// An item's text is drawn and measured as a label is: "&&" shows one ampersand, "&x" underlines x.
TEST_F(CellToggles, AnAmpersandInARadioItemIsNotPartOfItsText)
{
    auto dc = platform::PainterContext::CreateImageContext(300, 40, 96, 96);
    dc->GetImage()->fill(Qt::white);
    // The measure counts every ampersand it is given, so these are the widths of four and of
    // eight. The item below is typed with eight and should show four.
    const int shown = dc->GetTextExtent("&&&&").cx, typed = dc->GetTextExtent("&&&&&&&&").cx;
    // Both widths must differ clearly, or the limits below could not tell four ampersands from
    // eight.
    ASSERT_LT(shown + 4, typed);
    EXPECT_EQ(gx_radio::HitTestRadioButtons(*dc, 0, 0, 300, 40, "&&&&&&&&", {18 + shown - 1, 5}), 0);
    EXPECT_EQ(gx_radio::HitTestRadioButtons(*dc, 0, 0, 300, 40, "&&&&&&&&", {18 + shown + 2, 5}), -1)
        << "the text is four ampersands wide";
    gx_radio::DrawRadioButtons(*dc, 0, 0, 300, 40, "0", "&&&&&&&&", false);
    const QImage& image = *dc->GetImage();
    // Starts at x 18 to leave out the button and keeps the rightmost dark column, which is where
    // the drawn text ends.
    int rightmost = -1;
    for (int x = 18; x < 300; ++x)
        for (int y = 0; y < 40; ++y)
            if (qGray(image.pixel(x, y)) < 128)
                rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 18);
    EXPECT_LT(rightmost, 18 + shown + 1) << "four ampersands are drawn, not eight";
}

TEST_F(CellToggles, ListBoxPicksTheFirstLineBeginningWithTheValueAndStoresItOnLeaving)
{
    CGXStyle style;
    // Both "Beta" and "Bet" begin with "Be", so the result depends on the order of the lines: the
    // earlier one wins.
    style.SetControl(52522).SetChoiceList("Alpha\nBeta\nBet").SetValue("Be");
    grid->SetRowHeight(7, 7, 60);
    Style(7, 2, style);
    auto* list = Current<CGXListBox>(7, 2);
    ASSERT_TRUE(list);
    Key(Qt::Key_F2);
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(list->IsActive());
    std::string text;
    list->GetCurrentText(text);
    EXPECT_EQ(text, "Beta");
    EXPECT_FALSE(list->GetModify()) << "showing the list changes nothing";
    // A pick by the user is a change.
    auto* widget = dynamic_cast<CGXListBoxQt*>(list->GetListWindow())->GetWidget();
    // The list widget gets the focus so that Down moves the pick inside the list and not the
    // current cell.
    widget->setFocus();
    Key(Qt::Key_Down); // to "Bet"
    EXPECT_TRUE(list->GetModify());
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(7, 2), "Bet");
}

TEST_F(CellToggles, ActivatingAListBoxWhoseValueMatchesNoLineKeepsTheValue)
{
    CGXStyle style;
    style.SetControl(52522).SetChoiceList("Alpha\nBeta").SetValue("Gamma");
    Style(8, 2, style);
    auto* list = Current<CGXListBox>(8, 2);
    ASSERT_TRUE(list);
    Key(Qt::Key_F2);
    grid->repaint();
    QApplication::processEvents();
    // Leaving the cell is the moment an active control could store. With no line picked and
    // nothing changed, it must not replace "Gamma" with an empty text.
    Key(Qt::Key_Right); // passed to the grid: the next cell becomes current
    ROWCOL r = 0, c = 0;
    grid->GetCurrentCell(r, c);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(Value(8, 2), "Gamma");
}

TEST_F(CellToggles, AltKeysInTheShownListAreTheGridsSystemKeys)
{
    CGXStyle style;
    style.SetControl(52522).SetChoiceList("Alpha\nBeta\nGamma").SetValue("Alpha");
    grid->SetRowHeight(4, 4, 60);
    Style(4, 3, style);
    // Two changes to another cell, made after the styling so that the newest undo step is the one
    // from "before" to "after". Alt+Backspace at the end has to take back exactly that one.
    grid->SetValueRange(CGXRange(9, 1, 9, 1), "before");
    grid->SetValueRange(CGXRange(9, 1, 9, 1), "after");
    auto* list = Current<CGXListBox>(4, 3);
    ASSERT_TRUE(list);
    Key(Qt::Key_F2);
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(list->IsActive());
    QListWidget* widget = dynamic_cast<CGXListBoxQt*>(list->GetListWindow())->GetWidget();
    widget->setFocus();
    // Without Alt these keys could move the pick or the current cell. With it, the current cell
    // must stay at row 4, column 3 and the list on its first line.
    for (int key : {Qt::Key_Down, Qt::Key_Left, Qt::Key_End}) {
        Key(key, Qt::AltModifier);
        ROWCOL r = 0, c = 0;
        grid->GetCurrentCell(r, c);
        EXPECT_EQ(std::pair(r, c), std::pair(ROWCOL{4}, ROWCOL{3})) << key;
        EXPECT_EQ(widget->currentRow(), 0) << key << ": no pick";
        EXPECT_FALSE(list->GetModify()) << key;
    }
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(Value(9, 1), "before") << "Alt+Backspace undoes";
}

TEST(ListBoxLines, TheValuesLineIsTheLastShownWhenItWouldFallBelow)
{
    // The empty line is kept, because every line of the choice list takes up a row of the list.
    EXPECT_EQ(CGXListBox::Lines("A\r\n\r\nB"), (std::vector<std::string>{"A", "", "B"}));
    const std::vector<std::string> five{"1", "2", "3", "4", "5"};
    // "4" has index 3 and two lines fit, so the first visible is 3 - 2 + 1 = 2 and the window
    // shows "3" and "4". "2" has index 1 and already fits from the top, as does the case without a
    // match.
    EXPECT_EQ(CGXListBox::FirstVisibleLine(five, "4", 2), 2u);
    EXPECT_EQ(CGXListBox::FirstVisibleLine(five, "2", 2), 0u);
    EXPECT_EQ(CGXListBox::FirstVisibleLine(five, "none", 2), 0u);
}

TEST_F(CellToggles, PushButtonsTellTheGridOncePerCompletedClick)
{
    CGXStyle style;
    style.SetControl(52514).SetChoiceList("Go");
    Style(9, 2, style);
    auto* push = Current<CGXPushbutton>(9, 2);
    ASSERT_TRUE(push);
    // Reset after the cell was made current, so the counts below cover the key and mouse clicks
    // alone.
    grid->clicks = 0;
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(grid->clicks, 1) << "space down and up";
    const GXRect b = push->Button()->GetRect();
    const QPoint in((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    Mouse(QEvent::MouseButtonPress, in, Qt::LeftButton);
    // The pointer goes 200 pixels down, beyond the button, and the release happens there. The
    // count has to stay at 1.
    Mouse(QEvent::MouseMove, in + QPoint(0, 200), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, in + QPoint(0, 200), Qt::NoButton);
    EXPECT_EQ(grid->clicks, 1) << "released outside";
    Click(in);
    EXPECT_EQ(grid->clicks, 2);
}

namespace {
// A 2 x 2 24-bit bitmap file (14-byte file header, then the packed bitmap), after junk bytes.
std::vector<std::uint8_t> PictureBytes()
{
    std::vector<std::uint8_t> b = {'x', 'x', 'B', 'M'};
    // Two junk bytes and the 14-byte file header make 16 bytes. Apart from the letters BM the file
    // header is left zero, so its size and offset fields hold nothing usable.
    b.resize(4 + 12, 0);
    std::vector<std::uint8_t> dib(40, 0);
    // The fields of the 40-byte bitmap header, low byte first: its own size, width 2, height 2,
    // one plane and 24 bits a pixel.
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 2;
    dib[12] = 1;
    dib[14] = 24;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 2; ++i) {
            dib.push_back(0);   // blue
            dib.push_back(0);   // green
            dib.push_back(255); // red
        }
        // Bitmap rows are padded to a multiple of four bytes: two pixels take 6, so two zero bytes
        // make 8. The whole array is 2 + 14 + 40 + 16 = 72 bytes.
        dib.push_back(0);
        dib.push_back(0);
    }
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}
} // namespace

TEST_F(CellToggles, BitmapCellsDrawThePictureFromItsHeaderOnAndTextOtherwise)
{
    auto* bitmap = dynamic_cast<CGXDaoBitmap*>(grid->GetRegisteredControl(20128));
    ASSERT_TRUE(bitmap);
    auto draw = [&](const std::vector<std::uint8_t>& bytes) {
        CGXStyle style;
        style.SetValue("text").SetInterior(CGXBrush().SetColor(0xFFFFFF)).SetTextColor(0);
        // The picture bytes travel in a user attribute while the value holds "text", so the cell
        // has both at hand and the test can see which one it drew.
        style.SetUserAttribute(52794, CGXOleVarUserAttribute(CGXOleVarUserAttribute::kByteArray, bytes));
        auto dc = platform::PainterContext::CreateImageContext(40, 20, 96, 96);
        dc->GetImage()->fill(Qt::white);
        bitmap->Draw(*dc, GXRect{0, 0, 40, 20}, 1, 1, style, nullptr);
        return *dc->GetImage();
    };
    // Cleared first, because cells the grid paints itself also go through these hooks.
    grid->images.clear();
    const QImage picture = draw(PictureBytes());
    // The grid is asked for the cell's picture, then offered the one drawn (from its header on).
    EXPECT_EQ(grid->images, (std::vector<std::string>{
                                "query 1,1", "store 1,1 " + std::to_string(PictureBytes().size() - 2 - 14)}));
    const GXRect cell{0, 0, 40, 20};
    const GXRect content = bitmap->CGXControl::GetCellRect(1, 1, &cell);
    EXPECT_EQ(picture.pixel(content.left, content.top), qRgb(255, 0, 0)) << "the picture from BM on";
    // Damaged pictures: cut short, huge sizes, a bad colour count; the cell shows its text.
    std::vector<std::uint8_t> cut = PictureBytes();
    // Removes the last 4 of the 16 pixel bytes, so the header promises more than is there.
    cut.resize(cut.size() - 4);
    std::vector<std::uint8_t> huge = PictureBytes();
    // Sets the two low bytes of the width, making it 65535 pixels against the 16 bytes of pixel
    // data present.
    huge[4 + 12 + 4] = 0xFF;
    huge[4 + 12 + 5] = 0xFF;
    std::vector<std::uint8_t> colours = PictureBytes();
    colours[4 + 12 + 14] = 4; // 4 bits a pixel, no colour table in the bytes
    // The header now claims 200 colours, while 4 bits a pixel can name no more than 16.
    colours[4 + 12 + 32] = 200;
    for (const auto& bad : {cut, huge, colours}) {
        grid->images.clear();
        const QImage shown = draw(bad);
        EXPECT_TRUE(grid->images.empty()) << "no picture to ask for or offer";
        bool red = false, ink = false;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 20; ++y) {
                // Red is tested separately because qGray gives 87 for pure red, which is below
                // 100: a drawn picture would count as ink as well.
                red |= shown.pixel(x, y) == qRgb(255, 0, 0);
                ink |= qGray(shown.pixel(x, y)) < 100;
            }
        EXPECT_FALSE(red);
        EXPECT_TRUE(ink) << "the text instead";
    }
}

TEST(VariantAttribute, ArchivesItsTypeAndBytesAndRefusesCountsPastTheData)
{
    platform::MemoryStream stream;
    {
        // The writing archive ends with this block, before the stream is rewound and read.
        platform::Archive ar(stream, platform::Archive::store);
        CGXOleVarUserAttribute a(CGXOleVarUserAttribute::kByteArray, {1, 2, 3});
        a.Serialize(ar);
    }
    stream.Seek(0);
    {
        platform::Archive ar(stream, platform::Archive::load);
        CGXOleVarUserAttribute b;
        b.Serialize(ar);
        EXPECT_EQ(b.GetType(), CGXOleVarUserAttribute::kByteArray);
        EXPECT_EQ(b.GetBytes(), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    std::string bytes = stream.ToString();
    // The three data bytes come last, with a two-byte count before them, so the count's low byte
    // is 5 from the end. It changes from 3 to 127 while only 3 bytes follow.
    bytes[bytes.size() - 3 - 2] = static_cast<char>(0x7F); // the count's low byte: far beyond the data
    platform::MemoryStream hostile(bytes);
    platform::Archive ar(hostile, platform::Archive::load);
    CGXOleVarUserAttribute c;
    // The load has to fail with an exception when the count exceeds what the stream still holds,
    // not return a shorter or padded array.
    EXPECT_THROW(c.Serialize(ar), platform::ArchiveException);
}
