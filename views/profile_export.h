// The profile's export to a spreadsheet: one row per sample of the visible window, one or two columns
// per identity of the export list, then a 0/1 column per non-empty marker list. Written through the
// table writers (tab-separated text or worksheet); messages go through the prompt service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/param_def.h"

class CExportTo;
class CFFTLineCorrection;
class CFFTUnits;
class CInstrumentData;
class CMeasurementInfo;

struct ProfileExportOptions {
    bool worksheet = false;
    // FFT data: levels are moved by the view's dB offset (and the reference offset for id 111).
    bool fft = false;
    double dBOffset = 0.0;
    double referenceOffset = 0.0;
    // FFT data: the view's units (headers of ids 15 and 111; engineering values in display mode 1) and
    // line corrections (added for an identity with a band); either may be null.
    const CFFTUnits* units = nullptr;
    const CFFTLineCorrection* lineCorrection = nullptr;
    // Free bytes at the file's folder; null: the file system's answer.
    std::function<std::uint64_t(const std::string& path)> freeSpace;
};

enum class ProfileExportResult {
    written,    // every row was written
    openFailed, // the file could not be created (reported)
    stopped,    // the user or a disk limit ended it (reported)
    failed,     // a write failed (reported)
};

// Writes header lines, column headers and the rows first .. last into an opened writer (path names
// the file for messages and the free-space check); does not close the writer. Write failures of the
// file system raise platform::FileException.
ProfileExportResult WriteProfileRows(const CInstrumentData& data, const CMeasurementInfo* info,
                                     const std::vector<CParamDef>& columns, std::int32_t first,
                                     std::int32_t last, CExportTo& writer, const std::string& path,
                                     const ProfileExportOptions& options);

// The export's new file at the path: the writer of the kind (a worksheet or tab-separated text),
// whose file takes the path's place only when the writer is closed. A path that cannot be written is
// said, and answers null.
std::unique_ptr<CExportTo> OpenProfileExport(const std::string& path, bool worksheet);
// Writes the rows into the opened writer and closes it; an export given up, cut short or failed
// gives the new file up (the old file stays as it was). Failures are said.
ProfileExportResult FinishProfileExport(CExportTo& writer, const CInstrumentData& data,
                                        const CMeasurementInfo* info, const std::vector<CParamDef>& columns,
                                        std::int32_t first, std::int32_t last, const std::string& path,
                                        const ProfileExportOptions& options);

// The whole export into a new file: opens the writer of the kind, writes, closes, reports failures.
ProfileExportResult ExportProfileToFile(const CInstrumentData& data, const CMeasurementInfo* info,
                                        const std::vector<CParamDef>& columns, std::int32_t first,
                                        std::int32_t last, const std::string& path,
                                        const ProfileExportOptions& options);

// Whether an export list holds a column of values, not only the samples' times and dates.
bool ProfileExportHasValueColumn(const std::vector<CParamDef>& columns);

// The worksheet's row check: true when the rows from firstDataRow on would pass the sheet's last row.
bool ProfileRowsExceedSheet(std::uint32_t firstDataRow, std::int64_t rows);
