/*
 * Exercises the entries of a measurement's parameter list, which hold a history, a single value,
 * or a function evaluated on request. TestOwner supplies the sample count, container version and
 * time zone that steer an entry, MemoryStorage plays the streams of older containers, and
 * DescCountingFunction makes evaluations countable. Under container version 4 an entry fetches its
 * history from a named stream on first use and can write it back; under version 5 the values stay
 * in memory and are read inline. The archive tests map the owner before the entries, when writing
 * and when reading, because the records refer to it by number.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "project/marker_list.h"
#include "project/param_desc.h"
#include "project/project_file_errors.h"
#include "project_test_helpers.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/text.h"
#include "values/zr_time.h"

using namespace projecttest;

namespace {

// The measurement data as the entries see them.
class TestOwner : public CParamOwner {
    DECLARE_ARCHIVE_DYNAMIC(TestOwner)

public:
    std::int32_t GetSampleCount() const override { return samples; }
    std::int32_t GetContainerVersion() const override { return version; }
    bool GetArchiveTimeOffset(std::int32_t& seconds) const override
    {
        seconds = offset;
        return zoneKnown;
    }
    CInstrumentData* GetInstrumentData() override { return nullptr; }

    std::int32_t samples = 0;
    // Version 5 reads histories inline with the entry; the tests set 4 to have them left in
    // streams of their own.
    std::int32_t version = 5;
    std::int32_t offset = 0;
    bool zoneKnown = false;
};
IMPLEMENT_ARCHIVE_DYNAMIC(TestOwner, platform::ArchiveObject)

// Counts the indexes of the ranges it is given (or -1 for the whole measurement) as a new number each call.
class DescCountingFunction : public CFunction {
    DECLARE_ARCHIVE_SERIAL(DescCountingFunction)

public:
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override
    {
        // The entry works with a copy whose call count starts at zero, so the prototype can be a
        // local of the test.
        auto copy = std::make_unique<DescCountingFunction>();
        copy->owner = owner;
        return copy;
    }
    platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData*,
                                      const CMarkerList* ranges, const CParamDef*) override
    {
        ++calls;
        double n = -1;
        if (ranges) {
            // Both ends of a range count: 0 to 9 adds 10.
            n = 0;
            for (const auto& r : *ranges)
                n += r.end - r.start + 1;
        }
        lastSource = source;
        // The function keeps the result and replaces it at the next call, so a pointer from an
        // earlier evaluation is dead by then.
        result = std::make_unique<CNumber>(n);
        return result.get();
    }

    CParamDesc* owner = nullptr;
    CParamDesc* lastSource = nullptr;
    int calls = 0;
    std::unique_ptr<CNumber> result;
};
IMPLEMENT_ARCHIVE_SERIAL_NAMED(DescCountingFunction, CFunction, "CountingFunction",
                               platform::kVersionableSchema | 1)

// A byte stream over a memory block that someone else keeps.
class StreamView : public platform::ByteStream {
public:
    // Opening starts at the first byte wherever an earlier reader stopped. The view refers to the
    // stream, so the storage has to outlive it.
    explicit StreamView(platform::MemoryStream& stream) : m_stream(stream) { m_stream.Seek(0); }
    std::size_t Read(void* buffer, std::size_t size) override { return m_stream.Read(buffer, size); }
    void Write(const void* data, std::size_t size) override { m_stream.Write(data, size); }
    std::uint64_t GetPosition() const override { return m_stream.GetPosition(); }
    std::uint64_t GetLength() const override { return m_stream.GetLength(); }
    void Seek(std::uint64_t position) override { m_stream.Seek(position); }
    void SetLength(std::uint64_t length) override { m_stream.SetLength(length); }

private:
    platform::MemoryStream& m_stream;
};

// A sub-storage in memory: streams by name; opening a missing stream, or any stream while `locked`, fails.
class MemoryStorage : public CParamStorage {
public:
    std::unique_ptr<platform::ByteStream> OpenStream(const std::string& name, bool forWriting) override
    {
        // Failed attempts count too, and forWriting makes no difference: both uses get a view of
        // the same bytes, so what is written is there for the next open.
        ++opens;
        auto it = streams.find(name);
        if (locked || it == streams.end())
            return nullptr;
        return std::make_unique<StreamView>(it->second);
    }
    std::map<std::string, platform::MemoryStream> streams;
    bool locked = false;
    int opens = 0;
};

// Lets CHistory write its own bytes, so the tests need not spell out how a series is stored.
std::string HistoryBytes(std::initializer_list<double> values)
{
    CHistory<CNumber> history;
    for (double v : values)
        history.Add(v);
    return Store(history);
}

const CHistory<CNumber>* Numbers(platform::ArchiveObject* data)
{
    return dynamic_cast<CHistory<CNumber>*>(data);
}

TEST(ParamDesc, NewEntries)
{
    TestOwner owner;
    owner.samples = 4;
    // The second argument tells a history, 1, from a single value, 2. The third is the value type:
    // 5 gives numbers, 6 spectra, 4 time stamps, 2 statistics and 3 texts. A history of numbers
    // gets one slot per sample, here 4.
    CParamDesc history(CParamDef(15, 2, 3), 1, 5, &owner);
    ASSERT_NE(Numbers(history.GetData()), nullptr);
    EXPECT_EQ(Numbers(history.GetData())->GetSize(), 4);
    CParamDesc spectra(CParamDef(0, 2, 3, 4, -100), 1, 6, &owner);
    EXPECT_NE(dynamic_cast<CHistory<CSpectrum>*>(spectra.GetData()), nullptr);
    CParamDesc texts(CParamDef(40), 1, 3, &owner); // no history of texts
    EXPECT_EQ(texts.GetData(), nullptr);
    CParamDesc total(CParamDef(15, 2, 3), 2, 5, &owner);
    EXPECT_EQ(total.GetData(), nullptr);
    EXPECT_EQ(total.GetStreamName(), "");
    // Without an owner there is no sample count to size a history by, so none is created.
    CParamDesc loose(CParamDef(15), 1, 5, nullptr);
    EXPECT_FALSE(loose.IsDataLoaded());
    EXPECT_EQ(CParamDesc().GetDef(), CParamDef(1));

    EXPECT_TRUE(history.Matches(CParamDesc(CParamDef(15, 0, 0, 0), 0, 5, nullptr)));
    EXPECT_FALSE(history.Matches(CParamDesc(CParamDef(15, 0, 0, 0), 2, 0, nullptr)));
    EXPECT_FALSE(history.Matches(CParamDesc(CParamDef(15, 0, 0, 0), 0, 2, nullptr)));
}

// Histories a converter writes itself start empty with room for the samples, grow with zeros, and
// end as long as the samples whatever the converter reached; other histories are sized as always.
TEST(ParamDesc, WrittenHistoriesGrowWithZerosToTheSamples)
{
    TestOwner owner;
    owner.samples = 5;
    CParamDesc before(CParamDef(15), 1, 5, &owner);
    std::unique_ptr<CParamDesc> gone;
    CHistory<CNumber>* a = nullptr;
    CHistory<CNumber>* b = nullptr;
    {
        CParamDesc::WrittenHistories written;
        CParamDesc first(CParamDef(14), 1, 5, &owner);
        a = const_cast<CHistory<CNumber>*>(Numbers(first.GetData()));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetSize(), 0);
        CParamDesc second(CParamDef(17), 1, 5, &owner);
        b = const_cast<CHistory<CNumber>*>(Numbers(second.GetData()));
        // Held by pointer so that the test can destroy it below, before the scope completes:
        // completing must not touch a history that is gone.
        gone = std::make_unique<CParamDesc>(CParamDef(18), 1, 5, &owner);
        CParamDesc swapped(CParamDef(19), 1, 5, &owner);
        CParamDesc stamps(CParamDef(2), 1, 4, &owner);
        CParamDesc distributions(CParamDef(22), 1, 2, &owner);
        auto* times = dynamic_cast<CHistory<CDateTime>*>(stamps.GetData());
        ASSERT_NE(times, nullptr);
        // Histories of other value types are not taken over: they have their five elements from
        // the start.
        EXPECT_EQ(times->GetSize(), 5);
        EXPECT_EQ(dynamic_cast<CHistory<CStatistic>*>(distributions.GetData())->GetSize(), 5);

        a->Add(71.5);
        written.GrowTo(2); // a keeps what it holds, b gets two zeros
        a->SetAt(1, 72.5);
        EXPECT_EQ(a->GetSize(), 2);
        EXPECT_EQ(b->GetSize(), 2);
        EXPECT_EQ(b->GetAt(1), 0.0);
        written.GrowTo(9); // never beyond the samples
        EXPECT_EQ(b->GetSize(), 5);
        b->Add(80.0); // a converter may add past them
        gone.reset();
        auto other = std::make_unique<CHistory<CNumber>>();
        other->Add(1.0);
        swapped.SetData(std::move(other));
        written.Complete();
        EXPECT_EQ(std::vector<double>(a->GetData(), a->GetData() + a->GetSize()),
                  (std::vector<double>{71.5, 72.5, 0, 0, 0}));
        EXPECT_EQ(b->GetSize(), 6);
        EXPECT_EQ(Numbers(swapped.GetData())->GetSize(), 1) << "a history put in its place is not ours";
        // Completed histories are left alone: a converter may cut them to what it read.
        a->SetSize(3);
        // The end of a scope that was not completed completes what it holds.
        std::optional<CParamDesc::WrittenHistories> inner(std::in_place);
        // Created while the inner scope is the newest, so it belongs to that one and not to
        // written.
        CParamDesc late(CParamDef(20), 1, 5, &owner);
        ASSERT_EQ(Numbers(late.GetData())->GetSize(), 0);
        {
            CParamDesc::WrittenHistories innermost;
        }
        EXPECT_EQ(Numbers(late.GetData())->GetSize(), 0) << "an inner scope leaves the outer one's histories";
        inner.reset();
        EXPECT_EQ(Numbers(late.GetData())->GetSize(), 5);
        // a was cut to 3 after Complete, and the end of the inner scopes does not fill it up
        // again.
        EXPECT_EQ(a->GetSize(), 3);
    }
    // Outside a scope a history holds its zeros from the start.
    CParamDesc after(CParamDef(15), 1, 5, &owner);
    EXPECT_EQ(Numbers(after.GetData())->GetSize(), 5);
    EXPECT_EQ(Numbers(before.GetData())->GetSize(), 5);
    EXPECT_EQ(Numbers(after.GetData())->GetAt(4), 0.0);
}

TEST(ParamDesc, DerivedEntryEvaluatesOnEveryRequest)
{
    TestOwner owner;
    CParamDesc source(CParamDef(15, 2, 3), 1, 5, &owner);
    DescCountingFunction prototype;
    CParamDesc derived(CParamDef(15, 2, 3), 2, 5, &owner, prototype, &source, nullptr);
    auto* function = static_cast<DescCountingFunction*>(derived.GetFunction());
    ASSERT_NE(function, &prototype);
    EXPECT_EQ(function->owner, &derived);
    EXPECT_FALSE(derived.IsDataLoaded());

    // Without ranges the function gets null and answers -1. Nothing was evaluated before this
    // call: the count of 2 below covers the two GetData calls and no more.
    auto* whole = dynamic_cast<CNumber*>(derived.GetData());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->m_value, -1);
    CMarkerList ranges;
    ranges.Insert(CRange(0, 9));
    ranges.Insert(CRange(20, 24));
    // 0 to 9 gives 10 and 20 to 24 gives 5, together 15.
    EXPECT_EQ(dynamic_cast<CNumber*>(derived.GetData(&ranges))->m_value, 15);
    EXPECT_EQ(function->calls, 2);
    EXPECT_EQ(function->lastSource, &source);
    EXPECT_TRUE(derived.DependsOn(&source));
    EXPECT_FALSE(source.DependsOn(&derived));
    EXPECT_TRUE(derived.SwapOut());
}

TEST(ParamDesc, DependsOnFollowsSourcesAndSurvivesCycles)
{
    DescCountingFunction f;
    CParamDesc a(CParamDef(15), 1, 5, nullptr);
    CParamDesc b(CParamDef(16), 2, 5, nullptr, f, &a, nullptr);
    // b is the second source here, so the way from c to a runs through both kinds of link: c to b
    // as second source, b to a as first.
    CParamDesc c(CParamDef(17), 2, 5, nullptr, f, nullptr, &b);
    EXPECT_TRUE(c.DependsOn(&a));
    EXPECT_FALSE(a.DependsOn(&c));
    EXPECT_FALSE(c.DependsOn(nullptr));

    // Two entries that name each other as source, as a damaged archive may give them.
    TestOwner owner;
    // 0xFFFFFEB9 is -327 as a 32-bit two's complement number, the mark for no band.
    const std::string identity = U32(1) + U16(15) + U16(2) + U16(3) + U16(2) + U32(0xFFFFFEB9) + F64(-327.0);
    // Objects and classes are numbered as they appear: the owner is 1, the class CParamDesc 2, x
    // 3. After the identity come kind, value type, a null value, the stream name, then owner,
    // function and the two sources. Where x names its first source, 0x8002 starts a new object of
    // class 2, which is y; y's first source is 3, so it points back to x. The last zero is the
    // second source of x.
    const std::string bytes = ClassRecord("CParamDesc", 2) + identity + U16(2) + U16(5) + U16(0) + Text("") +
                              U16(1) + U16(0) + U16(0x8002) + identity + U16(2) + U16(5) + U16(0) + Text("") +
                              U16(1) + U16(0) + U16(3) + U16(0) + U16(0);
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    ar.MapObject(&owner);
    std::unique_ptr<CParamDesc> x(ar.ReadObjectAs<CParamDesc>());
    // The archive created y while reading x. The test takes it over, as an entry does not free its
    // sources.
    std::unique_ptr<CParamDesc> y(x->GetSource());
    ASSERT_EQ(y->GetSource(), x.get());
    EXPECT_TRUE(x->DependsOn(y.get()));
    EXPECT_TRUE(y->DependsOn(x.get()));
    // c is not on the cycle, so the search has to notice that it has come round instead of going
    // on for good.
    EXPECT_FALSE(x->DependsOn(&c));
}

class OldContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.version = 4;
        storage = std::make_shared<MemoryStorage>();
        storage->streams["p1"] = platform::MemoryStream(HistoryBytes({50.0, 60.0, 70.0}));
        entry.SetStreamName("p1");
        entry.SetStorage(storage);
    }
    TestOwner owner;
    std::shared_ptr<MemoryStorage> storage;
    // Built without an owner, so that no history is made here and the first GetData has to go to
    // the stream.
    CParamDesc entry{CParamDef(15, 2, 3), 1, 5, nullptr};
};

TEST_F(OldContainerTest, HistoryIsReadFromItsStreamOnFirstUse)
{
    entry.SetOwner(&owner);
    platform::ArchiveObject* first = entry.GetData();
    ASSERT_NE(Numbers(first), nullptr);
    EXPECT_EQ(Numbers(first)->GetSize(), 3);
    EXPECT_EQ((*Numbers(first))[2], 70.0);
    EXPECT_EQ(entry.GetData(), first);
    EXPECT_EQ(storage->opens, 1);
}

TEST_F(OldContainerTest, SwapOutWritesBackAndFrees)
{
    entry.SetOwner(&owner);
    auto* history = const_cast<CHistory<CNumber>*>(Numbers(entry.GetData()));
    ASSERT_NE(history, nullptr);
    (*history)[0] = 55.0;
    // Writes the changed value to the stream before freeing the history; the 55.0 read back below
    // comes from there.
    EXPECT_TRUE(entry.SwapOut());
    EXPECT_FALSE(entry.IsDataLoaded());
    EXPECT_EQ((*Numbers(entry.GetData()))[0], 55.0);

    // A stream that cannot be opened keeps the values in memory.
    storage->locked = true;
    EXPECT_FALSE(entry.SwapOut());
    EXPECT_TRUE(entry.IsDataLoaded());

    // Entries of current containers stay loaded.
    owner.version = 5;
    storage->locked = false;
    EXPECT_TRUE(entry.SwapOut());
    EXPECT_TRUE(entry.IsDataLoaded());
}

TEST_F(OldContainerTest, UnreadableStreamsGiveNoData)
{
    entry.SetOwner(&owner);
    storage->streams["p1"] = platform::MemoryStream(std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6));
    // These bytes hold no readable history. GetData answers with null, while LoadData passes on
    // the reason as a read fault.
    EXPECT_EQ(entry.GetData(), nullptr);
    EXPECT_EQ(entry.LoadData(storage->streams["p1"]), platform::STG_E_READFAULT);
    EXPECT_FALSE(entry.IsDataLoaded());
    entry.SetStreamName("missing");
    EXPECT_EQ(entry.GetData(), nullptr);
    entry.ReleaseStorage();
    EXPECT_EQ(entry.GetData(), nullptr);
}

TEST_F(OldContainerTest, AStreamIsReadBySizeOfItsOwnBytesNotTheSampleCount)
{
    // The sample count comes from the file: any 32-bit number. The stream holds three values.
    owner.samples = INT32_MAX;
    entry.SetOwner(&owner);
    ASSERT_NE(Numbers(entry.GetData()), nullptr);
    // Sizing by the sample count would ask for 2147483647 numbers of eight bytes, about 17 GB, for
    // a stream that holds three.
    EXPECT_EQ(Numbers(entry.GetData())->GetSize(), 3);
    EXPECT_EQ(entry.LoadData(storage->streams["p1"]), platform::S_OK);
    EXPECT_EQ(Numbers(entry.GetData())->GetSize(), 3);
}

TEST_F(OldContainerTest, TimeStampsUseTheMeasurementsZone)
{
    owner.zoneKnown = true;
    owner.offset = 3600;
    CParamDesc times(CParamDef(2), 1, 4, &owner);
    const CZRTime stamp(1700000000, 250);
    auto* history = dynamic_cast<CHistory<CDateTime>*>(times.GetData());
    ASSERT_NE(history, nullptr);
    history->Add(CDateTime(stamp));
    platform::MemoryStream stream;
    // The static archive offset takes the owner's zone for the time of the write and is 0 again
    // afterwards; left at 3600, it would shift the times of whatever is archived next.
    ASSERT_EQ(times.SaveData(stream), platform::S_OK);
    EXPECT_EQ(CZRTime::GetArchiveTimeOffset(), 0);
    const std::string bytes = stream.ToString();
    // The last stamp ends the stream as two 32-bit numbers: the shifted seconds, 1700003600, and
    // the milliseconds, 250.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), U32(1700000000 + 3600) + U32(250));
    ASSERT_EQ(times.LoadData(stream), platform::S_OK);
    EXPECT_EQ(CZRTime::GetArchiveTimeOffset(), 0);
    history = dynamic_cast<CHistory<CDateTime>*>(times.GetData());
    EXPECT_EQ(history->GetAt(history->GetUpperBound()).GetTime(), stamp);
}

// Writes the entries after mapping the owner, as the container does, and reads them back the same way.
std::string StoreEntries(CParamOwner& owner, std::initializer_list<CParamDesc*> entries)
{
    platform::MemoryStream stream;
    platform::Archive ar(stream, platform::Archive::store);
    // The owner has to be the first object mapped, so that it has number 1 here and in
    // LoadEntries; the entries then store a reference to it instead of an object.
    ar.MapObject(&owner);
    for (CParamDesc* e : entries)
        ar.WriteObject(e);
    // The archive is still open when the bytes are taken, so its buffer has to be emptied into the
    // stream first.
    ar.Flush();
    return stream.ToString();
}

std::vector<std::unique_ptr<CParamDesc>> LoadEntries(CParamOwner& owner, const std::string& bytes, int count)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    ar.MapObject(&owner);
    std::vector<std::unique_ptr<CParamDesc>> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back(ar.ReadObjectAs<CParamDesc>());
    EXPECT_EQ(stream.BytesLeft(), 0u);
    return entries;
}

TEST(ParamDescArchive, RoundTripOfStoredAndDerivedEntries)
{
    TestOwner owner;
    owner.samples = 2;
    CParamDesc history(CParamDef(15, 2, 3, 5, 7, -327.0, 100.0), 1, 5, &owner);
    (*const_cast<CHistory<CNumber>*>(Numbers(history.GetData())))[1] = 61.5;
    CParamDesc total(CParamDef(40), 2, 3, &owner);
    total.SetData(std::make_unique<CText>("remark"));
    CParamDesc empty(CParamDef(15, 2, 3), 2, 5, &owner);
    DescCountingFunction f;
    CParamDesc derived(CParamDef(15, 2, 3), 2, 5, &owner, f, &history, &total);

    // Both sources go before the derived entry, so its record refers back to them and loading
    // yields the same objects that stand at positions 0 and 1.
    const std::string bytes = StoreEntries(owner, {&history, &total, &empty, &derived});
    auto loaded = LoadEntries(owner, bytes, 4);
    EXPECT_EQ(loaded[0]->GetDef(), history.GetDef());
    EXPECT_EQ(loaded[0]->GetOwner(), &owner);
    ASSERT_NE(Numbers(loaded[0]->GetData()), nullptr);
    EXPECT_EQ((*Numbers(loaded[0]->GetData()))[1], 61.5);
    EXPECT_EQ(dynamic_cast<CText*>(loaded[1]->GetData())->GetText(), "remark");
    EXPECT_EQ(loaded[2]->GetData(), nullptr);
    ASSERT_NE(dynamic_cast<DescCountingFunction*>(loaded[3]->GetFunction()), nullptr);
    EXPECT_EQ(loaded[3]->GetSource(), loaded[0].get());
    EXPECT_EQ(loaded[3]->GetSecondSource(), loaded[1].get());
}

TEST(ParamDescArchive, SwappedOutHistoryIsWrittenInlineAndOldContainersReadNone)
{
    TestOwner owner;
    owner.version = 4;
    auto storage = std::make_shared<MemoryStorage>();
    storage->streams["s"] = platform::MemoryStream(HistoryBytes({1.0, 2.0}));
    CParamDesc entry(CParamDef(15, 2, 3), 1, 5, nullptr);
    entry.SetOwner(&owner);
    entry.SetStreamName("s");
    entry.SetStorage(storage);
    // The entry has not loaded its values yet; storing fetches them from the stream and puts them
    // into the record.
    const std::string bytes = StoreEntries(owner, {&entry});
    EXPECT_NE(bytes.find(HistoryBytes({1.0, 2.0})), std::string::npos);

    // Read back under container version 5 the values come inline...
    owner.version = 5;
    auto current = LoadEntries(owner, bytes, 1);
    EXPECT_EQ(Numbers(current[0]->GetData())->GetSize(), 2);
    EXPECT_EQ(current[0]->GetStreamName(), "s");

    // ...while an older container's record carries none: its values stay in the stream.
    owner.version = 4;
    // The history stands at the end of the record, so cutting off its bytes leaves what version 4
    // expects.
    const std::string old = bytes.substr(0, bytes.size() - HistoryBytes({1.0, 2.0}).size());
    auto older = LoadEntries(owner, old, 1);
    EXPECT_FALSE(older[0]->IsDataLoaded());
}

TEST(ParamDescArchive, AHistoryThatCannotBeReadFailsTheWriteInsteadOfWritingItEmpty)
{
    TestOwner owner;
    owner.version = 4;
    auto storage = std::make_shared<MemoryStorage>();
    storage->streams["bad"] = platform::MemoryStream(std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6));
    storage->streams["good"] = platform::MemoryStream(HistoryBytes({1.0}));

    CParamDesc unreadable(CParamDef(15, 2, 3), 1, 5, nullptr);
    unreadable.SetOwner(&owner);
    unreadable.SetStreamName("bad");
    unreadable.SetStorage(storage);
    EXPECT_THROW(StoreEntries(owner, {&unreadable}), CMeasurementNotSaved);
    EXPECT_EQ(storage->streams["bad"].ToString(), std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6));

    // A storage already let go of: the values are out of reach, and the write fails as well.
    CParamDesc released(CParamDef(15, 2, 3), 1, 5, nullptr);
    released.SetOwner(&owner);
    // A stream name without a storage tells that values exist somewhere, in contrast to the entry
    // below that has neither.
    released.SetStreamName("good");
    EXPECT_THROW(StoreEntries(owner, {&released}), CMeasurementNotSaved);

    // An entry that never had values (no stream, no storage) writes its empty series.
    CParamDesc empty(CParamDef(15, 2, 3), 1, 5, nullptr);
    empty.SetOwner(&owner);
    EXPECT_NE(StoreEntries(owner, {&empty}).find(HistoryBytes({})), std::string::npos);
}

TEST(ParamDescArchive, OldIdentityForm)
{
    TestOwner owner;
    // Schema 1 carries the old identity: no form number, and a frequency of 1000.0 that becomes
    // band 30. The value follows inline as an object of its own class.
    const std::string bytes = ClassRecord("CParamDesc", 1) + U16(0) + U16(2) + U16(3) + U16(4) + F64(1000.0) +
                              F64(-327.0) + U16(2) + U16(5) + ClassRecord("CNumber", 1) + F64(62.5) +
                              Text("") + U16(1) + U16(0) + U16(0) + U16(0);
    auto entries = LoadEntries(owner, bytes, 1);
    EXPECT_EQ(entries[0]->GetDef().Band, 30);
    EXPECT_EQ(dynamic_cast<CNumber*>(entries[0]->GetData())->m_value, 62.5);
}

TEST(ParamDescArchive, ImpossibleRecordsRaise)
{
    const std::string identity = U32(1) + U16(15) + U16(2) + U16(3) + U16(2) + U32(0xFFFFFEB9) + F64(-327.0);
    // Apart from the oddity named above it, a record follows the layout that loads. The last one
    // is a history: it has no value slot after the value type, its values come at the end, and a
    // count of 0xFFFF says that the real count, 1000000, follows in 32 bits.
    const std::string cases[] = {
        // A schema above the current one.
        ClassRecord("CParamDesc", 3) + identity + U16(2) + U16(5) + U16(0) + Text("") + U16(1) + U16(0) +
            U16(0) + U16(0),
        // A total of numbers that holds a text.
        ClassRecord("CParamDesc", 2) + identity + U16(2) + U16(5) + ClassRecord("CText", 1) + Text("x") +
            Text("") + U16(1) + U16(0) + U16(0) + U16(0),
        // The owner as a new object instead of a reference to the container.
        ClassRecord("CParamDesc", 2) + identity + U16(2) + U16(5) + U16(0) + Text("") +
            ClassRecord("CNumber", 1) + F64(0) + U16(0) + U16(0) + U16(0),
        // An inline history with a count beyond the bytes present.
        ClassRecord("CParamDesc", 2) + identity + U16(1) + U16(5) + Text("") + U16(1) + U16(0) + U16(0) +
            U16(0) + U16(0xFFFF) + U32(1000000),
    };
    for (const auto& bytes : cases) {
        // A new owner has version 5, which the last case needs: under version 4 the inline history
        // would not be read.
        TestOwner owner;
        EXPECT_THROW(LoadEntries(owner, bytes, 1), platform::ArchiveException);
    }
}

} // namespace
