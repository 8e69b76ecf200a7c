// The marker settings of every marker type (the least the shell needs: the program's default marker
// settings loaded from and saved to "Marker"/"Init").
#pragma once

#include <cstdint>
#include <vector>

class CMarkerMap {
public:
    // From the binary value "Marker"/"Init" of the user's application key; the built-in defaults when
    // it is missing.
    void LoadDefaults();
    bool SaveDefaults() const;
    bool HasStoredDefaults() const { return !m_stored.empty(); }

private:
    std::vector<std::uint8_t> m_stored; // the archived map as stored
};
