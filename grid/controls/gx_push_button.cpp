/*
 * Implements two cell controls: a push button cell whose child button fills the cell, and a cell
 * that shows a bitmap held in its style. The button's label is the style's choice list, used both
 * for measuring and when the child is set up. The bitmap cell decodes attribute 52794 at each
 * drawing and falls back to the text drawing of CGXStatic when that yields no usable picture.
 */
#include "grid/controls/gx_push_button.h"

#include "grid/controls/gx_variant_attribute.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"

const CGXControlClass GXControlClassCGXPushbutton{"CGXPushbutton", &GXControlClassCGXControl};
const CGXControlClass GXControlClassCGXDaoBitmap{"CGXDaoBitmap", &GXControlClassCGXStatic};

namespace {

std::string Label(const CGXStyle& style)
{
    return style.Includes(GX_CHOICELIST) ? style.GetChoiceList() : std::string();
}

// Packs the style's alignment into flags for GXDrawDIB: 1 centre, 2 right, 4 vertical centre, 8
// bottom. Centre with bottom gives 9; left, top or an unset alignment adds 0.
unsigned Alignment(const CGXStyle& style)
{
    unsigned a = 0;
    if (style.Includes(GX_HORZALIGN)) {
        const unsigned h = style.GetHorizontalAlignment();
        a |= h == platform::DT_CENTER ? 1u : h == platform::DT_RIGHT ? 2u : 0u;
    }
    if (style.Includes(GX_VERTALIGN)) {
        const unsigned v = style.GetVerticalAlignment();
        a |= v == platform::DT_VCENTER ? 4u : v == platform::DT_BOTTOM ? 8u : 0u;
    }
    return a;
}

} // namespace

CGXPushbutton::CGXPushbutton(CGXGridCore* grid) : CGXControl(grid), m_pButton(new CGXButton(this))
{
    // The constructor that takes a button made elsewhere does not add it as a child.
    AddChild(m_pButton);
}

void CGXPushbutton::Init(ROWCOL row, ROWCOL col)
{
    CGXControl::Init(row, col);
    // The cell must be bound first, since the children are set up for the current cell; the
    // refresh comes last so that it shows the new label and place.
    InitChildrenAtCell();
    m_pButton->Refresh();
}

void CGXPushbutton::OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect)
{
    const CGXStyle& style = m_pGrid->LookupStyleRowCol(row, col);
    SetFocusChild(m_pButton);
    m_pButton->SetRect(rect);
    m_pButton->SetText(Label(style));
}

void CGXPushbutton::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                         const CGXStyle& style, const CGXStyle* standardStyle)
{
    // With one pixel or less in either direction there is no room for a frame, and nothing is
    // drawn.
    if (rect.Width() <= 1 || rect.Height() <= 1)
        return;
    const platform::Font oldFont = LoadFont(dc, style);
    Draw3dFrame(dc, rect, style);
    const std::uint32_t oldText = dc.SetTextColor(style.GetTextColor());
    CGXControl::Draw(dc, rect, row, col, style, standardStyle);
    dc.SetTextColor(oldText);
    dc.SelectFont(oldFont);
}

// Measures the label in the style's own font and adds room around it: a 40 by 13 text gives 48 by
// 17 before the borders.
platform::Size CGXPushbutton::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                       const CGXStyle& style, const CGXStyle*, bool)
{
    const platform::Font oldFont = LoadFont(dc, style);
    platform::Size size = dc.GetTextExtent(Label(style));
    dc.SelectFont(oldFont);
    size.cx += 8;
    size.cy += 4;
    return AddBorders(size, row, col, style);
}

void CGXDaoBitmap::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                        const CGXStyle& style, const CGXStyle* standardStyle)
{
    // Painted before the size check, so even a tiny cell gets its background.
    DrawBackground(dc, rect, style, false);
    if (rect.Width() <= 1 || rect.Height() <= 1)
        return;
    GXDIBBlock picture;
    if (style.GetIncludeUserAttribute(52794))
        if (const auto* variant = dynamic_cast<const CGXOleVarUserAttribute*>(&style.GetUserAttribute(52794)))
            picture = GXGetDIBFromVariant(variant->GetType(), variant->GetBytes());
    // A picture that is no bitmap (bad header sizes, colour counts or pixel lengths) draws the text.
    if (picture && GXPlaceDIB(picture, GXToRect(rect), 0, 0, nullptr)) {
        const GXRect content = CGXControl::GetCellRect(row, col, &rect, &style);
        // A grid that keeps pictures is asked for the cell's (the cell draws its own all the same)
        // and offered the one drawn.
        auto* images = dynamic_cast<CGXCellImageHooks*>(m_pGrid);
        if (images) {
            GXDIBBlock kept;
            images->GetCellImageRowCol(row, col, kept);
        }
        GXDrawDIB(dc, picture, GXToRect(content), 0, Alignment(style));
        // The cell drops its picture when there is no grid to keep it or the grid declines it by
        // answering true.
        if (!images || images->StoreCellImageRowCol(row, col, picture))
            picture.reset();
        // Goes past CGXStatic to its base, because CGXStatic would draw the cell's text over the
        // picture.
        CGXControl::Draw(dc, rect, row, col, style, standardStyle);
        return;
    }
    CGXStatic::Draw(dc, rect, row, col, style, standardStyle);
}
