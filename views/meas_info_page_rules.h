// What the measurement information pages show of their texts: which rows are hidden and which labels
// change when a page opens, the labels of the intensity page's channels and the rows of the CIC list.
// The rules read only the texts the pages were given, so they are tested without windows.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "project/measurement_info.h"

// The rows of one page as it opens: the controls hidden (those hidden by the page's description and
// not shown again included), the controls shown that the description hides, and label texts set.
struct MeasInfoPageRows {
    std::vector<int> hidden;
    std::vector<int> shown;
    std::vector<std::pair<int, std::string>> labels;

    bool IsHidden(int id) const;
};

// The general measurement page (members 15 and 21 are the labels of the elapsed time and of the
// fourth row; members 16 and 17 the octave texts).
MeasInfoPageRows GeneralMeasurementRows(const std::string& elapsedLabel, const std::string& fourthRowLabel,
                                        const std::string& octaveTime, const std::string& octaveFrequency);
// The FFT instrument page: the input (member 2).
MeasInfoPageRows FftInstrumentRows(const std::string& input);
// The FFT measurement page: its four spare edits stay hidden.
MeasInfoPageRows FftMeasurementRows();
// The CIC page: the reference rows.
MeasInfoPageRows CicRows(bool referencePresent);
// The additional logging page: event data (field 74) and the trigger type (member 14).
MeasInfoPageRows AdditionalLoggingRows(bool eventData, const std::string& triggerType);
// The intensity measurement page: the application (member 8), the standard (member 5) and the source
// room (member 13).
MeasInfoPageRows IntensityMeasurementRows(const std::string& application, const std::string& standard,
                                          const std::string& sourceRoom);
// The intensity instrument page: the input (member 1, "Probe" or empty) and the inputs of the two
// channels (members 7 and 8).
MeasInfoPageRows IntensityInstrumentRows(const std::string& input, const std::string& channel1,
                                         const std::string& channel2);
// The channel label "%1 Ch%2:": "Microphone" when the channel's input is "Microphone", else
// "Transducer".
std::string IntensityChannelLabel(const std::string& channelInput, int channel);
// The instrument page of the 832X dose meters: the adjustment row stays hidden.
MeasInfoPageRows DoseMeter832XRows();
// The manual FFT page: the number of logs (member 5).
MeasInfoPageRows ManualFftRows(const std::string& logCount);
// The triggered FFT page: the signal type (member 5) and the spectra per trigger (member 6).
MeasInfoPageRows TriggeredFftRows(const std::string& signalType, const std::string& spectraPerTrigger);

// The CIC list: its columns (title, width in pixels) and one row per check (time "%x %X" without
// decimals, the mark as a one-character text, the check's text).
struct CicListColumn {
    std::string title;
    int width = 0;
};
std::vector<CicListColumn> CicListColumns(bool referencePresent);
std::vector<std::vector<std::string>> CicListRows(const std::list<CicCheck>& checks);
// A row's texts are read through a buffer of 260 characters: longer texts are cut to 259.
inline constexpr int kCicCellCharacters = 259;
