// The application's printer: the printer, paper and orientation that printing uses. Page setup
// starts from it and makes the printer chosen there the application's printer.
#pragma once

class QPrinter;

namespace platform {

// Made on first use (the system's default printer), lives until the process ends.
QPrinter& ApplicationPrinter();

// Takes over the printer (or the PDF file), paper and orientation of another printer object
// (margins stay).
void SetApplicationPrinter(const QPrinter& chosen);

} // namespace platform
