/*
 * Draws and operates check boxes in grid cells, in one form that writes each toggle straight to
 * the grid and one that holds it back until Store. The cell's value is compared with its checked
 * and unchecked texts to give state bits, and these pick one of five images from a bitmap strip
 * recoloured to the system colours. A button press records the box rectangle in m_rectBox; the
 * move, release and double-click handlers test against it, and a release inside it leads to
 * OnClickedButton. Drawing and hit testing share CalcBoxRect, so the sensitive area matches the
 * picture.
 */
#include "grid/controls/gx_check_box.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/dib.h"
#include "platform/drawing_context.h"
#include "platform/system_metrics.h"

const CGXControlClass GXControlClassCGXCheckBox{"CGXCheckBox", &GXControlClassCGXControl};
const CGXControlClass GXControlClassCGXCheckBoxEx{"CGXCheckBoxEx", &GXControlClassCGXControl};

namespace {

// These bits can be combined; with no horizontal bit the content lies left, with no vertical bit
// at the top. The same value places the box and is passed on to the text drawing.
constexpr unsigned kDT_CENTER = 1, kDT_RIGHT = 2, kDT_VCENTER = 4, kDT_BOTTOM = 8;

std::string Attribute(const CGXStyle& style, unsigned id)
{
    // An attribute the style does not include reads as empty, which the callers replace by their
    // default text.
    return style.GetIncludeUserAttribute(id) ? style.GetUserAttribute(id).GetValue() : std::string();
}

bool TriState(const CGXStyle& style)
{
    return style.Includes(GX_TRISTATE) && style.GetTriState();
}

std::string Label(const CGXStyle& style)
{
    // The text beside the box is kept in the style's choice list, so a check box cell cannot use
    // that field for anything else.
    return style.Includes(GX_CHOICELIST) ? style.GetChoiceList() : std::string();
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal takes only the start of b and would read
    // past a shorter one. The casts keep negative char values away from std::tolower, which is
    // undefined for them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A colour-table entry (blue, green, red, reserved) as a colour value (0x00BBGGRR) and back.
std::uint32_t EntryColor(const std::uint8_t* e)
{
    // Red moves to the low byte: the entry bytes 10, 20, 30 (hex) become 0x00302010 read as blue,
    // green, red from the top only after the swap, that is 0x00102030.
    return static_cast<std::uint32_t>(e[2]) | (static_cast<std::uint32_t>(e[1]) << 8) |
           (static_cast<std::uint32_t>(e[0]) << 16);
}

void SetEntryColor(std::uint8_t* e, std::uint32_t c)
{
    // The fourth byte of the entry is left as it was.
    e[2] = static_cast<std::uint8_t>(c & 0xFF);
    e[1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
    e[0] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

} // namespace

CGXCheckBox::CGXCheckBox(CGXGridCore* grid, bool draw3d, unsigned screenBitmap, unsigned printBitmap)
    : CGXControl(grid), m_bDraw3d(draw3d)
{
    const bool version4 = GXGetLibraryState()->m_bWin4;
    // A bitmap id given by the caller wins. Otherwise a flat box takes 20026 and a 3D box takes
    // 20024 or 20025 depending on the library state at construction; a later change of that state
    // does not alter the choice.
    m_nScreenBitmap = screenBitmap ? screenBitmap : !draw3d ? 20026u : version4 ? 20024u : 20025u;
    m_nPrintBitmap = printBitmap ? printBitmap : 20026u;
}

void CGXCheckBox::AddUserAttributes(CGXStylesMap& map)
{
    // 51019 holds a cell's checked text and 51020 its unchecked text.
    map.AddUserAttribute(51019);
    map.AddUserAttribute(51020);
}

std::string CGXCheckBox::CheckedText(const CGXStyle& style)
{
    const std::string t = Attribute(style, 51019);
    // An empty attribute counts as unset, so the checked text is never empty. Together with the
    // same rule in UncheckedText this leaves the empty value free for the third state.
    return t.empty() ? std::string("1") : t;
}

std::string CGXCheckBox::UncheckedText(const CGXStyle& style)
{
    const std::string t = Attribute(style, 51020);
    return t.empty() ? std::string("0") : t;
}

std::string CGXCheckBox::Toggled(const std::string& value, const CGXStyle& style)
{
    // With the default texts a two-state box goes 1, 0, 1, and a value that is neither text
    // becomes checked. A tri-state box goes 1, 0, empty, 1. The comparison is case-sensitive.
    if (value == CheckedText(style))
        return UncheckedText(style);
    if (!TriState(style) || value != UncheckedText(style))
        return CheckedText(style);
    return std::string();
}

unsigned CGXCheckBox::Alignment(const CGXStyle& style)
{
    unsigned a = 0;
    if (style.Includes(GX_HORZALIGN)) {
        const unsigned h = style.GetHorizontalAlignment();
        a |= h == platform::DT_CENTER ? kDT_CENTER : h == platform::DT_RIGHT ? kDT_RIGHT : 0;
    }
    if (style.Includes(GX_VERTALIGN)) {
        const unsigned v = style.GetVerticalAlignment();
        a |= v == platform::DT_VCENTER ? kDT_VCENTER : v == platform::DT_BOTTOM ? kDT_BOTTOM : 0;
    }
    return a;
}

bool CGXCheckBox::ReadOnlyForToggle(const CGXStyle& style)
{
    // Either the control as a whole or the single cell can forbid toggling.
    return IsReadOnly() || (style.Includes(GX_READONLY) && style.GetReadOnly());
}

unsigned CGXCheckBox::GetState(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    // Bit 1 marks the current cell, 2 a pressed or disabled box, 4 checked and 8 unchecked. A
    // tri-state value that is neither text sets neither 4 nor 8, while a two-state box shows such
    // a value as unchecked.
    unsigned state = style.Includes(GX_ENABLED) && !style.GetEnabled() ? 2u : 0u;
    if (m_bInit && m_pGrid->IsCurrentCell(row, col)) {
        state |= 1;
        if (m_bPressed)
            state |= 2;
    }
    const std::string& value = style.GetValue();
    if (value == CheckedText(style))
        state |= 4;
    else if (!TriState(style) || value == UncheckedText(style))
        state |= 8;
    return state;
}

platform::Rect CGXCheckBox::CalcBoxRect(platform::DrawingContext& dc, const platform::Rect& r,
                                        const std::string& label, unsigned alignment)
{
    int width = m_nBoxSize, height = m_nBoxSize;
    // With a label, box and text are placed as one block, the box taking one and a half times its
    // size to leave a gap. For a box of 13 and a text 40 wide the block is 19 + 40 = 59; centred
    // in 100 pixels it starts at (100 - 59) / 2 = 20.
    if (!label.empty()) {
        const platform::TextMetrics tm = dc.GetTextMetrics();
        width = m_nBoxSize * 3 / 2 + dc.GetTextExtent(label).cx;
        height = std::min(m_nBoxSize, tm.height + tm.internalLeading);
    }
    const int freeW = r.Width() - width, freeH = r.Height() - height;
    // Left-aligned boxes stand 3 pixels in from the edge, or less when the cell has less room to
    // spare; a cell that is too narrow gives no inset.
    int x = r.left + std::clamp(freeW, 0, 3);
    if (alignment & kDT_CENTER)
        x = std::max(r.left, r.left + freeW / 2);
    else if (alignment & kDT_RIGHT)
        x = std::max(r.left, r.left + freeW);
    int y = r.top + std::clamp(freeH, 0, 3);
    if (alignment & kDT_VCENTER)
        y = r.top + std::abs(freeH) / 2;
    else if (alignment & kDT_BOTTOM)
        y = std::max(r.top, r.top + freeH);
    // The box is cut at the cell's right and bottom edges, so it can come out smaller than
    // m_nBoxSize; DrawCheckBox then squeezes the image.
    return platform::Rect{x, y, std::min(r.right, x + m_nBoxSize), std::min(r.bottom, y + m_nBoxSize)};
}

std::uint32_t CGXCheckBox::MapBitmapColor(std::uint32_t color, bool printSet)
{
    // The bitmaps use a few exact colours as markers for system colours. On paper black stays
    // black and red becomes white, so the screen's window colours do not reach the print; green
    // and grey follow the system in both sets.
    switch (color) {
    case 0x000000:
        return printSet ? 0x000000 : GXGetSysColor(8); // window text
    case 0x0000FF: // pure red
        return printSet ? 0xFFFFFF : GXGetSysColor(5); // window
    case 0x00FF00: // pure green
        return GXGetSysColor(6);                       // window frame
    case 0xC0C0C0:
        return GXGetSysColor(15); // button face
    default:
        return color;
    }
}

bool CGXCheckBox::LoadBitmaps()
{
    // The decoded images go together with the bitmaps they were taken from; otherwise drawing
    // would go on using the old colours.
    m_screenBitmap.reset();
    m_printBitmap.reset();
    for (auto& set : m_images)
        for (auto& image : set)
            image.reset();
    auto load = [&](unsigned id, bool printSet) -> GXDIBBlock {
        GXResourceName name;
        name.id = id;
        GXDIBBlock block = GXLoadDIBResource(name);
        if (!block)
            return nullptr;
        const std::optional<platform::DibInfo> info = platform::ParseDib(block->data(), block->size());
        if (!info)
            return nullptr;
        // The colours are changed in a copy, so the block returned by the resource loader keeps
        // its markers for the next load.
        auto copy = std::make_shared<std::vector<std::uint8_t>>(*block);
        for (std::uint32_t i = 0; i < info->colorCount; ++i) {
            // The colour table follows the header, with four bytes to an entry.
            std::uint8_t* e = copy->data() + info->headerSize + 4 * static_cast<std::size_t>(i);
            const std::uint32_t c = EntryColor(e);
            const std::uint32_t mapped = MapBitmapColor(c, printSet);
            if (mapped != c)
                SetEntryColor(e, mapped);
        }
        return copy;
    };
    m_screenBitmap = load(m_nScreenBitmap, false);
    // The screen bitmap is required. A missing print bitmap is no failure, since DrawCheckBox then
    // prints with the screen bitmap.
    if (!m_screenBitmap)
        return false;
    m_printBitmap = load(m_nPrintBitmap, true);
    return true;
}

void CGXCheckBox::DrawCheckBox(platform::DrawingContext& dc, const platform::Rect& rect, unsigned state,
                               unsigned alignment, const std::string& label)
{
    const platform::Rect box = CalcBoxRect(dc, rect, label, alignment);
    // The bitmaps are loaded at the first drawing. If that fails nothing is drawn, and the next
    // drawing tries again.
    if (!m_screenBitmap && !LoadBitmaps())
        return;
    // The strip holds unchecked, checked, unchecked pressed, checked pressed and the third state,
    // in that order. State 6 (checked and pressed) gives 2 + 1 = 3, and state 8 gives 0. The third
    // state has no pressed image.
    const int index = (state & 4) ? static_cast<int>(state & 2) + 1 : (state & 8) ? static_cast<int>(state & 2) : 4;
    const bool print = m_pGrid->IsPrinting() && m_printBitmap;
    const GXDIBBlock& bitmap = print ? m_printBitmap : m_screenBitmap;
    const int w = std::min(m_nBoxSize, box.Width()), h = std::min(m_nBoxSize, box.Height());
    if (w <= 0 || h <= 0)
        return;
    // The image is decoded once into an image context and copied (squeezed where the box is smaller).
    std::unique_ptr<platform::DrawingContext>& image = m_images[print ? 1 : 0][index];
    if (!image) {
        const std::optional<platform::DibInfo> info = platform::ParseDib(bitmap->data(), bitmap->size());
        // Image number index starts at m_nBoxSize * index, so the strip must reach to the end of
        // that image; a strip that is too small draws nothing.
        if (!info || info->width < m_nBoxSize * (index + 1) || info->height < m_nBoxSize)
            return;
        image = dc.CreateCompatible(m_nBoxSize, m_nBoxSize);
        if (!image)
            return;
        for (int y = 0; y < m_nBoxSize; ++y)
            for (int x = 0; x < m_nBoxSize; ++x)
                image->SetPixel(x, y, platform::DibPixel(*info, bitmap->data(), m_nBoxSize * index + x, y));
    }
    if (w == m_nBoxSize && h == m_nBoxSize)
        dc.BitBlt(box.left, box.top, w, h, *image, 0, 0, 0x00CC0020);
    else
        dc.StretchBlt(box.left, box.top, w, h, *image, 0, 0, m_nBoxSize, m_nBoxSize, 0x00CC0020);
}

void CGXCheckBox::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                       const CGXStyle& style, const CGXStyle* standard)
{
    const unsigned state = GetState(row, col, style);
    const unsigned alignment = Alignment(style);
    // The font must be selected before DrawCheckBox, because CalcBoxRect measures the label with
    // the context's current font.
    const platform::Font oldFont = LoadFont(dc, style);
    DrawBackground(dc, rect, style, false);
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const std::uint32_t oldBack = dc.SetBkColor(style.GetInterior().GetColor());
    const std::uint32_t oldText = dc.SetTextColor(style.GetTextColor());
    const GXRect content = GetCellRect(row, col, &rect);
    const platform::Rect contentRect = GXToRect(content);
    const std::string label = Label(style);
    DrawCheckBox(dc, contentRect, state, alignment, label);
    // The text area begins 19 pixels in whatever the alignment, and a cell with no room beyond
    // that shows the box alone. With a box of 13 this equals the width CalcBoxRect reserves, so a
    // centred text keeps its distance from the box.
    if (!label.empty() && content.left + 19 < content.right) {
        const bool wrap = style.Includes(GX_WRAPTEXT) && style.GetWrapText();
        const platform::Rect clip = GXToRect(rect);
        GXGetDrawingAndFormatting()->DrawTextInRect(
            dc, label, -1, platform::Rect{content.left + 19, content.top, content.right, content.bottom},
            alignment | platform::DT_NOPREFIX | (wrap ? platform::DT_WORDBREAK : platform::DT_SINGLELINE), &clip);
    }
    CGXControl::Draw(dc, rect, row, col, style, standard);
    // The context belongs to the caller, so its colours, mode and font are put back.
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
}

platform::Size CGXCheckBox::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                     const CGXStyle& style, const CGXStyle*, bool vertical)
{
    // The cell is measured over the block it spans, wherever it lies: a row scrolled out of view
    // measures as it does on screen.
    CGXRange span;
    if (!m_pGrid->GetCellRangeRowCol(row, col, span))
        span = CGXRange(row, col, row, col);
    const GXRect cell{0, 0, m_pGrid->GetColsWidth(span.left, span.right),
                      m_pGrid->GetRowsHeight(span.top, span.bottom)};
    const GXRect content = GetCellRect(row, col, &cell, &style);
    const platform::Font oldFont = LoadFont(dc, style);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const int frame = platform::GetSystemMetrics(platform::SM_CXFRAME) / 2;
    // Half the window frame width serves as margin on each side, but never less than 3 pixels.
    const int margin = frame >= 4 ? frame : 3;
    const std::string label = Label(style);
    int width = content.Width(), height = content.Height();
    if (label.empty()) {
        height = tm.height + tm.externalLeading + 1;
        width = tm.maxCharWidth + 2 * margin;
    } else {
        const int line = tm.height + tm.externalLeading;
        const bool wrapped = style.Includes(GX_WRAPTEXT) && style.GetWrapText();
        std::vector<int> starts, lengths;
        int n = 1;
        if (wrapped) {
            // The 19 pixels are the text indent used in Draw, so lines break here where they break
            // on screen. The great height keeps the cell's present height from limiting the line
            // count.
            platform::Rect r{0, 0, std::max(1, content.Width() - 19), 1 << 20};
            n = std::max(1, GXGetDrawingAndFormatting()->CalcTextLinesEx(
                                dc, label, r, platform::DT_WORDBREAK | platform::DT_NOPREFIX, starts, lengths, 32));
        }
        // Only the requested direction is worked out; the other keeps the content's present size.
        // Three wrapped lines of 16 pixels give a height of (16 + 1) * 3 = 51.
        if (vertical) {
            height = wrapped ? (line + 1) * n : line + 1;
        } else {
            int widest = 0;
            // The wrapped lines are measured only if they all fit the present height; otherwise
            // the label is measured by its own line breaks, as if it were not wrapped.
            if (wrapped && content.Height() >= (line + 1) * n) {
                for (std::size_t i = 0; i < starts.size() && i < lengths.size(); ++i)
                    widest = std::max(widest, dc.GetTextExtent(std::string_view(label).substr(
                                                                   static_cast<std::size_t>(starts[i]),
                                                                   static_cast<std::size_t>(lengths[i])))
                                                  .cx);
            } else {
                std::size_t from = 0;
                while (from <= label.size()) {
                    const std::size_t end = label.find_first_of("\r\n", from);
                    const std::size_t stop = end == std::string::npos ? label.size() : end;
                    widest = std::max(widest, dc.GetTextExtent(std::string_view(label).substr(from, stop - from)).cx);
                    if (end == std::string::npos)
                        break;
                    // A carriage return with line feed counts as one break: in "ab\r\ncd" the next
                    // line starts at 4.
                    from = end + (label.compare(end, 2, "\r\n") == 0 ? 2 : 1);
                }
            }
            width = widest + 2 * margin;
        }
    }
    dc.SelectFont(oldFont);
    // The box is added beside the text with 6 pixels of spacing, and a small font cannot push the
    // height below the box plus 4.
    return AddBorders(platform::Size{m_nBoxSize + width + 6, std::max(m_nBoxSize + 4, height)}, row, col, style);
}

bool CGXCheckBox::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style)
{
    // The composed style is declared outside the if because style points to it until the method
    // returns.
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    // In a tri-state cell a text that is neither of the two, ignoring case, becomes empty and so
    // stands for the third state. A two-state cell keeps the text unchanged.
    if (TriState(*style) && !EqualNoCase(text, CheckedText(*style)) && !EqualNoCase(text, UncheckedText(*style)))
        text.clear();
    return true;
}

platform::Rect CGXCheckBox::BoxOfBoundCell(const CGXStyle& style)
{
    const GXRect cell = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    const platform::Rect content = GXToRect(GetCellRect(m_nRow, m_nCol, &cell));
    const std::string label = Label(style);
    platform::DrawingContext* dc = m_pGrid->GetGridDC();
    // Without a context the label cannot be measured, so the box is taken at the top left of the
    // content, without inset or alignment.
    if (!dc)
        return platform::Rect{content.left, content.top, std::min(content.right, content.left + m_nBoxSize),
                              std::min(content.bottom, content.top + m_nBoxSize)};
    const platform::Font oldFont = LoadFont(*dc, style);
    const platform::Rect box = CalcBoxRect(*dc, content, label, Alignment(style));
    dc->SelectFont(oldFont);
    return box;
}

bool CGXCheckBox::InBox(int x, int y) const
{
    // The right and bottom edges are outside, so a box from 3 to 16 takes x from 3 to 15.
    return x >= m_rectBox.left && x < m_rectBox.right && y >= m_rectBox.top && y < m_rectBox.bottom;
}

bool CGXCheckBox::OverPressedCell(int x, int y)
{
    if (!m_bInit)
        return false;
    // The grid's hit flag 0x40: the cell under the pointer is the one in which the button went down.
    const ROWCOL r = m_pGrid->CalcClientRowFromPt(y), c = m_pGrid->CalcClientColFromPt(x);
    if (r == GX_INVALID || c == GX_INVALID)
        return false;
    // The client positions are turned into grid rows and columns and capped at the last one before
    // the comparison.
    return std::min(m_pGrid->GetRow(r), m_pGrid->GetRowCount()) == m_pGrid->GetPressRow() &&
           std::min(m_pGrid->GetCol(c), m_pGrid->GetColCount()) == m_pGrid->GetPressCol();
}

bool CGXCheckBox::OnLButtonDown(unsigned flags, int x, int y)
{
    if (!m_bInit)
        return false;
    const CGXStyle& style = m_pGrid->LookupStyleRowCol(m_nRow, m_nCol);
    if (ReadOnlyForToggle(style))
        return false;
    // The rectangle is worked out at each press, since the cell may have moved or its label
    // changed since the last one.
    m_rectBox = BoxOfBoundCell(style);
    if (InBox(x, y)) {
        m_bPressed = true;
        Refresh();
    }
    CGXControl::OnLButtonDown(flags, x, y);
    return true;
}

bool CGXCheckBox::OnMouseMove(unsigned flags, int x, int y)
{
    // The box looks released while the pointer is outside it and pressed again when it returns;
    // only a change causes a redraw.
    const bool pressed = OverPressedCell(x, y) && InBox(x, y);
    if (pressed != m_bPressed) {
        m_bPressed = pressed;
        Refresh();
    }
    CGXControl::OnMouseMove(flags, x, y);
    return true;
}

bool CGXCheckBox::OnLButtonUp(unsigned flags, int x, int y)
{
    // The flag is cleared before the base class and the click run, so that a redraw caused by them
    // shows the box released. The old value is kept to know whether a redraw is still due when no
    // click follows.
    const bool wasPressed = m_bPressed;
    m_bPressed = false;
    const bool handled = CGXControl::OnLButtonUp(flags, x, y);
    if (!handled && OverPressedCell(x, y) && InBox(x, y))
        OnClickedButton(nullptr);
    else if (wasPressed)
        Refresh();
    return true;
}

bool CGXCheckBox::OnLButtonDblClk(unsigned flags, int x, int y)
{
    m_bPressed = false;
    const bool handled = CGXControl::OnLButtonDblClk(flags, x, y);
    // The test uses the rectangle recorded by the last accepted button press, as this handler does
    // not compute a new one.
    if (!handled && InBox(x, y))
        OnClickedButton(nullptr);
    return true;
}

bool CGXCheckBox::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    // The base class sees the key first; a space it has taken does not toggle the box.
    if (CGXControl::ProcessKeys(message, key, repeat, flags))
        return true;
    if (message != GX_WM_CHAR || key != ' ')
        return false;
    OnClickedButton(nullptr);
    return true;
}

void CGXCheckBox::OnClickedButton(CGXChild* child)
{
    // OnStartEditing can refuse the change, in which case the value stays as it is.
    if (!m_bInit || !OnStartEditing())
        return;
    const CGXStyle& style = m_pGrid->LookupStyleRowCol(m_nRow, m_nCol);
    if (ReadOnlyForToggle(style))
        return;
    const std::string value = Toggled(style.GetValue(), style);
    m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value, 0, 0, GX_UPDATENOW);
    // The base class is told after the grid has the new value, so whatever reacts to the click can
    // already read it.
    CGXControl::OnClickedButton(child);
}

void CGXCheckBox::OnGridSysColorChange()
{
    // The system colours are written into the loaded bitmaps, so these must be loaded anew to
    // follow a change.
    LoadBitmaps();
}

void CGXCheckBox::OnGridCancelMode()
{
    // A cancelled press only loses its pressed look; the value is not toggled.
    if (m_bPressed) {
        m_bPressed = false;
        Refresh();
    }
}

// --- with modify state ---

void CGXCheckBoxEx::SetActive(bool active)
{
    // Only the step from inactive to active fetches the style afresh. Activating again while
    // active keeps a pending value, which reloading would lose.
    if (active && !m_bActive) {
        FreeStyle(true);
        GetCachedStyle();
    }
    m_bActive = active;
}

void CGXCheckBoxEx::Init(ROWCOL row, ROWCOL col)
{
    CGXCheckBox::Init(row, col);
    GetCachedStyle();
    m_bModified = false;
}

bool CGXCheckBoxEx::Store()
{
    if (m_pStyle && m_bModified) {
        // The value is copied out before FreeStyle gives up the style that holds it. The control
        // is made inactive and unmodified before the grid is written, so drawing during the write
        // takes the grid's style.
        const std::string value = m_pStyle->GetValue();
        SetActive(false);
        FreeStyle(true);
        m_bModified = false;
        return m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value, 0, 0, GX_INVALIDATE);
    }
    return true;
}

void CGXCheckBoxEx::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                         const CGXStyle& style, const CGXStyle* standard)
{
    // Only the active cell shows the pending value; other cells, and this one while inactive, are
    // drawn from the style the grid passes in.
    if (IsInitCell(row, col) && m_bActive && m_pStyle) {
        const CGXStyle working = *m_pStyle;
        CGXCheckBox::Draw(dc, rect, row, col, working, standard);
        return;
    }
    CGXCheckBox::Draw(dc, rect, row, col, style, standard);
}

bool CGXCheckBoxEx::OnLButtonDown(unsigned flags, int x, int y)
{
    if (!m_bInit)
        return false;
    // While the control is active the pending style decides on read-only and label; before that
    // the grid's style does.
    const CGXStyle& style = m_bActive ? GetCachedStyle() : m_pGrid->LookupStyleRowCol(m_nRow, m_nCol);
    if (ReadOnlyForToggle(style))
        return false;
    m_rectBox = BoxOfBoundCell(style);
    if (InBox(x, y)) {
        m_bPressed = true;
        Refresh();
    }
    CGXControl::OnLButtonDown(flags, x, y);
    return true;
}

void CGXCheckBoxEx::Changed(const std::string& value)
{
    if (!m_pStyle)
        return;
    // The new value goes into the working style before the redraw, because Draw reads it from
    // there. The grid itself does not get it until Store.
    m_pStyle->SetValue(value);
    m_pGrid->RedrawRowCol(m_nRow, m_nCol, m_nRow, m_nCol, GX_UPDATENOW);
    m_bModified = true;
    OnModifyCell();
}

void CGXCheckBoxEx::OnClickedButton(CGXChild* child)
{
    if (!m_bInit)
        return;
    // The first click activates the control and so loads the cell's style; later clicks toggle the
    // pending value, so two clicks lead back to the start in a two-state cell.
    if (!m_bActive) {
        if (!OnStartEditing())
            return;
        SetActive(true);
    }
    const CGXStyle& style = GetCachedStyle();
    if (ReadOnlyForToggle(style))
        return;
    Changed(Toggled(style.GetValue(), style));
    CGXControl::OnClickedButton(child);
}

bool CGXCheckBoxEx::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    if (message == GX_WM_KEYDOWN && key == 46 && m_bActive) { // Delete
        // An empty value shows as the third state in a tri-state cell and as unchecked in a
        // two-state one. While the control is inactive the key takes the ordinary path below.
        Changed(std::string());
        return true;
    }
    return CGXCheckBox::ProcessKeys(message, key, repeat, flags);
}
