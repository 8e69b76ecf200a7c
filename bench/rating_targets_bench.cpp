// The spectrum view's target menu (mode 1) over 200 measurements of 500 parameters each, against the
// baseline of a plain loop over the same 100,000 parameter identities looking for the two that decide
// a match. Both are timed in the same iteration and reported as counters (microseconds) with their
// ratio.
#include <benchmark/benchmark.h>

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

void RatingTargetMenu(benchmark::State& state)
{
    Project& project = TheProject();
    CProfileDoc* source = project.measurements[0];
    double ours = 0, baseline = 0;
    std::size_t targets = 0, found = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<CMenuItemEntry> menu = {{"", ID_RATING_TARGET_ANCHOR}};
        targets = static_cast<std::size_t>(source->BuildRatingTargetMenu(menu, nullptr, true, 2));
        auto t1 = Clock::now();
        found = 0;
        for (CProfileDoc* doc : project.measurements)
            for (const auto& param : doc->GetInstrumentData()->GetParams()) {
                const std::int32_t id = param->GetDef().ParamID;
                found += id == 85 || id == 86;
            }
        benchmark::DoNotOptimize(found);
        auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        baseline += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n;
    state.counters["baseline_us"] = baseline / n;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
    state.counters["targets"] = static_cast<double>(targets);
    if (targets != 100 || found != 400)
        state.SkipWithError("unexpected target list");
}
BENCHMARK(RatingTargetMenu)->Unit(benchmark::kMicrosecond);

} // namespace
