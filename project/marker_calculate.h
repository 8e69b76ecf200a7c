// Set operations on marker lists over a span of samples; the result list belongs to the caller.
#pragma once

#include <cstdint>

class CMarkerList;

class CMarkerCalculate {
public:
    CMarkerCalculate(std::int32_t spanStart, std::int32_t spanEnd, CMarkerList& result)
        : m_nSpanStart(spanStart), m_nSpanEnd(spanEnd), m_result(result)
    {
    }
    virtual ~CMarkerCalculate() = default;

    // Inserts a copy of every range of the list into the result (merge rules of the result).
    virtual void Add(const CMarkerList& list);
    // The result becomes its intersection with the list inside the span; names join with a space.
    virtual void Intersect(const CMarkerList& list);
    // The result becomes the stretches of the span that it does not cover.
    virtual void Complement();

private:
    std::int32_t m_nSpanStart;
    std::int32_t m_nSpanEnd;
    CMarkerList& m_result;
};
