// The canonical text of what an import made: every collection below the MEASUREMENTS node with its
// header, its documents, their parameters, histories and marker lists. Shared by the import-dump tool
// and the import tests; the format is described in ARCHITECTURE.md ("Import dump") and stays stable.
#pragma once

#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/marker_settings.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/text.h"

namespace importdump {

// The shortest text that reads back as the same double.
inline std::string Num(double v)
{
    // The shortest form of a double needs at most 24 characters, so 64 always suffice and the
    // error code in result goes untested. std::to_chars also ignores the locale, so the decimal
    // sign is a point everywhere.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, v);
    // to_chars writes no terminating zero; result.ptr marks the end of the text.
    return std::string(text, result.ptr);
}

// A text in double quotes with '"', '\' and control characters escaped.
inline std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below 0x20. As unsigned values they reach the last branch, so UTF-8 text
        // stays unchanged.
        auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (b < 0x20 || b == 0x7F) {
            // The remaining control characters become two hex digits: a tab gives \x09, DEL gives
            // \x7F.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Local time as YYYY-MM-DD hh:mm:ss.mmm (the process's TZ).
// " bytes N sum H" of the file at path (H an FNV-1a hash of its bytes), or nothing when it does not open.
inline std::string FileContentText(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    // An empty file keeps this start value and gives " bytes 0 sum 14695981039346656037", so it
    // stays distinct from a file that does not open.
    unsigned long long hash = 14695981039346656037ull, size = 0;
    // c is an int so that the byte 0xFF is not taken for EOF. The product wraps modulo 2^64, which
    // is defined for unsigned types and part of the hash.
    for (int c; (c = std::fgetc(f)) != EOF; ++size)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::fclose(f);
    return " bytes " + std::to_string(size) + " sum " + std::to_string(hash);
}

inline std::string Time(const CZRTime& t)
{
    std::tm tm = t.GetLocalTm();
    char text[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 126 with tm_mon 0 prints as
    // 2026-01. It holds no fraction of a second, so the milliseconds come from t itself.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(t.GetMilliseconds()));
    return text;
}

// Seconds and milliseconds: "600.0" for whole seconds, else three digits ("0.064").
inline std::string SpanText(const CZRTimeSpan& span)
{
    const long long total = span.GetTotalMilliseconds();
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude does
    // not fit the signed type.
    const unsigned long long magnitude = total < 0 ? 0ull - static_cast<unsigned long long>(total)
                                                   : static_cast<unsigned long long>(total);
    char text[64];
    // The sign is printed apart from the number, because the whole seconds alone can lose it: -64
    // ms has 0 whole seconds and must read "-0.064". 600000 ms gives "600.0" and 1500 ms gives
    // "1.500".
    if (magnitude % 1000 == 0)
        std::snprintf(text, sizeof text, "%s%llu.0", total < 0 ? "-" : "", magnitude / 1000);
    else
        std::snprintf(text, sizeof text, "%s%llu.%03llu", total < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
    return text;
}

// The seven fields that tell one parameter from another, in a fixed order that is part of the
// format. The last two go through Num because std::to_string would round them to six decimals.
inline std::string Identity(const CParamDef& d)
{
    return "(" + std::to_string(d.ParamID) + "," + std::to_string(d.FreqWeighting) + "," +
           std::to_string(d.TimeWeighting) + "," + std::to_string(d.BandType) + "," + std::to_string(d.Band) +
           "," + Num(d.Percentile) + "," + Num(d.FFTStart) + ")";
}

// Returns no line break, so that Value can use the text both after " statistic " and for one
// element of a history.
inline std::string Statistic(const CStatistic& s)
{
    std::string out = "below " + std::to_string(s.m_below) + " above " + std::to_string(s.m_above) +
                      " total " + std::to_string(s.m_total) + " lower " + Num(s.m_lowerLimit) + " upper " +
                      Num(s.m_upperLimit) + " width " + std::to_string(s.m_classWidth) + " classes";
    for (std::int32_t i = 0; i < s.GetClassCount(); ++i)
        out += " " + std::to_string(s.GetClassCountAt(i));
    return out;
}

inline std::string Spectrum(const CSpectrum& s)
{
    std::string out =
        "type " + std::to_string(s.GetType()) + " first " + std::to_string(s.GetFirstBand()) + " values";
    // The number of values is not written; a reader gets it by counting to the end of the line.
    for (std::int32_t i = 0; i < s.GetSize(); ++i)
        out += " " + Num(s.GetAt(i));
    return out;
}

// One value object as text; histories as "history N" followed by one line per element.
inline void Value(std::string& out, const std::string& indent, platform::ArchiveObject* value)
{
    // The caller has already begun the line, so each branch starts with a space and ends with the
    // line break. Only histories add further lines, and only those use indent.
    if (!value) {
        out += " none\n";
    } else if (auto* n = dynamic_cast<CNumber*>(value)) {
        out += " number " + Num(n->m_value) + "\n";
    } else if (auto* t = dynamic_cast<CText*>(value)) {
        out += " text " + Quote(t->GetText()) + "\n";
    } else if (auto* d = dynamic_cast<CDateTime*>(value)) {
        out += " time " + Time(d->GetTime()) + "\n";
    } else if (auto* s = dynamic_cast<CStatistic*>(value)) {
        out += " statistic " + Statistic(*s) + "\n";
    } else if (auto* sp = dynamic_cast<CSpectrum*>(value)) {
        // CHistory is a template, so its instantiations are unrelated to dynamic_cast here and
        // each element type needs its own test below. A history of another element type ends up in
        // the last branch.
        out += " spectrum " + Spectrum(*sp) + "\n";
    } else if (auto* h = dynamic_cast<CHistory<CNumber>*>(value)) {
        out += " history " + std::to_string(h->GetSize()) + "\n";
        for (std::int32_t i = 0; i < h->GetSize(); ++i)
            out += indent + "  " + std::to_string(i) + " " + Num(h->GetAt(i)) + "\n";
    } else if (auto* hd = dynamic_cast<CHistory<CDateTime>*>(value)) {
        out += " history " + std::to_string(hd->GetSize()) + "\n";
        for (std::int32_t i = 0; i < hd->GetSize(); ++i)
            out += indent + "  " + std::to_string(i) + " " + Time(hd->GetAt(i).GetTime()) + "\n";
    } else if (auto* hs = dynamic_cast<CHistory<CStatistic>*>(value)) {
        out += " history " + std::to_string(hs->GetSize()) + "\n";
        for (std::int32_t i = 0; i < hs->GetSize(); ++i)
            out += indent + "  " + std::to_string(i) + " " + Statistic(hs->GetAt(i)) + "\n";
    } else {
        // A type without a text form of its own still leaves its class name in the dump instead of
        // vanishing from it.
        out += std::string(" object ") + value->GetRuntimeClass()->m_lpszClassName + "\n";
    }
}

inline void Header(std::string& out, const std::string& indent, const CMeasurementInfo* info)
{
    // Dump passes a collection's info on untested, so null is a normal case and gets a line of its
    // own.
    if (!info) {
        out += indent + "header none\n";
        return;
    }
    out += indent + "header instrument-kind " + std::to_string(info->InstrumentCode) + " application-kind " +
           std::to_string(info->ApplicationCode) + "\n";
    // All 1024 ids from 0 to 1023 are tried in ascending order, which fixes the order of the
    // lines. Each id is asked for as a time, then as a span, then as text, and the first getter
    // that succeeds decides the form; an id refused by all three leaves no line.
    for (std::int32_t field = 0; field <= 1023; ++field) {
        CZRTime time;
        CZRTimeSpan span;
        if (info->GetTime(field, time)) {
            out += indent + "  field " + std::to_string(field) + " time " + Time(time) + "\n";
        } else if (info->GetTimeSpan(field, span)) {
            out += indent + "  field " + std::to_string(field) + " span " + SpanText(span) + "\n";
        } else {
            std::string text;
            if (info->GetFieldText(field, text))
                out += indent + "  field " + std::to_string(field) + " text " + Quote(text) + "\n";
        }
    }
}

// What a tool adds after a document's parameters and markers (the surface tree of a surface document).
inline std::function<void(std::string&, CInstrumentDoc*)>& DocumentExtra()
{
    // A static inside an inline function is one object for the whole program, so a hook assigned
    // through the returned reference in one source file is seen by Document in any other. It
    // starts empty, and Document tests it before calling.
    static std::function<void(std::string&, CInstrumentDoc*)> extra;
    return extra;
}

inline void Document(std::string& out, CInstrumentDoc* doc, const CMeasurementInfo* collectionInfo)
{
    out += "  document " + Quote(doc->GetName()) + " class " + doc->GetRuntimeClass()->m_lpszClassName +
           " kind " + std::to_string(doc->GetDocKind()) + " bitmap " + std::to_string(doc->GetImageId()) +
           " " + std::to_string(doc->GetSelImageId()) + "\n";
    // Without data the document consists of its first line alone: parameters, markers and the
    // DocumentExtra hook are all skipped.
    CInstrumentData* data = doc->GetInstrumentData();
    if (!data)
        return;
    // The pointers are compared, not the contents. A document that shares its collection's info
    // does not repeat the header Dump has just written; one with a separate object gets its own,
    // even if the fields are equal.
    if (data->GetMeasurementInfo() && data->GetMeasurementInfo() != collectionInfo)
        Header(out, "    ", data->GetMeasurementInfo());
    for (const auto& param : data->GetParams()) {
        // The line is left open here; Value appends the data and ends it, with " none" when there
        // is no data.
        out += "    param " + Identity(param->GetDef()) + " kind " + std::to_string(param->GetKind()) +
               " sub-kind " + std::to_string(param->GetSubKind()) + (param->GetFunction() ? " function" : "");
        Value(out, "    ", param->GetData());
    }
    // Missing and empty lists are left out, so a marker id without ranges does not show in the
    // dump.
    for (const auto& [id, list] : data->GetMarkerMap().GetLists()) {
        if (!list || list->IsEmpty())
            continue;
        out += "    markers " + std::to_string(static_cast<int>(id)) + " " +
               Quote(list->GetSettings().GetName()) + " " + std::to_string(list->GetCount()) + "\n";
        for (const auto& range : list->GetRanges()) {
            out += "      range " + std::to_string(range.start) + " " + std::to_string(range.end) + " " +
                   Quote(range.GetName());
            // The file part is optional, and the line break after it ends the range line either
            // way. The size and hash are those of the file that GetAttachedFileText names, and are
            // absent when it does not open.
            if (range.HasAttachedFile())
                out += " file " + Quote(range.GetAttachedFilePath()) + " " +
                       Quote(range.GetAttachedFileText()) + " embedded " +
                       std::to_string(range.IsAttachedFileEmbedded()) + FileContentText(range.GetAttachedFileText());
            out += "\n";
        }
    }
    if (DocumentExtra())
        DocumentExtra()(out, doc);
}

// Every collection below the bucket, in tree order.
inline std::string Dump(CMeasurementBucket* bucket)
{
    std::string out;
    // bucket must not be null. A child that is not a view collection gets a single line, and
    // nothing below it is visited.
    for (CTreeItem* node = bucket->GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* collection = dynamic_cast<CZRViewCollection*>(node);
        if (!collection) {
            out += "node " + Quote(node->GetName()) + "\n";
            continue;
        }
        out += "collection " + Quote(collection->GetName()) + " bitmap " +
               std::to_string(collection->GetImageId()) + " " + std::to_string(collection->GetSelImageId()) +
               "\n";
        // The same info goes to each Document call below, which uses it to leave out a repeated
        // header.
        Header(out, "  ", collection->GetMeasurementInfo());
        // Only the direct children are walked; whatever lies below a document is left to the
        // DocumentExtra hook.
        for (CTreeItem* child = collection->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (auto* doc = dynamic_cast<CInstrumentDoc*>(child))
                Document(out, doc, collection->GetMeasurementInfo());
            else
                out += "  node " + Quote(child->GetName()) + "\n";
        }
    }
    return out;
}

} // namespace importdump
