/*
 * Shows one spectrum of a measurement as bars and keeps it in step with the other views of the
 * same document. The model m_spec holds slots, ranges, cursor and options; SetupGraph carries them
 * into the display document and its graph, and the user's changes are read back from there. Hints
 * arrive by two routes: the nested listener hears the display document, while OnUpdate hears the
 * measurement's document and its views. A moved cursor goes out as a band, and a time slot coming
 * in from another kind of view causes a new set-up. Settings are restored before the first set-up
 * and saved on closing or destruction.
 */
#include "views/ui/spectrum_view.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>
#include <cctype>

#include "app/export_to.h"
#include "app/excel.h"
#include "app/main_app.h"
#include "app/tab_file.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_spectrum.h"
#include "graph/spectrum_rules.h"
#include "graph/ui/cursor_page.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/qt_scroll_bar.h"
#include "platform/qt/resources.h"
#include "project/collection_export.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "values/number.h"
#include "graph/data_set.h"
#include "views/ui/history_sheet.h"
#include "views/ui/param_select.h"
#include "views/ui/scaling_properties.h"
#include "views/ui/spec_properties.h"
#include "project/view_settings.h"
#include "views/ui/view_ui_helpers.h"

namespace {

// Names the record for both restoring and saving, so the two must use the same text for a stored
// view to be found again.
constexpr const char* kRecordName = "CSpectrumView";
constexpr bool kMachine = false;
constexpr bool kAppKey = true;

QColor ColorOf(std::uint32_t colorref)
{
    // Red sits in the lowest byte, unlike Qt's own packed colours: 0x00FF8000 gives red 0, green
    // 128 and blue 255.
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// The popup of menu resource 187 with the given name (the spectrum view's "BAR" and "BARSELECTION").
bool LoadBarMenu(QMenu& menu, const char* name)
{
    for (const platform::MenuEntry& entry : platform::LoadMenuResource(187))
        if (entry.kind == platform::MenuEntry::Popup && entry.text == QString::fromLatin1(name)) {
            FillMenu(menu, entry.children);
            return true;
        }
    return false;
}

// On failure value keeps what it had, so callers test the result before they read it.
bool TotalNumber(const CInstrumentData& data, std::int32_t id, double& value)
{
    CNumber* number = nullptr;
    if (!data.GetTotalNumber(CParamDef(id), number) || !number)
        return false;
    value = number->m_value;
    return true;
}

// Asks the target about each command the way a menu about to open would. Entries without an id,
// such as separators, carry no data and are skipped.
void EnableMenuItems(QMenu& menu, platform::CommandTarget& target)
{
    for (QAction* action : menu.actions()) {
        const unsigned id = action->data().toUInt();
        if (id == 0)
            continue;
        platform::CmdUI ui(id);
        target.OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui);
        action->setEnabled(ui.m_bEnabled);
    }
}

} // namespace

// ShowProperties runs its sheet through this function, and true has to mean OK, because the
// dialog's values are then written to the model and the document.
std::function<bool(platform::PropertySheet&)> CSpectrumView::s_runSheet = [](platform::PropertySheet& sheet) {
    return sheet.DoModal() == platform::IDOK;
};

CSpectrumView::CSpectrumView(QWidget* parent) : CHistoryView(parent), m_pUnits(std::make_unique<CFFTUnits>())
{
    CDisplayDoc& doc = GetDisplayDoc();
    auto graph = std::make_unique<CGraphSpectrum>(&doc);
    graph->SetAxisTitles(std::string(), std::string());
    doc.SetGraph(std::move(graph));
    doc.SetSpectrumMode(1);
    // The display document's cursor hint carries a bar here; the band goes out in its place, so this
    // view listens to its display document itself (every other hint goes to the base as before).
    const std::vector<platform::DocumentView*> listeners = doc.GetViews();
    // The loop walks a copy of the list, since RemoveView changes the original while it runs.
    for (platform::DocumentView* listener : listeners)
        doc.RemoveView(listener);
    doc.AddView(&m_spectrumListener);
    m_spec.m_cursors.ApplySettings(doc);
    RegisterSpectrumCommands();
    // A spectrum switched on or off with its legend box stays so through the next bindings.
    for (int i = 0; i < CSpectrumModel::kSlots; ++i)
        connect(GetLegendBox(i), &QCheckBox::clicked, this, [this] { TakeLegendChecks(); });
}

// Takes enabled boxes only. FillLegend disables a box whose slot has no data at the moment, and
// that slot must keep its own shown state for when data returns. The clicked signal is not raised
// by setChecked, so FillLegend's changes do not come back here.
void CSpectrumView::TakeLegendChecks()
{
    for (int i = 0; i < CSpectrumModel::kSlots; ++i)
        if (const QCheckBox* box = GetLegendBox(i); box->isEnabled())
            m_spec.m_slots[static_cast<std::size_t>(i)].bShown = box->isChecked() ? 1 : 0;
}

CSpectrumView::~CSpectrumView()
{
    // The base would write its own record from here; this view writes its own and lets go.
    if (platform::Document* owner = GetDocument()) {
        // Saving needs the document and the graph, so it comes before the view is taken off its
        // document.
        SaveViewSettings();
        owner->RemoveView(this);
        OnDocumentDestroyed();
    }
    // The listener is a member of this class and is destroyed before the base part, so the display
    // document must not keep its address.
    GetDisplayDoc().RemoveView(&m_spectrumListener);
}

// Null when the display document holds no graph or one of another class; callers have to check.
CGraphSpectrum* CSpectrumView::GetSpectrumGraph() const
{
    return dynamic_cast<CGraphSpectrum*>(GetDisplayDoc().GetGraph());
}

CInstrumentDoc* CSpectrumView::GetInstrumentDoc() const
{
    return dynamic_cast<CInstrumentDoc*>(GetDocument());
}

void CSpectrumView::GetGraphTitle(std::string& out, bool print) const
{
    if (CGraphSpectrum* graph = GetSpectrumGraph())
        out = print ? graph->GetPrintTitle() : graph->GetScreenTitle();
}

// The tone cursor needs total 110 to exist and to be exactly 1.0; a missing total counts as not
// allowed.
bool CSpectrumView::ToneAllowed() const
{
    double value = 0.0;
    const CInstrumentData* data = GetInstrumentData();
    return data && TotalNumber(*data, 110, value) && value == 1.0;
}

// ---- commands ----

void CSpectrumView::RegisterSpectrumCommands()
{
    // The five cursor kinds have consecutive command ids, so kind 3 is the first command plus 3.
    // Each lambda holds its own copy of the kind.
    for (std::int32_t kind = 0; kind <= 4; ++kind) {
        const unsigned id = CSpectrumCursors::kFirstCommand + static_cast<unsigned>(kind);
        HandleCommand(id, [this, kind] { OnCursorKind(kind); });
        HandleUpdate(id, [this, kind](platform::CmdUI& ui) {
            const bool fft = m_spec.m_bFFT != 0 && m_spec.HasData();
            // Kind 4 depends on the tone result of the data, while the others are judged by
            // Available with that condition taken as met. A disabled kind is never shown as
            // checked, even if it is the stored one.
            const bool enabled =
                kind == 4 ? fft && ToneAllowed() : CSpectrumCursors::Available(kind, fft, true);
            ui.Enable(enabled);
            ui.SetCheck(enabled && m_spec.m_cursors.m_nKind == kind ? 1 : 0);
        });
    }
    // The spectrum's own Properties command opens the same sheet as the base's.
    HandleCommand(33107, [this] { ShowProperties(0, 0); });
    HandleCommand(33061, [this] {
        const std::string answer = ExportFileDialog(LoadResourceString(1301));
        if (answer.size() < 2)
            return;
        std::string upper = answer;
        // The character is passed as unsigned because toupper is undefined for negative values,
        // which bytes of non-ASCII names can be.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const bool worksheet = upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "XLS") == 0;
        if (ExportToFile(answer.substr(1), worksheet) && answer[0] == '*')
            OpenWithShell(answer.substr(1));
    });
    HandleUpdate(33061, [this](platform::CmdUI& ui) { ui.Enable(!GetDisplayDoc().GetDataItems().empty()); });
}

void CSpectrumView::StoreCursorRange()
{
    m_spec.m_cursors.StoreCurrent(GetDisplayDoc());
}

// Changes the kind and then asks for a new set-up. For kind 0 the range is stored while the old
// kind is still current; for the others Select does the switching, and a refusal leaves without
// any update.
void CSpectrumView::OnCursorKind(std::int32_t kind)
{
    const bool fft = m_spec.m_bFFT != 0;
    if (kind == 0) {
        StoreCursorRange();
        m_spec.m_cursors.m_nKind = 0;
        GetDisplayDoc().SetCursorKind(0, 0);
    } else if (!m_spec.m_cursors.Select(kind, GetDisplayDoc(), fft, ToneAllowed())) {
        return;
    }
    OnUpdate(this, kHintSetup, nullptr);
}

// ---- data sets and set-up ----

void CSpectrumView::LoadDataSets()
{
    if (CInstrumentData* data = GetInstrumentData())
        m_spec.LoadDataSets(*data, GetDocKind());
}

// The order matters: the data sets are loaded first, the saved settings are laid over them, and
// the graph is then built from the result.
void CSpectrumView::OnInitialUpdate()
{
    LoadDataSets();
    if (CInstrumentDoc* doc = GetInstrumentDoc())
        m_spec.RestoreViewSettings(*doc, kRecordName);
    SetupGraph(-1, -1);
    OnUpdate(nullptr, 0, nullptr);
}

// The mode is switched on before the graph is asked whether its Y axis is linear. The axis flag
// and the level flag are opposites: a linear axis sets 1 and 0, a level axis 0 and 1.
void CSpectrumView::SetFFTDisplay()
{
    CGraphSpectrum* graph = GetSpectrumGraph();
    if (!graph)
        return;
    graph->SetFFTMode(true);
    const bool linear = graph->IsLinearYAxis();
    GetDisplayDoc().SetAxisLinear(2, linear ? 1 : 0);
    GetDisplayDoc().SetLevelFlag(linear ? 0 : 1);
}

void CSpectrumView::FillLegend()
{
    // Each box takes its slot's state; boxes whose state stays the same are not touched (a time-slot
    // change repaints no box).
    CDisplayDoc& doc = GetDisplayDoc();
    for (std::int32_t i = 0; i < CSpectrumModel::kSlots; ++i) {
        QCheckBox* box = GetLegendBox(i);
        std::unique_ptr<CDataSet> set = m_spec.MakeDataSet(i);
        bool added = false;
        if (set) {
            CDataSet* raw = set.release(); // the display document owns it from here on
            // A refused data set still belongs to this function and is deleted. Its box then ends
            // up empty, unchecked and disabled, the same as for a slot without data.
            added = doc.AddDataItem(raw);
            if (!added)
                delete raw;
        }
        const SpectrumSlot& slot = m_spec.m_slots[static_cast<std::size_t>(i)];
        // The slot's own flag is only read here, so a slot that is hidden just because its data is
        // missing comes back as the user left it.
        const bool checked = added && slot.bShown != 0;
        const QString text = added ? QString::fromStdString(slot.def.GetName()) : QString();
        if (box->isChecked() != checked)
            box->setChecked(checked);
        if (box->isEnabled() != added)
            box->setEnabled(added);
        if (box->text() != text)
            box->setText(text);
        if (added) {
            const QColor color = ColorOf(slot.color);
            if (box->palette().color(QPalette::WindowText) != color) {
                QPalette palette = box->palette();
                palette.setColor(QPalette::WindowText, color);
                box->setPalette(palette);
            }
        }
    }
}

// Rebuilds the display from the model. The old items go first, the model works out its data for
// the given limits, the graph gets its mode and parameters, and then the items are added, bound
// and ranged. The cursor is placed last, because it needs active data. When the model has nothing
// to show, the graph gets a message and a fixed range instead. Both outcomes end in the same
// window update.
void CSpectrumView::SetupGraph(std::int32_t first, std::int32_t last)
{
    CDisplayDoc& doc = GetDisplayDoc();
    doc.RemoveAllDataItems();
    CInstrumentData* data = GetInstrumentData();
    CGraphSpectrum* graph = GetSpectrumGraph();
    if (data && graph && m_spec.Setup(*data, m_pRestriction.get(), first, last)) {
        // Switched off first, so a graph that showed an FFT before does not keep that mode for
        // another kind of spectrum.
        graph->SetFFTMode(false);
        if (m_spec.m_bFFT) {
            SetFFTDisplay();
            graph->SetFFTUnits(m_pUnits.get());
            graph->SetFFTStartFrequency(m_spec.m_dStartFrequency);
            // The exponent is held between 0 and 14 and then cut to an integer, so 3.7 gives 3 and
            // 20 gives 14.
            graph->SetFFTZoom(static_cast<std::int32_t>(std::clamp(m_spec.m_dZoomExponent, 0.0, 14.0)));
            // One variable serves all the totals below. Each condition tests the lookup before
            // reading it, so a missing total gives the default and not the previous total's
            // number.
            double value = 0.0;
            // The finite test comes before the cast, because converting infinity or NaN to an
            // integer is undefined. The default here is 1, while the transducer kind below falls
            // back to 0.
            graph->SetFFTParam88(TotalNumber(*data, 88, value) && std::isfinite(value) ? std::int32_t(value)
                                                                                       : 1);
            graph->SetTransducerKind(
                TotalNumber(*data, 87, value) && std::isfinite(value) ? std::int32_t(value) : 0);
            graph->SetRecordLengthFromZoom(TotalNumber(*data, 89, value) && value != 0.0);
            graph->SetFFTBaseKind(TotalNumber(*data, 93, value) && value == 1.0 ? 1 : 0);
            // The bound keeps the cast within 32 bits: 5000.0 gives 5000, while 3e9 would not fit
            // and gives 0.
            graph->SetRecordLengthMs(TotalNumber(*data, 90, value) && std::isfinite(value) &&
                                             std::fabs(value) < 2e9
                                         ? std::int32_t(value)
                                         : 0);
            // This flag and the next are exact opposites, so weighted data is not marked for
            // weighting a second time.
            graph->SetWeightedFFTData(m_spec.m_bWeightedFFT != 0);
            graph->SetPostAWeighting(m_spec.m_bWeightedFFT == 0);
            // The document holds the scaling choices, so its views share them. ApplyFFTConversion
            // receives the same units object whose address the graph was given above.
            if (CInstrumentDoc* owner = GetInstrumentDoc()) {
                graph->SetFFTScaling(owner->GetScaling());
                graph->SetFFTDisplayMode(owner->GetDBEng());
                graph->SetFFTSystem(owner->GetUnit());
                graph->SetFFTData(owner->GetShowDataAs());
                m_spec.ApplyFFTConversion(*data, DocumentFFTChoices(*owner), *m_pUnits);
            }
        }
        graph->SetAxisTitles(std::string(), m_spec.m_strTitle);
        FillLegend();
        // The first item becomes the active one. With no item, the X range, the cursor and the
        // outgoing band are all left out, since each depends on active data.
        if (!doc.GetDataItems().empty())
            doc.SetActiveData(doc.GetDataItems().front());
        doc.SetGraphKind(2);
        graph->SetDataRange(m_spec.m_nFullFirst, m_spec.m_nFullLast);
        graph->SetIntervalMode(true);
        graph->BindData();
        ApplyXRange();
        graph->SetupScrollBar(&GetScrollBar());
        ApplyYRange();
        if (doc.GetActiveData()) {
            // A negative cursor has not been placed yet and gets a starting bar. Later set-ups
            // keep the bar the user had.
            if (m_spec.m_nCursor < 0)
                m_spec.m_nCursor =
                    InitialCursorBar(m_spec.GetAxis(), m_spec.m_nFullFirst, m_spec.m_nFullLast);
            m_spec.m_cursors.Place(doc, m_spec.m_nCursor);
        }
        doc.SetGrid(m_spec.m_bGrid);
        // Contours are drawn for band spectra only; the option stays stored while an FFT is shown.
        graph->SetLoudnessContours(m_spec.m_bContour != 0 && !m_spec.m_bFFT);
        graph->SetMarkerMap(nullptr);
        if (doc.GetActiveData())
            SendCursorBand();
    } else if (graph) {
        // The legend is refreshed here too, so boxes from the previous data do not remain. The
        // empty axis runs from 20 to 130.
        FillLegend();
        graph->SetAxisTitles(m_spec.m_strNoSpectrum, m_spec.m_strNoSpectrum);
        doc.SetAxisMin(2, 20.0);
        doc.SetAxisMax(2, 130.0);
    }
    OnDisplayUpdate(CDisplayDoc::kHintWindow, nullptr);
}

// The limits lie half a bar outside the outer bars, so these are drawn in full: bars 3 to 7 give
// an axis from 2.5 to 7.5. A negative first bar means that no range is known, and the axis stays
// as it is.
void CSpectrumView::ApplyXRange()
{
    CGraphSpectrum* graph = GetSpectrumGraph();
    if (!graph || !GetDisplayDoc().GetActiveData() || m_spec.m_nVisFirst < 0)
        return;
    GetDisplayDoc().SetAxisMin(3, m_spec.m_nVisFirst - 0.5);
    GetDisplayDoc().SetAxisMax(3, m_spec.m_nVisLast + 0.5);
}

void CSpectrumView::ApplyYRange()
{
    const CSpectrumModel::Range range = m_spec.GetYRange();
    GetDisplayDoc().SetAxisMin(2, range.min);
    GetDisplayDoc().SetAxisMax(2, range.max);
}

std::int32_t CSpectrumView::GetBandOfBar(std::int32_t bar) const
{
    return BandOfBar(m_spec.GetAxis(), bar);
}

// Takes the first slot in use that is not the reference spectrum, parameter 111. If there is none
// the result is -327.0.
double CSpectrumView::GetCursorBandFrequency() const
{
    // The field as the shown spectrum holds it, so that a band's series is found by its identity.
    for (const SpectrumSlot& slot : m_spec.m_slots)
        if (slot.def != NoneParamDef() && slot.def.ParamID != 111)
            return slot.def.FFTStart;
    return -327.0;
}

// Reads the cursor from the model, so m_nCursor has to be up to date before the call. The band
// travels as a range with equal ends, and the view names itself as sender so that receivers can
// tell where it came from.
void CSpectrumView::SendCursorBand()
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    if (!doc)
        return;
    CRange range(GetBandOfBar(m_spec.m_nCursor), GetBandOfBar(m_spec.m_nCursor));
    ++m_nBandsSent;
    doc->UpdateAllViews(this, kHintCursor, &range);
}

// ---- records ----

void CSpectrumView::SaveViewSettings()
{
    CInstrumentDoc* doc = GetInstrumentDoc();
    if (!doc)
        return;
    // The limits go into locals first, so the model's range and cursor are replaced only when
    // there is data and the graph reports a visible range. Otherwise the values from before are
    // saved.
    std::int32_t first = 0, last = 0;
    if (CGraphSpectrum* graph = GetSpectrumGraph();
        graph && m_spec.HasData() && graph->GetVisibleRange(first, last)) {
        m_spec.m_nVisFirst = first;
        m_spec.m_nVisLast = last;
        m_spec.m_nCursor = graph->GetCursorIndex();
    }
    m_spec.SaveViewSettings(*doc, kRecordName);
}

// Calls platform::View directly and so passes over any handling in CHistoryView; this view's
// record has already been written by then.
void CSpectrumView::OnDocumentClosing()
{
    SaveViewSettings();
    platform::View::OnDocumentClosing();
}

// ---- hints ----

void CSpectrumView::SpectrumListener::OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                                                       platform::ArchiveObject* object)
{
    if (hint != CDisplayDoc::kHintCursor) {
        m_view.OnDisplayUpdate(hint, object);
        return;
    }
    // The user moved the cursor: its band goes to every other view of the measurement.
    CGraphSpectrum* graph = m_view.GetSpectrumGraph();
    // When keeping the cursor in sight moved the visible part, the display needs a redraw beyond
    // the plain update below.
    if (graph && graph->KeepCursorVisible(&m_view.GetScrollBar()))
        m_view.OnDisplayUpdate(CDisplayDoc::kHintRedraw, nullptr);
    m_view.update();
    if (!graph || !m_view.m_spec.HasData())
        return;
    // Stored before sending, because SendCursorBand reads it from the model.
    m_view.m_spec.m_nCursor = graph->GetCursorIndex();
    m_view.SendCursorBand();
    // The cursor is part of the view's saved record, so moving it makes the document modified.
    if (CInstrumentDoc* doc = m_view.GetInstrumentDoc())
        doc->SetModifiedFlag(true);
}

// What a hint does depends on the sender as well: null stands for the document, this view for its
// own messages, and another view for a change made there. Cases that need a full set-up pass
// kHintSetup to the base class; hints not listed go there unchanged.
void CSpectrumView::OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object)
{
    CGraphSpectrum* graph = GetSpectrumGraph();
    // True when there is both a spectrum in the model and an active item on display; without it
    // there is no cursor to report.
    const bool shown = m_spec.HasData() && GetDisplayDoc().GetActiveData() != nullptr;
    switch (hint) {
    case 16: {
        // Opens the selection menu at the mouse pointer. A result of 0 means that nothing was
        // chosen, and the view is repainted either way.
        QMenu menu;
        if (LoadBarMenu(menu, "BARSELECTION")) {
            EnableMenuItems(menu, *this);
            if (const unsigned id = s_runMenu(menu, QCursor::pos()))
                OnCmdMsg(id, platform::CN_COMMAND, nullptr);
        }
        update();
        return;
    }
    case kHintCursor: {
        auto* range = dynamic_cast<CRange*>(object);
        if (!sender) {
            // From the document: tell the others where this view's cursor stands.
            if (!shown)
                return;
            // A number sent along with the hint is passed on to the other views under its own
            // hint, before the band goes out.
            if (auto* number = dynamic_cast<CNumber*>(object))
                if (CInstrumentDoc* doc = GetInstrumentDoc())
                    doc->UpdateAllViews(this, kHintPassOn, number);
            if (graph)
                m_spec.m_nCursor = graph->GetCursorIndex();
            SendCursorBand();
            if (CInstrumentDoc* doc = GetInstrumentDoc())
                doc->SetModifiedFlag(true);
            if (graph && graph->KeepCursorVisible(&GetScrollBar()))
                OnDisplayUpdate(CDisplayDoc::kHintRedraw, nullptr);
            repaint();
            return;
        }
        // The view's own band coming back is ignored; acting on it would start another round.
        if (sender == this)
            return;
        if (auto* from = dynamic_cast<CHistoryView*>(sender); from && from->IsSpectrumView())
            return; // another spectrum view's band
        if (!range || !m_spec.TakeTimeSlot(range->start))
            return; // no slot chosen, the same slot, or totals: nothing to draw
        // The cursor range is saved before the set-up, which removes the data items and places the
        // cursors anew.
        StoreCursorRange();
        CHistoryView::OnUpdate(this, kHintSetup, nullptr);
        return;
    }
    case kHintSendOwnBand:
        if (sender == this && shown)
            SendCursorBand();
        return;
    case kHintSendBand:
        SendCursorBand();
        return;
    case kHintRestriction: {
        if (m_spec.m_bFFT)
            StoreCursorRange();
        auto* list = dynamic_cast<CMarkerList*>(object);
        // The view keeps its own copy of the markers, which SetupGraph hands to the model. An
        // object that is not a marker list, or none at all, lifts the restriction.
        m_pRestriction = list ? CMarkerList::CopyRange(*list, -1, -1, false) : nullptr;
        // Done before the set-up, so that it cannot pick up results kept from the previous
        // restriction.
        if (CInstrumentData* data = GetInstrumentData())
            data->FreeFunctionResults();
        CHistoryView::OnUpdate(this, kHintSetup, nullptr);
        return;
    }
    case kHintScaling: {
        if (auto* number = dynamic_cast<CNumber*>(object)) {
            // A reference spectrum was added (0), replaced (1) or removed (2).
            const double v = number->m_value;
            // The three codes are compared exactly; any other number becomes -1 and is left to the
            // model to judge.
            const std::int32_t code = v == 0.0 ? 0 : v == 1.0 ? 1 : v == 2.0 ? 2 : -1;
            const bool rebind = m_spec.OnReferenceHint(code);
            // The document drops the reference offset; views that set up before this one heard of
            // the new reference (the profile and text panes) set up again without it.
            if (CInstrumentDoc* doc = GetInstrumentDoc(); doc && doc->ResetReferenceOffset())
                doc->UpdateAllViews(this, kHintScaling, nullptr);
            if (rebind)
                CHistoryView::OnUpdate(this, kHintSetup, nullptr);
            return;
        }
        // Without a number only the scaling choices have changed, so the graph is rebuilt and
        // painted at once.
        SetupGraph(-1, -1);
        OnDisplayUpdate(CDisplayDoc::kHintData, nullptr);
        repaint();
        return;
    }
    case kHintTone: {
        auto* number = dynamic_cast<CNumber*>(object);
        // Only a number equal to 0 is acted on; other values of this hint are ignored.
        if (!number || number->m_value != 0.0)
            return;
        double value = 0.0;
        const CInstrumentData* data = GetInstrumentData();
        // A missing total is reported as has = false with a value of 0, so the cursors can tell no
        // result from a result of zero.
        const bool has = data && TotalNumber(*data, 110, value);
        m_spec.m_cursors.OnToneResults(GetDisplayDoc(), has, value);
        OnDisplayUpdate(CDisplayDoc::kHintRedraw, nullptr);
        return;
    }
    default:
        CHistoryView::OnUpdate(sender, hint, object);
        return;
    }
}

// ---- menus, properties, export ----

void CSpectrumView::ShowContextMenu(QPoint point)
{
    QMenu menu;
    if (!LoadBarMenu(menu, "BAR"))
        return;
    // Runs before the rating targets are added, so those entries are not asked about and stay
    // enabled.
    EnableMenuItems(menu, *this);
    std::vector<CMenuItemEntry> targets;
    if (m_spec.m_bFFT) {
        // The weighting comes from the first spectrum that is both in use and switched on, and
        // stays 0 when there is none.
        std::int32_t weighting = 0;
        for (const SpectrumSlot& slot : m_spec.m_slots)
            if (slot.bShown && slot.def != NoneParamDef()) {
                weighting = slot.def.FreqWeighting;
                break;
            }
        // A range with equal ends stands for the one time slot on show. A profile document needs
        // it; a total document has no time slots to choose from and is asked without it.
        CRange range(m_spec.m_nTimeSlot, m_spec.m_nTimeSlot);
        if (auto* profile = dynamic_cast<CProfileDoc*>(GetDocument()))
            profile->BuildRatingTargetMenu(targets, &range, true, weighting);
        else if (auto* total = dynamic_cast<CTotalDoc*>(GetDocument()))
            total->BuildRatingTargetMenu(targets, true, weighting);
        if (!targets.empty()) {
            menu.addSeparator();
            QMenu* sub = menu.addMenu(QString::fromStdString(LoadResourceString(3081)));
            for (const CMenuItemEntry& entry : targets)
                sub->addAction(QString::fromStdString(entry.text))->setData(entry.command);
        }
    }
    if (const unsigned id = s_runMenu(menu, mapToGlobal(point))) {
        // Rating targets go straight to the document, using the same two document classes that
        // built the list. The remaining commands take the normal command route.
        if (id >= ID_RATING_TARGET_FIRST && id <= ID_RATING_TARGET_LAST) {
            if (auto* profile = dynamic_cast<CProfileDoc*>(GetDocument()))
                profile->OnRatingTarget(id);
            else if (auto* total = dynamic_cast<CTotalDoc*>(GetDocument()))
                total->OnRatingTarget(id);
            return;
        }
        OnCmdMsg(id, platform::CN_COMMAND, nullptr);
    }
}

// Fills the pages from the model and the document, runs the sheet, and writes the values back
// after OK. Cancel returns false before any dialog value is stored. The scaling and cursor pages
// take part for an FFT only. Changes that need new data items are collected in rebind, so at most
// one full set-up is started for them at the end.
bool CSpectrumView::ShowProperties(int page, int focus)
{
    const bool fft = m_spec.m_bFFT != 0;
    const double offset = m_spec.m_dLevelOffset;
    CSpecProperties axis;
    // The full range and the user range are stored without the level offset, so it is added for
    // display; the autoscale range goes in as it stands. With an offset of 5 a stored user range
    // of 20 to 100 appears as 25 to 105, and the offset is taken off again after OK.
    axis.m_dShowAllMin = m_spec.m_showAllRange.min + offset;
    axis.m_dShowAllMax = m_spec.m_showAllRange.max + offset;
    axis.m_dAutoMin = m_spec.m_autoscaleRange.min;
    axis.m_dAutoMax = m_spec.m_autoscaleRange.max;
    axis.m_dUserMin = m_spec.m_userRange.min + offset;
    axis.m_dUserMax = m_spec.m_userRange.max + offset;
    axis.m_nRangeMode = m_spec.m_nYMode;
    axis.m_bGrid = m_spec.m_bGrid;
    axis.m_bBar = m_spec.m_bBar;
    axis.m_bContour = m_spec.m_bContour;
    if (fft) {
        axis.SetFFTMode(true);
        axis.SetFFTUnits(m_pUnits.get());
    }
    CParamSelect legend(GetInstrumentData());
    legend.m_nLimit = 4;
    legend.m_nHelpId = 388;
    legend.m_bShowColors = 1;
    legend.m_nFlags = m_spec.m_nDisplayFlags;
    for (std::size_t j = 0; j < m_spec.m_slots.size(); ++j) {
        const SpectrumSlot& slot = m_spec.m_slots[j];
        // Slots not in use are left out, so the chosen list is packed: with slots 0 and 2 in use
        // it has two entries.
        if (slot.def != NoneParamDef())
            legend.m_chosen.push_back(slot.def);
        legend.m_nColor[j] = FindStandardColor(slot.color);
    }
    CScalingProperties scaling;
    CCursorProperties cursors;
    CInstrumentDoc* owner = GetInstrumentDoc();
    if (fft) {
        scaling.m_bShowUnits = m_spec.m_bVibration;
        scaling.m_bShowReference = m_spec.m_bReferenceShown;
        if (owner) {
            scaling.m_nScaling = owner->GetScaling();
            scaling.m_nDBEng = owner->GetDBEng();
            scaling.m_nUnitSystem = owner->GetUnit();
            scaling.m_nShowDataAs = owner->GetShowDataAs();
            scaling.m_dOffsetLevel = owner->GetReferenceOffset();
        }
        // Saves the range of the current cursor kind before the user can choose another one below.
        StoreCursorRange();
        cursors.m_nCursorType = m_spec.m_cursors.m_nKind;
        cursors.m_bToneAllowed = ToneAllowed() ? 1 : 0;
        cursors.m_nDeltaBandMode = m_spec.m_cursors.m_settings.deltaType;
        cursors.m_nHarmonicCount = m_spec.m_cursors.m_settings.harmonics;
        cursors.m_nCursorAtHarmonic = m_spec.m_cursors.m_settings.harmonicAt;
        cursors.m_bCorrectedFrequency = m_spec.m_cursors.m_settings.corrected;
    }
    CHistorySheet sheet(1301, this);
    sheet.AddPage(&axis);
    sheet.AddPage(&legend);
    if (fft) {
        sheet.AddPage(&scaling);
        sheet.AddPage(&cursors);
    }
    sheet.SetStartPage(page);
    // The minimum field gets the focus only if the sheet opens on the axis page and the axis is
    // not showing its full range.
    if (page == 0 && focus == 1 && m_spec.m_nYMode != CSpectrumModel::yShowAll)
        sheet.m_nFocusId = 1076;
    if (!s_runSheet(sheet))
        return false;

    bool rebind = false;
    CDisplayDoc& doc = GetDisplayDoc();
    if (fft) {
        if (owner) {
            // The offset first: the views of the document set up again with the new choices.
            owner->SetReferenceOffset(scaling.m_dOffsetLevel);
            owner->SetScaling(scaling.m_nScaling, scaling.m_nDBEng, scaling.m_nUnitSystem,
                              scaling.m_nShowDataAs);
            owner->ApplyScaling(scaling.m_bSaveAsDefault != 0);
        }
        CSpectrumCursors& c = m_spec.m_cursors;
        // The kind is used as an index into the stored ranges, so it is held between 0 and 4. A
        // newly chosen kind takes up the range it had when it was last stored.
        const std::int32_t kind = std::clamp(cursors.m_nCursorType, 0, 4);
        if (kind != c.m_nKind) {
            c.m_nKind = kind;
            doc.SetCursorKind(0, kind);
            const auto& r = c.m_ranges[static_cast<std::size_t>(kind)];
            doc.SetIndexRange(0, kind, r[0], r[1]);
        }
        SpectrumCursorSettings s;
        s.deltaType = cursors.m_nDeltaBandMode;
        s.harmonics = cursors.m_nHarmonicCount;
        s.harmonicAt = cursors.m_nCursorAtHarmonic;
        s.corrected = cursors.m_bCorrectedFrequency;
        c.m_settings = s.Checked();
        c.ApplySettings(doc);
        if (cursors.m_bSaveAsDefault)
            c.m_settings.Save();
    }
    // Legend: colours and identities (the filler beyond the chosen ones).
    for (std::size_t j = 0; j < m_spec.m_slots.size(); ++j) {
        SpectrumSlot& slot = m_spec.m_slots[j];
        // Slots beyond the chosen entries are emptied: with two entries, slots 2 and up get the
        // filler.
        const CParamDef def = j < legend.m_chosen.size() ? legend.m_chosen[j] : NoneParamDef();
        std::uint32_t color = slot.color;
        // A colour is replaced only if the user picked one and it has a place in the standard
        // table; otherwise the slot keeps its own, even one outside that table.
        if (legend.m_bColorSelected[j] && legend.m_nColor[j] >= 0)
            color = GetStandardColor(legend.m_nColor[j]);
        if (def != slot.def || color != slot.color) {
            slot.def = def;
            slot.color = color;
            // A slot with a new identity or colour is switched on, so the change can be seen even
            // if the spectrum was hidden before.
            slot.bShown = 1;
            rebind = true;
        }
    }
    // Worked out again from the slots, because the user may have added or dropped the reference in
    // the legend.
    m_spec.m_bReferenceShown = 0;
    for (const SpectrumSlot& slot : m_spec.m_slots)
        if (slot.def.ParamID == 111)
            m_spec.m_bReferenceShown = 1;
    // Comes after the slots were updated, so the defaults written are the new choices. Empty slots
    // are left out of the list, while a colour is written for every slot.
    if (legend.m_bSaveAsDefault) {
        const std::string section = DocSection(GetDocKind());
        std::vector<CParamDef> list;
        for (const SpectrumSlot& slot : m_spec.m_slots)
            if (slot.def != NoneParamDef())
                list.push_back(slot.def);
        const std::vector<std::uint8_t> bytes = WriteParamDefList(list);
        CMainApp& app = GetMainApp();
        app.WriteProfileBinary(section, m_spec.m_strListEntry, bytes.data(),
                               static_cast<std::uint32_t>(bytes.size()), kMachine, kAppKey);
        for (std::size_t j = 0; j < m_spec.m_slots.size(); ++j)
            app.WriteProfileInt(section, "Spectrum Color" + std::to_string(j),
                                static_cast<std::int32_t>(m_spec.m_slots[j].color), kMachine, kAppKey);
    }
    // Axis.
    if (m_spec.HasData() && axis.m_bBar != m_spec.m_bBar)
        rebind = true;
    m_spec.m_bBar = axis.m_bBar;
    m_spec.m_bGrid = axis.m_bGrid;
    m_spec.m_bContour = axis.m_bContour;
    // A page with no mode selected gives -1, which becomes 0, the full range.
    m_spec.m_nYMode = std::clamp(axis.m_nRangeMode, 0, 2);
    m_spec.m_userRange = {axis.m_dUserMin - offset, axis.m_dUserMax - offset};
    if (axis.m_bSaveAsDefault) {
        CMainApp& app = GetMainApp();
        app.WriteProfileInt("Spectrum", "Spectrum grid", m_spec.m_bGrid, kMachine, kAppKey);
        app.WriteProfileInt("Spectrum", "Isophones", m_spec.m_bContour, kMachine, kAppKey);
        app.WriteProfileInt("Spectrum", axis.IsFFTMode() ? "FFT Bar" : "Bar", m_spec.m_bBar, kMachine,
                            kAppKey);
        // GetModeRange depends on the mode and user range set just above, so the record has to be
        // filled after them.
        CExtraViewSettings record;
        record.m_nMode = m_spec.m_nYMode;
        const CSpectrumModel::Range& r = m_spec.GetModeRange();
        record.m_dValue1 = r.min;
        record.m_dValue2 = r.max;
        SaveDefaultYRange(record);
    }
    if (rebind) {
        CHistoryView::OnUpdate(this, kHintSetup, nullptr);
    } else {
        // With the data items unchanged it is enough to adjust the axis, the grid and the
        // contours, and to let the base handle its hint.
        ApplyYRange();
        doc.SetGrid(m_spec.m_bGrid);
        if (CGraphSpectrum* graph = GetSpectrumGraph())
            graph->SetLoudnessContours(m_spec.m_bContour != 0 && !m_spec.m_bFFT);
        CHistoryView::OnUpdate(this, 4, nullptr);
    }
    // The reference spectrum goes last: every view hears of it (hint 0x10000000 with 2).
    if (fft && scaling.m_bRemoveReference && owner)
        owner->InsertReference(owner, nullptr, nullptr, 0, true);
    return true;
}

// Writes the visible bars only. False means no data, a file that could not be opened or a failed
// write; the last two also show a message.
bool CSpectrumView::ExportToFile(const std::string& path, bool worksheet)
{
    if (!m_spec.HasData())
        return false;
    // The model's range is the starting value and is what gets exported if there is no spectrum
    // graph.
    std::int32_t first = m_spec.m_nVisFirst, last = m_spec.m_nVisLast;
    if (CGraphSpectrum* graph = GetSpectrumGraph())
        graph->GetVisibleRange(first, last);
    std::unique_ptr<CExportTo> writer;
    if (worksheet)
        writer = std::make_unique<CExcel>();
    else
        writer = std::make_unique<CTabFile>();
    platform::FileException error(platform::FileException::none);
    if (!writer->Open(path, error)) {
        platform::CurrentPrompts().MessageBox(ExportFileErrorMessage(error), std::string(),
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    try {
        std::string scaling;
        // A name for the scaling is looked up for an FFT only. An id of 0 has no text, so the name
        // then stays empty.
        if (m_spec.m_bFFT)
            if (CInstrumentDoc* doc = GetInstrumentDoc())
                if (const unsigned id = FFTScalingNameId(doc->GetScaling()))
                    scaling = LoadResourceString(id);
        const bool engineering = m_spec.m_bFFT && m_pUnits->GetDisplayMode() == 1;
        CInstrumentDoc* doc = GetInstrumentDoc();
        m_spec.WriteExport(*writer, doc ? doc->GetMeasurementInfo() : nullptr, first, last, scaling,
                           m_spec.m_bFFT ? m_pUnits->GetUnitText() : std::string(), engineering,
                           m_pUnits.get());
        // Closing is inside the try block, so an error that appears only while finishing the file
        // is reported like a failed write.
        writer->Close();
    } catch (const platform::FileException& failure) {
        // Discard takes the place of Close after a failure, before the message is shown. The code
        // then runs on to restore the cursor set above, which has to be undone once for each time
        // it was set.
        writer->Discard();
        platform::CurrentPrompts().MessageBox(ExportFileErrorMessage(failure), std::string(),
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        ok = false;
    }
    QGuiApplication::restoreOverrideCursor();
    return ok;
}
