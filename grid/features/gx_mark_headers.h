// Header marking: the row and column headers of the current cell look pressed.
#pragma once

#include <cstdint>

#include "grid/engine/gx_abstract_imp.h"

class CGXGridMarkEditHeaderImp : public CGXAbstractGridMarkEditHeaderImp {
public:
    // Invalidates the header cells of the cell's row and column (those the properties mark) when
    // they are shown; flag 2 updates at once.
    void DrawHeaderMark(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int kind,
                        int flags) override;
    // Whether a header cell is drawn pressed: it heads the current cell's row or column.
    bool GetHeaderPressedState(CGXGridCore* grid, CGXControl* control, std::uint32_t row,
                               std::uint32_t col) override;
};
