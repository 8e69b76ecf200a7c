/*
 * Implements a row for editing a date and time as separate fields, with an optional spin control
 * and a drop-down calendar. The value is one double, in days from 1899-12-30 with the time as the
 * fraction, and ParseFormat turns a format picture into the gadgets that show its parts. Fixed
 * gadgets fill the first m_fixedCount places of m_gadgets and the fields and literals follow, an
 * order that layout, hit testing and navigation depend on. An edit travels from a gadget through
 * OnGadgetNotify to FieldRequest, which computes a new date, checks it against the limits and
 * hands it to ApplyValue. CreateEx must run before gadgets exist; until then the setters only
 * store their settings.
 */
#include "grid/controls/widgets/gx_datetime_ctrl.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

#include "grid/controls/widgets/gx_calendar.h"
#include "grid/engine/gx_library_state.h"
#include "platform/clock.h"
#include "platform/drawing_context.h"
#include "platform/locale_record.h"
#include "platform/messages.h"

const platform::ArchiveClass GXWndRuntimeClass{"CWnd", platform::kNoSchema, nullptr,
                                               &platform::ArchiveObject::kClass};
const platform::ArchiveClass CGXBDateTimeCtrl::kClass{"CGXBDateTimeCtrl", platform::kNoSchema, nullptr,
                                                      &GXWndRuntimeClass};

namespace {

// Counts days from 1970-01-01 with years that begin in March, which puts the leap day at the end
// of the year. 1970-01-01 becomes year 1969 of that count with doy 306, and the sum 719468 -
// 719468 gives 0.
long long DaysFromCivil(long long y, int m, int d)
{
    y -= m <= 2;
    // Integer division rounds toward zero, so negative years are shifted first to land in the
    // right block of 400 years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Month lengths from March on repeat every five months with 153 days, so this expression gives
    // the days before the month without a table.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which turns back
// into 1970-01-01.
void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365; without these corrections the last days of a
    // cycle would fall into the following year.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the preceding March-based year, so one is added to return to
    // the civil year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr long long kEpoch = -25569; // 1899-12-30 in days from 1970-01-01

// The month indexes the table unchecked and must be 1 to 12. GXMakeDate tests it before calling.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The value a field shows.
int FieldValue(int id, const GXDateParts& p)
{
    // Number fields receive the number itself, while name and AM/PM fields receive a zero-based
    // index into their list.
    switch (id) {
    case kGXDTHour12:
        // Midnight shows as 12 and 13 shows as 1; noon stays 12.
        return p.hour == 0 ? 12 : p.hour > 12 ? p.hour - 12 : p.hour;
    case kGXDTHour24:
        return p.hour;
    case kGXDTMinute:
        return p.minute;
    case kGXDTSecond:
        return p.second;
    case kGXDTAmPm:
        return p.hour >= 12 ? 1 : 0;
    case kGXDTDay:
        return p.day;
    case kGXDTDayName:
        return p.dayOfWeek - 1;
    case kGXDTMonth:
        return p.month;
    case kGXDTMonthName:
        return p.month - 1;
    case kGXDTYear2:
        return p.year % 100;
    case kGXDTYear4:
        return p.year;
    default:
        return 0;
    }
}

// The first character of a text (a whole UTF-8 sequence).
std::string FirstChar(const std::string& text)
{
    if (text.empty())
        return text;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    // The length comes from the lead byte alone, and the min below keeps a sequence cut short
    // within the text.
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.substr(0, std::min(n, text.size()));
}

// Text of blanks alone gives an empty result, which OnChar relies on to recognise a blank literal.
bool Trimmed(const std::string& text, std::string& out)
{
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    out = text.substr(a, b - a);
    return true;
}

} // namespace

// Counts from 1970-01-01, not from the 1899-12-30 origin of the control's values; the two differ
// by 25569 days. The arguments are not checked.
long long GXDaysFromCivil(int year, int month, int day)
{
    return DaysFromCivil(year, month, day);
}

void GXCivilFromDays(long long days, int& year, int& month, int& day)
{
    CivilFromDays(days, year, month, day);
}

bool GXSplitDate(double value, GXDateParts& p)
{
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    if (!(value >= kGXMinDate && value <= kGXMaxDate))
        return false;
    // Half a second is added away from zero before cutting, so a time stored slightly below a full
    // second does not show the second before.
    const double half = 0.5 / 86400.0;
    const double v = value + (value < 0 ? -half : half);
    const double whole = std::trunc(v);
    const long long days = static_cast<long long>(whole);
    CivilFromDays(days + kEpoch, p.year, p.month, p.day);
    // Before the origin the fraction still counts forward within the day, hence the absolute
    // value: -1.25 is 1899-12-29 at 06:00.
    long long seconds = static_cast<long long>(std::fabs(v - whole) * 86400.0);
    seconds = std::clamp<long long>(seconds, 0, 86399);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    // The offset makes 1 Sunday and 7 Saturday: day 0, 1899-12-30, gives 693958 % 7 = 6 and so 7,
    // a Saturday.
    p.dayOfWeek = static_cast<int>((days + 693958) % 7) + 1;
    p.dayOfYear = static_cast<int>(days + kEpoch - DaysFromCivil(p.year, 1, 1)) + 1;
    return true;
}

bool GXMakeDate(int year, int month, int day, int hour, int minute, int second, double& out)
{
    // The order of the tests matters, since DaysInMonth may only be called once the month is known
    // to be valid. On failure out is left alone.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    const double days = static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // For days before the origin the time is subtracted, the counterpart of the absolute value in
    // GXSplitDate: 1899-12-29 at 06:00 becomes -1 - 0.25 = -1.25.
    out = days < 0 ? days - time : days + time;
    return true;
}

double GXNowDate()
{
    const std::time_t t = static_cast<std::time_t>(platform::CurrentClock().UtcMilliseconds() / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    double out = 0;
    // tm counts years from 1900 and months from 0, and its seconds may reach 60 in a leap second,
    // which GXMakeDate would refuse.
    if (!GXMakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    std::min(tm.tm_sec, 59), out))
        return 0;
    return out;
}

namespace {

// The locale record as last read, read again only when it may have changed.
const platform::LocaleRecord& Record()
{
    thread_local std::uint64_t generation = 0;
    thread_local platform::LocaleRecord record;
    const std::uint64_t now = platform::LocaleRecordGeneration();
    // Each thread has its own copy, so no lock is taken here. The returned reference stays valid,
    // but a later call on the same thread may replace the contents once the generation has moved
    // on.
    if (now != generation) {
        record = platform::CurrentLocaleRecord();
        generation = now;
    }
    return record;
}

// The names of the locale GXInitNameLocale recorded (none before it ran).
std::optional<platform::LocaleRecord>& NameLocale()
{
    static std::optional<platform::LocaleRecord> recorded;
    return recorded;
}

// Day and month names stay with the recorded locale even if the current one changes later, whereas
// the pictures and the AM/PM texts follow Record.
const platform::LocaleRecord& NameRecord()
{
    const std::optional<platform::LocaleRecord>& recorded = NameLocale();
    return recorded ? *recorded : Record();
}

} // namespace

void GXInitNameLocale()
{
    NameLocale() = platform::CurrentLocaleRecord();
}

// Day 1 is Sunday, matching dayOfWeek of GXSplitDate. An empty name counts as missing, and out is
// then left as it was.
bool GXGetDayName(std::string& out, int day, bool full)
{
    if (day < 1 || day > 7)
        return false;
    const platform::LocaleRecord& r = NameRecord();
    const std::string& name = (full ? r.dayNames : r.abbreviatedDayNames)[static_cast<std::size_t>(day - 1)];
    if (name.empty())
        return false;
    out = name;
    return true;
}

bool GXGetMonthName(std::string& out, int month, bool full)
{
    if (month < 1 || month > 12)
        return false;
    const platform::LocaleRecord& r = NameRecord();
    const std::string& name =
        (full ? r.monthNames : r.abbreviatedMonthNames)[static_cast<std::size_t>(month - 1)];
    if (name.empty())
        return false;
    out = name;
    return true;
}

// --- the row --------------------------------------------------------------------------------------

CGXBDateTimeCtrl::CGXBDateTimeCtrl()
{
    m_value = GXNowDate();
    m_textColor = GXGetSysColor(8);
    m_textBackground = GXGetSysColor(5);
    m_backgroundColor = GXGetSysColor(5);
}

CGXBDateTimeCtrl::~CGXBDateTimeCtrl()
{
    // Must come before the gadgets are destroyed, because m_capture is a plain pointer to one of
    // them.
    CancelPopups();
    m_gadgets.clear();
}

void CGXBDateTimeCtrl::OnSysColorChange()
{
    // The shared colours are refreshed first, so that gadgets reading them in their own handlers
    // find the new ones.
    GXGetLibraryState()->UpdateSysColors();
    for (const auto& gadget : m_gadgets)
        gadget->OnSysColorChange();
}

bool CGXBDateTimeCtrl::CreateEx(unsigned style)
{
    // Creating the row again starts from scratch with the new style, but the value, format and
    // limits are kept.
    if (m_created)
        Destroy();
    m_windowStyle = style;
    m_created = true;
    m_fixedCount = 0;
    m_gadgets.clear();
    if (style & kButtonStyle) {
        auto button = std::make_unique<CGXBDTButtonGadget>();
        // The fixed flag exempts a gadget from scrolling and places it at the right edge. It must
        // agree with m_fixedCount, which covers just these leading gadgets.
        button->SetStyle(button->GetStyle() | CGXBDTGadget::kFixed);
        button->Initialise(this, 20028, kGXDTButton);
        m_gadgets.push_back(std::move(button));
        ++m_fixedCount;
    }
    if (style & kSpinStyle) {
        auto spin = std::make_unique<CGXBDTSpinGadget>();
        spin->SetStyle(spin->GetStyle() | CGXBDTGadget::kFixed);
        spin->Initialise(this, kGXDTSpin);
        m_gadgets.push_back(std::move(spin));
        ++m_fixedCount;
    }
    m_current = m_fixedCount;
    ParseFormat();
    return true;
}

void CGXBDateTimeCtrl::Destroy()
{
    CancelPopups();
    m_gadgets.clear();
    m_fixedCount = 0;
    m_created = false;
}

// Gives null outside the row, so callers can pass m_current or m_current + 1 without checking,
// even when the picture produced no field.
CGXBDTGadget* CGXBDateTimeCtrl::Gadget(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_gadgets.size()))
        return nullptr;
    return m_gadgets[static_cast<std::size_t>(index)].get();
}

// Neither the limits of SetMinMax nor OnChanging and OnChanged take part here; those belong to
// edits by the user. Before creation the value is stored unchecked, a case ApplyValue allows for.
bool CGXBDateTimeCtrl::SetDateTime(double value)
{
    if (std::isnan(value))
        return false;
    if (m_created)
        ApplyValue(value);
    else
        m_value = value;
    return true;
}

// Takes the day from the argument and the time from the current value. Splitting and rebuilding is
// needed because adding the parts as plain numbers goes wrong for dates before 1899-12-30.
bool CGXBDateTimeCtrl::SetDate(double date)
{
    GXDateParts d, t;
    if (!GXSplitDate(date, d) || !GXSplitDate(m_value, t))
        return false;
    double out = 0;
    return GXMakeDate(d.year, d.month, d.day, t.hour, t.minute, t.second, out) && SetDateTime(out);
}

bool CGXBDateTimeCtrl::SetTime(double time)
{
    GXDateParts d, t;
    if (!GXSplitDate(m_value, d) || !GXSplitDate(time, t))
        return false;
    double out = 0;
    return GXMakeDate(d.year, d.month, d.day, t.hour, t.minute, t.second, out) && SetDateTime(out);
}

void CGXBDateTimeCtrl::SetFormat(int type)
{
    m_customFormat.clear();
    m_formatType = type;
    RebuildGadgets();
}

bool CGXBDateTimeCtrl::UseFormat(int type, const std::string& custom)
{
    // Nothing is rebuilt while the row already shows this format. Comparing the picture text as
    // well catches a locale change that gives the same type a different picture.
    if (m_created && type == m_formatType && (type != Custom || custom == m_customFormat) &&
        m_noEdit == m_parsedNoEdit && GetFormatString() == m_parsedFormat)
        return false;
    if (type == Custom)
        SetCustomFormat(custom);
    else
        SetFormat(type);
    return true;
}

void CGXBDateTimeCtrl::SetCustomFormat(const std::string& format)
{
    m_customFormat = format;
    m_formatType = Custom;
    RebuildGadgets();
}

std::string CGXBDateTimeCtrl::GetFormatString() const
{
    const platform::LocaleRecord& r = Record();
    switch (m_formatType) {
    case Time:
        return r.timeFormat;
    case ShortDate:
        return r.shortDateFormat;
    case LongDate:
        return r.longDateFormat;
    case Custom:
        return m_customFormat;
    default:
        return {};
    }
}

void CGXBDateTimeCtrl::SetNoEdit(unsigned mask)
{
    m_noEdit = mask;
    // The mask takes effect only while ParseFormat builds the gadgets, so existing fields have to
    // be made again.
    if (m_created)
        RebuildGadgets();
}

void CGXBDateTimeCtrl::SetModified(bool first, bool second)
{
    // Replaces the two low bits only. Bit 2, which marks typing in progress, belongs to
    // OnGadgetNotify and survives.
    m_changeFlags = (m_changeFlags & ~3u) | (first ? 1u : 0u) | (second ? 2u : 0u);
}

// Literals and fields closed by the no-edit mask are skipped, so the first editable field counts
// as first even when text stands before it.
bool CGXBDateTimeCtrl::IsFirstField() const
{
    for (int i = m_current - 1; i >= m_fixedCount; --i) {
        if (Gadget(i)->GetStyle() & CGXBDTGadget::kEditable)
            return false;
    }
    return true;
}

bool CGXBDateTimeCtrl::IsLastField() const
{
    for (int i = m_current + 1; i < static_cast<int>(m_gadgets.size()); ++i) {
        if (Gadget(i)->GetStyle() & CGXBDTGadget::kEditable)
            return false;
    }
    return true;
}

void CGXBDateTimeCtrl::CancelPopups()
{
    if (m_capture) {
        m_capture = nullptr;
    }
    m_calendar.reset();
    // Index 0 may be a fixed gadget, so a caller that keeps the row alive must afterwards set
    // m_current to m_fixedCount, as RebuildGadgets does.
    m_current = 0;
    m_scroll = 0;
}

void CGXBDateTimeCtrl::RebuildGadgets()
{
    if (!m_created)
        return;
    CancelPopups();
    // Cuts off the fields and literals but keeps the button and spin control. ParseFormat only
    // appends, so without this the old fields would remain in front of the new ones.
    m_gadgets.resize(static_cast<std::size_t>(m_fixedCount));
    ParseFormat();
    m_current = m_fixedCount;
    // New gadgets have not been measured or placed yet, so layout has to be requested before
    // repainting.
    if (onLayout)
        onLayout();
    if (onInvalidate)
        onInvalidate(nullptr);
}

// --- the format picture ---------------------------------------------------------------------------

void CGXBDateTimeCtrl::ParseFormat()
{
    const std::string format = GetFormatString();
    // The picture and mask are remembered as parsed, for the comparison in UseFormat.
    m_parsedFormat = format;
    m_parsedNoEdit = m_noEdit;
    std::string literal;
    m_formatHasDate = false;
    // Text is gathered until something else begins. Each field calls this first, otherwise the
    // text would end up behind the field it precedes.
    auto flush = [&] {
        if (!literal.empty()) {
            auto g = std::make_unique<CGXBDTStaticGadget>();
            g->Initialise(this, literal, kGXDTLiteral);
            m_gadgets.push_back(std::move(g));
            literal.clear();
        }
    };
    auto number = [&](int minimum, int maximum, bool zeros, int id, unsigned maskBit) {
        flush();
        auto g = std::make_unique<CGXBDTNumericGadget>();
        g->Initialise(this, minimum, maximum, 0, zeros, id);
        // Without the editable flag the field is still shown, but navigation passes over it.
        if (m_noEdit & maskBit)
            g->SetStyle(g->GetStyle() & ~CGXBDTGadget::kEditable);
        m_gadgets.push_back(std::move(g));
    };
    auto list = [&](const std::vector<std::string>& entries, int id, unsigned maskBit) {
        flush();
        auto g = std::make_unique<CGXBDTListGadget>();
        g->Initialise(this, entries, 0, id);
        if (m_noEdit & maskBit)
            g->SetStyle(g->GetStyle() & ~CGXBDTGadget::kEditable);
        m_gadgets.push_back(std::move(g));
    };
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = format[i];
        std::size_t run = 1;
        while (i + run < n && format[i + run] == c)
            ++run;
        switch (c) {
        case 'h':
        case 'H':
        case 'm':
        case 's':
        case 'd':
        case 'M':
        case 'y': {
            // Longer runs are split: "ddddd" gives a day name from four letters and then a day
            // number from the fifth.
            const std::size_t most = (c == 'd' || c == 'M' || c == 'y') ? 4 : 2;
            const std::size_t take = std::min(run, most);
            // Two letters ask for leading zeros, so "d" shows 5 where "dd" shows 05.
            const bool two = take == 2;
            if (c == 'h')
                number(1, 12, two, kGXDTHour12, kNoHour);
            else if (c == 'H')
                number(0, 23, two, kGXDTHour24, kNoHour);
            else if (c == 'm')
                number(0, 59, two, kGXDTMinute, kNoMinute);
            else if (c == 's')
                number(0, 59, two, kGXDTSecond, kNoSecond);
            else if (c == 'd') {
                m_formatHasDate = true;
                if (take <= 2) {
                    number(1, 31, two, kGXDTDay, kNoDay);
                } else {
                    std::vector<std::string> names(7);
                    // Index 0 is Sunday, as FieldValue and FieldRequest expect. A missing name
                    // leaves an empty entry, which keeps the later indexes in place.
                    for (int k = 0; k < 7; ++k)
                        GXGetDayName(names[static_cast<std::size_t>(k)], k + 1, take == 4);
                    list(names, kGXDTDayName, kNoDay);
                }
            } else if (c == 'M') {
                m_formatHasDate = true;
                if (take <= 2) {
                    number(1, 12, two, kGXDTMonth, kNoMonth);
                } else {
                    std::vector<std::string> names(12);
                    for (int k = 0; k < 12; ++k)
                        GXGetMonthName(names[static_cast<std::size_t>(k)], k + 1, take == 4);
                    list(names, kGXDTMonthName, kNoMonth);
                }
            } else {
                m_formatHasDate = true;
                // One or two letters give the year within its century; three or four give the full
                // year without leading zeros.
                if (take <= 2)
                    number(0, 99, two, kGXDTYear2, kNoYear);
                else
                    number(0, 9999, false, kGXDTYear4, kNoYear);
            }
            i += take;
            break;
        }
        case 't': {
            const std::size_t take = std::min<std::size_t>(run, 2);
            std::string am = Record().amDesignator, pm = Record().pmDesignator;
            if (take == 1) {
                am = FirstChar(am);
                pm = FirstChar(pm);
            }
            // Switching the half of the day changes the hour, so this field is closed by the same
            // mask bit as the hour fields. The order AM, PM matches the values 0 and 1 of
            // FieldValue.
            list({am, pm}, kGXDTAmPm, kNoHour);
            i += take;
            break;
        }
        case 'g': {
            // No field is made for this letter; it only marks the picture as containing a date and
            // separates the text on either side.
            flush();
            m_formatHasDate = true;
            i += std::min<std::size_t>(run, 2);
            break;
        }
        case '\'':
        case '"': {
            // A quoted run is a literal of its own; an empty run adds nothing, and an unpaired quote
            // makes the rest of the picture literal text.
            flush();
            const std::size_t close = format.find(c, i + 1);
            if (close == std::string::npos) {
                literal = format.substr(i + 1);
                i = n;
            } else {
                literal = format.substr(i + 1, close - i - 1);
                flush();
                i = close + 1;
            }
            break;
        }
        default:
            literal.push_back(c);
            ++i;
            break;
        }
    }
    flush();
    // The gadgets were created with the value 0, so all of them are filled from m_value now.
    UpdateGadgetValues(0xFFFF);
}

void CGXBDateTimeCtrl::UpdateGadgetValues(unsigned mask)
{
    GXDateParts p;
    if (!GXSplitDate(m_value, p))
        return;
    for (auto& g : m_gadgets) {
        const int id = g->GetFieldId();
        // Field ids are single bits, which lets one mask name several fields at once.
        if (id == kGXDTLiteral || !(static_cast<unsigned>(id) & mask))
            continue;
        g->SetValue(FieldValue(id, p));
        InvalidateGadget(g.get(), false);
    }
}

// Refreshes only the fields whose part of the date changed, which leaves the others undisturbed. A
// value outside the supported dates is ignored.
void CGXBDateTimeCtrl::ApplyValue(double value)
{
    GXDateParts a, b;
    if (!GXSplitDate(value, a))
        return;
    if (!GXSplitDate(m_value, b)) {
        // A value the fields could not show (stored before they were made) is replaced whole.
        m_value = value;
        UpdateGadgetValues(0xFFFF);
        return;
    }
    unsigned mask = 0;
    if (a.hour != b.hour)
        mask |= kGXDTHour12 | kGXDTHour24 | kGXDTAmPm;
    if (a.minute != b.minute)
        mask |= kGXDTMinute;
    if (a.second != b.second)
        mask |= kGXDTSecond;
    if (a.dayOfWeek != b.dayOfWeek)
        mask |= kGXDTDayName;
    if (a.day != b.day)
        mask |= kGXDTDay;
    if (a.month != b.month)
        mask |= kGXDTMonth | kGXDTMonthName;
    if (a.year != b.year)
        mask |= kGXDTYear2 | kGXDTYear4;
    // Has to be stored first, because UpdateGadgetValues reads the parts from m_value.
    m_value = value;
    UpdateGadgetValues(mask);
}

// --- range ------------------------------------------------------------------------------------------

namespace {

// The value that the mode compares with the limits.
bool Compared(double value, int mode, double& out)
{
    GXDateParts p;
    if (!GXSplitDate(value, p))
        return false;
    // Mode 1 moves the time onto day 0, leaving just the fraction, and mode 2 keeps the day at
    // midnight. For 1900-01-01 at 06:00, which is 2.25, they compare 0.25 and 2; the other modes
    // compare the full value.
    switch (mode) {
    case 1:
        return GXMakeDate(1899, 12, 30, p.hour, p.minute, p.second, out);
    case 2:
        return GXMakeDate(p.year, p.month, p.day, 0, 0, 0, out);
    default:
        out = value;
        return true;
    }
}

} // namespace

// Mode 0 means no limits, and modes outside 0 to 3 accept nothing. Both limits belong to the
// range.
bool CGXBDateTimeCtrl::IsInRange(double value) const
{
    GXDateParts p;
    if (!GXSplitDate(value, p))
        return false;
    if (m_mode == 0)
        return true;
    if (m_mode < 0 || m_mode > 3)
        return false;
    double c = 0;
    return Compared(value, m_mode, c) && c >= m_minimum && c <= m_maximum;
}

// Tries to save a value outside the limits instead of refusing it. Level 0 refuses, -1 takes the
// limit whole, and 1 to 5 stand for a change of minute, hour, day, month or year, after which only
// finer parts may be moved.
bool CGXBDateTimeCtrl::ValidateRange(double& value, int level) const
{
    GXDateParts v;
    if (!GXSplitDate(value, v))
        return false;
    if (m_mode == 0)
        return true;
    double c = 0;
    if (m_mode < 0 || m_mode > 3 || !Compared(value, m_mode, c))
        return false;
    if (c >= m_minimum && c <= m_maximum)
        return true;
    if (level == 0)
        return false;
    GXDateParts l;
    if (!GXSplitDate(c < m_minimum ? m_minimum : m_maximum, l))
        return false;
    // The changed field and the coarser ones must equal the limit's.
    if (level >= 1 && level <= 5) {
        const int fv[] = {v.minute, v.hour, v.day, v.month, v.year};
        const int fl[] = {l.minute, l.hour, l.day, l.month, l.year};
        // For level 4 this compares month and year. If one of them differs from the limit, moving
        // the finer parts cannot bring the value back into range.
        for (int k = level - 1; k < 5; ++k) {
            if (fv[k] != fl[k])
                return false;
        }
    }
    // Each case falls through to the finer ones. With a minimum of 2024-03-10 08:30:00, changing
    // the month of 2024-04-05 10:00 to March enters at level 4 and ends exactly on the minimum.
    switch (level) {
    case -1:
        v = l;
        break;
    case 5:
        v.month = l.month;
        [[fallthrough]];
    case 4:
        v.day = l.day;
        [[fallthrough]];
    case 3:
        v.hour = l.hour;
        [[fallthrough]];
    case 2:
        v.minute = l.minute;
        [[fallthrough]];
    case 1:
        v.second = l.second;
        break;
    default:
        break;
    }
    double rebuilt = 0;
    if (!GXMakeDate(v.year, v.month, v.day, v.hour, v.minute, v.second, rebuilt))
        return false;
    value = rebuilt;
    // The rebuilt value is tested again, since it was fitted to one limit only and may still miss
    // the other.
    return IsInRange(value);
}

bool CGXBDateTimeCtrl::SetMinMax(double minimum, double maximum, int mode)
{
    GXDateParts a, b;
    if (std::isnan(minimum) || std::isnan(maximum) || minimum > maximum || !GXSplitDate(minimum, a) ||
        !GXSplitDate(maximum, b))
        return false;
    if (mode == 1 || mode == 2) {
        // Limits are reduced the same way as the values compared with them. In mode 2 a maximum
        // given with a time thus still admits that whole day.
        if (!Compared(minimum, mode, minimum) || !Compared(maximum, mode, maximum))
            return false;
    }
    // Stored before the current value is tested, because ValidateRange reads the members. The -1
    // then pulls a value outside the limits onto the nearer one.
    m_minimum = minimum;
    m_maximum = maximum;
    m_mode = mode;
    double copy = m_value;
    if (!ValidateRange(copy, -1))
        return false;
    if (m_created)
        ApplyValue(copy);
    return true;
}

void CGXBDateTimeCtrl::GetMinMax(double& minimum, double& maximum, int& mode) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    mode = m_mode;
}

// --- the field rules --------------------------------------------------------------------------------

bool CGXBDateTimeCtrl::OnChanging(double)
{
    return true;
}

void CGXBDateTimeCtrl::OnChanged()
{
    if (onChanged)
        onChanged();
}

bool CGXBDateTimeCtrl::OnGadgetNotify(int code, int fieldId, int value)
{
    // Typing messages are handled before the field is looked at, so they mean the same for each
    // gadget. Bit 2 is set while an entry is in progress.
    if (code == kGXDTTyping) {
        if (value)
            m_changeFlags |= 4;
        else
            m_changeFlags &= ~4u;
        return true;
    }
    if (code == kGXDTTyped) {
        if (IsFastInput())
            NextField();
        return true;
    }
    switch (fieldId) {
    case kGXDTButton:
        return PopupCalendar();
    // The spin control has no value of its own, so its request is sent again under the id of the
    // current field.
    case kGXDTSpin: {
        CGXBDTGadget* current = Gadget(m_current);
        if (!current)
            return false;
        return OnGadgetNotify(code, current->GetFieldId(), value);
    }
    default:
        return FieldRequest(code, fieldId, value);
    }
}

// Computes the date a field request would lead to, in the order: change one part, repair the day,
// check the limits, ask OnChanging, store. Any failure before storing leaves the value as it was.
bool CGXBDateTimeCtrl::FieldRequest(int code, int id, int value)
{
    GXDateParts p;
    if (!GXSplitDate(m_value, p))
        return false;
    const bool up = code == kGXDTStepUp || code == kGXDTSpinUp;
    const bool down = code == kGXDTStepDown || code == kGXDTSpinDown;
    const bool typed = code == kGXDTTest || code == kGXDTApply;
    const bool spin = code == kGXDTSpinUp || code == kGXDTSpinDown;
    // A spin request carries its step in value, at least 1; keys step by 1. The full step is used
    // for years only, months move by one and the other stepped fields by two at most.
    const int step = spin ? std::max(value, 1) : 1;
    const int small = std::min(step, 2);
    int level = 0;
    bool correctDay = false;
    double out = 0;

    switch (id) {
    case kGXDTHour12:
    case kGXDTHour24:
        // For first and last the level is one higher, so the hour itself may also be moved to the
        // limit. Going to the first hour then reaches the earliest one allowed instead of failing.
        level = code == kGXDTFirst || code == kGXDTLast ? 3 : 2;
        if (up)
            p.hour = p.hour + small > 23 ? 0 : p.hour + small;
        else if (down)
            p.hour = p.hour - small < 0 ? 23 : p.hour - small;
        else if (typed && id == kGXDTHour12) {
            if (value < 1 || value > 12)
                return false;
            // 12 % 12 is 0, so a typed 12 gives hour 0, or hour 12 when m_pm is set.
            p.hour = value % 12 + (m_pm ? 12 : 0);
        } else if (typed) {
            if (value < 0 || value > 23)
                return false;
            p.hour = value;
        } else if (code == kGXDTFirst)
            p.hour = 0;
        else if (code == kGXDTLast)
            p.hour = 23;
        else
            return false;
        break;
    case kGXDTMinute:
    case kGXDTSecond: {
        const bool minute = id == kGXDTMinute;
        // Seconds are the finest part, so a stepped or typed second has level 0: nothing below it
        // could be moved to meet a limit.
        level = minute ? (code == kGXDTFirst || code == kGXDTLast ? 2 : 1)
                       : (code == kGXDTFirst || code == kGXDTLast ? 1 : 0);
        int& f = minute ? p.minute : p.second;
        if (up)
            f = f + small > 59 ? 0 : f + small;
        else if (down)
            f = f - small < 0 ? 59 : f - small;
        else if (typed) {
            if (value < 0 || value > 59)
                return false;
            f = value;
        } else if (code == kGXDTFirst)
            f = 0;
        else if (code == kGXDTLast)
            f = 59;
        else
            return false;
        break;
    }
    case kGXDTAmPm:
        level = 2;
        if (up || down)
            p.hour = p.hour < 12 ? p.hour + 12 : p.hour - 12;
        else if (typed) {
            if (value == 1 && p.hour < 12)
                p.hour += 12;
            else if (value == 0 && p.hour >= 12)
                p.hour -= 12;
        } else if (code == kGXDTFirst) {
            if (p.hour < 12)
                return true; // already the morning: nothing to do
            p.hour -= 12;
        } else if (code == kGXDTLast) {
            if (p.hour >= 12)
                return true; // already the afternoon
            p.hour += 12;
        } else
            return false;
        m_pm = p.hour >= 12;
        break;
    case kGXDTDay:
    case kGXDTDayName: {
        level = code == kGXDTFirst || code == kGXDTLast ? 4 : 3;
        if (up) {
            p.day += small;
            // The call serves only as a test for the end of the month: one step after 31 January
            // goes to 1 January, not into February. out is computed again below.
            if (!GXMakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second, out))
                p.day = 1;
        } else if (down) {
            p.day -= small;
            if (p.day < 1) {
                // Starts from the longest month and lets the repair loop find the real last day,
                // which is 30 in April.
                p.day = 31;
                correctDay = true;
            }
        } else if (typed && id == kGXDTDay) {
            if (!GXMakeDate(p.year, p.month, value, p.hour, p.minute, p.second, out))
                return false;
            p.day = value;
        } else if (id == kGXDTDayName && (typed || code == kGXDTFirst || code == kGXDTLast)) {
            // Typed names are zero-based while dayOfWeek starts at 1, hence the added 1. Unlike
            // the other day requests, this one can move into a neighbouring month or year.
            const int target = typed ? value + 1 : code == kGXDTFirst ? 1 : 7;
            if (target < 1 || target > 7)
                return false;
            // Within the Sunday-to-Saturday week of the date.
            const long long moved = DaysFromCivil(p.year, p.month, p.day) + (target - p.dayOfWeek);
            CivilFromDays(moved, p.year, p.month, p.day);
        } else if (code == kGXDTFirst)
            p.day = 1;
        else if (code == kGXDTLast) {
            p.day = 31;
            correctDay = true;
        } else
            return false;
        break;
    }
    case kGXDTMonth:
    case kGXDTMonthName:
        level = code == kGXDTFirst || code == kGXDTLast ? 5 : 4;
        // The day may not exist in the new month: 31 January stepped up becomes 29 February in a
        // leap year and 28 otherwise.
        correctDay = true;
        if (up)
            p.month = p.month == 12 ? 1 : p.month + 1;
        else if (down)
            p.month = p.month == 1 ? 12 : p.month - 1;
        else if (typed && id == kGXDTMonthName) {
            if (value < 0 || value > 11)
                return false;
            p.month = value + 1;
        } else if (typed) {
            if (value < 1 || value > 12)
                return false;
            p.month = value;
        } else if (code == kGXDTFirst)
            p.month = 1;
        else if (code == kGXDTLast)
            p.month = 12;
        else
            return false;
        break;
    case kGXDTYear2:
    case kGXDTYear4: {
        level = 5;
        correctDay = true;
        // Years stop at 100 and 9999, the ends GXMakeDate accepts, instead of wrapping.
        if (up)
            p.year = std::min(p.year + step, 9999);
        else if (down)
            p.year = std::max(p.year - step, 100);
        else if (typed)
            p.year = id == kGXDTYear4 ? value : value + p.year / 100 * 100;
        else if (code == kGXDTFirst || code == kGXDTLast) {
            GXDateParts l;
            if (!GXSplitDate(code == kGXDTFirst ? m_minimum : m_maximum, l))
                return false;
            p.year = l.year;
        } else
            return false;
        break;
    }
    default:
        return false;
    }

    if (correctDay) {
        // Each month has at least 28 days, so lower days never need repair. The bound also ends
        // the loop when the date is refused for another reason, such as a typed year below 100.
        while (p.day > 28 && !GXMakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second, out))
            --p.day;
    }
    if (!GXMakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second, out))
        return false;
    // May change out, which is why the value goes to OnChanging and ApplyValue only after this.
    if (!ValidateRange(out, level))
        return false;
    // A test answers whether the request would be accepted, so it must leave before anything is
    // stored or announced.
    if (code == kGXDTTest)
        return true;
    if (!OnChanging(out))
        return false;
    ApplyValue(out);
    m_changeFlags |= 1;
    // Comes last, so that listeners already find the new value and the modified flag.
    OnChanged();
    return true;
}

// --- layout and drawing -----------------------------------------------------------------------------

void CGXBDateTimeCtrl::LayoutGadgets(platform::DrawingContext& dc)
{
    m_fixedWidth = 0;
    int x = 1;
    int right = m_client.right;
    for (auto& g : m_gadgets) {
        g->CalcSize(dc);
        platform::Rect r = g->GetRect();
        // A bottom of -1 after CalcSize asks for the full height of the row. It is read before
        // Offset, which would change the marker.
        const bool full = r.bottom == -1;
        r.Offset(x, 1);
        if (full) {
            r.top = m_client.top;
            r.bottom = m_client.bottom;
        }
        const int width = r.right - r.left;
        if (g->GetStyle() & CGXBDTGadget::kFixed) {
            r.left = right - width;
            r.right = right;
            right -= width;
            m_fixedWidth += width;
        } else {
            x += width;
        }
        g->SetRect(r);
    }
}

void CGXBDateTimeCtrl::Draw(platform::DrawingContext& dc)
{
    for (int i = 0; i < m_fixedCount && i < static_cast<int>(m_gadgets.size()); ++i) {
        CGXBDTGadget* g = Gadget(i);
        if (dc.RectVisible(g->GetRect()))
            g->Draw(dc);
    }
    const int saved = dc.SaveDC();
    // The fixed gadgets are already painted. Cutting them out of the clip region keeps scrolled
    // fields from drawing over them.
    for (int i = 0; i < m_fixedCount && i < static_cast<int>(m_gadgets.size()); ++i)
        dc.ExcludeClipRect(Gadget(i)->GetRect());
    const platform::Point oldOrg = dc.OffsetViewportOrg(-m_scroll, 0);
    for (int i = m_fixedCount; i < static_cast<int>(m_gadgets.size()); ++i) {
        CGXBDTGadget* g = Gadget(i);
        // Set again for each gadget, so nothing an earlier Draw left in the context affects the
        // next one.
        dc.SetBkMode(platform::TRANSPARENT);
        dc.SetBkColor(m_textBackground);
        dc.SetTextColor(m_textColor);
        if (dc.RectVisible(g->GetRect()))
            g->Draw(dc);
    }
    dc.SetViewportOrg(oldOrg.x, oldOrg.y);
    dc.RestoreDC(saved);
}

// Fixed gadgets need an exact hit. Otherwise the first field ending at or beyond the point is
// taken, so a click on a literal goes to the field after it and a click past the end to the last
// field. The result may name no gadget when there are no fields.
int CGXBDateTimeCtrl::HitTest(int x, int y) const
{
    const int n = static_cast<int>(m_gadgets.size());
    auto takes = [](const CGXBDTGadget* g) {
        return (g->GetStyle() & (CGXBDTGadget::kEditable | CGXBDTGadget::kClicks)) != 0;
    };
    for (int i = 0; i < m_fixedCount && i < n; ++i) {
        const CGXBDTGadget* g = Gadget(i);
        const platform::Rect& r = g->GetRect();
        if (takes(g) && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    for (int i = m_fixedCount; i < n; ++i) {
        const CGXBDTGadget* g = Gadget(i);
        if (takes(g) && g->GetRect().right >= x + m_scroll)
            return i;
    }
    for (int i = n - 1; i >= m_fixedCount; --i) {
        if (takes(Gadget(i)))
            return i;
    }
    return m_fixedCount;
}

void CGXBDateTimeCtrl::EnsureVisible(int index)
{
    CGXBDTGadget* g = Gadget(index);
    if (!g || m_client.IsEmpty())
        return;
    // Both edges are converted to the unscrolled coordinates of the gadget rectangles, and the
    // right one leaves out the strip covered by fixed gadgets.
    int left = m_client.left + 1 + m_scroll;
    int right = m_client.right - 1 - m_fixedWidth + m_scroll;
    const platform::Rect& r = g->GetRect();
    if (r.left >= left && r.right <= right)
        return;
    if (r.left < left) {
        m_scroll = r.left;
    } else if (r.right > right) {
        const int diff = r.right - right;
        // With a visible right edge of 79 and a field from 70 to 95, the row scrolls by 16. If
        // that would push the start of a wide field out of view, the start is shown instead.
        left += diff;
        if (r.left < left)
            m_scroll = r.left;
        else
            m_scroll += diff;
    }
    if (onInvalidate)
        onInvalidate(nullptr);
}

void CGXBDateTimeCtrl::InvalidateGadget(CGXBDTGadget* gadget, bool)
{
    if (!onInvalidate || !gadget)
        return;
    platform::Rect r = gadget->GetRect();
    // Field rectangles are stored unscrolled, so they are moved to where the field appears; fixed
    // gadgets do not scroll.
    if (!(gadget->GetStyle() & CGXBDTGadget::kFixed))
        r.Offset(-m_scroll, 0);
    onInvalidate(&r);
}

void CGXBDateTimeCtrl::SetCaptureGadget(CGXBDTGadget* gadget, bool capture)
{
    // The row does not own the gadget through this pointer; it merely directs later mouse messages
    // to it. CancelPopups clears it before gadgets are removed.
    m_capture = capture ? gadget : nullptr;
}

void CGXBDateTimeCtrl::Beep()
{
    if (onBeep)
        onBeep();
}

void CGXBDateTimeCtrl::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_backgroundColor = GXGetSysColor(enabled ? 5 : m_disabledColorIndex);
    if (onInvalidate)
        onInvalidate(nullptr);
}

// Does not request a repaint; the colours are used the next time Draw runs.
void CGXBDateTimeCtrl::SetTextColors(std::uint32_t text, std::uint32_t background)
{
    m_textColor = text;
    m_textBackground = background;
}

// --- navigation and events --------------------------------------------------------------------------

bool CGXBDateTimeCtrl::NextField()
{
    for (int i = m_current + 1; i < static_cast<int>(m_gadgets.size()); ++i) {
        if (Gadget(i)->GetStyle() & CGXBDTGadget::kEditable) {
            // The old field loses the focus while m_current still points to it, and the new one
            // gains it only after m_current has moved. Notifications sent meanwhile thus find the
            // matching field.
            if (CGXBDTGadget* old = Gadget(m_current))
                old->SetFocus(false);
            m_current = i;
            Gadget(i)->SetFocus(true);
            EnsureVisible(i);
            return true;
        }
    }
    return false;
}

bool CGXBDateTimeCtrl::PrevField()
{
    // The min guards against an m_current beyond the end, which can occur when the picture gave no
    // fields.
    for (int i = std::min(m_current, static_cast<int>(m_gadgets.size())) - 1; i >= 0; --i) {
        if (Gadget(i)->GetStyle() & CGXBDTGadget::kEditable) {
            if (CGXBDTGadget* old = Gadget(m_current))
                old->SetFocus(false);
            m_current = i;
            Gadget(i)->SetFocus(true);
            EnsureVisible(i);
            return true;
        }
    }
    return false;
}

bool CGXBDateTimeCtrl::OnKeyDown(unsigned key, bool shift)
{
    if (m_gadgets.empty())
        return false;
    switch (key) {
    case platform::VK_LEFT:
        PrevField();
        // Reported as handled even when there is no further field, so the key does not act outside
        // the row.
        return true;
    case platform::VK_RIGHT:
        NextField();
        return true;
    case platform::VK_TAB:
        if (shift)
            PrevField();
        else
            NextField();
        return true;
    case 0x73: // F4
        if (m_windowStyle & kButtonStyle)
            PopupCalendar();
        return true;
    default:
        if (CGXBDTGadget* g = Gadget(m_current))
            g->OnKeyDown(key);
        return true;
    }
}

bool CGXBDateTimeCtrl::OnSysKeyDown(unsigned key)
{
    if (m_gadgets.empty() || key != platform::VK_DOWN)
        return false;
    if (m_windowStyle & kButtonStyle)
        PopupCalendar();
    return true;
}

bool CGXBDateTimeCtrl::OnChar(unsigned char ch)
{
    if (m_gadgets.empty())
        return false;
    // OnKeyDown has already moved the focus for this key, so its character is swallowed.
    if (ch == '\t')
        return true;
    // A character of several bytes arrives byte by byte: it is gathered whole before it is
    // compared with the separator that follows the field.
    std::string character;
    if (ch >= 0xC0) {
        PassPendingBytes();
        m_charPending.assign(1, static_cast<char>(ch));
        // Counts the bytes still to come, as the lead byte announces them. An unfinished earlier
        // character was passed on just before.
        m_charNeeded = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : 1;
        return true;
    }
    if (ch >= 0x80 && !m_charPending.empty()) {
        m_charPending.push_back(static_cast<char>(ch));
        if (--m_charNeeded > 0)
            return true;
        character.swap(m_charPending);
    } else {
        // A single-byte character ends any unfinished one, so the bytes reach the field in the
        // order they were typed.
        PassPendingBytes();
        character.assign(1, static_cast<char>(ch));
    }
    if (CGXBDTGadget* next = Gadget(m_current + 1); next && next->GetKind() == CGXBDTGadget::Static) {
        std::string t;
        Trimmed(next->GetText(), t);
        // Typing the separator moves on: in "dd/MM" a "/" typed in the day goes to the month.
        // Literals are compared without surrounding blanks, and one made of blanks alone answers
        // to a space.
        if ((t.empty() && character == " ") || t == character) {
            NextField();
            return true;
        }
    }
    if (CGXBDTGadget* g = Gadget(m_current))
        for (char c : character)
            g->OnChar(static_cast<unsigned char>(c));
    return true;
}

void CGXBDateTimeCtrl::PassPendingBytes()
{
    // The bytes of a character that was cut short go to the field as they came.
    std::string bytes;
    // Emptied before the bytes are delivered, so they cannot be passed twice. With nothing pending
    // the call has no effect.
    bytes.swap(m_charPending);
    m_charNeeded = 0;
    if (CGXBDTGadget* g = Gadget(m_current))
        for (char c : bytes)
            g->OnChar(static_cast<unsigned char>(c));
}

void CGXBDateTimeCtrl::OnLButtonDown(unsigned flags, int x, int y)
{
    if (m_gadgets.empty())
        return;
    const int hit = HitTest(x, y);
    CGXBDTGadget* g = Gadget(hit);
    if (!g)
        return;
    const bool editable = (g->GetStyle() & CGXBDTGadget::kEditable) != 0;
    if (!m_hasFocus) {
        if (editable) {
            // Set before OnSetFocus, which gives the focus to m_current; otherwise the first click
            // into the row would activate the previous field.
            m_current = hit;
            EnsureVisible(hit);
        }
        OnSetFocus(false, false);
    } else if (editable && hit != m_current) {
        if (CGXBDTGadget* old = Gadget(m_current))
            old->SetFocus(false);
        m_current = hit;
        g->SetFocus(true);
        EnsureVisible(hit);
    }
    if (g->GetStyle() & CGXBDTGadget::kClicks) {
        const bool fixed = (g->GetStyle() & CGXBDTGadget::kFixed) != 0;
        // Gadgets expect the coordinates of their own rectangles, so the scroll offset is added
        // for all but fixed ones. The mouse move and release handlers convert the same way.
        g->OnLButtonDown(flags, fixed ? x : x + m_scroll, y);
    }
}

void CGXBDateTimeCtrl::OnMouseMove(unsigned flags, int x, int y)
{
    if (m_capture)
        m_capture->OnMouseMove(flags, (m_capture->GetStyle() & CGXBDTGadget::kFixed) ? x : x + m_scroll, y);
}

void CGXBDateTimeCtrl::OnLButtonUp(unsigned flags, int x, int y)
{
    if (m_capture)
        m_capture->OnLButtonUp(flags, (m_capture->GetStyle() & CGXBDTGadget::kFixed) ? x : x + m_scroll, y);
}

void CGXBDateTimeCtrl::OnCancelMode()
{
    if (m_capture)
        m_capture->OnCancelMode();
}

void CGXBDateTimeCtrl::FocusCurrent()
{
    for (int i = 0; i < static_cast<int>(m_gadgets.size()); ++i)
        Gadget(i)->SetFocus(i == m_current);
}

void CGXBDateTimeCtrl::OnSetFocus(bool tabDown, bool shiftDown)
{
    m_hasFocus = true;
    if (m_gadgets.empty())
        return;
    // Without the Tab key the field that was current is resumed. Tabbing in starts at the first
    // editable field, or at the last one with Shift.
    if (!tabDown) {
        if (CGXBDTGadget* g = Gadget(m_current))
            g->SetFocus(true);
        return;
    }
    if (CGXBDTGadget* g = Gadget(m_current))
        g->SetFocus(false);
    int found = -1;
    if (shiftDown) {
        for (int i = static_cast<int>(m_gadgets.size()) - 1; i >= m_fixedCount && found < 0; --i)
            if (Gadget(i)->GetStyle() & CGXBDTGadget::kEditable)
                found = i;
    } else {
        for (int i = m_fixedCount; i < static_cast<int>(m_gadgets.size()) && found < 0; ++i)
            if (Gadget(i)->GetStyle() & CGXBDTGadget::kEditable)
                found = i;
    }
    if (found < 0)
        return;
    m_current = found;
    Gadget(found)->SetFocus(true);
    EnsureVisible(found);
}

// m_current is kept, so a later return without Tab finds the same field.
void CGXBDateTimeCtrl::OnKillFocus()
{
    m_hasFocus = false;
    if (CGXBDTGadget* g = Gadget(m_current))
        g->SetFocus(false);
}

// --- calendar ---------------------------------------------------------------------------------------

bool CGXBDateTimeCtrl::PopupCalendar()
{
    // Ends whatever the current gadget has in progress before the calendar opens.
    if (CGXBDTGadget* g = Gadget(m_current))
        g->OnCancelMode();
    // Must be paired with the closing call below, so no path in between may return early.
    GXSetPopupTransition(true);
    if (CGXBPopupCalendar* cal = CreateCalendar()) {
        // Clicking outside cancels; a click always selects, and days of other months directly.
        cal->SetAutoCommit(2);
        cal->SetCalendarStyle(cal->GetCalendarStyle() | CGXBCalendar::kClickSelects |
                              CGXBCalendar::kOtherMonthsSelectable);
        cal->SetOtherMonthStyle(cal->GetOtherMonthStyle() | 0x102);
        cal->SetDate(m_value, false);
        cal->SelectDate(m_value, true);
        const platform::Rect anchor = m_screenRect ? m_screenRect() : m_client;
        // Below the row, left-aligned, in a sizing frame.
        if (!cal->CreatePopup(CGXBPopupCalendar::kStylePopup | CGXBPopupCalendar::kStyleVisible |
                                  CGXBPopupCalendar::kStyleThickFrame | 1,
                              anchor, m_window, nullptr) &&
            m_calendar.get() == cal)
            m_calendar.reset();
    }
    GXSetPopupTransition(false);
    return true;
}

CGXBPopupCalendar* CGXBDateTimeCtrl::CreateCalendar()
{
    // A calendar from an earlier opening is destroyed by this assignment. m_calendar stays the
    // owner; the returned pointer is only borrowed.
    m_calendar = std::make_unique<CGXBPopupCalendar>();
    return m_calendar.get();
}

bool CGXBDateTimeCtrl::OnCalendarMessage(unsigned message)
{
    if (message != kGXCalCommit && message != kGXCalCancel)
        return false;
    // The message of a calendar that was replaced finds the new one still showing: it stays.
    if (!m_calendar || m_calendar->IsVisible())
        return true;
    if (message == kGXCalCommit && m_calendar->GetSelectedPanel()) {
        // Only the date comes from the calendar and the time of day is kept. A date outside the
        // limits is dropped here, without the adjustment ValidateRange would make.
        GXDateParts d, t;
        double out = 0;
        if (GXSplitDate(m_calendar->GetSelectedDate(), d) && GXSplitDate(m_value, t) &&
            GXMakeDate(d.year, d.month, d.day, t.hour, t.minute, t.second, out) && IsInRange(out) &&
            OnChanging(out)) {
            m_changeFlags |= 1;
            ApplyValue(out);
            OnChanged();
        }
    }
    // Released only after its selected date has been read, and on cancel as well.
    m_calendar.reset();
    return true;
}

namespace {
// One setting for the whole program, null until GXSetRowWindowMaker is called, so users of the
// getter must expect null.
GXRowWindowMaker g_rowWindowMaker = nullptr;
} // namespace

void GXSetRowWindowMaker(GXRowWindowMaker maker)
{
    g_rowWindowMaker = maker;
}

GXRowWindowMaker GXGetRowWindowMaker()
{
    return g_rowWindowMaker;
}
