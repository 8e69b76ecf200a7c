#include "grid/engine/gx_grid_resources.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

void Put16(std::vector<std::uint8_t>& d, std::size_t at, std::uint16_t v)
{
    std::memcpy(d.data() + at, &v, 2);
}

void Put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v)
{
    std::memcpy(d.data() + at, &v, 4);
}

// A one-bit DIB of the rows given from the top ('X' black, else light grey): the two colours that
// loading in system colours turns into button text and button face.
std::vector<std::uint8_t> MonochromeDib(const std::string_view* rows, int width, int height)
{
    const std::size_t stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::vector<std::uint8_t> d(40 + 8 + stride * height, 0);
    Put32(d, 0, 40);
    Put32(d, 4, static_cast<std::uint32_t>(width));
    Put32(d, 8, static_cast<std::uint32_t>(height));
    Put16(d, 12, 1);
    Put16(d, 14, 1);
    Put32(d, 20, static_cast<std::uint32_t>(stride * height));
    Put32(d, 32, 2);
    Put32(d, 40, 0x000000); // colour 0: black
    Put32(d, 44, 0xC0C0C0); // colour 1: light grey
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = d.data() + 48 + stride * (height - 1 - y); // bottom-up
        for (int x = 0; x < width; ++x)
            if (rows[y][x] != 'X')
                line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return d;
}

// A four-bit DIB from a pixel function giving palette indexes, rows from the top.
template <class Pixel>
std::vector<std::uint8_t> FourBitDib(const std::uint32_t (&palette)[16], int width, int height, Pixel pixel)
{
    const std::size_t stride = ((static_cast<std::size_t>(width) * 4 + 31) / 32) * 4;
    std::vector<std::uint8_t> d(40 + 64 + stride * static_cast<std::size_t>(height), 0);
    Put32(d, 0, 40);
    Put32(d, 4, static_cast<std::uint32_t>(width));
    Put32(d, 8, static_cast<std::uint32_t>(height));
    Put16(d, 12, 1);
    Put16(d, 14, 4);
    Put32(d, 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
    Put32(d, 32, 16);
    for (int i = 0; i < 16; ++i)
        Put32(d, 40 + 4 * static_cast<std::size_t>(i), palette[i]);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = d.data() + 104 + stride * static_cast<std::size_t>(height - 1 - y); // bottom-up
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = static_cast<std::uint8_t>(pixel(x, y) & 15);
            line[x / 2] |= static_cast<std::uint8_t>(x % 2 ? v : v << 4);
        }
    }
    return d;
}

// Palette of the check boxes (0x00RRGGBB as the colour table stores it): black, pure red, pure
// green and light grey are placeholders replaced when loaded; dark grey and white stay.
enum : int { kBlack = 0, kRed = 1, kGreen = 2, kLight = 3, kDark = 4, kWhite = 5 };
constexpr std::uint32_t kCheckPalette[16] = {0x000000, 0xFF0000, 0x00FF00, 0xC0C0C0, 0x808080, 0xFFFFFF};

// Five 13 x 13 check-box images side by side: unchecked, checked, both with a grey interior, and
// indeterminate. mark 0 a tick, 1 a cross; flat: a black frame instead of the sunken edges.
std::vector<std::uint8_t> CheckBoxBitmap(int mark, bool flat)
{
    static constexpr std::string_view tick[] = {"......X", ".....XX", "X...XXX", "XX.XXX.",
                                                "XXXXX..", ".XXX...", "..X...."};
    static constexpr std::string_view cross[] = {"X.....X", "XX...XX", ".XX.XX.", "..XXX..",
                                                 ".XX.XX.", "XX...XX", "X.....X"};
    const std::string_view* pattern = mark == 0 ? tick : cross;
    return FourBitDib(kCheckPalette, 65, 13, [&](int x, int y) {
        const int image = x / 13, px = x % 13;
        if (flat) {
            if (px == 0 || y == 0 || px == 12 || y == 12)
                return kBlack;
        } else {
            if (px == 0 || y == 0)
                return px == 12 || y == 12 ? kWhite : kDark;
            if (px == 12 || y == 12)
                return kWhite;
            if (px == 1 || y == 1)
                return px == 11 || y == 11 ? kLight : kGreen;
            if (px == 11 || y == 11)
                return kLight;
        }
        const bool grey = image == 2 || image == 3;
        const int mx = px - 3, my = y - 3;
        const bool inMark =
            mx >= 0 && mx < 7 && my >= 0 && my < 7 && pattern[my][static_cast<std::size_t>(mx)] == 'X';
        if (image == 4) // indeterminate: a dithered grey mark
            return inMark && (px + y) % 2 == 0 ? kDark : kRed;
        if ((image == 1 || image == 3) && inMark)
            return kBlack;
        return grey ? kLight : kRed;
    });
}

// The radio buttons' shared bitmap: 70 x 39, its middle row of 13-pixel-high images holding the
// unselected (x 0) and selected (x 14) buttons, 14 x 13 each; fixed colours.
std::vector<std::uint8_t> RadioBitmap()
{
    return FourBitDib(kCheckPalette, 70, 39, [](int x, int y) {
        if (y < 13 || y >= 26 || x >= 28)
            return kLight;
        const int image = x / 14;
        const double dx = (x % 14) - 6.0, dy = (y - 13) - 6.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r > 6.2)
            return kLight;
        if (r > 4.8)
            return dx + dy < 0 ? kDark : kWhite; // sunken: dark above left, light below right
        if (image == 1 && r <= 2.3)
            return kBlack;
        return kWhite;
    });
}

// The money cell's calculator picture, 10 x 10: a dark case with a green-blue display and a pad of
// six keys on the button face (black and light grey follow the system colours when loaded).
std::vector<std::uint8_t> CalculatorBitmap()
{
    static constexpr std::string_view rows[] = {".XXXXXXXX.", "X........X", "X.DDDDDD.X", "X.DDDDDD.X",
                                                "X........X", "X.XX..XX.X", "X........X", "X.XX..XX.X",
                                                "X........X", ".XXXXXXXX."};
    constexpr std::uint32_t palette[16] = {0xC0C0C0, 0x000000, 0x008080};
    return FourBitDib(palette, 10, 10, [](int x, int y) {
        const char c = rows[y][static_cast<std::size_t>(x)];
        return c == 'X' ? 1 : c == 'D' ? 2 : 0;
    });
}

// The Enter key's glyph, 17 x 10: an equals sign of two bars, each with a light top edge, a blue
// middle and a dark bottom and right edge, on the button face.
std::vector<std::uint8_t> EnterGlyphBitmap()
{
    constexpr std::uint32_t palette[16] = {0xC0C0C0, 0x00FFFF, 0x0000FF, 0x000080};
    return FourBitDib(palette, 17, 10, [](int x, int y) {
        for (int top : {1, 6}) {
            if (y < top || y > top + 2 || x < 1 || x > 15)
                continue;
            if (x == 15 || y == top + 2)
                return 3;
            return y == top ? 1 : 2;
        }
        return 0;
    });
}

} // namespace

std::optional<std::vector<std::uint8_t>> GXGridBitmapResource(const GXResourceName& resource)
{
    if (!resource.name.empty())
        return std::nullopt;
    if (resource.id == 20028) {
        // The drop-down arrow: a 7 by 4 triangle pointing down.
        static constexpr std::string_view arrow[] = {"XXXXXXX", ".XXXXX.", "..XXX..", "...X..."};
        return MonochromeDib(arrow, 7, 4);
    }
    if (resource.id == 20024 || resource.id == 20025 || resource.id == 20026)
        return CheckBoxBitmap(resource.id == 20024 ? 0 : 1, resource.id == 20026);
    if (resource.id == 20019)
        return RadioBitmap();
    if (resource.id == 20020) {
        // The record being edited: a pencil pointing down to the left.
        static constexpr std::string_view pencil[] = {"......XX.", ".....X..X", "....X..XX",
                                                      "...X..X..", "..X..X...", ".X..X....",
                                                      ".XXX.....", "XXX......", "X........"};
        return MonochromeDib(pencil, 9, 9);
    }
    if (resource.id == 20021) {
        // The row for a new record: a star.
        static constexpr std::string_view star[] = {"....X....", ".X..X..X.", "..X.X.X..",
                                                    "...XXX...", "XXXXXXXXX", "...XXX...",
                                                    "..X.X.X..", ".X..X..X.", "....X...."};
        return MonochromeDib(star, 9, 9);
    }
    if (resource.id == 20022) {
        // The current record: a triangle pointing right.
        static constexpr std::string_view arrow[] = {"X....", "XX...", "XXX..", "XXXX.", "XXXXX",
                                                     "XXXX.", "XXX..", "XX...", "X...."};
        return MonochromeDib(arrow, 5, 9);
    }
    if (resource.id == 20036)
        return CalculatorBitmap();
    if (resource.id == 20037)
        return EnterGlyphBitmap();
    return std::nullopt;
}
