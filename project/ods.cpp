/*
 * Maps 32-bit ids to documents through one lasting table and a second one that BeginRemap creates
 * and EndRemap drops. Between the two calls Register files a document in both tables, under a
 * fresh id and under its archived id, and Lookup answers from the second table alone. Once loading
 * is done, the resolve calls copy the documents into a list and run two passes over it.
 */
#include "project/ods.h"

#include "values/zr_document.h"

// ---- the id map ----

CZRDocument** COds::IdMap::Find(std::uint32_t id)
{
    for (auto& entry : m_buckets[Bucket(id)])
        if (entry.first == id)
            return &entry.second;
    return nullptr;
}

CZRDocument* const* COds::IdMap::Find(std::uint32_t id) const
{
    return const_cast<IdMap*>(this)->Find(id);
}

void COds::IdMap::Set(std::uint32_t id, CZRDocument* document)
{
    // Overwriting in place keeps the entry's position, so the walk order changes only when an id
    // is new.
    if (CZRDocument** place = Find(id))
        *place = document;
    else
        m_buckets[Bucket(id)].emplace_back(id, document);
}

bool COds::IdMap::Erase(std::uint32_t id)
{
    auto& bucket = m_buckets[Bucket(id)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (it->first == id) {
            bucket.erase(it);
            return true;
        }
    }
    return false;
}

bool COds::IdMap::EraseDocument(CZRDocument* document)
{
    std::uint32_t id;
    return FindDocument(document, id) && Erase(id);
}

bool COds::IdMap::FindDocument(CZRDocument* document, std::uint32_t& id) const
{
    for (const auto& bucket : m_buckets) {
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            if (it->second == document) {
                id = it->first;
                return true;
            }
        }
    }
    return false;
}

std::vector<CZRDocument*> COds::IdMap::Documents() const
{
    std::vector<CZRDocument*> documents;
    for (const auto& bucket : m_buckets)
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
            documents.push_back(it->second);
    return documents;
}

// ---- COds ----

COds& COds::Instance()
{
    static COds* const registry = new COds; // kept for the rest of the process
    return *registry;
}

std::uint32_t COds::NextId()
{
    return ++m_nNextId;
}

bool COds::Register(std::uint32_t id, CZRDocument* document)
{
    if (m_bRemap) {
        if (m_remap->Find(id))
            return false;
        // With the counter at 40 and archived id 5, the document gets id 41 here and 5 in the
        // remap map.
        m_ids.Set(NextId(), document);
        m_remap->Set(id, document);
        return true;
    }
    if (m_ids.Find(id))
        return false;
    m_ids.Set(id, document);
    return true;
}

void COds::Unregister(std::uint32_t id)
{
    m_ids.Erase(id);
}

bool COds::Remove(CZRDocument* document)
{
    if (m_bRemap)
        m_remap->EraseDocument(document);
    // The result comes from the id map alone; a hit in the remap map doesn't count.
    return m_ids.EraseDocument(document);
}

bool COds::Lookup(std::uint32_t id, CZRDocument*& document) const
{
    CZRDocument* const* found = m_bRemap ? m_remap->Find(id) : m_ids.Find(id);
    document = found ? *found : nullptr;
    return found != nullptr;
}

bool COds::FindId(CZRDocument* document, std::uint32_t& id) const
{
    return m_ids.FindDocument(document, id);
}

void COds::Resolve(const std::vector<CZRDocument*>& documents)
{
    // Each document resolves its own references before any is told that all are resolved, so the
    // second pass can rely on the first.
    for (CZRDocument* document : documents)
        if (document)
            document->ResolveReferences();
    for (CZRDocument* document : documents)
        if (document)
            document->ReferencesResolved();
}

void COds::ResolveAll()
{
    Resolve(m_ids.Documents());
}

void COds::BeginRemap()
{
    m_bRemap = 1;
    m_remap = std::make_unique<IdMap>();
}

void COds::EndRemap()
{
    m_bRemap = 0;
    m_remap.reset();
}

bool COds::IsRemapped(std::uint32_t id) const
{
    return m_remap && m_remap->Find(id);
}

void COds::ResolveSession()
{
    // Must run before EndRemap, which drops the map; without a map nothing is resolved.
    if (m_remap)
        Resolve(m_remap->Documents());
}

void COds::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        ar << m_nNextId;
    else
        ar >> m_nNextId;
}
