// The small windowless elements a date/time field row is made of: literal text, number fields, name
// lists, the calendar drop-down button and the up/down spin. A gadget measures and draws itself,
// takes the keys, characters and mouse events its owner routes to it, and reports what the user asked
// for through one notification (code, field id, value); it never changes the date itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace platform {
class DrawingContext;
}

class CGXBDTGadget;

// Field ids of the gadgets.
inline constexpr int kGXDTHour12 = 1, kGXDTHour24 = 2, kGXDTMinute = 4, kGXDTSecond = 8, kGXDTAmPm = 16,
                     kGXDTDay = 32, kGXDTDayName = 64, kGXDTMonth = 128, kGXDTMonthName = 256,
                     kGXDTYear2 = 512, kGXDTYear4 = 1024, kGXDTButton = 0x4000, kGXDTSpin = 0x8000,
                     kGXDTLiteral = -1;

// Notification codes a gadget sends to its owner.
inline constexpr int kGXDTStepUp = 1, kGXDTStepDown = 2, kGXDTSpinUp = 3, kGXDTSpinDown = 4,
                     kGXDTClicked = 5, kGXDTTest = 6, kGXDTApply = 7, kGXDTFirst = 8, kGXDTLast = 9,
                     kGXDTTyping = 10, kGXDTTyped = 11;

// What a gadget asks of the widget that owns it.
class CGXBDTGadgetOwner {
public:
    virtual ~CGXBDTGadgetOwner() = default;
    virtual bool OnGadgetNotify(int code, int fieldId, int value) = 0;
    virtual void InvalidateGadget(CGXBDTGadget*, bool /*update*/) {}
    virtual void SetCaptureGadget(CGXBDTGadget*, bool /*capture*/) {}
    virtual std::uint32_t GetBackgroundColor() const;
    // A refused entry: the default system sound.
    virtual void Beep() {}
};

// Thread timers without a window, shared by all gadgets. The host (a toolkit timer, or a test's manual
// clock) starts periodic timers and calls GXGadgetTimerFired with their id.
class CGXBDTTimerHost {
public:
    virtual ~CGXBDTTimerHost() = default;
    // A periodic timer; 0 when none could be made.
    virtual unsigned Start(unsigned milliseconds) = 0;
    virtual void Stop(unsigned id) = 0;
};
// Installs the host (not owned; null: timers do nothing); returns the previous one.
CGXBDTTimerHost* GXSetGadgetTimerHost(CGXBDTTimerHost* host);
// A timer went off: the gadget that owns the id gets OnTimer; an unknown id is ignored.
void GXGadgetTimerFired(unsigned id);

class CGXBDTGadget {
public:
    enum Kind { Static, Numeric, List, Button, Spin };
    // Style bits: editable (takes the keyboard), takes clicks, fixed at the right edge.
    static constexpr unsigned kEditable = 1, kClicks = 2, kFixed = 4;

    CGXBDTGadget() = default;
    CGXBDTGadget(const CGXBDTGadget&) = delete;
    CGXBDTGadget& operator=(const CGXBDTGadget&) = delete;
    virtual ~CGXBDTGadget();

    virtual Kind GetKind() const = 0;
    // Sets the rectangle to (0, 0, width, height); a bottom of -1 asks for the full height.
    virtual void CalcSize(platform::DrawingContext& dc) = 0;
    virtual void Draw(platform::DrawingContext& dc) = 0;
    virtual bool SetFocus(bool focus);
    virtual void OnKeyDown(unsigned) {}
    virtual void OnChar(unsigned char) {}
    virtual void OnLButtonDown(unsigned, int, int) {}
    virtual void OnLButtonUp(unsigned, int, int) {}
    virtual void OnMouseMove(unsigned, int, int) {}
    virtual void OnCancelMode() {}
    virtual void OnTimer() {}
    virtual void OnSysColorChange() {}
    // The text the gadget shows (empty for the button and the spin).
    virtual std::string GetText() const { return {}; }

    bool Initialise(CGXBDTGadgetOwner* owner, int fieldId);
    unsigned GetStyle() const { return m_style; }
    void SetStyle(unsigned style) { m_style = style; }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    int GetFieldId() const { return m_fieldId; }
    bool HasFocus() const { return m_focus; }
    const platform::Rect& GetRect() const { return m_rect; }
    void SetRect(const platform::Rect& rect) { m_rect = rect; }

    bool Notify(int code, int fieldId, int value);
    void Invalidate(bool update);
    void CaptureMouse(bool capture);
    void StartTimer(unsigned milliseconds);
    void StopTimer();
    bool HasTimer() const;

protected:
    void Beep();

    platform::Rect m_rect;
    bool m_focus = false;
    unsigned m_style = kEditable;
    int m_fieldId = kGXDTLiteral;
    int m_value = 0;
    CGXBDTGadgetOwner* m_owner = nullptr;
};

class CGXBDTStaticGadget : public CGXBDTGadget {
public:
    CGXBDTStaticGadget() { m_style = 0; }
    Kind GetKind() const override { return Static; }
    bool Initialise(CGXBDTGadgetOwner* owner, const std::string& text, int fieldId = kGXDTLiteral);
    void CalcSize(platform::DrawingContext& dc) override;
    void Draw(platform::DrawingContext& dc) override;
    std::string GetText() const override { return m_text; }

private:
    std::string m_text;
};

class CGXBDTNumericGadget : public CGXBDTGadget {
public:
    Kind GetKind() const override { return Numeric; }
    bool Initialise(CGXBDTGadgetOwner* owner, int minimum, int maximum, int value, bool leadingZeros, int fieldId);
    void CalcSize(platform::DrawingContext& dc) override;
    void Draw(platform::DrawingContext& dc) override;
    bool SetFocus(bool focus) override;
    void OnKeyDown(unsigned key) override;
    void OnChar(unsigned char ch) override;
    void OnCancelMode() override;
    // The shown number ("%d", zero-padded to the digits with leading zeros).
    std::string GetText() const override;
    int GetDigits() const { return m_digits; }
    bool IsTyping() const { return m_typedCount > 0; }
    bool HasLeadingZeros() const { return m_leadingZeros; }
    // Ends a typing: tests the typed number, applies it when accepted. False when refused.
    bool CommitTyping();

private:
    int m_minimum = 0, m_maximum = 0, m_digits = 1, m_typedValue = 0, m_typedCount = 0;
    bool m_leadingZeros = false;
};

class CGXBDTListGadget : public CGXBDTGadget {
public:
    Kind GetKind() const override { return List; }
    bool Initialise(CGXBDTGadgetOwner* owner, const std::vector<std::string>& entries, int index, int fieldId);
    void CalcSize(platform::DrawingContext& dc) override;
    void Draw(platform::DrawingContext& dc) override;
    bool SetFocus(bool focus) override;
    void OnKeyDown(unsigned key) override;
    void OnChar(unsigned char ch) override;
    void OnTimer() override;
    std::string GetText() const override;
    const std::vector<std::string>& GetEntries() const { return m_entries; }
    // The first entry from start (wrapping) that begins with text ignoring case and that the owner
    // accepts; applied and returned, -1 when none.
    int FindMatch(const std::string& text, int start);
    const std::string& GetPrefix() const { return m_prefix; }

private:
    std::vector<std::string> m_entries;
    std::string m_pending; // the bytes of a character still arriving
    std::string m_prefix;
    bool m_timerRuns = false;
};

class CGXBDTButtonGadget : public CGXBDTGadget {
public:
    CGXBDTButtonGadget() { m_style = kClicks; }
    Kind GetKind() const override { return Button; }
    bool Initialise(CGXBDTGadgetOwner* owner, unsigned bitmapId, int fieldId);
    void CalcSize(platform::DrawingContext& dc) override;
    void Draw(platform::DrawingContext& dc) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnCancelMode() override;
    bool IsPressed() const { return (m_state & 2) != 0; }
    // The face drawn at rect, raised or pressed (a black downward triangle on the button face).
    static void DrawFace(platform::DrawingContext& dc, platform::Rect rect, bool pressed);

private:
    unsigned m_state = 0; // 1 tracking, 2 drawn pressed
    unsigned m_bitmapId = 0;
};

class CGXBDTSpinGadget : public CGXBDTGadget {
public:
    CGXBDTSpinGadget() { m_style = kClicks; }
    Kind GetKind() const override { return Spin; }
    void CalcSize(platform::DrawingContext& dc) override;
    void Draw(platform::DrawingContext& dc) override;
    // -1 outside, 0 upper half, 1 lower half.
    int HitTest(int x, int y) const;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnCancelMode() override;
    void OnTimer() override;
    unsigned GetState() const { return m_state; }
    static void Paint(platform::DrawingContext& dc, const platform::Rect& rect, unsigned state);
    static void DrawSpinArrowButton(platform::DrawingContext& dc, platform::Rect rect, bool down, bool pressed);

private:
    void EndTracking();
    unsigned m_state = 0;
    int m_ticks = 0;
};
