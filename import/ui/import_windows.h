// The window side of the imports: the file dialog of the analyser's files, the import wizard and the
// wait cursor, handed to the import dispatcher at start-up.
#pragma once

#include <QString>
#include <string>

class QFileDialog;

// Sets the dispatcher's hooks; called once by the shell at start-up.
void InstallImportWindows();

// The dialog of the picked-file import (not shown): title, filters, start folder, the filter of the
// 1-based index selected (0 or out of range: the first), several files at once. Exposed for tests.
QFileDialog* MakePickDialog(const std::string& title, const std::string& filter, const std::string& folder,
                            int filterIndex);
// The 1-based index of the filter selected in the dialog (0 for none).
int SelectedPickFilter(const QFileDialog& dialog);
// A file pattern that matches either letter case: "*.s1*" gives "*.[sS]1*".
QString AnyCasePattern(const QString& pattern);
