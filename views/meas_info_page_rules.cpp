/*
 * Decides, page by page, which control ids to hide, show or relabel, by comparing the page's texts
 * with strings from the resources. Each page function starts from an empty MeasInfoPageRows,
 * applies Hide and Show in sequence and returns the result without touching a window. Hide and
 * Show each take ids out of the other's list, so the last call for an id wins and the order of
 * calls matters. The CIC functions at the end build the columns and cells of a list instead.
 */
#include "views/meas_info_page_rules.h"

#include <algorithm>

#include "app/utilities.h"
#include "platform/encoding.h"
#include "project/message_text.h"

namespace {

// String ids of the texts the rules compare with or show.
constexpr unsigned IDS_ELAPSED_AND_RUN_TIME = 537;
constexpr unsigned IDS_DETECTOR_1_2 = 448;
constexpr unsigned IDS_VIBRATION = 3024;
constexpr unsigned IDS_TRIGGER_OFF = 266;
constexpr unsigned IDS_TRIGGER_LEVEL = 263;
constexpr unsigned IDS_SOUND_REDUCTION = 282;
constexpr unsigned IDS_ISO_9614_2 = 268;
constexpr unsigned IDS_STANDARD_NONE = 267;
constexpr unsigned IDS_STANDARD_NONE_2 = 278;
constexpr unsigned IDS_PROBE = 351;
constexpr unsigned IDS_INPUT_CH1_CH2 = 481;
constexpr unsigned IDS_CHANNEL_LABEL = 480;
constexpr unsigned IDS_MICROPHONE = 311;
constexpr unsigned IDS_TRANSDUCER = 500;
constexpr unsigned IDS_CONTINUOUS = 3043;
constexpr unsigned IDS_CIC_TIME = 491;
constexpr unsigned IDS_CIC_DEVIATION = 490;
constexpr unsigned IDS_CIC_RATIO = 489;

// The comparisons below are exact, so a page's text has to match the loaded resource string
// character for character.
std::string S(unsigned id)
{
    return LoadResourceString(id);
}

// Takes the ids out of the shown list too, so that no id is in both lists. An id already hidden is
// not added twice.
void Hide(MeasInfoPageRows& rows, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (!rows.IsHidden(id))
            rows.hidden.push_back(id);
    std::erase_if(rows.shown, [&](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

// Undoes an earlier Hide of the same ids. Unlike Hide it does not look for duplicates, so showing
// an id twice lists it twice.
void Show(MeasInfoPageRows& rows, std::initializer_list<int> ids)
{
    std::erase_if(rows.hidden, [&](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
    rows.shown.insert(rows.shown.end(), ids);
}

// The first count characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, int count)
{
    std::size_t i = 0;
    for (int n = 0; n < count && i < text.size(); ++n) {
        ++i;
        // Bytes of the form 10xxxxxx continue a character. Skipping them keeps the cut between
        // characters: for the bytes C3 A9 31 and a count of 1 the result is C3 A9, not half a
        // character.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

// Control ids of the pages' rows.
constexpr int kElapsedEdit = 1072, kElapsedPart = 1618, kRunTimePart = 1619;
constexpr int kPeaksEdit = 1154, kDetector1Edit = 1459, kDetector2Edit = 1460;
constexpr int kOctaveTime = 1329, kOctaveFrequency = 1328, kOctaveLabel = 1327;

} // namespace

bool MeasInfoPageRows::IsHidden(int id) const
{
    return std::find(hidden.begin(), hidden.end(), id) != hidden.end();
}

MeasInfoPageRows GeneralMeasurementRows(const std::string& elapsedLabel, const std::string& fourthRowLabel,
                                        const std::string& octaveTime, const std::string& octaveFrequency)
{
    MeasInfoPageRows rows;
    // The split edits start hidden, and the label tests below swap them in for the single edit.
    // When only the elapsed label matches, 1618 and 1619 end up shown while 1459, 1460 and 1072
    // are hidden.
    Hide(rows, {kElapsedPart, kRunTimePart, kDetector1Edit, kDetector2Edit});
    if (elapsedLabel == S(IDS_ELAPSED_AND_RUN_TIME)) {
        Show(rows, {kElapsedPart, kRunTimePart});
        Hide(rows, {kElapsedEdit});
    }
    if (fourthRowLabel == S(IDS_DETECTOR_1_2)) {
        Show(rows, {kDetector1Edit, kDetector2Edit});
        Hide(rows, {kPeaksEdit});
    }
    // One octave text is enough to keep all three rows, because the label belongs to both values.
    if (octaveTime.empty() && octaveFrequency.empty())
        Hide(rows, {kOctaveTime, kOctaveFrequency, kOctaveLabel});
    return rows;
}

MeasInfoPageRows FftInstrumentRows(const std::string& input)
{
    MeasInfoPageRows rows;
    if (input == S(IDS_VIBRATION))
        Hide(rows, {1121, 1122});
    return rows;
}

MeasInfoPageRows FftMeasurementRows()
{
    MeasInfoPageRows rows;
    Hide(rows, {kElapsedPart, kRunTimePart, kDetector1Edit, kDetector2Edit});
    return rows;
}

// With a reference present nothing is hidden; without one its three controls go.
MeasInfoPageRows CicRows(bool referencePresent)
{
    MeasInfoPageRows rows;
    if (!referencePresent)
        Hide(rows, {1284, 1283, 1282});
    return rows;
}

MeasInfoPageRows AdditionalLoggingRows(bool eventData, const std::string& triggerType)
{
    MeasInfoPageRows rows;
    // Without event data the trigger type is not looked at: both groups are hidden, 18 ids in all.
    // The second group includes all the ids that the trigger tests below can hide.
    if (!eventData) {
        Hide(rows, {1415, 1412, 1413, 1414});
        Hide(rows, {1402, 1407, 1416, 1420, 1424, 1425, 1417, 1421, 1404, 1418, 1422, 1405, 1419, 1423});
        return rows;
    }
    // A level trigger uses all rows, so nothing is hidden.
    if (triggerType == S(IDS_TRIGGER_LEVEL))
        return rows;
    // Trigger off hides these five and then also the six below, 11 in total. Any other trigger
    // type apart from level hides only the six.
    if (triggerType == S(IDS_TRIGGER_OFF))
        Hide(rows, {1420, 1424, 1425, 1417, 1421});
    // The "Level:" and "Duration:" rows.
    Hide(rows, {1404, 1418, 1422, 1405, 1419, 1423});
    return rows;
}

// The three tests are independent and their hidden rows add up. Empty texts are valid input and
// simply fail to match.
MeasInfoPageRows IntensityMeasurementRows(const std::string& application, const std::string& standard,
                                          const std::string& sourceRoom)
{
    MeasInfoPageRows rows;
    if (application != S(IDS_SOUND_REDUCTION))
        Hide(rows, {1450, 1451, 1452, 1454, 1455});
    // Two string ids stand for no standard, and either one keeps the rows just as the ISO text
    // does.
    if (standard != S(IDS_ISO_9614_2) && standard != S(IDS_STANDARD_NONE) &&
        standard != S(IDS_STANDARD_NONE_2))
        Hide(rows, {1155, 1170});
    if (sourceRoom.empty())
        Hide(rows, {1458, 1457});
    return rows;
}

// The kind of input goes in as %1 and the number as %2. An input other than the microphone text,
// an empty one included, is labelled as a transducer.
std::string IntensityChannelLabel(const std::string& channelInput, int channel)
{
    return FormatMessageText(S(IDS_CHANNEL_LABEL),
                             S(channelInput == S(IDS_MICROPHONE) ? IDS_MICROPHONE : IDS_TRANSDUCER),
                             std::to_string(channel));
}

MeasInfoPageRows IntensityInstrumentRows(const std::string& input, const std::string& channel1,
                                         const std::string& channel2)
{
    MeasInfoPageRows rows;
    // With a probe the labels list stays empty, so no label text is replaced.
    if (input == S(IDS_PROBE)) {
        Hide(rows, {1448, 1449});
        return rows;
    }
    // Without a probe the rows for 1448 and 1449 stay, and three labels are replaced to describe
    // the two channels separately.
    Hide(rows, {1118});
    // The labels of the input, "Probe:" and "Microphone:" rows.
    rows.labels = {{1117, S(IDS_INPUT_CH1_CH2)},
                   {1006, IntensityChannelLabel(channel1, 1)},
                   {1003, IntensityChannelLabel(channel2, 2)}};
    return rows;
}

MeasInfoPageRows DoseMeter832XRows()
{
    MeasInfoPageRows rows;
    Hide(rows, {1474, 1475});
    return rows;
}

MeasInfoPageRows ManualFftRows(const std::string& logCount)
{
    MeasInfoPageRows rows;
    // A lone dash is the only text that hides the rows; an empty text or "0" leaves them visible.
    if (logCount == "-")
        Hide(rows, {1510, 1511, 1512, 1513});
    return rows;
}

// The two pairs are never hidden together. A signal that is not continuous loses 1518 and 1519; a
// continuous one loses 1520 and 1521 unless the count is exactly "1", in which case nothing is
// hidden.
MeasInfoPageRows TriggeredFftRows(const std::string& signalType, const std::string& spectraPerTrigger)
{
    MeasInfoPageRows rows;
    const bool continuous = signalType == S(IDS_CONTINUOUS);
    if (!continuous)
        Hide(rows, {1518, 1519});
    if (continuous && spectraPerTrigger != "1")
        Hide(rows, {1520, 1521});
    return rows;
}

// The three columns match the three cells of each row from CicListRows. The narrow untitled one
// holds the mark, and only the last title depends on the reference.
std::vector<CicListColumn> CicListColumns(bool referencePresent)
{
    return {{S(IDS_CIC_TIME), 130}, {"", 20}, {S(referencePresent ? IDS_CIC_DEVIATION : IDS_CIC_RATIO), 110}};
}

std::vector<std::vector<std::string>> CicListRows(const std::list<CicCheck>& checks)
{
    std::vector<std::vector<std::string>> rows;
    for (const CicCheck& check : checks) {
        // The mark is a single ANSI character code and may become several bytes in UTF-8. Code 0
        // means no mark and must give an empty text; converting it would put a zero byte into the
        // cell.
        const std::string mark =
            check.mark ? platform::AnsiToUtf8(std::string(1, static_cast<char>(check.mark))) : std::string();
        // The limit counts characters, not bytes, so a cell with non-ASCII text can be longer than
        // 259 bytes.
        rows.push_back({FirstCharacters(check.time.Format("%x %X", 0), kCicCellCharacters), mark,
                        FirstCharacters(check.value, kCicCellCharacters)});
    }
    return rows;
}
