// Results of a surface tree: spectra of any type for any node, band and total status codes (field
// indicators) and the intensity sound reduction index with its weighted rating.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/utilities.h"
#include "surface/surface.h"

using namespace surface_codes;

namespace {

// Turns a level in dB into its energy ratio so that bands can be added: 30 dB gives 1000. The way
// back is 10 * log10 of the sum's magnitude.
double Energy(double level)
{
    return std::pow(10.0, level / 10.0);
}

// Reads by position. A position outside the spectrum gives kSurfaceNoValue, so callers may pass
// the result of BandMinus without checking it first.
double ValueAt(const CSpectrum& spectrum, std::int32_t i)
{
    return i >= 0 && i < spectrum.GetSize() ? spectrum.GetAt(i) : kSurfaceNoValue;
}

// The value of a spectrum at an absolute band index.
double ValueAtBand(const CSpectrum& spectrum, std::int32_t band)
{
    return ValueAt(spectrum, BandMinus(band, spectrum.GetFirstBand()));
}

// Band codes are kept as doubles in a spectrum; this reads one back as bits.
std::uint32_t ToCode(double value)
{
    // The test is written as a negated range so that NaN fails it too. Negative, NaN and too large
    // values give 0, because casting such a double to a 32-bit integer would be undefined.
    if (!(value >= 0.0 && value < 4294967296.0))
        return 0;
    return static_cast<std::uint32_t>(value);
}

// True when the top surface's band mask excludes the band (absolute index).
bool MaskExcludes(const CTopSurface& top, std::int32_t band)
{
    const double mask = ValueAtBand(top.m_bandMask, band);
    // Outside the mask ValueAtBand gives kSurfaceNoValue instead of 0, which alone could pass for
    // a set mask, so the position is tested as well. A band the mask does not reach counts as not
    // excluded.
    return mask != 0.0 && BandMinus(band, top.m_bandMask.GetFirstBand()) >= 0 &&
           BandMinus(band, top.m_bandMask.GetFirstBand()) < top.m_bandMask.GetSize();
}

// These two standards share the high-level check in EvaluateFieldIndicators, and for them
// ComputeSpectrum lets that method set the total and its codes after ComputeTotals.
bool IsStandardIsoOrEcma(std::int32_t standard)
{
    return standard == 1 || standard == 2;
}

} // namespace

// A double holds each 32-bit integer exactly, so a code comes back from BandCode with the same
// bits.
void CSurface::SetBandCode(std::int32_t index, std::uint32_t code)
{
    m_bandCodes.SetAt(index, static_cast<double>(code));
}

// The index is a position in m_bandCodes, not an absolute band. A position outside gives code 0,
// which reads as no flags.
std::uint32_t CSurface::BandCode(std::int32_t index) const
{
    return ToCode(ValueAt(m_bandCodes, index));
}

// The plain recursive sum, made without the kept rows. Excluded children are left out together
// with all below them; a child that yields nothing is passed over. The result is true once at
// least one segment was added. The node's own exclusion bit is not looked at, just that of its
// children.
bool CSurface::SumSpectrumOverSegments(std::int32_t type, CIntensitySpectrum& out, bool isSigned)
{
    if (HasChildren()) {
        bool any = false;
        for (CSurface* child = GetFirstChild(); child; child = child->GetNextChild())
            if (!(child->m_nStatus & kExcluded) && child->SumSpectrumOverSegments(type, out, isSigned))
                any = true;
        return any;
    }
    CIntensitySpectrum spectrum;
    // The segment's levels go to the linear scale with its own area as reference before they are
    // added, so a large segment weighs more than a small one. A failure at one step leaves the
    // segment out of the sum.
    return GetSegmentSpectrum(type, spectrum) && spectrum.SetScale(CIntensitySpectrum::kLinearScale, SumOverSegments(true)) &&
           CIntensitySpectrum::Accumulate(out, spectrum, isSigned);
}

namespace {

// A running 64-bit fingerprint of the data a segment's spectrum depends on. Values are chained
// through h, so their order counts. Two equal fingerprints are taken to mean unchanged data,
// without comparing the data itself.
struct Signature {
    std::uint64_t h = 14695981039346656037ull;
    void Add(std::uint64_t v) { h = (h ^ v) * 1099511628211ull ^ (h >> 29); }
    void Add(double v)
    {
        // The bit pattern is mixed in, not the number: 0.0 and -0.0 count as different, and a NaN
        // with the same bits counts as unchanged.
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Add(bits);
    }
    // The values mixed position by position without a chain from one value to the next.
    void Add(const CSpectrum& spectrum)
    {
        // Both halves pass through a 32-bit unsigned type first. A first band of -1 would
        // otherwise be widened with its sign bits and blot out the type in the upper half.
        Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(spectrum.GetType())) << 32 |
            static_cast<std::uint32_t>(spectrum.GetFirstBand()));
        Add(static_cast<std::uint64_t>(spectrum.GetSize()));
        // Two independent mixes over the values, each depending on the position, so that swapping
        // two different values shows. No step waits for a chained multiplication of the one
        // before.
        std::uint64_t weighted = 0, rotated = 0;
        for (std::int32_t i = 0; i < spectrum.GetSize(); ++i) {
            const double v = spectrum.GetAt(i);
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            // The factor is odd for each i (an even number plus an odd constant), so multiplying
            // by it loses no bits and a change in a single value always changes the sum.
            weighted += bits * (2 * static_cast<std::uint64_t>(i) + 0x9E3779B97F4A7C15ull);
            // The rotation repeats after 64 bands: i = 64 rotates by 0 again. Zero is handled
            // apart because a shift by 64 bits is undefined.
            const unsigned r = static_cast<unsigned>(i) & 63u;
            rotated ^= r ? (bits << r | bits >> (64 - r)) : bits;
        }
        Add(weighted);
        Add(rotated);
    }
};

} // namespace

namespace {

// Everything of the top surface that a segment's spectra read.
std::uint64_t TopSignature(const CTopSurface* top)
{
    // Whatever a segment's spectrum comes to read from the top surface has to be mixed in here as
    // well; otherwise kept rows and sums stay in use after that value changes. Without a top the
    // bare start value is returned.
    Signature s;
    if (top) {
        // The address takes part so that moving the node below another top surface counts as a
        // change even if both tops hold equal data.
        s.Add(reinterpret_cast<std::uintptr_t>(top));
        s.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(top->m_nStandard)) << 32 |
              static_cast<std::uint32_t>(top->m_nGrade));
        for (double v : {top->m_dKValue, top->m_dRoomArea, top->m_dRoomSurface, top->m_dRoomVolume})
            s.Add(v);
        s.Add(top->m_bandMask);
        s.Add(top->m_residualIndex);
        s.Add(top->m_bandStatus);
        if (top->m_pSourceRoomPressure)
            s.Add(*top->m_pSourceRoomPressure);
    }
    return s.h;
}

// Asks the memory for a node's leading fields (the links, the status, the shape, the band codes'
// place) before they are read.
inline void ReadAhead(const void* p, int lines)
{
    // Prefetches are hints: they change no result. With lines = 4 the first 256 bytes from p are
    // asked for, in steps of 64.
    const char* c = static_cast<const char*>(p);
    for (int i = 0; i < lines; ++i)
        __builtin_prefetch(c + 64 * i);
}

// How many list entries ahead of the current one data is asked for. The loops test i + kAhead
// against the count first, so the last 20 entries simply get no hint.
constexpr std::size_t kAhead = 20;

} // namespace

std::uint64_t CSurface::SegmentSignature(std::uint64_t topPart) const
{
    // A segment's own part (not its exclusion, which only its parents read): kept with it for its
    // linear spectra.
    Signature leaf;
    // Starting from the top's fingerprint makes a change in the top surface change the fingerprint
    // of each segment below it.
    leaf.h = topPart;
    // Just the two status bits that bear on the spectrum or area are taken. Exclusion is compared
    // separately in CheckSegmentSums, so excluding a segment does not force its row to be made
    // again.
    leaf.Add(static_cast<std::uint64_t>(m_nStatus & (kNoArea | kNoData)) << 32 |
             static_cast<std::uint32_t>(GetShapeKind()));
    double area = 0.0;
    // The area is read from the shape's bytes at offset 8. Copying avoids any need for alignment,
    // but m_shape must hold at least 16 bytes.
    std::memcpy(&area, m_shape.data() + 8, sizeof area);
    leaf.Add(area);
    leaf.Add(m_dRepeatability);
    // The stored spectra are represented by their revision number alone. A change to a stored
    // spectrum that does not move the revision goes unnoticed, and old sums stay in use.
    leaf.Add(m_nSpectraRevision);
    leaf.Add(m_bandCodes);
    return leaf.h;
}

// Lists all nodes below this one, parents before their children, in a flat array. Each entry's end
// is the index just past its subtree. With child A holding a1 and a2, followed by child B, the
// order is A, a1, a2, B, and A's end is 3, so skipping A means going on at 3. m_pSums must exist
// already.
void CSurface::ListSegments(std::uint64_t topPart)
{
    SegmentSums& sums = *m_pSums;
    auto& entries = sums.entries;
    entries.clear();
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> parentOf;
    // A node whose parent link names another node than the one whose children it is among is walked
    // differently: such a tree is listed afresh for every check.
    bool consistent = true;
    // An explicit stack of nodes still to be listed, each with the list index of its parent, takes
    // the place of recursion.
    std::vector<std::pair<CSurface*, std::uint32_t>> pending;
    auto pushChildren = [&](CSurface* parent, std::uint32_t index) {
        // Children pushed in reverse so that they are taken in their order.
        const std::size_t first = pending.size();
        for (CSurface* child = parent->GetFirstChild(); child; child = child->GetNextChild()) {
            if (child->m_pParent != parent)
                consistent = false;
            pending.emplace_back(child, index);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(this, kNone);
    while (!pending.empty()) {
        // The pair is copied out before it is popped, because pushChildren may move the stack's
        // storage while node is still in use.
        auto [node, parentIndex] = pending.back();
        pending.pop_back();
        const auto index = static_cast<std::uint32_t>(entries.size());
        SegmentSums::Entry& e = entries.emplace_back();
        e.node = node;
        // The links as they stand now are recorded so that CheckSegmentSums can tell a changed
        // tree by comparing them.
        e.parent = node->m_pParent;
        e.lastChild = node->m_pLastChild;
        e.nextSibling = node->m_pNextSibling;
        e.excluded = node->m_nStatus & kExcluded;
        // Correct for a segment; for a surface the backward pass further down widens it.
        e.end = index + 1;
        parentOf.push_back(parentIndex);
        if (node->HasChildren()) {
            pushChildren(node, index);
            continue;
        }
        // Used for reading ahead alone. The array may move, so CheckSegmentSums refreshes the
        // pointer on each check.
        e.codes = node->m_bandCodes.GetValues().GetData();
        e.signature = node->SegmentSignature(topPart);
        e.area = node->SumOverSegments(true);
    }
    // Children stand after their parent, so going backwards each entry's end is final before it is
    // handed up. In the example above a2 (end 3) sets A's end to 3.
    for (std::size_t i = entries.size(); i-- > 0;)
        if (parentOf[i] != kNone)
            entries[parentOf[i]].end = std::max(entries[parentOf[i]].end, entries[i].end);
    sums.listed = consistent;
    sums.lastChild = m_pLastChild;
    // Kept rows are addressed by entry index, which means nothing once the list is new.
    sums.rowsByType.clear();
}

// Fills measuredArea and summedSegments from the flat list without following any links. The list
// must be current, as CheckSegmentSums leaves it.
void CSurface::SumSegmentsFromList()
{
    // The measured area as SumOverSegments(true) adds it (each surface's included children in order,
    // the surface's sum then added to its parent's), and the segments a sum over them visits.
    SegmentSums& sums = *m_pSums;
    const auto& entries = sums.entries;
    sums.summedSegments.clear();
    struct Open {
        std::uint32_t end;
        double sum;
    };
    // The surfaces entered but not yet left, outermost first, each with its area so far.
    std::vector<Open> open;
    double total = 0.0;
    // Leaves each surface whose subtree ends at or before i and adds its sum to its parent's, or
    // to the total when none is open. Adding per surface first keeps the order of the
    // floating-point additions, so the area matches the recursive sum to the last bit.
    auto closeUpTo = [&](std::uint32_t i) {
        while (!open.empty() && open.back().end <= i) {
            const double sum = open.back().sum;
            open.pop_back();
            (open.empty() ? total : open.back().sum) += sum;
        }
    };
    std::uint32_t i = 0;
    const auto count = static_cast<std::uint32_t>(entries.size());
    while (i < count) {
        closeUpTo(i);
        const SegmentSums::Entry& e = entries[i];
        // Jumping to the end leaves out the surface and everything below it, whatever the
        // exclusion bits of those nodes say.
        if (e.excluded) {
            i = e.end;
            continue;
        }
        // No last child means a segment. With areas 1 and 2 under A and 4 for B, A collects 3, is
        // closed when B is reached, and the total ends at 7.
        if (!e.lastChild) {
            (open.empty() ? total : open.back().sum) += e.area;
            sums.summedSegments.push_back(i);
        } else {
            open.push_back({e.end, 0.0});
        }
        ++i;
    }
    // Surfaces that reach to the end of the list are still open here; without this call their
    // areas would be missing.
    closeUpTo(count);
    sums.measuredArea = total;
    sums.summed = true;
}

// Brings the list, the area and the kept sums in line with the tree. Changed links bring a new
// list; changed data updates the entry in place; if nothing changed the kept sums stay. It visits
// the whole list, which is why a pinned computation runs it once and remembers that it did.
void CSurface::CheckSegmentSums()
{
    if (!m_pSums)
        m_pSums = std::make_unique<SegmentSums>();
    SegmentSums& sums = *m_pSums;
    const std::uint64_t topPart = TopSignature(GetTopSurface());
    bool changed = sums.topPart != topPart;
    // The node's own last child is compared here because the entries cover just the nodes below
    // it.
    bool relist = !sums.listed || sums.lastChild != m_pLastChild;
    if (!relist) {
        auto& entries = sums.entries;
        const std::size_t count = entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kAhead < count) {
                ReadAhead(entries[i + kAhead].node, 4);
                ReadAhead(entries[i + kAhead].codes, 4);
            }
            SegmentSums::Entry& e = entries[i];
            CSurface* node = e.node;
            // The links are compared before anything else of the entry is used. On the first
            // difference the walk stops, since the list is made anew in any case.
            if (node->m_pParent != e.parent || node->m_pLastChild != e.lastChild ||
                node->m_pNextSibling != e.nextSibling) {
                relist = true;
                break;
            }
            // An exclusion that changed alters which segments are summed, not their spectra. The
            // sums are dropped, but generation stays, so the kept rows need no second look.
            const std::uint32_t excluded = node->m_nStatus & kExcluded;
            if (excluded != e.excluded) {
                e.excluded = excluded;
                changed = true;
            }
            // Surfaces have no spectrum of their own in a sum; their links and exclusion are
            // enough.
            if (e.lastChild)
                continue;
            const std::uint64_t signature = node->SegmentSignature(topPart);
            e.codes = node->m_bandCodes.GetValues().GetData();
            if (signature != e.signature) {
                e.signature = signature;
                e.area = node->SumOverSegments(true);
                changed = true;
                // A moved generation tells prepare in SumSegmentRows to compare the signature of
                // each row again.
                ++sums.generation;
            }
        }
    }
    if (relist) {
        ListSegments(topPart);
        changed = true;
        ++sums.generation;
    }
    sums.topPart = topPart;
    // Sums are kept as a whole, so one changed segment drops them all. They are cheap to add again
    // from the rows of the segments that did not change.
    if (changed || !sums.summed) {
        sums.sums.clear();
        SumSegmentsFromList();
    }
}

void CSurface::ClearJobCodesOfSummedSegments()
{
    // Making a segment's spectrum takes the job code bit away where the standard has no such code.
    const SegmentSums& sums = *m_pSums;
    // GetSegmentSpectrum drops the bit as a side effect, but a sum taken from kept rows does not
    // call it. This loop gives the nodes the same state as a full walk would.
    for (std::uint32_t index : sums.summedSegments) {
        CSurface* segment = sums.entries[index].node;
        // Segments without data are passed over because GetSegmentSpectrum returns before it
        // touches the bit for them.
        if (!(segment->m_nStatus & kFromJob) || (segment->m_nStatus & kNoData))
            continue;
        const CTopSurface* top = segment->GetTopSurface();
        if (!top || top->m_nStandard < 1 || top->m_nStandard > 4)
            segment->m_nStatus &= ~kFromJob;
    }
}

// Adds the rows of the summed segments to out and, if given, to unsignedOut in one pass. A row is
// a segment's spectrum on the linear scale, kept per type and made again just when its signature
// changes. CheckSegmentSums must have run. The flags any and anyUnsigned are set to true but not
// reset, so callers start them at false.
void CSurface::SumSegmentRows(std::int32_t type, CIntensitySpectrum& out, bool isSigned, bool& any,
                              CIntensitySpectrum* unsignedOut, bool& anyUnsigned)
{
    // The segments below in the order a walk meets them, excluded ones and excluded surfaces left out.
    SegmentSums& sums = *m_pSums;
    const CTopSurface* top = GetTopSurface();
    const std::int32_t standard = top ? top->m_nStandard : 0;
    // A segment's spectrum on the linear scale (its part of a sum) is made in one spectrum used again
    // for every segment, emptied as a new one would be.
    CIntensitySpectrum made;
    auto make = [&](CSurface* segment, std::int32_t madeType) {
        made.m_bandCodes.clear();
        made = CIntensitySpectrum();
        return segment->GetSegmentSpectrum(madeType, made) &&
               made.SetScale(CIntensitySpectrum::kLinearScale, segment->SumOverSegments(true));
    };
    // Adds one row the general way, band by band through AddBands. A target with first band -1 is
    // still empty and takes its layout from the first spectrum.
    auto add = [&](CIntensitySpectrum& target, bool sign, const SegmentSums::Rows& rows, const SegmentSums::Hot& hot,
                   std::uint32_t index) {
        // The first spectrum added is copied whole: it is made again (as the row was made; the
        // segment has not changed since).
        if (target.GetFirstBand() == -1)
            return make(sums.entries[index].node, type) && CIntensitySpectrum::Accumulate(target, made, sign);
        // With a common layout the one shared copy is read, which spares loading the entry's own
        // larger row.
        const SegmentSums::Row& row = hot.commonLayout ? rows.layout : rows.byEntry[index];
        // A row with other bands, scale, weighting or type cannot be added position by position;
        // it is left out and reported as not added.
        if (row.bandType != target.GetType() || row.firstBand != target.GetFirstBand() ||
            row.size != target.GetSize() || row.scale != target.m_nScale || row.weighting != target.m_nWeighting ||
            row.spectrumType != target.m_nSpectrumType)
            return false;
        CIntensitySpectrum::AddBands(target, hot.noValues ? nullptr : rows.values.data() + hot.values,
                                     rows.negatives.data() + hot.values, hot.totalA, hot.totalCodesA, sign);
        return true;
    };
    // Runs of rows with a value in every band, added to a target with a value in every band, are
    // added band by band in a local array that holds each band's sum with its sign (the sign bit
    // flipped where the band is negative, as AddBands reads it): the same additions in the same
    // order as AddBands one row after the other, written back to the target at the end of the run.
    struct Run {
        CIntensitySpectrum* target = nullptr;
        bool sign = false;
        bool active = false;
        std::vector<double> acc;
    };
    // Writes a run back: the magnitude goes to the values, the sign to the negative bit of the
    // codes. Until then the target's own arrays lag behind, so this must come before anything else
    // reads them.
    auto flush = [](Run& run) {
        if (!run.active)
            return;
        double* a = run.target->GetValues().GetData();
        std::uint32_t* codes = run.target->m_bandCodes.data();
        for (std::size_t i = 0; i < run.acc.size(); ++i) {
            a[i] = std::fabs(run.acc[i]);
            // The shift by 12 puts the comparison's result on the kNegative bit, so the line
            // relies on that constant being bit 12.
            codes[i] = (codes[i] & ~kNegative) | (static_cast<std::uint32_t>(run.acc[i] < 0) << 12);
        }
        run.active = false;
    };
    // Loads the target into the local array. It refuses when a band lacks a value or the codes are
    // shorter than the bands; addRow then takes the general way.
    auto start = [](Run& run) {
        CIntensitySpectrum& target = *run.target;
        const auto size = static_cast<std::size_t>(target.GetSize());
        const double* a = target.GetValues().GetData();
        if (target.m_bandCodes.size() < size || !std::all_of(a, a + size, HasSurfaceValue))
            return false;
        run.acc.resize(size);
        // Without signs the mask is 0, and the magnitudes are loaded as they are.
        const std::uint32_t signMask = run.sign ? kNegative : 0u;
        // The negative flag sits on bit 12, and 12 + 51 = 63 is the sign bit of a double. A band
        // of 5 flagged negative is thus loaded as -5.
        for (std::size_t i = 0; i < size; ++i)
            run.acc[i] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a[i]) ^
                                               static_cast<std::uint64_t>(target.m_bandCodes[i] & signMask) << 51);
        run.active = true;
        return true;
    };
    // Two bands at a time: the same additions as one at a time.
    using Pair = double __attribute__((vector_size(16)));
    using PairBits = std::uint64_t __attribute__((vector_size(16)));
    // With signs, a sum of 5 and a negative band of 3 gives 2. Without signs the magnitudes are
    // added and give 8.
    auto addToRun = [](Run& run, const double* b, const std::uint8_t* negative) {
        double* acc = run.acc.data();
        const std::size_t size = run.acc.size();
        // The size rounded down to an even number: of 21 bands 20 go in pairs and the last is
        // added alone below.
        const std::size_t pairs = size & ~std::size_t{1};
        Pair x, y;
        if (run.sign) {
            for (std::size_t i = 0; i < pairs; i += 2) {
                // Copying in and out lets the vectors work on arrays that are not aligned to 16
                // bytes.
                std::memcpy(&x, acc + i, sizeof x);
                std::memcpy(&y, b + i, sizeof y);
                const PairBits flip = {static_cast<std::uint64_t>(negative[i] & 1u) << 63,
                                       static_cast<std::uint64_t>(negative[i + 1] & 1u) << 63};
                x += reinterpret_cast<Pair>(reinterpret_cast<PairBits>(y) ^ flip);
                std::memcpy(acc + i, &x, sizeof x);
            }
            if (pairs < size)
                acc[pairs] += std::bit_cast<double>(std::bit_cast<std::uint64_t>(b[pairs]) ^
                                                    static_cast<std::uint64_t>(negative[pairs] & 1u) << 63);
        } else {
            // Clears the sign bit of the sum so far, which is what fabs does for the odd band at
            // the end.
            constexpr PairBits magnitude = {~(std::uint64_t{1} << 63), ~(std::uint64_t{1} << 63)};
            for (std::size_t i = 0; i < pairs; i += 2) {
                std::memcpy(&x, acc + i, sizeof x);
                std::memcpy(&y, b + i, sizeof y);
                x = reinterpret_cast<Pair>(reinterpret_cast<PairBits>(x) & magnitude) + y;
                std::memcpy(acc + i, &x, sizeof x);
            }
            if (pairs < size)
                acc[pairs] = std::fabs(acc[pairs]) + b[pairs];
        }
    };
    // Takes the fast way when the row has a value in each band and matches the target's layout,
    // else the general one. The target must already have bands, so the first row always goes
    // through add.
    auto addRow = [&](Run& run, const SegmentSums::Rows& rows, const SegmentSums::Hot& hot, std::uint32_t index) {
        CIntensitySpectrum& target = *run.target;
        if (hot.allValues && hot.commonLayout && target.GetFirstBand() != -1) {
            const SegmentSums::Row& row = rows.layout;
            if (row.bandType == target.GetType() && row.firstBand == target.GetFirstBand() &&
                row.size == target.GetSize() && row.scale == target.m_nScale &&
                row.weighting == target.m_nWeighting && row.spectrumType == target.m_nSpectrumType &&
                (run.active || start(run))) {
                addToRun(run, rows.values.data() + hot.values, rows.negatives.data() + hot.values);
                // The local array holds bands alone. For type 9 the row's total is still to be
                // added, so AddBands is called without values, for the total and its codes.
                if (target.m_nSpectrumType == 9 && HasSurfaceValue(hot.totalA))
                    CIntensitySpectrum::AddBands(target, nullptr, rows.negatives.data() + hot.values, hot.totalA,
                                                 hot.totalCodesA, run.sign);
                return true;
            }
        }
        // The general way reads the target's own arrays, so the run is written back first. The
        // next row that fits starts a new run from the updated target.
        flush(run);
        return add(target, run.sign, rows, hot, index);
    };
    // The first row made sets the shared layout; each later one records whether it agrees with it
    // in all six fields.
    auto finishLayout = [](SegmentSums::Rows& into, const SegmentSums::Row& row, SegmentSums::Hot& hot) {
        if (!into.hasLayout) {
            into.layout = row;
            into.hasLayout = true;
        }
        const SegmentSums::Row& l = into.layout;
        hot.commonLayout = row.bandType == l.bandType && row.firstBand == l.firstBand && row.size == l.size &&
                           row.scale == l.scale && row.weighting == l.weighting && row.spectrumType == l.spectrumType;
    };
    // Makes the row of one entry unless its state is already known.
    auto makeRow = [&](SegmentSums::Rows& into, std::int32_t rowType, std::uint32_t index) {
        SegmentSums::Hot& hot = into.hot[index];
        if (hot.state != SegmentSums::RowState::unknown)
            return;
        SegmentSums::Row& row = into.byEntry[index];
        const SegmentSums::Entry& e = sums.entries[index];
        // The old values stay where they are in the shared array and merely stop counting as used;
        // prepare clears the array once too much of it is unused.
        if (row.stored)
            into.used -= static_cast<std::size_t>(row.size);
        row = SegmentSums::Row();
        hot = SegmentSums::Hot();
        // Set before the spectrum is made, so that a segment without one is remembered as such and
        // not tried again until its signature changes.
        hot.state = SegmentSums::RowState::none;
        row.known = true;
        row.signature = e.signature;
        if (!make(e.node, rowType))
            return;
        row.bandType = made.GetType();
        row.firstBand = made.GetFirstBand();
        row.size = made.GetSize();
        row.scale = made.m_nScale;
        row.weighting = made.m_nWeighting;
        row.spectrumType = made.m_nSpectrumType;
        hot.state = SegmentSums::RowState::made;
        // An offset, not a pointer, because the shared array may move when it grows.
        hot.values = into.values.size();
        hot.totalA = made.m_dTotalA;
        hot.totalCodesA = made.m_nTotalCodesA;
        const double* values = made.GetValues().GetData();
        hot.noValues = std::none_of(values, values + row.size, HasSurfaceValue);
        // The size is tested because all_of is true for an empty range. A row without bands thus
        // counts as having no values.
        hot.allValues = row.size > 0 && std::all_of(values, values + row.size, HasSurfaceValue);
        if (hot.noValues)
            return finishLayout(into, row, hot);
        into.values.insert(into.values.end(), values, values + row.size);
        // There may be fewer codes than bands. The resize below fills the rest with 0 (not
        // negative), so that negatives and values have the same length and one offset serves both.
        const std::size_t coded = std::min(static_cast<std::size_t>(row.size), made.m_bandCodes.size());
        for (std::size_t i = 0; i < coded; ++i)
            into.negatives.push_back((made.m_bandCodes[i] & kNegative) ? 1 : 0);
        into.negatives.resize(into.values.size(), 0);
        into.used += static_cast<std::size_t>(row.size);
        row.stored = true;
        finishLayout(into, row, hot);
    };
    // Makes the rows of one type ready for the current list before any of them is read.
    auto prepare = [&](SegmentSums::Rows& into) {
        // Rows of segments that changed are made again at the end; once more lies unused than in
        // use, every row is made afresh.
        if (into.byEntry.size() != sums.entries.size() || into.values.size() > 2 * into.used + 4096) {
            into = SegmentSums::Rows();
            into.byEntry.resize(sums.entries.size());
            into.hot.resize(sums.entries.size());
            into.generation = sums.generation;
        }
        // For 100 entries of 21 bands the room is (100 + 12 + 16) * 21 = 2688 values.
        if (into.values.empty()) {
            const auto bands = static_cast<std::size_t>(top ? std::max(top->GetBandCount(), 0) : 0);
            // Room for every segment listed and some changed ones, so that a later row moves nothing.
            const std::size_t room = (sums.entries.size() + sums.entries.size() / 8 + 16) * bands;
            into.values.reserve(room);
            into.negatives.reserve(room);
        }
        // After a check that found segments changed, each row is looked at once more.
        if (into.generation != sums.generation) {
            // A row whose signature still matches is kept, including the finding that a segment
            // has no spectrum. The others are marked unknown and made when the sum reaches them.
            for (std::size_t i = 0; i < into.hot.size(); ++i) {
                const SegmentSums::Row& row = into.byEntry[i];
                if (!row.known || row.signature != sums.entries[i].signature)
                    into.hot[i].state = SegmentSums::RowState::unknown;
            }
            into.generation = sums.generation;
        }
    };
    // The other sums the band checks of the node's standard ask next are made in the same pass,
    // while each segment's data is at hand.
    std::vector<std::pair<std::int32_t, SegmentSums::Rows*>> together;
    // These are the sums that ComputeBandFlags (1, 9, 2) and ComputeBandFlagsWithConvergence (1,
    // 100, 2) ask for in turn. If one check starts asking for another type it still works, but
    // costs a pass of its own unless it is added here.
    const std::int32_t group[] = {1, standard == 3 ? 100 : 9, 2};
    if ((standard < 4 || standard > 10) && std::find(std::begin(group), std::end(group), type) != std::end(group))
        for (std::int32_t other : group)
            if (other != type)
                together.emplace_back(other, nullptr);
    for (auto& [otherType, otherRows] : together) {
        // The pointer is kept while another type may be entered below, so rowsByType has to be a
        // container whose elements stay in place on insertion.
        otherRows = &sums.rowsByType[otherType];
        prepare(*otherRows);
    }
    SegmentSums::Rows& rows = sums.rowsByType[type];
    prepare(rows);
    Run signedRun{&out, isSigned, false, {}};
    Run unsignedRun{unsignedOut, false, false, {}};
    const std::size_t count = sums.summedSegments.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t index = sums.summedSegments[k];
        // A segment whose spectrum is to be made is read ahead.
        if (k + kAhead < count) {
            const std::uint32_t ahead = sums.summedSegments[k + kAhead];
            if (rows.hot[ahead].state == SegmentSums::RowState::unknown) {
                const SegmentSums::Entry& aheadEntry = sums.entries[ahead];
                ReadAhead(aheadEntry.node, 4);
                __builtin_prefetch(aheadEntry.codes);
                __builtin_prefetch(&aheadEntry.node->m_spectra);
            }
        }
        // Making rows writes into this element without resizing the array, so the reference stays
        // good and shows the new state afterwards.
        const SegmentSums::Hot& hot = rows.hot[index];
        if (hot.state == SegmentSums::RowState::unknown) {
            makeRow(rows, type, index);
            // Rows of the other types are made here but not added; they wait for the later call
            // that asks for their type.
            for (auto& [otherType, otherRows] : together)
                makeRow(*otherRows, otherType, index);
        }
        if (hot.state != SegmentSums::RowState::made)
            continue;
        if (addRow(signedRun, rows, hot, index))
            any = true;
        if (unsignedOut && addRow(unsignedRun, rows, hot, index))
            anyUnsigned = true;
    }
    // The last run of each target is still in its local array and would be lost without this.
    flush(signedRun);
    if (unsignedOut)
        flush(unsignedRun);
}

bool CSurface::SumKeptOverSegments(std::int32_t type, CIntensitySpectrum& out, bool isSigned)
{
    bool any = false, unused = false;
    SumSegmentRows(type, out, isSigned, any, nullptr, unused);
    return any;
}

// Pinned or not, the area is that of SumOverSegments(true); the pin just spares walking the tree
// again.
double CSurface::MeasuredArea()
{
    // While a result is computed the area of a surface comes from the checked list.
    if (m_nSumsPins <= 0 || !HasChildren())
        return SumOverSegments(true);
    // The check is made once for the life of the pin, so segments must not be altered while a pin
    // on this surface is held.
    if (!(m_bSumsChecked && m_pSums)) {
        CheckSegmentSums();
        m_bSumsChecked = true;
    }
    return m_pSums->measuredArea;
}

// Gives the sum of one type from the kept sums, adding it up when it is missing. The spectrum
// passed in is the start of a new sum but is overwritten by a kept one, so callers must hand in an
// empty spectrum, as SumToLevels does.
bool CSurface::SumOverSegmentsCached(std::int32_t type, CIntensitySpectrum& out, bool isSigned)
{
    if (!HasChildren())
        return SumSpectrumOverSegments(type, out, isSigned);
    // Without a pin nothing guarantees that the tree stood still since the last call, so the check
    // is made each time and not remembered.
    if (!(m_nSumsPins > 0 && m_bSumsChecked && m_pSums)) {
        CheckSegmentSums();
        m_bSumsChecked = m_nSumsPins > 0;
    }
    // Needed even when the sum itself is kept, because the status bits may have been set again
    // since it was made.
    if (!(m_nSumsPins > 0 && m_bJobCodesCleared)) {
        const CTopSurface* top = GetTopSurface();
        if (!top || top->m_nStandard < 1 || top->m_nStandard > 4)
            ClearJobCodesOfSummedSegments();
        m_bJobCodesCleared = m_nSumsPins > 0;
    }
    auto [it, added] = m_pSums->sums.try_emplace({type, isSigned});
    SegmentSums::Sum& sum = it->second;
    if (added) {
        sum.spectrum = out;
        // The band codes are copied in a statement of their own next to each whole copy, here and
        // on the way out; the two belong together.
        sum.spectrum.m_bandCodes = out.m_bandCodes;
        // The intensity is asked with and without signs: both are made from one walk.
        auto [other, otherAdded] = m_pSums->sums.try_emplace({type, !isSigned});
        if (type == 1 && otherAdded) {
            SegmentSums::Sum& second = other->second;
            second.spectrum = out;
            second.spectrum.m_bandCodes = out.m_bandCodes;
            SegmentSums::Sum& signedSum = isSigned ? sum : second;
            SegmentSums::Sum& unsignedSum = isSigned ? second : sum;
            SumBothSignsOverSegments(type, signedSum.spectrum, signedSum.any, unsignedSum.spectrum, unsignedSum.any);
        } else {
            // The entry was made just to see whether it was there. Left in place it would pass for
            // a finished, empty sum at the next call.
            if (otherAdded)
                m_pSums->sums.erase(other);
            sum.any = SumKeptOverSegments(type, sum.spectrum, isSigned);
        }
    }
    out = sum.spectrum;
    out.m_bandCodes = sum.spectrum.m_bandCodes;
    return sum.any;
}

// Held while one result is computed, so that the many sums it asks for share a single check of the
// tree.
struct CSurface::SumsPin {
    explicit SumsPin(CSurface& node) : m_node(node)
    {
        // Just the outermost pin forgets the earlier check; one taken inside another goes on using
        // what was already checked.
        if (m_node.m_nSumsPins++ == 0) {
            m_node.m_bSumsChecked = false;
            m_node.m_bJobCodesCleared = false;
        }
    }
    ~SumsPin() { --m_node.m_nSumsPins; }
    // A copy would lower the count twice and end the outer pin too early.
    SumsPin(const SumsPin&) = delete;
    SumsPin& operator=(const SumsPin&) = delete;
    CSurface& m_node;
};

void CSurface::SumBothSignsOverSegments(std::int32_t type, CIntensitySpectrum& outSigned, bool& anySigned,
                                        CIntensitySpectrum& outUnsigned, bool& anyUnsigned)
{
    SumSegmentRows(type, outSigned, true, anySigned, &outUnsigned, anyUnsigned);
}

// Sums one type and turns the result into levels. The reference goes to SetScale; callers pass the
// measured area or 1.0. The label may differ from the type summed, since types 4 and 10 are made
// from sums of type 1. On false, out holds nothing usable.
bool CSurface::SumToLevels(std::int32_t type, CIntensitySpectrum& out, bool isSigned, double reference,
                           std::int32_t label)
{
    // Emptied before the sum because SumOverSegmentsCached starts from what it is given.
    out = CIntensitySpectrum();
    out.m_bandCodes.clear();
    if (!SumOverSegmentsCached(type, out, isSigned) || !out.SetScale(CIntensitySpectrum::kLevels, reference))
        return false;
    out.m_nSpectrumType = label;
    return true;
}

// Gives the spectrum of a single segment, either stored or derived from stored ones. It is false
// for a surface, for a segment without data and when a needed stored spectrum is absent; callers
// then leave the segment out.
bool CSurface::GetSegmentSpectrum(std::int32_t type, CIntensitySpectrum& out)
{
    if (m_nStatus & kNoData)
        return false;
    CTopSurface* top = GetTopSurface();
    // A lasting change to the node, made even for a surface, because it comes before the test for
    // children. ClearJobCodesOfSummedSegments repeats it for kept rows.
    if (!top || top->m_nStandard < 1 || top->m_nStandard > 4)
        m_nStatus &= ~kFromJob;
    if (HasChildren())
        return false;
    out.m_nScale = CIntensitySpectrum::kLevels;
    out.m_nWeighting = CIntensitySpectrum::kLinear;
    // The flags go in before the values, since several cases below read or change them right after
    // the stored values are assigned.
    out.SetFlagsFromValues(m_bandCodes, true);
    auto copyStored = [&](std::int32_t stored) {
        const CSpectrum* spectrum = FindSpectrum(stored);
        if (!spectrum)
            return false;
        out = *spectrum;
        return true;
    };
    switch (type) {
    case 1: case 19: case 26: case 30: case 15:
        if (!copyStored(type))
            return false;
        break;
    case 2: case 22: case 29:
        if (!copyStored(type))
            return false;
        // The negative bit among the node's codes belongs to the intensity; left in, it would turn
        // these levels negative in a signed sum.
        out.ClearFlagBits(kNegative);
        break;
    case 4:
        if (!copyStored(1))
            return false;
        out.AddLevel(SumOverSegments(false), true);
        break;
    case 7:
        if (!copyStored(7))
            return false;
        // The segment's single repeatability value travels as the total, beside the stored band
        // values.
        out.m_dTotalA = m_dRepeatability;
        out.ClearFlagBits(kNegative);
        break;
    case 9: {
        if (!copyStored(1))
            return false;
        double total = kSurfaceNoValue;
        // Must run before the loop below blanks bands, because it judges the whole intensity. It
        // fills the total and the codes the loop and the line after it rely on.
        EvaluateFieldIndicators(1, out, total, out.m_nTotalCodesA);
        // Keeps just the bands flagged for repeatability, so that a sum of type 9 over the
        // segments is the intensity of the flagged part.
        for (std::int32_t i = 0; i < out.GetSize(); ++i)
            if (!(out.GetBandCodes(i) & kRepeatability))
                out.GetValues()[i] = kSurfaceNoValue;
        out.m_dTotalA = (out.m_nTotalCodesA & kRepeatability) ? total : kSurfaceNoValue;
        break;
    }
    case 17: case 18: case 103: case 104: {
        if (!copyStored(1))
            return false;
        // A copy, because out is both the source and the target of the call below.
        const CIntensitySpectrum intensity = out;
        // Without the room data there is no index: the result holds no band values (the
        // intensity levels are none), as for a surface.
        if (!ComputeReductionIndex(type, intensity, out)) {
            out = CSpectrum(1, -1);
            out.m_dTotalA = out.m_dTotalLinear = kSurfaceNoValue;
        }
        break;
    }
    case 100: {
        const CSpectrum* first = FindSpectrum(101);
        const CSpectrum* second = FindSpectrum(102);
        if (!first || !second)
            return false;
        // Starting from out gives a the band flags set above; b gets them by its own call below.
        CIntensitySpectrum a = out;
        a = *first;
        CIntensitySpectrum b;
        b = *second;
        b.SetFlagsFromValues(m_bandCodes, true);
        // The mean of the two stored spectra: each is weighted by one half on the linear scale,
        // then the two are added.
        a.SetScale(CIntensitySpectrum::kLinearScale, 0.5);
        a.ClearFlagBits(kNegative);
        // Each spectrum has its own sign bit in the node's codes. It has to be moved to kNegative,
        // the bit the signed Accumulate goes by.
        a.MoveFlagBit(kNegativeFirst, kNegative);
        b.SetScale(CIntensitySpectrum::kLinearScale, 0.5);
        b.ClearFlagBits(kNegative);
        b.MoveFlagBit(kNegativeSecond, kNegative);
        if (!CIntensitySpectrum::Accumulate(a, b, true))
            return false;
        a.SetScale(CIntensitySpectrum::kLevels, 1.0);
        out = a;
        break;
    }
    default:
        return false;
    }
    out.m_nSpectrumType = type;
    return true;
}

void CSurface::ComputeTotals(const CIntensitySpectrum& spectrum, double& totalA, double& totalLinear,
                             std::uint32_t& codesA, std::uint32_t& codesLinear)
{
    totalA = totalLinear = kSurfaceNoValue;
    codesA = codesLinear = 0;
    CTopSurface* top = GetTopSurface();
    double sumLinear = 0.0, sumA = 0.0;
    for (std::int32_t i = 0; i < spectrum.GetSize(); ++i) {
        const double level = spectrum.GetAt(i);
        const std::int32_t band = BandPlus(spectrum.GetFirstBand(), i);
        if (!HasSurfaceValue(level) || (top && MaskExcludes(*top, band)))
            continue;
        const std::uint32_t code = spectrum.GetBandCodes(i);
        const double sign = (code & kNegative) ? -1.0 : 1.0;
        sumLinear += sign * Energy(level);
        sumA += sign * Energy(level + GetBandAWeighting(band, spectrum.GetType()));
        codesA |= code;
        codesLinear |= code;
    }
    // The bits gathered from the bands include kNegative as soon as one band is negative, so the
    // sign of the sum has to replace it.
    codesLinear = sumLinear < 0 ? (codesLinear | kNegative) : (codesLinear & ~kNegative);
    codesA = sumA < 0 ? (codesA | kNegative) : (codesA & ~kNegative);
    // A sum of exactly 0 has no logarithm; the total then stays without a value.
    if (sumLinear != 0.0)
        totalLinear = 10.0 * std::log10(std::fabs(sumLinear));
    if (sumA != 0.0)
        totalA = 10.0 * std::log10(std::fabs(sumA));
}

// Judges whether flagged bands matter for the A-weighted total, by comparing their energy with
// that of the clean bands. The total is written when the sum is not 0, or for type 4; otherwise
// the caller's value is left standing, so it must be set beforehand. The codes are started afresh.
void CSurface::EvaluateFieldIndicators(std::int32_t type, const CIntensitySpectrum& spectrum, double& total,
                                       std::uint32_t& codes)
{
    CTopSurface* top = GetTopSurface();
    const std::int32_t standard = top ? top->m_nStandard : 0;
    const std::int32_t grade = top ? top->m_nGrade : 0;
    const bool highCheck = IsStandardIsoOrEcma(standard);
    double limit = kSurfaceNoValue;
    if (standard == 1 && grade == 1)
        limit = 4.0;
    else if ((standard == 1 && grade == 0) || standard == 2)
        limit = 1.5;
    const bool midCheck = standard == 11;

    codes = 0;
    // The sums are: all bands with sign (aNet), those flagged for repeatability (r), dynamic
    // capability (d), extraneous noise (e), both of the last two (de), and those with neither of
    // them (clean). A band flagged for repeatability alone therefore counts in r and in clean.
    double aNet = 0, r = 0, d = 0, e = 0, de = 0, clean = 0;
    double high = kSurfaceNoValue;
    bool anyValue = false;
    for (std::int32_t i = 0; i < spectrum.GetSize(); ++i) {
        const double level = spectrum.GetAt(i);
        if (!HasSurfaceValue(level))
            continue;
        anyValue = true;
        const std::int32_t band = BandPlus(spectrum.GetFirstBand(), i);
        const double w = level + GetBandAWeighting(band, spectrum.GetType());
        const std::uint32_t c = spectrum.GetBandCodes(i);
        // Taken before the mask is looked at, so a masked band outside the evaluation range can
        // still be the highest.
        if (highCheck && IsOutsideEvaluationRange(spectrum.GetType(), band, 1) && (!HasSurfaceValue(high) || w > high))
            high = w;
        if (top && MaskExcludes(*top, band))
            continue;
        const double ea = Energy(w);
        const double sa = (c & kNegative) ? -ea : ea;
        aNet += sa;
        if (c & kRepeatability) {
            if (midCheck) {
                if (HasSurfaceValue(GetMidRangeLimit(spectrum.GetType(), band)))
                    r = 1.0;
            } else {
                r += sa;
            }
        }
        if (c & kDynamicCapability) {
            d += ea;
            if (c & kExtraneousNoise) {
                de += ea;
                e += ea;
            }
        } else if (c & kExtraneousNoise) {
            e += ea;
        } else {
            clean += sa;
        }
    }
    if (anyValue) {
        auto lg = [](double v) { return 10.0 * std::log10(std::fabs(v)); };
        // With no clean energy there is nothing to compare with and no logarithm to take, so each
        // kind present is flagged outright.
        if (clean == 0.0) {
            if (r != 0.0)
                codes |= kRepeatability;
            if (d != 0.0)
                codes |= kDynamicCapability;
            if (e != 0.0)
                codes |= kExtraneousNoise;
        } else {
            const double w = lg(clean);
            // A kind counts when its level is less than 10 dB below the clean one. With 70 dB
            // clean, 61 dB flagged sets the code (71 > 70) and 59 dB does not.
            if (r != 0.0 && lg(r) + 10.0 > w)
                codes |= kRepeatability;
            if (d != 0.0 && lg(d) + 10.0 > w) {
                codes |= kDynamicCapability;
                if (e != 0.0 && lg(e) + 10.0 > w)
                    codes |= kExtraneousNoise;
            } else if (e != 0.0 && lg(e) + 10.0 > w) {
                codes |= kExtraneousNoise;
            } else if (de != 0.0 && lg(de) + 10.0 > w) {
                codes |= kDynamicCapability | kExtraneousNoise;
            }
        }
        const double la = aNet != 0.0 ? lg(aNet) : kSurfaceNoValue;
        // Set when the total is at most 6 dB above the highest level outside the range: a total of
        // 80 dB with 75 dB outside gives 80 <= 81 and sets it, 73 dB outside does not.
        if (HasSurfaceValue(high) && (!HasSurfaceValue(la) || la <= high + 6.0))
            codes |= kHighLevels;
    }
    // Type 4 reports the clean energy alone; ComputeBandFlags builds its check of the totals on
    // that.
    const double t = type == 4 ? clean : aNet;
    codes = t < 0 ? (codes | kNegative) : (codes & ~kNegative);
    if (t != 0.0)
        total = 10.0 * std::log10(std::fabs(t));
    else if (type == 4)
        total = kSurfaceNoValue;
    // Applies to segments alone, which carry one repeatability value. A missing value counts as
    // failed; under standard 1 and grade 1 a value of 4.2 exceeds the limit of 4.0.
    if (!HasChildren() && (!HasSurfaceValue(m_dRepeatability) || m_dRepeatability > limit))
        codes |= kRepeatability;
}

// Sets this node's band codes from its own stored spectra and stores the convergence as spectrum
// 15. Bits already in the codes are kept and new ones added. Values are taken by position, so the
// stored spectra must have the top's band layout. Without an intensity or a top nothing changes.
void CSurface::CalculateFromSegments()
{
    const CSpectrum* intensity = FindSpectrum(1);
    CTopSurface* top = GetTopSurface();
    if (!intensity || !top)
        return;
    const CSpectrum* first = FindSpectrum(101);
    const CSpectrum* second = FindSpectrum(102);
    const CSpectrum* pressure = FindSpectrum(2);
    const bool convergenceCheck = first && second;
    CSpectrum convergence(top->GetBandType(), top->GetFirstBand());
    const std::int32_t type = top->GetBandType();
    for (std::int32_t i = 0; i < top->GetBandCount(); ++i) {
        const std::int32_t band = BandPlus(top->GetFirstBand(), i);
        std::uint32_t h = BandCode(i);
        const double l1 = ValueAt(*intensity, i);
        const double limit = GetConvergenceLimit(type, band);
        const bool hasLimit = HasSurfaceValue(limit);
        double value = kSurfaceNoValue;
        std::uint32_t code = h;
        if (convergenceCheck) {
            // The signed energy of both partial measurements, each with its own sign bit.
            double m = 0.0;
            const double l101 = ValueAt(*first, i), l102 = ValueAt(*second, i);
            if (HasSurfaceValue(l101))
                m += ((h & kNegativeFirst) ? -1.0 : 1.0) * Energy(l101);
            if (HasSurfaceValue(l102))
                m += ((h & kNegativeSecond) ? -1.0 : 1.0) * Energy(l102);
            if (!HasSurfaceValue(l1)) {
                if (m != 0.0 && hasLimit)
                    code |= kRepeatability;
            } else if (m == 0.0) {
                if (hasLimit)
                    code |= kRepeatability;
            } else if ((m < 0) == ((h & kNegative) != 0)) {
                // The sum of two equal parts has twice the energy, which is 3.01 dB. Two parts of
                // 60 dB give 63.01, and against a stored 60 dB the difference is 0.
                value = std::fabs(10.0 * std::log10(std::fabs(m)) - l1 - 3.01);
                // Written so that a difference equal to the limit fails as well.
                if (hasLimit && !(limit > value))
                    code |= kRepeatability;
            } else if (hasLimit) {
                code |= kRepeatability;
            }
        }
        if (h & kNegative)
            code |= kExtraneousNoise;
        if (pressure) {
            const double l2 = ValueAt(*pressure, i);
            const double residual = top->GetResidual(i);
            // Pressure without intensity is flagged at once. Otherwise the pressure-intensity
            // difference must stay more than 7 dB below the residual index: with a residual of 18,
            // a difference of 11 is flagged and 10 is not.
            if (HasSurfaceValue(l2) &&
                (!HasSurfaceValue(l1) || (HasSurfaceValue(residual) && l2 - l1 >= residual - 7.0)))
                code |= kDynamicCapability;
        }
        convergence.SetAt(i, value);
        SetBandCode(i, code);
    }
    SetSpectrum(15, convergence);
}

namespace {

// Clears the node's band codes to the top's band layout.
void ResetBandCodes(CIntensitySpectrum& codes, const CTopSurface& top)
{
    // Only the bands are reset. The total codes stay, which is why ComputeSpectrum zeroes them
    // before the flag pass.
    codes.SetType(top.GetBandType());
    codes.SetFirstBand(top.GetFirstBand());
    codes.GetValues().SetSize(top.GetBandCount());
    for (std::int32_t i = 0; i < top.GetBandCount(); ++i)
        codes.GetValues()[i] = 0.0;
}

} // namespace

// Works out a surface's band codes afresh from the sums over its segments, for standards other
// than 3. The former codes are lost once the layout is reset: if no intensity can be summed they
// stay 0 and the result is false.
bool CSurface::ComputeBandFlags()
{
    CTopSurface* top = GetTopSurface();
    if (!top || !HasChildren() || !(MeasuredArea() > 0.0))
        return false;
    ResetBandCodes(m_bandCodes, *top);
    const std::int32_t standard = top->m_nStandard, grade = top->m_nGrade;
    // Mode 1 flags each band that holds any unrepeatable part, mode 2 weighs that part against the
    // net intensity, and mode 0 leaves both checks out. totalsCheck adds the same weighing for the
    // total.
    int mode = 0;
    bool totalsCheck = false;
    if ((standard == 1 && grade == 0) || standard == 2) {
        mode = 2;
        totalsCheck = true;
    } else if (standard == 1) {
        totalsCheck = true;
    } else if (standard == 4) {
        mode = 1;
    } else if (standard >= 3 && standard <= 10) {
        // For these standards the codes just set to 0 are the result.
        return true;
    }
    const double k = top->GetKFactor();
    CIntensitySpectrum p, q, r, pp;
    // The net (p), the magnitudes (q), the unrepeatable part (r) and the pressure (pp) all use the
    // reference 1.0, so the area cancels out in the differences below.
    if (!SumToLevels(1, p, true, 1.0, 4))
        return false;
    const bool hasQ = SumToLevels(1, q, false, 1.0, 10);
    const bool hasR = SumToLevels(9, r, true, 1.0, 9);
    const bool hasPp = SumToLevels(2, pp, false, 1.0, 2);
    for (std::int32_t i = 0; i < top->GetBandCount(); ++i) {
        const double d = ValueAt(p, i);
        // Of the summed codes just the direction is kept; the other bits are decided anew for the
        // surface.
        std::uint32_t code = p.GetBandCodes(i) & kNegative;
        const bool rValue = hasR && HasSurfaceValue(ValueAt(r, i));
        const bool qValue = hasQ && HasSurfaceValue(ValueAt(q, i));
        if (HasSurfaceValue(d)) {
            if (mode == 1 && rValue)
                code |= kRepeatability;
            if (mode == 2 && hasQ && hasR) {
                // The unrepeatable part must lie at least 10.41 dB below the net. With a net of 80
                // dB, 70 is flagged (80 < 80.41) and 69 is not (80 > 79.41).
                if (rValue && d < ValueAt(r, i) + 10.41)
                    code |= kRepeatability;
                // Flagged when the net flows inwards or the magnitudes exceed it by over 3 dB: 80
                // dB of magnitudes against a net of 76 dB is flagged.
                if (!qValue || (code & kNegative) || ValueAt(q, i) - d > 3.0)
                    code |= kExtraneousNoise;
            }
        } else {
            // The net has no value, so no difference can be taken; the mere presence of the other
            // sum decides.
            if ((mode == 1 || mode == 2) && rValue)
                code |= kRepeatability;
            if (mode == 2 && hasQ && qValue)
                code |= kExtraneousNoise;
        }
        if (hasPp && HasSurfaceValue(ValueAt(pp, i))) {
            const double residual = top->GetResidual(i);
            // The factor k comes from the top surface here, where the check with convergence uses
            // a fixed 7.0.
            if (!HasSurfaceValue(d) || (HasSurfaceValue(residual) && ValueAt(pp, i) - d >= residual - k))
                code |= kDynamicCapability;
        }
        SetBandCode(i, code);
    }
    if (totalsCheck) {
        double t = kSurfaceNoValue;
        std::uint32_t codes = 0;
        // The codes this call gives are dropped; just the clean total t is wanted, to set against
        // the unrepeatable total v. With v = 60 and t = 70, 70.41 > 70 sets the code.
        // ComputeSpectrum later merges it with the other totals.
        EvaluateFieldIndicators(4, p, t, codes);
        const double v = hasR ? r.m_dTotalA : kSurfaceNoValue;
        if ((!HasSurfaceValue(t) && HasSurfaceValue(v)) ||
            (HasSurfaceValue(t) && HasSurfaceValue(v) && v + 10.41 > t))
            m_bandCodes.m_nTotalCodesA |= kRepeatability;
    }
    return true;
}

// The band codes of a surface under standard 3: the signed intensity is compared with the mean of
// the two partial measurements (type 100). The differences go to convergence if it is given;
// GetBandIndicator passes null because it needs the codes alone.
bool CSurface::ComputeBandFlagsWithConvergence(CIntensitySpectrum* convergence)
{
    CTopSurface* top = GetTopSurface();
    if (!top || !HasChildren() || !(MeasuredArea() > 0.0))
        return false;
    ResetBandCodes(m_bandCodes, *top);
    if (convergence) {
        *convergence = CIntensitySpectrum();
        convergence->SetType(top->GetBandType());
        convergence->SetFirstBand(top->GetFirstBand());
    }
    // Without the signed intensity there is nothing to check; another sum that finds no usable
    // segment counts as no value in every band.
    CIntensitySpectrum p, q, p100, pp;
    if (!SumToLevels(1, p, true, 1.0, 1))
        return false;
    const bool hasQ = SumToLevels(1, q, false, 1.0, 10);
    const bool hasMean = SumToLevels(100, p100, true, 1.0, 100);
    const bool hasPp = SumToLevels(2, pp, false, 1.0, 2);
    for (std::int32_t i = 0; i < top->GetBandCount(); ++i) {
        const std::int32_t band = BandPlus(top->GetFirstBand(), i);
        const double limit = GetConvergenceLimit(top->GetBandType(), band);
        const bool hasLimit = HasSurfaceValue(limit);
        const double d = ValueAt(p, i);
        const double f = hasMean ? ValueAt(p100, i) : kSurfaceNoValue;
        std::uint32_t code = p.GetBandCodes(i) & kNegative;
        double value = kSurfaceNoValue;
        // A difference makes sense just when both levels exist and point the same way. Otherwise
        // the band is flagged if it has a limit, and its convergence stays without a value.
        if (HasSurfaceValue(d) && HasSurfaceValue(f) &&
            (p.GetBandCodes(i) & kNegative) == (p100.GetBandCodes(i) & kNegative)) {
            value = std::fabs(f - d);
            if (hasLimit && !(limit > value))
                code |= kRepeatability;
        } else if ((HasSurfaceValue(d) || HasSurfaceValue(f)) && hasLimit) {
            code |= kRepeatability;
        }
        if (convergence)
            convergence->SetAt(i, value);
        const double qValue = hasQ ? ValueAt(q, i) : kSurfaceNoValue;
        const double ppValue = hasPp ? ValueAt(pp, i) : kSurfaceNoValue;
        if (HasSurfaceValue(d)) {
            // The comparison for exact equality is meant: both sums come from the same rows in the
            // same order, so they differ when a negative segment took part.
            if (d != qValue || (code & kNegative))
                code |= kExtraneousNoise;
            const double residual = top->GetResidual(i);
            if (HasSurfaceValue(ppValue) && HasSurfaceValue(residual) && ppValue - d >= residual - 7.0)
                code |= kDynamicCapability;
        } else {
            // Magnitudes without a net mean that the segments cancelled each other out in this
            // band.
            if (HasSurfaceValue(qValue))
                code |= kExtraneousNoise;
            if (HasSurfaceValue(ppValue))
                code |= kDynamicCapability;
        }
        SetBandCode(i, code);
    }
    return true;
}

// Replaces the intensity by the pressure level minus the intensity level: 75 and 70 dB give 5.
// Spectra still on the linear scale are first turned into levels over the measured area. The
// labels must be 1 and 2, which guards against swapped arguments.
bool CSurface::PressureIntensityIndex(CIntensitySpectrum& intensity, CIntensitySpectrum& pressure)
{
    if (intensity.m_nSpectrumType != 1 || pressure.m_nSpectrumType != 2)
        return false;
    const double area = MeasuredArea();
    for (CIntensitySpectrum* operand : {&intensity, &pressure})
        if (operand->m_nScale == CIntensitySpectrum::kLinearScale &&
            !operand->SetScale(CIntensitySpectrum::kLevels, area))
            return false;
    for (std::int32_t i = 0; i < intensity.GetSize(); ++i) {
        // Looked up by absolute band, so the two spectra may start at different bands.
        const double p = ValueAtBand(pressure, BandPlus(intensity.GetFirstBand(), i));
        const double li = intensity.GetAt(i);
        // A missing pressure removes the band's value; a missing intensity is left as it is,
        // already without a value.
        if (!HasSurfaceValue(p))
            intensity.GetValues()[i] = kSurfaceNoValue;
        else if (HasSurfaceValue(li))
            intensity.GetValues()[i] = p - li;
    }
    intensity.m_nSpectrumType = 5;
    return true;
}

// Makes the raw spectrum of each type for ComputeSpectrum, which adds totals and codes afterwards.
// h is the node's intensity, or null if there is none. The top surface is used unchecked, so the
// caller must have made sure of it. False means that the type does not exist for this node.
bool CSurface::CombineSpectrum(std::int32_t type, CIntensitySpectrum& out, bool isSigned, double kFactor,
                               const CIntensitySpectrum* h, CIntensitySpectrum& convergence)
{
    CTopSurface* top = GetTopSurface();
    const bool segment = !HasChildren();
    const double area = MeasuredArea();
    switch (type) {
    case 1: case 19: case 26: case 30: case 2: case 22: case 29:
        // Over a surface the sum is referred to the measured area; a segment simply gives its own
        // levels.
        return segment ? GetSegmentSpectrum(type, out) : SumToLevels(type, out, isSigned, area, type);
    case 4:
        return segment ? GetSegmentSpectrum(type, out) : SumToLevels(1, out, isSigned, 1.0, 4);
    case 5: {
        if (!h)
            return false;
        CIntensitySpectrum pressure;
        pressure.m_bandCodes.clear();
        // This sum goes through the plain recursive walk. It stays on the linear scale, and
        // PressureIntensityIndex turns it into levels.
        if (!SumSpectrumOverSegments(2, pressure, false))
            return false;
        pressure.m_nSpectrumType = 2;
        out = *h;
        out.m_nSpectrumType = 1;
        if (!PressureIntensityIndex(out, pressure))
            return false;
        // A total of differences between levels would mean nothing.
        out.m_dTotalA = out.m_dTotalLinear = kSurfaceNoValue;
        return true;
    }
    case 6: {
        out = CIntensitySpectrum(top->m_residualIndex);
        // The residual index lowered by the factor: 18 with a factor of 7 gives 11, the largest
        // difference still acceptable in the band.
        for (std::int32_t i = 0; i < out.GetSize(); ++i)
            if (HasSurfaceValue(out.GetAt(i)))
                out.GetValues()[i] = out.GetAt(i) - kFactor;
        out.SetFlagsFromValues(top->m_bandStatus, true);
        return true;
    }
    case 7:
        return segment && GetSegmentSpectrum(type, out);
    case 8: {
        if (segment)
            return false;
        CIntensitySpectrum net, magnitude;
        net.m_bandCodes.clear();
        magnitude.m_bandCodes.clear();
        if (!SumSpectrumOverSegments(1, net, true) || !SumSpectrumOverSegments(1, magnitude, false))
            return false;
        out = magnitude;
        for (std::int32_t i = 0; i < out.GetSize(); ++i) {
            const double m = magnitude.GetAt(i), n = ValueAt(net, i);
            // The ratio of summed magnitudes to the net, on the linear scale: 10 against 5 gives
            // 2, which becomes 3.01 dB below. Zero and missing values are kept out of the
            // division.
            out.GetValues()[i] = HasSurfaceValue(m) && HasSurfaceValue(n) && m != 0.0 && n != 0.0
                                     ? m / n
                                     : kSurfaceNoValue;
        }
        out.m_dTotalA = out.m_dTotalLinear = kSurfaceNoValue;
        return out.SetScale(CIntensitySpectrum::kLevels, 1.0);
    }
    case 9:
        return SumToLevels(9, out, isSigned, area, 9);
    case 12: {
        const std::int32_t standard = top->m_nStandard;
        // The limit curve for standards 1 and 4 applies to single segments; standard 3 has one for
        // surfaces too.
        if (!segment && standard != 3)
            return false;
        if (standard != 1 && standard != 3 && standard != 4)
            return false;
        out = CIntensitySpectrum();
        out.SetType(top->GetBandType());
        out.SetFirstBand(top->GetFirstBand());
        for (std::int32_t i = 0; i < top->GetBandCount(); ++i) {
            const std::int32_t band = BandPlus(top->GetFirstBand(), i);
            out.SetAt(i, standard == 1   ? GetIso9614Limit(top->GetBandType(), band, 1)
                         : standard == 4 ? GetIso140Limit(top->GetBandType(), band)
                                         : GetConvergenceLimit(top->GetBandType(), band));
        }
        if (standard == 1)
            out.m_dTotalA = top->m_nGrade == 1 ? 4.0 : 1.5;
        return true;
    }
    case 13:
        if (segment || !h)
            return false;
        // Copying the intensity first gives the constant curve the same band layout.
        out = *h;
        out.Fill(3.0, 0);
        out.m_dTotalA = out.m_dTotalLinear = kSurfaceNoValue;
        return true;
    case 15:
        if (segment)
            return GetSegmentSpectrum(type, out);
        out = convergence;
        return true;
    case 17: case 18: case 103: case 104:
        if (segment)
            return GetSegmentSpectrum(type, out);
        if (!h)
            return false;
        // The outcome is not tested: without the room data out stays as it was handed in, and the
        // spectrum is still reported as present.
        ComputeReductionIndex(type, *h, out);
        return true;
    case 105: {
        if (!top->m_pSourceRoomPressure)
            return false;
        out = CIntensitySpectrum(*top->m_pSourceRoomPressure);
        out.SetFlagsFromValues(top->m_bandMask, true);
        ComputeTotals(out, out.m_dTotalA, out.m_dTotalLinear, out.m_nTotalCodesA, out.m_nTotalCodesLinear);
        return true;
    }
    default:
        return false;
    }
}

// Computes one spectrum of this node with totals and codes. The order matters: the band codes come
// first, since the intensity carries them and the reduction index reads them; then the intensity;
// then the type asked for. Besides filling out it leaves the node's own band and total codes up to
// date. On false, out is untouched.
bool CSurface::ComputeSpectrum(std::int32_t type, CIntensitySpectrum& out, bool isSigned)
{
    // Taken before the first call of MeasuredArea, so that the area and all sums below share one
    // check of the segments.
    const SumsPin pin(*this);
    CTopSurface* top = GetTopSurface();
    if (!top)
        return false;
    const bool segment = !HasChildren();
    const double area = MeasuredArea();
    if (!segment && !(area > 0.0))
        return false;
    double k = top->GetKFactor();
    // Cleared before the flag pass, because from here on total codes are just added with |=.
    m_bandCodes.m_nTotalCodesA = m_bandCodes.m_nTotalCodesLinear = 0;

    CIntensitySpectrum convergence;
    CIntensitySpectrum h;
    bool hasH = false;
    if (!segment) {
        if (top->m_nStandard == 3) {
            ComputeBandFlagsWithConvergence(&convergence);
            // The same 7 dB that the flag pass for this standard uses, so that the curve of type 6
            // agrees with the flags.
            k = 7.0;
        } else {
            ComputeBandFlags();
        }
        hasH = SumToLevels(1, h, true, area, 1);
        if (hasH) {
            // The codes summed from the segments give way to those the flag pass decided for the
            // surface.
            h.m_bandCodes.clear();
            h.SetFlagsFromValues(m_bandCodes, true);
        }
    } else {
        hasH = GetSegmentSpectrum(1, h);
    }
    std::uint32_t hCodesA = 0, hCodesLinear = 0;
    if (hasH) {
        double a = 0, l = 0;
        ComputeTotals(h, a, l, hCodesA, hCodesLinear);
        // For these standards the codes of ComputeTotals, a plain gathering of all bands' bits,
        // are replaced by the weighed ones.
        if (IsStandardIsoOrEcma(top->m_nStandard)) {
            double total = kSurfaceNoValue;
            EvaluateFieldIndicators(1, h, total, hCodesA);
        }
    }
    // The band-flag pass may have set total codes of its own; the node's codes gather both.
    m_bandCodes.m_nTotalCodesA |= hCodesA;
    m_bandCodes.m_nTotalCodesLinear |= hCodesLinear;

    CIntensitySpectrum result;
    if (!CombineSpectrum(type, result, isSigned, k, hasH ? &h : nullptr, convergence))
        return false;

    switch (type) {
    case 1: case 19: case 26: case 30: case 4: {
        double a = 0;
        ComputeTotals(result, a, result.m_dTotalLinear, result.m_nTotalCodesA, result.m_nTotalCodesLinear);
        result.m_dTotalA = a;
        if (IsStandardIsoOrEcma(top->m_nStandard)) {
            // Filled in beforehand because EvaluateFieldIndicators leaves the total alone when the
            // sum is 0.
            double total = result.m_dTotalA;
            EvaluateFieldIndicators(type, result, total, result.m_nTotalCodesA);
            result.m_dTotalA = total;
        }
        break;
    }
    case 2: case 22: case 29: case 105: {
        // Direction and flags belong to the intensity, so these types take over the totals but not
        // the codes found with them.
        std::uint32_t ignoredA = 0, ignoredLinear = 0;
        ComputeTotals(result, result.m_dTotalA, result.m_dTotalLinear, ignoredA, ignoredLinear);
        result.m_nTotalCodesA = result.m_nTotalCodesLinear = 0;
        break;
    }
    default:
        break;
    }

    result.m_nSpectrumType = type;
    if (!segment) {
        result.m_bandCodes.clear();
        result.SetFlagsFromValues(m_bandCodes, true);
    }
    // Must come before the loop, which writes into the codes by position.
    result.SizeBandCodes(top->GetBandCount());
    for (std::int32_t i = 0; i < top->GetBandCount(); ++i)
        if (MaskExcludes(*top, BandPlus(top->GetFirstBand(), i)))
            result.m_bandCodes[static_cast<std::size_t>(i)] |= kExcludedBand;
    // Gathered both ways, so that the node and the result end with the same total codes;
    // GetSpectrumFlags reads them from the node.
    m_bandCodes.m_nTotalCodesA |= result.m_nTotalCodesA;
    m_bandCodes.m_nTotalCodesLinear |= result.m_nTotalCodesLinear;
    result.m_nTotalCodesA = m_bandCodes.m_nTotalCodesA;
    result.m_nTotalCodesLinear = m_bandCodes.m_nTotalCodesLinear;
    out = result;
    out.m_bandCodes = result.m_bandCodes;
    return true;
}

// The code of one band given by its absolute index. For a surface the codes are worked out again
// on each call; for a segment the stored ones are read.
std::uint32_t CSurface::GetBandIndicator(std::int32_t band)
{
    const SumsPin pin(*this);
    CTopSurface* top = GetTopSurface();
    if (!top)
        return 0;
    if (HasChildren()) {
        if (top->m_nStandard == 3)
            ComputeBandFlagsWithConvergence(nullptr);
        else
            ComputeBandFlags();
    }
    if (m_bandCodes.GetSize() == 0)
        return 0;
    std::uint32_t code = BandCode(BandMinus(band, m_bandCodes.GetFirstBand()));
    // The mask is added to the answer alone and is not stored in the node's codes.
    if (MaskExcludes(*top, band))
        code |= kExcludedBand;
    return code;
}

std::uint32_t CSurface::GetSpectrumFlags(std::int32_t weighting)
{
    // The spectrum itself is dropped; the computation is run for the total codes it leaves in the
    // node.
    CIntensitySpectrum spectrum;
    ComputeSpectrum(1, spectrum, true);
    if (weighting == CIntensitySpectrum::kAWeighted)
        return m_bandCodes.m_nTotalCodesA;
    if (weighting == CIntensitySpectrum::kLinear)
        return m_bandCodes.m_nTotalCodesLinear;
    return 0;
}

// Works out the sound reduction index band by band from the source room's pressure and the
// measured intensity, with the weighted rating as its total. It is false, with out untouched, when
// the area, the room data or the source pressure is missing.
bool CSurface::ComputeReductionIndex(std::int32_t type, const CIntensitySpectrum& intensity, CIntensitySpectrum& out)
{
    CTopSurface* top = GetTopSurface();
    const double area = MeasuredArea();
    if (!top || !(area > 0.0) || !(top->m_dRoomArea > 0.0) || !(top->m_dRoomSurface > 0.0) ||
        !(top->m_dRoomVolume > 0.0) || !top->m_pSourceRoomPressure)
        return false;
    // Corrects for a measured area that differs from the room's: 20 against 10 gives 3.01 dB.
    const double d = 10.0 * std::log10(area / top->m_dRoomArea);
    const double e = (type == 18 || type == 104) ? 7.5 : 6.0;
    CIntensitySpectrum result;
    result.SetType(intensity.GetType());
    result.SetFirstBand(intensity.GetFirstBand());
    result.m_bandCodes.clear();
    for (std::int32_t i = 0; i < intensity.GetSize(); ++i) {
        const std::int32_t band = BandPlus(intensity.GetFirstBand(), i);
        const double f = GetBandFrequency(band, intensity.GetType());
        const double lp1 = ValueAtBand(*top->m_pSourceRoomPressure, band);
        const double li = intensity.GetAt(i);
        double value = kSurfaceNoValue;
        // A band with negative intensity gets no index. With 90 dB in the source room, 40 dB of
        // intensity, d = 0 and e = 6 the plain part is 44. The room term for a surface of 100, a
        // volume of 50 and 100 Hz is 10 * log10(1.858) = 2.69, which gives 46.69.
        if (!(BandCode(BandMinus(band, m_bandCodes.GetFirstBand())) & kNegative) && HasSurfaceValue(lp1) &&
            HasSurfaceValue(li) && f > 0.0)
            value = lp1 - e - (li + d) +
                    10.0 * std::log10(1.0 + top->m_dRoomSurface * 343.37 / (8.0 * top->m_dRoomVolume * f));
        result.SetAt(i, value);
    }
    // Must be done while the result still holds the index itself; the curve types below overwrite
    // it.
    result.m_dTotalA = ComputeWeightedIndex(result);
    if (type == 103 || type == 104) {
        const double rating = result.m_dTotalA;
        for (std::int32_t i = 0; i < result.GetSize(); ++i) {
            // Types 103 and 104 give the reference curve shifted to the rating: a reference value
            // of 52 comes out as the rating, and with a rating of 45 the curve moves down by 7.
            const double reference = GetReferenceCurveValue(result.GetType(), BandPlus(result.GetFirstBand(), i));
            result.GetValues()[i] = HasSurfaceValue(rating) && HasSurfaceValue(reference)
                                        ? reference + rating - 52.0
                                        : kSurfaceNoValue;
        }
        result.m_dTotalA = kSurfaceNoValue;
    }
    out = result;
    return true;
}

// Finds the rating by shifting the reference curve up in whole steps as long as the bands lying
// below it add up to no more than the limit. Negative, masked and missing bands, and those without
// a reference value, take no part.
double CSurface::ComputeWeightedIndex(const CIntensitySpectrum& spectrum)
{
    CTopSurface* top = GetTopSurface();
    struct Band {
        double value;
        double reference;
    };
    std::vector<Band> bands;
    for (std::int32_t i = 0; i < spectrum.GetSize(); ++i) {
        const std::int32_t band = BandPlus(spectrum.GetFirstBand(), i);
        const double value = spectrum.GetAt(i);
        const double reference = GetReferenceCurveValue(spectrum.GetType(), band);
        if ((BandCode(BandMinus(band, m_bandCodes.GetFirstBand())) & kNegative) || !HasSurfaceValue(value) ||
            (top && MaskExcludes(*top, band)) || !HasSurfaceValue(reference))
            continue;
        bands.push_back({value, reference});
    }
    if (bands.empty())
        return kSurfaceNoValue;
    // The smallest distance from the curve to a value. Up to this shift no band lies below the
    // curve, so the search can start just above it.
    double d = bands.front().value - bands.front().reference;
    for (const Band& band : bands)
        d = std::min(d, band.value - band.reference);
    if (std::floor(d) + 1.0 > 300.0)
        return kSurfaceNoValue;
    // The allowed sum of deviations: 10 for octave bands, 32 for other band types.
    const double limit = spectrum.GetType() == BAND_TYPE_OCTAVE ? 10.0 : 32.0;
    // The sum of the amounts by which values fall short of the curve shifted by g; values above it
    // do not make up for those below.
    auto deviations = [&](double g) {
        double sum = 0.0;
        for (const Band& band : bands)
            if (g + band.reference - band.value > 0.0)
                sum += g + band.reference - band.value;
        return sum;
    };
    // The shift walks up from floor(d) + 2 in steps of 1 to the first g whose positive deviations
    // exceed the limit. The sum never falls as g grows, so a search by halving finds that same g
    // without walking one step at a time from a level far below.
    double low = std::floor(d) + 2.0;
    double high = 300.0;
    // If even a shift of 300 stays within the limit there is no shift to find, so no rating.
    if (low > high || !(deviations(high) > limit))
        return kSurfaceNoValue;
    // The first shift tried is already too much. The rating is 52 plus the shift before it, hence
    // 51 here and at the end.
    if (deviations(low) > limit)
        return low + 51.0;
    // Invariant: deviations(low) <= limit < deviations(high).
    for (int step = 0; step < 2200 && high - low > 1.0; ++step) {
        // Rounding down keeps the tried shifts whole, as in a walk by steps of 1.
        const double middle = std::floor(low + (high - low) / 2.0);
        // For numbers of very large magnitude the rounded middle can fall on an end of the range;
        // the search stops there since it could not get further.
        if (middle <= low || middle >= high)
            break;
        (deviations(middle) > limit ? high : low) = middle;
    }
    // high is now the first shift over the limit. One band with reference 52 and value 50 in third
    // octaves has the sum g + 2, first above 32 at g = 31, so the rating is 82.
    return high + 51.0;
}
