// Level distributions and percentile levels, extremes, elapsed time, the test for undefined samples and
// the pass-through of a source's data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "derived/level_functions.h"
#include "values/statistic.h"

// The source's own data, unchanged.
class CCopyFunction : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CCopyFunction)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    bool m_bBusy = false; // a source that leads back here has no data
};

// 0, or -326 when a sample of the ranges is undefined.
class CChkForNDEF : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CChkForNDEF)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
};

// The maximum (selector 0) or minimum (selector 1) of a history of levels over the ranges.
class CMinMaxFunction : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CMinMaxFunction)
public:
    static constexpr std::uint32_t kSchema = 1;
    CMinMaxFunction() = default;
    explicit CMinMaxFunction(std::int32_t selector) : m_nSelector(selector) {}
    void Serialize(platform::Archive& ar) override;
    std::int32_t GetSelector() const { return m_nSelector; }
    PHONARA_FUNCTION_OPERATIONS

protected:
    std::int32_t m_nSelector = 1;
    std::unique_ptr<CNumber> m_pResult;
};

class CMaxFunction : public CMinMaxFunction {
    DECLARE_ARCHIVE_SERIAL(CMaxFunction)
public:
    CMaxFunction() : CMinMaxFunction(0) {}
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override;
};

class CMinFunction : public CMinMaxFunction {
    DECLARE_ARCHIVE_SERIAL(CMinFunction)
public:
    CMinFunction() : CMinMaxFunction(1) {}
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override;
};

// The level distribution over the ranges: 1 dB classes of a history of levels, or the sum of a history of
// distributions.
class CGetStatistic : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CGetStatistic)
public:
    static constexpr std::uint32_t kSchema = 1;
    explicit CGetStatistic(std::int16_t word = 1) : m_nWord(word) {}
    void Serialize(platform::Archive& ar) override;
    std::int16_t GetWord() const { return m_nWord; }
    PHONARA_FUNCTION_OPERATIONS

private:
    std::int16_t m_nWord = 1;
    std::unique_ptr<CStatistic> m_pResult;
};

// The level exceeded during the target's percentage of the time, from the source's distribution over the
// same ranges.
class CGetLnValue : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CGetLnValue)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
    bool m_bBusy = false;
};

// The percentile level of every sample of a history of distributions, one history per (percentage, band).
class CGetLnHistory : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CGetLnHistory)
public:
    static constexpr std::uint32_t kSchema = 1;
    CGetLnHistory() = default;
    explicit CGetLnHistory(CParamDesc* owner) : m_pOwner(owner) {}
    void Serialize(platform::Archive& ar) override;
    void FreeResult() override;
    std::size_t GetCacheSize() const { return m_cache.size(); }
    PHONARA_FUNCTION_OPERATIONS

private:
    struct Entry {
        double percentage;
        double band;
        std::unique_ptr<CHistory<CNumber>> history;
    };
    std::vector<Entry> m_cache;
    CHistory<CNumber>* m_pCurrent = nullptr;
    CParamDesc* m_pOwner = nullptr;
};

// The seconds the ranges cover.
class CGetElapsedTime : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CGetElapsedTime)
public:
    static constexpr std::uint32_t kSchema = 1;
    PHONARA_FUNCTION_OPERATIONS

private:
    std::unique_ptr<CNumber> m_pResult;
};
