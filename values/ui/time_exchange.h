// Dialog data exchange and validation of time stamps, spans and times of day with edit controls, by
// control id (see platform/qt/dialog.h). A text that does not parse, or a value outside its limits,
// is reported in a message box and fails the exchange; validation runs only while saving.
#pragma once

#include "platform/qt/dialog.h"
#include "values/zr_day_time.h"
#include "values/zr_time.h"
#include "values/zr_time_span.h"

// To the control: "%x %X" with milliseconds when the time has some (at most 30 characters). From it
// (at most 63 characters): an empty control, when allowed, is the zero time; else the locale's date
// and time, or message 1297 with the expected form.
void DDX_ZRTime(platform::DataExchange& dx, int id, CZRTime& value, bool allowEmpty);
// Below the minimum, or above a maximum that is not the zero time: message 247.
void DDV_ZRTime(platform::DataExchange& dx, const CZRTime& value, const CZRTime& minimum,
                const CZRTime& maximum);

// To the control: hours, minutes and seconds with milliseconds when the span has some (at most 20
// characters). From it (at most 18 characters): the span, or message 1298 with the time form.
void DDX_ZRTimeSpan(platform::DataExchange& dx, int id, CZRTimeSpan& value);
// Outside the limits: message 248.
void DDV_ZRTimeSpan(platform::DataExchange& dx, const CZRTimeSpan& value, const CZRTimeSpan& minimum,
                    const CZRTimeSpan& maximum);

// To the control: the locale's time text (at most 20 characters). From it (at most 18 characters):
// the time of day, or message 1298 with the time form.
void DDX_ZRDayTime(platform::DataExchange& dx, int id, CZRDayTime& value);
// Outside the limits: message 248.
void DDV_ZRDayTime(platform::DataExchange& dx, const CZRDayTime& value, const CZRDayTime& minimum,
                   const CZRDayTime& maximum);
