// The spectrum view's target menu (mode 1) over 200 measurements of 500 parameters each, against the
// baseline of a plain loop over the same 100,000 parameter identities looking for the two that decide
// a match. Both are timed 20 times over in the same iteration, in alternating order, and reported as
// counters with their ratios (bench/side_by_side.h); our menu is checked against the digest stored.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "values/number.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Project {
    std::unique_ptr<CMainDoc> doc;
    std::vector<CProfileDoc*> measurements;
};

Project& TheProject()
{
    static Project project = [] {
        Project p;
        p.doc = std::make_unique<CMainDoc>();
        p.doc->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = p.doc.get();
        SetOpenAttachedFileList(p.doc.get());
        if (!p.doc->OnNewDocument())
            std::abort();
        CMeasurementBucket* bucket = p.doc->GetProjectRoot()->GetMeasurementBucket();
        for (int c = 0; c < 20; ++c) {
            auto* collection = new CZRViewCollection(bucket, "Site " + std::to_string(c), 307, 307);
            for (int m = 0; m < 10; ++m) {
                auto* doc = new CProfileDoc(1, collection, "M" + std::to_string(m), 136, 136);
                CInstrumentData& data = *doc->GetInstrumentData();
                // 497 other quantities first, then the two that decide a match and parameter 84.
                for (int i = 0; i < 497; ++i)
                    data.AddTotalNumber(CParamDef(1000 + i, 1 + i % 3, 1), std::make_unique<CNumber>(i));
                data.AddTotalNumber(CParamDef(85), std::make_unique<CNumber>(m % 2));
                data.AddTotalNumber(CParamDef(86), std::make_unique<CNumber>(-1.0));
                data.AddTotalNumber(CParamDef(84), std::make_unique<CNumber>(1.0));
                p.measurements.push_back(doc);
            }
        }
        return p;
    }();
    return project;
}

// The digest of our menu's entries (each text and command) as built today.
constexpr std::uint64_t kMenuDigest = 0xf74215bdeaa48ae7;

void RatingTargetMenu(benchmark::State& state)
{
    constexpr int kRepeats = 20;
    Project& project = TheProject();
    CProfileDoc* source = project.measurements[0];
    // 20 times over 100,000 parameters, a comparison each.
    benchside::SideBySide times(benchside::FloorMs(0, 20 * 100000.0));
    std::size_t targets = 0;
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            std::vector<CMenuItemEntry> menu;
            r.Start();
            for (int i = 0; i < kRepeats; ++i) {
                menu = {{"", ID_RATING_TARGET_ANCHOR}};
                targets = static_cast<std::size_t>(source->BuildRatingTargetMenu(menu, nullptr, true, 2));
                benchmark::DoNotOptimize(menu.data());
            }
            r.Stop();
            benchside::Digest d;
            for (const CMenuItemEntry& e : menu)
                d.Add(e.text).Number(e.command);
            if (targets != 100)
                r.Fail("the menu does not list the 100 targets");
            benchside::Expect(r, "the menu", d, kMenuDigest);
        },
        [&](benchside::Run& r) {
            std::size_t found = 0;
            r.Start();
            for (int i = 0; i < kRepeats; ++i) {
                found = 0;
                for (CProfileDoc* doc : project.measurements)
                    for (const auto& param : doc->GetInstrumentData()->GetParams()) {
                        const std::int32_t id = param->GetDef().ParamID;
                        found += id == 85 || id == 86;
                    }
                benchmark::DoNotOptimize(found);
            }
            r.Stop();
            if (found != 400)
                r.Fail("the loop did not find the 400 identities");
        });
    times.Report(state);
    state.counters["targets"] = static_cast<double>(targets);
}
BENCHMARK(RatingTargetMenu)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
