// The memory images of the 8322 and 8323 dose meters (".D22", ".D23"): the meter's 268-byte answer
// blocks one after the other, as the transfer stored them. The 8322 image becomes one overall-values
// document; the 8323 image adds percentiles, two level distributions and, when the meter logged one,
// a time-history document with pause, overload and underrange markers.
//
// Images come from outside: a block with the meter's error flag or a wrong checksum anywhere makes the
// conversion fail (after every block was read), a header that breaks a rule fails it at once, an image
// without a header is refused, and bytes after the last complete block are ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CInstrumentDoc;
class CMeasurementInfo;
class CProfileDoc;
class CTotalDoc;
class CZRViewCollection;
class C832XRecordDecoder;

class CConvert832X {
public:
    virtual ~CConvert832X() = default;
    // The overall document, or null.
    virtual CInstrumentDoc* Convert8322File(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info);
    // The profile document when it was made and filled, else the overall document, or null.
    virtual CInstrumentDoc* Convert8323File(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info);

    // The text and period of a log-rate index (0 to 10); false for any other index.
    static bool LookupLogRate(std::uint8_t index, std::string& text, int& seconds);
    // A two-digit year: below 95 in this century, else in the last.
    static int FullYear(int twoDigits) { return twoDigits < 95 ? 2000 + twoDigits : 1900 + twoDigits; }
    // A sum of the header and result records as the header shows it: "%.02f dB" of 20 log10(sum), and
    // 0.00 dB for a sum that is not positive.
    static std::string SumText(std::int64_t sum);
    // The percentage of a percentile number in tenths of a percent, with the meter's single-precision
    // tenth: N x double(0.1f).
    static double PercentileOf(std::uint16_t tenths) { return static_cast<double>(tenths) * static_cast<double>(0.1f); }
    // Whether a raw profile level in tenths of a dB lies above the range's upper limit, compared with
    // the single-precision tenth (1400 is above 140 dB).
    static bool AboveRange(int tenths, int high)
    {
        return static_cast<double>(tenths) * static_cast<double>(0.1f) > static_cast<double>(high);
    }
    static bool BelowRange(int tenths, int low)
    {
        return static_cast<double>(tenths) * static_cast<double>(0.1f) < static_cast<double>(low);
    }

private:
    CInstrumentDoc* Convert(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info, bool is8323);

    CProfileDoc* m_pProfile = nullptr;
    CTotalDoc* m_pTotal = nullptr;
};

// Reads an image into the decoder: false when a header rule is broken, a block is bad (after reading
// on) or the image holds no header.
bool Read832XImage(std::FILE* file, C832XRecordDecoder& decoder);

// The parameter id of a display code of the 8323's profile; other codes come back unchanged.
int MapDisplayCodeToParamId(std::uint8_t code);
