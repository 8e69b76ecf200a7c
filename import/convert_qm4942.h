// The converter of the logging module's block files (".S1", ".S3"): a measurement without logging
// becomes a total document; a logged one a profile with one history element per block set and a
// companion total document whose overall values are derived from the profile's histories. Also the
// readers of level distributions (block-file records and class records of tables) and the helpers
// that evaluate a derived-value function over a history into a total of another measurement, which
// the other converters of the module's data share.
//
// Files come from outside: every read lies inside its block and the bytes read, band and class counts
// are checked before anything is sized by them, and a block set is read through a window of at most
// 16384 bytes. A damaged later block set ends the reading with the sets before it kept whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_6150.h"

class CdBase;
class CFunction;
class CInstrumentData;
class CInstrumentDoc;
class CMarkerList;
class CMeasurementInfo;
class CParamDef;
class CParamDesc;
class CStatistic;
class CZRViewCollection;

class CConvertQM4942 : public CConvert6150 {
public:
    // The most bytes of one block set that are read.
    static constexpr std::uint32_t kSetWindow = 16384;

    CConvertQM4942();
    ~CConvertQM4942() override;

    // Converts the file at path under the collection; name names every document made. The total
    // document of a measurement without logging, or the profile of a logged one (its companion total
    // document is made too); null on failure, with message 401 shown for a file held elsewhere.
    virtual CInstrumentDoc* Convert(CZRViewCollection* collection, CMeasurementInfo* info,
                                    const std::string& path, const std::string& name);
    // Converts record (from 1) of the Witness application's main table at path under the collection
    // (see convert_witness.h). Uses none of the converter's file state.
    virtual CInstrumentDoc* ConvertTables(CZRViewCollection* collection, const std::string& path,
                                          std::uint32_t record, CMeasurementInfo* info);

    // The distribution record at position as a total of target under def (null when target already
    // has it, or when the record's class indexes are unusable), or as element index of history (-1
    // appends; an unusable record gives the empty distribution); history is returned then. Reads
    // past the buffer throw ConvertFormatError.
    CParamDesc* ReadStatistic(CInstrumentData* target, std::int32_t recordLength, std::string_view buffer,
                              std::uint32_t position, double parameterValue, const CParamDef& def,
                              bool asTotal, CParamDesc* history, std::int32_t index);
    // The distribution record at position: its length in bytes, and in out the distribution; 0 with out
    // the empty distribution when the class count or indexes are unusable (the length is then unknown
    // unless the indexes run upwards from 0 or store no class at all: lengthKnown).
    std::uint32_t DecodeStatistic(std::string_view buffer, std::uint32_t position, double parameterValue,
                                  CStatistic& out, bool* lengthKnown = nullptr, std::uint32_t* length = nullptr);

    // The class records of one distribution in a table, from record number onwards (MEAS_ID, SEQ_NUMBER,
    // BAND, CLASS, COUNTER); stored as with ReadStatistic. recordNumber becomes the first record after
    // the distribution (or the table's last record). Null when the distribution is not there.
    static CParamDesc* ReadTableStatistic(CInstrumentData* target, CdBase& table, std::uint32_t& recordNumber,
                                          std::int32_t measId, std::int32_t seqNumber, std::int32_t band,
                                          double lowerLimit, double classWidth, std::int32_t classCount,
                                          double parameterValue, const CParamDef& def, bool asTotal,
                                          CParamDesc* history, std::int32_t index);

    // Evaluates prototype over the history of source (second source, ranges or null for the whole
    // measurement) and stores a number result as a total of target under the history's identity.
    static CParamDesc* AddTotalFromHistory(CParamDesc* history, CParamDesc* second, CFunction& prototype,
                                           CInstrumentData* source, CInstrumentData* target,
                                           const CMarkerList* ranges);
    // The same for a distribution result, stored as a total distribution.
    static CParamDesc* AddTotalStatisticFromHistory(CParamDesc* history, CFunction& prototype,
                                                    CInstrumentData* source, CInstrumentData* target,
                                                    const CMarkerList* ranges);

    // The number of block sets of the file at path, walking only the block header lines or parsing
    // each set's window whole (the two agree); 0 when the first set does not parse.
    std::int32_t CountSets(const std::string& path, bool headersOnly);

    // Bytes read from the file by the last Convert (both passes).
    std::uint64_t BytesRead() const { return m_nBytesRead; }

    class Reader;
    struct Setup;
    struct ProgressBox;

protected:
    std::vector<std::uint32_t> m_ClassCounts;
    // The bytes of the current block set, at most kSetWindow.
    std::string_view m_Buffer;
    std::int32_t m_nBufferLength = 0;
    double m_dLogInterval = 0;
    double m_dLevelOffset = 0;

private:
    bool ReadSet(Reader& reader, std::uint64_t position);
    bool WalkSetHeaders(Reader& reader, std::uint64_t position, std::uint32_t& eob);
    std::int32_t CountSets(Reader& reader, bool headersOnly);
    void ReadSetup(Setup& s, CInstrumentData* data, CMeasurementInfo* info, std::int32_t vibrationMode);
    void AddSingleSetTotals(const Setup& s, CInstrumentData* data, CMeasurementInfo* info);
    CInstrumentDoc* ConvertLogged(Setup& s, Reader& reader, CZRViewCollection* collection,
                                  CMeasurementInfo* info, const std::string& name, CInstrumentDoc* profile,
                                  ProgressBox& progress);

    std::uint64_t m_nBytesRead = 0;
};

struct ConvertRequest;
// The registered entry of the ".S1"/".S3" kind (the extended form goes to its own converter).
CInstrumentDoc* ConvertLoggingFile(ConvertRequest& request);
