/*
 * Turns the grid of measured segments below one surface into a universal file and has a mapping
 * program draw it. LaunchMapping first checks that the grid is large enough and its segments have
 * sizes, then lets CSurfaceUffWriter write a temporary file, and finally sends texts, grid size
 * and file name to the backend. The check and the writer build their grid with the same helpers,
 * so both see the same segment at each position. Levels are written as physical values, computed
 * from a reference and a factor per quantity. The writer's last record path and channel text flow
 * back into the launch result.
 */
#include "surface/mapping_export.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/export_to.h"
#include "app/uff_file.h"
#include "app/utilities.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/paths.h"
#include "surface/surface.h"

namespace {

// The same bit as surface_codes::kNegative; the two have to stay equal, since the band codes
// tested with it are set there.
constexpr std::uint32_t kNegative = 0x1000;

std::string Text(unsigned id, const char* fallback)
{
    std::string text = LoadResourceString(id);
    return text.empty() ? fallback : text;
}

// Aligns to the right for the fixed columns of the file. A longer text is not cut and would shift
// the columns after it.
std::string Pad(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Int(long long value, std::size_t width)
{
    return Pad(std::to_string(value), width);
}

// The spectrum of the node for the id; false when it cannot be computed.
bool QuantitySpectrum(CSurface& node, std::int32_t id, CIntensitySpectrum& out)
{
    // Starts from an empty spectrum in dB levels with linear weighting. A-weighting is not
    // requested here; ExportUff adds it band by band.
    out = CIntensitySpectrum(0, 6);
    const std::int32_t type = SpectrumTypeFromCode(id);
    return node.ComputeSpectrum(type, out, CSurface::IsListedSpectrumType(type));
}

// The ring of children of the segment's parent (the segment alone without a parent).
std::vector<CSurface*> Ring(CSurface* segment)
{
    std::vector<CSurface*> ring;
    if (!segment)
        return ring;
    CSurface* parent = segment->GetParent();
    if (!parent) {
        ring.push_back(segment);
        return ring;
    }
    // The children's order matters later: where two share a position, the earlier one is kept.
    for (CSurface* child = parent->GetFirstChild(); child; child = child->GetNextChild())
        ring.push_back(child);
    return ring;
}

// Starts inverted, with the minimum above the maximum, so the first segment sets all four limits
// and an empty ring is recognised by Empty(). Rows 2 to 5 count as 4. The counts are 64-bit
// because the difference of two 32-bit positions may not fit into 32 bits.
struct Bounds {
    std::int32_t minRow = INT32_MAX, maxRow = INT32_MIN, minCol = INT32_MAX, maxCol = INT32_MIN;
    bool Empty() const { return minRow > maxRow; }
    std::int64_t Rows() const { return Empty() ? 0 : std::int64_t(maxRow) - minRow + 1; }
    std::int64_t Columns() const { return Empty() ? 0 : std::int64_t(maxCol) - minCol + 1; }
};

Bounds BoundsOf(const std::vector<CSurface*>& ring)
{
    Bounds b;
    for (CSurface* s : ring) {
        b.minRow = std::min(b.minRow, s->m_nRow);
        b.maxRow = std::max(b.maxRow, s->m_nRow);
        b.minCol = std::min(b.minCol, s->m_nColumn);
        b.maxCol = std::max(b.maxCol, s->m_nColumn);
    }
    return b;
}

// The ring's segments by position (first found wins); positions without one are null.
struct PositionMap {
    Bounds bounds;
    std::vector<CSurface*> cells;
    // Cells lie row by row. With rows from 2 and columns 5 to 8, position (3, 6) is index 1 * 4 +
    // 1 = 5. The position has to lie inside the bounds and the cells must not be empty; neither is
    // tested here.
    CSurface* At(std::int32_t row, std::int32_t column) const
    {
        return cells[static_cast<std::size_t>((std::int64_t(row) - bounds.minRow) * bounds.Columns() +
                                              (std::int64_t(column) - bounds.minCol))];
    }
};

// A position map of at most limit positions; empty cells when the bounds are larger.
PositionMap MapPositions(const std::vector<CSurface*>& ring, std::int64_t limit)
{
    PositionMap map;
    map.bounds = BoundsOf(ring);
    const std::int64_t count = map.bounds.Rows() * map.bounds.Columns();
    // Positions are stored numbers, so two segments far apart can span a huge grid. Over the limit
    // the cells stay empty while the bounds are still filled in, and callers have to test
    // cells.empty() before using At.
    if (count == 0 || count > limit)
        return map;
    map.cells.assign(static_cast<std::size_t>(count), nullptr);
    for (auto it = ring.rbegin(); it != ring.rend(); ++it) // earlier ones win
        map.cells[static_cast<std::size_t>((std::int64_t((*it)->m_nRow) - map.bounds.minRow) *
                                               map.bounds.Columns() +
                                           (std::int64_t((*it)->m_nColumn) - map.bounds.minCol))] = *it;
    return map;
}

// Positions the writer visits at most (a surface of 150 x 150 and some room).
constexpr std::int64_t kMaxPositions = 1 << 20;

// Copies the bytes instead of casting the pointer, as the shape data is a plain byte block without
// guaranteed alignment. The caller sees to it that eight bytes follow the offset.
double ReadDouble(const CSurface& node, std::size_t offset)
{
    double value = 0.0;
    std::memcpy(&value, node.m_shape.data() + offset, sizeof value);
    return value;
}

} // namespace

// Gives a sign or blank, one digit, five decimals and the exponent: -1234.5 becomes
// "-1.23450E+03", 12 characters. A three-digit exponent makes the text one character longer.
std::string FormatUffNumber(double value)
{
    // Zero would never leave the second loop below and infinity never the first, and NaN has no
    // whole-number mantissa.
    if (value == 0.0 || !std::isfinite(value))
        return " 0.00000E+00";
    const char sign = value < 0 ? '-' : ' ';
    double m = std::fabs(value);
    int exponent = 0;
    while (m >= 10.0) {
        m /= 10.0;
        ++exponent;
    }
    // The limit lies a little below 1 because repeated division or multiplication can leave a
    // power of ten just short of it. Such a value still rounds to the mantissa 100000 and needs no
    // further step.
    while (m < 0.9999999999) {
        m *= 10.0;
        --exponent;
    }
    long long mantissa = static_cast<long long>(m * 100000.0 + 0.5);
    // Rounding can carry into a seventh digit: 9.999996 gives 1000000, which is written as 1.00000
    // with the exponent raised by one.
    if (mantissa >= 1000000) {
        mantissa = 100000;
        ++exponent;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%c%lld.%05lldE%c%02d", sign, mantissa / 100000, mantissa % 100000,
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    return buffer;
}

std::string ShortenRecordPath(const std::string& path)
{
    // The result has at most 80 characters: up to 78 of the path and the two leading dots.
    if (path.size() <= 80)
        return path;
    std::string rest = path;
    while (rest.size() > 78) {
        // Whole leading names are dropped, so the end of the path, which tells the records apart,
        // survives. The search starts at 1 because after the first cut the rest begins with a
        // backslash itself, and finding that one again would loop forever.
        const std::size_t next = rest.find('\\', 1);
        if (next == std::string::npos) {
            // A single name that is still too long has no separator left to cut at, so its end is
            // dropped.
            rest.resize(78);
            break;
        }
        rest.erase(0, next);
    }
    return ".." + rest;
}

// Reference and factor turn a level into the written value, reference * 10^(level / factor), with
// 20 for pressure and velocity and 10 for the others. The status entry has factor 0, which must
// never reach that division; ExportUff handles id 61 apart. Null means that the id has no entry.
// The entries are static, so the pointers stay valid.
const UffQuantity* FindUffQuantity(std::int32_t id)
{
    static const UffQuantity intensity{" Intensity           ", " W/m^2               ", 1e-12, 10};
    static const UffQuantity pressure{" Pressure            ", " Pa                  ", 2e-5, 20};
    static const UffQuantity pi{" pI-index            ", " _                   ", 1.0, 10};
    static const UffQuantity repeat{" Repeatability       ", " _                   ", 1.0, 10};
    static const UffQuantity noise{" Extran.Noise        ", " _                   ", 1.0, 10};
    static const UffQuantity status{" Status-Codes       ", " _                   ", 0.0, 0};
    static const UffQuantity reactive{" React.Intensity     ", " W/m^2               ", 1e-12, 10};
    static const UffQuantity velocity{" Part.Velocity       ", " m/s                 ", 5e-8, 20};
    static const UffQuantity reduction{" Reduction-Index     ", " _                   ", 1.0, 10};
    static const UffQuantity convergence{" Converg.Index       ", " _                   ", 1.0, 10};
    switch (id) {
    case 47: return &intensity;
    // These ids share label and unit; the channel text set in ExportUff tells 65, 66 and 67 apart.
    case 48: case 65: case 66: case 67: return &pressure;
    case 50: return &pi;
    case 52: return &repeat;
    case 54: return &noise;
    case 61: return &status;
    case 63: return &reactive;
    case 64: return &velocity;
    case 69: case 70: return &reduction;
    case 71: return &convergence;
    default: return nullptr;
    }
}

// Decides which quantities receive the A-weighting. The written values, the letter in the
// identification line and the switch sent to the backend all ask here, so they agree.
bool IsSurfaceMapQuantity(std::int32_t id)
{
    return id == 47 || id == 48 || (id >= 63 && id <= 67);
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

void SegmentSize(const CSurface& node, double& width, double& height)
{
    width = height = 0.0;
    // Only segment shapes are read, because the offsets below hold for their layout: area at 8,
    // width at 16, height at 24. Other shapes report 0 by 0.
    if (node.GetShapeKind() != CSurface::kSegment)
        return;
    double area = 0.0;
    std::memcpy(&area, node.m_shape.data() + 8, sizeof area);
    width = ReadDouble(node, 16);
    height = ReadDouble(node, 24);
    // Unusable numbers become 0 first and so count as missing in the step below.
    if (!std::isfinite(width))
        width = 0.0;
    if (!std::isfinite(height))
        height = 0.0;
    if (!std::isfinite(area))
        area = 0.0;
    // One missing side follows from the area: area 2 and width 4 give height 0.5. With both sides
    // missing, both stay 0.
    if (area != 0.0 && width != 0.0 && height == 0.0)
        height = area / width;
    else if (area != 0.0 && height != 0.0 && width == 0.0)
        width = area / height;
}

std::vector<std::int32_t> CSurfaceUffWriter::QuantityList() const
{
    // Eight slots, where 1 means an unused slot that ExportUff skips.
    std::vector<std::int32_t> list(8, 1);
    // Outside a total job only the chosen quantity is written, without the status record that slot
    // 7 adds for total jobs.
    if (!m_bTotalJob) {
        list[1] = m_nMapSpectrumType;
        return list;
    }
    list[7] = 61;
    const std::string& s = m_strStandardText;
    // The standard is recognised by its displayed text, so m_strStandardText has to hold the same
    // resource string, or the same fallback, as compared here.
    auto is = [&](unsigned id, const char* fallback) { return s == Text(id, fallback); };
    if (is(273, "Press/Reactive")) {
        list[0] = 48, list[1] = 63;
    } else if (is(274, "Press/Velocity")) {
        list[0] = 48, list[1] = 64;
    } else if (is(275, "Velocity/Intensity")) {
        list[0] = 64, list[1] = 47;
    } else if (is(276, "Ch.1/Real")) {
        list[0] = 48, list[1] = 65;
    } else if (is(277, "Dual Channel")) {
        list[0] = 66, list[1] = 67;
    } else {
        // Base set for the remaining standards, known or not. An ISO 140 job ends up with 48, 47,
        // 50, 52, 69, 70 and 61.
        list[0] = 48, list[1] = 47, list[2] = 50;
        if (is(268, "ISO 9614-2") || is(269, "ECMA-160")) {
            list[3] = 52, list[4] = 54;
        } else if (is(270, "ANSI S12.12")) {
            list[3] = 71;
        } else if (is(271, "ISO 140")) {
            list[3] = 52, list[5] = 69, list[6] = 70;
        }
    }
    return list;
}

std::string CSurfaceUffWriter::PathName(CSurface* node, CSurface* pathNode, int kind, std::int32_t row,
                                        std::int32_t column) const
{
    // Positions count from 0 inside the program and from 1 in the names: row 0, column 2 is
    // "R1,C3".
    auto position = [](std::int64_t r, std::int64_t c) {
        return "R" + std::to_string(r + 1) + ",C" + std::to_string(c + 1);
    };
    std::vector<std::string> names;
    CSurface* n = node;
    // In a grid export the last name is the position instead of the segment's own name. The walk
    // upwards then begins at the parent, or at pathNode for a position without a segment.
    if (kind == kUffByPosition || kind == kUffEmpty) {
        names.push_back(position(row, column));
        n = kind == kUffEmpty ? pathNode : node->GetParent();
    }
    for (; n; n = n->GetParent()) {
        std::string name = n->GetName();
        const std::size_t stp = name.find(".stp");
        if (stp != std::string::npos)
            name.resize(stp);
        // A node whose name is empty, or was nothing but the ending cut off above, is named by its
        // position, so no part of the path is blank.
        names.push_back(name.empty() ? position(n->m_nRow, n->m_nColumn) : name);
        // The path ends with the top surface as its first name. The count bounds the walk when the
        // node does not lie below m_top.
        if (n == &m_top || names.size() > 4096)
            break;
    }
    std::string path;
    // Names were collected from the bottom up and are joined in reverse, for example
    // "Job\Wall\R1,C3".
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty())
            path += '\\';
        path += *it;
    }
    return ShortenRecordPath(path);
}

std::string CSurfaceUffWriter::IdLine3(CSurface* node) const
{
    const CZRTime time = node->GetMeasurementTime();
    static const char* months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    std::string monthNames = Text(1702, months);
    // The month is picked by offset, three characters each, so a shorter resource text would be
    // read past its end.
    if (monthNames.size() < 36)
        monthNames = months;
    char buffer[64];
    // Keeps the offset into the month names between 0 and 33, whatever the time object returns.
    const int month = std::clamp(time.GetMonth(), 1, 12);
    std::snprintf(buffer, sizeof buffer, "%02d-%.3s-%02d %02d:%02d:%02d", time.GetDay(),
                  monthNames.c_str() + (month - 1) * 3, time.GetYear() % 100, time.GetHour(), time.GetMinute(),
                  time.GetSecond());
    std::string line = buffer;
    std::string span = "00:00:00";
    const double scan = node->m_dScanTime;
    // Leaves "00:00:00" for a missing, negative or not finite time. The upper limit keeps the
    // conversion to whole seconds in range.
    if (scan != kSurfaceNoValue && std::isfinite(scan) && scan >= 0 && scan < 1e9) {
        const long long seconds = static_cast<long long>(scan);
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
        span = buffer;
        // Only hours can have a single digit: 3725 seconds print as "1:02:05" and become
        // "01:02:05".
        if (span.find(':') == 1)
            span = "0" + span;
    }
    line += " " + span;
    double width = 0.0, height = 0.0;
    SegmentSize(*node, width, height);
    // Height goes before width, the opposite of SegmentSize's argument order.
    line += "  " + FormatUffNumber(height) + " " + FormatUffNumber(width);
    line += m_bAWeighted && IsSurfaceMapQuantity(m_nMapSpectrumType) ? " A" : " L";
    return line;
}

void CSurfaceUffWriter::ExportUff(CSurface* node, int kind, std::int32_t row, std::int32_t column)
{
    if (!node)
        return;
    const std::vector<std::int32_t> list = QuantityList();
    // The first quantity in use stands in wherever a spectrum is needed just for its bands or
    // codes.
    const std::int32_t primary = *std::find_if(list.begin(), list.end(), [](std::int32_t id) { return id != 1; });

    // Band layout for records without a spectrum of their own.
    std::int32_t layoutCount = 0, layoutFirst = 0, layoutType = m_top.GetBandType();
    CSurface* pathNode = node;
    CSurface* timeNode = node;
    if (kind == kUffByPosition || kind == kUffEmpty) {
        // The ring of siblings, from the given segment on.
        std::vector<CSurface*> ring = Ring(node);
        // Puts the given segment first, so its own bands are preferred; then come the later
        // siblings and after them the earlier ones.
        std::rotate(ring.begin(), std::find(ring.begin(), ring.end(), node), ring.end());
        for (CSurface* sibling : ring) {
            CIntensitySpectrum spectrum;
            if (QuantitySpectrum(*sibling, primary, spectrum) && spectrum.GetSize() > 0) {
                layoutCount = spectrum.GetSize();
                layoutFirst = spectrum.GetFirstBand();
                layoutType = spectrum.GetType();
                break;
            }
        }
    }
    if (kind == kUffEmpty) {
        // node is a present segment of the surface: the path runs through its parent, the time is the job's.
        pathNode = node->GetParent() ? node->GetParent() : node;
        timeNode = &m_top;
    }

    for (std::int32_t q : list) {
        if (q == 1)
            continue;
        m_strRecordPath.clear();
        const UffQuantity* quantity = FindUffQuantity(q);
        const bool isSigned = q != 61 && CSurface::IsListedSpectrumType(SpectrumTypeFromCode(q));
        m_strRecordPath = PathName(node, pathNode, kind, row, column);

        CIntensitySpectrum spectrum;
        bool hasSpectrum = false;
        // For the status record the primary quantity's spectrum is computed, because its band
        // codes are what gets written.
        if (kind != kUffEmpty) {
            hasSpectrum = QuantitySpectrum(*node, q == 61 ? primary : q, spectrum);
            // Named and tree exports leave out what cannot be computed. Grid exports go on with
            // the borrowed band layout, so that every position has a record.
            if (!hasSpectrum && (kind == kUffNamed || kind == kUffTree))
                continue;
        }
        if (m_onRecord)
            m_onRecord(m_strRecordPath);
        // Set anew for each record, so after the export the text belongs to the last one written.
        // That is the text LaunchMapping passes on.
        switch (q) {
        case 65: m_strChannelText = Text(950, "Real"); break;
        case 66: m_strChannelText = Text(951, "Ch. 1"); break;
        case 67: m_strChannelText = Text(952, "Ch. 2"); break;
        case 69: m_strChannelText = Text(953, "RI,c"); break;
        case 70: m_strChannelText = Text(954, "RI45\xC2\xB0,c"); break;
        default: m_strChannelText.clear(); break;
        }

        const std::int32_t count = hasSpectrum ? spectrum.GetSize() : layoutCount;
        const std::int32_t first = hasSpectrum ? spectrum.GetFirstBand() : layoutFirst;
        const std::int32_t type = hasSpectrum ? spectrum.GetType() : layoutType;
        const double reference = quantity ? quantity->reference : 1.0;
        const int factor = quantity ? quantity->factor : 10;

        // A line of "-1" opens each data set and another closes it; 58 is the data set type for
        // functions.
        m_file.WriteText("    -1");
        m_file.WriteText("    58");
        m_file.WriteText("ZidUzo");
        m_file.WriteText(Text(1700, "Zerant") + " " + m_strProgram + " " + Text(1701, "Version ") + m_strVersion);
        m_file.WriteText(IdLine3(kind == kUffEmpty ? timeNode : node) + " " + Int(factor, 3) + " " +
                         FormatUffNumber(reference));
        m_file.WriteText(m_strRecordPath);
        m_file.WriteText("NONE");
        m_file.WriteText("   12         0    0         0 NONE               1   0 NONE               0   0");
        // The 0 after the band count declares uneven spacing, which is why every value below is
        // preceded by its frequency.
        m_file.WriteText("         2" + Int(count, 10) + "         0" + " " + FormatUffNumber(0) + " " +
                         FormatUffNumber(0) + " " + FormatUffNumber(0));
        m_file.WriteText("        18    0    0    0 Frequency            Hz");
        m_file.WriteText(std::string("        15    0    0    0") + (quantity ? quantity->label : "") +
                         (quantity ? quantity->unit : ""));
        m_file.WriteText("         0    0    0    0 NONE                 NONE");
        m_file.WriteText("         0    0    0    0 NONE                 NONE");

        // The node's own status bits are merged into each band's code for the status record; an
        // empty position has none.
        const std::uint32_t nodeStatus = kind == kUffEmpty ? 0 : node->GetStatusFlags();
        std::string line;
        int pairs = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t band = BandPlus(first, k);
            double frequency = GetBandFrequency(band, type);
            // Used where the record has no spectrum or the level is not finite; read back through
            // the formula, the reference is a level of 0 dB.
            double value = reference;
            if (q == 61) {
                // Cut to the low 12 bits, so the sign bit is not exported: band code 0x1001 with
                // node status 0x10 is written as 17.
                value = hasSpectrum ? double(StatusCodeBits(spectrum.GetBandCodes(k) | nodeStatus)) : 0.0;
            } else if (hasSpectrum) {
                const double level = spectrum.GetAt(k);
                // A band without a value keeps its mark level (-326, -327): written through the same
                // formula it reads back as that mark, never as a level of 0 dB.
                if (std::isfinite(level)) {
                    double l = level;
                    if (IsSurfaceMapQuantity(q) && m_bAWeighted)
                        l += GetBandAWeighting(band, type);
                    // An intensity level of 60 dB becomes 1e-12 * 10^6 = 1e-6 W/m^2, and a
                    // pressure level of 94 dB about 1 Pa.
                    value = reference * std::pow(10.0, l / factor);
                    // The level itself carries no direction; for signed quantities it comes back
                    // from the band code.
                    if (isSigned && (spectrum.GetBandCodes(k) & kNegative))
                        value = -value;
                }
            }
            line += " " + FormatUffNumber(frequency) + " " + FormatUffNumber(value);
            // Three pairs make six numbers of 13 characters with their blanks, 78 in all, which
            // stays within an 80-column line.
            if (++pairs == 3) {
                m_file.WriteText(line);
                line.clear();
                pairs = 0;
            }
        }
        // Writes the last, partly filled line: 7 bands give two full lines and one with a single
        // pair.
        if (!line.empty())
            m_file.WriteText(line);
        m_file.WriteText("    -1");
    }
    // A node's records precede those of its children. Row and column are not used for this kind,
    // hence the -1.
    if (kind == kUffTree)
        for (CSurface* child = node->GetFirstChild(); child; child = child->GetNextChild())
            ExportUff(child, kUffTree, -1, -1);
}

void CSurfaceUffWriter::ExportSurfaceUff(CSurface* segment, bool fill)
{
    const std::vector<CSurface*> ring = Ring(segment);
    const PositionMap map = MapPositions(ring, kMaxPositions);
    // No segment at all, or a grid over the limit: nothing is written and no error is reported.
    if (map.cells.empty())
        return;
    for (std::int32_t row = map.bounds.minRow; row <= map.bounds.maxRow; ++row)
        for (std::int32_t column = map.bounds.minCol; column <= map.bounds.maxCol; ++column) {
            // With fill each position of the rectangle is written, row by row. A gap takes its
            // parent path and band layout from the given segment.
            if (CSurface* present = map.At(row, column))
                ExportUff(present, fill ? kUffByPosition : kUffNamed, row, column);
            else if (fill)
                ExportUff(segment, kUffEmpty, row, column);
        }
}

SegmentAreaCheck CheckSegmentAreas(CSurface* segment)
{
    SegmentAreaCheck check;
    const std::vector<CSurface*> ring = Ring(segment);
    const PositionMap map = MapPositions(ring, kMaxPositions);
    check.complete = !map.cells.empty() &&
                     std::none_of(map.cells.begin(), map.cells.end(), [](CSurface* s) { return !s; });
    double sumWidth = 0.0, sumHeight = 0.0;
    int count = 0;
    bool otherShape = false;
    // Runs over the grid rather than the ring, so segments sharing a position count once, just as
    // they are exported.
    for (CSurface* s : map.cells) {
        if (!s)
            continue;
        if (s->GetShapeKind() != CSurface::kSegment) {
            otherShape = true;
            continue;
        }
        double w = 0.0, h = 0.0;
        SegmentSize(*s, w, h);
        sumWidth += w;
        sumHeight += h;
        ++count;
    }
    check.anySegment = count > 0;
    // Leaves before the division when there is nothing to average.
    if (!check.anySegment)
        return check;
    check.avgWidth = sumWidth / count;
    check.avgHeight = sumHeight / count;
    // Very large sizes can overflow the sums; 0 makes LaunchMapping stop with message 639.
    if (!std::isfinite(check.avgWidth) || !std::isfinite(check.avgHeight))
        check.avgWidth = check.avgHeight = 0.0;
    // Sizes are compared after rounding to hundredths, so 0.504 equals 0.50 but 0.506 does not.
    auto hundredths = [](double v) { return std::trunc(v * 100.0 + 0.5); };
    check.allAlike = !otherShape;
    for (CSurface* s : map.cells) {
        if (!s || s->GetShapeKind() != CSurface::kSegment)
            continue;
        double w = 0.0, h = 0.0;
        SegmentSize(*s, w, h);
        if (hundredths(w) != hundredths(check.avgWidth) || hundredths(h) != hundredths(check.avgHeight))
            check.allAlike = false;
    }
    return check;
}

// Message 638 stands for a missing selection or too small a grid, 639 for segments without a size,
// 646 for a backend that fails, and -1 for an export given up or failed, with fileError filled in
// when a file was the reason.
MappingLaunchResult LaunchMapping(const MappingLaunch& launch, std::unique_ptr<MappingBackend>& backend,
                                  const std::function<std::unique_ptr<MappingBackend>()>& makeBackend)
{
    MappingLaunchResult result;
    result.recordPath = launch.recordPath;
    result.channelText = launch.channelText;
    if (!launch.top || !launch.selected) {
        result.message = 638;
        return result;
    }
    const std::vector<CSurface*> ring = Ring(launch.selected);
    const Bounds bounds = BoundsOf(ring);
    // At least three rows and three columns are needed. A segment without a parent forms a 1 x 1
    // grid and ends here too.
    if (bounds.Rows() < 3 || bounds.Columns() < 3) {
        result.message = 638;
        return result;
    }
    const SegmentAreaCheck check = CheckSegmentAreas(launch.selected);
    // The averages are handed out even when a test further down stops the launch.
    if (check.anySegment) {
        result.checked = true;
        result.avgWidth = check.avgWidth;
        result.avgHeight = check.avgHeight;
    }
    if (!check.anySegment || check.avgWidth == 0.0 || check.avgHeight == 0.0) {
        result.message = 639;
        return result;
    }
    // Without a callback to ask, differing sizes count as refused.
    if (!check.allAlike && !(launch.askDiffering && launch.askDiffering())) {
        result.message = -1;
        return result;
    }

    std::string& channel = result.channelText;
    std::string& recordPath = result.recordPath;
    try {
        const std::filesystem::path folder = platform::MakeTempFolder("mapping-");
        result.uffPath = (folder / "PH_NSI.UFF").string();
        // The name is made new in the program's own folder, never through a link; the writer then
        // puts its file in place of this one.
        if (!platform::WriteNewFile(result.uffPath, {}, 0600)) {
            // Saved at once, because later calls may overwrite errno.
            const int err = errno;
            result.message = -1;
            result.fileError = platform::FileException(platform::FileException::CauseFromErrno(err), err,
                                                       result.uffPath)
                                   .what();
            return result;
        }
        CUFFFile file;
        platform::FileException error(platform::FileException::none);
        if (!file.Open(result.uffPath, error)) {
            result.message = -1;
            result.fileError = error.what();
            return result;
        }
        if (launch.writing)
            launch.writing();
        CSurfaceUffWriter writer(*launch.top, file);
        writer.m_nMapSpectrumType = launch.mapSpectrumType;
        writer.m_bAWeighted = launch.aWeighted;
        writer.m_strProgram = launch.program;
        writer.m_strVersion = launch.version;
        writer.m_onRecord = launch.onRecord;
        writer.m_strRecordPath = recordPath;
        writer.m_strChannelText = channel;
        // Filled, because the backend is told the full number of rows and columns and so expects a
        // record at each position.
        writer.ExportSurfaceUff(launch.selected, true);
        // Closed before the backend is given the file name, so that it finds the complete file.
        file.Close();
        channel = writer.m_strChannelText;
        recordPath = writer.m_strRecordPath;
    } catch (const std::exception& e) {
        result.message = -1;
        result.fileError = e.what();
        return result;
    }

    // A backend from an earlier launch is used again while it is alive. Only a newly made one has
    // to connect, and one that fails is dropped so the next launch starts afresh.
    if (backend && !backend->IsAlive())
        backend.reset();
    if (!backend) {
        backend = makeBackend ? makeBackend() : nullptr;
        if (!backend || !backend->Connect()) {
            backend.reset();
            result.message = 646;
            return result;
        }
    }
    // The record path without its last name: "Job\Wall\R3,C4" gives "Job\Wall". Without a
    // backslash it is empty.
    const std::string folder = recordPath.substr(0, recordPath.rfind('\\') == std::string::npos ? 0 : recordPath.rfind('\\'));
    // The chain stops at the first call that fails, and Map comes last because it relies on the
    // texts and the weighting already being set.
    const bool ok = backend->SetText(1, "") && backend->SetText(2, "") && backend->SetText(3, "") &&
                    backend->SetText(4, channel) && backend->SetText(5, FirstLine(launch.headerField3)) &&
                    backend->SetText(6, FirstLine(launch.headerField5)) &&
                    backend->SetAWeighting(launch.aWeighted && IsSurfaceMapQuantity(launch.mapSpectrumType)) &&
                    backend->Map(folder, static_cast<std::int32_t>(bounds.Rows()),
                                 static_cast<std::int32_t>(bounds.Columns()), check.avgWidth, check.avgHeight,
                                 result.uffPath);
    if (!ok)
        result.message = 646;
    return result;
}
