#include "platform/cursor.h"

#include <array>
#include <string_view>

namespace platform {

namespace {

// The shapes are drawn in black ('X'); each black pixel gets a white outline around it, so that
// the cursor shows on dark and light backgrounds alike.
constexpr int kSize = 15;
using Art = std::array<std::string_view, kSize>;

constexpr Art kColumnBoundary = {
    ".......X.......", ".......X.......", ".......X.......", ".......X.......", "...X...X...X...",
    "..XX...X...XX..", ".XXXXX.X.XXXXX.", "XXXXXX.X.XXXXXX", ".XXXXX.X.XXXXX.", "..XX...X...XX..",
    "...X...X...X...", ".......X.......", ".......X.......", ".......X.......", ".......X.......",
};
constexpr Art kHiddenColumn = {
    "......X.X......", "......X.X......", "......X.X......", "......X.X......", "...X..X.X..X...",
    "..XX..X.X..XX..", ".XXXX.X.X.XXXX.", "XXXXX.X.X.XXXXX", ".XXXX.X.X.XXXX.", "..XX..X.X..XX..",
    "...X..X.X..X...", "......X.X......", "......X.X......", "......X.X......", "......X.X......",
};
constexpr Art kMove = {
    ".......X.......", "......XXX......", ".....XXXXX.....", ".......X.......", ".......X.......",
    "..X....X....X..", ".XX....X....XX.", "XXXXXXXXXXXXXXX", ".XX....X....XX.", "..X....X....X..",
    ".......X.......", ".......X.......", ".....XXXXX.....", "......XXX......", ".......X.......",
};
constexpr Art kDownArrow = {
    ".....XXXXX.....", ".....XXXXX.....", ".....XXXXX.....", ".....XXXXX.....", ".....XXXXX.....",
    ".....XXXXX.....", ".....XXXXX.....", ".....XXXXX.....", ".XXXXXXXXXXXXX.", "..XXXXXXXXXXX..",
    "...XXXXXXXXX...", "....XXXXXXX....", ".....XXXXX.....", "......XXX......", ".......X.......",
};
constexpr Art kCross = {
    ".......X.......", ".......X.......", ".......X.......", ".......X.......", ".......X.......",
    ".......X.......", ".......X.......", "XXXXXXXXXXXXXXX", ".......X.......", ".......X.......",
    ".......X.......", ".......X.......", ".......X.......", ".......X.......", ".......X.......",
};
constexpr Art kNoDrop = {
    "....XXXXXXX....", "..XXX.....XXX..", ".XX.........XX.", ".XXX.........X.", "X.XXX........XX",
    "X..XXX.......XX", "X...XXX.......X", "X....XXX......X", "X.....XXX.....X", "XX.....XXX....X",
    "XX......XXX..XX", ".X.......XXX.X.", ".XX.......XXXX.", "..XXX.....XXX..", "....XXXXXXX....",
};

CursorShape MakeShape(const Art& art, bool transposed, int hotX, int hotY)
{
    CursorShape shape;
    shape.width = shape.height = kSize + 2; // room for the outline
    shape.hotX = hotX + 1;
    shape.hotY = hotY + 1;
    shape.pixels.assign(static_cast<std::size_t>(shape.width) * shape.height, 0);
    auto black = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kSize || y >= kSize)
            return false;
        return (transposed ? art[x][y] : art[y][x]) == 'X';
    };
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            std::uint8_t& p = shape.pixels[static_cast<std::size_t>(y) * shape.width + x];
            if (black(x - 1, y - 1)) {
                p = 1;
                continue;
            }
            for (int dy = -1; dy <= 1 && !p; ++dy)
                for (int dx = -1; dx <= 1 && !p; ++dx)
                    if (black(x - 1 + dx, y - 1 + dy))
                        p = 2;
        }
    return shape;
}

} // namespace

std::optional<CursorShape> CursorResourceShape(unsigned id)
{
    switch (id) {
    case 20190: // a column boundary that may be dragged
        return MakeShape(kColumnBoundary, false, 7, 7);
    case 20191: // a row boundary
        return MakeShape(kColumnBoundary, true, 7, 7);
    case 20192: // a hidden column that may be pulled open
        return MakeShape(kHiddenColumn, false, 7, 7);
    case 20193: // a hidden row
        return MakeShape(kHiddenColumn, true, 7, 7);
    case 20194: // the edge of the selection, which may be dragged
        return MakeShape(kMove, false, 7, 7);
    case 20195: // a column header: selects the column
        return MakeShape(kDownArrow, false, 7, 14);
    case 20196: // a row header: selects the row
        return MakeShape(kDownArrow, true, 14, 7);
    case 20208: // a place where the dragged rows or columns may not be dropped
        return MakeShape(kNoDrop, false, 7, 7);
    case 20209: // the fill corner of the selection
        return MakeShape(kCross, false, 7, 7);
    default:
        return std::nullopt;
    }
}

CursorHandle LoadCursorResource(unsigned id)
{
    if (id == 0 || !CursorResourceShape(id))
        return nullptr;
    return std::make_shared<const Cursor>(Cursor{id, 0});
}

CursorHandle LoadSystemCursor(int id)
{
    switch (id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
        return std::make_shared<const Cursor>(Cursor{0, id});
    default:
        return nullptr;
    }
}

} // namespace platform
