// The converter of the logging module's extended files (".S1"/".S3" whose name holds ".S1D" or
// ".S3D"): named records ("NAME TOKEN LENGTH" and a line feed, then the data), a set of records per
// logging interval closed by "E". They become a profile with the logged histories and markers, a
// fast-logged profile when the instrument logged fast samples, and a total document of overall values.
//
// Files come from outside: a record header line longer than 50 characters, a length that is no number
// or a set without "E" ends the walk; every read lies inside its record and the bytes read; counts
// written in records are bounded by the record's length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/convert_qm4942.h"

class CInstrumentData;
namespace platform {
class Progress;
}

class CConvertQM4942Ext : public CConvertQM4942 {
public:
    enum Record : int {
        rCalibrationSetup,
        rInitialCalibration,
        rSerialNo,
        rMeasPar,
        rAutoCIC,
        rGpsData,
        rAux,
        rA,
        rBP,
        rBroadStat,
        rO,
        rOP,
        rOctaveStat,
        rI,
        rM,
        rE,
        kRecordCount
    };

    CConvertQM4942Ext();
    ~CConvertQM4942Ext() override;

    // Walks the records of one window; false when a header line is unreadable or a length is 0 or no
    // number. Fills the record slots (and the set-up blocks of the base).
    bool ParseBlocks(std::string_view content, std::uint32_t length) override;

    using CConvertQM4942::Convert;
    // Converts the file under the collection; the profile, or null (noData set to 1 when a record set
    // has no time record).
    virtual CInstrumentDoc* Convert(CZRViewCollection* collection, CMeasurementInfo* info,
                                    const std::string& path, const std::string& name, std::int32_t* noData);

    // The list a parameter of importance level (2 major, 1 ordinary, 0 distribution) goes into under
    // the store selections of the two loggings: 1 profile logging, 2 second logging, 3 both, 0 none.
    static int Classify(int level, int sel1, int sel2);
    // Whether a parameter of list is written from a record set of kind (0 profile, 1 second logging).
    static bool IsListed(int list, int kind) { return list == 3 || (kind == 0 && list == 1) || (kind == 1 && list == 2); }
    // Puts param into the converter's list for its level and the selection pair (none: no list).
    void Classify(CParamDesc* param, int level, int sel1, int sel2)
    {
        PutInList(param, Classify(level, sel1, sel2));
    }
    // Whether param is written from a record set of kind (0 profile, 1 second logging).
    bool IsListed(const CParamDesc* param, int kind) const { return param && IsListed(ListOf(param), kind); }

    // Gap values at index for the parameters of a record kind: kind 2 every parameter of lists 3, 2 and
    // 1, kind 0 those of list 2, kind 1 those of list 1.
    void FillGaps(int kind, CInstrumentData* data, std::int32_t index);

    std::uint32_t RecordOffset(Record r) const { return m_slots[r]; }
    std::uint32_t RecordSize(Record r) const { return m_sizes[r]; }
    bool HasRecord(Record r) const { return m_slots[r] != 0; }
    std::int32_t CalibrationLayout() const { return m_nCalibrationLayout; }
    // Whether the last walk ended without "E", or met a record (other than "E", whose data is never
    // read) whose data run past the bytes of the window: the record set is not whole.
    bool SetCutShort() const { return m_bCutShort; }
    // Whether the last conversion met a record set that was not whole (the file cut short or
    // damaged): that set and what followed it were left out.
    bool LeftOutDamagedSet() const { return m_bLeftOut; }

    struct Window;
    struct Ext;

private:
    CInstrumentDoc* ConvertSets(Ext& x, Window& reader, CZRViewCollection* collection, CMeasurementInfo* info,
                                const std::string& name, CInstrumentDoc* profile, CInstrumentDoc* fastDoc,
                                platform::Progress* progress, std::int32_t* noData, double lower, double upper);
    bool NextSet(Window& reader, std::uint64_t& at, std::string_view& win);

    void PutInList(CParamDesc* param, int list);
    int ListOf(const CParamDesc* param) const;

    // The list of every classified parameter, and the parameters of lists 1 to 3.
    std::unordered_map<const CParamDesc*, int> m_listOf;
    std::vector<CParamDesc*> m_lists[4];
    std::array<std::uint32_t, kRecordCount> m_slots{};
    std::array<std::uint32_t, kRecordCount> m_sizes{};
    std::int32_t m_nCalibrationLayout = 2;
    bool m_bCutShort = false;
    bool m_bLeftOut = false;
};

// The text of a store selection (0 all, 1 without distributions, 2 major parameters, 3 nothing).
std::string StoredSelectionText(int selection, bool spectrum);

struct ConvertRequest;
// The entry of the extended form, which the ".S1"/".S3" kind's entry hands such files to.
CInstrumentDoc* ConvertExtendedLoggingFile(ConvertRequest& request);
