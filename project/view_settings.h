// Per-view records a measurement document keeps for its views: CViewSettings (name and five 32-bit
// values) and CExtraViewSettings (name, a mode and two 8-byte values). The views fill and read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/archive.h"

class CViewSettings : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CViewSettings)

public:
    CViewSettings() = default;
    explicit CViewSettings(std::string name) : m_strName(std::move(name)) {}

    // The name, then the five values.
    void Serialize(platform::Archive& ar) override;

    std::string m_strName;
    std::array<std::int32_t, 5> m_values{};
};

class CExtraViewSettings : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CExtraViewSettings)

public:
    static constexpr std::int32_t kVersion = 1;

    CExtraViewSettings() = default;
    explicit CExtraViewSettings(std::string name) : m_strName(std::move(name)) {}

    // Version 1 (ignored when read), the name, the mode, then the two 8-byte values.
    void Serialize(platform::Archive& ar) override;

    std::string m_strName;
    std::int32_t m_nMode = 0;
    double m_dValue1 = 0.0;
    double m_dValue2 = 0.0;
};
