// The 8310 noise dose meter's data in its three forms: the meter's memory dump ("8310.DSE"), the
// ".NDM" export files of its PC software, and the Dose Tabulator's tables (import/convert_3713.h).
// All three become the same pair of documents: a per-minute time history and an overall document with
// the level distribution and the dose results. CBaseConvert8310 builds them and asks its subclass for
// each value.
//
// Sources come from outside: the per-minute records are read only inside their area of the image
// (the dump's ends before its daily exposure time, the export file's holds 1,440 records), and a total
// whose divisor a source leaves at zero (elapsed or run time, record count, exchange rate, daily
// exposure time) is not stored.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "values/zr_time.h"
#include "values/zr_time_span.h"

class CInstrumentDoc;
class CMeasurementInfo;
class CParamDesc;
class CProfileDoc;
class CTotalDoc;
class CZRViewCollection;

class CBaseConvert8310 {
public:
    static constexpr std::size_t kImageSize = 20000;

    virtual ~CBaseConvert8310() = default;

    // Builds the profile (removed again when it got no sample) and the total document under the parent.
    virtual void BuildDoseDocuments(CZRViewCollection* parent, const std::string& name, CMeasurementInfo* info,
                                    double exchangeRate);
    // The value printed with "%<width>.<decimals>f".
    virtual std::string FormatNumber(double value, int width, int decimals);
    // Fills the series from the source; counts the pause minutes; the last index, -1 for no sample.
    virtual std::int32_t ReadProfile(std::int32_t& pauses);
    // The date on which the first record lies, at midnight.
    virtual void ReadStartDate(CZRTime& date) = 0;
    // The time of day stored at the position.
    virtual void ReadClock(CZRTimeSpan& clock, std::size_t position) = 0;
    virtual std::int32_t GetTimeWeighting() = 0;
    virtual std::int32_t GetPeakWeighting() = 0;
    // Sizes the counts to the distribution's classes and fills them; the sum (0 for none).
    virtual std::uint32_t ReadDistribution(std::vector<std::uint32_t>& counts) = 0;
    virtual void AddOverallResults() = 0;
    virtual std::uint8_t GetByte(std::size_t position) const { return 0; }
    virtual double GetLevel(std::size_t position) const { return 0.0; }

    CProfileDoc* GetProfileDoc() const { return m_pProfileDoc; }
    CTotalDoc* GetTotalDoc() const { return m_pTotalDoc; }

    // The criterion level of a code 1 to 5; false for any other code.
    static bool CriterionLevel(int code, double& level);

protected:
    explicit CBaseConvert8310(int sourceKind) : m_nSourceKind(sourceKind) {}
    // The first record and the most records the image's record area holds.
    std::size_t RecordStart() const { return m_nSourceKind == 0 ? 558 : 263; }
    std::size_t RecordLimit() const { return m_nSourceKind == 0 ? (19893 - 558) / 13 : 1440; }
    // The state byte of record k; 0 (the end) for a record outside the area.
    std::uint8_t RecordState(std::size_t k) const
    {
        return k < RecordLimit() ? GetByte(RecordStart() + 13 * k + 2) : 0;
    }
    // The duration series when the pause list holds a range: from stamp to stamp, 60 s for the last.
    void AddDurations(const std::vector<double>& stamps);
    // The dB text of a level as the header shows it.
    static std::string LevelText(double level);

    std::array<std::uint8_t, kImageSize> m_image{};
    CParamDesc* m_pTimes = nullptr;
    CParamDesc* m_pLevels = nullptr;
    CParamDesc* m_pMaxima = nullptr;
    CParamDesc* m_pPeaks = nullptr;
    std::int32_t m_nDetector = 0;
    std::int32_t m_nPeakWeighting = 0;
    int m_nSourceKind = 0;
    CProfileDoc* m_pProfileDoc = nullptr;
    CTotalDoc* m_pTotalDoc = nullptr;
};

// The meter's memory dump "8310.DSE" (exactly 19,985 bytes, big-endian words, BCD clock bytes). The
// dump carries no date: its first record lies on the current day of the program's clock.
class CConvert8310 : public CBaseConvert8310 {
public:
    static constexpr std::size_t kDumpSize = 19985;

    CConvert8310() : CBaseConvert8310(0) {}
    // The profile document, or null when the file is no dump or holds no record.
    CInstrumentDoc* Convert(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info);
    // Reads at most one byte more than the image holds; the number of bytes read.
    std::size_t ReadDump(std::FILE* file);
    // The signed big-endian word at the position.
    std::int16_t GetWord(std::size_t position) const;
    bool IsByteSet(std::size_t position) const { return GetByte(position) != 0; }

    void ReadStartDate(CZRTime& date) override;
    void ReadClock(CZRTimeSpan& clock, std::size_t position) override;
    std::int32_t GetTimeWeighting() override { return IsByteSet(19913) ? 3 : 2; }
    std::int32_t GetPeakWeighting() override { return IsByteSet(19912) ? 6 : 2; }
    std::uint32_t ReadDistribution(std::vector<std::uint32_t>& counts) override;
    void AddOverallResults() override;
    std::uint8_t GetByte(std::size_t position) const override
    {
        return position < kImageSize ? m_image[position] : 0;
    }
    double GetLevel(std::size_t position) const override { return GetWord(position) * 0.1; }
};

// The PC software's export files (".NDM"): little-endian words, six-byte reals, plain clock bytes, a
// start stamp in seconds since 1978, two texts and the overall results the software computed.
class CConvertQM4810 : public CBaseConvert8310 {
public:
    static constexpr std::size_t kReadSize = 19500;

    CConvertQM4810() : CBaseConvert8310(1) {}
    // The profile document, or null when the file is corrupt (message 724) or holds no record; reported
    // is set when the user was told why. A file that does not open throws platform::FileException.
    CInstrumentDoc* Convert(CZRViewCollection* collection, const std::string& path, CMeasurementInfo* info,
                            bool* reported = nullptr);
    // The same over bytes already read (at most the first 19,500 count).
    CInstrumentDoc* Convert(CZRViewCollection* collection, const std::uint8_t* bytes, std::size_t size,
                            CMeasurementInfo* info, bool* reported = nullptr);
    bool IsCorrupt() const;
    double ReadReal(std::size_t position) const;
    std::int16_t GetWord(std::size_t position) const;
    // A six-byte real of the file's format.
    static double RealOf(const std::uint8_t* bytes);
    // Seconds since 1 January 1978 (clamped to 1978-01-01 00:00:00 and 2156-12-31 23:59:59).
    static CZRTime SecondsToDate(double seconds);
    static CZRTimeSpan SecondsToTimeOfDay(double seconds);
    static CZRTime SecondsToDateTime(double seconds);

    void ReadStartDate(CZRTime& date) override { date = SecondsToDate(ReadReal(0)); }
    void ReadClock(CZRTimeSpan& clock, std::size_t position) override;
    std::int32_t GetTimeWeighting() override { return GetByte(167) != 0 ? 3 : 2; }
    std::int32_t GetPeakWeighting() override { return GetByte(168) != 0 ? 6 : 2; }
    std::uint32_t ReadDistribution(std::vector<std::uint32_t>& counts) override;
    void AddOverallResults() override;
    std::uint8_t GetByte(std::size_t position) const override
    {
        return position < kImageSize ? m_image[position] : 0;
    }
    double GetLevel(std::size_t position) const override { return GetWord(position) * 0.1; }
};
