// The Tabulator's tables of the 6105 meter: a catalogue with one record per measurement and, for each
// logged measurement, a table of values in the folder "VALUES" beside it. A logged record becomes a
// time-history document like the meter's logged file; an overall catalogue becomes one overall-values
// document per record like the meter's overall-results file.
//
// Tables come from outside: the values table's name is trimmed, refused when it is no plain name, and
// found whatever its letter case; a values table that ends early leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>

class CInstrumentDoc;
class CMeasurementInfo;
class CZRViewCollection;

// Record (from 1) of a catalogue of logged measurements: the profile document, or null (message 1030
// for a record of another category, with reported set; it names the catalogue in capitals when
// namesInCapitals is set).
CInstrumentDoc* ConvertTabulatorLogged(CZRViewCollection* collection, const std::string& path,
                                       std::uint32_t record, CMeasurementInfo* info, bool* reported = nullptr,
                                       bool namesInCapitals = false);
// Every record of a catalogue of overall measurements: the last record's document, or null (message
// 1030 at the first record of another category, with reported set; named as above).
CInstrumentDoc* ConvertTabulatorOverall(CZRViewCollection* collection, const std::string& path,
                                        bool* reported = nullptr, bool namesInCapitals = false);

// The exposure time of a "TE" text in seconds: hours before the first "h", minutes after it (only
// minutes without an "h").
double TabulatorExposureSeconds(const std::string& text);
