// Which graph panes a measurement's frame holds besides its profile: a spectrum pane for whole spectra
// (band -100) and a statistics pane for whole level distributions (percentile -1.0), each of any
// parameter and kind. The print items of a measurement follow the same tests, so that every graph
// item offered has its view to print.
#pragma once

#include <functional>

class CInstrumentData;
class CInstrumentDoc;

bool HasSpectrumPane(const CInstrumentData& data);
bool HasStatisticsPane(const CInstrumentData& data);

// Whether the measurement's tone text pane (view id "106") holds a table to print. The window side,
// which knows the views of the panes, sets the test at start-up; without it there is no such table.
bool HasToneTextTable(CInstrumentDoc& doc);
void SetToneTextTableTest(std::function<bool(CInstrumentDoc&)> test);
