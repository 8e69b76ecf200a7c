// Where converters plug into the imports. The import dispatcher recognises a file's kind by its name
// test (".ALL", ".M33", "8310.DSE", ...) and asks this registry for the converter of that kind; each
// converter registers itself under its kind's name test when the program starts, so a new converter
// needs no change to the dispatcher. A kind with no converter yet is reported to the user by the
// dispatcher and its file is kept.
//
// Name tests of the download kinds: ".TOM", ".S3" (also ".S1", ".S1D", ".S3D"), ".M32", ".M33",
// ".M34", ".M35", ".M36", ".SI", ".ALL", ".L_R", ".OVL", ".D19", "8310.DSE", ".D22", ".D23", ".821",
// ".FFT". A job's converter (".SI") also takes the set-up file (".STP") picked on its own.
//
// Keys of the other applications' data, which are imported through the import wizard: ".NDM" (the
// QM 4810 export files), "3711 LOGGED" and "3711 OVERALL" (the Tabulator's tables, by record and
// whole), "3713" (the Dose Tabulator's tables, by record) and "3712" (the Witness tables, by record).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

class CInstrumentDoc;
class CMeasurementInfo;
class CZRViewCollection;

// One file handed to a converter. The converter fills the collection and returns the document to be
// shown at the end, or null.
struct ConvertRequest {
    CZRViewCollection* collection = nullptr;
    // The header shared by the collection and its documents; null for the kinds that make their own.
    CMeasurementInfo* info = nullptr;
    // Folder and name (for a job: the job's set-up file).
    std::string path;
    // The converter's messages name the file in capitals, as the import tested its kind (the file
    // itself is opened by its name on disk).
    bool namesInCapitals = false;
    // The name (or base name) the kind's converter takes.
    std::string name;
    // The open file, for the kinds the dispatcher opens itself; null otherwise.
    std::FILE* file = nullptr;
    // The extended form of the logging files (".S1D", ".S3D").
    bool extended = false;
    // The table's record to convert, counted from 1 (0 for the kinds that are no table records).
    std::uint32_t record = 0;

    // Set by the converter: it has told the user why it failed (the dispatcher then adds nothing).
    bool reported = false;
    // Set by the converter: the file holds no logging data (message 407 instead of 400).
    bool noLoggingData = false;
    // Set by a job's converter: the files named in the job's tree file, each followed by a blank.
    std::string jobFiles;
};

using ConverterEntry = std::function<CInstrumentDoc*(ConvertRequest&)>;

class ConverterRegistry {
public:
    // The entry of a kind; a second registration replaces the first.
    static void Register(std::string_view nameTest, ConverterEntry entry);
    static void Unregister(std::string_view nameTest);
    // The kind's entry, or null when no converter is there.
    static const ConverterEntry* Find(std::string_view nameTest);
};

// Registers at start-up: `static RegisterConverter reg(".ALL", &Convert);` in the converter's file.
struct RegisterConverter {
    RegisterConverter(std::string_view nameTest, ConverterEntry entry)
    {
        ConverterRegistry::Register(nameTest, std::move(entry));
    }
};
