// The profile view's property sheet: built and filled from the view's state, applied after OK.
#include <algorithm>

#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_history.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "values/number.h"
#include "views/profile_sheet.h"
#include "views/ui/history_properties.h"
#include "views/ui/history_sheet.h"
#include "views/ui/history_view.h"
#include "views/ui/marker_setup.h"
#include "views/ui/param_select.h"
#include "views/ui/scaling_properties.h"
#include "project/view_settings.h"

namespace {

// Names for the two trailing flags of the profile writes below, so that all defaults are stored
// with the same pair.
constexpr bool kMachine = false, kAppKey = true;

// The marker page's Apply (true when the markers changed), where the page offers one.
template <class Page> bool ApplyMarkerPage(Page& page)
{
    // The requires test is settled at compile time. A page type without Apply still compiles and
    // counts as unchanged, which works only because this is a template.
    if constexpr (requires { page.Apply(); })
        return page.Apply() != 0;
    else
        return false;
}

bool WriteList(const std::string& section, const std::string& entry, const std::vector<CParamDef>& list)
{
    const std::vector<std::uint8_t> bytes = WriteParamDefList(list);
    return GetMainApp().WriteProfileBinary(section, entry, bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()), kMachine, kAppKey);
}

} // namespace

// Fills page objects from the model, runs the sheet and writes the pages back after OK. The pages
// are locals that the sheet holds by address, so their members carry the user's choices once
// DoModal returns. The steps after OK depend on their order, as later ones read what earlier ones
// stored in the model. Returns false without data or document and on cancel.
bool CHistoryView::ShowProperties(int page, int focus)
{
    CInstrumentData* data = GetInstrumentData();
    CInstrumentDoc* doc = GetInstrumentDoc();
    if (!data || !doc)
        return false;
    const std::string section = DocSection(GetDocKind());
    // The cast gives null when the graph's current x axis is not a time axis; the model's own time
    // axis then stands in.
    const auto* axis = dynamic_cast<const CTimeAxis*>(GetXAxis());
    if (!axis)
        axis = m_model.GetTimeAxis();
    CGraphHistory* graph = GetGraph();

    CHistorySheet sheet(337u, nullptr, 0);

    // Axis.
    const bool active = m_pDisplayDoc->GetActiveData() != nullptr && axis && graph;
    CHistoryProperties axisPage;
    // Kept outside the branch because step 6 reuses it: fields that are not copied back from the
    // page keep the values that FillAxisPage gave them.
    ProfileAxisPage axisValues;
    // Without active data, a time axis and a graph there is no axis page, and the legend becomes
    // the sheet's first page.
    if (active) {
        std::int32_t first = m_model.m_nFullFirst, last = m_model.m_nFullLast;
        graph->GetVisibleRange(first, last);
        axisValues = FillAxisPage(m_model, *axis, first, last, graph->GetPlotSampleCount(false),
                                  graph->GetPlotSampleCount(true));
        axisPage.m_nXMode = axisValues.xMode;
        axisPage.m_userFrom = CZRTime(axisValues.userFrom);
        axisPage.m_userTo = CZRTime(axisValues.userTo);
        axisPage.m_allFrom = CZRTime(axisValues.allFrom);
        axisPage.m_allTo = CZRTime(axisValues.allTo);
        axisPage.m_lineFrom = CZRTime(axisValues.lineFrom);
        axisPage.m_lineTo = CZRTime(axisValues.lineTo);
        axisPage.m_stepFrom = CZRTime(axisValues.stepFrom);
        axisPage.m_stepTo = CZRTime(axisValues.stepTo);
        axisPage.m_nYMode = axisValues.yMode;
        axisPage.m_dUserMin = axisValues.user.min;
        axisPage.m_dUserMax = axisValues.user.max;
        axisPage.m_dInstrumentMin = axisValues.instrument.min;
        axisPage.m_dInstrumentMax = axisValues.instrument.max;
        axisPage.m_dAutoMin = axisValues.autoscale.min;
        axisPage.m_dAutoMax = axisValues.autoscale.max;
        axisPage.m_bStep = axisValues.step;
        axisPage.m_bGrid = axisValues.grid;
        axisPage.m_bShowDose = axisValues.showDose;
        axisPage.m_bDoseAvailable = 0;
        if (m_model.m_bFFT)
            axisPage.m_pFFTUnits = m_pFFTUnits.get();
        // The field to focus depends on the Y mode in use, so the caller passes only the wish for
        // it and AxisFocusId picks the control.
        if (page == 0 && focus == 1)
            sheet.m_nFocusId = AxisFocusId(axisValues.yMode);
        sheet.AddPage(&axisPage);
    }

    // Legend.
    CParamSelect legend(data);
    legend.m_nFlags = m_model.m_nLegendFilter;
    legend.m_nLimit = 4;
    legend.m_bShowColors = 1;
    // Colours as they were on opening, as standard colour indexes. The dialog edits its own copy,
    // and ApplyLegend later gets both.
    std::int32_t openedColor[CProfileModel::kSlots];
    for (std::size_t i = 0; i < CProfileModel::kSlots; ++i) {
        openedColor[i] = FindStandardColor(m_model.m_slots[i].color);
        legend.m_nColor[i] = openedColor[i];
    }
    // Must be paired: OpenLegend here is followed by CancelLegend on cancel or ApplyLegend on OK.
    // The returned list stays untouched as the state to compare with, while the page edits a copy.
    const std::array<CParamDef, CProfileModel::kSlots> opened = OpenLegend(m_model);
    legend.m_chosen.assign(opened.begin(), opened.end());
    sheet.AddPage(&legend);

    // Markers.
    CMarkerSetup markers(&data->GetMarkerMap(), doc->GetStateFlag(), 3, 183, 0);
    sheet.AddPage(&markers);

    // Export columns.
    CParamSelect exportPage(data, 1289);
    exportPage.m_nFlags = paramselect::kProfileExport;
    exportPage.m_chosen = m_model.m_exportList;
    sheet.AddPage(&exportPage);

    // Scaling.
    CScalingProperties scaling;
    // The page is shown for FFT data only, but the object exists either way because step 8 reads
    // it under the same condition.
    if (m_model.m_bFFT) {
        CNumber* transducer = nullptr;
        // The units are offered only if the number exists, its pointer is set and its value is
        // exactly 1.0. A missing number or a value of 0.0 hides them.
        scaling.m_bShowUnits =
            data->GetTotalNumber(CParamDef(87), transducer) && transducer && transducer->m_value == 1.0 ? 1
                                                                                                        : 0;
        scaling.m_nScaling = doc->GetScaling();
        scaling.m_nDBEng = doc->GetDBEng();
        scaling.m_nUnitSystem = doc->GetUnit();
        scaling.m_nShowDataAs = doc->GetShowDataAs();
        sheet.AddPage(&scaling);
    }

    // Page 0 needs no call, and a number at or past the count of pages really added is ignored.
    if (page > 0 && page < sheet.GetPageCount())
        sheet.SetStartPage(page);
    // Any result other than OK drops the page objects unread. Only the legend needs undoing, since
    // OpenLegend was called on the model itself.
    if (sheet.DoModal() != platform::IDOK) {
        CancelLegend(m_model);
        return false;
    }

    // 1. FFT scaling.
    if (m_model.m_bFFT) {
        // The document takes the new scaling before the axes are set to linear; passing it on
        // follows in step 8, after the view's own follow-up.
        doc->SetScaling(scaling.m_nScaling, scaling.m_nDBEng, scaling.m_nUnitSystem, scaling.m_nShowDataAs);
        if (graph)
            graph->SetLinearYAxis(true);
        m_pDisplayDoc->SetAxisLinear(2, 1);
        m_pDisplayDoc->SetLevelFlag(1);
    }

    // 2. Legend.
    ProfileLegendResult legendResult;
    for (std::size_t i = 0; i < CProfileModel::kSlots; ++i) {
        legendResult.colorIndex[i] = legend.m_nColor[i];
        legendResult.colorSelected[i] = legend.m_bColorSelected[i];
    }
    legendResult.chosen = legend.m_chosen;
    std::int32_t count = 0;
    // Starts the hint that the views get in step 9; markers or axis may still raise it to
    // kHintSetup. The count filled in here is passed on to ApplyAxisPage, so the legend has to be
    // applied before the axis.
    std::intptr_t hint = ApplyLegend(m_model, legendResult, opened, openedColor, count);

    // 3. Legend defaults.
    if (legend.m_bSaveAsDefault) {
        // The list comes from the page but the colours come from the model's slots, so this must
        // follow ApplyLegend. Each slot has its own entry: "History Color0", "History Color1" and
        // so on.
        WriteList(section, m_model.m_strHistoryEntry, legend.m_chosen);
        for (std::size_t i = 0; i < CProfileModel::kSlots; ++i)
            GetMainApp().WriteProfileInt(section, "History Color" + std::to_string(i),
                                         static_cast<std::int32_t>(m_model.m_slots[i].color), kMachine,
                                         kAppKey);
    }

    // 4. Export columns.
    m_model.m_exportList = exportPage.m_chosen;
    // The new column list is in force for this view in any case; the check box only decides
    // whether it also becomes the default.
    if (exportPage.m_bSaveAsDefault)
        WriteList(section, m_model.m_strExportEntry, m_model.m_exportList);

    // 5. Markers.
    if (ApplyMarkerPage(markers))
        hint = kHintSetup;

    // 6. Axis.
    if (active) {
        // Only what the user can edit is copied back. The all, line, step, instrument and
        // autoscale ranges keep the values from the opening.
        axisValues.xMode = axisPage.m_nXMode;
        axisValues.userFrom = axisPage.m_userFrom.GetTimeDouble();
        axisValues.userTo = axisPage.m_userTo.GetTimeDouble();
        axisValues.yMode = axisPage.m_nYMode;
        axisValues.user = {axisPage.m_dUserMin, axisPage.m_dUserMax};
        axisValues.step = axisPage.m_bStep;
        axisValues.grid = axisPage.m_bGrid;
        axisValues.showDose = axisPage.m_bShowDose;
        if (ApplyAxisPage(m_model, *axis, axisValues, count))
            hint = kHintSetup;
        // With any hint but kHintSetup, the ranges and the grid are applied directly here. With
        // kHintSetup this is skipped and the hint goes out to the views in step 9.
        if (hint != kHintSetup) {
            ApplyYRange();
            ApplyXRange();
            m_pDisplayDoc->SetGrid(m_model.m_bGrid);
        }
        // The defaults are read from the model, not the page, so they hold what ApplyAxisPage
        // accepted.
        if (axisPage.m_bSaveAsDefault) {
            CMainApp& app = GetMainApp();
            app.WriteProfileInt("Graphs", "Step", m_model.m_bStep, kMachine, kAppKey);
            app.WriteProfileInt("Graphs", "Profile grid", m_model.m_bGrid, kMachine, kAppKey);
            app.WriteProfileInt(section, "ShowDose", m_model.m_bShowDose, kMachine, kAppKey);
            CExtraViewSettings record; // the default record belongs to no view: no name
            record.m_nMode = m_model.m_nYMode;
            // The stored pair follows the Y mode: the user range, the autoscale range or, for
            // every other mode, the instrument range. In user mode with 30 to 90, m_dValue1
            // becomes 30 and m_dValue2 becomes 90.
            const CProfileModel::Range range = m_model.m_nYMode == CProfileModel::yUser ? m_model.m_userRange
                                               : m_model.m_nYMode == CProfileModel::yAutoscale
                                                   ? m_model.m_autoscaleRange
                                                   : m_model.m_instrumentRange;
            record.m_dValue1 = range.min;
            record.m_dValue2 = range.max;
            SaveDefaultYRange(record);
        }
    }

    // 7. The view's own follow-up.
    OnPropertiesApplied();

    // 8. Scaling to this document and its siblings.
    if (m_model.m_bFFT)
        doc->ApplyScaling(scaling.m_bSaveAsDefault != 0);

    // 9. Every view of the measurement.
    doc->UpdateAllViews(nullptr, hint);
    // The band refresh goes out as a second round with its own hint, after the views have handled
    // the general one.
    if (m_model.m_bBandRefreshPending)
        doc->UpdateAllViews(nullptr, kHintSendBand);
    return true;
}
