// The date/time field row: a value shown as gadgets made from a format picture, the rules that step,
// type and clamp each field, the range check, and the keyboard and mouse handling of the row. It has
// no window of its own: a window side (or a cell) gives it a client rectangle, draws it through
// Draw and routes events to it. The same class formats values into text and reads typed tokens.
//
// Values are automation dates: days since 30 December 1899, the time of day the fraction of the
// absolute value; NaN is the invalid date.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/widgets/gx_datetime_gadgets.h"
#include "platform/archive.h"
#include "platform/gdi.h"

class CGXBPopupCalendar;

// The parts of a date in split order.
struct GXDateParts {
    int second = 0, minute = 0, hour = 0, day = 30, month = 12, year = 1899;
    int dayOfWeek = 7; // 1 Sunday ... 7 Saturday
    int dayOfYear = 364;
};

inline constexpr double kGXInvalidDate = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kGXMinDate = -657434.0; // 100-01-01
inline constexpr double kGXMaxDate = 2958465.0; // 9999-12-31

// Splits a value (false outside 100-01-01 ... 9999-12-31 and for NaN).
bool GXSplitDate(double value, GXDateParts& parts);
// Builds a value from fields; false (and out unchanged) for a combination that does not exist.
bool GXMakeDate(int year, int month, int day, int hour, int minute, int second, double& out);
// Day numbers from 1970-01-01 of a proleptic Gregorian date, and back.
long long GXDaysFromCivil(int year, int month, int day);
void GXCivilFromDays(long long days, int& year, int& month, int& day);
// The current local date and time of the program's clock.
double GXNowDate();
// Records the user's locale (the program's locale record as it is now) whose day and month names
// the calendars show; the grid library's start-up calls it. Before it has run, the names are those
// of the current record.
void GXInitNameLocale();
// Day names 1 (Sunday) to 7 and month names 1 to 12 of the locale recorded at start-up; false for a
// number out of range or a name the locale lacks.
bool GXGetDayName(std::string& out, int day, bool full);
bool GXGetMonthName(std::string& out, int month, bool full);

// The run-time class record of the framework window the field row stands for (base of the row's).
extern const platform::ArchiveClass GXWndRuntimeClass;

// The row has a run-time class record ("CGXBDateTimeCtrl", base "CWnd"), no schema and no creation
// by name: it is never archived.
class CGXBDateTimeCtrl : public CGXBDTGadgetOwner, public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXBDateTimeCtrl)

public:
    // Window style bits: the calendar button and the spin.
    static constexpr unsigned kButtonStyle = 1, kSpinStyle = 2;
    enum FormatType { Time = 0, ShortDate = 1, LongDate = 2, Custom = 3 };
    // Non-editable field bits.
    static constexpr unsigned kNoYear = 1, kNoMonth = 2, kNoDay = 4, kNoHour = 8, kNoMinute = 0x10,
                              kNoSecond = 0x20;

    CGXBDateTimeCtrl();
    ~CGXBDateTimeCtrl() override;
    CGXBDateTimeCtrl(const CGXBDateTimeCtrl&) = delete;
    CGXBDateTimeCtrl& operator=(const CGXBDateTimeCtrl&) = delete;

    // Makes the row: the fixed gadgets the style asks for, then the fields of the format.
    bool CreateEx(unsigned style);
    bool HasWindow() const { return m_created; }
    unsigned GetWindowStyle() const { return m_windowStyle; }
    void Destroy();

    bool SetDateTime(double value);
    bool SetDate(double date);
    bool SetTime(double time);
    double GetDateTime() const { return m_value; }
    void SetFormat(int type);
    // The desktop's locale changed: the fields are built again from the format as it reads now.
    void OnSettingsChange() { RebuildGadgets(); }
    // The desktop's colours changed: the library's colour cache is read again and every gadget
    // hears of it.
    void OnSysColorChange();
    void SetCustomFormat(const std::string& format);
    // Sets the format (type 3 with the custom picture) unless the row shows it already; answers
    // whether the fields were made anew.
    bool UseFormat(int type, const std::string& custom);
    int GetFormat() const { return m_formatType; }
    std::string GetFormatString() const;
    bool SetMinMax(double minimum, double maximum, int mode);
    void GetMinMax(double& minimum, double& maximum, int& mode) const;
    bool IsInRange(double value) const;
    // Checks value against the range; a change of the field at level (1 minute ... 5 year, -1 all)
    // that lands on a limit takes the finer fields from that limit. Changes value in place.
    virtual bool ValidateRange(double& value, int level) const;
    void SetNoEdit(unsigned mask);
    unsigned GetNoEdit() const { return m_noEdit; }
    void SetFastInput(bool on) { m_fastInput = on; }
    virtual bool IsFastInput() const { return m_fastInput; }
    void SetModified(bool both) { SetModified(both, both); }
    void SetModified(bool first, bool second);
    bool IsModified() const { return (m_changeFlags & 3) != 0; }
    void IsModified(bool& first, bool& second) const
    {
        first = IsModifiedFirst();
        second = IsModifiedSecond();
    }
    bool IsModifiedFirst() const { return (m_changeFlags & 1) != 0; }
    bool IsModifiedSecond() const { return (m_changeFlags & 2) != 0; }
    bool IsTyping() const { return (m_changeFlags & 4) != 0; }
    bool IsFirstField() const;
    bool IsLastField() const;
    bool FormatHasDate() const { return m_formatHasDate; }
    bool IsPM() const { return m_pm; }

    // A user change is about to be applied (false drops it) / was applied.
    virtual bool OnChanging(double newValue);
    virtual void OnChanged();
    bool OnGadgetNotify(int code, int fieldId, int value) override;
    std::uint32_t GetBackgroundColor() const override { return m_backgroundColor; }
    void InvalidateGadget(CGXBDTGadget* gadget, bool update) override;
    void SetCaptureGadget(CGXBDTGadget* gadget, bool capture) override;
    void Beep() override;

    // The value replaces the current one; the fields that changed follow it.
    void ApplyValue(double value);
    void UpdateGadgetValues(unsigned mask);

    // Layout in the client rectangle; measuring needs a context.
    void SetClientRect(const platform::Rect& rect) { m_client = rect; }
    const platform::Rect& GetClientRect() const { return m_client; }
    virtual void LayoutGadgets(platform::DrawingContext& dc);
    virtual void Draw(platform::DrawingContext& dc);
    // The gadget index under a client point.
    int HitTest(int x, int y) const;
    void EnsureVisible(int index);
    bool NextField();
    bool PrevField();
    int GetCurrentField() const { return m_current; }
    void SetCurrentField(int index) { m_current = index; }
    int GetScrollOffset() const { return m_scroll; }
    void SetScrollOffset(int offset) { m_scroll = offset; }
    int GetFixedCount() const { return m_fixedCount; }
    int GetFixedWidth() const { return m_fixedWidth; }
    // The gadgets in display order, owned.
    using CGXBDTGadgetArray = std::vector<std::unique_ptr<CGXBDTGadget>>;
    const CGXBDTGadgetArray& Gadgets() const { return m_gadgets; }
    CGXBDTGadget* Gadget(int index) const;

    // Window events. Keys answer whether the row used them.
    bool OnKeyDown(unsigned key, bool shift);
    bool OnSysKeyDown(unsigned key);
    bool OnChar(unsigned char ch);
    void OnLButtonDown(unsigned flags, int x, int y);
    void OnMouseMove(unsigned flags, int x, int y);
    void OnLButtonUp(unsigned flags, int x, int y);
    void OnCancelMode();
    void OnSetFocus(bool tabDown, bool shiftDown);
    void OnKillFocus();
    bool HasFocus() const { return m_hasFocus; }
    void SetEnabled(bool enabled);
    void SetTextColors(std::uint32_t text, std::uint32_t background);

    // The drop-down calendar: made by CreateCalendar, showing and selecting the value's day, and
    // opened by its CreatePopup below the row's window, which owns it and hears its messages.
    virtual bool PopupCalendar();
    // Makes the drop-down calendar, which the row keeps (and owns) while it is open.
    virtual CGXBPopupCalendar* CreateCalendar();
    CGXBPopupCalendar* GetCalendar() const { return m_calendar.get(); }
    bool IsCalendarOpen() const { return m_calendar != nullptr; }
    // A message of the calendar reached the row's window. A commit takes the calendar's selected
    // date with the value's time of day when it lies in the range and OnChanging accepts it; a
    // commit or a cancel then deletes the calendar. Answers whether the message was one of these.
    bool OnCalendarMessage(unsigned message);
    // The row's window (the window side's handle, the calendar's parent) and its rectangle on the
    // screen, below which the calendar opens.
    void SetWindow(void* window, std::function<platform::Rect()> screenRect)
    {
        m_window = window;
        m_screenRect = std::move(screenRect);
    }
    void* GetWindow() const { return m_window; }

    // What the window side is told: repaint (of a client rectangle, or all), a beep, a changed value,
    // a new set of fields to lay out.
    std::function<void(const platform::Rect*)> onInvalidate;
    std::function<void()> onBeep;
    std::function<void()> onChanged;
    // The fields were made anew: the window side lays them out in its client area.
    std::function<void()> onLayout;

protected:
    void RebuildGadgets();
    void ParseFormat();
    void CancelPopups();
    void FocusCurrent();
    bool FieldRequest(int code, int fieldId, int value);
    void PassPendingBytes();

    unsigned m_changeFlags = 0;
    unsigned m_noEdit = 0;
    bool m_fastInput = true;
    double m_value = 0;
    double m_minimum = kGXMinDate;
    double m_maximum = kGXMaxDate;
    int m_mode = 0;
    int m_formatType = ShortDate;
    std::string m_customFormat;
    std::string m_parsedFormat; // the picture the fields were last made from
    unsigned m_parsedNoEdit = 0;
    int m_current = 0;
    int m_scroll = 0;
    int m_fixedWidth = 0;
    int m_fixedCount = 0;
    CGXBDTGadget* m_capture = nullptr;
    std::unique_ptr<CGXBPopupCalendar> m_calendar;
    bool m_pm = false;
    std::uint32_t m_backgroundColor = 0;
    // The system colour of the background while the row is disabled (the button face).
    int m_disabledColorIndex = 15;
    bool m_enabled = true;
    bool m_formatHasDate = false;
    CGXBDTGadgetArray m_gadgets;
    std::uint32_t m_textColor = 0;
    std::uint32_t m_textBackground = 0;
    bool m_created = false;
    bool m_hasFocus = false;
    unsigned m_windowStyle = 0;
    platform::Rect m_client;
    void* m_window = nullptr;
    std::function<platform::Rect()> m_screenRect;
    std::string m_charPending; // the first bytes of a typed character still arriving
    int m_charNeeded = 0;
};

// Makes a window for a row that has none of its own (the date/time cell's): a hidden child of
// parent that passes the drop-down calendar's messages to the row. Answers the window's handle;
// holder keeps the window and destroys it when released. The window side registers it.
using GXRowWindowMaker = void* (*)(CGXBDateTimeCtrl& row, const void* parent, std::shared_ptr<void>& holder);
void GXSetRowWindowMaker(GXRowWindowMaker maker);
GXRowWindowMaker GXGetRowWindowMaker();
