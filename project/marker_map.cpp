#include "project/marker_map.h"

#include <memory>

#include "app/main_app.h"

void CMarkerMap::LoadDefaults()
{
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    m_stored.clear();
    if (GetMainApp().GetProfileBinary("Marker", "Init", data, bytes, false, true))
        m_stored.assign(data.get(), data.get() + bytes);
}

bool CMarkerMap::SaveDefaults() const
{
    if (m_stored.empty())
        return true; // the built-in defaults are not stored until the map is archived
    return GetMainApp().WriteProfileBinary("Marker", "Init", m_stored.data(),
                                           static_cast<std::uint32_t>(m_stored.size()), false, true);
}
