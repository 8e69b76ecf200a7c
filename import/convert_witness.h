// The Witness application's tables of the analyser's logging modules: a main table with one record per
// measurement, whose common-result table (one record per result set) and broadband and band
// distribution tables lie in the folder "values" beside it. One result set becomes a total document;
// several become a profile with one history element per set and a companion total document derived
// from the histories over the marked ranges.
//
// Tables come from outside: the number of result sets is capped by the common-result table's records
// before anything is sized by it, texts are cut inside their bounds, and a table that does not open
// leaves its part out.
#pragma once

#include <cstdint>
#include <string>

class CInstrumentDoc;
class CMeasurementInfo;
class CZRViewCollection;

// Converts record (from 1) of the main table at path under the collection; the total document of one
// result set, the profile of several, or null (message 1031 when the common-result table does not
// hold the measurement).
CInstrumentDoc* ConvertWitnessTables(CZRViewCollection* collection, const std::string& path, std::uint32_t record,
                                     CMeasurementInfo* info);

// The range limits of a "RANGE" text ("30-120 dB"): lower before the first '-', upper from after it
// up to the character before the first 'd'; false for the upper limit when the text has no 'd' after
// room for it.
bool ParseWitnessRange(const std::string& text, double& lower, double& upper, bool& hasUpper);
