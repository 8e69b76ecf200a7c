// Edits a small surface tree as the input says, asking for results between the edits: excluding and
// including nodes, deleting segments and whole surfaces (first, middle and last children alike, a
// surface's last child excepted), moving segments and changing stored spectra. Results kept between requests must never read a
// node that is gone (the sanitizers of the fuzz build see every such read), and after the edits a tree
// with an area gives exactly the results of the same tree edited without any request in between.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "surface/surface.h"
#include "tests/surface/surface_test_helpers.h"

namespace {

// A top with a wall of four segments, a door of two and a box whose two sides have three each.
std::unique_ptr<CTopSurface> MakeJob(std::int32_t standard)
{
    auto top = surfacetest::MakeTop(4, 20, 5, standard, 1);
    top->m_residualIndex.Fill(12.0, 5);
    int n = 0;
    auto addSegments = [&](CSurface& parent, int count) {
        for (int g = 0; g < count; ++g, ++n) {
            CSurface* segment = surfacetest::AddSegment(parent, "s" + std::to_string(n), 0.25 + 0.125 * g);
            CSpectrum intensity(4, 20), pressure(4, 20), first(4, 20), second(4, 20);
            for (int b = 0; b < 5; ++b) {
                intensity.SetAt(b, 60.0 + 1.7 * n + 0.9 * b);
                pressure.SetAt(b, 64.0 + 1.3 * n + 0.4 * b);
                first.SetAt(b, 59.0 + 1.1 * n + 0.5 * b);
                second.SetAt(b, 61.0 + 0.7 * n + 0.3 * b);
                segment->m_bandCodes.GetValues()[b] = (n + b) % 5 == 0 ? 0x1000 : 0;
            }
            segment->SetSpectrum(1, intensity);
            segment->SetSpectrum(2, pressure);
            segment->SetSpectrum(101, first);
            segment->SetSpectrum(102, second);
            segment->m_dRepeatability = 0.5 + 0.25 * g;
            segment->CalculateFromSegments();
        }
    };
    auto* wall = new CSurface(1, 1, "Wall");
    top->AddChild(wall);
    addSegments(*wall, 4);
    auto* door = new CSurface(1, 2, "Door");
    top->AddChild(door);
    addSegments(*door, 2);
    auto* box = new CSurface(1, 3, "Box");
    top->AddChild(box);
    for (const char* side : {"Front", "Back"}) {
        auto* s = new CSurface(1, box->GetChildCount() + 1, side);
        box->AddChild(s);
        addSegments(*s, 3);
    }
    return top;
}

// The nodes below the top in the order a walk meets them.
void Walk(CSurface* node, std::vector<CSurface*>& out)
{
    for (CSurface* child = node->GetFirstChild(); child; child = child->GetNextChild()) {
        out.push_back(child);
        Walk(child, out);
    }
}

std::vector<CSurface*> Nodes(CTopSurface& top)
{
    std::vector<CSurface*> nodes;
    Walk(&top, nodes);
    return nodes;
}

// Everything a node's results say, bit for bit.
std::string Results(CSurface& node)
{
    std::string out;
    auto bits = [&](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        out += std::to_string(b) + " ";
    };
    for (std::int32_t type : {1, 2, 4, 9, 15, 100}) {
        for (bool isSigned : {true, false}) {
            CIntensitySpectrum spectrum;
            out += node.ComputeSpectrum(type, spectrum, isSigned) ? "+" : "-";
            for (std::int32_t i = 0; i < spectrum.GetSize(); ++i) {
                bits(spectrum.GetAt(i));
                out += std::to_string(spectrum.GetBandCodes(i)) + " ";
            }
            bits(spectrum.m_dTotalA);
            out += std::to_string(spectrum.m_nTotalCodesA) + " " + std::to_string(spectrum.m_nTotalCodesLinear) + "\n";
        }
    }
    for (std::int32_t band = 20; band < 25; ++band)
        out += std::to_string(node.GetBandIndicator(band)) + " ";
    return out + std::to_string(node.GetStatusFlags()) + node.GetStatusText() + "\n";
}

// Applies one edit (op, argument); false when it changed nothing.
bool Apply(CTopSurface& top, std::uint8_t op, std::uint8_t arg)
{
    std::vector<CSurface*> nodes = Nodes(top);
    if (nodes.empty())
        return false;
    CSurface* node = nodes[arg % nodes.size()];
    switch (op % 4) {
    case 0:
        node->m_nStatus ^= 0x80;
        return true;
    case 1:
        // A node keeps the band codes of its last result when it loses its last child (it is a
        // segment then): edits leave every surface a child, so that the two trees stay comparable.
        if (node->GetParent()->GetChildCount() < 2)
            return false;
        delete node->GetParent()->RemoveChild(node);
        return true;
    case 2: {
        // A segment moves under another node with children that is not below it.
        if (node->HasChildren())
            return false;
        for (std::size_t k = 1; k <= nodes.size(); ++k) {
            CSurface* to = nodes[(arg / 4 + k) % nodes.size()];
            if (to != node->GetParent() && to->HasChildren() && node->GetParent()->GetChildCount() > 1) {
                node->GetParent()->RemoveChild(node);
                to->AddChild(node);
                return true;
            }
        }
        return false;
    }
    default: {
        if (node->HasChildren())
            return false;
        CSpectrum louder(4, 20);
        louder.Fill(55.0 + arg % 31, 5);
        node->SetSpectrum(1, louder);
        return true;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 256)
        return 0;
    const std::int32_t standard = std::int32_t{1} + data[0] % 4;
    auto edited = MakeJob(standard);
    auto fresh = MakeJob(standard);
    Results(*edited);
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        const std::uint8_t op = data[i], arg = data[i + 1];
        Apply(*edited, op, arg);
        Apply(*fresh, op, arg);
        // Results between the edits: of the top, and now and then of a node below.
        Results(*edited);
        if (op & 0x10) {
            std::vector<CSurface*> nodes = Nodes(*edited);
            if (!nodes.empty())
                Results(*nodes[(arg / 7u) % nodes.size()]);
        }
    }
    // A top with no area has no results, and its band codes stay those of its last result: only a
    // top with an area is compared.
    if (edited->SumOverSegments(true) > 0 && Results(*edited) != Results(*fresh)) {
        if (std::getenv("SURFACE_EDITS_SHOW"))
            std::fprintf(stderr, "edited:\n%s\nfresh:\n%s\n", Results(*edited).c_str(), Results(*fresh).c_str());
        std::abort();
    }
    return 0;
}
