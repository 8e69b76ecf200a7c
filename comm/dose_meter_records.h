// The memory records of a run stored in the 8322 and 8323 dose meters: record 1 the header (times,
// identity, setup; checked), records 2 to 4 results and the level distribution, record 5 the result
// items, every later record 128 level-profile samples. Records must be decoded in ascending order:
// a value of the series and two classes of the distribution straddle a record boundary.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class C832XRecordDecoder {
public:
    static constexpr int kRecordSize = 256;
    static constexpr int kClasses = 143;
    static constexpr int kResultItems = 32;

    // One decoded level-profile sample.
    struct Entry {
        std::uint8_t flag1 = 0, flag2 = 0, flag3 = 0, flag4 = 0;
        float value = 0.0f;
    };
    // One result item of record 5: kind 1 a scaled word, kind 2 a float, 0 an unknown code.
    struct ResultItem {
        std::uint8_t code = 0, kind = 0, reserved[2] = {0, 0};
        float value = 0.0f;
    };
    using DateTime = std::array<std::uint8_t, 6>; // year (two digits), month, day, hour, minute, second
    using Duration = std::array<std::uint8_t, 4>; // hours, minutes, seconds, hundredths

    // False when length exceeds 256 (nothing decoded) or a check of the header failed (the fields
    // before the failing one stay decoded); records 2 to 5 and samples always succeed.
    bool DecodeRecord(int record, int length, const std::uint8_t* data);

    // ---- record 1
    std::uint8_t GetHeaderFlag() const { return m_headerFlag; }
    std::uint8_t GetHeaderCode() const { return m_headerCode; }
    std::uint8_t GetHeaderNumber() const { return m_headerNumber; }
    std::uint16_t GetHeaderWord() const { return m_headerWord; }
    const DateTime& GetStartTime() const { return m_start; }
    const DateTime& GetEndTime() const { return m_end; }
    const DateTime& GetCalibrationTime() const { return m_calibration; }
    const Duration& GetDurationA() const { return m_durationA; }
    const Duration& GetDurationB() const { return m_durationB; }
    const Duration& GetDurationC() const { return m_durationC; }
    std::int64_t GetSerialNumber() const { return m_serial; }
    std::int64_t GetSerialNumber2() const { return m_serial2; }
    // Byte 34 times 256 plus byte 35.
    std::uint16_t GetCalibrationWord() const { return m_calibrationWord; }
    std::uint8_t GetFlagByte(int bit) const { return (m_flags42 >> bit) & 1; } // bits 4 to 6 of byte 42
    std::uint8_t GetByte43() const { return m_byte43; }
    const std::array<std::uint8_t, 100>& GetGroups() const { return m_groups; }
    const std::array<std::uint8_t, 6>& GetIdBytes() const { return m_id; }
    std::uint8_t GetSetupByteA() const { return m_exchange; }
    std::uint8_t GetRangeCode() const { return m_rangeCode; }
    int GetRangeLow() const { return m_rangeLow; }
    int GetRangeHigh() const { return m_rangeHigh; }
    std::uint8_t GetSetupByteB() const { return m_timeWeighting; }
    std::uint8_t GetSetupByteC() const { return m_rmsWeighting; }
    std::uint8_t GetPeakWeighting() const { return m_peakWeighting; }
    std::uint8_t GetThreshold() const { return m_threshold; }
    std::uint8_t GetSetupByteE() const { return m_secondLevel; }
    std::uint8_t GetSetupByteF() const { return m_criterion; }
    std::uint8_t GetSetupByteG() const { return m_function1; }
    std::uint8_t GetSetupByteH() const { return m_function2; }
    std::uint8_t GetSetupByteI() const { return m_sampling; }
    std::uint8_t GetPercentileCount() const { return m_percentileCount; }
    void GetSetupWords(std::int32_t* words) const;
    // The same five words under the name the file converters use.
    void GetPercentileNumbers(std::int32_t* numbers) const { GetSetupWords(numbers); }
    std::uint16_t GetWordA() const { return m_word182; }
    std::uint16_t GetWordB() const { return m_word184; }
    std::int64_t GetSumA() const { return m_sumA; }
    // ---- record 2
    std::int64_t GetSumB() const { return m_sumB; }
    std::int64_t GetSumC() const { return m_sumC; }
    std::int64_t GetSumD() const { return m_sumD; }
    std::uint32_t GetDistributionCount() const { return m_distributionCount; }
    const std::array<std::uint64_t, 20>& GetSeries1() const { return m_series1; }
    const std::array<std::uint64_t, 20>& GetSeries2() const { return m_series2; }
    // Copies the 143 class counts (records 2 to 4).
    void GetLevelDistribution(std::int32_t* classes) const;
    // ---- record 4
    int GetFunctionFlag(int n) const; // 0 to 12: 0 or 1
    int GetFunctionFlag0() const { return GetFunctionFlag(0); }
    int GetFunctionFlag1() const { return GetFunctionFlag(1); }
    int GetFunctionFlag3() const { return GetFunctionFlag(3); }
    int GetFunctionFlag4() const { return GetFunctionFlag(4); }
    int GetFunctionFlag5() const { return GetFunctionFlag(5); }
    int GetFunctionFlag6() const { return GetFunctionFlag(6); }
    int GetFunctionFlag7() const { return GetFunctionFlag(7); }
    int GetFunctionFlag8() const { return GetFunctionFlag(8); }
    int GetFunctionFlag9() const { return GetFunctionFlag(9); }
    int GetFunctionFlag10() const { return GetFunctionFlag(10); }
    const std::array<std::uint8_t, 4>& GetFunctionBytes() const { return m_functionBytes; }
    const DateTime& GetDateTimeA() const { return m_dateTimeA; }
    const DateTime& GetDateTimeB() const { return m_dateTimeB; }
    // ---- record 5
    void CopyResultItems(ResultItem* items) const;
    void CopyRecordWords(ResultItem* items) const { CopyResultItems(items); }
    // ---- samples
    bool RewindEntries();
    bool ResetEntryCursor() { return RewindEntries(); }
    // False at the end; else flags 2 to 4 and the value of the next sample (flag 1 left as it was).
    bool GetNextEntry(Entry& entry)
    {
        if (m_cursor >= EntryCount())
            return false;
        const unsigned lo = m_samples[2 * m_cursor], hi = m_samples[2 * m_cursor + 1];
        ++m_cursor;
        entry.flag2 = static_cast<std::uint8_t>(hi >> 6 & 1);
        entry.flag3 = static_cast<std::uint8_t>(hi >> 5 & 1);
        entry.flag4 = static_cast<std::uint8_t>(hi >> 4 & 1);
        entry.value = static_cast<float>(static_cast<int>((hi & 0x0F) << 8 | lo));
        return true;
    }
    std::size_t EntryCount() const { return m_samples.size() / 2; }

private:
    bool DecodeHeader(const std::uint8_t* d);
    void DecodeRecord2(const std::uint8_t* d);
    void DecodeRecord3(const std::uint8_t* d);
    void DecodeRecord4(const std::uint8_t* d);
    void DecodeRecord5(const std::uint8_t* d);
    void DecodeSamples(const std::uint8_t* d);

    std::uint8_t m_headerFlag = 0, m_headerCode = 0, m_headerNumber = 0;
    std::uint16_t m_headerWord = 0;
    DateTime m_start{}, m_end{}, m_calibration{}, m_dateTimeA{}, m_dateTimeB{};
    Duration m_durationA{}, m_durationB{}, m_durationC{};
    std::int64_t m_serial = 0, m_serial2 = 0;
    std::uint16_t m_calibrationWord = 0;
    std::uint8_t m_flags42 = 0, m_byte43 = 0;
    std::array<std::uint8_t, 100> m_groups{};
    std::array<std::uint8_t, 6> m_id{};
    std::uint8_t m_exchange = 0, m_rangeCode = 0, m_timeWeighting = 0, m_rmsWeighting = 0, m_peakWeighting = 0;
    std::uint8_t m_threshold = 0, m_secondLevel = 0, m_criterion = 0, m_function1 = 0, m_function2 = 0;
    std::uint8_t m_sampling = 0, m_percentileCount = 0;
    int m_rangeLow = 0, m_rangeHigh = 0;
    std::array<std::uint16_t, 5> m_setupWords{};
    std::uint16_t m_word182 = 0, m_word184 = 0;
    std::int64_t m_sumA = 0, m_sumB = 0, m_sumC = 0, m_sumD = 0;
    std::array<std::uint64_t, 20> m_series1{}, m_series2{};
    std::uint32_t m_distributionCount = 0;
    std::array<std::uint32_t, kClasses> m_classes{};
    std::array<std::uint8_t, 4> m_functionBytes{};
    std::array<ResultItem, kResultItems> m_items{};
    std::vector<std::uint8_t> m_samples; // two bytes a sample, low byte first
    std::size_t m_cursor = 0;
};
