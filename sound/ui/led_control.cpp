/*
 * Turns typed C++ calls into Invoke calls on the level bar's dispatch interface. An object starts
 * unbound; Create or Attach gives it the dispatch pointer and the widget that later calls use.
 * Property accessors convert through Wrap and Unwrap and go by GetProperty and PutProperty, while
 * SetColor, SetValueDecrementor and Activate share CallMethod. While unbound, setters do nothing,
 * getters convert an empty Variant and those three methods return false.
 */
#include "sound/ui/led_control.h"

#include "platform/qt/component_window.h"
#include "platform/qt/dialog.h"

#include <cstdio>

using namespace platform;

namespace {
// The control's dispatch ids, in the order of its interface.
enum : DISPID {
    // The ids count up from 1, so kActivate is 31; inserting or moving a name shifts the ids after
    // it. LED_PROPERTY pastes k before a property's name to find its id, so the spelling here must
    // match the property list.
    kMinimumValue = 1, kMaximumValue, kDynamicNumberOfLeds, kNumbersOfLeds, kValueDecayTarget, kValue,
    kLogarithmicReferance, kShowOverloadIndicator, kShowUnderloadIndicator, kShowLoadIndicators,
    kOverloadIndicator, kUnderloadIndicator, kLoadIndicatorsClickable, kShowTicMarks, kRightNumberOfTicMarks,
    kLeftNumberOfTicMarks, kRightTicMarkStepValue, kLeftTicMarkStepValue, kShowLeftTicMarks, kShowRightTicMarks,
    kBaseValue, kLeftTicMarkControlType, kRightTicMarkControlType, kRightCaption, kShowRightCaption,
    kShowLeftCaption, kLeftCaption, kCaptionColor, kSetColor, kSetValueDecrementor, kActivate,
    kAboutBox = -552,
};

// The overload picks the Variant type from the C++ type, so the setter macro can write Wrap(value)
// for each property. A type without its own overload, such as int, is ambiguous and does not
// compile.
Variant Wrap(double v) { return Variant::Double(v); }
Variant Wrap(bool v) { return Variant::Boolean(v); }
Variant Wrap(short v) { return Variant::Short(v); }
Variant Wrap(const std::string& v) { return Variant::String(v); }
// Unsigned values travel as a signed Long with the same bits: 0xFF000000 goes out as -16777216,
// and Unwrap casts it back.
Variant Wrap(std::uint32_t v) { return Variant::Long(static_cast<std::int32_t>(v)); }

// The template has no general body, so a property type without a specialization cannot be built.
// Each specialization starts from zero, false or empty text and ignores whether the conversion
// succeeded.
template <class T>
T Unwrap(const Variant& v);
template <>
double Unwrap<double>(const Variant& v) { double d = 0; v.ToDouble(d); return d; }
template <>
bool Unwrap<bool>(const Variant& v) { bool b = false; v.ToBool(b); return b; }
template <>
short Unwrap<short>(const Variant& v) { std::int16_t s = 0; v.ToShort(s); return s; }
template <>
std::string Unwrap<std::string>(const Variant& v) { std::string s; v.ToText(s); return s; }
template <>
std::uint32_t Unwrap<std::uint32_t>(const Variant& v) { std::int32_t l = 0; v.ToLong(l); return static_cast<std::uint32_t>(l); }
} // namespace

// The members are set only once the window exists, so a failed Create leaves an earlier binding as
// it was.
bool CLED::Create(const std::string& windowName, unsigned style, const QRect& rect, QWidget* parent, int id)
{
    TComRef<IDispatch> dispatch;
    std::string error;
    QWidget* window = CreateComponentControl(parent, kClassId, rect.x(), rect.y(), rect.width(), rect.height(),
                                             &dispatch, &error);
    if (!window) {
        std::fprintf(stderr, "The level bar %d cannot be made: %s\n", id, error.c_str());
        return false;
    }
    // CLED does not store the id; it lives on in the object name, "ctrl12" for id 12.
    window->setObjectName(QString("ctrl%1").arg(id));
    window->setWindowTitle(QString::fromStdString(windowName));
    // The two bits are independent: 0x18000000 gives a bar that is visible but disabled, 0 one
    // that is hidden but enabled.
    window->setEnabled((style & kStyleDisabled) == 0);
    window->setVisible((style & kStyleVisible) != 0);
    m_dispatch = dispatch;
    m_window = window;
    return true;
}

// Returns before touching the members when the item has no dispatch, so the old binding stays.
bool CLED::Attach(Dialog& dialog, int id)
{
    IDispatch* dispatch = dialog.GetControlDispatch(id);
    if (!dispatch)
        return false;
    Attach(dispatch, dialog.GetDlgItem(id));
    return true;
}

void CLED::Attach(IDispatch* dispatch, QWidget* window)
{
    m_dispatch.Reset();
    if (dispatch) {
        // The caller keeps its own reference. Receive is filled with the raw pointer, so this
        // AddRef is what balances the release m_dispatch makes later.
        dispatch->AddRef();
        *m_dispatch.Receive() = dispatch;
    }
    // The QPointer turns null when Qt deletes the widget, while m_dispatch still holds its
    // reference; IsBound can therefore be true with no window.
    m_window = window;
}

Variant CLED::GetProperty(DISPID id) const
{
    Variant result;
    if (m_dispatch)
        m_dispatch->Invoke(id, DISPATCH_PROPERTYGET, {}, &result);
    return result;
}

void CLED::PutProperty(DISPID id, const Variant& value)
{
    // A put takes exactly one argument and wants no result. Its status is dropped, so a value the
    // control refuses goes unnoticed here.
    if (m_dispatch)
        m_dispatch->Invoke(id, DISPATCH_PROPERTYPUT, std::span<const Variant>(&value, 1), nullptr);
}

// True needs all three: a bound control, a successful Invoke and an answer that converts to true.
// Callers cannot tell which one failed.
bool CLED::CallMethod(DISPID id, std::span<const Variant> args)
{
    if (!m_dispatch)
        return false;
    Variant result;
    if (!Succeeded(m_dispatch->Invoke(id, DISPATCH_METHOD, args, &result)))
        return false;
    bool ok = false;
    result.ToBool(ok);
    return ok;
}

// LED_PROPERTY(Value, double) defines GetValue and SetValue on kValue. The list must agree with
// the one in the class: a missing name stays declared but undefined, a different type does not
// compile.
#define LED_PROPERTY(Name, Type)                                                                     \
    Type CLED::Get##Name() const { return Unwrap<Type>(GetProperty(k##Name)); }                      \
    void CLED::Set##Name(Type value) { PutProperty(k##Name, Wrap(value)); }
LED_PROPERTY(MinimumValue, double)
LED_PROPERTY(MaximumValue, double)
LED_PROPERTY(DynamicNumberOfLeds, bool)
LED_PROPERTY(NumbersOfLeds, short)
LED_PROPERTY(ValueDecayTarget, double)
LED_PROPERTY(Value, double)
LED_PROPERTY(LogarithmicReferance, double)
LED_PROPERTY(ShowOverloadIndicator, bool)
LED_PROPERTY(ShowUnderloadIndicator, bool)
LED_PROPERTY(ShowLoadIndicators, bool)
LED_PROPERTY(OverloadIndicator, bool)
LED_PROPERTY(UnderloadIndicator, bool)
LED_PROPERTY(LoadIndicatorsClickable, bool)
LED_PROPERTY(ShowTicMarks, bool)
LED_PROPERTY(RightNumberOfTicMarks, short)
LED_PROPERTY(LeftNumberOfTicMarks, short)
LED_PROPERTY(RightTicMarkStepValue, double)
LED_PROPERTY(LeftTicMarkStepValue, double)
LED_PROPERTY(ShowLeftTicMarks, bool)
LED_PROPERTY(ShowRightTicMarks, bool)
LED_PROPERTY(BaseValue, double)
LED_PROPERTY(LeftTicMarkControlType, short)
LED_PROPERTY(RightTicMarkControlType, short)
LED_PROPERTY(RightCaption, std::string)
LED_PROPERTY(ShowRightCaption, bool)
LED_PROPERTY(ShowLeftCaption, bool)
LED_PROPERTY(LeftCaption, std::string)
LED_PROPERTY(CaptionColor, std::uint32_t)
#undef LED_PROPERTY

bool CLED::SetColor(double minimum, double maximum, short color)
{
    const Variant args[] = {Variant::Double(minimum), Variant::Double(maximum), Variant::Short(color)};
    return CallMethod(kSetColor, args);
}

bool CLED::SetValueDecrementor(long decayTime, double decayValue)
{
    // decayTime must fit in 32 bits, as the Long Variant holds no more, even where long is wider.
    const Variant args[] = {Variant::Long(static_cast<std::int32_t>(decayTime)), Variant::Double(decayValue)};
    return CallMethod(kSetValueDecrementor, args);
}

bool CLED::Activate(double minimum, double maximum, bool on)
{
    const Variant args[] = {Variant::Double(minimum), Variant::Double(maximum), Variant::Boolean(on)};
    return CallMethod(kActivate, args);
}

void CLED::AboutBox()
{
    if (m_dispatch)
        m_dispatch->Invoke(kAboutBox, DISPATCH_METHOD, {}, nullptr);
}
