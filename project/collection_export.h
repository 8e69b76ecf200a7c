// The table of a measurement collection for spreadsheets: one header row and one row per measurement
// with its name, start, header fields and overall results, written to a worksheet or a tab-separated
// text file.
#pragma once

#include <string>

#include "platform/exceptions.h"

class CExportTo;
class CZRViewCollection;

// Whether the collection can be exported: it has children and every child is a measurement document
// of document kind 3 or 8.
bool CanExportCollection(const CZRViewCollection& collection);

// Writes the header row and one row per measurement into an opened writer; does not close it. A write
// the system refuses raises platform::FileException.
void WriteCollectionTable(const CZRViewCollection& collection, CExportTo& writer);

// The export command: asks for the file, writes the table and, when asked to, opens the file with the
// desktop's application. A file that cannot be created or written is reported with its name and the
// export stops. True when the file was written whole.
bool ExportCollectionToSpreadsheet(const CZRViewCollection& collection);

// The message for a failed file operation, naming the file; a file that could not be made says so,
// with the reason its folder gives.
std::string ExportFileErrorMessage(const platform::FileException& error);
