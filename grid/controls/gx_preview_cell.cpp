/*
 * Runs a cell that shows an embedded object and has a small button to open it. The button, the
 * clearing key, cut and paste fetch a viewer by the id in the cell's style and keep it in
 * m_pViewer; Store then moves that viewer's record into the style and the grid. GetModify and
 * Store poll the viewer first, which is how a save made in an outside application reaches the
 * cell. Leaving the cell closes and empties the viewer, because cells with the same id share it.
 */
#include "grid/controls/gx_preview_cell.h"

#include "grid/controls/gx_variant_attribute.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

const CGXControlClass GXControlClassCGXOlePreview{"CGXOlePreview", &GXControlClassCGXStatic};

namespace {

// A missing string is shown as the digits of its id.
void Say(unsigned id)
{
    const std::string* s = platform::FindResourceString(id);
    platform::CurrentPrompts().MessageBox(s ? *s : std::to_string(id), std::string(),
                                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

} // namespace

CGXOlePreview::CGXOlePreview(CGXGridCore* grid, std::shared_ptr<void> creator)
    : CGXStatic(grid), m_pViewerManager(std::make_unique<CGXViewerManager>(std::move(creator)))
{
    auto button = std::make_unique<CGXHotSpotButton>(this);
    m_pButton = button.get();
    // The unique_ptr gives the button up here; m_pButton stays as a plain pointer for placing and
    // redrawing it.
    AddChild(button.release());
}

CGXOlePreview::~CGXOlePreview()
{
    // The viewer belongs to the manager, so the pointer is only dropped, not deleted.
    m_pViewer = nullptr;
}

void CGXOlePreview::RegisterUserAttributes(CGXStylesMap& map)
{
    // 52794 holds the object's record, 52801 the id of the viewer to use.
    map.AddUserAttribute(52794);
    map.AddUserAttribute(52801);
}

GXRect CGXOlePreview::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXStatic::GetCellRect(row, col, rect, style);
    // Keeps a strip of 13 at the right for the button; AddBorders adds the same 13 to the wanted
    // size, so the two must change together.
    r.right -= 13;
    return r;
}

platform::Size CGXOlePreview::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    size.cx += 13;
    return CGXStatic::AddBorders(size, row, col, style);
}

void CGXOlePreview::OnInitChildren(ROWCOL, ROWCOL, const GXRect& rect)
{
    // In a cell from 0,0 to 100,20 the button spans 86 to 99 across and, moved down by one below,
    // 1 to 14 in height. In a smaller cell it is cut at the left and bottom edges.
    GXRect b{rect.right - 14, rect.top, rect.right - 1, rect.top + 13};
    b.left = std::max(b.left, rect.left);
    b.bottom = std::min(b.bottom, rect.bottom);
    if (b.Height() < rect.Height() - 1) {
        b.top += 1;
        b.bottom += 1;
    }
    m_pButton->SetRect(b);
}

void CGXOlePreview::Init(ROWCOL row, ROWCOL col)
{
    CGXControl::Init(row, col);
    if (GridWnd()) {
        const GXRect b = m_pButton->GetRect();
        GridWnd()->Invalidate(&b, true);
    }
    Refresh();
}

CGXOleViewer* CGXOlePreview::GetViewer()
{
    // Only a grid with the record browser hooks has viewers; for other grids callers get null and
    // must stop there.
    auto* browser = dynamic_cast<CGXRecordBrowserHooks*>(m_pGrid);
    if (!browser)
        return nullptr;
    // The id for cells that name no viewer, so they all share one.
    std::uint32_t id = 0xFFFFFFFFu;
    const CGXStyle& style = GetCachedStyle();
    if (style.GetIncludeUserAttribute(52801) && !style.GetUserAttribute(52801).GetValue().empty())
        id = static_cast<std::uint32_t>(style.GetUserAttribute(52801).GetLongValue());
    CGXOleViewer* viewer = m_pViewerManager->GetViewer(id);
    browser->OnGetOleViewer(m_nRow, m_nCol, id, viewer);
    return viewer;
}

bool CGXOlePreview::HasValidData()
{
    // Tests only the kind of the stored value; whether the bytes form a readable record shows when
    // they are copied or opened.
    const CGXStyle& style = GetCachedStyle();
    if (!style.GetIncludeUserAttribute(52794))
        return false;
    const auto* a = dynamic_cast<const CGXOleVarUserAttribute*>(&style.GetUserAttribute(52794));
    return a && a->GetType() == GX_VT_BYTE_ARRAY;
}

void CGXOlePreview::LockViewer()
{
    // Holds one saved value, so locks do not nest: a second lock before the unlock would save the
    // true set here and leave it on for good.
    m_bSavedPopupTransition = GXIsPopupTransition();
    GXSetPopupTransition(true);
}

void CGXOlePreview::UnlockViewer()
{
    GXSetPopupTransition(m_bSavedPopupTransition);
    m_bSavedPopupTransition = false;
}

GXWindowHandle CGXOlePreview::BeginViewerModal()
{
    return m_pGrid->BeginModalInterruption();
}

void CGXOlePreview::EndViewerModal(GXWindowHandle focus)
{
    m_pGrid->EndModalInterruption(focus);
}

bool CGXOlePreview::ViewerOpen() const
{
    auto* generic = dynamic_cast<CGXGenericViewerImpl*>(m_pViewer);
    // A generic viewer counts as open while its file exists. Other kinds have no such file and go
    // by whether this cell is their owner.
    return m_pViewer && (generic ? generic->IsRunning() : m_pViewer->GetOwner() == this);
}

void CGXOlePreview::OnViewerSpawned()
{
    Say(20206);
    if (m_pViewer)
        m_pViewer->Show();
}

void CGXOlePreview::OnClickedButton(CGXChild* child)
{
    CGXControl::OnClickedButton(child);
    if (!m_bInit || !OnStartEditing())
        return;
    // An object already open is only shown again; opening it anew would also lock a second time.
    if (ViewerOpen()) {
        m_pViewer->Show();
        return;
    }
    CGXOleViewer* viewer = GetViewer();
    if (!viewer)
        return;
    const GXWindowHandle focus = BeginViewerModal();
    SetActive(true);
    LockViewer();
    const bool opened = viewer->Open(GetCachedStyle(), m_pGrid, this, true);
    EndViewerModal(focus);
    // Unlocked here when Open failed, when a file was only embedded, or when the viewer is of
    // another kind. With a running file the lock stays until the viewer's Close.
    if (!opened || !dynamic_cast<CGXGenericViewerImpl*>(viewer) ||
        !static_cast<CGXGenericViewerImpl*>(viewer)->IsRunning())
        UnlockViewer(); // nothing runs outside: the grid gets its activation back at once
    // Kept whatever Open returned, so that GetModify and Store can poll the viewer and take its
    // record.
    m_pViewer = viewer;
}

bool CGXOlePreview::OnGridKeyDown(unsigned key, unsigned, unsigned)
{
    // Only key 46 is handled, and not while key 0x11 is down.
    if (key != 46 || (GridWnd() && GridWnd()->IsKeyDown(0x11)))
        return false;
    if (ViewerOpen()) {
        OnViewerSpawned();
        return false;
    }
    if (!m_bInit || !OnStartEditing())
        return false;
    SetActive(true);
    CGXOleViewer* viewer = GetViewer();
    if (!viewer)
        return false;
    viewer->SetOwner(this);
    // Leaves the viewer with an empty record. With m_pViewer set and the cell marked modified,
    // Store writes that as an empty variant, which removes the object.
    viewer->Clear();
    m_pViewer = viewer;
    SetModify(true);
    m_pGrid->TransferCurrentCell(true, 2, true);
    return true;
}

bool CGXOlePreview::GetModify() const
{
    if (m_pViewer)
        m_pViewer->Poll(); // a save there marks this cell modified
    return m_bModified;
}

bool CGXOlePreview::Store()
{
    // Polled before m_bModified is tested: a save not seen until now sets that flag, and would
    // otherwise be skipped by the return below.
    if (m_pViewer)
        m_pViewer->Poll();
    if (!m_bInit || !m_bModified)
        return true;
    SetActive(false);
    // Taken again from the grid when something freed it meanwhile: the viewer's record must not be
    // lost for want of a cached style.
    GetCachedStyle();
    CGXStyle& cached = *m_pStyle;
    if (m_pViewer) {
        // A copy of the cell's attribute (a new one when it has none) takes the viewer's variant,
        // which is empty after a clear, and goes into the cached style.
        const CGXOleVarUserAttribute* held =
            cached.GetIncludeUserAttribute(52794)
                ? dynamic_cast<const CGXOleVarUserAttribute*>(&cached.GetUserAttribute(52794))
                : nullptr;
        // Cloning keeps whatever else the cell's attribute carries, and leaves the original alone
        // until the new one replaces it.
        std::unique_ptr<CGXOleVarUserAttribute> attribute(
            held ? static_cast<CGXOleVarUserAttribute*>(held->Clone()) : new CGXOleVarUserAttribute());
        const std::vector<std::uint8_t>& record = m_pViewer->GetVariant();
        attribute->SetVariant(record.empty() ? GXVariant{} : GXVariant{GX_VT_BYTE_ARRAY, record});
        attribute->m_bFromViewer = true;
        cached.SetUserAttributePtr(52794, attribute.release());
    }
    // Stored from a copy: storing into the bound cell frees the cached style while the grid still
    // reads the style it was given. The store leaves no undo record.
    const CGXStyle stored(cached);
    return m_pGrid->SetStyleRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), &stored, gxOverride, 0, nullptr, 1,
                                  1);
}

bool CGXOlePreview::OnLeftCell(ROWCOL newRow, ROWCOL newCol)
{
    // The viewer is shared by every cell with its id: what it holds must not reach the next cell.
    if (m_pViewer) {
        // Close goes first because it gives the popup transition back; Clear alone would remove
        // the file and leave the lock on.
        m_pViewer->Close();
        m_pViewer->Clear();
    }
    m_pViewer = nullptr;
    return CGXControl::OnLeftCell(newRow, newCol);
}

bool CGXOlePreview::OnCancelEditing()
{
    // Close may still take a last save into the record, so Clear has to follow to throw the edit
    // away.
    if (ViewerOpen()) {
        m_pViewer->Close();
        m_pViewer->Clear();
    }
    return CGXControl::OnCancelEditing();
}

bool CGXOlePreview::CanCopy()
{
    if (ViewerOpen())
        return false;
    CGXOleViewer* v = m_bInit ? GetViewer() : nullptr;
    // Either source will do: a record the viewer holds, perhaps not stored yet, or the one in the
    // cell's style.
    return (v && v->CanCopy()) || (m_bInit && HasValidData());
}

bool CGXOlePreview::CanCut()
{
    if (ViewerOpen())
        return false;
    CGXOleViewer* v = m_bInit ? GetViewer() : nullptr;
    return (v && v->CanCut()) || (m_bInit && HasValidData());
}

bool CGXOlePreview::CanPaste()
{
    if (ViewerOpen())
        return false;
    CGXOleViewer* v = m_bInit ? GetViewer() : nullptr;
    return v && v->CanPaste();
}

bool CGXOlePreview::Copy()
{
    if (ViewerOpen()) {
        OnViewerSpawned();
        return false;
    }
    // Copying changes nothing in the cell, so unlike Cut and Paste it does not ask OnStartEditing.
    CGXOleViewer* v = m_bInit ? GetViewer() : nullptr;
    if (!v || !v->Copy(GetCachedStyle(), m_pGrid, this)) {
        Say(20203);
        return false;
    }
    v->Close();
    return true;
}

bool CGXOlePreview::Cut()
{
    if (ViewerOpen()) {
        OnViewerSpawned();
        return false;
    }
    if (!m_bInit || !OnStartEditing())
        return false;
    SetActive(true);
    CGXOleViewer* v = GetViewer();
    if (!v) {
        Say(20204);
        return false;
    }
    v->SetOwner(this);
    if (!v->Cut(GetCachedStyle(), m_pGrid, this)) {
        Say(20204);
        return false;
    }
    v->Close();
    // Set only after a successful cut, so that Store finds the emptied record and clears the cell.
    m_pViewer = v;
    return true;
}

bool CGXOlePreview::Paste()
{
    if (ViewerOpen()) {
        OnViewerSpawned();
        return false;
    }
    if (!m_bInit || !OnStartEditing())
        return false;
    SetActive(true);
    CGXOleViewer* v = GetViewer();
    if (!v)
        return false;
    // Needed before Paste, in which the generic viewer marks its owner as modified.
    v->SetOwner(this);
    if (!v->Paste()) {
        Say(20134);
        // A failed paste leaves the viewer without record or owner, so what it held before is not
        // taken for this cell's object.
        v->Clear();
        v->SetOwner(nullptr);
        return false;
    }
    m_pViewer = v;
    v->NotifyOwner();
    SetModify(true);
    return true;
}
