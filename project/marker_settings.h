// The settings of one marker type: name, colour, what its ranges do in calculations (function kind),
// the dB adjustment of the correction kinds, whether the type is offered in the marker menus, and the
// option word of the impulse correction.
#pragma once

#include <cstdint>
#include <string>

#include "platform/archive.h"

// COLORREF: red in the low byte, then green, then blue.
constexpr std::uint32_t MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}

// What the ranges of a marker type do in calculations.
enum MarkerFunction : std::int32_t {
    mfExclude = 0,
    mfNoFunction = 1,
    mfSpecific = 2,
    mfManualCorrection = 3,
    mfResidual = 4,
    mfBackground = 5,
    mfTimeBlock = 6,
    mfManualCorrection2 = 7,
    mfResultCorrection = 8,
    mfResultCorrection2 = 9,
    mfImpulseCorrection = 10,
};

class CMarkerSettings : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CMarkerSettings)

public:
    static constexpr std::uint32_t kVersion = 6;

    CMarkerSettings() = default;
    CMarkerSettings(const CMarkerSettings&) = default;
    // Copies all six fields, the in-use flag included.
    CMarkerSettings& operator=(const CMarkerSettings&) = default;

    // Each setter stores its values and sets the in-use flag when any of them differs from the one held.
    void SetAll(const std::string& name, std::uint32_t color, std::int32_t function, double adjustment,
                std::int32_t option);
    void Set(const std::string& name, std::int32_t function, double adjustment);
    // All five, as SetAll (the option word is the impulse-correction flag).
    void Set(const std::string& name, std::uint32_t color, std::int32_t function, double adjustment,
             std::int32_t impulseCorrection)
    {
        SetAll(name, color, function, adjustment, impulseCorrection);
    }
    void SetName(const std::string& name);

    std::string GetName() const { return m_strName; }
    std::uint32_t GetColor() const { return m_crColor; }
    std::int32_t GetFunction() const { return m_nFunction; }
    std::int32_t GetOption() const { return m_nOption; }
    // The adjustment for the correction kinds 3, 7, 8 and 9; 0.0 for every other kind.
    double GetAdjustment() const;
    // The adjustment as stored, whatever the kind.
    double GetStoredAdjustment() const { return m_dAdjustment; }
    bool IsInUse() const { return m_bInUse != 0; }
    void SetInUse(bool inUse) { m_bInUse = inUse ? 1 : 0; }
    void SetFunction(std::int32_t function) { m_nFunction = function; }

    // Name, colour, function kind, adjustment (exact) and option; the in-use flag is not compared.
    bool operator==(const CMarkerSettings& other) const;
    bool operator!=(const CMarkerSettings& other) const { return !(*this == other); }

    // Writes its own version word (6) first; reads versions 1 to 6.
    void Serialize(platform::Archive& ar) override;
    // The form inside the oldest marker lists: name, colour, function kind.
    void SerializeOld(platform::Archive& ar);

private:
    std::string m_strName;
    std::uint32_t m_crColor = 0;
    std::int32_t m_nFunction = 0;
    double m_dAdjustment = 0.0;
    std::int32_t m_bInUse = 0;
    std::int32_t m_nOption = 0;
};
