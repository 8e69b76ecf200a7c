/*
 * Holds what a spectrum view draws: up to kSlots spectra laid out as bars on one common axis, with
 * their value ranges, cursor, title and export. LoadDataSets chooses the parameters of the slots,
 * Setup reads their values and builds the axis from the first spectrum found, and
 * ApplyFFTConversion then shifts the FFT levels in place. MakeDataSet, GetYRange and the export
 * read the result, so they follow these calls. The slot definitions, m_values and m_active run in
 * parallel, one entry for each slot. Around the model stand the bar axis helpers and the cursor
 * kinds with their stored settings.
 */
#include "views/spectrum_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/export_to.h"
#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_calculate.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "values/axis.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/level_code.h"
#include "values/level_math.h"
#include "values/number.h"
#include "derived/pseudo_spec_func.h"
#include "values/spectrum.h"
#include "values/text.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

namespace {

// Marker values that stand in the place of a level. They are compared exactly, so they have to be
// recognised before a value is used as a number; kNoLevel also fills the bars for which nothing
// was read.
constexpr double kNoLevel = -327.0;
constexpr double kUnderLevel = -326.0;
// Profile and Save pass the same pair, so a setting is read from where it was written.
constexpr bool kMachine = false;
constexpr bool kAppKey = true;

std::int32_t Profile(const std::string& section, const char* entry, std::int32_t def)
{
    return GetMainApp().GetProfileInt(section, entry, def, kMachine, kAppKey);
}

// Leaves value untouched when it returns false, so callers test the result first and supply their
// own default. A successful call that hands back a null pointer counts as missing too.
bool TotalNumber(const CInstrumentData& data, std::int32_t id, double& value)
{
    CNumber* number = nullptr;
    if (!data.GetTotalNumber(CParamDef(id), number) || !number)
        return false;
    value = number->m_value;
    return true;
}

// The spectra of a history of spectra (stored, or computed from band histories).
std::int32_t SpectrumCount(platform::ArchiveObject* history)
{
    // dynamic_cast gives null for a null pointer and for a foreign type alike, so both end as a
    // count of 0.
    if (auto* pseudo = dynamic_cast<CPseudoSpectrumHistoryValue*>(history))
        return pseudo->GetHistory().GetCount();
    if (auto* stored = dynamic_cast<CHistory<CSpectrum>*>(history))
        return stored->GetSize();
    return 0;
}

const CSpectrum* SpectrumAt(platform::ArchiveObject* history, std::int32_t index)
{
    if (index < 0 || index >= SpectrumCount(history))
        return nullptr;
    if (auto* pseudo = dynamic_cast<CPseudoSpectrumHistoryValue*>(history))
        return &pseudo->GetHistory().GetSpectrumAt(index);
    // The static_cast holds because a count above 0 that did not come from the pseudo history can
    // only have come from this type. The pointer returned aims into the history and lasts no
    // longer than it does.
    return &(*static_cast<CHistory<CSpectrum>*>(history))[index];
}

// A spectrum parameter of a pattern: a whole spectrum (band -100) first, else any band.
CParamDesc* FindSpectrum(const CInstrumentData& data, CParamDef pattern)
{
    if (CParamDesc* found = data.FindParam(pattern, 0, CParamDesc::pskSpectrum))
        return found;
    // pattern is this function's own copy, so the caller's definition keeps its band.
    pattern.Band = 1327;
    return data.FindParam(pattern, 0, CParamDesc::pskSpectrum);
}

bool GoodLevel(double x)
{
    return std::isfinite(x) && x != kNoLevel && x != kUnderLevel && x > -327.0 && x < 327.0;
}

// Gives the definition of the single number that belongs to a band spectrum: the same parameter
// with another weighting and with the band fields set to broadband. Setup reads the values of the
// extra bars with it.
CParamDef Broadband(const CParamDef& def, std::int32_t weighting)
{
    CParamDef broadband = def;
    broadband.FreqWeighting = weighting;
    broadband.BandType = 2;
    broadband.Band = -327;
    return broadband;
}

std::string FormatTime(const CZRTime& time, bool withDate)
{
    return time.Format(withDate ? "%x %X" : "%X", 0);
}

std::string SpanText(const CZRTime& start, const CZRTime& end)
{
    // The end shows its date only from 24 hours on: 23:00 to 01:00 is 7200 s, so the end stands as
    // a time alone. The cast makes the subtraction run in 64 bits.
    const bool longSpan = std::int64_t(end.GetTime()) - start.GetTime() >= 86400;
    return FormatTime(start, true) + " - " + FormatTime(end, longSpan);
}

} // namespace

// ---- bar axis ----

std::string SpectrumBandLabel(std::int32_t band, std::int32_t type)
{
    const double f = GetBandFrequency(band, type);
    // A band without a positive frequency gets an empty label; its bar stays on the axis.
    return f > 0.0 ? FormatDecimal(f, 2) : std::string();
}

// Lays out the bands first, then an empty gap bar, the A bar and the bar of the second weighting.
// With 33 bands and both extra bars, the bands are 0 to 32, the gap 33, A 34 and the second
// weighting 35. labels and shown grow in pairs, so they keep the same length.
SpectrumBarAxis MakeBandBarAxis(std::int32_t type, std::int32_t firstBand, std::int32_t count, bool hasA,
                                bool hasCL, std::int32_t secondWeighting)
{
    SpectrumBarAxis axis;
    axis.type = type;
    axis.firstBand = firstBand;
    axis.bandCount = std::max(count, 0);
    axis.hasA = hasA;
    // The second weighting has its bar only beside an A bar, which InitialCursorBar relies on when
    // it counts back from the end.
    axis.hasCL = hasA && hasCL;
    axis.secondWeighting = secondWeighting;
    for (std::int32_t i = 0; i < axis.bandCount; ++i) {
        const std::int32_t band = firstBand + i;
        axis.labels.push_back(SpectrumBandLabel(band, type));
        // Third octave axes show one label in three, at the band numbers divisible by 3: of bands
        // 11, 12 and 13 only 12 is labelled. The other texts are still stored, and the export uses
        // them.
        axis.shown.push_back(type == BAND_TYPE_THIRD_OCTAVE && band % 3 != 0 ? 0 : 1);
    }
    if (axis.hasA) {
        // The empty label makes the gap between the bands and the broadband bars; ExportRows
        // leaves this bar out.
        axis.labels.emplace_back();
        axis.shown.push_back(1);
        axis.labels.push_back(LoadResourceString(544));
        axis.shown.push_back(1);
        if (axis.hasCL) {
            axis.labels.push_back(LoadResourceString(secondWeighting == 4 ? 546 : 548));
            axis.shown.push_back(1);
        }
    }
    return axis;
}

SpectrumBarAxis MakeFFTBarAxis(std::int32_t type)
{
    SpectrumBarAxis axis;
    axis.type = type;
    axis.firstBand = 0;
    axis.bandCount = kSpectrumFFTLines;
    axis.fft = true;
    // The lines carry no text here. ExportRows works out the frequency of a line when it needs
    // one.
    axis.labels.assign(kSpectrumFFTLines, std::string());
    axis.shown.assign(kSpectrumFFTLines, 1);
    return axis;
}

std::unique_ptr<CAxisBarText> MakeAxis(const SpectrumBarAxis& bars)
{
    auto axis = std::make_unique<CAxisBarText>(bars.labels, 3);
    axis->SetLabelFlags(bars.shown);
    return axis;
}

// Aligns a spectrum with the axis by band number and not by position. On an axis that starts at
// band 12, a spectrum that starts at band 10 has its third value in bar 0 and its first two
// dropped. Bars it does not reach keep kNoLevel. A spectrum of another type fills no band bar, but
// a and cl are still placed.
std::vector<double> PlaceSpectrumBars(const SpectrumBarAxis& axis, const CSpectrum& spectrum, double a,
                                      double cl)
{
    std::vector<double> values(static_cast<std::size_t>(axis.BarCount()), kNoLevel);
    if (spectrum.GetType() == axis.type) {
        for (std::int32_t i = 0; i < spectrum.GetSize(); ++i) {
            const std::int64_t bar = std::int64_t(spectrum.GetFirstBand()) + i - axis.firstBand;
            if (bar >= 0 && bar < axis.bandCount)
                values[static_cast<std::size_t>(bar)] = spectrum.GetAt(i);
        }
    }
    if (axis.ABar() >= 0)
        values[static_cast<std::size_t>(axis.ABar())] = a;
    if (axis.CLBar() >= 0)
        values[static_cast<std::size_t>(axis.CLBar())] = cl;
    return values;
}

std::int32_t BandOfBar(const SpectrumBarAxis& axis, std::int32_t bar)
{
    // No cursor (-1), the gap and the broadband bars all answer as broadband. Otherwise bar 3 on
    // an axis that starts at band 12 is band 15.
    if (bar == -1 || bar >= axis.bandCount)
        return kBroadbandBand;
    return axis.firstBand + bar;
}

// Starts on the A bar when there is one: second from the end if the second weighting follows it,
// else the last. Without extra bars it is the middle of the range, so 0 to 399 gives 199.
std::int32_t InitialCursorBar(const SpectrumBarAxis& axis, std::int32_t first, std::int32_t last)
{
    if (axis.hasCL)
        return axis.BarCount() - 2;
    if (axis.hasA)
        return axis.BarCount() - 1;
    return (first + last) / 2;
}

double SpectrumShowAllMinimum(double min, bool fft)
{
    // Takes 10 off and cuts to a whole ten: 37.5 becomes 27, then 20. trunc cuts towards zero, so
    // -25 becomes -35 and then -30. Only FFT spectra keep a negative minimum; for bands it is
    // raised to 0.
    const double m = std::trunc(std::trunc(min - 10.0) / 10.0) * 10.0;
    return fft ? m : std::max(m, 0.0);
}

// ---- cursor kinds ----

SpectrumCursorSettings SpectrumCursorSettings::Load()
{
    SpectrumCursorSettings s;
    s.deltaType = Profile("CURSORS", "DeltaType", 0);
    s.harmonics = Profile("CURSORS", "Harmonics", 10);
    s.harmonicAt = Profile("CURSORS", "HarmonicAt", 1);
    s.corrected = Profile("CURSORS", "CorrectedOn", 0);
    return s.Checked();
}

// Replaces each setting that is out of range by its default, so stored values of any kind end up
// usable. The number of harmonics is settled first because it limits harmonicAt: 200 harmonics
// become 10, and a harmonicAt of 50 then lies beyond 10 and becomes 1.
SpectrumCursorSettings SpectrumCursorSettings::Checked() const
{
    SpectrumCursorSettings s = *this;
    if (s.deltaType != 0 && s.deltaType != 1)
        s.deltaType = 0;
    if (s.harmonics < 1 || s.harmonics > 100)
        s.harmonics = 10;
    if (s.harmonicAt < 1 || s.harmonicAt > s.harmonics)
        s.harmonicAt = 1;
    if (s.corrected != 0 && s.corrected != 1)
        s.corrected = 0;
    return s;
}

bool SpectrumCursorSettings::Save() const
{
    CMainApp& app = GetMainApp();
    bool ok = app.WriteProfileInt("CURSORS", "DeltaType", deltaType, kMachine, kAppKey);
    // The write stands to the left of &&, so it runs even after an earlier one failed. The result
    // is true only if all four succeeded.
    ok = app.WriteProfileInt("CURSORS", "Harmonics", harmonics, kMachine, kAppKey) && ok;
    ok = app.WriteProfileInt("CURSORS", "HarmonicAt", harmonicAt, kMachine, kAppKey) && ok;
    return app.WriteProfileInt("CURSORS", "CorrectedOn", corrected, kMachine, kAppKey) && ok;
}

bool CSpectrumCursors::Available(std::int32_t kind, bool fft, bool tone)
{
    if (kind == 0)
        return true;
    if (kind >= 1 && kind <= 3)
        return fft;
    return kind == 4 && fft && tone;
}

void CSpectrumCursors::StoreCurrent(const CDisplayDoc& doc)
{
    // The clamp keeps the index inside the stored ranges whatever m_nKind holds.
    const std::size_t k = static_cast<std::size_t>(std::clamp(m_nKind, 0, 5));
    doc.GetIndexRange(0, static_cast<int>(k), m_ranges[k][0], m_ranges[k][1]);
}

bool CSpectrumCursors::Select(std::int32_t kind, const CDisplayDoc& doc, bool fft, bool tone)
{
    // Kinds 1..4 are FFT kinds; the tone kind's availability is its button's update rule.
    (void)tone;
    if (kind < 0 || kind > 4 || (kind != 0 && !fft))
        return false;
    // The range is filed under m_nKind, so it has to be stored before the kind changes. The
    // document itself takes the new kind when Place runs.
    StoreCurrent(doc);
    m_nKind = kind;
    return true;
}

void CSpectrumCursors::ApplySettings(CDisplayDoc& doc) const
{
    // The sense is reversed: deltaType 0 switches the centre and width form on, 1 switches it off.
    doc.SetDeltaCentreWidth(m_settings.deltaType == 0 ? 1 : 0);
    doc.SetHarmonicCount(0, m_settings.harmonics);
    doc.SetHarmonicCursor(m_settings.harmonicAt);
    doc.SetCorrectedFrequency(m_settings.corrected);
}

// Puts the cursors into a document. The first call starts each kind at the main cursor; later
// calls give the selected kind the range that StoreCurrent kept for it, together with its
// settings. Both ways end by setting level 0, the main cursor.
void CSpectrumCursors::Place(CDisplayDoc& doc, std::int32_t cursor)
{
    if (m_bStartup) {
        for (auto& range : m_ranges)
            range = {cursor, cursor};
        for (int level : {1, 3, 2, 4})
            doc.SetIndexRange(0, level, cursor, cursor);
        m_bStartup = 0;
    } else if (m_nKind > 0 && m_nKind <= 4) {
        const auto& range = m_ranges[static_cast<std::size_t>(m_nKind)];
        doc.SetIndexRange(0, m_nKind, range[0], range[1]);
        doc.SetCursorKind(0, m_nKind);
        ApplySettings(doc);
    }
    doc.SetIndexRange(0, 0, cursor, cursor);
}

void CSpectrumCursors::OnToneResults(CDisplayDoc& doc, bool hasTone, double value)
{
    // Without a tone result the kind in use stays. With one, a value of exactly 1.0 selects the
    // tone cursor and any other value goes back to kind 0.
    if (!hasTone)
        return;
    m_nKind = value == 1.0 ? 4 : 0;
    doc.SetCursorKind(0, m_nKind);
}

// ---- model ----

CParamDef ReferenceParamDef(std::int32_t zoomExponent)
{
    // The fourth argument follows the zoom: 5 for exponent 0, 8 for exponent 3. Callers that start
    // from a double keep it below 1e6 in size, so neither the cast nor the sum can overflow.
    return CParamDef(111, 0, 0, zoomExponent + 5, 1327);
}

CSpectrumModel::CSpectrumModel()
{
    m_cursors.m_settings = SpectrumCursorSettings::Load();
}

CSpectrumModel::~CSpectrumModel() = default;

// Fills the slots from the saved list or, without one, from the defaults, and reads the display
// options. It sets m_bFFT and the definitions that Setup works with, so it comes first. A saved
// list of which nothing is found in the data leaves the slots without measured spectra; the
// defaults do not step in.
void CSpectrumModel::LoadDataSets(const CInstrumentData& data, std::int32_t docKind)
{
    static constexpr std::uint32_t kColors[kSlots] = {0xFF0000, 0x008000, 0x0000FF, 0x000000};
    const std::string section = DocSection(docKind);
    std::array<std::uint32_t, kSlots> colors{};
    for (std::int32_t j = 0; j < kSlots; ++j)
        colors[Index(j)] = static_cast<std::uint32_t>(Profile(
            section, ("Spectrum Color" + std::to_string(j)).c_str(), static_cast<std::int32_t>(kColors[j])));

    double value = 0.0;
    {
        CNumber* number = nullptr;
        // Only the presence of the number counts here; its value is not read.
        m_bFFT = data.GetTotalNumber(CParamDef(84), number) && number ? 1 : 0;
    }
    m_strListEntry = m_bFFT ? "FFT Spectrum PDefs" : "Spectrum PDefs";
    m_strBarEntry = m_bFFT ? "FFT Bar" : "Bar";
    m_bBar = Profile("Spectrum", m_strBarEntry.c_str(), 1);
    m_bGrid = Profile("Spectrum", "Spectrum grid", 1);
    m_bContour = Profile("Spectrum", "Isophones", 0);

    std::vector<CParamDef> taken;
    if (const auto saved = LoadParamDefList(section, m_strListEntry)) {
        for (const CParamDef& def : *saved) {
            if (CParamDef::IsFFTBandType(def.BandType) && def.ParamID == 15) {
                // A saved FFT entry is matched by parameter and weighting alone, and the
                // definition found in the data replaces it. So the choice carries over to a
                // measurement whose FFT band type differs from the saved one.
                if (CParamDesc* found = FindSpectrum(data, CParamDef(15, def.FreqWeighting, 0, 0, -100)))
                    taken.push_back(found->GetDef());
            } else if (data.FindParam(def, 0, CParamDesc::pskSpectrum)) {
                taken.push_back(def);
            }
        }
    } else {
        // Parameters the data lacks are skipped and the rest move up. At most three are taken,
        // which leaves a slot free for the reference.
        for (std::int32_t id : {15, 17, 18})
            if (CParamDesc* found = FindSpectrum(data, CParamDef(id, 0, 0, 0, -100)))
                taken.push_back(found->GetDef());
    }

    m_bReferenceShown = 0;
    bool lookedForReference = false;
    // A cast of NaN or of a number too large for the integer is undefined, so such values count as
    // exponent 0.
    const std::int32_t zoom = TotalNumber(data, 85, value) && std::isfinite(value) && std::fabs(value) < 1e6
                                  ? static_cast<std::int32_t>(value)
                                  : 0;
    for (std::int32_t j = 0; j < kSlots; ++j) {
        SpectrumSlot& slot = m_slots[Index(j)];
        slot.color = colors[Index(j)];
        slot.bShown = 1;
        if (static_cast<std::size_t>(j) < taken.size()) {
            slot.def = taken[static_cast<std::size_t>(j)];
            continue;
        }
        slot.def = NoneParamDef();
        // The reference is tried once, for the first free slot, so later free slots stay empty.
        // When the saved list fills all the slots, no reference is shown.
        if (!lookedForReference) {
            lookedForReference = true;
            if (data.FindParam(CParamDef(111, 1, 1, zoom + 5, -327), 0, CParamDesc::pskSpectrum)) {
                slot.def = ReferenceParamDef(zoom);
                m_bReferenceShown = 1;
            }
        }
    }
}

// Rebuilds axis, values, title and ranges from the data. restriction limits the totals to its
// ranges, and askedFirst below 0 asks for the full axis. Returns false when no slot has a
// spectrum; the axis is then empty and m_strNoSpectrum holds the text to show. The levels are as
// stored, so an FFT view runs ApplyFFTConversion afterwards.
bool CSpectrumModel::Setup(CInstrumentData& data, const CMarkerList* restriction, std::int32_t askedFirst,
                           std::int32_t askedLast)
{
    // Results of the previous call are cleared first, so an early return cannot leave old bars
    // behind.
    m_axis = SpectrumBarAxis();
    for (auto& v : m_values)
        v.clear();
    m_active.fill(false);
    m_nSlotCount = 0;
    m_dZoomExponent = 0.0;
    // 16 is the starting value; below, 8 is added when a slot shows a total and 4 when a slot
    // shows a history.
    m_nDisplayFlags = 16;
    m_strTitle.clear();

    double value = 0.0;
    m_bVibration = TotalNumber(data, 87, value) && value == 1.0 ? 1 : 0;
    m_dZoomExponent = TotalNumber(data, 85, value) && std::isfinite(value) ? value : 0.0;
    m_dStartFrequency = TotalNumber(data, 86, value) && std::isfinite(value) ? value : 0.0;
    m_bWeightedFFT = TotalNumber(data, 91, value) && value != 0.0 ? 1 : 0;
    double lo = 0.0, hi = 0.0;
    if (TotalNumber(data, 9, lo) && TotalNumber(data, 10, hi) && std::isfinite(lo) && std::isfinite(hi))
        m_showAllRange = {lo, hi};
    else
        m_showAllRange = m_userRange;
    // Only the lower limit is rounded; the upper one stays as read.
    m_showAllRange.min = SpectrumShowAllMinimum(m_showAllRange.min, m_bFFT != 0);

    // The second weighting of the extra bars.
    std::int32_t second = 1;
    CText* text = nullptr;
    if (data.GetTotalText(CParamDef(6, 4), text) && text)
        second = 4;
    else if (data.GetTotalText(CParamDef(6, 6), text) && text)
        second = 6;

    // The ranges of the totals: the restriction, or the data's unmarked ranges.
    std::unique_ptr<CMarkerList> combined;
    // Stays null without a restriction until the first total needs it. The list is then built
    // once, held by combined and shared by the slots that follow.
    const CMarkerList* ranges = restriction;

    // What was read for one slot. spectrum is null or points to copy in the same element, so the
    // elements must not be moved or copied once filled.
    struct Found {
        const CSpectrum* spectrum = nullptr;
        CSpectrum copy;
        double a = kNoLevel;
        double cl = kNoLevel;
        bool hasA = false;
        bool hasCL = false;
    };
    std::array<Found, kSlots> found;
    bool anyA = false, anyCL = false;
    // A slot from the view records that lies beyond every history starts again at the middle.
    if (m_bSlotFromRecord && m_nTimeSlot >= 0) {
        std::int32_t longest = 0;
        for (const SpectrumSlot& slot : m_slots) {
            platform::ArchiveObject* history = nullptr;
            if (slot.def.ParamID != 1 &&
                !data.FindParam(slot.def, CParamDesc::pkTotal, CParamDesc::pskSpectrum) &&
                data.GetHistorySpectrum(slot.def, history) && history)
                longest = std::max(longest, SpectrumCount(history));
        }
        // A recorded slot of 50 with a longest history of 30 is dropped, and the loop below starts
        // at (30 - 1) / 2 = 14. Slots that show a total have no say here, and without a history
        // the recorded slot is kept.
        if (longest > 0 && m_nTimeSlot >= longest)
            m_nTimeSlot = -1;
    }
    // The check applies once after RestoreViewSettings; a slot chosen later through TakeTimeSlot
    // is not reset by it.
    m_bSlotFromRecord = false;
    for (std::int32_t j = 0; j < kSlots; ++j) {
        const CParamDef& k = m_slots[Index(j)].def;
        Found& f = found[Index(j)];
        if (k.ParamID == 1)
            continue;
        const bool band = !CParamDef::IsFFTBandType(k.BandType);
        if (data.FindParam(k, CParamDesc::pkTotal, CParamDesc::pskSpectrum)) {
            m_nDisplayFlags |= 8;
            if (!ranges) {
                std::int32_t first = 0, last = -1;
                combined = std::make_unique<CMarkerList>(0);
                if (data.GetIndexRange(first, last) && first <= last) {
                    data.GetMarkerMap().Combine(0, *combined, first, last, 0.0);
                    // Combine gathers the marked ranges from first to last, and Complement turns
                    // them into the stretches between. If the data has no samples, the list is
                    // dropped and the totals are asked for without ranges.
                    CMarkerCalculate(first, last, *combined).Complement();
                    ranges = combined.get();
                } else {
                    combined.reset();
                }
            }
            CSpectrum* spectrum = nullptr;
            if (data.GetTotalSpectrum(k, spectrum, ranges) && spectrum) {
                f.copy = *spectrum;
                f.spectrum = &f.copy;
            }
            if (band) {
                CNumber* number = nullptr;
                if (data.GetTotalNumber(Broadband(k, 2), number, ranges) && number) {
                    f.a = number->m_value;
                    f.hasA = true;
                }
                number = nullptr;
                if (data.GetTotalNumber(Broadband(k, second), number, ranges) && number) {
                    f.cl = number->m_value;
                    f.hasCL = true;
                }
            }
        } else {
            platform::ArchiveObject* history = nullptr;
            if (!data.GetHistorySpectrum(k, history) || !history)
                continue;
            const std::int32_t count = SpectrumCount(history);
            if (count < 1)
                continue;
            m_nDisplayFlags |= 4;
            m_nSlotCount = std::max(m_nSlotCount, count);
            // Chosen once: a shorter history shows no spectrum for a slot it lacks.
            if (m_nTimeSlot < 0)
                m_nTimeSlot = (count - 1) / 2;
            if (const CSpectrum* s = SpectrumAt(history, m_nTimeSlot)) {
                f.copy = *s;
                f.spectrum = &f.copy;
            }
            // The broadband numbers are read only when the spectrum exists at this slot, so the
            // extra bars never show a level without its bands.
            if (band && f.spectrum) {
                CHistory<CNumber>* numbers = nullptr;
                if (data.GetHistoryNumber(Broadband(k, 2), numbers) && numbers &&
                    m_nTimeSlot < numbers->GetSize()) {
                    f.a = numbers->GetAt(m_nTimeSlot);
                    f.hasA = true;
                }
                numbers = nullptr;
                if (data.GetHistoryNumber(Broadband(k, second), numbers) && numbers &&
                    m_nTimeSlot < numbers->GetSize()) {
                    f.cl = numbers->GetAt(m_nTimeSlot);
                    f.hasCL = true;
                }
            }
        }
        // A second weighting alone also asks for the A bar, since the axis has no second bar
        // without it. The A bar then holds kNoLevel.
        anyA = anyA || f.hasA || f.hasCL;
        anyCL = anyCL || f.hasCL;
    }

    // The first slot with a spectrum defines the bars.
    const Found* first = nullptr;
    // Later slots have to fit this axis. Their bands outside it are dropped, and a slot of another
    // type shows no bands.
    for (const Found& f : found)
        if (f.spectrum) {
            first = &f;
            break;
        }
    if (!first) {
        m_axis = SpectrumBarAxis();
        m_autoscaleRange = m_showAllRange;
        m_strNoSpectrum = LoadResourceString(349);
        return false;
    }
    m_strNoSpectrum.clear();
    const CSpectrum& s = *first->spectrum;
    if (CParamDef::IsFFTBandType(s.GetType()))
        m_axis = MakeFFTBarAxis(s.GetType());
    else
        m_axis = MakeBandBarAxis(s.GetType(), s.GetFirstBand(), s.GetSize(), anyA, anyCL, second);
    for (std::int32_t j = 0; j < kSlots; ++j) {
        const Found& f = found[Index(j)];
        if (!f.spectrum)
            continue;
        m_values[Index(j)] = PlaceSpectrumBars(m_axis, *f.spectrum, f.a, f.cl);
        m_active[Index(j)] = true;
    }

    // Ranges and window.
    m_nFullFirst = 0;
    m_nFullLast = m_axis.BarCount() - 1;
    if (askedFirst >= 0) {
        // first is limited before last, so that the clamp gets a lower limit not above its upper
        // one. On bars 0 to 35, asking for 30 to 50 gives 30 to 35, and 40 to 50 gives 35 to 35.
        m_nFullFirst = std::min(askedFirst, m_nFullLast);
        m_nFullLast = std::clamp(askedLast, m_nFullFirst, m_nFullLast);
    }
    // X mode 0 or a missing limit shows the full range. Otherwise the old window is kept and
    // fitted into the new range, first before last for the same reason as above.
    if (m_nXMode == 0 || m_nVisFirst < 0 || m_nVisLast < 0) {
        m_nVisFirst = m_nFullFirst;
        m_nVisLast = m_nFullLast;
    }
    m_nVisFirst = std::clamp(m_nVisFirst, m_nFullFirst, m_nFullLast);
    m_nVisLast = std::clamp(m_nVisLast, m_nVisFirst, m_nFullLast);
    // A cursor outside the range goes back to -1, no cursor; one that is already negative is left
    // alone.
    if (m_nCursor > m_nFullLast || (m_nCursor >= 0 && m_nCursor < m_nFullFirst))
        m_nCursor = -1;

    // The time-slot text.
    if (restriction && restriction->GetCount() == 1) {
        const CRange& range = *restriction->begin();
        CZRTime start, end;
        data.GetTimeAtIndex(range.start, start, false);
        data.GetTimeAtIndex(range.end, end, true);
        m_strTitle = "  " + SpanText(start, end) + "  " + restriction->GetSettings().GetName();
    } else if (m_nDisplayFlags & 8) {
        CDateTime* t2 = nullptr;
        CDateTime* t3 = nullptr;
        CNumber* elapsed = nullptr;
        if (data.GetTotalDateTime(CParamDef(2), t2) && t2) {
            if (data.GetTotalDateTime(CParamDef(3), t3) && t3)
                m_strTitle = SpanText(t2->GetTime(), t3->GetTime());
            else if (data.GetTotalNumber(CParamDef(28), elapsed) && elapsed &&
                     std::isfinite(elapsed->m_value))
                m_strTitle = SpanText(t2->GetTime(), t2->GetTime() + CZRTimeSpan(elapsed->m_value));
        }
    } else if (m_nTimeSlot >= 0) {
        CZRTime start, end;
        if (data.GetTimeAtIndex(m_nTimeSlot, start, false) && data.GetTimeAtIndex(m_nTimeSlot, end, true))
            m_strTitle = SpanText(start, end);
    }
    // Comes last because it reads both the placed values and the full range.
    UpdateAutoscale();
    return true;
}

void CSpectrumModel::UpdateAutoscale()
{
    // The value range of the graph over the bars of every set: no value and not defined are skipped,
    // over range counts; 2 .. 8 when no level is found. Then whole even dB values.
    double lo = 2.0, hi = 8.0;
    bool any = false;
    for (std::int32_t j = 0; j < kSlots; ++j) {
        const std::vector<double>& values = m_values[Index(j)];
        // Limited by the size of each set, so an inactive slot with its empty vector is passed
        // over.
        const std::int32_t last = std::min(m_nFullLast, static_cast<std::int32_t>(values.size()) - 1);
        for (std::int32_t bar = std::max(m_nFullFirst, 0); bar <= last; ++bar) {
            const double x = values[static_cast<std::size_t>(bar)];
            if (!std::isfinite(x) || x == kNoLevel || x == kUnderLevel || x == DB_INVALID_MINIMUM)
                continue;
            lo = any ? std::min(lo, x) : x;
            hi = any ? std::max(hi, x) : x;
            any = true;
        }
    }
    // Levels from 43.7 to 87.2 give 40 to 88: 41.7 is cut to 41 and then to the even 40, and 89.2
    // to 89 and then 88. With no level found, 2 and 8 give 0 to 10.
    m_autoscaleRange = {2.0 * std::trunc(std::trunc(lo - 2.0) / 2.0),
                        2.0 * std::trunc(std::trunc(hi + 2.0) / 2.0)};
}

// Converts the stored FFT levels to the chosen scaling and unit by adding offsets in hundredths of
// a dB. It changes m_values in place, so it has to run once after each Setup; a second run would
// add the offsets again. The caller's units keep the scaling set here and can serve WriteExport.
void CSpectrumModel::ApplyFFTConversion(const CInstrumentData& data, const FFTDisplayChoices& choices,
                                        CFFTUnits& units)
{
    double value = 0.0;
    const std::int32_t scaling = std::clamp(choices.scaling, 0, 5);
    const std::int32_t transducer =
        TotalNumber(data, 87, value) && std::isfinite(value) && std::fabs(value) < 100
            ? static_cast<std::int32_t>(value)
            : 0;
    const bool vibration = transducer == 1;
    const std::int32_t zoomExponent =
        std::isfinite(m_dZoomExponent) ? std::clamp(static_cast<std::int32_t>(m_dZoomExponent), 0, 14) : 0;
    const std::int32_t zoom = 1 << zoomExponent;
    const std::int32_t averages =
        TotalNumber(data, 92, value) && std::isfinite(value) && std::fabs(value) < 1e9
            ? static_cast<std::int32_t>(value)
            : 1;
    const std::int32_t lengthFromZoom = TotalNumber(data, 89, value) && value != 0.0 ? 1 : 0;
    const double storedLengthMs = TotalNumber(data, 90, value) && std::isfinite(value) ? value : 0.0;
    const std::int32_t baseKind = TotalNumber(data, 93, value) && value == 1.0 ? 1 : 0;

    // The choice of quantity and unit system counts for vibration data only. Other data gets
    // quantity 2, which leads to no conversion below.
    const std::int32_t quantity = vibration ? choices.showDataAs : 2;
    const std::int32_t unitSystem = vibration ? choices.unitSystem : 0;
    units.SetScaling(scaling, unitSystem, transducer, quantity, choices.dBEng);
    // The ratio depends on the scaling, so it is read after SetScaling.
    const double ratio = units.GetScaleRatio();

    double recordLength = 0.0;
    std::int32_t levelCode = 0;
    // Only this scaling uses the record length. It enters either through the factor, computed from
    // zoom and averages, or as a level code of the stored length with the factor's length set to
    // 1, so it is counted once. A stored 250 ms becomes the ratio 0.25.
    if (scaling == FFT_SCALING_ESD) {
        if (lengthFromZoom) {
            recordLength = FFTRecordLength(baseKind, zoom, averages);
        } else {
            recordLength = 1.0;
            levelCode = RatioToLevelCode(storedLengthMs * 0.001);
        }
    }
    CFFTScaleFactor factor;
    factor.Compute(ratio, scaling, true, zoom, baseKind, recordLength);
    const int conversion = quantity == 0   ? FFT_CONVERSION_TO_DISPLACEMENT
                           : quantity == 1 ? FFT_CONVERSION_TO_VELOCITY
                                           : FFT_CONVERSION_NONE;
    CFFTLineCorrection lines;
    lines.Build(0, m_dStartFrequency, static_cast<std::int16_t>(zoom), conversion, 0);
    const auto& corrections = lines.GetCorrections();
    for (std::int32_t j = 0; j < kSlots; ++j) {
        std::vector<double>& v = m_values[Index(j)];
        if (!m_active[Index(j)])
            continue;
        // The user's offset moves only the reference spectrum. 3.5 dB becomes 350, and the limits
        // apply before the cast, so a huge entry cannot overflow it.
        const std::int32_t reference =
            m_slots[Index(j)].def.ParamID == 111 && std::isfinite(choices.referenceOffset)
                ? static_cast<std::int32_t>(std::clamp(choices.referenceOffset * 100.0, -32700.0, 32700.0))
                : 0;
        const std::size_t n = std::min<std::size_t>(v.size(), kSpectrumFFTLines);
        for (std::size_t i = 0; i < n; ++i) {
            // Lines beyond the correction table get no correction of their own, only the common
            // offset.
            const std::int32_t line = i < corrections.size() ? corrections[i] : 0;
            v[i] = ClampLevelOffset(v[i], line + factor.GetCode() + levelCode);
            if (reference)
                v[i] = ClampLevelOffset(v[i], reference);
        }
    }
    // Back in dB, for the user and show-all ranges. Line corrections and the reference offset are
    // left out because they are not the same for all bars.
    m_dLevelOffset = (factor.GetCode() + levelCode) * 0.01;
    // The range found by Setup belongs to the unconverted levels, so it is found again.
    UpdateAutoscale();
}

std::unique_ptr<CDataSet> CSpectrumModel::MakeDataSet(std::int32_t slot) const
{
    if (!m_active[Index(slot)] || !HasData())
        return nullptr;
    // One point axis shared by every spectrum data set (the set holds one element).
    static const CAxisLogarithmic kSetAxis(1, 1e-16, 5.0, 0);
    const SpectrumSlot& s = m_slots[Index(slot)];
    const std::unique_ptr<CAxisBarText> axis = MakeAxis(m_axis);
    auto set = std::make_unique<CDataSet>(kSetAxis);
    set->SetAt(0, std::make_unique<CZRDataVector>(*axis, m_values[Index(slot)].data()));
    set->SetStringAttribute("KEY_Domain", "What is this");
    set->SetStringAttribute("KEY_Title", s.def.GetName());
    CParamDef plain = s.def;
    // The second title is the same name made with weighting 1. The change is made on a copy, so
    // the slot's definition stays as it is.
    plain.FreqWeighting = 1;
    set->SetStringAttribute("KEY_Title1", plain.GetName());
    set->m_bShown = s.bShown;
    set->m_color = s.color;
    set->m_bStep = 1;
    set->m_bBar = m_bBar;
    return set;
}

CSpectrumModel::Range CSpectrumModel::GetYRange() const
{
    if (!HasData())
        return {20.0, 130.0};
    // The autoscale range was found on the converted levels; the other two get the level offset.
    if (m_nYMode == yAutoscale)
        return m_autoscaleRange;
    const Range& range = GetModeRange();
    // A user range of 20 to 100 with an offset of 12.5 dB is drawn as 32.5 to 112.5; the stored
    // range itself is not changed.
    return {range.min + m_dLevelOffset, range.max + m_dLevelOffset};
}

const CSpectrumModel::Range& CSpectrumModel::GetModeRange() const
{
    return m_nYMode == yAutoscale ? m_autoscaleRange : m_nYMode == yUser ? m_userRange : m_showAllRange;
}

// True when the slot changed; the values are still those of the old slot until Setup runs again.
// Nothing changes before a first slot exists. No upper limit is checked here: Setup shows no
// spectrum for a history that is too short.
bool CSpectrumModel::TakeTimeSlot(std::int32_t slot)
{
    if (m_nTimeSlot < 0 || slot == m_nTimeSlot || slot < 0)
        return false;
    m_nTimeSlot = slot;
    return true;
}

// Handles a change of the reference spectrum: 0 adds it in the first free slot, 1 only asks for a
// rebuild, 2 removes it. True tells the caller to build the data sets anew; with 0 and no free
// slot it is false.
bool CSpectrumModel::OnReferenceHint(std::int32_t v)
{
    bool rebind = false;
    if (v == 0) {
        for (SpectrumSlot& slot : m_slots)
            if (slot.def == NoneParamDef()) {
                slot.def =
                    ReferenceParamDef(std::isfinite(m_dZoomExponent) && std::fabs(m_dZoomExponent) < 1e6
                                          ? static_cast<std::int32_t>(m_dZoomExponent)
                                          : 0);
                slot.bShown = 1;
                m_bReferenceShown = 1;
                rebind = true;
                break;
            }
    } else if (v == 1) {
        rebind = true;
    } else if (v == 2) {
        std::vector<SpectrumSlot> kept;
        for (const SpectrumSlot& slot : m_slots)
            if (slot.def.ParamID != 111)
                kept.push_back(slot);
        // The remaining spectra close up, but each colour stays with its position. Parameters 15,
        // 111, 17 and an empty slot become 15, 17 and two empty ones, and 17 takes the colour that
        // 111 had.
        for (std::size_t j = 0; j < m_slots.size(); ++j) {
            const std::uint32_t color = m_slots[j].color;
            if (j < kept.size()) {
                m_slots[j].def = kept[j].def;
                m_slots[j].bShown = kept[j].bShown;
            } else {
                m_slots[j].def = NoneParamDef();
                m_slots[j].bShown = 1;
            }
            m_slots[j].color = color;
        }
        m_bReferenceShown = 0;
        rebind = true;
    }
    return rebind;
}

// ---- export ----

std::vector<CSpectrumModel::ExportRow> CSpectrumModel::ExportRows(std::int32_t first, std::int32_t last) const
{
    std::vector<ExportRow> rows;
    if (!HasData())
        return rows;
    // A range that reaches past the axis is cut to it; one that lies wholly outside gives no rows.
    first = std::max(first, 0);
    last = std::min(last, m_axis.BarCount() - 1);
    const double span = FFTSpanFromZoom(
        std::isfinite(m_dZoomExponent) ? std::clamp(static_cast<int>(m_dZoomExponent), 0, 14) : 0);
    for (std::int32_t bar = first; bar <= last; ++bar) {
        if (bar == m_axis.GapBar())
            continue;
        ExportRow row;
        if (m_axis.fft) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f", FFTLineToFrequency(bar, span, m_dStartFrequency));
            row.label = text;
        } else {
            row.label = m_axis.labels[static_cast<std::size_t>(bar)];
        }
        // One value for each active slot, in slot order. WriteExport writes its column headers by
        // the same rule, so the two loops must stay alike.
        for (std::int32_t j = 0; j < kSlots; ++j)
            if (m_active[Index(j)])
                row.values.push_back(m_values[Index(j)][static_cast<std::size_t>(bar)]);
        rows.push_back(std::move(row));
    }
    return rows;
}

void CSpectrumModel::WriteExport(CExportTo& writer, const CMeasurementInfo* info, std::int32_t first,
                                 std::int32_t last, const std::string& scalingName,
                                 const std::string& unitText, bool engineering, const CFFTUnits* units) const
{
    std::vector<std::string> lines;
    if (info) {
        std::vector<std::int32_t> layout;
        info->GetInfoRows(lines, layout);
    }
    const int extra = m_axis.fft ? 2 : 1;
    // The count has to match the rows written below: the information lines from the third on, the
    // scaling row for FFT, and the title row. Seven information lines with FFT give 5 + 2 = 7. The
    // size test prevents the unsigned subtraction from wrapping when there are fewer than two.
    writer.SetHeaderRows(static_cast<int>(lines.size() > 2 ? lines.size() - 2 : 0) + extra);
    for (std::size_t k = 2; k < lines.size(); ++k) {
        writer.WriteText(lines[k]);
        writer.EndRow();
    }
    if (m_axis.fft) {
        writer.WriteText(LoadResourceString(3079));
        writer.WriteText(scalingName);
        writer.EndRow();
    }
    writer.WriteText(LoadResourceString(3080));
    writer.WriteText(m_strTitle);
    writer.EndRow();

    writer.WriteHeader(LoadResourceString(527) + " [Hz]");
    for (std::int32_t j = 0; j < kSlots; ++j) {
        if (!m_active[Index(j)])
            continue;
        const std::string title = m_slots[Index(j)].def.GetName();
        writer.WriteHeader(engineering ? title + " [" + unitText + "]" : title + " [dB " + unitText + "]");
    }
    // The header row goes out with the first data row.
    for (const ExportRow& row : ExportRows(first, last)) {
        writer.WriteText(row.label);
        for (double v : row.values) {
            if (engineering && units && GoodLevel(v)) {
                std::string text;
                // The units take hundredths of a dB as a whole number, and adding 0.5 rounds:
                // 65.43 becomes 6543. Marker values fail GoodLevel and go out through WriteLevel
                // instead.
                FormatNumberF(units->LongLevelToValue(static_cast<std::int32_t>(v * 100.0 + 0.5)), 5, 2,
                              text);
                writer.WriteText(text);
            } else if (std::isnan(v)) {
                writer.WriteText("---");
            } else {
                writer.WriteLevel(CdBValue(v), 1);
            }
        }
        // Stops at the first row the writer does not accept.
        if (!writer.EndRow())
            break;
    }
}

// ---- view records ----

void CSpectrumModel::RestoreViewSettings(CInstrumentDoc& doc, const std::string& name)
{
    // A profile model serves only as the carrier of the records. Its second cursor holds the time
    // slot and its zoom limits hold the visible bars; SaveViewSettings uses the same mapping, so
    // the two must change together.
    CProfileModel records;
    records.RestoreViewSettings(doc, name);
    m_nCursor = records.m_nCursor;
    m_nTimeSlot = records.m_nCursor2;
    // The slot may come from a longer history, so the next Setup checks it against this data. The
    // cursor and the window are fitted there as well.
    m_bSlotFromRecord = true;
    m_nXMode = records.m_nXMode;
    m_nVisFirst = records.m_nZoomFirst;
    m_nVisLast = records.m_nZoomLast;
    m_nYMode = records.m_nYMode;
    // GetYRange gives the range of the mode in force, so it is the user's range only in user mode.
    // In the other modes m_userRange keeps its value.
    if (m_nYMode == yUser) {
        const CProfileModel::Range r = records.GetYRange();
        m_userRange = {r.min, r.max};
    }
}

bool CSpectrumModel::SaveViewSettings(CInstrumentDoc& doc, const std::string& name) const
{
    CProfileModel records;
    records.m_nCursor = m_nCursor;
    records.m_nCursor2 = m_nTimeSlot;
    records.m_nXMode = m_nXMode;
    records.m_nZoomFirst = m_nVisFirst;
    records.m_nZoomLast = m_nVisLast;
    records.m_nYMode = m_nYMode;
    records.m_userRange = {m_userRange.min, m_userRange.max};
    records.m_autoscaleRange = {m_autoscaleRange.min, m_autoscaleRange.max};
    // The show-all range travels in the instrument range of the records. All three ranges are
    // saved whatever the mode, and without the level offset that GetYRange adds.
    records.m_instrumentRange = {m_showAllRange.min, m_showAllRange.max};
    return records.SaveViewSettings(doc, name);
}
