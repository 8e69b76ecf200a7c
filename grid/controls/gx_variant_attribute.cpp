#include "grid/controls/gx_variant_attribute.h"

#include <string>

IMPLEMENT_ARCHIVE_SERIAL(CGXOleVarUserAttribute, CGXAbstractUserAttribute, 0)

const std::string& CGXOleVarUserAttribute::GetValue() const
{
    static const std::string empty;
    return empty;
}

const std::vector<std::uint8_t>& CGXOleVarUserAttribute::GetBytes() const
{
    static const std::vector<std::uint8_t> none;
    return m_variant ? m_variant->bytes : none;
}

void CGXOleVarUserAttribute::Serialize(platform::Archive& ar)
{
    CGXAbstractUserAttribute::Serialize(ar);
    if (ar.IsStoring()) {
        const std::vector<std::uint8_t>& bytes = GetBytes();
        ar << GetType();
        ar.WriteCount(static_cast<std::uint32_t>(bytes.size()));
        if (!bytes.empty())
            ar.Write(bytes.data(), bytes.size());
    } else {
        std::uint16_t vt = 0;
        ar >> vt;
        const std::uint32_t count = ar.ReadCount();
        ar.CheckCount(count, 1); // never more than the archive holds
        std::vector<std::uint8_t> bytes(count);
        if (count)
            ar.Read(bytes.data(), count);
        // Type 0 without bytes is an attribute that had no variant.
        if (vt == 0 && count == 0)
            m_variant.reset();
        else
            m_variant = GXVariant{vt, std::move(bytes)};
    }
}

bool CGXOleVarUserAttribute::IsEqualVariant(const CGXAbstractUserAttribute& other) const
{
    const auto* variant = dynamic_cast<const CGXOleVarUserAttribute*>(&other);
    return variant && variant->m_nId == m_nId && variant->GetVariant() == GetVariant();
}
