#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/archive.h"
#include "tests/support/object_pool.h"

using platform::Archive;
using platform::ArchiveException;
using platform::ArchiveObject;
using platform::MemoryStream;

namespace {

using testenv::FreePool;
using testenv::Pool;
using testenv::PooledObject;

// A node: a value, a name, child nodes (a count and objects) and one reference to any object.
class TestNode : public PooledObject {
    DECLARE_ARCHIVE_SERIAL(TestNode)
public:
    std::int32_t m_value = 0;
    std::string m_name;
    std::vector<TestNode*> m_children;
    ArchiveObject* m_ref = nullptr;

    void Serialize(Archive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_value << m_name;
            ar.WriteCount(static_cast<std::uint32_t>(m_children.size()));
            for (TestNode* child : m_children)
                ar << child;
            ar << m_ref;
        } else {
            ar >> m_value >> m_name;
            std::uint32_t count = ar.ReadCount();
            ar.CheckCount(count, 2);
            m_children.resize(count);
            for (TestNode*& child : m_children)
                ar >> child;
            m_ref = ar.ReadObject();
        }
    }
};
IMPLEMENT_ARCHIVE_SERIAL(TestNode, ArchiveObject, 1)

// A versionable leaf that records the schemas it was given while being read.
class TestLeaf : public PooledObject {
    DECLARE_ARCHIVE_SERIAL(TestLeaf)
public:
    std::uint16_t m_word = 0;
    std::uint32_t m_firstSchema = 0, m_secondSchema = 0;

    void Serialize(Archive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_word;
        } else {
            m_firstSchema = ar.GetObjectSchema();
            m_secondSchema = ar.GetObjectSchema();
            ar >> m_word;
        }
    }
};
IMPLEMENT_ARCHIVE_SERIAL(TestLeaf, ArchiveObject, platform::kVersionableSchema | 3)

// A class derived from TestNode, stored under another name than its C++ name.
class TestSubNode : public TestNode {
    DECLARE_ARCHIVE_SERIAL(TestSubNode)
};
IMPLEMENT_ARCHIVE_SERIAL_NAMED(TestSubNode, TestNode, "TestSub<1>", 0x10001)

// A record that reads one object and drops it, then a word (as old records of a few classes do).
class TestDropper : public PooledObject {
    DECLARE_ARCHIVE_SERIAL(TestDropper)
public:
    std::uint16_t m_word = 0;

    // Whether the objects it drops have placed themselves elsewhere (as a tree node in its tree).
    static inline bool s_droppedPlaceThemselves = false;

    void Serialize(Archive& ar) override
    {
        if (ar.IsStoring())
            return;
        if (s_droppedPlaceThemselves)
            ar.ReadAndDropObject([](const ArchiveObject*) { return true; });
        else
            ar.ReadAndDropObject();
        ar >> m_word;
    }
};
IMPLEMENT_ARCHIVE_SERIAL(TestDropper, ArchiveObject, 1)

// A record that takes one object (any reference) and then a word.
class TestTaker : public PooledObject {
    DECLARE_ARCHIVE_SERIAL(TestTaker)
public:
    ArchiveObject* m_taken = nullptr;
    std::uint16_t m_word = 0;

    void Serialize(Archive& ar) override
    {
        if (ar.IsStoring())
            return;
        m_taken = ar.ReadObject();
        ar >> m_word;
    }
};
IMPLEMENT_ARCHIVE_SERIAL(TestTaker, ArchiveObject, 1)

// A class with a run-time class record only.
class TestDynamic : public ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(TestDynamic)
};
IMPLEMENT_ARCHIVE_DYNAMIC(TestDynamic, ArchiveObject)

class ArchiveTest : public ::testing::Test {
protected:
    void TearDown() override { FreePool(); }

    template <class T> static T* New() { return new T; }

    static std::vector<std::uint8_t> Bytes(std::initializer_list<int> list)
    {
        return std::vector<std::uint8_t>(list.begin(), list.end());
    }
    static std::vector<std::uint8_t> Slice(const MemoryStream& s, std::size_t from, std::size_t size)
    {
        return std::vector<std::uint8_t>(s.Data().begin() + from, s.Data().begin() + from + size);
    }
};

TEST_F(ArchiveTest, RunTimeClassesAndRegistry)
{
    auto* sub = New<TestSubNode>();
    EXPECT_TRUE(sub->IsKindOf(ARCHIVE_CLASS(TestNode)));
    EXPECT_TRUE(sub->IsKindOf(ARCHIVE_CLASS(ArchiveObject)));
    EXPECT_FALSE(sub->IsKindOf(ARCHIVE_CLASS(TestLeaf)));
    EXPECT_TRUE(sub->IsSerializable());
    TestDynamic dynamic;
    EXPECT_FALSE(dynamic.IsSerializable());
    EXPECT_TRUE(dynamic.IsKindOf(ARCHIVE_CLASS(TestDynamic)));

    EXPECT_EQ(platform::ArchiveClass::FromName("TestSub<1>"), ARCHIVE_CLASS(TestSubNode));
    EXPECT_EQ(platform::ArchiveClass::FromName("TestSubNode"), nullptr);
    EXPECT_EQ(platform::ArchiveClass::FromName("testnode"), nullptr);
    EXPECT_EQ(platform::ArchiveClass::FromName("TestDynamic"), nullptr);
    std::unique_ptr<ArchiveObject> created(ARCHIVE_CLASS(TestLeaf)->CreateObject());
    Pool().erase(created.get());
    EXPECT_EQ(created->GetRuntimeClass(), ARCHIVE_CLASS(TestLeaf));
}

// A small graph, byte for byte: MapObject, class records, the class tag of a known class, back
// references, a null, a versionable class (its schema stored without the versionable bit) and a
// class record written alone.
TEST_F(ArchiveTest, GoldenBytesOfSmallGraph)
{
    auto* root = New<TestNode>();
    auto* child = New<TestNode>();
    auto* leaf = New<TestLeaf>();
    root->m_value = 7;
    root->m_name = "a";
    root->m_children = {child};
    root->m_ref = leaf;
    child->m_value = 8;
    child->m_ref = root; // a cycle
    leaf->m_word = 0xBEEF;
    TestDynamic sentinel;

    MemoryStream stream;
    {
        Archive ar(stream, Archive::store);
        ar.MapObject(&sentinel); // index 1
        ar << root << leaf << static_cast<ArchiveObject*>(nullptr);
        ar.WriteClass(ARCHIVE_CLASS(TestLeaf));
        ar.WriteClass(ARCHIVE_CLASS(TestSubNode));
        ar.MapObject(&sentinel); // index 8
        ar << &sentinel;
    }
    const auto expected = Bytes({
        0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'T', 'e', 's', 't', 'N', 'o', 'd', 'e', // class 2
        // root, index 3
        0x07, 0x00, 0x00, 0x00, 0x01, 'a', 0x01, 0x00, 0x02, 0x80, // child of class 2, index 4
        0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,      // value, "", no children, ref root
        // root's ref: class record 5 (schema 3), leaf index 6
        0xFF, 0xFF, 0x03, 0x00, 0x08, 0x00, 'T', 'e', 's', 't', 'L', 'e', 'a', 'f', 0xEF, 0xBE, 0x06,
        0x00,       // leaf again: back reference
        0x00, 0x00, // null
        0x05, 0x80, // WriteClass of a known class
        0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00, 'T', 'e', 's', 't', 'S', 'u', 'b', '<', '1', '>', // class 7
        0x08, 0x00, // the object given index 8 by MapObject
    });
    EXPECT_EQ(stream.Data(), expected);

    stream.Seek(0);
    Archive ar(stream, Archive::load);
    ar.MapObject(&sentinel);
    auto* root2 = ar.ReadObjectAs<TestNode>();
    ASSERT_NE(root2, nullptr);
    EXPECT_EQ(root2->m_value, 7);
    EXPECT_EQ(root2->m_name, "a");
    ASSERT_EQ(root2->m_children.size(), 1u);
    EXPECT_EQ(root2->m_children[0]->m_value, 8);
    EXPECT_EQ(root2->m_children[0]->m_ref, root2);
    auto* leaf2 = dynamic_cast<TestLeaf*>(root2->m_ref);
    ASSERT_NE(leaf2, nullptr);
    EXPECT_EQ(leaf2->m_word, 0xBEEF);
    EXPECT_EQ(leaf2->m_firstSchema, 3u);
    EXPECT_EQ(leaf2->m_secondSchema, 0xFFFFFFFFu);
    EXPECT_EQ(ar.ReadObject(), leaf2);
    EXPECT_EQ(ar.ReadObject(), nullptr);
    std::uint32_t schema = 0;
    EXPECT_EQ(ar.ReadClass(nullptr, &schema), ARCHIVE_CLASS(TestLeaf));
    EXPECT_EQ(schema, 3u);
    EXPECT_EQ(ar.ReadClass(ARCHIVE_CLASS(TestNode), &schema), ARCHIVE_CLASS(TestSubNode));
    EXPECT_EQ(schema, 1u);
    ar.MapObject(&sentinel);
    EXPECT_EQ(ar.ReadObject(), &sentinel);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

TEST_F(ArchiveTest, SharedObjectsNullsAndDerivedClassesRoundTrip)
{
    auto* root = New<TestNode>();
    auto* shared = New<TestSubNode>();
    shared->m_name = "sh\xC3\xA4red \xE2\x82\xAC"; // "shäred €"
    shared->m_ref = shared;                        // refers to itself
    for (int i = 0; i < 5; ++i) {
        auto* child = New<TestNode>();
        child->m_value = i;
        child->m_children = {shared};
        child->m_ref = i % 2 ? nullptr : static_cast<ArchiveObject*>(root);
        root->m_children.push_back(child);
    }
    root->m_children.push_back(shared);
    root->m_children.push_back(nullptr);

    MemoryStream stream;
    {
        Archive ar(stream, Archive::store);
        ar << root;
    }
    stream.Seek(0);
    Archive ar(stream, Archive::load);
    TestNode* root2 = nullptr;
    ar >> root2;
    ASSERT_EQ(root2->m_children.size(), 7u);
    auto* shared2 = root2->m_children[5];
    ASSERT_NE(shared2, nullptr);
    EXPECT_EQ(shared2->GetRuntimeClass(), ARCHIVE_CLASS(TestSubNode));
    EXPECT_EQ(shared2->m_name, "sh\xC3\xA4red \xE2\x82\xAC");
    EXPECT_EQ(shared2->m_ref, shared2);
    EXPECT_EQ(root2->m_children[6], nullptr);
    for (int i = 0; i < 5; ++i) {
        auto* child = root2->m_children[i];
        EXPECT_EQ(child->m_value, i);
        EXPECT_EQ(child->m_children, std::vector<TestNode*>{shared2});
        EXPECT_EQ(child->m_ref, i % 2 ? nullptr : root2);
    }
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

TEST_F(ArchiveTest, PrimitivesAreLittleEndian)
{
    MemoryStream stream;
    {
        Archive ar(stream, Archive::store);
        ar << 'x' << std::uint8_t{0x81} << std::int8_t{-2} << std::uint16_t{0x1234} << std::int16_t{-2}
           << std::uint32_t{0x12345678} << std::int32_t{-2} << std::uint64_t{0x0102030405060708}
           << std::int64_t{-2} << 1.5f << -2.0;
    }
    const auto expected =
        Bytes({'x',  0x81, 0xFE, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
               0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
               0xFF, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0});
    EXPECT_EQ(stream.Data(), expected);

    stream.Seek(0);
    Archive ar(stream, Archive::load);
    char c;
    std::uint8_t u8;
    std::int8_t i8;
    std::uint16_t u16;
    std::int16_t i16;
    std::uint32_t u32;
    std::int32_t i32;
    std::uint64_t u64;
    std::int64_t i64;
    float f;
    double d;
    ar >> c >> u8 >> i8 >> u16 >> i16 >> u32 >> i32 >> u64 >> i64 >> f >> d;
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(u8, 0x81);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.0);
    EXPECT_THROW(ar >> u8, ArchiveException);
}

TEST_F(ArchiveTest, StringLengthForms)
{
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        if (c.length)
            text.back() = 'y';
        MemoryStream stream;
        {
            Archive ar(stream, Archive::store);
            ar << text;
        }
        ASSERT_EQ(stream.Data().size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Slice(stream, 0, c.prefix.size()), c.prefix) << c.length;
        stream.Seek(0);
        Archive ar(stream, Archive::load);
        EXPECT_EQ(ar.ReadString(), text) << c.length;
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
}

TEST_F(ArchiveTest, StringsAreWindows1252InTheArchiveAndRawStringsKeepTheirBytes)
{
    MemoryStream stream;
    {
        Archive ar(stream, Archive::store);
        ar.WriteString("\xC3\xA4\xE2\x82\xAC\xC2\xB0"); // "ä€°"
        ar.WriteRawString("\xC3\xA4");
        ar.WriteString("\xE2\x88\x9E"); // infinity: not in Windows-1252
    }
    EXPECT_EQ(stream.Data(), Bytes({0x03, 0xE4, 0x80, 0xB0, 0x02, 0xC3, 0xA4, 0x01, '?'}));
    stream.Seek(0);
    Archive ar(stream, Archive::load);
    EXPECT_EQ(ar.ReadRawString(), "\xE4\x80\xB0");
    EXPECT_EQ(ar.ReadString(), "\xC3\x83\xC2\xA4"); // the two bytes read as Windows-1252
    EXPECT_EQ(ar.ReadString(), "?");
}

TEST_F(ArchiveTest, CountForms)
{
    struct Case {
        std::uint32_t count;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        MemoryStream stream;
        {
            Archive ar(stream, Archive::store);
            ar.WriteCount(c.count);
        }
        EXPECT_EQ(stream.Data(), c.bytes) << c.count;
        stream.Seek(0);
        Archive ar(stream, Archive::load);
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

TEST_F(ArchiveTest, LargeCountOfChildrenRoundTrips)
{
    auto* root = New<TestNode>();
    auto* shared = New<TestNode>();
    root->m_children.assign(70000, shared);
    MemoryStream stream;
    {
        Archive ar(stream, Archive::store);
        ar << root;
    }
    stream.Seek(0);
    Archive ar(stream, Archive::load);
    auto* root2 = ar.ReadObjectAs<TestNode>();
    ASSERT_EQ(root2->m_children.size(), 70000u);
    EXPECT_EQ(root2->m_children.front(), root2->m_children.back());
}

// More than 40,000 objects: indexes from 0x7FFF up take the long form, for objects and classes.
TEST_F(ArchiveTest, LongIndexFormWithManyObjects)
{
    constexpr int kChildren = 40000;
    auto* root = New<TestNode>();
    for (int i = 0; i < kChildren; ++i) {
        auto* child = New<TestNode>();
        child->m_value = i;
        root->m_children.push_back(child);
    }
    // Indexes: class TestNode 1, root 2, children 3 to 40002; TestLeaf's class 40003, leaves 40004 on.
    auto* leaf1 = New<TestLeaf>();
    auto* leaf2 = New<TestLeaf>();
    leaf2->m_word = 2;
    auto* last = root->m_children.back();
    auto* early = root->m_children[0x7FFE - 3]; // index 0x7FFE, the last short one
    auto* first_long = root->m_children[0x7FFF - 3];

    MemoryStream stream;
    std::size_t mark = 0;
    {
        Archive ar(stream, Archive::store);
        ar << root << leaf1;
        mark = stream.Data().size();
        ar << leaf2 << last << early << first_long;
    }
    EXPECT_EQ(Slice(stream, mark, 8), Bytes({0xFF, 0x7F, 0x43, 0x9C, 0x00, 0x80, 0x02, 0x00})); // class 40003
    EXPECT_EQ(Slice(stream, mark + 8, 6), Bytes({0xFF, 0x7F, 0x42, 0x9C, 0x00, 0x00})); // object 40002
    EXPECT_EQ(Slice(stream, mark + 14, 2), Bytes({0xFE, 0x7F}));
    EXPECT_EQ(Slice(stream, mark + 16, 6), Bytes({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}));
    // A child of the same class with an index past 0x7FFF still uses its class's short tag; each
    // child takes 11 bytes after the root's 14-byte class record and 7-byte head.
    EXPECT_EQ(Slice(stream, 14 + 7 + 11 * (0x8000 - 3), 2), Bytes({0x01, 0x80}));

    stream.Seek(0);
    Archive ar(stream, Archive::load);
    auto* root2 = ar.ReadObjectAs<TestNode>();
    ASSERT_EQ(root2->m_children.size(), std::size_t(kChildren));
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(root2->m_children[i]->m_value, i);
    auto* leaf1b = ar.ReadObjectAs<TestLeaf>();
    auto* leaf2b = ar.ReadObjectAs<TestLeaf>();
    ASSERT_NE(leaf1b, leaf2b);
    EXPECT_EQ(leaf2b->m_word, 2);
    EXPECT_EQ(leaf2b->m_firstSchema, 3u);
    EXPECT_EQ(ar.ReadObject(), root2->m_children.back());
    EXPECT_EQ(ar.ReadObject(), root2->m_children[0x7FFE - 3]);
    EXPECT_EQ(ar.ReadObject(), root2->m_children[0x7FFF - 3]);
}

// MapObject counts alike in both directions, so indexes past it stay aligned; the class index
// 0x7FFE is the last one with a short tag.
TEST_F(ArchiveTest, MappedIndexesAtTheShortFormBoundary)
{
    TestDynamic sentinel;
    auto* a = New<TestLeaf>();
    auto* b = New<TestLeaf>();
    auto* c = New<TestNode>();
    auto* d = New<TestNode>();
    MemoryStream stream;
    std::size_t marks[3] = {};
    {
        Archive ar(stream, Archive::store);
        for (int i = 1; i < 0x7FFE; ++i)
            ar.MapObject(&sentinel);
        ar << a; // class 0x7FFE, object 0x7FFF
        marks[0] = stream.Data().size();
        ar << b; // object 0x8000
        marks[1] = stream.Data().size();
        ar << c; // class 0x8001, object 0x8002
        ar << d; // object 0x8003
        marks[2] = stream.Data().size();
        ar << a;
    }
    EXPECT_EQ(Slice(stream, marks[0], 2), Bytes({0xFE, 0xFF}));
    EXPECT_EQ(Slice(stream, marks[2] - 9 - 6, 6), Bytes({0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80})); // d's class
    EXPECT_EQ(Slice(stream, marks[2], 6), Bytes({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}));

    stream.Seek(0);
    Archive ar(stream, Archive::load);
    for (int i = 1; i < 0x7FFE; ++i)
        ar.MapObject(&sentinel);
    auto* a2 = ar.ReadObjectAs<TestLeaf>();
    auto* b2 = ar.ReadObjectAs<TestLeaf>();
    EXPECT_NE(a2, b2);
    ar.ReadObjectAs<TestNode>();
    auto* d2 = ar.ReadObjectAs<TestNode>();
    EXPECT_EQ(d2->GetRuntimeClass(), ARCHIVE_CLASS(TestNode));
    EXPECT_EQ(ar.ReadObject(), a2);
}

TEST_F(ArchiveTest, VersionableClassAcceptsAnyStoredSchemaAndNestedReadsKeepIt)
{
    // A node whose ref is a TestLeaf stored with schema 9; the node asks its own schema afterwards.
    const auto bytes =
        Bytes({0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'T', 'e', 's', 't', 'N', 'o', 'd', 'e', 0x00, 0x00,
               0x00, 0x00, 0x00, 0x00, 0x00, // value, name, no children
               0xFF, 0xFF, 0x09, 0x00, 0x08, 0x00, 'T', 'e', 's', 't', 'L', 'e', 'a', 'f', 0x34, 0x12});
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    auto* node = ar.ReadObjectAs<TestNode>();
    auto* leaf = dynamic_cast<TestLeaf*>(node->m_ref);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->m_firstSchema, 9u);
    EXPECT_EQ(leaf->m_secondSchema, 0xFFFFFFFFu);
    EXPECT_EQ(leaf->m_word, 0x1234);
    EXPECT_EQ(ar.GetObjectSchema(), 0xFFFFFFFFu); // outside any object
}

// A parent that reads its schema after a nested object still gets its own.
class TestOuter : public PooledObject {
    DECLARE_ARCHIVE_SERIAL(TestOuter)
public:
    std::uint32_t m_schema = 0;
    void Serialize(Archive& ar) override
    {
        if (ar.IsStoring()) {
            ar << static_cast<ArchiveObject*>(nullptr) << New();
        } else {
            ar.ReadObject();
            ar.ReadObject();
            m_schema = ar.GetObjectSchema();
        }
    }
    static ArchiveObject* New()
    {
        static TestLeaf leaf; // outside the pool
        Pool().erase(&leaf);
        return &leaf;
    }
};
IMPLEMENT_ARCHIVE_SERIAL(TestOuter, ArchiveObject, platform::kVersionableSchema | 5)

TEST_F(ArchiveTest, SchemaSurvivesNestedObjects)
{
    auto* outer = New<TestOuter>();
    MemoryStream stream;
    {
        Archive ar(stream, Archive::store);
        ar << outer;
    }
    stream.Seek(0);
    Archive ar(stream, Archive::load);
    EXPECT_EQ(ar.ReadObjectAs<TestOuter>()->m_schema, 5u);
}

TEST_F(ArchiveTest, WritingAClassWithoutSchemaFails)
{
    TestDynamic dynamic;
    MemoryStream stream;
    Archive ar(stream, Archive::store);
    try {
        ar << &dynamic;
        FAIL();
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.m_cause, ArchiveException::genericException);
    }
}

TEST_F(ArchiveTest, WrongDirectionRaises)
{
    MemoryStream stream;
    Archive storing(stream, Archive::store);
    std::uint8_t byte = 0;
    try {
        storing >> byte;
        FAIL();
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.m_cause, ArchiveException::writeOnly);
    }
    Archive loading(stream, Archive::load);
    try {
        loading << byte;
        FAIL();
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.m_cause, ArchiveException::readOnly);
    }
}

// Objects nested deeper than the archive allows stop with an error, not with an exhausted stack.
TEST_F(ArchiveTest, DeepNestingIsRefused)
{
    const auto header = Bytes({0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'T', 'e', 's', 't', 'N', 'o', 'd', 'e'});
    // A node of the known class whose one child follows: tag, value, empty name, count 1.
    const auto level = Bytes({0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), level.begin() + 2, level.end());
    for (int i = 0; i < 100000; ++i)
        bytes.insert(bytes.end(), level.begin(), level.end());
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    try {
        ar.ReadObject();
        FAIL();
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.m_cause, ArchiveException::genericException);
    }
}

// Bad input: every case gives its cause, never a crash or an allocation beyond the input.
TEST_F(ArchiveTest, BadInputGivesTheRightCause)
{
    using C = ArchiveException::Cause;
    const std::vector<int> nodeClass = {0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'T',
                                        'e',  's',  't',  'N',  'o',  'd',  'e'};
    const std::vector<int> leafClass = {0xFF, 0xFF, 0x03, 0x00, 0x08, 0x00, 'T',
                                        'e',  's',  't',  'L',  'e',  'a',  'f'};
    auto cat = [](std::vector<std::vector<int>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<int> emptyNode = {0, 0, 0, 0, 0, 0, 0}; // value, "", count 0
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        C cause;
    };
    const Case cases[] = {
        {"empty", {}, C::endOfFile},
        {"half a tag", {0xFF}, C::endOfFile},
        {"truncated class record", cat({{0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'T', 'e'}}), C::endOfFile},
        {"name length past the end", cat({{0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xFF, 'T'}}), C::endOfFile},
        {"truncated body", cat({nodeClass, {7, 0, 0}}), C::endOfFile},
        {"body without its reference", cat({nodeClass, emptyNode}), C::endOfFile},
        {"back reference to nothing", {0x05, 0x00}, C::badIndex},
        {"long back reference to nothing", {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}, C::badIndex},
        {"class tag of no class", {0x01, 0x80}, C::badIndex},
        {"class tag 0", {0x00, 0x80}, C::badIndex},
        {"long class tag of no class", {0xFF, 0x7F, 0x05, 0x00, 0x00, 0x80}, C::badIndex},
        {"class tag naming an object", cat({nodeClass, emptyNode, {0x02, 0x80}}), C::badIndex},
        {"back reference to a class", cat({nodeClass, emptyNode, {0x01, 0x00}}), C::badIndex},
        {"unknown class", {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'F', 'o', 'o'}, C::badClass},
        {"class name differing in case",
         {0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 't', 'e', 's', 't', 'n', 'o', 'd', 'e'},
         C::badClass},
        {"class that is never archived",
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x00, 'T', 'e', 's', 't', 'D', 'y', 'n', 'a', 'm', 'i', 'c'},
         C::badClass},
        {"unrelated class where a node is expected", cat({leafClass, {0, 0}}), C::badClass},
        {"child of an unrelated class", cat({nodeClass, {0, 0, 0, 0, 0, 1, 0}, leafClass}), C::badClass},
        {"back reference to an unrelated class",
         cat({nodeClass, {0, 0, 0, 0, 0, 2, 0}, {0x01, 0x80}, emptyNode, leafClass, {0, 0}, {0x05, 0x00}}),
         C::badClass},
        {"bad schema",
         {0xFF, 0xFF, 0x02, 0x00, 0x08, 0x00, 'T', 'e', 's', 't', 'N', 'o', 'd', 'e'},
         C::badSchema},
        {"huge string length", cat({nodeClass, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
         C::endOfFile},
        {"string length past the end", cat({nodeClass, {0, 0, 0, 0, 0xFF, 0xFD, 0xFF, 'a'}}), C::endOfFile},
        {"wide string marker", cat({nodeClass, {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x01, 'a', 0}}),
         C::genericException},
        {"huge count", cat({nodeClass, {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}}),
         C::endOfFile},
    };
    for (const auto& c : cases) {
        MemoryStream stream(c.bytes);
        Archive ar(stream, Archive::load);
        try {
            ar.ReadObjectAs<TestNode>();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.name;
        }
        FreePool();
    }
}

TEST_F(ArchiveTest, CheckCountComparesWithTheBytesLeft)
{
    MemoryStream stream(std::vector<std::uint8_t>(10));
    Archive ar(stream, Archive::load);
    std::uint16_t word;
    ar >> word;
    EXPECT_NO_THROW(ar.CheckCount(4, 2));
    EXPECT_NO_THROW(ar.CheckCount(8, 0));
    EXPECT_THROW(ar.CheckCount(9, 0), ArchiveException);
    EXPECT_THROW(ar.CheckCount(3, 3), ArchiveException);
    EXPECT_THROW(ar.CheckCount(0x8000000000000001u, 2), ArchiveException); // would overflow
    EXPECT_NO_THROW(ar.CheckCount(0, 0x100000000u));
}

} // namespace

namespace {

// An object that a reader reads and drops belongs to the archive until the load ends; neither it nor
// what was read inside it can be handed out again.
TEST_F(ArchiveTest, ADroppedObjectBelongsToTheArchiveAlone)
{
    auto* child = New<TestNode>();
    auto* dropped = New<TestNode>();
    dropped->m_children.push_back(child);
    auto* later = New<TestNode>();
    later->m_ref = child;
    MemoryStream stream;
    {
        Archive ar(stream, Archive::store);
        ar << dropped << later << dropped;
    }
    FreePool();

    stream.Seek(0);
    {
        Archive ar(stream, Archive::load);
        ar.ReadAndDropObject();
        EXPECT_EQ(Pool().size(), 2u);
        // A back reference into the dropped object names nothing.
        try {
            ar.ReadObject();
            ADD_FAILURE() << "a back reference into the dropped object was handed out";
        } catch (const platform::ArchiveException& e) {
            EXPECT_EQ(e.m_cause, platform::ArchiveException::badIndex);
        }
        EXPECT_EQ(Pool().size(), 3u); // the half-read object stays with the pool
    }
    EXPECT_EQ(Pool().size(), 2u) << "the archive deleted the dropped object, and only that";
    FreePool();

    // A back reference read and dropped stays with its owner, and so does an object that placed itself
    // elsewhere while it was read.
    stream.Seek(0);
    {
        Archive ar(stream, Archive::load);
        ArchiveObject* first = ar.ReadObject();
        ASSERT_NE(first, nullptr);
        ar.ReadObject(); // later
        ar.ReadAndDropObject();
        EXPECT_EQ(Pool().size(), 3u);
    }
    EXPECT_EQ(Pool().size(), 3u);
    FreePool();
    stream.Seek(0);
    {
        Archive ar(stream, Archive::load);
        ar.ReadAndDropObject([](const ArchiveObject*) { return true; });
        EXPECT_NE(ar.ReadObject(), nullptr); // later, with its reference to the child
    }
    EXPECT_EQ(Pool().size(), 3u);
}

} // namespace

namespace {

// A back reference that is read and dropped is handed to nobody: a record that names itself that way
// and then fails is discarded like any other failed record.
TEST_F(ArchiveTest, AFailedRecordThatDroppedABackReferenceToItselfIsDiscarded)
{
    const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00, 'T', 'e', 's', 't', 'D',
                                             'r',  'o',  'p', 'p',  'e',  'r',  0x02, 0x00};
    for (bool complete : {false, true}) {
        std::vector<std::uint8_t> input = bytes;
        if (complete)
            input.insert(input.end(), {0x07, 0x00});
        MemoryStream stream(input);
        Archive ar(stream, Archive::load);
        if (complete) {
            std::unique_ptr<ArchiveObject> read = ar.ReadOwnedObject();
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(static_cast<TestDropper*>(read.get())->m_word, 7);
            read.reset();
        } else {
            EXPECT_THROW(ar.ReadObject(ARCHIVE_CLASS(TestDropper), Archive::FailedRead::discard),
                         ArchiveException);
        }
        EXPECT_TRUE(Pool().empty()) << complete;
    }
}

} // namespace

namespace {

std::size_t CountOf(const platform::ArchiveClass* cls)
{
    std::size_t n = 0;
    for (const auto* obj : Pool())
        if (obj->GetRuntimeClass() == cls)
            ++n;
    return n;
}

// A record read with failed reads discarded drops an object and then breaks off. An object the archive
// discards holds nothing afterwards, so only the references that a dropped object still standing (placed
// elsewhere, or with the archive) took keep the record: those to its own objects do not, whether it
// placed itself elsewhere or not, and neither do those taken by an object deleted with its failed read.
TEST_F(ArchiveTest, OnlyReferencesStillHeldKeepAFailedRecordThatDroppedAnObject)
{
    const std::vector<std::uint8_t> dropper = {0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00, 'T', 'e', 's', 't',
                                               'D',  'r',  'o',  'p',  'p',  'e',  'r'}; // index 1, 2
    const std::vector<std::uint8_t> node = {0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00,
                                            'T',  'e',  's',  't',  'N',  'o', 'd', 'e'};
    const std::vector<std::uint8_t> taker = {0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'T', 'e',
                                             's',  't',  'T',  'a',  'k',  'e',  'r'};
    auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // A node (3, 4) with a child node (5) and a reference to that child, then the end.
    const std::vector<std::uint8_t> nodeNamingItsChild =
        join({dropper, node, {1, 0, 0, 0, 0, 1, 0, 0x03, 0x80, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x00}});
    // A taker (3, 4) that takes the record and breaks off.
    const std::vector<std::uint8_t> takerOfTheRecordFails = join({dropper, taker, {0x02, 0x00}});
    // A dropper (3) drops a taker (4, 5) that takes the record and stands, then breaks off.
    const std::vector<std::uint8_t> standingTakerOfTheRecord =
        join({dropper, {0x01, 0x80}, taker, {0x02, 0x00, 0x07, 0x00}});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool placed;
        std::size_t droppers, nodes, takers; // left in the pool after the archive ended
    };
    for (const Case& c : {Case{"a node standing elsewhere names its own child", nodeNamingItsChild, true, 0, 2, 0},
                          Case{"a deleted taker took the record", takerOfTheRecordFails, false, 0, 0, 0},
                          Case{"a taker with the archive holds the record", standingTakerOfTheRecord, false, 1, 0,
                               0}}) {
        SCOPED_TRACE(c.name);
        TestDropper::s_droppedPlaceThemselves = c.placed;
        {
            MemoryStream stream(c.bytes);
            Archive ar(stream, Archive::load);
            EXPECT_THROW(ar.ReadObject(ARCHIVE_CLASS(TestDropper), Archive::FailedRead::discard), ArchiveException);
        }
        TestDropper::s_droppedPlaceThemselves = false;
        EXPECT_EQ(CountOf(ARCHIVE_CLASS(TestDropper)), c.droppers);
        EXPECT_EQ(CountOf(ARCHIVE_CLASS(TestNode)), c.nodes);
        EXPECT_EQ(CountOf(ARCHIVE_CLASS(TestTaker)), c.takers);
        FreePool();
    }
}

} // namespace
