/*
 * Stores and loads the base number first, then the direction, in the same order both ways.
 */
#include "values/direction_number.h"

IMPLEMENT_ARCHIVE_SERIAL(CDirectionNumber, CNumber, platform::kVersionableSchema | CDirectionNumber::kSchema)

void CDirectionNumber::Serialize(platform::Archive& ar)
{
    CNumber::Serialize(ar);
    if (ar.IsStoring())
        ar << m_nDirection;
    else
        ar >> m_nDirection;
}
