// The default DrawEdge, StretchDIBits and DrawFocusRect of every drawing context, built from its fills and
// blits. Qt-free, in the core library: the interface's run-time type lives here with its first out-of-line
// virtual, and headless grid code refers to it.
#include <algorithm>
#include <vector>

#include "platform/dib.h"
#include "platform/draw_edge.h"
#include "platform/drawing_context.h"
#include "platform/sys_colors.h"

namespace platform {

namespace {

struct RingColors {
    int topLeft;
    int bottomRight;
};

// The system colours of the outer (bits 0-1) or inner (bits 2-3) ring of an edge.
RingColors Ring(unsigned edge, unsigned flags, bool outer)
{
    const unsigned raised = outer ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
    if (flags & BF_MONO)
        return outer ? RingColors{6, 6} : RingColors{5, 5};
    if (flags & BF_FLAT)
        return outer ? RingColors{16, 16} : RingColors{15, 15};
    if (edge & raised)
        return outer ? RingColors{22, 21} : RingColors{20, 16};
    return outer ? RingColors{16, 20} : RingColors{21, 22};
}

void Fill(DrawingContext& dc, int left, int top, int right, int bottom, int sysColor)
{
    if (right > left && bottom > top)
        dc.FillRect(Rect{left, top, right, bottom}, Brush::Solid(GetSysColor(sysColor)));
}

// One one-pixel ring on the sides that flags name; the rectangle shrinks on those sides.
void DrawRing(DrawingContext& dc, Rect& r, unsigned flags, RingColors c)
{
    if (flags & BF_TOP)
        Fill(dc, r.left, r.top, r.right - 1, r.top + 1, c.topLeft);
    if (flags & BF_LEFT)
        Fill(dc, r.left, r.top, r.left + 1, r.bottom - 1, c.topLeft);
    if (flags & BF_BOTTOM)
        Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, c.bottomRight);
    if (flags & BF_RIGHT)
        Fill(dc, r.right - 1, r.top, r.right, r.bottom - 1, c.bottomRight);
    if (flags & BF_LEFT)
        ++r.left;
    if (flags & BF_TOP)
        ++r.top;
    if (flags & BF_RIGHT)
        --r.right;
    if (flags & BF_BOTTOM)
        --r.bottom;
}

} // namespace

bool DrawingContext::DrawEdge(Rect& rect, unsigned edge, unsigned flags)
{
    Rect r = rect;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER))
        DrawRing(*this, r, flags, Ring(edge, flags, true));
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER))
        DrawRing(*this, r, flags, Ring(edge, flags, false));
    if (flags & BF_MIDDLE)
        Fill(*this, r.left, r.top, r.right, r.bottom, (flags & BF_MONO) ? 5 : 15);
    if (flags & BF_ADJUST)
        rect = r;
    return true;
}

int DrawingContext::StretchDIBits(int x, int y, int width, int height, int sx, int sy, int sWidth,
                                  int sHeight, const std::uint8_t* packedDib, std::size_t dibSize,
                                  std::uint32_t rop)
{
    const std::optional<DibInfo> info = ParseDib(packedDib, dibSize);
    if (!info || sWidth <= 0 || sHeight <= 0 || width == 0 || height == 0)
        return 0;
    // The part of the source rectangle inside the bitmap (rows counted from the bottom), and the
    // part of the destination it maps to.
    const long long ix0 = std::max(sx, 0),
                    ix1 = std::min<long long>(static_cast<long long>(sx) + sWidth, info->width);
    const long long iy0 = std::max(sy, 0),
                    iy1 = std::min<long long>(static_cast<long long>(sy) + sHeight, info->height);
    if (ix0 >= ix1 || iy0 >= iy1)
        return 0;
    const long long top = static_cast<long long>(sy) + sHeight;
    const int dx0 = static_cast<int>(x + (ix0 - sx) * width / sWidth);
    const int dx1 = static_cast<int>(x + (ix1 - sx) * width / sWidth);
    const int dy0 = static_cast<int>(y + (top - iy1) * height / sHeight);
    const int dy1 = static_cast<int>(y + (top - iy0) * height / sHeight);
    const int w = static_cast<int>(ix1 - ix0), h = static_cast<int>(iy1 - iy0);
    std::unique_ptr<DrawingContext> image = CreateCompatible(w, h);
    if (!image)
        return 0;
    const int firstRow = info->height - static_cast<int>(iy1); // top-down row of the part's top
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            image->SetPixel(i, j, DibPixel(*info, packedDib, static_cast<int>(ix0) + i, firstRow + j));
    StretchBlt(dx0, dy0, dx1 - dx0, dy1 - dy0, *image, 0, 0, w, h, rop);
    return h;
}

// The four strips of a focus frame in device pixels: top and bottom full width, sides between.
static std::vector<Rect> FocusRectStrips(const Rect& device)
{
    std::vector<Rect> strips;
    if (device.right <= device.left || device.bottom <= device.top)
        return strips;
    strips.push_back({device.left, device.top, device.right, device.top + 1});
    if (device.bottom - device.top > 1)
        strips.push_back({device.left, device.bottom - 1, device.right, device.bottom});
    if (device.bottom - device.top > 2) {
        strips.push_back({device.left, device.top + 1, device.left + 1, device.bottom - 1});
        if (device.right - device.left > 1)
            strips.push_back({device.right - 1, device.top + 1, device.right, device.bottom - 1});
    }
    return strips;
}

void DrawingContext::DrawFocusRect(const Rect& rect)
{
    Rect device = LPtoDP(rect);
    device.Normalize();
    const std::vector<Rect> strips = FocusRectStrips(device);
    if (strips.empty())
        return;
    // A set bit of the pattern takes the background colour (white: inverted), a clear bit the text
    // colour (black: left alone); pixel (x, y) is inverted when x + y is even.
    const Brush oldBrush = SelectBrush(Brush::Pattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
    const COLORREF oldText = SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBk = SetBkColor(RGB(255, 255, 255));
    const Point oldOrg = SetBrushOrg(0, 0);
    for (const Rect& strip : strips) {
        Rect r = DPtoLP(strip);
        r.Normalize();
        PatBlt(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()), PATINVERT);
    }
    SetBrushOrg(oldOrg.x, oldOrg.y);
    SetBkColor(oldBk);
    SetTextColor(oldText);
    SelectBrush(oldBrush);
}

} // namespace platform
