// Reads untrusted bytes as a stored surface tree (a top surface object). A read either fails with
// the archive's exception or gives a tree that the results can walk: every node's spectra of the
// listed types, its band indicators and status text, then the tree written and read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/exceptions.h"
#include "surface/surface.h"

namespace {

std::unique_ptr<CTopSurface> Read(const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    try {
        platform::ArchiveObject* object =
            ar.ReadObject(ARCHIVE_CLASS(CTopSurface), platform::Archive::FailedRead::discard);
        return std::unique_ptr<CTopSurface>(static_cast<CTopSurface*>(object));
    } catch (const platform::Exception&) {
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    std::unique_ptr<CTopSurface> top = Read(std::string(reinterpret_cast<const char*>(data), size));
    if (!top)
        return 0;
    std::vector<CSurface*> nodes{top.get()};
    for (std::size_t i = 0; i < nodes.size() && nodes.size() < 64; ++i)
        for (CSurface* child = nodes[i]->GetFirstChild(); child; child = child->GetNextChild())
            nodes.push_back(child);
    for (CSurface* node : nodes) {
        for (std::int32_t type : {1, 2, 4, 5, 6, 7, 8, 9, 12, 13, 15, 17, 18, 100, 103, 104, 105}) {
            CIntensitySpectrum out;
            node->ComputeSpectrum(type, out, type % 2 == 0);
        }
        node->GetStatusText();
        node->GetBandIndicator(top->GetFirstBand());
        node->GetSpectrumFlags(2);
        node->GetShapeText();
        node->GetMeasurementTime();
        if (!node->HasChildren())
            node->CalculateFromSegments();
    }
    platform::MemoryStream out;
    {
        platform::Archive ar(out, platform::Archive::store);
        ar.WriteObject(top.get());
        ar.Flush();
    }
    if (!Read(out.ToString()))
        __builtin_trap(); // what was written must read back
    return 0;
}
