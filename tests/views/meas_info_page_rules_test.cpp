// Which rows of the measurement information pages show, which labels change, and the CIC list's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "views/meas_info_page_rules.h"

namespace {

// Takes its argument by value, so the caller's row set keeps its own order. Only the results pass
// through here, so the expected id lists have to be written in ascending order. Duplicates stay
// in, and an id hidden twice would fail the comparison.
std::vector<int> Sorted(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

TEST(MeasInfoPageRules, GeneralMeasurementPageRows)
{
    struct Case {
        const char* what;
        std::string elapsedLabel, fourthLabel, octaveTime, octaveFrequency;
        std::vector<int> hidden, shown;
    };
    // The two pairs 1459/1460 and 1618/1619 start hidden, and a matching label moves one pair to
    // the shown rows: the 8310's elapsed label brings up 1618/1619, "Detector 1/2" brings up
    // 1459/1460. Rows 1327 to 1329 go only when both octave texts are empty; "F" with an empty
    // frequency, or "1/1" with an empty time, keeps them.
    const std::vector<Case> cases = {
        {"defaults", "Elapsed Time:", "Peaks Over:", "F", "1/3", {1459, 1460, 1618, 1619}, {}},
        {"8310", "Elapsed and Run Time:\n", "Log Rate", "F", "", {1072, 1459, 1460}, {1618, 1619}},
        {"6118", "Elapsed Time:", "Detector 1/2", "", "1/1", {1154, 1618, 1619}, {1459, 1460}},
        {"empty octave row",
         "Elapsed Time:",
         "Peaks Over:",
         "",
         "",
         {1327, 1328, 1329, 1459, 1460, 1618, 1619},
         {}},
        // Only the exact label texts count (the 8310's ends with a line feed).
        {"near labels", "Elapsed and Run Time:", "Detector 1/2 ", "x", "", {1459, 1460, 1618, 1619}, {}},
    };
    for (const Case& c : cases) {
        const MeasInfoPageRows rows =
            GeneralMeasurementRows(c.elapsedLabel, c.fourthLabel, c.octaveTime, c.octaveFrequency);
        EXPECT_EQ(Sorted(rows.hidden), c.hidden) << c.what;
        EXPECT_EQ(Sorted(rows.shown), c.shown) << c.what;
        EXPECT_TRUE(rows.labels.empty()) << c.what;
    }
}

TEST(MeasInfoPageRules, TriggerTypesOfTheAdditionalPage)
{
    // Hidden for "Slope" and for an empty trigger type alike. "Off" hides these six and also 1417,
    // 1420, 1421, 1424 and 1425.
    const std::vector<int> levelAndDuration = {1404, 1405, 1418, 1419, 1422, 1423};
    EXPECT_EQ(Sorted(AdditionalLoggingRows(false, "Level").hidden),
              (std::vector<int>{1402, 1404, 1405, 1407, 1412, 1413, 1414, 1415, 1416, 1417, 1418, 1419, 1420,
                                1421, 1422, 1423, 1424, 1425}))
        << "without event data the Event column and the trigger group go";
    // The same "Level" that hid eighteen rows without event data hides none with it, so the flag
    // outweighs the trigger type.
    EXPECT_TRUE(AdditionalLoggingRows(true, "Level").hidden.empty());
    EXPECT_EQ(Sorted(AdditionalLoggingRows(true, "Off").hidden),
              (std::vector<int>{1404, 1405, 1417, 1418, 1419, 1420, 1421, 1422, 1423, 1424, 1425}));
    EXPECT_EQ(Sorted(AdditionalLoggingRows(true, "Slope").hidden), levelAndDuration);
    EXPECT_EQ(Sorted(AdditionalLoggingRows(true, "").hidden), levelAndDuration);
}

TEST(MeasInfoPageRules, IntensityPages)
{
    // Standard: ISO 9614-2 and "None" keep the grade or bias row, another standard hides it.
    EXPECT_FALSE(IntensityMeasurementRows("Sound Power", "ISO 9614-2", "R1").IsHidden(1155));
    EXPECT_FALSE(IntensityMeasurementRows("Sound Power", "None", "R1").IsHidden(1170));
    const MeasInfoPageRows ecma = IntensityMeasurementRows("Sound Power", "ECMA-160", "");
    // The call combines another standard with an empty third text, so each id is looked up by
    // itself and the order of the hidden list does not matter.
    for (int id : {1155, 1170, 1450, 1451, 1452, 1454, 1455, 1457, 1458})
        EXPECT_TRUE(ecma.IsHidden(id)) << id;
    const MeasInfoPageRows reduction = IntensityMeasurementRows("Sound Reduction", "ISO 9614-2", "Hall");
    EXPECT_TRUE(reduction.hidden.empty());

    // A probe name alone hides 1448 and 1449 and leaves the labels as they are. Without one, the
    // two transducer names turn the rows into channel rows, as the next case shows.
    const MeasInfoPageRows probe = IntensityInstrumentRows("Probe", "", "");
    EXPECT_EQ(Sorted(probe.hidden), (std::vector<int>{1448, 1449}));
    EXPECT_TRUE(probe.labels.empty());
    const MeasInfoPageRows channels = IntensityInstrumentRows("", "Microphone", "Accelerometer");
    EXPECT_EQ(channels.hidden, std::vector<int>{1118});
    // Compared without sorting, so the order in which the label changes are added is part of the
    // expectation.
    EXPECT_EQ(channels.labels,
              (std::vector<std::pair<int, std::string>>{
                  {1117, "Input Ch1/Ch2:"}, {1006, "Microphone Ch1:"}, {1003, "Transducer Ch2:"}}));
}

TEST(MeasInfoPageRules, FftAndDoseMeterPages)
{
    EXPECT_EQ(Sorted(FftInstrumentRows("Vibration").hidden), (std::vector<int>{1121, 1122}));
    EXPECT_TRUE(FftInstrumentRows("Microphone").hidden.empty());
    EXPECT_EQ(Sorted(FftMeasurementRows().hidden), (std::vector<int>{1459, 1460, 1618, 1619}));
    EXPECT_EQ(Sorted(DoseMeter832XRows().hidden), (std::vector<int>{1474, 1475}));
    // A dash counts as no value and hides the four rows; a number such as "10" keeps them.
    EXPECT_EQ(Sorted(ManualFftRows("-").hidden), (std::vector<int>{1510, 1511, 1512, 1513}));
    EXPECT_TRUE(ManualFftRows("10").hidden.empty());

    struct Case {
        std::string signal, spectra;
        std::vector<int> hidden;
    };
    // "Transient" hides 1518/1519 whatever the number of spectra. "Continuous" hides 1520/1521 for
    // 4 spectra and nothing for 1.
    for (const Case& c : std::vector<Case>{{"Continuous", "1", {}},
                                           {"Continuous", "4", {1520, 1521}},
                                           {"Transient", "1", {1518, 1519}},
                                           {"Transient", "4", {1518, 1519}}})
        EXPECT_EQ(Sorted(TriggeredFftRows(c.signal, c.spectra).hidden), c.hidden) << c.signal << c.spectra;
}

TEST(MeasInfoPageRules, CicReferenceColumnsAndRows)
{
    EXPECT_EQ(Sorted(CicRows(false).hidden), (std::vector<int>{1282, 1283, 1284}));
    EXPECT_TRUE(CicRows(true).hidden.empty());
    const std::vector<CicListColumn> with = CicListColumns(true), without = CicListColumns(false);
    ASSERT_EQ(with.size(), 3u);
    EXPECT_EQ(with[0].title, "CIC Time");
    EXPECT_EQ(with[0].width, 130);
    EXPECT_EQ(with[1].title, "");
    EXPECT_EQ(with[1].width, 20);
    EXPECT_EQ(with[2].title, "CIC Deviation");
    EXPECT_EQ(with[2].width, 110);
    EXPECT_EQ(without[2].title, "CIC Ratio");

    const CZRTime time(2024, 3, 1, 9, 15, 30, 250);
    std::string longText;
    // Each character takes two bytes, so a cut that counted bytes would give half the expected
    // text.
    for (int i = 0; i < 1000; ++i)
        longText += "\xc3\xa9"; // 1000 times "é"
    const std::list<CicCheck> checks = {{time, "0.02 dB", '*'}, {time, longText, 0}, {time, "x", 0xE9}};
    // The mark is the last member of a check but fills the second cell, ahead of the text. A mark
    // of 0 gives an empty cell, and 0xE9 comes out as the two UTF-8 bytes of "é".
    const auto rows = CicListRows(checks);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{time.Format("%x %X", 0), "*", "0.02 dB"}));
    EXPECT_EQ(rows[0][0].find(".250"), std::string::npos) << "no decimals";
    EXPECT_EQ(rows[1][1], "") << "no mark";
    EXPECT_EQ(rows[1][2], longText.substr(0, 2 * kCicCellCharacters)) << "cut to whole characters";
    EXPECT_EQ(rows[2][1], "\xc3\xa9") << "the mark byte is a Windows-1252 character";
}
