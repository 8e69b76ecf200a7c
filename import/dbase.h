// The reader of dBASE tables (".DBF") in which the other applications keep their measurement data:
// record navigation, field lookup by name and the conversions of field text the importers need. It
// knows nothing of what a table means. Tables come from outside: the header is checked before anything
// is read, and every count it holds is capped by the bytes the file has.
//
// Readers open a table for reading, shared with other programs. A table opened for reading and writing
// (OpenForWriting) also takes the write half: field setters, appending and removing records. A changed
// record is written back to its place before another record is read and when the table is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "values/zr_time.h"

class CdBase {
public:
    static constexpr int kMaxFields = 192;
    // FindField's answer for a name the table does not have.
    static constexpr int kNoField = 999;

    struct Field {
        std::string name; // up to 10 bytes, as stored
        char type = 0;
        std::int32_t length = 0;
        std::int32_t decimals = 0;
        std::uint16_t offset = 0; // inside the record; the first field is at 1, after the deletion flag
    };

    CdBase();
    ~CdBase();
    CdBase(const CdBase&) = delete;
    CdBase& operator=(const CdBase&) = delete;

    // Opens the table for reading (other programs may keep reading and writing it). The same path again
    // (ignoring case) only goes back to record 1. False, with the reader closed, when the file cannot be
    // opened or its header is not one of a table: shorter than 32 bytes, a header length below 33 or
    // beyond the file, or a record length of 0.
    bool Open(const std::string& path);
    // The same over bytes in memory; name stands for the path.
    bool OpenBytes(const std::string& name, std::string bytes);
    // Opens the table for reading and writing, shared with no other writer: false, with the reader
    // closed, where Open would refuse it, where it cannot be opened for writing, or where another
    // program holds a lock on it. The same path again, already open so, only goes back to record 1.
    bool OpenForWriting(const std::string& path);
    // Writes a changed record back, then closes. A write that fails throws platform::FileException
    // (the table is closed all the same); the destructor closes without telling.
    void Close();
    bool IsOpen() const { return m_bOpen; }
    bool IsWritable() const { return m_bWritable; }
    const std::string& GetPath() const { return m_strPath; }

    // Record n (1-based) becomes current, a changed record written back first; nothing happens for 0 or
    // a number past the last record.
    void GoToRecord(std::uint32_t n);
    // True when the next record became current; false at the end (the last one stays current).
    bool NextRecord();
    bool IsLastRecord() const { return m_nCurrentRecord == m_nRecordCount; }
    std::uint32_t GetRecordCount() const { return m_nRecordCount; }
    std::uint32_t GetCurrentRecord() const { return m_nCurrentRecord; }
    // The deletion flag of the current record ('*' for deleted; 0 without a current record).
    char GetDeletionFlag() const;
    const std::vector<Field>& GetFields() const { return m_fields; }

    // The index of the field of that name (upper-cased, then compared exactly), kNoField when none.
    int FindField(std::string_view name) const;

    // The field's bytes of the current record as text (OEM code page), blank padding kept; empty for
    // an unknown field or no current record.
    std::string GetFieldText(std::string_view name) const;
    // The decimal integer at the start of the text (blanks skipped, a sign allowed); 0 when none.
    int GetFieldInt(std::string_view name) const;
    double GetFieldDouble(std::string_view name) const;
    // False and 0.0 for a text of blanks; otherwise true and the number.
    bool GetFieldDoubleIfSet(std::string_view name, double& value) const;
    // A date field's YYYYMMDD at local midnight when its year is above 1980; 1 January 1980, 00:00
    // local time in every other case.
    CZRTime GetFieldDate(std::string_view name) const;
    // Seconds of a text of exactly 8 characters HH?MM?SS; 0 for any other text.
    std::int32_t GetFieldTime(std::string_view name) const;
    // True when the text is exactly "T".
    bool IsFieldTrue(std::string_view name) const;

    // Goes to record 1 and on until the field's integer equals value: true on the first match (it
    // stays current), false when no record matches.
    bool FindRecord(std::string_view name, int value);

    // The write half, on a table opened for writing. Setters put the value into the current record's
    // field, in the OEM code page, padded with blanks to the field's length, and mark the record
    // changed. Each answers false and changes nothing without a writable table and a current record,
    // for a field the table does not have, or for a field of a type it does not write.
    // Any field but a memo ('M'): the text, cut to the field's length.
    bool SetFieldText(std::string_view name, std::string_view text);
    // An 'N' field: the value formatted with the field's length and decimals ("%8.2f" for 8 and 2), the
    // value -99.9 as the text "-99.9". False for a value that is no number or too wide for the field.
    bool SetFieldDouble(std::string_view name, double value);
    // An 'L' field: "T" or "F".
    bool SetFieldBool(std::string_view name, bool value);
    // A 'D' field: the local date as YYYYMMDD.
    bool SetFieldDate(std::string_view name, const CZRTime& date);
    // Whether the current record was changed since it was read or written back.
    bool IsRecordModified() const { return m_bRecordModified; }
    // Appends a record of blanks after the last one and makes it current; the header's record count
    // grows with it. Writes the record count into the header. Removes the last record, shortening the
    // file; where it was current, the record before it becomes current (none for an empty table), its
    // changes gone with it. Each answers false without
    // a writable table (RemoveLastRecord also for a table without records); a write that fails throws
    // platform::FileException.
    bool AppendRecord();
    bool WriteRecordCount();
    bool RemoveLastRecord();

    class Source;

private:
    bool ReadHeader();
    // The field the setters write, or null (see the setters).
    const Field* WritableField(std::string_view name) const;
    // Puts bytes (cut or padded with blanks to the field's length) into the current record.
    void PutField(const Field& field, std::string_view bytes);
    // Writes the current record back to its place when it was changed.
    void WriteBack();
    void Write(std::uint64_t offset, const char* bytes, std::size_t size);
    // The raw bytes of the field in the current record; empty for no field or no record.
    std::string_view FieldBytes(std::string_view name) const;

    std::string m_strPath;
    std::unique_ptr<Source> m_source;
    std::uint32_t m_nRecordCount = 0;
    std::uint16_t m_nHeaderLength = 0;
    std::uint16_t m_nRecordLength = 0;
    std::vector<Field> m_fields;
    std::vector<std::size_t> m_firstOfName; // for each field, the first field of the same name
    std::vector<char> m_nameHasLower;       // for each field, whether its stored name has a-z in it
    mutable std::size_t m_nLastField = 0;   // where the next lookup starts
    const char* m_pRecord = nullptr;        // the current record's bytes, lent by the source
    std::uint32_t m_nCurrentRecord = 0;
    std::uint64_t m_nRecordPosition = 0;
    std::string m_record; // a writable table's current record, which the setters change
    bool m_bRecordModified = false;
    bool m_bWritable = false;
    bool m_bOpen = false;
};
