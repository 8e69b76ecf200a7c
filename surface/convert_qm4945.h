// The converter of the analyser's building-acoustics jobs (module QM 4945): a job folder (set-up file,
// "result.dat", "tree.srf" and one "NNNN.sgm" segment file per surface, all block files of the
// analyser) becomes a surface document holding the tree of surfaces and measured segments, one
// sub-surface node per surface, the job's header fields and the surface parameters the views and
// tables read. The transfer asks it which segment files a job's tree names.
//
// The files come from outside. Every number is read inside the file's bytes (a read past them makes
// the job unreadable); offsets are 32-bit; the surfaces built are at most the "CSurface" records of
// the tree file and nest at most kMaxDepth deep (a deeper job is not converted); band-flag and
// spectrum value counts are held inside their records. The converter registers itself with the
// import dispatcher for the ".SI" kind (and the picked ".STP" set-up file) when the program starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/convert_6150.h"

class CInstrumentData;
class CInstrumentDoc;
class CMeasurementInfo;
class CParamDesc;
class CSubSurfaceDoc;
class CSurface;
class CSurfaceDoc;
class CTopSurface;
class CZRViewCollection;

class CConvertQM4945 : public CConvert6150 {
public:
    // Set-up and result files are small; the tree and segment files are read up to this size.
    static constexpr std::uint32_t kMaxSetupFile = 2000;
    static constexpr std::uint32_t kMaxJobFile = 16u << 20;
    // Surfaces nest at most this deep below the top surface: the project archive holds the tree as
    // nested objects, and a deeper job is refused whole rather than cut.
    static constexpr int kMaxDepth = 512;

    CConvertQM4945();

    // The new surface document, or null (with message 409 shown for a standard this version does not
    // know: UnsupportedStandard() then tells the caller that the user has been told).
    virtual CInstrumentDoc* ConvertJob(CZRViewCollection* collection, CMeasurementInfo* info,
                                       const std::string& setupPath, const std::string& name);
    bool UnsupportedStandard() const { return m_bUnsupportedStandard; }

    // The job's segment files named by its tree file ("TREE.SRF" in any letter case): for each leading
    // "CSurface" record, its surface number as four digits and ".sgm ", in file order. Empty when the
    // file cannot be opened, has another name or lacks the module header. Only reads the file.
    std::string ListSegmentFiles(const std::string& treePath) const;
    // The same over the file's bytes.
    static std::string SegmentFilesOf(const std::string& content);

    // The set-up blocks among the first length bytes of the file being read: false when a block
    // header is damaged.
    bool ParseJobBlocks(std::uint32_t length);
    // Records the "CResultData" block among the first length bytes of the file being read; false
    // when there is none.
    bool FindResultData(std::uint32_t length);
    // Reads the block header at position: for a "CSurface" block sets its data offset and moves the
    // position to the next block; otherwise the data offset becomes 0. True only when a surface block
    // was read and the next position lies before length - 5.
    bool NextSurfaceBlock(std::uint32_t length, std::uint32_t& dataOffset, std::uint64_t& position);
    // The segments of one surface's segment file as its children; false when the file does not open or
    // lacks the module header. The file being read before is the current one again afterwards.
    bool ReadSegmentFile(CSurface* parent, const std::string& path);
    // The geometry record at position of the file being read into the surface.
    void ReadSurfaceGeometry(CSurface* surface, std::uint32_t position);
    // The "CSurface" record at data of the tree file being read into surface (and its node's name),
    // its segment file, and below a surface that has a node its children in record order, each with
    // a node of its own; false when a segment file fails.
    bool BuildSurface(CSurfaceDoc* doc, CSubSurfaceDoc* node, CSurface* surface, std::uint32_t length,
                      std::uint32_t& data, std::uint64_t& position);
    // The parameters of quantity id over the bands from firstBand.
    void AddSurfaceQuantity(std::int32_t id, std::int32_t firstBand, std::int32_t bandCount,
                            CInstrumentData* data, CParamDesc* source);
    // With show set: the user is told message 409 and UnsupportedStandard() becomes true.
    void ReportUnsupportedStandard(bool show);

protected:
    // The bytes of the file being read.
    std::string m_fileBytes;
    std::uint32_t m_resultData = 0;

private:
    bool ReadSurfaceRecord(CSubSurfaceDoc* node, CSurface* surface, std::uint32_t data);
    bool ReadSegment(CSurface* parent, std::uint32_t data, bool ansi);
    void ReadSetup(CTopSurface* top, CMeasurementInfo* info, std::string_view setup);
    void AddParameters(CInstrumentData* data, CParamDesc* source, const CTopSurface& top);
    void AddFamily(CInstrumentData* data, CParamDesc* source, std::int32_t id, bool bandTypedTotals = false);
    void AddSpectrum(CInstrumentData* data, CParamDesc* source, std::int32_t id);

    std::int16_t Word(std::string_view content, std::uint64_t position) const;
    std::int32_t Long(std::string_view content, std::uint64_t position) const;
    std::string Chars(std::string_view content, std::uint64_t position, std::size_t count) const;

    std::string m_strFolder;
    std::int32_t m_nJobVersion = 0;
    std::uint32_t m_jobMeas = 0, m_gpsData = 0, m_spectrumSetup = 0, m_surfaceSetup = 0, m_serialNo = 0;
    std::int32_t m_nBandType = 4;
    std::int32_t m_nFirstBand = 0;
    std::int32_t m_nBandCount = 27;
    std::int32_t m_nStandard = 0;
    bool m_bImperial = false;
    bool m_bUnsupportedStandard = false;
};
