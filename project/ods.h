// The process-wide registry of data documents by 32-bit id. Archived objects that refer to a data
// document store its id and look it up here after a load. During a remap phase the ids read from an
// archive are registered under fresh ids, and lookups translate the old ids. The registry owns no
// document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/archive.h"

class CZRDocument;

class COds : public platform::ArchiveObject {
public:
    COds() = default;
    COds(const COds&) = delete;
    COds& operator=(const COds&) = delete;

    // The one registry of the process, made on first use and kept until the process ends.
    static COds& Instance();

    // The counter plus 1.
    std::uint32_t NextId();
    // Outside a remap phase: false when id is taken, else maps id to the document. In a remap phase:
    // false when id is already in the remap map, else a fresh id maps to the document and id maps to it
    // in the remap map.
    bool Register(std::uint32_t id, CZRDocument* document);
    void Unregister(std::uint32_t id);
    // Removes the document's entries (the remap entry first in a remap phase); whether the id map had
    // it.
    bool Remove(CZRDocument* document);
    // In a remap phase the remap map is searched, otherwise the id map; null when not found.
    bool Lookup(std::uint32_t id, CZRDocument*& document) const;
    bool FindId(CZRDocument* document, std::uint32_t& id) const;
    // ResolveReferences of every registered document, then ReferencesResolved of every one.
    void ResolveAll();
    void BeginRemap();
    void EndRemap();
    bool IsRemapped(std::uint32_t id) const;
    // As ResolveAll over the documents of the remap map.
    void ResolveSession();

    // The next-id counter, 32 bits.
    void Serialize(platform::Archive& ar) override;

private:
    // A hash map of 17 buckets walked bucket by bucket, the newest entry of a bucket first (the order
    // the resolve passes see the documents in).
    class IdMap {
    public:
        CZRDocument** Find(std::uint32_t id);
        CZRDocument* const* Find(std::uint32_t id) const;
        void Set(std::uint32_t id, CZRDocument* document);
        bool Erase(std::uint32_t id);
        // Removes the first entry (in walk order) whose document is `document`.
        bool EraseDocument(CZRDocument* document);
        bool FindDocument(CZRDocument* document, std::uint32_t& id) const;
        std::vector<CZRDocument*> Documents() const;

    private:
        static std::size_t Bucket(std::uint32_t id) { return (id >> 4) % 17; }
        // Each bucket keeps its newest entry last.
        std::array<std::vector<std::pair<std::uint32_t, CZRDocument*>>, 17> m_buckets;
    };

    static void Resolve(const std::vector<CZRDocument*>& documents);

    IdMap m_ids;
    std::unique_ptr<IdMap> m_remap;
    std::uint32_t m_nNextId = 0;
    std::int32_t m_bRemap = 0;
};
