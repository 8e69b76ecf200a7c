// The grid's data model at work: composing the styles of a 40 x 20 page from cell, row, column,
// table, base and standard styles beside the same composition over plain structs (a mask of the
// attributes set, each layer filling the attributes still unset, strings copied); inserting a
// million rows into a store of 10,000 stored rows beside inserting a million nulls into a vector;
// renumbering a 10,000-entry size map beside renumbering a standard hash map of the same entries.
// Each pair alternates in the same iterations (bench/side_by_side.h); the composed cells must be the
// same on both sides, the store must hold its rows where the insertion puts them, and both size maps
// every row under its new key with its own size.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/side_by_side.h"
#include "bench/touched_heap.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "grid/engine/gx_collections.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"

namespace {

// The heap keeps what it frees (bench/touched_heap.h; nothing touched beforehand, so that a first insert
// of a million rows still takes fresh pages): each renumbering of the size map frees a table of about
// 250 KB, which the heap gave back to the system at its top, and the next one took it back a page at a
// time (a sixth of our side's time, none of the baseline's, which reuses its nodes).
[[maybe_unused]] const std::size_t kHeapKept = benchside::TouchHeap(0);

constexpr ROWCOL kRows = 40, kCols = 20;

struct Page {
    CGXStylesMap map;
    CGXData data;
    CGXStyle table;
    Page()
    {
        map.CreateStandardStyles();
        CGXStyle base;
        base.SetTextColor(0x0000FF).SetBaseStyle(map.m_wStyleStandard);
        const unsigned baseId = map.RegisterStyle("Level", base);
        table.SetHorizontalAlignment(2).SetBaseStyle(baseId);
        for (ROWCOL r = 1; r <= kRows; ++r) {
            CGXStyle row;
            row.SetInterior(CGXBrush().SetColor(r % 2 ? 0xFFFFFF : 0xEEEEEE));
            data.StoreStyleRowCol(r, 0, &row, gxOverride, -1);
            for (ROWCOL c = 1; c <= kCols; ++c)
                data.StoreValueRowCol(r, c, std::to_string(r * 0.1 + c), gxOverride, 0);
        }
        for (ROWCOL c = 1; c <= kCols; ++c) {
            CGXStyle col;
            col.SetFont(CGXFont().SetSize(8 + c % 3));
            data.StoreStyleRowCol(0, c, &col, gxOverride, -1);
        }
    }
};

constexpr int kPages = 100;

// The page composed kPages times; the digest of the last page's composed cells (value, text colour,
// font size, alignment).
benchside::Digest ComposePage(benchside::Run& r, Page& page)
{
    CGXStyle composed;
    benchside::Digest d;
    r.Start();
    for (int p = 0; p < kPages; ++p) {
        const bool last = p == kPages - 1;
        for (ROWCOL row = 1; row <= kRows; ++row) {
            for (ROWCOL c = 1; c <= kCols; ++c) {
                composed.Free();
                page.data.GetStyleRowCol(row, c, composed, gxCopy, 0);
                page.data.GetStyleRowCol(row, 0, composed, gxApplyNew, -1);
                page.data.GetStyleRowCol(0, c, composed, gxApplyNew, -1);
                composed.ChangeStyle(page.table, gxApplyNew);
                composed.LoadBaseStyle(page.map);
                benchmark::DoNotOptimize(composed.GetValue().data());
                if (last) {
                    r.Stop();
                    d.Add(composed.GetValue())
                        .Number(composed.GetTextColor())
                        .Rounded(composed.GetFont().GetSize(), 2)
                        .Number(composed.GetHorizontalAlignment());
                    r.Start();
                }
            }
        }
    }
    r.Stop();
    return d;
}

// The same composition over plain structs: each style a mask of the attributes it sets and their
// values, the font a nested one; a cell takes its own style, then each layer fills the attributes
// still unset (row, column, table, the base style, the standard style).
struct PlainFont {
    enum : std::uint32_t { kFace = 1, kSize = 2, kWeight = 4, kItalic = 8, kUnderline = 16, kStrikeOut = 32 };
    std::uint32_t set = 0;
    std::string face;
    double size = 0;
    int weight = 0;
    bool italic = false, underline = false, strikeOut = false;
    void ApplyNew(const PlainFont& f)
    {
        const std::uint32_t take = f.set & ~set;
        if (take & kFace)
            face = f.face;
        if (take & kSize)
            size = f.size;
        if (take & kWeight)
            weight = f.weight;
        if (take & kItalic)
            italic = f.italic;
        if (take & kUnderline)
            underline = f.underline;
        if (take & kStrikeOut)
            strikeOut = f.strikeOut;
        set |= take;
    }
};

struct PlainStyle {
    enum : std::uint32_t {
        kValue = 1u << 0,
        kChoices = 1u << 1,
        kHAlign = 1u << 2,
        kVAlign = 1u << 3,
        kControl = 1u << 4,
        kMaxLength = 1u << 5,
        kDraw3d = 1u << 6,
        kMerge = 1u << 7,
        kFormat = 1u << 8,
        kPlaces = 1u << 9,
        kReadOnly = 1u << 10,
        kWrap = 1u << 11,
        kEnter = 1u << 12,
        kVScroll = 1u << 13,
        kEnabled = 1u << 14,
        kTriState = 1u << 15,
        kAutoSize = 1u << 16,
        kFloatCell = 1u << 17,
        kFlood = 1u << 18,
        kInterior = 1u << 19,
        kTextColor = 1u << 20,
        kBorders = 1u << 21,
        kFont = 1u << 22
    };
    std::uint32_t set = 0;
    std::string value, choices;
    unsigned hAlign = 0, vAlign = 0, control = 0, maxLength = 0, draw3d = 0, merge = 0, format = 0,
             places = 0;
    bool readOnly = false, wrap = false, enter = false, vscroll = false, enabled = false, tristate = false,
         autosize = false, floatCell = false, flood = false;
    std::uint32_t interior[2] = {}, textColor = 0, borders[4] = {};
    PlainFont font;

    void ApplyNew(const PlainStyle& s)
    {
        const std::uint32_t take = s.set & ~set;
        if (take & kValue)
            value = s.value;
        if (take & kChoices)
            choices = s.choices;
        if (take & kHAlign)
            hAlign = s.hAlign;
        if (take & kVAlign)
            vAlign = s.vAlign;
        if (take & kControl)
            control = s.control;
        if (take & kMaxLength)
            maxLength = s.maxLength;
        if (take & kDraw3d)
            draw3d = s.draw3d;
        if (take & kMerge)
            merge = s.merge;
        if (take & kFormat)
            format = s.format;
        if (take & kPlaces)
            places = s.places;
        if (take & kReadOnly)
            readOnly = s.readOnly;
        if (take & kWrap)
            wrap = s.wrap;
        if (take & kEnter)
            enter = s.enter;
        if (take & kVScroll)
            vscroll = s.vscroll;
        if (take & kEnabled)
            enabled = s.enabled;
        if (take & kTriState)
            tristate = s.tristate;
        if (take & kAutoSize)
            autosize = s.autosize;
        if (take & kFloatCell)
            floatCell = s.floatCell;
        if (take & kFlood)
            flood = s.flood;
        if (take & kInterior) {
            interior[0] = s.interior[0];
            interior[1] = s.interior[1];
        }
        if (take & kTextColor)
            textColor = s.textColor;
        if (take & kBorders)
            std::copy(std::begin(s.borders), std::end(s.borders), std::begin(borders));
        set |= take;
        if (s.set & kFont) {
            font.ApplyNew(s.font);
            set |= kFont;
        }
    }
};

// Our composition beside the plain one, alternating in the same iterations; both must give every
// cell the same value, text colour, font size and alignment.
void BM_ComposePageAgainstPlainStructs(benchmark::State& state)
{
    Page page;
    // The layers of the page above: every cell a value, rows a shade, columns a font size, the table an
    // alignment, the base style a text colour, the standard style every attribute.
    std::vector<PlainStyle> cells, rows(kRows + 1), cols(kCols + 1);
    for (ROWCOL r = 1; r <= kRows; ++r) {
        rows[r].set = PlainStyle::kInterior;
        rows[r].interior[0] = r % 2 ? 0xFFFFFF00 : 0xEEEEEE00;
        rows[r].interior[1] = 0x3FFFFFFF;
        for (ROWCOL c = 1; c <= kCols; ++c) {
            PlainStyle cell;
            cell.set = PlainStyle::kValue;
            cell.value = std::to_string(r * 0.1 + c);
            cells.push_back(cell);
        }
    }
    for (ROWCOL c = 1; c <= kCols; ++c) {
        cols[c].set = PlainStyle::kFont;
        cols[c].font.set = PlainFont::kSize;
        cols[c].font.size = 8 + c % 3;
    }
    PlainStyle table, base, standard;
    table.set = PlainStyle::kHAlign;
    table.hAlign = 2;
    base.set = PlainStyle::kTextColor;
    base.textColor = 0x0000FF;
    standard.set = ~0u;
    standard.value = "";
    standard.choices = "";
    standard.control = 52512;
    standard.places = 13;
    standard.wrap = standard.enabled = standard.floatCell = standard.flood = true;
    standard.interior[0] = 0xFFFFFF00;
    standard.interior[1] = 0x3FFFFFFF;
    standard.font.set = ~0u;
    standard.font.face = "Arial";
    standard.font.size = 8;
    standard.font.weight = 400;
    benchside::Digest ours, plain;
    auto composePlain = [&](benchside::Run& r) {
        PlainStyle composed;
        benchside::Digest d;
        r.Start();
        for (int p = 0; p < kPages; ++p) {
            const bool last = p == kPages - 1;
            std::size_t i = 0;
            for (ROWCOL row = 1; row <= kRows; ++row) {
                for (ROWCOL c = 1; c <= kCols; ++c) {
                    composed = cells[i++];
                    composed.ApplyNew(rows[row]);
                    composed.ApplyNew(cols[c]);
                    composed.ApplyNew(table);
                    composed.ApplyNew(base);
                    composed.ApplyNew(standard);
                    benchmark::DoNotOptimize(composed.value.data());
                    if (last) {
                        r.Stop();
                        d.Add(composed.value)
                            .Number(composed.textColor)
                            .Rounded(composed.font.size, 2)
                            .Number(composed.hAlign);
                        r.Start();
                    }
                }
            }
        }
        r.Stop();
        plain = d;
    };
    // 100 pages of 800 plain compositions, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 100 * 800.0));
    benchside::Compare(
        state, times, [&](benchside::Run& r) { ours = ComposePage(r, page); }, composePlain,
        [&] {
            return ours == plain ? std::string() : std::string("the composed page is not the plain one's");
        });
    times.Report(state);
    state.SetItemsProcessed(state.iterations() * kPages * kRows * kCols);
}
BENCHMARK(BM_ComposePageAgainstPlainStructs)->Unit(benchmark::kMillisecond)->Iterations(15);

// The baseline: a million nulls inserted into a vector of 10,000 pointers.
void VectorInsertNulls(benchside::Run& r)
{
    std::vector<void*> v(10000, &r);
    r.Start();
    v.insert(v.begin() + 1, 1000000, nullptr);
    benchmark::DoNotOptimize(v.data());
    r.Stop();
    if (v.size() != 1010000 || v[1] != nullptr || v[1000001] != &r)
        r.Fail("the vector did not take the nulls");
}

void BM_StoreInsertRowsAgainstVector(benchmark::State& state)
{
    // The baseline writes 8 MB of nulls (a million pointers) and moves 80 KB.
    benchside::SideBySide times(benchside::FloorMs(8.08e6));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            auto data = std::make_unique<CGXData>();
            CGXStyle s;
            s.SetValue("x");
            for (ROWCOL row = 1; row <= 10000; ++row)
                data->StoreStyleRowCol(row, 0, &s, gxOverride, -1);
            r.Start();
            data->StoreInsertRows(1, 1000000);
            benchmark::DoNotOptimize(data->GetRowCount());
            r.Stop();
            // The stored rows moved down by a million, the inserted ones empty.
            CGXStyle moved, inserted;
            if (data->GetRowCount() != 1010000 || !data->GetStyleRowCol(1000001, 0, moved, gxCopy, -1) ||
                moved.GetValue() != "x" || data->GetStyleRowCol(1000000, 0, inserted, gxCopy, -1))
                r.Fail("the store did not insert the rows");
        },
        VectorInsertNulls);
    times.Report(state);
}
BENCHMARK(BM_StoreInsertRowsAgainstVector)->Unit(benchmark::kMillisecond)->Iterations(9);

// The keys and sizes of a size map, in key order.
template <class Map> std::vector<std::pair<std::uint32_t, std::int32_t>> SortedEntries(const Map& map)
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> entries(map.begin(), map.end());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::pair<std::uint32_t, std::int32_t>> SortedEntries(const CGXMapDWordToLong& map)
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> entries;
    std::uint32_t key = 0;
    std::int32_t size = 0;
    for (GXPOSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, key, size);
        entries.emplace_back(key, size);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The size of row K in the map before any insertion (each row its own, so that a size must move with
// its key).
std::int32_t SizeOf(std::uint32_t k)
{
    return static_cast<std::int32_t>(1000 + k % 499);
}

// What is wrong with a size map of rows 0..9999 after INSERTED insertions of one key at 1 (empty when
// nothing is): every entry is checked.
std::string WrongRenumbering(const std::vector<std::pair<std::uint32_t, std::int32_t>>& entries,
                             std::uint32_t inserted)
{
    if (entries.size() != 10000)
        return "it holds " + std::to_string(entries.size()) + " sizes, not 10000";
    for (std::uint32_t k = 0; k < 10000; ++k) {
        const std::uint32_t key = k == 0 ? 0 : k + inserted;
        if (entries[k].first != key || entries[k].second != SizeOf(k))
            return "row " + std::to_string(k) + " is not at " + std::to_string(key) + " with its size";
    }
    return {};
}

// A row inserted at 1, 100 times, into a size map of 10,000 rows (the grid's map renumbering its keys),
// beside the same renumbering of a standard hash map, alternating in the same iterations: each moves
// every entry under its new key into a rebuilt table (ours rebuilds its table and refills its own; the
// baseline moves the nodes themselves, allocating nothing but the buckets). Both are processor-bound
// work on the same entries, so the ratio does not follow the processor's speed against the memory's.
// Both maps must hold every row under its new key with its own size.
void BM_InsertKeysAgainstStandardMap(benchmark::State& state)
{
    constexpr int kRepeats = 100;
    CGXMapDWordToLong sizes;
    sizes.InitHashTable(1021);
    std::unordered_map<std::uint32_t, std::int32_t> plain(1021);
    for (std::uint32_t k = 0; k < 10000; ++k) {
        sizes[k] = SizeOf(k);
        plain[k] = SizeOf(k);
    }
    auto renumberPlain = [&](benchside::Run& r) {
        r.Start();
        for (int i = 0; i < kRepeats; ++i) {
            std::unordered_map<std::uint32_t, std::int32_t> rebuilt(plain.bucket_count());
            while (!plain.empty()) {
                auto node = plain.extract(plain.begin());
                if (node.key() >= 1)
                    node.key() += 1;
                rebuilt.insert(std::move(node));
            }
            plain.swap(rebuilt);
        }
        benchmark::DoNotOptimize(plain.size());
        r.Stop();
    };
    // 100 renumberings of 10,000 entries, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, kRepeats * 10000.0));
    std::uint32_t inserted = 0;
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            for (int i = 0; i < kRepeats; ++i)
                sizes.InsertKeys(1, 1);
            benchmark::DoNotOptimize(sizes.GetCount());
            r.Stop();
        },
        renumberPlain,
        [&] {
            inserted += kRepeats;
            if (const std::string wrong = WrongRenumbering(SortedEntries(sizes), inserted); !wrong.empty())
                return "our map: " + wrong;
            if (const std::string wrong = WrongRenumbering(SortedEntries(plain), inserted); !wrong.empty())
                return "the plain map: " + wrong;
            return std::string();
        });
    times.Report(state);
}
BENCHMARK(BM_InsertKeysAgainstStandardMap)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
