/*
 * Carries times, spans and times of day between dialog controls and variables, and checks them
 * against limits. The flag m_bSaveAndValidate sets the direction: when false the variable is
 * formatted into the control, when true the control's text is shortened and parsed into the
 * variable. The range checks look at the variable and not at the control, so each has to run after
 * the exchange that fills it. A refusal shows its message first and then fails the exchange, so no
 * later step of the same function runs.
 */
#include "values/ui/time_exchange.h"

#include <QLineEdit>
#include <QVariant>

#include "platform/locale_settings.h"
#include "platform/qt/qt_prompts.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned IDS_INVALID_TIME = 1297;
constexpr unsigned IDS_INVALID_SPAN = 1298;
constexpr unsigned IDS_TIME_RANGE = 247;
constexpr unsigned IDS_VALUE_RANGE = 248;

// A control that is no line edit is read through its "text" property; a missing property or a null
// control gives an empty string.
QString ControlText(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return control ? control->property("text").toString() : QString();
}

void SetControlText(QWidget* control, const std::string& text, int maxCharacters)
{
    const QString shown = QString::fromStdString(text).left(maxCharacters);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(shown);
    else if (control)
        control->setProperty("text", shown);
}

// The string with %1 and %2 replaced.
std::string Message(unsigned id, const std::string& first, const std::string& second = {})
{
    const std::string* text = platform::FindResourceString(id);
    std::string out;
    // A single pass over the template, so a "%1" inside an inserted text is not replaced again. An
    // unknown id skips the loop and gives an empty message; a "%" before any other character, or
    // at the end, is copied as it is.
    for (std::size_t i = 0; text && i < text->size(); ++i) {
        if ((*text)[i] == '%' && i + 1 < text->size() && ((*text)[i + 1] == '1' || (*text)[i + 1] == '2')) {
            out += (*text)[++i] == '1' ? first : second;
        } else {
            out += (*text)[i];
        }
    }
    return out;
}

// Being noreturn, this relies on Fail() leaving by an exception; the message box has to come
// before it.
[[noreturn]] void Refuse(platform::DataExchange& dx, const std::string& message)
{
    platform::AppMessageBox(message, platform::MB_ICONEXCLAMATION);
    dx.Fail();
}

std::string TimeText(const CZRTime& time, int digits)
{
    return time.Format("%x %X", digits);
}

std::string SpanText(const CZRTimeSpan& span)
{
    return span.Format("", span.GetMilliseconds() != 0 ? 3 : 0);
}

} // namespace

void DDX_ZRTime(platform::DataExchange& dx, int id, CZRTime& value, bool allowEmpty)
{
    QWidget* control = dx.PrepareCtrl(id);
    if (!dx.m_bSaveAndValidate) {
        SetControlText(control, TimeText(value, value.GetMilliseconds() != 0 ? 3 : 0), 30);
        return;
    }
    // The cut counts UTF-16 units and precedes the UTF-8 conversion, so the string may be longer
    // than 63 bytes.
    const std::string text = ControlText(control).left(63).toStdString();
    if (text.empty() && allowEmpty) {
        value = CZRTime(0, 0);
        return;
    }
    if (!value.ParseDateTime(text)) {
        const LocaleSettings& locale = GetLocaleSettings();
        Refuse(dx, Message(IDS_INVALID_TIME, locale.shortDateFormat + " " + locale.timeFormatMs));
    }
}

void DDV_ZRTime(platform::DataExchange& dx, const CZRTime& value, const CZRTime& minimum,
                const CZRTime& maximum)
{
    if (!dx.m_bSaveAndValidate)
        return;
    // The zero time as maximum means no upper limit; the minimum is checked in either case.
    const bool checkMaximum = maximum != CZRTime(0, 0);
    if (value < minimum || (checkMaximum && value > maximum)) {
        // One digit count serves both limits, so they appear alike: if only the minimum has
        // milliseconds, the maximum is shown with three decimals too.
        const int digits = minimum.GetMilliseconds() != 0 || maximum.GetMilliseconds() != 0 ? 3 : 0;
        Refuse(dx, Message(IDS_TIME_RANGE, TimeText(minimum, digits), TimeText(maximum, digits)));
    }
}

void DDX_ZRTimeSpan(platform::DataExchange& dx, int id, CZRTimeSpan& value)
{
    QWidget* control = dx.PrepareCtrl(id);
    if (!dx.m_bSaveAndValidate) {
        SetControlText(control, SpanText(value), 20);
        return;
    }
    if (!value.Parse(ControlText(control).left(18).toStdString()))
        Refuse(dx, Message(IDS_INVALID_SPAN, GetLocaleSettings().timeFormatMs));
}

void DDV_ZRTimeSpan(platform::DataExchange& dx, const CZRTimeSpan& value, const CZRTimeSpan& minimum,
                    const CZRTimeSpan& maximum)
{
    // Both limits are inclusive, and a zero maximum is a real limit here, unlike in DDV_ZRTime.
    if (dx.m_bSaveAndValidate && (value < minimum || value > maximum))
        Refuse(dx, Message(IDS_VALUE_RANGE, SpanText(minimum), SpanText(maximum)));
}

void DDX_ZRDayTime(platform::DataExchange& dx, int id, CZRDayTime& value)
{
    QWidget* control = dx.PrepareCtrl(id);
    if (!dx.m_bSaveAndValidate) {
        SetControlText(control, value.Format(), 20);
        return;
    }
    if (!value.Parse(ControlText(control).left(18).toStdString()))
        Refuse(dx, Message(IDS_INVALID_SPAN, GetLocaleSettings().timeFormatMs));
}

void DDV_ZRDayTime(platform::DataExchange& dx, const CZRDayTime& value, const CZRDayTime& minimum,
                   const CZRDayTime& maximum)
{
    if (dx.m_bSaveAndValidate && (value < minimum || value > maximum))
        Refuse(dx, Message(IDS_VALUE_RANGE, minimum.Format(), maximum.Format()));
}
