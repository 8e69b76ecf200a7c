#include "platform/qt/painter_context.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QBitmap>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPolygon>

#include "platform/qt/device_op.h"
#include "platform/qt/picture.h"

namespace platform {

namespace {

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Windows face names the program asks for, mapped to metric-compatible families.
QString MapFaceName(const std::string& face)
{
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
    QFont probe(family);
    probe.setPixelSize(200);
    QFontMetricsF fm(probe);
    const double cell = fm.ascent() + fm.descent();
    const double ratio = cell > 0 ? 200.0 / cell : 1.0;
    cache.emplace(family, ratio);
    return ratio;
}

// The 8 x 8 hatch patterns: true where the hatch line runs.
bool HatchBit(int style, int row, int col)
{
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
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

void ExecuteDeviceOp(QPainter& painter, const DeviceOp& op, const std::optional<QRegion>& baseClip)
{
    std::optional<QRegion> clip = op.clip;
    if (baseClip)
        clip = clip ? (*clip & *baseClip) : *baseClip;
    painter.setTransform(QTransform());
    if (clip) {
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

struct PainterContext::Impl {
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
    bool rasterOps = false;
    std::optional<QRegion> paintRegion; // device pixels being repainted
    int width = 0;                      // device pixels
    int height = 0;
    int dpiX = 96;
    int dpiY = 96;
    State s;
    std::vector<State> saved;

    double ScaleX() const { return double(s.viewportExt.cx) / s.windowExt.cx; }
    double ScaleY() const { return double(s.viewportExt.cy) / s.windowExt.cy; }

    QPoint ToDevice(int x, int y) const
    {
        return QPoint(int(std::lround(double(x - s.windowOrg.x) * ScaleX())) + s.viewportOrg.x,
                      int(std::lround(double(y - s.windowOrg.y) * ScaleY())) + s.viewportOrg.y);
    }
    Point ToLogical(int x, int y) const
    {
        return Point{int(std::lround(double(x - s.viewportOrg.x) / ScaleX())) + s.windowOrg.x,
                     int(std::lround(double(y - s.viewportOrg.y) / ScaleY())) + s.windowOrg.y};
    }
    // The device rectangle of a logical rectangle, normalised.
    QRect DeviceRect(int left, int top, int right, int bottom) const
    {
        const QPoint a = ToDevice(left, top);
        const QPoint b = ToDevice(right, bottom);
        return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
    }
    QRect DeviceBounds() const { return QRect(0, 0, width, height); }

    // The visible area in device pixels: device, repaint area and clipping region.
    QRegion VisibleRegion() const
    {
        QRegion r(DeviceBounds());
        if (paintRegion)
            r &= *paintRegion;
        if (s.clip)
            r &= *s.clip;
        return r;
    }

    void ResetExtents()
    {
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
        const double sx = std::abs(ScaleX());
        const double sy = std::abs(ScaleY());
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
        if (s.font.height < 0)
            em = -s.font.height * sy;
        else if (s.font.height > 0)
            em = s.font.height * sy * EmPerCell(family);
        else
            em = 12 * sy;
        f.setPixelSize(std::max(1, int(std::lround(em))));
        const int weight = s.font.weight == FW_DONTCARE ? FW_NORMAL : s.font.weight;
        f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
        f.setItalic(s.font.italic);
        f.setUnderline(s.font.underline);
        f.setStrikeOut(s.font.strikeOut);
        f.setKerning(false);
        return f;
    }

    QBrush MakeBrush(const Brush& b, COLORREF color) const
    {
        if (b.style == BS_HATCHED) {
            QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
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
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    tile.setPixel(col, row, (b.pattern[row] & (0x80 >> col)) ? back : fore);
            return QBrush(tile);
        }
        return QBrush(ToQColor(color));
    }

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
            }
        }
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
        const int w = MakePen(s.pen, s.pen.color).width();
        return std::max(1, (w + 1) / 2);
    }

    DeviceOp MakeOp(DeviceOp::Kind kind) const
    {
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
    return dynamic_cast<QPagedPaintDevice*>(&device) ? DeviceKind::Printer : DeviceKind::Display;
}

} // namespace

PainterContext::PainterContext(QPaintDevice& device) : PainterContext(device, KindOf(device)) {}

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
    d_->rasterOps = kind == DeviceKind::Display && d_->painter->isActive() &&
                    d_->painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

PainterContext::PainterContext(QPainter& painter, DeviceKind kind, const Rect* paintRect)
    : d_(std::make_unique<Impl>())
{
    d_->kind = kind;
    d_->painter = &painter;
    d_->device = painter.device();
    painter.save();
    d_->restorePainter = true;
    if (d_->device) {
        d_->width = d_->device->width();
        d_->height = d_->device->height();
        d_->dpiX = d_->device->logicalDpiX();
        d_->dpiY = d_->device->logicalDpiY();
    }
    if (paintRect)
        d_->paintRegion = QRegion(ToQRect(*paintRect));
    d_->rasterOps = kind == DeviceKind::Display && painter.isActive() &&
                    painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

PainterContext::PainterContext(int width, int height, int dpiX, int dpiY, DeviceKind kind)
    : d_(std::make_unique<Impl>())
{
    d_->kind = kind;
    d_->width = width;
    d_->height = height;
    d_->dpiX = dpiX > 0 ? dpiX : 96;
    d_->dpiY = dpiY > 0 ? dpiY : 96;
    d_->ownImage = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    d_->ownImage->setDotsPerMeterX(int(std::lround(d_->dpiX / 0.0254)));
    d_->ownImage->setDotsPerMeterY(int(std::lround(d_->dpiY / 0.0254)));
    d_->device = d_->ownImage.get();
}

PainterContext::~PainterContext()
{
    if (d_->restorePainter && d_->painter)
        d_->painter->restore();
    if (d_->ownPainter)
        d_->ownPainter->end();
}

std::unique_ptr<PainterContext> PainterContext::CreateImageContext(int width, int height, int dpiX, int dpiY)
{
    auto image = std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image->fill(Qt::black);
    image->setDotsPerMeterX(int(std::lround((dpiX > 0 ? dpiX : 96) / 0.0254)));
    image->setDotsPerMeterY(int(std::lround((dpiY > 0 ? dpiY : 96) / 0.0254)));
    auto context = std::make_unique<PainterContext>(*image, DeviceKind::Display);
    context->d_->ownImage = std::move(image);
    context->d_->dpiX = dpiX > 0 ? dpiX : 96;
    context->d_->dpiY = dpiY > 0 ? dpiY : 96;
    return context;
}

QImage* PainterContext::GetImage() const
{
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
        return int(std::lround(d.width * 25.4 / d.dpiX));
    case VERTSIZE:
        return int(std::lround(d.height * 25.4 / d.dpiY));
    case HORZRES:
        return d.width;
    case VERTRES:
        return d.height;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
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

// --- State ---------------------------------------------------------------------------------------------

Pen PainterContext::SelectPen(const Pen& pen)
{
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
    return std::exchange(d_->s.brushOrg, Point{x, y});
}
Point PainterContext::GetBrushOrg() const
{
    return d_->s.brushOrg;
}

int PainterContext::SaveDC()
{
    d_->saved.push_back(d_->s);
    return int(d_->saved.size());
}

bool PainterContext::RestoreDC(int savedDC)
{
    const int count = int(d_->saved.size());
    const int level = savedDC < 0 ? count + savedDC + 1 : savedDC;
    if (level < 1 || level > count)
        return false;
    d_->s = d_->saved[level - 1];
    d_->saved.resize(level - 1);
    return true;
}

// --- Mapping -------------------------------------------------------------------------------------------

int PainterContext::SetMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    const int old = std::exchange(d_->s.mapMode, mode);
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
    if (!d_->painter || !d_->painter->isActive())
        return;
    // Inversions and other combinations with the destination reach raster targets only.
    if (op.ReadsDestination() && !d_->rasterOps)
        return;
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
    const Point from = d_->s.position;
    const Point pts[2] = {from, {x, y}};
    d_->s.position = {x, y};
    return Polyline(pts, 2);
}

// Strokes a device path with the selected pen under the binary raster operation.
static void StrokeDevicePath(PainterContext::Impl& d, const QPainterPath& path,
                             const std::function<void(DeviceOp&&)>& sink);

bool PainterContext::Polyline(const Point* points, int count)
{
    if (!points || count < 2)
        return false;
    QPainterPath path;
    path.moveTo(d_->ToDevice(points[0].x, points[0].y));
    for (int i = 1; i < count; ++i)
        path.lineTo(d_->ToDevice(points[i].x, points[i].y));
    StrokeDevicePath(*d_, path, [this](DeviceOp&& op) { Emit(std::move(op)); });
    return true;
}

static void FillDevicePath(PainterContext::Impl& d, const QPainterPath& path, const Brush& brush,
                           bool useRop2, const std::function<void(DeviceOp&&)>& sink)
{
    if (brush.IsNull() || path.isEmpty())
        return;
    COLORREF color = brush.color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (useRop2 && !Rop2Mode(d.s.rop2, color, mode))
        return;
    DeviceOp op = d.MakeOp(DeviceOp::Kind::Fill);
    op.path = path;
    op.mode = mode;
    op.brushOrigin = QPointF(d.s.brushOrg.x, d.s.brushOrg.y);
    if (brush.style == BS_HATCHED && d.s.bkMode == OPAQUE) {
        DeviceOp back = op;
        back.brush = QBrush(ToQColor(d.s.bkColor));
        sink(std::move(back));
    }
    op.brush = d.MakeBrush(brush, color);
    sink(std::move(op));
}

static void StrokeDevicePath(PainterContext::Impl& d, const QPainterPath& path,
                             const std::function<void(DeviceOp&&)>& sink)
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
    op.pen = d.MakePen(d.s.pen, color);
    if (d.PenIsStyled(op.pen) && d.s.bkMode == OPAQUE) {
        // The gaps between the dashes take the background colour: the same pattern shifted by its
        // first dash, so that every pixel is drawn once (which counts under XOR and NOT).
        DeviceOp back = op;
        QList<qreal> pattern = op.pen.dashPattern();
        const qreal first = pattern.front();
        qreal period = 0;
        for (qreal v : pattern)
            period += v;
        pattern.push_back(pattern.front());
        pattern.pop_front();
        back.pen.setDashPattern(pattern);
        back.pen.setDashOffset(period - first);
        COLORREF bk = d.s.bkColor;
        QPainter::CompositionMode ignored;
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
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << d_->ToDevice(points[i].x, points[i].y);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    path.setFillRule(d_->s.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    FillDevicePath(*d_, path, d_->s.brush, true, sink);
    StrokeDevicePath(*d_, path, sink);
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
        fill.addRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
        FillDevicePath(*d_, fill, d_->s.brush, true, sink);
        return true;
    }
    const int inset = d_->PenInset();
    if (r.width() > 2 * inset && r.height() > 2 * inset) {
        QPainterPath fill;
        fill.addRect(QRectF(r.adjusted(inset, inset, -inset, -inset)));
        FillDevicePath(*d_, fill, d_->s.brush, true, sink);
    }
    QPainterPath outline;
    outline.moveTo(r.left(), r.top());
    outline.lineTo(r.right(), r.top());
    outline.lineTo(r.right(), r.bottom());
    outline.lineTo(r.left(), r.bottom());
    outline.closeSubpath();
    StrokeDevicePath(*d_, outline, sink);
    return true;
}

bool PainterContext::Ellipse(int left, int top, int right, int bottom)
{
    const QRect r = d_->DeviceRect(left, top, right, bottom);
    if (r.isEmpty())
        return true;
    QPainterPath path;
    path.addEllipse(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
    auto sink = [this](DeviceOp&& op) { Emit(std::move(op)); };
    FillDevicePath(*d_, path, d_->s.brush, true, sink);
    StrokeDevicePath(*d_, path, sink);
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
    const int wx = std::max(1, int(std::lround(std::abs(d_->ScaleX()))));
    const int wy = std::max(1, int(std::lround(std::abs(d_->ScaleY()))));
    QPainterPath path;
    path.addRect(QRectF(r.left(), r.top(), r.width(), wy));
    path.addRect(QRectF(r.left(), r.bottom() + 1 - wy, r.width(), wy));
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
    op.mode = QPainter::RasterOp_NotDestination;
    Emit(std::move(op));
}

COLORREF PainterContext::SetPixel(int x, int y, COLORREF color)
{
    const QPoint p = d_->ToDevice(x, y);
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Fill);
    op.path.addRect(QRectF(p.x(), p.y(), 1, 1));
    op.brush = QBrush(ToQColor(color));
    Emit(std::move(op));
    return color & 0xFFFFFF;
}

bool PainterContext::PatBlt(int x, int y, int width, int height, std::uint32_t rop)
{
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
        FillDevicePath(*d_, path, d_->s.brush, false, sink);
        return true;
    case PATINVERT:
        if (d_->s.brush.IsNull())
            return true;
        op.brush = d_->MakeBrush(d_->s.brush, d_->s.brush.color);
        op.brushOrigin = QPointF(d_->s.brushOrg.x, d_->s.brushOrg.y);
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

bool PainterContext::StretchBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                                int sy, int sWidth, int sHeight, std::uint32_t rop)
{
    if (rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == PATINVERT)
        return PatBlt(x, y, width, height, rop);
    QPainter::CompositionMode mode;
    bool invertSource = false;
    if (!BlitMode(rop, mode, invertSource))
        return false;
    const auto* src = dynamic_cast<const PainterContext*>(&source);
    const QImage* srcImage = src ? src->GetImage() : nullptr;
    if (!srcImage)
        return false;
    const QPoint s0 = src->d_->ToDevice(sx, sy);
    const QPoint s1 = src->d_->ToDevice(sx + sWidth, sy + sHeight);
    const QPoint d0 = d_->ToDevice(x, y);
    const QPoint d1 = d_->ToDevice(x + width, y + height);
    const QRect srcRect = QRect(QPoint(std::min(s0.x(), s1.x()), std::min(s0.y(), s1.y())),
                                QSize(std::abs(s1.x() - s0.x()), std::abs(s1.y() - s0.y())));
    const QRect dstRect = QRect(QPoint(std::min(d0.x(), d1.x()), std::min(d0.y(), d1.y())),
                                QSize(std::abs(d1.x() - d0.x()), std::abs(d1.y() - d0.y())));
    if (srcRect.isEmpty() || dstRect.isEmpty())
        return true;
    QImage pixels = srcImage->copy(srcRect).convertToFormat(QImage::Format_RGB32);
    const bool mirrorX = (s1.x() < s0.x()) != (d1.x() < d0.x());
    const bool mirrorY = (s1.y() < s0.y()) != (d1.y() < d0.y());
    if (mirrorX || mirrorY)
        pixels = pixels.mirrored(mirrorX, mirrorY);
    if (invertSource)
        pixels.invertPixels();
    DeviceOp op = d_->MakeOp(DeviceOp::Kind::Image);
    op.image = std::move(pixels);
    op.target = QRectF(dstRect);
    op.mode = mode;
    Emit(std::move(op));
    return true;
}

bool PainterContext::MaskBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                             int sy, const DrawingContext& mask, int mx, int my, std::uint32_t rop)
{
    if (rop != MASKBLT_SRCCOPY_WHERE_SET)
        return false;
    const auto* maskContext = dynamic_cast<const PainterContext*>(&mask);
    const QImage* maskImage = maskContext ? maskContext->GetImage() : nullptr;
    if (!maskImage)
        return false;
    const QPoint m0 = maskContext->d_->ToDevice(mx, my);
    const QPoint d0 = d_->ToDevice(x, y);
    const QPoint d1 = d_->ToDevice(x + width, y + height);
    const QImage part =
        maskImage->copy(QRect(m0, QSize(std::abs(d1.x() - d0.x()), std::abs(d1.y() - d0.y()))))
            .convertToFormat(QImage::Format_RGB32);
    QRegion set(QBitmap::fromImage(part.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor)));
    set.translate(std::min(d0.x(), d1.x()), std::min(d0.y(), d1.y()));
    const std::optional<QRegion> saved = d_->s.clip;
    d_->s.clip = saved ? (*saved & set) : set;
    const bool ok = BitBlt(x, y, width, height, source, sx, sy, SRCCOPY);
    d_->s.clip = saved;
    return ok;
}

// --- Text ----------------------------------------------------------------------------------------------

namespace {

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

Size PainterContext::GetTextExtent(std::string_view text) const
{
    const QFontMetrics fm(d_->DeviceFont(), d_->device);
    const int w = fm.horizontalAdvance(FromUtf8(text));
    const int h = fm.ascent() + fm.descent();
    return Size{int(std::lround(w / std::abs(d_->ScaleX()))), int(std::lround(h / std::abs(d_->ScaleY())))};
}

TextMetrics PainterContext::GetTextMetrics() const
{
    const QFont font = d_->DeviceFont();
    const QFontMetrics fm(font, d_->device);
    const double sx = std::abs(d_->ScaleX());
    const double sy = std::abs(d_->ScaleY());
    auto ly = [sy](int v) { return int(std::lround(v / sy)); };
    auto lx = [sx](int v) { return int(std::lround(v / sx)); };
    TextMetrics tm;
    tm.ascent = ly(fm.ascent());
    tm.descent = ly(fm.descent());
    tm.height = tm.ascent + tm.descent;
    tm.internalLeading = std::max(0, ly(fm.ascent() + fm.descent() - font.pixelSize()));
    tm.externalLeading = ly(std::max(0, fm.leading()));
    tm.aveCharWidth = lx(fm.averageCharWidth());
    tm.maxCharWidth = lx(fm.maxWidth());
    tm.weight = d_->s.font.weight == FW_DONTCARE ? FW_NORMAL : d_->s.font.weight;
    tm.italic = d_->s.font.italic;
    return tm;
}

namespace {

// Emits one line of text with its left edge at x and its baseline at y (device pixels), with the
// background cell filled in opaque mode.
void EmitTextLine(PainterContext::Impl& d, const std::function<void(DeviceOp&&)>& sink, const QFont& font,
                  const QFontMetrics& fm, const QString& text, int x, int baseline,
                  const std::optional<QRegion>& clip)
{
    const int width = fm.horizontalAdvance(text);
    if (d.s.bkMode == OPAQUE && width > 0) {
        DeviceOp back = d.MakeOp(DeviceOp::Kind::Fill);
        back.clip = clip;
        back.path.addRect(QRectF(x, baseline - fm.ascent(), width, fm.ascent() + fm.descent()));
        back.brush = QBrush(ToQColor(d.s.bkColor));
        sink(std::move(back));
    }
    if (text.isEmpty())
        return;
    DeviceOp op = d.MakeOp(DeviceOp::Kind::Text);
    op.clip = clip;
    op.font = font;
    op.text = text;
    op.position = QPointF(x, baseline);
    op.color = ToQColor(d.s.textColor);
    sink(std::move(op));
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
    const QFont font = d.DeviceFont();
    const QFontMetrics fm(font, d.device);
    const QString s = FromUtf8(text);
    const int width = fm.horizontalAdvance(s);
    const bool updateCP = (d.s.textAlign & TA_UPDATECP) != 0;
    const Point ref = updateCP ? d.s.position : Point{x, y};
    const QPoint p = d.ToDevice(ref.x, ref.y);
    int left = p.x();
    switch (d.s.textAlign & TA_HORIZONTAL_MASK) {
    case TA_CENTER:
        left -= width / 2;
        break;
    case TA_RIGHT:
        left -= width;
        break;
    default:
        break;
    }
    int baseline = p.y();
    switch (d.s.textAlign & TA_VERTICAL_MASK) {
    case TA_BASELINE:
        break;
    case TA_BOTTOM:
        baseline -= fm.descent();
        break;
    default:
        baseline += fm.ascent();
        break;
    }
    EmitTextLine(d, sink, font, fm, s, left, baseline, clip);
    if (updateCP) {
        const int logicalWidth = int(std::lround(width / std::abs(d.ScaleX())));
        const unsigned h = d.s.textAlign & TA_HORIZONTAL_MASK;
        if (h == TA_LEFT)
            d.s.position.x += logicalWidth;
        else if (h == TA_RIGHT)
            d.s.position.x -= logicalWidth;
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
std::vector<QString> BreakWords(const QString& para, int width, const QFontMetrics& fm)
{
    std::vector<QString> lines;
    const int n = int(para.size());
    int i = 0;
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
            const QString candidate = para.mid(start, k - start);
            int trimmed = int(candidate.size());
            while (trimmed > 0 && candidate[trimmed - 1] == QLatin1Char(' '))
                --trimmed;
            if (end == start || fm.horizontalAdvance(candidate.left(trimmed)) <= width) {
                end = k;
                j = k;
                if (fm.horizontalAdvance(candidate.left(trimmed)) > width)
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
    const QFont font = d.DeviceFont();
    const QFontMetrics fm(font, d.device);
    const QRect box = d.DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    const int boxWidth = std::abs(d.ToDevice(rect.right, 0).x() - d.ToDevice(rect.left, 0).x());
    const int lineHeight = fm.ascent() + fm.descent() + ((format & DT_EXTERNALLEADING) ? fm.leading() : 0);
    const bool single = (format & DT_SINGLELINE) != 0;

    // Paragraphs, then lines.
    QString all = FromUtf8(text);
    std::vector<QString> paragraphs;
    if (single) {
        paragraphs.push_back(all);
    } else {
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
            for (const QString& piece : BreakWords(stripped.text, boxWidth, fm)) {
                TextLine line{piece, -1};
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
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine& line : lines)
            widest = std::max(widest, fm.horizontalAdvance(line.text));
        rect.right = rect.left + int(std::lround(widest / sx));
        rect.bottom = rect.top + int(std::lround(totalHeight / sy));
        return int(std::lround(totalHeight / sy));
    }

    int y = box.top();
    if (single && (format & DT_VCENTER))
        y = box.top() + (box.height() - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = box.top() + box.height() - lineHeight;
    std::optional<QRegion> clip = d.s.clip;
    if (!(format & DT_NOCLIP))
        clip = clip ? (*clip & QRegion(box)) : QRegion(box);

    for (TextLine& line : lines) {
        if ((format & DT_END_ELLIPSIS) && fm.horizontalAdvance(line.text) > boxWidth) {
            const QString dots = QStringLiteral("...");
            int keep = int(line.text.size()) - 1;
            while (keep > 0 && fm.horizontalAdvance(line.text.left(keep) + dots) > boxWidth)
                --keep;
            line.text = line.text.left(keep) + dots;
            if (line.underline >= keep)
                line.underline = -1;
        }
        const int width = fm.horizontalAdvance(line.text);
        int x = box.left();
        if (format & DT_CENTER)
            x = box.left() + (boxWidth - width) / 2;
        else if (format & DT_RIGHT)
            x = box.left() + boxWidth - width;
        const int baseline = y + fm.ascent();
        EmitTextLine(d, sink, font, fm, line.text, x, baseline, clip);
        if (line.underline >= 0) {
            DeviceOp under = d.MakeOp(DeviceOp::Kind::Fill);
            under.clip = clip;
            const int ux = x + fm.horizontalAdvance(line.text.left(line.underline));
            const int uw = fm.horizontalAdvance(line.text.mid(line.underline, 1));
            under.path.addRect(QRectF(ux, baseline + 1, uw, std::max(1, int(std::lround(sy)))));
            under.brush = QBrush(ToQColor(d.s.textColor));
            sink(std::move(under));
        }
        y += lineHeight;
    }
    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return int(std::lround((y - box.top()) / sy));
    return int(std::lround(totalHeight / sy));
}

// --- Clipping ------------------------------------------------------------------------------------------

int PainterContext::SelectClipRect(const Rect* deviceRect)
{
    if (!deviceRect) {
        d_->s.clip.reset();
        return RegionKind(d_->VisibleRegion());
    }
    Rect r = *deviceRect;
    r.Normalize();
    d_->s.clip = QRegion(ToQRect(r));
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::SelectClipPolygon(const Point* devicePoints, int count, int fillMode)
{
    if (!devicePoints || count < 3)
        return REGION_ERROR;
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(devicePoints[i].x, devicePoints[i].y);
    d_->s.clip = QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::IntersectClipRect(const Rect& rect)
{
    const QRegion r(d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom));
    d_->s.clip = d_->s.clip ? (*d_->s.clip & r) : r;
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::ExcludeClipRect(const Rect& rect)
{
    const QRegion r(d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom));
    const QRegion base = d_->s.clip ? *d_->s.clip : QRegion(d_->DeviceBounds());
    d_->s.clip = base - r;
    return RegionKind(d_->VisibleRegion());
}

int PainterContext::OffsetClipRgn(int dx, int dy)
{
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
    if (!data || data->frame.cx <= 0 || data->frame.cy <= 0)
        return;
    const QRect target = d_->DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
    if (target.isEmpty())
        return;
    QTransform placement;
    placement.translate(target.left(), target.top());
    placement.scale(double(target.width()) / data->frame.cx, double(target.height()) / data->frame.cy);
    for (const DeviceOp& recorded : data->ops) {
        DeviceOp op = recorded;
        op.transform = recorded.transform * placement;
        if (op.clip)
            op.clip = placement.map(*op.clip);
        if (d_->s.clip)
            op.clip = op.clip ? (*op.clip & *d_->s.clip) : *d_->s.clip;
        Emit(std::move(op));
    }
}

} // namespace platform
