/*
 * Lays out, draws and hit-tests cell text, and supplies the fills, edges, buttons, masked bitmaps
 * and tab-separated choice lists that go with it. Cell drawing starts in DrawStatic, which picks a
 * bitmap, rotated text or plain text; plain text ends in DrawTextWithEllipsis. Drawing and hit
 * testing both break lines through CalcTextLinesEx, so they agree only when given the same
 * rectangle, format and font. Text rectangles here include their right and bottom pixels, while
 * fills take a width and a height. The library state holds the one shared formatting object.
 */
#include "grid/engine/gx_drawing_and_formatting.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <strings.h>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/draw_edge.h"
#include "platform/drawing_context.h"

using platform::DrawingContext;
using platform::Rect;

namespace {

constexpr std::array<std::array<std::uint8_t, 8>, 41> kPatterns = {{
    {0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE}, {0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF},
    {0xFF, 0xFF, 0xEE, 0xFF, 0xFF, 0xFF, 0xBB, 0xFF}, {0xFB, 0xFF, 0xBF, 0xFF, 0xFA, 0xFF, 0xAF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
    {0x55, 0xCC, 0x99, 0x44, 0x55, 0xCC, 0x99, 0x44}, {0x44, 0x99, 0xCC, 0x55, 0x44, 0x99, 0xCC, 0x55},
    {0x55, 0x55, 0x99, 0x99, 0x55, 0x55, 0x99, 0x99}, {0x55, 0x00, 0x99, 0x00, 0x55, 0x00, 0x99, 0x00},
    {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}, {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD},
    {0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77}, {0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE},
    {0xEE, 0x00, 0xEE, 0xEE, 0xEE, 0x00, 0xEE, 0xEE}, {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0xBB, 0x55, 0xEE},
    {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF},
    {0xFE, 0xFF, 0xFB, 0xFF, 0xEF, 0xFF, 0xBF, 0xFF}, {0xF7, 0xFF, 0xFD, 0xFF, 0x7F, 0xFF, 0xDF, 0xFF},
    {0x88, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF}, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE}, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},
    {0xF7, 0xFB, 0xFD, 0xFE, 0x7F, 0xBF, 0xDF, 0xEF}, {0x00, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3},
    {0xF3, 0xF9, 0xFC, 0x7E, 0x3F, 0x9F, 0xCF, 0xE7}, {0xE7, 0xCF, 0x9F, 0x3F, 0x7E, 0xFC, 0xF9, 0xF3},
    {0x00, 0x00, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11},
    {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}, {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51}, {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF},
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF},
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},
}};

constexpr std::array<std::uint32_t, 20> kColors = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x800000, 0x008000,
    0x808000, 0x000080, 0x800080, 0x008080, 0x808080, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0,
};

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The byte length of the UTF-8 character at text[i] (1 for a stray byte).
std::size_t CharLength(std::string_view text, std::size_t i)
{
    // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three. A
    // continuation byte counts as one, and a character cut off by the end of the text is limited
    // to what is left. With i inside the text the result is at least 1, so the loops that add it
    // come to an end.
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    return std::min(n, text.size() - i);
}

std::size_t CharCount(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i))
        ++n;
    return n;
}

// The byte offset of the end of the first k characters.
std::size_t CharsEnd(std::string_view text, std::size_t k)
{
    // Stops at the end of the text when k is larger than the character count, so the result can go
    // straight into substr.
    std::size_t i = 0;
    while (k-- && i < text.size())
        i += CharLength(text, i);
    return i;
}

int LineAdvance(const platform::TextMetrics& tm)
{
    // A pitch of 20 or more is tightened by one pixel: 20 becomes 19, while 19 stays 19.
    const int sum = tm.height + tm.externalLeading;
    return sum > 19 ? sum - 1 : sum;
}

// The x of a line of the given width (DrawText's alignment rules). clipped: a single character
// wider than the clip rectangle.
int LineX(const Rect& textRect, const Rect& clip, unsigned format, int width, bool singleChar, bool& clipped)
{
    clipped = false;
    const int textWidth = textRect.right - textRect.left + 1;
    const int clipWidth = clip.right - clip.left + 1;
    if (singleChar && width > clipWidth) {
        clipped = true;
        return clip.left;
    }
    // A single character too wide for the text area but not for the clip moves left as far as
    // needed to end inside the clip.
    if (singleChar && width > textWidth)
        return std::min(clip.right - width, textRect.left);
    if (format & platform::DT_RIGHT)
        return std::max(textRect.right - width, textRect.left);
    if (format & platform::DT_CENTER)
        return std::max(textRect.left + (textWidth - width) / 2, textRect.left);
    return textRect.left;
}

// Clipped lines are left out of pictures, except those recorded as printouts.
bool MayDrawClipped(DrawingContext& dc)
{
    return dc.GetDeviceKind() != platform::DeviceKind::Metafile || dc.HasPrintingMark();
}

void TextOutClipped(DrawingContext& dc, int x, int y, std::string_view text, const Rect& clip)
{
    const int saved = dc.SaveDC();
    // Clipping rectangles exclude their right and bottom edge, so one is added to each.
    // Intersecting can only narrow the clipping already in force, and RestoreDC brings that back.
    dc.IntersectClipRect(Rect{clip.left, clip.top, clip.right + 1, clip.bottom + 1});
    dc.TextOut(x, y, text);
    dc.RestoreDC(saved);
}

// The text metrics of the context's font, remembered while the context, its font and its mapping
// stay the same (a page of cells asks for them once instead of once a cell).
const platform::TextMetrics& Metrics(DrawingContext& dc)
{
    struct Cache {
        const DrawingContext* dc = nullptr;
        platform::Font font;
        int mapMode = 0;
        platform::Size windowExt, viewportExt;
        platform::DeviceKind kind = platform::DeviceKind::Display;
        int dpi = 0;
        platform::TextMetrics tm;
    };
    // One entry per thread. The reference handed out points into it, so a later call with another
    // context or font overwrites what it shows; a caller that needs the values for longer copies
    // them.
    static thread_local Cache cache;
    const platform::Font font = dc.GetFont();
    const int mapMode = dc.GetMapMode();
    const platform::Size windowExt = dc.GetWindowExt(), viewportExt = dc.GetViewportExt();
    const platform::DeviceKind kind = dc.GetDeviceKind();
    const int dpi = dc.GetDeviceCaps(platform::LOGPIXELSY);
    // The address alone does not identify a context, since a new one can be created where an old
    // one was; font, mapping, device kind and resolution must match too. The null pointer of a
    // fresh cache forces the first query.
    if (cache.dc != &dc || !(cache.font == font) || cache.mapMode != mapMode ||
        !(cache.windowExt == windowExt) || !(cache.viewportExt == viewportExt) || cache.kind != kind ||
        cache.dpi != dpi) {
        cache.tm = dc.GetTextMetrics();
        cache.dc = &dc;
        cache.font = font;
        cache.mapMode = mapMode;
        cache.windowExt = windowExt;
        cache.viewportExt = viewportExt;
        cache.kind = kind;
        cache.dpi = dpi;
    }
    return cache.tm;
}

} // namespace

const std::array<std::uint8_t, 8>* CGXDrawingAndFormatting::GetPatternBitmap(unsigned index) const
{
    // The pointer leads into a static table and stays valid for the whole run; an index of 41 or
    // more gives null.
    return index < kPatterns.size() ? &kPatterns[index] : nullptr;
}

// Breaks the text into lines and stores each as a byte offset and a byte length, without its line
// break characters. Vertical alignment is applied by moving rect.top, so callers pass a copy and
// read the first line's y from it. Without DT_WORDBREAK only one line is produced. The answer is
// the number of lines, and empty text still gives one line of length 0.
int CGXDrawingAndFormatting::CalcTextLinesEx(DrawingContext& dc, std::string_view text, Rect& rect,
                                             unsigned format, std::vector<int>& starts,
                                             std::vector<int>& lengths, int maxLines)
{
    starts.clear();
    lengths.clear();
    const platform::TextMetrics& tm = Metrics(dc);
    const int usable = rect.right - rect.left + 1;
    const int lineHeight = tm.height + tm.externalLeading;
    const int avail = rect.bottom - rect.top;
    const int further = lineHeight > 0 && lineHeight < avail - lineHeight / 3 ? avail / lineHeight : 0;
    const bool wordBreak = format & platform::DT_WORDBREAK;
    const std::size_t len = text.size();
    int running = 0;
    std::size_t pos = 0;
    // Marks the width as unknown, so that a caller does not take the width of an earlier text for
    // this one.
    m_lastWidth = -1;
    // A text without a break that fits is one line, whatever its words.
    if (len != 0 && text.find_first_of("\r\n") == std::string_view::npos) {
        const platform::Size whole = dc.GetTextExtent(text);
        if (whole.cx <= usable) {
            starts.push_back(0);
            lengths.push_back(static_cast<int>(len));
            m_lastWidth = whole.cx;
            running = whole.cy + 1;
            // Only text that ends above the bottom is moved; taller text keeps its top. With a
            // rectangle from 0 to 100 and 17 used, the middle adds (100 - 17) / 2 = 41 when there
            // is no external leading, and the bottom adds 83.
            const int linesEnd = rect.top + running;
            if (linesEnd < rect.bottom) {
                if (format & platform::DT_VCENTER)
                    rect.top += (rect.bottom + tm.externalLeading - linesEnd) / 2;
                else if (format & platform::DT_BOTTOM)
                    rect.top += rect.bottom - linesEnd;
            }
            return 1;
        }
    }
    auto record = [&](std::size_t start, std::size_t end) {
        starts.push_back(static_cast<int>(start));
        lengths.push_back(static_cast<int>(end - start));
    };
    auto extent = [&](std::size_t start, std::size_t end) {
        return dc.GetTextExtent(text.substr(start, end - start));
    };
    for (;;) {
        std::size_t end = pos, previous = pos;
        int words = 0;
        bool tooWide = false;
        platform::Size size{0, tm.height};
        for (;;) {
            // One step takes leading blanks, a word and the blanks behind it, so blanks stay with
            // the word before them and a following line starts on a word. In "ab cd" the steps end
            // at 3 and 5. No progress means a line break or the end of the text, which leaves an
            // empty line.
            std::size_t next = end;
            while (next < len && text[next] == ' ')
                ++next;
            while (next < len && text[next] != ' ' && !IsBreak(text[next]))
                next += CharLength(text, next);
            while (next < len && text[next] == ' ')
                ++next;
            if (next == end)
                break;
            // previous remembers where the line last fitted, in case the word just added proves
            // too wide.
            previous = end;
            end = next;
            ++words;
            size = extent(pos, end);
            if (size.cx > usable) {
                tooWide = true;
                break;
            }
            if (end >= len || IsBreak(text[end]))
                break;
        }
        running += size.cy + 1;
        const int lineIndex = static_cast<int>(starts.size());
        bool more = true;
        std::size_t nextStart = end;
        if (!tooWide) {
            record(pos, end);
            if (end >= len) {
                more = false;
            } else {
                // A break: CR LF counts as one; a break at the end gives one more empty line.
                nextStart = end + ((text[end] == '\r' && end + 1 < len && text[end + 1] == '\n') ? 2 : 1);
                // A break that is not the last thing in the text simply starts the next line. In
                // "ab\r\n" nextStart is 4, the end, so the lines are (0, 2) and, if wrapping is on
                // and there is room, (4, 0).
                if (nextStart >= len) {
                    if (wordBreak && lineIndex < further && lineIndex + 1 < maxLines) {
                        record(len, len);
                        running += size.cy + 1;
                    }
                    more = false;
                }
            }
        } else if (wordBreak && words > 1 && lineIndex < further) {
            // Wraps before the word that did not fit. At 10 pixels a character and 80 usable, "one
            // two three" fits up to offset 8 and records (0, 8). More than one word is required
            // because previous equals pos after the first, and the loop would then stand still. On
            // the last allowed line the text is cut by characters instead.
            record(pos, previous);
            nextStart = previous;
        } else {
            // Cut by characters: as many as fit, at least one.
            std::size_t cut = pos + CharLength(text, pos);
            // At 10 pixels a character and 35 usable, "abcdef" is cut after 3 characters. The
            // first character is taken unmeasured, so even a column narrower than one character
            // makes progress.
            while (cut < len && !IsBreak(text[cut])) {
                const std::size_t next = cut + CharLength(text, cut);
                if (extent(pos, next).cx > usable)
                    break;
                cut = next;
            }
            record(pos, cut);
            nextStart = cut;
            // A break right behind the cut belongs to this line; left in place, it would produce
            // an empty line next.
            if (nextStart < len && IsBreak(text[nextStart]))
                nextStart +=
                    (text[nextStart] == '\r' && nextStart + 1 < len && text[nextStart + 1] == '\n') ? 2 : 1;
            if (nextStart >= len)
                more = false;
        }
        // further is an index and count a number of lines, so with further at 3 the loop ends once
        // a fourth line is recorded.
        const int count = static_cast<int>(starts.size());
        if (!more || !wordBreak || count > further || count >= maxLines)
            break;
        pos = nextStart;
    }
    const int linesEnd = rect.top + running;
    if (linesEnd < rect.bottom) {
        if (format & platform::DT_VCENTER)
            rect.top += (rect.bottom + tm.externalLeading - linesEnd) / 2;
        else if (format & platform::DT_BOTTOM)
            rect.top += rect.bottom - linesEnd;
    }
    return static_cast<int>(starts.size());
}

int CGXDrawingAndFormatting::DrawText(DrawingContext& dc, std::string_view text, Rect textRect,
                                      unsigned format, const Rect* clip)
{
    return DrawTextWithEllipsis(dc, text, textRect, format, clip, 0);
}

int CGXDrawingAndFormatting::DrawTextInRect(DrawingContext& dc, std::string_view text, int length, Rect rect,
                                            unsigned flags, const Rect* clip)
{
    // A negative length, or one beyond the text, means the whole text.
    if (length >= 0 && static_cast<std::size_t>(length) < text.size())
        text = text.substr(0, static_cast<std::size_t>(length));
    return DrawText(dc, text, rect, flags, clip);
}

// Draws each line of the layout, shortening it first as the ellipsis value asks: 0 leaves it
// alone, 1 ends cut text in dots, 2 replaces a single-line text that does not fit by "#" signs.
// Alignment comes after that, because it needs the width of what is really drawn. Returns the
// number of lines laid out.
int CGXDrawingAndFormatting::DrawTextWithEllipsis(DrawingContext& dc, std::string_view text, Rect textRect,
                                                  unsigned format, const Rect* clipRect, int ellipsis)
{
    const Rect clip = clipRect ? *clipRect : textRect;
    std::vector<int> starts, lengths;
    Rect laid = textRect;
    const int count = CalcTextLinesEx(dc, text, laid, format, starts, lengths, 32);
    // Read straight after the layout, since the next CalcTextLinesEx call on this object
    // overwrites it. It saves measuring the commonest case, a short single line, a second time.
    const int knownWidth = m_lastWidth; // the width of a single line measured whole
    const platform::TextMetrics tm = Metrics(dc);
    const int advance = LineAdvance(tm);
    const int textWidth = textRect.right - textRect.left + 1;
    int y = laid.top;
    for (int i = 0; i < count; ++i) {
        const auto start = static_cast<std::size_t>(starts[static_cast<std::size_t>(i)]);
        std::string line(text.substr(start, static_cast<std::size_t>(lengths[static_cast<std::size_t>(i)])));
        // False when more text follows this line, be it a further line or only a line break; that
        // is what calls for an ellipsis.
        const bool holdsRest = start + line.size() >= text.size();
        int width = count == 1 && knownWidth >= 0 ? knownWidth : dc.GetTextExtent(line).cx;
        const bool single = CharCount(line) == 1;
        if (ellipsis == 2 && (format & platform::DT_SINGLELINE) && single &&
            width > clip.right - clip.left + 1) {
            line = "#";
            width = dc.GetTextExtent(line).cx;
        } else if (ellipsis == 1 && !holdsRest && CharCount(line) >= 2 &&
                   (textRect.bottom - y < tm.ascent * 3 / 4 + advance || i == count - 1)) {
            // Reached on the last line laid out or the last with room below it: with an ascent of
            // 12 and an advance of 16, that is when fewer than 9 + 16 = 25 pixels remain. One
            // character is given up at once for the dots.
            std::size_t chars = CharCount(line) - 1;
            std::string dots = "...";
            std::string shown = line.substr(0, CharsEnd(line, chars)) + dots;
            while (dc.GetTextExtent(shown).cx > textWidth) {
                // Characters go first, down to one, then the dots one by one. When both are used
                // up the loop ends even if the single character is still too wide.
                if (chars > 1)
                    --chars;
                else if (!dots.empty())
                    dots.pop_back();
                else
                    break;
                shown = line.substr(0, CharsEnd(line, chars)) + dots;
            }
            line = shown;
            width = dc.GetTextExtent(line).cx;
        } else if (ellipsis == 2 && (format & platform::DT_SINGLELINE) && !holdsRest) {
            // The minimum of 1 guards the division when the font reports no width for "#". With 50
            // pixels and signs 8 wide, 6 are drawn; a column narrower than one sign still gets
            // one.
            const int pound = std::max(1, dc.GetTextExtent("#").cx);
            const int n = textWidth / pound;
            line.assign(static_cast<std::size_t>(std::max(n, 1)), '#');
            width = dc.GetTextExtent(line).cx;
        }
        bool clipped = false;
        const int x = LineX(textRect, clip, format, width, CharCount(line) == 1, clipped);
        // A line taller than what is left of its cell stays inside the cell: no neighbour painted
        // before or after it shows a part of it.
        const bool pastRows = y < clip.top || y + tm.height > clip.bottom + 1;
        if (clipped) {
            // In a picture without the printing mark, an oversized single character is dropped
            // altogether, whereas a line that is only too tall falls through to the plain TextOut
            // below.
            if (MayDrawClipped(dc))
                TextOutClipped(dc, x, y, line, clip);
        } else if (pastRows && MayDrawClipped(dc)) {
            TextOutClipped(dc, x, y, line, clip);
        } else {
            dc.TextOut(x, y, line);
        }
        y += advance;
    }
    return count;
}

// Lays the text out again and finds the line from y and the character from x. The answer is a byte
// offset into the whole text, not a character number, and -1 when the point lies outside the
// lines.
int CGXDrawingAndFormatting::GetCharIndexFromPoint(DrawingContext& dc, std::string_view text,
                                                   const Rect& textRect, unsigned format, int x, int y)
{
    std::vector<int> starts, lengths;
    Rect laid = textRect;
    const int count = CalcTextLinesEx(dc, text, laid, format, starts, lengths, 32);
    const platform::TextMetrics tm = Metrics(dc);
    const int lineHeight = tm.height + tm.externalLeading;
    if (count == 0 || lineHeight <= 0 || y < laid.top)
        return -1;
    const int line = (y - laid.top) / lineHeight;
    if (line >= count)
        return -1;
    const auto start = static_cast<std::size_t>(starts[static_cast<std::size_t>(line)]);
    const std::string_view s =
        text.substr(start, static_cast<std::size_t>(lengths[static_cast<std::size_t>(line)]));
    bool clipped = false;
    const int origin = LineX(textRect, textRect, format, dc.GetTextExtent(s).cx, false, clipped);
    // A click a little beside the text still counts: with a widest character of 15, up to 5 pixels
    // left of the line hits its first character and up to 5 right of it the last.
    const int slack = tm.maxCharWidth / 3;
    if (x < origin - slack)
        return -1;
    int left = origin;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = CharLength(s, i);
        const int w = dc.GetTextExtent(s.substr(i, n)).cx;
        if (x < left + w)
            return static_cast<int>(start + i);
        left += w;
        i += n;
    }
    if (x > left + slack)
        return -1;
    // An empty line has no character to hit, so its own start offset is answered.
    return s.empty() ? static_cast<int>(start)
                     : static_cast<int>(start + s.size() - CharLength(s, s.size() - 1));
}

int CGXDrawingAndFormatting::GetCharIndexAtPoint(DrawingContext& dc, std::string_view text, int length,
                                                 const Rect& rect, unsigned flags, int x, int y)
{
    if (length >= 0 && static_cast<std::size_t>(length) < text.size())
        text = text.substr(0, static_cast<std::size_t>(length));
    return GetCharIndexFromPoint(dc, text, rect, flags, x, y);
}

// An installed number formatter decides alone. Without one an explicit value wins over the style's
// value, and a style that has none gives an empty text rather than leaving the old one.
void CGXDrawingAndFormatting::FormatValue(std::string& text, const CGXStyle& style, const std::string* value,
                                          unsigned valueType, unsigned, unsigned)
{
    if (auto* imp = GXGetLibraryState()->m_pNumberFormattingImp)
        imp->FormatText(text, style, value, valueType);
    else if (value)
        text = *value;
    else
        text = style.Includes(GX_VALUE) ? style.GetValue() : std::string();
}

bool CGXDrawingAndFormatting::IsNumber(const std::string& text, double* value, unsigned* format,
                                       unsigned* places)
{
    auto* imp = GXGetLibraryState()->m_pNumberFormattingImp;
    // Without an installed formatter nothing counts as a number, and the output arguments are not
    // written.
    return imp && imp->ParseNumber(text, value, format, places);
}

// right and bottom name the last pixel column and row, not the ones behind them. Each pass draws
// one ring and moves all four sides inwards by a pixel.
void CGXDrawingAndFormatting::Draw3dRect(DrawingContext& dc, int left, int top, int right, int bottom,
                                         int width, std::uint32_t topLeft, std::uint32_t bottomRight)
{
    const std::uint32_t saved = dc.GetBkColor();
    for (int i = 0; i < width; ++i) {
        GXPatBltXY(dc, left, top, right - left, 1, topLeft);
        GXPatBltXY(dc, left, top, 1, bottom - top, topLeft);
        // The extra pixel gives the bottom strip both lower corners. For 0 to 9 the top and left
        // strips cover 0 to 8, the bottom one 0 to 9 and the right one 0 to 8, so the top right
        // corner takes the bottomRight colour.
        GXPatBltXY(dc, left, bottom, right - left + 1, 1, bottomRight);
        GXPatBltXY(dc, right, top, 1, bottom - top, bottomRight);
        ++left;
        ++top;
        --right;
        --bottom;
    }
    dc.SetBkColor(saved);
}

// rect comes back smaller by the edges drawn, because of BF_ADJUST, so the caller can go on with
// the inner area. With neither flag set nothing is drawn and rect is unchanged.
void CGXDrawingAndFormatting::DrawBorder(DrawingContext& dc, Rect& rect, bool outer, bool draw3d)
{
    using namespace platform;
    if (draw3d)
        DrawEdgeFrame(dc, rect, outer, true);
    else if (outer)
        dc.DrawEdge(rect, BDR_RAISEDOUTER | BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | BF_MONO);
}

void CGXDrawingAndFormatting::DrawEdgeFrame(DrawingContext& dc, Rect& rect, bool outer, bool inner)
{
    using namespace platform;
    // The outer edge goes first because it shrinks rect; the sunken edge then lies inside it.
    if (outer)
        dc.DrawEdge(rect, BDR_RAISEDINNER | BDR_SUNKENINNER, BF_RECT | BF_ADJUST | BF_FLAT);
    if (inner)
        dc.DrawEdge(rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}

void CGXDrawingAndFormatting::DrawButtonText(DrawingContext& dc, const Rect& rect, bool focus,
                                             const std::string& text, unsigned format)
{
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    // The dashes only give an empty button a measurable size, so that its focus frame does not
    // collapse; they are not drawn.
    const std::string shown = text.empty() ? std::string("--") : text;
    Rect measured{0, 0, rect.Width(), rect.Height()};
    dc.DrawText(shown, measured, format | platform::DT_CALCRECT);
    // Three pixels of margin on each side. The box is then centred and limited to rect, so a long
    // text cannot push it past the button.
    const int w = measured.Width() + 6, h = measured.Height() + 6;
    Rect box{rect.left + (rect.Width() - w) / 2, rect.top + (rect.Height() - h) / 2, 0, 0};
    box.right = box.left + w;
    box.bottom = box.top + h;
    box = Rect{std::max(box.left, rect.left), std::max(box.top, rect.top), std::min(box.right, rect.right),
               std::min(box.bottom, rect.bottom)};
    // This DrawText counts the right and bottom pixels as inside, so the exclusive box loses one
    // on each.
    if (!text.empty())
        DrawText(dc, text, Rect{box.left, box.top, box.right - 1, box.bottom - 1},
                 format | platform::DT_CENTER, nullptr);
    if (focus) {
        const std::uint32_t shadow = 0xEE000000; // system colour 16, button shadow
        const int bw = box.Width(), bh = box.Height();
        // The four strips leave out the corners: for a box from 0 to 20 the upper one runs from 2
        // to 18.
        GXPatBltXY(dc, box.left + 2, box.top, bw - 3, 1, shadow);
        GXPatBltXY(dc, box.left + 2, box.bottom, bw - 3, 1, shadow);
        GXPatBltXY(dc, box.left, box.top + 2, 1, bh - 3, shadow);
        GXPatBltXY(dc, box.right, box.top + 2, 1, bh - 3, shadow);
    }
    dc.SetBkMode(oldMode);
}

CGXDrawingAndFormatting* GXGetDrawingAndFormatting()
{
    auto& p = GXGetLibraryState()->m_pDrawingAndFormatting;
    // Built on first use, so an application that installs its own object early never creates the
    // default one.
    if (!p)
        p = std::make_unique<CGXDrawingAndFormatting>();
    return p.get();
}

void GXSetDrawingAndFormatting(CGXDrawingAndFormatting* object)
{
    // The library state takes ownership and destroys the previous object, so pointers got from
    // GXGetDrawingAndFormatting before must not be used again. Passing null makes the next request
    // build the default object.
    GXGetLibraryState()->m_pDrawingAndFormatting.reset(object);
}

void GXPatBltXY(DrawingContext& dc, int x, int y, int width, int height, std::uint32_t color)
{
    if (width <= 0 || height <= 0)
        return;
    const std::uint32_t saved = dc.SetBkColor(GXColorToRGB(color));
    const Rect r{x, y, x + width, y + height};
    // An opaque text output without characters fills the rectangle with the background colour and
    // needs no brush. That colour is put back afterwards, so fills do not disturb later text.
    dc.ExtTextOut(x, y, platform::ETO_OPAQUE, &r, "");
    dc.SetBkColor(saved);
}

void GXPatBlt(DrawingContext& dc, const Rect& rect, std::uint32_t color)
{
    GXPatBltXY(dc, rect.left, rect.top, rect.Width(), rect.Height(), color);
}

void GXDrawEdge(DrawingContext& dc, Rect& rect, unsigned edge, bool adjust)
{
    // The sides are always drawn; adjusting only shrinks the rectangle as well.
    dc.DrawEdge(rect, edge, platform::BF_RECT | (adjust ? platform::BF_ADJUST : 0));
}

void GXDraw3dRectEx(DrawingContext& dc, const Rect& rect, int width, std::uint32_t topLeft,
                    std::uint32_t bottomRight)
{
    // Draw3dRect wants the last pixel, a rectangle the one behind it: {0, 0, 10, 10} is passed as
    // 0, 0, 9, 9.
    GXGetDrawingAndFormatting()->Draw3dRect(dc, rect.left, rect.top, rect.right - 1, rect.bottom - 1, width,
                                            topLeft, bottomRight);
}

void GXFillAndEdge(DrawingContext& dc, int x, int y, int width, int height, bool pressed, std::uint32_t color)
{
    // The fill covers the whole area, so it must precede the edge or it would paint over it.
    GXPatBltXY(dc, x, y, width, height, color);
    Rect r{x, y, x + width, y + height};
    GXDrawEdge(dc, r, pressed ? platform::EDGE_SUNKEN : platform::EDGE_RAISED, false);
}

void GXFillAndSunkenEdge(DrawingContext& dc, int x, int y, int width, int height, std::uint32_t color)
{
    GXFillAndEdge(dc, x, y, width, height, true, color);
}

void GXFillButtonFaceAndEdge(DrawingContext& dc, int x, int y, int width, int height, bool pressed)
{
    GXFillAndEdge(dc, x, y, width, height, pressed, 0xEF000000); // system colour 15, button face
}

void GXFormatText(std::string& text, const CGXStyle& style, const std::string* value, unsigned valueType,
                  unsigned wordA, unsigned wordB)
{
    GXGetDrawingAndFormatting()->FormatValue(text, style, value, valueType, wordA, wordB);
}

// Draws the bitmap except where it has the transparent colour. Width and height are in device
// pixels, x and y in the destination's logical units. False for an empty size, when a mask cannot
// be made, or when the final transfer reports failure.
bool GXDrawTransparentBitmap(DrawingContext& dc, DrawingContext& bitmap, int width, int height, int x, int y,
                             std::uint32_t transparent)
{
    if (width <= 0 || height <= 0)
        return false;
    // The mask: white where the bitmap has the transparent colour; its inverse selects the rest.
    std::unique_ptr<DrawingContext> mask = bitmap.CreateMonochrome(width, height);
    std::unique_ptr<DrawingContext> inverse = bitmap.CreateMonochrome(width, height);
    if (!mask || !inverse)
        return false;
    // Copying colour to monochrome turns pixels of the source's background colour white and all
    // others black. The background must therefore be the transparent colour during the copy, and
    // it is restored because the bitmap's context belongs to the caller.
    const platform::COLORREF oldBk = bitmap.SetBkColor(GXColorToRGB(transparent));
    mask->BitBlt(0, 0, width, height, bitmap, 0, 0, platform::SRCCOPY);
    bitmap.SetBkColor(oldBk);
    inverse->BitBlt(0, 0, width, height, *mask, 0, 0, platform::NOTSRCCOPY);
    // The size in the destination's logical units.
    platform::Point corner[2] = {{0, 0}, {width, height}};
    dc.DPtoLP(corner, 2);
    // A mapping may run an axis backwards, so the distance is taken without its sign, and a size
    // that scales down to nothing is still drawn one unit wide and high.
    const int w = std::max(1, std::abs(corner[1].x - corner[0].x)),
              h = std::max(1, std::abs(corner[1].y - corner[0].y));
    return dc.MaskBlt(x, y, w, h, bitmap, 0, 0, *inverse, 0, 0, platform::MASKBLT_SRCCOPY_WHERE_SET);
}

void GXDrawPushButton(DrawingContext& dc, int x, int y, int width, int height, unsigned flags,
                      const std::string& text)
{
    const bool pressed = flags & 0x04;
    Rect edge{x, y, x + width - 1, y + height - 1};
    dc.DrawEdge(edge, pressed ? platform::EDGE_SUNKEN : platform::EDGE_RAISED, platform::BF_RECT);
    Rect inside{x + 1, y + 1, x + width - 3, y + height - 3};
    // The label and its focus frame move one pixel right and down with a pressed button.
    if (pressed)
        inside.Offset(1, 1);
    GXGetDrawingAndFormatting()->DrawButtonText(dc, inside, flags & 0x01, text, platform::DT_WORDBREAK);
}

void GXInvertRect(DrawingContext& dc, const Rect& rect, const Rect* clip)
{
    // No clip and an empty clip both mean the whole rectangle is inverted. An intersection that
    // comes out empty inverts nothing.
    if (!clip || clip->IsEmpty()) {
        dc.InvertRect(rect);
        return;
    }
    const Rect r{std::max(rect.left, clip->left), std::max(rect.top, clip->top),
                 std::min(rect.right, clip->right), std::min(rect.bottom, clip->bottom)};
    if (!r.IsEmpty())
        dc.InvertRect(r);
}

// Only an exact match counts, with no search for the nearest colour; -1 when the table lacks it.
int GXFindColorIndex(std::uint32_t color)
{
    for (std::size_t i = 0; i < kColors.size(); ++i)
        if (kColors[i] == color)
            return static_cast<int>(i);
    return -1;
}

std::uint32_t GXGetColorByIndex(int index)
{
    // An index outside the table gives 0, the same value as index 0, so a caller that must tell
    // them apart checks the index itself.
    return index >= 0 && static_cast<std::size_t>(index) < kColors.size()
               ? kColors[static_cast<std::size_t>(index)]
               : 0;
}

// Moves the first line from text to line and answers its byte length, or -1 when no break was
// found and the rest was taken whole. "a\r\nb" gives the line "a", leaves "b" and answers 1. An
// answer of 0 means an empty line, not the end.
int GXExtractLine(std::string& text, std::string& line)
{
    const std::size_t brk = text.find_first_of("\r\n");
    if (brk == std::string::npos) {
        line = text;
        text.clear();
        return -1;
    }
    line = text.substr(0, brk);
    const std::size_t next =
        brk + ((text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') ? 2 : 1);
    text.erase(0, next);
    return static_cast<int>(brk);
}

// Columns count from 0: column 1 of "a\tb\tc" is "b". A line with too few tabs gives an empty
// text, and size limits the result in bytes.
std::string GXGetTabColumnText(const std::string& line, int column, std::size_t size)
{
    std::size_t start = 0;
    for (int c = 0; c < column; ++c) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
            return {};
        start = tab + 1;
    }
    // The last column has no tab behind it; find then gives npos, which min turns into the end of
    // the line.
    const std::size_t end = std::min(line.find('\t', start), line.size());
    return line.substr(start, std::min(end - start, size));
}

namespace {

std::vector<std::string> SplitLines(std::string text)
{
    std::vector<std::string> lines;
    std::string line;
    // The loop runs on what is left rather than on the answer of GXExtractLine, so a final line
    // break adds no empty line: "a\r\nb\r\n" yields two lines.
    while (!text.empty()) {
        GXExtractLine(text, line);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// Answers the position of the first line whose column matches, and copies that whole line out.
// Positions count from the first line searched, so a skipped heading does not shift them. Without
// a match line is emptied and -1 returned.
int GXFindTabbedChoice(const std::string& search, int column, const std::string& choices, bool skipFirstLine,
                       std::string& line, bool exact)
{
    std::vector<std::string> lines = SplitLines(choices);
    std::size_t first = skipFirstLine && !lines.empty() ? 1 : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string field = GXGetTabColumnText(lines[i], column, 127);
        // Without exact, the search text needs only to begin the field, whatever its case: "ap"
        // finds "Apple". An empty search text then matches the first line searched.
        const bool match = exact ? field == search
                                 : field.size() >= search.size() &&
                                       strncasecmp(field.c_str(), search.c_str(), search.size()) == 0;
        if (match) {
            line = lines[i];
            return static_cast<int>(i - first);
        }
    }
    line.clear();
    return -1;
}

// Sorts the lines in place without regard to case. Equal keys keep their order, so sorting by one
// column and then by another works as expected. The list is rewritten with CR LF behind each line,
// even if it came with other breaks or none at the end.
void GXSortChoiceList(std::string& choices, int column, bool keepFirstLine)
{
    std::vector<std::string> lines = SplitLines(choices);
    const std::size_t first = keepFirstLine && !lines.empty() ? 1 : 0;
    // For column 0 the whole line is the key, so lines with the same first field are ordered by
    // the columns after it.
    auto key = [&](const std::string& l) { return column > 0 ? GXGetTabColumnText(l, column, 127) : l; };
    std::stable_sort(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(),
                     [&](const std::string& a, const std::string& b) {
                         return strcasecmp(key(a).c_str(), key(b).c_str()) < 0;
                     });
    choices.clear();
    for (const std::string& l : lines)
        choices += l + "\r\n";
}

namespace {
// The ellipsis type an attribute names: the ellipsis attribute's own answer, else its number.
std::uint32_t EllipsisType(const CGXAbstractUserAttribute& attribute)
{
    if (const auto* ellipsis = dynamic_cast<const CGXEllipseUserAttribute*>(&attribute))
        return ellipsis->GetEllipseType();
    return attribute.GetDWordValue();
}
} // namespace

// Paints a cell that is not being edited: background first, then a bitmap or text, then the
// control's base drawing on top. The font, colours and background mode changed for text are put
// back before it returns.
void CGXDrawingAndFormatting::DrawStatic(CGXControl* control, DrawingContext& dc, const GXRect& rect,
                                         ROWCOL row, ROWCOL col, const CGXStyle& style,
                                         const CGXStyle* standard)
{
    CGXGridCore* grid = control->Grid();
    control->DrawBackground(dc, rect, style, false);
    std::string text;
    CGXGridParam* param = grid->GetParam();
    // With this bit set the text comes from the grid's own value for the cell; otherwise, or
    // without parameters, the control supplies it.
    if (param && (param->m_wControlValue & 0x02))
        text = grid->GetValueRowCol(row, col);
    else
        control->GetControlText(text, row, col, nullptr, style);
    if (text.empty()) {
        // The qualified call goes to CGXControl itself and passes by any override in the control's
        // class. It also ends the bitmap and the text path.
        control->CGXControl::Draw(dc, rect, row, col, style, standard);
        return;
    }
    if (rect.Width() < 2 || rect.Height() < 2 || rect.left >= rect.right)
        return;
    // An edit cell's window part is an edit window from construction on, before its editor is first
    // made: its "#BMP" texts are text.
    const char* window = control->GetWndRuntimeClass();
    const bool editWindow =
        dynamic_cast<const CGXEditControl*>(control) || (window && std::string(window) == "GXEDIT");
    if (!editWindow) {
        if (GXDIBBlock bitmap = GXGetDIBPool()->LookupDIB(text)) {
            // Mode 0 keeps the bitmap at its own size and cuts what does not fit; the two
            // alignments of the style combine into the flags that GXPlaceDIB reads. A reference
            // whose bitmap cannot be loaded gave no block and is drawn as text.
            GXDrawDIB(dc, bitmap, GXToRect(control->GetCellRect(row, col, &rect, &style)), 0,
                      style.GetHorizontalAlignment() | style.GetVerticalAlignment());
            control->CGXControl::Draw(dc, rect, row, col, style, standard);
            return;
        }
    }
    const platform::Font oldFont = control->LoadFont(dc, style);
    const GXRect textRect = control->GetCellRect(row, col, &rect);
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    // Black on white replaces the style's colours only while printing, so the setting has no
    // effect on the screen.
    const bool blackWhite = grid->IsPrinting() && properties && properties->m_bBlackWhite;
    const platform::COLORREF oldText = dc.SetTextColor(blackWhite ? 0 : GXColorToRGB(style.GetTextColor()));
    const platform::COLORREF oldBack = dc.SetBkColor(blackWhite ? 0xFFFFFF : style.GetInterior().GetColor());
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const unsigned format = CGXStatic::TextFormat(style);
    const Rect clip = GXToRect(rect);
    const CGXFont* font = style.GetFontPtr();
    // Rotation is looked at first, so a rotated cell gets no ellipsis even if its style carries
    // that attribute.
    if (font && font->GetIncludeOrientation() && font->GetOrientation() != 0)
        DrawRotatedText(dc, text, GXToRect(textRect), format, font->GetOrientation(), &clip);
    else if (style.GetIncludeUserAttribute(52792))
        DrawTextWithEllipsis(dc, text, GXToRect(textRect), format, &clip,
                             static_cast<int>(EllipsisType(style.GetUserAttribute(52792))));
    else
        DrawText(dc, text, GXToRect(textRect), format, &clip);
    // The colours and mode are restored before the base drawing, but the cell's font stays
    // selected until after it.
    dc.SetBkMode(oldMode);
    dc.SetBkColor(oldBack);
    dc.SetTextColor(oldText);
    control->CGXControl::Draw(dc, rect, row, col, style, standard);
    dc.SelectFont(oldFont);
}

bool CGXDrawingAndFormatting::DrawRotatedText(DrawingContext& dc, std::string_view text,
                                              const platform::Rect& rect, unsigned format, int orientation,
                                              const platform::Rect* clip)
{
    // Rotation needs an installed implementation; false tells the caller that there is none.
    if (auto* imp = GXGetLibraryState()->m_pDrawRotatedTextImp)
        return imp->DrawRotatedText(dc, text, rect, format, orientation, clip);
    return false;
}
