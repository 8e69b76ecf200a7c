/*
 * Exercises the grid's hash maps: keys are renumbered, maps are copied and archived, a map keyed
 * by row and column is looked up and emptied, and shared font records are counted. Tests read the
 * contents of the 32-bit key maps back through Entries or Sorted. Entries keeps the order of
 * iteration, so it serves where bucket order is under test. Sorted drops that order and serves
 * where just the pairs matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "grid/engine/gx_collections.h"
#include "grid/engine/gx_font.h"
#include "tests/grid/grid_test_util.h"

using grid_test::Bytes;

namespace {

std::vector<std::pair<std::uint32_t, std::int32_t>> Entries(const CGXCollMapDWordToLong& map)
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> out;
    GXPOSITION pos = map.GetStartPosition();
    while (pos) {
        std::uint32_t key = 0;
        std::int32_t value = 0;
        map.GetNextAssoc(pos, key, value);
        out.emplace_back(key, value);
    }
    return out;
}

// Keys in key order, each with its value (the value is the original key, to follow the moves).
std::map<std::uint32_t, std::int32_t> Sorted(const CGXCollMapDWordToLong& map)
{
    auto e = Entries(map);
    return {e.begin(), e.end()};
}

void Fill(CGXCollMapDWordToLong& map, std::initializer_list<std::uint32_t> keys)
{
    for (auto k : keys)
        map[k] = static_cast<std::int32_t>(k);
}

} // namespace

TEST(GridCollections, RowAndColumnEditsRenumberKeys)
{
    struct Case {
        const char* what;
        std::initializer_list<std::uint32_t> keys;
        void (*edit)(CGXCollMapDWordToLong&);
        std::map<std::uint32_t, std::int32_t> expected;
    };
    // Move takes the first and last key of a block and the key its first entry gets afterwards;
    // the keys passed over shift the other way. Moving 2..3 to 6 turns 2 into 6 and 3 into 7,
    // while 4..7 drop by two. Removing 4..6 drops key 5 and lowers 9 by three.
    const Case cases[] = {
        {"insert 2 at 5",
         {3, 5, 9},
         [](CGXCollMapDWordToLong& m) { m.InsertKeys(5, 2); },
         {{3, 3}, {7, 5}, {11, 9}}},
        {"remove 4..6", {3, 5, 9}, [](CGXCollMapDWordToLong& m) { m.RemoveKeys(4, 6); }, {{3, 3}, {6, 9}}},
        {"move 2..4 to 3",
         {1, 2, 3, 4, 5, 6},
         [](CGXCollMapDWordToLong& m) { m.Move(2, 4, 3); },
         {{1, 1}, {2, 5}, {3, 2}, {4, 3}, {5, 4}, {6, 6}}},
        {"move 2..3 to 6",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         [](CGXCollMapDWordToLong& m) { m.Move(2, 3, 6); },
         {{1, 1}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 2}, {7, 3}, {8, 8}, {9, 9}, {10, 10}}},
        {"move 5..6 to 2",
         {1, 2, 3, 4, 5, 6, 7},
         [](CGXCollMapDWordToLong& m) { m.Move(5, 6, 2); },
         {{1, 1}, {2, 5}, {3, 6}, {4, 2}, {5, 3}, {6, 4}, {7, 7}}},
    };
    for (const Case& c : cases) {
        CGXCollMapDWordToLong map;
        Fill(map, c.keys);
        c.edit(map);
        EXPECT_EQ(Sorted(map), c.expected) << c.what;
    }
}

TEST(GridCollections, RenumberedEntriesKeepTheirOrderWithinEachBucket)
{
    // A stored map lists its entries in iteration order, so renumbering must give the same order
    // on every run: each bucket holds its entries in the order the map listed them before.
    CGXCollMapDWordToLong map;
    // 7 and 401 share no factor and k stays below 401, so the keys are distinct, yet they do not
    // arrive in order: k = 57 gives 399, k = 60 gives 420 % 401 = 19.
    for (std::uint32_t k = 0; k < 400; k += 3)
        map[k * 7 % 401] = static_cast<std::int32_t>(k);
    map.RemoveKey(70);
    const auto before = Entries(map);
    map.InsertKeys(100, 37);
    std::vector<std::pair<std::uint32_t, std::int32_t>> expected;
    // For each bucket the old listing is scanned from its start, which keeps the earlier relative
    // order. The check repeats the map's hash, key >> 4 modulo the table size, so the two must
    // change together. A key 100 would become 137, its hash going from 6 to 8.
    for (std::uint32_t bucket = 0; bucket < map.GetHashTableSize(); ++bucket)
        for (auto [key, value] : before) {
            const std::uint32_t moved = key >= 100 ? key + 37 : key;
            if ((moved >> 4) % map.GetHashTableSize() == bucket)
                expected.emplace_back(moved, value);
        }
    EXPECT_EQ(Entries(map), expected);

    // Dropped entries free their room for later ones.
    map.RemoveKeys(0, 1000);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map[5] = 9;
    EXPECT_EQ(Entries(map), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{5, 9}}));
}

TEST(GridCollections, IterationFollowsBucketsNotKeys)
{
    CGXCollMapDWordToLong map;
    map[16] = 1;  // bucket 1
    map[272] = 2; // 272 / 16 = 17: bucket 0
    map[5] = 3;   // bucket 0, inserted later: first in its bucket
    auto e = Entries(map);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].first, 5u);
    EXPECT_EQ(e[1].first, 272u);
    EXPECT_EQ(e[2].first, 16u);

    EXPECT_TRUE(map.RemoveKey(272));
    EXPECT_FALSE(map.RemoveKey(272));
    std::int32_t v = 0;
    EXPECT_FALSE(map.Lookup(272, v));
    EXPECT_TRUE(map.Lookup(16, v));
    EXPECT_EQ(v, 1);
}

TEST(GridCollections, CopyIsExactAndIteratesAlike)
{
    CGXMapDWordToLong a;
    a.InitHashTable(257);
    // With the hash key >> 4 and 257 buckets, 0, 7 and 4112 (4112 >> 4 = 257) share bucket 0, so
    // the copy must also keep the order inside a bucket.
    for (std::uint32_t k : {0u, 7u, 300u, 4112u, 16u})
        a[k] = static_cast<std::int32_t>(k * 3);
    CGXMapDWordToLong b;
    b[99] = 1;
    b.Copy(a);
    EXPECT_EQ(Entries(b), Entries(a));
    b.Copy(b);
    EXPECT_EQ(Entries(b), Entries(a));
}

TEST(GridCollections, ArchiveHoldsCountKeysAndValues)
{
    CGXCollMapDWordToLong map;
    map[3] = -5;
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { map.Serialize(ar); });
    EXPECT_EQ(bytes, Bytes().u16(1).u32(3).i32(-5).get());

    // Loading adds or overwrites by key and keeps what is there.
    CGXCollMapDWordToLong other;
    other[3] = 9;
    other[4] = 4;
    grid_test::Load(bytes, [&](platform::Archive& ar) { other.Serialize(ar); });
    EXPECT_EQ(Sorted(other), (std::map<std::uint32_t, std::int32_t>{{3, -5}, {4, 4}}));
}

TEST(GridCollections, CountsFromFFFFUseTheLongCountForm)
{
    CGXCollMapDWordToLong map;
    map.InitHashTable(1021);
    // 65535 is the smallest count that needs the long form, because 0xFFFF in the 16-bit field
    // announces a 32-bit count. The header is then 2 + 4 bytes, followed by 8 for each entry.
    for (std::uint32_t k = 0; k < 0xFFFF; ++k)
        map[k] = 1;
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { map.Serialize(ar); });
    EXPECT_EQ(bytes.substr(0, 6), Bytes().u16(0xFFFF).u32(0xFFFF).get());
    EXPECT_EQ(bytes.size(), 6u + 8u * 0xFFFF);
    CGXCollMapDWordToLong back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetCount(), 0xFFFF);

    // A count beyond the bytes present is refused before anything is allocated.
    const std::string lying = Bytes().u16(0xFFFF).u32(0x7FFFFFFF).u32(1).i32(1).get();
    EXPECT_EQ(grid_test::LoadCause(lying, [&](platform::Archive& ar) { back.Serialize(ar); }),
              platform::ArchiveException::endOfFile);
}

TEST(GridCollections, CellMapHashesRowAndColumn)
{
    CGXMapCellToOb map;
    map.InitHashTable(257);
    auto* a = new CGXMapDWordToLong;
    auto* b = new CGXMapDWordToLong;
    map.SetAt(1, 2, a);
    // Same column as the first entry, and a row that needs more than 16 bits. The later lookup of
    // 2, 1 checks that row and column are not interchangeable.
    map.SetAt(70000, 2, b);
    platform::ArchiveObject* found = nullptr;
    EXPECT_TRUE(map.Lookup(70000, 2, found));
    EXPECT_EQ(found, b);
    EXPECT_FALSE(map.Lookup(2, 1, found));
    DeleteAllInMap(map);
    EXPECT_EQ(map.GetCount(), 0);
}

TEST(GridCollections, FontDataMapEmptiesWithItsLastRecord)
{
    grid_test::PinGridEnvironment();
    {
        CGXFont a, b;
        a.SetSize(10).SetBold(true);
        b.SetSize(10).SetBold(true);
        // Equal attributes must lead to one record, hence one address and a count of 1. The count
        // is not tied to a font, so a record held by a font outside this test would upset it.
        EXPECT_EQ(&a.GetSharedLogFont(), &b.GetSharedLogFont());
        EXPECT_EQ(GXGetSharedFontCount(), 1);
        EXPECT_TRUE(GXFontDataHasBuckets());
    }
    EXPECT_EQ(GXGetSharedFontCount(), 0);
    EXPECT_FALSE(GXFontDataHasBuckets());
    EXPECT_EQ(GXGetFontDataHashSize(), 1001u);
    // After the buckets were given up, a request for a record must bring them back at the same
    // table size.
    CGXFont c;
    c.SetItalic(true);
    (void)c.GetSharedLogFont();
    EXPECT_TRUE(GXFontDataHasBuckets());
    EXPECT_EQ(GXGetFontDataHashSize(), 1001u);
}
