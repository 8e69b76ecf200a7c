// What the project's nodes ask of the windows: the "Project Properties" sheet, the clipboard's data,
// the repaint before a save or load, and the private tree clipboard format.
#pragma once

class QWidget;
struct CProjectProperties;

// The "Project Properties" sheet (Summary and Statistics pages) over parent; true when it ended
// with OK, with the Summary page's fields stored in properties.
bool EditProjectProperties(CProjectProperties& properties, QWidget* parent);

// Installs the hooks of the project's nodes (and registers the tree format); Remove undoes it.
void InstallProjectWindowHooks();
void RemoveProjectWindowHooks();
