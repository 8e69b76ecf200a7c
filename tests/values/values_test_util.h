// Small helpers for the value tests: little-endian byte builders and archive round trips.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "app/locale_settings.h"
#include "platform/locale_record.h"
#include "values/time_locale.h"

namespace values_test {

class Bytes {
public:
    Bytes& u8(std::uint8_t v)
    {
        m_bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return raw(&v, 2); }
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& text(const std::string& s)
    {
        m_bytes += s;
        return *this;
    }
    const std::string& str() const { return m_bytes; }

private:
    Bytes& raw(const void* p, std::size_t n)
    {
        m_bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string m_bytes;
};

// The bytes an object's own Serialize writes.
template <class T> std::string Store(const T& object)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        const_cast<T&>(object).Serialize(ar);
        ar.Flush();
    }
    return stream.ToString();
}

// Reads bytes into the object through its own Serialize; returns the bytes left over.
template <class T> std::uint64_t Load(T& object, const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    object.Serialize(ar);
    return ar.BytesLeft();
}

// Writes the object through the object archive (class record and all) and reads it back.
template <class T> T* RoundTripObject(const T& object, std::string* bytes = nullptr)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        ar.WriteObject(&object);
        ar.Flush();
    }
    if (bytes)
        *bytes = stream.ToString();
    stream.Seek(0);
    platform::Archive ar(stream, platform::Archive::load);
    return ar.ReadObjectAs<T>();
}

// A 24-hour locale with "." as date separator and "dd.MM.yyyy".
inline platform::LocaleRecord Locale24()
{
    platform::LocaleRecord l;
    l.timeSeparator = ":";
    l.dateSeparator = ".";
    l.decimalSeparator = ".";
    l.shortDateFormat = "dd.MM.yyyy";
    l.timeFormat = "HH:mm:ss";
    l.is24Hour = true;
    l.monthNames = {"January", "February", "March",     "April",   "May",      "June",
                    "July",    "August",   "September", "October", "November", "December"};
    l.abbreviatedMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return l;
}

inline platform::LocaleRecord Locale12()
{
    platform::LocaleRecord l = Locale24();
    l.timeFormat = "h:mm:ss tt";
    l.is24Hour = false;
    return l;
}

// Pins the locale record (and the designators) for the life of the object and reads the program's
// locale settings from it; afterwards the environment's locale is read again.
class ScopedLocale {
public:
    explicit ScopedLocale(const platform::LocaleRecord& record, const std::string& am = "AM",
                          const std::string& pm = "PM")
    {
        platform::LocaleRecord pinned = record;
        pinned.amDesignator = am;
        pinned.pmDesignator = pm;
        platform::PinLocaleRecord(pinned);
        ReadLocaleSettings();
    }
    ~ScopedLocale()
    {
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
};

// Replaces the whole time notation (for notations the locale settings cannot express).
class ScopedTimeLocale {
public:
    explicit ScopedTimeLocale(const TimeLocale& locale) { OverrideTimeLocale(&locale); }
    ~ScopedTimeLocale() { OverrideTimeLocale(nullptr); }
    ScopedTimeLocale(const ScopedTimeLocale&) = delete;
    ScopedTimeLocale& operator=(const ScopedTimeLocale&) = delete;
};

} // namespace values_test
