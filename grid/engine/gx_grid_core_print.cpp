// The grid's printing mode, the preparation of drawing contexts for the screen and the printer,
// and the grid's read-only state.
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_platform_hooks.h"
#include "grid/engine/gx_print_device.h"
#include "grid/engine/gx_properties.h"
#include "platform/drawing_context.h"

void CGXGridCore::SetPrinting(bool printing, bool prepare)
{
    if (printing && !m_bPrinting && m_bCurrentCell) {
        // The printout shows what the user typed: store an active edit first.
        if (IsActiveCurrentCell()) {
            TransferCurrentCell(true, GX_UPDATENOW, true);
            if (CGXControl* control = GetCurrentCellControl())
                control->SetActive(false);
        }
    }
    m_bPrinting = printing;
    if (prepare) {
        m_rectPrint = m_pGridWnd ? m_pGridWnd->GetClientRect() : GXRect{};
        // The print size units come from the standard style's font at 100 %, without touching the
        // screen's units.
        const int rowUnit = m_nRowUnit, colUnit = m_nColUnit;
        UpdateFontMetrics();
        m_nPrintRowUnit = m_nRowUnit;
        m_nPrintColUnit = m_nColUnit;
        m_nRowUnit = rowUnit;
        m_nColUnit = colUnit;
        ForgetLastVisible();
        m_nPrintTopRow = GetFrozenRows() + 1;
        m_nPrintLeftCol = GetFrozenCols() + 1;
    }
    if (CGXProperties* properties = m_pParam ? m_pParam->GetProperties() : nullptr)
        properties->m_bPrinting = printing;
}

void CGXGridCore::OnPrepareDC(platform::DrawingContext& dc, bool printing)
{
    int mode = platform::MM_ANISOTROPIC;
    if (!printing) {
        // On screen the grid shows printer metrics when asked to: the mapping of its print device.
        CGXPrintDevice* device =
            m_pParam && m_pParam->m_bPrinterMetrics ? m_pParam->GetPrintDevice() : nullptr;
        const platform::DrawingContext* printer = device ? device->GetPrinterDC() : nullptr;
        mode = printer ? printer->GetMapMode() : 0;
        if (mode == 0)
            return;
    }
    const GXScreenDpi screen = GXGetScreenDpi();
    dc.SetMapMode(mode);
    dc.SetWindowExt(screen.x, screen.y);
    dc.SetViewportExt(dc.GetDeviceCaps(platform::LOGPIXELSX), dc.GetDeviceCaps(platform::LOGPIXELSY));
}

bool CGXGridCore::SetReadOnly(bool readOnly)
{
    const bool old = IsReadOnly();
    if (!StoreReadOnly(readOnly))
        return false;
    UpdateReadOnly(old, true);
    return true;
}

bool CGXGridCore::StoreReadOnly(bool readOnly)
{
    if (!m_pParam)
        return false;
    m_pParam->m_bReadOnly = readOnly;
    return true;
}

bool CGXGridCore::UpdateReadOnly(bool oldReadOnly, bool createHint)
{
    // Composed styles carry the grid's read-only mark: compose them afresh.
    FreeObjectCache();
    FreeCurrentCellStyle();
    if (m_bCurrentCell) {
        CGXControl* control = GetCurrentCellControl();
        if (control && control->IsActive()) {
            control->Reset();
            control->Init(m_nCurrentRow, m_nCurrentCol);
        }
    }
    return SendsHint(createHint) && m_pUpdateHintImp->HintReadOnly(this, oldReadOnly);
}
