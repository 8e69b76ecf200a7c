// A user attribute holding one variant: its type and its bytes (an array of bytes, 0x2011, for
// pictures and embedded objects). Archived as type, byte count and bytes; an attribute without a
// variant as type 0 and no bytes. The variant objects come from a process-wide pool and go back to
// it with their attribute.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/controls/gx_captive_manager.h"

#include "grid/engine/gx_user_attribute.h"

// One variant value: its type (0 empty) and its bytes.
struct GXVariant {
    std::uint16_t vt = 0;
    std::vector<std::uint8_t> bytes;
};

class CGXOleVarUserAttribute : public CGXAbstractUserAttribute {
    DECLARE_ARCHIVE_SERIAL(CGXOleVarUserAttribute)
public:
    static constexpr std::uint16_t kByteArray = 0x2011;
    CGXOleVarUserAttribute() = default;
    explicit CGXOleVarUserAttribute(const GXVariant& variant) { SetVariant(variant); }
    CGXOleVarUserAttribute(std::uint16_t type, std::vector<std::uint8_t> bytes)
    {
        SetVariant(type, std::move(bytes));
    }
    // A copy holds a variant of its own (a copy of the other's, when it has one).
    CGXOleVarUserAttribute(const CGXOleVarUserAttribute& other);
    CGXOleVarUserAttribute& operator=(const CGXOleVarUserAttribute& other);
    // Gives the variant back to the pool, not cleared.
    ~CGXOleVarUserAttribute() override;
    void Serialize(platform::Archive& ar) override;
    // Texts are ignored: the value is the variant.
    CGXAbstractUserAttribute& SetValue(const std::string&) override { return *this; }
    const std::string& GetValue() const override;
    // A new attribute with a copy of the variant (none when there is none).
    CGXAbstractUserAttribute* Clone() const override { return new CGXOleVarUserAttribute(*this); }
    // No variant, or an empty one.
    bool IsEmpty() const override { return !m_pVariant || m_pVariant->vt == 0; }
    // Equal only to itself: an embedded object is the same object or another one, whatever its
    // bytes (a clone holds a copy of the variant, so it is another object).
    bool IsEqual(const CGXAbstractUserAttribute& other) const override { return IsEqualVariant(other); }
    // The same id and the very same variant.
    bool IsEqualVariant(const CGXAbstractUserAttribute& other) const;

    // The variant held; none when it was never set.
    const GXVariant* GetVariant() const { return m_pVariant; }
    // Copies a variant over the one held, or into one taken from the pool.
    void SetVariant(const GXVariant& variant) { SetVariant(variant.vt, variant.bytes); }
    void SetVariant(std::uint16_t type, std::vector<std::uint8_t> bytes);
    std::uint16_t GetType() const { return m_pVariant ? m_pVariant->vt : 0; }
    const std::vector<std::uint8_t>& GetBytes() const;
    bool m_bFromViewer = false;

    // The pool of the attributes' variants.
    static CGXCaptiveManager<GXVariant>& Pool() { return CGXCaptiveManager<GXVariant>::Get(); }

private:
    // From the pool on first use; none until a variant is set.
    GXVariant* m_pVariant = nullptr;
};
