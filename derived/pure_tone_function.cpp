#include "derived/pure_tone_function.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/fft_units.h"
#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "values/db_value.h"
#include "derived/function_support.h"
#include "values/level_code.h"
#include "derived/pseudo_spec_func.h"
#include "derived/pure_tone_din.h"
#include "derived/pure_tone_jnm.h"

IMPLEMENT_ARCHIVE_SERIAL(CPureToneFunction, CFunction,
                         platform::kVersionableSchema | CPureToneFunction::kSchema)

namespace {

// Parameter ids of the analyser settings and of the tonal results.
enum : std::int32_t {
    kZoom = 85,
    kStartFrequency = 86,
    kTransducer = 87,
    kAverages = 88,
    kWindow = 93,
    kFlag = 94,
    kAdjustment = 96,
    kInterpolatedFrequency = 98,
    kToneFrequency = 99,
    kAudibility = 100,
    kStatusBits = 101,
    kStatusBits2 = 102,
    kMethod = 108,
    kLevelCriterion = 109,
};

// The result where no tone result can be formed: 0 for the status bits, else undefined.
double NoResult(std::int32_t id)
{
    return id == kStatusBits || id == kStatusBits2 ? 0.0 : DB_UNDEFINED;
}

// The spectra of one evaluation: the quantity (15) in the weighting, time weighting F (1) and band type.
CParamDef SpectrumDef(std::int32_t freqWeighting, std::int32_t bandType)
{
    return CParamDef(15, freqWeighting, 1, bandType);
}

// LevelCodeToRatio of every 16-bit code, looked up by code + 32768: the same doubles, without the
// per-line arithmetic in the average over long ranges of spectra.
const double* RatioTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> ratios(65536);
        for (int code = -32768; code <= 32767; ++code)
            ratios[static_cast<std::size_t>(code + 32768)] =
                LevelCodeToRatio(static_cast<std::int16_t>(code));
        return ratios;
    }();
    return table.data();
}

// Adds a level of one line to the line's weighted sum of power ratios.
inline void AddLevel(double level, double weight, const double* ratios, double& sum, bool& filled, bool& over)
{
    if (level == DB_NO_VALUE)
        return;
    // An over-range level has no power to average: the line stays over range.
    if (level == DB_OVER_RANGE) {
        over = true;
        return;
    }
    // A level that is not finite or lies outside the code range is no level.
    const double code = level * 100.0;
    if (!(code > -32769.0 && code < 32768.0))
        return;
    sum += ratios[static_cast<int>(code) + 32768] * weight;
    filled = true;
}

// Adds the levels from..to of a stored level history (no level beyond its stored ones), weighted by w
// (1 without), to a line's sum. Out of line, so that the running sum stays in a register.
[[gnu::noinline]] void AddStoredLevels(const double* levels, std::int32_t stored, const double* w,
                                       std::int32_t from, std::int32_t to, const double* ratios, double& sum,
                                       bool& filled, bool& over)
{
    double s = sum;
    bool f = filled, o = over;
    // Beyond the stored levels there is no level, which adds nothing.
    const std::int32_t end = std::min(to, stored - 1);
    if (w)
        for (std::int32_t m = from; m <= end; ++m)
            AddLevel(levels[m], w[m], ratios, s, f, o);
    else
        for (std::int32_t m = from; m <= end; ++m)
            AddLevel(levels[m], 1.0, ratios, s, f, o);
    sum = s;
    filled = f;
    over = o;
}

bool HasLevelHistory(CInstrumentData* data, std::int32_t freqWeighting)
{
    CHistory<CNumber>* history = nullptr;
    return data->GetHistoryNumber(CParamDef(15, freqWeighting, 1, 2), history) != nullptr;
}

} // namespace

CPureToneFunction::~CPureToneFunction() = default;

void CPureToneFunction::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nSetting;
        return;
    }
    if ((ar.GetObjectSchema() & ~platform::kVersionableSchema) >= 2)
        ar >> m_nSetting;
    else
        m_nSetting = 3;
}

std::unique_ptr<CFunction> CPureToneFunction::Clone(CParamDesc*)
{
    auto copy = std::make_unique<CPureToneFunction>();
    copy->m_nSetting = m_nSetting;
    copy->m_dLevelCriterion = m_dLevelCriterion;
    copy->m_nMethod = m_nMethod;
    return copy;
}

std::unique_ptr<CPureTone> CPureToneFunction::CreateAnalysis(std::int32_t method)
{
    switch (method) {
    case 1:
        return std::make_unique<CPureToneDIN>();
    case 2:
        return std::make_unique<CPureToneISO>();
    default:
        return std::make_unique<CPureToneJNM>();
    }
}

double CPureToneFunction::AverageSpectra(CInstrumentData* data, CParamDesc* second, const CMarkerList& ranges,
                                         bool aWeighted, std::int32_t bandType)
{
    std::array<double, PURE_TONE_LINES> sums{};
    std::array<bool, PURE_TONE_LINES> filled{};
    std::array<bool, PURE_TONE_LINES> over{};
    double total = 0.0;
    platform::ArchiveObject* value = nullptr;
    if (data && data->GetHistorySpectrum(SpectrumDef(aWeighted ? 2 : 6, bandType), value) && value &&
        value->IsKindOf(ARCHIVE_CLASS(CPseudoSpectrumHistoryValue))) {
        CPseudoSpectrumHistory& history = static_cast<CPseudoSpectrumHistoryValue*>(value)->GetHistory();
        const CHistory<CNumber>* weights = derived::WeightHistory(second);
        const double* w = weights ? weights->GetData() : nullptr;
        const std::int32_t count =
            weights ? std::min(history.GetCount(), weights->GetSize()) : history.GetCount();
        derived::Spans spans;
        derived::ResolveRanges(data, &ranges, spans);
        const double* ratios = RatioTable();
        derived::ForEachIndex(spans, count, [&](std::int32_t m) { total += w ? w[m] : 1.0; });
        // Line after line, each from its own stored series: every line adds its spectra's terms in
        // the same order as spectrum after spectrum would, and reads its series straight through.
        const std::vector<CPseudoSpectrumHistory::Line> sources = history.GetLines();
        // Spectra have 429 lines; further lines have no place in the average.
        const std::size_t lines = std::min<std::size_t>(sources.size(), PURE_TONE_LINES);
        for (std::size_t i = 0; i < lines; ++i) {
            const CPseudoSpectrumHistory::Line& source = sources[i];
            double sum = 0.0;
            bool lineFilled = false, lineOver = false;
            if (source.numbers) {
                const double* levels = source.numbers->GetData();
                const std::int32_t stored = source.numbers->GetSize();
                derived::ForEachSpan(spans, count, [&](std::int32_t from, std::int32_t to) {
                    AddStoredLevels(levels, stored, w, from, to, ratios, sum, lineFilled, lineOver);
                });
            } else {
                derived::ForEachIndex(spans, count, [&](std::int32_t m) {
                    AddLevel(history.GetLevel(source, m), w ? w[m] : 1.0, ratios, sum, lineFilled, lineOver);
                });
            }
            sums[i] = sum;
            filled[i] = lineFilled;
            over[i] = lineOver;
        }
    }
    // A line that no spectrum filled keeps no level, so no method takes it as tone or noise: as the lowest
    // code it would count as measured silence far below the measured noise.
    if (total > 0.0)
        for (std::size_t i = 0; i < PURE_TONE_LINES; ++i)
            m_spectrum[i] = over[i]     ? PURE_TONE_OVER_RANGE
                            : filled[i] ? RatioToLevelCode(sums[i] / total)
                                        : PURE_TONE_NO_LEVEL;
    return total;
}

platform::ArchiveObject* CPureToneFunction::Evaluate(CParamDesc* source, CParamDesc* second,
                                                     CInstrumentData* data, const CMarkerList* ranges,
                                                     const CParamDef*)
{
    const std::int32_t id = source ? source->GetDef().ParamID : -1;
    if (!m_pResult)
        m_pResult = std::make_unique<CNumber>();
    if (!ranges) {
        if (!data)
            return nullptr;
        return derived::SetResult(m_pResult, NoResult(id));
    }

    // The analyser settings; a missing one takes its neutral value.
    double zoom = 0.0, value = 0.0;
    const bool hasZoom = derived::TotalNumber(data, kZoom, zoom) && std::isfinite(zoom);
    const std::int32_t bandType = hasZoom ? PureToneTrunc(zoom + 5.0) : 0;
    if (derived::TotalNumber(data, kMethod, value))
        m_nMethod = PureToneTrunc(value);
    if (derived::TotalNumber(data, kLevelCriterion, value))
        m_dLevelCriterion = value;

    bool aWeighted = false;
    if (data)
        aWeighted = m_nMethod == 1 ? !HasLevelHistory(data, 6) : HasLevelHistory(data, 2);
    // Without the zoom the spectra cannot be found.
    const double total = hasZoom ? AverageSpectra(data, second, *ranges, aWeighted, bandType) : 0.0;
    if (!(total > 0.0))
        return derived::SetResult(m_pResult, NoResult(id));

    CPureToneSettings settings;
    settings.levelCriterion =
        static_cast<std::int16_t>(std::clamp(PureToneTrunc(m_dLevelCriterion * 100.0), -32768, 32767));
    settings.averagingTime = PureToneTrunc(total * 1000.0);
    settings.averages = derived::TotalNumber(data, kAverages, value) ? PureToneTrunc(value) : 0;
    // The peak interpolation takes the stored window word itself (0 when it is missing), so that only
    // a word of 1 interpolates as a Hanning peak.
    const std::int16_t windowWord =
        derived::TotalNumber(data, kWindow, value)
            ? static_cast<std::int16_t>(std::clamp(PureToneTrunc(value), -32768, 32767))
            : std::int16_t{0};
    settings.window = derived::TotalNumber(data, kWindow, value) && value != 0.0 ? 1 : 0;
    settings.aWeighted = aWeighted ? 1 : 0;
    settings.flag = derived::TotalNumber(data, kFlag, value) && value != 0.0 ? 1 : 0;
    settings.sound = derived::TotalNumber(data, kTransducer, value) && value != 0.0 ? 0 : 1;
    m_settings = settings;
    const double df = 46.875 / std::pow(2.0, zoom);
    double f0 = 0.0;
    if (!derived::TotalNumber(data, kStartFrequency, f0))
        f0 = 0.0;

    m_pAnalysis = CreateAnalysis(m_nMethod);
    m_pAnalysis->Analyse(m_spectrum.data(), f0, df, settings);
    const int line = m_pAnalysis->FindDecidingTone();
    CPureToneRecord record;
    const bool found = m_pAnalysis->GetToneRecord(line, record) != 0;
    std::uint16_t bits = 0;
    m_pAnalysis->GetStatusBits(bits);
    m_pAnalysis.reset();

    if (!settings.sound)
        return derived::SetResult(m_pResult, NoResult(id));
    if (!found)
        return derived::SetResult(m_pResult, id == kAdjustment ? 0.0 : NoResult(id));
    switch (id) {
    case kAdjustment:
        return derived::SetResult(m_pResult, record.adjustment * 0.01);
    case kInterpolatedFrequency: {
        const auto at = [this](int n) {
            return n >= 0 && n < PURE_TONE_LINES ? m_spectrum[static_cast<std::size_t>(n)]
                                                 : PURE_TONE_NO_LEVEL;
        };
        double offset = 0.0;
        std::int16_t correction = 0;
        if (InterpolateFFTPeak(at(record.line - 1), at(record.line), at(record.line + 1), windowWord, offset,
                               correction))
            return derived::SetResult(m_pResult, record.toneFrequency + df * offset);
        return derived::SetResult(m_pResult, DB_UNDEFINED);
    }
    case kToneFrequency:
        return derived::SetResult(m_pResult, record.toneFrequency);
    case kAudibility:
        return derived::SetResult(m_pResult, record.audibility * 0.01);
    case kStatusBits:
    case kStatusBits2:
        return derived::SetResult(m_pResult, bits);
    default:
        return m_pResult.get(); // the other ids keep the previous value
    }
}
