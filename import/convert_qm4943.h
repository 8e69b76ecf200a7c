// The converter of the frequency-analysis module's files. One measurement is up to four files of one
// base name: ".TOM" (totals, set-up and the column lists of the other files) becomes a total
// document; ".TOP" (the logged profile) and ".PRP" (the periodic report) become profile documents
// whose columns the ".TOM" file describes; ".PRS" holds one level distribution per report period and
// becomes a history of distributions in the ".prp" document. The entry takes the ".TOM" file and finds
// the others beside it, whatever their letter case.
//
// Files come from outside: the ".TOM" file is read whole (at most 2000 bytes) and every value is read
// inside its block; column counts and record counts are bounded by the bytes the files hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/convert_6150.h"

class CInstrumentData;
class CInstrumentDoc;
class CMeasurementInfo;
class CParamDesc;
class CStatistic;
class CZRViewCollection;

class CConvertQM4943 : public CConvert6150 {
public:
    // The longest ".TOM" file converted.
    static constexpr std::uint32_t kMaxTotalsFile = 2000;
    // The bytes of a profile file's header searched for its data block.
    static constexpr std::uint32_t kProfileHeader = 500;

    CConvertQM4943();

    // The total values of the ".TOM" file, by the codes of its total list.
    virtual void ReadTotals(CInstrumentData* data);
    // A ".TOP" (kind 1) or ".PRP" (kind 2, isReport) file as a profile document; recordCount receives
    // its number of records. Null with message 401 or 400 shown (nothing for a missing file).
    virtual CInstrumentDoc* ConvertProfile(std::int32_t kind, CZRViewCollection* collection,
                                           const std::string& path, const std::string& name, bool isReport,
                                           std::int32_t& recordCount);
    // Converts the ".TOM" file at path and the profile files beside it; the total document, or null
    // when the ".TOM" file cannot be converted (after message 401 when another process holds it).
    virtual CInstrumentDoc* Convert(CZRViewCollection* collection, CMeasurementInfo* info, std::string path,
                                    std::string name);
    // The profile document of a ".TOP" or ".PRP" file (after Convert read its ".TOM" file), or null
    // with message 401 or 400 shown (nothing for a missing file).
    virtual CInstrumentDoc* ConvertTopFile(CZRViewCollection* collection, const std::string& path,
                                           const std::string& name);
    virtual CInstrumentDoc* ConvertPrpFile(CZRViewCollection* collection, const std::string& path,
                                           const std::string& name);
    // The distributions of a ".PRS" file into the report's document; false when the file opens but
    // holds no distributions.
    virtual bool ConvertPrsFile(CInstrumentDoc* doc, const std::string& path, const std::string& name,
                                std::int32_t recordCount);
    // Where the distributions of the ".PRS" file beside path begin (the line end before the first
    // "CStatData"); -1 when it does not open or is not a file of the module.
    virtual std::int64_t FindPrsStatistics(const std::string& path);

    // One distribution block as a total of (id, fw, tw) with its percentile function, or as element
    // index of series. An empty one (or an unusable class layout) is the empty distribution and
    // gives no total.
    void ReadStatData(CInstrumentData* data, std::string_view block, std::int32_t id, std::int32_t fw,
                      std::int32_t tw, bool asTotal, bool empty, CParamDesc* series, std::int32_t index);
    // The distribution a block holds; false (out empty) when its class layout is unusable.
    bool DecodeStatData(std::string_view block, CStatistic& out) const;

    // One column of a total or profile list: its code, its size in bytes and the word of a
    // percentile column (the percentage times 100).
    struct ListColumn {
        std::int32_t code;
        std::uint32_t size;
        std::int32_t word;
    };
    // One history series per column of list by its code, remembered by code (earlier ones
    // forgotten): percentile columns are left out when the report has distributions, the start
    // time is kept for a report only, codes without a parameter make none. False when a series
    // could not be made.
    bool CreateProfileSeries(CInstrumentData* data, std::int32_t columnCount, const ListColumn* list,
                             bool isReport, bool hasStatistics);
    // The series CreateProfileSeries made for a code, or null.
    CParamDesc* ProfileSeries(std::int32_t code) const;

private:
    void AddTotalValue(CInstrumentData* data, std::int32_t code, std::int32_t raw, std::int32_t word);
    std::int16_t Word(Block block, std::uint32_t offset) const;
    std::int32_t Long(Block block, std::uint32_t offset) const;

    std::string m_tom;
    double m_dLower = 0, m_dUpper = 0;
    std::int32_t m_nStart = 0, m_nEnd = 0, m_nOverload = 0;
    double m_dLogInterval = 0, m_dReportPeriod = 0;
    bool m_bStatistics = false;
    std::int32_t m_nStatId = 0, m_nStatFreq = 0, m_nStatTime = 0;
    std::int32_t m_nBroadWeighting = 0;
    double m_dLevelOffset = 0;
    std::array<CParamDesc*, 56> m_series{};
    std::array<std::string, 4> m_markerNames;
};
