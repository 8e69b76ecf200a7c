// The level-bar control as the recorder dialogs use it: typed calls on the control's dispatch
// interface (dispatch ids 1 to 31 and -552). The program knows the control only by its class id and
// this interface; the module that implements it is loaded at run time.
#pragma once

#include "platform/component.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

namespace platform {
class Dialog;
}

class CLED {
public:
    // The control's fixed class id.
    static constexpr const char* kClassId = "{6A3E1C52-91B4-4F0D-8E21-5C7B02D94410}";

    CLED() = default;

    // The window style bits Create looks at: shown, and disabled.
    static constexpr unsigned kStyleVisible = 0x10000000;
    static constexpr unsigned kStyleDisabled = 0x08000000;

    // Creates the control by its class id as a child window of parent in rect (pixels), under the
    // control id and window name; it shows only with kStyleVisible and takes no input with
    // kStyleDisabled. False, with the reason on standard error, when it cannot be made.
    bool Create(const std::string& windowName, unsigned style, const QRect& rect, QWidget* parent, int id);
    // Binds to the dialog's item that the dialog created by class id; false when it has none.
    bool Attach(platform::Dialog& dialog, int id);
    void Attach(platform::IDispatch* dispatch, QWidget* window);

    bool IsBound() const { return static_cast<bool>(m_dispatch); }
    QWidget* GetWindow() const { return m_window; }
    platform::IDispatch* GetDispatch() const { return m_dispatch.Get(); }

#define LED_PROPERTY(Name, Type)                                                                     \
    Type Get##Name() const;                                                                          \
    void Set##Name(Type value);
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

    // The LEDs between the two values take the colour of that number (as the control numbers them).
    bool SetColor(double minimum, double maximum, short color);
    bool SetValueDecrementor(long decayTime, double decayValue);
    bool Activate(double minimum, double maximum, bool on);
    void AboutBox();

private:
    platform::Variant GetProperty(platform::DISPID id) const;
    void PutProperty(platform::DISPID id, const platform::Variant& value);
    bool CallMethod(platform::DISPID id, std::span<const platform::Variant> args);

    platform::TComRef<platform::IDispatch> m_dispatch;
    QPointer<QWidget> m_window;
};
