/*
 * Archives and copies the settings of a record browser and paints its row headers. Archiving
 * covers the base grid settings plus two browser values, while assignment carries over a different
 * set of members. The row header keeps no state of its own: on each draw it asks the grid for the
 * edit mode, the append row and the current cell, and picks its picture from the answers.
 */
#include "grid/features/gx_record_browser.h"

#include <algorithm>

#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "platform/dib.h"
#include "platform/exceptions.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXBrowseParam, CGXGridParam, 0)

void CGXBrowseParam::Serialize(platform::Archive& ar)
{
    CGXGridParam::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<std::uint16_t>(2) << static_cast<std::uint8_t>(m_bHeaderStylesSet ? 1 : 0);
        ar.WriteObject(m_pOwned.get());
        return;
    }
    std::uint16_t version = 0;
    ar >> version;
    // Version 1 archives end after the flag, so reading one leaves m_pOwned as it was; a newer
    // layout is refused.
    if (version > 2)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    std::uint8_t headerStyles = 0;
    ar >> headerStyles;
    m_bHeaderStylesSet = headerStyles != 0;
    if (version >= 2)
        m_pOwned = ar.ReadOwnedObject();
}

CGXBrowseParam& CGXBrowseParam::operator=(const CGXGridParam& other)
{
    // Tested at run time because the argument may arrive as a base reference; with another
    // parameter type the browser's own members keep their values.
    if (const auto* browse = dynamic_cast<const CGXBrowseParam*>(&other))
        return *this = *browse;
    CGXGridParam::operator=(other);
    return *this;
}

CGXBrowseParam& CGXBrowseParam::operator=(const CGXBrowseParam& other)
{
    if (&other == this)
        return *this;
    // The header-styles flag is not taken over, so InitBrowserSettings still sets up a target that
    // has not been through it.
    CGXGridParam::operator=(other);
    m_bAltPaste = other.m_bAltPaste;
    m_bStoreDataCellStyles = other.m_bStoreDataCellStyles;
    m_nMaxColWidth = other.m_nMaxColWidth;
    m_bAllowAppend = other.m_bAllowAppend;
    m_nFurther = other.m_nFurther;
    return *this;
}

unsigned CGXBrowseGridArrowRowHeader::BitmapForRow(ROWCOL row) const
{
    const int mode = m_pState->BrowserEditMode();
    const long append = m_pState->BrowserAppendRow();
    const bool current = m_pGrid->IsCurrentCell(row);
    if (current && mode != gxNoEdit)
        return 20020;
    // This comes after the pencil test, so a new record being edited keeps its pencil. With 10
    // records and no header rows the append row is 11; in add-new mode row 12 gets the star too.
    // An append row of -1 matches nothing.
    if (append > 0 && (static_cast<long>(row) == append || (mode == gxAddNew && static_cast<long>(row) == append + 1)))
        return 20021;
    return current ? 20022 : 0;
}

void CGXBrowseGridArrowRowHeader::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                                       const CGXStyle& style, const CGXStyle* standard)
{
    DrawBackground(dc, rect, style, false);
    CGXGridParam* param = m_pGrid->GetParam();
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    if (!m_pGrid->IsPrinting() && properties && properties->m_b3dButtons &&
        (style.Includes(GX_DRAW3DFRAME) || style.GetDraw3dFrame() == 0))
        GXDraw3dRectEx(dc, {rect.left, rect.top, rect.right - 1, rect.bottom - 1}, 1, GXGetSysColor(20), 0);

    if (const unsigned id = BitmapForRow(row)) {
        GXResourceName name;
        name.id = id;
        const GXDIBBlock block = GXLoadDIBResource(name);
        const std::optional<platform::DibInfo> info =
            block ? platform::ParseDib(block->data(), block->size()) : std::nullopt;
        // A bitmap that does not fit is left out whole, not clipped. The extra pixel pairs with
        // the minimum offset of 1 below: 21 pixels in a width of 22 start at 1 and end at the
        // edge.
        if (info && info->width + 1 <= rect.Width() && info->height + 1 <= rect.Height()) {
            if (std::unique_ptr<platform::DrawingContext> image = dc.CreateCompatible(info->width, info->height)) {
                for (int y = 0; y < info->height; ++y)
                    for (int x = 0; x < info->width; ++x)
                        image->SetPixel(x, y, platform::DibPixel(*info, block->data(), x, y));
                const int x = rect.left + std::max(1, (rect.Width() - info->width) / 2);
                const int y = rect.top + std::max(1, (rect.Height() - info->height) / 2);
                GXDrawTransparentBitmap(dc, *image, info->width, info->height, x, y, 0xC0C0C0);
            }
        }
    }
    CGXControl::Draw(dc, rect, row, col, style, standard);
}
