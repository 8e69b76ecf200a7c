// The grid's data model at work: composing the styles of a 40 x 20 page from cell, row, column,
// table, base and standard styles beside copying the same values into a plain struct; inserting a
// million rows into a store of 10,000 stored rows and renumbering a 10,000-entry size map beside
// inserting a million nulls into a vector.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "grid/engine/gx_collections.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"

namespace {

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

void BM_ComposePage(benchmark::State& state)
{
    Page page;
    CGXStyle composed;
    for (auto _ : state) {
        for (ROWCOL r = 1; r <= kRows; ++r) {
            for (ROWCOL c = 1; c <= kCols; ++c) {
                composed.Free();
                page.data.GetStyleRowCol(r, c, composed, gxCopy, 0);
                page.data.GetStyleRowCol(r, 0, composed, gxApplyNew, -1);
                page.data.GetStyleRowCol(0, c, composed, gxApplyNew, -1);
                composed.ChangeStyle(page.table, gxApplyNew);
                composed.LoadBaseStyle(page.map);
                benchmark::DoNotOptimize(composed.GetValue().data());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ComposePage)->Unit(benchmark::kMicrosecond);

// The same values, the attributes a composed cell ends with, copied field by field into a plain
// struct.
struct PlainCell {
    std::string value, choices;
    unsigned hAlign = 0, vAlign = 0, control = 0, base = 0, maxLength = 0, draw3d = 0, merge = 0, format = 0,
             places = 0;
    bool readOnly = false, wrap = false, enter = false, vscroll = false, enabled = false, tristate = false,
         autosize = false, floatCell = false, flood = false;
    std::uint32_t interior[2] = {}, text = 0, cellData = 0, font[2] = {};
};

void BM_CopyIntoStruct(benchmark::State& state)
{
    std::vector<std::string> values;
    for (ROWCOL r = 1; r <= kRows; ++r)
        for (ROWCOL c = 1; c <= kCols; ++c)
            values.push_back(std::to_string(r * 0.1 + c));
    const std::string empty;
    PlainCell cell;
    for (auto _ : state) {
        std::size_t i = 0;
        for (ROWCOL r = 1; r <= kRows; ++r) {
            for (ROWCOL c = 1; c <= kCols; ++c) {
                cell.value = values[i++];
                cell.choices = empty;
                cell.interior[0] = r % 2 ? 0xFFFFFF00 : 0xEEEEEE00;
                cell.interior[1] = 0x3FFFFFFF;
                cell.font[0] = 0x3FE00000u | ((8 + c % 3) << 10);
                cell.font[1] = 0;
                cell.hAlign = 2;
                cell.vAlign = 0;
                cell.text = 0x0000FF;
                cell.control = 52512;
                cell.base = 3;
                cell.maxLength = 0;
                cell.draw3d = 0;
                cell.merge = 0;
                cell.format = 0;
                cell.places = 13;
                cell.cellData = 0;
                cell.readOnly = false;
                cell.wrap = true;
                cell.enter = false;
                cell.vscroll = false;
                cell.enabled = true;
                cell.tristate = false;
                cell.autosize = false;
                cell.floatCell = true;
                cell.flood = true;
                benchmark::DoNotOptimize(&cell);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_CopyIntoStruct)->Unit(benchmark::kMicrosecond);

void BM_StoreInsertRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<CGXData>();
        CGXStyle s;
        s.SetValue("x");
        for (ROWCOL r = 1; r <= 10000; ++r)
            data->StoreStyleRowCol(r, 0, &s, gxOverride, -1);
        state.ResumeTiming();
        data->StoreInsertRows(1, 1000000);
        benchmark::DoNotOptimize(data->GetRowCount());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreInsertRows)->Unit(benchmark::kMillisecond);

void BM_InsertKeys(benchmark::State& state)
{
    CGXMapDWordToLong sizes;
    sizes.InitHashTable(1021);
    for (std::uint32_t k = 0; k < 10000; ++k)
        sizes[k] = 1200;
    for (auto _ : state) {
        sizes.InsertKeys(1, 1);
        benchmark::DoNotOptimize(sizes.GetCount());
    }
}
BENCHMARK(BM_InsertKeys)->Unit(benchmark::kMillisecond);

void BM_VectorInsertNulls(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<void*> v(10000, &state);
        state.ResumeTiming();
        v.insert(v.begin() + 1, 1000000, nullptr);
        benchmark::DoNotOptimize(v.data());
        state.PauseTiming();
        v = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VectorInsertNulls)->Unit(benchmark::kMillisecond);

} // namespace
