// The level averages and exposure levels of a history of levels: energy average with an exchange rate,
// averages of 5-second block maxima, sound exposure levels, the duration-weighted mean of an overload
// history and the plain sum of a history.
#pragma once

#include <cstdint>
#include <memory>

#include "values/function.h"
#include "values/history.h"
#include "values/number.h"

#define PHONARA_FUNCTION_OPERATIONS                                                                          \
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override;                                            \
    platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,         \
                                      const CMarkerList* ranges, const CParamDef* target) override;

// Energy average with the exchange rate 3, 4 or 5 dB, weighted by the second source's durations.
class CDoseAddFunction : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CDoseAddFunction)
public:
    static constexpr std::uint32_t kSchema = 2;
    explicit CDoseAddFunction(std::int32_t exchangeRate = 3) : m_nExchangeRate(exchangeRate) {}
    void Serialize(platform::Archive& ar) override;
    std::int32_t GetExchangeRate() const { return m_nExchangeRate; }
    PHONARA_FUNCTION_OPERATIONS

private:
    std::int32_t m_nExchangeRate = 3;
    std::unique_ptr<CNumber> m_pResult;
};

// The maximum of every 5-sample block, written to each sample of the block.
class CTm5History : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CTm5History)
public:
    static constexpr std::uint32_t kSchema = 1;
    void FreeResult() override { m_pResult.reset(); }
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CHistory<CNumber>> m_pResult;
};

// Energy average of the maxima of 5-second blocks aligned to the measurement's first index.
class CTm5DoseAddition : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CTm5DoseAddition)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
};

// Sound exposure level over the ranges, referred to 1 second.
class CGetLE : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CGetLE)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
};

// Sound exposure level of each sample.
class CLeHistory : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CLeHistory)
public:
    static constexpr std::uint32_t kSchema = 1;
    void Serialize(platform::Archive& ar) override;
    void FreeResult() override { m_pResult.reset(); }
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CHistory<CNumber>> m_pResult;
};

// Sound exposure level of a total level and a total duration; computed once.
class CLeTotal : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CLeTotal)
public:
    static constexpr std::uint32_t kSchema = 1;
    void Serialize(platform::Archive& ar) override;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
};

// Duration-weighted mean of a history of numbers; a -327 sample counts as 0 over its duration.
class COverloadAdd : public CFunction {
    DECLARE_ARCHIVE_SERIAL(COverloadAdd)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
};

// Plain sum of a history of numbers over the ranges.
class CAddNumbers : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CAddNumbers)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
};
