// Reads untrusted bytes as a stored display document. A read either fails with the archive exception
// or gives a document whose settings, mapping and hit tests give pixels without undefined behaviour,
// and which writes and reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "graph/display_doc.h"
#include "graph/graph.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"

namespace {

std::unique_ptr<CDisplayDoc> Load(const std::string& bytes)
{
    try {
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        return ar.ReadOwnedObject<CDisplayDoc>();
    } catch (const platform::ArchiveException&) {
        return nullptr;
    }
}

void Use(CDisplayDoc& doc)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (CGraph* graph : {doc.GetGraph(), doc.GetNyquistGraph()}) {
        if (!graph)
            continue;
        for (bool flat : {true, false}) {
            // The base set-up computes the mapping without a device for every kind of graph.
            graph->CGraph::PreparePlot(true, flat, false, nullptr, {0, 0, 400, 300});
            for (double v : {-1.0, 0.0, 1e-300, 0.5, 1e300, inf, -inf, std::nan("")}) {
                (void)graph->XToPixel(v, v);
                (void)graph->YToPixel(v, 0.5);
            }
            (void)graph->PixelToX({200, 100});
            (void)graph->HitTest(200, 100, {0, 0, 400, 300});
        }
    }
    for (int axis = -1; axis <= 5; ++axis)
        (void)doc.GetLabelDigits(axis);
    doc.AutoScaleLevel(false);
    doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
    doc.SetIndexRange(3, 2, 5, 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<CDisplayDoc> doc = Load(bytes);
    if (!doc)
        return 0;
    Use(*doc);
    platform::MemoryStream out;
    {
        platform::Archive ar(out, platform::Archive::store);
        ar.WriteObject(doc.get());
        ar.Flush();
    }
    if (!Load(out.ToString()))
        __builtin_trap();
    return 0;
}
