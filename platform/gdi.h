// Value types and numeric constants of the drawing layer: colours, points and rectangles, pens,
// brushes, fonts, text metrics and the flag values the drawing code passes around. No Qt header:
// headless code can hold these values and draw through a DrawingContext.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace platform {

// 0x00BBGGRR.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive, as everywhere in the drawing layer.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    void Normalize()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    void Offset(std::int32_t dx, std::int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void Inflate(std::int32_t dx, std::int32_t dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    // Sets this to the intersection of a and b; false (and an empty rectangle) when they do not meet.
    bool Intersect(const Rect& a, const Rect& b)
    {
        *this = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
        if (IsEmpty()) {
            *this = {};
            return false;
        }
        return true;
    }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Pen styles (low four bits), end caps, joins and the pen type.
constexpr std::uint32_t PS_SOLID = 0;
constexpr std::uint32_t PS_DASH = 1;
constexpr std::uint32_t PS_DOT = 2;
constexpr std::uint32_t PS_DASHDOT = 3;
constexpr std::uint32_t PS_DASHDOTDOT = 4;
constexpr std::uint32_t PS_NULL = 5;
constexpr std::uint32_t PS_INSIDEFRAME = 6;
constexpr std::uint32_t PS_STYLE_MASK = 0x0000000F;
constexpr std::uint32_t PS_ENDCAP_ROUND = 0x00000000;
constexpr std::uint32_t PS_ENDCAP_SQUARE = 0x00000100;
constexpr std::uint32_t PS_ENDCAP_FLAT = 0x00000200;
constexpr std::uint32_t PS_ENDCAP_MASK = 0x00000F00;
constexpr std::uint32_t PS_JOIN_ROUND = 0x00000000;
constexpr std::uint32_t PS_JOIN_BEVEL = 0x00001000;
constexpr std::uint32_t PS_JOIN_MITER = 0x00002000;
constexpr std::uint32_t PS_JOIN_MASK = 0x0000F000;
constexpr std::uint32_t PS_COSMETIC = 0x00000000;
constexpr std::uint32_t PS_GEOMETRIC = 0x00010000;
constexpr std::uint32_t PS_TYPE_MASK = 0x000F0000;

// Brush styles and hatch styles.
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = BS_NULL;
constexpr int BS_HATCHED = 2;
constexpr int BS_PATTERN = 3;
constexpr int HS_HORIZONTAL = 0; // -----
constexpr int HS_VERTICAL = 1;   // |||||
constexpr int HS_FDIAGONAL = 2;  // \\\\\ (top left to bottom right)
constexpr int HS_BDIAGONAL = 3;  // ///// (bottom left to top right)
constexpr int HS_CROSS = 4;      // +++++
constexpr int HS_DIAGCROSS = 5;  // xxxxx

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Text alignment (SetTextAlign).
constexpr unsigned TA_NOUPDATECP = 0;
constexpr unsigned TA_UPDATECP = 1;
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;
constexpr unsigned TA_HORIZONTAL_MASK = TA_LEFT | TA_RIGHT | TA_CENTER;
constexpr unsigned TA_VERTICAL_MASK = TA_TOP | TA_BOTTOM | TA_BASELINE;

// DrawText format flags.
constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_EXPANDTABS = 0x0040; // tab stops every 8 average character widths
constexpr unsigned DT_NOCLIP = 0x0100;
constexpr unsigned DT_EXTERNALLEADING = 0x0200;
constexpr unsigned DT_CALCRECT = 0x0400;
constexpr unsigned DT_NOPREFIX = 0x0800;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// ExtTextOut options.
constexpr unsigned ETO_OPAQUE = 0x0002;
constexpr unsigned ETO_CLIPPED = 0x0004;

// Binary raster operations (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Ternary raster operations (BitBlt, StretchBlt, PatBlt) and the mask operation of MaskBlt.
constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t SRCPAINT = 0x00EE0086;
constexpr std::uint32_t SRCAND = 0x008800C6;
constexpr std::uint32_t SRCINVERT = 0x00660046;
constexpr std::uint32_t SRCERASE = 0x00440328;
constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
constexpr std::uint32_t PATCOPY = 0x00F00021;
constexpr std::uint32_t PATINVERT = 0x005A0049;
constexpr std::uint32_t DSTINVERT = 0x00550009;
constexpr std::uint32_t BLACKNESS = 0x00000042;
constexpr std::uint32_t WHITENESS = 0x00FF0062;
// MaskBlt: the source where the mask is set (not black), the destination unchanged elsewhere.
constexpr std::uint32_t MASKBLT_SRCCOPY_WHERE_SET = 0xAACC0000;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Region kinds answered by the clipping calls.
constexpr int REGION_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// GetDeviceCaps indexes and the technology values.
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;

// Font weights and the stock fonts.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

// What a drawing context draws to.
enum class DeviceKind {
    Display, // the screen, a window or an image: raster operations work
    Printer, // a printer, a PDF writer or an image standing in for one: inversions are not drawn
    Metafile // a picture being recorded
};

// A pen. Made like CreatePen: width 0 is one device pixel whatever the mapping, a larger width is
// in logical units, and the dash styles apply only to widths of 0 and 1 (wider pens draw solid with
// round ends). The dashes of such a pen are device pixels on a display; on a printer they keep the
// length they have on a 96-dpi screen (resolution / 96 pixels per step). Geometric() makes the pen of
// ExtCreatePen(PS_GEOMETRIC | style | end cap | join): width in logical units, dashes scaled by the width.
struct Pen {
    std::uint32_t style = PS_SOLID;
    std::int32_t width = 0;
    COLORREF color = 0;

    Pen() = default;
    Pen(std::uint32_t penStyle, std::int32_t penWidth, COLORREF penColor)
        : style(penStyle & PS_STYLE_MASK), width(std::max(penWidth, 0)), color(penColor)
    {
    }
    static Pen Geometric(std::uint32_t penStyle, std::int32_t penWidth, COLORREF penColor)
    {
        Pen pen;
        pen.style = (penStyle & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)) | PS_GEOMETRIC;
        pen.width = std::max(penWidth, 1);
        pen.color = penColor;
        return pen;
    }
    static Pen Null() { return Pen(PS_NULL, 0, 0); }
    std::uint32_t DashStyle() const { return style & PS_STYLE_MASK; }
    bool IsGeometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
    bool IsNull() const { return DashStyle() == PS_NULL; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

// A brush: solid, hollow, hatched in one of the six hatch styles, or an 8 by 8 monochrome pattern
// (rows top first, the most significant bit the leftmost pixel). A pattern draws its 0 bits in the
// context's text colour and its 1 bits in its background colour; a hatch draws its lines in the
// brush colour and, in opaque background mode, the rest in the background colour.
struct Brush {
    int style = BS_SOLID;
    COLORREF color = RGB(255, 255, 255);
    int hatch = HS_HORIZONTAL;
    std::array<std::uint8_t, 8> pattern{};

    Brush() = default;
    explicit Brush(COLORREF solidColor) : style(BS_SOLID), color(solidColor) {}
    static Brush Solid(COLORREF c) { return Brush(c); }
    static Brush Null()
    {
        Brush b;
        b.style = BS_NULL;
        b.color = 0;
        return b;
    }
    static Brush Hatch(int hatchStyle, COLORREF c)
    {
        Brush b;
        b.style = BS_HATCHED;
        b.hatch = hatchStyle;
        b.color = c;
        return b;
    }
    static Brush Pattern(const std::array<std::uint8_t, 8>& rows)
    {
        Brush b;
        b.style = BS_PATTERN;
        b.color = 0;
        b.pattern = rows;
        return b;
    }
    bool IsNull() const { return style == BS_NULL; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// A font as a LOGFONT describes it: a negative height is the character (em) height, a positive one
// exactly the cell height (ascent plus descent), 0 a default height; all in logical units. The escapement
// turns the baseline counter-clockwise on the device, in tenths of a degree; as in the compatible
// graphics mode the characters turn with it, and the orientation is kept but not drawn apart. The width is
// the average character width in logical units, the face stretched or narrowed to it; 0 is the face's own.
struct Font {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string faceName;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;

    Font() = default;
    Font(std::int32_t fontHeight, std::int32_t fontWeight, bool fontItalic, std::string face)
        : height(fontHeight), weight(fontWeight), italic(fontItalic), faceName(std::move(face))
    {
    }
    // The stock fonts (ANSI_VAR_FONT, SYSTEM_FONT, ...); an unknown index gives SYSTEM_FONT.
    static Font Stock(int index)
    {
        switch (index) {
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            return Font(13, FW_NORMAL, false, "Courier New");
        case ANSI_VAR_FONT:
        case DEFAULT_GUI_FONT:
            return Font(13, FW_NORMAL, false, "MS Sans Serif");
        default:
            return Font(16, FW_BOLD, false, "System");
        }
    }
    friend bool operator==(const Font&, const Font&) = default;
};

// The text metrics of the selected font, in logical units.
struct TextMetrics {
    std::int32_t height = 0; // ascent + descent
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t internalLeading = 0; // height - character (em) height
    std::int32_t externalLeading = 0;
    std::int32_t aveCharWidth = 0; // the weighted average of the advances of a to z and the space
    std::int32_t maxCharWidth = 0;
    std::int32_t weight = FW_NORMAL;
    bool italic = false;
    std::uint8_t pitchAndFamily = 0; // TMPF_FIXED_PITCH set for a variable-pitch font
};
// The pitch bit of TextMetrics::pitchAndFamily: set when the font is NOT of fixed pitch.
inline constexpr std::uint8_t TMPF_FIXED_PITCH = 0x01;

} // namespace platform
