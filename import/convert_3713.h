// The Dose Tabulator's tables: a main table with one record per dose measurement and, in the folder
// "VALUES" beside it, one values table per measurement with a record per minute. Each main-table
// record becomes the dose meter's pair of documents (convert/convert_8310.h).
//
// Tables come from outside: the values table's name is trimmed, refused when it is no plain name (a
// separator, "." or ".."), and found in the values folder whatever its letter case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert_8310.h"
#include "import/dbase.h"

class CConvert3713 : public CBaseConvert8310 {
public:
    CConvert3713() : CBaseConvert8310(2) {}
    ~CConvert3713() override { m_table.Close(); }
    // Record (from 1) of the main table: the profile document, the total document when no profile was
    // built, or null when the table does not open or has no such record.
    CInstrumentDoc* Convert(CZRViewCollection* collection, const std::string& path, std::uint32_t record,
                            CMeasurementInfo* info);

    std::int32_t ReadProfile(std::int32_t& pauses) override;
    void ReadStartDate(CZRTime& date) override { date = m_table.GetFieldDate("START_DATE"); }
    void ReadClock(CZRTimeSpan& clock, std::size_t) override { clock = CZRTimeSpan(); }
    std::int32_t GetTimeWeighting() override;
    std::int32_t GetPeakWeighting() override;
    std::uint32_t ReadDistribution(std::vector<std::uint32_t>& counts) override
    {
        counts.clear();
        return 0;
    }
    void AddOverallResults() override;

    // The values table's path for a "P_DATAFILE" text, or empty when the name is not plain.
    static std::string ValuesTablePath(const std::string& folder, const std::string& name);

private:
    CdBase m_table;
    std::string m_folder;
};
