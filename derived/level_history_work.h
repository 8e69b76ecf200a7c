// Work that the derived-quantity functions of one measurement share over a stored history of levels:
// every sample as a code of hundredths of a dB, the energies of each code by exchange rate, the counts of
// each code over the spans asked for, and the energy sums of the three exchange rates in one pass. The
// measurement data keep it and drop it whenever a value or a parameter changes.
//
// Every figure is the one the function computes alone, to the last bit: a sample is coded only when its
// double is exactly code / 100.0 (bit for bit, so -0.0 is not 0.0), the energy of a code is the formula
// applied to that very double, and sums are taken in index order. Samples without a code are taken as
// they stand.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "derived/function_support.h"
#include "values/history.h"
#include "values/number.h"

class CInstrumentData;
class CParamDesc;

namespace derived {

// The code of a sample that is not exactly a hundredth of a dB within ±327.67 dB.
inline constexpr std::uint16_t kOddLevel = 0xFFFF;
// The level of a code: (code - 32767) / 100.0.
double CodeLevel(std::uint16_t code);
// The code of a level, or kOddLevel.
std::uint16_t LevelCode(double level);

// The exchange rates 3, 4 and 5 as indexes 0 to 2.
inline constexpr int kRates = 3;

// How CGetLE weighs and selects the samples: levels not above the threshold add nothing, and without a
// weight history every sample weighs the fixed weight.
struct ExposureSetup {
    double threshold = 0.0;
    double fixedWeight = 1.0;
};

// The energy sums of CDoseAddFunction over spans, for the exact path, and the energy of CGetLE.
struct DoseSums {
    double energy[kRates] = {0.0, 0.0, 0.0};
    double duration = 0.0;
    double exposure = 0.0; // with an exposure setup only
};

// The samples of spans: each code counted (ascending, counts above 0) and the levels of the samples
// without a code in index order.
struct CodeCounts {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> counts;
    std::vector<double> odd;
};

// The codes of one history and the energies of the codes present.
class LevelCodes {
public:
    explicit LevelCodes(const CHistory<CNumber>& history);
    const std::uint16_t* Codes() const { return m_codes.get(); }
    std::int32_t GetSize() const { return m_size; }
    // Every sample of the history counted (built in the same pass as the codes).
    const CodeCounts& All() const { return m_all; }
    // The lowest and highest code present (lowest > highest when none is).
    std::int32_t Lowest() const { return m_lowest; }
    std::int32_t Highest() const { return m_highest; }
    // The codes present, ascending.
    const std::vector<std::uint16_t>& Present() const { return m_present; }
    // 10^(0.1 L), 10^(L / 13.28771238), 10^(L / 16.60964047) of a code present.
    double Energy(int rate, std::uint16_t code) const { return m_energy[rate][code - m_lowest]; }
    // The energies of one rate from the lowest code on.
    const double* EnergyTable(int rate) const { return m_energy[rate].data(); }

private:
    std::unique_ptr<std::uint16_t[]> m_codes;
    std::int32_t m_size = 0;
    CodeCounts m_all;
    std::vector<std::uint16_t> m_present;
    std::int32_t m_lowest = 1, m_highest = 0;
    std::vector<double> m_energy[kRates];
};

class LevelHistoryWork {
public:
    LevelHistoryWork();
    ~LevelHistoryWork();
    LevelHistoryWork(const LevelHistoryWork&) = delete;
    LevelHistoryWork& operator=(const LevelHistoryWork&) = delete;

    // The codes of a history (built on first use).
    const LevelCodes& Codes(const CHistory<CNumber>& history);
    // Whether the codes of the history as it stands are built already.
    bool HasCodes(const CHistory<CNumber>& history) const;
    // The codes counted over the spans (kept for the spans last asked of each history).
    const CodeCounts& Counts(const CHistory<CNumber>& history, const Spans& spans);
    // The exact-path sums of CDoseAddFunction for the three exchange rates over the spans, weighted by
    // the weights (null: 1.0 each), visiting the indexes below the shorter history's length.
    // With an exposure setup the same pass sums CGetLE's energy as well.
    const DoseSums& Sums(const CHistory<CNumber>& history, const CHistory<CNumber>* weights,
                         const Spans& spans, const ExposureSetup* exposure = nullptr);

private:
    struct Entry;
    Entry& EntryOf(const CHistory<CNumber>& history);
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// The shared work of the measurement, made on first use.
LevelHistoryWork& WorkOf(CInstrumentData& data);

// The shared work of the measurement for a source, or null when it is not shared: no data, or a source
// that is not a stored history of numbers (a derived history may be rebuilt at any call).
LevelHistoryWork* SharedWork(CInstrumentData* data, CParamDesc* source);

} // namespace derived
