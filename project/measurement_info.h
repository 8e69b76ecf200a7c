// The header of one measurement collection: who and what measured, where, when, with which instrument,
// settings, transducers and calibration. Shared by the collection node and the measurement data of every
// measurement below it through a reference count.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "project/pooled_memory.h"
#include "values/zr_time.h"
#include "values/zr_time_span.h"

class CPrintMeasurementInfoItem;
namespace platform {
class Picture;
class PropertySheet;
} // namespace platform

// The header's fields. Each id lives in one of the header's tables (texts, time stamps or spans).
enum FieldName : std::int32_t {
    fnInstrument = 0,
    fnApplication = 1,
    fnLocation = 2,
    fnOperator = 3,
    fnSiteName = 4,
    fnKeywords = 5,
    fnDetector1Time = 10,
    fnDetector2Time = 11,
    fnDetector1Frequency = 12,
    fnDetector2Frequency = 13,
    fnStatisticTime = 14,
    fnStatisticFrequency = 15,
    fnElapsedTime = 16, // span
    fnStartTime = 17,   // time
    fnEndTime = 18,     // time
    fnBandwidth = 19,
    fnPeaksOver = 20,
    fnRange = 21,
    fnInstrumentSerial = 30,
    fnMicrophoneSerial = 31,
    fnInput = 32,
    fnPolarisationVoltage = 33,
    fnSICorrection = 34,
    fnCalibrationTime = 35, // time
    fnCalibrationLevel = 36,
    fnSensitivity = 37,
    fnMicrophoneType = 38,
    fnWindscreenCorrection = 39,
    fnDetector1Kind = 40,
    fnDetector2Kind = 41,
    fnObsolete50 = 50,
    fnSetupNumber = 51,
    fnCriterionLevel = 52,
    fnThreshold = 53,
    fnExchangeRate = 54,
    fnLogRate = 55,
    fnIdNumber = 56,
    fnRunTime = 57,      // span
    fnExposureTime = 58, // span
    fnLogging = 70,
    fnLoggingRate = 71, // span
    fnLoggingBroadband = 72,
    fnLoggingSpectrum = 73,
    fnEvents = 74,
    fnEventRate = 75, // span
    fnEventBroadband = 76,
    fnEventSpectrum = 77,
    fnTriggerType = 78,
    fnStartPrePost = 79, // span
    fnStartLevel = 80,
    fnStartDuration = 81, // span
    fnStopPrePost = 82,   // span
    fnStopLevel = 83,
    fnStopDuration = 84, // span
    fnIntensityJob = 90,
    fnFirstMeasurement = 91, // time
    fnLastMeasurement = 92,  // time
    fnIntensityApplication = 93,
    fnStandard = 94,
    fnGrade = 95,
    fnSpacer = 96,
    fnBiasErrorFactor = 97,
    fnProbeSerial = 98,
    fnPIIndexVerified = 99, // time
    fnProbeMicrophoneSerial = 100,
    fnInput2 = 101,
    fnObsolete102 = 102,
    fnIntensityMicrophoneType = 103,
    fnSourceRoom = 104,
    fnSourceArea = 105,
    fnSb2 = 106,
    fnV2 = 107,
    fnExtendedHighFrequency = 108,
    fnNumberOfScans = 109,
    fnDwellTime = 110,
    fnSpectrumTime = 111,
    fnSpectrumFrequency = 112,
    fnBroadbandTime = 113,
    fnBroadbandFrequency = 114,
    fnDoseAccumulated1 = 115,
    fnDoseAccumulated2 = 116,
    fnDoseAccumulated3 = 117,
    fnDoseAccumulated4 = 118,
    fnDoseStamp1 = 119,
    fnDoseStamp2 = 120,
    fnDoseDuration1 = 121, // span
    fnDoseDuration2 = 122, // span
    fnSetupName = 123,
    fnDoseExchangeRate = 124,
    fnDoseLogRate = 125,
    fnPeakFrequencyWeighting = 126,
    fnRmsFrequencyWeighting = 127,
    fnThresholdLevel = 128,
    fnDoseCriterionLevel = 129,
    fnProfileFunction1 = 130,
    fnProfileFunction2 = 131,
    fnRmsTimeWeighting = 132,
    fnRecordLength = 133,
    fnCentreFrequency = 134,
    fnFrequencyResolution = 135,
    fnNoiseBandwidth = 136,
    fnWindow = 137,
    fnTransducerSerial = 138,
    fnPreWeighting = 139,
    fnHighPassFilter = 140,
    fnMeasurementStart = 141,
    fnAveraging = 142,
    fnAveragedSpectra = 143,
    fnAveragingTime = 144,
    fnLogTime = 145,
    fnNumberOfLogs = 146,
    fnSignalType = 147,
    fnNumberOfTriggers = 148,
    fnEnhancement = 149,
    fnSpectraPerTrigger = 150,
    fnTotalAveragingTime = 151,
    fnLast = 151,
};

// One CIC check: its time, its value as display text and a mark character shown unchanged.
struct CicCheck {
    CZRTime time;
    std::string value;
    std::uint8_t mark = 0;
};

class CMeasurementInfo : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CMeasurementInfo)
    POOLED_OBJECT_MEMORY

public:
    // The record's own version word, and the schema of the class record (versionable, 8).
    static constexpr std::uint32_t kVersion = 9;
    static constexpr std::uint32_t kSchema = 8;
    // The tables' hash buckets: entries are written bucket by bucket.
    static constexpr std::uint32_t kBuckets = 17;
    static std::uint32_t BucketOf(std::int32_t field)
    {
        return (static_cast<std::uint32_t>(field) >> 4) % kBuckets;
    }

    // Reference count 0: whoever keeps the header adds a reference at once.
    CMeasurementInfo();
    CMeasurementInfo(const CMeasurementInfo&) = delete;
    CMeasurementInfo& operator=(const CMeasurementInfo&) = delete;
    ~CMeasurementInfo() override;

    // Sharing: a holder adds a reference when it takes the header and releases it when it lets go;
    // the release that brings the count to 0 deletes the header. Both return the new count.
    std::int32_t ExternalAddRef();
    std::int32_t ExternalRelease();

    // Shows the header's property pages in the sheet (those that fit the measurement), runs it and,
    // after OK, stores the editable fields; the sheet's result (IDCANCEL without a sheet or without
    // the window side). The window side installs the pages (s_editProperties).
    int EditProperties(platform::PropertySheet* sheet);
    static std::function<int(CMeasurementInfo& header, platform::PropertySheet* sheet)> s_editProperties;
    std::int32_t GetReferenceCount() const { return m_nReferences; }
    // A header whose read fails is kept only when a holder took it and still holds it: holders that
    // went with the failure have let go of it already.
    std::optional<bool> IsHeldAfterFailedRead() const override { return m_nReferences > 0; }

    // An empty text changes nothing; so does a time or span of 0 s and 0 ms.
    void SetText(std::int32_t field, const std::string& text);
    void SetTime(std::int32_t field, const CZRTime& time);
    void SetTimeSpan(std::int32_t field, const CZRTimeSpan& span);
    // The display text of the field (text, then time, then span table); false and empty when absent.
    bool GetFieldText(std::int32_t field, std::string& text) const;
    std::string GetText(std::int32_t field) const;
    // True and the stored value when the field is in that table; otherwise the output stays.
    bool GetTime(std::int32_t field, CZRTime& time) const;
    bool GetTimeSpan(std::int32_t field, CZRTimeSpan& span) const;
    // Which table a field id belongs to.
    enum class FieldTable { text, time, span };
    static FieldTable TableOf(std::int32_t field);

    void SetPrintItem(CPrintMeasurementInfoItem* item) { m_pPrintItem = item; }
    CPrintMeasurementInfoItem* GetPrintItem() const { return m_pPrintItem; }

    // The header's record (version 9 written; versions 0 to 9 read).
    void Serialize(platform::Archive& ar) override;
    // The fixed, unversioned layout in which the oldest collections kept their header; nothing when storing.
    void ReadFixedHeader(platform::Archive& ar);

    // The labelled text rows of the header: appends the column codes 0, 2, 1 and the rows.
    virtual void GetInfoRows(std::vector<std::string>& rows, std::vector<std::int32_t>& columns) const;
    // The rows of the four note fields.
    virtual void GetNoteRows(std::vector<std::string>& rows) const;
    // Every info and note row, each followed by CR LF.
    std::string GetAllText() const;
    // The info rows as a three-column printout (the note rows below the table) titled caption, its
    // pages appended to pages.
    bool PrintAsGrid(std::vector<platform::Picture>& pages, const std::string& caption) const;

    std::int32_t InstrumentCode = 0;
    std::int32_t ApplicationCode = 0;
    std::int32_t CicPresent = 0;
    std::int32_t CicReferencePresent = 0;
    CZRTime CicReferenceTime{0, 0};
    std::string CicReferenceRatio;
    std::list<CicCheck> CicChecks;

private:
    void ReadCicBlock(platform::Archive& ar);
    void ReadTextField(platform::Archive& ar, std::int32_t field);
    void ReadTimeField(platform::Archive& ar, std::int32_t field);
    void ReadSpanField(platform::Archive& ar, std::int32_t field);
    void ReadLevelField(platform::Archive& ar, std::int32_t field);
    void ReadPresenceFlag(platform::Archive& ar, std::int32_t field);

    // A field of a table with its value and the number it took when it came into the table: a table
    // walks each bucket from its highest number down.
    template <class Value> struct Entry {
        std::int32_t field;
        std::uint64_t insertion;
        Value value;
    };
    // Each table is sorted by field, one entry per field (in the memory of the header's own object).
    template <class Value> using Table = std::vector<Entry<Value>, pooled::Allocator<Entry<Value>>>;

    // Stores a value, giving a field new to the table the next insertion number.
    template <class Value> void Put(Table<Value>& table, std::int32_t field, const Value& value);
    // Reads count entries of a table, each numbered as a new entry, sorting once after the last (also
    // when the read stops early).
    template <class Value, class ReadEntry>
    void ReadTable(Table<Value>& table, std::uint32_t count, ReadEntry readEntry);
    // The fields of a table in the order they are written: by bucket, and within a bucket the field
    // inserted last first (each new entry goes to the head of its bucket's chain).
    template <class Value> std::vector<const Entry<Value>*> WriteOrder(const Table<Value>& table) const;

    Table<std::string> m_texts;
    Table<CZRTime> m_times;
    Table<CZRTimeSpan> m_spans;
    std::uint64_t m_nInsertions = 0;
    std::int32_t m_nReferences = 0;
    // Non-zero while the header's own record is being read.
    std::int32_t m_nReading = 0;
    CPrintMeasurementInfoItem* m_pPrintItem = nullptr;
};

// Reads a header reference: an object of exactly this class, a reference to one read before, or null.
platform::Archive& operator>>(platform::Archive& ar, CMeasurementInfo*& info);
