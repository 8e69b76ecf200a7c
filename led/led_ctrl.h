// The LED level-bar control: a value shown as a vertical bar of LEDs between an optional overload
// LED above and underload LED below, with optional tick marks and rotated captions at the sides.
// Containers drive it only through its dispatch interface (dispatch ids 1 to 31 and -552).
#pragma once

#include "led/led_column.h"
#include "platform/component.h"
#include "platform/drawing_context.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the control asks of the window that shows it (none while it has no window).
class LedWindowSite {
public:
    virtual ~LedWindowSite() = default;
    virtual void Invalidate() = 0;
    // Starts (or restarts) the control's decay timer with the period; false when it cannot.
    virtual bool StartTimer(int periodMs) = 0;
    virtual void StopTimer() = 0;
};

// The fixed identities of the control and its interfaces.
inline constexpr platform::Guid CLSID_LED{0x6A3E1C52, 0x91B4, 0x4F0D, {0x8E, 0x21, 0x5C, 0x7B, 0x02, 0xD9, 0x44, 0x10}};
inline constexpr platform::Guid LIBID_LEDLib{0x6A3E1C50, 0x91B4, 0x4F0D, {0x8E, 0x21, 0x5C, 0x7B, 0x02, 0xD9, 0x44, 0x10}};
inline constexpr platform::Guid DIID_DLED{0x6A3E1C51, 0x91B4, 0x4F0D, {0x8E, 0x21, 0x5C, 0x7B, 0x02, 0xD9, 0x44, 0x10}};
inline constexpr platform::Guid DIID_DLEDEvents{0x6A3E1C53, 0x91B4, 0x4F0D, {0x8E, 0x21, 0x5C, 0x7B, 0x02, 0xD9, 0x44, 0x10}};
inline constexpr std::uint32_t kLedMiscStatus = 0x000A0191;

enum LedDispid {
    dispidMinimumValue = 1, dispidMaximumValue, dispidDynamicNumberOfLeds, dispidNumbersOfLeds,
    dispidValueDecayTarget, dispidValue, dispidLogarithmicReferance, dispidShowOverloadIndicator,
    dispidShowUnderloadIndicator, dispidShowLoadIndicators, dispidOverloadIndicator, dispidUnderloadIndicator,
    dispidLoadIndicatorsClickable, dispidShowTicMarks, dispidRightNumberOfTicMarks, dispidLeftNumberOfTicMarks,
    dispidRightTicMarkStepValue, dispidLeftTicMarkStepValue, dispidShowLeftTicMarks, dispidShowRightTicMarks,
    dispidBaseValue, dispidLeftTicMarkControlType, dispidRightTicMarkControlType, dispidRightCaption,
    dispidShowRightCaption, dispidShowLeftCaption, dispidLeftCaption, dispidCaptionColor,
    dispidSetColor, dispidSetValueDecrementor, dispidActivate,
    dispidAboutBox = -552,
};

// The control's horizontal and vertical layout, in pixels.
struct LedLayout {
    int leftCaptionWidth = 0, leftCaptionGap = 0, leftTickWidth = 0, leftTickGap = 0, ledWidth = kLedCellWidth;
    int rightTickGap = 0, rightTickWidth = 0, rightCaptionGap = 0, rightCaptionWidth = 0;
    int topRow = 0, bottomRow = 0;
};

// Objects of the control alive in this process (the module's unload test).
std::atomic<int>& LedLiveObjects();

class CLEDCtrl : public platform::IDispatch {
public:
    CLEDCtrl();
    virtual ~CLEDCtrl();
    CLEDCtrl(const CLEDCtrl&) = delete;
    CLEDCtrl& operator=(const CLEDCtrl&) = delete;

    // IUnknown / IDispatch
    platform::HRESULT QueryInterface(const platform::Guid& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    platform::HRESULT GetIDsOfNames(std::string_view name, platform::DISPID& id) override;
    platform::HRESULT Invoke(platform::DISPID id, std::uint16_t flags, std::span<const platform::Variant> args,
                             platform::Variant* result) override;
    std::span<const platform::DispatchMember> TypeInfo() override;

    // The window side.
    void SetSite(LedWindowSite* site);
    LedWindowSite* Site() const { return site_; }
    // Method -552: shows the module's about box (dialog 1); the control without windows has none.
    virtual void AboutBox() {}
    void SetBackColor(std::uint32_t color) { backColor_ = color; fullPaint_ = true; }
    std::uint32_t BackColor() const { return backColor_; }
    void OnCreate() { Recalc(true); }
    void OnDraw(platform::DrawingContext& dc, const platform::Rect& bounds, const platform::Rect& invalid);
    void OnWindowPosChanged() { rebuild_ = true; }
    void OnTimer();
    void OnLButtonDown(int x, int y);

    bool Recalc(bool invalidate);
    void CalcLayout();
    void CalcTicMarks();
    void DrawTicMarks(platform::DrawingContext& dc);
    void DrawCaptions(platform::DrawingContext& dc);

    // Introspection for the window side, benchmarks and tests.
    const CLEDColumn& MainColumn() const { return main_; }
    const CLEDColumn* OverloadColumn() const { return overload_.get(); }
    const CLEDColumn* UnderloadColumn() const { return underload_.get(); }
    const LedLayout& Layout() const { return layout_; }
    int AvailableRows() const { return rows_; }
    int Rebuilds() const { return rebuilds_; }
    bool IsModified() const { return modified_; }
    void SetModified(bool m) { modified_ = m; }
    int LayoutWidth() const;

private:
    void PutValue(double v);
    void SetShowIndicator(std::unique_ptr<CLEDColumn>& column, int& prop, bool on);
    platform::HRESULT GetProperty(platform::DISPID id, platform::Variant& out) const;
    platform::HRESULT PutProperty(platform::DISPID id, const platform::Variant& v);
    platform::HRESULT CallMethod(platform::DISPID id, std::span<const platform::Variant> args, platform::Variant* result);
    void InvalidateWindow();
    void MarkRebuild() { rebuild_ = true; }

    std::atomic<std::uint32_t> refs_{1};
    LedWindowSite* site_ = nullptr;
    std::uint32_t backColor_;

    double minimum_ = -100000.0, maximum_ = 100000.0;
    int dynamic_ = 1;
    std::int16_t leds_ = 0;
    double decayTarget_ = 0.0, value_ = 0.0, logReference_ = 1.0;
    int showOverload_ = 0, showUnderload_ = 0, showLoad_ = 0, overload_ind_ = 0, underload_ind_ = 0;
    int clickable_ = 0, showTicks_ = 0;
    std::int16_t rightTicks_ = 10, leftTicks_ = 10;
    double rightStep_ = 0.0, leftStep_ = 0.0;
    int showLeftTicks_ = 0, showRightTicks_ = 0;
    double base_ = 0.0;
    std::int32_t leftType_ = 0, rightType_ = 0;
    std::string rightCaption_, leftCaption_;
    int showRightCaption_ = 0, showLeftCaption_ = 0;
    std::uint32_t captionColor_ = 0x00FFFFFF;

    double decayStep_ = 0.0;
    int decayPeriod_ = 0; // ms, kept for a window made again while the decay runs
    int timerId_ = 0;
    int rows_ = 0;
    LedLayout layout_;
    bool rebuild_ = false;
    int rebuilds_ = 0;
    bool modified_ = false;
    std::unique_ptr<platform::DrawingContext> memDc_;
    platform::Rect lastBounds_{};
    // The kept image is wholly redrawn after any change but the LEDs' states; otherwise a paint
    // redraws the LEDs whose state differs from the one the image holds.
    bool fullPaint_ = true;
    std::vector<int> drawnMain_, drawnOverload_, drawnUnderload_;

    CLEDColumn main_;
    std::unique_ptr<CLEDColumn> overload_;
    std::unique_ptr<CLEDColumn> underload_;
};
