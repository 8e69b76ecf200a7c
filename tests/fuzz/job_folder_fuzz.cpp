// Converts untrusted bytes as a building-acoustics job folder through the RS-232 import's dispatch. The
// input holds the folder's files one after another, each ended by the line "@@": the set-up file, then
// "result.dat", "tree.srf" and the segment files 0000.sgm, 0001.sgm, ... The conversion refuses the
// job or makes a surface document whose tree the results can walk, and never reads, recurses, loops
// or allocates past what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "import/data_capture.h"
#include "surface/convert_qm4945.h"
#include "surface/surface.h"
#include "surface/surface_doc.h"
#include "tests/fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::Setup setup([] {
        // The converter's own registration (linked in by naming its class).
        CConvertQM4945 linked;
        (void)linked;
    });
    const std::filesystem::path job = setup.download / "JOB.SI";
    std::error_code ec;
    std::filesystem::remove_all(job, ec);
    std::filesystem::create_directories(job, ec);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int part = 0; !input.empty() && part < 40; ++part) {
        const std::size_t end = input.find("\n@@\n");
        const std::string_view bytes = input.substr(0, end);
        char name[32];
        if (part == 0)
            std::snprintf(name, sizeof name, "JOB.STP");
        else if (part == 1)
            std::snprintf(name, sizeof name, "result.dat");
        else if (part == 2)
            std::snprintf(name, sizeof name, "tree.srf");
        else
            std::snprintf(name, sizeof name, "%04d.sgm", part - 3);
        setup.Write(("JOB.SI/" + std::string(name)).c_str(), bytes);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 4);
    }

    CMeasurementBucket* bucket = setup.Bucket();
    CDataCapture capture;
    capture.ImportDownloaded(bucket, false, setup.download.string(), "JOB.SI ");
    for (CTreeItem* node = bucket->GetFirstChild(); node; node = node->GetNextSibling())
        for (CTreeItem* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            if (auto* doc = dynamic_cast<CSurfaceDoc*>(child))
                if (CTopSurface* top = doc->GetTopSurface()) {
                    for (std::int32_t type : {1, 2, 7, 15}) {
                        CIntensitySpectrum spectrum;
                        top->ComputeSpectrum(type, spectrum, true);
                    }
                    (void)top->GetStatusText();
                }
    importfuzz::CheckAndClear(bucket);
    return 0;
}
