// The measurement data container: find-or-add, lookups with wildcards, the index range and time axis,
// removal with dependants, its archive form (current and older versions) and its storage protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/compound_file.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/measurement_info.h"
#include "tests/project/project_test_helpers.h"
#include "tests/support/test_env.h"
#include "values/date_time.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/text.h"
#include "values/zr_time.h"

using namespace projecttest;

namespace {

// A derived quantity that counts its cache releases and reads its source.
class CountingFunction : public CFunction {
    DECLARE_ARCHIVE_DYNAMIC(CountingFunction)

public:
    // The copy constructor copies the shared pointer and not the count behind it, so a prototype
    // and the clones made of it raise one count together. A test that wants to follow a single
    // parameter has to give it a prototype of its own.
    std::unique_ptr<CFunction> Clone(CParamDesc*) override
    {
        return std::make_unique<CountingFunction>(*this);
    }
    // There is no cached result to free here; the call is counted so that a test can read how
    // often a release was asked for.
    void FreeResult() override { ++(*freed); }
    platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData*, const CMarkerList*,
                                      const CParamDef*) override
    {
        // Gives back the source's own object without a copy, so the result stays the source's.
        // Without a source the result is null.
        return source ? source->GetData() : nullptr;
    }
    std::shared_ptr<int> freed = std::make_shared<int>(0);
};
IMPLEMENT_ARCHIVE_DYNAMIC(CountingFunction, CFunction)

using Data = std::unique_ptr<CInstrumentData, void (*)(CInstrumentData*)>;
// The container is let go through ExternalRelease instead of delete, so the pointer carries its
// own deleter. The lambda captures nothing and therefore converts to the plain function pointer of
// the Data type. Containers about to be loaded are made with kind 0 in the tests below, so a kind
// of 2 found later must come from the bytes.
Data NewData(std::int32_t kind = 1)
{
    return Data(new CInstrumentData(kind), [](CInstrumentData* d) { d->ExternalRelease(); });
}

// Start 2026-03-01 08:00:00.000, log rate, samples.
void AddTimeAxis(CInstrumentData& data, double rate, int samples)
{
    // With the rate in seconds, 1.0 and 10 samples make an axis of 10,000 ms; 0.1 and 36,000
    // samples make one of an hour. A history added before this call meets no sample count and
    // starts empty.
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(2026, 3, 1, 8, 0, 0, 0)));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(rate));
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(samples));
}

CZRTime After(const CZRTime& start, std::int64_t ms)
{
    // Division truncates toward zero, so both parts have the sign of ms: 5501 gives 5 s and 501
    // ms, -1 gives 0 s and -1 ms.
    return start + CZRTimeSpan(static_cast<std::int32_t>(ms / 1000), static_cast<std::int32_t>(ms % 1000));
}

std::string StoreData(CInstrumentData& data)
{
    return Store(data);
}

} // namespace

TEST(InstrumentDataTest, AddersMatchOnlyTheExactIdentityWhileGettersUseWildcards)
{
    Data data = NewData();
    // The order of these two adds matters: the getter with weightings 0 takes the first entry that
    // fits, so the weighted one has to stand before the plain one to show that the wildcard
    // decides and not equality.
    CParamDesc* weighted = data->AddParam(CParamDef(15, 2, 1), CParamDesc::pkHistory, CParamDesc::pskNumber);
    CParamDesc* plain = data->AddParam(CParamDef(15, 0, 0), CParamDesc::pkHistory, CParamDesc::pskNumber);
    EXPECT_NE(weighted, plain);
    EXPECT_EQ(data->GetParams().size(), 2u);
    // For a listed identity AddParam hands back the entry already there, while the adders that
    // take a value answer null.
    EXPECT_EQ(data->AddParam(CParamDef(15, 2, 1), CParamDesc::pkHistory, CParamDesc::pskNumber), weighted);
    EXPECT_TRUE(data->IsModified());
    // The getter finds the first of the list with the wildcard weightings.
    CHistory<CNumber>* history = nullptr;
    EXPECT_EQ(data->GetHistoryNumber(CParamDef(15, 0, 0), history), weighted);

    // A second object for a present identity goes; the first stays.
    EXPECT_NE(data->AddTotalNumber(CParamDef(30), std::make_unique<CNumber>(1.0)), nullptr);
    EXPECT_EQ(data->AddTotalNumber(CParamDef(30), std::make_unique<CNumber>(2.0)), nullptr);
    CNumber* number = nullptr;
    ASSERT_NE(data->GetTotalNumber(CParamDef(30), number), nullptr);
    EXPECT_EQ(number->m_value, 1.0);

    // Level distributions: found by a percentile through the statistic getter, left out of FindParams.
    data->AddTotalStatistic(CParamDef(15, -1.0, 2, 1, 2, -327), std::make_unique<CStatistic>());
    CStatistic* statistic = nullptr;
    // The entry was stored with percentile -1.0 and is asked for with 90.0: a distribution stored
    // whole answers for a single percentile.
    EXPECT_NE(data->GetTotalStatistic(CParamDef(15, 90.0, 2, 1, 2, -327), statistic), nullptr);
    std::vector<CParamDesc*> found;
    data->FindParams(CParamDef(15, 327.0, 0, 0, 2, -327), 0, 0, found);
    for (CParamDesc* p : found)
        EXPECT_NE(p->GetDef().Percentile, -1.0);
    // Id 0 and band type 0 are wildcards: the first entry with band -327 and percentile -327.0.
    EXPECT_EQ(data->FindParam(CParamDef(0, 0, 0, 0, -327, -327.0, -327.0), 0, 0), weighted);
}

// However a parameter came into the list (by any adder, or loaded), no adder lists its identity again;
// a quantity whose id is 64 more than a listed one's is a quantity of its own.
TEST(InstrumentDataTest, NoAdderListsAnIdentityTwiceHoweverItCameIntoTheList)
{
    struct Identity {
        CParamDef def;
        std::int32_t kind;
    };
    // The three identities come in by three ways: AddParam, an adder that takes an object, and an
    // adder that builds the value in reserved room.
    const std::vector<Identity> stored = {{CParamDef(15, 2, 1), CParamDesc::pkHistory},
                                          {CParamDef(30), CParamDesc::pkTotal},
                                          {CParamDef(9), CParamDesc::pkTotal}};
    Data data = NewData(2);
    data->AddParam(stored[0].def, CParamDesc::pkHistory, CParamDesc::pskNumber);
    data->AddTotalNumber(stored[1].def, std::make_unique<CNumber>(1.0));
    data->ReserveParams(1);
    data->AddTotalNumber(stored[2].def, 70.0);
    Data loaded = NewData(0);
    Load(*loaded, StoreData(*data));
    CountingFunction prototype;
    // The computed parameter goes in after StoreData has run, since a CountingFunction has no
    // stored layout. That is why the loaded container lists 3 entries and this one 4.
    const Identity computed = {CParamDef(16), CParamDesc::pkTotal};
    data->AddFunctionParam(computed.def, CParamDesc::pkTotal, CParamDesc::pskNumber, prototype);

    // The expected size grows inside the loop, because the identity 64 higher is really added for
    // each one present: from 4 to 8 in the first container and from 3 to 6 in the loaded one.
    for (auto [container, listed] : {std::pair{data.get(), 4u}, std::pair{loaded.get(), 3u}}) {
        ASSERT_EQ(container->GetParams().size(), listed);
        std::vector<Identity> present = stored;
        if (container == data.get())
            present.push_back(computed);
        for (const Identity& p : present) {
            const std::string name =
                std::to_string(p.def.ParamID) + (container == data.get() ? " added" : " loaded");
            CParamDesc* existing = container->FindExact(p.def, p.kind, CParamDesc::pskNumber);
            ASSERT_NE(existing, nullptr) << name;
            EXPECT_EQ(container->AddParam(p.def, p.kind, CParamDesc::pskNumber), existing) << name;
            EXPECT_EQ(container->AddFunctionParam(p.def, p.kind, CParamDesc::pskNumber, prototype), existing)
                << name;
            if (p.kind == CParamDesc::pkTotal) {
                EXPECT_EQ(container->AddTotalNumber(p.def, std::make_unique<CNumber>(2.0)), nullptr) << name;
                // Room is reserved again so that the refusal happens with a place waiting for the
                // value. A refused add must not lengthen the list, which the size check below
                // confirms.
                container->ReserveParams(1);
                EXPECT_EQ(container->AddTotalNumber(p.def, 2.0), nullptr) << name;
            }
            EXPECT_EQ(container->GetParams().size(), listed) << name;
            CParamDef other = p.def;
            // 15 becomes 79, 30 becomes 94, 9 becomes 73 and 16 becomes 80. None of these is
            // listed yet, so each add must make a new entry.
            other.ParamID += 64;
            EXPECT_NE(container->AddParam(other, p.kind, CParamDesc::pskNumber), existing) << name;
            EXPECT_EQ(container->GetParams().size(), ++listed) << name;
        }
    }
}

TEST(InstrumentDataTest, HistoriesStartAsLongAsTheSamplesAndTheRangeFollowsTheCount)
{
    Data data = NewData();
    CParamDesc* early = data->AddParam(CParamDef(15), CParamDesc::pkHistory, CParamDesc::pskNumber);
    // The 7s are marks: a GetIndexRange that fails must leave the caller's variable as it was.
    std::int32_t first = 7, last = 7;
    EXPECT_FALSE(data->GetIndexRange(first, last));
    EXPECT_EQ(first, 7);
    data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(100.0));
    // Added after the count of 100, this history starts with 100 entries. The early one stays
    // empty, because a count that arrives later does not lengthen histories already there.
    CParamDesc* late = data->AddParam(CParamDef(16), CParamDesc::pkHistory, CParamDesc::pskNumber);
    ASSERT_TRUE(data->GetIndexRange(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 99);

    // An index of -1 appends and gives back the new index. Any other index must already exist: in
    // the late history 99 is the last one, and 100 is refused with -1 instead of being appended.
    EXPECT_EQ(data->SetHistoryNumber(early, 50.0, -1), 0); // appended to the empty one
    EXPECT_EQ(data->SetHistoryNumber(late, 60.0, 99), 99);
    EXPECT_EQ(data->SetHistoryNumber(late, 60.0, 100), -1);
    CHistory<CNumber>* history = nullptr;
    data->GetHistoryNumber(CParamDef(16), history);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetSize(), 100);
    EXPECT_EQ((*history)[99], 60.0);
    // A computed parameter takes no value.
    CountingFunction prototype;
    CParamDesc* computed =
        data->AddFunctionParam(CParamDef(17), CParamDesc::pkTotal, CParamDesc::pskNumber, prototype, late);
    std::unique_ptr<platform::ArchiveObject> offered = std::make_unique<CNumber>(1.0);
    // SetData takes the smart pointer by reference. When it refuses, it answers null and leaves
    // the object with the caller, which still owns it.
    EXPECT_EQ(data->SetData(computed, offered), nullptr);
    EXPECT_NE(offered, nullptr);
}

TEST(InstrumentDataTest, RemovingAParameterTakesItsDependantsAndEmptiesTheFunctionCaches)
{
    Data data = NewData();
    // Parameter 16 is computed from 15 and 17 from 16, so removing 15 has to follow the chain to
    // its end. 18 has no source and 40 holds a stored value, so 2 of the 5 entries stay.
    CParamDesc* source = data->AddParam(CParamDef(15), CParamDesc::pkHistory, CParamDesc::pskNumber);
    CountingFunction prototype;
    CParamDesc* derived =
        data->AddFunctionParam(CParamDef(16), CParamDesc::pkTotal, CParamDesc::pskNumber, prototype, source);
    data->AddFunctionParam(CParamDef(17), CParamDesc::pkTotal, CParamDesc::pskNumber, prototype, derived);
    // A second prototype gives the independent parameter a count of its own; with the first one
    // the releases of the removed parameters would be mixed in.
    CountingFunction other;
    CParamDesc* independent =
        data->AddFunctionParam(CParamDef(18), CParamDesc::pkTotal, CParamDesc::pskNumber, other, nullptr);
    auto* kept = static_cast<CountingFunction*>(independent->GetFunction());

    std::unique_ptr<platform::ArchiveObject> value = std::make_unique<CNumber>(3.0);
    CParamDesc* stored = data->AddTotalNumber(CParamDef(40), std::make_unique<CNumber>(1.0));
    // Setting a value empties the cache of a function even when that function names no source. The
    // count of 1 covers all steps since the function was added.
    EXPECT_EQ(data->SetData(stored, value), stored);
    EXPECT_EQ(*kept->freed, 1);

    // From here on source and derived point to entries that are gone and must not be used.
    data->RemoveParam(source);
    ASSERT_EQ(data->GetParams().size(), 2u);
    EXPECT_EQ(data->GetParams()[0].get(), independent);
    EXPECT_GE(*kept->freed, 2);
}

TEST(InstrumentDataTest, TotalsMadeOfTheirValuesInReservedRoomShareOneBlockAndStoreAsAnyOther)
{
    // The characters of so long a text lie outside the CText object. A value built inside the
    // block therefore still owns memory that its destructor has to give back.
    const std::string text = "a text longer than a string keeps in itself";
    const CZRTime start(2024, 3, 5, 14, 22, 33, 0);
    Data objects = NewData(3), values = NewData(3);
    objects->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(70.0));
    objects->AddTotalText(CParamDef(6), std::make_unique<CText>(text));
    objects->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
    objects->AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(55.5));
    objects->AddTotalNumber(CParamDef(16), std::make_unique<CNumber>(1.0));

    // Room for four entries, one of them a text, as the sum further down counts it. The start time
    // is counted there with the size of a number.
    values->ReserveParams(4, 1);
    const std::vector<CParamDesc*> made = {
        values->AddTotalNumber(CParamDef(9), 70.0), values->AddTotalText(CParamDef(6), text),
        values->AddTotalDateTime(CParamDef(2), start), values->AddTotalNumber(CParamDef(15, 2, 1), 55.5)};
    // The reserved room is no limit on the list: the fifth entry is still added, only in memory of
    // its own.
    CParamDesc* beyond = values->AddTotalNumber(CParamDef(16), 1.0); // past the room reserved
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(values->AddTotalNumber(CParamDef(9), 71.0), nullptr); // the identity is there
    // Both containers got the same identities and values in the same order, once as objects and
    // once as plain values. The refused 71.0 must leave no trace, or the bytes would differ.
    EXPECT_EQ(StoreData(*values), StoreData(*objects));

    // The entries and values of the room lie in one block no larger than the room; the one past it
    // lies outside.
    const std::size_t room =
        3 * CParamDesc::BlockRoom(sizeof(CNumber)) + CParamDesc::BlockRoom(sizeof(CText));
    auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (CParamDesc* p : made) {
        ASSERT_NE(p, nullptr);
        const std::size_t size = p == made[1] ? sizeof(CText) : sizeof(CNumber);
        // The two bounds close around the entries and their values together, so an entry or value
        // made elsewhere would widen the span beyond the room.
        low = std::min({low, at(p), at(p->GetData())});
        high = std::max({high, at(p) + sizeof(CParamDesc), at(p->GetData()) + size});
    }
    EXPECT_LE(high - low, room);
    EXPECT_TRUE(at(beyond) + sizeof(CParamDesc) <= low || at(beyond) >= high);

    // A value replaced and an entry removed leave the others whole; the rest go with the container.
    std::unique_ptr<platform::ArchiveObject> replacement = std::make_unique<CNumber>(80.0);
    // The old value lies in the shared block and the new one is an object made on its own, so the
    // entry has to let go of them in different ways. Likewise the removal below must end one entry
    // without freeing the block the others lie in.
    EXPECT_EQ(values->SetData(made[0], replacement), made[0]);
    values->RemoveParam(made[3]);
    CNumber* number = nullptr;
    ASSERT_NE(values->GetTotalNumber(CParamDef(9), number), nullptr);
    EXPECT_EQ(number->m_value, 80.0);
    CText* kept = nullptr;
    ASSERT_NE(values->GetTotalText(CParamDef(6), kept), nullptr);
    EXPECT_EQ(kept->GetText(), text);
    EXPECT_EQ(values->GetParams().size(), 4u);
}

TEST(InstrumentDataTest, APoolMakesTheBlocksOfManyContainersInRegionsThatGoWithTheirLastBlock)
{
    // The figure belongs to the process and not to one pool, so the test compares with what was
    // mapped before it began.
    const std::size_t before = CParamBlock::Pool::MappedBytes();
    std::vector<Data> containers;
    {
        // The pool is not handed to the containers: it takes effect by being alive while
        // ReserveParams makes their blocks, so it has to exist before the first of those calls.
        CParamBlock::Pool pool;
        for (int i = 0; i < 2000; ++i) {
            containers.push_back(NewData(8));
            containers.back()->ReserveParams(11, 2); // room as a record of a meter takes
            containers.back()->AddTotalNumber(CParamDef(15), 40.0 + i);
            containers.back()->AddTotalText(CParamDef(6), "A");
        }
    }
    // The blocks of 2,000 containers fill more than one region; the scope's end leaves them.
    EXPECT_GT(CParamBlock::Pool::MappedBytes(), before + (std::size_t(2) << 20));
    // The step of 1999 visits just the first and the last container, which hold 40.0 and 2039.0.
    // They are read after the pool itself has gone.
    for (int i = 0; i < 2000; i += 1999) {
        CNumber* number = nullptr;
        ASSERT_NE(containers[static_cast<std::size_t>(i)]->GetTotalNumber(CParamDef(15), number), nullptr);
        EXPECT_EQ(number->m_value, 40.0 + i);
    }
    // Every region goes with the last block made in it, whatever order they go in.
    containers.erase(containers.begin(), containers.begin() + 1000);
    // The later 1,000 containers still hold blocks, so some regions must still be mapped. After
    // the clear the figure has to return exactly to the first one.
    EXPECT_GT(CParamBlock::Pool::MappedBytes(), before);
    containers.clear();
    EXPECT_EQ(CParamBlock::Pool::MappedBytes(), before);
}

TEST(InstrumentDataTest, TimeAndIndexMeetInWholeMilliseconds)
{
    Data data = NewData();
    AddTimeAxis(*data, 1.0, 10);
    CDateTime* startValue = nullptr;
    data->GetTotalDateTime(CParamDef(2), startValue);
    const CZRTime start = startValue->GetTime();
    struct Case {
        std::int64_t ms;
        std::int32_t index;
    };
    // Samples last 1000 ms, so 3900 falls in sample 3 and 9999 in sample 9. The two sides of the
    // axis differ: a time past the end gives the last index, a time before the start gives -1.
    for (Case c : {Case{3900, 3}, Case{20000, 9}, Case{-2000, -1}, Case{0, 0}, Case{9999, 9}})
        EXPECT_EQ(data->GetIndexAtTime(After(start, c.ms)), c.index) << c.ms;
    CZRTime end;
    // The last argument true asks for the end of the sample: 9 * 1000 + 1000 = 10,000 ms after the
    // start.
    ASSERT_TRUE(data->GetTimeAtIndex(9, end, true));
    EXPECT_EQ(end, After(start, 10000));

    Data fine = NewData();
    AddTimeAxis(*fine, 0.1, 36000);
    // In floating point 0.3 / 0.1 comes out just below 3, and cutting it off would give sample 2.
    // Counted in milliseconds, 300 / 100 is exactly 3.
    EXPECT_EQ(fine->GetIndexAtTime(After(start, 300)), 3);
    EXPECT_EQ(fine->GetIndexAtTime(After(start, 3950)), 39);
    // Steps of 7 try 5,143 of the 36,000 indexes. The beginning of a sample must lead back to that
    // sample, without drifting towards the end of the hour.
    for (std::int32_t k = 0; k < 36000; k += 7) {
        CZRTime t;
        ASSERT_TRUE(fine->GetTimeAtIndex(k, t, false));
        ASSERT_EQ(fine->GetIndexAtTime(t), k);
    }
}

TEST(InstrumentDataTest, ATimeHistoryDecidesAndTheLastSampleEndsWithItsDuration)
{
    Data data = NewData();
    // Here the samples bring their own times and durations: they begin at 0, 2000 and 4000 ms and
    // last 1.5 s, so the last one ends at 4000 + 1500 = 5500 ms.
    CParamDesc* stamps = data->AddParam(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime);
    CParamDesc* elapsed = data->AddParam(CParamDef(28), CParamDesc::pkHistory, CParamDesc::pskNumber);
    const CZRTime start(2026, 3, 1, 8, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        data->SetHistoryDateTime(stamps, CDateTime(After(start, i * 2000)), -1);
        data->SetHistoryNumber(elapsed, 1.5, -1);
    }
    CZRTime end;
    ASSERT_TRUE(data->GetTimeAtIndex(2, end, true));
    EXPECT_EQ(end, After(start, 5500));
    // The end itself still belongs to the last sample, and one millisecond later is outside. An
    // axis of start time and rate would give the last index there instead of -1.
    EXPECT_EQ(data->GetIndexAtTime(end), 2);
    EXPECT_EQ(data->GetIndexAtTime(After(start, 5501)), -1);
    // A gap belongs to the sample before it: 1999 is past the 1500 ms of sample 0, but the next
    // stamp comes at 2000.
    EXPECT_EQ(data->GetIndexAtTime(After(start, 1999)), 0);
    EXPECT_EQ(data->GetIndexAtTime(After(start, -1)), -1);

    // A time history without stamps holds no time, even with a start time and a log rate beside it.
    Data unstamped = NewData();
    // The history has to go in before AddTimeAxis brings the sample count, or it would start with
    // 10 entries and not be empty.
    unstamped->AddParam(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime);
    AddTimeAxis(*unstamped, 1.0, 10);
    CHistory<CDateTime>* none = nullptr;
    ASSERT_TRUE(unstamped->GetHistoryDateTime(CParamDef(2), none));
    ASSERT_EQ(none->GetSize(), 0);
    // By start time and rate, 3900 would be index 3 and 20000 index 9; the empty history overrules
    // both.
    for (std::int64_t ms : {0, 3900, 20000})
        EXPECT_EQ(unstamped->GetIndexAtTime(After(start, ms)), -1) << ms;
}

TEST(InstrumentDataTest, TheArchiveFormRoundTripsAndKeepsTheZoneOfTheMeasurement)
{
    Data data = NewData(2);
    AddTimeAxis(*data, 0.5, 4);
    CParamDesc* levels = data->AddParam(CParamDef(15, 2, 1), CParamDesc::pkHistory, CParamDesc::pskNumber);
    for (int i = 0; i < 4; ++i)
        data->SetHistoryNumber(levels, 50.0 + i, i);
    auto markers = std::make_unique<CMarkerList>();
    markers->Insert(CRange(1, 2, "event"));
    data->SetMarkerList(5, std::move(markers));
    auto* header = new CMeasurementInfo;
    header->SetText(1, "Site");
    data->SetMeasurementInfo(header);
    // One hour away from the local zone, so that a load which put in the local zone instead of the
    // stored one would be noticed.
    data->SetTimeZone(CMainDoc::LocalTimeZoneOffset() - 3600);

    const std::string bytes = StoreData(*data);
    EXPECT_EQ(bytes.substr(0, 4), U32(5));
    Data loaded = NewData(0);
    Load(*loaded, bytes);
    // Loading completes the marker set with the built-in types; from then on the form is stable.
    const std::string stored = StoreData(*loaded);
    // The first bytes may lack marker types that the load adds, so the comparison is made one
    // round later, between the completed form and its own reload.
    Data again = NewData(0);
    Load(*again, stored);
    EXPECT_EQ(StoreData(*again), stored);
    EXPECT_EQ(loaded->GetDataKind(), 2);
    EXPECT_EQ(loaded->GetTimeZone(), CMainDoc::LocalTimeZoneOffset() - 3600);
    CDateTime* start = nullptr;
    loaded->GetTotalDateTime(CParamDef(2), start);
    EXPECT_EQ(start->GetTime(), CZRTime(2026, 3, 1, 8, 0, 0, 0));
    ASSERT_NE(loaded->GetMeasurementInfo(), nullptr);
    EXPECT_EQ(loaded->GetMeasurementInfo()->GetText(1), "Site");
    CMarkerList* list = nullptr;
    ASSERT_TRUE(loaded->LookupMarkerList(5, list));
    EXPECT_EQ(list->GetCount(), 1u);
    for (auto& p : loaded->GetParams())
        EXPECT_EQ(p->GetOwner(), loaded.get());
}

TEST(InstrumentDataTest, OlderVersionsLoadAndAreWrittenAsTheCurrentOne)
{
    // Version 2: no zone, no stream counter; the parameter list with one total.
    Data source = NewData(1);
    source->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(3.0));
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        // The older form is put together by hand, because a container stores itself in the current
        // version. The reader depends on this order: version, parameter list, marker map, then the
        // closing fields with the data kind 1 and a null header.
        ar << std::int32_t{2};
        ar.MapObject(source.get());
        ar.WriteCount(1);
        ar.WriteObject(source->GetParams()[0].get());
        source->GetMarkerMap().Serialize(ar);
        ar << std::int32_t{-1} << std::int32_t{-1} << std::string("3") << std::int32_t{1};
        ar.WriteObject(nullptr);
        ar.Flush();
    }
    Data loaded = NewData(0);
    Load(*loaded, stream.ToString());
    // GetVersion tells which version was read, here 2, and not the one a store writes: the bytes
    // stored next begin with 5.
    EXPECT_EQ(loaded->GetVersion(), 2);
    EXPECT_EQ(loaded->GetTimeZone(), CInstrumentData::kNoTimeZone);
    EXPECT_EQ(loaded->GetSampleCount(), 3);
    const std::string current = StoreData(*loaded);
    // A container without a zone stores 0x80000000 in the zone word after the version, so a
    // missing zone stays missing and does not turn into an offset of 0.
    EXPECT_EQ(current.substr(0, 8), U32(5) + U32(0x80000000u));
    EXPECT_EQ(current.substr(current.size() - 4), U32(0)); // stream counter
    Data again = NewData(0);
    Load(*again, current);
    EXPECT_EQ(StoreData(*again), current);

    // A version above the current one, or 0, is refused before anything else is read.
    for (std::uint32_t version : {6u, 0u}) {
        Data refused = NewData(0);
        try {
            // The 64 zero bytes keep the stream from ending early, and the cause badSchema shows
            // that the version word itself was refused.
            Load(*refused, U32(version) + std::string(64, '\0'));
            ADD_FAILURE() << version;
        } catch (const platform::ArchiveException& e) {
            EXPECT_EQ(e.m_cause, platform::ArchiveException::badSchema);
        }
    }
}

TEST(InstrumentDataTest, DamagedListsFailTheLoadWithoutKeepingAnything)
{
    Data source = NewData(1);
    source->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(3.0));
    std::string good = StoreData(*source);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The parameter count (after version and zone) claims more entries than there are bytes.
    std::string huge = good;
    // Offset 8 skips the version and the zone, 4 bytes each. The two-byte count gives way to
    // 0xFFFF, the mark that a four-byte count follows, and then 2,147,483,647.
    huge.replace(8, 2, U16(0xFFFF) + U32(0x7FFFFFFF));
    for (const Case& c :
         {Case{"count past the bytes", huge}, Case{"truncated", good.substr(0, good.size() - 6)}}) {
        // The truncated form lacks its last 6 bytes, which lie after the parameter list. The
        // parameter has been read by the time the load fails, and the list must still end up
        // empty.
        Data loaded = NewData(0);
        EXPECT_THROW(Load(*loaded, c.bytes), platform::ArchiveException) << c.what;
        EXPECT_TRUE(loaded->GetParams().empty()) << c.what;
    }
}

TEST(InstrumentDataTest, HistoriesOfVersion4StayInTheirStreamsUntilReadAndACopyHoldsThemInline)
{
    std::shared_ptr<platform::CompoundStorage> root;
    ASSERT_EQ(platform::CreateTemporaryCompoundFile(&root), platform::S_OK);
    std::shared_ptr<platform::CompoundStorage> sub;
    ASSERT_EQ(root->CreateStorage("0", platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &sub),
              platform::S_OK);

    // The history's stream: its values as the history archives them.
    CHistory<CNumber> values;
    for (double v : {61.5, 62.5, 63.5})
        values.Add(v);
    const std::string streamBytes = Store(values);
    std::shared_ptr<platform::CompoundStream> s;
    ASSERT_EQ(sub->CreateStream("P15", platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &s),
              platform::S_OK);
    s->Write(streamBytes.data(), streamBytes.size());
    s.reset();

    // A version 4 container: the history's entry names its stream and holds no values.
    CParamDef def(15, 2, 1);
    // The name "P15" in the entry has to match the stream made above, or the getter would find no
    // values to read.
    const std::string general = U32(4) + U32(0x80000000u) + U16(1) + ClassRecord("CParamDesc", 2) +
                                Store(def) + U16(1) + U16(5) + Text("P15") + U16(1) + U16(0) + U16(0) +
                                U16(0) + U16(0) /* a map without lists */ + U32(0xFFFFFFFFu) +
                                U32(0xFFFFFFFFu) + Text("0") + U32(1) + U16(0) + U32(0);
    ASSERT_EQ(sub->CreateStream("General", platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &s),
              platform::S_OK);
    s->Write(general.data(), general.size());
    s.reset();

    Data data = NewData(0);
    ASSERT_EQ(data->Load(sub), platform::S_OK);
    ASSERT_EQ(data->GetParams().size(), 1u);
    // This must be asked before the getter below, which is what brings the values in from the
    // stream.
    EXPECT_FALSE(data->GetParams()[0]->IsDataLoaded());
    CHistory<CNumber>* history = nullptr;
    ASSERT_NE(data->GetHistoryNumber(def, history), nullptr);
    EXPECT_EQ(history->GetSize(), 3);

    // The rendered copy holds the values inline, in the current version.
    std::vector<std::uint8_t> rendered = data->RenderToBytes();
    std::shared_ptr<platform::CompoundStorage> copy;
    ASSERT_EQ(platform::OpenCompoundBytes(rendered, platform::STGM_READWRITE, &copy), platform::S_OK);
    Data pasted = NewData(0);
    ASSERT_EQ(pasted->Load(copy), platform::S_OK);
    EXPECT_EQ(pasted->GetVersion(), 5);
    EXPECT_TRUE(pasted->GetParams()[0]->IsDataLoaded());
    CHistory<CNumber>* copied = nullptr;
    ASSERT_NE(pasted->GetHistoryNumber(def, copied), nullptr);
    EXPECT_EQ((*copied)[2], 63.5);

    // A storage without "General" fails with its error and leaves the parameters empty.
    std::shared_ptr<platform::CompoundStorage> empty;
    ASSERT_EQ(root->CreateStorage("1", platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &empty),
              platform::S_OK);
    Data none = NewData(0);
    EXPECT_EQ(none->Load(empty), platform::STG_E_FILENOTFOUND);
    EXPECT_TRUE(none->GetParams().empty());
}

TEST(InstrumentDataTest, NumberedStoragesTakeTheLowestFreeHexadecimalName)
{
    std::shared_ptr<platform::CompoundStorage> root;
    ASSERT_EQ(platform::CreateTemporaryCompoundFile(&root), platform::S_OK);
    const std::uint32_t mode = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
    std::vector<std::shared_ptr<platform::CompoundStorage>> kept;
    for (int i = 0; i < 10; ++i) {
        std::shared_ptr<platform::CompoundStorage> s;
        std::string name;
        ASSERT_TRUE(CreateNumberedStorage(*root, &s, &name, mode));
        // For 0 to 9 the decimal and the hexadecimal names agree, so to_string serves here; the
        // eleventh name is "a".
        EXPECT_EQ(name, std::to_string(i));
        kept.push_back(s);
    }
    std::shared_ptr<platform::CompoundStorage> s;
    std::string name;
    ASSERT_TRUE(CreateNumberedStorage(*root, &s, &name, mode));
    EXPECT_EQ(name, "a");
    kept.push_back(s);
    // A gap is filled first; a name of another letter case counts as taken, one with a leading zero
    // does not.
    kept[3].reset();
    ASSERT_EQ(root->DestroyElement("3"), platform::S_OK);
    ASSERT_TRUE(CreateNumberedStorage(*root, &s, &name, mode));
    EXPECT_EQ(name, "3");
    kept[3] = s;
    std::shared_ptr<platform::CompoundStorage> other;
    ASSERT_EQ(root->CreateStorage("B", mode, &other), platform::S_OK);
    ASSERT_EQ(root->CreateStorage("0c", mode, &other), platform::S_OK);
    // Names up to "a" are taken and "B" counts as "b", while "0c" is not a name the numbering
    // would give, so "c" is the lowest one free.
    ASSERT_TRUE(CreateNumberedStorage(*root, &s, &name, mode));
    EXPECT_EQ(name, "c");
    // A read-only parent refuses every name: the numbering gives up after one more than it holds.
    std::shared_ptr<platform::CompoundStorage> readOnly;
    ASSERT_EQ(root->CreateStorage("ro", mode, &readOnly), platform::S_OK);
    readOnly.reset();
    ASSERT_EQ(root->OpenStorage("ro", platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &readOnly),
              platform::S_OK);
    // The storage holds nothing, so a single name, "0", is tried. It stays in the variable after
    // the failure, so the return value and not the name tells success.
    EXPECT_FALSE(CreateNumberedStorage(*readOnly, &s, &name, mode));
    EXPECT_EQ(name, "0");
}

TEST(InstrumentDataTest, AStoredValueThatIsNotOfTheSubKindsClassIsRefusedAndFreedOnce)
{
    // A total of a sub-kind without a value class whose value is another parameter: the list is
    // refused as damaged, and the inner parameter is freed once (through the outer one).
    for (std::int32_t subKind : {0, 1, 8}) {
        Data source = NewData(1);
        CParamDesc* outer = source->AddParam(CParamDef(12), CParamDesc::pkTotal, subKind);
        // Neither AddParam nor SetData objects to this value, and the store writes it; the refusal
        // is left to the load.
        outer->SetData(
            std::make_unique<CParamDesc>(CParamDef(13), CParamDesc::pkTotal, CParamDesc::pskNumber, nullptr));
        Data loaded = NewData(0);
        try {
            Load(*loaded, StoreData(*source));
            ADD_FAILURE() << subKind;
        } catch (const platform::ArchiveException& e) {
            EXPECT_EQ(e.m_cause, platform::ArchiveException::badClass) << subKind;
        }
        EXPECT_TRUE(loaded->GetParams().empty()) << subKind;
    }
    // The value classes named for the sub-kinds still load.
    Data source = NewData(1);
    source->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(3.0));
    Data loaded = NewData(0);
    Load(*loaded, StoreData(*source));
    EXPECT_EQ(loaded->GetSampleCount(), 3);
}

// A rendering's file in the process folder is made new: a name found taken there by a link (to a
// file, or dangling) is passed over, and nothing is written where the link leads.
TEST(InstrumentData, RenderingPassesOverNamesTakenByLinks)
{
    testenv::TempDir dir;
    const std::filesystem::path kept = dir / "kept", dangling = dir / "made";
    std::ofstream(kept) << "kept";
    const std::filesystem::path folder = platform::ProcessTempFolder();
    const std::string prefix = "render-" + std::to_string(::getpid()) + "-";
    // Odd numbers lead to the existing file and even ones to a path where nothing is. Writing
    // through a link would change "kept" in the one case and create "made" in the other.
    for (int n = 1; n <= 8; ++n)
        std::filesystem::create_symlink(n % 2 ? kept : dangling, folder / (prefix + std::to_string(n)));
    Data data = NewData(1);
    const std::vector<std::uint8_t> rendered = data->RenderToBytes();
    std::shared_ptr<platform::CompoundStorage> copy;
    EXPECT_EQ(platform::OpenCompoundBytes(rendered, platform::STGM_READ, &copy), platform::S_OK);
    EXPECT_EQ(testenv::ReadFileBytes(kept), "kept");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dangling)));
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(std::filesystem::is_symlink(folder / (prefix + std::to_string(n))));
}

TEST(InstrumentData, AFailedWriteIsSaidWithItsCauseAndRenderingRefusesWithAReason)
{
    // While usePrompts lives, the scripted prompts take the messages and keep them, so the test
    // can read what the user would have been told.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    Data data = NewData(1);
    CountingFunction cannotBeStored; // a kind without a stored layout
    data->AddFunctionParam(CParamDef(17), CParamDesc::pkTotal, CParamDesc::pskNumber, cannotBeStored);
    std::string why;
    // The failure is told in two ways: the caller gets an empty result with the reason in the
    // string, and the user gets one message that names the cause.
    EXPECT_TRUE(data->RenderToBytes(&why).empty());
    EXPECT_EQ(why, "the file could not be written (0x80004005)");
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "The measurement could not be written: it holds an object of a kind that cannot be stored.");
    EXPECT_EQ(asked[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}
