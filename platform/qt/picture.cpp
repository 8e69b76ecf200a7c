/*
 * Turns drawing calls into a list of closures that can be run later against another
 * DrawingContext. PictureRecorder is itself a drawing context: its overrides append a closure
 * through Record, and those that change state also pass the call to PainterContext, which supplies
 * the return value. Close hands the list over as a Picture, which shares the data instead of
 * copying it. Because closures run after the recorded call has returned, they capture values,
 * copied arrays and strings, or image snapshots, not the caller's pointers and not the recorder.
 */
#include "platform/qt/picture.h"

#include <string>
#include <vector>

#include "platform/qt/device_op.h"

namespace platform {

// A picture without data and a recording closed with no calls both count as empty. State changes
// are calls too, so a recording holding nothing but a SelectPen is not empty.
bool Picture::IsEmpty() const
{
    return !data_ || data_->calls.empty();
}
Size Picture::GetFrameSize() const
{
    return data_ ? data_->frame : Size{};
}
int Picture::GetResolutionX() const
{
    return data_ ? data_->dpiX : 0;
}
int Picture::GetResolutionY() const
{
    return data_ ? data_->dpiY : 0;
}

namespace {

// Normalises the device description: negative sizes become 0, and a resolution of 0 or less
// becomes 96. For example, (-5, 200, 0, 600) gives a 0 x 200 frame at 96 x 600 dpi.
std::shared_ptr<Picture::Data> NewData(int width, int height, int dpiX, int dpiY)
{
    auto data = std::make_shared<Picture::Data>();
    data->frame = {std::max(width, 0), std::max(height, 0)};
    data->dpiX = dpiX > 0 ? dpiX : 96;
    data->dpiY = dpiY > 0 ? dpiY : 96;
    return data;
}

} // namespace

PictureRecorder::PictureRecorder(int width, int height, int dpiX, int dpiY)
    : PainterContext(width, height, dpiX, dpiY, DeviceKind::Metafile),
      data_(NewData(width, height, dpiX, dpiY))
{
}

// The attribute context is asked for its resolution here and not kept, so it need not outlive the
// recorder.
PictureRecorder::PictureRecorder(const DrawingContext& attribute, int width, int height)
    : PictureRecorder(width, height, attribute.GetDeviceCaps(LOGPIXELSX), attribute.GetDeviceCaps(LOGPIXELSY))
{
}

PictureRecorder::~PictureRecorder() = default;

// The picture takes the current data and the recorder gets a fresh, empty list with the same frame
// and resolution. Without that replacement, later calls would be appended to the picture already
// handed out. Only the list starts over; the state held by PainterContext is left as it is.
Picture PictureRecorder::Close()
{
    Picture picture;
    picture.data_ = data_;
    data_ = NewData(data_->frame.cx, data_->frame.cy, data_->dpiX, data_->dpiY);
    return picture;
}

// Calls are kept in the order made, which replay depends on: a pen or mapping change affects the
// drawing calls after it. Whatever the closure captures must stay valid for as long as any picture
// holds the list.
void PictureRecorder::Record(std::function<void(DrawingContext&)> call)
{
    data_->calls.push_back(std::move(call));
}

// Every call is recorded and then carried out here too, so that the recorder's own state (current
// position, clipping, mapping) answers the questions asked while recording.

Pen PictureRecorder::SelectPen(const Pen& pen)
{
    Record([pen](DrawingContext& dc) { dc.SelectPen(pen); });
    return PainterContext::SelectPen(pen);
}
Brush PictureRecorder::SelectBrush(const Brush& brush)
{
    Record([brush](DrawingContext& dc) { dc.SelectBrush(brush); });
    return PainterContext::SelectBrush(brush);
}
Font PictureRecorder::SelectFont(const Font& font)
{
    Record([font](DrawingContext& dc) { dc.SelectFont(font); });
    return PainterContext::SelectFont(font);
}
COLORREF PictureRecorder::SetTextColor(COLORREF color)
{
    Record([color](DrawingContext& dc) { dc.SetTextColor(color); });
    return PainterContext::SetTextColor(color);
}
COLORREF PictureRecorder::SetBkColor(COLORREF color)
{
    Record([color](DrawingContext& dc) { dc.SetBkColor(color); });
    return PainterContext::SetBkColor(color);
}
int PictureRecorder::SetBkMode(int mode)
{
    Record([mode](DrawingContext& dc) { dc.SetBkMode(mode); });
    return PainterContext::SetBkMode(mode);
}
unsigned PictureRecorder::SetTextAlign(unsigned align)
{
    Record([align](DrawingContext& dc) { dc.SetTextAlign(align); });
    return PainterContext::SetTextAlign(align);
}
int PictureRecorder::SetROP2(int rop)
{
    Record([rop](DrawingContext& dc) { dc.SetROP2(rop); });
    return PainterContext::SetROP2(rop);
}
int PictureRecorder::SetPolyFillMode(int mode)
{
    Record([mode](DrawingContext& dc) { dc.SetPolyFillMode(mode); });
    return PainterContext::SetPolyFillMode(mode);
}
Point PictureRecorder::SetBrushOrg(int x, int y)
{
    Record([x, y](DrawingContext& dc) { dc.SetBrushOrg(x, y); });
    return PainterContext::SetBrushOrg(x, y);
}
int PictureRecorder::SaveDC()
{
    Record([](DrawingContext& dc) { dc.SaveDC(); });
    return PainterContext::SaveDC();
}
bool PictureRecorder::RestoreDC(int savedDC)
{
    // The number is replayed exactly as given, while the results of replayed SaveDC calls are
    // dropped. A positive level therefore names the same state only if the replaying context
    // numbers its saved levels as the recorder did.
    Record([savedDC](DrawingContext& dc) { dc.RestoreDC(savedDC); });
    return PainterContext::RestoreDC(savedDC);
}

int PictureRecorder::SetMapMode(int mode)
{
    Record([mode](DrawingContext& dc) { dc.SetMapMode(mode); });
    return PainterContext::SetMapMode(mode);
}
Point PictureRecorder::SetWindowOrg(int x, int y)
{
    Record([x, y](DrawingContext& dc) { dc.SetWindowOrg(x, y); });
    return PainterContext::SetWindowOrg(x, y);
}
Point PictureRecorder::OffsetWindowOrg(int dx, int dy)
{
    // The offset is recorded, not the resulting origin, so replay applies it to whatever origin is
    // current at that point.
    Record([dx, dy](DrawingContext& dc) { dc.OffsetWindowOrg(dx, dy); });
    return PainterContext::OffsetWindowOrg(dx, dy);
}
Size PictureRecorder::SetWindowExt(int cx, int cy)
{
    Record([cx, cy](DrawingContext& dc) { dc.SetWindowExt(cx, cy); });
    return PainterContext::SetWindowExt(cx, cy);
}
Point PictureRecorder::SetViewportOrg(int x, int y)
{
    Record([x, y](DrawingContext& dc) { dc.SetViewportOrg(x, y); });
    return PainterContext::SetViewportOrg(x, y);
}
Point PictureRecorder::OffsetViewportOrg(int dx, int dy)
{
    Record([dx, dy](DrawingContext& dc) { dc.OffsetViewportOrg(dx, dy); });
    return PainterContext::OffsetViewportOrg(dx, dy);
}
Size PictureRecorder::SetViewportExt(int cx, int cy)
{
    Record([cx, cy](DrawingContext& dc) { dc.SetViewportExt(cx, cy); });
    return PainterContext::SetViewportExt(cx, cy);
}

Point PictureRecorder::MoveTo(int x, int y)
{
    Record([x, y](DrawingContext& dc) { dc.MoveTo(x, y); });
    return PainterContext::MoveTo(x, y);
}
bool PictureRecorder::LineTo(int x, int y)
{
    Record([x, y](DrawingContext& dc) { dc.LineTo(x, y); });
    // The recorder needs only the new current position, not the line. The qualified call matters:
    // the recorder's own MoveTo would record a second call.
    PainterContext::MoveTo(x, y);
    return true;
}
bool PictureRecorder::Polyline(const Point* points, int count)
{
    if (!points || count < 2)
        return false;
    // The points are copied because the caller's array may be gone by replay. Fewer than two
    // points are refused above, before anything is recorded.
    std::vector<Point> copy(points, points + count);
    Record([copy](DrawingContext& dc) { dc.Polyline(copy.data(), int(copy.size())); });
    return true;
}
bool PictureRecorder::Polygon(const Point* points, int count)
{
    if (!points || count < 2)
        return false;
    std::vector<Point> copy(points, points + count);
    Record([copy](DrawingContext& dc) { dc.Polygon(copy.data(), int(copy.size())); });
    return true;
}
bool PictureRecorder::Rectangle(int left, int top, int right, int bottom)
{
    Record([=](DrawingContext& dc) { dc.Rectangle(left, top, right, bottom); });
    return true;
}
bool PictureRecorder::Ellipse(int left, int top, int right, int bottom)
{
    Record([=](DrawingContext& dc) { dc.Ellipse(left, top, right, bottom); });
    return true;
}
void PictureRecorder::FillRect(const Rect& rect, const Brush& brush)
{
    Record([rect, brush](DrawingContext& dc) { dc.FillRect(rect, brush); });
}
void PictureRecorder::FrameRect(const Rect& rect, const Brush& brush)
{
    Record([rect, brush](DrawingContext& dc) { dc.FrameRect(rect, brush); });
}
void PictureRecorder::InvertRect(const Rect& rect)
{
    Record([rect](DrawingContext& dc) { dc.InvertRect(rect); });
}
void PictureRecorder::DrawFocusRect(const Rect& rect)
{
    Record([rect](DrawingContext& dc) { dc.DrawFocusRect(rect); });
}
COLORREF PictureRecorder::SetPixel(int x, int y, COLORREF color)
{
    Record([=](DrawingContext& dc) { dc.SetPixel(x, y, color); });
    // The result is the low 24 bits of the requested colour, not a pixel read back: 0x02FF8040
    // returns 0xFF8040.
    return color & 0xFFFFFF;
}
bool PictureRecorder::PatBlt(int x, int y, int width, int height, std::uint32_t rop)
{
    Record([=](DrawingContext& dc) { dc.PatBlt(x, y, width, height, rop); });
    return true;
}

// A blit keeps the source's pixels as they are at the time of the call.
bool PictureRecorder::BitBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                             int sy, std::uint32_t rop)
{
    // Passing the same size for source and destination makes this a stretch at 1:1, so both kinds
    // of blit share one snapshot and one set of checks.
    return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}
bool PictureRecorder::StretchBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                                 int sy, int sWidth, int sHeight, std::uint32_t rop)
{
    std::shared_ptr<const DrawingContext> kept = Snapshot(source);
    // Snapshot gives null for a source that does not draw to an image. That is acceptable only for
    // the five operations listed, which use no source pixels. SRCCOPY from such a source returns
    // false with nothing recorded, while PATCOPY is recorded.
    if (!kept && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS && rop != PATCOPY &&
        rop != PATINVERT)
        return false;
    Record([=](DrawingContext& dc) {
        // StretchBlt takes a reference, so without a snapshot the target stands in as its own
        // source; the operations let through above do not read it.
        dc.StretchBlt(x, y, width, height, kept ? *kept : dc, sx, sy, sWidth, sHeight, rop);
    });
    return true;
}
bool PictureRecorder::MaskBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                              int sy, const DrawingContext& mask, int mx, int my, std::uint32_t rop)
{
    std::shared_ptr<const DrawingContext> keptSource = Snapshot(source);
    std::shared_ptr<const DrawingContext> keptMask = Snapshot(mask);
    // Both source and mask must yield snapshots, and a single raster operation is accepted;
    // otherwise nothing is recorded.
    if (!keptSource || !keptMask || rop != MASKBLT_SRCCOPY_WHERE_SET)
        return false;
    // The captured shared pointers keep both snapshots alive as long as the recorded call exists.
    Record([=](DrawingContext& dc) {
        dc.MaskBlt(x, y, width, height, *keptSource, sx, sy, *keptMask, mx, my, rop);
    });
    return true;
}

bool PictureRecorder::TextOut(int x, int y, std::string_view text)
{
    return ExtTextOut(x, y, 0, nullptr, text);
}
bool PictureRecorder::ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text)
{
    // The optional keeps the difference between no rectangle and an empty one, and replaces a
    // pointer that may dangle by replay.
    const std::optional<Rect> r = rect ? std::optional<Rect>(*rect) : std::nullopt;
    Record([x, y, options, r, s = std::string(text)](DrawingContext& dc) {
        dc.ExtTextOut(x, y, options, r ? &*r : nullptr, s);
    });
    // Nothing reads a recorder's pixels: the text is laid out only where it moves the current
    // position (TA_UPDATECP).
    if (GetTextAlign() & TA_UPDATECP)
        return PainterContext::ExtTextOut(x, y, options, rect, text);
    return true;
}
int PictureRecorder::DrawText(std::string_view text, Rect& rect, unsigned format)
{
    // With DT_CALCRECT the call only measures, so there is nothing to replay. PainterContext still
    // runs in both cases, for the returned value and any change to the caller's rect.
    if (!(format & DT_CALCRECT)) {
        Record([rect, format, s = std::string(text)](DrawingContext& dc) {
            // DrawText takes a modifiable Rect, but the captured one is const inside the closure.
            // A local copy also gives each replay the original rectangle, even if an earlier one
            // adjusted its own.
            Rect r = rect;
            dc.DrawText(s, r, format);
        });
    }
    return PainterContext::DrawText(text, rect, format);
}

int PictureRecorder::SelectClipRect(const Rect* deviceRect)
{
    const std::optional<Rect> r = deviceRect ? std::optional<Rect>(*deviceRect) : std::nullopt;
    // A null pointer is recorded as an empty optional and replayed as null, so that request is
    // kept too.
    Record([r](DrawingContext& dc) { dc.SelectClipRect(r ? &*r : nullptr); });
    return PainterContext::SelectClipRect(deviceRect);
}
int PictureRecorder::SelectClipPolygon(const Point* devicePoints, int count, int fillMode)
{
    // Fewer than three points enclose no area and are not recorded; PainterContext still receives
    // the call and decides the result.
    if (devicePoints && count >= 3) {
        std::vector<Point> copy(devicePoints, devicePoints + count);
        Record([copy, fillMode](DrawingContext& dc) {
            dc.SelectClipPolygon(copy.data(), int(copy.size()), fillMode);
        });
    }
    return PainterContext::SelectClipPolygon(devicePoints, count, fillMode);
}
int PictureRecorder::IntersectClipRect(const Rect& rect)
{
    Record([rect](DrawingContext& dc) { dc.IntersectClipRect(rect); });
    return PainterContext::IntersectClipRect(rect);
}
int PictureRecorder::ExcludeClipRect(const Rect& rect)
{
    Record([rect](DrawingContext& dc) { dc.ExcludeClipRect(rect); });
    return PainterContext::ExcludeClipRect(rect);
}
int PictureRecorder::OffsetClipRgn(int dx, int dy)
{
    Record([dx, dy](DrawingContext& dc) { dc.OffsetClipRgn(dx, dy); });
    return PainterContext::OffsetClipRgn(dx, dy);
}

void PictureRecorder::PlayPicture(const Picture& picture, const Rect& rect)
{
    // The nested picture is stored as one call, not unrolled into this list. The captured copy
    // shares its recording, so the caller may drop its own Picture. The recorder's own state is
    // not touched.
    Record([picture, rect](DrawingContext& dc) { dc.PlayPicture(picture, rect); });
}

} // namespace platform
