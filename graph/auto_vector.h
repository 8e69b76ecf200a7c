// The holder through which the graphs obtain display vectors: it asks the display document for the
// arrays of one data item in the current display mode and frees them when they were made for it.
#pragma once

#include <cstdint>

#include "values/complex.h"

class CDisplayDoc;
class CZRDataSet;

class CAutoVector {
public:
    // The active item's element at the main cursor of dimension 1.
    explicit CAutoVector(const CDisplayDoc& doc);
    // Element `index` of the given data set.
    CAutoVector(const CDisplayDoc& doc, std::int32_t index, CZRDataSet* set);
    ~CAutoVector();
    CAutoVector(const CAutoVector&) = delete;
    CAutoVector& operator=(const CAutoVector&) = delete;

    double* m_pReal = nullptr;
    CComplex* m_pComplex = nullptr;
    std::int32_t m_bOwner = 0;
};
