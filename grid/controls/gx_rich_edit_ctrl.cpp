/*
 * Shows, edits and stores grid cells whose value is RTF text. The control binds to one cell at a
 * time through an edit box, which Init fills from the cell's style and Store writes back as RTF,
 * while cells not being edited are painted from parsed values kept in a cache. One layout routine
 * both paints and measures such text. Much turns on whether the control is active: then the box
 * holds the current text, otherwise the cell's cached style does. Init must have bound a cell
 * before most editing calls do anything, and Draw is what places and shows the box. A global lock
 * flag holds back size requests during a paint, a paste or another resize.
 */
#include "grid/controls/gx_rich_edit_ctrl.h"

#include <algorithm>
#include <optional>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_edit_box.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_platform_hooks.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"
#include "platform/encoding.h"
#include "platform/messages.h"

const CGXControlClass GXControlClassCGXRichEditCtrl{"CGXRichEditCtrl", &GXControlClassCGXControl};

// While true, OnRequestResize and OnMeasureResize refuse every request. The flag is global, so it
// is shared by all controls of this class. CalcSize and the key handlers clear it before they
// start.
bool GX_RTF_NOTIFY_LOCK = false;

namespace {

// Parsed drops the values unused for longest as soon as either limit is passed. The byte count is
// that of the source strings, not of the parsed text.
constexpr std::size_t kParsedValues = 4096;            // values kept parsed
constexpr std::size_t kParsedBytes = 32 * 1024 * 1024; // and their bytes at most

platform::RichAlign AlignOfStyle(unsigned h)
{
    return h == 1   ? platform::RichAlign::Center
           : h == 2 ? platform::RichAlign::Right
                    : platform::RichAlign::Left;
}

// Editor text ("\n" paragraphs) as cell text ("\r\n" lines).
std::string CellText(const std::string& plain)
{
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// The reverse of CellText. Both "\r\n" and a lone "\r" become one "\n", and a "\n" already there
// stays: "a\r\nb\rc" gives "a\nb\nc". A line break then counts as one character in editor
// positions.
std::string EditorText(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// The mask decides which attributes take effect; the values are copied whether or not their bit is
// set, so a reader must test the mask first. Mask bits outside the seven listed here are dropped.
platform::RichCharChange GXCharChangeOf(const GXCharFormat& cf)
{
    platform::RichCharChange change;
    change.mask = cf.dwMask & (GX_CFM_BOLD | GX_CFM_ITALIC | GX_CFM_UNDERLINE | GX_CFM_STRIKEOUT |
                               GX_CFM_FACE | GX_CFM_COLOR | GX_CFM_SIZE);
    change.format.bold = cf.dwEffects & GX_CFE_BOLD;
    change.format.italic = cf.dwEffects & GX_CFE_ITALIC;
    change.format.underline = cf.dwEffects & GX_CFE_UNDERLINE;
    change.format.strike = cf.dwEffects & GX_CFE_STRIKEOUT;
    change.format.face = cf.szFaceName;
    change.format.twips = cf.yHeight;
    // Keeps the low 24 bits, the three colour bytes, and drops whatever the top byte holds.
    change.format.color = cf.crTextColor & 0xFFFFFF;
    return change;
}

// The reverse of GXCharChangeOf. The caller's mask says which attributes are known, and the tests
// at the end take back those for which the format holds no value.
GXCharFormat GXCharFormatOf(const platform::RichCharFormat& f, std::uint32_t mask)
{
    GXCharFormat cf;
    cf.dwMask = mask;
    cf.dwEffects = (f.bold ? GX_CFE_BOLD : 0) | (f.italic ? GX_CFE_ITALIC : 0) |
                   (f.underline ? GX_CFE_UNDERLINE : 0) | (f.strike ? GX_CFE_STRIKEOUT : 0);
    cf.yHeight = f.twips;
    // The 0 is a filler for a missing colour and must not be read as black: the colour bit is
    // cleared below in that case.
    cf.crTextColor = f.color.value_or(0);
    cf.szFaceName = f.face;
    // An empty face, a zero size and a missing colour mean "not set". Leaving their bits on would
    // make a later change overwrite real attributes with these blanks.
    if (f.face.empty())
        cf.dwMask &= ~GX_CFM_FACE;
    if (f.twips == 0)
        cf.dwMask &= ~GX_CFM_SIZE;
    if (!f.color)
        cf.dwMask &= ~GX_CFM_COLOR;
    return cf;
}

// ---- Drawing formatted text ----

namespace {

// A stretch of one line that is drawn with a single call. The format pointer refers into the runs
// of the text being laid out and is also compared as the run's identity, so that text must stay
// unchanged while pieces exist.
struct Piece {
    std::string text;
    const platform::RichCharFormat* format;
    int width;
};

// Lays a run's format over the cell's font. Bold, italic, underline and strikeout can only be
// added: a run without them keeps what the base font has. Face and size replace the base when the
// run sets them.
platform::Font FontOf(const platform::Font& base, const platform::RichCharFormat& f, int dpiY)
{
    platform::Font font = base;
    if (f.bold)
        font.weight = 700;
    font.italic = font.italic || f.italic;
    font.underline = font.underline || f.underline;
    font.strikeOut = font.strikeOut || f.strike;
    if (!f.face.empty())
        font.faceName = f.face;
    // Twips are 1/1440 inch; adding 720 rounds to the nearest pixel. At 96 dpi, 200 twips give
    // (19200 + 720) / 1440 = 13. The sign follows Windows font heights, where a negative value
    // means character height rather than cell height. The minimum of 1 keeps a tiny size from
    // becoming 0, which would ask for a default height.
    if (f.twips > 0)
        font.height = -std::max(1, (f.twips * dpiY + 720) / 1440);
    return font;
}

} // namespace

// Breaks the text into lines at spaces and returns the height used. With draw false nothing is
// painted and the whole text is measured. With draw true, layout of a run may stop below the
// rectangle, so the result can fall short of the full height. Text without any characters still
// takes one line.
int GXDrawRichText(platform::DrawingContext& dc, const GXRect& rect, const platform::RichText& text,
                   const platform::Font& base, std::uint32_t baseColor, int dpiY, bool draw)
{
    const int width = std::max(1, rect.Width());
    int y = rect.top;
    std::size_t para = 0;
    // One font selection per run and line; a run's words are measured one by one.
    std::vector<Piece> line;
    int lineWidth = 0, lineHeight = 0, lineAscent = 0;
    const platform::Font old = dc.GetFont();
    const platform::COLORREF oldColor = dc.GetTextColor();
    // Remembers the format whose font is in the context, compared by address, so that words of one
    // run do not select the font again.
    const platform::RichCharFormat* selected = nullptr;
    auto select = [&](const platform::RichCharFormat* f) {
        if (f != selected) {
            dc.SelectFont(FontOf(base, *f, dpiY));
            selected = f;
        }
    };
    // Ends the current line: paints it if asked, moves down by its height and resets the line. It
    // may leave another font selected, so callers that go on measuring must select their run
    // again. paragraphEnd is false for a wrapped line, which keeps the paragraph's alignment for
    // the next one.
    auto flush = [&](bool paragraphEnd) {
        // No word or line break has given this line a height, as with empty text or after a final
        // "\n". The cell's base font supplies it, so the empty last paragraph still takes up room.
        if (lineHeight == 0) {
            const platform::RichCharFormat plain;
            select(&plain);
            const platform::TextMetrics tm = dc.GetTextMetrics();
            lineHeight = tm.height;
            lineAscent = tm.ascent;
            // The format just selected is a local that ends with this block. Forgetting its
            // address prevents a later comparison with a dangling pointer and forces the next real
            // selection.
            selected = nullptr;
        }
        if (draw && y < rect.bottom && !line.empty()) {
            // Clamped so that the index stays on the last alignment when there are fewer
            // alignments than paragraphs met. At least one alignment must exist.
            const platform::RichAlign a = text.Alignments()[std::min(para, text.Alignments().size() - 1)];
            int x = rect.left;
            // In a width of 100 a line of 60 moves right by 20 when centred and by 40 when
            // right-aligned. The line's width includes the spaces after its last word.
            if (a == platform::RichAlign::Center)
                x += (width - lineWidth) / 2;
            else if (a == platform::RichAlign::Right)
                x += width - lineWidth;
            for (const Piece& p : line) {
                select(p.format);
                dc.SetTextColor(p.format->color ? *p.format->color : baseColor);
                const platform::TextMetrics tm = dc.GetTextMetrics();
                // Puts pieces of different sizes on one baseline: with a line ascent of 16, a
                // piece whose ascent is 10 is drawn 6 pixels lower than the tallest one.
                dc.TextOut(x, y + lineAscent - tm.ascent, p.text);
                x += p.width;
            }
        }
        y += lineHeight;
        line.clear();
        lineWidth = lineHeight = lineAscent = 0;
        if (paragraphEnd)
            ++para;
    };
    for (const platform::RichRun& run : text.Runs()) {
        select(&run.format);
        // Read once per run. It stays valid across line breaks inside the run because the same
        // font is selected again after each flush.
        const platform::TextMetrics tm = dc.GetTextMetrics();
        std::string_view rest = run.text;
        while (!rest.empty()) {
            if (rest.front() == '\n') {
                // The break itself carries the run's height, so an empty paragraph is as tall as
                // the font it was written in.
                if (lineHeight < tm.height) {
                    lineHeight = std::max(lineHeight, tm.height);
                    lineAscent = std::max(lineAscent, tm.ascent);
                }
                flush(true);
                select(&run.format);
                rest.remove_prefix(1);
                continue;
            }
            // A word with the spaces after it.
            std::size_t n = 0;
            // At least one character is taken, since a "\n" in front was handled above; the loop
            // therefore moves on each time. Leading spaces form a word of their own. A word that
            // crosses into another run is seen as two, and the line may break between them.
            while (n < rest.size() && rest[n] != ' ' && rest[n] != '\n')
                ++n;
            while (n < rest.size() && rest[n] == ' ')
                ++n;
            const std::string_view word = rest.substr(0, n);
            rest.remove_prefix(n);
            const int w = dc.GetTextExtent(word).cx;
            // The test for an empty line lets a word wider than the area stand on a line of its
            // own and run over the edge. Without it such a word would be pushed to a new line
            // although the present one is empty.
            if (!line.empty() && lineWidth + w > width) {
                flush(false);
                select(&run.format);
                // Below the rectangle nothing more would show, so the rest of this run is skipped.
                // Measuring must not stop here, because it needs the full height.
                if (y >= rect.bottom && draw)
                    break;
            }
            // Words of the same run on the same line are joined, so they are painted with one
            // call. Runs are told apart by address, not by equal formatting.
            if (!line.empty() && line.back().format == &run.format) {
                line.back().text += word;
                line.back().width += w;
            } else {
                line.push_back({std::string(word), &run.format, w});
            }
            lineWidth += w;
            lineHeight = std::max(lineHeight, tm.height);
            lineAscent = std::max(lineAscent, tm.ascent);
        }
    }
    // The last paragraph has no "\n" to end it, so its line is still pending here.
    flush(true);
    dc.SelectFont(old);
    dc.SetTextColor(oldColor);
    return y - rect.top;
}

// ---- The control ----

CGXRichEditCtrl::CGXRichEditCtrl(CGXGridCore* grid, unsigned id) : CGXControl(grid), m_nId(id) {}

// Takes this control out of the box as its owner, so that the box holds no pointer to a control
// that is being destroyed.
CGXRichEditCtrl::~CGXRichEditCtrl()
{
    if (m_pBox)
        m_pBox->SetOwner(nullptr);
}

// May be called repeatedly; a box that exists is kept. The platform hook is tried first, and
// without a grid window, a hook or a result from it a plain text buffer takes the box's place.
// After this call m_pBox is not null, which Init and SetValue rely on.
bool CGXRichEditCtrl::CreateControl(unsigned, unsigned id)
{
    if (m_pBox)
        return true;
    if (GridWnd() && GXRichEditBoxHook())
        m_pBox = GXRichEditBoxHook()(*GridWnd(), id);
    if (!m_pBox)
        m_pBox = std::make_unique<CGXRichTextBuffer>();
    m_pBox->SetOwner(this);
    return true;
}

// A value that starts with "{" is read as RTF even if the detector does not recognise it. Anything
// else, the empty string included, is plain text with its line ends converted.
platform::RichText CGXRichEditCtrl::FromValue(const std::string& value)
{
    if (platform::LooksLikeRtf(value) || (!value.empty() && value.front() == '{'))
        return platform::ReadRtf(value);
    return platform::RichText(EditorText(value));
}

void CGXRichEditCtrl::StreamInRtf(CGXRichEditBox& box, const std::string& text)
{
    box.SetRich(FromValue(text));
}

std::string CGXRichEditCtrl::StreamOutRtf(const CGXRichEditBox& box)
{
    return platform::WriteRtf(box.GetRich());
}

// Returns the parsed form of a value and keeps it for later paints and measurements. m_lru holds
// the entries, latest used first, and m_parsed finds an entry's place in that list by value. The
// shared pointer lets a caller go on using a text after it has been dropped from the cache.
std::shared_ptr<const platform::RichText> CGXRichEditCtrl::Parsed(const std::string& value)
{
    if (auto it = m_parsed.find(value); it != m_parsed.end()) {
        // Splicing moves the entry to the front without invalidating iterators, so the one stored
        // in m_parsed stays right.
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return it->second->second;
    }
    ++m_nParses;
    auto parsed = std::make_shared<const platform::RichText>(FromValue(value));
    m_lru.emplace_front(value, parsed);
    m_parsed.emplace(m_lru.front().first, m_lru.begin());
    m_nParsedBytes += value.size();
    // The newest entry is kept even if it alone exceeds the byte limit: a 40 MB value pushes out
    // all others and stays until the next new value comes in.
    while (m_lru.size() > 1 && (m_lru.size() > kParsedValues || m_nParsedBytes > kParsedBytes)) {
        m_nParsedBytes -= m_lru.back().first.size();
        // The map entry has to go before the list entry, because the key used to find it is
        // destroyed by pop_back.
        m_parsed.erase(m_lru.back().first);
        m_lru.pop_back();
    }
    return parsed;
}

// The cell style's character attributes laid over an otherwise default format. What the style does
// not include stays at the default.
platform::RichCharFormat CGXRichEditCtrl::DefaultFormat(const CGXStyle& style) const
{
    GXParaFormat pf;
    GXCharFormat cf;
    const_cast<CGXRichEditCtrl*>(this)->StyleToFormat(pf, cf, &style);
    platform::RichCharFormat f;
    GXCharChangeOf(cf).ApplyTo(f);
    return f;
}

// Translates a style into the masks and values of the two format structures. A mask bit is set
// only for what the style includes, so callers can test the masks to see whether the style carries
// formatting at all. A null style gives two empty formats.
void CGXRichEditCtrl::StyleToFormat(GXParaFormat& pf, GXCharFormat& cf, const CGXStyle* style)
{
    pf = {};
    cf = {};
    if (!style)
        return;
    if (style->Includes(GX_HORZALIGN)) {
        pf.dwMask |= GX_PFM_ALIGNMENT;
        const unsigned h = style->GetHorizontalAlignment();
        pf.wAlignment = h == 1 ? GX_PFA_CENTER : h == 2 ? GX_PFA_RIGHT : GX_PFA_LEFT;
    }
    if (const CGXFont* font = style->GetFontPtr()) {
        if (font->GetIncludeWeight()) {
            cf.dwMask |= GX_CFM_BOLD;
            // The mask bit is already set, so a lighter weight such as 600 means "explicitly not
            // bold" rather than "unknown".
            if (font->GetWeight() >= 700)
                cf.dwEffects |= GX_CFE_BOLD;
        }
        if (font->GetIncludeItalic()) {
            cf.dwMask |= GX_CFM_ITALIC;
            if (font->GetItalic())
                cf.dwEffects |= GX_CFE_ITALIC;
        }
        if (font->GetIncludeStrikeOut()) {
            cf.dwMask |= GX_CFM_STRIKEOUT;
            if (font->GetStrikeOut())
                cf.dwEffects |= GX_CFE_STRIKEOUT;
        }
        if (font->GetIncludeUnderline()) {
            cf.dwMask |= GX_CFM_UNDERLINE;
            if (font->GetUnderline())
                cf.dwEffects |= GX_CFE_UNDERLINE;
        }
        if (font->GetIncludeFaceName()) {
            cf.dwMask |= GX_CFM_FACE;
            cf.szFaceName = font->GetFaceName();
        }
        if (font->GetIncludeSize()) {
            cf.dwMask |= GX_CFM_SIZE;
            // A point is 20 twips, so a size of 10 becomes 200.
            cf.yHeight = static_cast<int>(font->GetSize() * 20);
        }
        // These two are filled without a mask bit, and GXCharChangeOf does not pass them on.
        const GXLOGFONT lf = font->GetLogFont();
        cf.bCharSet = lf.lfCharSet;
        cf.bPitchAndFamily = lf.lfPitchAndFamily;
    }
    if (style->Includes(GX_TEXTCOLOR)) {
        cf.dwMask |= GX_CFM_COLOR;
        cf.crTextColor = style->GetTextColor() & 0xFFFFFF;
    }
}

// The reverse of StyleToFormat: touches alignment and colour in the style only where the masks say
// they are known. Bold comes back as weight 700 and not bold as 400, so other weights do not
// survive the round trip.
void CGXRichEditCtrl::FormatToStyle(const GXParaFormat& pf, const GXCharFormat& cf, CGXStyle* style)
{
    if (!style)
        return;
    if (pf.dwMask & GX_PFM_ALIGNMENT)
        style->SetHorizontalAlignment(pf.wAlignment == GX_PFA_RIGHT    ? 2u
                                      : pf.wAlignment == GX_PFA_CENTER ? 1u
                                                                       : 0u);
    CGXFont font;
    if (cf.dwMask & GX_CFM_BOLD)
        font.SetWeight(cf.dwEffects & GX_CFE_BOLD ? 700 : 400);
    if (cf.dwMask & GX_CFM_ITALIC)
        font.SetItalic(cf.dwEffects & GX_CFE_ITALIC);
    if (cf.dwMask & GX_CFM_STRIKEOUT)
        font.SetStrikeOut(cf.dwEffects & GX_CFE_STRIKEOUT);
    if (cf.dwMask & GX_CFM_UNDERLINE)
        font.SetUnderline(cf.dwEffects & GX_CFE_UNDERLINE);
    if ((cf.dwMask & GX_CFM_FACE) && !cf.szFaceName.empty())
        font.SetFaceName(cf.szFaceName);
    if (cf.dwMask & GX_CFM_SIZE)
        font.SetSize(cf.yHeight / 20);
    style->SetFont(font, gxOverride);
    if (cf.dwMask & GX_CFM_COLOR)
        style->SetTextColor(cf.crTextColor);
}

// Becomes active only if a box exists. This changes the state but does not show the box; Draw does
// that. Going inactive hides a visible box at once and stores nothing, so unsaved text has to be
// read beforehand.
void CGXRichEditCtrl::SetActive(bool active)
{
    const bool was = m_bIsActive;
    m_bIsActive = active && m_pBox;
    if (!was && m_bIsActive)
        FreeStyle(true);
    if (!m_bIsActive && m_pBox && m_pBox->IsVisible())
        Hide();
}

void CGXRichEditCtrl::SetModify(bool modified)
{
    if (m_pBox)
        m_pBox->SetModify(modified);
}

bool CGXRichEditCtrl::GetModify() const
{
    return m_pBox && m_pBox->GetModify();
}

// 0 stands for no limit, both here and where the result is compared in OnGridCharString.
int CGXRichEditCtrl::MaxLength(const CGXStyle& style) const
{
    return style.Includes(GX_MAXLENGTH) ? static_cast<int>(style.GetMaxLength()) : 0;
}

// Binds the control to a cell and loads its value into the box. The box is created before the
// active state is set, since SetActive(true) has no effect without one.
void CGXRichEditCtrl::Init(ROWCOL row, ROWCOL col)
{
    CGXControl::Init(row, col);
    CreateControl(0, m_nId);
    const CGXStyle& style = GetCachedStyle();
    CGXGridParam* param = m_pGrid->GetParam();
    // Bit 4 of the activation setting starts editing as soon as the cell becomes current, provided
    // OnStartEditing agrees.
    if (param && (param->m_wActivateCell & 4) && OnStartEditing())
        SetActive(true);
    else
        SetActive(false);
    m_pBox->SetDefaultFormat(DefaultFormat(style));
    // Lifts the limit left by a cell shown earlier. Draw sets the limit of this cell when it shows
    // the box.
    m_pBox->LimitText(0);
    platform::RichText text = FromValue(style.Includes(GX_VALUE) ? style.GetValue() : std::string());
    // The cell's alignment is applied only to paragraphs that are left-aligned; centred and
    // right-aligned ones keep what the value says. A paragraph set to left on purpose cannot be
    // told from one with no setting, so it follows the cell as well.
    if (style.Includes(GX_HORZALIGN))
        for (std::size_t p = 0; p < text.ParagraphCount(); ++p)
            if (text.Alignments()[p] == platform::RichAlign::Left)
                text.SetAlignment(p, AlignOfStyle(style.GetHorizontalAlignment()));
    m_pBox->SetRich(text);
    // Selects everything, which Copy and Cut depend on when the cell is current but not being
    // edited.
    m_pBox->SetSel(0, -1);
    // Loading is not an edit: with the flag left on, Store would write the cell back although the
    // user changed nothing.
    m_pBox->SetModify(false);
    // The height the row had at the start is the lower bound when OnRequestResize shrinks it
    // again.
    m_nInitRowHeight = m_bRestoreHeight ? m_pGrid->GetRowHeight(row) : 0;
}

bool CGXRichEditCtrl::Store()
{
    // Nothing to store is no failure.
    if (!m_bInit || !GetModify())
        return true;
    std::string value;
    // Must come before SetActive(false): GetValue reads the box only while the control is active
    // and otherwise returns the old value from the cached style, so the edit would be lost.
    if (!GetValue(value))
        return true;
    SetActive(false);
    const bool ok = m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value, gxOverride, 1);
    // A refused write leaves the text marked as modified.
    if (ok)
        SetModify(false);
    return ok;
}

// The text area inside the cell: the full margin on the left and half of it on the right. With a
// margin of 3 that is 3 and 1 pixels. AddBorders adds the same amounts back, so both must be
// changed together.
GXRect CGXRichEditCtrl::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXControl::GetCellRect(row, col, rect, style);
    const int m = CGXStatic::TextMargin();
    r.left += m;
    r.right -= m / 2;
    return r;
}

platform::Size CGXRichEditCtrl::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    const int m = CGXStatic::TextMargin();
    size.cx += m + m / 2;
    return CGXControl::AddBorders(size, row, col, style);
}

// Measures the height the value needs at the cell's present width. The result passes through
// OnMeasureResize, which can record it only while m_bMeasuring is set.
platform::Size CGXRichEditCtrl::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                         const CGXStyle& style, const CGXStyle*, bool)
{
    // The value is measured over the width of the block the cell spans, wherever it lies.
    CGXRange span;
    if (!m_pGrid->GetCellRangeRowCol(row, col, span))
        span = CGXRange(row, col, row, col);
    const GXRect cell{0, 0, m_pGrid->GetColsWidth(span.left, span.right),
                      m_pGrid->GetRowsHeight(span.top, span.bottom)};
    const GXRect r = GetCellRect(row, col, &cell, &style);
    GX_RTF_NOTIFY_LOCK = false;
    // Only the width matters to the line breaks. The height is merely large, since a measuring
    // pass does not stop at the bottom.
    const GXRect area{0, 0, std::max(1, r.Width()), 1 << 20};
    const auto text = Parsed(style.Includes(GX_VALUE) ? style.GetValue() : std::string());
    const int height = GXDrawRichText(dc, area, *text, GXPlatformFont(style.GetFont(), m_pGrid->GetZoom()),
                                      style.GetTextColor(), GXGetScreenDpi().y, false);
    // The measurement reports the rectangle the value needs, its width that of the cell's text area.
    m_bMeasuring = true;
    // Serves as the result if the measurement is not recorded.
    m_rectMeasured = r;
    OnMeasureResize(GXRect{r.left, r.top, r.left + area.right, r.top + height});
    m_bMeasuring = false;
    return AddBorders({m_rectMeasured.Width(), m_rectMeasured.Height() + 1}, row, col, style);
}

// Accepts a size only during CalcSize; at other times, or under the lock, the request is refused
// and the last measurement stays.
bool CGXRichEditCtrl::OnMeasureResize(const GXRect& requested)
{
    if (GX_RTF_NOTIFY_LOCK || !m_bMeasuring)
        return false;
    m_rectMeasured = requested;
    return true;
}

// Two ways to show a cell. The active cell on screen gets the live box, set up from its style and
// moved over the text area. Any other cell, and the active one when printing, is painted from its
// parsed value.
void CGXRichEditCtrl::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                           const CGXStyle& style, const CGXStyle* standard)
{
    const bool blackWhite = IsBlackWhite();
    if (IsInitCell(row, col) && m_bIsActive && !m_pGrid->IsPrinting() && m_pBox) {
        // Setting up and moving the box may make it ask for a new size; under the lock such a
        // request cannot change row heights in the middle of a paint.
        GX_RTF_NOTIFY_LOCK = true;
        DrawBackground(dc, rect, style, true);
        const GXRect r = GetCellRect(row, col, &rect, &style);
        const CGXBrush& brush = style.GetInterior();
        // The box takes one plain colour, so a patterned brush falls back to white. A null brush
        // uses its background colour and a solid one its own colour.
        std::uint32_t back = 0xFFFFFF;
        if (brush.GetStyle() == 1) // null
            back = brush.GetBkColor();
        else if (brush.GetStyle() == 0) // solid
            back = brush.GetColor();
        if (blackWhite)
            back = 0xFFFFFF;
        m_pBox->SetBackColor(back);
        // OnRequestResize reads this flag, so whether a row grows with its text follows the style
        // seen at the last paint.
        m_bAutoGrow = style.Includes(GX_AUTOSIZE) && style.GetAutoSize();
        m_pBox->SetWantReturn(style.Includes(GX_ALLOWENTER) && style.GetAllowEnter());
        m_pBox->SetReadOnly(IsReadOnly());
        m_pBox->LimitText(MaxLength(style));
        m_pBox->Move(r);
        // Over a block partly scrolled under the frozen rows or columns only its part in view shows.
        m_pBox->ShowOnly(ShownPartOfWindow(row, col, r));
        m_pBox->Show(true);
        // The box takes the focus only from the grid window, so that a repaint does not pull it
        // away from some other window.
        if (GridWnd() && GridWnd()->HasFocus())
            m_pBox->SetFocus();
        // A current cell below the frozen rows that lies partly under them (or under the frozen
        // columns) keeps its caret hidden; once it is drawn whole again the caret comes back.
        const bool partlyHidden =
            row > m_pGrid->GetFrozenRows() &&
            (row < m_pGrid->GetTopRow() || (col > m_pGrid->GetFrozenCols() && col < m_pGrid->GetLeftCol()));
        m_pBox->HideCaret(partlyHidden);
        CGXControl::Draw(dc, rect, row, col, style, standard);
        AddExcludeRect(r);
        GX_RTF_NOTIFY_LOCK = false;
        return;
    }
    DrawBackground(dc, rect, style, false);
    const GXRect r = GetCellRect(row, col, &rect, &style);
    // Very small cells and cells without a value show only their background. These returns come
    // before SaveDC, so no saved state is left behind.
    if (rect.Width() < 2 || rect.Height() < 2 || !style.Includes(GX_VALUE) || style.GetValue().empty())
        return;
    const auto text = Parsed(style.GetValue());
    if (text->Empty())
        return;
    const int saved = dc.SaveDC();
    // Clips to the whole cell, because a word wider than the text area runs over its edge.
    dc.IntersectClipRect(GXToRect(rect));
    dc.SetBkMode(platform::TRANSPARENT);
    platform::Font base = GXPlatformFont(style.GetFont(), m_pGrid->GetZoom());
    // The style's colour is not the text's: text whose value sets no colour has the editor's
    // default, the window text colour.
    std::uint32_t color = GXGetSysColor(8);
    // A run's own colour wins over the base colour when drawn. The runs are therefore copied
    // without colours, so that all of them take the black given here; the cached text itself is
    // shared and stays as it is.
    if (blackWhite) {
        color = 0;
        platform::RichText mono;
        for (const auto& run : text->Runs()) {
            platform::RichCharFormat f = run.format;
            f.color.reset();
            mono.Append(run.text, f);
        }
        GXDrawRichText(dc, r, mono, base, color, GXGetScreenDpi().y);
    } else {
        GXDrawRichText(dc, r, *text, base, color, GXGetScreenDpi().y);
    }
    dc.RestoreDC(saved);
}

// While active the value is written out from the box, otherwise it is the one in the cached style.
// Returns false when no cell is bound.
bool CGXRichEditCtrl::GetValue(std::string& text)
{
    if (!m_bInit)
        return false;
    if (m_bIsActive && m_pBox)
        text = StreamOutRtf(*m_pBox);
    else
        text = GetCachedStyle().Includes(GX_VALUE) ? GetCachedStyle().GetValue() : std::string();
    return true;
}

// Loads new text into the box without touching the cell. The modified flag is put back afterwards,
// so a load neither marks an unchanged cell nor hides an edit already made.
void CGXRichEditCtrl::SetValue(const std::string& text)
{
    CreateControl(0, m_nId);
    const bool modified = m_pBox->GetModify();
    StreamInRtf(*m_pBox, text);
    m_pBox->SetModify(modified);
}

// The plain text of a value, without its formatting. An explicit value goes before the one in the
// style. Without either the text is cleared and the result is false, while an empty value counts
// as a value and gives true.
bool CGXRichEditCtrl::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                     const CGXStyle& style)
{
    const std::string* rtf = value ? value : style.Includes(GX_VALUE) ? &style.GetValue() : nullptr;
    if (!rtf) {
        text.clear();
        return false;
    }
    text = CellText(Parsed(*rtf)->Plain());
    return true;
}

bool CGXRichEditCtrl::GetCurrentText(std::string& text)
{
    if (m_bIsActive && m_pBox) {
        text = CellText(m_pBox->GetText());
        return true;
    }
    if (m_bInit)
        return GetControlText(text, m_nRow, m_nCol, nullptr, GetCachedStyle());
    text.clear();
    return false;
}

// Replaces the whole text of the bound cell as if the user had typed it, starting to edit if
// needed. The control is activated before the text is validated, so a refused text still leaves it
// active.
void CGXRichEditCtrl::SetCurrentText(const std::string& text)
{
    if (!m_bInit)
        return;
    if (!m_bIsActive)
        SetActive(true);
    if (!ValidateString(text))
        return;
    platform::RichText rich = platform::ReadRtf(platform::RtfFromPlainText(text));
    platform::RichText styled;
    // The new text takes the cell's default format throughout; formatting of the old text is not
    // carried over.
    const platform::RichCharFormat format = DefaultFormat(GetCachedStyle());
    for (const auto& run : rich.Runs())
        styled.Append(run.text, format);
    m_pBox->SetRich(styled);
    m_pBox->SetModify(true);
    OnModifyCell();
}

// Turns plain text into a value for the cell: cut to the cell's maximum length first, since the
// limit concerns the text and not the RTF around it. Without a given style the cell's own is
// composed for this call.
bool CGXRichEditCtrl::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col,
                                                const CGXStyle* style)
{
    std::unique_ptr<CGXStyle> own;
    if (!style) {
        own = std::make_unique<CGXStyle>();
        m_pGrid->ComposeStyleRowCol(row, col, own.get(), true);
        style = own.get();
    }
    text = platform::RtfFromPlainText(GXEditCut(text, MaxLength(*style)));
    return true;
}

// Writes plain text straight to the grid, not through the box. Read-only cells refuse it only
// while the grid's read-only lock is on.
bool CGXRichEditCtrl::SetControlText(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                                     const CGXStyle* style)
{
    std::unique_ptr<CGXStyle> own;
    if (!style) {
        own = std::make_unique<CGXStyle>();
        m_pGrid->ComposeStyleRowCol(row, col, own.get(), true);
        style = own.get();
    }
    CGXGridParam* param = m_pGrid->GetParam();
    if (param && param->m_bLockReadOnly &&
        (m_pGrid->IsReadOnly() || (style->Includes(GX_READONLY) && style->GetReadOnly())))
        return false;
    std::string value = text;
    ConvertControlTextToValue(value, row, col, style);
    return m_pGrid->SetValueRange(CGXRange(row, col, row, col), value, gxOverride, flags);
}

// Formatting of such a cell belongs in its RTF value, not in its style. Font, text colour and
// alignment are therefore taken out of the style and applied to text: to the selection when the
// cell is being edited, otherwise to the whole value. Copy and remove operations, and styles
// without formatting, value or control, go to the base class unchanged.
bool CGXRichEditCtrl::StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                                 const CGXStyle* composed)
{
    if (!style || modifyType == gxCopy || modifyType == gxRemove)
        return CGXControl::StoreStyle(row, col, style, modifyType, kind, composed);
    GXParaFormat pf1, pf2;
    GXCharFormat cf1, cf2;
    StyleToFormat(pf1, cf1, style);
    StyleToFormat(pf2, cf2, composed);
    const bool valueOrControl = style->Includes(GX_VALUE) || style->Includes(GX_CONTROL);
    if (!pf1.dwMask && !cf1.dwMask && !valueOrControl)
        return CGXControl::StoreStyle(row, col, style, modifyType, kind, composed);
    CGXStyle s(*style);
    // From here on s holds only what may be stored as style; the removed attributes are still
    // available through pf1 and cf1.
    s.SetIncludeBit(GX_HORZALIGN, false).SetIncludeBit(GX_TEXTCOLOR, false).SetIncludeBit(GX_FONT, false);
    // A style that brings its own value or control is not meant for the selection, so it takes the
    // other branch even while the cell is being edited.
    if (IsInitCell(row, col) && m_bIsActive && m_pGrid->IsCurrentCell(row, col) && !valueOrControl) {
        if (cf1.dwMask) {
            // A caret inside a word formats the word, and what is typed next.
            m_pBox->ChangeSelFormat(GXCharChangeOf(cf1), GX_SCF_SELECTION | GX_SCF_WORD);
            m_pBox->ChangeSelFormat(GXCharChangeOf(cf1), GX_SCF_SELECTION);
        }
        if (pf1.dwMask)
            m_pBox->SetAlignment(pf1.wAlignment == GX_PFA_RIGHT    ? platform::RichAlign::Right
                                 : pf1.wAlignment == GX_PFA_CENTER ? platform::RichAlign::Center
                                                                   : platform::RichAlign::Left);
        SetModify(true);
        OnModifyCell();
    } else {
        // The text to format is the new value if the style has one, else the cell's present value,
        // else empty text.
        const std::string v = style->Includes(GX_VALUE)                  ? style->GetValue()
                              : composed && composed->Includes(GX_VALUE) ? composed->GetValue()
                                                                         : std::string();
        platform::RichText text = FromValue(v);
        if (cf1.dwMask)
            text.ApplyChange(0, text.Size(), GXCharChangeOf(cf1));
        if (pf1.dwMask)
            text.AlignRange(0, text.Size(),
                            pf1.wAlignment == GX_PFA_RIGHT    ? platform::RichAlign::Right
                            : pf1.wAlignment == GX_PFA_CENTER ? platform::RichAlign::Center
                                                              : platform::RichAlign::Left);
        s.SetValue(platform::WriteRtf(text));
    }
    // Making a selection bold in the edited cell leaves nothing in s: the box already has the
    // change and Store will write it, so there is nothing to store now and the result is false.
    if (!s.GetIncludeFlags() && !s.GetUserAttributeMap())
        return false;
    return CGXControl::StoreStyle(row, col, &s, modifyType, kind, composed);
}

// The reverse of StoreStyle: reads the formatting out of the text into the style, so that it can
// be shown as cell attributes. Attributes that vary within the text are left out, and the result
// tells whether any were found.
bool CGXRichEditCtrl::TransferValueToStyle(ROWCOL row, ROWCOL col, CGXStyle& style)
{
    // The format the whole selection (an inactive cell: its whole text) shares.
    platform::RichCharChange format;
    std::optional<platform::RichAlign> align;
    if (IsInitCell(row, col) && m_bIsActive && m_pGrid->IsCurrentCell(row, col)) {
        format = m_pBox->GetSelFormat();
        align = m_pBox->GetAlignment();
    } else {
        if (!style.Includes(GX_VALUE) || style.GetValue().empty())
            return false;
        const auto text = Parsed(style.GetValue());
        format = GXFormatOver(*text, 0, text->Size());
        align = GXAlignmentOver(*text, 0, text->Size());
    }
    GXParaFormat pf;
    if (align) {
        pf.dwMask = GX_PFM_ALIGNMENT;
        pf.wAlignment = *align == platform::RichAlign::Right    ? GX_PFA_RIGHT
                        : *align == platform::RichAlign::Center ? GX_PFA_CENTER
                                                                : GX_PFA_LEFT;
    }
    const GXCharFormat cf = GXCharFormatOf(format.format, format.mask);
    FormatToStyle(pf, cf, &style);
    return pf.dwMask || cf.dwMask;
}

void CGXRichEditCtrl::Hide()
{
    if (m_pBox && m_pBox->IsVisible()) {
        // Asked before hiding, since a hidden box may no longer have the focus. The focus then
        // returns to the grid, so that keys still reach it.
        const bool focus = m_pBox->HasFocus();
        m_pBox->Show(false);
        if (focus && GridWnd())
            GridWnd()->SetFocus();
    }
}

// SetActive changes only the state. The refresh makes Draw run, which places the box over the cell
// and shows it.
void CGXRichEditCtrl::Activate()
{
    if (!m_bIsActive)
        SetActive(true);
    Refresh();
}

bool CGXRichEditCtrl::OnLButtonUp(unsigned flags, int x, int y)
{
    CGXGridParam* param = m_pGrid->GetParam();
    // Any of the bits 1, 2 and 4 lets a single click start editing; bit 8 belongs to the double
    // click below.
    if (!param || !(param->m_wActivateCell & 7) || !m_bInit)
        return CGXControl::OnLButtonUp(flags, x, y);
    // Permission is asked only when editing starts, not for each further click in a cell being
    // edited.
    if (!m_bIsActive && !OnStartEditing())
        return CGXControl::OnLButtonUp(flags, x, y);
    Activate();
    if (CGXControl::OnLButtonUp(flags, x, y))
        return true;
    ForwardClick(flags, x, y);
    return true;
}

void CGXRichEditCtrl::ForwardClick(unsigned, int x, int y)
{
    // The editor shows over the cell now; the click goes to it where the user made it.
    m_pBox->SetSel(0, 0);
    if (GridWnd())
        GridWnd()->UpdateWindow();
    const GXRect r = GetCellRect(m_nRow, m_nCol);
    // The box counts from its own corner: a click at (130, 52) on a text area starting at (103,
    // 40) reaches it as (27, 12).
    m_pBox->ClickAt(x - r.left, y - r.top);
}

bool CGXRichEditCtrl::OnLButtonDblClk(unsigned flags, int x, int y)
{
    CGXGridParam* param = m_pGrid->GetParam();
    if (!m_bIsActive && param && (param->m_wActivateCell & 8) && OnStartEditing()) {
        Activate();
        if (!CGXControl::OnLButtonUp(flags, x, y))
            ForwardClick(flags, x, y);
        return true;
    }
    return CGXControl::OnLButtonDblClk(flags, x, y);
}

// Keys pressed while the grid has the focus. Home, End and Delete can start editing; other keys,
// and any key with Ctrl held, return false and are left to the grid.
bool CGXRichEditCtrl::OnGridKeyDown(unsigned key, unsigned, unsigned)
{
    GX_RTF_NOTIFY_LOCK = false;
    if (!m_pBox || (GridWnd() && GridWnd()->IsKeyDown(platform::VK_CONTROL)))
        return false;
    const bool shift = GridWnd() && GridWnd()->IsKeyDown(platform::VK_SHIFT);
    switch (key) {
    case 35: // End
    case 36: // Home
        if (!OnStartEditing())
            return false;
        if (!m_bInit)
            Init(m_nRow, m_nCol);
        SetActive(true);
        // End puts the caret behind the last character and Home before the first, both without a
        // selection.
        m_pBox->SetSel(key == 35 ? m_pBox->GetTextLength() : 0, key == 35 ? m_pBox->GetTextLength() : 0);
        break;
    case 46: { // Delete
        CGXGridParam* param = m_pGrid->GetParam();
        // With bit 1 of the control value setting, with Shift held, or when a cell is read-only or
        // refuses, Delete is not handled here.
        if ((param && (param->m_wControlValue & 1)) || shift || IsReadOnly() || !OnDeleteCell() ||
            !OnStartEditing())
            return false;
        SetActive(true);
        SetCurrentText("");
        SetModify(true);
        OnModifyCell();
        break;
    }
    default:
        return false;
    }
    if (!m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false))
        Refresh();
    return true;
}

bool CGXRichEditCtrl::OnGridChar(const std::string& text, unsigned repeat, unsigned flags)
{
    if (text.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // Single control bytes such as Tab or Esc do not start an edit. Longer input passes, as a
    // character outside ASCII comes as several bytes; the unsigned cast keeps those from looking
    // negative.
    if (text.size() == 1 && (c < 0x20 || c == 0x7F))
        return false;
    return OnGridCharString(text, repeat, flags);
}

// Typing on a cell that holds "abc" depends on the state: an active cell appends, so "x" gives
// "abcx", while an inactive one is overwritten and holds just "x".
bool CGXRichEditCtrl::OnGridCharString(const std::string& text, unsigned, unsigned)
{
    GX_RTF_NOTIFY_LOCK = false;
    if (IsReadOnly() || !m_pBox)
        return false;
    if (m_bIsActive) {
        m_pBox->SetSel(m_pBox->GetTextLength(), m_pBox->GetTextLength());
        const std::string prospective = m_pBox->GetText() + text;
        const int maximum = MaxLength(GetCachedStyle());
        if ((maximum == 0 || static_cast<int>(prospective.size()) <= maximum) && ValidateString(prospective))
            ReplaceSel(text);
        // The input counts as used up even if the length or the validation refused it, so it is
        // not offered elsewhere.
        return true;
    }
    if (!ValidateString(text) || !OnStartEditing())
        return false;
    SetActive(true);
    SetCurrentText(text);
    m_pBox->SetSel(m_pBox->GetTextLength(), m_pBox->GetTextLength());
    Refresh();
    return true;
}

// Keys pressed inside the box. True means the key is finished here, either by a clipboard action
// or by passing it to the grid; false leaves it to the box. The arrow keys move within the text
// until the caret is at its edge, and then leave the cell.
bool CGXRichEditCtrl::OnKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    GX_RTF_NOTIFY_LOCK = false;
    if (!m_bInit)
        return false;
    CGXGridWindow* wnd = GridWnd();
    const bool ctrl = wnd && wnd->IsKeyDown(platform::VK_CONTROL);
    const bool shift = wnd && wnd->IsKeyDown(platform::VK_SHIFT);
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    int start = 0, end = 0;
    m_pBox->GetSel(start, end);
    const int length = m_pBox->GetTextLength();
    bool toGrid = false;
    switch (key) {
    case 9:  // Tab
    case 33: // Page Up
    case 34: // Page Down
    case 27: // Esc
        toGrid = true;
        break;
    case 13: // Enter
        // Enter makes a new line only if the cell allows it or Ctrl is held; otherwise the grid
        // gets it.
        toGrid = !ctrl && !(GetCachedStyle().Includes(GX_ALLOWENTER) && GetCachedStyle().GetAllowEnter());
        break;
    case 37: // Left
        toGrid = !ctrl && start == 0;
        break;
    case 38: // Up
        toGrid = !ctrl && m_pBox->LineFromChar(start) == 0;
        break;
    case 39: // Right
        toGrid = !ctrl && end >= length;
        break;
    case 40: // Down
        toGrid = !ctrl && m_pBox->LineFromChar(end) + 1 >= m_pBox->GetLineCount();
        break;
    case 45: // Insert
        if (shift) {
            Paste();
            return true;
        }
        if (ctrl && start != end) {
            Copy();
            return true;
        }
        return false;
    case 46: // Delete
        if (shift && start != end) {
            Cut();
            return true;
        }
        return false;
    case 'C':
    case 'V':
    case 'X':
        toGrid = ctrl;
        break;
    default:
        toGrid = key >= 0x70 && key <= 0x87; // F1 to F24
        break;
    }
    if (!toGrid)
        return false;
    m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
    return true;
}

// Decides whether a typed character may go into the box: true lets it through, false drops it.
// Validation is done on the text as it would become, so the box does not have to be undone after a
// refusal.
bool CGXRichEditCtrl::OnChar(unsigned ch, unsigned repeat, unsigned /*flags*/)
{
    if (!m_bInit || !m_bIsActive || m_pBox->IsReadOnly() || ch == 0 || (ch == 8 && repeat == 0))
        return false;
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    CGXGridWindow* wnd = GridWnd();
    if (wnd && wnd->IsKeyDown(platform::VK_CONTROL)) {
        // Ctrl+C, Ctrl+V and Ctrl+X end here; any other character typed with Ctrl goes on.
        switch (ch) {
        // With Ctrl held, the letters C, V and X arrive as the control characters 3, 22 and 24.
        case 3:
            Copy();
            return false;
        case 22:
            Paste();
            return false;
        case 24:
            Cut();
            return false;
        default:
            return true;
        }
    }
    // Control characters such as Backspace and Enter go on without validation, since they are not
    // text to be inserted.
    if (ch < 0x20)
        return true;
    std::string text;
    platform::AppendUtf8(text, static_cast<char32_t>(ch));
    // The text as it would be; a refused character is dropped (and the cell told).
    const std::string prospective = m_pBox->TextWithSelReplaced(text);
    if (!ValidateString(prospective)) {
        OnCharRejected(text);
        return false;
    }
    return true;
}

void CGXRichEditCtrl::OnBoxCharHandled(unsigned ch, unsigned repeat, unsigned flags)
{
    if (m_bInit)
        m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_CHAR, ch, repeat, flags);
}

// Changes of the box's content count as edits only while the control is active; loading a cell
// into an inactive box does not notify.
void CGXRichEditCtrl::OnBoxChanged()
{
    if (m_bIsActive && m_bInit)
        OnModifyCell();
}

// Fits the row to the size the box asks for. It acts only for the current, active cell whose style
// has automatic sizing, and not under the lock.
bool CGXRichEditCtrl::OnRequestResize(const GXRect& requested)
{
    if (GX_RTF_NOTIFY_LOCK || !m_bInit || !m_bAutoGrow || !m_bIsActive ||
        !m_pGrid->IsCurrentCell(m_nRow, m_nCol))
        return false;
    // A covered block grows or shrinks through its bottom row.
    CGXRange range(m_nRow, m_nCol, m_nRow, m_nCol);
    if (!m_pGrid->GetCoveredCellsRowCol(m_nRow, m_nCol, range))
        range = CGXRange(m_nRow, m_nCol, m_nRow, m_nCol);
    // Raised before any height changes, so that a request arriving while it is up returns at the
    // first test instead of nesting.
    GX_RTF_NOTIFY_LOCK = true;
    const ROWCOL b = range.bottom;
    int need = AddBorders({requested.Width(), requested.Height()}, m_nRow, m_nCol, GetCachedStyle()).cy + 1;
    // The rows above already give part of the height: if a block needs 70 pixels and its upper
    // rows have 40, the bottom row needs 30.
    if (range.bottom > range.top)
        need -= m_pGrid->GetRowsHeight(range.top, b - 1);
    const int cur = m_pGrid->GetRowHeight(b);
    if (need > cur) {
        const GXRect grid = m_pGrid->GetGridRect();
        int limit = grid.Height() - 1;
        const ROWCOL frozen = m_pGrid->GetFrozenRows();
        // The row may grow only as far as the window can show it. A scrolling row has the grid's
        // height less all frozen rows, a frozen row the height less the rows above it, and row 0
        // all of it.
        if (b > 0)
            limit -= b <= frozen ? m_pGrid->GetRowsHeight(0, b - 1) : m_pGrid->GetRowsHeight(0, frozen);
        limit = std::max(limit, 0);
        if (GridWnd())
            GridWnd()->UpdateWindow();
        // With a present height of 20, a need of 120 and a limit of 90 the row becomes 90. If the
        // limit leaves no more room than the row has, it stays as it is.
        if (limit > cur) {
            m_pGrid->SetRowHeight(b, b, std::min(need, limit), nullptr, GX_UPDATENOW);
            m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
        }
    } else if (m_bRestoreHeight && std::max(need, m_nInitRowHeight) < cur) {
        m_pGrid->SetRowHeight(b, b, std::max(need, m_nInitRowHeight), nullptr, GX_UPDATENOW);
    }
    GX_RTF_NOTIFY_LOCK = false;
    return true;
}

bool CGXRichEditCtrl::Copy()
{
    // The editor holds the current cell's text also while inactive (all of it selected when the
    // cell was bound), so its rich text goes on the clipboard too.
    if (m_bInit && m_pBox && m_pGrid->IsCurrentCell(m_nRow, m_nCol))
        m_pBox->Copy();
    return CGXControl::Copy();
}

bool CGXRichEditCtrl::Cut()
{
    // While editing only the selection in the box is cut; the cell itself changes later through
    // Store.
    if (m_bInit && m_bIsActive && m_pBox && !IsReadOnly()) {
        m_pBox->Cut();
        SetModify(true);
        OnModifyCell();
        return true;
    }
    // The current cell cut while not edited: its rich text goes on the clipboard as by Copy (the
    // editor keeps it: the cell itself is cut through the grid).
    if (m_bInit && !m_bIsActive && m_pBox && m_pGrid->IsCurrentCell(m_nRow, m_nCol))
        m_pBox->Copy();
    return CGXControl::Cut();
}

// Read-only cells refuse. Otherwise rich text on the clipboard is enough, and failing that the
// base class decides.
bool CGXRichEditCtrl::CanPaste()
{
    if (!m_bInit)
        return CGXControl::CanPaste();
    const CGXStyle& style = GetCachedStyle();
    if (style.Includes(GX_READONLY) && style.GetReadOnly())
        return false;
    if (CGXControlClipboard* clip = GXGetControlClipboard();
        clip && clip->IsFormatAvailable(kClipboardFormat))
        return true;
    return CGXControl::CanPaste();
}

// Rich text goes into the box and stays there as an unsaved edit. Without a bound cell, a
// clipboard or rich text on it, or when read-only, the base class handles the paste.
bool CGXRichEditCtrl::Paste()
{
    CGXControlClipboard* clip = GXGetControlClipboard();
    if (!m_bInit || !clip || IsReadOnly())
        return CGXControl::Paste();
    const std::optional<std::string> rtf = clip->GetData(kClipboardFormat);
    if (!rtf)
        return CGXControl::Paste();
    GX_RTF_NOTIFY_LOCK = true;
    if (!m_bIsActive) {
        SetActive(true);
        // A paste on a cell not being edited replaces its whole content; in an edited cell it goes
        // to the present selection.
        m_pBox->SetSel(0, -1);
    }
    m_pBox->Paste(*rtf);
    SetModify(true);
    OnModifyCell();
    Refresh();
    // Cleared before the request below, which OnRequestResize would otherwise refuse.
    GX_RTF_NOTIFY_LOCK = false;
    // The pasted text asks for its size once the paste is done, so that the row shows all of it.
    m_pBox->RequestResize();
    return true;
}

// The result tells whether there is a real selection. Without one the text is still filled, with
// that of the whole cell, so callers have to check the result and not the text.
bool CGXRichEditCtrl::GetSelectedText(std::string& text)
{
    if (m_bIsActive && m_pBox) {
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        if (start != end) {
            text = CellText(m_pBox->GetSelText());
            return true;
        }
        text = CellText(m_pBox->GetText());
        return false;
    }
    GetCurrentText(text);
    return false;
}

// Replaces the selection in the box, or inserts at the caret, and marks the cell as modified. An
// inactive control refuses.
bool CGXRichEditCtrl::ReplaceSel(const std::string& text)
{
    if (!m_bIsActive || !m_pBox)
        return false;
    m_pBox->ReplaceSel(EditorText(text));
    m_pBox->SetModify(true);
    OnModifyCell();
    return true;
}

// Searches the live box if the cell is being edited, otherwise a scratch copy of its value, so
// that cells without a hit are neither activated nor changed.
bool CGXRichEditCtrl::FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                               bool select)
{
    int length = 0;
    if (IsInitCell(row, col) && m_bIsActive && m_pBox) {
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        // Moves past the hit found last: with 4 to 7 selected the search starts at 5, as starting
        // at 4 would find the same place again. With current set, the selection itself may match.
        const int from = start + (!current && start != end ? 1 : 0);
        const int hit = m_pBox->Find(EditorText(state.strFind), from, -1, state.bCase, length);
        if (hit < 0)
            return false;
        if (select) {
            m_pGrid->ScrollCellInView(row, col, GX_UPDATENOW, false);
            m_pBox->SetSel(hit, hit + length);
        }
        return true;
    }
    std::string value;
    if (state.pStyle) {
        value = state.pStyle->GetValue();
    } else {
        CGXStyle style;
        m_pGrid->ComposeStyleRowCol(row, col, &style, true);
        value = style.GetValue();
    }
    CGXRichTextBuffer search;
    search.SetRich(*Parsed(value));
    const int hit = search.Find(EditorText(state.strFind), 0, -1, state.bCase, length);
    if (hit < 0)
        return false;
    if (select) {
        m_pGrid->ScrollCellInView(row, col, GX_UPDATENOW, false);
        m_pGrid->SetCurrentCell(row, col, 0x24);
        if (!IsInitCell(row, col))
            Init(row, col);
        SetActive(true);
        // The first hit was found in the scratch copy; the box was loaded separately, so the
        // position is looked up again there before it is selected.
        const int again = m_pBox->Find(EditorText(state.strFind), 0, -1, state.bCase, length);
        if (again >= 0)
            m_pBox->SetSel(again, again + length);
        Refresh();
    }
    return true;
}

// Replaces each hit of the search text and keeps the formatting around it. An edited cell is
// changed through the box and then stored; another cell is changed in a scratch buffer and written
// to the grid once at the end.
bool CGXRichEditCtrl::ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col)
{
    const std::string what = EditorText(state.strFind), with = EditorText(state.strReplace);
    // An empty search text has nothing to replace, and a match of no length could keep the loops
    // below from coming to an end.
    if (what.empty())
        return false;
    int length = 0;
    if (IsInitCell(row, col) && m_bIsActive && m_pBox) {
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        bool any = false;
        // Begins at the start of the selection, so text before it is left as it is.
        for (int from = start;;) {
            const int hit = m_pBox->Find(what, from, -1, state.bCase, length);
            if (hit < 0)
                break;
            m_pBox->SetSel(hit, hit + length);
            ReplaceSel(with);
            int s = 0, e = 0;
            m_pBox->GetSel(s, e);
            from = e; // after the inserted text
            any = true;
        }
        const bool stored = Store();
        return any && stored; // only a text the cell took counts as replaced
    }
    std::string value;
    if (state.pStyle) {
        value = state.pStyle->GetValue();
    } else {
        CGXStyle style;
        m_pGrid->ComposeStyleRowCol(row, col, &style, true);
        value = style.GetValue();
    }
    CGXRichTextBuffer buffer;
    StreamInRtf(buffer, value);
    bool any = false;
    for (int from = 0;;) {
        const int hit = buffer.Find(what, from, -1, state.bCase, length);
        if (hit < 0)
            break;
        buffer.SetSel(hit, hit + length);
        buffer.ReplaceSel(with);
        int s = 0, e = 0;
        buffer.GetSel(s, e);
        // Going on behind the inserted text keeps the loop finite: replacing "a" by "aa" in "ba"
        // gives "baa" and goes on from 3, so the new letters are not replaced again.
        from = e;
        any = true;
    }
    // Without a hit the grid is not written to at all, and a write the grid refuses does not count
    // as replaced.
    return any && m_pGrid->SetValueRange(CGXRange(row, col, row, col), StreamOutRtf(buffer), gxOverride, 2);
}
