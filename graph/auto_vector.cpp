/*
 * The display document fills both pointers and the owner flag during construction; the destructor
 * frees the two arrays only when that flag is set.
 */
#include "graph/auto_vector.h"

#include "graph/display_doc.h"

CAutoVector::CAutoVector(const CDisplayDoc& doc)
{
    doc.GetActiveDisplayVectors(m_pReal, m_pComplex, m_bOwner);
}

CAutoVector::CAutoVector(const CDisplayDoc& doc, std::int32_t index, CZRDataSet* set)
{
    doc.GetDisplayVectors(index, set, m_pReal, m_pComplex, m_bOwner);
}

CAutoVector::~CAutoVector()
{
    if (m_bOwner) {
        delete[] m_pReal;
        delete[] m_pComplex;
    }
}
