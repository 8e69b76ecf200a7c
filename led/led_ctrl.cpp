/*
 * Runs an LED level meter as an automation object, with a main column, optional overload and
 * underload LEDs, tick marks and captions. A put goes through Invoke to PutProperty, which stores
 * the value, has Recalc pass bounds, positions and ranges on to the columns and asks the site to
 * repaint. OnDraw keeps a memory picture and settles how many rows fit, which limits the LED
 * count. CalcLayout has to run before Recalc when a part is shown or hidden, because Recalc takes
 * its positions from the layout.
 */
#include "led/led_ctrl.h"

#include "platform/gdi.h"
#include "platform/sys_colors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace platform;

// Counts the controls now alive; the constructor adds one and the destructor takes one away.
std::atomic<int>& LedLiveObjects()
{
    static std::atomic<int> count{0};
    return count;
}

namespace {
// GetIDsOfNames searches the names, Invoke checks the method flag and argument count, and
// PutProperty converts by the type, so a new member needs a row here as well as its case in the
// switches. Spellings such as LogarithmicReferance are what callers ask for and have to stay.
const DispatchMember kMembers[] = {
    {dispidMinimumValue, "MinimumValue", "MinumumValue", false, VarType::R8, 0},
    {dispidMaximumValue, "MaximumValue", "MaximumValue", false, VarType::R8, 0},
    {dispidDynamicNumberOfLeds, "DynamicNumberOfLeds", "DynamicNumberOfLeds", false, VarType::Bool, 0},
    {dispidNumbersOfLeds, "NumbersOfLeds", "NumbersOfLeds", false, VarType::I2, 0},
    {dispidValueDecayTarget, "ValueDecayTarget", "ValueDecayTarget", false, VarType::R8, 0},
    {dispidValue, "Value", "Value", false, VarType::R8, 0},
    {dispidLogarithmicReferance, "LogarithmicReferance", "LogarithmicReferance", false, VarType::R8, 0},
    {dispidShowOverloadIndicator, "ShowOverloadIndicator", "ShowOverloadIndicator", false, VarType::Bool, 0},
    {dispidShowUnderloadIndicator, "ShowUnderloadIndicator", "ShowUnderloadIndicator", false, VarType::Bool, 0},
    {dispidShowLoadIndicators, "ShowLoadIndicators", "ShowLoadIndicators", false, VarType::Bool, 0},
    {dispidOverloadIndicator, "OverloadIndicator", "OverloadIndicator", false, VarType::Bool, 0},
    {dispidUnderloadIndicator, "UnderloadIndicator", "UnderloadIndicator", false, VarType::Bool, 0},
    {dispidLoadIndicatorsClickable, "LoadIndicatorsClickable", "LoadIndicatorsClickable", false, VarType::Bool, 0},
    {dispidShowTicMarks, "ShowTicMarks", "ShowTicMarks", false, VarType::Bool, 0},
    {dispidRightNumberOfTicMarks, "RightNumberOfTicMarks", "RightNumberOfTicMarks", false, VarType::I2, 0},
    {dispidLeftNumberOfTicMarks, "LeftNumberOfTicMarks", "LeftNumberOfTicMarks", false, VarType::I2, 0},
    {dispidRightTicMarkStepValue, "RightTicMarkStepValue", "RightTicMarkStepValue", false, VarType::R8, 0},
    {dispidLeftTicMarkStepValue, "LeftTicMarkStepValue", "LeftTicMarkStepValue", false, VarType::R8, 0},
    {dispidShowLeftTicMarks, "ShowLeftTicMarks", "ShowLeftTicMarks", false, VarType::Bool, 0},
    {dispidShowRightTicMarks, "ShowRightTicMarks", "ShowRightTicMarks", false, VarType::Bool, 0},
    {dispidBaseValue, "BaseValue", "BaseValue", false, VarType::R8, 0},
    {dispidLeftTicMarkControlType, "LeftTicMarkControlType", "LeftTicMarkControlType", false, VarType::I2, 0},
    {dispidRightTicMarkControlType, "RightTicMarkControlType", "RightTicMarkControlType", false, VarType::I2, 0},
    {dispidRightCaption, "RightCaption", "RightCaption", false, VarType::Str, 0},
    {dispidShowRightCaption, "ShowRightCaption", "ShowRightCaption", false, VarType::Bool, 0},
    {dispidShowLeftCaption, "ShowLeftCaption", "ShowLeftCaption", false, VarType::Bool, 0},
    {dispidLeftCaption, "LeftCaption", "LeftCaption", false, VarType::Str, 0},
    {dispidCaptionColor, "CaptionColor", "CaptionColor", false, VarType::I4, 0},
    {dispidSetColor, "SetColor", "SetColor", true, VarType::Bool, 3},
    {dispidSetValueDecrementor, "SetValueDecrementor", "SetValueDecrementor", true, VarType::Bool, 2},
    {dispidActivate, "Activate", "Activate", true, VarType::Bool, 3},
    {dispidAboutBox, "AboutBox", "AboutBox", true, VarType::Empty, 0},
};

// Null for an unknown id. Invoke turns that into an error, but PutProperty uses the result
// unchecked, so an id given to it has to be in the table.
const DispatchMember* FindMember(DISPID id)
{
    for (const auto& m : kMembers)
        if (m.id == id) return &m;
    return nullptr;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::int16_t ClampShort(double v)
{
    // The negated test also catches NaN, which must not reach the cast: converting it to an
    // integer is undefined.
    if (!(v > std::numeric_limits<std::int16_t>::min())) return std::numeric_limits<std::int16_t>::min();
    if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(v);
}

// A limit of 1e9 either way leaves room to add the tick offsets in DrawTicMarks without
// overflowing an int.
int ClampInt(double v)
{
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}
} // namespace

CLEDCtrl::CLEDCtrl() : backColor_(GetSysColor(15))
{
    ++LedLiveObjects();
    CalcLayout();
}

CLEDCtrl::~CLEDCtrl()
{
    // Stopped here so that the site does not go on ticking for a deleted control.
    if (timerId_ != 0 && site_) site_->StopTimer();
    --LedLiveObjects();
}

HRESULT CLEDCtrl::QueryInterface(const Guid& iid, void** out)
{
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DLED) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CLEDCtrl::AddRef() { return ++refs_; }

std::uint32_t CLEDCtrl::Release()
{
    // The count is copied first because refs_ is gone once the object has deleted itself.
    std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CLEDCtrl::GetIDsOfNames(std::string_view name, DISPID& id)
{
    for (const auto& m : kMembers)
        if (SameName(name, m.name)) {
            id = m.id;
            return S_OK;
        }
    return DISP_E_UNKNOWNNAME;
}

std::span<const DispatchMember> CLEDCtrl::TypeInfo() { return kMembers; }

HRESULT CLEDCtrl::Invoke(DISPID id, std::uint16_t flags, std::span<const Variant> args, Variant* result)
{
    const DispatchMember* m = FindMember(id);
    if (m == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (m->isMethod) {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (static_cast<int>(args.size()) != m->argumentCount) return DISP_E_BADPARAMCOUNT;
        return CallMethod(id, args, result);
    }
    // Put is tested before get, so a call carrying both flags stores. A get is also accepted under
    // the method flag, as automation clients often send the two together.
    if (flags & DISPATCH_PROPERTYPUT) {
        if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
        return PutProperty(id, args[0]);
    }
    if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
        if (!args.empty()) return DISP_E_BADPARAMCOUNT;
        Variant v;
        HRESULT hr = GetProperty(id, v);
        if (result) *result = std::move(v);
        return hr;
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CLEDCtrl::GetProperty(DISPID id, Variant& out) const
{
    switch (id) {
    case dispidMinimumValue: out = Variant::Double(minimum_); break;
    case dispidMaximumValue: out = Variant::Double(maximum_); break;
    case dispidDynamicNumberOfLeds: out = Variant::Boolean(dynamic_); break;
    case dispidNumbersOfLeds: out = Variant::Short(leds_); break;
    case dispidValueDecayTarget: out = Variant::Double(decayTarget_); break;
    case dispidValue: out = Variant::Double(value_); break;
    case dispidLogarithmicReferance: out = Variant::Double(logReference_); break;
    case dispidShowOverloadIndicator: out = Variant::Boolean(showOverload_); break;
    case dispidShowUnderloadIndicator: out = Variant::Boolean(showUnderload_); break;
    case dispidShowLoadIndicators: out = Variant::Boolean(showLoad_); break;
    case dispidOverloadIndicator: out = Variant::Boolean(overload_ind_); break;
    case dispidUnderloadIndicator: out = Variant::Boolean(underload_ind_); break;
    case dispidLoadIndicatorsClickable: out = Variant::Boolean(clickable_); break;
    case dispidShowTicMarks: out = Variant::Boolean(showTicks_); break;
    case dispidRightNumberOfTicMarks: out = Variant::Short(rightTicks_); break;
    case dispidLeftNumberOfTicMarks: out = Variant::Short(leftTicks_); break;
    case dispidRightTicMarkStepValue: out = Variant::Double(rightStep_); break;
    case dispidLeftTicMarkStepValue: out = Variant::Double(leftStep_); break;
    case dispidShowLeftTicMarks: out = Variant::Boolean(showLeftTicks_); break;
    case dispidShowRightTicMarks: out = Variant::Boolean(showRightTicks_); break;
    case dispidBaseValue: out = Variant::Double(base_); break;
    case dispidLeftTicMarkControlType: out = Variant::Short(static_cast<std::int16_t>(leftType_)); break;
    case dispidRightTicMarkControlType: out = Variant::Short(static_cast<std::int16_t>(rightType_)); break;
    case dispidRightCaption: out = Variant::String(rightCaption_); break;
    case dispidShowRightCaption: out = Variant::Boolean(showRightCaption_); break;
    case dispidShowLeftCaption: out = Variant::Boolean(showLeftCaption_); break;
    case dispidLeftCaption: out = Variant::String(leftCaption_); break;
    case dispidCaptionColor: out = Variant::Long(static_cast<std::int32_t>(captionColor_)); break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

// The column exists only while its property is on. Switching it can change the rows left for the
// main bar, so a real change asks for a rebuild, in which OnDraw counts the rows again; putting
// the same value twice only refreshes the layout.
void CLEDCtrl::SetShowIndicator(std::unique_ptr<CLEDColumn>& column, int& prop, bool on)
{
    prop = on ? 1 : 0;
    bool changed = false;
    if (on && !column) {
        column = std::make_unique<CLEDColumn>();
        changed = true;
    } else if (!on && column) {
        column.reset();
        changed = true;
    }
    CalcLayout();
    if (changed) {
        MarkRebuild();
        Recalc(true);
    }
}

// Conversion comes first, so a value of the wrong kind returns its error before anything is
// changed. A bound, base or LED count that converts but does not fit is dropped, and the answer is
// still S_OK.
HRESULT CLEDCtrl::PutProperty(DISPID id, const Variant& v)
{
    double d = 0.0;
    std::int16_t s = 0;
    bool b = false;
    std::string text;
    HRESULT hr = S_OK;
    const VarType type = FindMember(id)->type;
    switch (type) {
    case VarType::R8: hr = v.ToDouble(d); break;
    case VarType::I2: hr = v.ToShort(s); break;
    case VarType::Bool: hr = v.ToBool(b); break;
    case VarType::Str: hr = v.ToText(text); break;
    case VarType::I4: {
        std::int32_t l = 0;
        hr = v.ToLong(l);
        // Going through unsigned keeps the 32 bits: -1 becomes 4294967295, which a double holds
        // exactly and the CaptionColor case casts back to 0xFFFFFFFF.
        d = static_cast<double>(static_cast<std::uint32_t>(l));
        break;
    }
    default: break;
    }
    if (hr != S_OK) return hr;
    const int flag = b ? 1 : 0;
    // A new value shows only in LED states, which OnDraw can repaint one by one; other properties
    // may touch ticks, captions or layout.
    if (id != dispidValue) fullPaint_ = true;

    switch (id) {
    case dispidMinimumValue:
        // With the two cases below this keeps minimum_ <= base_ <= maximum_; a NaN fails the
        // comparisons and is dropped too.
        if (d <= maximum_ && d <= base_) { minimum_ = d; Recalc(true); modified_ = true; }
        break;
    case dispidMaximumValue:
        if (d >= minimum_ && d >= base_) { maximum_ = d; Recalc(true); modified_ = true; }
        break;
    case dispidBaseValue:
        // The lit range starts at the base, so the present value is put again to lay it from the
        // new one.
        if (minimum_ <= d && d <= maximum_) { base_ = d; PutValue(value_); Recalc(true); modified_ = true; }
        break;
    case dispidValue:
        PutValue(d);
        break;
    case dispidValueDecayTarget:
        if (minimum_ <= d && d <= maximum_) decayTarget_ = d;
        modified_ = true;
        break;
    case dispidDynamicNumberOfLeds:
        dynamic_ = flag; MarkRebuild(); Recalc(true); modified_ = true;
        break;
    case dispidNumbersOfLeds:
        // A fixed count is taken only while the dynamic one is off, and only up to the rows OnDraw
        // last found room for.
        if (s >= 0 && dynamic_ == 0 && s <= rows_) { leds_ = s; Recalc(true); modified_ = true; }
        break;
    case dispidLogarithmicReferance:
        logReference_ = d; modified_ = true;
        break;
    case dispidShowOverloadIndicator:
        SetShowIndicator(overload_, showOverload_, b); modified_ = true;
        break;
    case dispidShowUnderloadIndicator:
        SetShowIndicator(underload_, showUnderload_, b); modified_ = true;
        break;
    case dispidShowLoadIndicators:
        showLoad_ = flag;
        CalcLayout();
        if (showOverload_ || showUnderload_) { MarkRebuild(); Recalc(true); }
        modified_ = true;
        break;
    case dispidOverloadIndicator: overload_ind_ = flag; Recalc(true); modified_ = true; break;
    case dispidUnderloadIndicator: underload_ind_ = flag; Recalc(true); modified_ = true; break;
    case dispidLoadIndicatorsClickable: clickable_ = flag; modified_ = true; break;
    case dispidShowTicMarks:
        showTicks_ = flag;
        CalcLayout();
        if (showLeftTicks_ || showRightTicks_) { MarkRebuild(); Recalc(true); }
        modified_ = true;
        break;
    case dispidShowLeftTicMarks:
    case dispidShowRightTicMarks:
        (id == dispidShowLeftTicMarks ? showLeftTicks_ : showRightTicks_) = flag;
        CalcLayout();
        if (showTicks_) { MarkRebuild(); Recalc(true); }
        modified_ = true;
        break;
    case dispidLeftTicMarkControlType:
    case dispidRightTicMarkControlType:
        // Type 0 takes the tick count and derives the step, 1 takes the step and derives the
        // count, 2 derives both from the LED count. The cases below therefore take a count only
        // under type 0 and a step only under type 1.
        if (s >= 0 && s <= 2) { (id == dispidLeftTicMarkControlType ? leftType_ : rightType_) = s; Recalc(true); }
        modified_ = true;
        break;
    case dispidLeftNumberOfTicMarks:
    case dispidRightNumberOfTicMarks: {
        bool left = id == dispidLeftNumberOfTicMarks;
        if ((left ? leftType_ : rightType_) == 0) {
            (left ? leftTicks_ : rightTicks_) = std::max<std::int16_t>(s, 2);
            Recalc(true);
            modified_ = true;
        }
        break;
    }
    case dispidLeftTicMarkStepValue:
    case dispidRightTicMarkStepValue: {
        bool left = id == dispidLeftTicMarkStepValue;
        if ((left ? leftType_ : rightType_) == 1) {
            (left ? leftStep_ : rightStep_) = d;
            Recalc(true);
            modified_ = true;
        }
        break;
    }
    case dispidShowLeftCaption:
    case dispidShowRightCaption:
        (id == dispidShowLeftCaption ? showLeftCaption_ : showRightCaption_) = flag;
        CalcLayout(); MarkRebuild(); InvalidateWindow(); modified_ = true;
        break;
    case dispidLeftCaption: leftCaption_ = std::move(text); InvalidateWindow(); modified_ = true; break;
    case dispidRightCaption: rightCaption_ = std::move(text); InvalidateWindow(); modified_ = true; break;
    case dispidCaptionColor:
        captionColor_ = static_cast<std::uint32_t>(d); InvalidateWindow(); modified_ = true;
        break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

HRESULT CLEDCtrl::CallMethod(DISPID id, std::span<const Variant> args, Variant* result)
{
    HRESULT hr = S_OK;
    bool ok = false;
    switch (id) {
    case dispidSetColor:
    case dispidActivate: {
        double lo = 0.0, hi = 0.0;
        std::int16_t colour = 0;
        bool on = false;
        // Arguments are converted before anything is stored, and the first failure is the method's
        // answer. The bounds may come in either order, because AddRange swaps them.
        if ((hr = args[0].ToDouble(lo)) != S_OK || (hr = args[1].ToDouble(hi)) != S_OK) return hr;
        if (id == dispidSetColor) {
            if ((hr = args[2].ToShort(colour)) != S_OK) return hr;
            ok = main_.AddColorRange(lo, hi, colour);
        } else {
            if ((hr = args[2].ToBool(on)) != S_OK) return hr;
            // Lasts only until the next value is put, since PutValue lays an off range over the
            // whole scale. Colour ranges stay.
            ok = main_.AddActivationRange(lo, hi, on ? 1 : 0);
        }
        if (ok) InvalidateWindow();
        break;
    }
    case dispidSetValueDecrementor: {
        std::int32_t period = 0;
        double step = 0.0;
        if ((hr = args[0].ToLong(period)) != S_OK || (hr = args[1].ToDouble(step)) != S_OK) return hr;
        // The old timer goes first in every case, so a step of zero or less is the way to switch
        // the decay off, and it answers true.
        if (timerId_ != 0) {
            if (site_) site_->StopTimer();
            timerId_ = 0;
        }
        if (!(step > 0.0)) {
            ok = true;
            break;
        }
        // Without a site, or when its timer will not start, the answer is false and the decay
        // stays off.
        if (site_ == nullptr || !site_->StartTimer(period)) {
            timerId_ = 0;
            ok = false;
            break;
        }
        decayStep_ = step;
        decayPeriod_ = period;
        timerId_ = 1;
        ok = true;
        break;
    }
    case dispidAboutBox:
        AboutBox();
        if (result) *result = Variant();
        return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    if (result) *result = Variant::Boolean(ok);
    return S_OK;
}

// Moves a running decay to the new site with the same period. With a null site timerId_ stays set,
// so the next site given starts the timer again. The site is not owned: it has to be detached here
// before it is destroyed, since later calls still go to it.
void CLEDCtrl::SetSite(LedWindowSite* site)
{
    if (site_ && timerId_ != 0) site_->StopTimer();
    site_ = site;
    if (site_ && timerId_ != 0 && !site_->StartTimer(decayPeriod_)) timerId_ = 0;
}

void CLEDCtrl::InvalidateWindow()
{
    if (site_) site_->Invalidate();
}

void CLEDCtrl::PutValue(double v)
{
    // A value that is not a number has no place on the bar: the put is refused.
    if (std::isnan(v)) return;
    // The indicator latches: once set, it stays on when the value falls back, until a click or a
    // put of its property clears it. A value equal to the maximum does not set it.
    if (v > maximum_) {
        if (showLoad_ && showOverload_) overload_ind_ = 1;
        v = maximum_;
    }
    if (v < minimum_) {
        if (showLoad_ && showUnderload_) underload_ind_ = 1;
        v = minimum_;
    }
    value_ = v;
    // The first range switches the whole bar off, the second lights the part between base and
    // value. With bounds -10 and 10, base 0, value -5 and 10 LEDs, AddRange swaps the ends and
    // edges 2 to 5 light the third to fifth LED from the bottom.
    main_.AddActivationRange(minimum_, maximum_, 0);
    main_.AddActivationRange(base_, v, 1);
    Recalc(true);
    modified_ = true;
}

void CLEDCtrl::OnTimer()
{
    if (timerId_ == 0) return;
    // Steps down and holds at the target: from 10 with step 3 and target 0 the values are 7, 4, 1,
    // 0. A value below the target is put straight onto it.
    PutValue(std::max(value_ - decayStep_, decayTarget_));
    Recalc(true);
    modified_ = true;
}

void CLEDCtrl::OnLButtonDown(int px, int py)
{
    auto test = [&](CLEDColumn* column, int& indicator) {
        if (column == nullptr) return;
        int x = 0, y = 0;
        column->GetPosition(&x, &y, nullptr);
        // The click has to fall where Recalc last placed the LED, edges included; the height
        // tested is the row pitch of 6, not the cell's 7. An indicator switched off has no column
        // and is passed over.
        if (x <= px && px <= x + kLedCellWidth && y <= py && py <= y + kLedRowPitch && clickable_) {
            indicator = 0;
            Recalc(true);
        }
    };
    test(overload_.get(), overload_ind_);
    test(underload_.get(), underload_ind_);
}

bool CLEDCtrl::Recalc(bool invalidate)
{
    const int x = layout_.leftCaptionWidth + layout_.leftCaptionGap + layout_.leftTickWidth + layout_.leftTickGap;
    const int y = layout_.topRow;
    CalcTicMarks();
    // A fixed count may no longer fit after the window shrinks; the columns then keep their last
    // state and no repaint is asked for.
    if (minimum_ > maximum_ || leds_ > rows_) return false;
    main_.SetRange(minimum_, maximum_, x, y, leds_);
    if (showOverload_ && showLoad_ && overload_) {
        // SetRange comes first, because AddRange refuses a range while the column has no LED. Each
        // range covers all of 0 to 1 and so replaces the one before, which keeps the lists at one
        // entry however often this runs.
        overload_->SetRange(0.0, 1.0, x, 0, 1);
        overload_->AddColorRange(0.0, 1.0, kLedRed);
        overload_->AddActivationRange(0.0, 1.0, overload_ind_);
    }
    if (showUnderload_ && showLoad_ && underload_) {
        // The row right below the main bar: with 10 LEDs and the overload LED shown, 6 * 11 = 66,
        // where the last main LED starts at 60.
        underload_->SetRange(0.0, 1.0, x, kLedRowPitch * (leds_ + (showOverload_ ? 1 : 0)), 1);
        underload_->AddColorRange(0.0, 1.0, kLedRed);
        underload_->AddActivationRange(0.0, 1.0, underload_ind_);
    }
    if (invalidate) InvalidateWindow();
    return true;
}

// Starts from a fresh LedLayout, so the space of a part now hidden is not carried over. With
// everything shown LayoutWidth gives 9 + 2 + 5 + 2 + 11 + 2 + 5 + 2 + 9 = 47 pixels.
void CLEDCtrl::CalcLayout()
{
    LedLayout l;
    l.ledWidth = kLedCellWidth;
    if (showTicks_) {
        if (showLeftTicks_) { l.leftTickWidth = 5; l.leftTickGap = 2; }
        if (showRightTicks_) { l.rightTickWidth = 5; l.rightTickGap = 2; }
    }
    if (showLeftCaption_) { l.leftCaptionWidth = 9; l.leftCaptionGap = 2; }
    if (showRightCaption_) { l.rightCaptionWidth = 9; l.rightCaptionGap = 2; }
    l.topRow = showLoad_ && showOverload_ ? kLedRowPitch : 0;
    l.bottomRow = showLoad_ && showUnderload_ ? kLedRowPitch : 0;
    layout_ = l;
}

int CLEDCtrl::LayoutWidth() const
{
    const LedLayout& l = layout_;
    return l.leftCaptionWidth + l.leftCaptionGap + l.leftTickWidth + l.leftTickGap + l.ledWidth + l.rightTickGap
           + l.rightTickWidth + l.rightCaptionGap + l.rightCaptionWidth;
}

// Runs in each Recalc and again before drawing, as the derived half depends on bounds and LED
// count. With bounds 0 and 100 and base 0, type 0 with 5 ticks gives a step of 20, type 1 with a
// step of 25 gives 2 * 4 + 1 = 9 ticks, and type 2 with 10 LEDs gives 11.
void CLEDCtrl::CalcTicMarks()
{
    const int n = leds_;
    auto side = [&](std::int32_t type, std::int16_t& number, double& step) {
        switch (type) {
        case 0:
            if (number > 0) step = std::fabs(maximum_ - minimum_) / number;
            break;
        case 1:
            // Without a positive step there is no walk: the count stays as it is.
            if (step > 0.0) number = ClampShort(2.0 * std::trunc((maximum_ - base_) / step) + 1.0);
            break;
        case 2:
            number = ClampShort(n + 1.0);
            step = std::fabs(maximum_ - minimum_) / (n + 1.0);
            break;
        default: break;
        }
    };
    side(leftType_, leftTicks_, leftStep_);
    side(rightType_, rightTicks_, rightStep_);
}

void CLEDCtrl::DrawTicMarks(DrawingContext& dc)
{
    CalcTicMarks();
    const LedLayout& l = layout_;
    const int n = leds_;
    const int top = l.topRow;
    const Pen white(PS_SOLID, 0, RGB(255, 255, 255));
    auto tick = [&](int x, int y) {
        dc.SelectPen(white);
        dc.MoveTo(x, y);
        dc.LineTo(x + 5, y);
    };
    auto side = [&](int x, std::int32_t type, std::int16_t number, double step) {
        switch (type) {
        case 0: {
            const int c = number;
            if (c <= 0) break;
            if (c == 1) {
                tick(x, top);
                break;
            }
            // Spreads the ticks over the bar's 6 * n pixels: 10 LEDs and 5 ticks give 15, so lines
            // at 0, 15, 30, 45 and 60 below the top. A single tick is handled above because it
            // would divide by zero.
            const float spacing = static_cast<float>(6 * n) / static_cast<float>(c - 1);
            for (int i = 0; i < c; ++i) tick(x, top + ClampInt(std::trunc(i * spacing)));
            break;
        }
        case 1: {
            if (!(step > 0.0) || n <= 0) break;
            // Value per pixel: 0 to 100 on 10 LEDs gives 100 / 60. Equal bounds make it 0, and
            // those get no ticks.
            const double scale = std::fabs(maximum_ - minimum_) / (6.0 * n);
            if (!(scale > 0.0) || !std::isfinite(scale)) break;
            // More ticks than the bar has pixels fall on one another: the walk stops there.
            const int limit = 6 * n + 1;
            auto at = [&](double v) { tick(x, top + ClampInt(std::trunc((maximum_ - base_) / scale - v / scale))); };
            int k = 0;
            // Each position is worked out from the base, not from the last one, so rounding errors
            // do not build up. The limit on k also ends the walk when the step is too small to
            // move v at all.
            for (double v = base_; v <= maximum_ && k <= limit; v = base_ + (++k) * step) at(v);
            k = 0;
            for (double v = base_; v >= minimum_ && k <= limit; v = base_ - (++k) * step) at(v);
            break;
        }
        // n LEDs have n + 1 edges, so these lines fall on the cell borders.
        case 2:
            if (n >= 0)
                for (int i = 0; i <= n; ++i) tick(x, top + kLedRowPitch * i);
            break;
        default: break;
        }
    };
    if (showTicks_ && showLeftTicks_) side(l.leftCaptionWidth + l.leftCaptionGap, leftType_, leftTicks_, leftStep_);
    if (showTicks_ && showRightTicks_)
        side(l.leftCaptionWidth + l.leftCaptionGap + l.leftTickWidth + l.leftTickGap + l.ledWidth + l.rightTickGap,
             rightType_, rightTicks_, rightStep_);
}

void CLEDCtrl::DrawCaptions(DrawingContext& dc)
{
    dc.SetBkColor(backColor_);
    dc.SetTextColor(captionColor_ & 0x00FFFFFF);
    const int y = (kLedRowPitch * leds_) / 2;
    Font font(10, 100, false, "Small Font");
    font.width = 6;
    if (showRightCaption_) {
        // Escapement counts tenths of a degree: 900 reads upwards here, 2700 downwards on the
        // left. With their top and bottom alignment both captions grow to the right from x, into
        // the 9 pixels kept for them.
        font.escapement = 900;
        Font old = dc.SelectFont(font);
        unsigned oldAlign = dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.TextOut(LayoutWidth() - layout_.rightCaptionWidth, y, rightCaption_);
        dc.SetTextAlign(oldAlign);
        dc.SelectFont(old);
    }
    if (showLeftCaption_) {
        font.escapement = 2700;
        Font old = dc.SelectFont(font);
        unsigned oldAlign = dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
        dc.TextOut(0, y, leftCaption_);
        dc.SetTextAlign(oldAlign);
        dc.SelectFont(old);
    }
}

void CLEDCtrl::OnDraw(DrawingContext& dc, const Rect& bounds, const Rect& invalid)
{
    const Brush background(backColor_);
    if (bounds.left != lastBounds_.left || bounds.top != lastBounds_.top || bounds.right != lastBounds_.right
        || bounds.bottom != lastBounds_.bottom) {
        rebuild_ = true;
        lastBounds_ = bounds;
    }
    const int width = std::max(bounds.Width(), 0), height = std::max(bounds.Height(), 0);
    const bool rebuiltNow = rebuild_ || !memDc_;
    if (rebuiltNow) {
        // At least 1 by 1, so an empty window still gets a picture. When none can be made, the
        // next draw tries again.
        memDc_ = dc.CreateCompatible(std::max(width, 1), std::max(height, 1));
        if (!memDc_) return;
        rebuild_ = false;
        ++rebuilds_;
        // Cells share their border line, so the height needed is 6 per row plus 1: 61 pixels hold
        // 10 rows, 60 only 9. Each shown indicator takes one away before the dynamic count is set.
        int rows = height > 0 ? (height - 1) / kLedRowPitch : 0;
        if (rows > 0 && showOverload_ && showLoad_) --rows;
        if (rows > 0 && showUnderload_ && showLoad_) --rows;
        rows_ = std::min(rows, static_cast<int>(std::numeric_limits<std::int16_t>::max()));
        if (dynamic_) leds_ = static_cast<std::int16_t>(rows_);
        // No invalidation, since a paint is already under way and this would ask for another.
        Recalc(false);
    }
    const bool overloadShown = showLoad_ && showOverload_ && overload_;
    const bool underloadShown = showLoad_ && showUnderload_ && underload_;
    // The fill wipes what was there, so the LEDs, ticks and captions have to follow it. The short
    // paint instead builds on the picture left by the last draw and on the states recorded then.
    if (fullPaint_ || rebuiltNow) {
        memDc_->FillRect(Rect{0, 0, std::max(invalid.Width(), 0), std::max(invalid.Height(), 0)}, background);
        main_.Draw(*memDc_);
        if (overloadShown) overload_->Draw(*memDc_);
        if (underloadShown) underload_->Draw(*memDc_);
        if (showTicks_ && (showLeftTicks_ || showRightTicks_)) DrawTicMarks(*memDc_);
        if (showRightCaption_ || showLeftCaption_) DrawCaptions(*memDc_);
        fullPaint_ = false;
    } else {
        main_.DrawChanged(*memDc_, drawnMain_);
        if (overloadShown) overload_->DrawChanged(*memDc_, drawnOverload_);
        if (underloadShown) underload_->DrawChanged(*memDc_, drawnUnderload_);
    }
    drawnMain_ = main_.States();
    // A hidden indicator leaves an empty list, whose size differs from the column's, so
    // DrawChanged draws it in full when it comes back.
    drawnOverload_ = overloadShown ? overload_->States() : std::vector<int>();
    drawnUnderload_ = underloadShown ? underload_->States() : std::vector<int>();
    dc.BitBlt(bounds.left, bounds.top, width, height, *memDc_, 0, 0, SRCCOPY);
}
