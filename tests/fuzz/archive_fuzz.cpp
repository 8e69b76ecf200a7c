// Reads untrusted bytes as an archive of a small object graph. A read either fails with an
// ArchiveException or gives a graph that, written again, reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "tests/support/object_pool.h"

using platform::Archive;
using platform::ArchiveObject;

namespace {

using testenv::FreePool;
using testenv::Pool;
using testenv::PooledObject;

// Children (a count and objects of its own kind), a text, raw bytes and a reference to anything.
class FuzzNode : public PooledObject {
    DECLARE_ARCHIVE_SERIAL(FuzzNode)
public:
    std::int32_t m_value = 0;
    std::string m_text;
    std::string m_raw;
    std::vector<FuzzNode*> m_children;
    ArchiveObject* m_ref = nullptr;

    void Serialize(Archive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_value << m_text;
            ar.WriteRawString(m_raw);
            ar.WriteCount(static_cast<std::uint32_t>(m_children.size()));
            for (FuzzNode* child : m_children)
                ar << child;
            ar << m_ref;
        } else {
            ar >> m_value >> m_text;
            m_raw = ar.ReadRawString();
            std::uint32_t count = ar.ReadCount();
            ar.CheckCount(count, 2);
            m_children.resize(count);
            for (FuzzNode*& child : m_children)
                ar >> child;
            m_ref = ar.ReadObject();
        }
    }
};
IMPLEMENT_ARCHIVE_SERIAL(FuzzNode, ArchiveObject, 1)

// A versionable leaf: its body depends on the stored schema.
class FuzzLeaf : public PooledObject {
    DECLARE_ARCHIVE_SERIAL(FuzzLeaf)
public:
    std::uint32_t m_schema = 2;
    double m_value = 0;
    std::vector<std::uint16_t> m_words;

    void Serialize(Archive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_value;
            ar.WriteCount(static_cast<std::uint32_t>(m_words.size()));
            for (auto w : m_words)
                ar << w;
        } else {
            m_schema = ar.GetObjectSchema();
            if (m_schema > 2)
                throw platform::ArchiveException(platform::ArchiveException::badSchema);
            ar >> m_value;
            if (m_schema >= 1) {
                std::uint32_t count = ar.ReadCount();
                ar.CheckCount(count, sizeof(std::uint16_t));
                m_words.resize(count);
                for (auto& w : m_words)
                    ar >> w;
            }
        }
    }
};
IMPLEMENT_ARCHIVE_SERIAL(FuzzLeaf, ArchiveObject, platform::kVersionableSchema | 2)

// Reads the stream: a mapped object, then objects until the end.
std::vector<ArchiveObject*> ReadAll(const std::vector<std::uint8_t>& bytes, ArchiveObject* mapped)
{
    platform::MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    ar.MapObject(mapped);
    std::vector<ArchiveObject*> roots;
    while (ar.BytesLeft() > 0)
        roots.push_back(ar.ReadObject());
    return roots;
}

std::vector<std::uint8_t> WriteAll(const std::vector<ArchiveObject*>& roots, ArchiveObject* mapped)
{
    platform::MemoryStream stream;
    Archive ar(stream, Archive::store);
    ar.MapObject(mapped);
    for (ArchiveObject* root : roots) {
        // A leaf read with an older schema is written in the current one, so compare only graphs
        // of current leaves.
        ar << root;
    }
    return stream.Data();
}

bool AllLeavesCurrent()
{
    for (ArchiveObject* obj : Pool()) {
        if (auto* leaf = dynamic_cast<FuzzLeaf*>(obj); leaf && leaf->m_schema != 2)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> input(data, data + size);
    FuzzNode mapped;
    Pool().erase(&mapped);
    try {
        auto roots = ReadAll(input, &mapped);
        if (AllLeavesCurrent()) {
            auto first = WriteAll(roots, &mapped);
            FreePool();
            auto second = WriteAll(ReadAll(first, &mapped), &mapped);
            if (first != second)
                std::abort();
        }
    } catch (const platform::ArchiveException&) {
    }
    FreePool();
    return 0;
}
