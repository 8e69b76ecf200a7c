/*
 * Converts an instrument job folder into a surface document. ConvertJobFolder, registered for .SI,
 * calls ConvertJob, which reads the setup file, then result.dat for the times, then tree.srf for
 * the surfaces, each of which names a numbered .sgm file with its segments. Fields are read at
 * fixed offsets within named blocks. The readers share m_fileBytes, which holds whichever file is
 * being read, and the band type, first band and units, so the setup must be read before any
 * surface. A position past the end throws ConvertFormatError, which ends a segment file early and
 * elsewhere gives up the job.
 */
#include "surface/convert_qm4945.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/view_collection.h"
#include "surface/surface.h"
#include "surface/surface_doc.h"
#include "surface/surface_func.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kModule = "ZR6150 QM4945";
constexpr std::int32_t kTotal = CParamDesc::pkTotal;
constexpr std::int32_t kNumber = CParamDesc::pskNumber;
constexpr std::int32_t kText = CParamDesc::pskText;
constexpr std::int32_t kDateTime = CParamDesc::pskDateTime;
constexpr std::int32_t kSpectrum = CParamDesc::pskSpectrum;
constexpr std::int32_t kTree = CParamDesc::pskDirectionNumber;

constexpr double kSquareMetresPerSquareFoot = 0.0929030401442212;
constexpr double kCubicMetresPerCubicFoot = 0.028316846609230496;

// The whole file when it opens and holds at most limit bytes.
bool ReadWhole(const fs::path& path, std::uint64_t limit, std::string& out)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    const std::uintmax_t size = fs::file_size(path, ec);
    // The size is checked before the buffer is allocated, so the limit also bounds the memory
    // used.
    if (ec || size > limit)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), static_cast<std::streamsize>(size));
    // Keeps just the bytes that arrived when the read falls short. The result is still true, and
    // the readers' position checks deal with the missing end.
    out.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// A block header at start: name, data offset and length field, read in a window of the given size.
struct BlockHeader {
    // The name and the window are views into the content passed in, so a header is valid only as
    // long as those bytes are neither changed nor moved.
    std::string_view name;
    std::uint64_t data = 0;
    std::uint64_t length = 0;
    std::string_view window;
};

bool ReadBlockHeader(std::string_view content, std::uint64_t start, std::size_t windowSize, BlockHeader& out)
{
    if (start >= content.size())
        return false;
    out.window = content.substr(static_cast<std::size_t>(start), windowSize);
    const std::size_t blank = out.window.find(' ');
    const std::size_t brace = out.window.find('{');
    // A header needs a blank that ends the name and, after it, a brace, both within the window.
    if (blank == std::string_view::npos || brace == std::string_view::npos || blank > brace)
        return false;
    out.name = out.window.substr(0, blank);
    // The data begins two characters after the position of the brace: a block at 200 with its
    // brace at index 30 has its data at 232.
    out.data = start + brace + 2;
    if (out.data > content.size())
        return false;
    // The length is the number in the ten characters before the brace, or from the start of the
    // window if there are fewer. A negative number counts as 0, so no caller can step backwards.
    out.length = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, LeadingNumber(out.window.substr(brace >= 10 ? brace - 10 : 0))));
    return true;
}

// Where the blocks begin: after the first empty line of a file with the container header.
std::uint64_t FirstBlock(std::string_view content)
{
    if (content.substr(0, 6) != "ZR6150")
        return 0;
    const std::size_t empty = content.find("\n\n");
    // Without an empty line the result is the size of the content, so the callers' loops find no
    // block.
    return empty == std::string_view::npos ? content.size() : empty + 2;
}

// The format has to take a double and then a string, as "%3.1f %s" does. A result of more than 127
// characters is cut.
std::string Printf(const char* format, double value, const char* unit)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value, unit);
    return text;
}

// The number is padded with zeros to four digits, so 7 gives 0007.sgm.
std::string FileNumberName(std::int32_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*i.sgm", 4, static_cast<int>(number));
    return text;
}

void SetTimeField(CMeasurementInfo* info, std::int32_t field, std::int32_t seconds)
{
    const double t = InstrumentSecondsToTime(seconds);
    // A time that converts to 0 or less leaves the field unset.
    if (info && t > 0)
        info->SetTime(field, CZRTime(t));
}

void SetTextField(CMeasurementInfo* info, std::int32_t field, const std::string& text)
{
    if (info)
        info->SetText(field, text);
}

} // namespace

CConvertQM4945::CConvertQM4945() : CConvert6150(-12301) {}

// The position is checked in 64 bits before it is narrowed to 32. Without that, 4294967300 would
// become 4 and read a wrong field instead of throwing.
std::int16_t CConvertQM4945::Word(std::string_view content, std::uint64_t position) const
{
    if (position > content.size())
        throw ConvertFormatError();
    return GetWord(content, static_cast<std::uint32_t>(position));
}

std::int32_t CConvertQM4945::Long(std::string_view content, std::uint64_t position) const
{
    if (position > content.size())
        throw ConvertFormatError();
    return GetLong(content, static_cast<std::uint32_t>(position));
}

std::string CConvertQM4945::Chars(std::string_view content, std::uint64_t position, std::size_t count) const
{
    // Testing the position first keeps the subtraction from wrapping below zero.
    if (position > content.size() || content.size() - position < count)
        throw ConvertFormatError();
    std::string_view text = content.substr(static_cast<std::size_t>(position), count);
    // A text shorter than its field ends at the first null character: nine bytes holding "Front"
    // and nulls give "Front". Without a null the whole field is taken.
    return std::string(text.substr(0, text.find('\0')));
}

bool CConvertQM4945::ParseJobBlocks(std::uint32_t length)
{
    const std::string_view content = std::string_view(m_fileBytes).substr(0, length);
    // 0 stands for a block that was not found. It cannot be a real offset, as data starts behind a
    // name, a blank and a brace.
    m_jobMeas = m_gpsData = m_spectrumSetup = m_surfaceSetup = m_serialNo = 0;
    m_nJobVersion = 0;
    std::uint64_t start = FirstBlock(content);
    while (start + 5 < content.size()) {
        BlockHeader header;
        // One malformed header makes the whole job fail, whereas blocks with other names are
        // merely skipped. A name that occurs twice keeps its last offset.
        if (!ReadBlockHeader(content, start, 50, header))
            return false;
        const auto data = static_cast<std::uint32_t>(header.data);
        if (header.name == "CJobMeas") {
            m_jobMeas = data;
            const std::size_t first = header.window.find(' ');
            const std::size_t second = header.window.find(' ', first + 1);
            // The version is the number between the first and second blank, so a header that
            // begins "CJobMeas 13 " gives 13. ReadSetup reads its later fields from version 13 on.
            m_nJobVersion = static_cast<std::int32_t>(LeadingNumber(header.window.substr(
                first + 1, second == std::string_view::npos ? 0 : second - first - 1)));
        } else if (header.name == "CGPSData") {
            m_gpsData = data;
        } else if (header.name == "CMeasSpectrumSetup") {
            m_spectrumSetup = data;
        } else if (header.name == "CSurfaceSetup") {
            m_surfaceSetup = data;
        } else if (header.name == "C6150SerialNo") {
            m_serialNo = data;
        }
        // Four more characters follow the data: data at 232 with length 120 puts the next block at
        // 356. Even a length of 0 moves start forward, so the loop ends.
        start = header.data + header.length + 4;
    }
    return true;
}

bool CConvertQM4945::FindResultData(std::uint32_t length)
{
    const std::string_view content = std::string_view(m_fileBytes).substr(0, length);
    m_resultData = 0;
    std::uint64_t start = FirstBlock(content);
    while (start + 5 < content.size()) {
        BlockHeader header;
        if (!ReadBlockHeader(content, start, 50, header))
            return false;
        // The first block of this name is taken and the search stops. A file without it costs the
        // job only its start and end times.
        if (header.name == "CResultData") {
            m_resultData = static_cast<std::uint32_t>(header.data);
            return true;
        }
        start = header.data + header.length + 4;
    }
    return false;
}

bool CConvertQM4945::NextSurfaceBlock(std::uint32_t length, std::uint32_t& dataOffset,
                                      std::uint64_t& position)
{
    // The result tells whether more than five bytes remain after the block, not whether a block
    // was found. For that callers test dataOffset, which stays 0 on failure, and position is then
    // unchanged.
    const std::string_view content = std::string_view(m_fileBytes).substr(0, length);
    dataOffset = 0;
    BlockHeader header;
    if (!ReadBlockHeader(content, position, 100, header) || header.name != "CSurface")
        return false;
    dataOffset = static_cast<std::uint32_t>(header.data);
    position = header.data + header.length + 4;
    // The size is tested first because subtracting 5 from a smaller unsigned size would wrap to a
    // huge number.
    return content.size() > 5 && position < content.size() - 5;
}

void CConvertQM4945::ReadSurfaceGeometry(CSurface* surface, std::uint32_t g)
{
    const std::string_view content = m_fileBytes;
    // Depends on m_bImperial, which ReadSetup sets, so the setup has to be read first. A raw
    // length of 250 becomes 2.5 in a metric job and 0.79375 in an imperial one.
    const double f = m_bImperial ? 0.003175 : 0.01;
    const double areaFactor = m_bImperial ? 9.264483055186375e-05 : 0.0001;
    std::array<std::uint8_t, CSurface::kShapeSize>& shape = surface->m_shape;
    // Clears what an earlier kind or a shorter layout would leave, since each kind below fills
    // only its own fields.
    shape.fill(0);
    // The shape is a byte array with fields at fixed offsets. Copying the bytes writes an int or a
    // double there without treating the array as another type.
    auto putInt = [&](std::size_t at, std::int32_t v) { std::memcpy(shape.data() + at, &v, sizeof v); };
    auto putDouble = [&](std::size_t at, double v) { std::memcpy(shape.data() + at, &v, sizeof v); };
    auto word = [&](std::uint32_t offset) { return static_cast<std::int32_t>(Word(content, std::uint64_t(g) + offset)); };
    auto length = [&](std::uint32_t offset) { return word(offset) * f; };

    // The kind is stored before the switch, so an unknown one keeps its number with the rest of
    // the shape zero.
    const std::int32_t kind = word(0);
    putInt(0, kind);
    switch (kind) {
    case CSurface::kSegment:
        putDouble(8, Long(content, std::uint64_t(g) + 11) * areaFactor);
        putDouble(16, length(15));
        putDouble(24, length(17));
        break;
    case CSurface::kGrid:
        putInt(8, word(11));
        putInt(12, word(13));
        // The six lengths come from offsets 15 to 25 in steps of 2 and go to shape offsets 16 to
        // 56 in steps of 8.
        for (std::uint32_t i = 0; i < 6; ++i)
            putDouble(16 + 8 * i, length(15 + 2 * i));
        break;
    case CSurface::kBox:
        for (std::uint32_t i = 0; i < 3; ++i)
            putDouble(8 + 8 * i, length(11 + 2 * i));
        // Ten words from offsets 17 to 35 become ints at shape offsets 32 to 68.
        for (std::uint32_t i = 0; i < 10; ++i)
            putInt(32 + 4 * i, word(17 + 2 * i));
        break;
    case CSurface::kSphere:
        putInt(8, word(11));
        putDouble(16, length(13));
        putInt(24, word(15));
        putInt(28, word(17));
        break;
    case CSurface::kCylinder:
        putInt(8, word(11));
        putInt(12, word(15));
        putInt(16, word(17));
        // The record has this length between two counts, while the shape keeps the three ints
        // together at 8, 12 and 16 with the lengths after them.
        putDouble(24, length(13));
        putDouble(32, length(19));
        putDouble(40, length(21));
        putDouble(48, length(23));
        break;
    default:
        break;
    }
}

bool CConvertQM4945::ReadSegment(CSurface* parent, std::uint32_t d, bool ansi)
{
    const std::string_view content = m_fileBytes;
    // Held by a unique_ptr until the record is complete, so a ConvertFormatError thrown halfway
    // frees it and the parent receives no partial segment.
    auto segment = std::make_unique<CSurface>(0, 0, std::string());
    const std::uint64_t D = d;
    segment->m_nRow = Word(content, D);
    segment->m_nColumn = Word(content, D + 2);
    // The cast keeps the status unsigned: a raw -1 is stored as 65535.
    segment->m_nStatus = static_cast<std::uint16_t>(Word(content, D + 41));
    ReadSurfaceGeometry(segment.get(), d + 4);

    // Band flags, held inside the flag area in front of the levels.
    const bool third = m_nBandType == 4;
    // A negative count is taken as no flags.
    std::int32_t n = std::max<std::int32_t>(0, Word(content, D + 43));
    bool truncated = false;
    // A record of the narrower band type with more than nine flags keeps nine and is read with the
    // wider layout, in which the fields after the flags lie 36 bytes further on.
    if (!third && n > 9) {
        n = 9;
        truncated = true;
    }
    const std::uint32_t x = third || truncated ? 36 : 0;
    // The flags start at 45 and the levels at 67 plus the shift, so the wider layout has room for
    // (36 + 67 - 45) / 2 = 29 flags. A larger count would read levels as flags.
    n = std::min<std::int32_t>(n, static_cast<std::int32_t>((x + 67 - 45) / 2));
    CSpectrum flags(m_nBandType, m_nFirstBand);
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t flag = Word(content, D + 45 + 2 * static_cast<std::uint64_t>(k));
        // In ANSI records two flag bits have other places and are moved to the ones used here:
        // 0x2800 becomes 0x30000.
        if (ansi) {
            if (flag & 0x2000)
                flag = (flag & ~0x2000) | 0x10000;
            if (flag & 0x800)
                flag = (flag & ~0x800) | 0x20000;
        }
        flags.SetAt(k, flag);
    }
    segment->m_bandCodes = CIntensitySpectrum(flags);

    // An ANSI record has extra fields in between, which push the later ones back by growing
    // amounts: the scan time from 79 to 87, the overload from 83 to 99 and the number of scans
    // from 85 to 105.
    const std::uint32_t a = ansi ? 8 : 0, s = ansi ? 16 : 0, u = ansi ? 20 : 0;
    const std::uint64_t X = D + x;
    segment->m_dCalibration1 = RawToLevel(Word(content, X + 67));
    segment->m_dCalibration2 = RawToLevel(Word(content, X + 69));
    const double start = InstrumentSecondsToTime(Long(content, X + 71));
    segment->m_startTime = CZRTime(start);
    segment->m_calibrationTime = CZRTime(InstrumentSecondsToTime(Long(content, X + 75)));
    // Divides by 1000 and rounds to the nearest whole number: 2499 gives 2 and 2500 gives 3. The
    // sum is made in 64 bits so that adding 500 cannot overflow.
    segment->m_dScanTime = static_cast<double>((static_cast<std::int64_t>(Long(content, X + 79 + a)) + 500) / 1000);
    const std::int16_t tenths = Word(content, X + 83 + s);
    // -1 is passed on as it is and not scaled as tenths.
    segment->m_dOverload = tenths == -1 ? -1.0 : TenthsToValue(tenths);
    segment->m_nScans = Word(content, X + 85 + u);

    // Spectrum records; a count is held inside its record.
    const std::uint32_t recordSize = third ? 62 : 26;
    // Each record starts with two words, the count and the type. The remaining space holds 29
    // values in a record of 62 bytes and 11 in one of 26.
    const std::int32_t maxValues = static_cast<std::int32_t>((recordSize - 4) / 2);
    const int records = ansi ? 6 : 3;
    for (int j = 0; j < records; ++j) {
        const std::uint64_t r = X + 87 + u + std::uint64_t(j) * recordSize;
        const std::int32_t m = std::clamp<std::int32_t>(Word(content, r), 0, maxValues);
        const std::int32_t type = Word(content, r + 2);
        if (type == 0 || type >= 35)
            continue;
        // Of the six ANSI records the fourth and sixth are skipped, whatever type they carry.
        if (ansi && (j == 3 || j == 5))
            continue;
        CSpectrum spectrum(m_nBandType, m_nFirstBand);
        for (std::int32_t k = 0; k < m; ++k)
            spectrum.SetAt(k, RawToLevel(Word(content, r + 4 + 2 * std::uint64_t(k))));
        // A record of type 7 carries one more value directly behind its last band, read only when
        // the record still has room. With 9 bands it lies at r + 22, inside the 26 bytes.
        if (type == 7 && m < maxValues)
            segment->m_dRepeatability = RawToLevel(Word(content, r + 4 + 2 * std::uint64_t(m)));
        // The third and fifth ANSI records are stored under 101 and 102 instead of their own type,
        // so they do not take the place of a spectrum already set under that type.
        segment->SetSpectrum(ansi && j == 2 ? 101 : ansi && j == 4 ? 102 : type, spectrum);
    }
    // From here on the parent has the segment. An ANSI segment is calculated after it has been
    // added and its spectra are set.
    CSurface* added = segment.release();
    parent->AddChild(added);
    if (ansi)
        added->CalculateFromSegments();
    return true;
}

bool CConvertQM4945::ReadSegmentFile(CSurface* parent, const std::string& path)
{
    std::string content;
    // Only an unreadable file or one without the module name gives false, which makes the caller
    // give up the job. A file with no segments, or one that breaks off, still counts as read.
    if (!ReadWhole(path, kMaxJobFile, content) || content.find(kModule) == std::string::npos)
        return false;
    // The segment file is the file being read until its segments are in; then the one before is again.
    struct Current {
        std::string& bytes;
        std::string before;
        ~Current() { bytes = std::move(before); }
    } current{m_fileBytes, std::exchange(m_fileBytes, std::move(content))};
    // Taken after the exchange above; ReadSegment reads through m_fileBytes as well, so the
    // offsets found here fit the bytes it sees.
    const std::string_view bytes = m_fileBytes;
    const std::size_t empty = bytes.find("\n\n");
    if (empty == std::string::npos)
        return true;
    std::uint64_t start = empty + 2;
    while (bytes.size() > 5 && start < bytes.size() - 5) {
        BlockHeader header;
        if (!ReadBlockHeader(bytes, start, 100, header))
            break;
        const bool plain = header.name == "CSegment", ansi = header.name == "CANSISegment";
        // The first block with any other name ends the segments of the file.
        if (!plain && !ansi)
            break;
        try {
            // A record that breaks off is freed inside ReadSegment; the segments added before it
            // stay.
            ReadSegment(parent, static_cast<std::uint32_t>(header.data), ansi);
        } catch (const ConvertFormatError&) {
            break; // a record cut short ends the file's segments
        }
        start = header.data + header.length + 4;
    }
    return true;
}

bool CConvertQM4945::ReadSurfaceRecord(CSubSurfaceDoc* node, CSurface* surface, std::uint32_t p)
{
    const std::string_view tree = m_fileBytes;
    const std::uint64_t P = p;
    surface->m_nRow = Word(tree, P);
    surface->m_nColumn = Word(tree, P + 2);
    surface->m_strName = Chars(tree, P + 6, 9);
    // The node is null for a first surface without document nodes; then only the surface gets the
    // name.
    if (node)
        node->Rename(surface->m_strName, false);
    surface->m_nStatus = static_cast<std::uint16_t>(Word(tree, P + 41));
    ReadSurfaceGeometry(surface, p + 4);
    surface->m_nCursorRow = Word(tree, P + 49);
    surface->m_nCursorColumn = Word(tree, P + 51);
    const fs::path folder(m_strFolder);
    // The word at 53 numbers the segment file, so 12 means 0012.sgm, looked up as it is spelled in
    // the folder. Using just the file name part keeps the path inside the job folder.
    const fs::path file = ResolveInFolder(folder, FileNumberName(Word(tree, P + 53)));
    return ReadSegmentFile(surface, (folder / file.filename()).string());
}

bool CConvertQM4945::BuildSurface(CSurfaceDoc* doc, CSubSurfaceDoc* node, CSurface* surface,
                                  std::uint32_t length, std::uint32_t& data, std::uint64_t& position)
{
    if (!ReadSurfaceRecord(node, surface, data))
        return false;
    struct Pending {
        CSurface* surface;
        CSubSurfaceDoc* node;
        std::int32_t children;
    };
    // The records lie in the file parent first, each followed by its descendants. This stack holds
    // the surfaces whose children are still to come. With counts of 2 for the root and 1 for its
    // child A, the records are read as root, A, A's child, then B.
    std::vector<Pending> open;
    // Without a node the stack stays empty, and the children of the surface are not read.
    if (node)
        open.push_back({surface, node, Word(m_fileBytes, std::uint64_t(data) + 43)});
    while (!open.empty()) {
        if (open.back().children <= 0) {
            open.pop_back();
            continue;
        }
        // Counted down before the child is pushed, since a push can move the entries and makes the
        // child the last one.
        --open.back().children;
        std::uint32_t childData = 0;
        NextSurfaceBlock(length, childData, position);
        if (childData == 0)
            return true; // no record left: the surfaces read so far stay
        // The stack holds the ancestors still open, so its size is the depth the new child would
        // get.
        if (static_cast<int>(open.size()) >= kMaxDepth)
            return false; // deeper than a project can hold: nothing of the job is kept
        const Pending parent = open.back();
        auto* child = new CSurface(0, 0, std::string());
        // The child joins its parent before its record is read, so the failure return below does
        // not have to delete it.
        parent.surface->AddChild(child);
        auto* childNode = new CSubSurfaceDoc(doc, child, parent.node, std::string(), CSurfaceDoc::kImage,
                                             CSurfaceDoc::kImage);
        data = childData;
        if (!ReadSurfaceRecord(childNode, child, childData))
            return false;
        open.push_back({child, childNode, Word(m_fileBytes, std::uint64_t(childData) + 43)});
    }
    return true;
}

void CConvertQM4945::ReportUnsupportedStandard(bool show)
{
    if (!show)
        return;
    // The flag is set together with the message. ConvertJobFolder passes it on, so the caller can
    // tell that the user has already been informed.
    m_bUnsupportedStandard = true;
    platform::CurrentPrompts().MessageBox(LoadResourceString(409), {}, platform::MB_OK);
}

void CConvertQM4945::ReadSetup(CTopSurface* top, CMeasurementInfo* info, std::string_view setup)
{
    // Needs the block offsets and version from ParseJobBlocks and the band type and standard from
    // ConvertJob. The wider band type has more room per spectrum, so its later fields lie further
    // on.
    const std::uint64_t D = m_jobMeas;
    const bool third = m_nBandType == 4;
    const std::uint64_t T = third ? 66 : 42;
    const std::uint64_t A = third ? 638 : 566;
    const std::int32_t N = third ? 27 : 9;
    // AddParameters later adds one parameter per band from this count.
    m_nBandCount = N;

    // Grade, probe spacer, level, units, time of the job.
    const std::int32_t grade = Word(setup, D + 10);
    top->m_nGrade = grade;
    if (grade == 0 || grade == 1)
        SetTextField(info, 95, LoadResourceString(grade == 0 ? 287 : 280));
    const double spacer = Word(setup, D + 16) * 0.1;
    SetTextField(info, 96, Printf("%3.1f %s", spacer, "mm"));
    const double level = RawToLevel(Word(setup, D + 12));
    top->m_dKValue = level;
    SetTextField(info, 97, FormatDecimal(level, 0));
    // Read here for the area units below and, later, for the lengths in ReadSurfaceGeometry.
    m_bImperial = Word(setup, D + 24) == 1;
    SetTimeField(info, 99, Long(setup, D + (third ? 142 : 138)));

    // Has to be known before the spectra below are built, since each of them is given the first
    // band.
    m_nFirstBand = BandIndexFromFrequency(third ? 25.0 : 31.5, m_nBandType);

    // The three set-up spectra; the first one's count is held before the second.
    const std::int32_t room = static_cast<std::int32_t>(((third ? 164 : 146) - (T + 2)) / 2);
    // The first spectrum may fill the space up to the second: (146 - 44) / 2 = 51 values, or (164
    // - 68) / 2 = 48 in the wider layout. A larger or negative count is held to this range.
    const std::int32_t n = std::clamp<std::int32_t>(Word(setup, D + T), 0, room);
    CSpectrum first(m_nBandType, m_nFirstBand);
    for (std::int32_t k = 0; k < n; ++k)
        first.SetAt(k, Word(setup, D + T + 2 + 2 * std::uint64_t(k)));
    top->m_bandMask = first;
    const double a = RawToLevel(Word(setup, D + 18) + 3000);
    const double c = RawToLevel(Word(setup, D + 126));
    CSpectrum second(m_nBandType, m_nFirstBand), thirdSpectrum(m_nBandType, m_nFirstBand);
    for (std::int32_t k = 0; k < N; ++k) {
        const double l = RawToLevel(Word(setup, D + (third ? 164 : 146) + 2 * std::uint64_t(k)));
        // Each level is raised by the two offsets, so 10 with c = 1 and a = 30 gives 41. A value
        // of -326 is kept as it is, because the sum would make it look like an ordinary level.
        second.SetAt(k, l == -326.0 ? -326.0 : l + c + a);
        thirdSpectrum.SetAt(k, Word(setup, D + (third ? 236 : 218) + 2 * std::uint64_t(k)));
    }
    top->m_residualIndex = second;
    top->m_bandStatus = thirdSpectrum;

    // Application and what the later versions carry.
    std::int32_t application = 0;
    // Earlier versions do not get these fields read and keep application 0.
    if (m_nJobVersion >= 13) {
        application = Word(setup, D + A);
        const std::int32_t channels = Word(setup, D + 480);
        // The exact comparison works because a raw 120 times 0.1 rounds to 12.0 in double.
        if (spacer == 12.0 && channels == 2 && (application != 2 || m_nStandard == 5))
            SetTextField(info, 108,
                         LoadResourceString(468) + LoadResourceString(Word(setup, D + 20) == 1 ? 198 : 199));
        if (application == 2 && channels != 2) {
            const std::int32_t input1 = Word(setup, D + 478), input2 = Word(setup, D + 494);
            if (input1 == 0 || input1 == 1)
                SetTextField(info, 32, LoadResourceString(input1 == 0 ? 311 : 312));
            // Each input has two places for a serial number, and its kind selects one: kind 0
            // reads at 482, any other at 486. The second input does the same at 498 and 502.
            const std::int32_t serial1 = Long(setup, D + (input1 == 0 ? 482 : 486));
            if (serial1 >= 1)
                SetTextField(info, 31, std::to_string(serial1));
            if (input2 == 0 || input2 == 1)
                SetTextField(info, 101, LoadResourceString(input2 == 0 ? 311 : 312));
            const std::int32_t serial2 = Long(setup, D + (input2 == 0 ? 498 : 502));
            if (serial2 >= 1)
                SetTextField(info, 100, std::to_string(serial2));
        }
        // The source room spectrum is created only when this word is set. AddParameters tests the
        // pointer and leaves out the quantities that need it.
        if (Word(setup, D + A + 315) != 0) {
            auto sourceRoom = std::make_unique<CSpectrum>(m_nBandType, m_nFirstBand);
            for (std::int32_t k = 0; k < N; ++k)
                sourceRoom->SetAt(k, RawToLevel(Word(setup, D + 518 + 2 * std::uint64_t(k))));
            top->m_pSourceRoomPressure = std::move(sourceRoom);
        }
        if (application == 1) {
            const double areaUnit = m_bImperial ? 0.001 : 0.0001;
            // A raw 125000 is 12.5 in a metric job and 125 square feet in an imperial one. The
            // text fields show the value in the job's own unit, while the surface stores square
            // metres, here about 11.61.
            const double s = Long(setup, D + A + 47) * areaUnit;
            const double sb2 = Long(setup, D + A + 51) * areaUnit;
            const double v2 = Long(setup, D + A + 55) * 0.01;
            top->m_dRoomArea = m_bImperial ? s * kSquareMetresPerSquareFoot : s;
            top->m_dRoomSurface = m_bImperial ? sb2 * kSquareMetresPerSquareFoot : sb2;
            top->m_dRoomVolume = m_bImperial ? v2 * kCubicMetresPerCubicFoot : v2;
            const char* area = m_bImperial ? "ft\xC2\xB2" : "m\xC2\xB2";
            SetTextField(info, 105, Printf("%3.2f %s", s, area));
            SetTextField(info, 106, Printf("%3.2f %s", sb2, area));
            SetTextField(info, 107, Printf("%3.2f %s", v2, m_bImperial ? "ft\xC2\xB3" : "m\xC2\xB3"));
            const std::string folder = Chars(setup, D + A + 59, 256);
            const std::size_t backslash = folder.rfind('\\');
            // The last part of the path is dropped, so "C:\Jobs\Room1" shows as "C:\Jobs". A path
            // without a backslash leaves the field unset.
            if (backslash != std::string::npos)
                SetTextField(info, 104, folder.substr(0, backslash));
        }
        SetTextField(info, 103, Chars(setup, D + A + 24, 11));
    }
    // An application outside 0 to 2 is kept as 3 and gets no text. AddParameters treats it like 0,
    // since it tests for 1 and 2 only.
    if (application < 0 || application > 2)
        application = 3;
    else
        SetTextField(info, 93, LoadResourceString(281 + static_cast<unsigned>(application)));
    top->m_nApplication = application;

    if (m_gpsData)
        FormatGpsText(info, setup, m_gpsData);
}

void CConvertQM4945::AddSurfaceQuantity(std::int32_t id, std::int32_t firstBand, std::int32_t bandCount,
                                        CInstrumentData* data, CParamDesc* source)
{
    // Adds, for the weights 2 and 6 alike, a total, a spectrum, one number per band and a last
    // number under -200. That is 24 parameters for 9 bands and 60 for 27.
    CSurfaceFunc function;
    const std::int32_t bt = m_nBandType;
    for (std::int32_t w : {2, 6})
        data->AddFunctionParam(CParamDef(id, w, 1, 2, -327), kTotal, kNumber, function, source);
    for (std::int32_t w : {2, 6})
        data->AddFunctionParam(CParamDef(id, w, 1, bt, -327), kTotal, kSpectrum, function, source);
    for (std::int32_t i = 0; i < bandCount; ++i)
        for (std::int32_t w : {2, 6})
            data->AddFunctionParam(CParamDef(id, w, 1, bt, firstBand + i), kTotal, kNumber, function, source);
    for (std::int32_t w : {2, 6})
        data->AddFunctionParam(CParamDef(id, w, 1, bt, -200), kTotal, kNumber, function, source);
}

void CConvertQM4945::AddFamily(CInstrumentData* data, CParamDesc* source, std::int32_t id, bool bandTypedTotals)
{
    // Here the weights 2 and 6 are used for the totals alone; the spectrum, the bands and the last
    // number are added once under weight 1. This makes 13 parameters for 9 bands and 31 for 27.
    CSurfaceFunc function;
    const std::int32_t bt = m_nBandType;
    for (std::int32_t w : {2, 6})
        data->AddFunctionParam(CParamDef(id, w, 1, bandTypedTotals ? bt : 2, -327), kTotal, kNumber, function,
                               source);
    data->AddFunctionParam(CParamDef(id, 1, 1, bt, -327), kTotal, kSpectrum, function, source);
    for (std::int32_t i = 0; i < m_nBandCount; ++i)
        data->AddFunctionParam(CParamDef(id, 1, 1, bt, m_nFirstBand + i), kTotal, kNumber, function, source);
    data->AddFunctionParam(CParamDef(id, 1, 1, bt, -200), kTotal, kNumber, function, source);
}

void CConvertQM4945::AddSpectrum(CInstrumentData* data, CParamDesc* source, std::int32_t id)
{
    CSurfaceFunc function;
    data->AddFunctionParam(CParamDef(id, 1, 1, m_nBandType, -327), kTotal, kSpectrum, function, source);
}

void CConvertQM4945::AddParameters(CInstrumentData* data, CParamDesc* source, const CTopSurface& top)
{
    CSurfaceFunc function;
    auto plain = [&](std::int32_t id, std::int32_t subKind) {
        data->AddFunctionParam(CParamDef(id, 0, 0, 2, -327), kTotal, subKind, function, source);
    };
    for (std::int32_t id : {42, 43})
        plain(id, kNumber);
    for (std::int32_t id : {44, 45})
        plain(id, kText);
    for (std::int32_t id : {46, 62, 27})
        plain(id, kNumber);
    // This quantity is text throughout: three totals under different weights, then one entry per
    // band.
    data->AddFunctionParam(CParamDef(61, 1, 1, 1, -200), kTotal, kText, function, source);
    data->AddFunctionParam(CParamDef(61, 2, 1, 2, -327), kTotal, kText, function, source);
    data->AddFunctionParam(CParamDef(61, 6, 1, 2, -327), kTotal, kText, function, source);
    for (std::int32_t i = 0; i < m_nBandCount; ++i)
        data->AddFunctionParam(CParamDef(61, 1, 1, m_nBandType, m_nFirstBand + i), kTotal, kText, function, source);

    const std::int32_t standard = top.m_nStandard;
    // The standard selects the pair of quantities: 6 takes 66 and 63, 9 takes 66 and 65, 10 takes
    // 66 and 67, 7 takes 64 and 66, 8 takes 64 and 47. The others take 47 and 48.
    if (standard == 6 || standard == 9 || standard == 10) {
        AddSurfaceQuantity(66, m_nFirstBand, m_nBandCount, data, source);
        AddSurfaceQuantity(standard == 9   ? 65
                           : standard == 6 ? 63
                                           : 67,
                           m_nFirstBand, m_nBandCount, data, source);
    } else if (standard == 7 || standard == 8) {
        AddSurfaceQuantity(64, m_nFirstBand, m_nBandCount, data, source);
        AddSurfaceQuantity(standard == 8 ? 47 : 66, m_nFirstBand, m_nBandCount, data, source);
    } else {
        AddSurfaceQuantity(47, m_nFirstBand, m_nBandCount, data, source);
        AddSurfaceQuantity(48, m_nFirstBand, m_nBandCount, data, source);
    }
    const bool twoChannel = top.m_nApplication == 2;
    // Application 2 gets none of the quantities in this block, only the pair above and the dates
    // and numbers at the end.
    if (!twoChannel) {
        AddSurfaceQuantity(49, m_nFirstBand, m_nBandCount, data, source);
        AddFamily(data, source, 50, true);
        // These need the source room spectrum as well as application 1; a setup without it leaves
        // them out.
        if (top.m_nApplication == 1 && top.m_pSourceRoomPressure) {
            AddFamily(data, source, 75);
            AddFamily(data, source, 69);
            AddSpectrum(data, source, 73);
            AddFamily(data, source, 70);
            AddSpectrum(data, source, 74);
        }
        if (standard == 1 || standard == 2 || standard == 4) {
            AddFamily(data, source, 52);
            AddSpectrum(data, source, 53);
        }
        if (standard == 1 || standard == 2 || standard == 3) {
            AddFamily(data, source, 54);
            AddSpectrum(data, source, 55);
            // Standard 3 has not passed through the branch that adds 53, so adding it here does
            // not make it appear twice.
            if (standard == 3) {
                AddFamily(data, source, 71);
                AddSpectrum(data, source, 53);
            }
        }
        AddFamily(data, source, 51);
    }
    for (std::int32_t id : {2, 56})
        plain(id, kDateTime);
    for (std::int32_t id : {57, 58, 59, 60})
        plain(id, kNumber);
}

CInstrumentDoc* CConvertQM4945::ConvertJob(CZRViewCollection* collection, CMeasurementInfo* info,
                                        const std::string& setupPath, const std::string& name)
{
    std::string setup;
    if (!ReadWhole(setupPath, kMaxSetupFile, setup) || setup.find(kModule) == std::string::npos)
        return nullptr;
    m_strFolder = fs::path(setupPath).parent_path().string();
    const fs::path folder(m_strFolder);
    // A copy, because ParseJobBlocks works on m_fileBytes while the header words and ReadSetup
    // below read from setup.
    m_fileBytes = setup;
    // Four of the blocks are required. The serial number block is optional and is tested where it
    // is used.
    if (!ParseJobBlocks(static_cast<std::uint32_t>(m_fileBytes.size())) || !m_jobMeas || !m_gpsData ||
        !m_spectrumSetup || !m_surfaceSetup)
        return nullptr;

    // Declared outside the try so that the handler can delete it; deleting it while still null
    // does nothing.
    CSurfaceDoc* doc = nullptr;
    try {
        const std::uint64_t D = m_jobMeas;
        // Header fields of the job.
        if (info) {
            info->InstrumentCode = 1;
            info->ApplicationCode = 9;
        }
        SetTextField(info, 0, "6150");
        SetTextField(info, 90, LoadResourceString(195));
        const std::string_view header = std::string_view(setup).substr(setup.find(kModule), 70);
        std::vector<std::string_view> words;
        // Splits the header at blanks and skips runs of them. A word counts only when a blank
        // follows it within the 70 characters. "ZR6150 QM4945 1 20 " gives four words, shown as
        // QM4945, a text and 1.20.
        for (std::size_t i = 0; i < header.size() && words.size() < 4;) {
            const std::size_t end = header.find(' ', i);
            if (end == std::string_view::npos)
                break;
            if (end > i)
                words.push_back(header.substr(i, end - i));
            i = end + 1;
        }
        if (words.size() == 4)
            SetTextField(info, 1, std::string(words[1]) + " " + LoadResourceString(320) + " " + std::string(words[2]) +
                                      "." + std::string(words[3]));
        if (m_serialNo) {
            if (const std::int32_t serial = Long(setup, m_serialNo); serial != 0)
                SetTextField(info, 30, std::to_string(serial));
        }
        if (const std::int32_t v = Long(setup, D + 460); v >= 1)
            SetTextField(info, 31, std::to_string(v));
        if (const std::int32_t v = Long(setup, D + 456); v >= 1)
            SetTextField(info, 98, std::to_string(v));
        SetTextField(info, 32, LoadResourceString(351));
        SetTextField(info, 33, Word(setup, D + 454) == 0 ? LoadResourceString(317) : std::string());
        const bool third = Word(setup, D + 14) != 0;
        // ReadSetup and the segment reader choose their offsets by this, so it is set before
        // either runs.
        m_nBandType = third ? 4 : 3;
        SetTextField(info, 19, LoadResourceString(third ? 194 : 193));
        m_nStandard = Word(setup, D + 8);
        // Refused before a document exists, so there is nothing to delete. This is the one failure
        // that tells the user its reason here.
        if (m_nStandard < 0 || m_nStandard > 11) {
            ReportUnsupportedStandard(true);
            return nullptr;
        }
        // Standards 0 to 11 use the strings 267 to 278, so 5 shows 272.
        SetTextField(info, 94, LoadResourceString(m_nStandard == 11 ? 278 : 267 + static_cast<unsigned>(m_nStandard)));

        auto top = std::make_unique<CTopSurface>(0, 0, std::string());
        top->m_nStandard = m_nStandard;
        ReadSetup(top.get(), info, setup);

        // Created only after the setup has been read, so a setup that breaks off adds no document
        // to the collection.
        doc = new CSurfaceDoc(CSurfaceDoc::kDocKind, collection, name + ".stp", CSurfaceDoc::kImage,
                              CSurfaceDoc::kImage);
        if (info)
            doc->SetMeasurementInfo(info);
        if (collection)
            collection->SetModifiedFlag();

        // The job's start and end.
        std::string result;
        // The file has to be readable or the job fails, but its content may be of another kind;
        // then the start and end times stay unset.
        if (!ReadWhole(folder / ResolveInFolder(folder, "result.dat").filename(), kMaxSetupFile, result)) {
            delete doc;
            return nullptr;
        }
        m_fileBytes = std::move(result);
        if (m_fileBytes.compare(0, kModule.size(), kModule) == 0 &&
            FindResultData(static_cast<std::uint32_t>(m_fileBytes.size()))) {
            const std::uint64_t at = std::uint64_t(m_resultData) + (third ? 188 : 80);
            // Both times need eight bytes. Testing this first makes a short file leave them out,
            // where Long could throw and lose the job.
            if (at + 8 <= m_fileBytes.size()) {
                SetTimeField(info, 91, Long(m_fileBytes, at));
                SetTimeField(info, 92, Long(m_fileBytes, at + 4));
            }
        }

        // The tree of surfaces.
        std::string tree;
        if (!ReadWhole(folder / ResolveInFolder(folder, "tree.srf").filename(), kMaxJobFile, tree) ||
            tree.find(kModule) == std::string::npos) {
            delete doc;
            return nullptr;
        }
        // From here on the surface readers take their offsets from the tree.
        m_fileBytes = std::move(tree);
        const auto length = static_cast<std::uint32_t>(m_fileBytes.size());
        top->m_nRow = top->m_nColumn = top->m_nCursorRow = top->m_nCursorColumn = 0;
        top->m_strName = doc->GetName();
        const std::size_t empty = m_fileBytes.find("\n\n");
        // Without an empty line the position is the end of the file, so no surface is found and
        // the document is still made.
        std::uint64_t position = empty == std::string::npos ? length : empty + 2;
        std::uint32_t topData = 0, firstData = 0;
        // The first block belongs to the top, and only its child count is used. The second block
        // is the first surface that is built.
        NextSurfaceBlock(length, topData, position);
        if (topData != 0)
            NextSurfaceBlock(length, firstData, position);
        if (firstData != 0) {
            const std::int32_t h = Word(m_fileBytes, std::uint64_t(topData) + 43);
            auto* surface = new CSurface(0, 0, std::string());
            top->AddChild(surface);
            // The document node is made only when the top counts at least one child. Without it
            // BuildSurface reads this one surface and stops.
            CSubSurfaceDoc* node = h >= 1 ? new CSubSurfaceDoc(doc, surface, doc, doc->GetName(), CSurfaceDoc::kImage,
                                                                CSurfaceDoc::kImage)
                                          : nullptr;
            if (!BuildSurface(doc, node, surface, length, firstData, position)) {
                delete doc;
                return nullptr;
            }
        }

        CInstrumentData* data = doc->GetInstrumentData();
        // Moving the unique_ptr below hands over ownership but leaves the object where it is, so
        // this reference can still be used for AddParameters.
        const CTopSurface& kept = *top;
        CParamDesc* source = data->AddData(CParamDef(41, 0, 0, 2, -327), kTotal, kTree, std::move(top));
        if (!source) {
            delete doc;
            return nullptr;
        }
        AddParameters(data, source, kept);
        return doc;
    } catch (const ConvertFormatError&) {
        delete doc;
        return nullptr;
    }
}

namespace {

// The bytes of a tree file, held in memory or read from the file a piece at a time.
struct TreeBytes {
    std::uint64_t size = 0;
    // Up to count bytes from position at; fewer at the end (or on a read error).
    std::function<std::string(std::uint64_t at, std::size_t count)> read;
};

constexpr std::uint64_t kNotFound = ~std::uint64_t(0);

// The position of text at or after from, searched a bounded piece at a time.
std::uint64_t FindIn(const TreeBytes& bytes, const std::string& text, std::uint64_t from)
{
    constexpr std::size_t kPiece = 1u << 20;
    for (std::uint64_t at = from; at < bytes.size; at += kPiece) {
        // Pieces overlap by one character less than the text, so a match across a border is found:
        // for two line feeds each read takes 1048577 bytes and the next starts 1048576 further on.
        const std::string piece = bytes.read(at, kPiece + text.size() - 1);
        if (const std::size_t hit = piece.find(text); hit != std::string::npos)
            return at + hit;
        // A short piece means the end of the file or a failed read, and nothing more can follow.
        if (piece.size() < kPiece + text.size() - 1)
            break;
    }
    return kNotFound;
}

std::string SegmentFilesIn(const TreeBytes& bytes)
{
    // Walks the same blocks as the surface reader, but through small reads, so the tree need not
    // be in memory. The result lists the names with a blank after each.
    if (FindIn(bytes, "ZR6150 QM4945", 0) == kNotFound)
        return {};
    std::uint64_t start = 0;
    if (bytes.read(0, 6) == "ZR6150") {
        const std::uint64_t blank = FindIn(bytes, "\n\n", 0);
        if (blank == kNotFound)
            return {};
        start = blank + 2;
    }
    std::string names;
    const std::uint64_t length = bytes.size;
    while (length > 5 && start < length - 5) {
        const std::string window = bytes.read(start, 100);
        const std::size_t blank = window.find(' ');
        if (blank == std::string::npos || window.compare(0, blank, "CSurface") != 0)
            break;
        const std::size_t brace = window.find('{');
        // The length field needs ten characters before the brace; a header with fewer ends the
        // list.
        if (brace == std::string::npos || brace < 10)
            break;
        const std::uint64_t data = start + brace + 2;
        // The length field: the decimal number in the ten characters before the brace.
        std::size_t i = brace - 10;
        // Leading blanks are skipped and digits are taken up to the first other character, so
        // seven blanks and "120" give 120. A field without digits gives 0.
        while (i < brace && window[i] == ' ')
            ++i;
        std::uint64_t blockLength = 0;
        for (; i < brace && window[i] >= '0' && window[i] <= '9'; ++i)
            blockLength = blockLength * 10 + static_cast<unsigned>(window[i] - '0');
        // The file number occupies the bytes at 53 and 54 of the data, so 55 bytes must be there.
        if (data + 55 > length)
            break;
        const std::string field = bytes.read(data + 53, 2);
        if (field.size() < 2)
            break;
        // The low byte comes first: 0x0C and 0x00 make 12, written as "0012.sgm ". The number is
        // signed, as Word reads it for the same field.
        const auto number = static_cast<std::int16_t>(static_cast<unsigned char>(field[0]) |
                                                      static_cast<unsigned char>(field[1]) << 8);
        char name[16];
        std::snprintf(name, sizeof name, "%0*i.sgm ", 4, static_cast<int>(number));
        names += name;
        // A length beyond the file ends the walk, but the name just read is kept.
        if (blockLength > length)
            break;
        start = data + blockLength + 4;
    }
    return names;
}

} // namespace

std::string CConvertQM4945::SegmentFilesOf(const std::string& content)
{
    TreeBytes bytes;
    bytes.size = content.size();
    bytes.read = [&content](std::uint64_t at, std::size_t count) {
        // Past the end an empty piece is returned, because substr would throw there.
        return at < content.size() ? content.substr(static_cast<std::size_t>(at), count) : std::string();
    };
    return SegmentFilesIn(bytes);
}

std::string CConvertQM4945::ListSegmentFiles(const std::string& treePath) const
{
    std::string fileName = std::filesystem::path(treePath).filename().string();
    // Only the letters a to z are raised, so the name is matched in any mix of case. A file with
    // another name gives an empty list.
    for (char& c : fileName)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (fileName != "TREE.SRF")
        return {};
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(treePath, ec);
    if (ec)
        return {};
    std::ifstream in(treePath, std::ios::binary);
    if (!in)
        return {};
    // A tree of any length is walked without holding it whole: the records are read where they lie.
    TreeBytes bytes;
    bytes.size = size;
    bytes.read = [&in](std::uint64_t at, std::size_t count) {
        std::string piece(count, '\0');
        // A read that met the end of the file leaves error flags on the stream. Without clearing
        // them the following seek and read would fail.
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        in.read(piece.data(), static_cast<std::streamsize>(count));
        // A full read keeps all the bytes; a short one is cut to those that arrived, which FindIn
        // takes as the end.
        piece.resize(in ? count : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return piece;
    };
    return SegmentFilesIn(bytes);
}

namespace {

CInstrumentDoc* ConvertJobFolder(ConvertRequest& request)
{
    CConvertQM4945 converter;
    CInstrumentDoc* doc = converter.ConvertJob(request.collection, request.info, request.path, request.name);
    if (!doc) {
        // True only when the unsupported standard was shown; the other failures leave the
        // reporting to the caller.
        request.reported = converter.UnsupportedStandard();
        return nullptr;
    }
    // The files the job's tree names, as they are spelled in the folder.
    const fs::path folder = fs::path(request.path).parent_path();
    const std::string treeName = ResolveInFolder(folder, "tree.srf").filename().string();
    const std::string listed = CConvertQM4945().ListSegmentFiles((folder / treeName).string());
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t blank = listed.find(' ', at);
        if (blank == std::string::npos)
            break;
        // The listed names are built from numbers, so each is looked up to get the spelling in the
        // folder. The list in the request separates names with blanks, too.
        request.jobFiles += ResolveInFolder(folder, listed.substr(at, blank - at)).filename().string() + " ";
        at = blank + 1;
    }
    for (const char* name : {"result.dat", "tree.srf"}) {
        const std::string spelled = ResolveInFolder(folder, name).filename().string();
        // These two are added only when the folder spells them differently, as in "TREE.SRF"; the
        // lower-case names are not put on the list.
        if (spelled != name)
            request.jobFiles += spelled + " ";
    }
    return doc;
}

// Constructing this object when the program starts ties the extension to ConvertJobFolder, which
// nothing here calls directly.
const RegisterConverter kRegistered(".SI", &ConvertJobFolder);

} // namespace
