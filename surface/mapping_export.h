// Handing a surface to an outside mapping program: universal-file-format records (dataset 58, one
// per quantity and grid position), the worksheet of grid positions, the checks before mapping and
// the calls to the mapping program through MappingBackend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CExportTo;
class CSurface;
class CTopSurface;

// A number in the universal file format's E13.5 manner without its leading blank: 12 characters,
// " 0.00000E+00" for zero. Values that are not finite are written as zero.
std::string FormatUffNumber(double value);

// A record's path name cut to at most 80 characters: whole leading names go until at most 78
// characters are left, which are then written behind "..".
std::string ShortenRecordPath(const std::string& path);

// The ordinate of a quantity in a record.
struct UffQuantity {
    const char* label = "";
    const char* unit = "";
    double reference = 1.0;
    int factor = 10;
};
// The ordinate of the parameter id; null for ids without one.
const UffQuantity* FindUffQuantity(std::int32_t id);

// Ids 47, 48 and 63 to 67.
bool IsSurfaceMapQuantity(std::int32_t id);

// Record kinds: a present segment by name (0) or by position (1), an empty position (2), a node
// and every node below it (3).
enum UffRecordKind { kUffNamed = 0, kUffByPosition = 1, kUffEmpty = 2, kUffTree = 3 };

// The state the record writer shares with the mapping launch (what the last record wrote).
class CSurfaceUffWriter {
public:
    CSurfaceUffWriter(CTopSurface& top, CExportTo& file) : m_top(top), m_file(file) {}

    // The quantities written: the map quantity, or for the whole job the list the standard text
    // chooses, ending with the status codes (61).
    std::int32_t m_nMapSpectrumType = 47;
    bool m_bAWeighted = true;
    bool m_bTotalJob = false;
    std::string m_strStandardText;
    // The program's description and version for the second ID line.
    std::string m_strProgram = "Phonara";
    std::string m_strVersion;
    // Told the path of each record as it is written (the status bar).
    std::function<void(const std::string&)> m_onRecord;

    // Writes the records of one position or node.
    void ExportUff(CSurface* node, int kind, std::int32_t row, std::int32_t column);
    // Writes every position of the surface that holds segment (rows upward, columns left to right);
    // with fill, present segments by position and empty positions as empty records.
    void ExportSurfaceUff(CSurface* segment, bool fill);

    std::string m_strRecordPath;
    std::string m_strChannelText;

    // The quantity list of a call (ids, 1 for an empty place).
    std::vector<std::int32_t> QuantityList() const;

private:
    std::string PathName(CSurface* node, CSurface* pathNode, int kind, std::int32_t row, std::int32_t column) const;
    std::string IdLine3(CSurface* node) const;

    CTopSurface& m_top;
    CExportTo& m_file;
};

// The result of the area check over the grid of a surface.
struct SegmentAreaCheck {
    bool complete = false;   // every position holds a segment
    bool anySegment = false; // a node of shape kind 0 is present
    bool allAlike = true;    // every present node is a segment of the average size
    double avgWidth = 0.0;
    double avgHeight = 0.0;
};
// Averages width and height over the present segments of shape kind 0 (empty positions are left
// out); allAlike is false when another shape is present or a size differs in whole hundredths.
SegmentAreaCheck CheckSegmentAreas(CSurface* segment);
// A segment's width and height; a missing one is derived from the area, other shapes give 0.
void SegmentSize(const CSurface& node, double& width, double& height);

// The outside mapping program, with its operations in the order the launch uses them.
class MappingBackend {
public:
    virtual ~MappingBackend() = default;
    // False when the program cannot be reached.
    virtual bool Connect() = 0;
    virtual bool IsAlive() = 0;
    // Text properties 1 to 6.
    virtual bool SetText(int index, const std::string& text) = 0;
    virtual bool SetAWeighting(bool on) = 0;
    virtual bool Map(const std::string& folder, std::int32_t rows, std::int32_t columns, double width,
                     double height, const std::string& file) = 0;
};

// The launch, without windows: the checks, the file and the calls.
struct MappingLaunch {
    CTopSurface* top = nullptr;
    CSurface* selected = nullptr; // the selected segment (null: none)
    std::int32_t mapSpectrumType = 47;
    bool aWeighted = true;
    std::string headerField3;
    std::string headerField5;
    std::string program = "Phonara";
    std::string version;
    // The path name and channel text of the last record written before (passed on when this launch
    // writes none).
    std::string recordPath;
    std::string channelText;
    // Question 736 (true: go on).
    std::function<bool()> askDiffering;
    // Called once the file is open, before the surface is written (the wait cursor goes on there).
    std::function<void()> writing;
    // Told the path of each record as it is written (the status bar).
    std::function<void(const std::string&)> onRecord;
};
// The outcome: 0 mapped; else the message id shown (638, 639, 646) or -1 (stopped by the user or
// the file could not be written, reported by fileError).
struct MappingLaunchResult {
    int message = 0;
    std::string uffPath;
    std::string fileError;
    // What the launch leaves for the next one: the last record's path name and channel text, and
    // the averages of its area check (false: no check was made).
    std::string recordPath;
    std::string channelText;
    bool checked = false;
    double avgWidth = 0.0;
    double avgHeight = 0.0;
};
// Writes the surface's records into a new private folder under the temporary folder and drives the
// backend; the backend is made (or kept while alive) through backend.
MappingLaunchResult LaunchMapping(const MappingLaunch& launch, std::unique_ptr<MappingBackend>& backend,
                                  const std::function<std::unique_ptr<MappingBackend>()>& makeBackend);

// The first line of a text (before the first line break).
std::string FirstLine(const std::string& text);
