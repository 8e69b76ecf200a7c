// The segment map of a 150 x 150 surface with four quantities: building the map and writing the
// mapping worksheet, beside a plain loop that computes the same cell values and writes them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/tab_file.h"
#include "platform/exceptions.h"
#include "surface/surface.h"
#include "surface/surface_map.h"

namespace {

std::unique_ptr<CTopSurface> MakeSurface(CSurface*& wall)
{
    auto top = std::make_unique<CTopSurface>();
    top->m_bandMask = CSpectrum(4, 20);
    top->m_bandMask.Fill(0.0, 18);
    top->m_residualIndex = CSpectrum(4, 20);
    top->m_residualIndex.Fill(-326.0, 18);
    top->m_bandStatus = CSpectrum(4, 20);
    top->m_bandStatus.Fill(0.0, 18);
    wall = new CSurface(0, 0, "Wall");
    top->AddChild(wall);
    for (int row = 0; row < 150; ++row)
        for (int column = 0; column < 150; ++column) {
            auto* s = new CSurface(row, column, "s");
            s->SetSegmentArea(0.04);
            wall->AddChild(s);
            s->m_bandCodes = CSpectrum(4, 20);
            s->m_bandCodes.Fill((row + column) % 7 == 0 ? 0x1000 : 0.0, 18);
            for (std::int32_t type : {1, 2, 19, 22}) {
                CSpectrum spectrum(4, 20);
                spectrum.Fill(50.0 + (row * 150 + column) % 23 + type * 0.1, 18);
                s->SetSpectrum(type, spectrum);
            }
        }
    top->SetCurrentSurface(wall);
    return top;
}

std::string TempFile()
{
    return (std::filesystem::temp_directory_path() / ("surface_map_bench_" + std::to_string(::getpid()) + ".txt"))
        .string();
}

void BM_BuildMapAndExport(benchmark::State& state)
{
    CSurface* wall = nullptr;
    auto top = MakeSurface(wall);
    const std::string file = TempFile();
    for (auto _ : state) {
        top->SetCurrentSurface(wall);
        CSurfaceMap map;
        map.m_pTop = top.get();
        map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -1);
        map.BuildMap();
        CTabFile tab;
        platform::FileException error(platform::FileException::none);
        tab.Open(file, error);
        map.ExportForMapping(tab);
        tab.Close();
        benchmark::DoNotOptimize(map.m_cells.data());
    }
    std::filesystem::remove(file);
}

// The same values in a plain loop: each segment's four A-weighted totals, its status text and the
// mapping worksheet's rows.
void BM_PlainLoop(benchmark::State& state)
{
    CSurface* wall = nullptr;
    auto top = MakeSurface(wall);
    const std::string file = TempFile();
    const std::int32_t ids[4] = {47, 48, 63, 64};
    for (auto _ : state) {
        struct Row {
            std::int32_t row, column;
            double value[4];
            std::string status;
        };
        std::vector<Row> rows;
        rows.reserve(22500);
        for (CSurface* s = wall->GetFirstChild(); s; s = s->GetNextChild()) {
            Row r{s->m_nRow, s->m_nColumn, {}, {}};
            for (int i = 0; i < 4; ++i) {
                CIntensitySpectrum spectrum(0, 6);
                std::uint32_t codes = 0;
                r.value[i] = s->ComputeSpectrum(SpectrumTypeFromCode(ids[i]), spectrum, true) && spectrum.ConvertTo(2)
                                 ? spectrum.GetTotal(2, codes)
                                 : -326.0;
            }
            r.status = StatusCodesToText(s->GetSpectrumFlags(2), 0) + s->GetStatusText();
            rows.push_back(std::move(r));
        }
        CTabFile tab;
        platform::FileException error(platform::FileException::none);
        tab.Open(file, error);
        for (const Row& r : rows) {
            tab.WriteInt(r.column + 1);
            tab.WriteInt(r.row + 1);
            for (int i = 0; i < 4; ++i)
                tab.WriteDouble(r.value[i], 2);
            tab.EndRow();
        }
        tab.Close();
        benchmark::DoNotOptimize(rows.data());
    }
    std::filesystem::remove(file);
}

BENCHMARK(BM_BuildMapAndExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
