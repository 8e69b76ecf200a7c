/*
 * Shows the results of the segment selected in the surface tree as table cells and keeps them in
 * step with the other panes. The base class runs the grid and gets its texts through a cell hook
 * that looks up the current surface on each call, so the band choice is the only selection kept
 * here. A change of segment or band ends in Refill, which does nothing until OnInitialUpdate has
 * finished.
 */
#include "surface/ui/surface_text_view.h"

#include "app/main_app.h"
#include "project/range.h"
#include "project/view_settings.h"
#include "surface/surface.h"
#include "surface/surface_doc.h"
#include "surface/surface_views_model.h"
#include "surface/ui/surface_frame.h"
#include "views/param_select_groups.h"

namespace {

constexpr std::intptr_t kHintCursor = 32;
constexpr std::intptr_t kHintRebuild = 128;
constexpr std::intptr_t kHintCurrentSurface = 512;

} // namespace

CSurfaceTextView::CSurfaceTextView(QWidget* parent) : CProfileTextView(parent)
{
    m_nLegendFlags = paramselect::kSurfaceTextView;
    GetCells().m_cellText = [this](int row, const CParamDef& def, CExportTo* writer) {
        return CellText(row, def, writer);
    };
    setMinimumSize(20, 20);
}

CSurfaceDoc* CSurfaceTextView::GetMeasurementData() const
{
    return dynamic_cast<CSurfaceDoc*>(GetDocument());
}

CTopSurface* CSurfaceTextView::Top() const
{
    CSurfaceDoc* doc = GetMeasurementData();
    return doc ? doc->GetTopSurface() : nullptr;
}

void CSurfaceTextView::OnInitialUpdate()
{
    CTopSurface* top = Top();
    // The entry depends on the surface's standard (5 without a surface) and must be in place
    // before the base class's first update.
    GetCells().m_strEntry = SurfaceTextParamKey(top ? top->m_nStandard : 5, "TextView PDefs");
    CProfileTextView::OnInitialUpdate();
    // Set only now, so that a Refill reached during the base class's update returns early; that
    // first fill is counted by hand below.
    m_bLaidOut = true;
    ++m_nRefills;
}

void CSurfaceTextView::LoadViewSettings()
{
    CProfileTextView::LoadViewSettings();
    CSurfaceDoc* doc = GetMeasurementData();
    if (!doc || GetMainApp().GetProfileInt("General", "SaveCursorSettings", 1, false, true) == 0)
        return;
    // The spectrum pane's saved cursor bar gives the band, so both panes open on the same one.
    // Without such a record the choice stays as it was.
    for (const auto& record : doc->GetViewSettings())
        if (record && record->m_strName == "CSurfaceSpectrumView") {
            CTopSurface* top = Top();
            m_nBandChoice = top ? SurfaceBarBandChoice(record->m_values[1], top->GetBandCount(), top->GetFirstBand())
                                : 100;
            return;
        }
}

std::string CSurfaceTextView::CellText(int row, const CParamDef& def, CExportTo* writer) const
{
    CTopSurface* top = Top();
    CSurface* node = top ? top->GetCurrentSurface() : nullptr;
    return SurfaceTextCell(node, def, row, m_nBandChoice, top ? top->GetBandType() : 4, writer);
}

int CSurfaceTextView::GetColumnAlignment(int columnId) const
{
    if (const CParamDef* def = GetCells().ColumnDef(columnId)) {
        const std::int32_t id = def->ParamID;
        if (id == 44 || id == 45 || id == 61)
            return 0;
    }
    return CProfileTextView::GetColumnAlignment(columnId);
}

void CSurfaceTextView::SetBandChoice(std::int32_t choice)
{
    // The cursor can report the same band again; laying out the grid is spared then.
    if (choice == m_nBandChoice)
        return;
    m_nBandChoice = choice;
    Refill();
}

void CSurfaceTextView::Refill()
{
    // Before its first update the table has no grid to lay out; that update fills it.
    if (!m_bLaidOut)
        return;
    ++m_nRefills;
    LayoutGrid();
}

void CSurfaceTextView::OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object)
{
    switch (hint) {
    case kHintCursor:
        if (!sender)
            return;
        // From the spectrum pane the hint carries a band choice in the range's start, and the
        // segment is unchanged. From another pane it means a new segment, so the cells are reread.
        if (dynamic_cast<CSurfaceSpectrumView*>(sender)) {
            if (auto* range = dynamic_cast<CRange*>(object))
                SetBandChoice(range->start);
            return;
        }
        Refill();
        return;
    case kHintRebuild:
        return;
    case 0:
    case kHintCurrentSurface:
        CProfileTextView::OnUpdate(sender, hint, object);
        Refill();
        return;
    default:
        CProfileTextView::OnUpdate(sender, hint, object);
        return;
    }
}
