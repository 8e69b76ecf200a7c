#include "grid/controls/gx_variant_attribute.h"

#include <string>

IMPLEMENT_ARCHIVE_SERIAL(CGXOleVarUserAttribute, CGXAbstractUserAttribute, 0)

const std::string& CGXOleVarUserAttribute::GetValue() const
{
    static const std::string empty;
    return empty;
}

void CGXOleVarUserAttribute::Serialize(platform::Archive& ar)
{
    CGXAbstractUserAttribute::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_vt;
        ar.WriteCount(static_cast<std::uint32_t>(m_bytes.size()));
        if (!m_bytes.empty())
            ar.Write(m_bytes.data(), m_bytes.size());
    } else {
        std::uint16_t vt = 0;
        ar >> vt;
        const std::uint32_t count = ar.ReadCount();
        ar.CheckCount(count, 1); // never more than the archive holds
        std::vector<std::uint8_t> bytes(count);
        if (count)
            ar.Read(bytes.data(), count);
        m_vt = vt;
        m_bytes = std::move(bytes);
    }
}

bool CGXOleVarUserAttribute::IsEqualVariant(const CGXAbstractUserAttribute& other) const
{
    const auto* variant = dynamic_cast<const CGXOleVarUserAttribute*>(&other);
    return variant && variant->m_nId == m_nId && &variant->m_bytes == &m_bytes;
}
