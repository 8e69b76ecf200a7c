// The segment map of a 150 x 150 surface with four quantities: building the map and writing the
// mapping worksheet, beside a plain loop that computes the same cell values and writes them, each on
// its own surface, alternating in the same iterations (bench/side_by_side.h); each worksheet is checked
// against the digest stored.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/tab_file.h"
#include "platform/exceptions.h"
#include "surface/surface.h"
#include "surface/surface_map.h"

namespace {

// Builds the input both sides measure: a top surface, one wall below it, and 22,500 segments below
// the wall, each with its own levels and band codes. The returned pointer holds the top surface,
// while wall is a plain pointer into the tree, so the caller must keep the result for as long as
// it uses wall. The values depend only on row and column, so two calls give equal surfaces and the
// stored digests stay valid.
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
            // Segments on every seventh diagonal carry a code: row 3, column 4 gets 0x1000, row 3,
            // column 5 gets 0.
            s->m_bandCodes.Fill((row + column) % 7 == 0 ? 0x1000 : 0.0, 18);
            for (std::int32_t type : {1, 2, 19, 22}) {
                CSpectrum spectrum(4, 20);
                // The level follows the segment's running index: row 1, column 0 has index 150,
                // 150 % 23 is 12, so type 2 is filled with 50 + 12 + 0.2 = 62.2.
                spectrum.Fill(50.0 + (row * 150 + column) % 23 + type * 0.1, 18);
                s->SetSpectrum(type, spectrum);
            }
        }
    top->SetCurrentSurface(wall);
    return top;
}

// The digests of each side's worksheet.
constexpr std::uint64_t kOursDigest = 0xffc835580286d7af;
// Differs from the digest above, so the two worksheets are not byte for byte equal. Changing the
// levels in MakeSurface means renewing both values.
constexpr std::uint64_t kPlainDigest = 0xa52292b3b45a8499;

// The process id keeps simultaneous runs apart and the side keeps the two files of one run apart,
// as in surface_map_bench_4711_ours.txt.
std::string TempFile(const char* side)
{
    return (std::filesystem::temp_directory_path() /
            ("surface_map_bench_" + std::to_string(::getpid()) + "_" + side + ".txt"))
        .string();
}

void BM_BuildMapAndExportAgainstPlainLoop(benchmark::State& state)
{
    CSurface* wall = nullptr;
    // Both surfaces are built once, outside the timed parts, and serve every iteration.
    auto top = MakeSurface(wall);
    CSurface* plainWall = nullptr;
    auto plainTop = MakeSurface(plainWall);
    const std::string file = TempFile("ours"), plainFile = TempFile("plain");
    const std::int32_t ids[4] = {47, 48, 63, 64};
    // 22,500 segments' four totals.
    benchside::SideBySide times(benchside::FloorMs(0, 4 * 22500.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            top->SetCurrentSurface(wall);
            CSurfaceMap map;
            // The map gets a plain pointer; top outlives it because the map is local to the
            // lambda.
            map.m_pTop = top.get();
            map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -1);
            map.BuildMap();
            CTabFile tab;
            platform::FileException error(platform::FileException::none);
            if (!tab.Open(file, error))
                return r.Fail("cannot open");
            map.ExportForMapping(tab);
            // Closed before FileDigest reads the file, and before the timer stops, so finishing
            // the file counts as work.
            tab.Close();
            benchmark::DoNotOptimize(map.m_cells.data());
            r.Stop();
            benchside::Expect(r, "the map's worksheet", benchside::FileDigest(file), kOursDigest);
        },
        [&](benchside::Run& r) {
            r.Start();
            struct Row {
                std::int32_t row, column;
                double value[4];
                std::string status;
            };
            std::vector<Row> rows;
            // Room for 150 x 150 rows, so push_back never moves them while the timer runs.
            rows.reserve(22500);
            for (CSurface* s = plainWall->GetFirstChild(); s; s = s->GetNextChild()) {
                Row row{s->m_nRow, s->m_nColumn, {}, {}};
                for (int i = 0; i < 4; ++i) {
                    CIntensitySpectrum spectrum(0, 6);
                    std::uint32_t codes = 0;
                    // ConvertTo runs only if ComputeSpectrum succeeded; if either fails, the cell
                    // gets -326.0 instead of a total.
                    row.value[i] = s->ComputeSpectrum(SpectrumTypeFromCode(ids[i]), spectrum, true) &&
                                           spectrum.ConvertTo(2)
                                       ? spectrum.GetTotal(2, codes)
                                       : -326.0;
                }
                row.status = StatusCodesToText(s->GetSpectrumFlags(2), 0) + s->GetStatusText();
                rows.push_back(std::move(row));
            }
            CTabFile tab;
            platform::FileException error(platform::FileException::none);
            if (!tab.Open(plainFile, error))
                return r.Fail("cannot open");
            for (const Row& row : rows) {
                // Column comes before row, both counted from 1: row 0, column 5 is written as 6,
                // 1.
                tab.WriteInt(row.column + 1);
                tab.WriteInt(row.row + 1);
                for (int i = 0; i < 4; ++i)
                    tab.WriteDouble(row.value[i], 2);
                tab.EndRow();
            }
            tab.Close();
            benchmark::DoNotOptimize(rows.data());
            r.Stop();
            if (rows.size() != 22500)
                r.Fail("the plain loop lost segments");
            benchside::Expect(r, "the plain worksheet", benchside::FileDigest(plainFile), kPlainDigest);
        });
    times.Report(state);
    // Each iteration reuses the same two names, so one removal at the end is enough; a file that
    // was never created is no error here.
    std::filesystem::remove(file);
    std::filesystem::remove(plainFile);
}
BENCHMARK(BM_BuildMapAndExportAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
