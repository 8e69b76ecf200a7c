/*
 * Checks the data containers that sit on an axis: vectors of real or complex values, sets whose
 * elements are data objects themselves, and the named attributes of both. The first tests work in
 * memory and look at ownership, copies and shape. The archive tests write through the object
 * archive, compare the result with bytes put together by hand and read it back as owned objects.
 * Damaged or truncated bytes must end in an ArchiveException with a fitting cause.
 */
#include <gtest/gtest.h>

#include <memory>

#include "values/zr_data.h"
#include "values/zr_data_vector.h"
#include "values_test_util.h"

using values_test::Bytes;

namespace {

// Writes the object through the object archive and reads it back as an owned object.
template <class T> std::unique_ptr<T> RoundTrip(const T& object, std::string* bytes = nullptr)
{
    // RoundTripObject returns a raw pointer that the caller has to delete, so it is wrapped at
    // once.
    return std::unique_ptr<T>(values_test::RoundTripObject(object, bytes));
}

std::string StoreZrObject(const platform::ArchiveObject& object)
{
    platform::MemoryStream stream;
    platform::Archive ar(stream, platform::Archive::store);
    ar.WriteObject(&object);
    // The archive is still open when the stream is copied, so its buffered bytes must be flushed
    // first.
    ar.Flush();
    return stream.ToString();
}

// Accepts vectors and sets alike, as both derive from CZRData. Damage surfaces as an
// ArchiveException, which the tests below catch.
std::unique_ptr<platform::ArchiveObject> ReadZrOwned(const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    return ar.ReadOwnedObject(ARCHIVE_CLASS(CZRData));
}

// Records the last notification of a set, so that a test can see what Shift reports.
class Shifting : public CZRDataSet {
public:
    using CZRDataSet::CZRDataSet;
    void Notify(std::int32_t hint, platform::ArchiveObject* object) override
    {
        lastHint = hint;
        lastObject = object;
    }
    std::int32_t lastHint = 0;
    // Starts as a non-null marker that is never dereferenced. A null found later therefore proves
    // that Notify was called and passed null.
    platform::ArchiveObject* lastObject = reinterpret_cast<platform::ArchiveObject*>(1);
};

} // namespace

TEST(ZRData, ConstructionKindsAndElementAccess)
{
    const CAxisLinear axis(5, 0.0, 1.0, CAxis::unitHz);
    // Kind 1 makes a complex vector, which starts with zeros. GetValues offers an array of real
    // values and so returns null for it.
    CZRDataVector complex(axis, 1);
    EXPECT_EQ(complex.GetCount(), 5);
    EXPECT_EQ(complex.GetKind(), 1);
    EXPECT_EQ(complex.GetValues(), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(complex.GetComplex(i), CComplex(0, 0));
    // The vector keeps an axis of its own: equal in content, but another object.
    EXPECT_NE(complex.GetAxis(), &axis);
    EXPECT_TRUE(complex.GetAxis()->IsEqual(axis));

    const double values[] = {1, 2, 3, 4, 5};
    CZRDataVector real(axis, values);
    EXPECT_EQ(real.GetKind(), 0);
    EXPECT_EQ(real.GetImag(2), 0.0);
    EXPECT_EQ(real.GetComplex(2), CComplex(3, 0));
    // Setting one imaginary part turns the whole real vector complex. The real parts stay and the
    // other imaginary parts are 0, so element 0 is (1, 0) and element 1 is (2, 7).
    real.SetImag(1, 7.0);
    EXPECT_TRUE(real.IsComplex());
    EXPECT_EQ(real.GetComplex(0), CComplex(1, 0));
    EXPECT_EQ(real.GetComplex(1), CComplex(2, 7));
    EXPECT_EQ(real.GetComplex(4), CComplex(5, 0));
    real.SetAt(4, 9.0);
    EXPECT_EQ(real.GetComplex(4), CComplex(9, 0));

    // The data type tells the classes apart: -1 for the plain base, 0 for a set, 1 for a vector.
    EXPECT_EQ(CZRData().GetDataType(), -1);
    EXPECT_EQ(CZRDataSet(axis).GetDataType(), 0);
    EXPECT_EQ(real.GetDataType(), 1);
    // The plain base can be neither cloned nor created empty; both calls return null, so callers
    // must check the result.
    EXPECT_FALSE(CZRData(axis).Clone());
    EXPECT_FALSE(CZRData(axis).CreateEmpty(0));

    double borrowed[] = {10, 20, 30};
    // A profile vector works on the caller's array without copying it, so the array must outlive
    // the vector. It reports the class of a plain vector and is archived under that name.
    CProfileVector profile(CAxisLinear(3, 0.0, 0.1, CAxis::unitSecond), borrowed);
    EXPECT_EQ(profile.GetValues(), borrowed);
    EXPECT_EQ(profile.GetRuntimeClass(), ARCHIVE_CLASS(CZRDataVector));
    auto copy = profile.Clone();
    // The change shows through the profile, which now reads 11, but not in the clone, which took
    // its own copy while the value was 10.
    borrowed[0] = 11;
    EXPECT_EQ(static_cast<CZRDataVector&>(*copy).GetAt(0), 10.0);
    EXPECT_EQ(profile.GetAt(0), 11.0);
}

TEST(ZRData, ResizeKeepsValuesAndTakesTheSubAxis)
{
    const double values[] = {1, 2, 3, 4};
    CZRDataVector v(CAxisLinear(4, 10.0, 0.5, 1), values);
    // Growing extends the axis with the same start and step, here up to 10.0 + 5 * 0.5 = 12.5, and
    // fills the new places with 0.
    ASSERT_TRUE(v.Resize(6));
    EXPECT_EQ(v.GetCount(), 6);
    EXPECT_TRUE(v.GetAxis()->IsEqual(CAxisLinear(6, 10.0, 0.5, 1)));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.GetAt(i), values[i]);
    EXPECT_EQ(v.GetAt(4), 0.0);
    EXPECT_EQ(v.GetAt(5), 0.0);
    ASSERT_TRUE(v.Resize(2));
    EXPECT_EQ(v.GetAt(1), 2.0);

    const double table[] = {1, 2, 4};
    CZRDataVector onTable(CAxisTable(3, table, 1), 1);
    EXPECT_FALSE(onTable.Resize(4)); // a table axis has no fourth point
    EXPECT_EQ(onTable.GetCount(), 3);
    // A table axis can still be cut short, since the remaining points are known. The failed
    // attempt before it left all three in place.
    EXPECT_TRUE(onTable.Resize(2));
    EXPECT_EQ(onTable.GetCount(), 2);
    CZRDataVector onText(CAxisText({"a", "b"}, 0), 0);
    // A text axis refuses even to shrink, and the vector keeps its count.
    EXPECT_FALSE(onText.Resize(1));
    EXPECT_EQ(onText.GetCount(), 2);
}

TEST(ZRData, SetsShiftCloneAndCreateEmpty)
{
    Shifting set(CAxisLinear(3, 0.0, 1.0, 2));
    const CAxisLinear elementAxis(2, 0.0, 1.0, 1);
    // The set owns the elements. These raw pointers only serve to follow, by address, where Shift
    // moves them.
    CZRData* elements[3];
    for (int i = 0; i < 3; ++i) {
        auto v = std::make_unique<CZRDataVector>(elementAxis, 0);
        v->SetAt(0, 100.0 + i);
        elements[i] = v.get();
        EXPECT_EQ(set.SetAt(i, std::move(v)), nullptr);
        set.SetElementTag(i, i + 1);
    }
    // Moves the elements one place down and puts the first one at the end instead of deleting it.
    // The tags 1, 2, 3 become 2, 3, 0, so the reused place starts without a tag. The axis start
    // moves on by one step, from 0.0 to 1.0.
    set.Shift();
    EXPECT_EQ(set.GetAt(0), elements[1]);
    EXPECT_EQ(set.GetAt(1), elements[2]);
    EXPECT_EQ(set.GetElement(2), elements[0]);
    EXPECT_EQ(set.GetElementTag(0), 2);
    EXPECT_EQ(set.GetElementTag(1), 3);
    EXPECT_EQ(set.GetElementTag(2), 0);
    EXPECT_EQ(set.GetAxis()->GetValue(0), 1.0);
    EXPECT_EQ(set.lastHint, -65534);
    EXPECT_EQ(set.lastObject, nullptr);

    auto clone = set.Clone();
    auto& cloned = static_cast<CZRDataSet&>(*clone);
    EXPECT_NE(cloned.GetAt(0), set.GetAt(0));
    // The clone has elements of its own with the shifted content: the vector that began with 101.0
    // is now first.
    EXPECT_EQ(static_cast<CZRDataVector*>(cloned.GetAt(0))->GetAt(0), 101.0);
    EXPECT_TRUE(cloned.IsEqual(set));

    set.SetStringAttribute("KEY_Title", "L");
    // Repeats the shape of the set and of its elements, here with complex zeros. Attributes and
    // element tags are not taken over.
    auto empty = set.CreateEmpty(1);
    auto& emptySet = static_cast<CZRDataSet&>(*empty);
    std::string title;
    EXPECT_FALSE(emptySet.GetStringAttribute("KEY_Title", title));
    EXPECT_EQ(static_cast<CZRDataVector*>(emptySet.GetAt(2))->GetComplex(0), CComplex(0, 0));
    EXPECT_TRUE(static_cast<CZRDataVector*>(emptySet.GetAt(2))->IsComplex());
    EXPECT_EQ(emptySet.GetElementTag(2), 0);

    // SetAt hands back what was there.
    std::unique_ptr<CZRData> previous = set.SetAt(1, nullptr);
    EXPECT_EQ(previous.get(), elements[2]);
    EXPECT_FALSE(set.CreateEmpty(0)); // a missing element
}

TEST(ZRData, EqualityIsShapeOnly)
{
    const CAxisLinear axis(3, 0.0, 1.0, 1);
    CZRDataVector a(axis, 0), b(axis, 1);
    b.SetAt(1, CComplex(5, 5));
    // One vector is real, the other complex with a value set, and they still count as equal. A
    // different axis step or another container class makes them unequal, and two plain base
    // objects are unequal even on the same axis.
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(CZRDataVector(CAxisLinear(3, 0.0, 2.0, 1), 0)));
    CZRDataSet set(axis);
    EXPECT_FALSE(a.IsEqual(set));
    EXPECT_FALSE(set.IsEqual(a));
    EXPECT_FALSE(CZRData(axis).IsEqual(CZRData(axis)));
}

TEST(ZRData, Attributes)
{
    CZRData d(CAxisLinear(1, 0, 1, 0));
    std::int32_t i = 42;
    // A missing attribute returns false and leaves the variable alone, so a caller can preset a
    // default.
    EXPECT_FALSE(d.GetIntAttribute("KEY_Power", i));
    EXPECT_EQ(i, 42);
    d.SetIntAttribute("KEY_Power", 1);
    d.SetIntAttribute("KEY_Power", 2);
    EXPECT_TRUE(d.GetIntAttribute("KEY_Power", i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(d.GetIntAttribute("key_power", i));
    d.SetDoubleAttribute("KEY_NBW", 1.5);
    double x = 0;
    EXPECT_TRUE(d.GetDoubleAttribute("KEY_NBW", x));
    EXPECT_EQ(x, 1.5);
    EXPECT_TRUE(d.RemoveDoubleAttribute("KEY_NBW"));
    // Removal reports whether there was something to remove, so repeating it gives false.
    EXPECT_FALSE(d.RemoveDoubleAttribute("KEY_NBW"));
    EXPECT_FALSE(d.RemoveStringAttribute("KEY_Title"));
    EXPECT_TRUE(d.RemoveIntAttribute("KEY_Power"));
}

TEST(ZRDataArchive, VectorLayout)
{
    CZRDataVector v(CAxisLinear(5, 0.0, 1.0, 0), 1);
    v.SetTimeStamp(CZRTime(1700000000, 250));
    v.SetIntAttribute("KEY_Power", 1);
    // Replaces the first value. The expected bytes below accordingly hold one entry, with the
    // number 3.
    v.SetIntAttribute("KEY_Power", 3);
    v.SetAt(4, CComplex(1.5, -2.5));
    std::string bytes;
    auto back = RoundTrip(v, &bytes);
    // A class met for the first time is written as 0xFFFF, schema number, name length and name;
    // the object's own fields follow. For this axis these begin with the count 5 and end with
    // start 0 and step 1.
    const std::string axisPart =
        Bytes().u16(0xFFFF).u16(1).u16(11).text("CAxisLinear").i32(5).i32(0).u8(0).f64(0).f64(1).str();
    // The three 16-bit numbers after the time stamp are the entry counts of the attribute maps.
    // The integer map comes last, with its single entry right behind the count.
    const std::string dataPart = Bytes()
                                     .i32(0)          // status
                                     .i32(5)          // count
                                     .i32(1700000000) // time stamp
                                     .i32(250)
                                     .u16(0)
                                     .u16(0)
                                     .u16(1)
                                     .u8(9)
                                     .text("KEY_Power")
                                     .i32(3)
                                     .str();
    const std::string head = Bytes().u16(0xFFFF).u16(1).u16(13).text("CZRDataVector").str();
    // The remaining 4 bytes hold the kind, and 80 bytes hold five complex values of two doubles
    // each.
    ASSERT_EQ(bytes.size(), head.size() + axisPart.size() + dataPart.size() + 4 + 80);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size(), axisPart.size()), axisPart);
    EXPECT_EQ(bytes.substr(head.size() + axisPart.size(), dataPart.size()), dataPart);
    EXPECT_EQ(bytes.substr(head.size() + axisPart.size() + dataPart.size(), 4), Bytes().i32(1).str());
    EXPECT_EQ(bytes.substr(bytes.size() - 16), Bytes().f64(1.5).f64(-2.5).str());

    EXPECT_TRUE(back->IsComplex());
    EXPECT_EQ(back->GetComplex(4), CComplex(1.5, -2.5));
    EXPECT_EQ(back->GetTimeStamp(), CZRTime(1700000000, 250));
    std::int32_t power = 0;
    EXPECT_TRUE(back->GetIntAttribute("KEY_Power", power));
    EXPECT_EQ(power, 3);

    double borrowed[] = {1, 2};
    CProfileVector profile(CAxisLinear(2, 0.0, 0.1, 2), borrowed);
    // Reading gives a plain vector that owns its values, not another profile on the borrowed
    // array.
    auto readProfile = RoundTrip<CZRDataVector>(profile, &bytes);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(readProfile->GetAt(1), 2.0);
}

TEST(ZRDataArchive, SetWithNoneElementsAndSharedClassRecords)
{
    CZRDataSet set(CAxisText({"a", "b", "c"}, 0));
    // Place 1 is left without an element on purpose: the archive has to keep the gap, so that
    // element 2 is not read back as element 1.
    set.SetAt(0, std::make_unique<CZRDataVector>(CAxisOctave(3, 14, 3), 0));
    set.SetAt(2, std::make_unique<CZRDataVector>(CAxisOctave(3, 14, 3), 0));
    set.SetElementTag(2, 7);
    set.SetTag(-3);
    set.SetStringAttribute("KEY_Domain", "1");
    set.SetDoubleAttribute("KEY_dBReference", 2e-5);
    std::string bytes;
    auto back = RoundTrip(set, &bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetCount(), 3);
    EXPECT_EQ(back->GetAt(1), nullptr);
    ASSERT_NE(back->GetAt(2), nullptr);
    EXPECT_TRUE(back->GetAt(2)->GetAxis()->IsEqual(CAxisOctave(3, 14, 3)));
    EXPECT_EQ(back->GetElementTag(2), 7);
    EXPECT_EQ(back->GetTag(), -3);
    std::string domain;
    EXPECT_TRUE(back->GetStringAttribute("KEY_Domain", domain));
    EXPECT_EQ(domain, "1");
    // Storing the loaded set again must give the same bytes. There is just one attribute of a type
    // here, so the order within a map cannot interfere.
    EXPECT_EQ(StoreZrObject(*back), bytes);
    // The name is found once although two such axes are stored; the second refers back to the
    // first class record.
    EXPECT_EQ(bytes.find("CAxisOctave"), bytes.rfind("CAxisOctave")); // one class record
}

TEST(ZRDataArchive, DamagedDataAreRefused)
{
    const std::string good = StoreZrObject(CZRDataVector(CAxisLinear(2, 0, 1, 0), 0));
    // Returns the cause of the archive exception, or -1 when the bytes load without one. An
    // exception of another type is not caught and fails the test.
    auto cause = [](const std::string& bytes) {
        try {
            ReadZrOwned(bytes);
        } catch (const platform::ArchiveException& e) {
            return int(e.m_cause);
        }
        return -1;
    };
    EXPECT_EQ(cause(good), -1);
    // Cuts the good bytes at every length from 0 to one short of the whole; no prefix may load.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_NE(cause(good.substr(0, cut)), -1) << cut;

    const std::string head = Bytes().u16(0xFFFF).u16(1).u16(13).text("CZRDataVector").str();
    const std::string axis =
        Bytes().u16(0xFFFF).u16(1).u16(11).text("CAxisLinear").i32(2).i32(0).u8(0).f64(0).f64(1).str();
    // What follows status and count: a zero time stamp, three empty attribute maps, kind 0 and two
    // real values.
    const std::string tail = Bytes().i32(0).i32(0).u16(0).u16(0).u16(0).i32(0).f64(1).f64(2).str();
    // A value count other than the axis's, no axis, a huge attribute count.
    EXPECT_EQ(cause(head + axis + Bytes().i32(0).i32(3).str() + tail),
              platform::ArchiveException::genericException);
    // An object tag of 0 stands for a null object, so this vector has no axis.
    EXPECT_EQ(cause(head + Bytes().u16(0).i32(0).i32(0).str() + tail),
              platform::ArchiveException::genericException);
    // The marker 0xFFFF announces a 32-bit count. The 2147483647 attributes it claims have no
    // bytes behind them.
    EXPECT_EQ(cause(head + axis + Bytes().i32(0).i32(2).i32(0).i32(0).u16(0xFFFF).u32(0x7FFFFFFF).str()),
              platform::ArchiveException::endOfFile);
    // A linear axis of 2^31 - 1 points costs 24 bytes: the set's elements are checked against the bytes.
    const std::string setHead = Bytes().u16(0xFFFF).u16(1).u16(10).text("CZRDataSet").str();
    const std::string bigAxis = Bytes()
                                    .u16(0xFFFF)
                                    .u16(1)
                                    .u16(11)
                                    .text("CAxisLinear")
                                    .i32(0x7FFFFFFF)
                                    .i32(0)
                                    .u8(0)
                                    .f64(0)
                                    .f64(1)
                                    .str();
    EXPECT_EQ(
        cause(setHead + bigAxis + Bytes().i32(0).i32(0x7FFFFFFF).i32(0).i32(0).u16(0).u16(0).u16(0).str()),
        platform::ArchiveException::endOfFile);
    // The same check for a vector: the count agrees with the axis, but kind 1 would need 16 bytes
    // for each value, about 34 GB.
    EXPECT_EQ(cause(head + bigAxis +
                    Bytes().i32(0).i32(0x7FFFFFFF).i32(0).i32(0).u16(0).u16(0).u16(0).i32(1).str()),
              platform::ArchiveException::endOfFile);
    // An element that refers back to an object read before (two owners) is refused.
    const std::string backRef = setHead + Bytes()
                                              .u16(0xFFFF)
                                              .u16(1)
                                              .u16(11)
                                              .text("CAxisLinear")
                                              .i32(1)
                                              .i32(0)
                                              .u8(0)
                                              .f64(0)
                                              .f64(1)
                                              .i32(0)
                                              .i32(1)
                                              .i32(0)
                                              .i32(0)
                                              .u16(0)
                                              .u16(0)
                                              .u16(0)
                                              .u16(2) // back reference to the set itself
                                              .i32(0)
                                              .i32(0)
                                              .str();
    // Class records and objects share one numbering from 1: the set's class is 1 and the set
    // itself is 2. Accepting the reference would make the set its own element.
    EXPECT_EQ(cause(backRef), platform::ArchiveException::badIndex);
}

// Attributes are stored as the hash map walks them: bucket by bucket (h = 33 h + byte, modulo 17),
// the newest entry of a bucket first; a replaced value keeps its place. Copies and loads insert entry
// by entry, so they walk a bucket the other way round. Any order loads.
TEST(ZRDataArchive, AttributesAreStoredInTheHashMapsOrder)
{
    // A single letter shows the rule: "A" is 65, and 65 modulo 17 is 14; "D" is 68, which leaves
    // 0. "A" and "KEY_Domain" share bucket 14, so these two show the order within a bucket.
    CZRDataVector v(CAxisLinear(2, 0.0, 1.0, 0), 0);
    // Buckets: KEY_Domain 14, A 14, KEY_Power 7, D 0, KEY_Title1 6.
    for (const char* name : {"KEY_Domain", "A", "KEY_Power", "D", "KEY_Title1"})
        v.SetIntAttribute(name, static_cast<std::int32_t>(std::string(name).size()));
    // Changes the value but not the place: "A" was inserted later and is still walked before
    // "KEY_Domain".
    v.SetIntAttribute("KEY_Domain", 99);
    // Builds the bytes of an integer map: a 16-bit count, then for each entry the name with a
    // length byte and the 32-bit value.
    auto block = [](std::initializer_list<std::pair<const char*, std::int32_t>> entries) {
        Bytes b;
        b.u16(static_cast<std::uint16_t>(entries.size()));
        for (const auto& [name, value] : entries)
            b.u8(static_cast<std::uint8_t>(std::string(name).size())).text(name).i32(value);
        return b.str();
    };
    const std::string stored = block({{"D", 1}, {"KEY_Title1", 10}, {"KEY_Power", 9}, {"A", 1}, {"KEY_Domain", 99}});
    std::string bytes;
    auto back = RoundTrip(v, &bytes);
    // Has to stop the test on failure, because the replacement further down uses the found
    // position and would throw without one.
    ASSERT_NE(bytes.find(stored), std::string::npos);
    ASSERT_TRUE(back);
    const std::string reversed =
        block({{"D", 1}, {"KEY_Title1", 10}, {"KEY_Power", 9}, {"KEY_Domain", 99}, {"A", 1}});
    // Loading inserts "A" before "KEY_Domain", so the latter is now the newest in bucket 14 and is
    // stored first. The other buckets hold one entry each and keep their places.
    EXPECT_NE(StoreZrObject(*back).find(reversed), std::string::npos);
    EXPECT_NE(StoreZrObject(*v.Clone()).find(reversed), std::string::npos);

    // A file with the attributes sorted by name loads whole.
    std::string sorted = bytes;
    // The sorted block has the same entries and so the same length, which leaves all bytes around
    // it where they were.
    sorted.replace(bytes.find(stored), stored.size(),
                   block({{"A", 1}, {"D", 1}, {"KEY_Domain", 99}, {"KEY_Power", 9}, {"KEY_Title1", 10}}));
    auto loaded = ReadZrOwned(sorted);
    // The archive returns its general object type, and attributes can only be read through
    // CZRData.
    auto* data = dynamic_cast<CZRData*>(loaded.get());
    ASSERT_NE(data, nullptr);
    for (const auto& [name, value] : {std::pair<const char*, std::int32_t>{"A", 1}, {"D", 1}, {"KEY_Domain", 99},
                                      {"KEY_Power", 9}, {"KEY_Title1", 10}}) {
        std::int32_t got = 0;
        EXPECT_TRUE(data->GetIntAttribute(name, got)) << name;
        EXPECT_EQ(got, value) << name;
    }
}
