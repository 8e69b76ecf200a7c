// The drawing context: the device-context state and drawing calls that graph and grid code use,
// with the semantics of a Windows device context (logical units mapped to device pixels, current
// pen, brush and font, text colour and background mode, text alignment, clipping region, raster
// operations). This header holds no Qt: headless code draws through a DrawingContext& and links
// without Qt. PainterContext (qt/painter_context.h) draws into any QPaintDevice; PictureRecorder
// (qt/picture.h) records a replayable Picture (picture.h).
#pragma once

#include <memory>
#include <string_view>

#include "platform/gdi.h"

namespace platform {

class Picture;

class DrawingContext {
public:
    virtual ~DrawingContext() = default;

    // --- The device -------------------------------------------------------------------------------
    virtual DeviceKind GetDeviceKind() const = 0;
    bool IsPrinting() const { return GetDeviceKind() == DeviceKind::Printer; }
    bool IsMetafile() const { return GetDeviceKind() == DeviceKind::Metafile; }
    // The printing mark of a picture recorded as a printout (a page or its preview): what it
    // records is printed, so it takes what printers take.
    void SetPrintingMark(bool printing) { m_bPrintingMark = printing; }
    bool HasPrintingMark() const { return m_bPrintingMark; }
    // HORZRES, VERTRES, LOGPIXELSX, TECHNOLOGY, ... (gdi.h); 0 for an unknown index.
    virtual int GetDeviceCaps(int index) const = 0;
    // A memory context of width x height device pixels (filled black) with this one's resolution,
    // the source or target of bit-blits.
    virtual std::unique_ptr<DrawingContext> CreateCompatible(int width, int height) const = 0;
    // A monochrome memory context (one bit per pixel, filled black). A blit from a colour context
    // into it turns the source's background colour into 1 (white) and every other colour into 0
    // (black); a blit from it into a colour context draws 0 in the destination's text colour and 1
    // in its background colour. Pens and brushes drawn into it should be black or white.
    virtual std::unique_ptr<DrawingContext> CreateMonochrome(int width, int height) const = 0;

    // --- State: every setter returns the previous value ---------------------------------------------
    virtual Pen SelectPen(const Pen& pen) = 0;
    virtual Pen GetPen() const = 0;
    virtual Brush SelectBrush(const Brush& brush) = 0;
    virtual Brush GetBrush() const = 0;
    virtual Font SelectFont(const Font& font) = 0;
    virtual Font GetFont() const = 0;
    virtual COLORREF SetTextColor(COLORREF color) = 0;
    virtual COLORREF GetTextColor() const = 0;
    virtual COLORREF SetBkColor(COLORREF color) = 0;
    virtual COLORREF GetBkColor() const = 0;
    virtual int SetBkMode(int mode) = 0; // TRANSPARENT or OPAQUE
    virtual int GetBkMode() const = 0;
    virtual unsigned SetTextAlign(unsigned align) = 0; // TA_* values
    virtual unsigned GetTextAlign() const = 0;
    // R2_COPYPEN, R2_NOT, R2_XORPEN, ...: applies to pen and brush drawing. Operations that read
    // the destination are drawn on raster targets only, never on a printer.
    virtual int SetROP2(int rop) = 0;
    virtual int GetROP2() const = 0;
    virtual int SetPolyFillMode(int mode) = 0; // ALTERNATE or WINDING
    virtual int GetPolyFillMode() const = 0;
    // The origin of hatch and pattern brushes, in device pixels.
    virtual Point SetBrushOrg(int x, int y) = 0;
    virtual Point GetBrushOrg() const = 0;

    // Saves the whole state (objects, colours, modes, mapping, clipping, current position); returns
    // the save level (1 for the first save) or 0 on failure. RestoreDC(-1) restores the last saved
    // state, RestoreDC(n) the state of save level n (dropping the later ones).
    virtual int SaveDC() = 0;
    virtual bool RestoreDC(int savedDC) = 0;

    // --- Mapping of logical units to device pixels ---------------------------------------------------
    // device = (logical - window origin) * viewport extent / window extent + viewport origin.
    virtual int SetMapMode(int mode) = 0;
    virtual int GetMapMode() const = 0;
    virtual Point SetWindowOrg(int x, int y) = 0;
    virtual Point GetWindowOrg() const = 0;
    virtual Point OffsetWindowOrg(int dx, int dy) = 0;
    // Window and viewport extents count in MM_ISOTROPIC and MM_ANISOTROPIC only.
    virtual Size SetWindowExt(int cx, int cy) = 0;
    virtual Size GetWindowExt() const = 0;
    virtual Point SetViewportOrg(int x, int y) = 0;
    virtual Point GetViewportOrg() const = 0;
    virtual Point OffsetViewportOrg(int dx, int dy) = 0;
    virtual Size SetViewportExt(int cx, int cy) = 0;
    virtual Size GetViewportExt() const = 0;
    virtual void LPtoDP(Point* points, int count) const = 0;
    virtual void DPtoLP(Point* points, int count) const = 0;
    Point LPtoDP(Point p) const
    {
        LPtoDP(&p, 1);
        return p;
    }
    Point DPtoLP(Point p) const
    {
        DPtoLP(&p, 1);
        return p;
    }
    // Both corners, normalised afterwards.
    Rect LPtoDP(const Rect& r) const { return MapRect(r, true); }
    Rect DPtoLP(const Rect& r) const { return MapRect(r, false); }

    // --- Lines and shapes (logical units; right and bottom edges excluded) ------------------------
    // Coordinates are mapped in doubles, however far they lie, and what is drawn is clipped at the
    // device: a line towards a point far outside keeps its direction.
    virtual Point MoveTo(int x, int y) = 0;
    virtual bool LineTo(int x, int y) = 0; // the end point itself is not drawn
    virtual Point GetCurrentPosition() const = 0;
    virtual bool Polyline(const Point* points, int count) = 0;
    virtual bool Polygon(const Point* points, int count) = 0;
    // Outlined with the pen and filled with the brush. With the null pen the filled area ends one
    // unit earlier on the right and at the bottom. A wide pen is centred on the outline, except
    // PS_INSIDEFRAME, which draws the whole pen inside the rectangle.
    virtual bool Rectangle(int left, int top, int right, int bottom) = 0;
    // The ellipse inscribed in the rectangle: from the left to the right edge less one pixel and
    // from the top to the bottom less one, symmetric about the rectangle's centre.
    virtual bool Ellipse(int left, int top, int right, int bottom) = 0;
    virtual void FillRect(const Rect& rect, const Brush& brush) = 0;
    virtual void FrameRect(const Rect& rect, const Brush& brush) = 0;
    virtual void InvertRect(const Rect& rect) = 0;
    virtual COLORREF SetPixel(int x, int y, COLORREF color) = 0;
    // PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS with the selected brush.
    virtual bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) = 0;

    // --- Bit-blits from a memory or image context --------------------------------------------------
    // The source must draw to an image (CreateCompatible, or a PainterContext over a QImage).
    virtual bool BitBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy,
                        std::uint32_t rop) = 0;
    virtual bool StretchBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy,
                            int sWidth, int sHeight, std::uint32_t rop) = 0;
    // Only MASKBLT_SRCCOPY_WHERE_SET: the source where the mask's pixel is not black. On targets
    // whose pixels cannot be read back (printers, PDF) the combining operations SRCAND, SRCPAINT
    // and SRCINVERT draw the source without its pixels of the colour that would leave the
    // destination unchanged (white for SRCAND, black for the others); the other operations that
    // read the destination are not drawn there.
    virtual bool MaskBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy,
                         const DrawingContext& mask, int mx, int my, std::uint32_t rop) = 0;

    // --- Text (UTF-8) -----------------------------------------------------------------------------
    // Text is drawn along the font's escapement, aligned along its turned baseline. A tab is the
    // font's glyph for it, except in DrawText with DT_EXPANDTABS, where it moves to the next stop
    // (every 8 average character widths from the line's start).
    virtual bool TextOut(int x, int y, std::string_view text) = 0;
    // ETO_OPAQUE fills the rectangle with the background colour first; ETO_CLIPPED clips the text
    // to it. An empty text with ETO_OPAQUE is a solid fill.
    virtual bool ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text) = 0;
    virtual Size GetTextExtent(std::string_view text) const = 0;
    virtual TextMetrics GetTextMetrics() const = 0;
    // Lays the text out in the rectangle by the DT_* flags and draws it (not with DT_CALCRECT,
    // which sets the rectangle's right and bottom to the laid-out text's extent instead). Returns
    // the text's height, or with DT_VCENTER or DT_BOTTOM the offset of its bottom from the top.
    virtual int DrawText(std::string_view text, Rect& rect, unsigned format) = 0;

    // --- Clipping ---------------------------------------------------------------------------------
    // SelectClipRect and SelectClipPolygon take device pixels (as a region does); null removes the
    // clipping. The others take logical units. All return NULLREGION, SIMPLEREGION or COMPLEXREGION.
    virtual int SelectClipRect(const Rect* deviceRect) = 0;
    virtual int SelectClipPolygon(const Point* devicePoints, int count, int fillMode) = 0;
    virtual int IntersectClipRect(const Rect& rect) = 0;
    virtual int ExcludeClipRect(const Rect& rect) = 0;
    virtual int OffsetClipRgn(int dx, int dy) = 0;
    // The smallest rectangle around the visible area (the whole device when nothing clips).
    virtual int GetClipBox(Rect& rect) const = 0;
    virtual bool RectVisible(const Rect& rect) const = 0;

    // --- Pictures ---------------------------------------------------------------------------------
    // Replays a recorded picture so that its frame fills the rectangle (logical units of this
    // context): the recorded calls are made again at this device's resolution, clipped by this
    // context's clipping. The picture starts from a fresh state and leaves this context's state
    // unchanged.
    virtual void PlayPicture(const Picture& picture, const Rect& rect) = 0;

private:
    Rect MapRect(const Rect& r, bool toDevice) const
    {
        Point pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
        if (toDevice)
            LPtoDP(pts, 2);
        else
            DPtoLP(pts, 2);
        Rect out{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
        out.Normalize();
        return out;
    }

public:
    // --- Edges and device-independent bitmaps (platform/draw_edge.h gives the numbers) ----------
    // Draws the edge kinds (BDR_*) on the sides that flags (BF_*) name in the system colours of a 3D
    // frame; with BF_ADJUST the rectangle shrinks by what was drawn. Default: solid one-pixel fills.
    virtual bool DrawEdge(Rect& rect, unsigned edge, unsigned flags);
    // Draws the source rectangle of a packed DIB (header, colour table, bits) stretched into the
    // destination rectangle; source rows count from the bottom row. Returns the number of rows
    // drawn, 0 for bytes that are no bitmap. Default: the pixels through a compatible image.
    virtual int StretchDIBits(int x, int y, int width, int height, int sx, int sy, int sWidth, int sHeight,
                              const std::uint8_t* packedDib, std::size_t dibSize, std::uint32_t rop);
    // The focus frame: a dotted one-device-pixel frame along the inside of the rectangle, every
    // other pixel inverted (exclusive or) in a checkerboard fixed to the device, so that drawing it
    // again removes it. The top and bottom lines run the full width, the side lines between them.
    // Not drawn on targets whose pixels cannot be read back (printers, PDF). Default: four strips
    // filled by PatBlt (PATINVERT) with a checkerboard pattern brush; the state is restored.
    virtual void DrawFocusRect(const Rect& rect);

private:
    bool m_bPrintingMark = false;
};

} // namespace platform
