// The 6105 meter's text files: the logged file (".L_R", one time-history document) and the overall
// results (".ALL", one overall-values document per record).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

class CInstrumentDoc;
class CMeasurementInfo;
class CZRTime;
class CZRViewCollection;
class TextLines;

class CConvert6105 {
public:
    // The new document, or null when the file cannot be read or does not begin with its start date.
    CInstrumentDoc* ConvertLoggedFile(CZRViewCollection* collection, const std::string& path,
                                      CMeasurementInfo* info);
    CInstrumentDoc* ConvertLoggedFile(CZRViewCollection* collection, TextLines& lines,
                                      CMeasurementInfo* info);
    // The document of the last record, or null when a record does not begin with its range line.
    CInstrumentDoc* ConvertOverallFile(CZRViewCollection* collection, std::FILE* file);
    CInstrumentDoc* ConvertOverallFile(CZRViewCollection* collection, TextLines& lines);

    // The next line of a text file: at most 99 characters, or through the next line feed (kept); empty at
    // the end of the file.
    static std::string ReadTextLine(std::FILE* file);
    // Field n (from 1) of a comma-separated line: quotes at either end and blanks dropped.
    static std::string GetCsvField(std::string_view line, int n);
    // Midnight of the date "yyyymmdd".
    static CZRTime ParseDate(std::string_view text);
};

// Splits a text into comma-separated fields of at most 31 characters, one per output, in order; the
// outputs are listed up to a null pointer that ends them. False when the text ends before every output
// got its field (the outputs not reached keep their text); a text ending in a comma gives one more,
// empty, field.
bool SplitCommaFieldList(std::string_view text, std::string* const* outputs);

// The same with the outputs as arguments after the text: SplitCommaFields(line, &key, &value, nullptr).
template <typename... Outputs>
bool SplitCommaFields(std::string_view text, Outputs... outputs)
{
    static_assert(sizeof...(Outputs) >= 1 &&
                      std::is_same_v<std::tuple_element_t<sizeof...(Outputs) - 1, std::tuple<Outputs...>>,
                                     std::nullptr_t>,
                  "the outputs end with a null pointer");
    std::string* const list[] = {outputs...};
    return SplitCommaFieldList(text, list);
}
