/*
 * Checks how properties, sections and whole sets are written to a stream and read back, against
 * bytes built by hand with Le32 and Cat. The first tests cover a single value with its padding and
 * views, the later ones the layout of sets, round trips, and damaged or oversized input. Several
 * tests read or patch dwords at fixed positions in a written set, so a layout change moves those
 * positions too. They rest on a 28-byte header and 20 bytes for each directory entry, which puts
 * the body of a lone section at 48. Offsets in a section's table count from the start of that
 * section.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "project/property_set.h"

using platform::MemoryStream;

namespace {

const PropertyGuid kFormatA =
    MakePropertyGuid(0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9});
const PropertyGuid kFormatB =
    MakePropertyGuid(0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE});

using Bytes = std::vector<std::uint8_t>;

// Copies with memcpy because the position need not be aligned: sections can start at odd offsets.
// The caller must keep at + 4 within the buffer, as nothing checks it here.
std::uint32_t Dword(const Bytes& b, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutDword(Bytes& b, std::size_t at, std::uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// Shifts instead of copying memory, so the order is little-endian on every host: 0x11223344 gives
// 44 33 22 11.
Bytes Le32(std::uint32_t v)
{
    return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16),
            Bytes::value_type(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The set is not const because writing changes it: each section written gains its dictionary as a
// last property with id 0. A failed write is reported but does not stop the test, and the bytes
// written so far are still returned.
Bytes Write(CPropertySet& set)
{
    MemoryStream stream;
    EXPECT_TRUE(set.WriteToStream(stream));
    return stream.Data();
}

Bytes WriteProperty(const CProperty& property)
{
    MemoryStream stream;
    EXPECT_TRUE(property.WriteToStream(stream));
    return stream.Data();
}

TEST(PropertyTest, ValuesArePaddedToFourBytes)
{
    std::int16_t i2 = -2;
    // The two value bytes of -2 are followed by two zero bytes, so the value fills a dword after
    // its type.
    EXPECT_EQ(WriteProperty(CProperty(1, &i2, VT_I2)), Cat({Le32(VT_I2), {0xFE, 0xFF, 0, 0}}));
    // The count is 6, five letters and the terminator, and leaves out the two padding bytes that
    // bring the text to 8.
    EXPECT_EQ(WriteProperty(CProperty(2, "hello", VT_LPSTR)),
              Cat({Le32(VT_LPSTR), Le32(6), {'h', 'e', 'l', 'l', 'o', 0, 0, 0}}));
    // Here the count is in characters, not bytes: 3 characters with the terminator take 6 bytes,
    // padded to 8.
    EXPECT_EQ(WriteProperty(CProperty(3, u"ab", VT_LPWSTR)),
              Cat({Le32(VT_LPWSTR), Le32(3), {'a', 0, 'b', 0, 0, 0, 0, 0}}));
    EXPECT_EQ(WriteProperty(CProperty(4, "abc", VT_BSTR)), Cat({Le32(VT_BSTR), Le32(4), {'a', 'b', 'c', 0}}));
    // An empty property is its type word alone, with no value after it.
    EXPECT_EQ(WriteProperty(CProperty()), Le32(VT_EMPTY));
}

TEST(PropertyTest, GetGivesEachTypeItsView)
{
    std::uint32_t length = 0;
    std::int32_t i4 = 123456;
    CProperty p(1, &i4, VT_I4);
    ASSERT_NE(p.Get(&length), nullptr);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(*static_cast<const std::int32_t*>(p.Get()), 123456);

    p.Set("text", VT_LPSTR);
    EXPECT_STREQ(static_cast<const char*>(p.Get(&length)), "text");
    // The terminator is part of the length: four letters and one zero byte.
    EXPECT_EQ(length, 5u);

    p.Set(u"wide", VT_LPWSTR);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p.Get(&length))), u"wide");
    // Get reports bytes even for wide text: 5 characters with the terminator, 2 bytes each, make
    // 10.
    EXPECT_EQ(length, 10u);

    // The raw value of a blob starts with its own 4-byte count. Get points at that count, yet
    // reports only the 3 data bytes as length, so a reader has to skip 4 bytes itself.
    const Bytes blob = Cat({Le32(3), {1, 2, 3}});
    p.Set(blob.data(), VT_BLOB);
    EXPECT_EQ(p.Get(&length), p.GetRawValue().data()); // the whole value, count included
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(p.GetRawValue(), blob);

    // The same bytes under VT_CF get another view: the pointer is already past the count, so
    // pointer and length describe the same 3 bytes.
    p.Set(blob.data(), VT_CF);
    EXPECT_EQ(p.Get(&length), p.GetRawValue().data() + 4);
    EXPECT_EQ(length, 3u);

    p.Set(kFormatA.data(), VT_CLSID);
    EXPECT_EQ(std::memcmp(p.Get(&length), kFormatA.data(), 16), 0);
    EXPECT_EQ(length, 16u);

    // Vectors have no single view, so Get returns null although the value is set; callers must use
    // GetRawValue.
    const Bytes vector = Cat({Le32(2), Le32(7), Le32(8)});
    EXPECT_TRUE(p.Set(vector.data(), VT_VECTOR | VT_I4));
    EXPECT_EQ(p.GetRawValue(), vector);
    EXPECT_EQ(p.Get(&length), nullptr);

    // Strings inside a vector are not padded: "a" with its terminator takes 4 + 2 bytes, and the
    // count of the next string follows at once.
    const Bytes strings = Cat({Le32(2), Le32(2), {'a', 0}, Le32(1), {0}});
    EXPECT_TRUE(p.Set(strings.data(), VT_VECTOR | VT_LPSTR));
    EXPECT_EQ(p.GetRawValue(), strings);
}

TEST(PropertyTest, SetWithoutValueOrTypeFreesTheValueAndUnsupportedTypesFail)
{
    std::int32_t i4 = 1;
    CProperty p(5, &i4, VT_I4);
    // A null value counts as success and empties the property, which Get then shows as null.
    EXPECT_TRUE(p.Set(nullptr, VT_I4));
    EXPECT_TRUE(p.GetRawValue().empty());
    EXPECT_EQ(p.Get(), nullptr);
    p.Set(&i4, VT_I4);
    EXPECT_TRUE(p.Set(&i4, VT_EMPTY));
    EXPECT_TRUE(p.GetRawValue().empty());
    // The failing call still leaves the new type on the property, without a value. WriteToStream
    // then fails as well instead of writing a type word with nothing behind it.
    EXPECT_FALSE(p.Set(&i4, VT_VARIANT));
    EXPECT_EQ(p.GetType(), VT_VARIANT);
    EXPECT_TRUE(p.GetRawValue().empty());
    // Dereferencing the temporary pointer gives an lvalue to pass as the stream; it lives until
    // the end of the statement.
    EXPECT_FALSE(p.WriteToStream(*std::make_unique<MemoryStream>()));
}

TEST(PropertySetTest, EmptySetIsTheHeaderAlone)
{
    CPropertySet set(kFormatB);
    const Bytes bytes = Write(set);
    // The four parts take 4 + 4 + 16 + 4 = 28 bytes, which is why a directory, when there is one,
    // starts at 28.
    EXPECT_EQ(bytes, Cat({{0xFE, 0xFF, 0, 0},
                          Le32(CPropertySet::kDefaultOsVersion),
                          Bytes(kFormatB.begin(), kFormatB.end()),
                          Le32(0)}));
}

// One section with one value: header, directory, section size and count, the id and offset table,
// the value and the dictionary (number 1, entry id 0, length 1, one zero byte).
TEST(PropertySetTest, GoldenLayoutOfOneSection)
{
    CPropertySet set;
    std::int32_t i4 = 0x11223344;
    ASSERT_TRUE(set.Set(kFormatA, 3, &i4, VT_I4));
    const Bytes bytes = Write(set);
    // The section begins at 28 + 20 = 48. Its size and count take 8 bytes and the two table
    // entries 16, so the value lies at 24. The value's type and data take 8, which puts the
    // dictionary at 32, and its 13 bytes bring the size to 45.
    const Bytes expected = Cat({
        {0xFE, 0xFF, 0, 0},
        Le32(CPropertySet::kDefaultOsVersion),
        Bytes(16, 0),
        Le32(1),
        Bytes(kFormatA.begin(), kFormatA.end()),
        Le32(48),
        Le32(45),
        Le32(2), // size and count (the dictionary included)
        Le32(3),
        Le32(24),
        Le32(0),
        Le32(32), // table
        Le32(VT_I4),
        {0x44, 0x33, 0x22, 0x11}, // the value
        Le32(1),
        Le32(0),
        Le32(1),
        {0}, // the dictionary, without padding
    });
    EXPECT_EQ(bytes, expected);
    // Looks at the set after the write: the size has been worked out, and the dictionary now
    // stands in the list as a property and is counted.
    EXPECT_EQ(set.GetSection(kFormatA)->GetSize(), 45u);
    EXPECT_EQ(set.GetSection(kFormatA)->GetCount(), 2u);
    EXPECT_EQ(set.GetSection(kFormatA)->GetList().back()->GetPropertyID(), 0u);
}

TEST(PropertySetTest, EighteenPropertiesAreWrittenAsNineteen)
{
    CPropertySet set;
    for (std::uint32_t id = 1; id <= 18; ++id)
        set.Set(kFormatA, id, "", VT_LPSTR);
    const Bytes bytes = Write(set);
    // The count is the second dword of the section at 48. The table starts 8 bytes in, and
    // skipping 18 entries of 8 bytes leads to the id of the nineteenth.
    EXPECT_EQ(Dword(bytes, 48 + 4), 19u);
    EXPECT_EQ(Dword(bytes, 48 + 8 + 18 * 8), 0u); // the last table entry is the dictionary
}

TEST(PropertySetTest, TwoSectionsFollowEachOtherAndTheDirectoryPointsAtThem)
{
    CPropertySet set;
    set.Set(kFormatA, 2, "first", VT_LPSTR);
    set.Set(kFormatB, 2, "second", VT_LPSTR);
    const Bytes bytes = Write(set);
    ASSERT_EQ(Dword(bytes, 24), 2u);
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 44), Bytes(kFormatA.begin(), kFormatA.end()));
    EXPECT_EQ(Bytes(bytes.begin() + 48, bytes.begin() + 64), Bytes(kFormatB.begin(), kFormatB.end()));
    // A directory entry is a 16-byte format id and a 4-byte offset, so the entries at 28 and 48
    // hold their offsets at 44 and 64. The first section follows both, at 28 + 2 * 20 = 68.
    const std::uint32_t first = Dword(bytes, 44), second = Dword(bytes, 64);
    EXPECT_EQ(first, 68u);
    // The first dword of a section is its size. Here that is 8 + 16 + 16 + 13 = 53, so the second
    // section starts at 121: sections are not aligned to four bytes.
    EXPECT_EQ(second, first + Dword(bytes, first)); // right after the first section's size
    EXPECT_EQ(second + Dword(bytes, second), bytes.size());
}

TEST(PropertySetTest, RoundTripOfEveryForm)
{
    CPropertySet set(kFormatB);
    set.SetFormatVersion(1);
    set.SetOSVersion(0x00020A00);
    std::int16_t i2 = -7;
    std::int32_t i4 = -70000;
    double r8 = 2.5;
    std::uint64_t filetime = 0x01D0000012345678;
    const Bytes blob = Cat({Le32(5), {1, 2, 3, 4, 5}});
    const Bytes vector = Cat({Le32(3), Le32(1), Le32(2), Le32(3)});
    const Bytes strings = Cat({Le32(2), Le32(3), {'a', 'b', 0}, Le32(5), {'c', 'd', 'e', 'f', 0}});
    const Bytes wides = Cat({Le32(1), Le32(2), {'x', 0, 0, 0}});
    ASSERT_TRUE(set.Set(kFormatA, 1, &i2, VT_I2));
    // The lone byte E4 is not valid UTF-8, so this text survives only if LPSTR bytes are kept as
    // they are.
    ASSERT_TRUE(set.Set(kFormatA, 2, "title \xE4", VT_LPSTR));
    ASSERT_TRUE(set.Set(kFormatA, 3, u"\u00E4\u20AC", VT_LPWSTR));
    ASSERT_TRUE(set.Set(kFormatA, 4, &i4, VT_I4));
    ASSERT_TRUE(set.Set(kFormatA, 5, &r8, VT_R8));
    ASSERT_TRUE(set.Set(kFormatA, 10, &filetime, VT_FILETIME));
    ASSERT_TRUE(set.Set(kFormatA, 11, blob.data(), VT_BLOB));
    ASSERT_TRUE(set.Set(kFormatA, 12, kFormatB.data(), VT_CLSID));
    ASSERT_TRUE(set.Set(kFormatA, 13, vector.data(), VT_VECTOR | VT_I4));
    ASSERT_TRUE(set.Set(kFormatA, 14, strings.data(), VT_VECTOR | VT_LPSTR));
    ASSERT_TRUE(set.Set(kFormatA, 15, wides.data(), VT_VECTOR | VT_LPWSTR));
    ASSERT_TRUE(set.Set(kFormatA, 16, nullptr, VT_EMPTY));
    // An id with the top bit set must come back unchanged, so ids need all 32 bits.
    ASSERT_TRUE(set.Set(kFormatA, 0x80000002, "bstr", VT_BSTR));
    CPropertySection* section = set.GetSection(kFormatA);
    section->SetSectionName("Section \xC3\x84");
    EXPECT_TRUE(section->SetName(4, "Count"));
    EXPECT_TRUE(section->SetName(5, "\xC3\x84rea")); // "Ärea"
    set.Set(kFormatB, 7, &i4, VT_I4);

    // Written after other bytes: offsets count from the start of the set.
    MemoryStream stream;
    stream.Write("xyz", 3);
    ASSERT_TRUE(set.WriteToStream(stream));
    const Bytes first = stream.Data();
    // Reading starts at the current position, so the stream has to stand at the first byte of the
    // set, after the prefix.
    stream.Seek(3);
    CPropertySet read;
    ASSERT_TRUE(read.ReadFromStream(stream));
    EXPECT_EQ(read.GetLastError(), PropertyError::none);
    EXPECT_EQ(read.GetFormatVersion(), 1);
    EXPECT_EQ(read.GetOSVersion(), 0x00020A00u);
    EXPECT_EQ(read.GetClassID(), kFormatB);
    ASSERT_EQ(read.GetCount(), 2u);
    const CPropertySection* a = read.GetSection(kFormatA);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetList().size(), 13u); // the dictionary is not a property once read
    EXPECT_EQ(a->GetCount(), 14u);       // but the count, as read, names it
    // The written section now holds its dictionary under id 0, while the section read back does
    // not, so that entry is skipped in the comparison.
    for (const auto& p : section->GetList()) {
        if (p->GetPropertyID() == 0)
            continue;
        const CProperty* q = a->GetProperty(p->GetPropertyID());
        ASSERT_NE(q, nullptr) << p->GetPropertyID();
        EXPECT_EQ(q->GetType(), p->GetType()) << p->GetPropertyID();
        EXPECT_EQ(q->GetRawValue(), p->GetRawValue()) << p->GetPropertyID();
    }
    EXPECT_EQ(a->GetSectionName(), "Section \xC3\x84");
    std::uint32_t id = 0;
    EXPECT_TRUE(a->GetID("COUNT", &id));
    EXPECT_EQ(id, 4u);
    // The name was stored with a capital letter outside ASCII, so finding it by the small one
    // shows that case folding covers more than A to Z.
    EXPECT_TRUE(a->GetID("\xC3\xA4REA", &id));
    EXPECT_EQ(id, 5u);
    std::uint32_t length = 0;
    EXPECT_STREQ(static_cast<const char*>(read.Get(kFormatA, 2, &length)), "title \xE4");
    EXPECT_EQ(*static_cast<const std::int32_t*>(read.Get(kFormatB, 7)), -70000);

    // Writing what was read gives the same bytes.
    MemoryStream again;
    // The comparison below takes the whole stream, so the second one needs the same three-byte
    // prefix.
    again.Write("xyz", 3);
    ASSERT_TRUE(read.WriteToStream(again));
    EXPECT_EQ(again.Data(), first);
}

TEST(PropertySetTest, NamesAreCaseInsensitiveAndKeepTheFirstId)
{
    CPropertySection section(kFormatA);
    EXPECT_TRUE(section.SetName(3, "Weight"));
    // Names that differ only in case are the same name: the second call is refused and id 3 stays.
    EXPECT_FALSE(section.SetName(4, "wEIGHT"));
    std::uint32_t id = 0;
    EXPECT_TRUE(section.GetID("WEIGHT", &id));
    EXPECT_EQ(id, 3u);
    EXPECT_FALSE(section.GetID("height", &id));
    // The multiplication sign, C3 97, lies between the capital letters of its block but has no
    // small form. Adding 0x20 as for its neighbours would turn it into the division sign, so it
    // must stay as it is.
    EXPECT_EQ(PropertyNameLower("\xC3\x84\xC3\x96\xC3\x9C\xC3\x97 AZ"),
              "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x97 az");
}

TEST(PropertySetTest, SectionOperations)
{
    CPropertySet set;
    std::int32_t one = 1, two = 2;
    set.Set(kFormatA, 4, &one, VT_I4);
    // Without a type argument, Set only replaces the value of a property that exists. It cannot
    // create a property or a section, as the two failing calls below show.
    EXPECT_TRUE(set.Set(kFormatA, 4, &two)); // keeps the type
    EXPECT_EQ(*static_cast<const std::int32_t*>(set.Get(kFormatA, 4)), 2);
    EXPECT_FALSE(set.Set(kFormatA, 5, &two)); // no such property
    EXPECT_FALSE(set.Set(kFormatB, 4, &two)); // no such section
    // With a type, Set may create the property, but an unsupported type must leave no half-made
    // entry behind.
    EXPECT_FALSE(set.Set(kFormatA, 6, &two, VT_VARIANT));
    EXPECT_EQ(set.GetProperty(kFormatA, 6), nullptr);
    // Adding a property creates its section when the format id is new, so the set now has two.
    set.AddProperty(kFormatB, std::make_unique<CProperty>(9, &one, VT_I4));
    EXPECT_EQ(set.GetCount(), 2u);
    // Taking out the last property leaves the empty section in place; only RemoveSection drops it.
    set.RemoveProperty(kFormatA, 4);
    EXPECT_EQ(set.GetSection(kFormatA)->GetCount(), 0u);
    set.RemoveSection(kFormatA);
    EXPECT_EQ(set.GetCount(), 1u);
    EXPECT_EQ(set.GetSection(kFormatA), nullptr);
    // Adding a format id that is already there gives back the existing section instead of a second
    // one.
    EXPECT_EQ(set.AddSection(kFormatB), set.GetSection(kFormatB));
    set.RemoveAll();
    EXPECT_EQ(set.GetCount(), 0u);
}

// A property of a type without a stored form fails on its own: it stays with its id and type and
// the properties after it are read.
TEST(PropertySetTest, UnsupportedTypeFailsForThatPropertyOnly)
{
    CPropertySet set;
    std::int32_t i4 = 5;
    set.Set(kFormatA, 2, &i4, VT_I4);
    set.Set(kFormatA, 3, &i4, VT_I4);
    Bytes bytes = Write(set);
    // The table at 56 has three entries, for properties 2 and 3 and the dictionary, so the first
    // value starts at 56 + 24 = 80.
    PutDword(bytes, 48 + 8 + 3 * 8, VT_VARIANT); // the type word of property 2
    MemoryStream stream(bytes);
    CPropertySet read;
    // The read as a whole succeeds; the unsupported property shows only by its empty value.
    EXPECT_TRUE(read.ReadFromStream(stream));
    const CProperty* p = read.GetProperty(kFormatA, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetType(), VT_VARIANT);
    EXPECT_TRUE(p->GetRawValue().empty());
    EXPECT_EQ(*static_cast<const std::int32_t*>(read.Get(kFormatA, 3)), 5);
}

// Damaged streams made from one small set: each read fails with its cause, keeps what it read
// before, and neither grows the stream nor allocates beyond it.
TEST(PropertySetTest, CorruptionsGiveAClearError)
{
    CPropertySet set;
    std::int32_t i4 = 5;
    set.Set(kFormatA, 2, "abc", VT_LPSTR);
    set.Set(kFormatA, 3, &i4, VT_I4);
    const Bytes vector = Cat({Le32(2), Le32(2), {'a', 0}, Le32(1), {0}});
    set.Set(kFormatA, 4, vector.data(), VT_VECTOR | VT_LPSTR);
    set.GetSection(kFormatA)->SetName(3, "n");
    const Bytes good = Write(set);
    // Layout: section at 48; table at 56 (ids 2, 3, 4, 0); values at 88 (LPSTR, 12 bytes), 100 (I4),
    // 108 (vector, 20 bytes), dictionary at 128 (23 bytes).
    ASSERT_EQ(good.size(), 151u);
    // Table offsets are relative to the section at 48: 88 - 48 = 40 for the first value and 128 -
    // 48 = 80 for the dictionary.
    ASSERT_EQ(Dword(good, 56 + 4), 40u);
    ASSERT_EQ(Dword(good, 56 + 28), 80u);
    // Marks a value as unused: a kept count that is not checked, or, in readCounts, no dword to
    // patch.
    constexpr std::size_t kAny = ~std::size_t(0);

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::optional<PropertyError> error; // none: any failure (the damage leads into other data)
        // Summed over all sections of the set read; a property whose value failed can be among
        // them.
        std::size_t propertiesKept;
    };
    // A property whose offset is bad is not kept, but one whose value fails is. So the damaged
    // offset of property 3 leaves 1, and the damaged vector of property 4 leaves 3. A value has
    // its type first and its count 4 bytes later, hence 92 for the string and 112 for the vector.
    // The cut at 125 falls inside the count of the vector's second string.
    const Case cases[] = {
        {"truncated header", [](Bytes& b) { b.resize(20); }, PropertyError::shortRead, 0},
        {"truncated directory", [](Bytes& b) { b.resize(40); }, PropertyError::shortRead, 0},
        {"huge section count", [](Bytes& b) { PutDword(b, 24, 0xFFFFFFFF); }, std::nullopt, kAny},
        {"section offset outside", [](Bytes& b) { PutDword(b, 44, 0xFFFFFFF0); },
         PropertyError::offsetOutsideStream, 0},
        {"truncated section head", [](Bytes& b) { b.resize(52); }, PropertyError::shortRead, 0},
        {"huge property count", [](Bytes& b) { PutDword(b, 52, 0xFFFFFFFF); }, std::nullopt, kAny},
        {"property offset outside", [](Bytes& b) { PutDword(b, 56 + 12, 0x7FFFFFFF); },
         PropertyError::offsetOutsideStream, 1},
        {"huge string count", [](Bytes& b) { PutDword(b, 92, 0xFFFFFFFF); }, PropertyError::shortRead, 1},
        {"huge vector count", [](Bytes& b) { PutDword(b, 112, 0xFFFFFFFF); }, PropertyError::shortRead, 3},
        {"huge element count", [](Bytes& b) { PutDword(b, 116, 0xFFFFFFF0); }, PropertyError::shortRead, 3},
        {"truncated value", [](Bytes& b) { b.resize(125); }, PropertyError::shortRead, 3},
        {"huge dictionary count", [](Bytes& b) { PutDword(b, 128, 0xFFFFFFFF); }, PropertyError::shortRead,
         3},
        {"name too long", [](Bytes& b) { PutDword(b, 128 + 8, 300); }, PropertyError::nameTooLong, 3},
        {"properties sharing one value",
         [](Bytes& b) {
             // Two more entries point at the vector: its bytes would be read three times, more
             // than the stream holds in all; the read stops at the dictionary.
             PutDword(b, 56 + 4, 60);
             // 60 is 108 - 48, the vector's own offset. Header, directory and table take 88 bytes
             // and three passes over the vector 60, so 148 of the 151 bytes are used and the
             // dictionary's 23 no longer fit.
             PutDword(b, 56 + 12, 60);
         },
         PropertyError::overlapping, 3},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so the cases do not depend on their order.
        Bytes bytes = good;
        c.damage(bytes);
        MemoryStream stream(bytes);
        CPropertySet read;
        EXPECT_FALSE(read.ReadFromStream(stream)) << c.name;
        if (c.error) {
            EXPECT_EQ(read.GetLastError(), *c.error) << c.name;
        } else {
            EXPECT_NE(read.GetLastError(), PropertyError::none) << c.name;
        }
        EXPECT_EQ(stream.GetLength(), bytes.size()) << c.name;
        std::size_t kept = 0;
        for (const auto& section : read.GetList())
            kept += section->GetList().size();
        if (c.propertiesKept != kAny) {
            EXPECT_EQ(kept, c.propertiesKept) << c.name;
        }
    }

    // A failed read keeps the counts the headers gave: the set's with its only section cut off, the
    // section's (three properties and the dictionary) with its dictionary damaged.
    auto readCounts = [&good](std::size_t size, std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        // Patches before cutting, so the position only has to lie within the undamaged bytes. A
        // set without sections gives 0 as its second count.
        if (at != kAny)
            PutDword(bytes, at, value);
        bytes.resize(size);
        MemoryStream stream(bytes);
        CPropertySet read;
        EXPECT_FALSE(read.ReadFromStream(stream));
        return std::pair(read.GetCount(), read.GetList().empty() ? 0u : read.GetList()[0]->GetCount());
    };
    // 40 bytes end inside the only directory entry, which runs from 28 to 48, so the set's count
    // is known but no section is.
    EXPECT_EQ(readCounts(40, kAny, 0), std::pair(1u, 0u));
    EXPECT_EQ(readCounts(good.size(), 128 + 8, 300), std::pair(1u, 4u));
}

// Many sections that all point at one big section would take time and memory far beyond the
// stream; the read stops once it would read more bytes than there are.
TEST(PropertySetTest, SectionsSharingOneBodyAreRefused)
{
    // Read in full, this would make 2000 * 500 = 1,000,000 properties out of a stream of 44,044
    // bytes.
    constexpr std::uint32_t kSections = 2000, kProperties = 500;
    Bytes bytes = Cat({{0xFE, 0xFF, 0, 0}, Le32(0), Bytes(16, 0), Le32(kSections)});
    // The shared body follows the directory, at 28 + 20 * 2000 = 40,028.
    const std::uint32_t body = 28 + 20 * kSections;
    for (std::uint32_t i = 0; i < kSections; ++i)
        bytes = Cat({bytes, Bytes(kFormatA.begin(), kFormatA.end()), Le32(body)});
    bytes = Cat({bytes, Le32(0), Le32(kProperties)});
    // The single value comes after the section head and table, at 8 + 8 * 500 = 4008, and every
    // table entry points at it. The ids start at 1 because 0 would name a dictionary.
    const std::uint32_t value = 8 + 8 * kProperties;
    for (std::uint32_t i = 0; i < kProperties; ++i)
        bytes = Cat({bytes, Le32(i + 1), Le32(value)});
    bytes = Cat({bytes, Le32(VT_I4), Le32(1)});
    MemoryStream stream(bytes);
    CPropertySet read;
    EXPECT_FALSE(read.ReadFromStream(stream));
    EXPECT_EQ(read.GetLastError(), PropertyError::overlapping);
    // One pass over the body covers 4008 bytes of head and table and 500 * 8 bytes of values, 8008
    // in all. The stream's length allows for fewer than six such passes, so 20 is a loose bound
    // that does not depend on where exactly the read stops.
    EXPECT_LT(read.GetList().size(), 20u);
}

} // namespace
