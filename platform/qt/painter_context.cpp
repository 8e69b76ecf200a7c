/*
 * Draws GDI-style calls through QPainter. A drawing method maps logical coordinates to whole
 * device pixels, cuts the geometry to a safe area and packs it with clip, pen, brush or font into
 * a DeviceOp. Emit hands that on from a replayed picture to its target, or adapts or drops it
 * where the target cannot combine with what is already drawn; ExecuteDeviceOp paints it.
 * Selections, mapping, clip and position form one State, which SaveDC and RestoreDC copy whole.
 * Text goes through cached TextSetups, and blits read the QImage behind the source context.
 */
#include "platform/qt/painter_context.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QBitmap>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPolygon>
#include <QRawFont>

#include "platform/qt/device_op.h"
#include "platform/qt/picture.h"

namespace platform {

namespace {

// COLORREF holds red in its lowest byte and QRgb holds blue there, so the number cannot be passed
// on as it is: 0x0000FF is red here and would be blue as a QRgb.
QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Windows face names the program asks for, mapped to metric-compatible families.
QString MapFaceName(const std::string& face)
{
    // Compared trimmed and in lower case, so "ARIAL" and "Arial " reach the same family. A name
    // found in none of the lists goes back as it was given and is left to Qt's font matching.
    const QString f = QString::fromStdString(face).trimmed().toLower();
    static const char* const sans[] = {"",     "system",       "ms sans serif",  "arial",
                                       "helv", "ms shell dlg", "ms shell dlg 2", "helvetica"};
    static const char* const mono[] = {"courier", "courier new", "fixedsys", "terminal"};
    static const char* const serif[] = {"times", "times new roman", "ms serif", "tms rmn"};
    for (const char* s : sans)
        if (f == QLatin1String(s))
            return QStringLiteral("Liberation Sans");
    for (const char* s : mono)
        if (f == QLatin1String(s))
            return QStringLiteral("Liberation Mono");
    for (const char* s : serif)
        if (f == QLatin1String(s))
            return QStringLiteral("Liberation Serif");
    return QString::fromStdString(face);
}

// The character (em) height per pixel of cell height (ascent + descent) of a family.
double EmPerCell(const QString& family)
{
    static std::map<QString, double> cache;
    auto it = cache.find(family);
    if (it != cache.end())
        return it->second;
    // Measured at a large size so that rounding inside the font weighs little. If an em of 200
    // pixels has a cell of 230, the ratio is 200 / 230 = 0.87, and a cell height of 16 asks for an
    // em of 13.9 pixels. A font that reports no height gets the ratio 1 instead of a division by
    // zero.
    QFont probe(family);
    probe.setPixelSize(200);
    QFontMetricsF fm(probe);
    const double cell = fm.ascent() + fm.descent();
    const double ratio = cell > 0 ? 200.0 / cell : 1.0;
    cache.emplace(family, ratio);
    return ratio;
}

// Declared ahead because Impl::DeviceFont needs it, while the definition stands with the text code
// further down.
double WeightedAverageWidth(const QFont& font);

// The 8 x 8 hatch patterns: true where the hatch line runs.
bool HatchBit(int style, int row, int col)
{
    // The tile repeats every 8 pixels, so a line has to join itself across the edges: the diagonal
    // col == row leaves at the bottom right corner and enters the next tile at its top left.
    switch (style) {
    case HS_HORIZONTAL:
        return row == 3;
    case HS_VERTICAL:
        return col == 3;
    case HS_FDIAGONAL:
        return col == row;
    case HS_BDIAGONAL:
        return col == 7 - row;
    case HS_CROSS:
        return row == 3 || col == 3;
    case HS_DIAGCROSS:
        return col == row || col == 7 - row;
    default:
        return false;
    }
}

// The composition mode of a binary raster operation; false when nothing is to be drawn. The
// operations that do not read the destination change the colour instead.
bool Rop2Mode(int rop, COLORREF& color, QPainter::CompositionMode& mode)
{
    // The colour is changed in place, so a pen or brush must be made after this call, not before.
    // R2_NOTCOPYPEN turns 0x0000FF (red) into 0xFFFF00 (cyan) and then draws as a plain copy.
    mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case R2_COPYPEN:
        return true;
    case R2_BLACK:
        color = 0;
        return true;
    case R2_WHITE:
        color = 0xFFFFFF;
        return true;
    case R2_NOTCOPYPEN:
        color = ~color & 0xFFFFFF;
        return true;
    case R2_NOP:
        return false;
    case R2_NOT:
        mode = QPainter::RasterOp_NotDestination;
        return true;
    case R2_XORPEN:
        mode = QPainter::RasterOp_SourceXorDestination;
        return true;
    case R2_NOTXORPEN:
        mode = QPainter::RasterOp_NotSourceXorDestination;
        return true;
    case R2_MASKPEN:
        mode = QPainter::RasterOp_SourceAndDestination;
        return true;
    case R2_MERGEPEN:
        mode = QPainter::RasterOp_SourceOrDestination;
        return true;
    case R2_NOTMASKPEN:
        // Not (pen and destination) is the same as (not pen) or (not destination), which is how Qt
        // names it; R2_NOTMERGEPEN below swaps "or" for "and" in the same way.
        mode = QPainter::RasterOp_NotSourceOrNotDestination;
        return true;
    case R2_NOTMERGEPEN:
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        return true;
    case R2_MASKPENNOT:
        mode = QPainter::RasterOp_SourceAndNotDestination;
        return true;
    case R2_MASKNOTPEN:
        mode = QPainter::RasterOp_NotSourceAndDestination;
        return true;
    case R2_MERGEPENNOT:
        mode = QPainter::RasterOp_SourceOrNotDestination;
        return true;
    case R2_MERGENOTPEN:
        mode = QPainter::RasterOp_NotSourceOrDestination;
        return true;
    default:
        return true;
    }
}

// The composition mode of a bit-blit's raster operation (SRCCOPY and its kin).
bool BlitMode(std::uint32_t rop, QPainter::CompositionMode& mode, bool& invertSource)
{
    // On false the mode is left unset and must not be used. NOTSRCCOPY has no composition mode of
    // its own here: the caller inverts the source pixels and then copies them.
    invertSource = false;
    switch (rop) {
    case SRCCOPY:
        mode = QPainter::CompositionMode_SourceOver;
        return true;
    case NOTSRCCOPY:
        mode = QPainter::CompositionMode_SourceOver;
        invertSource = true;
        return true;
    case SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        return true;
    case SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        return true;
    case SRCINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        return true;
    case SRCERASE:
        mode = QPainter::RasterOp_SourceAndNotDestination;
        return true;
    case NOTSRCERASE:
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        return true;
    case MERGEPAINT:
        mode = QPainter::RasterOp_NotSourceOrDestination;
        return true;
    default:
        return false;
    }
}

int RegionKind(const QRegion& r)
{
    // Tells the three region answers of GDI apart by the number of rectangles: none, one, or more.
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

// The painter carries its settings from one operation to the next, so what an operation depends on
// is set afresh here. That includes switching clipping off when there is no clip, or the previous
// operation's region would still hold.
void ExecuteDeviceOp(QPainter& painter, const DeviceOp& op, const std::optional<QRegion>& baseClip)
{
    std::optional<QRegion> clip = op.clip;
    if (baseClip)
        clip = clip ? (*clip & *baseClip) : *baseClip;
    // QPainter reads a clip region through the transformation in force, and these regions are in
    // device pixels. So the identity is set first and op.transform after the clip; the other way
    // round, turned text would turn its clip as well.
    painter.setTransform(QTransform());
    if (clip) {
        // An empty region is not the same as no region: it hides everything, so there is nothing
        // to paint.
        if (clip->isEmpty())
            return;
        painter.setClipRegion(*clip);
    } else {
        painter.setClipping(false);
    }
    painter.setTransform(op.transform);
    painter.setCompositionMode(op.mode);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    switch (op.kind) {
    case DeviceOp::Kind::Fill:
        painter.setBrushOrigin(op.brushOrigin);
        painter.fillPath(op.path, op.brush);
        break;
    case DeviceOp::Kind::Stroke:
        painter.strokePath(op.path, op.pen);
        break;
    case DeviceOp::Kind::Text:
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(op.font);
        painter.setPen(op.color);
        painter.drawText(op.position, op.text);
        break;
    case DeviceOp::Kind::Image:
        painter.drawImage(op.target, op.image);
        break;
    }
}

// The data of one context. Output goes one of three ways: to painter (owned, or lent by the
// caller), to the context in forward, or nowhere when both are null, as for a measuring device or
// a snapshot. Coordinates pass through two stages, the mapping mode of State and then the
// placement kx, ky, ox, oy, which is the identity unless a picture is being replayed.
struct PainterContext::Impl {
    // What the program can select or set. SaveDC copies the struct as a whole, so a member added
    // here is saved and restored without further code; what describes the device belongs outside
    // it.
    struct State {
        Pen pen{PS_SOLID, 0, 0};
        Brush brush{RGB(255, 255, 255)};
        Font font = Font::Stock(SYSTEM_FONT);
        COLORREF textColor = 0;
        COLORREF bkColor = RGB(255, 255, 255);
        int bkMode = OPAQUE;
        unsigned textAlign = TA_LEFT | TA_TOP;
        int rop2 = R2_COPYPEN;
        int fillMode = ALTERNATE;
        Point brushOrg;
        int mapMode = MM_TEXT;
        Point windowOrg;
        Size windowExt{1, 1};
        Point viewportOrg;
        Size viewportExt{1, 1};
        std::optional<QRegion> clip; // device pixels
        Point position;              // current position, logical
    };

    DeviceKind kind = DeviceKind::Display;
    QPainter* painter = nullptr;
    std::unique_ptr<QPainter> ownPainter;
    std::unique_ptr<QImage> ownImage; // memory contexts and the measuring device of a recorder
    QPaintDevice* device = nullptr;   // what is drawn into, or measured against
    bool restorePainter = false;
    // Whether the painter can combine a source with the pixels already there. It stays false on
    // printers and on contexts without a painter of their own.
    bool rasterOps = false;
    bool monochrome = false;            // one bit per pixel: black (0) and white (1)
    bool snapshot = false;              // a still image kept as the source of a recorded blit
    std::optional<QRegion> paintRegion; // device pixels being repainted
    int width = 0;                      // device pixels
    int height = 0;
    int dpiX = 96;
    int dpiY = 96;
    // Cosmetic dash lengths per style unit: 1 on displays; on printers the device's resolution
    // over 96, so that dashes keep the length they have on the screen.
    double dashScale = 1;
    // A picture being replayed: the recording's device pixels placed in the target's
    // (target = recording * k + o), the operations handed on to the target.
    double kx = 1;
    double ky = 1;
    double ox = 0;
    double oy = 0;
    PainterContext* forward = nullptr;
    // For an ordinary context this is 0, 0, width, height. A replaying context takes over its
    // target's area instead, while width and height keep the size of the recording's frame.
    QRect area; // the device area that can be drawn on, in the final device's pixels
    State s;
    std::vector<State> saved;

    // The window extents are divisors, which is why the setters refuse zero. In MM_LOENGLISH at 96
    // dpi the scale is 96 / 100 = 0.96 pixels per unit across and -0.96 down, the minus sign
    // making y grow upwards.
    double MapScaleX() const { return double(s.viewportExt.cx) / s.windowExt.cx; }
    double MapScaleY() const { return double(s.viewportExt.cy) / s.windowExt.cy; }
    // Logical units to final device pixels.
    double ScaleX() const { return MapScaleX() * kx; }
    double ScaleY() const { return MapScaleY() * ky; }

    // The device position of a logical point, in doubles (no overflow however far it lies), rounded
    // to whole pixels.
    double DevX(double x) const
    {
        // With a window origin of 10, a scale of 2 and a viewport origin of 5, x = 30 lands on (30
        // - 10) * 2 + 5 = 45. The sum is rounded once, at the end, so shapes that share a logical
        // edge meet on the same device pixel.
        return std::round((x - s.windowOrg.x) * ScaleX() + s.viewportOrg.x * kx + ox);
    }
    double DevY(double y) const
    {
        return std::round((y - s.windowOrg.y) * ScaleY() + s.viewportOrg.y * ky + oy);
    }
    QPointF Dev(double x, double y) const { return QPointF(DevX(x), DevY(y)); }
    // Recording device pixels (clip rectangles and polygons, the brush origin) in final pixels.
    double PlaceX(double x) const { return std::round(x * kx + ox); }
    double PlaceY(double y) const { return std::round(y * ky + oy); }

    static int Saturate(double v)
    {
        // Converting a double outside the range of int is undefined in C++, so the value is
        // clamped before the cast.
        return int(
            std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    }
    QPoint ToDevice(int x, int y) const { return QPoint(Saturate(DevX(x)), Saturate(DevY(y))); }
    Point ToLogical(int x, int y) const
    {
        // Undoes DevX step by step in reverse: the placement, the viewport origin, the scale, the
        // window origin. With the numbers of DevX, 45 gives (45 - 5) / 2 + 10 = 30. The result is
        // rounded, so where a logical unit covers several pixels they map to the same point.
        const double lx = ((x - ox) / kx - s.viewportOrg.x) / MapScaleX() + s.windowOrg.x;
        const double ly = ((y - oy) / ky - s.viewportOrg.y) / MapScaleY() + s.windowOrg.y;
        return Point{Saturate(std::round(lx)), Saturate(std::round(ly))};
    }

    // The area beyond which nothing drawn can show: the device with a margin wider than any pen.
    // Geometry is clipped to it so that the painter only sees coordinates it can handle.
    QRectF SafeArea() const
    {
        // The pen width is logical and has to be scaled first. On a device 1000 pixels wide with a
        // pen of 10 device pixels the area runs from -4106 to 5106, so a stroke cut at its border
        // has its cut end well out of sight.
        const double margin = 4096 + std::abs(s.pen.width * ScaleX());
        return QRectF(area).adjusted(-margin, -margin, margin, margin);
    }
    // The device rectangle of a logical rectangle, normalised, in doubles (right and bottom
    // exclusive).
    QRectF DeviceRectF(double left, double top, double right, double bottom) const
    {
        // Sorted, because corners may be given in either order and a negative scale swaps top and
        // bottom.
        const double x0 = DevX(left), x1 = DevX(right), y0 = DevY(top), y1 = DevY(bottom);
        return QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)),
                      QPointF(std::max(x0, x1), std::max(y0, y1)));
    }
    // The same, cut to the safe area so that it fits whole pixels in an int.
    QRect DeviceRect(int left, int top, int right, int bottom) const
    {
        return ToPixels(DeviceRectF(left, top, right, bottom).intersected(SafeArea()));
    }
    static QRect ToPixels(const QRectF& r)
    {
        if (r.isEmpty())
            return QRect();
        // QRect's second corner is the last pixel inside, the right and bottom of the argument lie
        // just outside: 10 to 20 becomes the pixels 10 to 19, a width of 10.
        return QRect(QPoint(int(r.left()), int(r.top())), QPoint(int(r.right()) - 1, int(r.bottom()) - 1));
    }
    QRect DeviceBounds() const { return area; }

    // A polyline in device pixels cut to the safe area, each piece keeping its direction. When the
    // cut leaves pieces and pieces is given, it receives each piece with its distance from the
    // polyline's start (so that dashes can go on where they would have been).
    QPainterPath ClippedPolyline(const std::vector<QPointF>& pts, bool closed,
                                 std::vector<std::pair<QPainterPath, double>>* pieces = nullptr,
                                 std::optional<QRectF> bounds = std::nullopt) const
    {
        QPainterPath path;
        if (pts.empty())
            return path;
        const QRectF safe = bounds ? *bounds : SafeArea();
        // When all points lie in the rectangle, so do the segments between them, and the path is
        // built uncut. The pieces list then stays empty, which is how StrokeDevicePolyline learns
        // that nothing was cut.
        bool inside = true;
        for (const QPointF& p : pts)
            inside = inside && safe.contains(p);
        if (inside) {
            path.moveTo(pts[0]);
            for (std::size_t i = 1; i < pts.size(); ++i)
                path.lineTo(pts[i]);
            if (closed)
                path.closeSubpath();
            return path;
        }
        // A closed line has one segment more, from the last point back to the first; the remainder
        // in the index below makes that step.
        const std::size_t n = closed ? pts.size() : pts.size() - 1;
        bool open = false; // the path's last point is the previous segment's end
        double travelled = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF a = pts[i];
            const QPointF b = pts[(i + 1) % pts.size()];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            // Distance is counted over segments out of sight too, so that a piece's distance is
            // the one along the whole line.
            const double before = travelled;
            travelled += length;
            // Liang-Barsky: the part of a + t (b - a), 0 <= t <= 1, inside the safe area.
            double t0 = 0, t1 = 1;
            const double dx = b.x() - a.x(), dy = b.y() - a.y();
            // From (-50, 10) to (150, 10) with a safe area of x 0 to 100, dx is 200. The left edge
            // gives t0 = -50 / -200 = 0.25 and the right edge t1 = 150 / 200 = 0.75, so the part
            // from x = 0 to x = 100 remains, and it begins 0.25 * 200 = 50 pixels along the
            // segment. A p of zero means the segment runs parallel to that edge and is judged by
            // its side alone.
            const double p[4] = {-dx, dx, -dy, dy};
            const double q[4] = {a.x() - safe.left(), safe.right() - a.x(), a.y() - safe.top(),
                                 safe.bottom() - a.y()};
            bool visible = true;
            for (int k = 0; k < 4 && visible; ++k) {
                if (p[k] == 0) {
                    visible = q[k] >= 0;
                } else {
                    const double t = q[k] / p[k];
                    if (p[k] < 0)
                        t0 = std::max(t0, t);
                    else
                        t1 = std::min(t1, t);
                    visible = t0 <= t1;
                }
            }
            if (!visible) {
                open = false;
                continue;
            }
            const QPointF from = t0 > 0 ? QPointF(a.x() + t0 * dx, a.y() + t0 * dy) : a;
            const QPointF to = t1 < 1 ? QPointF(a.x() + t1 * dx, a.y() + t1 * dy) : b;
            // A new piece begins when the previous segment did not reach its end inside, or when
            // this one enters from outside. Since open starts out false, the first visible segment
            // takes this branch, so pieces->back() below has an element to refer to.
            if (!open || t0 > 0) {
                path.moveTo(from);
                if (pieces)
                    pieces->emplace_back(QPainterPath(from), before + t0 * length);
            }
            path.lineTo(to);
            if (pieces)
                pieces->back().first.lineTo(to);
            // The next segment may join on only if this one was visible right up to its end point.
            open = t1 >= 1;
        }
        return path;
    }
    // A fill path cut to the safe area when it reaches beyond it.
    QPainterPath ClippedFill(const QPainterPath& path) const
    {
        const QRectF safe = SafeArea();
        // The rectangle of the control points encloses the curve and costs little to compute. Most
        // of the work is saved this way, as the path intersection below is needed just for shapes
        // that reach outside.
        if (safe.contains(path.controlPointRect()))
            return path;
        QPainterPath box;
        box.addRect(safe);
        QPainterPath cut = path.intersected(box);
        // The intersection is a new path with a fill rule of its own, so the source's rule is set
        // again.
        cut.setFillRule(path.fillRule());
        return cut;
    }

    // The visible area in device pixels: device, repaint area and clipping region.
    QRegion VisibleRegion() const
    {
        // Used for the answers about clipping, not for painting: there the operation carries its
        // clip, and the repaint region is added by ExecuteDeviceOp.
        QRegion r(DeviceBounds());
        if (paintRegion)
            r &= *paintRegion;
        if (s.clip)
            r &= *s.clip;
        return r;
    }

    void ResetExtents()
    {
        // Units per inch of the fixed modes. The window extent becomes one inch in those units and
        // the viewport extent one inch in pixels: MM_TWIPS at 96 dpi maps 1440 units to 96 pixels,
        // 15 twips to a pixel. The negative height turns y upwards. The isotropic and anisotropic
        // modes match neither branch below and keep the extents in force.
        int units = 0;
        switch (s.mapMode) {
        case MM_LOMETRIC:
            units = 254;
            break;
        case MM_HIMETRIC:
            units = 2540;
            break;
        case MM_LOENGLISH:
            units = 100;
            break;
        case MM_HIENGLISH:
            units = 1000;
            break;
        case MM_TWIPS:
            units = 1440;
            break;
        default:
            break;
        }
        if (s.mapMode == MM_TEXT) {
            s.windowExt = {1, 1};
            s.viewportExt = {1, 1};
        } else if (units != 0) {
            s.windowExt = {units, units};
            s.viewportExt = {dpiX, -dpiY};
        }
    }

    // MM_ISOTROPIC keeps the units equal in both directions by shrinking the larger scale.
    void FixIsotropic()
    {
        if (s.mapMode != MM_ISOTROPIC)
            return;
        // With a window of 100 x 100 and a viewport of 200 x 100 the scales are 2 and 1, so the
        // viewport's width shrinks to 100 * 1 = 100. The sign is kept, so an axis that runs
        // backwards still does.
        const double sx = std::abs(MapScaleX());
        const double sy = std::abs(MapScaleY());
        if (sx > sy) {
            const int cx = int(std::lround(s.windowExt.cx * sy));
            s.viewportExt.cx = (s.viewportExt.cx < 0 ? -1 : 1) * std::abs(cx);
        } else if (sy > sx) {
            const int cy = int(std::lround(s.windowExt.cy * sx));
            s.viewportExt.cy = (s.viewportExt.cy < 0 ? -1 : 1) * std::abs(cy);
        }
    }

    // The selected font realised in device pixels.
    QFont DeviceFont() const
    {
        const QString family = MapFaceName(s.font.faceName);
        QFont f(family);
        f.setStyleHint(QFont::SansSerif);
        const double sy = std::abs(ScaleY());
        double em = 0;
        // A negative height asks for the em size, a positive one for the whole cell, and 0 takes a
        // default of 12 units. At a scale of 1, -16 gives 16 pixels, while 16 gives about 14 for a
        // family whose ratio is 0.87.
        if (s.font.height < 0)
            em = -s.font.height * sy;
        else if (s.font.height > 0)
            em = s.font.height * sy * EmPerCell(family);
        else
            em = 12 * sy;
        f.setPixelSize(std::max(1, int(std::lround(em))));
        const int weight = s.font.weight == FW_DONTCARE ? FW_NORMAL : s.font.weight;
        // Qt accepts weights from 1 to 1000, so values outside are pulled in after FW_DONTCARE has
        // been read as normal.
        f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
        f.setItalic(s.font.italic);
        f.setUnderline(s.font.underline);
        f.setStrikeOut(s.font.strikeOut);
        // GDI does not kern by default, and kerned pairs would stand closer than the sum of their
        // advances.
        f.setKerning(false);
        if (s.font.width > 0) {
            // Stretched so that the average character width is the asked one.
            const double own = WeightedAverageWidth(f);
            const double wanted = s.font.width * std::abs(ScaleX());
            if (own > 0)
                f.setStretch(std::clamp(int(std::lround(100 * wanted / own)), 1, 4000));
        }
        return f;
    }

    QBrush MakeBrush(const Brush& b, COLORREF color) const
    {
        if (b.style == BS_HATCHED) {
            QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
            // The gaps of a hatch stay transparent. In opaque mode FillDevicePath lays the
            // background colour under them as an operation of its own.
            tile.fill(Qt::transparent);
            const QRgb line = ToQColor(color).rgb();
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    if (HatchBit(b.hatch, row, col))
                        tile.setPixel(col, row, line);
            return QBrush(tile);
        }
        if (b.style == BS_PATTERN) {
            QImage tile(8, 8, QImage::Format_RGB32);
            const QRgb fore = ToQColor(s.textColor).rgb();
            const QRgb back = ToQColor(s.bkColor).rgb();
            // Bit 0x80 is the leftmost pixel of a row. A set bit takes the background colour and a
            // clear one the text colour: a row of 0xF0 is four background pixels followed by four
            // in the text colour. The brush's own colour plays no part here.
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    tile.setPixel(col, row, (b.pattern[row] & (0x80 >> col)) ? back : fore);
            return QBrush(tile);
        }
        return QBrush(ToQColor(color));
    }

    // Turns a logical pen into one measured in device pixels. Geometric pens scale their width and
    // bring their own caps, joins and dashes; the others become either a solid round pen or a
    // one-pixel line. The colour is a separate argument because the raster operation may have
    // changed it.
    QPen MakePen(const Pen& p, COLORREF color) const
    {
        QPen pen(ToQColor(color));
        const double scale = std::abs(ScaleX());
        const std::uint32_t dash = p.DashStyle();
        QList<qreal> pattern;
        if (p.IsGeometric()) {
            pen.setWidth(std::max(1, int(std::lround(p.width * scale))));
            switch (p.style & PS_ENDCAP_MASK) {
            case PS_ENDCAP_SQUARE:
                pen.setCapStyle(Qt::SquareCap);
                break;
            case PS_ENDCAP_FLAT:
                pen.setCapStyle(Qt::FlatCap);
                break;
            default:
                pen.setCapStyle(Qt::RoundCap);
                break;
            }
            switch (p.style & PS_JOIN_MASK) {
            case PS_JOIN_BEVEL:
                pen.setJoinStyle(Qt::BevelJoin);
                break;
            case PS_JOIN_MITER:
                pen.setJoinStyle(Qt::MiterJoin);
                break;
            default:
                pen.setJoinStyle(Qt::RoundJoin);
                break;
            }
            // Dashes and gaps in multiples of the width.
            if (dash == PS_DASH)
                pattern = {3, 1};
            else if (dash == PS_DOT)
                pattern = {1, 1};
            else if (dash == PS_DASHDOT)
                pattern = {3, 1, 1, 1};
            else if (dash == PS_DASHDOTDOT)
                pattern = {3, 1, 1, 1, 1, 1};
        } else {
            const int width = p.width == 0 ? 0 : int(std::lround(p.width * scale));
            // The scaled width decides here, so a pen of logical width 1 enlarged to 3 pixels is
            // drawn solid, whatever dash style it carries.
            if (width > 1) {
                // A wide pen of CreatePen: solid, round ends and joins.
                pen.setWidth(width);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                return pen;
            }
            pen.setWidth(0); // one device pixel whatever the transformation
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            // The test is on the logical width: a wider pen that shrinks to one pixel stays solid
            // too.
            if (p.width <= 1) {
                // Dashes of a one-pixel pen, in device pixels.
                if (dash == PS_DASH)
                    pattern = {18, 6};
                else if (dash == PS_DOT)
                    pattern = {3, 3};
                else if (dash == PS_DASHDOT)
                    pattern = {9, 6, 3, 6};
                else if (dash == PS_DASHDOTDOT)
                    pattern = {9, 3, 3, 3, 3, 3};
                // On printers a style step is longer than a pixel (see dashScale).
                for (qreal& length : pattern)
                    length *= dashScale;
            }
        }
        // Setting a pattern also switches the pen to Qt::CustomDashLine, which is what PenIsStyled
        // asks for.
        if (!pattern.isEmpty())
            pen.setDashPattern(pattern);
        return pen;
    }
    bool PenIsStyled(const QPen& pen) const { return pen.style() == Qt::CustomDashLine; }

    // Half the device width of the selected pen, as drawn inside a shape's outline.
    int PenInset() const
    {
        if (s.pen.IsNull())
            return 0;
        // The half is rounded up, so that the fill keeps clear of the stroke: a width of 1 gives
        // 1, 3 gives 2 and 4 gives 2. A one-pixel pen is stored with width 0 and is lifted to 1.
        const int w = MakePen(s.pen, s.pen.color).width();
        return std::max(1, (w + 1) / 2);
    }

    // Derives what follows from the device's size, resolution and kind.
    void Settle()
    {
        area = QRect(0, 0, width, height);
        dashScale = kind == DeviceKind::Printer ? dpiX / 96.0 : 1.0;
    }

    DeviceOp MakeOp(DeviceOp::Kind kind) const
    {
        // The clip is copied into the operation, so a clip selected later does not change an
        // operation already made.
        DeviceOp op;
        op.kind = kind;
        op.clip = s.clip;
        return op;
    }
};

// --- Construction ------------------------------------------------------------------------------------

namespace {

DeviceKind KindOf(QPaintDevice& device)
{
    // Paged devices, such as a printer or a PDF writer, are treated as printers, which affects
    // dash lengths and raster operations.
    return dynamic_cast<QPagedPaintDevice*>(&device) ? DeviceKind::Printer : DeviceKind::Display;
}

} // namespace

PainterContext::PainterContext(QPaintDevice& device) : PainterContext(device, KindOf(device)) {}

// Opens a painter on the device and keeps it open until the context ends. The device must outlive
// the context, and as Qt lets one painter at a time work on a device, nobody else can paint on it
// meanwhile.
PainterContext::PainterContext(QPaintDevice& device, DeviceKind kind) : d_(std::make_unique<Impl>())
{
    d_->kind = kind;
    d_->device = &device;
    d_->ownPainter = std::make_unique<QPainter>(&device);
    d_->painter = d_->ownPainter.get();
    d_->width = device.width();
    d_->height = device.height();
    d_->dpiX = device.logicalDpiX();
    d_->dpiY = device.logicalDpiY();
    // The activity test comes first because an inactive painter has no engine to ask.
    d_->rasterOps = kind == DeviceKind::Display && d_->painter->isActive() &&
                    d_->painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    d_->Settle();
}

PainterContext::PainterContext(QPainter& painter, DeviceKind kind, const Rect* paintRect)
    : d_(std::make_unique<Impl>())
{
    d_->kind = kind;
    d_->painter = &painter;
    d_->device = painter.device();
    // Paired with the restore in the destructor: the caller's painter gets its own settings back
    // when the context ends, so it has to live at least as long.
    painter.save();
    d_->restorePainter = true;
    if (d_->device) {
        d_->width = d_->device->width();
        d_->height = d_->device->height();
        d_->dpiX = d_->device->logicalDpiX();
        d_->dpiY = d_->device->logicalDpiY();
    }
    // This region limits the painting and is counted in what the clip methods answer, but it is
    // not part of the clip: selecting another clip, or none, does not lift it.
    if (paintRect)
        d_->paintRegion = QRegion(ToQRect(*paintRect));
    d_->rasterOps = kind == DeviceKind::Display && painter.isActive() &&
                    painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    d_->Settle();
}

PainterContext::PainterContext(int width, int height, int dpiX, int dpiY, DeviceKind kind)
    : d_(std::make_unique<Impl>())
{
    d_->kind = kind;
    d_->width = width;
    d_->height = height;
    d_->dpiX = dpiX > 0 ? dpiX : 96;
    d_->dpiY = dpiY > 0 ? dpiY : 96;
    // One pixel is enough, since the image is there to give fonts a resolution to be measured at,
    // not to be drawn on. No painter is opened, so GetImage answers null and this class's Emit
    // draws nothing.
    d_->ownImage = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    // Qt keeps an image's resolution in dots per metre: 96 dpi becomes 96 / 0.0254, rounded to
    // 3780.
    d_->ownImage->setDotsPerMeterX(int(std::lround(d_->dpiX / 0.0254)));
    d_->ownImage->setDotsPerMeterY(int(std::lround(d_->dpiY / 0.0254)));
    d_->device = d_->ownImage.get();
    d_->Settle();
}

PainterContext::PainterContext(PainterContext& target, const Size& frame, int dpiX, int dpiY, double kx,
                               double ky, double ox, double oy)
    : d_(std::make_unique<Impl>())
{
    // Makes the context a picture is replayed on. The frame and the resolution are the
    // recording's, so the recorded calls find the mapping they were made with, while device, kind
    // and drawable area are the target's. It has no painter: what it draws goes through forward.
    const Impl& t = *target.d_;
    d_->kind = t.kind;
    d_->device = t.device;
    d_->width = frame.cx;
    d_->height = frame.cy;
    d_->dpiX = dpiX > 0 ? dpiX : 96;
    d_->dpiY = dpiY > 0 ? dpiY : 96;
    d_->kx = kx;
    d_->ky = ky;
    d_->ox = ox;
    d_->oy = oy;
    d_->forward = &target;
    // Taken from the target rather than derived by Settle, which would cut the drawing at the
    // recording's frame size as if that were counted in final pixels.
    d_->area = t.area;
    d_->dashScale = t.dashScale;
}

PainterContext::~PainterContext()
{
    if (d_->restorePainter && d_->painter)
        d_->painter->restore();
    // Members are destroyed in reverse order, so ownImage goes before ownPainter. The painter has
    // to be ended here, while the image it paints on still exists.
    if (d_->ownPainter)
        d_->ownPainter->end();
}

std::unique_ptr<PainterContext> PainterContext::CreateImageContext(int width, int height, int dpiX, int dpiY)
{
    // At least 1 x 1, since a QImage without a side is null and cannot be painted on. The fill is
    // needed because a new QImage holds undefined pixels.
    auto image = std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image->fill(Qt::black);
    image->setDotsPerMeterX(int(std::lround((dpiX > 0 ? dpiX : 96) / 0.0254)));
    image->setDotsPerMeterY(int(std::lround((dpiY > 0 ? dpiY : 96) / 0.0254)));
    auto context = std::make_unique<PainterContext>(*image, DeviceKind::Display);
    // Moving the pointer does not move the image, so the painter and the device pointer set up by
    // the constructor remain valid.
    context->d_->ownImage = std::move(image);
    // The constructor read the resolution back from the rounded dots per metre; the asked values
    // replace it, and Settle follows because it depends on them.
    context->d_->dpiX = dpiX > 0 ? dpiX : 96;
    context->d_->dpiY = dpiY > 0 ? dpiY : 96;
    context->d_->Settle();
    return context;
}

QImage* PainterContext::GetImage() const
{
    // A snapshot has no painter but does have pixels. Other contexts without a painter (a
    // measuring device, a replay) answer null, as does one that paints on something other than a
    // QImage, and so they cannot serve as the source of a blit.
    if (d_->snapshot)
        return d_->ownImage.get();
    if (!d_->painter)
        return nullptr;
    return dynamic_cast<QImage*>(d_->device);
}

DeviceKind PainterContext::GetDeviceKind() const
{
    return d_->kind;
}

int PainterContext::GetDeviceCaps(int index) const
{
    const Impl& d = *d_;
    QRect full(0, 0, d.width, d.height);
    QRect paint = full;
    // On paged devices the physical sizes are those of the paper and the offsets those of its
    // printable area, in pixels. On other devices both rectangles are the device itself, which
    // makes the offsets 0.
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(d.device)) {
        const QPageLayout layout = paged->pageLayout();
        full = layout.fullRectPixels(d.dpiX);
        paint = layout.paintRectPixels(d.dpiX);
    }
    switch (index) {
    case TECHNOLOGY:
        return d.kind == DeviceKind::Display   ? DT_RASDISPLAY
               : d.kind == DeviceKind::Printer ? DT_RASPRINTER
                                               : DT_METAFILE;
    case HORZSIZE:
        // Millimetres from pixels: 960 pixels at 96 dpi are 10 inches, or 254.
        return int(std::lround(d.width * 25.4 / d.dpiX));
    case VERTSIZE:
        return int(std::lround(d.height * 25.4 / d.dpiY));
    case HORZRES:
        return d.width;
    case VERTRES:
        return d.height;
    case BITSPIXEL:
        return d.monochrome ? 1 : 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // The Windows answer for devices with more than 8 bits per pixel, which have no colour
        // table to count.
        return -1;
    case LOGPIXELSX:
        return d.dpiX;
    case LOGPIXELSY:
        return d.dpiY;
    case PHYSICALWIDTH:
        return full.width();
    case PHYSICALHEIGHT:
        return full.height();
    case PHYSICALOFFSETX:
        return paint.left() - full.left();
    case PHYSICALOFFSETY:
        return paint.top() - full.top();
    default:
        return 0;
    }
}

std::unique_ptr<DrawingContext> PainterContext::CreateCompatible(int width, int height) const
{
    return CreateImageContext(width, height, d_->dpiX, d_->dpiY);
}

std::unique_ptr<DrawingContext> PainterContext::CreateMonochrome(int width, int height) const
{
    auto context = CreateImageContext(width, height, d_->dpiX, d_->dpiY);
    // The image still has 32 bits per pixel. The flag changes how blits convert colours between
    // the two contexts and what BITSPIXEL answers.
    context->d_->monochrome = true;
    return context;
}

// --- State ---------------------------------------------------------------------------------------------

Pen PainterContext::SelectPen(const Pen& pen)
{
    // Pens, brushes and fonts are held by value and the former one is handed back, so a caller
    // restores it by selecting the answer again. The other selecting methods follow the same
    // pattern.
    return std::exchange(d_->s.pen, pen);
}
Pen PainterContext::GetPen() const
{
    return d_->s.pen;
}
Brush PainterContext::SelectBrush(const Brush& brush)
{
    return std::exchange(d_->s.brush, brush);
}
Brush PainterContext::GetBrush() const
{
    return d_->s.brush;
}
Font PainterContext::SelectFont(const Font& font)
{
    return std::exchange(d_->s.font, font);
}
Font PainterContext::GetFont() const
{
    return d_->s.font;
}
COLORREF PainterContext::SetTextColor(COLORREF color)
{
    return std::exchange(d_->s.textColor, color);
}
COLORREF PainterContext::GetTextColor() const
{
    return d_->s.textColor;
}
COLORREF PainterContext::SetBkColor(COLORREF color)
{
    return std::exchange(d_->s.bkColor, color);
}
COLORREF PainterContext::GetBkColor() const
{
    return d_->s.bkColor;
}

int PainterContext::SetBkMode(int mode)
{
    // An unknown mode changes nothing and answers 0, which is not a valid mode, so a caller can
    // tell it from a former one. SetROP2, SetPolyFillMode and SetMapMode refuse in the same way.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(d_->s.bkMode, mode);
}
int PainterContext::GetBkMode() const
{
    return d_->s.bkMode;
}
unsigned PainterContext::SetTextAlign(unsigned align)
{
    return std::exchange(d_->s.textAlign, align);
}
unsigned PainterContext::GetTextAlign() const
{
    return d_->s.textAlign;
}

int PainterContext::SetROP2(int rop)
{
    if (rop < R2_BLACK || rop > R2_WHITE)
        return 0;
    return std::exchange(d_->s.rop2, rop);
}
int PainterContext::GetROP2() const
{
    return d_->s.rop2;
}

int PainterContext::SetPolyFillMode(int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return std::exchange(d_->s.fillMode, mode);
}
int PainterContext::GetPolyFillMode() const
{
    return d_->s.fillMode;
}
Point PainterContext::SetBrushOrg(int x, int y)
{
    // Counted in device pixels, not logical units: it goes through PlaceX and PlaceY and is not
    // touched by the mapping mode.
    return std::exchange(d_->s.brushOrg, Point{x, y});
}
Point PainterContext::GetBrushOrg() const
{
    return d_->s.brushOrg;
}

int PainterContext::SaveDC()
{
    d_->saved.push_back(d_->s);
    // The answer is the new depth of the stack, which RestoreDC takes as a level: the first save
    // answers 1.
    return int(d_->saved.size());
}

bool PainterContext::RestoreDC(int savedDC)
{
    const int count = int(d_->saved.size());
    // Negative numbers count back from the latest save: with three levels saved, -1 means level 3
    // and -2 level 2. Zero, and levels that were not saved, change nothing and answer false.
    const int level = savedDC < 0 ? count + savedDC + 1 : savedDC;
    if (level < 1 || level > count)
        return false;
    d_->s = d_->saved[level - 1];
    // The restored level and those above it are dropped, so a level can be restored once.
    d_->saved.resize(level - 1);
    return true;
}

// --- Mapping -------------------------------------------------------------------------------------------

int PainterContext::SetMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    const int old = std::exchange(d_->s.mapMode, mode);
    // The extents are set before they are evened out, as FixIsotropic works on those in force. The
    // origins stay as they are in any mode.
    d_->ResetExtents();
    d_->FixIsotropic();
    return old;
}
int PainterContext::GetMapMode() const
{
    return d_->s.mapMode;
}
Point PainterContext::SetWindowOrg(int x, int y)
{
    return std::exchange(d_->s.windowOrg, Point{x, y});
}
Point PainterContext::GetWindowOrg() const
{
    return d_->s.windowOrg;
}
Point PainterContext::OffsetWindowOrg(int dx, int dy)
{
    const Point old = d_->s.windowOrg;
    d_->s.windowOrg = {old.x + dx, old.y + dy};
    return old;
}

Size PainterContext::SetWindowExt(int cx, int cy)
{
    const Size old = d_->s.windowExt;
    const int mode = d_->s.mapMode;
    // The fixed modes ignore the call, and a zero on either axis refuses both values because the
    // scale divides by them. The former extent is answered in either case. In the isotropic mode
    // the call may also shrink the viewport extent.
    if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && cx != 0 && cy != 0) {
        d_->s.windowExt = {cx, cy};
        d_->FixIsotropic();
    }
    return old;
}
Size PainterContext::GetWindowExt() const
{
    return d_->s.windowExt;
}
Point PainterContext::SetViewportOrg(int x, int y)
{
    return std::exchange(d_->s.viewportOrg, Point{x, y});
}
Point PainterContext::GetViewportOrg() const
{
    return d_->s.viewportOrg;
}
Point PainterContext::OffsetViewportOrg(int dx, int dy)
{
    const Point old = d_->s.viewportOrg;
    d_->s.viewportOrg = {old.x + dx, old.y + dy};
    return old;
}

Size PainterContext::SetViewportExt(int cx, int cy)
{
    const Size old = d_->s.viewportExt;
    const int mode = d_->s.mapMode;
    // A zero here would make the scale 0, by which ToLogical and the text measurements divide.
    // Under MM_ISOTROPIC the extent kept may be smaller than the one asked for, so GetViewportExt
    // can answer something else than was set.
    if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && cx != 0 && cy != 0) {
        d_->s.viewportExt = {cx, cy};
        d_->FixIsotropic();
    }
    return old;
}
Size PainterContext::GetViewportExt() const
{
    return d_->s.viewportExt;
}

void PainterContext::LPtoDP(Point* points, int count) const
{
    // Converts in place. Results beyond the range of int stop at its limits instead of wrapping
    // round, and on a replaying context they are pixels of the final device.
    for (int i = 0; i < count; ++i) {
        const QPoint p = d_->ToDevice(points[i].x, points[i].y);
        points[i] = {p.x(), p.y()};
    }
}

void PainterContext::DPtoLP(Point* points, int count) const
{
    for (int i = 0; i < count; ++i)
        points[i] = d_->ToLogical(points[i].x, points[i].y);
}

// --- Emitting ------------------------------------------------------------------------------------------

void PainterContext::Emit(DeviceOp&& op)
{
    // The replay's own clip is already in the target's pixels, so both clips can be intersected
    // directly. The target then runs the same test, so a picture played inside another passes
    // through both levels and gathers the clips of each.
    if (d_->forward) {
        const std::optional<QRegion>& targetClip = d_->forward->d_->s.clip;
        if (targetClip)
            op.clip = op.clip ? (*op.clip & *targetClip) : *targetClip;
        d_->forward->Emit(std::move(op));
        return;
    }
    if (!d_->painter || !d_->painter->isActive())
        return;
    // Inversions and other combinations with the destination reach raster targets only. A blit
    // that leaves the destination alone where its source has one colour is drawn without it.
    if (op.ReadsDestination() && !d_->rasterOps) {
        if (op.kind != DeviceOp::Kind::Image || !op.keepsDestination)
            return;
        // In this format a pixel of 0 is fully transparent. A black and white picture blitted with
        // SRCAND therefore prints its black and leaves the paper showing where it is white. The
        // alpha byte is masked out of the comparison.
        QImage image = op.image.convertToFormat(QImage::Format_ARGB32);
        const QRgb keep = *op.keepsDestination & 0xFFFFFF;
        for (int row = 0; row < image.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int col = 0; col < image.width(); ++col)
                if ((line[col] & 0xFFFFFF) == keep)
                    line[col] = 0;
        }
        op.image = std::move(image);
        op.mode = QPainter::CompositionMode_SourceOver;
    }
    // The repaint region is added at this point, by the context that owns the painter, and so
    // holds for forwarded operations too.
    ExecuteDeviceOp(*d_->painter, op, d_->paintRegion);
}

// --- Lines and shapes ----------------------------------------------------------------------------------

Point PainterContext::MoveTo(int x, int y)
{
    return std::exchange(d_->s.position, Point{x, y});
}
Point PainterContext::GetCurrentPosition() const
{
    return d_->s.position;
}

bool PainterContext::LineTo(int x, int y)
{
    // The position is kept in logical units, so a mapping changed between two calls applies to the
    // start point as well. Polyline itself neither reads nor moves it.
    const Point from = d_->s.position;
    const Point pts[2] = {from, {x, y}};
    d_->s.position = {x, y};
    return Polyline(pts, 2);
}

// Strokes a device path with the selected pen under the binary raster operation; a dashed pen
// starts phase device pixels into its pattern.
static void StrokeDevicePath(PainterContext::Impl& d, const QPainterPath& path,
                             const std::function<void(DeviceOp&&)>& sink, double phase = 0);

// Strokes a polyline of device points cut to the safe area. Where the cut leaves pieces, a dashed
// pen goes on in each piece as if the line had been drawn whole.
static void StrokeDevicePolyline(PainterContext::Impl& d, const std::vector<QPointF>& points, bool closed,
                                 const std::function<void(DeviceOp&&)>& sink)
{
    const QPen pen = d.MakePen(d.s.pen, d.s.pen.color);
    if (!d.PenIsStyled(pen)) {
        StrokeDevicePath(d, d.ClippedPolyline(points, closed), sink);
        return;
    }
    // A dashed line is cut at the device's edge itself (a wide pen's width beyond it), so that the
    // pattern is placed here rather than by the painter's own clipping.
    const double w = pen.widthF() > 1 ? pen.widthF() : 0;
    std::vector<std::pair<QPainterPath, double>> pieces;
    const QPainterPath path =
        d.ClippedPolyline(points, closed, &pieces, QRectF(d.area).adjusted(-w, -w, w, w));
    // Nothing was cut, or nothing is left: either way the path can go on as one, with its pattern
    // starting at 0.
    if (pieces.empty()) {
        StrokeDevicePath(d, path, sink);
        return;
    }
    for (const auto& [piece, phase] : pieces)
        StrokeDevicePath(d, piece, sink, phase);
}

bool PainterContext::Polyline(const Point* points, int count)
{
    if (!points || count < 2)
        return false;
    std::vector<QPointF> device;
    device.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        device.push_back(d_->Dev(points[i].x, points[i].y));
    // The stroke and fill helpers are free functions and reach the context's Emit through this
    // callback.
    StrokeDevicePolyline(*d_, device, false, [this](DeviceOp&& op) { Emit(std::move(op)); });
    return true;
}

// Turns a device path into one or two fill operations. Shapes pass useRop2 so that the binary
// raster operation applies; FillRect, FrameRect and PATCOPY pass false, as they paint the brush
// whatever that operation is.
static void FillDevicePath(PainterContext::Impl& d, const QPainterPath& path, const Brush& brush,
                           bool useRop2, const std::function<void(DeviceOp&&)>& sink)
{
    if (brush.IsNull() || path.isEmpty())
        return;
    COLORREF color = brush.color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // R2_NOP draws nothing. The colour may come back changed, so MakeBrush gets this copy and not
    // the brush's own colour.
    if (useRop2 && !Rop2Mode(d.s.rop2, color, mode))
        return;
    DeviceOp op = d.MakeOp(DeviceOp::Kind::Fill);
    op.path = path;
    op.mode = mode;
    op.brushOrigin = QPointF(d.PlaceX(d.s.brushOrg.x), d.PlaceY(d.s.brushOrg.y));
    // The background goes out first and the hatch lines over it. In transparent mode the gaps keep
    // what is beneath.
    if (brush.style == BS_HATCHED && d.s.bkMode == OPAQUE) {
        DeviceOp back = op;
        back.brush = QBrush(ToQColor(d.s.bkColor));
        sink(std::move(back));
    }
    op.brush = d.MakeBrush(brush, color);
    sink(std::move(op));
}

static void StrokeDevicePath(PainterContext::Impl& d, const QPainterPath& path,
                             const std::function<void(DeviceOp&&)>& sink, double phase)
{
    if (d.s.pen.IsNull())
        return;
    COLORREF color = d.s.pen.color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (!Rop2Mode(d.s.rop2, color, mode))
        return;
    DeviceOp op = d.MakeOp(DeviceOp::Kind::Stroke);
    op.path = path;
    op.mode = mode;
    // Made after Rop2Mode, which may have replaced the colour.
    op.pen = d.MakePen(d.s.pen, color);
    // Dash lengths count in pen widths (a cosmetic pen's width counts as 1).
    const double unit = op.pen.widthF() > 0 ? op.pen.widthF() : 1.0;
    // A piece that begins 100 pixels along a one-pixel line with the pattern 18, 6 starts at 100
    // mod 24 = 4, four pixels into a dash. Whole periods are taken off because they do not change
    // the picture.
    if (d.PenIsStyled(op.pen) && phase != 0) {
        qreal period = 0;
        for (qreal v : op.pen.dashPattern())
            period += v;
        phase = std::fmod(phase / unit, period);
        op.pen.setDashOffset(phase);
    }
    if (d.PenIsStyled(op.pen) && d.s.bkMode == OPAQUE) {
        // The gaps between the dashes take the background colour: the same pattern shifted by its
        // first dash, so that every pixel is drawn once (which counts under XOR and NOT).
        DeviceOp back = op;
        // For the pattern 18, 6 the shifted one is 6, 18 with an offset of 24 - 18 = 6. It thus
        // begins with its gap of 18, under the first dash, and then draws the 6 pixels that the
        // pen itself leaves free.
        QList<qreal> pattern = op.pen.dashPattern();
        const qreal first = pattern.front();
        qreal period = 0;
        for (qreal v : pattern)
            period += v;
        pattern.push_back(pattern.front());
        pattern.pop_front();
        back.pen.setDashPattern(pattern);
        back.pen.setDashOffset(period - first + phase);
        COLORREF bk = d.s.bkColor;
        QPainter::CompositionMode ignored;
        // The background colour goes through the raster operation as well, since some operations
        // replace it. The mode is ignored here because the copied operation already has it.
        Rop2Mode(d.s.rop2, bk, ignored);
        back.pen.setColor(ToQColor(bk));
        sink(std::move(back));
    }
    sink(std::move(op));
}

bool PainterContext::Polygon(const Point* points, int count)
{
    if (!points || count < 2)
        return false;
    std::vector<QPointF> device;
    device.reserve(std::size_t(count));
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) {
        device.push_back(d_->Dev(points[i].x, points[i].y));
        polygon << device.back();
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    path.setFillRule(d_->s.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    // Filled first and stroked after, so that the outline lies on top. Both start from the same
    // mapped points, and the outline is closed back to the first one.
    FillDevicePath(*d_, d_->ClippedFill(path), d_->s.brush, true, sink);
    StrokeDevicePolyline(*d_, device, true, sink);
    return true;
}

bool PainterContext::Rectangle(int left, int top, int right, int bottom)
{
    const QRect r = d_->DeviceRect(left, top, right, bottom);
    if (r.isEmpty())
        return true;
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    if (d_->s.pen.IsNull()) {
        QPainterPath fill;
        // Without a pen the area ends one pixel earlier at the right and the bottom: a rectangle
        // 10 pixels wide fills 9 columns.
        fill.addRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
        FillDevicePath(*d_, fill, d_->s.brush, true, sink);
        return true;
    }
    // PS_INSIDEFRAME matters for pens wider than a pixel. The frame is then filled as a ring, the
    // even-odd rule leaving its middle open, instead of stroked along the edges, where half the
    // pen would fall outside.
    const int penWidth = d_->MakePen(d_->s.pen, d_->s.pen.color).width();
    if (d_->s.pen.DashStyle() == PS_INSIDEFRAME && penWidth > 1) {
        // The whole pen inside the rectangle: a frame penWidth wide along its edges.
        const QRect inner = r.adjusted(penWidth, penWidth, -penWidth, -penWidth);
        QPainterPath frame;
        frame.addRect(QRectF(r));
        if (!inner.isEmpty()) {
            frame.addRect(QRectF(inner));
            QPainterPath fill;
            fill.addRect(QRectF(inner));
            FillDevicePath(*d_, fill, d_->s.brush, true, sink);
        }
        frame.setFillRule(Qt::OddEvenFill);
        // When the pen is too wide for an inside to be left, the frame alone covers the whole
        // rectangle.
        FillDevicePath(*d_, frame, Brush::Solid(d_->s.pen.color), true, sink);
        return true;
    }
    const int inset = d_->PenInset();
    // The inside keeps clear of the stroke, so that under an exclusive-or operation no pixel is
    // combined twice. A 10 x 10 rectangle with a one-pixel pen fills the 8 x 8 in the middle; one
    // that leaves no room is just outlined.
    if (r.width() > 2 * inset && r.height() > 2 * inset) {
        QPainterPath fill;
        fill.addRect(QRectF(r.adjusted(inset, inset, -inset, -inset)));
        FillDevicePath(*d_, fill, d_->s.brush, true, sink);
    }
    QPainterPath outline;
    // The corners are the last pixels inside the rectangle, since the right and bottom edges given
    // by the caller are exclusive.
    outline.moveTo(r.left(), r.top());
    outline.lineTo(r.right(), r.top());
    outline.lineTo(r.right(), r.bottom());
    outline.lineTo(r.left(), r.bottom());
    outline.closeSubpath();
    StrokeDevicePath(*d_, outline, sink);
    return true;
}

namespace {

// The pixels of the ellipse inscribed in a device rectangle (right and bottom exclusive): those
// whose centres lie inside it, as one span [first, last] per row, symmetric about the centre.
struct EllipseSpans {
    int top = 0;
    std::vector<std::pair<int, int>> rows; // empty spans have first > last
};

EllipseSpans EllipsePixels(const QRectF& box, double fromY, double toY)
{
    EllipseSpans spans;
    const double cx = (box.left() + box.right()) / 2, cy = (box.top() + box.bottom()) / 2;
    const double a = box.width() / 2, b = box.height() / 2;
    // The rows are limited to the visible band before the loop, so a hugely enlarged ellipse does
    // not cost a step for each of its rows.
    const int y0 = int(std::max(box.top(), fromY));
    const int y1 = int(std::min(box.bottom(), toY));
    spans.top = y0;
    for (int y = y0; y < y1; ++y) {
        // Rows are judged at their middle. In a 4 x 4 box row 0 has dy = -0.75 and a half width of
        // 2 * sqrt(0.4375) = 1.32, which gives the pixels 1 to 2; row 1 has a half width of 1.94
        // and gives 0 to 3.
        const double dy = (y + 0.5 - cy) / b;
        const double rest = 1 - dy * dy;
        if (rest < 0) {
            spans.rows.emplace_back(1, 0);
            continue;
        }
        // Pixel centres x + 0.5 with |x + 0.5 - cx| <= half.
        const double half = a * std::sqrt(rest) + 1e-9;
        const int first = int(std::ceil(cx - half - 0.5));
        const int last = int(std::floor(cx + half - 0.5));
        spans.rows.emplace_back(first, last);
    }
    return spans;
}

} // namespace

// Draws the ellipse as rows of pixels rather than as an antialiased or stroked curve. The inside
// is filled from the rows; a thin solid pen takes its outline from the same rows, so the two meet
// without gap or overlap. Wide and dashed pens are stroked along a real curve over the fill.
bool PainterContext::Ellipse(int left, int top, int right, int bottom)
{
    Impl& d = *d_;
    QRectF box = d.DeviceRectF(left, top, right, bottom);
    if (box.isEmpty())
        return true;
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    const QRectF safe = d.SafeArea();
    const QPen pen = d.MakePen(d.s.pen, d.s.pen.color);
    const std::uint32_t dash = d.s.pen.DashStyle();
    const bool thinSolid =
        !d.s.pen.IsNull() && pen.width() <= 1 && (dash == PS_SOLID || dash == PS_INSIDEFRAME);
    if (d.s.pen.IsNull())
        box.adjust(0, 0, -1, -1); // the filled area ends one pixel earlier, as with Rectangle
    if (box.isEmpty())
        return true;
    const EllipseSpans spans = EllipsePixels(box, safe.top(), safe.bottom());
    const int rows = int(spans.rows.size());
    auto span = [&](int i) {
        // Rows out of range answer the empty span (1, 0). It makes the covered part of a
        // neighbouring row empty, as its start is then at least 1 and its end at most 0, so the
        // top and bottom rows become outline over their whole length.
        return i >= 0 && i < rows ? spans.rows[std::size_t(i)] : std::pair<int, int>(1, 0);
    };
    // The outline of a thin solid pen: the pixels at the ends of each row and those not covered by
    // both rows beside them; the rest is the inside.
    QPainterPath inside;
    QPainterPath outline;
    for (int i = 0; i < rows; ++i) {
        const auto [first, last] = span(i);
        if (first > last)
            continue;
        const double y = spans.top + i;
        const double x0 = std::max(double(first), safe.left());
        const double x1 = std::min(double(last) + 1, safe.right());
        if (x0 >= x1)
            continue;
        if (!thinSolid) {
            inside.addRect(QRectF(x0, y, x1 - x0, 1));
            continue;
        }
        const auto above = span(i - 1), below = span(i + 1);
        // In the 4 x 4 example row 1 spans 0 to 3, with 1 to 2 above and 0 to 3 below. Covered is
        // max(1, 1, 0) = 1 to min(2, 2, 3) = 2, so pixels 1 and 2 are inside, and 0 and 3 are
        // outline.
        const int coveredFirst = std::max({first + 1, above.first, below.first});
        const int coveredLast = std::min({last - 1, above.second, below.second});
        if (coveredFirst > coveredLast) {
            outline.addRect(QRectF(x0, y, x1 - x0, 1));
            continue;
        }
        // The row may have been cut to the safe area, so the covered part is held within what is
        // left of it; the strips on both sides may come out empty and are then skipped.
        const double c0 = std::clamp(double(coveredFirst), x0, x1);
        const double c1 = std::clamp(double(coveredLast) + 1, x0, x1);
        if (c0 > x0)
            outline.addRect(QRectF(x0, y, c0 - x0, 1));
        if (c1 > c0)
            inside.addRect(QRectF(c0, y, c1 - c0, 1));
        if (x1 > c1)
            outline.addRect(QRectF(c1, y, x1 - c1, 1));
    }
    inside.setFillRule(Qt::WindingFill);
    outline.setFillRule(Qt::WindingFill);
    FillDevicePath(d, inside, d.s.brush, true, sink);
    if (d.s.pen.IsNull())
        return true;
    if (thinSolid) {
        // The outline is an area of pixels here, so it is filled with the pen's colour, under the
        // same raster operation a stroke would use.
        FillDevicePath(d, outline, Brush::Solid(d.s.pen.color), true, sink);
        return true;
    }
    // Wide or dashed pens stroke the ellipse itself: centred on it, or inside it with
    // PS_INSIDEFRAME.
    QPainterPath path;
    if (pen.width() <= 1) {
        // One less each way, because a one-pixel line runs through the pixels themselves and its
        // far side has to lie on the last one, as in Rectangle.
        path.addEllipse(QRectF(box.left(), box.top(), box.width() - 1, box.height() - 1));
    } else {
        const double inset = dash == PS_INSIDEFRAME ? pen.width() / 2.0 : 0;
        path.addEllipse(box.adjusted(inset, inset, -inset, -inset));
    }
    if (!safe.contains(path.controlPointRect())) {
        // A curve that reaches out of the safe area is flattened to points first, since the
        // cutting works on straight segments.
        std::vector<QPointF> points;
        for (const QPolygonF& polygon : path.toSubpathPolygons())
            points.insert(points.end(), polygon.begin(), polygon.end());
        path = d.ClippedPolyline(points, true);
    }
    StrokeDevicePath(d, path, sink);
    return true;
}

void PainterContext::FillRect(const Rect& rect, const Brush& brush)
{
    const QRect r = d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    if (r.isEmpty())
        return;
    QPainterPath path;
    path.addRect(QRectF(r));
    FillDevicePath(*d_, path, brush, false, [this](DeviceOp&& op) { Emit(std::move(op)); });
}

void PainterContext::FrameRect(const Rect& rect, const Brush& brush)
{
    const QRect r = d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    if (r.isEmpty())
        return;
    // The border is one logical unit thick, measured separately in each direction, and never
    // thinner than a pixel.
    const int wx = std::max(1, int(std::lround(std::abs(d_->ScaleX()))));
    const int wy = std::max(1, int(std::lround(std::abs(d_->ScaleY()))));
    QPainterPath path;
    path.addRect(QRectF(r.left(), r.top(), r.width(), wy));
    path.addRect(QRectF(r.left(), r.bottom() + 1 - wy, r.width(), wy));
    // The side strips run between the top and bottom ones, which hold the corners.
    path.addRect(QRectF(r.left(), r.top() + wy, wx, r.height() - 2 * wy));
    path.addRect(QRectF(r.right() + 1 - wx, r.top() + wy, wx, r.height() - 2 * wy));
    path.setFillRule(Qt::WindingFill);
    FillDevicePath(*d_, path, brush, false, [this](DeviceOp&& op) { Emit(std::move(op)); });
}

void PainterContext::InvertRect(const Rect& rect)
{
    const QRect r = d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    if (r.isEmpty())
        return;
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Fill);
    op.path.addRect(QRectF(r));
    op.brush = QBrush(Qt::black);
    // The brush's colour does not matter, as this mode inverts what is there. It needs a target
    // that can be read, so Emit drops it on printers.
    op.mode = QPainter::RasterOp_NotDestination;
    Emit(std::move(op));
}

void PainterContext::DrawFocusRect(const Rect& rect)
{
    const QRect r = d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    if (r.isEmpty())
        return;
    // One exclusive-or fill of the four strips with a checkerboard fixed to the device: white
    // pixels (x + y even) invert, black ones leave the destination alone.
    static const QImage tile = [] {
        QImage t(8, 8, QImage::Format_RGB32);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                t.setPixel(col, row, (row + col) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        return t;
    }();
    QPainterPath path;
    // The strips do not overlap: a pixel covered by two of them is still filled once within one
    // path. The tests leave out strips that a rectangle one or two pixels high, or one pixel wide,
    // has no room for. Drawing the same rectangle again removes it, since a second exclusive-or
    // undoes the first.
    path.addRect(QRectF(r.left(), r.top(), r.width(), 1));
    if (r.height() > 1)
        path.addRect(QRectF(r.left(), r.bottom(), r.width(), 1));
    if (r.height() > 2) {
        path.addRect(QRectF(r.left(), r.top() + 1, 1, r.height() - 2));
        if (r.width() > 1)
            path.addRect(QRectF(r.right(), r.top() + 1, 1, r.height() - 2));
    }
    path.setFillRule(Qt::WindingFill);
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Fill);
    op.path = path;
    op.brush = QBrush(tile);
    // The pattern is tied to the device's origin and not to the rectangle, so a rectangle drawn a
    // second time hits the same pixels.
    op.brushOrigin = QPointF(0, 0);
    op.mode = QPainter::RasterOp_SourceXorDestination;
    Emit(std::move(op));
}

COLORREF PainterContext::SetPixel(int x, int y, COLORREF color)
{
    // One device pixel, whatever the scale of the mapping. A point far outside draws nothing, and
    // the colour is answered as though it had been set.
    const QPointF p = d_->Dev(x, y);
    if (!d_->SafeArea().contains(p))
        return color & 0xFFFFFF;
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Fill);
    op.path.addRect(QRectF(p.x(), p.y(), 1, 1));
    op.brush = QBrush(ToQColor(color));
    Emit(std::move(op));
    return color & 0xFFFFFF;
}

bool PainterContext::PatBlt(int x, int y, int width, int height, std::uint32_t rop)
{
    // A negative width or height is allowed, as the device rectangle is put in order. An empty one
    // counts as done and answers true, before the operation code is looked at.
    const QRect r = d_->DeviceRect(x, y, x + width, y + height);
    if (r.isEmpty())
        return true;
    QPainterPath path;
    path.addRect(QRectF(r));
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Fill);
    op.path = path;
    switch (rop) {
    case PATCOPY:
        // Goes through FillDevicePath so that a hatched brush gets its background in opaque mode.
        // The other cases fill in the operation prepared above.
        FillDevicePath(*d_, path, d_->s.brush, false, sink);
        return true;
    case PATINVERT:
        if (d_->s.brush.IsNull())
            return true;
        op.brush = d_->MakeBrush(d_->s.brush, d_->s.brush.color);
        op.brushOrigin = QPointF(d_->PlaceX(d_->s.brushOrg.x), d_->PlaceY(d_->s.brushOrg.y));
        op.mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case DSTINVERT:
        op.brush = QBrush(Qt::black);
        op.mode = QPainter::RasterOp_NotDestination;
        break;
    case BLACKNESS:
        op.brush = QBrush(Qt::black);
        break;
    case WHITENESS:
        op.brush = QBrush(Qt::white);
        break;
    default:
        // Operation codes that are not in the list draw nothing and report failure.
        return false;
    }
    Emit(std::move(op));
    return true;
}

// --- Bit-blits -----------------------------------------------------------------------------------------

bool PainterContext::BitBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy,
                            std::uint32_t rop)
{
    return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

namespace {

// What a blit takes from its source: the source's pixels for the destination rectangle, cut to
// the area that can show, mirrored where source and destination run opposite ways.
struct BlitPixels {
    QImage pixels; // RGB32
    QRect target;  // device pixels of the destination
};

} // namespace

// The source pixels of a blit from (sx, sy, sWidth, sHeight) of the source to (x, y, width,
// height) here, converted between colour and monochrome as the two contexts are.
static bool TakeBlitPixels(const PainterContext::Impl& dst, const PainterContext::Impl& src,
                           const QImage& image, int x, int y, int width, int height, int sx, int sy,
                           int sWidth, int sHeight, BlitPixels& out, bool convert = true)
{
    // The far corners are added in doubles because sx + sWidth could overflow an int. Source and
    // destination are each mapped by their own context, so the two may differ in scale and
    // direction.
    const double s0x = src.DevX(sx), s0y = src.DevY(sy);
    const double s1x = src.DevX(double(sx) + sWidth), s1y = src.DevY(double(sy) + sHeight);
    const double d0x = dst.DevX(x), d0y = dst.DevY(y);
    const double d1x = dst.DevX(double(x) + width), d1y = dst.DevY(double(y) + height);
    QRectF srcRect(QPointF(std::min(s0x, s1x), std::min(s0y, s1y)),
                   QPointF(std::max(s0x, s1x), std::max(s0y, s1y)));
    const QRectF dstFull(QPointF(std::min(d0x, d1x), std::min(d0y, d1y)),
                         QPointF(std::max(d0x, d1x), std::max(d0y, d1y)));
    if (srcRect.isEmpty() || dstFull.isEmpty())
        return false;
    // What counts is whether the two run opposite ways. A negative width on both sides, or a y
    // axis that points up in both contexts, cancels out.
    const bool mirrorX = (s1x < s0x) != (d1x < d0x);
    const bool mirrorY = (s1y < s0y) != (d1y < d0y);
    // A destination beyond the safe area takes the matching part of the source.
    const QRectF dstRect = dstFull.intersected(dst.SafeArea());
    if (dstRect.isEmpty())
        return false;
    if (dstRect != dstFull) {
        // The part cut off is carried over in the source's scale: a source 100 pixels wide drawn
        // 200 wide has a factor of 0.5, so 50 pixels cut on the left take 25 from the source. In a
        // mirrored blit they come off its right side, hence the swaps.
        const double fx = srcRect.width() / dstFull.width(), fy = srcRect.height() / dstFull.height();
        double left = (dstRect.left() - dstFull.left()) * fx,
               right = (dstFull.right() - dstRect.right()) * fx;
        double top = (dstRect.top() - dstFull.top()) * fy,
               bottom = (dstFull.bottom() - dstRect.bottom()) * fy;
        if (mirrorX)
            std::swap(left, right);
        if (mirrorY)
            std::swap(top, bottom);
        srcRect.adjust(std::round(left), std::round(top), -std::round(right), -std::round(bottom));
        if (srcRect.isEmpty())
            return false;
    }
    // The whole source is shared, not copied: it is copied only when one side is written to.
    const QRect part = srcRect.toRect();
    // The pixels stay at the source's size; scaling is left to drawing the image into the target
    // rectangle. RGB32 lets the loops below treat a pixel as one 32-bit value.
    QImage pixels = (part == image.rect() ? image : image.copy(part)).convertToFormat(QImage::Format_RGB32);
    if (mirrorX || mirrorY)
        pixels = pixels.mirrored(mirrorX, mirrorY);
    if (convert && dst.monochrome && !src.monochrome) {
        // Colour to monochrome: the source's background colour becomes 1 (white), all else 0.
        const QRgb background = ToQColor(src.s.bkColor).rgb() & 0xFFFFFF;
        for (int row = 0; row < pixels.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(row));
            for (int col = 0; col < pixels.width(); ++col)
                line[col] = (line[col] & 0xFFFFFF) == background ? 0xFFFFFFFF : 0xFF000000;
        }
    } else if (convert && !dst.monochrome && src.monochrome) {
        // Monochrome to colour: 0 takes the destination's text colour, 1 its background colour.
        const QRgb fore = ToQColor(dst.s.textColor).rgb();
        const QRgb back = ToQColor(dst.s.bkColor).rgb();
        for (int row = 0; row < pixels.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(row));
            for (int col = 0; col < pixels.width(); ++col)
                line[col] = (line[col] & 0xFFFFFF) != 0 ? back : fore;
        }
    }
    out.pixels = std::move(pixels);
    out.target = PainterContext::Impl::ToPixels(dstRect);
    return true;
}

bool PainterContext::StretchBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                                int sy, int sWidth, int sHeight, std::uint32_t rop)
{
    // These operations use no source, so they are sorted out before the source is examined and
    // work with one that has no pixels.
    if (rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == PATINVERT)
        return PatBlt(x, y, width, height, rop);
    QPainter::CompositionMode mode;
    bool invertSource = false;
    if (!BlitMode(rop, mode, invertSource))
        return false;
    const auto* src = dynamic_cast<const PainterContext*>(&source);
    // A source of another class, or one without an image, cannot be read and the blit fails.
    const QImage* srcImage = src ? src->GetImage() : nullptr;
    if (!srcImage)
        return false;
    BlitPixels taken;
    // Nothing that could show is not a failure.
    if (!TakeBlitPixels(*d_, *src->d_, *srcImage, x, y, width, height, sx, sy, sWidth, sHeight, taken))
        return true;
    // Inverted after the colour conversion, so for a monochrome source it is the resulting text
    // and background colours that are inverted.
    if (invertSource)
        taken.pixels.invertPixels();
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Image);
    op.image = std::move(taken.pixels);
    op.target = QRectF(taken.target);
    op.mode = mode;
    // Where the destination cannot be read (printers), the source is drawn except where it holds
    // the colour that leaves the destination as it is: white for AND, black for OR and XOR.
    if (rop == SRCAND)
        op.keepsDestination = qRgb(255, 255, 255);
    else if (rop == SRCPAINT || rop == SRCINVERT)
        op.keepsDestination = qRgb(0, 0, 0);
    Emit(std::move(op));
    return true;
}

namespace {

// The scratch image a masked blit composes into, kept between calls so that a blit repeated while
// dragging allocates nothing (it is free again once the operation has been drawn).
QImage& CompositionBuffer(int width, int height)
{
    // One buffer per thread, replaced when the size changes. Its old contents are not cleared, so
    // whoever takes it has to write all of its pixels.
    thread_local QImage buffer;
    if (buffer.width() != width || buffer.height() != height)
        buffer = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    return buffer;
}

// The pixel rows of an image from (x, y) on, width wide; pixels outside the image read as black
// (as QImage::copy gives them).
struct RowReader {
    const QImage& image;
    std::vector<QRgb> outside;
    RowReader(const QImage& img, int width) : image(img), outside(std::size_t(std::max(width, 0)), 0xFF000000)
    {
    }
    const QRgb* Row(int x, int y, int width)
    {
        // A row that lies wholly within the image is read in place, without copying.
        if (y >= 0 && y < image.height() && x >= 0 && x + width <= image.width())
            return reinterpret_cast<const QRgb*>(image.constScanLine(y)) + x;
        std::fill(outside.begin(), outside.end(), 0xFF000000);
        if (y >= 0 && y < image.height()) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int col = 0; col < width; ++col)
                if (x + col >= 0 && x + col < image.width())
                    outside[std::size_t(col)] = line[x + col];
        }
        // The pointer is good until the next call on the same reader, which overwrites the buffer.
        // The masked blit therefore uses one reader for the source and another for the mask.
        return outside.data();
    }
};

// One row of a masked composition: the source, opaque, where the mask is not black; transparent
// elsewhere.
void ComposeRow(const QRgb* __restrict source, const QRgb* __restrict mask, QRgb* __restrict to, int width)
{
    // Both loops compute the same: the first takes four pixels at a time where SSE2 is available,
    // the second does the rest, or all of them without it.
    int col = 0;
#ifdef __SSE2__
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    for (; col + 4 <= width; col += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + col));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + col));
        // The mask's alpha byte is removed before the comparison, or opaque black, 0xFF000000,
        // would count as set.
        const __m128i unset = _mm_cmpeq_epi32(_mm_and_si128(m, colour), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + col),
                         _mm_andnot_si128(unset, _mm_or_si128(s, opaque)));
    }
#endif
    // The comparison gives 1 or 0, and subtracting it from 0 gives all ones or all zeros: a set
    // pixel keeps the source with full alpha, an unset one becomes 0. Both are valid in a
    // premultiplied format without any multiplication.
    for (; col < width; ++col)
        to[col] = (source[col] | 0xFF000000u) & (0u - QRgb((mask[col] & 0xFFFFFFu) != 0));
}

} // namespace

bool PainterContext::MaskBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                             int sy, const DrawingContext& mask, int mx, int my, std::uint32_t rop)
{
    // The one operation supported: copy where the mask is set and leave the destination elsewhere.
    if (rop != MASKBLT_SRCCOPY_WHERE_SET)
        return false;
    const auto* src = dynamic_cast<const PainterContext*>(&source);
    const QImage* srcImage = src ? src->GetImage() : nullptr;
    const auto* maskContext = dynamic_cast<const PainterContext*>(&mask);
    const QImage* maskImage = maskContext ? maskContext->GetImage() : nullptr;
    if (!srcImage || !maskImage)
        return false;
    // The source where the mask is set and nothing elsewhere, composed in one pass into an image
    // with alpha and drawn over the destination.
    const bool plain = srcImage->format() == QImage::Format_RGB32 &&
                       maskImage->format() == QImage::Format_RGB32 && d_->monochrome == src->d_->monochrome;
    const QRectF dst = d_->DeviceRectF(x, y, double(x) + width, double(y) + height);
    const QRectF srcRect = src->d_->DeviceRectF(sx, sy, double(sx) + width, double(sy) + height);
    const QRectF maskRect = maskContext->d_->DeviceRectF(mx, my, double(mx) + width, double(my) + height);
    const bool sameSize = dst.size() == srcRect.size() && dst.size() == maskRect.size();
    // Opposite signs would call for mirroring, which the direct way does not do.
    const bool sameWay = (d_->ScaleX() > 0) == (src->d_->ScaleX() > 0) &&
                         (d_->ScaleY() > 0) == (src->d_->ScaleY() > 0) &&
                         (d_->ScaleX() > 0) == (maskContext->d_->ScaleX() > 0) &&
                         (d_->ScaleY() > 0) == (maskContext->d_->ScaleY() > 0);
    // Scaled, mirrored, converted or partly far-off blits fall through to the general way below,
    // which gives the same composition at the cost of intermediate images.
    if (plain && sameSize && sameWay && d_->SafeArea().contains(dst) && !dst.isEmpty()) {
        const int w = int(dst.width()), h = int(dst.height());
        QImage& composed = CompositionBuffer(w, h);
        RowReader from(*srcImage, w), set(*maskImage, w);
        const int x0 = int(srcRect.left()), y0 = int(srcRect.top());
        const int m0 = int(maskRect.left()), n0 = int(maskRect.top());
        // Taking the bits detaches the buffer when an earlier operation still holds the image, so
        // that operation keeps its pixels and this one gets fresh memory. The pointer is fetched
        // once, ahead of the loop, to make that check once.
        uchar* bits = composed.bits();
        const qsizetype stride = composed.bytesPerLine();
        for (int row = 0; row < h; ++row)
            ComposeRow(from.Row(x0, y0 + row, w), set.Row(m0, n0 + row, w),
                       reinterpret_cast<QRgb*>(bits + row * stride), w);
        DeviceOp op = d_->MakeOp(DeviceOp::Kind::Image);
        op.image = composed;
        op.target = dst;
        Emit(std::move(op));
        return true;
    }
    BlitPixels taken;
    if (!TakeBlitPixels(*d_, *src->d_, *srcImage, x, y, width, height, sx, sy, width, height, taken))
        return true;
    BlitPixels maskTaken;
    // The mask is taken without conversion: its pixels decide between set and unset, and the text
    // and background colours must not get into them.
    if (!TakeBlitPixels(*d_, *maskContext->d_, *maskImage, x, y, width, height, mx, my, width, height,
                        maskTaken, false))
        return true;
    // Source and mask may differ in size when their contexts scale differently; the smaller
    // measure keeps the row loop inside both.
    const int w = std::min(taken.pixels.width(), maskTaken.pixels.width());
    const int h = std::min(taken.pixels.height(), maskTaken.pixels.height());
    QImage composed(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < h; ++row) {
        const auto* s = reinterpret_cast<const QRgb*>(taken.pixels.constScanLine(row));
        const auto* m = reinterpret_cast<const QRgb*>(maskTaken.pixels.constScanLine(row));
        auto* to = reinterpret_cast<QRgb*>(composed.scanLine(row));
        ComposeRow(s, m, to, w);
    }
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Image);
    op.image = std::move(composed);
    op.target = QRectF(taken.target.topLeft(), QSizeF(w, h));
    Emit(std::move(op));
    return true;
}

std::unique_ptr<PainterContext> PainterContext::CreateImageSource(const QImage& image)
{
    // The context is sized like the image and uses the initial mapping, so source coordinates are
    // simply the image's pixels. Being marked as a snapshot it answers its image to blits, though
    // it has no painter.
    std::unique_ptr<PainterContext> context(
        new PainterContext(image.width(), image.height(), 96, 96, DeviceKind::Display));
    *context->d_->ownImage = image;
    context->d_->snapshot = true;
    return context;
}

std::shared_ptr<const DrawingContext> PainterContext::Snapshot(const DrawingContext& source)
{
    const auto* src = dynamic_cast<const PainterContext*>(&source);
    const QImage* image = src ? src->GetImage() : nullptr;
    // A source without pixels has nothing to keep.
    if (!image)
        return nullptr;
    auto copy = std::shared_ptr<PainterContext>(new PainterContext(
        image->width(), image->height(), src->d_->dpiX, src->d_->dpiY, DeviceKind::Display));
    *copy->d_->ownImage = *image; // shared until either side changes
    copy->d_->snapshot = true;
    copy->d_->monochrome = src->d_->monochrome;
    // The state goes along because a later blit still needs the source's mapping, and its
    // background colour when it converts to monochrome.
    copy->d_->s = src->d_->s;
    return copy;
}

// --- Text ----------------------------------------------------------------------------------------------

namespace {

QString FromUtf8(std::string_view text)
{
    // A string_view need not end in a zero, so the length is passed along.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

namespace {

// The selected font as it is drawn: the Qt font, its cell in device pixels, the tab handling and
// the angle of the baseline.
struct TextSetup {
    QFont font;
    QFontMetrics fm;
    int ascent = 0;
    int descent = 0;
    int aveCharWidth = 0; // device pixels
    int tabStop = 0;      // device pixels between tab stops; 0 draws a tab as the font's glyph
    double angle = 0;     // degrees, counter-clockwise on the device
    QChar tabGlyph;       // the character drawn for a tab when tabs are glyphs

    // Advances measured in this setup, shared by its copies: a table draws the same few texts over
    // and over, and each measurement shapes the text anew.
    std::shared_ptr<std::unordered_map<QString, int>> widths =
        std::make_shared<std::unordered_map<QString, int>>();

    TextSetup(const QFont& f, const QPaintDevice* device) : font(f), fm(f, const_cast<QPaintDevice*>(device))
    {
    }

    int Height() const { return ascent + descent; }
    // The text as drawn on one piece (no tab stops): tabs become the font's glyph for them.
    QString Glyphs(QString text) const
    {
        text.replace(QLatin1Char('\t'), tabGlyph);
        return text;
    }
    // The advance of a line, tabs at the tab stops when there are any.
    int Width(const QString& text) const
    {
        // The widths stay right as long as the font, the tab stop and the tab glyph do, so those
        // have to be filled in before the first measurement; BuildTextSetup does so.
        if (auto it = widths->find(text); it != widths->end())
            return it->second;
        const int width = MeasureWidth(text);
        // Emptied as a whole at the limit, which bounds the memory and costs no more than
        // measuring the texts in use again.
        if (widths->size() >= 8192)
            widths->clear();
        widths->emplace(text, width);
        return width;
    }
    int MeasureWidth(const QString& text) const
    {
        if (tabStop <= 0 || !text.contains(QLatin1Char('\t')))
            return fm.horizontalAdvance(Glyphs(text));
        int x = 0;
        const QStringList pieces = text.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // A tab moves on to the next stop, and from a stop to the one after it: with stops
            // every 40 pixels, 15 goes to 40 and 40 to 80. EmitTextLine places its pieces by the
            // same rule, and the two have to stay alike or the background would not match the
            // text.
            if (i > 0)
                x = (x / tabStop + 1) * tabStop;
            x += fm.horizontalAdvance(pieces[i]);
        }
        return x;
    }
};

// The classic average character width: the advances of the lower-case letters a to z and the
// space, weighted by how often they occur in text (the weights sum to 1000).
double WeightedAverageWidth(const QFont& font)
{
    struct Key {
        QString family;
        int pixelSize;
        int weight;
        bool italic;
        int stretch;
        bool operator<(const Key& o) const
        {
            return std::tie(family, pixelSize, weight, italic, stretch) <
                   std::tie(o.family, o.pixelSize, o.weight, o.italic, o.stretch);
        }
    };
    static std::map<Key, double> cache;
    // Holds what changes the advances. DeviceFont asks before it sets the stretch and
    // BuildTextSetup after it, which is why the stretch is part of the key.
    const Key key{font.family(), font.pixelSize(), int(font.weight()), font.italic(), font.stretch()};
    const auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    // The letters' weights add up to 834 and the 166 of the space below makes the 1000 that the
    // sum is divided by.
    static const int weights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6, 35, 20,
                                    56, 56, 17, 4,  49,  56, 71, 31, 10, 18, 3, 18, 2};
    const QFontMetricsF fm(font);
    double sum = 166 * fm.horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < 26; ++i)
        sum += weights[i] * fm.horizontalAdvance(QLatin1Char(char('a' + i)));
    const double average = sum / 1000;
    cache.emplace(key, average);
    return average;
}

// The character a tab is drawn as: the space when the font gives both the same glyph, else the
// replacement character.
QChar TabGlyph(const QFont& font)
{
    static std::map<QString, QChar> cache;
    const auto it = cache.find(font.family());
    if (it != cache.end())
        return it->second;
    // Glyph numbers are compared and not widths, as a font without a glyph for the tab would show
    // a box in its place. The answer is kept per family.
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> tab = raw.glyphIndexesForString(QStringLiteral("\t"));
    const QList<quint32> space = raw.glyphIndexesForString(QStringLiteral(" "));
    const QChar glyph = (!tab.isEmpty() && tab == space) ? QLatin1Char(' ') : QChar(0xFFFD);
    cache.emplace(font.family(), glyph);
    return glyph;
}

TextSetup BuildTextSetup(const PainterContext::Impl& d, bool expandTabs);

// The last few text setups built, each kept while its font, scale and device resolution are in use:
// building the Qt font and its metrics for every text call is what makes text slow, and a setup's
// measured widths are lost with it (a grid draws its headers and its cells in different fonts, page
// after page).
struct TextSetupKey {
    // Whatever BuildTextSetup and DeviceFont read from the context must have its counterpart here,
    // or a setup made for other settings would be handed out. Colours, alignment and clip are left
    // out because the setup does not depend on them.
    Font font;
    double scaleX = 0;
    double scaleY = 0;
    const QPaintDevice* device = nullptr;
    // Compared besides the pointer, since a later device may come to lie at the same address with
    // another resolution.
    int dpiX = 0, dpiY = 0;
    bool expandTabs = false;
    bool operator==(const TextSetupKey& o) const
    {
        return font.height == o.font.height && font.width == o.font.width && font.weight == o.font.weight &&
               font.italic == o.font.italic && font.underline == o.font.underline &&
               font.strikeOut == o.font.strikeOut && font.escapement == o.font.escapement &&
               font.orientation == o.font.orientation && font.faceName == o.font.faceName &&
               scaleX == o.scaleX && scaleY == o.scaleY && device == o.device && dpiX == o.dpiX &&
               dpiY == o.dpiY && expandTabs == o.expandTabs;
    }
};

TextSetup MakeTextSetup(const PainterContext::Impl& d, bool expandTabs = false)
{
    // Most recently used first.
    static thread_local std::vector<std::pair<TextSetupKey, TextSetup>> recent;
    constexpr std::size_t kKept = 8;
    TextSetupKey key{d.s.font,
                     d.ScaleX(),
                     d.ScaleY(),
                     d.device,
                     d.device ? d.device->logicalDpiX() : 0,
                     d.device ? d.device->logicalDpiY() : 0,
                     expandTabs};
    for (std::size_t i = 0; i < recent.size(); ++i)
        if (recent[i].first == key) {
            // Moves the match to the front and shifts those before it back by one, leaving the
            // rest in order. The setup least recently used is thus at the end, where it is dropped
            // when a ninth is needed.
            if (i > 0)
                std::rotate(recent.begin(), recent.begin() + std::ptrdiff_t(i),
                            recent.begin() + std::ptrdiff_t(i) + 1);
            return recent.front().second;
        }
    TextSetup t = BuildTextSetup(d, expandTabs);
    if (recent.size() >= kKept)
        recent.pop_back();
    // The list keeps a copy that shares its table of widths with the one returned, so what the
    // caller measures is there for the next call too.
    recent.emplace(recent.begin(), std::move(key), t);
    return t;
}

TextSetup BuildTextSetup(const PainterContext::Impl& d, bool expandTabs)
{
    TextSetup t(d.DeviceFont(), d.device);
    if (d.s.font.height > 0) {
        // A cell height: exactly that many pixels, shared between ascent and descent as the
        // font's own proportions say.
        const int cell = std::max(1, int(std::lround(d.s.font.height * std::abs(d.ScaleY()))));
        const QFontMetricsF exact(t.font);
        const double total = exact.ascent() + exact.descent();
        t.ascent = total > 0 ? int(std::lround(cell * exact.ascent() / total)) : cell;
        t.descent = cell - t.ascent;
    } else {
        t.ascent = t.fm.ascent();
        t.descent = t.fm.descent();
    }
    t.aveCharWidth = int(std::lround(WeightedAverageWidth(t.font)));
    // A stop every eight average characters, as DrawText has by default. Without expansion the
    // stop stays 0 and a tab is drawn as a glyph.
    if (expandTabs)
        t.tabStop = std::max(1, 8 * t.aveCharWidth);
    // The escapement is given in tenths of a degree: 900 stands for text running straight up.
    t.angle = d.s.font.escapement / 10.0;
    t.tabGlyph = TabGlyph(t.font);
    return t;
}

} // namespace

Size PainterContext::GetTextExtent(std::string_view text) const
{
    const TextSetup t = MakeTextSetup(*d_);
    const int w = t.Width(FromUtf8(text));
    const int h = t.Height();
    // Measured in device pixels and converted back, so the extent agrees with what is drawn at
    // this scale. Absolute scales keep it positive when y points up.
    return Size{int(std::lround(w / std::abs(d_->ScaleX()))), int(std::lround(h / std::abs(d_->ScaleY())))};
}

TextMetrics PainterContext::GetTextMetrics() const
{
    const TextSetup t = MakeTextSetup(*d_);
    const double sx = std::abs(d_->ScaleX());
    const double sy = std::abs(d_->ScaleY());
    auto ly = [sy](double v) { return int(std::lround(v / sy)); };
    auto lx = [sx](double v) { return int(std::lround(v / sx)); };
    TextMetrics tm;
    tm.ascent = ly(t.ascent);
    // For a font asked for by cell height that height is reported as it was given, free of
    // rounding through pixels. The descent is then the remainder, so that ascent and descent add
    // up to the height.
    tm.height = d_->s.font.height > 0 ? d_->s.font.height : ly(t.ascent + t.descent);
    tm.descent = tm.height - tm.ascent;
    tm.internalLeading = std::max(0, ly(t.ascent + t.descent - t.font.pixelSize()));
    tm.externalLeading = ly(std::max(0, t.fm.leading()));
    tm.aveCharWidth = lx(WeightedAverageWidth(t.font));
    tm.maxCharWidth = lx(t.fm.maxWidth());
    tm.weight = d_->s.font.weight == FW_DONTCARE ? FW_NORMAL : d_->s.font.weight;
    tm.italic = d_->s.font.italic;
    // Windows defines this flag the other way round from its name: the bit set means a font of
    // variable pitch.
    if (!QFontInfo(t.font).fixedPitch())
        tm.pitchAndFamily |= TMPF_FIXED_PITCH;
    return tm;
}

namespace {

// Emits one line of text, with the background cell filled in opaque mode. The line starts dx
// along the baseline from the reference point (device pixels) and its baseline lies baseline
// below it, both measured in the text's own direction (turned by the font's escapement).
void EmitTextLine(PainterContext::Impl& d, const std::function<void(DeviceOp&&)>& sink, const TextSetup& t,
                  const QString& text, QPointF reference, double dx, double baseline,
                  const std::optional<QRegion>& clip)
{
    const int width = t.Width(text);
    QTransform turn;
    if (t.angle != 0) {
        // The origin is moved to the reference point and turned there, after which the line is
        // laid out from (0, 0) as though it were level. Escapement counts counter-clockwise, while
        // a positive rotation in Qt goes clockwise because its y axis points down, hence the minus
        // sign.
        turn.translate(reference.x(), reference.y());
        turn.rotate(-t.angle);
        reference = QPointF(0, 0);
    }
    const QRectF cell(reference.x() + dx, reference.y() + baseline - t.ascent, width, t.Height());
    // Nothing of a line far outside the device can show; the painter is not given its coordinates.
    if (!turn.mapRect(cell).intersects(d.SafeArea()))
        return;
    if (d.s.bkMode == OPAQUE && width > 0) {
        DeviceOp back = d.MakeOp(DeviceOp::Kind::Fill);
        back.clip = clip;
        back.path.addRect(cell);
        back.brush = QBrush(ToQColor(d.s.bkColor));
        back.transform = turn;
        sink(std::move(back));
    }
    if (text.isEmpty())
        return;
    // One piece per tab stop when tabs are expanded.
    const QStringList pieces = t.tabStop > 0 ? text.split(QLatin1Char('\t')) : QStringList{t.Glyphs(text)};
    int x = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Starts the piece at the next stop, by the rule MeasureWidth uses.
        if (i > 0)
            x = (x / t.tabStop + 1) * t.tabStop;
        if (!pieces[i].isEmpty()) {
            DeviceOp op = d.MakeOp(DeviceOp::Kind::Text);
            op.clip = clip;
            op.font = t.font;
            op.text = pieces[i];
            op.position = QPointF(reference.x() + dx + x, reference.y() + baseline);
            op.color = ToQColor(d.s.textColor);
            op.transform = turn;
            sink(std::move(op));
        }
        // Only a further piece needs the advance (a piece holds no tab: its width is its advance).
        if (i + 1 < pieces.size())
            x += t.Width(pieces[i]);
    }
}

} // namespace

bool PainterContext::TextOut(int x, int y, std::string_view text)
{
    return ExtTextOut(x, y, 0, nullptr, text);
}

bool PainterContext::ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text)
{
    Impl& d = *d_;
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    std::optional<QRegion> clip = d.s.clip;
    if (rect) {
        const QRect r = d.DeviceRect(rect->left, rect->top, rect->right, rect->bottom);
        // The rectangle is filled whether or not there is text, so a call with an empty text can
        // serve to paint a plain area.
        if ((options & ETO_OPAQUE) && !r.isEmpty()) {
            DeviceOp fill = d.MakeOp(DeviceOp::Kind::Fill);
            fill.path.addRect(QRectF(r));
            fill.brush = QBrush(ToQColor(d.s.bkColor));
            sink(std::move(fill));
        }
        if (options & ETO_CLIPPED)
            clip = clip ? (*clip & QRegion(r)) : QRegion(r);
    }
    if (text.empty())
        return true;
    const TextSetup t = MakeTextSetup(d);
    const QString s = FromUtf8(text);
    const int width = t.Width(s);
    const bool updateCP = (d.s.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the coordinates passed in are ignored and the text starts at the current
    // position.
    const Point ref = updateCP ? d.s.position : Point{x, y};
    const QPointF p = d.Dev(ref.x, ref.y);
    int dx = 0;
    switch (d.s.textAlign & TA_HORIZONTAL_MASK) {
    case TA_CENTER:
        dx = -(width / 2);
        break;
    case TA_RIGHT:
        dx = -width;
        break;
    default:
        break;
    }
    // The distance from the reference point down to the baseline: the ascent when the point is the
    // top of the cell, minus the descent when it is the bottom, and 0 when it lies on the
    // baseline.
    int baseline = 0;
    switch (d.s.textAlign & TA_VERTICAL_MASK) {
    case TA_BASELINE:
        break;
    case TA_BOTTOM:
        baseline = -t.descent;
        break;
    default:
        baseline = t.ascent;
        break;
    }
    EmitTextLine(d, sink, t, s, p, dx, baseline, clip);
    if (updateCP) {
        // The current position moves along the baseline by the text's advance.
        const unsigned h = d.s.textAlign & TA_HORIZONTAL_MASK;
        // Text aligned left moves the position forward, text aligned right moves it back to its
        // start, and centred text leaves it alone.
        const double sign = h == TA_LEFT ? 1 : h == TA_RIGHT ? -1 : 0;
        const double radians = t.angle * M_PI / 180;
        d.s.position.x += int(std::lround(sign * width * std::cos(radians) / std::abs(d.ScaleX())));
        // Divided by the signed scale, since the sign says which way y runs. With 50 pixels of
        // text at 90 degrees in MM_TEXT, y falls by 50, which is upwards there; in a mode where y
        // points up it grows.
        d.s.position.y += int(std::lround(-sign * width * std::sin(radians) / d.ScaleY()));
    }
    return true;
}

namespace {

struct TextLine {
    QString text;
    int underline = -1; // index of the character marked by '&', or -1
};

// Removes the '&' markers ("&&" stands for "&") and notes the first marked character.
TextLine StripPrefixes(const QString& in)
{
    TextLine line;
    for (int i = 0; i < in.size(); ++i) {
        // "Save &As" becomes "Save As" with index 5, counted in the resulting text. In "A && B"
        // the second sign is kept and nothing is marked. A single '&' at the very end is dropped.
        if (in[i] == QLatin1Char('&') && i + 1 < in.size()) {
            ++i;
            if (in[i] != QLatin1Char('&') && line.underline < 0)
                line.underline = int(line.text.size());
        } else if (in[i] == QLatin1Char('&')) {
            continue;
        }
        line.text += in[i];
    }
    return line;
}

// Breaks a paragraph into lines no wider than width at spaces; a word wider than the width stays
// whole on its own line.
std::vector<QString> BreakWords(const QString& para, double width, const TextSetup& t)
{
    std::vector<QString> lines;
    const int n = int(para.size());
    int i = 0;
    // An empty paragraph still takes up a line, which keeps blank lines in the text.
    if (n == 0) {
        lines.emplace_back();
        return lines;
    }
    while (i < n) {
        const int start = i;
        int end = i;
        int j = i;
        while (j < n) {
            int k = j;
            while (k < n && para[k] == QLatin1Char(' '))
                ++k;
            while (k < n && para[k] != QLatin1Char(' '))
                ++k;
            // Measured from the line's start and not word by word, so that the spaces count; those
            // at the end do not, as they are not drawn.
            const QString candidate = para.mid(start, k - start);
            int trimmed = int(candidate.size());
            while (trimmed > 0 && candidate[trimmed - 1] == QLatin1Char(' '))
                --trimmed;
            const int measured = t.Width(candidate.left(trimmed));
            // The first word is accepted whatever its width, so each line takes at least one and
            // the outer loop comes to an end. With characters one pixel wide and a width of 10,
            // "one two three" gives "one two" (7), because the whole text would need 13, and then
            // "three".
            if (end == start || measured <= width) {
                end = k;
                j = k;
                if (measured > width)
                    break;
            } else {
                break;
            }
        }
        QString line = para.mid(start, end - start);
        while (!line.isEmpty() && line.back() == QLatin1Char(' '))
            line.chop(1);
        lines.push_back(line);
        i = end;
        // The spaces at a break belong to neither line; those at the start of a paragraph are
        // kept.
        while (i < n && para[i] == QLatin1Char(' '))
            ++i;
    }
    return lines;
}

} // namespace

int PainterContext::DrawText(std::string_view text, Rect& rect, unsigned format)
{
    Impl& d = *d_;
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    // Tabs are expanded just with DT_EXPANDTABS. The setups with and without it are cached apart,
    // because their widths differ.
    const TextSetup t = MakeTextSetup(d, (format & DT_EXPANDTABS) != 0);
    // The layout runs in doubles over the whole rectangle, however far it reaches; the clipping
    // uses the part of it that can show.
    const QRectF box = d.DeviceRectF(rect.left, rect.top, rect.right, rect.bottom);
    const double boxWidth = box.width();
    const int lineHeight = t.Height() + ((format & DT_EXTERNALLEADING) ? t.fm.leading() : 0);
    const bool single = (format & DT_SINGLELINE) != 0;

    // Paragraphs, then lines.
    QString all = FromUtf8(text);
    std::vector<QString> paragraphs;
    // On a single line the line breaks are not looked for and stay in the text.
    if (single) {
        paragraphs.push_back(all);
    } else {
        // The pair goes first, or "\r\n" would turn into two line breaks.
        all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& p : all.split(QLatin1Char('\n')))
            paragraphs.push_back(p);
    }
    std::vector<TextLine> lines;
    for (const QString& para : paragraphs) {
        const TextLine stripped = (format & DT_NOPREFIX) ? TextLine{para, -1} : StripPrefixes(para);
        if ((format & DT_WORDBREAK) && !single) {
            int consumed = 0;
            for (const QString& piece : BreakWords(stripped.text, boxWidth, t)) {
                TextLine line{piece, -1};
                // Finds the piece again in the paragraph to carry the underline over. The search
                // starts after the previous piece, so that a word occurring twice is matched to
                // its own place; the index is then made relative to the piece.
                const int at = int(stripped.text.indexOf(piece, consumed));
                if (stripped.underline >= 0 && at >= 0 && stripped.underline >= at &&
                    stripped.underline < at + piece.size())
                    line.underline = stripped.underline - at;
                if (at >= 0)
                    consumed = at + int(piece.size());
                lines.push_back(line);
            }
        } else {
            lines.push_back(stripped);
        }
    }

    const double sx = std::abs(d.ScaleX());
    const double sy = std::abs(d.ScaleY());
    const int totalHeight = int(lines.size()) * lineHeight;
    // Measures without drawing. The left and top stay, the right and bottom are set from the
    // widest line and the total height. With DT_WORDBREAK the lines were broken at the width the
    // rectangle came in with, so that has to be set beforehand.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine& line : lines)
            widest = std::max(widest, t.Width(line.text));
        rect.right = Impl::Saturate(double(rect.left) + std::lround(widest / sx));
        rect.bottom = Impl::Saturate(double(rect.top) + std::lround(totalHeight / sy));
        return int(std::lround(totalHeight / sy));
    }

    double y = box.top();
    if (single && (format & DT_VCENTER))
        y = box.top() + std::trunc((box.height() - lineHeight) / 2);
    else if (single && (format & DT_BOTTOM))
        y = box.bottom() - lineHeight;
    std::optional<QRegion> clip = d.s.clip;
    // DT_NOCLIP lifts the limit of the rectangle; the clip selected in the context applies in any
    // case.
    if (!(format & DT_NOCLIP)) {
        const QRegion visible(Impl::ToPixels(box.intersected(d.SafeArea())));
        clip = clip ? (*clip & visible) : visible;
    }

    for (TextLine& line : lines) {
        if ((format & DT_END_ELLIPSIS) && t.Width(line.text) > boxWidth) {
            const QString dots = QStringLiteral("...");
            // Takes characters off the end until the rest fits together with the dots. At 0 the
            // dots stand alone, even if they are wider than the box.
            int keep = int(line.text.size()) - 1;
            while (keep > 0 && t.Width(line.text.left(keep) + dots) > boxWidth)
                --keep;
            line.text = line.text.left(keep) + dots;
            // The marked character has been cut away, so there is nothing left to underline.
            if (line.underline >= keep)
                line.underline = -1;
        }
        const int width = t.Width(line.text);
        double x = box.left();
        if (format & DT_CENTER)
            x = box.left() + std::trunc((boxWidth - width) / 2);
        else if (format & DT_RIGHT)
            x = box.left() + boxWidth - width;
        EmitTextLine(d, sink, t, line.text, QPointF(x, y), 0, t.ascent, clip);
        const double baseline = y + t.ascent;
        if (line.underline >= 0 && d.SafeArea().contains(QPointF(x, baseline))) {
            DeviceOp under = d.MakeOp(DeviceOp::Kind::Fill);
            under.clip = clip;
            // The bar is placed by measuring the text in front of the marked character. It lies
            // one pixel below the baseline, is one logical unit thick but at least a pixel, and
            // takes the text colour.
            const int ux = t.Width(line.text.left(line.underline));
            const int uw = t.Width(line.text.mid(line.underline, 1));
            under.path.addRect(QRectF(x + ux, baseline + 1, uw, std::max(1, int(std::lround(sy)))));
            under.brush = QBrush(ToQColor(d.s.textColor));
            sink(std::move(under));
        }
        y += lineHeight;
    }
    // For text centred or set to the bottom the answer is the distance from the rectangle's top to
    // the text's lower edge, not the text's height: in the example of 16 in 30 it is 7 + 16 = 23
    // pixels, in logical units.
    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return int(std::lround((y - box.top()) / sy));
    return int(std::lround(totalHeight / sy));
}

// --- Clipping ------------------------------------------------------------------------------------------

int PainterContext::SelectClipRect(const Rect* deviceRect)
{
    // No rectangle means no clip at all. The repaint region and the device's edge still limit the
    // drawing, and the answer describes what is visible after them, not the clip by itself.
    if (!deviceRect) {
        d_->s.clip.reset();
        return RegionKind(d_->VisibleRegion());
    }
    Rect r = *deviceRect;
    r.Normalize();
    // Clip rectangles selected here are in device pixels, so they bypass the mapping mode and are
    // merely placed. In a replayed picture they are pixels of the recording's device and have to
    // be moved and scaled with it.
    const QRectF placed(QPointF(d_->PlaceX(r.left), d_->PlaceY(r.top)),
                        QPointF(d_->PlaceX(r.right), d_->PlaceY(r.bottom)));
    d_->s.clip = QRegion(Impl::ToPixels(placed.normalized().intersected(d_->SafeArea())));
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::SelectClipPolygon(const Point* devicePoints, int count, int fillMode)
{
    // Fewer than three points enclose no area; the clip in force is then left as it was.
    if (!devicePoints || count < 3)
        return REGION_ERROR;
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(int(d_->PlaceX(devicePoints[i].x)), int(d_->PlaceY(devicePoints[i].y)));
    d_->s.clip = QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::IntersectClipRect(const Rect& rect)
{
    // Unlike SelectClipRect this takes logical coordinates and narrows the clip in force. Without
    // one the rectangle becomes the clip.
    const QRegion r(d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom));
    d_->s.clip = d_->s.clip ? (*d_->s.clip & r) : r;
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::ExcludeClipRect(const Rect& rect)
{
    const QRegion r(d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom));
    // Something has to be there to subtract from, so without a clip the whole device area is the
    // starting point.
    const QRegion base = d_->s.clip ? *d_->s.clip : QRegion(d_->DeviceBounds());
    d_->s.clip = base - r;
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::OffsetClipRgn(int dx, int dy)
{
    // The offset is in logical units, so it is scaled, but the origins are not added. Without a
    // clip there is nothing to move.
    if (d_->s.clip)
        d_->s.clip->translate(int(std::lround(dx * d_->ScaleX())), int(std::lround(dy * d_->ScaleY())));
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::GetClipBox(Rect& rect) const
{
    const QRegion visible = d_->VisibleRegion();
    const QRect b = visible.boundingRect();
    if (visible.isEmpty()) {
        rect = {};
        return NULLREGION;
    }
    // Adds the width to the left edge because QRect's right() is one pixel short of the exclusive
    // edge. Normalised afterwards, since with y pointing up the two corners come back with top and
    // bottom exchanged.
    Point pts[2] = {d_->ToLogical(b.left(), b.top()),
                    d_->ToLogical(b.left() + b.width(), b.top() + b.height())};
    rect = {pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    rect.Normalize();
    return RegionKind(visible);
}

bool PainterContext::RectVisible(const Rect& rect) const
{
    return d_->VisibleRegion().intersects(d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom));
}

// --- Pictures ------------------------------------------------------------------------------------------

void PainterContext::PlayPicture(const Picture& picture, const Rect& rect)
{
    const Picture::Data* data = picture.GetData();
    // The frame's sides are divisors below, so an empty recording or one without a size draws
    // nothing.
    if (!data || data->frame.cx <= 0 || data->frame.cy <= 0)
        return;
    const QRectF target = d_->DeviceRectF(rect.left, rect.top, rect.right, rect.bottom);
    if (target.isEmpty())
        return;
    // The calls are made again on a context that is the recording's device placed in the
    // rectangle, so that they are drawn at this device's resolution.
    PainterContext replay(*this, data->frame, data->dpiX, data->dpiY, target.width() / data->frame.cx,
                          target.height() / data->frame.cy, target.left(), target.top());
    for (const auto& call : data->calls)
        call(replay);
}

} // namespace platform
