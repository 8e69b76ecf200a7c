/*
 * Turns a stored level distribution into what a statistics graph shows: class percentages,
 * exceedance percentages, the Ln levels, titles, level ranges and the visible class window.
 * ChooseSource decides between totals and one time slot of a history, and between broadband and
 * the selected spectrum band. RestoreViewSettings relies on that choice and so belongs after it.
 * Setup then looks up the distribution, keeps its own copy and fills the members that MakeDataSet,
 * the range getters and the export read. The Take methods and SetRestriction only change the
 * selection, so a new Setup has to follow them. -1 stands for "not chosen" in the band, slot,
 * cursor and window members, and Setup replaces it for the slot, cursor and window.
 */
#include "views/statistics_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/excel.h"
#include "app/export_to.h"
#include "app/tab_file.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "project/collection_export.h"
#include "project/measurement_info.h"
#include "app/main_app.h"
#include "app/utilities.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_calculate.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/marker_settings.h"
#include "project/message_text.h"
#include "project/param_desc.h"
#include "values/axis.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "values/number.h"
#include "values/statistic.h"
#include "values/zr_data_vector.h"
#include "values/zr_time.h"
#include "values/zr_time_span.h"
#include "graph/data_set.h"
#include "views/profile_model.h"
#include "project/view_settings.h"

namespace {

constexpr bool kMachine = false;
constexpr bool kAppKey = true;
constexpr double kNoLevel = -327.0;

// Every integer setting read in this code goes through here, so the same two key flags apply to
// all of them.
std::int32_t Profile(const std::string& section, const char* entry, std::int32_t def)
{
    return GetMainApp().GetProfileInt(section, entry, def, kMachine, kAppKey);
}

// Leaves value untouched when it returns false and lets NaN or infinity through, so callers test
// the result with isfinite as well.
bool TotalNumber(const CInstrumentData& data, std::int32_t id, double& value)
{
    CNumber* number = nullptr;
    if (!data.GetTotalNumber(CParamDef(id), number) || !number)
        return false;
    value = number->m_value;
    return true;
}

// Level distributions are stored without a percentile (-327.0), as every converter writes them, or
// with the percentile -1.0 (all percentiles); whole spectra with the band -327 or -100 (all bands).
// Each pattern below is looked for in both forms, the converters' first.
constexpr double kDistributionForms[] = {-327.0, -1.0};

// The stored distribution of a band type and band (1327: any band but -100) as `kind`, or null.
CParamDesc* FindDistribution(const CInstrumentData& data, std::int32_t bandType, std::int32_t band,
                             std::int32_t kind, CParamDef* pattern = nullptr)
{
    for (const double percentile : kDistributionForms) {
        const CParamDef def(0, 0, 0, bandType, band, percentile);
        if (CParamDesc* found = data.FindParam(def, kind, CParamDesc::pskStatistic)) {
            // The pattern is written only on a hit. Setup depends on this: it passes an identity
            // that already holds a fallback, and a failed search must leave that in place.
            if (pattern)
                *pattern = def;
            return found;
        }
    }
    return nullptr;
}

// Any spectrum of any parameter as `kind`: any band (1327 finds -327, -100 the whole-spectrum band),
// any percentile (327.0) or the Ln spectrum (-1.0).
bool HasSpectrum(const CInstrumentData& data, std::int32_t kind)
{
    for (const std::int32_t band : {1327, -100})
        for (const double percentile : {327.0, -1.0})
            if (data.FindParam(CParamDef(0, 0, 0, 0, band, percentile), kind, CParamDesc::pskSpectrum))
                return true;
    return false;
}

// Guards ranges read from records: an unknown mode, NaN, infinity, a reversed range and an empty
// one (min equal to max) are all refused.
bool GoodRange(std::int32_t mode, double min, double max)
{
    return mode >= 0 && mode <= 2 && std::isfinite(min) && std::isfinite(max) && min < max;
}

} // namespace

// The period is in seconds: 0.125 gives "name, 125ms", 90 gives "name, 90s", and anything above
// 3600 is written as a time span. Fractions are cut off, so 1.5 reads "1s".
std::string StatisticsSourceText(const std::string& name, double period)
{
    char buffer[64];
    // Written as a negated comparison so that NaN, like zero and negative periods, gives the bare
    // name.
    if (!(period > 0.0))
        return name;
    if (period < 1.0) {
        std::snprintf(buffer, sizeof buffer, "%i", static_cast<int>(period * 1000.0));
        return name + ", " + buffer + "ms";
    }
    if (period > 3600.0)
        return name + ", " + CZRTimeSpan(period).Format("", 0);
    std::snprintf(buffer, sizeof buffer, "%i", static_cast<int>(std::min(period, 3600.0)));
    return name + ", " + buffer + "s";
}

std::string StatisticsTitle(const std::string& source, double classWidth)
{
    return FormatMessageText(LoadResourceString(335), source, CdBValue(classWidth).Format(true));
}

std::string StatisticsTimeRange(const CZRTime& start, const CZRTime& end)
{
    // From 24 hours on the end carries its date too. A shorter range shows only the time at its
    // end, even across midnight: 22:00 to 06:00 is 8 hours, so the date appears once, at the
    // start.
    const bool day = (end - start).GetTotalMilliseconds() >= 86400LL * 1000;
    return start.Format("%x %X", 0) + " - " + end.Format(day ? "%x %X" : "%X", 0);
}

CStatisticsModel::CStatisticsModel() = default;
CStatisticsModel::~CStatisticsModel() = default;

void CStatisticsModel::LoadSettings()
{
    // The buffer has the size GetLnSettings works with, and only the first kLnCount entries are
    // kept, so kLnCount must not exceed LN_VALUE_COUNT.
    double ln[LN_VALUE_COUNT];
    GetLnSettings(ln);
    std::copy(ln, ln + kLnCount, m_lnPercent.begin());
    m_colors[0] = GetStandardColor(Profile("Stat", "Color0", 12));
    m_colors[1] = GetStandardColor(Profile("Stat", "Color1", 2));
    m_shown = {1, 1};
    m_bGrid = Profile("Graphs", "Statistics grid", 1);
}

// Totals win over histories, and any stored spectrum makes the view follow the selected band.
// Without spectra the broadband distribution is used.
void CStatisticsModel::ChooseSource(CInstrumentData& data)
{
    if (HasSpectrum(data, CParamDesc::pkTotal)) {
        m_bFollow = 1;
        m_bHistory = 0;
    } else if (HasSpectrum(data, CParamDesc::pkHistory)) {
        m_bFollow = 1;
        m_bHistory = 1;
    } else {
        m_bFollow = 0;
        // With no total distribution either, the history is taken without a check; if that is
        // missing too, Setup ends in its no-data state.
        m_bHistory = FindDistribution(data, 0, 1327, CParamDesc::pkTotal) ? 0 : 1;
    }
    std::int32_t first = 0, last = -1;
    // Only an unchosen slot is set, to the middle: an index range of 0..100 gives slot 50.
    if (m_bHistory && m_nTimeSlot < 0 && data.GetIndexRange(first, last) && last >= first)
        m_nTimeSlot = (last - first) / 2;
    // 100 is the broadband selection, for which Setup keeps the broadband distribution.
    if (m_bFollow && m_nBand == -1)
        m_nBand = 100;
}

// Returns a reference so that RestoreViewSettings can write a stored range into the member of its
// mode. Any mode other than show-all and autoscale means the user range.
CStatisticsModel::Range& CStatisticsModel::LevelRangeOfMode(std::int32_t mode)
{
    return mode == levelShowAll ? m_showAllRange : mode == levelAutoscale ? m_autoscaleRange : m_userRange;
}

CStatisticsModel::Range CStatisticsModel::GetXRange() const
{
    return m_nLevelMode == levelShowAll     ? m_showAllRange
           : m_nLevelMode == levelAutoscale ? m_autoscaleRange
                                            : m_userRange;
}

CStatisticsModel::Range CStatisticsModel::GetYRange() const
{
    return m_nPercentMode == percentUser ? m_userPercent : m_standardPercent;
}

// The result points either to the model's restriction or into owned, so the caller must keep owned
// alive while using it. Null means that the whole data counts.
const CMarkerList* CStatisticsModel::MarkedRanges(CInstrumentData& data,
                                                  std::unique_ptr<CMarkerList>& owned) const
{
    if (m_pRestriction)
        return m_pRestriction.get();
    std::int32_t first = 0, last = -1;
    if (!data.GetIndexRange(first, last) || last < first)
        return nullptr;
    // Every sample but the excluded ones; without exclusions the whole data (no list).
    CMarkerList excluded;
    data.GetMarkerMap().Combine(mfExclude, excluded, first, last, 0.0);
    if (excluded.IsEmpty())
        return nullptr;
    owned = std::make_unique<CMarkerList>();
    CMarkerCalculate calc(first, last, *owned);
    calc.Add(excluded);
    // For example, data 0..99 with 20..29 excluded leaves 0..19 and 30..99.
    calc.Complement();
    return owned.get();
}

std::string CStatisticsModel::BuildTimeText(CInstrumentData& data) const
{
    CZRTime start, end;
    if (m_pRestriction) {
        const std::string name = m_pRestriction->GetSettings().GetName();
        // A restriction of several ranges has no single start and end, so only its name is given.
        if (m_pRestriction->GetCount() != 1)
            return "  " + name;
        const CRange& range = *m_pRestriction->begin();
        if (!data.GetTimeAtIndex(range.start, start, false) || !data.GetTimeAtIndex(range.end, end, true))
            return m_strTitle + "  " + name;
        return m_strTitle + "  " + StatisticsTimeRange(start, end) + "  " + name;
    }
    if (m_bHistory) {
        // The one slot supplies both ends of the time range; the calls differ only in their last
        // argument.
        if (!data.GetTimeAtIndex(m_nTimeSlot, start, false) || !data.GetTimeAtIndex(m_nTimeSlot, end, true))
            return m_strTitle;
    } else {
        CDateTime* first = nullptr;
        // For totals the start is parameter 2. The end is parameter 3 or, when that is absent, the
        // start plus the elapsed seconds of parameter 28. Without a start or any end, the title
        // stands alone.
        if (!data.GetTotalDateTime(CParamDef(2), first) || !first)
            return m_strTitle;
        start = first->GetTime();
        CDateTime* last = nullptr;
        double elapsed = 0.0;
        if (data.GetTotalDateTime(CParamDef(3), last) && last)
            end = last->GetTime();
        else if (TotalNumber(data, 28, elapsed) && std::isfinite(elapsed))
            end = start + CZRTimeSpan(elapsed);
        else
            return m_strTitle;
    }
    return m_strTitle + "  " + StatisticsTimeRange(start, end);
}

// Leaves a drawable empty state: one class of width 1 at the lower limit, so that Setup can still
// build an axis and a window. The level range comes from totals 9 and 10, with 0 and 1 in place of
// missing or non-finite values.
void CStatisticsModel::NoData(CInstrumentData& data)
{
    m_bNoData = true;
    m_pStat.reset();
    double lo = 0.0, hi = 1.0;
    if (!TotalNumber(data, 9, lo) || !std::isfinite(lo))
        lo = 0.0;
    if (!TotalNumber(data, 10, hi) || !std::isfinite(hi))
        hi = 1.0;
    m_showAllRange = {lo, hi};
    // Show-all is forced so that GetXRange returns the range just set and not an older user or
    // autoscale range.
    m_nLevelMode = levelShowAll;
    m_strTitle = LoadResourceString(346);
    m_strTimeText.clear();
    m_nClassCount = 1;
    m_dClassWidth = 1.0;
    m_dLowerLimit = lo;
    m_lnLevels.fill(kNoLevel);
}

bool CStatisticsModel::Setup(CInstrumentData& data, std::int32_t docKind)
{
    // These document kinds need a restriction. This is the only way to get false, and the model is
    // left as it was; a missing distribution still returns true, with m_bNoData set.
    if ((docKind == 16 || docKind == 17 || docKind == 20 || docKind == 21) && !m_pRestriction)
        return false;
    ++m_nBinds;
    // Cleared first because a distribution may offer class percentages, exceedance percentages,
    // both or neither, and each part below is set only when it is found.
    m_bHasClass = m_bHasExceed = false;
    m_classPercent.clear();
    m_exceedPercent.clear();

    // The identity: broadband, or the spectrum band's distribution when it is stored.
    const std::int32_t kind = m_bHistory ? CParamDesc::pkHistory : CParamDesc::pkTotal;
    m_identity = CParamDef(0, 0, 0, 2, 1327, kDistributionForms[0]);
    FindDistribution(data, 2, 1327, kind, &m_identity);
    // A later hit overwrites the identity and a miss leaves it, so a band without its own
    // distribution falls back to broadband.
    if (m_bFollow && m_nBand != -1 && m_nBand != 100)
        FindDistribution(data, 0, m_nBand, kind, &m_identity);

    const CStatistic* stat = nullptr;
    if (m_bHistory) {
        CHistory<CStatistic>* history = nullptr;
        if (data.GetHistoryStatistic(m_identity, history) && history && history->GetSize() >= 1) {
            // A slot from the document's records that lies beyond the data counts as not chosen.
            if (m_nTimeSlot < 0 || (m_bSlotFromRecord && m_nTimeSlot >= history->GetSize()))
                m_nTimeSlot = (history->GetSize() - 1) / 2;
            // A slot beyond the end that did not come from the records is kept as it is and yields
            // no data, rather than being moved to another time.
            if (m_nTimeSlot < history->GetSize())
                stat = &history->GetAt(m_nTimeSlot);
        }
    } else if (data.FindParam(m_identity, CParamDesc::pkTotal, CParamDesc::pskStatistic)) {
        // Holds the list that ranges may point into, so it has to live until GetTotalStatistic has
        // returned.
        std::unique_ptr<CMarkerList> owned;
        const CMarkerList* ranges = MarkedRanges(data, owned);
        CStatistic* total = nullptr;
        if (data.GetTotalStatistic(m_identity, total, ranges) && total)
            stat = total;
    }
    // Works once: only the first Setup after restoring the records may replace a slot that is too
    // large. Slots taken later through TakeTimeSlot are kept.
    m_bSlotFromRecord = false;
    // stat points into the data's own objects; the model copies it, so later reads do not depend
    // on them.
    m_pStat = stat ? std::make_unique<CStatistic>(*stat) : nullptr;

    // A distribution without classes, or one whose limits give no sensible class table, is no data.
    const std::int32_t count = m_pStat ? m_pStat->GetClassCount() : 0;
    const bool usable = m_pStat && count >= 1 && count <= CStatistic::kMaxClassIndex &&
                        std::isfinite(m_pStat->m_lowerLimit) && std::isfinite(m_pStat->m_upperLimit);
    // Both ranges start as the user range and keep it when the distribution has no class
    // percentages. NoData replaces the show-all range.
    m_showAllRange = m_userRange;
    m_autoscaleRange = m_userRange;
    if (!usable) {
        NoData(data);
    } else {
        m_bNoData = false;
        const CStatistic& s = *m_pStat;
        for (std::int32_t i = 0; i < kLnCount; ++i)
            m_lnLevels[static_cast<std::size_t>(i)] =
                s.GetLevelAtPercent(m_lnPercent[static_cast<std::size_t>(i)]);
        m_nClassCount = count;
        // The distribution holds its class width in tenths: 5 becomes 0.5 dB.
        m_dClassWidth = s.m_classWidth * 0.1;
        m_dLowerLimit = s.m_lowerLimit;

        std::string name = "???";
        if (CParamDesc* param = data.FindParam(m_identity, CParamDesc::pkAny, CParamDesc::pskStatistic))
            param->GetDef().BuildName(name);
        m_strTitle = StatisticsTitle(StatisticsSourceText(name, s.m_loggingInterval), m_dClassWidth);
        // Must follow the title, because BuildTimeText puts m_strTitle in front of the times.
        m_strTimeText = BuildTimeText(data);

        if (const std::vector<double>* p = s.GetClassPercentages()) {
            m_bHasClass = true;
            m_classPercent = *p;
            // From the lower edge of the first class to the upper edge of the last: limit 20, 220
            // classes of 0.5 give 20..130.
            m_showAllRange = {m_dLowerLimit, m_dLowerLimit + count * m_dClassWidth};
            const auto nonZero = [](double v) { return v != 0.0; };
            const auto first = std::find_if(m_classPercent.begin(), m_classPercent.end(), nonZero);
            // With no filled class, or with only the last one filled, autoscale stays at the user
            // range.
            if (first != m_classPercent.end() && first - m_classPercent.begin() < count - 1) {
                const auto last = std::find_if(m_classPercent.rbegin(), m_classPercent.rend(), nonZero);
                const std::int32_t i0 = static_cast<std::int32_t>(first - m_classPercent.begin());
                // The distance from a reverse iterator to rend is its forward index plus one. With
                // 220 classes and the last filled one at 99, the distance is 100 and i1 is 99.
                const std::int32_t i1 = static_cast<std::int32_t>(m_classPercent.rend() - last) - 1;
                // The upper edge of class i1 is included, hence the +1. With limit 20, width 0.5
                // and classes 40..99 filled, the range is 40..70.
                m_autoscaleRange = {m_dLowerLimit + i0 * m_dClassWidth,
                                    m_dLowerLimit + (i1 + 1) * m_dClassWidth};
            }
        }
        if (const std::vector<double>* e = s.GetExceedancePercentages()) {
            m_bHasExceed = true;
            m_exceedPercent = *e;
        }
    }
    // Axis values are class centres: limit 20 and width 0.5 give 20.25, 20.75 and so on.
    // WriteExportRows takes the half width off again.
    m_pClassAxis =
        std::make_unique<CAxisLinear>(m_nClassCount, m_dLowerLimit + m_dClassWidth / 2.0, m_dClassWidth, 3);

    // The class window: the full range, the visible classes inside it, the cursor on a class.
    m_nFullFirst = 0;
    m_nFullLast = m_nClassCount - 1;
    // A window starting on or after the last class is treated like an unset one and starts at
    // class 0 again.
    if (m_nFirstVisible < 0 || m_nFirstVisible >= m_nFullLast)
        m_nFirstVisible = m_nFullFirst;
    if (m_nLastVisible < 0)
        m_nLastVisible = m_nFullLast;
    // The first class is clamped before the last, since it is the lower bound for the last. With
    // 220 classes, a window of 50..300 becomes 50..219.
    m_nFirstVisible = std::clamp(m_nFirstVisible, m_nFullFirst, m_nFullLast);
    m_nLastVisible = std::clamp(m_nLastVisible, m_nFirstVisible, m_nFullLast);
    // Without data the cursor is left alone, so its place survives until a distribution is
    // available again. An invalid one goes to the middle: classes 0..219 give 109.
    if (!m_bNoData && (m_nCursor < 0 || m_nCursor > m_nFullLast))
        m_nCursor = (m_nFullFirst + m_nFullLast) / 2;
    return true;
}

// Position of a series among those present: 0 is the class percentages, 1 the exceedance.
// Exceedance moves up to entry 0 when it is the only one; a missing series gives -1.
std::int32_t CStatisticsModel::EntryOf(std::int32_t which) const
{
    if (m_bNoData)
        return -1;
    if (which == 0)
        return m_bHasClass ? 0 : -1;
    return m_bHasExceed ? (m_bHasClass ? 1 : 0) : -1;
}

std::unique_ptr<CDataSet> CStatisticsModel::MakeDataSet(std::int32_t which) const
{
    const std::int32_t entry = EntryOf(which);
    if (entry < 0 || !m_pClassAxis)
        return nullptr;
    const std::vector<double>& values = which == 0 ? m_classPercent : m_exceedPercent;
    // The data vector below gets a bare pointer and takes its length from the axis, so both
    // lengths must agree.
    if (static_cast<std::int32_t>(values.size()) != m_pClassAxis->GetCount())
        return nullptr;
    // One point axis shared by every statistics data set (the set holds one element).
    static const CAxisLinear kSetAxis(1, 0.0, 1.0, 3);
    auto set = std::make_unique<CDataSet>(kSetAxis);
    set->SetAt(0, std::make_unique<CZRDataVector>(*m_pClassAxis, values.data()));
    set->SetStringAttribute("KEY_Domain", "What is this");
    set->SetStringAttribute("KEY_Title", LoadResourceString(which == 0 ? 329 : 330));
    // Visibility and colour go by entry, not by series: an exceedance curve on its own uses the
    // first flag and the first colour.
    set->m_bShown = m_shown[static_cast<std::size_t>(entry)];
    set->m_color = m_colors[static_cast<std::size_t>(entry)];
    set->m_bBar = which == 0 ? 1 : 0;
    return set;
}

// Stores the indices as the axis returns them; Setup and WriteExportRows clamp them. Before the
// first Setup there is no axis and nothing happens.
void CStatisticsModel::WindowFromUserRange()
{
    if (!m_pClassAxis)
        return;
    m_nFirstVisible = m_pClassAxis->GetIndex(m_userRange.min);
    m_nLastVisible = m_pClassAxis->GetIndex(m_userRange.max);
}

// True tells the caller that the selection changed and Setup has to run again.
bool CStatisticsModel::TakeSpectrumBand(std::int32_t band)
{
    if (band == m_nBand)
        return false;
    // Changing between broadband and a single band drops the window, and Setup then opens it to
    // all classes. Going from one band to another, such as 20 to 21, keeps it, as does autoscale
    // mode.
    if ((band == 100 || m_nBand == 100) && m_nLevelMode != levelAutoscale)
        m_nFirstVisible = m_nLastVisible = -1;
    m_nBand = band;
    return true;
}

// Ignored while no slot is chosen, which also covers totals that never had one. There is no upper
// limit here; Setup compares the slot with the history size.
bool CStatisticsModel::TakeTimeSlot(std::int32_t slot)
{
    if (m_nTimeSlot < 0 || slot == m_nTimeSlot || slot < 0)
        return false;
    m_nTimeSlot = slot;
    return true;
}

// The model owns a copy, so the caller's list may change or go away. Null removes the restriction.
void CStatisticsModel::SetRestriction(const CMarkerList* list)
{
    m_pRestriction = list ? CMarkerList::CopyRange(*list, -1, -1, false) : nullptr;
}

// The record's values are cursor, time slot, level mode, first and last visible class; the first
// record with the matching name counts. Indices are taken unchecked here because Setup brings them
// into range.
void CStatisticsModel::RestoreViewSettings(CInstrumentDoc& doc)
{
    const bool cursor = Profile("General", "SaveCursorSettings", 1) != 0;
    const bool zoom = Profile("General", "SaveZoomSettings", 1) != 0;
    for (const auto& record : doc.GetViewSettings()) {
        if (!record || record->m_strName != kRecordName)
            continue;
        if (cursor) {
            m_nCursor = record->m_values[0];
            // The slot is only of use for a history, so m_bHistory must already be decided. The
            // flag lets Setup replace a slot that this data does not reach.
            if (m_bHistory && record->m_values[1] >= 0) {
                m_nTimeSlot = record->m_values[1];
                m_bSlotFromRecord = true;
            }
        }
        // The window is taken only together with a valid mode.
        if (zoom && record->m_values[2] >= 0 && record->m_values[2] <= 2) {
            m_nLevelMode = record->m_values[2];
            m_nFirstVisible = record->m_values[3];
            m_nLastVisible = record->m_values[4];
        }
        break;
    }
    const CExtraViewSettings* extra = nullptr;
    for (const auto& record : doc.GetExtraViewSettings())
        if (record && record->m_strName == kRecordName) {
            extra = record.get();
            break;
        }
    // Declared outside the condition because extra may point to it until the end of the method.
    // The default range applies only where the document has no record of its own.
    CExtraViewSettings defaults;
    if (!extra && LoadDefaultYRange(defaults))
        extra = &defaults;
    // Read after the first record, so this mode wins when its range is good. Setup recomputes the
    // show-all and autoscale ranges, so only a restored user range lasts beyond it.
    if (extra && GoodRange(extra->m_nMode, extra->m_dValue1, extra->m_dValue2)) {
        m_nLevelMode = extra->m_nMode;
        LevelRangeOfMode(m_nLevelMode) = {extra->m_dValue1, extra->m_dValue2};
    }
}

bool CStatisticsModel::SaveViewSettings(CInstrumentDoc& doc) const
{
    const bool cursor = Profile("General", "SaveCursorSettings", 1) != 0;
    const bool zoom = Profile("General", "SaveZoomSettings", 1) != 0;
    bool modified = false;
    CViewSettings* record = nullptr;
    for (const auto& r : doc.GetViewSettings())
        if (r && r->m_strName == kRecordName) {
            record = r.get();
            break;
        }
    auto setCursor = [this](CViewSettings& r) {
        r.m_values[0] = m_nCursor;
        r.m_values[1] = m_nTimeSlot;
    };
    auto setZoom = [this](CViewSettings& r) {
        r.m_values[2] = m_nLevelMode;
        r.m_values[3] = m_nFirstVisible;
        r.m_values[4] = m_nLastVisible;
    };
    if (!record) {
        auto created = std::make_unique<CViewSettings>(kRecordName);
        // The values of an unset view: if cursor or zoom saving is switched off, a later restore
        // finds "not chosen" and show-all in those places.
        created->m_values = {-1, -1, 0, -1, -1};
        if (cursor)
            setCursor(*created);
        if (zoom)
            setZoom(*created);
        doc.GetViewSettings().push_back(std::move(created));
        modified = true;
    } else if (record->m_values[0] != m_nCursor || record->m_values[1] != m_nTimeSlot ||
               record->m_values[3] != m_nFirstVisible || record->m_values[4] != m_nLastVisible) {
        // The level mode is not part of the comparison above; a change of mode alone is caught by
        // the extra record below.
        if (cursor) {
            setCursor(*record);
            modified = true;
        }
        if (zoom) {
            setZoom(*record);
            modified = true;
        }
    }

    CExtraViewSettings* extra = nullptr;
    for (const auto& r : doc.GetExtraViewSettings())
        if (r && r->m_strName == kRecordName) {
            extra = r.get();
            break;
        }
    // The mode and its range are stored whatever the cursor and zoom settings say.
    const Range range = GetXRange();
    if (!extra) {
        doc.GetExtraViewSettings().push_back(std::make_unique<CExtraViewSettings>(kRecordName));
        extra = doc.GetExtraViewSettings().back().get();
        modified = true;
    }
    if (extra->m_nMode != m_nLevelMode || extra->m_dValue1 != range.min || extra->m_dValue2 != range.max) {
        extra->m_nMode = m_nLevelMode;
        extra->m_dValue1 = range.min;
        extra->m_dValue2 = range.max;
        modified = true;
    }
    // The document is marked only after a real change, and the flag is never cleared here.
    if (modified)
        doc.SetModifiedFlag(true);
    return modified;
}

void CStatisticsModel::WriteExportRows(CExportTo& writer) const
{
    // The title stands in when there is no time text, as after NoData.
    writer.WriteText(m_strTimeText.empty() ? m_strTitle : m_strTimeText);
    writer.EndRow();
    std::vector<const std::vector<double>*> columns;
    writer.WriteText("   ");
    for (std::int32_t which = 0; which < 2; ++which) {
        // Header cells and columns skip a missing series in the same pass, so they stay aligned.
        if (EntryOf(which) < 0)
            continue;
        writer.WriteText(LoadResourceString(which == 0 ? 329 : 330));
        columns.push_back(which == 0 ? &m_classPercent : &m_exceedPercent);
    }
    writer.EndRow();
    // Without data the export still has its title and header rows.
    if (!m_pClassAxis || m_bNoData)
        return;
    const std::int32_t count = m_pClassAxis->GetCount();
    // Clamped again because WindowFromUserRange can store raw indices without a Setup in between.
    // Setup guarantees at least one class, which keeps the bounds in order.
    const std::int32_t first = std::clamp(m_nFirstVisible, 0, count - 1);
    const std::int32_t last = std::clamp(m_nLastVisible, first, count - 1);
    for (std::int32_t i = first; i <= last; ++i) {
        // Each row is labelled with the lower edge of its class: centre 20.25 less 0.25 gives
        // 20.0.
        writer.WriteDouble(m_pClassAxis->GetValue(i) - m_dClassWidth / 2.0, 1);
        // The values are percentages, although they pass through the level writer as CdBValue.
        for (const std::vector<double>* column : columns)
            writer.WriteLevel(CdBValue((*column)[static_cast<std::size_t>(i)]), 1);
        writer.EndRow();
    }
}

// Reports a file error to the user itself and returns false, so the caller need not show another
// message.
bool ExportStatisticsToFile(const CStatisticsModel& model, const CMeasurementInfo* info,
                            const std::string& path, bool worksheet)
{
    std::unique_ptr<CExportTo> writer;
    if (worksheet)
        writer = std::make_unique<CExcel>();
    else
        writer = std::make_unique<CTabFile>();
    auto report = [](const std::string& text) {
        platform::CurrentPrompts().MessageBox(text, std::string(),
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
    };
    platform::FileException error(platform::FileException::none);
    if (!writer->Open(path, error)) {
        report(ExportFileErrorMessage(error));
        return false;
    }
    try {
        if (info) {
            std::vector<std::string> lines;
            std::vector<std::int32_t> layout;
            info->GetInfoRows(lines, layout);
            // The first two information rows are left out; with two or fewer, nothing is written
            // ahead of the statistics.
            for (std::size_t k = 2; k < lines.size(); ++k) {
                writer->WriteText(lines[k]);
                writer->EndRow();
            }
        }
        model.WriteExportRows(*writer);
        // Closing stays inside the try block, so a file error raised while finishing the file is
        // handled like a failed write.
        writer->Close();
        return true;
    } catch (const platform::FileException& failure) {
        // The unfinished output is dropped before the message appears. Exceptions of other types
        // pass on to the caller.
        writer->Discard();
        report(ExportFileErrorMessage(failure));
        return false;
    }
}
