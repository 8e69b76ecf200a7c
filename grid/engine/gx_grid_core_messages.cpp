// The window messages of the grid other than keys, mouse and painting: size and show changes,
// focus and activation, system changes, routing to the plug-ins and the current cell's control,
// and the grid window's private messages.
#include <algorithm>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_find_replace_imp.h"
#include "platform/drawing_context.h"

namespace {
// These repeat the Win32 values of the same names and are compared with what the window passes in
// or handed back to it, so they have to keep these numbers.
constexpr unsigned SIZE_RESTORED = 0, SIZE_MAXIMIZED = 2;
constexpr unsigned HTCLIENT = 1;
constexpr int MA_ACTIVATEANDEAT = 2;
constexpr std::uint32_t WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000;
constexpr std::uint32_t BS_SOLID = 0;
} // namespace

// Returns false for a size type other than restored, after noting only the maximized state, and
// true once a restored size is dealt with. The size and window position noted at the end are what
// the next call measures its strips against.
bool CGXGridCore::OnGridSize(unsigned type, int cx, int cy)
{
    ForgetLastVisible();
    CGXGridWindow* wnd = m_pGridWnd;
    if (type == SIZE_MAXIMIZED && m_bInitDone)
        UpdateScrollbars();
    // This asks about the frame around the grid, not the grid window: the frame can be maximized
    // while the grid itself is told a plain restored size.
    const bool maximized = wnd && wnd->IsParentFrameMaximized();
    if (type != SIZE_RESTORED) {
        m_bLastMaximized = maximized;
        return false;
    }
    // With a paint rectangle set by SetPaintRect the call ends here, so the remembered size,
    // window position and maximized state stay as they were.
    if (m_paintRect) {
        if (wnd && maximized == m_bLastMaximized)
            wnd->ValidateAll();
        return true;
    }
    // The splitter decides whether this pane shows the frozen rows and columns.
    if (m_pPaneOwner) {
        // The splitter answers what to hide while ShowFrozenRowsCols takes what to show, hence the
        // negations below. Both start as false, so an owner that sets neither leaves both shown.
        bool hideRows = false, hideCols = false;
        m_pPaneOwner->GetFrozenSuppression(this, hideRows, hideCols);
        ShowFrozenRowsCols(!hideRows, !hideCols);
    }
    // Partial repaint: only the strips that the larger size uncovers, from the left (top) edge of the
    // column (row) that the old right (bottom) edge cut.
    if (wnd && m_bInitDone && m_pParam && m_pParam->m_bUpdateOnResize && !m_bGridRectSet &&
        wnd->HasParentFrame() && m_nLastCx > 0 && m_nLastCy > 0 && !m_bUpdatingScrollbars) {
        const GXRect window = wnd->GetWindowRect();
        // The strips are reckoned from the top left corner, so they fit only if that corner has
        // stayed where it was on the screen.
        if (window.left == m_rectLastWindow.left && window.top == m_rectLastWindow.top) {
            if (maximized != m_bLastMaximized) {
                Invalidate(nullptr, true);
                UpdateNow();
            } else {
                // Validating has to come before the strips are invalidated; the other way round it
                // would wipe them out again.
                wnd->ValidateAll();
                // Say the size grows from 300 x 200 to 400 x 250, and the old edges cut a column
                // starting at 260 and a row starting at 190. The strips are then x 260 to 400, y 0
                // to 190, and x 0 to 400, y 190 to 250. Where the old edge lay past the last
                // column or row, the strip starts at the old edge itself.
                int x0 = m_nLastCx, y0 = m_nLastCy;
                int edge = 0;
                if (CalcClientColFromPt(m_nLastCx, &edge) != GX_INVALID)
                    x0 = edge;
                if (CalcClientRowFromPt(m_nLastCy, &edge) != GX_INVALID)
                    y0 = edge;
                if (cx != m_nLastCx && x0 < cx) {
                    const GXRect strip{x0, 0, cx, std::min(m_nLastCy, y0)};
                    Invalidate(&strip, true);
                    UpdateNow();
                }
                if (cy != m_nLastCy && y0 < cy) {
                    const GXRect strip{0, y0, cx, cy};
                    Invalidate(&strip, true);
                    UpdateNow();
                }
            }
        }
    }
    if (m_bInitDone && m_pCellTips)
        m_pCellTips->OnGridSize(this);
    // A size message that arrives while the scroll bars are being updated must not start another
    // update from inside the first.
    if (m_bInitDone && !m_bUpdatingScrollbars) {
        UpdateFontMetrics();
        if (m_pParam && m_pParam->m_bUpdateOnResize)
            UpdateNow();
        UpdateScrollbars();
    }
    // The size as given (the window's scroll bars lie inside it): a smaller size then repaints no strip.
    const bool visible = wnd && wnd->IsWindowVisible();
    // An invisible window is noted as 0 x 0, which makes the next size message skip the strips.
    m_nLastCx = visible ? std::max(0, cx) : 0;
    m_nLastCy = visible ? std::max(0, cy) : 0;
    if (wnd)
        m_rectLastWindow = wnd->GetWindowRect();
    m_bLastMaximized = maximized;
    return true;
}

// Hiding drops the remembered size, since what was on the screen can no longer serve as the base
// of a partial repaint. Showing needs no work here.
bool CGXGridCore::OnGridShowWindow(bool show, int)
{
    if (!show) {
        ForgetLastVisible();
        m_nLastCx = m_nLastCy = 0;
    }
    return true;
}

// True only for the client area of the grid window itself; child windows, the borders and a grid
// not yet set up get false.
bool CGXGridCore::OnGridSetCursorMessage(GXWindowHandle window, unsigned hitTest, unsigned)
{
    return m_bInitDone && m_pGridWnd && window == m_pGridWnd->GetHandle() && hitTest == HTCLIENT;
}

// Activates the grid only when the focus comes from outside it; a move between the grid and its
// own child windows, such as a cell's editor, is no activation. While m_bLockFocus is set nothing
// changes, and a pending refresh stays pending.
void CGXGridCore::OnGridSetFocus(GXWindowHandle oldWindow)
{
    if (m_bLockFocus)
        return;
    if (!m_pGridWnd || !m_pGridWnd->IsGridOrChild(oldWindow))
        OnActivateGrid(true);
    // OnGridMouseActivate reads this to decide whether a click should only bring the focus back.
    m_pLastFocus = oldWindow;
    // OnValidateGridMessage asks for this refresh after a failed validation; it is done once and
    // the request is then cleared.
    if (m_bRefreshOnSetFocus && m_bCurrentCell)
        if (CGXControl* control = GetCurrentCellControl())
            control->Refresh();
    m_bRefreshOnSetFocus = false;
}

void CGXGridCore::OnGridKillFocus(GXWindowHandle newWindow)
{
    // Noted before the lock is looked at, so a loss of focus is recorded even while m_bLockFocus
    // holds back the deactivation.
    m_bFocusLost = true;
    if (m_bLockFocus)
        return;
    if (!m_pGridWnd || !m_pGridWnd->IsGridOrChild(newWindow))
        OnActivateGrid(false);
}

// Activating refreshes the current cell; deactivating stores a changed cell and ends its editing.
// False means the change stopped part way: during validation, before the grid is set up, or
// because the cell could not be left. The listeners then hear nothing.
bool CGXGridCore::OnActivateGrid(bool activate)
{
    OnGridCancelMode();
    // The grid the user works in is the one the find and replace dialog searches.
    if (activate)
        GXGetFindReplaceState().pActiveGrid = this;
    // Validation can move the focus away, for instance to a warning. The grid stays marked active
    // meanwhile, and the cell being validated is not stored or closed from here.
    if (!activate && m_bValidating)
        return false;
    m_bGridActive = activate;
    if (m_bValidating || !m_bInitDone || !m_pParam)
        return false;
    if (!activate)
        OnGridCancelMode();
    // While a popup of a cell control is open, or being made or taken away, its cell stays as it is.
    const bool popup = GXIsPopupTransition() || m_pAppData->m_bPopupActive;
    ROWCOL row = 0, col = 0;
    if (!popup && GetCurrentCell(row, col)) {
        CGXControl* control = GetCurrentCellControl();
        if (activate) {
            if (control) {
                // Bit 4 alone decides whether the control also starts out active: a value of 5 or
                // 6 activates it, 3 does not. The refresh happens in either case.
                if (m_pParam->m_wActivateCell & 4)
                    control->SetActive(true);
                control->Refresh();
            }
        } else if (control && control->IsInitCell(row, col)) {
            // The cell may refuse to be left; its contents and editing state then stay untouched,
            // though m_bGridActive has already been set to false.
            if (!CanSelectCurrentCell(false, row, col, row, col))
                return false;
            // The result of Store is kept until the computed cells have been redrawn, so the
            // display is brought up to date even when storing fails and the cell stays in editing.
            if (control->GetModify()) {
                const bool stored = control->Store();
                // The cells computed from the one stored show their new values.
                UpdateComputedCells(false);
                RefreshChangedCells();
                if (!stored)
                    return false;
            }
            if (control->OnCanceledEditing()) {
                // Both states are cleared before the refresh, so that the control draws the cell
                // as no longer edited.
                control->SetActive(false);
                control->SetModify(false);
                control->Refresh();
            }
        } else {
            RedrawRowCol(row, col, row, col, GX_INVALIDATE);
        }
    }
    if (activate) {
        UpdateFontMetrics();
        UpdateScrollbars();
    }
    // The next size message must not repaint by strips after a change of activation, so the
    // remembered size is dropped.
    m_nLastCx = m_nLastCy = 0;
    // An empty slot, or an object that is not an activation listener, gives null in the cast and
    // is passed over.
    if (activate)
        for (const auto& link :
             {m_pAppData->m_pActivationListener1.get(), m_pAppData->m_pActivationListener2.get()})
            if (auto* listener = dynamic_cast<CGXAbstractGridActivationListener*>(link))
                listener->OnActivateGrid(this);
    return true;
}

void CGXGridCore::OnGridActivated()
{
    for (const auto& link :
         {m_pAppData->m_pActivationListener1.get(), m_pAppData->m_pActivationListener2.get()})
        if (auto* listener = dynamic_cast<CGXAbstractGridActivationListener*>(link))
            listener->OnGridActivated(this);
}

// In a view with m_bActiveViewOnly set, a click that comes while the focus lies outside the grid
// only takes the focus: MA_ACTIVATEANDEAT makes the window active and discards the click. True
// means that result holds the answer.
bool CGXGridCore::OnGridMouseActivate(GXWindowHandle desktop, unsigned hitTest, unsigned message, int& result)
{
    CGXGridWindow* wnd = m_pGridWnd;
    if (wnd && m_pParam && m_pParam->m_bActiveViewOnly && wnd->IsView() && hitTest == HTCLIENT &&
        m_pLastFocus && m_pLastFocus != wnd->GetHandle()) {
        const GXWindowHandle focus = wnd->GetFocusWindow();
        if (!wnd->IsGridOrChild(m_pLastFocus) || !focus || wnd->IsInOtherFrame(focus)) {
            wnd->SetFocus();
            // This has to follow SetFocus, because OnGridSetFocus puts the window that lost the
            // focus here. With the grid's own handle noted, the next click is let through.
            m_pLastFocus = wnd->GetHandle();
            result = MA_ACTIVATEANDEAT;
            return true;
        }
    }
    // Otherwise the current cell's control decides (a drop-down closes and takes the click).
    if (CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr)
        return control->OnGridMouseActivate(desktop, hitTest, message, result);
    return false;
}

bool CGXGridCore::OnGridDestroy()
{
    // OnActivateGrid may have left this grid in the find and replace state as the one to search,
    // and that pointer must not outlive the grid.
    GXFindReplaceForgetGrid(this);
    return false;
}

void CGXGridCore::OnGridSysColorChange()
{
    // The shared colours are brought up to date first, so that the controls told afterwards find
    // the new ones.
    GXGetLibraryState()->UpdateSysColors();
    for (const auto& [id, control] : m_controls)
        if (control)
            control->OnGridSysColorChange();
}

void CGXGridCore::OnGridWinIniChange(const std::string& section)
{
    GXGetLibraryState()->UpdateSysColors();
    for (const auto& [id, control] : m_controls)
        if (control)
            control->OnGridWinIniChange(section);
    Invalidate(nullptr, false);
}

// Null means either that there is no current cell or that its control has done the colouring
// itself. Otherwise the brush is part of the cell's style, and the caller must not delete it.
const CGXBrush* CGXGridCore::OnGridCtlColor(platform::DrawingContext* dc, GXWindowHandle window,
                                            unsigned kind)
{
    ROWCOL row = 0, col = 0;
    if (!m_bInitDone || !GetCurrentCell(row, col))
        return nullptr;
    const CGXStyle& style = LookupStyleRowCol(row, col);
    // The control of the current cell colours its own windows first.
    if (CGXControl* control = GetRegisteredControl(style.GetControl());
        control && dc && control->OnGridCtlColor(*dc, window, kind))
        return nullptr;
    const CGXBrush& interior = style.GetInterior();
    if (dc) {
        dc->SetTextColor(style.GetTextColor());
        // A solid interior gives its own colour as the text background, so the text blends in; a
        // patterned one gives the colour behind its pattern.
        dc->SetBkColor(interior.GetStyle() == BS_SOLID ? interior.GetColor() : interior.GetBkColor());
    }
    return &interior;
}

bool CGXGridCore::OnGridCommand(std::uintptr_t wParam, std::intptr_t lParam)
{
    // A command from a child window goes to the current cell's control (its windows are the grid's
    // children).
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col))
        return false;
    CGXControl* control = GetCurrentCellControl();
    return control && control->OnCommand(static_cast<unsigned>(wParam), static_cast<long>(lParam));
}

bool CGXGridCore::OnGridPreTranslateMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!m_bInitDone || !(m_pGridWnd && m_pGridWnd->IsWindowVisible()))
        return false;
    // The tips see the message before the current cell is looked up, so they work without one, and
    // they cannot stop the message from going on to the control.
    if (m_bCellTips && m_pCellTips)
        m_pCellTips->RelayMessage(this, message, wParam, lParam);
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col))
        return false;
    CGXControl* control = GetCurrentCellControl();
    return control && control->OnGridPreTranslateMessage(message, static_cast<unsigned>(wParam),
                                                         static_cast<long>(lParam));
}

CGXPluginComponent::~CGXPluginComponent()
{
    m_pWindow = nullptr;
}

bool CGXPluginComponent::AttachToWindow(CGXGridWindow* window)
{
    m_pWindow = window;
    return true;
}

// Both flags are cleared first, so what OnWndMsg leaves in them concerns this message alone.
// RouteToPlugins goes by the flags and ignores the return value.
bool CGXPluginComponent::HandleGridMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                           std::intptr_t* result)
{
    m_bSkipOtherPlugins = false;
    m_bExitMessage = false;
    return OnWndMsg(message, wParam, lParam, result);
}

std::intptr_t CGXPluginComponent::DefWindowProc(unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;
}

bool CGXPluginComponent::OnWndMsg(unsigned, std::uintptr_t, std::intptr_t, std::intptr_t*)
{
    return false;
}

bool CGXGridCore::AddPlugin(CGXPluginComponent* plugin)
{
    if (!plugin)
        return false;
    // The order of adding is the order in which messages are offered. The plug-in stays in the
    // list even if attaching fails, and the window it is given may be null.
    m_plugins.emplace_back(plugin);
    return plugin->AttachToWindow(m_pGridWnd);
}

bool CGXGridCore::OnGridWindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                   std::intptr_t& result)
{
    return RouteToPlugins(message, wParam, lParam, &result);
}

// Offers the message to the plug-ins in turn; true means that it goes no further. If the second of
// three sets m_bExitMessage, the third is left out and the answer is true; with
// m_bSkipOtherPlugins the third is left out too, but the answer is false. All write to the same
// result, so a later one can overwrite an earlier one's.
bool CGXGridCore::RouteToPlugins(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                 std::intptr_t* result)
{
    if (!m_bInitDone)
        return false;
    std::intptr_t unused = 0;
    if (!result)
        result = &unused;
    for (const auto& plugin : m_plugins) {
        if (!plugin)
            continue;
        plugin->HandleGridMessage(message, wParam, lParam, result);
        if (plugin->m_bExitMessage)
            return true;
        if (plugin->m_bSkipOtherPlugins)
            return false;
    }
    return false;
}

GXWindowHandle CGXGridCore::GetSplitterParent() const
{
    if (!m_pGridWnd)
        return nullptr;
    const GXWindowHandle parent = m_pGridWnd->GetParentWindow();
    return parent && GXGetLibraryState()->IsFrameClass(m_pGridWnd->GetParentWindowClass()) ? parent : nullptr;
}

// Null when the window has a scroll bar of its own in that direction or does not sit in a
// splitter; only then is the splitter's shared bar left out.
GXWindowHandle CGXGridCore::GetScrollBarCtrl(int bar) const
{
    if (!m_pGridWnd)
        return nullptr;
    const std::uint32_t style = m_pGridWnd->GetStyle();
    if ((bar == GX_SB_VERT && (style & WS_VSCROLL)) || (bar == GX_SB_HORZ && (style & WS_HSCROLL)) ||
        !GetSplitterParent())
        return nullptr;
    if (bar == GX_SB_VERT)
        return (style & WS_VSCROLL) ? nullptr : m_pGridWnd->GetSplitterScrollBar(0xEA10);
    if (bar == GX_SB_HORZ)
        return (style & WS_HSCROLL) ? nullptr : m_pGridWnd->GetSplitterScrollBar(0xEA00);
    return nullptr;
}

void CGXGridCore::OnNavigateMessage(unsigned kind, std::uint32_t record)
{
    switch (kind) {
    case 0:
        MoveCurrentCellEx(GX_TOP, 1);
        break;
    case 1:
        MoveCurrentCellEx(GX_UP, 1);
        break;
    case 2:
        MoveCurrentCellEx(GX_DOWN, 1);
        break;
    case 3:
        MoveCurrentCellEx(GX_BOTTOM, 1);
        break;
    case 4: {
        // The record counts after the header rows; a number past the count goes to the last row.
        const ROWCOL count = GetRowCount();
        // The sum is made in 64 bits because a record near the top of the 32-bit range would wrap
        // round to a small row. With GetHeaderRows() at 1, record 1 gives row 2, the first below
        // the headers; in a grid of 100 rows, record 500 gives 501 and ends at row 100.
        const std::uint64_t wanted = std::uint64_t{record} + GetHeaderRows();
        PrepareRowCol(static_cast<ROWCOL>(std::min<std::uint64_t>(wanted, GX_MAXROWCOL)), count);
        // The count is read again instead of reusing the earlier one, so that rows added by
        // PrepareRowCol can be reached.
        const ROWCOL row = static_cast<ROWCOL>(std::min<std::uint64_t>(wanted, GetRowCount()));
        // The first column after the headers, or the last column if the grid has none beyond them.
        const ROWCOL col = std::min(GetHeaderCols() + 1, GetColCount());
        SetCurrentCell(row, col, GX_UPDATENOW | GX_SCROLLINVIEW);
        if (m_pGridWnd)
            m_pGridWnd->SetFocus();
        break;
    }
    default:
        break;
    }
}

// Validates the current cell only if its control is active; otherwise, or with skip set, the
// answer is true. m_bValidating is on throughout, which keeps OnActivateGrid from closing the cell
// when the focus moves.
bool CGXGridCore::OnValidateGridMessage(bool skip)
{
    if (skip)
        return true;
    m_bValidating = true;
    bool valid = true;
    CGXControl* control = m_bCurrentCell ? GetCurrentCellControl() : nullptr;
    if (control && control->IsActive()) {
        // Taken before OnValidate runs, since that call may move the focus and this is where it
        // should return.
        const GXWindowHandle focus = m_pGridWnd ? m_pGridWnd->GetFocusWindow() : nullptr;
        DiscardKeysTypedAhead();
        if (!control->OnValidate()) {
            RestoreFocusAfterValidation(focus, true);
            DisplayWarningText();
            m_bRefreshOnSetFocus = true;
            valid = false;
        }
    }
    m_bValidating = false;
    return valid;
}

void CGXGridCore::DiscardKeysTypedAhead()
{
    if (!m_pGridWnd)
        return;
    // Keys waiting for a window outside the grid are left alone.
    const GXWindowHandle focus = m_pGridWnd->GetFocusWindow();
    if (focus && m_pGridWnd->IsGridOrChild(focus))
        m_pGridWnd->DiscardPendingKeys(focus);
}

// Does nothing while a warning text is waiting to be shown, or when the window that had the focus
// is gone or hidden.
void CGXGridCore::RestoreFocusAfterValidation(GXWindowHandle focus, bool controlWasActive)
{
    if (!m_sWarningText.empty() || !controlWasActive || !m_pGridWnd ||
        !m_pGridWnd->IsLiveVisibleWindow(focus))
        return;
    m_pGridWnd->SetFocusTo(focus);
    // Set directly, because OnGridSetFocus skips the activation when the focus is locked or comes
    // from one of the grid's own windows.
    if (m_pGridWnd->IsGridOrChild(focus))
        m_bGridActive = true;
}

bool CGXGridCore::OnQueryParamFlagMessage()
{
    return m_pParam && m_pParam->m_bQueryFlag;
}

void CGXGridCore::OnTabNameMessage(std::uintptr_t wParam)
{
    CGXAbstractTabWndInterface* tabs = GXGetLibraryState()->GetTabWndInterface();
    if (!tabs || !m_pParam)
        return;
    // The tab already carries the new label: it becomes the sheet's title (pushing the old title
    // onto the tab first would undo the user's rename).
    m_pParam->m_sSheetName = tabs->GetTabName(this, wParam);
    if (SendsHint(true))
        m_pUpdateHintImp->HintSheetName(this, wParam);
}

// While a rectangle is set, OnGridSize leaves the layout and scroll bars alone. Setting one
// repaints nothing by itself; taking it away invalidates the whole grid.
void CGXGridCore::SetPaintRect(const GXRect* rect)
{
    // The caller's rectangle may be gone after the call: keep a copy.
    if (rect) {
        m_paintRect = *rect;
    } else {
        m_paintRect.reset();
        Invalidate(nullptr, false);
    }
}
