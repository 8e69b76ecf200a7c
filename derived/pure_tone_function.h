// The tonal results of an FFT measurement over the marked ranges: the narrow-band spectra averaged over
// the ranges, analysed by the method the measurement names, and one result (adjustment, audibility, tone
// frequency or status bits) chosen by the source parameter's id.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "values/function.h"
#include "values/number.h"
#include "values/pure_tone.h"

class CPureToneFunction : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CPureToneFunction)

public:
    static constexpr std::uint32_t kSchema = 2;

    CPureToneFunction() = default;
    ~CPureToneFunction() override;

    void Serialize(platform::Archive& ar) override;
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override;
    platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                      const CMarkerList* ranges, const CParamDef* target) override;

    // The analysis object of a method code: 1 DIN, 2 ISO, any other JNM.
    static std::unique_ptr<CPureTone> CreateAnalysis(std::int32_t method);

    std::int32_t GetSetting() const { return m_nSetting; }
    void SetSetting(std::int32_t setting) { m_nSetting = setting; }
    std::int32_t GetMethod() const { return m_nMethod; }
    double GetLevelCriterion() const { return m_dLevelCriterion; }
    // The spectrum the last evaluation averaged.
    const std::array<std::int16_t, PURE_TONE_LINES>& GetAveragedSpectrum() const { return m_spectrum; }
    // The settings the last evaluation that reached the analysis handed to it.
    const CPureToneSettings& GetSettings() const { return m_settings; }

private:
    // The averaged spectrum of the ranges into m_spectrum; the summed weights.
    double AverageSpectra(CInstrumentData* data, CParamDesc* second, const CMarkerList& ranges,
                          bool aWeighted, std::int32_t bandType);

    std::unique_ptr<CNumber> m_pResult;
    std::int32_t m_nSetting = 3;
    std::array<std::int16_t, PURE_TONE_LINES> m_spectrum{};
    std::unique_ptr<CPureTone> m_pAnalysis; // present only during an evaluation
    double m_dLevelCriterion = 1.0;
    std::int32_t m_nMethod = 0;
    CPureToneSettings m_settings;
};
