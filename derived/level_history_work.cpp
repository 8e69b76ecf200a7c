/*
 * Keeps reusable intermediate results for level histories, so that functions evaluating the same
 * series do not repeat the costly powers and passes. A history is first turned into 16-bit codes
 * with one energy per distinct code; Counts and Sums then work on those codes and fall back to the
 * original doubles for levels without a code. SharedWork decides whether a source may use this,
 * and WorkOf attaches the object to the measurement. Each history has one entry, recognised by
 * address, buffer and size, which remembers the latest counts and sums with the inputs they were
 * made from.
 */
#include "derived/level_history_work.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "values/db_value.h"

namespace derived {

namespace {

// A code is the level in hundredths plus this offset: 0 dB is 32767 and 65.3 dB is 6530 + 32767 =
// 39297. The codes reach from -327.67 to 327.67.
constexpr int kCodeOffset = 32767;
constexpr int kCodeCount = 65535; // codes 0 … 65534; 65535 is kOddLevel
// Adding and subtracting 1.5 × 2^52 rounds a double of magnitude below 2^51 to a whole number.
constexpr double kRoundingShift = 6755399441055744.0;

// Built on the first call and shared afterwards; the initialisation of a local static runs once
// even with several threads.
const double* LevelTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> levels(kCodeCount);
        for (int k = 0; k < kCodeCount; ++k)
            levels[static_cast<std::size_t>(k)] = CodeLevel(static_cast<std::uint16_t>(k));
        return levels;
    }();
    return table.data();
}

// Gives a code only when the table holds exactly the same double, so replacing a level by its code
// loses nothing. A level of 65.304 rounds to the code of 65.3, fails the comparison and becomes
// kOddLevel.
std::uint16_t CodeWith(const double* table, double level)
{
    const double scaled = level * 100.0;
    // The limits also keep the later conversion to int within range.
    if (!(scaled > -32767.5 && scaled < 32767.5)) // not-a-number too
        return kOddLevel;
    // The two operations must be carried out in this order; a compiler allowed to simplify
    // floating-point arithmetic would cancel them and remove the rounding.
    const double whole = (scaled + kRoundingShift) - kRoundingShift;
    const int code = static_cast<int>(whole) + kCodeOffset;
    if (code < 0 || code >= kCodeCount)
        return kOddLevel;
    // Comparing bits instead of values also sends -0.0 to kOddLevel, because the table holds +0.0.
    if (std::bit_cast<std::uint64_t>(table[code]) != std::bit_cast<std::uint64_t>(level))
        return kOddLevel;
    return static_cast<std::uint16_t>(code);
}

// The codes of -326.0 and -327.0 (-32600 / 100.0 is exactly -326.0).
constexpr std::uint16_t kUndefinedCode = kCodeOffset - 32600;
// The two markers have the codes 167 and 67, so Sums can recognise them without looking at the
// level.
constexpr std::uint16_t kNoValueCode = kCodeOffset - 32700;

} // namespace

// Dividing a whole number by 100.0 gives the double nearest to the two-decimal value, which
// multiplying by 0.01 would not always do. kOddLevel stands for no level and must not be passed.
double CodeLevel(std::uint16_t code)
{
    return (static_cast<int>(code) - kCodeOffset) / 100.0;
}

std::uint16_t LevelCode(double level)
{
    return CodeWith(LevelTable(), level);
}

// ---- LevelCodes ----

LevelCodes::LevelCodes(const CHistory<CNumber>& history)
{
    const double* table = LevelTable();
    const double* levels = history.GetData();
    const std::size_t n = static_cast<std::size_t>(history.GetSize());
    m_size = history.GetSize();
    m_codes.reset(new std::uint16_t[n]); // every element is written below
    // The count of every code, kept zeroed between histories: only the codes met are looked at, and
    // they are zeroed again on the way out.
    thread_local std::vector<std::uint32_t> counts(kCodeCount + 1, 0u);
    // Low above high means that no code has been met; the loop over the codes below then does not
    // run.
    int low = kCodeCount, high = -1;
    // Holds references, so the destructor sees the final limits. It also runs when an allocation
    // throws, which keeps this thread's counts zeroed for the next history.
    struct Clear {
        std::vector<std::uint32_t>& counts;
        const int& low;
        const int& high;
        ~Clear()
        {
            if (low <= high)
                std::fill(counts.begin() + low, counts.begin() + high + 1, 0u);
            // The counter for odd levels lies outside low to high and needs its own reset.
            counts[kOddLevel] = 0;
        }
    } clear{counts, low, high};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t code = CodeWith(table, levels[i]);
        m_codes[i] = code;
        ++counts[code];
        if (code != kOddLevel) {
            low = std::min<int>(low, code);
            high = std::max<int>(high, code);
        }
    }
    // A second pass collects the odd levels in sample order, with their number already known for
    // the reservation.
    if (counts[kOddLevel]) {
        m_all.odd.reserve(counts[kOddLevel]);
        for (std::size_t i = 0; i < n; ++i)
            if (m_codes[i] == kOddLevel)
                m_all.odd.push_back(levels[i]);
    }
    // Going upwards makes m_present ascending, which the use of its front and back as limits
    // relies on.
    for (int k = low; k <= high; ++k)
        if (const std::uint32_t count = counts[static_cast<std::size_t>(k)]) {
            m_present.push_back(static_cast<std::uint16_t>(k));
            m_all.counts.emplace_back(static_cast<std::uint16_t>(k), count);
        }
    // An empty history, or one with odd levels only, gets no energy tables.
    if (m_present.empty())
        return;
    m_lowest = m_present.front();
    m_highest = m_present.back();
    // The tables cover only the range in use: codes 39297 to 39303 need 7 elements, indexed by
    // code minus m_lowest. Codes in between that do not occur keep 0.
    const std::size_t span = static_cast<std::size_t>(m_highest - m_lowest + 1);
    for (int rate = 0; rate < kRates; ++rate)
        m_energy[rate].resize(span);
    // The power is computed once per distinct level and rate instead of once per sample.
    for (const std::uint16_t k : m_present) {
        const double level = CodeLevel(k);
        for (int rate = 0; rate < kRates; ++rate)
            m_energy[rate][static_cast<std::size_t>(k - m_lowest)] = RateEnergy(rate + 3, level);
    }
}

// ---- LevelHistoryWork ----

struct LevelHistoryWork::Entry {
    // Address, buffer and size identify the series; the history is not owned.
    const CHistory<CNumber>* history = nullptr;
    const double* data = nullptr;
    std::int32_t size = 0;
    std::unique_ptr<LevelCodes> codes;
    // The spans for which counts was made; a request with other spans replaces both.
    Spans countSpans;
    std::unique_ptr<CodeCounts> counts;
    // From here to sumSetup are the inputs of the stored sums. The weight pointers are kept for
    // comparison only.
    const CHistory<CNumber>* sumWeights = nullptr;
    const double* sumWeightData = nullptr;
    std::int32_t sumWeightSize = 0;
    Spans sumSpans;
    bool sumExposure = false;
    ExposureSetup sumSetup;
    bool hasSums = false;
    DoseSums sums;
};

// Constructor and destructor are defined here because destroying the entries needs the complete
// Entry type.
LevelHistoryWork::LevelHistoryWork() = default;
LevelHistoryWork::~LevelHistoryWork() = default;

// Entries are allocated one by one, so a reference stays valid when the list grows. Samples
// overwritten within the same buffer are not noticed: a history has to keep its values while its
// entry is in use.
LevelHistoryWork::Entry& LevelHistoryWork::EntryOf(const CHistory<CNumber>& history)
{
    for (auto& entry : m_entries)
        if (entry->history == &history) {
            if (entry->data != history.GetData() || entry->size != history.GetSize()) {
                // The series was replaced or grew: nothing kept of it holds.
                *entry = Entry();
                entry->history = &history;
                entry->data = history.GetData();
                entry->size = history.GetSize();
            }
            return *entry;
        }
    auto entry = std::make_unique<Entry>();
    entry->history = &history;
    entry->data = history.GetData();
    entry->size = history.GetSize();
    m_entries.push_back(std::move(entry));
    return *m_entries.back();
}

const LevelCodes& LevelHistoryWork::Codes(const CHistory<CNumber>& history)
{
    Entry& entry = EntryOf(history);
    if (!entry.codes)
        entry.codes = std::make_unique<LevelCodes>(history);
    return *entry.codes;
}

// Asks without building anything, and answers false for an entry whose buffer or size no longer
// matches.
bool LevelHistoryWork::HasCodes(const CHistory<CNumber>& history) const
{
    for (const auto& entry : m_entries)
        if (entry->history == &history)
            return entry->codes && entry->data == history.GetData() && entry->size == history.GetSize();
    return false;
}

const CodeCounts& LevelHistoryWork::Counts(const CHistory<CNumber>& history, const Spans& spans)
{
    // Codes comes first because it resets an outdated entry, including its old counts.
    const LevelCodes& codes = Codes(history);
    // One span over the whole history: every sample once, as counted with the codes.
    if (spans.size() == 1 && spans[0].first <= 0 && spans[0].second >= history.GetSize() - 1)
        return codes.All();
    Entry& entry = EntryOf(history);
    // Just the latest spans are remembered, so the returned reference holds until this history is
    // counted over different spans.
    if (entry.counts && entry.countSpans == spans)
        return *entry.counts;
    auto counts = std::make_unique<CodeCounts>();
    const std::int32_t lowest = codes.Lowest();
    // Without any code there are no bins, and none is touched, since each sample then takes the
    // odd branch.
    std::vector<std::uint32_t> bins(
        codes.Lowest() <= codes.Highest() ? static_cast<std::size_t>(codes.Highest() - lowest + 1) : 0u, 0u);
    const std::uint16_t* c = codes.Codes();
    const double* levels = history.GetData();
    std::uint32_t* bin = bins.data();
    ForEachSpan(spans, history.GetSize(), [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t i = from; i <= to; ++i) {
            const std::uint16_t code = c[i];
            if (code == kOddLevel)
                counts->odd.push_back(levels[i]);
            else
                ++bin[code - lowest];
        }
    });
    // A code absent from the whole history cannot occur in a part of it, so the present codes
    // suffice and keep the result ascending.
    for (const std::uint16_t k : codes.Present())
        if (const std::uint32_t n = bins[static_cast<std::size_t>(k - lowest)])
            counts->counts.emplace_back(k, n);
    entry.counts = std::move(counts);
    entry.countSpans = spans;
    return *entry.counts;
}

const DoseSums& LevelHistoryWork::Sums(const CHistory<CNumber>& history, const CHistory<CNumber>* weights,
                                       const Spans& spans, const ExposureSetup* exposure)
{
    const LevelCodes& codes = Codes(history);
    Entry& entry = EntryOf(history);
    const double* weightData = weights ? weights->GetData() : nullptr;
    const std::int32_t weightSize = weights ? weights->GetSize() : 0;
    // Comparing bits makes a not-a-number setup equal to itself, where == would force a new pass
    // at every call.
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // Sums made without an exposure do not serve a request with one, nor the reverse.
    if (entry.hasSums && entry.sumWeights == weights && entry.sumWeightData == weightData &&
        entry.sumWeightSize == weightSize && entry.sumSpans == spans &&
        entry.sumExposure == (exposure != nullptr) &&
        (!exposure || (same(entry.sumSetup.threshold, exposure->threshold) &&
                       same(entry.sumSetup.fixedWeight, exposure->fixedWeight))))
        return entry.sums;
    const std::uint16_t* c = codes.Codes();
    const double* l = history.GetData();
    const double* w = weightData;
    const std::int32_t size = weights ? std::min(history.GetSize(), weightSize) : history.GetSize();
    const std::int32_t lowest = codes.Lowest();
    const double* e3 = codes.EnergyTable(0);
    const double* e4 = codes.EnergyTable(1);
    const double* e5 = codes.EnergyTable(2);
    // The codes whose level CGetLE counts.
    const double threshold = exposure ? exposure->threshold : 0.0;
    const double fixedWeight = exposure ? exposure->fixedWeight : 1.0;
    // One flag per code turns the marker and threshold tests into a lookup. It stays empty without
    // an exposure or without energy tables.
    std::vector<std::uint8_t> counted(e3 && exposure ? codes.Highest() - lowest + 1 : 0, 0);
    if (!counted.empty())
        for (const std::uint16_t k : codes.Present()) {
            const double level = CodeLevel(k);
            counted[static_cast<std::size_t>(k - lowest)] =
                level != DB_UNDEFINED && level != DB_NO_VALUE && level > threshold;
        }
    const std::uint8_t* take = counted.empty() ? nullptr : counted.data();
    double energy3 = 0.0, energy4 = 0.0, energy5 = 0.0, duration = 0.0, exposed = 0.0;
    // The same operations in the same order as CDoseAddFunction's loop for each rate, and CGetLE's.
    ForEachSpan(spans, size, [&](std::int32_t from, std::int32_t to) {
        double s3 = energy3, s4 = energy4, s5 = energy5, t = duration, x = exposed;
        for (std::int32_t i = from; i <= to; ++i) {
            const std::uint16_t code = c[i];
            // Skipped before the weight is added, so undefined samples contribute no duration.
            if (code == kUndefinedCode)
                continue;
            const double weight = w ? w[i] : 1.0;
            if (code != kOddLevel) {
                t += weight;
                if (code == kNoValueCode)
                    continue;
                const std::size_t k = static_cast<std::size_t>(code - lowest);
                // The table energies come from RateEnergy at the identical double, so the product
                // equals the one computed directly from the level.
                s3 += weight * e3[k];
                s4 += weight * e4[k];
                s5 += weight * e5[k];
                // Without weights the averages count each sample as 1.0, but the exposure uses the
                // fixed weight, hence the separate factor.
                if (take && take[k])
                    x += (w ? w[i] : fixedWeight) * e3[k];
                continue;
            }
            // Levels without a code take their energies directly from the original double, under
            // the same rules.
            const double level = l[i];
            if (level == DB_UNDEFINED)
                continue;
            t += weight;
            if (level == DB_NO_VALUE)
                continue;
            s3 += weight * RateEnergy(3, level);
            s4 += weight * RateEnergy(4, level);
            s5 += weight * RateEnergy(5, level);
            if (exposure && level > threshold)
                x += (w ? w[i] : fixedWeight) * RateEnergy(3, level);
        }
        energy3 = s3;
        energy4 = s4;
        energy5 = s5;
        duration = t;
        exposed = x;
    });
    entry.sums.energy[0] = energy3;
    entry.sums.energy[1] = energy4;
    entry.sums.energy[2] = energy5;
    entry.sums.duration = duration;
    entry.sums.exposure = exposed;
    entry.sumWeights = weights;
    entry.sumWeightData = weightData;
    entry.sumWeightSize = weightSize;
    entry.sumSpans = spans;
    entry.sumExposure = exposure != nullptr;
    if (exposure)
        entry.sumSetup = *exposure;
    entry.hasSums = true;
    return entry.sums;
}

// Calculated sources are turned away because the entries would not notice values recomputed at the
// same address; null tells the caller to sum by itself.
LevelHistoryWork* SharedWork(CInstrumentData* data, CParamDesc* source)
{
    if (!data || !source || source->GetFunction() || source->GetKind() != CParamDesc::pkHistory)
        return nullptr;
    return &WorkOf(*data);
}

LevelHistoryWork& WorkOf(CInstrumentData& data)
{
    // A reference to the pointer stored in the measurement, so the object created here is kept
    // there and found by the next call.
    std::shared_ptr<LevelHistoryWork>& work = data.DerivedWork();
    if (!work)
        work = std::make_shared<LevelHistoryWork>();
    return *work;
}

} // namespace derived
