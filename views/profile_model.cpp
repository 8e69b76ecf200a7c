/*
 * Works out what a graph of up to four level series over time shows, using an instrument's stored
 * totals and histories, the profile settings and the document's view records. LoadDataSets picks
 * the parameter of each slot, Setup builds the time axis and the copies of the series from those
 * slots, ApplyFFTConversion then shifts the copies in place for FFT data, and MakeDataSet wraps
 * one copy for drawing. RestoreViewSettings belongs before Setup, which checks the cursor and zoom
 * against the data, and SaveViewSettings writes them back. The free functions turn parameter lists
 * and y ranges into bytes and back.
 */
#include "views/profile_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>

#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/fft_units.h"
#include "platform/byte_stream.h"
#include "platform/exceptions.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "values/level_code.h"
#include "values/level_math.h"
#include "values/number.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"
#include "project/view_settings.h"

namespace {

// Reading and writing pass the same two flags, so a range written by SaveDefaultYRange is looked
// up in the same place by LoadDefaultYRange.
constexpr bool kMachine = false;
constexpr bool kAppKey = true;
// Both values are matched by exact comparison, so they must stay exactly these doubles. Setup also
// writes the first one wherever a series has no sample.
constexpr double kNoLevel = -327.0;
constexpr double kUnderLevel = -326.0;
// The least bytes one stored identity takes after the first: a 2-byte class tag, the version, four
// 16-bit fields, the band and the first double.
constexpr std::uint64_t kParamDefMinBytes = 2 + 4 + 8 + 4 + 8;

std::int32_t Profile(const std::string& section, const char* entry, std::int32_t def)
{
    return GetMainApp().GetProfileInt(section, entry, def, kMachine, kAppKey);
}

// Leaves value untouched when the total is missing, so callers either test the result or preload a
// default, as Setup does with a step of 0.0.
bool TotalNumber(const CInstrumentData& data, std::int32_t id, double& value)
{
    CNumber* number = nullptr;
    if (!data.GetTotalNumber(CParamDef(id), number) || !number)
        return false;
    value = number->m_value;
    return true;
}

// Looks the parameter up first and then fetches the series by the identity found in the data,
// which need not be the one asked for. Null means that the parameter or its number series is
// missing.
CHistory<CNumber>* HistoryOf(const CInstrumentData& data, const CParamDef& def)
{
    CParamDesc* desc = data.FindParam(def, 1, 5);
    if (!desc)
        return nullptr;
    CHistory<CNumber>* series = nullptr;
    if (!data.GetHistoryNumber(desc->GetDef(), series))
        return nullptr;
    return series;
}

// Widens lo .. hi by the valid levels (not -327, -326 or NaN) of v[first .. last]. With SSE2 each of
// four lanes keeps its own least and greatest value, taken as std::min and std::max take them (a NaN
// is never less or greater), and the lanes are joined the same way.
void ScanLevels(const double* v, std::int32_t first, std::int32_t last, double& lo, double& hi)
{
    // An empty range, with first greater than last, passes through both loops and leaves lo and hi
    // as they came in.
    std::int32_t i = first;
#ifdef __SSE2__
    if (last - first + 1 >= 4) {
        const __m128d none = _mm_set1_pd(kNoLevel), under = _mm_set1_pd(kUnderLevel);
        // Every lane starts from the caller's lo and hi, so a lane that meets no valid level hands
        // the old limits back and changes nothing when the lanes are joined.
        __m128d low[2] = {_mm_set1_pd(lo), _mm_set1_pd(lo)};
        __m128d high[2] = {_mm_set1_pd(hi), _mm_set1_pd(hi)};
        // Takes whole groups of four only. For samples 0 .. 9 it runs at 0 and 4, and the plain
        // loop below takes 8 and 9.
        for (; i + 3 <= last; i += 4)
            for (int k = 0; k < 2; ++k) {
                const __m128d x = _mm_loadu_pd(v + i + 2 * k);
                // A NaN passes this test, because "not equal" is true for it. The less-than
                // comparisons that follow are false for a NaN and so keep it out.
                const __m128d valid = _mm_and_pd(_mm_cmpneq_pd(x, none), _mm_cmpneq_pd(x, under));
                const __m128d less = _mm_and_pd(valid, _mm_cmplt_pd(x, low[k]));
                const __m128d more = _mm_and_pd(valid, _mm_cmplt_pd(high[k], x));
                // Picks x where the mask is set and the old limit elsewhere, built from and,
                // andnot and or because SSE2 has no blend instruction.
                low[k] = _mm_or_pd(_mm_and_pd(less, x), _mm_andnot_pd(less, low[k]));
                high[k] = _mm_or_pd(_mm_and_pd(more, x), _mm_andnot_pd(more, high[k]));
            }
        double l[4], h[4];
        _mm_storeu_pd(l, low[0]);
        _mm_storeu_pd(l + 2, low[1]);
        _mm_storeu_pd(h, high[0]);
        _mm_storeu_pd(h + 2, high[1]);
        for (int k = 0; k < 4; ++k) {
            lo = std::min(lo, l[k]);
            hi = std::max(hi, h[k]);
        }
    }
#endif
    // Finishes the samples left over from the groups of four, or does the whole range when it is
    // shorter than four or SSE2 is not there.
    for (; i <= last; ++i) {
        const double x = v[i];
        if (x == kNoLevel || x == kUnderLevel || std::isnan(x))
            continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
}

// Equal limits are refused too, since an axis from 50 to 50 would have no height. The finite tests
// also stop infinite limits, which min < max alone would let through.
bool GoodYRange(std::int32_t mode, double min, double max)
{
    return mode >= 0 && mode <= 2 && std::isfinite(min) && std::isfinite(max) && min < max;
}

} // namespace

CParamDef NoneParamDef()
{
    return CParamDef(1, 0, 0, 2, -327, -327.0, -327.0);
}

// Replaces just the weighting, band type, band and frequency. The other fields keep naming the
// same parameter, so TakeSpectrumBand can later complete the identity in place.
CParamDef CursorPlaceholder(const CParamDef& def)
{
    CParamDef placeholder = def;
    placeholder.FreqWeighting = 0;
    placeholder.BandType = 2;
    placeholder.Band = -327;
    placeholder.FFTStart = -327.0;
    return placeholder;
}

FFTDisplayChoices DocumentFFTChoices(const CInstrumentDoc& doc)
{
    FFTDisplayChoices choices;
    choices.scaling = doc.GetScaling();
    choices.dBEng = doc.GetDBEng();
    choices.unitSystem = doc.GetUnit();
    choices.showDataAs = doc.GetShowDataAs();
    choices.referenceOffset = doc.GetReferenceOffset();
    return choices;
}

std::string DocSection(std::int32_t docKind)
{
    if (docKind == 17 || docKind == 20 || docKind == 21)
        docKind = 16;
    return "Doc" + std::to_string(docKind);
}

std::optional<std::vector<CParamDef>> ReadParamDefList(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 4)
        return std::nullopt;
    try {
        platform::MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        platform::Archive ar(stream, platform::Archive::load);
        std::uint32_t count = 0;
        ar >> count;
        // The count is checked against the least size of an entry before reserve runs, so that a
        // damaged count does not decide how much memory is asked for.
        ar.CheckCount(count, kParamDefMinBytes);
        std::vector<CParamDef> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<CParamDef> def = ar.ReadOwnedObject<CParamDef>();
            if (!def)
                return std::nullopt;
            list.push_back(*def);
        }
        return list;
    } catch (const platform::ArchiveException&) {
        return std::nullopt;
    } catch (const platform::FileException&) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> WriteParamDefList(const std::vector<CParamDef>& list)
{
    platform::MemoryStream stream;
    {
        // The archive lives in its own block, so it is flushed and gone before the stream's bytes
        // are taken.
        platform::Archive ar(stream, platform::Archive::store);
        ar << static_cast<std::uint32_t>(list.size());
        for (const CParamDef& def : list)
            ar << &def;
        ar.Flush();
    }
    return stream.Data();
}

// A missing value and an unreadable one both give none, and LoadDataSets then falls back to its
// defaults. A readable list with a count of 0 is a real result and gives an empty list.
std::optional<std::vector<CParamDef>> LoadParamDefList(const std::string& section, const std::string& entry)
{
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
    if (!GetMainApp().GetProfileBinary(section, entry, bytes, size, kMachine, kAppKey))
        return std::nullopt;
    return ReadParamDefList(bytes.get(), size);
}

bool ReadExtraViewSettings(const std::uint8_t* data, std::size_t size, CExtraViewSettings& record)
{
    if (!data || size == 0)
        return false;
    try {
        platform::MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        platform::Archive ar(stream, platform::Archive::load);
        // Reads into a temporary first, so a record that breaks off halfway leaves the caller's
        // record as it was.
        CExtraViewSettings read;
        read.Serialize(ar);
        record.m_strName = read.m_strName;
        record.m_nMode = read.m_nMode;
        record.m_dValue1 = read.m_dValue1;
        record.m_dValue2 = read.m_dValue2;
        return true;
    } catch (const platform::ArchiveException&) {
        return false;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool LoadDefaultYRange(CExtraViewSettings& record)
{
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
    if (!GetMainApp().GetProfileBinary("General", "YRange", bytes, size, kMachine, kAppKey))
        return false;
    return ReadExtraViewSettings(bytes.get(), size, record);
}

bool SaveDefaultYRange(const CExtraViewSettings& record)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        const_cast<CExtraViewSettings&>(record).Serialize(ar); // storing leaves the record as it is
        ar.Flush();
    }
    const auto& bytes = stream.Data();
    return GetMainApp().WriteProfileBinary("General", "YRange", bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()), kMachine, kAppKey);
}

// These are defaulted here and not in the header, which only forward-declares CFFTLineCorrection.
// The unique_ptr member needs the complete type to delete it.
CProfileModel::CProfileModel() = default;
CProfileModel::~CProfileModel() = default;
CProfileModel::CProfileModel(CProfileModel&&) noexcept = default;
CProfileModel& CProfileModel::operator=(CProfileModel&&) noexcept = default;

// Modes other than yAutoscale and yUser, bad ones included, fall to the instrument range, so the
// reference returned is valid for any number.
CProfileModel::Range& CProfileModel::RangeOfMode(std::int32_t mode)
{
    return mode == yAutoscale ? m_autoscaleRange : mode == yUser ? m_userRange : m_instrumentRange;
}

const CProfileModel::Range& CProfileModel::RangeOfMode(std::int32_t mode) const
{
    return mode == yAutoscale ? m_autoscaleRange : mode == yUser ? m_userRange : m_instrumentRange;
}

// Settings are read before the data decide which parameters survive. The order inside matters:
// slots are filled first, the default export list is copied from them, and only then do the slots
// that follow the cursor get their placeholders.
bool CProfileModel::LoadDataSets(const CInstrumentData& data, std::int32_t docKind)
{
    const std::string section = DocSection(docKind);
    static const char* const kColorEntries[kSlots] = {"History Color0", "History Color1", "History Color2",
                                                      "History Color3"};
    static const std::int32_t kColorDefaults[kSlots] = {0xFF0000, 0x8000, 0xFF, 0};
    double value = 0.0;
    // Only the presence of this total counts here, not its value. It also chooses the pair of
    // entries below, so FFT and other measurements keep separate lists.
    m_bFFT = TotalNumber(data, 84, value) ? 1 : 0;
    m_strHistoryEntry = m_bFFT ? "FFT History PDefs" : "History PDefs";
    m_strExportEntry = m_bFFT ? "FFT ExpoToSpread PDefs" : "ExpoToSpread PDefs";
    m_bStep = Profile("Graphs", "Step", 1);
    m_bGrid = Profile("Graphs", "Profile grid", 1);
    m_bShowDose = Profile(section, "ShowDose", 0);

    std::vector<CParamDef> list;
    if (auto stored = LoadParamDefList(section, m_strHistoryEntry)) {
        // Stored parameters that the data lack are dropped and the rest move up. A stored list of
        // A, B, C without B in the data fills slots 0 and 1 with A and C and leaves two slots
        // empty.
        for (const CParamDef& def : *stored)
            if (data.FindParam(def, 1, 5))
                list.push_back(def);
    } else {
        // Candidates in order of preference: the first four that the data hold fill the slots,
        // each with the identity found in the data.
        for (std::int32_t id : {15, 17, 14, 18, 22, 19, 20, 35}) {
            if (list.size() >= kSlots)
                break;
            if (CParamDesc* found = data.FindParam(CParamDef(id, 0, 0, 0, -327, -327.0, -327.0), 1, 5))
                list.push_back(found->GetDef());
        }
    }

    m_bBandRefreshPending = 0;
    for (std::int32_t i = 0; i < kSlots; ++i) {
        DataSetSlot& slot = m_slots[Index(i)];
        // Starts from a fresh slot, so shown state and cursor state from an earlier load do not
        // linger. Slots past the end of the list keep the empty identity.
        slot = DataSetSlot();
        slot.color = static_cast<std::uint32_t>(Profile(section, kColorEntries[i], kColorDefaults[i]));
        if (static_cast<std::size_t>(i) < list.size())
            slot.def = list[static_cast<std::size_t>(i)];
        // A band of -200 in the stored identity marks a slot that follows the spectrum cursor. The
        // test uses the kind as passed, so kinds 17, 20 and 21 read the same section as 16 but do
        // not follow.
        if ((docKind == 14 || docKind == 16) && slot.def.Band == -200) {
            slot.bFollowCursor = 1;
            // Kept aside because the placeholder overwrites these fields further down.
            // TakeSpectrumBand puts the weighting and band type back.
            slot.nSavedWeighting = slot.def.FreqWeighting;
            slot.nSavedBandType = slot.def.BandType;
            slot.dSavedFrequency = slot.def.FFTStart;
            m_bBandRefreshPending = 1;
        }
    }

    // A stored export list is taken whole, without the check against the data that the slots go
    // through, and may be longer than the number of slots.
    if (auto stored = LoadParamDefList(section, m_strExportEntry)) {
        m_exportList = std::move(*stored);
    } else {
        m_exportList.clear();
        // The default list has five entries: this one and then the four slots, with the empty ones
        // among them.
        m_exportList.push_back(CParamDef(2, 0, 0, 2, -327, -327.0, -327.0));
        for (const DataSetSlot& slot : m_slots)
            m_exportList.push_back(slot.def);
    }

    // Comes after the export list is built, so that default export entries still carry the -200
    // mark and not the placeholder's -327.
    for (DataSetSlot& slot : m_slots)
        if (slot.bFollowCursor)
            slot.def = CursorPlaceholder(slot.def);
    return m_bBandRefreshPending != 0;
}

bool CProfileModel::TakeSpectrumBand(std::int32_t band, double frequency)
{
    // The pending flag lets the first band through even when it equals the one held. The held band
    // starts at 214, so a first message with 214 would otherwise be dropped and the slots would
    // keep their placeholders.
    if (band == m_nBandIndex && !m_bBandRefreshPending)
        return false;
    m_nBandIndex = band;
    m_bBandRefreshPending = 0;
    bool follows = false;
    for (DataSetSlot& slot : m_slots) {
        if (!slot.bFollowCursor)
            continue;
        slot.def.FreqWeighting = slot.nSavedWeighting;
        slot.def.BandType = slot.nSavedBandType;
        slot.def.FFTStart = frequency;
        slot.def.Band = band;
        follows = true;
    }
    return follows;
}

bool CProfileModel::Setup(const CInstrumentData& data, std::int32_t first, std::int32_t last)
{
    // Everything from the last set-up goes first, so each early return below leaves no axis, no
    // copies and a sample count of 0.
    m_pTimeAxis.reset();
    m_lineCorrection.reset();
    for (auto& values : m_values)
        values.reset();
    m_nSampleCount = 0;

    std::int32_t n = data.GetSampleCount();
    if (n <= 0)
        return false;

    // The count comes from the file: it allocates nothing beyond what the stored series hold.
    std::array<CHistory<CNumber>*, kSlots> series{};
    std::int64_t stored = 0;
    for (std::int32_t i = 0; i < kSlots; ++i) {
        const DataSetSlot& slot = m_slots[Index(i)];
        // Empty slots are skipped before any lookup, and their entry in series stays null, which
        // later means no copy.
        if (slot.def == NoneParamDef())
            continue;
        series[Index(i)] = HistoryOf(data, slot.def);
        if (series[Index(i)])
            stored = std::max<std::int64_t>(stored, series[Index(i)]->GetSize());
    }
    double regularFlag = 0.0;
    const bool regular = TotalNumber(data, 13, regularFlag) && regularFlag == 1.0;
    CHistory<CDateTime>* stamps = nullptr;
    // Without the regular flag each sample needs its own time stamp, so a missing or empty stamp
    // series ends the set-up. The stamps also count towards the stored length.
    if (!regular) {
        if (!data.GetHistoryDateTime(CParamDef(2), stamps) || !stamps || stamps->GetSize() == 0)
            return false;
        stored = std::max<std::int64_t>(stored, stamps->GetSize());
    }
    // The smaller of the claimed count and the longest stored series wins. With a count of 1000
    // and series of 600 and 400 samples, n is 600 and the second copy is filled up from 400 to
    // 599.
    n = static_cast<std::int32_t>(std::min<std::int64_t>(n, stored));
    if (n <= 0)
        return false;

    if (first == -1) {
        m_nFullFirst = 0;
        m_nFullLast = n - 1;
    } else {
        // The ends may come in either order or lie outside the data. With n at 600, a request for
        // 700 .. 100 is clamped to 599 and 100 and then ordered as 100 .. 599.
        first = std::clamp(first, 0, n - 1);
        last = std::clamp(last, 0, n - 1);
        m_nFullFirst = std::min(first, last);
        m_nFullLast = std::max(first, last);
    }
    // Zoom and cursor come from stored records: outside the data they count as not set.
    auto inside = [this](std::int32_t i) { return i >= m_nFullFirst && i <= m_nFullLast; };
    // The start is settled first because the end is compared with it. In a full range of 0 .. 599,
    // a zoom of 650 .. 300 becomes 0 .. 300, while 400 .. 200 is reversed and gives way to the
    // full range.
    if (m_nZoomFirst == -1 || !inside(m_nZoomFirst))
        m_nZoomFirst = m_nFullFirst;
    if (m_nZoomLast == -1 || !inside(m_nZoomLast) || m_nZoomLast < m_nZoomFirst) {
        m_nZoomFirst = m_nFullFirst;
        m_nZoomLast = m_nFullLast;
    }
    if (m_nXMode < 0 || m_nXMode > 2)
        m_nXMode = xShowAll;
    if (!inside(m_nCursor))
        m_nCursor = -1;
    if (!inside(m_nCursor2))
        m_nCursor2 = -1;
    // With one sample, GetXRange would otherwise return its start for both ends. Step display
    // makes it use the sample's end, and it must be set before the axis is built with it.
    if (m_nFullFirst == m_nFullLast)
        m_bStep = 1;

    double step = 0.0;
    TotalNumber(data, 4, step);
    // Without a log rate the step is the elapsed time at the last sample, for either time source; a shorter
    // series gives its own last value.
    const auto stepFromElapsedTime = [&data, n, &step]() {
        if (step != 0.0)
            return true;
        CHistory<CNumber>* elapsed = nullptr;
        if (!data.GetHistoryNumber(CParamDef(28), elapsed) || !elapsed || elapsed->GetSize() == 0)
            return false;
        // Takes the last element both sides have: with n at 600 and 500 elapsed values, that is
        // element 499.
        step = (*elapsed)[std::min(n, elapsed->GetSize()) - 1];
        return true;
    };
    if (regular) {
        CDateTime* start = nullptr;
        if (!data.GetTotalDateTime(CParamDef(2), start) || !start || !stepFromElapsedTime())
            return false;
        m_pTimeAxis = std::make_unique<CTimeAxis>(n, start->GetValue(), step, m_bStep != 0);
    } else {
        if (!stepFromElapsedTime())
            return false;
        auto times = std::make_shared<std::vector<double>>();
        const std::int32_t count = std::min(n, stamps->GetSize());
        times->reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            times->push_back((*stamps)[i].GetValue());
        m_pTimeAxis = std::make_unique<CTimeAxis>(n, std::move(times), step, m_bStep != 0);
    }
    // Set only now that the axis exists, so a count above 0 means that the set-up got this far.
    m_nSampleCount = n;

    // One pass over each series: copied block by block (a shorter series is filled up with -327), and
    // each block, still in the cache, gives its least and greatest level to the autoscale range.
    constexpr std::int32_t kBlock = 4096;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (std::int32_t i = 0; i < kSlots; ++i) {
        CHistory<CNumber>* source = series[Index(i)];
        if (!source)
            continue;
        auto copy = std::make_unique<platform::BulkArray<double>>(n);
        const std::int32_t have = std::min(n, source->GetSize());
        const double* from = source->GetData();
        double* to = copy->GetData();
        for (std::int32_t start = 0; start < n; start += kBlock) {
            const std::int32_t end = std::min(n - start, kBlock) + start;
            // Keeps the end of the copied part within the block. With 5000 stored samples and n at
            // 10000, the block 4096 .. 8191 copies up to 4999 and fills the rest.
            const std::int32_t copied = std::clamp(have, start, end);
            std::copy(from + start, from + copied, to + start);
            std::fill(to + copied, to + end, kNoLevel);
            // The copy covers all n samples, but only those inside the full range count for the
            // autoscale limits.
            ScanLevels(to, std::max(start, m_nFullFirst), std::min(end - 1, m_nFullLast), lo, hi);
        }
        m_values[Index(i)] = std::move(copy);
    }

    double value = 0.0;
    // Each end falls back to the user range by itself. Because this range and the autoscale range
    // are set anew here, a restored range lasts past a successful set-up only in user mode.
    m_instrumentRange.min = TotalNumber(data, 9, value) ? value : m_userRange.min;
    m_instrumentRange.max = TotalNumber(data, 10, value) ? value : m_userRange.max;
    m_autoscaleRange = Autoscale(lo > hi ? Range{2.0, 8.0} : Range{lo, hi});

    bool active = false;
    for (const auto& values : m_values)
        active = active || values != nullptr;
    // Only the first cursor gets a default, and only when there is a series to read. A full range
    // of 100 .. 599 puts it at 349.
    if (active && m_nCursor == -1)
        m_nCursor = (m_nFullFirst + m_nFullLast) / 2;
    return true;
}

// Adds offsets to the copies themselves, so it may run once after each Setup; a second run on the
// same copies would add the offsets again. Codes are hundredths of a dB, as the factor of 0.01 at
// the end shows.
void CProfileModel::ApplyFFTConversion(const CInstrumentData& data, const FFTDisplayChoices& choices,
                                       CFFTUnits& units)
{
    double value = 0.0;
    const std::int32_t scaling = choices.scaling;
    const bool vibration = TotalNumber(data, 87, value) && value == 1.0;
    const std::int32_t transducer = TotalNumber(data, 87, value) ? static_cast<std::int32_t>(value) : 0;
    // The limit of 14 keeps the zoom at 16384 or less, which still fits the 16-bit value that
    // Build takes; 1 << 15 would not.
    const std::int32_t zoomExponent = TotalNumber(data, 85, value) && std::isfinite(value)
                                          ? std::clamp(static_cast<std::int32_t>(value), 0, 14)
                                          : 0;
    const std::int32_t zoom = 1 << zoomExponent;
    const double startFrequency = TotalNumber(data, 86, value) ? value : 0.0;
    const std::int32_t averages =
        TotalNumber(data, 92, value) && std::isfinite(value) ? static_cast<std::int32_t>(value) : 1;
    const std::int32_t lengthFromZoom = TotalNumber(data, 89, value) ? static_cast<std::int32_t>(value) : 0;
    const double storedLengthMs = TotalNumber(data, 90, value) ? value : 0.0;
    const std::int32_t baseKind = TotalNumber(data, 93, value) ? static_cast<std::int32_t>(value) : 0;

    // The choice of quantity and unit system counts only for vibration data. Other data use
    // quantity 2, which means no conversion between quantities, and unit system 0.
    const std::int32_t quantity = vibration ? choices.showDataAs : 2;
    const std::int32_t unitSystem = vibration ? choices.unitSystem : 0;
    units.SetScaling(scaling, unitSystem, transducer, quantity, choices.dBEng);
    const double ratio = units.GetScaleRatio();

    double recordLength = 0.0;
    std::int32_t levelCode = 0;
    // Only ESD depends on the record length. It is either computed from the zoom and averages, or
    // held at 1.0 while the stored milliseconds, turned into seconds, enter as a level code of
    // their own.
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
    m_lineCorrection = std::make_unique<CFFTLineCorrection>();
    m_lineCorrection->Build(0, startFrequency, static_cast<std::int16_t>(zoom), conversion, 0);
    std::int32_t densityCode = 0;
    if (scaling == FFT_SCALING_ESD || scaling == FFT_SCALING_PSD)
        densityCode = RatioToLevelCode(FFTSpanFromZoom(zoomExponent) * 0.002336448598130841) +
                      (baseKind == 1 ? 176 : 0);

    for (std::int32_t k = 0; k < kSlots; ++k) {
        platform::BulkArray<double>* values = m_values[Index(k)].get();
        // Hidden slots keep their unconverted copy, so a slot shown later needs Setup and this
        // conversion again.
        const DataSetSlot& slot = m_slots[Index(k)];
        if (!values || !slot.bShown)
            continue;
        const std::int32_t band = slot.def.Band;
        // The density code applies to slots with no band (-327). A slot on one FFT line takes that
        // line's correction in its place, and a band outside the lines adds nothing. With a
        // correction of -30, a factor code of 250 and a level code of 120, the offset is 340, or
        // 3.40 dB.
        std::int32_t offset = densityCode;
        if (band != -327)
            offset = band >= 0 && band < FFT_LINE_COUNT
                         ? m_lineCorrection->GetCorrections()[std::size_t(band)]
                         : 0;
        offset += factor.GetCode() + levelCode;
        // Only parameter 111 moves by the reference offset. An offset of 2.5 dB gives 250, and one
        // below a hundredth of a dB truncates to 0 and is skipped.
        const std::int32_t reference =
            slot.def.ParamID == 111 ? static_cast<std::int32_t>(choices.referenceOffset * 100.0) : 0;
        double* v = values->GetData();
        for (std::int32_t i = 0; i < values->GetSize(); ++i) {
            v[i] = ClampLevelOffset(v[i], offset);
            if (reference)
                v[i] = ClampLevelOffset(v[i], reference);
        }
    }
    // Holds only the part common to all slots, without line, density or reference offsets.
    // GetYRange uses it to move the fixed ranges along with the levels.
    m_dDBOffset = (factor.GetCode() + levelCode) * 0.01;
    UpdateAutoscale();
}

std::unique_ptr<CDataSet> CProfileModel::MakeDataSet(std::int32_t slot) const
{
    platform::BulkArray<double>* values = m_values[Index(slot)].get();
    if (!values || !m_pTimeAxis)
        return nullptr;
    // One point axis shared by every profile data set (the set holds one element).
    static const CAxisLinear kSetAxis(1, 0.0, 5.0, 3);
    const DataSetSlot& s = m_slots[Index(slot)];
    auto set = std::make_unique<CDataSet>(kSetAxis);
    set->SetAt(0, std::make_unique<CProfileVector>(*m_pTimeAxis, values->GetData()));
    set->SetStringAttribute("KEY_Domain", "What is this");
    set->SetStringAttribute("KEY_Title", s.def.GetName());
    set->m_bShown = s.bShown;
    set->m_color = s.color;
    set->m_bStep = m_bStep;
    return set;
}

CProfileModel::Range CProfileModel::GetValueRange(std::int32_t first, std::int32_t last) const
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    // Together with the limit on last below, this keeps the scan inside each copy, so callers may
    // pass ends beyond the data.
    first = std::max(first, 0);
    for (const auto& values : m_values)
        if (values)
            ScanLevels(values->GetData(), first, std::min(last, values->GetSize() - 1), lo, hi);
    if (lo > hi)
        return {2.0, 8.0};
    return {lo, hi};
}

// Moves each limit out by 2 and cuts it to an even number. For 33.7 .. 71.2 the minimum goes 31.7,
// 31, 15, 30 and the maximum 73.2, 73, 36, 72, which gives 30 .. 72.
CProfileModel::Range CProfileModel::Autoscale(Range values)
{
    return {2.0 * std::trunc(std::trunc(values.min - 2.0) / 2.0),
            2.0 * std::trunc(std::trunc(values.max + 2.0) / 2.0)};
}

void CProfileModel::UpdateAutoscale()
{
    m_autoscaleRange = Autoscale(GetValueRange(m_nFullFirst, m_nFullLast));
}

std::pair<std::int32_t, std::int32_t> CProfileModel::GetXWindow() const
{
    // A successful Setup leaves both zoom ends set, so the tests for -1 matter for a model that
    // has not been set up.
    if (m_nXMode != xShowAll && m_nZoomFirst != -1 && m_nZoomLast != -1)
        return {m_nZoomFirst, m_nZoomLast};
    return {m_nFullFirst, m_nFullLast};
}

bool CProfileModel::GetXRange(double& min, double& max) const
{
    if (!m_pTimeAxis)
        return false;
    const auto [first, last] = GetXWindow();
    min = m_pTimeAxis->GetStart(first);
    // In step display the last sample is drawn over its whole duration, so the window has to reach
    // its end and not just its start.
    max = m_bStep ? m_pTimeAxis->GetEnd(last) : m_pTimeAxis->GetStart(last);
    return true;
}

CProfileModel::Range CProfileModel::GetYRange() const
{
    const Range& range = RangeOfMode(m_nYMode);
    // The autoscale range comes from levels that are already converted, so adding the offset here
    // would count it twice.
    if (m_nYMode == yAutoscale)
        return range;
    return {range.min + m_dDBOffset, range.max + m_dDBOffset};
}

void CProfileModel::RestoreViewSettings(CInstrumentDoc& doc, const std::string& name)
{
    const bool cursor = Profile("General", "SaveCursorSettings", 1) != 0;
    const bool zoom = Profile("General", "SaveZoomSettings", 1) != 0;
    for (const auto& record : doc.GetViewSettings()) {
        if (!record || record->m_strName != name)
            continue;
        if (cursor) {
            m_nCursor = record->m_values[0];
            m_nCursor2 = record->m_values[1];
        }
        // Mode and zoom ends are taken together or not at all: a mode outside 0 .. 2 also discards
        // the two ends stored with it.
        if (zoom && record->m_values[2] >= 0 && record->m_values[2] <= 2) {
            m_nXMode = record->m_values[2];
            m_nZoomFirst = record->m_values[3];
            m_nZoomLast = record->m_values[4];
        }
        break;
    }
    const CExtraViewSettings* extra = nullptr;
    for (const auto& record : doc.GetExtraViewSettings())
        if (record && record->m_strName == name) {
            extra = record.get();
            break;
        }
    // Declared outside the condition because extra may point to it until the end of the method.
    // The default is read only when the document has no record of this name; a record with a bad
    // range does not bring it in.
    CExtraViewSettings defaults;
    if (!extra && LoadDefaultYRange(defaults))
        extra = &defaults;
    if (extra && GoodYRange(extra->m_nMode, extra->m_dValue1, extra->m_dValue2)) {
        m_nYMode = extra->m_nMode;
        RangeOfMode(m_nYMode) = {extra->m_dValue1, extra->m_dValue2};
    }
}

bool CProfileModel::SaveViewSettings(CInstrumentDoc& doc, const std::string& name) const
{
    const bool cursor = Profile("General", "SaveCursorSettings", 1) != 0;
    const bool zoom = Profile("General", "SaveZoomSettings", 1) != 0;
    bool modified = false;
    CViewSettings* record = nullptr;
    for (const auto& r : doc.GetViewSettings())
        if (r && r->m_strName == name) {
            record = r.get();
            break;
        }
    // The five values are the two cursors, the x mode and the two zoom ends, in the same order in
    // which RestoreViewSettings reads them.
    auto setCursor = [this](CViewSettings& r) {
        r.m_values[0] = m_nCursor;
        r.m_values[1] = m_nCursor2;
    };
    auto setZoom = [this](CViewSettings& r) {
        r.m_values[2] = m_nXMode;
        r.m_values[3] = m_nZoomFirst;
        r.m_values[4] = m_nZoomLast;
    };
    if (!record) {
        auto created = std::make_unique<CViewSettings>(name);
        // Fields whose setting is off are written as "not set".
        created->m_values = {-1, -1, 0, -1, -1};
        if (cursor)
            setCursor(*created);
        if (zoom)
            setZoom(*created);
        doc.GetViewSettings().push_back(std::move(created));
        modified = true;
    } else if (record->m_values[0] != m_nCursor || record->m_values[1] != m_nCursor2 ||
               record->m_values[3] != m_nZoomFirst || record->m_values[4] != m_nZoomLast) {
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
        if (r && r->m_strName == name) {
            extra = r.get();
            break;
        }
    if (!extra) {
        doc.GetExtraViewSettings().push_back(std::make_unique<CExtraViewSettings>(name));
        extra = doc.GetExtraViewSettings().back().get();
        modified = true;
    }
    // The document changes only when a record does: a view that was only looked at leaves it as saved.
    const Range& range = RangeOfMode(m_nYMode);
    if (extra->m_nMode != m_nYMode || extra->m_dValue1 != range.min || extra->m_dValue2 != range.max) {
        extra->m_nMode = m_nYMode;
        extra->m_dValue1 = range.min;
        extra->m_dValue2 = range.max;
        modified = true;
    }
    // The flag is only ever set here. When nothing was written, a mark left by other changes to
    // the document stays as it is.
    if (modified)
        doc.SetModifiedFlag(true);
    return modified;
}
