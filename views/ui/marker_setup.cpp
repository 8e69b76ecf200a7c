#include "views/ui/marker_setup.h"

CMarkerSetup::CMarkerSetup(CMarkerMap* settings, int first, int count, unsigned captionId, int defaultMode)
    : platform::PropertyPage(0, captionId), m_pSettings(settings), m_nFirst(first), m_nCount(count),
      m_bDefaultMode(defaultMode)
{
}

void CMarkerSetup::OnOK() {}
