// Recorded drawing that can be replayed into any drawing context and rectangle: what a metafile is
// to the program. A PictureRecorder is a drawing context of kind Metafile that records the drawing
// calls made on it (with its state changes, in order); Close() hands out the Picture. A replay
// makes the same calls again on the target, its frame placed in the rectangle, so that everything
// is drawn at the target's own resolution and by its rules: shapes meet as they do when drawn
// there directly, cosmetic pens stay one device pixel, hatches keep their 8-pixel size, text is
// set at the size it has there, and inversions are not drawn on a printer.
#pragma once

#include <functional>
#include <memory>

#include "platform/picture.h"
#include "platform/qt/painter_context.h"

namespace platform {

class PictureRecorder : public PainterContext {
public:
    // A frame of width x height device pixels at the given resolution (pixels per inch).
    PictureRecorder(int width, int height, int dpiX = 96, int dpiY = 96);
    // Measures text and sizes for the attribute context's device (the printer the picture is for).
    PictureRecorder(const DrawingContext& attribute, int width, int height);
    ~PictureRecorder() override;

    // Ends the recording: the picture of everything drawn so far; the recorder starts empty again.
    Picture Close();

    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    Font SelectFont(const Font& font) override;
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF SetBkColor(COLORREF color) override;
    int SetBkMode(int mode) override;
    unsigned SetTextAlign(unsigned align) override;
    int SetROP2(int rop) override;
    int SetPolyFillMode(int mode) override;
    Point SetBrushOrg(int x, int y) override;
    int SaveDC() override;
    bool RestoreDC(int savedDC) override;

    int SetMapMode(int mode) override;
    Point SetWindowOrg(int x, int y) override;
    Point OffsetWindowOrg(int dx, int dy) override;
    Size SetWindowExt(int cx, int cy) override;
    Point SetViewportOrg(int x, int y) override;
    Point OffsetViewportOrg(int dx, int dy) override;
    Size SetViewportExt(int cx, int cy) override;

    Point MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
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
    int DrawText(std::string_view text, Rect& rect, unsigned format) override;

    int SelectClipRect(const Rect* deviceRect) override;
    int SelectClipPolygon(const Point* devicePoints, int count, int fillMode) override;
    int IntersectClipRect(const Rect& rect) override;
    int ExcludeClipRect(const Rect& rect) override;
    int OffsetClipRgn(int dx, int dy) override;

    void PlayPicture(const Picture& picture, const Rect& rect) override;

private:
    void Record(std::function<void(DrawingContext&)> call);

    std::shared_ptr<Picture::Data> data_;
};

} // namespace platform
