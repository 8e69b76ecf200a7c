// The print device's side on the printing system (CUPS through Qt): the default printer, a drawing
// context with a printer's metrics, the application's printer and the print dialog.
//
// The names block is "driver\0printer\0output\0" (UTF-8); the settings block is 12 bytes,
// little-endian: WORD size (12), WORD orientation (1 portrait, 2 landscape), DWORD page size id,
// WORD copies, BYTE colour (1 monochrome, 2 colour), BYTE text option (1 text as bitmaps).
#pragma once

#include <cstdint>
#include <vector>

class QPrinter;

// The blocks of a printer, and a printer set from blocks (an unknown or missing printer leaves the
// printer's name as it was).
void GXPrinterToBlocks(const QPrinter& printer, std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode);
void GXBlocksToPrinter(const std::vector<std::uint8_t>* names, const std::vector<std::uint8_t>* mode, QPrinter& printer);

// Sets the print device's hooks (GXInit runs it).
void GXInstallPrintDeviceHooks();
