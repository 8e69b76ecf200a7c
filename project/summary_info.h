// The project's summary information: the property set of format FMTID_SummaryInformation that every
// project file carries in its stream "\005SummaryInformation", with typed accessors, the editing
// clock and the text rows of its printout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/property_set.h"

namespace platform {
class CompoundStorage;
class Picture;
} // namespace platform

// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}
inline constexpr PropertyGuid FMTID_SummaryInformation =
    MakePropertyGuid(0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9});

// The stream's name: the character 5, then "SummaryInformation".
inline constexpr const char* kSummaryStreamName = "\x05SummaryInformation";

class CSummaryInfo : public CPropertySet {
public:
    // Property ids.
    enum : std::uint32_t {
        PID_CODEPAGE = 1,
        PID_TITLE = 2,
        PID_SUBJECT = 3,
        PID_AUTHOR = 4,
        PID_KEYWORDS = 5,
        PID_COMMENTS = 6,
        PID_TEMPLATE = 7,
        PID_LASTAUTHOR = 8,
        PID_REVNUMBER = 9,
        PID_EDITTIME = 10,
        PID_LASTPRINTED = 11,
        PID_CREATE_DTM = 12,
        PID_LASTSAVE_DTM = 13,
        PID_PAGECOUNT = 14,
        PID_WORDCOUNT = 15,
        PID_CHARCOUNT = 16,
        PID_APPNAME = 18,
        PID_SECURITY = 0x80000002,
    };
    static constexpr std::uint16_t kCodePage = 1252;

    // The set with its one section and the 18 properties in their order.
    CSummaryInfo();

    // Texts are UTF-8 here and Windows-1252 in the set.
    void SetTitle(const std::string& text) { SetText(PID_TITLE, text); }
    void SetSubject(const std::string& text) { SetText(PID_SUBJECT, text); }
    void SetAuthor(const std::string& text) { SetText(PID_AUTHOR, text); }
    void SetKeywords(const std::string& text) { SetText(PID_KEYWORDS, text); }
    void SetComments(const std::string& text) { SetText(PID_COMMENTS, text); }
    void SetTemplate(const std::string& text) { SetText(PID_TEMPLATE, text); }
    void SetLastAuthor(const std::string& text) { SetText(PID_LASTAUTHOR, text); }
    void SetAppName(const std::string& text) { SetText(PID_APPNAME, text); }
    std::string GetTitle() const { return GetText(PID_TITLE); }
    std::string GetSubject() const { return GetText(PID_SUBJECT); }
    std::string GetAuthor() const { return GetText(PID_AUTHOR); }
    std::string GetKeywords() const { return GetText(PID_KEYWORDS); }
    std::string GetComments() const { return GetText(PID_COMMENTS); }
    std::string GetTemplate() const { return GetText(PID_TEMPLATE); }
    std::string GetLastAuthor() const { return GetText(PID_LASTAUTHOR); }
    std::string GetAppName() const { return GetText(PID_APPNAME); }

    std::string GetRevNum() const { return GetText(PID_REVNUMBER); }
    // The revision read as an unsigned decimal (0 without leading digits), plus one.
    void IncrRevNum();

    // The editing clock.
    void StartEditTimeCount();
    void AddCountToEditTime();
    // "%lu min" of the total editing time plus the time since the clock started.
    std::string GetEditTime() const;
    std::uint64_t GetEditTimeTicks() const { return GetFileTime(PID_EDITTIME); }

    void RecordPrintDate() { SetFileTime(PID_LASTPRINTED, Now()); }
    void RecordCreateDate() { SetFileTime(PID_CREATE_DTM, Now()); }
    void RecordSaveDate() { SetFileTime(PID_LASTSAVE_DTM, Now()); }
    // Local date and time texts; empty when not set.
    std::string GetLastPrintDate() const { return FormatDate(PID_LASTPRINTED); }
    std::string GetCreateDate() const { return FormatDate(PID_CREATE_DTM); }
    std::string GetLastSaveDate() const { return FormatDate(PID_LASTSAVE_DTM); }
    std::uint64_t GetFileTime(std::uint32_t id) const;

    void SetNumPages(std::int32_t n) { SetInt(PID_PAGECOUNT, n); }
    void SetNumWords(std::int32_t n) { SetInt(PID_WORDCOUNT, n); }
    void SetNumChars(std::int32_t n) { SetInt(PID_CHARCOUNT, n); }
    void SetSecurity(std::int32_t n) { SetInt(PID_SECURITY, n); }
    std::string GetNumPages() const { return GetIntText(PID_PAGECOUNT); }
    std::string GetNumWords() const { return GetIntText(PID_WORDCOUNT); }
    std::string GetNumChars() const { return GetIntText(PID_CHARCOUNT); }
    std::string GetSecurity() const { return GetIntText(PID_SECURITY); }

    // Creates (replacing) the stream in storage, writes the set and commits; false on any failure.
    bool WriteToStorage(platform::CompoundStorage* storage);
    // Reads the set from the stream and takes its first section as the summary. False for a missing
    // storage or stream, a failed read or a set without a section; the summary is then a fresh one.
    bool ReadFromStorage(platform::CompoundStorage* storage);

    // A copy of the set with its editing clock (through the set's stored form).
    std::unique_ptr<CSummaryInfo> Clone();
    // Whether storage holds the summary stream at all (readable or not).
    static bool HasStream(platform::CompoundStorage* storage);

    // The printout's rows: two blank rows, application, title, author, subject, keywords, then the
    // comments' lines that are not empty; each row ends with CR LF.
    std::string FormatText() const;
    std::vector<std::string> GetTextRows() const;
    // The rows as a two-column printout titled caption, its pages appended to pages.
    bool PrintAsGrid(std::vector<platform::Picture>& pages, const std::string& caption) const;

    // The current time as a FILETIME (100-ns intervals since 1601), from the process clock.
    static std::uint64_t Now();

private:
    void Reset();
    void SetText(std::uint32_t id, const std::string& utf8);
    std::string GetText(std::uint32_t id) const;
    void SetInt(std::uint32_t id, std::int32_t value);
    std::string GetIntText(std::uint32_t id) const;
    void SetFileTime(std::uint32_t id, std::uint64_t value);
    std::string FormatDate(std::uint32_t id) const;

    CPropertySection* m_pSection = nullptr;
    std::uint64_t m_editStart = 0;
};
