// The record files of the 6117 (".OVL") and 6119 (".D19") meters: one line of TAB-separated fields per
// stored overall measurement, each becoming an overall-values document with a header of its own.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class CInstrumentDoc;
class CZRTime;
class CZRViewCollection;
class TextLines;

class CConvertRecordFile {
public:
    struct Model {
        std::string_view text;   // field 2 of every record
        unsigned instrumentName; // string of header field 0
        int instrumentKind;
    };
    static const Model k6117;
    static const Model k6119;

    explicit CConvertRecordFile(const Model& model) : m_model(model) {}
    // The document of the last record, or null (an error record, or no record of the model).
    CInstrumentDoc* Convert(CZRViewCollection* collection, std::FILE* file);
    CInstrumentDoc* Convert(CZRViewCollection* collection, TextLines& lines);

    // The next record line of the file: at most 249 characters, or through the next line feed (kept);
    // empty at the end of the file.
    static std::string ReadRecordLine(std::FILE* file);
    // Field n (from 1) of a TAB-separated line: quotes at either end and blanks dropped.
    static std::string GetRecordField(std::string_view line, int n);
    // The local midnight of a date "yyyy?mm?dd".
    static CZRTime ParseRecordDate(std::string_view text);
    // A level as the meters write it: a leading "-" gives the sign, of the rest only digits and "."
    // count.
    static double ParseLevel(std::string_view text);

private:
    const Model& m_model;
};

class CConvert6117 : public CConvertRecordFile {
public:
    CConvert6117() : CConvertRecordFile(k6117) {}
};

class CConvert6119 : public CConvertRecordFile {
public:
    CConvert6119() : CConvertRecordFile(k6119) {}
};
