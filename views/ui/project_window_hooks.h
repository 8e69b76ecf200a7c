// What the project's nodes ask of the windows: the "Project Properties" sheet, the clipboard's data,
// the repaint before a save or load, and the private tree clipboard format.
#pragma once

class QWidget;
class CTreeItem;
class CMeasurementInfo;
struct CProjectProperties;

// The "Project Properties" sheet (Summary and Statistics pages) over parent; true when it ended
// with OK, with the Summary page's fields stored in properties.
bool EditProjectProperties(CProjectProperties& properties, QWidget* parent);

// The "Measurement" sheet of a node's header with the node's bitmap as its icon; true after OK, with
// the editable fields stored in the header.
bool EditMeasurementInfo(CTreeItem& node, CMeasurementInfo& header, QWidget* parent);

// Installs the hooks of the project's nodes (and registers the tree format); Remove undoes it.
void InstallProjectWindowHooks();
void RemoveProjectWindowHooks();
