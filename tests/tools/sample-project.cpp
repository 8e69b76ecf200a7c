// Writes a sample project as a converter would: one collection with a profile (levels logged regularly
// every 0.1 s, totals, a level distribution, a whole third-octave spectrum, markers, a header with the
// start, end and elapsed time) and a total measurement.
//   sample-project PATH [SAMPLES]          the project file (default 36000 samples)
//   sample-project --clipboard PATH [SAMPLES]  the profile's data as copy renders them, and in
//                                              PATH.block the private tree block naming it
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "tests/tools/tool_options.h"

namespace {

const CZRTime kStart(2026, 6, 1, 22, 0, 0, 0);
constexpr double kLogRate = 0.1; // seconds per sample

void FillProfile(CInstrumentData& data, int samples)
{
    // Regular logging: the start, the log rate, the sample count and the regular-sampling total.
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(samples));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(kLogRate));
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(kStart));
    data.AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
    // The instrument's range.
    data.AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(30.0));
    data.AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(110.0));
    // A-weighted fast levels between 35 and 75 dB, their distribution in 1 dB classes.
    CParamDesc* levels = data.AddParam(CParamDef(15, 2, 1), CParamDesc::pkHistory, CParamDesc::pskNumber);
    std::vector<std::uint32_t> counts(40, 0);
    unsigned seed = 12345;
    for (int i = 0; i < samples; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int tenths = static_cast<int>((seed >> 16) % 400);
        data.SetHistoryNumber(levels, 35.0 + tenths * 0.1, i);
        ++counts[tenths / 10];
    }
    data.AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(58.3));
    data.AddTotalNumber(CParamDef(17, 2, 1), std::make_unique<CNumber>(74.9));
    data.AddTotalStatistic(CParamDef(15, -1.0, 2, 1, 2, -327),
                           std::make_unique<CStatistic>(0, 0, samples, 35.0, kLogRate, counts, 10));
    // The whole third-octave spectrum of the measurement, bands 13 to 43, unweighted.
    auto spectrum = std::make_unique<CSpectrum>(4, 13);
    for (int i = 0; i < 31; ++i)
        spectrum->SetAt(i, 62.0 - 0.6 * i + 6.0 * std::sin(i * 0.5));
    data.AddData(CParamDef(15, 1, 1, 4, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                 std::move(spectrum));
    data.GetMarkerMap().BuildBuiltInDefaults();
    auto list = std::make_unique<CMarkerList>();
    list->Insert(CRange(samples / 4, samples / 2, "truck"));
    data.SetMarkerList(6, std::move(list));
}

// The header as a converter fills it: the place, and the measurement's start, end and elapsed time.
CMeasurementInfo* NewHeader(int samples)
{
    auto* header = new CMeasurementInfo;
    header->SetText(fnLocation, "North gate");
    const CZRTimeSpan elapsed(samples / 10, samples % 10 * 100);
    header->SetTime(fnStartTime, kStart);
    header->SetTime(fnEndTime, kStart + elapsed);
    header->SetTimeSpan(fnElapsedTime, elapsed);
    return header;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: sample-project [--clipboard] PATH [SAMPLES]\n"
                                 "Writes a project with one measurement of SAMPLES profile samples (36000 when not\n"
                                 "given); with --clipboard, the measurement's clipboard data and PATH.block instead.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage, {{"--clipboard"}}); status >= 0)
        return status;
    const bool clipboard = argc > 1 && std::string(argv[1]) == "--clipboard";
    const int first = clipboard ? 2 : 1;
    if (argc <= first || argc > first + 2 || tooloptions::LooksLikeOption(argv[first]))
        return tooloptions::Usage(kUsage);
    const std::string path = argv[first];
    const int samples = argc > first + 1 ? std::atoi(argv[first + 1]) : 36000;

    auto* project = new CMainDoc;
    GetMainApp().m_pOpenProject = project;
    SetOpenAttachedFileList(project);
    if (!project->OnNewDocument())
        return 1;
    auto* collection = new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(),
                                             "Harbour, north gate", 307, 307);
    CMeasurementInfo* header = NewHeader(samples);
    collection->SetMeasurementInfo(header);
    auto* profile = new CProfileDoc(1, collection, "Night profile", 136, 136);
    profile->SetMeasurementInfo(header);
    FillProfile(*profile->GetInstrumentData(), samples);
    auto* total = new CTotalDoc(3, collection, "Night totals");
    total->SetMeasurementInfo(header);
    total->GetInstrumentData()->AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(61.0));
    total->GetInstrumentData()->AddTotalNumber(CParamDef(17, 2, 1), std::make_unique<CNumber>(79.5));

    int result = 0;
    if (clipboard) {
        std::vector<std::uint8_t> bytes = profile->GetInstrumentData()->RenderToBytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Beside it, the private tree block naming the node in this process (PATH.block).
        std::vector<std::uint8_t> block = project->GetTreeManager()->MakeClipboardBlock(profile);
        std::ofstream(path + ".block", std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        result = bytes.empty() ? 1 : 0;
    } else if (!project->OnSaveDocument(path)) {
        result = 1;
    }
    project->OnCloseDocument();
    GetMainApp().m_pOpenProject = nullptr;
    return result;
}
