// The notices a cell's editor gives while the user types go through the cell control's own
// operations: a kind of cell that overrides them hears every change and every refused character,
// and a change it keeps back never reaches the grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>

#include <utility>
#include <string>

#include "grid/controls/gx_currency_control.h"
#include "grid/controls/gx_edit_control.h"
#include "grid/controls/gx_edit_variants.h"
#include "grid/controls/gx_mask_control.h"
#include "grid/controls/gx_rich_edit_ctrl.h"
#include "grid/engine/gx_style.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// A grid that counts the change notices that reach it.
class NoticedGrid : public CDemoGrid {
public:
    int modified = 0;
    bool OnModifyCell(ROWCOL row, ROWCOL col) override
    {
        ++modified;
        return CDemoGrid::OnModifyCell(row, col);
    }
};

// What a cell heard: its change notices and the characters it refused.
struct Heard {
    int modified = 0;
    std::string rejected;
};

// A cell of a given kind that counts its change notices and keeps them from the grid, refuses every
// text holding an "x" and records the characters refused.
template <class Base> class Noticing : public Base, public Heard {
public:
    using Base::Base;
    bool OnModifyCell() override
    {
        ++modified;
        return false;
    }
    bool ValidateString(const std::string& text) override
    {
        return text.find('x') == std::string::npos && Base::ValidateString(text);
    }
    void OnCharRejected(const std::string& text) override { rejected += text; }
};

using Maker = std::pair<CGXControl*, Heard*> (*)(CGXGridCore*, unsigned);
template <class Base> std::pair<CGXControl*, Heard*> Make(CGXGridCore* grid, unsigned id)
{
    auto* control = new Noticing<Base>(grid, id);
    return {control, control};
}

class EditorNotices : public ShownGridTest<NoticedGrid> {
protected:
    void SetUp() override { ShowGrid(20, 6); }
    // The cell (2, 2) made current with the control registered under id, shown by the style.
    void Enter(unsigned id, CGXControl* control, CGXStyle style)
    {
        grid->RegisterControl(id, control);
        style.SetControl(static_cast<std::uint16_t>(id));
        grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0);
        grid->SetCurrentCell(2, 2, 0);
        QApplication::processEvents();
        ASSERT_EQ(grid->GetCurrentCellControl(), control);
    }
};

CGXStyle Masked()
{
    CGXStyle style;
    style.SetUserAttribute(51023, "####");
    return style;
}

} // namespace

// Typing into the editor and setting its text from outside tell the cell's own change notice, which
// decides whether the grid hears of it.
TEST_F(EditorNotices, ChangesGoThroughTheCellsOwnChangeNotice)
{
    const struct {
        const char* kind;
        Maker make;
        CGXStyle style;
    } kinds[] = {
        {"edit", &Make<CGXEditControl>, CGXStyle()},
        {"password", &Make<CGXPasswordControl>, CGXStyle()},
        {"masked", &Make<CGXMaskControl>, Masked()},
        {"currency", &Make<CGXCurrencyEdit>, CGXStyle()},
    };
    unsigned id = 30700;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const auto [control, heard] = kind.make(grid.get(), id);
        Enter(id++, control, kind.style);
        grid->modified = 0;
        TypeKeys("12");
        ASSERT_TRUE(control->IsActive());
        const int typed = heard->modified;
        EXPECT_GT(typed, 0) << "typing";
        control->SetCurrentText("34");
        EXPECT_GT(heard->modified, typed) << "a text set from outside";
        EXPECT_EQ(grid->modified, 0) << "the cell kept its changes from the grid";
        Key(Qt::Key_Escape);
    }
}

// A typed character whose text the cell refuses is told to the cell's own refusal notice, the one
// every kind of cell shares.
TEST_F(EditorNotices, RefusedCharactersAreToldToTheCellsOwnNotice)
{
    const struct {
        const char* kind;
        Maker make;
        CGXStyle style;
        const char* typed;
        const char* refused;
    } kinds[] = {
        {"edit", &Make<CGXEditControl>, CGXStyle(), "axb", "x"},
        {"password", &Make<CGXPasswordControl>, CGXStyle(), "axb", "x"},
        {"masked", &Make<CGXMaskControl>, Masked(), "1a2", "a"},
        {"rich text", &Make<CGXRichEditCtrl>, CGXStyle(), "axb", "x"},
    };
    unsigned id = 30710;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const auto [control, heard] = kind.make(grid.get(), id);
        Enter(id++, control, kind.style);
        Key(Qt::Key_F2);
        TypeKeys(kind.typed);
        EXPECT_EQ(heard->rejected, kind.refused);
        Key(Qt::Key_Escape);
    }
}

// A composed text reaches the masked cell character by character: only the character the mask
// refuses is told to the refusal notice and dropped, the ones after it are typed on.
TEST_F(EditorNotices, AMaskedCellRefusesOnlyTheCharacterOfAComposedTextThatDoesNotFit)
{
    const auto [control, heard] = Make<CGXMaskControl>(grid.get(), 30720);
    Enter(30720, control, Masked());
    Key(Qt::Key_F2);
    ASSERT_TRUE(control->IsActive());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("1a2"));
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    QApplication::processEvents();
    EXPECT_EQ(heard->rejected, "a");
    std::string shown;
    control->GetCurrentText(shown);
    EXPECT_EQ(shown, "12__");
}
