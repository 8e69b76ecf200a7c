// Which graph panes a measurement's frame holds besides its profile: a spectrum pane for spectra and a
// statistics pane for level distributions, each of any parameter and kind, as a series or a total. The
// print items of a measurement follow the same tests, so that every graph item offered has its view to
// print.
#pragma once

#include <cstdint>
#include <functional>

class CInstrumentData;
class CInstrumentDoc;
class CParamDesc;

// The first stored spectrum (sub-kind spectrum) or level distribution (sub-kind statistic) of the kind
// (history, total, or any with 0), of any parameter, weighting and band, or null. Spectra and
// distributions are stored as whole quantities in two forms: without a band (-327, as every converter
// writes them) or over all bands (-100), and without a percentile (-327.0) or over all percentiles
// (-1.0); the lookup finds each form.
CParamDesc* FindAnySpectrum(const CInstrumentData& data, std::int32_t kind);
CParamDesc* FindAnyDistribution(const CInstrumentData& data, std::int32_t kind);

bool HasSpectrumPane(const CInstrumentData& data);
bool HasStatisticsPane(const CInstrumentData& data);

// Whether the measurement's tone text pane (view id "106") holds a table to print. The window side,
// which knows the views of the panes, sets the test at start-up; without it there is no such table.
bool HasToneTextTable(CInstrumentDoc& doc);
void SetToneTextTableTest(std::function<bool(CInstrumentDoc&)> test);
