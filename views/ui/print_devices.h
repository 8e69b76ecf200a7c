// The devices the printouts measure on and record into, on Qt: the application's printer (or an A4
// page of the asked resolution when there is none) and recorded pictures.
#pragma once

class QPrinter;

// Installs CPrintout's hooks; once is enough, more is harmless.
void InstallPrintDevices();
// Whether the printer can be measured as a real printer (a named printer, not a file).
bool IsUsablePrinter(const QPrinter& printer);
