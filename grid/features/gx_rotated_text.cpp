/*
 * Draws one line of text turned by an angle so that it sits in a cell rectangle. DrawRotatedText
 * measures the text, gets its starting point from GXRotatedTextOrigin and writes it under a clip
 * that it takes back afterwards. GXRotatedTextOrigin first normalises the orientation with
 * GXRotatedTextAngle, then picks a formula by the range the angle falls in.
 */
#include "grid/features/gx_rotated_text.h"

#include <cmath>

#include "platform/gdi.h"

double GXRotatedTextAngle(int orientation)
{
    double a = orientation / 10.0;
    // Whole turns are added or taken off: -900 becomes -90 and then 270, and 3600 becomes 360 and
    // then 0.
    while (a < 0)
        a += 360;
    while (a >= 360)
        a -= 360;
    return a;
}

platform::Point GXRotatedTextOrigin(const platform::Rect& rect, unsigned format, int orientation, int textCx,
                                    int textCy)
{
    constexpr double kRadians = 0.017453292519444445;
    const double a = GXRotatedTextAngle(orientation);
    const double L = rect.left, T = rect.top, W = rect.right - rect.left, H = rect.bottom - rect.top;
    const double cx = textCx, cy = textCy;
    const bool right = format & platform::DT_RIGHT, centre = format & platform::DT_CENTER;
    const bool bottom = format & platform::DT_BOTTOM, vcentre = format & platform::DT_VCENTER;
    double x = 0, y = 0;
    if (a <= 90) {
        const double r = a * kRadians, s = std::sin(r), c = std::cos(r);
        // DT_RIGHT wins over DT_CENTER when both are set, and DT_BOTTOM over DT_VCENTER in the
        // same way.
        x = right ? L + W - cx * c - cy : centre ? L + (W - cx * c) / 2 - cy / 2 : L;
        y = bottom ? T + H - cy / 2 : vcentre ? T + H / 2 + (cx * s) / 2 : T + cx * s + cy / 2;
    } else if (a < 180) {
        const double r = (a - 90) * kRadians, s = std::sin(r), c = std::cos(r);
        double x0 = L + cx * s;
        if (x0 > rect.right)
            x0 = rect.right - cy;
        const double y0 = T + cx * c + cy;
        x = right ? x0 + W - cx * c - cy : centre ? x0 + (W - cx * c) / 2 - cy / 2 : x0;
        y = bottom ? y0 + H - cx * s - cy : vcentre ? y0 + (H - cx * s) / 2 - cy / 2 : y0;
    } else {
        const bool third = a <= 270;
        // The angle is counted from the start of its quarter turn; exactly 270 still belongs to
        // the quarter that starts at 180.
        const double r = (a - (third ? 180 : 270)) * kRadians, s = std::sin(r), c = std::cos(r);
        const double x0 = third ? L + cx * c + cy : L + cy * s;
        x = right ? x0 + W - cx * c - cy : centre ? x0 + (W - cx * c) / 2 - cy / 2 : x0;
        y = bottom ? T + H - cx * s - cy : vcentre ? T + (H - cx * s) / 2 - cy / 2 : T;
    }
    return {static_cast<int>(x), static_cast<int>(y)};
}

bool CGXDrawRotatedTextImp::DrawRotatedText(platform::DrawingContext& dc, std::string_view text,
                                            const platform::Rect& textRect, unsigned format, int orientation,
                                            const platform::Rect* clip)
{
    const platform::Size extent = dc.GetTextExtent(text);
    const int saved = dc.SaveDC();
    // The clip can only shrink the one already set, and RestoreDC brings the old one back.
    dc.IntersectClipRect(clip ? *clip : textRect);
    const platform::Point at = GXRotatedTextOrigin(textRect, format, orientation, extent.cx, extent.cy);
    dc.TextOut(at.x, at.y, text);
    dc.RestoreDC(saved);
    return false;
}

void GXInstallDrawRotatedText()
{
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallFeature(state->m_pDrawRotatedTextImp, [] { return new CGXDrawRotatedTextImp; });
}
