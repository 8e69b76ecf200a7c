/*
 * Checks a Windows metafile and plays it on a DrawingContext. FromBytes and FromOwnedBytes accept
 * bytes whose header is consistent and keep just the declared length; Play then walks the records
 * in order and gives each one's parameters, wrapped in a bounds-checked Params, to a Player. The
 * Player holds what lasts between records: the object table that select and delete records index,
 * the count of open saves and the remaining point budget. Play stops at the end record, a bad
 * record size, the record limit or a spent budget, and restores the caller's drawing state.
 */
#include "platform/wmf.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>

#include "platform/dib.h"
#include "platform/encoding.h"
#include "platform/drawing_context.h"

namespace platform {

namespace {

std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Nine 16-bit words, the smallest header accepted.
constexpr std::size_t kHeaderBytes = 18;

// The record functions played.
enum : std::uint16_t {
    // Ends the walk in Play, so it does not get as far as Player::Record.
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEPALETTE = 0x00F7,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// The parameters of one record, read with bounds checks: a read past them marks the record bad.
class Params {
public:
    // Keeps a pointer into the metafile's bytes and copies nothing, so the bytes must outlive it.
    Params(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Compares with what is left instead of adding to m_pos, so a large count cannot wrap round
    // and pass.
    bool Has(std::size_t bytes) const { return m_pos <= m_size && bytes <= m_size - m_pos; }
    // Take has already moved m_pos on, hence the step back; a failed read gives 0 and leaves the
    // record marked bad.
    std::int16_t S16() { return static_cast<std::int16_t>(Take(2) ? U16(m_data + m_pos - 2) : 0); }
    std::uint16_t W16() { return Take(2) ? U16(m_data + m_pos - 2) : 0; }
    std::uint32_t D32() { return Take(4) ? U32(m_data + m_pos - 4) : 0; }
    // The pointer leads into the record itself and is null when fewer than n bytes are left.
    const std::uint8_t* Bytes(std::size_t n) { return Take(n) ? m_data + m_pos - n : nullptr; }
    std::size_t Left() const { return m_pos <= m_size ? m_size - m_pos : 0; }
    bool Bad() const { return m_bad; }

private:
    // Failure sticks: after one read too many the later ones fail as well, even those that would
    // fit. A handler can therefore read its whole parameter list and ask Bad() once.
    bool Take(std::size_t n)
    {
        if (m_bad || !Has(n)) {
            m_bad = true;
            return false;
        }
        m_pos += n;
        return true;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_bad = false;
};

// Records name objects by slot number, so leaving these out would shift the numbers of pens,
// brushes and fonts created later.
struct Placeholder {}; // palettes, regions, pattern brushes: they take a slot, selecting them does nothing
using Object = std::variant<std::monostate, Pen, Brush, Font, Placeholder>;

// Drops the top byte, leaving the three colour components: 0x02123456 becomes 0x00123456.
COLORREF Color(std::uint32_t ref)
{
    return ref & 0x00FFFFFF;
}

// The points of an elliptic arc in the rectangle, counterclockwise from the radial through
// (xs, ys) to the one through (xe, ye); the whole ellipse when they coincide.
std::vector<Point> ArcPoints(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = std::abs(right - left) / 2.0, ry = std::abs(bottom - top) / 2.0;
    // The y axis points down here, so the vertical difference is turned round to make angles grow
    // counterclockwise. The radial points need not lie on the ellipse; just their direction
    // counts.
    double a0 = std::atan2(cy - ys, xs - cx), a1 = std::atan2(cy - ye, xe - cx);
    // Keeps the sweep above zero: from the right (0) to the top (a quarter turn) stays a quarter,
    // from the top to the right becomes three quarters, and equal angles become a full turn.
    if (a1 <= a0)
        a1 += 2 * std::numbers::pi;
    // The number of segments follows the size: a 100 by 60 box has radii 50 and 30, so 80 segments
    // for a full turn and about 20 for a quarter. The upper limit bounds the work for huge boxes,
    // the lower one keeps tiny ellipses round.
    const int perTurn = static_cast<int>(std::clamp(rx + ry, 16.0, 720.0));
    const int steps = std::max(2, static_cast<int>(std::ceil(perTurn * (a1 - a0) / (2 * std::numbers::pi))));
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        points.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                          static_cast<int>(std::lround(cy - ry * std::sin(a)))});
    }
    return points;
}

// The state of one play. The table gets its size at construction and does not grow, so slot
// numbers stay valid throughout. Its destructor uses the drawing context, which must outlive it.
class Player {
public:
    Player(DrawingContext& dc, std::size_t slots) : m_dc(dc), m_objects(slots) {}

    void Record(std::uint16_t function, Params& p);
    // Whether the points drawn so far have used up the picture's share.
    bool Exhausted() const { return m_exhausted; }
    ~Player()
    {
        // Saves made by the records are undone; the caller's state is restored by its own save.
        while (m_saves-- > 0)
            m_dc.RestoreDC(-1);
    }

private:
    // The lowest free slot is taken, as the records expect: with slots 0 and 1 filled and 0
    // deleted, the next object goes to 0 again, not to 2.
    void Create(Object object)
    {
        auto free = std::find_if(m_objects.begin(), m_objects.end(),
                                 [](const Object& o) { return std::holds_alternative<std::monostate>(o); });
        if (free != m_objects.end())
            *free = std::move(object); // with no free slot the object is dropped, as a full table does
    }
    void Blit(Params& p, bool stretch, bool withUsage);
    // Windows-1252 text, drawn by ExtTextOut when the record is one.
    void Text(bool ext, int x, int y, unsigned options, const Rect* rect, const std::uint8_t* bytes,
              std::size_t length)
    {
        // The drawing calls take UTF-8, while length counts the bytes in the record, before the
        // conversion.
        std::string text = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
        if (ext)
            m_dc.ExtTextOut(x, y, options, rect, text);
        else
            m_dc.TextOut(x, y, text);
    }

    DrawingContext& m_dc;
    // Takes n points from what the picture may draw; false (and the picture ends) when too few are left.
    bool TakePoints(std::size_t n)
    {
        // All or nothing: a refused request leaves the budget as it was but sets the flag that
        // makes Play stop before the next record. Asking for exactly what is left still succeeds.
        if (n > m_pointsLeft) {
            m_exhausted = true;
            return false;
        }
        m_pointsLeft -= n;
        return true;
    }

    // A std::monostate marks a free slot; a deleted object goes back to it.
    std::vector<Object> m_objects;
    // Saves made by records and not yet restored by them; the limit for META_RESTOREDC and the
    // number the destructor undoes.
    int m_saves = 0;
    // One budget for the whole picture, so many small shapes are limited just as one large shape
    // is.
    std::size_t m_pointsLeft = WindowsMetafile::kMaxPoints;
    bool m_exhausted = false;
};

// Serves the three bitmap records, which differ in whether they carry a colour usage word and a
// source size of their own. Fields come in the reverse of the usual argument order, height before
// width and y before x, with the bitmap last.
void Player::Blit(Params& p, bool stretch, bool withUsage)
{
    const std::uint32_t rop = p.D32();
    if (withUsage)
        p.W16(); // colour usage: the colour table holds RGB values
    int sh = 0, sw = 0;
    if (stretch) {
        sh = p.S16();
        sw = p.S16();
    }
    const int sy = p.S16(), sx = p.S16();
    int dh = p.S16(), dw = p.S16();
    const int dy = p.S16(), dx = p.S16();
    // Without a source size the bitmap is copied at the size of the destination, so nothing is
    // scaled.
    if (!stretch) {
        sw = dw;
        sh = dh;
    }
    if (p.Bad())
        return;
    // The bitmap has no length field of its own here; it is whatever follows the fixed fields, so
    // they must all be read first.
    const std::size_t size = p.Left();
    const std::uint8_t* dib = p.Bytes(size);
    if (!dib || !ParseDib(dib, size))
        return; // no bitmap (a pattern blit) or one that does not fit: skipped
    m_dc.StretchDIBits(dx, dy, dw, dh, sx, sy, sw, sh, dib, size, rop);
}

// Handlers read their parameters first and touch the drawing context after the bounds check, so a
// record too short for its fields is skipped whole and the play goes on with the next one. Modes
// and styles outside the known ranges are ignored or replaced as each case shows.
void Player::Record(std::uint16_t function, Params& p)
{
    DrawingContext& dc = m_dc;
    switch (function) {
    case META_SAVEDC:
        // A failed save is not counted, as a later restore would then take off a state that
        // belongs to the caller.
        if (dc.SaveDC())
            ++m_saves;
        return;
    case META_RESTOREDC: {
        // Only the saves made by the records themselves: relative levels within them.
        const int level = p.S16();
        // Zero and positive (absolute) levels are refused, as are levels deeper than the records'
        // own saves. With 3 saves open, -2 restores twice and leaves 1, while -4 does nothing.
        if (p.Bad() || level >= 0 || -level > m_saves)
            return;
        for (int i = 0; i < -level; ++i)
            dc.RestoreDC(-1);
        // level is negative, so this lowers the count.
        m_saves += level;
        return;
    }
    case META_SETBKMODE: {
        const int mode = p.W16();
        if (!p.Bad() && (mode == TRANSPARENT || mode == OPAQUE))
            dc.SetBkMode(mode);
        return;
    }
    case META_SETMAPMODE: {
        const int mode = p.W16();
        // Modes with a fixed scale are ignored and the mapping in force stays, including one the
        // caller set up before the play.
        if (!p.Bad() && (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC))
            dc.SetMapMode(mode);
        return;
    }
    case META_SETROP2: {
        const int rop = p.W16();
        // GDI numbers its sixteen binary raster operations from 1 to 16.
        if (!p.Bad() && rop >= 1 && rop <= 16)
            dc.SetROP2(rop);
        return;
    }
    case META_SETPOLYFILLMODE: {
        const int mode = p.W16();
        if (!p.Bad() && (mode == ALTERNATE || mode == WINDING))
            dc.SetPolyFillMode(mode);
        return;
    }
    case META_SETTEXTALIGN: {
        const unsigned align = p.W16();
        // Bits outside the known alignment flags are dropped rather than passed on.
        if (!p.Bad())
            dc.SetTextAlign(align & (TA_UPDATECP | TA_HORIZONTAL_MASK | TA_VERTICAL_MASK));
        return;
    }
    case META_SETBKCOLOR: {
        const std::uint32_t c = p.D32();
        if (!p.Bad())
            dc.SetBkColor(Color(c));
        return;
    }
    case META_SETTEXTCOLOR: {
        const std::uint32_t c = p.D32();
        if (!p.Bad())
            dc.SetTextColor(Color(c));
        return;
    }
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT:
    case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT:
    case META_OFFSETWINDOWORG:
    case META_OFFSETVIEWPORTORG:
    case META_LINETO:
    case META_MOVETO: {
        // Metafile records store y before x. Separate declarators are evaluated from left to
        // right, whereas two reads written as arguments of one call could happen in either order
        // and swap the coordinates.
        const int y = p.S16(), x = p.S16();
        if (p.Bad())
            return;
        switch (function) {
        case META_SETWINDOWORG:
            dc.SetWindowOrg(x, y);
            break;
        case META_SETWINDOWEXT:
            // The extents act as the terms of a scale, so a zero in either leaves none to compute;
            // the pair is ignored and the former extent stays.
            if (x != 0 && y != 0)
                dc.SetWindowExt(x, y);
            break;
        case META_SETVIEWPORTORG:
            dc.SetViewportOrg(x, y);
            break;
        case META_SETVIEWPORTEXT:
            if (x != 0 && y != 0)
                dc.SetViewportExt(x, y);
            break;
        case META_OFFSETWINDOWORG:
            dc.OffsetWindowOrg(x, y);
            break;
        case META_OFFSETVIEWPORTORG:
            dc.OffsetViewportOrg(x, y);
            break;
        case META_LINETO:
            dc.LineTo(x, y);
            break;
        default:
            dc.MoveTo(x, y);
            break;
        }
        return;
    }
    case META_CREATEPENINDIRECT: {
        const std::uint16_t style = p.W16();
        const int width = p.S16();
        // The pen width is stored as a point; its y half is read just to reach the colour.
        p.S16();
        const std::uint32_t color = p.D32();
        // A negative width is taken as 0, and style bits outside PS_STYLE_MASK are dropped.
        if (!p.Bad())
            Create(Pen(style & PS_STYLE_MASK, std::max(width, 0), Color(color)));
        return;
    }
    case META_CREATEBRUSHINDIRECT: {
        const std::uint16_t style = p.W16();
        const std::uint32_t color = p.D32();
        const std::uint16_t hatch = p.W16();
        if (p.Bad())
            return;
        // An unknown style, or a hatch number past HS_DIAGCROSS, still makes a solid brush of the
        // same colour, so the record fills its slot and later slot numbers hold.
        if (style == BS_NULL)
            Create(Brush::Null());
        else if (style == BS_HATCHED && hatch <= HS_DIAGCROSS)
            Create(Brush::Hatch(hatch, Color(color)));
        else
            Create(Brush::Solid(Color(color)));
        return;
    }
    case META_CREATEFONTINDIRECT: {
        Font font;
        font.height = p.S16();
        p.S16(); // width: the face's own
        font.escapement = p.S16();
        font.orientation = p.S16();
        font.weight = p.S16();
        // Eight single-byte fields taken in one piece; the first three are used and the others are
        // passed over to reach the face name.
        const std::uint8_t* flags =
            p.Bytes(8); // italic, underline, strike-out, charset, precisions, quality, pitch
        if (p.Bad())
            return;
        font.italic = flags[0] != 0;
        font.underline = flags[1] != 0;
        font.strikeOut = flags[2] != 0;
        // The name may be shorter than its 32-byte field and may lack a closing zero, so the scan
        // is bounded by the bytes really present.
        const std::size_t faceBytes = std::min<std::size_t>(p.Left(), 32);
        const std::uint8_t* face = p.Bytes(faceBytes);
        std::size_t length = 0;
        while (face && length < faceBytes && face[length] != 0)
            ++length;
        font.faceName = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(face), face ? length : 0));
        if (font.weight <= 0)
            font.weight = FW_NORMAL;
        Create(font);
        return;
    }
    case META_CREATEPALETTE:
    case META_CREATEREGION:
    case META_CREATEPATTERNBRUSH:
    case META_DIBCREATEPATTERNBRUSH:
        // The contents of these records are not read; filling the slot is all that matters.
        Create(Placeholder{});
        return;
    case META_SELECTOBJECT:
    case META_DELETEOBJECT: {
        const std::uint16_t index = p.W16();
        // Indexes come from the file, so one past the table is ignored.
        if (p.Bad() || index >= m_objects.size())
            return;
        Object& object = m_objects[index];
        // Deleting frees the slot for the next Create. Selecting a free slot or a Placeholder
        // matches none of the branches below and leaves the current objects selected.
        if (function == META_DELETEOBJECT)
            object = std::monostate{};
        else if (auto* pen = std::get_if<Pen>(&object))
            dc.SelectPen(*pen);
        else if (auto* brush = std::get_if<Brush>(&object))
            dc.SelectBrush(*brush);
        else if (auto* font = std::get_if<Font>(&object))
            dc.SelectFont(*font);
        return;
    }
    case META_POLYGON:
    case META_POLYLINE: {
        const std::size_t count = p.W16();
        // The order counts: the size check comes before the points are allocated, and the budget
        // is charged last, so a record that claims more points than it holds costs nothing. Three
        // points need 12 bytes.
        if (p.Bad() || !p.Has(count * 4) || !TakePoints(count))
            return;
        std::vector<Point> points(count);
        for (Point& pt : points) {
            pt.x = p.S16();
            pt.y = p.S16();
        }
        if (function == META_POLYGON)
            dc.Polygon(points.data(), static_cast<int>(count));
        else
            dc.Polyline(points.data(), static_cast<int>(count));
        return;
    }
    case META_POLYPOLYGON: {
        const std::size_t polygons = p.W16();
        if (p.Bad() || !p.Has(polygons * 2))
            return;
        // All the counts come first, then the points of all polygons in one run. Counts of 4 and 3
        // give a total of 7, so 28 bytes must follow them.
        std::vector<std::size_t> counts(polygons);
        std::size_t total = 0;
        for (std::size_t& c : counts)
            total += c = p.W16();
        // Charged for the whole record before the first polygon is drawn, so it is drawn in full
        // or not at all.
        if (!p.Has(total * 4) || !TakePoints(total))
            return;
        for (std::size_t c : counts) {
            std::vector<Point> points(c);
            for (Point& pt : points) {
                pt.x = p.S16();
                pt.y = p.S16();
            }
            dc.Polygon(points.data(), static_cast<int>(c));
        }
        return;
    }
    case META_RECTANGLE:
    case META_ELLIPSE:
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT: {
        // Stored from the last argument to the first, so bottom comes first and left last.
        const int bottom = p.S16(), right = p.S16(), top = p.S16(), left = p.S16();
        if (p.Bad())
            return;
        if (function == META_RECTANGLE)
            dc.Rectangle(left, top, right, bottom);
        else if (function == META_ELLIPSE)
            dc.Ellipse(left, top, right, bottom);
        else if (function == META_INTERSECTCLIPRECT)
            dc.IntersectClipRect({left, top, right, bottom});
        else
            dc.ExcludeClipRect({left, top, right, bottom});
        return;
    }
    case META_ROUNDRECT: {
        const int h = p.S16(), w = p.S16();
        const int bottom = p.S16(), right = p.S16(), top = p.S16(), left = p.S16();
        if (p.Bad())
            return;
        // The corners may come in any order; sorting them keeps the width and height used next
        // from being negative.
        const int l = std::min(left, right), r = std::max(left, right);
        const int t = std::min(top, bottom), b = std::max(top, bottom);
        // A corner ellipse is never larger than the box: 150 wide in a box of 100 becomes 100, and
        // the arcs on either side then meet. A size of 0 shrinks the arcs to the corner points.
        const int ew = std::min(std::abs(w), r - l), eh = std::min(std::abs(h), b - t);
        std::vector<Point> outline;
        // Appends the arc of one corner, cut from the ellipse in the box at (x0, y0), to the
        // shared outline.
        auto corner = [&](int x0, int y0, int xs, int ys, int xe, int ye) {
            std::vector<Point> arc = ArcPoints(x0, y0, x0 + ew, y0 + eh, xs, ys, xe, ye);
            outline.insert(outline.end(), arc.begin(), arc.end());
        };
        const int cx = ew / 2, cy = eh / 2;
        // The corners follow each other counterclockwise, as the points within each arc do, so the
        // polygon's edges between arcs become the straight sides; another order would make the
        // outline cross itself. For a box of 0, 0 to 100, 60 and corners of 20, this arc runs from
        // (100, 10) to (90, 0).
        corner(r - ew, t, r, t + cy, r - cx, t);      // top right
        corner(l, t, l + cx, t, l, t + cy);           // top left
        corner(l, b - eh, l, b - cy, l + cx, b);      // bottom left
        corner(r - ew, b - eh, r - cx, b, r, b - cy); // bottom right
        if (TakePoints(outline.size()))
            dc.Polygon(outline.data(), static_cast<int>(outline.size()));
        return;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        // The end point of the arc comes before its start point, and both before the box.
        const int ye = p.S16(), xe = p.S16(), ys = p.S16(), xs = p.S16();
        const int bottom = p.S16(), right = p.S16(), top = p.S16(), left = p.S16();
        if (p.Bad())
            return;
        std::vector<Point> points = ArcPoints(left, top, right, bottom, xs, ys, xe, ye);
        if (!TakePoints(points.size()))
            return;
        // The three records share the curve and differ in the closing: an arc stays open, a chord
        // is closed by the polygon's last edge, and a pie goes through the centre first.
        if (function == META_ARC) {
            dc.Polyline(points.data(), static_cast<int>(points.size()));
            return;
        }
        if (function == META_PIE)
            points.push_back({(left + right) / 2, (top + bottom) / 2});
        dc.Polygon(points.data(), static_cast<int>(points.size()));
        return;
    }
    case META_SETPIXEL: {
        const std::uint32_t c = p.D32();
        const int y = p.S16(), x = p.S16();
        if (!p.Bad())
            dc.SetPixel(x, y, Color(c));
        return;
    }
    case META_TEXTOUT: {
        const std::size_t length = p.W16();
        // Text is padded to an even length and the position comes after it: 5 characters take 6
        // bytes. Reading just length bytes would put y and x one byte off; the padding is not
        // drawn.
        const std::uint8_t* bytes = p.Bytes(length + (length & 1));
        const int y = p.S16(), x = p.S16();
        if (!p.Bad())
            Text(false, x, y, 0, nullptr, bytes, length);
        return;
    }
    case META_EXTTEXTOUT: {
        const int y = p.S16(), x = p.S16();
        const std::size_t length = p.W16();
        const unsigned options = p.W16();
        Rect rect{};
        // The rectangle is in the record just when one of these flags is set; reading it without
        // them would swallow the start of the text. Unlike in the shape records, its order is
        // left, top, right, bottom.
        const bool withRect = options & (ETO_OPAQUE | ETO_CLIPPED);
        if (withRect) {
            rect.left = p.S16();
            rect.top = p.S16();
            rect.right = p.S16();
            rect.bottom = p.S16();
        }
        // The text is the last field read, so its padding and any character spacing after it are
        // left alone.
        const std::uint8_t* bytes = p.Bytes(length);
        if (!p.Bad())
            Text(true, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), withRect ? &rect : nullptr, bytes, length);
        return;
    }
    case META_DIBBITBLT:
        // The flags tell which optional fields the record has: first a source size, then a colour
        // usage word. A wrong flag would shift all the fields after it.
        Blit(p, false, false);
        return;
    case META_DIBSTRETCHBLT:
        Blit(p, true, false);
        return;
    case META_STRETCHDIB:
        Blit(p, true, true);
        return;
    default:
        return; // not drawn here
    }
}

} // namespace

// Decodes the 22 bytes as they stand. Neither the key nor the checksum is compared with anything,
// so a result does not prove that the bytes are a placeable header. The box edges are signed:
// 0xFFF6 is -10.
std::optional<PlaceableHeader> ReadPlaceableHeader(const std::uint8_t* d, std::size_t size)
{
    if (!d || size < 22)
        return std::nullopt;
    PlaceableHeader h;
    h.key = U32(d);
    h.handle = U16(d + 4);
    h.left = static_cast<std::int16_t>(U16(d + 6));
    h.top = static_cast<std::int16_t>(U16(d + 8));
    h.right = static_cast<std::int16_t>(U16(d + 10));
    h.bottom = static_cast<std::int16_t>(U16(d + 12));
    h.unitsPerInch = U16(d + 14);
    h.reserved = U32(d + 16);
    h.checksum = U16(d + 20);
    return h;
}

// The header counts in 16-bit words. The doubling is done in 64 bits, as a large count would not
// fit 32, and the result is not yet compared with size.
std::optional<std::uint64_t> WindowsMetafile::DeclaredSize(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < kHeaderBytes)
        return std::nullopt;
    return std::uint64_t(U32(data + 6)) * 2;
}

namespace {

// The metafile's own length in the bytes, or nothing when they hold no metafile.
std::optional<std::size_t> MetafileLength(const std::uint8_t* data, std::size_t size)
{
    const std::optional<std::uint64_t> bytes = WindowsMetafile::DeclaredSize(data, size);
    // Bytes after the declared length are allowed; a file shorter than its header says is refused.
    if (!bytes || *bytes < kHeaderBytes || *bytes > size)
        return std::nullopt;
    const std::uint16_t type = U16(data), headerWords = U16(data + 2);
    // The header gives its own length in words. It must cover the fixed fields and end within the
    // metafile, as Play starts the records there.
    if ((type != 1 && type != 2) || headerWords < 9 || std::uint64_t(headerWords) * 2 > *bytes)
        return std::nullopt;
    return static_cast<std::size_t>(*bytes);
}

} // namespace

std::optional<WindowsMetafile> WindowsMetafile::FromBytes(const std::uint8_t* data, std::size_t size)
{
    const std::optional<std::size_t> length = MetafileLength(data, size);
    if (!length)
        return std::nullopt;
    WindowsMetafile wmf;
    // Copies the metafile alone, so the caller may free its buffer and trailing bytes are left
    // behind.
    wmf.m_bytes.assign(data, data + *length);
    return wmf;
}

std::optional<WindowsMetafile> WindowsMetafile::FromOwnedBytes(std::vector<std::uint8_t> bytes)
{
    const std::optional<std::size_t> length = MetafileLength(bytes.data(), bytes.size());
    if (!length)
        return std::nullopt;
    // The length was checked against the size, so this can only shrink the vector; the bytes are
    // then moved, not copied.
    bytes.resize(*length);
    WindowsMetafile wmf;
    wmf.m_bytes = std::move(bytes);
    return wmf;
}

// Gives 0 for an object that holds no metafile.
std::uint16_t WindowsMetafile::ObjectCount() const
{
    return m_bytes.size() >= kHeaderBytes ? U16(m_bytes.data() + 10) : 0;
}

void WindowsMetafile::Play(DrawingContext& dc) const
{
    const std::uint8_t* data = m_bytes.data();
    const std::size_t size = m_bytes.size();
    if (size < kHeaderBytes)
        return;
    // A slot can only be filled by a record of at least 6 bytes: more slots than that never matter.
    const std::size_t slots = std::min<std::size_t>(ObjectCount(), size / 6);
    // The state is saved before the first record, so modes, mapping and selected objects changed
    // by the picture do not stay with the caller.
    const int saved = dc.SaveDC();
    {
        Player player(dc, slots);
        // Records start after the header's declared length: 9 words put the first at byte 18.
        std::size_t pos = std::size_t(U16(data + 2)) * 2;
        std::size_t records = 0;
        // A record needs 6 bytes for its size and function. Testing pos first keeps the
        // subtraction from wrapping, and the record count bounds pictures made of very many tiny
        // records.
        while (pos <= size && size - pos >= 6 && records++ < kMaxRecords && !player.Exhausted()) {
            const std::uint64_t recordBytes = std::uint64_t(U32(data + pos)) * 2;
            const std::uint16_t function = U16(data + pos + 4);
            // The size includes the record's own 6 bytes. A smaller one could leave pos standing
            // still, and one past the end would reach outside the buffer, so either ends the play
            // with what has been drawn so far.
            if (recordBytes < 6 || recordBytes > size - pos || function == META_EOF)
                break;
            // A line-to record of 5 words is 10 bytes, which leaves 4 for its y and x.
            Params params(data + pos + 6, static_cast<std::size_t>(recordBytes) - 6);
            player.Record(function, params);
            pos += static_cast<std::size_t>(recordBytes);
        }
    }
    // The Player is gone by now and has undone its own saves, so this restore goes last. It is
    // skipped when the save failed, as there is then no state to return to.
    if (saved > 0)
        dc.RestoreDC(saved);
}

} // namespace platform
