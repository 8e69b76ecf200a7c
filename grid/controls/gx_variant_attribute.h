// A user attribute holding one variant: its type and its bytes (an array of bytes, 0x2011, for
// pictures and embedded objects). Archived as type, byte count and bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/engine/gx_user_attribute.h"

class CGXOleVarUserAttribute : public CGXAbstractUserAttribute {
    DECLARE_ARCHIVE_SERIAL(CGXOleVarUserAttribute)
public:
    static constexpr std::uint16_t kByteArray = 0x2011;
    CGXOleVarUserAttribute() = default;
    CGXOleVarUserAttribute(std::uint16_t type, std::vector<std::uint8_t> bytes)
        : m_vt(type), m_bytes(std::move(bytes))
    {
    }
    void Serialize(platform::Archive& ar) override;
    // Texts are ignored: the value is the variant.
    CGXAbstractUserAttribute& SetValue(const std::string&) override { return *this; }
    const std::string& GetValue() const override;
    CGXAbstractUserAttribute* Clone() const override { return new CGXOleVarUserAttribute(*this); }
    bool IsEmpty() const override { return m_vt == 0; }
    // Equal only to itself: an embedded object is the same object or another one, whatever its
    // bytes (a clone holds a copy of the variant, so it is another object).
    bool IsEqual(const CGXAbstractUserAttribute& other) const override { return IsEqualVariant(other); }
    // The same id and the very same variant.
    bool IsEqualVariant(const CGXAbstractUserAttribute& other) const;

    std::uint16_t GetType() const { return m_vt; }
    const std::vector<std::uint8_t>& GetBytes() const { return m_bytes; }
    void SetVariant(std::uint16_t type, std::vector<std::uint8_t> bytes)
    {
        m_vt = type;
        m_bytes = std::move(bytes);
    }
    bool m_bFromViewer = false;

private:
    std::uint16_t m_vt = 0; // empty
    std::vector<std::uint8_t> m_bytes;
};
