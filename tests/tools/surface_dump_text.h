// The canonical text of a surface document for the import dump: its sub-surface nodes (each with the
// place in the surface tree of the surface it stands for) and the tree itself, node by node with the
// fields, band codes and stored spectra.
#pragma once

#include <map>
#include <string>

#include "surface/surface.h"
#include "surface/surface_doc.h"
#include "tests/tools/import_dump_text.h"

namespace importdump {

// Walks the surface tree depth first, writing a node's own lines before its children's, each level
// two spaces further in. The place is a path of sibling indexes: the second child of root "0" is
// "0/1", and that child's first child is "0/1/0". Each visited node is also entered in places,
// which the later lookups by address rely on.
inline void SurfaceNode(std::string& out, const std::string& indent, CSurface* s, const std::string& place,
                        std::map<const CSurface*, std::string>& places)
{
    places[s] = place;
    char status[16];
    // A 32-bit status takes at most "0x", eight digits and the terminator, 11 characters in all,
    // so the buffer holds it.
    std::snprintf(status, sizeof status, "0x%X", s->m_nStatus);
    out += indent + "surface " + place + " " + Quote(s->GetName()) + " row " + std::to_string(s->m_nRow) +
           " column " + std::to_string(s->m_nColumn) + " cursor " + std::to_string(s->m_nCursorRow) + " " +
           std::to_string(s->m_nCursorColumn) + " status " + status + " shape " + Quote(s->GetShapeText()) +
           " area " + Num(s->GetArea()) + "\n";
    out += indent + "  levels " + Num(s->m_dCalibration1) + " " + Num(s->m_dCalibration2) + " overload " +
           Num(s->m_dOverload) + " scan " + Num(s->m_dScanTime) + " scans " + std::to_string(s->m_nScans) +
           " repeatability " + Num(s->m_dRepeatability) + " start " + Time(s->m_startTime) + " calibration " +
           Time(s->m_calibrationTime) + "\n";
    std::string shape;
    for (std::uint8_t byte : s->m_shape) {
        char hex[4];
        // Two digits a byte with a leading zero keep the byte boundaries readable: 0x0A then 0x1F
        // gives "0A1F".
        std::snprintf(hex, sizeof hex, "%02X", byte);
        shape += hex;
    }
    out += indent + "  shape-bytes " + shape + "\n";
    if (s->m_bandCodes.GetSize() > 0)
        out += indent + "  band-codes " + Spectrum(s->m_bandCodes) + "\n";
    // Probing by type number gives ascending order whatever order the surface stores its spectra
    // in; types without a spectrum leave no line.
    for (std::int32_t type = -1; type < 256; ++type)
        if (const CSpectrum* spectrum = s->FindSpectrum(type))
            out += indent + "  spectrum " + std::to_string(type) + " " + Spectrum(*spectrum) + "\n";
    int index = 0;
    for (CSurface* child = s->GetFirstChild(); child; child = child->GetNextChild())
        SurfaceNode(out, indent + "  ", child, place + "/" + std::to_string(index++), places);
}

// Walks the document tree, not the surface tree, and only reads places, so SurfaceNode must have
// run over the whole surface tree first.
inline void SurfaceNodes(std::string& out, const std::string& indent, CTreeItem* parent,
                         const std::map<const CSurface*, std::string>& places)
{
    for (CTreeItem* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* node = dynamic_cast<CSubSurfaceDoc*>(child);
        if (!node) {
            // A child of another kind gets its name only; the continue also leaves out whatever
            // lies below it.
            out += indent + "node " + Quote(child->GetName()) + "\n";
            continue;
        }
        // Matched by address. A null surface is never a key, so it too ends as "no node of the
        // tree".
        auto place = places.find(node->GetSurface());
        out += indent + "sub-surface " + Quote(node->GetName()) + " title " + Quote(node->GetTitle()) + " stands for " +
               (place == places.end() ? std::string("no node of the tree") : place->second) + "\n";
        SurfaceNodes(out, indent + "  ", child, places);
    }
}

inline void SurfaceDocument(std::string& out, CInstrumentDoc* doc)
{
    // The cast yields null for any other document type and for a null doc, and then nothing is
    // written.
    auto* surfaceDoc = dynamic_cast<CSurfaceDoc*>(doc);
    if (!surfaceDoc)
        return;
    CTopSurface* top = surfaceDoc->GetTopSurface();
    if (!top) {
        out += "    surface tree none\n";
        return;
    }
    std::map<const CSurface*, std::string> places;
    out += "    top standard " + std::to_string(top->m_nStandard) + " grade " + std::to_string(top->m_nGrade) +
           " application " + std::to_string(top->m_nApplication) + " k " + Num(top->m_dKValue) + " room " +
           Num(top->m_dRoomArea) + " " + Num(top->m_dRoomSurface) + " " + Num(top->m_dRoomVolume) + "\n";
    out += "      band-mask " + Spectrum(top->m_bandMask) + "\n";
    out += "      residual-index " + Spectrum(top->m_residualIndex) + "\n";
    out += "      band-status " + Spectrum(top->m_bandStatus) + "\n";
    out += "      source-room " + (top->m_pSourceRoomPressure ? Spectrum(*top->m_pSourceRoomPressure) : "none") + "\n";
    // Must precede the two uses of places below: it is what fills the map, with the top surface as
    // "0".
    SurfaceNode(out, "    ", top, "0", places);
    auto current = places.find(top->GetCurrentSurface());
    out += "    current " + (current == places.end() ? std::string("outside the tree") : current->second) + "\n";
    SurfaceNodes(out, "    ", surfaceDoc, places);
}

} // namespace importdump
