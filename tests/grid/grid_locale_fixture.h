// Pins the program's locale to American or German notation for a test (and the collation with it).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "grid/features/gx_date_time.h"
#include "grid/features/gx_locale_items.h"
#include "platform/locale_record.h"
#include "platform/locale_settings.h"

namespace grid_test {

// Fixes the regional settings a grid test runs under and undoes that afterwards. A test on the
// fixture calls Pin, which pins a locale record and then runs ReadLocaleSettings and
// ResetSettings, in that order, so that both run with the record in place. TearDown unpins it and
// makes the same two calls again.
inline platform::LocaleRecord AmericanRecord()
{
    platform::LocaleRecord r;
    r.timeSeparator = ":";
    r.dateSeparator = "/";
    r.decimalSeparator = ".";
    r.shortDateFormat = "M/d/yyyy";
    r.timeFormat = "h:mm:ss tt";
    r.is24Hour = false;
    r.amDesignator = "AM";
    r.pmDesignator = "PM";
    r.monthNames = {"January", "February", "March",     "April",   "May",      "June",
                    "July",    "August",   "September", "October", "November", "December"};
    r.abbreviatedMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    r.dayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    r.abbreviatedDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return r;
}

// Pins en-US or de-DE ("de_DE.UTF-8" as the system has it) until the end of the test.
class PinnedLocale : public ::testing::Test {
protected:
    void Pin(const std::string& which)
    {
        if (which == "de-DE") {
            auto record = platform::LocaleRecord::FromLocaleName("de_DE.UTF-8");
            // A failed ASSERT_TRUE returns from Pin alone, before anything is pinned; the calling
            // test goes on unless it checks HasFatalFailure itself.
            ASSERT_TRUE(record) << "the German locale is not installed (scripts/setup makes it)";
            platform::PinLocaleRecord(*record);
            GXPinCollationLocale("de_DE.UTF-8");
        } else {
            // A name other than exactly "de-DE" lands here, a misspelt one too.
            platform::PinLocaleRecord(AmericanRecord());
            GXPinCollationLocale("C.UTF-8");
        }
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
    }
    void TearDown() override
    {
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
        // Collation goes to "C.UTF-8" whatever was set before, also after a test that never called
        // Pin.
        GXPinCollationLocale("C.UTF-8");
    }
};

} // namespace grid_test
