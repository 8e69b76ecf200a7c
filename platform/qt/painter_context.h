// The drawing context over a QPainter: draws into any QPaintDevice (an image, a widget in its paint
// event, a QPrinter, a QPdfWriter). Logical units are mapped to device pixels by the map mode;
// the device's resolution is its logical DPI, so a 600-dpi printer scales everything that is
// drawn in physical units or sized by LOGPIXELSX/LOGPIXELSY.
#pragma once

#include <memory>

#include "platform/drawing_context.h"

class QImage;
class QPainter;
class QPaintDevice;

namespace platform {

struct DeviceOp;

class PainterContext : public DrawingContext {
public:
    // Paints on the device with a painter of its own (ended when the context is destroyed). Paged
    // devices (QPrinter, QPdfWriter) are printers, others displays.
    explicit PainterContext(QPaintDevice& device);
    PainterContext(QPaintDevice& device, DeviceKind kind);
    // Paints through an active painter (a paint event's), whose state is restored at the end.
    // paintRect, in device pixels, limits drawing and the clip box to the area being repainted.
    PainterContext(QPainter& painter, DeviceKind kind, const Rect* paintRect = nullptr);
    ~PainterContext() override;
    PainterContext(const PainterContext&) = delete;
    PainterContext& operator=(const PainterContext&) = delete;

    // A memory context over an image of its own (RGB32, filled black).
    static std::unique_ptr<PainterContext> CreateImageContext(int width, int height, int dpiX, int dpiY);
    // A context to blit from: the image's pixels (shared with it, not copied) at display resolution.
    // Nothing is drawn into it.
    static std::unique_ptr<PainterContext> CreateImageSource(const QImage& image);
    // The image drawn into, when the device is a QImage; else null.
    QImage* GetImage() const;

    DeviceKind GetDeviceKind() const override;
    int GetDeviceCaps(int index) const override;
    std::unique_ptr<DrawingContext> CreateCompatible(int width, int height) const override;
    std::unique_ptr<DrawingContext> CreateMonochrome(int width, int height) const override;

    Pen SelectPen(const Pen& pen) override;
    Pen GetPen() const override;
    Brush SelectBrush(const Brush& brush) override;
    Brush GetBrush() const override;
    Font SelectFont(const Font& font) override;
    Font GetFont() const override;
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF GetTextColor() const override;
    COLORREF SetBkColor(COLORREF color) override;
    COLORREF GetBkColor() const override;
    int SetBkMode(int mode) override;
    int GetBkMode() const override;
    unsigned SetTextAlign(unsigned align) override;
    unsigned GetTextAlign() const override;
    int SetROP2(int rop) override;
    int GetROP2() const override;
    int SetPolyFillMode(int mode) override;
    int GetPolyFillMode() const override;
    Point SetBrushOrg(int x, int y) override;
    Point GetBrushOrg() const override;
    int SaveDC() override;
    bool RestoreDC(int savedDC) override;

    int SetMapMode(int mode) override;
    int GetMapMode() const override;
    Point SetWindowOrg(int x, int y) override;
    Point GetWindowOrg() const override;
    Point OffsetWindowOrg(int dx, int dy) override;
    Size SetWindowExt(int cx, int cy) override;
    Size GetWindowExt() const override;
    Point SetViewportOrg(int x, int y) override;
    Point GetViewportOrg() const override;
    Point OffsetViewportOrg(int dx, int dy) override;
    Size SetViewportExt(int cx, int cy) override;
    Size GetViewportExt() const override;
    using DrawingContext::DPtoLP;
    using DrawingContext::LPtoDP;
    void LPtoDP(Point* points, int count) const override;
    void DPtoLP(Point* points, int count) const override;

    Point MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    Point GetCurrentPosition() const override;
    bool Polyline(const Point* points, int count) override;
    bool Polygon(const Point* points, int count) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    bool Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const Rect& rect, const Brush& brush) override;
    void FrameRect(const Rect& rect, const Brush& brush) override;
    void InvertRect(const Rect& rect) override;
    void DrawFocusRect(const Rect& rect) override;
    COLORREF SetPixel(int x, int y, COLORREF color) override;
    bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) override;
    bool BitBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy,
                std::uint32_t rop) override;
    bool StretchBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy,
                    int sWidth, int sHeight, std::uint32_t rop) override;
    bool MaskBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy,
                 const DrawingContext& mask, int mx, int my, std::uint32_t rop) override;

    bool TextOut(int x, int y, std::string_view text) override;
    bool ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text) override;
    Size GetTextExtent(std::string_view text) const override;
    TextMetrics GetTextMetrics() const override;
    int DrawText(std::string_view text, Rect& rect, unsigned format) override;

    int SelectClipRect(const Rect* deviceRect) override;
    int SelectClipPolygon(const Point* devicePoints, int count, int fillMode) override;
    int IntersectClipRect(const Rect& rect) override;
    int ExcludeClipRect(const Rect& rect) override;
    int OffsetClipRgn(int dx, int dy) override;
    int GetClipBox(Rect& rect) const override;
    bool RectVisible(const Rect& rect) const override;

    void PlayPicture(const Picture& picture, const Rect& rect) override;

    struct Impl; // the state behind the context; opaque outside platform/qt

protected:
    // A context that draws nowhere (a recorder): a device of width x height pixels at the
    // resolution given, of the kind given.
    PainterContext(int width, int height, int dpiX, int dpiY, DeviceKind kind);
    // Carries out one resolved drawing operation.
    virtual void Emit(DeviceOp&& op);
    // A snapshot of an image context (its pixels as they are now and its mapping), the source of a
    // recorded blit; null when the context does not draw to an image.
    static std::shared_ptr<const DrawingContext> Snapshot(const DrawingContext& source);

private:
    // The context a picture is replayed through: the recording's device of frame pixels at its
    // resolution, placed into the target's device pixels as target = recording * k + o; what it
    // draws goes to the target, clipped further by the target's clipping.
    PainterContext(PainterContext& target, const Size& frame, int dpiX, int dpiY, double kx, double ky,
                   double ox, double oy);

    std::unique_ptr<Impl> d_;
};

} // namespace platform
