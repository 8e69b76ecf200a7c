/*
 * Decodes the data blocks of one downloaded run into the decoder's fields. DecodeRecord zero-pads
 * each block to a full record and picks a layout by sequence number: 1 to 5 have fixed layouts,
 * and any other number is taken as level samples and appended to m_samples. Three values straddle
 * a block boundary, so records 1 to 4 must be decoded in ascending order: the earlier record
 * assigns the low 16 bits and the next one adds the rest. Only the header, record 1, is checked
 * for plausible content. The getters at the end copy or unpack what decoding has stored.
 */
#include "comm/dose_meter_records.h"

#include <algorithm>
#include <cstring>

namespace {
// Packed decimal, one digit per nibble: 0x59 gives 5 * 10 + 9 = 59. Nibbles above 9 are not
// rejected here, so 0x1F gives 25; range checks are left to the caller.
int Bcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Little-endian value of up to 8 bytes, built from the highest byte down so the host's byte order
// does not matter: 34 12 gives 0x1234.
std::uint64_t Le(const std::uint8_t* d, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | d[i];
    return v;
}

// The destination's size sets how many bytes are read, so resizing an array changes the layout its
// caller decodes.
template <std::size_t N>
void BcdBytes(const std::uint8_t* d, std::array<std::uint8_t, N>& out)
{
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<std::uint8_t>(Bcd(d[i]));
}

// Order is year, month, day, hour, minute, second. Day 31 passes in every month.
bool DateTimeValid(const C832XRecordDecoder::DateTime& t)
{
    return t[0] <= 99 && t[1] >= 1 && t[1] <= 12 && t[2] >= 1 && t[2] <= 31 && t[3] <= 23 && t[4] <= 59 &&
           t[5] <= 59;
}

bool LevelCoding(std::uint8_t b) { return b == 0 || b == 255 || (b >= 70 && b <= 90); }
bool FunctionCode(std::uint8_t b) { return b <= 5 || (b >= 20 && b <= 24); }
} // namespace

bool C832XRecordDecoder::DecodeRecord(int record, int length, const std::uint8_t* data)
{
    // Longer input is refused because it would overrun the local copy below.
    if (length > kRecordSize || length < 0 || !data)
        return false;
    // A short record reads as if its missing bytes were zero.
    std::uint8_t d[kRecordSize] = {};
    std::memcpy(d, data, static_cast<std::size_t>(length));
    switch (record) {
    case 1: return DecodeHeader(d);
    case 2: DecodeRecord2(d); return true;
    case 3: DecodeRecord3(d); return true;
    case 4: DecodeRecord4(d); return true;
    case 5: DecodeRecord5(d); return true;
    default: DecodeSamples(d); return true;
    }
}

// Fields are stored as they are checked, so a false return leaves those before the failing one
// already overwritten.
bool C832XRecordDecoder::DecodeHeader(const std::uint8_t* d)
{
    m_headerFlag = d[0] >> 7;
    m_headerCode = d[0] & 0x0F;
    if (m_headerCode > 3)
        return false;
    m_headerNumber = d[1];
    if (m_headerNumber > 16)
        return false;
    m_headerWord = static_cast<std::uint16_t>(Le(d + 2, 2));
    // Two bytes per sample; this only reserves room, and the vector still grows if more arrive.
    m_samples.reserve(m_samples.size() + 2u * m_headerWord); // the profile's samples follow
    BcdBytes(d + 4, m_start);
    if (!DateTimeValid(m_start))
        return false;
    BcdBytes(d + 10, m_durationC);
    BcdBytes(d + 16, m_end);
    if (!DateTimeValid(m_end))
        return false;
    // Six ASCII digits, most significant first: "012345" gives 12345.
    m_serial = 0;
    for (int i = 22; i < 28; ++i)
        m_serial = m_serial * 10 + (static_cast<int>(d[i]) - '0');
    // Three 16-bit words, each weighted 100,000 times the one before: words 5, 2 and 1 give
    // 10,000,200,005.
    m_serial2 = static_cast<std::int64_t>(Le(d + 28, 2)) + 100000LL * static_cast<std::int64_t>(Le(d + 30, 2)) +
                10000000000LL * static_cast<std::int64_t>(Le(d + 32, 2));
    // High byte first, unlike the other words of this record.
    m_calibrationWord = static_cast<std::uint16_t>(d[34] * 256 + d[35]);
    BcdBytes(d + 36, m_calibration);
    if (!DateTimeValid(m_calibration))
        return false;
    m_flags42 = d[42] & 0x70;
    m_byte43 = d[43];
    BcdBytes(d + 44, m_durationA);
    BcdBytes(d + 48, m_durationB);
    BcdBytes(d + 52, m_groups);
    std::memcpy(m_id.data(), d + 152, 6);
    m_exchange = d[158];
    if (m_exchange < 3 || m_exchange > 6)
        return false;
    m_rangeCode = d[159];
    // Codes 0, 1 and 2 give 70 to 140, 50 to 120 and 30 to 100. A higher code also gets 30 here,
    // but is rejected just below.
    m_rangeLow = m_rangeCode == 0 ? 70 : m_rangeCode == 1 ? 50 : 30;
    m_rangeHigh = m_rangeLow + 70;
    if (m_rangeCode > 2)
        return false;
    m_timeWeighting = d[160];
    m_rmsWeighting = d[161];
    if (m_rmsWeighting < 1 || m_rmsWeighting > 2)
        return false;
    m_peakWeighting = d[162];
    if (m_peakWeighting > 2)
        return false;
    m_threshold = d[163];
    if (!LevelCoding(m_threshold))
        return false;
    m_secondLevel = d[164];
    if (!LevelCoding(m_secondLevel))
        return false;
    m_criterion = d[165];
    // The criterion is held to 80 to 90 only when neither level is 255; otherwise any value
    // passes.
    if (m_threshold != 255 && m_secondLevel != 255 && (m_criterion < 80 || m_criterion > 90))
        return false;
    m_function1 = d[166];
    m_function2 = d[167];
    // A second function is accepted only together with a first one.
    if ((m_function1 == 0 && m_function2 != 0) || !FunctionCode(m_function1) || !FunctionCode(m_function2))
        return false;
    m_sampling = d[168];
    m_percentileCount = d[169];
    if (m_percentileCount > 5)
        return false;
    for (int i = 0; i < 5; ++i)
        m_setupWords[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(Le(d + 170 + 2 * i, 2));
    m_word182 = static_cast<std::uint16_t>(Le(d + 182, 2));
    m_word184 = static_cast<std::uint16_t>(Le(d + 184, 2));
    m_sumA = static_cast<std::int64_t>(Le(d + 186, 8));
    for (int i = 0; i < 12; ++i)
        m_series1[static_cast<std::size_t>(i)] = Le(d + 194 + 5 * i, 5);
    // Low 16 bits of a five-byte value; its upper three bytes open record 2.
    m_series1[12] = Le(d + 254, 2);
    return true;
}

void C832XRecordDecoder::DecodeRecord2(const std::uint8_t* d)
{
    // Completes the value begun in record 1: low word 0x1234 and bytes 01 00 00 give 0x11234.
    // Because it adds, decoding record 2 again without record 1 would count the upper part twice.
    m_series1[12] += Le(d, 3) * 65536;
    for (int i = 0; i < 7; ++i)
        m_series1[static_cast<std::size_t>(13 + i)] = Le(d + 3 + 5 * i, 5);
    m_sumC = static_cast<std::int64_t>(Le(d + 38, 8));
    m_sumB = static_cast<std::int64_t>(Le(d + 46, 8));
    for (int i = 0; i < 20; ++i)
        m_series2[static_cast<std::size_t>(i)] = Le(d + 54 + 5 * i, 5);
    m_sumD = static_cast<std::int64_t>(Le(d + 154, 8));
    m_distributionCount = static_cast<std::uint32_t>(Le(d + 162, 4));
    for (int c = 0; c < 22; ++c)
        m_classes[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(Le(d + 166 + 4 * c, 4));
    // Low half of class 22; record 3 adds the high half.
    m_classes[22] = static_cast<std::uint32_t>(Le(d + 254, 2));
}

void C832XRecordDecoder::DecodeRecord3(const std::uint8_t* d)
{
    m_classes[22] += static_cast<std::uint32_t>(Le(d, 2)) << 16;
    for (int c = 23; c <= 85; ++c)
        m_classes[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(Le(d + 2 + 4 * (c - 23), 4));
    // Class 86 is split the same way, with its high half at the start of record 4.
    m_classes[86] = static_cast<std::uint32_t>(Le(d + 254, 2));
}

void C832XRecordDecoder::DecodeRecord4(const std::uint8_t* d)
{
    m_classes[86] += static_cast<std::uint32_t>(Le(d, 2)) << 16;
    for (int c = 87; c < kClasses; ++c)
        m_classes[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(Le(d + 2 + 4 * (c - 87), 4));
    std::memcpy(m_functionBytes.data(), d + 226, 4);
    BcdBytes(d + 230, m_dateTimeA);
    BcdBytes(d + 236, m_dateTimeB);
}

void C832XRecordDecoder::DecodeRecord5(const std::uint8_t* d)
{
    for (int i = 0; i < kResultItems; ++i) {
        const std::uint8_t* item = d + 6 * i;
        ResultItem& out = m_items[static_cast<std::size_t>(i)];
        // Resetting first means an item with an unlisted code keeps the default kind and value,
        // not those of an earlier run.
        out = ResultItem{};
        out.code = item[0];
        const int c = item[0];
        if ((c >= 1 && c <= 6) || (c >= 20 && c <= 24) || c == 44 || c == 64) {
            out.kind = 1;
            // Steps of 1/320: a raw 27200 gives 85.0.
            out.value = static_cast<float>(Le(item + 4, 2)) * 0.003125f;
        } else if (c == 7 || (c >= 40 && c <= 43) || (c >= 60 && c <= 63)) {
            out.kind = 2;
            // These four bytes are the bit pattern of a float, so they are copied, not converted
            // as a number.
            std::uint32_t bits = static_cast<std::uint32_t>(Le(item + 2, 4));
            std::memcpy(&out.value, &bits, sizeof bits);
        }
    }
}

void C832XRecordDecoder::DecodeSamples(const std::uint8_t* d)
{
    // The samples are kept as they came (low byte, high byte) and split when they are read.
    m_samples.insert(m_samples.end(), d, d + kRecordSize);
}

void C832XRecordDecoder::GetSetupWords(std::int32_t* words) const
{
    for (std::size_t i = 0; i < m_setupWords.size(); ++i)
        words[i] = m_setupWords[i];
}

// The caller's array must have room for every element of m_classes.
void C832XRecordDecoder::GetLevelDistribution(std::int32_t* classes) const
{
    for (std::size_t i = 0; i < m_classes.size(); ++i)
        classes[i] = static_cast<std::int32_t>(m_classes[i]);
}

// Flags 0 to 5 are in the first byte, 6 to 10 in the second and 11 to 12 in the third, each from
// bit 0 up: flag 8 is bit 2 of the second byte. Numbers outside 0 to 12 read as 0.
int C832XRecordDecoder::GetFunctionFlag(int n) const
{
    if (n < 0 || n > 12)
        return 0;
    if (n <= 5)
        return (m_functionBytes[0] >> n) & 1;
    if (n <= 10)
        return (m_functionBytes[1] >> (n - 6)) & 1;
    return (m_functionBytes[2] >> (n - 11)) & 1;
}

void C832XRecordDecoder::CopyResultItems(ResultItem* items) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        items[i] = m_items[i];
}

// Moves the read position back to the first sample; false means there are none to read.
bool C832XRecordDecoder::RewindEntries()
{
    m_cursor = 0;
    return !m_samples.empty();
}
