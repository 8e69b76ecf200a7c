// Which pane of a measurement has the keyboard focus, for the choice of its print items.
#pragma once

class CInstrumentDoc;

// 1 a spectrum pane, 2 a statistics pane, 3 a profile pane, 4 a table (the focused window or the
// nearest window around it); 0 for anything else or a document without views.
int FocusedMeasurementViewKind(CInstrumentDoc& doc);
