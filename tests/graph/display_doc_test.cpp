/*
 * Pins the behaviour of the display document: its 416-byte stored settings block, its archive
 * form, the swap between main graph and Nyquist plot, keyboard cursor moves, scaling, units and
 * item removal. The usual path is to fill a document with a small data set, call a setter or send
 * a key, then read the result back through getters, raw bytes or the hints a logging view
 * collected. Data sets pass to the document when it accepts them, so a test deletes only a set
 * that was refused. Modifier keys are global state, so they are set through a guard that clears
 * them again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "graph/display_doc.h"
#include "graph/graph.h"
#include "graph/graph_history.h"
#include "graph/graph_nyquist.h"
#include "platform/exceptions.h"
#include "platform/key_state.h"
#include "values/number.h"
#include "graph_fixture.h"

using graphtest::MakeSet;
using graphtest::Store;

namespace {

// Copies through memcpy because the offset need not be aligned for the type. There is no bounds
// check, so a caller must know that the block holds at least `at` + 4 bytes.
std::uint32_t U32(const std::string& b, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
double F64(const std::string& b, std::size_t at)
{
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// Holds shift and ctrl in the process-wide key state for one scope. The destructor resets to no
// keys, not to the earlier state, so nesting two of these would lose the outer one.
struct KeyPin {
    KeyPin(bool shift, bool ctrl) { platform::CurrentKeyState() = {shift, ctrl}; }
    ~KeyPin() { platform::CurrentKeyState() = {}; }
};

} // namespace

TEST(DisplaySettings, DefaultBlockIsTheStoredLayout)
{
    CDisplaySettings s;
    s.activeItem = &s; // the run-time part is never stored
    s.unitText = "Pa";
    const std::string b = Store([&](platform::Archive& ar) { s.Serialize(ar); });
    // This has to be an ASSERT: the reads below are unchecked and would run past a shorter block.
    ASSERT_EQ(b.size(), 416u);
    EXPECT_EQ(U32(b, 0), 1u);
    EXPECT_EQ(U32(b, 4), 0u);
    for (std::size_t at = 8; at < 160; at += 4)
        EXPECT_EQ(U32(b, at), 0u) << at;
    // These four words are the harmonic and sideband counts, two of each, which start at 1 and not
    // at 0.
    for (std::size_t at : {160u, 164u, 168u, 172u})
        EXPECT_EQ(U32(b, at), 1u);
    EXPECT_EQ(U32(b, 176), 0u);
    // Eight colours fill bytes 184 to 215, in the index order that SetColor uses.
    const std::uint32_t colors[8] = {0x800000, 0xFFFFFF, 0xFFFFFF, 0x808080,
                                     0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(U32(b, 184 + 4 * i), colors[i]);
    // Per-axis values are stored as arrays, not as one record per axis: the maximum of axis 1 is
    // at 240 + 8 = 248 and its digit count at 288 + 4 = 292.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(F64(b, 216 + 8 * i), 0.0);
        EXPECT_EQ(F64(b, 240 + 8 * i), 1.0);
        EXPECT_EQ(U32(b, 264 + 4 * i), 1u);
        EXPECT_EQ(U32(b, 276 + 4 * i), 0u);
        EXPECT_EQ(U32(b, 288 + 4 * i), 3u);
    }
    EXPECT_EQ(U32(b, 300), 0u);
    EXPECT_EQ(F64(b, 304), 1.0);
    EXPECT_EQ(F64(b, 312), 10.0);
    EXPECT_EQ(U32(b, 320), 0u);
    EXPECT_EQ(U32(b, 324), 0u); // padding
    EXPECT_EQ(F64(b, 328), 0.8);
    EXPECT_EQ(F64(b, 336), 0.7);
    // Eighteen words cover 344 to 415 and so close the block. The word at index k lies at 344 +
    // 4k: the display kind at 372 is index 7, the two dimension words at 388 and 392 are indexes
    // 11 and 12.
    const std::uint32_t words[] = {1, 0, 1, 1, 0, 1, 0, 0, 10, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < std::size(words); ++k)
        EXPECT_EQ(U32(b, 344 + 4 * k), words[k]) << 344 + 4 * k;
}

TEST(DisplaySettings, OutOfRangeFieldsReadAsDefaultsButTheUnitModeIsKept)
{
    CDisplaySettings s;
    std::uint8_t bytes[416];
    // Starts from a valid default block, so each field damaged below is judged by itself and not
    // as a result of other bad bytes.
    s.Store(bytes);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(bytes + at, &v, 4); };
    auto put64 = [&](std::size_t at, double v) { std::memcpy(bytes + at, &v, 8); };
    // The two dimension words have different defaults: the 7 must come back as 0 for the running
    // dimension, and the all-ones word as 1 for the other one.
    put32(388, 7);          // dimension word
    put32(392, 0xFFFFFFFF); // dimension word
    put32(372, 9);          // display kind
    put32(320, 5);          // unit mode
    put32(288, 0);          // digits
    put32(8, 77);           // cursor mode
    // The depth factors fail in two ways, one too large and one not a number; a range test built
    // only from "less than" and "greater than" would let the NaN through.
    put64(328, 1.5);        // depth factor
    put64(336, NAN);
    put64(312, 1.0);      // ratio <= 1
    put64(304, -2.0);     // reference <= 0
    put64(240, INFINITY); // shown maximum
    CDisplaySettings r;
    r.Load(bytes);
    const CDisplaySettings d;
    EXPECT_EQ(r.runningDimension, 0);
    EXPECT_EQ(r.otherDimension, 1);
    EXPECT_EQ(r.displayKind, 0);
    EXPECT_EQ(r.unitMode, 5) << "kept: the unit mode has its own rule for other values";
    EXPECT_EQ(r.digits[0], 3);
    EXPECT_EQ(r.cursorMode[0], 0);
    EXPECT_EQ(r.depthFactorX, d.depthFactorX);
    EXPECT_EQ(r.depthFactorY, d.depthFactorY);
    EXPECT_EQ(r.levelRangeRatio, 10.0);
    EXPECT_EQ(r.dBReference, 1.0);
    EXPECT_EQ(r.axisMax[0], 1.0);
}

TEST(DisplaySettings, StoredHarmonicAndSidebandCountsAboveAHundredReadAsAHundred)
{
    struct Case {
        std::int32_t stored, read;
    };
    // The limit works upwards only: 101 and INT32_MAX become 100, while 0 and -5 come back
    // unchanged, so code using these counts must cope with negative values.
    for (const Case c : {Case{INT32_MAX, 100}, {101, 100}, {100, 100}, {7, 7}, {0, 0}, {-5, -5}}) {
        CDisplaySettings s;
        std::uint8_t bytes[416];
        s.Store(bytes);
        for (std::size_t at : {160u, 164u, 168u, 172u})
            std::memcpy(bytes + at, &c.stored, 4);
        CDisplaySettings r;
        r.Load(bytes);
        EXPECT_EQ(r.harmonicCount, (std::array<std::int32_t, 2>{c.read, c.read})) << c.stored;
        EXPECT_EQ(r.sidebandCount, (std::array<std::int32_t, 2>{c.read, c.read})) << c.stored;
    }
}

TEST(DisplayDoc, ArchivesAndReadsBack)
{
    CDisplayDoc doc;
    doc.AddString("one");
    doc.AddString("two");
    doc.SetColor(3, 0x123456);
    doc.SetAxisMax(2, 94.0);
    doc.SetLinear(0, 0);
    // Kind 4 puts the Nyquist plot in the shown slot, so the archive is written in the swapped
    // state and must restore both the flag and the graph that belongs to it.
    doc.SetDisplayKind(4);
    ASSERT_TRUE(doc.IsSwapped());
    const std::string bytes = Store([&](platform::Archive& ar) { ar.WriteObject(&doc); });

    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    auto back = ar.ReadOwnedObject<CDisplayDoc>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetStrings(), (std::list<std::string>{"one", "two"}));
    EXPECT_EQ(back->GetColor(3), 0x123456u);
    EXPECT_EQ(back->GetAxisMax(2), 94.0);
    EXPECT_EQ(back->GetLinear(0), 0);
    EXPECT_TRUE(back->IsSwapped());
    ASSERT_TRUE(back->GetGraph());
    EXPECT_TRUE(back->GetGraph()->IsKindOf(ARCHIVE_CLASS(CGraphNyquist)));
    // The loaded graph must point at the loaded document, not at the one that was written, which
    // is still alive here and would hide the mistake.
    EXPECT_EQ(back->GetGraph()->GetDisplayDoc(), back.get());
    EXPECT_EQ(back->GetGraph()->GetMargins().left, 50);
    // Setting a kind other than 4 swaps back once.
    back->SetDisplayKind(4);
    // Setting kind 4 again on a swapped document must change nothing; a second swap would bring
    // the main graph back while the kind still says Nyquist.
    EXPECT_TRUE(back->GetGraph()->IsKindOf(ARCHIVE_CLASS(CGraphNyquist)));
    back->SetDisplayKind(1);
    EXPECT_FALSE(back->IsSwapped());
    EXPECT_FALSE(back->GetGraph()->IsKindOf(ARCHIVE_CLASS(CGraphNyquist)));
}

TEST(DisplayDoc, AGraphInstalledWhileTheNyquistPlotIsShownIsTheMainGraph)
{
    CDisplayDoc doc;
    doc.SetDisplayKind(4);
    CGraph* nyquist = doc.GetGraph();
    auto history = std::make_unique<CGraphHistory>(&doc);
    // The raw pointer is taken before the move, since the document owns the graph afterwards and
    // the checks compare by address.
    CGraph* installed = history.get();
    doc.SetGraph(std::move(history));
    // The Nyquist plot stays shown; the new graph is the one shown again for any other kind.
    EXPECT_EQ(doc.GetGraph(), nyquist);
    // While swapped, this getter returns the graph that is not shown, which is the main one. After
    // the swap back it returns the Nyquist plot again.
    EXPECT_EQ(doc.GetNyquistGraph(), installed);
    doc.SetDisplayKind(0);
    EXPECT_EQ(doc.GetGraph(), installed);
    EXPECT_EQ(doc.GetNyquistGraph(), nyquist);
}

namespace {

// Records each update in order, one entry in both lists. The cast yields null for a missing object
// and also for an object that is not a CNumber, so a null entry does not prove that nothing was
// sent.
struct HintLog : platform::DocumentView {
    std::vector<std::intptr_t> hints;
    std::vector<const CNumber*> objects;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        hints.push_back(hint);
        objects.push_back(dynamic_cast<const CNumber*>(object));
    }
};

} // namespace

TEST(DisplayDoc, EveryKeyEndsWithTheCursorHint)
{
    CDisplayDoc doc;
    ASSERT_TRUE(doc.AddDataItem(MakeSet(2, 10, 0.0, 1.0, CAxis::unitHz, [](int) { return 1.0; })));
    HintLog log;
    doc.AddView(&log);
    {
        // The inner scope releases shift before the letter key is sent, so that press is tested
        // without modifiers.
        KeyPin pin(true, false);
        doc.OnKeyDown(CDisplayDoc::VK_SHIFT); // moves nothing, still tells the views
        doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
    }
    doc.OnKeyDown(0x41);
    // One hint of 32 for each of the three presses: shift alone, shift with the right arrow, and a
    // letter that is no cursor key.
    EXPECT_EQ(log.hints, (std::vector<std::intptr_t>{32, 32, 32}));
    EXPECT_EQ(log.objects, (std::vector<const CNumber*>{nullptr, nullptr, nullptr}));
    // The log is declared after the document and so is destroyed first; it must be taken off the
    // view list before that.
    doc.RemoveView(&log);
}

TEST(DisplayDoc, HostileArchivesRaise)
{
    CDisplayDoc doc;
    const std::string good = Store([&](platform::Archive& ar) { ar.WriteObject(&doc); });
    // The object read is dropped at once, as only the exception matters.
    auto load = [](const std::string& bytes) {
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        ar.ReadOwnedObject<CDisplayDoc>();
    };
    // Cut short anywhere.
    for (std::size_t n : {std::size_t(10), good.size() / 2, good.size() - 1})
        EXPECT_THROW(load(good.substr(0, n)), platform::ArchiveException) << n;
    // A huge string count.
    std::string huge = good;
    // The string count follows the class name directly. This document has no strings, so raising
    // the first count byte to 0xFE announces strings that the bytes do not contain.
    const std::size_t countAt = good.find("CDisplayDoc") + std::strlen("CDisplayDoc");
    huge[countAt] = char(0xFE);
    EXPECT_THROW(load(huge), platform::ArchiveException);
    // A foreign class (a range) in the main graph slot.
    std::string foreign = good;
    // Searches for the name with its two-byte length in front, 6 with the low byte first. The
    // explicit size 2 is needed because the literal contains a zero byte. Matching the length as
    // well keeps the search from stopping at a longer name that begins with the same letters.
    const std::size_t at = foreign.find(std::string("\x06\0", 2) + "CGraph");
    ASSERT_NE(at, std::string::npos);
    // The replacement also has six letters, so the stored length stays right and the load can fail
    // only over the class, not over a broken name.
    foreign.replace(at + 2, 6, "CRange");
    EXPECT_THROW(load(foreign), platform::ArchiveException);
}

TEST(DisplayDoc, IndexRangesClamp)
{
    CDisplayDoc doc;
    CDataSet* set = MakeSet(3, 10, 0.0, 1.0, CAxis::unitHz, [](int i) { return double(i); });
    ASSERT_TRUE(doc.AddDataItem(set));
    // Ten points mean valid indexes 0 to 9, on which the expected values below rest.
    ASSERT_EQ(doc.GetSettings().pointCount[0], 10);
    // Both ends are clamped to 0..9 and a last index below the first is raised to it: 5,3 gives
    // 5,5; -4,2 gives 0,2; 12,20 gives 9,9; 3,40 gives 3,9.
    struct Case {
        int first, last, wantFirst, wantLast;
    } cases[] = {{5, 3, 5, 5}, {-4, 2, 0, 2}, {12, 20, 9, 9}, {3, 40, 3, 9}};
    for (const Case& c : cases) {
        doc.SetIndexRange(0, 2, c.first, c.last);
        // Starting from -1, which no clamped range can contain, shows up a getter that leaves its
        // outputs alone.
        std::int32_t f = -1, l = -1;
        doc.GetIndexRange(0, 2, f, l);
        EXPECT_EQ(f, c.wantFirst) << c.first << "," << c.last;
        EXPECT_EQ(l, c.wantLast) << c.first << "," << c.last;
    }
    // Codes and levels out of range are ignored.
    doc.SetIndexRange(7, 0, 1, 1);
    // These calls have no result to check; they must return without touching memory outside the
    // arrays. Colour index 8 is one past the eight stored colours.
    doc.SetIndexRange(0, 6, 1, 1);
    doc.SetColor(8, 1);
    doc.SetColor(-1, 1);
}

TEST(DisplayDoc, HeldArrowKeyAccelerates)
{
    CDisplayDoc doc;
    ASSERT_TRUE(doc.AddDataItem(MakeSet(2, 1000, 0.0, 1.0, CAxis::unitHz, [](int) { return 1.0; })));
    std::vector<int> steps;
    std::int32_t f = 0, l = 0, prev = 0;
    for (int k = 0; k < 8; ++k) {
        // No key-up comes between the presses, so the document takes them as one held key, and the
        // step grows by one after every second press.
        doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
        doc.GetIndexRange(0, 0, f, l);
        steps.push_back(f - prev);
        prev = f;
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
    // Releasing the key ends the run: the next press moves by 1 again and not by 5.
    doc.OnKeyUp(CDisplayDoc::VK_RIGHT);
    doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
    doc.GetIndexRange(0, 0, f, l);
    EXPECT_EQ(f - prev, 1);
    // At most 100 per press.
    doc.OnKeyDown(CDisplayDoc::VK_HOME);
    doc.OnKeyUp(CDisplayDoc::VK_HOME);
    // After 2n presses the cursor has moved n(n + 1) points, so 62 presses make 992 and the next
    // step of 32 would pass the end. The remaining presses check that it stays at the last index,
    // 999.
    for (int k = 0; k < 400; ++k)
        doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
    doc.GetIndexRange(0, 0, f, l);
    EXPECT_EQ(f, 999);
    doc.OnKeyUp(CDisplayDoc::VK_RIGHT);
    for (int k = 0; k < 250; ++k)
        doc.OnKeyDown(CDisplayDoc::VK_LEFT);
    std::int32_t f2 = 0;
    doc.GetIndexRange(0, 0, f2, l);
    // Steps of 1,1,2,2,...,100 for 199 presses then 100 each: 10000 + ... > 999, so it stops at 0.
    EXPECT_EQ(f2, 0);
}

TEST(DisplayDoc, KeyboardBandAndToneModes)
{
    CDisplayDoc doc;
    ASSERT_TRUE(doc.AddDataItem(MakeSet(2, 100, 0.0, 1.0, CAxis::unitHz, [](int) { return 1.0; })));
    doc.SetCursorMode(0, 2);
    doc.SetIndexRange(0, 2, 10, 20);
    {
        KeyPin pin(false, true);
        // Ctrl widens the band at one end per step, chosen by whether the sum of both ends is
        // even, so 10..20 becomes 9..20 and not 9..21.
        doc.OnKeyDown(CDisplayDoc::VK_RIGHT); // symmetric, s = 1: 10+20 even -> first - 1
    }
    std::int32_t f = 0, l = 0;
    doc.GetIndexRange(0, 2, f, l);
    EXPECT_EQ(f, 9);
    EXPECT_EQ(l, 20);
    // Without this release the next press would count as part of the same held run.
    doc.OnKeyUp(CDisplayDoc::VK_RIGHT);
    {
        KeyPin pin(true, false);
        // Shift moves both ends by the same step, 9..20 to 10..21, and keeps the width of 11.
        doc.OnKeyDown(CDisplayDoc::VK_RIGHT); // shift: the symmetric band moves
    }
    doc.GetIndexRange(0, 2, f, l);
    EXPECT_EQ(f, 10);
    EXPECT_EQ(l, 21);
}

TEST(DisplayDoc, AutoScaleLevelRounds)
{
    // The maximum goes up to a round value: 25 to 30, and 42 past 30 to 100. In dB the value above
    // 25 is 10^1.5, about 31.6. With a peak of 0 the other points, all 1.0, are the largest and
    // give 3.
    struct Case {
        double peak;
        bool dB;
        double want;
    } cases[] = {
        {42.0, false, 100.0}, {25.0, false, 30.0}, {25.0, true, 31.622776601683793}, {0.0, false, 3.0}};
    for (const Case& c : cases) {
        CDisplayDoc doc;
        const double peak = c.peak;
        // The peak is stored negative, so it counts only if magnitudes are compared, and the NaN
        // beside it must not spoil the search for the maximum.
        ASSERT_TRUE(doc.AddDataItem(MakeSet(
            1, 5, 0.0, 1.0, CAxis::unitHz, [peak](int i) { return i == 2 ? -peak : (i == 3 ? NAN : 1.0); })));
        doc.SetDisplayKind(0);
        doc.SetLevelIndB(c.dB ? 1 : 0);
        doc.AutoScaleLevel(false);
        // The tolerance is relative, a few rounding steps of a double, because the dB case comes
        // out of a power of ten.
        EXPECT_NEAR(doc.GetAxisMax(2), c.want, 4e-15 * c.want) << c.peak;
        EXPECT_EQ(doc.GetAxisMin(2), 0.0);
    }
}

TEST(DisplayDoc, ActiveItemUnitsAndDisplayCode)
{
    CDisplayDoc doc;
    CDataSet* set = MakeSet(2, 4, 10.0, 2.0, CAxis::unitHz, [](int) { return 1.0; });
    set->SetStringAttribute("KEY_AmplitudeUnit", "Pa");
    set->SetStringAttribute("KEY_PowerUnit", "Pa²");
    set->SetStringAttribute("KEY_Title", "Front");
    set->SetDoubleAttribute("KEY_NBW", 1.5);
    ASSERT_TRUE(doc.AddDataItem(set));
    EXPECT_EQ(doc.GetDisplayCode(), 4 + 8 + 2); // no power, frequency from "Hz", not a ratio
    EXPECT_EQ(doc.GetTitle(), "Front");
    EXPECT_EQ(doc.GetSettings().noiseBandwidth, 1.5);
    // The set has no record length attribute, so the value falls back to 1.
    EXPECT_EQ(doc.GetSettings().recordLength, 1.0);
    // The row order matters. Modes 7 and 5 have no text, and their expected factor equals that of
    // the row before: 10 after mode 4, 20 after mode 1. That is why mode 1 appears a second time.
    const struct {
        int mode;
        const char* text;
        double factor;
    } modes[] = {{0, "Pa²", 10},      {1, "Pa", 20}, {2, "Pa²/Hz", 10}, {3, "Pa/Hz^½", 20},
                 {4, "Pa² s/Hz", 10}, {7, "", 10},   {1, "Pa", 20},     {5, "", 20}};
    for (const auto& m : modes) {
        doc.SetUnitMode(m.mode);
        EXPECT_EQ(doc.GetUnitText(), m.text);
        EXPECT_EQ(doc.GetdBFactor(), m.factor);
    }
    // Adding the same set twice, or one of another shape, is refused.
    EXPECT_FALSE(doc.AddDataItem(set));
    CDataSet* other = MakeSet(2, 5, 10.0, 2.0, CAxis::unitHz, [](int) { return 1.0; });
    EXPECT_FALSE(doc.AddDataItem(other));
    // A refused set stays with the caller, so the test must free it; the accepted one belongs to
    // the document.
    delete other;
    // Time domain without "KEY_Domain": bit 8 clear; with it set, it wins.
    CDisplayDoc doc2;
    CDataSet* timeSet = MakeSet(1, 4, 0.0, 1.0, CAxis::unitSecond, [](int) { return 1.0; });
    // Marked as a power quantity, the set loses the 4, and its axis in seconds leaves out the 8;
    // only the 2 for "not a ratio" remains.
    timeSet->SetIntAttribute("KEY_Power", 1);
    ASSERT_TRUE(doc2.AddDataItem(timeSet));
    EXPECT_EQ(doc2.GetDisplayCode(), 2);
}

TEST(DisplayDoc, RemovingItemsMovesTheActiveOneAndResets)
{
    CDisplayDoc doc;
    CDataSet* a = MakeSet(2, 4, 0.0, 1.0, CAxis::unitHz, [](int) { return 1.0; });
    CDataSet* b = MakeSet(2, 4, 0.0, 1.0, CAxis::unitHz, [](int) { return 2.0; });
    ASSERT_TRUE(doc.AddDataItem(a));
    ASSERT_TRUE(doc.AddDataItem(b));
    // The item added last becomes the active one.
    EXPECT_EQ(doc.GetActiveData(), b);
    doc.SetIndexRange(0, 0, 3, 3);
    EXPECT_TRUE(doc.RemoveDataItem(b)); // deletes b
    EXPECT_EQ(doc.GetActiveData(), a);
    std::int32_t f = 0, l = 0;
    doc.GetIndexRange(0, 0, f, l);
    // The index range outlives the removal of the active item, because another item takes its
    // place. Only removing the last one resets the range, the point count and the display code.
    EXPECT_EQ(f, 3);
    EXPECT_TRUE(doc.RemoveDataItem(a));
    EXPECT_EQ(doc.GetActiveData(), nullptr);
    doc.GetIndexRange(0, 0, f, l);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(doc.GetSettings().pointCount[0], 0);
    EXPECT_EQ(doc.GetDisplayCode(), -1);
}

// An item hears of its removal while the document still lists it (and, when it was active, still
// shows it as active); removing all items tells each while the list still holds them all.
TEST(DisplayDoc, AnItemHearsOfItsRemovalWhileItIsStillShown)
{
    struct Seen {
        bool listed, active;
        std::size_t count;
    };
    // Notes what the document shows at the moment of detaching. It keeps a reference to the
    // caller's list, so that list must outlive the set.
    class WatchedSet : public CDataSet {
    public:
        explicit WatchedSet(std::vector<Seen>& seen)
            : CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond)), m_seen(seen)
        {
            SetAt(0, std::make_unique<CZRDataVector>(CAxisLinear(4, 0.0, 1.0, CAxis::unitHz), 0));
        }
        void OnDetach(CZRTreeItem* owner) override
        {
            // The cast is unchecked and holds because these sets are added only to a CDisplayDoc.
            auto* doc = static_cast<CDisplayDoc*>(owner);
            const std::list<CZRDataSet*>& items = doc->GetDataItems();
            const bool listed = std::find(items.begin(), items.end(), this) != items.end();
            m_seen.push_back({listed, doc->GetActiveData() == this, items.size()});
            CDataSet::OnDetach(owner);
        }
        std::vector<Seen>& m_seen;
    };
    // Declared before the document, so it is destroyed after it and is still there for any set the
    // document frees at the end.
    std::vector<Seen> seen;
    CDisplayDoc doc;
    auto* a = new WatchedSet(seen);
    auto* b = new WatchedSet(seen);
    ASSERT_TRUE(doc.AddDataItem(a));
    ASSERT_TRUE(doc.AddDataItem(b));
    ASSERT_TRUE(doc.RemoveDataItem(b));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].listed);
    EXPECT_TRUE(seen[0].active);
    EXPECT_EQ(seen[0].count, 2u);
    EXPECT_EQ(doc.GetActiveData(), a);
    ASSERT_TRUE(doc.AddDataItem(new WatchedSet(seen)));
    doc.RemoveAllDataItems();
    ASSERT_EQ(seen.size(), 3u);
    // Both entries must show a count of 2: the list may not shrink between one notification and
    // the next.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(seen[i].listed) << i;
        EXPECT_EQ(seen[i].count, 2u) << i;
    }
    EXPECT_EQ(doc.GetActiveData(), nullptr);
    EXPECT_TRUE(doc.GetDataItems().empty());
}

TEST(DisplayDoc, LabelDigitsAndZeroSpan)
{
    CDisplayDoc doc;
    doc.SetAxisMin(0, 1000.0);
    doc.SetAxisMax(0, 1001.0);
    // Values near 1000 that differ by only 1 need three digits more than the default 3 to be told
    // apart.
    EXPECT_EQ(doc.GetLabelDigits(0), 3 + 3);
    doc.SetAxisMin(0, 5.0);
    doc.SetAxisMax(0, 5.0); // zero span counts as 1
    EXPECT_EQ(doc.GetLabelDigits(0), 3);
    // With both limits at 0 there is neither a span nor a size to take a logarithm of, and the
    // default must still come out.
    doc.SetAxisMin(0, 0.0);
    doc.SetAxisMax(0, 0.0);
    EXPECT_EQ(doc.GetLabelDigits(0), 3);
}

TEST(DisplayDoc, RingShiftRescalesTheOtherAxis)
{
    CDisplayDoc doc;
    CDataSet* set = MakeSet(4, 3, 0.0, 1.0, CAxis::unitHz, [](int) { return 1.0; });
    ASSERT_TRUE(doc.AddDataItem(set));
    set->Shift();
    // The notification is passed on by hand. The four elements sat at 0 to 3 on the other axis;
    // dropping the oldest moves the range to 1 to 4.
    doc.OnDataNotify(set, CZRDocument::kHintShifted, nullptr);
    EXPECT_EQ(doc.GetAxisMin(4), 1.0);
    EXPECT_EQ(doc.GetAxisMax(4), 4.0);
}

// The names the views use for the display document's setters set the same settings, and the cursor
// range and index range tell the views only when asked.
TEST(DisplayDoc, TheViewsNamesSetTheSameSettings)
{
    CDisplayDoc doc;
    ASSERT_TRUE(doc.AddDataItem(MakeSet(2, 10, 0.0, 1.0, CAxis::unitHz, [](int i) { return 40.0 + i; })));
    // A reference, not a copy, so every check below sees the setting as the last call left it.
    const CDisplaySettings& s = doc.GetSettings();
    doc.SetAxisLinear(2, 0);
    EXPECT_EQ(s.linear[2], 0);
    doc.ShowCursor(1);
    EXPECT_EQ(s.reservedFlag, 1);
    doc.SetLevelFlag(1);
    EXPECT_EQ(s.levelIndB, 1);
    doc.SetAxisStyle(2, 1);
    EXPECT_EQ(s.numberStyle[2], 1);
    doc.SetGrid(0);
    EXPECT_EQ(s.gridLines, 0);
    doc.SetGraphKind(4);
    EXPECT_EQ(s.displayKind, 4);
    EXPECT_TRUE(doc.IsSwapped()) << "kind 4 shows the Nyquist plot";
    doc.SetGraphKind(2);
    EXPECT_FALSE(doc.IsSwapped());
    doc.SetColourOutput(0);
    EXPECT_EQ(s.colorOutput, 0);
    doc.SetCursorKind(0, 3);
    EXPECT_EQ(doc.GetCursorMode(0), 3);
    doc.SetDeltaCentreWidth(0);
    EXPECT_EQ(s.deltaBandSymmetric, 0);
    doc.SetSpectrumMode(1);
    // This flag and the FFT kinds are kept by the graph and not in the settings, so they are read
    // from the graph that is shown after the swap back.
    EXPECT_TRUE(doc.GetGraph()->GetSpectrumFlag());
    doc.GetGraph()->SetFFTBaseKind(1);
    EXPECT_EQ(doc.GetGraph()->GetFFTWindowKind(), 1);
    EXPECT_EQ(doc.GetGraph()->GetFFTBaseKind(), 1);

    CDisplayDoc fitted;
    ASSERT_TRUE(fitted.AddDataItem(MakeSet(2, 10, 5.0, 2.0, CAxis::unitHz, [](int) { return 1.0; })));
    // Puts the limits far from the data, whose axis runs from 5 to 23, so that a fit that does
    // nothing cannot pass.
    fitted.SetAxisMin(3, -100.0);
    fitted.SetAxisMax(3, 100.0);
    fitted.FitXRange();
    CDisplayDoc rescaled;
    ASSERT_TRUE(rescaled.AddDataItem(MakeSet(2, 10, 5.0, 2.0, CAxis::unitHz, [](int) { return 1.0; })));
    rescaled.AutoScaleRunning();
    EXPECT_EQ(fitted.GetAxisMin(3), rescaled.GetAxisMin(3));
    EXPECT_EQ(fitted.GetAxisMax(3), rescaled.GetAxisMax(3));
    EXPECT_NE(fitted.GetAxisMin(3), -100.0);

    HintLog log;
    doc.AddView(&log);
    // An empty hint list means that no view may be told. Otherwise a cursor range sends 32 and an
    // index range sends 0. Clamping is the same for both: 12,3 becomes 9,9.
    struct Case {
        bool cursor, tell;
        int first, last, wantFirst, wantLast;
        std::vector<std::intptr_t> hints;
    } cases[] = {{true, false, 4, 4, 4, 4, {}},
                 {true, true, 12, 3, 9, 9, {32}},
                 {false, false, -2, 5, 0, 5, {}},
                 {false, true, 2, 6, 2, 6, {0}}};
    for (const Case& c : cases) {
        // The log is shared by the cases and must start empty for each.
        log.hints.clear();
        if (c.cursor)
            doc.SetCursorRange(0, 1, c.first, c.last, c.tell);
        else
            doc.SetIndexRange(0, 1, c.first, c.last, c.tell);
        std::int32_t f = -1, l = -1;
        doc.GetIndexRange(0, 1, f, l);
        EXPECT_EQ(f, c.wantFirst) << c.first;
        EXPECT_EQ(l, c.wantLast) << c.first;
        EXPECT_EQ(log.hints, c.hints) << c.first;
    }
    doc.RemoveView(&log);
}
