/*
 * Exercises the id registry for documents: registering and looking up, the remap phase, the two
 * resolve passes and the archived id counter. Doc plays a document and appends a line to a log the
 * test owns, so the order of the calls can be compared as a list of strings. Apart from the
 * process-wide instance in the first test, the registries are local, so ids handed out in one test
 * don't shift those of another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_stream.h"
#include "project/ods.h"
#include "values/zr_document.h"

namespace {

// Records the order of the resolve passes.
class Doc : public CZRDocument {
public:
    Doc(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void ResolveReferences() override { m_log.push_back("resolve " + m_name); }
    void ReferencesResolved() override { m_log.push_back("resolved " + m_name); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

} // namespace

TEST(Ods, OneRegistryPerProcess)
{
    EXPECT_EQ(&COds::Instance(), &COds::Instance());
    // A non-null dummy shows that a failed Lookup sets its output to null instead of leaving it
    // alone.
    CZRDocument* found = reinterpret_cast<CZRDocument*>(1);
    EXPECT_FALSE(COds::Instance().Lookup(123456, found));
    EXPECT_EQ(found, nullptr);
}

TEST(Ods, RegisterLookupRemove)
{
    std::vector<std::string> log;
    Doc a("a", log), b("b", log);
    COds ods;
    EXPECT_EQ(ods.NextId(), 1u);
    EXPECT_EQ(ods.NextId(), 2u);
    EXPECT_TRUE(ods.Register(5, &a));
    EXPECT_FALSE(ods.Register(5, &b));
    CZRDocument* found = nullptr;
    EXPECT_TRUE(ods.Lookup(5, found));
    EXPECT_EQ(found, &a);
    std::uint32_t id = 0;
    EXPECT_TRUE(ods.FindId(&a, id));
    EXPECT_EQ(id, 5u);
    EXPECT_FALSE(ods.FindId(&b, id));
    EXPECT_FALSE(ods.Lookup(6, found));
    EXPECT_EQ(found, nullptr);

    EXPECT_TRUE(ods.Register(6, &b));
    EXPECT_TRUE(ods.Remove(&b));
    EXPECT_FALSE(ods.Remove(&b));
    ods.Unregister(5);
    EXPECT_FALSE(ods.Lookup(5, found));
}

TEST(Ods, RemapPhaseGivesFreshIds)
{
    std::vector<std::string> log;
    Doc first("first", log), second("second", log), other("other", log);
    COds ods;
    ods.Register(100, &other); // already there before the phase
    ods.BeginRemap();
    EXPECT_TRUE(ods.Register(7, &first));
    EXPECT_FALSE(ods.Register(7, &second));
    EXPECT_TRUE(ods.IsRemapped(7));
    EXPECT_FALSE(ods.IsRemapped(100));
    CZRDocument* found = nullptr;
    EXPECT_TRUE(ods.Lookup(7, found));
    EXPECT_EQ(found, &first);
    EXPECT_FALSE(ods.Lookup(100, found)); // the remap map is searched during the phase
    std::uint32_t id = 0;
    ASSERT_TRUE(ods.FindId(&first, id));
    EXPECT_EQ(id, 1u); // the counter's first fresh id
    EXPECT_FALSE(ods.FindId(&second, id));

    // second was refused and other was registered before the phase, so first alone is resolved.
    ods.ResolveSession();
    EXPECT_EQ(log, (std::vector<std::string>{"resolve first", "resolved first"}));
    ods.EndRemap();
    EXPECT_FALSE(ods.IsRemapped(7));
    EXPECT_TRUE(ods.Lookup(1, found));
    EXPECT_EQ(found, &first);
    EXPECT_TRUE(ods.Lookup(100, found));
    EXPECT_EQ(found, &other);
}

TEST(Ods, ResolvePassesWalkBucketByBucket)
{
    std::vector<std::string> log;
    Doc a("a", log), b("b", log), c("c", log);
    COds ods;
    // Ids 16 and 288 share bucket 1 ((id >> 4) % 17); id 3 is in bucket 0.
    ods.Register(16, &a);
    ods.Register(288, &b);
    ods.Register(3, &c);
    // Bucket 0 is walked first, so c leads although it was registered last. In bucket 1 the newer
    // b comes before a. The second pass starts when the first has reached all three documents.
    ods.ResolveAll();
    EXPECT_EQ(log, (std::vector<std::string>{"resolve c", "resolve b", "resolve a", "resolved c",
                                             "resolved b", "resolved a"}));
}

TEST(Ods, ArchivesTheCounter)
{
    COds ods;
    ods.NextId();
    ods.NextId();
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        ods.Serialize(ar);
        ar.Flush();
    }
    // Two ids were given, so the counter is stored as 2 in four bytes, low byte first. The
    // explicit length keeps the zero bytes in the expected string; after loading, the next id is
    // 3.
    EXPECT_EQ(stream.ToString(), std::string("\x02\x00\x00\x00", 4));
    stream.Seek(0);
    COds back;
    platform::Archive ar(stream, platform::Archive::load);
    back.Serialize(ar);
    EXPECT_EQ(back.NextId(), 3u);
}
