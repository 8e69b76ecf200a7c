// What the cell controls take from the grid engine, seen from a grid window offscreen (en-US
// pinned, UTC): the find state's continuation after a match in the edited cell; the factory's
// tabbed combos on a system without their windows.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <ctime>
#include <string>

#include "grid/controls/gx_datetime_control.h"
#include "grid/controls/gx_tabbed_combo_box.h"
#include "grid/controls/gx_tabbed_combo_box_wnd.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "platform/locale_settings.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class EngineServices : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        platform::PinLocaleRecord(grid_test::AmericanRecord());
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
        ShowGrid(6, 3);
    }
    void TearDown() override
    {
        ShownGridTest<CDemoGrid>::TearDown();
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
    }
    std::string Stored(ROWCOL row, ROWCOL col)
    {
        CGXStyle composed;
        grid->ComposeStyleRowCol(row, col, &composed);
        return composed.GetValue();
    }
    // A date cell (1, 1) edited from its first field.
    CGXDateTimeCtrl* EditedDate(const char* value)
    {
        CGXStyle style;
        style.SetControl(52543).SetValue(value).SetUserAttribute(51039, "d MMMM yyyy");
        grid->SetStyleRange(CGXRange(1, 1, 1, 1), style, gxOverride, 0);
        grid->SetCurrentCell(1, 1, 0);
        QApplication::processEvents();
        Key(Qt::Key_Home);
        return dynamic_cast<CGXDateTimeCtrl*>(grid->GetCurrentCellControl());
    }
};

// Replace All goes on after the field that Find Next found in the edited cell: "1" found in the day
// leaves nothing after it to replace; the miss forgets the match, so the next Replace All starts
// at the first field again. Without the state's flag the cell is searched from its first field, so
// the year just found is replaced.
TEST_F(EngineServices, ReplaceAllInTheEditedDateGoesOnAfterTheLastFoundField)
{
    CGXDateTimeCtrl* c = EditedDate("1/1/2000");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->IsActive());
    ASSERT_TRUE(grid->OnFindNext("1", true, false));
    ASSERT_TRUE(c->IsActive());
    grid->OnReplaceAll("1", "3/3/2003", false);
    EXPECT_EQ(Stored(1, 1), "1/1/2000") << "the day was found already";
    grid->OnReplaceAll("1", "3/3/2003", false);
    EXPECT_EQ(Stored(1, 1), "3/3/2003");

    c = EditedDate("1/1/2000");
    ASSERT_TRUE(grid->OnFindNext("2000", true, false));
    CGXFindReplaceState state = GXGetFindReplaceState();
    state.strReplace = "4/4/2004";
    state.bNext = false;
    EXPECT_TRUE(c->ReplaceAll(state, 1, 1));
    EXPECT_EQ(Stored(1, 1), "4/4/2004");
}

// Where the system has no tabbed window combos, both ids give the windowless tabbed combo under
// its own id, with a cell tip as that combo has; elsewhere the window combos without one.
TEST_F(EngineServices, TabbedWindowCombosOnASystemWithoutThem)
{
    CGXLibraryState* state = GXGetLibraryState();
    const std::uint16_t word = state->m_wVersion;
    const bool notNT = state->m_bNotNT;
    struct Restore {
        CGXLibraryState* state;
        std::uint32_t version;
        ~Restore() { state->SetVersion(version); }
    } restore{state, (notNT ? 0x80000000u : 0u) | (word >> 8) | ((word & 0xFFu) << 8)};
    for (const bool win32s : {false, true}) {
        state->SetVersion(win32s ? 0x80000A03u : 0x00000004u);
        for (const unsigned id : {52539u, 52540u}) {
            std::unique_ptr<CGXControl> control(GXGetControlFactory()->CreateControl(id, grid.get()));
            ASSERT_NE(control, nullptr) << id;
            EXPECT_EQ(dynamic_cast<CGXTabbedComboBoxWnd*>(control.get()) != nullptr, !win32s) << id;
            auto* windowless = dynamic_cast<CGXTabbedComboBox*>(control.get());
            EXPECT_EQ(windowless != nullptr, win32s) << id;
            EXPECT_EQ(control->GetCellTip() != nullptr, win32s) << id;
        }
    }
}

} // namespace
