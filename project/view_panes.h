// Which graph panes a measurement's frame holds besides its profile: a spectrum pane for whole spectra
// (band -100) and a statistics pane for whole level distributions (percentile -1.0), each of any
// parameter and kind. The print items of a measurement follow the same tests, so that every graph
// item offered has its view to print.
#pragma once

class CInstrumentData;

bool HasSpectrumPane(const CInstrumentData& data);
bool HasStatisticsPane(const CInstrumentData& data);
