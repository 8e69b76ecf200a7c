/*
 * Connects project tree items to a measurement's surface tree: one document stands for the whole
 * tree, and sub-items each pair a surface with that owning document. What is shown depends on one
 * shared state, the current surface kept in the top surface, so opening, excluding, including and
 * printing all move it and then send the views the current-surface hint. The top surface is looked
 * up in the instrument data at each use, and the code copes with there being none. Printing
 * borrows the current surface between Begin and End and then puts one back.
 */
#include "surface/surface_doc.h"

#include "app/utilities.h"
#include "project/instrument_data.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/print_measurement_info_item.h"
#include "surface/surface.h"

IMPLEMENT_ARCHIVE_SERIAL(CSurfaceDoc, CInstrumentDoc, platform::kVersionableSchema | CSurfaceDoc::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CSubSurfaceDoc, CTreeItem, platform::kVersionableSchema | CSubSurfaceDoc::kSchema)

std::function<bool(const CSurfaceDoc&)> CSurfaceDoc::s_surfaceViewFocused;

namespace {

constexpr unsigned IDS_SURFACE = 350;
constexpr unsigned IDS_TEXT = 344;
constexpr unsigned IDS_SPECTRUM = 1301;

void Disable(platform::CmdUI& ui)
{
    ui.Enable(false);
}

} // namespace

CSurfaceDoc::CSurfaceDoc(std::int32_t kind, CTreeItem* parent, const std::string& name, unsigned imageId,
                         unsigned selImageId)
    : CInstrumentDoc(kind, parent, name, imageId, selImageId, nullptr, kInsertLast)
{
    m_nStateFlag = 1;
    InstallSurfaceCommands();
}

CSurfaceDoc::CSurfaceDoc()
{
    m_nStateFlag = 1;
    InstallSurfaceCommands();
}

void CSurfaceDoc::InstallSurfaceCommands()
{
    for (unsigned id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_RENAME, ID_EXCLUDE_SURFACE, ID_INCLUDE_SURFACE})
        HandleUpdate(id, Disable);
    // Properties is there only with measurement information.
    HandleUpdate(ID_PROPERTIES, [this](platform::CmdUI& ui) { ui.Enable(GetMeasurementInfo() != nullptr); });
}

// Gives null without instrument data, when the lookup fails, or when the value found is not a top
// surface. Callers test the result each time.
CTopSurface* CSurfaceDoc::GetTopSurface() const
{
    CInstrumentData* data = GetInstrumentData();
    if (!data)
        return nullptr;
    platform::ArchiveObject* value = nullptr;
    if (!data->GetData(CParamDef(41, 0, 0, 2, -327), CParamDesc::pkTotal, CParamDesc::pskDirectionNumber,
                       nullptr, value))
        return nullptr;
    return dynamic_cast<CTopSurface*>(value);
}

// A null surface selects the top surface itself, because CTopSurface::SetCurrentSurface replaces
// null by the top.
void CSurfaceDoc::SetCurrentSurface(CSurface* surface)
{
    if (CTopSurface* top = GetTopSurface())
        top->SetCurrentSurface(surface);
}

bool CSurfaceDoc::Open()
{
    SetTitle(GetName());
    SetCurrentSurface(nullptr);
    UpdateAllViews(nullptr, kHintCurrentSurface);
    return CTreeItem::Open();
}

int CSurfaceDoc::GetContextMenu(unsigned* menuId)
{
    if (menuId)
        *menuId = IDR_SURFACE;
    return 1;
}

int CSurfaceDoc::OpenOrActivate()
{
    // The call is qualified to get past CSurfaceDoc::Open, which would reset the title and the
    // current surface that a sub-item has just set. The result 1 means newly opened; 0 means
    // either that views already existed or that opening failed.
    if (GetViews().empty())
        return CTreeItem::Open() ? 1 : 0;
    ShowFrame();
    return 0;
}

void CSurfaceDoc::AddPrintItems(std::vector<CPrintItem*>& items)
{
    AddPrintItems(items, GetTopSurface());
}

// The surface passed in is only a default: while the surface view has the focus, the choice
// follows the current surface instead.
void CSurfaceDoc::AddPrintItems(std::vector<CPrintItem*>& items, CSurface* surface)
{
    CTopSurface* top = GetTopSurface();
    CSurface* printed = surface;
    CSurface* restore = nullptr;
    if (top && !GetViews().empty() && s_surfaceViewFocused && s_surfaceViewFocused(*this)) {
        // The top when it is current, else the current surface's parent.
        CSurface* current = top->GetCurrentSurface();
        // With a current segment whose parent is a grid, the grid is printed; without a parent, or
        // with the top current, the top is. The same surface is handed on as the one to restore.
        printed = !current || current == top || !current->GetParent() ? top : current->GetParent();
        restore = printed;
    }
    CMeasurementInfo* header = GetMeasurementInfo();
    if (header && !header->GetPrintItem())
        items.push_back(new CPrintMeasurementInfoItem(GetName(), this, header));
    if (!printed)
        return;
    std::string caption = GetName();
    if (printed != top)
        caption += " " + printed->GetName();
    items.push_back(new CPrintSurfaceItem(caption + " " + LoadResourceString(IDS_SURFACE), this, printed, restore));
    // The segment under the printed surface's saved cursor, when it has one.
    CSurface* segment = nullptr;
    // The first child at the cursor's row and column wins. GetNextChild gives null after the last
    // child, so the walk ends although the children form a ring.
    for (CSurface* child = printed->GetFirstChild(); child && !segment; child = child->GetNextChild())
        if (child->m_nRow == printed->m_nCursorRow && child->m_nColumn == printed->m_nCursorColumn)
            segment = child;
    if (!segment)
        return;
    items.push_back(new CPrintSurfaceTextItem(caption + " " + LoadResourceString(IDS_TEXT), this, segment));
    items.push_back(
        new CPrintSurfaceSpectrumItem(caption + " " + LoadResourceString(IDS_SPECTRUM), this, segment, nullptr));
}

// Ends a running print state first, so the print count and the surface to restore are not lost. A
// surface outside this document's tree leaves m_pDoc null, and the matching End then does nothing.
void CSurfacePrintState::Begin(platform::Document* document, CSurface* surface, CSurface* restore)
{
    End();
    auto* doc = dynamic_cast<CSurfaceDoc*>(document);
    CTopSurface* top = doc ? doc->GetTopSurface() : nullptr;
    if (!top || !surface || surface->GetRoot() != top)
        return;
    m_pDoc = doc;
    ++doc->m_nPrintingItems;
    // What the views showed: the map's surface (it selects its segment again when it is rebuilt
    // there), else the current surface.
    CSurface* shown = doc->GetShownSurface();
    // Has to be settled before the current surface is changed below. The requested surface comes
    // first, then the shown one, each only if it belongs to this tree, and last the current one.
    m_pRestore = restore && restore->GetRoot() == top ? restore
                 : shown && shown->GetRoot() == top   ? shown
                                                      : top->GetCurrentSurface();
    doc->SetCurrentSurface(surface);
    doc->UpdateAllViews(nullptr, CSurfaceDoc::kHintCurrentSurface);
}

void CSurfacePrintState::End()
{
    if (!m_pDoc)
        return;
    CSurfaceDoc* doc = m_pDoc;
    // Cleared before the views are updated, so that a second End returns at once and the print
    // count drops only once per Begin.
    m_pDoc = nullptr;
    --doc->m_nPrintingItems;
    if (CTopSurface* top = doc->GetTopSurface())
        top->SetCurrentSurface(m_pRestore);
    doc->UpdateAllViews(nullptr, CSurfaceDoc::kHintCurrentSurface);
}

CSubSurfaceDoc::CSubSurfaceDoc(CSurfaceDoc* owner, CSurface* surface, CTreeItem* parent, const std::string& name,
                               unsigned imageId, unsigned selImageId)
    : CTreeItem(parent, name, imageId, selImageId), m_pOwner(owner), m_pSurface(surface)
{
    InstallCommands();
}

// Serialize stores no command handlers, so they are installed here too. They read the owner and
// the surface when they run, not now, and so see the values loaded later.
CSubSurfaceDoc::CSubSurfaceDoc()
{
    InstallCommands();
}

CSubSurfaceDoc::~CSubSurfaceDoc() = default;


void CSubSurfaceDoc::InstallCommands()
{
    HandleCommand(CInstrumentDoc::ID_OPEN, [this] { Open(); });
    for (unsigned id : {CInstrumentDoc::ID_EDIT_CUT, CInstrumentDoc::ID_EDIT_COPY, CSurfaceDoc::ID_EDIT_PASTE,
                        CInstrumentDoc::ID_DELETE})
        HandleUpdate(id, Disable);
    HandleCommand(CSurfaceDoc::ID_EXCLUDE_SURFACE, [this] { OnExcludeSurface(); });
    // Exclude and include test status bit 0x80 in opposite ways, so with a surface exactly one of
    // them is enabled, and without one neither is.
    HandleUpdate(CSurfaceDoc::ID_EXCLUDE_SURFACE,
                 [this](platform::CmdUI& ui) { ui.Enable(GetSurface() && !(m_pSurface->m_nStatus & 0x80)); });
    HandleCommand(CSurfaceDoc::ID_INCLUDE_SURFACE, [this] { OnIncludeSurface(); });
    HandleUpdate(CSurfaceDoc::ID_INCLUDE_SURFACE,
                 [this](platform::CmdUI& ui) { ui.Enable(GetSurface() && (m_pSurface->m_nStatus & 0x80)); });
    // Properties goes the normal command route; it is there only with measurement information.
    HandleUpdate(CInstrumentDoc::ID_PROPERTIES, [this](platform::CmdUI& ui) {
        ui.Enable(m_pOwner && m_pOwner->GetMeasurementInfo() != nullptr);
    });
}

void CSubSurfaceDoc::Serialize(platform::Archive& ar)
{
    CTreeItem::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t{1};
        ar.WriteObject(m_pOwner);
        ar.WriteObject(m_pSurface);
        return;
    }
    std::int32_t ignored = 0;
    // The number has no use after loading but must be read to reach the two objects, which follow
    // in the order they were written.
    ar >> ignored;
    m_pOwner = static_cast<CSurfaceDoc*>(ar.ReadObject(ARCHIVE_CLASS(CSurfaceDoc)));
    // Normally the surface's full record: the owner's tree, read later in the same archive, takes
    // the very object into its child list.
    m_pSurface = static_cast<CSurface*>(ar.ReadObject(ARCHIVE_CLASS(CSurface)));
}

// The argument is ignored: the title is always the parent's name, a slash and this item's name.
void CSubSurfaceDoc::SetTitle(const std::string&)
{
    CTreeItem* parent = GetParent();
    CTreeItem::SetTitle((parent ? parent->GetName() : std::string()) + "/" + GetName());
}

bool CSubSurfaceDoc::Open()
{
    if (m_pOwner) {
        // Set before the owner opens, so that new views start on this surface. Views that already
        // existed need the hint below instead; the check for views leaves out a failed opening,
        // which also returns 0.
        m_pOwner->SetCurrentSurface(GetSurface());
        m_pOwner->SetTitle(GetTitle());
        if (m_pOwner->OpenOrActivate() == 0 && !m_pOwner->GetViews().empty())
            m_pOwner->UpdateAllViews(nullptr, CSurfaceDoc::kHintCurrentSurface);
    }
    return CTreeItem::Open();
}

int CSubSurfaceDoc::GetContextMenu(unsigned* menuId)
{
    if (menuId)
        *menuId = CSurfaceDoc::IDR_SURFACE;
    return 1;
}

void CSubSurfaceDoc::AddPrintItems(std::vector<CPrintItem*>& items)
{
    if (m_pOwner)
        m_pOwner->AddPrintItems(items, GetSurface());
}

// Steps up from the current surface, which need not be this item's own. From the top, whose parent
// is null, the top stays current.
void CSubSurfaceDoc::StepCurrentToParent()
{
    if (!m_pOwner)
        return;
    if (CTopSurface* top = m_pOwner->GetTopSurface()) {
        CSurface* current = top->GetCurrentSurface();
        top->SetCurrentSurface(current ? current->GetParent() : nullptr);
    }
    m_pOwner->UpdateAllViews(nullptr, CSurfaceDoc::kHintCurrentSurface);
}

void CSubSurfaceDoc::OnExcludeSurface()
{
    if (!GetSurface())
        return;
    m_pSurface->m_nStatus |= 0x80;
    StepCurrentToParent();
}

void CSubSurfaceDoc::OnIncludeSurface()
{
    if (!GetSurface())
        return;
    // Clears the exclusion bit alone: a status of 0xA0 becomes 0x20.
    m_pSurface->m_nStatus &= ~0x80u;
    StepCurrentToParent();
}
