/*
 * Gives each attribute a pooled variant of its own and carries it through copying, assignment,
 * archiving and destruction. The copy constructor, assignment and loading set contents through
 * SetVariant, which takes an object from the pool only when none is held and otherwise overwrites
 * the one there. Equality rests on this ownership, since it compares variant pointers and not
 * contents.
 */
#include "grid/controls/gx_variant_attribute.h"

#include <string>

IMPLEMENT_ARCHIVE_SERIAL(CGXOleVarUserAttribute, CGXAbstractUserAttribute, 0)

CGXOleVarUserAttribute::CGXOleVarUserAttribute(const CGXOleVarUserAttribute& other)
    : CGXAbstractUserAttribute(other), m_bFromViewer(other.m_bFromViewer)
{
    if (other.m_pVariant)
        SetVariant(*other.m_pVariant);
}

CGXOleVarUserAttribute& CGXOleVarUserAttribute::operator=(const CGXOleVarUserAttribute& other)
{
    if (this == &other)
        return *this;
    CGXAbstractUserAttribute::operator=(other);
    m_bFromViewer = other.m_bFromViewer;
    if (other.m_pVariant) {
        SetVariant(*other.m_pVariant);
    } else {
        // The pointer is cleared after the release, since the destructor would otherwise give the
        // same variant back a second time.
        Pool().Release(m_pVariant);
        m_pVariant = nullptr;
    }
    return *this;
}

CGXOleVarUserAttribute::~CGXOleVarUserAttribute()
{
    Pool().Release(m_pVariant);
}

void CGXOleVarUserAttribute::SetVariant(std::uint16_t type, std::vector<std::uint8_t> bytes)
{
    if (!m_pVariant)
        m_pVariant = Pool().Allocate();
    // A variant from the pool may still carry its last holder's contents, so type and bytes are
    // both overwritten.
    m_pVariant->vt = type;
    m_pVariant->bytes = std::move(bytes);
}

const std::string& CGXOleVarUserAttribute::GetValue() const
{
    static const std::string empty;
    return empty;
}

const std::vector<std::uint8_t>& CGXOleVarUserAttribute::GetBytes() const
{
    static const std::vector<std::uint8_t> none;
    return m_pVariant ? m_pVariant->bytes : none;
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
        if (vt == 0 && count == 0) {
            Pool().Release(m_pVariant);
            m_pVariant = nullptr;
        } else {
            SetVariant(vt, std::move(bytes));
        }
    }
}

bool CGXOleVarUserAttribute::IsEqualVariant(const CGXAbstractUserAttribute& other) const
{
    const auto* variant = dynamic_cast<const CGXOleVarUserAttribute*>(&other);
    // Two attributes of the same id that both hold no variant are equal here, as both pointers are
    // null; a clone of one that holds a variant is not.
    return variant && variant->m_nId == m_nId && variant->GetVariant() == GetVariant();
}
