// The 6104 meter's logged file (".821", written by its PC module): eleven header lines, column titles
// and one row per logging interval with up to four levels in hexadecimal tenths of a dB above a level
// base, an overload flag and a marker digit. One time-history document per file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class CInstrumentDoc;
class CMeasurementInfo;
class CZRViewCollection;
class CZRTime;
class TextLines;

class CConvert6104 {
public:
    virtual ~CConvert6104() = default;
    // The new document, or null (file not readable, not of this module, or empty).
    virtual CInstrumentDoc* Convert(CZRViewCollection* collection, const std::string& path,
                                    CMeasurementInfo* info);
    CInstrumentDoc* Convert(CZRViewCollection* collection, TextLines& lines, CMeasurementInfo* info);

    // The next line of the open file: at most 99 characters, or through the next line feed (kept);
    // empty at the end of the file.
    virtual std::string ReadTextLine(std::FILE* file);

    // Level of column n (0 to 3) of a data row in dB above the base: three hexadecimal digits, read up
    // to the first that is not one (a missing character is not one).
    virtual double GetHexLevel(std::string_view row, int column) const;
    // "yyyy?mm?dd?hh?mm?ss": years below 100 are 19xx, and then years below 1990 are 20xx.
    virtual CZRTime ParseDateTime(std::string_view text) const;
    // "hh:mm:ss" in seconds.
    virtual int ParseSeconds(std::string_view text) const;
    virtual double ParseNumber(std::string_view text) const;
};
