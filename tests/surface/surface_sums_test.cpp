// Results of a surface are kept between requests only while nothing they read has changed: excluding
// and including again, changing a stored spectrum, a band code or an area give exactly the doubles a
// tree built afresh gives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "surface/surface.h"
#include "tests/surface/surface_test_helpers.h"

using namespace surfacetest;

namespace {

// Two surfaces of three segments each, every band a different level, a few bands negative.
std::unique_ptr<CTopSurface> MakeJob(std::int32_t standard)
{
    auto top = MakeTop(4, 20, 6, standard, 0);
    // MakeTop fills this index with -326.0; 12.0 replaces it in all six bands, numbered 20 to 25.
    top->m_residualIndex.Fill(12.0, 6);
    // n runs on across both surfaces, from 0 to 5, so no two segments share a level: the second
    // surface's first segment has n = 3 and starts at 60.0 + 5.1 = 65.1.
    int n = 0;
    for (const char* name : {"Wall", "Door"}) {
        auto* surface = new CSurface(1, top->GetChildCount() + 1, name);
        // The surface has to hang under the top before it gets segments: AddSegment finds the band
        // layout through the top, and only then sizes the band codes written below.
        top->AddChild(surface);
        for (int g = 0; g < 3; ++g, ++n) {
            CSurface* segment = AddSegment(*surface, "s" + std::to_string(g), 0.25 + 0.125 * g);
            CSpectrum intensity(4, 20), pressure(4, 20);
            for (int b = 0; b < 6; ++b) {
                intensity.SetAt(b, 60.0 + 1.7 * n + 0.9 * b);
                pressure.SetAt(b, 64.0 + 1.3 * n + 0.4 * b);
                // The code falls where n + b is a multiple of 5. Segment n = 2 thus has it in band
                // 3, the very entry that the "a band code" change later overwrites with 0x2.
                segment->m_bandCodes.GetValues()[b] = (n + b) % 5 == 0 ? 0x1000 : 0;
            }
            segment->SetSpectrum(1, intensity);
            segment->SetSpectrum(2, pressure);
            segment->m_dRepeatability = 0.5 + 0.25 * g;
            segment->CalculateFromSegments();
        }
    }
    return top;
}

// Everything the results of the top say, bit for bit: each spectrum type's values, band codes and
// totals, then the band indicators and the status text.
std::string Results(CTopSurface& top)
{
    std::string out;
    auto bits = [&](double v) {
        // The raw bits catch differences that printed decimals could round away, and a NaN equals
        // itself here, which it would not as a double.
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        out += std::to_string(b) + " ";
    };
    for (std::int32_t type : {1, 2, 4, 5, 6, 8, 9, 13, 15}) {
        for (bool isSigned : {true, false}) {
            // A new spectrum for each call keeps one type's values out of the next; its size and
            // totals are written even when the call reports none.
            CIntensitySpectrum spectrum;
            out += "type " + std::to_string(type) + (top.ComputeSpectrum(type, spectrum, isSigned) ? ":" : " none:");
            for (std::int32_t i = 0; i < spectrum.GetSize(); ++i) {
                bits(spectrum.GetAt(i));
                out += std::to_string(spectrum.GetBandCodes(i)) + " ";
            }
            bits(spectrum.m_dTotalA);
            bits(spectrum.m_dTotalLinear);
            out += std::to_string(spectrum.m_nTotalCodesA) + " " + std::to_string(spectrum.m_nTotalCodesLinear) + "\n";
        }
    }
    for (std::int32_t band = 20; band < 26; ++band)
        out += std::to_string(top.GetBandIndicator(band)) + " ";
    return out + top.GetStatusText() + "\n";
}

// Both indexes count from 0 along the sibling links and must name an existing node, as the walk
// has no end check. They are positions, so removing a node shifts those after it.
CSurface* Segment(CTopSurface& top, int surface, int segment)
{
    CSurface* s = top.GetFirstChild();
    while (surface-- > 0)
        s = s->GetNextChild();
    CSurface* g = s->GetFirstChild();
    while (segment-- > 0)
        g = g->GetNextChild();
    return g;
}

} // namespace

TEST(SurfaceSums, RepeatedResultsEqualThoseOfAFreshTree)
{
    struct Change {
        const char* what;
        std::function<void(CTopSurface&)> apply;
        std::int32_t readUnder = 0; // the only standard whose results read it (0: every one)
    } changes[] = {
        {"exclude a segment", [](CTopSurface& t) { Segment(t, 0, 1)->m_nStatus |= 0x80; }},
        {"exclude a surface", [](CTopSurface& t) { t.GetFirstChild()->GetNextChild()->m_nStatus |= 0x80; }},
        {"no data", [](CTopSurface& t) { Segment(t, 1, 2)->m_nStatus |= 0x40; }},
        {"a stored spectrum", [](CTopSurface& t) {
             // The target is segment n = 3, whose stored levels run from 65.1 to 69.6, so a flat
             // 80.0 alters every band.
             CSpectrum louder(4, 20);
             louder.Fill(80.0, 6);
             Segment(t, 1, 0)->SetSpectrum(1, louder);
         }},
        {"a band code", [](CTopSurface& t) { Segment(t, 0, 2)->m_bandCodes.GetValues()[3] = 0x2; }},
        {"an area", [](CTopSurface& t) { Segment(t, 0, 0)->SetSegmentArea(2.0); }},
        {"a repeatability", [](CTopSurface& t) { Segment(t, 1, 1)->m_dRepeatability = 9.0; }, 1},
        {"an excluded band", [](CTopSurface& t) { t.m_bandMask.GetValues()[2] = 1.0; }},
        {"a segment moved to the other surface", [](CTopSurface& t) {
             // The pointer is taken before the removal, because afterwards position 1 would name
             // the next segment. RemoveChild only unlinks and leaves the node to the caller, who
             // attaches it again here or, in the entries below, deletes it.
             CSurface* moved = Segment(t, 0, 1);
             t.GetFirstChild()->RemoveChild(moved);
             t.GetFirstChild()->GetNextChild()->AddChild(moved);
         }},
        {"a segment deleted", [](CTopSurface& t) { delete Segment(t, 1, 1)->GetParent()->RemoveChild(Segment(t, 1, 1)); }},
        {"a surface's first segment deleted", [](CTopSurface& t) { delete t.GetFirstChild()->RemoveChild(Segment(t, 0, 0)); }},
        {"a whole surface deleted", [](CTopSurface& t) { delete t.RemoveChild(t.GetFirstChild()); }},
    };
    for (std::int32_t standard : {1, 3, 4}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.what) + ", standard " + std::to_string(standard));
            // Changes are never undone, so each pairing of standard and change starts from its own
            // tree.
            auto top = MakeJob(standard);
            const std::string before = Results(*top);
            // Asking twice before the change gives the tree every chance to hold kept results,
            // which the change must then invalidate.
            EXPECT_EQ(Results(*top), before); // asked again
            change.apply(*top);
            auto fresh = MakeJob(standard);
            // The second tree is changed before its first request, so it cannot hold anything
            // computed from the earlier state.
            change.apply(*fresh);
            const std::string changed = Results(*fresh);
            if (change.readUnder == 0 || change.readUnder == standard) {
                // Without this check a change that affects nothing would pass the comparison below
                // unnoticed. The repeatability is exempt under standards 3 and 4.
                EXPECT_NE(changed, before);
            }
            EXPECT_EQ(Results(*top), changed);
        }
    }
}

TEST(SurfaceSums, ExcludeAndIncludeGiveTheSameDoublesAgain)
{
    auto top = MakeJob(1);
    const std::string before = Results(*top);
    for (CSurface* excluded : {Segment(*top, 0, 0), top->GetFirstChild()}) {
        // The bit is written straight into the field with no call to announce it, so the next
        // request has to notice the difference by itself.
        excluded->m_nStatus |= 0x80;
        const std::string without = Results(*top);
        EXPECT_NE(without, before);
        excluded->m_nStatus &= ~0x80u;
        EXPECT_EQ(Results(*top), before);
        // Excluding a second time returns to a state already computed once, which must again match
        // to the bit.
        excluded->m_nStatus |= 0x80;
        EXPECT_EQ(Results(*top), without);
        // Cleared so that the next node, the whole first surface, is also measured against the
        // untouched job.
        excluded->m_nStatus &= ~0x80u;
    }
}
