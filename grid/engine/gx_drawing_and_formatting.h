// The drawing and formatting helpers of the grid: solid fills, 3D frames and edges, the pattern
// bitmaps, the line layout of cell texts with alignment, clipping and ellipsis, and the helpers of
// line-separated choice lists. The process-wide object may be replaced by a derived one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grid/engine/gx_range.h"
#include "platform/gdi.h"

namespace platform {
class DrawingContext;
}
class CGXStyle;
class CGXControl;
struct GXRect;

class CGXDrawingAndFormatting {
public:
    virtual ~CGXDrawingAndFormatting() = default;

    // The 8 rows of pattern bitmap index (null for 41 and above).
    virtual const std::array<std::uint8_t, 8>* GetPatternBitmap(unsigned index) const;
    virtual int DrawTextWithEllipsis(platform::DrawingContext& dc, std::string_view text,
                                     platform::Rect textRect, unsigned format, const platform::Rect* clip,
                                     int ellipsisType);
    virtual int DrawText(platform::DrawingContext& dc, std::string_view text, platform::Rect textRect,
                         unsigned format, const platform::Rect* clip);
    // The first length bytes of the text (all of it with -1) laid out in the rectangle with the
    // flags' alignment and drawn clipped to clip (the rectangle itself without one).
    virtual int DrawTextInRect(platform::DrawingContext& dc, std::string_view text, int length,
                               platform::Rect rect, unsigned flags, const platform::Rect* clip);
    // Performed by the installed rotated-text feature (nothing without it).
    virtual bool DrawRotatedText(platform::DrawingContext& dc, std::string_view text,
                                 const platform::Rect& rect, unsigned format, int orientation,
                                 const platform::Rect* clip);
    virtual int GetCharIndexFromPoint(platform::DrawingContext& dc, std::string_view text,
                                      const platform::Rect& textRect, unsigned format, int x, int y);
    // The byte index of the character under (x, y) in the first length bytes of the text (all of it
    // with -1) laid out in the rectangle with the flags, as GetCharIndexFromPoint finds it; -1 none.
    virtual int GetCharIndexAtPoint(platform::DrawingContext& dc, std::string_view text, int length,
                                    const platform::Rect& rect, unsigned flags, int x, int y);
    virtual int CalcTextLines(platform::DrawingContext& dc, std::string_view text, platform::Rect& rect,
                              unsigned format, std::vector<int>& starts, std::vector<int>& lengths)
    {
        return CalcTextLinesEx(dc, text, rect, format, starts, lengths, 32);
    }
    // Lays text out into lines (byte starts and lengths); moves the rectangle's top for DT_VCENTER
    // and DT_BOTTOM. The rectangle's right and bottom are inclusive here.
    virtual int CalcTextLinesEx(platform::DrawingContext& dc, std::string_view text, platform::Rect& rect,
                                unsigned format, std::vector<int>& starts, std::vector<int>& lengths,
                                int maxLines);
    // The display text of the value (the style's value when none is given) through the installed
    // number formats; the last two words are passed on and read by no format.
    virtual void FormatValue(std::string& text, const CGXStyle& style, const std::string* value,
                             unsigned valueType, unsigned wordA = 0, unsigned wordB = 0);
    // Through the installed number formats; false without them.
    virtual bool IsNumber(const std::string& text, double* value, unsigned* format, unsigned* places);
    virtual void Draw3dRect(platform::DrawingContext& dc, int left, int top, int right, int bottom, int width,
                            std::uint32_t topLeft, std::uint32_t bottomRight);
    virtual void DrawBorder(platform::DrawingContext& dc, platform::Rect& rect, bool outer, bool draw3d);
    // The sunken 3D frame of a window: a flat outer edge when outer is set, then a sunken edge when
    // inner is set; each shrinks the rectangle by its width.
    virtual void DrawEdgeFrame(platform::DrawingContext& dc, platform::Rect& rect, bool outer, bool inner);
    // The text (or "--") centred in the rectangle in a box 3 pixels wider on each side, with a
    // one-pixel frame in the button-shadow colour around the box when focus is set.
    virtual void DrawButtonText(platform::DrawingContext& dc, const platform::Rect& rect, bool focus,
                                const std::string& text, unsigned format);
    // The static cell: background, then the text (or the pool bitmap it names) in the control's
    // text rectangle, turned, with ellipsis or plain as the style asks, then the child parts.
    virtual void DrawStatic(CGXControl* control, platform::DrawingContext& dc, const GXRect& rect, ROWCOL row,
                            ROWCOL col, const CGXStyle& style, const CGXStyle* standard);

private:
    int m_lastWidth = -1; // the width of the last layout's single line when it was measured whole
};

CGXDrawingAndFormatting* GXGetDrawingAndFormatting();
void GXSetDrawingAndFormatting(CGXDrawingAndFormatting* object);

// Grid colour values (a top byte 0x41..0xFE names a system colour) as fills.
void GXPatBltXY(platform::DrawingContext& dc, int x, int y, int width, int height, std::uint32_t color);
void GXPatBlt(platform::DrawingContext& dc, const platform::Rect& rect, std::uint32_t color);
void GXDrawEdge(platform::DrawingContext& dc, platform::Rect& rect, unsigned edge, bool adjust);
void GXDraw3dRectEx(platform::DrawingContext& dc, const platform::Rect& rect, int width,
                    std::uint32_t topLeft, std::uint32_t bottomRight);
void GXFillAndEdge(platform::DrawingContext& dc, int x, int y, int width, int height, bool pressed,
                   std::uint32_t color);
// A push button: raised, or sunken with flags 0x04 (its text then moved by one pixel); a focus frame
// with flags 0x01.
void GXDrawPushButton(platform::DrawingContext& dc, int x, int y, int width, int height, unsigned flags,
                      const std::string& text);
void GXInvertRect(platform::DrawingContext& dc, const platform::Rect& rect, const platform::Rect* clip);
// Draws width x height device pixels of the bitmap (an image context) at (x, y), leaving the
// destination where the bitmap has the transparent colour; false when no mask can be made.
bool GXDrawTransparentBitmap(platform::DrawingContext& dc, platform::DrawingContext& bitmap, int width,
                             int height, int x, int y, std::uint32_t transparent);
// The value formatted by the process-wide drawing and formatting object.
void GXFormatText(std::string& text, const CGXStyle& style, const std::string* value, unsigned valueType,
                  unsigned wordA = 0, unsigned wordB = 0);
// GXFillAndEdge always sunken, and in the button-face colour.
void GXFillAndSunkenEdge(platform::DrawingContext& dc, int x, int y, int width, int height,
                         std::uint32_t color);
void GXFillButtonFaceAndEdge(platform::DrawingContext& dc, int x, int y, int width, int height, bool pressed);

// The 20-colour table.
int GXFindColorIndex(std::uint32_t color);
std::uint32_t GXGetColorByIndex(int index);

// Choice lists: lines separated by CR LF, CR or LF.
int GXExtractLine(std::string& text, std::string& line);
std::string GXGetTabColumnText(const std::string& line, int column, std::size_t size);
int GXFindTabbedChoice(const std::string& search, int column, const std::string& choices, bool skipFirstLine,
                       std::string& line, bool exact);
void GXSortChoiceList(std::string& choices, int column, bool keepFirstLine);
