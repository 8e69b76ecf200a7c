// The month calendar: a title with the month and year and paging buttons, a bar of day names and six
// weeks of day panels from a chosen first day of the week. Dates are selected by mouse or keys, may
// be marked, and the months page within 1400 ... 2400. It tells its notification window about
// selections, marks, commit and cancel by posted messages. Windowless: a window side gives it the
// client rectangle, paints it through Draw, routes events and delivers the posted messages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/gdi.h"
#include "values/zr_time.h"

namespace platform {
class DrawingContext;
}

class CGXBCalendar;

// Messages to the notification window.
inline constexpr unsigned kGXCalSelect = 0x07D5, kGXCalMark = 0x07D6, kGXCalCommit = 0x07D7,
                          kGXCalCancel = 0x07D8;
// Title button commands.
inline constexpr unsigned kGXCalNextMonth = 20029, kGXCalPrevYear = 20030, kGXCalNextYear = 20031,
                          kGXCalPrevMonth = 20032;

// A rectangle of the calendar that draws its bands, background and text.
// The panels have run-time class records (schema 0x100) and can be created by name; the day bar
// reports the panel's record.
class CGXBPanel : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXBPanel)

public:
    ~CGXBPanel() override = default;
    // The window style and id are accepted and not used.
    bool Init(const platform::Rect& rect, CGXBCalendar* calendar, unsigned windowStyle, unsigned id,
              bool selected, bool marked, unsigned panelStyle, unsigned calendarStyle, int bevelWidth);
    platform::Rect SetRect(const platform::Rect& rect);
    const platform::Rect& GetRect() const { return m_rect; }
    platform::Rect GetInnerRect();
    std::string SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    unsigned SetStyle(unsigned style);
    unsigned GetStyle() const { return m_style; }
    unsigned SetCalendarStyle(unsigned style);
    unsigned GetCalendarStyle() const { return m_calStyle; }
    int SetBevelWidth(int width);
    int GetBevelWidth() const { return m_bevel; }
    bool SetSelected(bool flag, bool redraw);
    bool SetMarked(bool flag, bool redraw);
    bool IsSelected() const { return m_selected; }
    bool IsMarked() const { return m_marked; }
    std::uint32_t SetTextColor(std::uint32_t color);
    void SetGrayColor(std::uint32_t color) { m_gray = color; }
    std::uint32_t GetGrayColor() const { return m_gray; }
    // The right and bottom edge pixels do not hit.
    bool HitTest(platform::Point point) const;
    // Insets: outline, bevel, mark and content, from the outer rectangle.
    void ComputeInsets();
    int GetContentInset()
    {
        ComputeInsets();
        return m_contentInset;
    }
    int GetBevelInset()
    {
        ComputeInsets();
        return m_bevelInset;
    }
    int GetMarkInset()
    {
        ComputeInsets();
        return m_markInset;
    }

    // The bands, in drawing order outline, bevel, background, text, mark (each later one paints over
    // the last ring of the one before).
    virtual bool DrawMark(platform::DrawingContext& dc);
    virtual bool Draw(platform::DrawingContext& dc);
    virtual bool DrawBevel(platform::DrawingContext& dc);
    virtual bool DrawOutline(platform::DrawingContext& dc);
    virtual bool FillBackground(platform::DrawingContext& dc);
    virtual bool DrawText(platform::DrawingContext& dc);

protected:
    void Redraw();
    void DrawBands(platform::DrawingContext& dc, std::uint32_t topLeft, std::uint32_t bottomRight, int from,
                   int to);
    // The outer rectangle shrunk by the content inset on every side.
    platform::Rect Content();

    std::uint32_t m_gray = 0x808080;
    CGXBCalendar* m_calendar = nullptr;
    unsigned m_calStyle = 0;
    unsigned m_style = 0x17F;
    std::string m_text;
    platform::Rect m_rect; // right and bottom inclusive
    int m_bevel = 3;
    bool m_selected = false;
    bool m_marked = false;
    std::uint32_t m_outline = 0;
    std::uint32_t m_markColor = 0x0000FF;
    std::uint32_t m_textColor = 0;
    bool m_stale = true;
    bool m_initialised = false;
    int m_outlineInset = 0, m_bevelInset = 0, m_markInset = 0, m_contentInset = 0;
};

// The title: "Month Year" with the paging buttons.
class CGXBCalTitle : public CGXBPanel {
    DECLARE_ARCHIVE_SERIAL(CGXBCalTitle)

public:
    struct Button {
        const char* text;
        unsigned command;
        bool exists = false;
        bool shown = false;
        platform::Rect rect;
    };
    // The panel, then the buttons the calendar style asks for.
    bool Init(const platform::Rect& rect, CGXBCalendar* calendar, unsigned windowStyle, unsigned id,
              bool selected, bool marked, unsigned panelStyle, unsigned calendarStyle, int bevelWidth);
    // The panel's rectangle, then the buttons placed in it.
    virtual platform::Rect SetRect(const platform::Rect& rect);
    virtual void SetDate(double date);
    bool Draw(platform::DrawingContext& dc) override;
    // The size the title needs with a font (the calendar's title font without one): room for the
    // longest month and a year, and for the buttons when they show.
    platform::Size CalcSize(platform::DrawingContext& dc, CGXBCalendar* calendar,
                            const platform::Font* logfont);
    // The font (from logfont, else the calendar's title font) grown and shrunk until the title fits
    // the rectangle (the content rectangle without one); an empty rectangle gives height and width 0.
    void FitFont(platform::Font& out, platform::DrawingContext& dc, const platform::Font* logfont = nullptr,
                 const platform::Rect* rect = nullptr);
    // The command of the button under a point, 0 for none.
    unsigned ButtonAt(int x, int y) const;
    const std::array<Button, 4>& Buttons() const { return m_buttons; }
    bool m_showYearButtons = true;
    bool m_showMonthButtons = true;

private:
    void PlaceButtons();
    // "<<", "<", ">", ">>"
    std::array<Button, 4> m_buttons{{{"<<", kGXCalPrevYear, false, false, {}},
                                     {"<", kGXCalPrevMonth, false, false, {}},
                                     {">", kGXCalNextMonth, false, false, {}},
                                     {">>", kGXCalNextYear, false, false, {}}}};
};

class CGXBDayBox : public CGXBPanel {
    DECLARE_ARCHIVE_SERIAL(CGXBDayBox)

public:
    double SetDate(double date);
    double GetDate() const { return m_date; }
    bool SetOtherMonth(bool flag);
    bool IsOtherMonth() const { return m_otherMonth; }
    // Clicks on the panel (flags and client point are those of the mouse message).
    void OnClick(unsigned flags, platform::Point point);
    void OnRightClick(unsigned flags, platform::Point point);
    void OnDblClick(unsigned flags, platform::Point point);
    // The content inset the panel has when selected and marked, as width and height.
    platform::Size GetBorderSize();
    bool DrawText(platform::DrawingContext& dc) override;
    // The size a day needs with a font (the calendar's day font without one).
    platform::Size CalcSize(platform::DrawingContext& dc, CGXBCalendar* calendar,
                            const platform::Font* logfont);
    // The font fitted to the rectangle (the outer rectangle without one); only the rectangle
    // (0, 0, 0, 0) gives height and width 0.
    void FitFont(platform::Font& out, platform::DrawingContext& dc, const platform::Font* logfont = nullptr,
                 const platform::Rect* rect = nullptr);

private:
    double m_date = 0;
    bool m_otherMonth = false;
};

class CGXBDayBar : public CGXBPanel {
public:
    int SetFirstDay(int day)
    {
        m_firstDay = day;
        return day;
    }
    int GetFirstDay() const { return m_firstDay; }
    bool DrawText(platform::DrawingContext& dc) override;
    // One name centred on its baseline in a column, on the button face.
    void DrawName(platform::DrawingContext& dc, const platform::Rect& rect, const std::string& text);
    // The name shown in column 1 ... 7.
    std::string ColumnName(int column) const;
    // Seven times the room of Wednesday's name, with a font (the calendar's day-bar font without one).
    platform::Size CalcSize(platform::DrawingContext& dc, CGXBCalendar* calendar,
                            const platform::Font* logfont);
    // The font fitted to the rectangle (the content rectangle without one).
    void FitFont(platform::Font& out, platform::DrawingContext& dc, const platform::Font* logfont = nullptr,
                 const platform::Rect* rect = nullptr);

private:
    int m_firstDay = 1;
};

// The date at 12:00 of its day (the invalid date for one outside the range).
double GXNormalizeDate(double date);

// The calendar has a run-time class record ("CGXBCalendar", base "CWnd", schema 0x100) and can be
// created by name; it writes nothing to an archive and reads nothing from one.
class CGXBCalendar : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXBCalendar)

public:
    // Style bits.
    static constexpr unsigned kCommitOnClick = 0x100, kOtherMonthsSelectable = 0x200, kSelectable = 0x4000,
                              kMarkable = 0x8000, kFitFonts = 0x10000, kSizeToContent = 0x20000,
                              kCommitOnSelect = 0x40000, kMonthButtons = 0x80000, kYearButtons = 0x100000,
                              kKeyboard = 0x200000, kFixedMonth = 0x400000, kResizable = 0x800000,
                              kClickSelects = 0x1000000;

    CGXBCalendar();
    virtual ~CGXBCalendar() = default;

    // Makes the panels in the client rectangle and shows the displayed month.
    virtual bool Create(const platform::Rect& client);
    bool IsCreated() const { return m_created; }
    // Moves the window to rect (its parent's coordinates, the screen's for a popup) and lays the
    // panels out again in its client area; the previous rectangle (empty before Create). Without a
    // window side the rectangle is the client area itself. The layout changes only here and in
    // Create: a window resized otherwise keeps it.
    platform::Rect MoveCalendar(const platform::Rect& rect);
    // With the size-to-content style: the rectangle's right and bottom become what the title, the
    // day bar and six weeks of days need with the fonts in use (measured in the window's context
    // without one).
    void SizeToContent(platform::Rect& rect, platform::DrawingContext* dc = nullptr);
    // With the fit-fonts style: the day, title and day-bar fonts made again, each fitted to its
    // panels (measured in the window's context without one).
    void FitFonts(platform::DrawingContext* dc = nullptr);
    // The fonts drawn with, and the templates they are made from.
    const platform::Font& GetTitleFont() const { return m_titleFont; }
    const platform::Font& GetDayBarFont() const { return m_dayBarFont; }
    const platform::Font& GetDayFont() const { return m_dayFont; }
    const platform::Font& GetTitleLogFont() const { return m_titleLogFont; }
    const platform::Font& GetDayBarLogFont() const { return m_dayBarLogFont; }
    const platform::Font& GetDayLogFont() const { return m_dayLogFont; }

    bool SetDate(double date, bool redraw);
    double GetDate() const { return m_displayed; }
    void SetFirstDayOfWeek(int day, bool redraw);
    int GetFirstDayOfWeek() const { return m_dayBar.GetFirstDay(); }
    virtual bool SelectDate(double date, bool select);
    // These three set the caller's date to 12:00 of its day.
    virtual bool ToggleSelect(double& date);
    virtual bool MarkDate(double& date, bool mark);
    virtual bool ToggleMark(double& date);
    bool ToggleSelect(double&& date) { return ToggleSelect(date); }
    bool MarkDate(double&& date, bool mark) { return MarkDate(date, mark); }
    bool ToggleMark(double&& date) { return ToggleMark(date); }
    // Moves the selection (or, with moveSelection false, the displayed month) by a day, a week, a
    // month or a year.
    virtual bool NextDay(bool moveSelection);
    virtual bool PrevDay(bool moveSelection);
    virtual bool NextWeek(bool moveSelection);
    virtual bool PrevWeek(bool moveSelection);
    virtual bool NextMonth(bool moveSelection);
    virtual bool PrevMonth(bool moveSelection);
    virtual bool NextYear(bool moveSelection);
    virtual bool PrevYear(bool moveSelection);
    // Moves the selection, or the displayed month, by a span of days (a fraction is a time of day).
    // The forms taking a time span give it as days, hours, minutes and seconds.
    virtual bool MoveSelection(const CZRTimeSpan& span);
    virtual bool MoveSelection(double span);
    virtual bool MoveDisplay(const CZRTimeSpan& span);
    virtual bool MoveDisplay(double span);
    // The forms taking a time stamp take the date of its local time.
    virtual bool MarkDate(const CZRTime& date, bool mark);
    virtual bool SelectDate(const CZRTime& date, bool select);
    virtual bool ToggleSelect(const CZRTime& date);
    virtual bool ToggleMark(const CZRTime& date);
    bool SetDate(const CZRTime& date, bool redraw);
    // The date of a time stamp's local time (with its time of day), or no date.
    static double DateOfTime(const CZRTime& time);
    // The days of a time span: its days, hours, minutes and seconds.
    static double DaysOfSpan(const CZRTimeSpan& span);
    // The window's rectangle on the screen, kept in one rectangle that every calendar shares (empty
    // without a window).
    const platform::Rect& GetScreenRect() const;
    void Serialize(platform::Archive& ar) override;
    virtual bool IsValidDate(int year, int month, int day) const;
    virtual void OnInvalidDate();
    // The desktop's colours changed: the calendar reads its text and grey colours again (the
    // panels keep the colours they were given when the calendar was made).
    virtual void UpdateColors();
    // The window class style: double clicks (CS_DBLCLKS) reach the calendar as double clicks.
    virtual unsigned GetClassStyle() const { return kClassDblClks; }
    static constexpr unsigned kClassDblClks = 0x0008, kClassSaveBits = 0x0800;

    CGXBDayBox* GetSelectedPanel() const { return m_selectedPanel; }
    // The selected date (the date of the selected panel once the selection is cleared); valid only
    // with a selected panel.
    double GetSelectedDate() const;
    bool HasSelection() const { return m_hasSelection; }
    int GetMarkedCount() const { return static_cast<int>(m_marked.size()); }
    int GetMarkedDates(double* out, int n) const;
    bool IsMarkedDate(double date) const;

    unsigned GetCalendarStyle() const { return m_calStyle; }
    bool SetCalendarStyle(unsigned style)
    {
        m_calStyle = style;
        return true;
    }
    unsigned GetMonthPanelStyle() const { return m_monthStyle; }
    bool SetMonthPanelStyle(unsigned style)
    {
        m_monthStyle = style;
        return true;
    }
    unsigned GetOtherMonthStyle() const { return m_otherStyle; }
    bool SetOtherMonthStyle(unsigned style)
    {
        m_otherStyle = style;
        return true;
    }
    int GetPanelStyleLevel() const { return static_cast<int>((m_monthStyle >> 16) & 0xF); }
    int SetPanelStyleLevel(int n);
    bool SetStyleBit(unsigned bit, bool on);
    bool GetStyleBit(unsigned bit) const { return (m_calStyle & bit) != 0; }
    // The named style bits; each setter answers the bit's previous state, but the keyboard setter,
    // which answers it inverted.
    bool SetAutoFitFont(bool on) { return SetStyleBit(kFitFonts, on); }
    bool IsFixedFont() const { return !GetStyleBit(kFitFonts); }
    bool SetSizeToContent(bool on) { return SetStyleBit(kSizeToContent, on); }
    bool IsFixedSize() const { return !GetStyleBit(kSizeToContent); }
    bool GetCommitOnSelect() const { return GetStyleBit(kCommitOnSelect); }
    bool SetCommitOnSelect(bool on) { return SetStyleBit(kCommitOnSelect, on); }
    bool GetMonthButtons() const { return GetStyleBit(kMonthButtons); }
    bool SetMonthButtons(bool on) { return SetStyleBit(kMonthButtons, on); }
    bool GetYearButtons() const { return GetStyleBit(kYearButtons); }
    bool SetYearButtons(bool on) { return SetStyleBit(kYearButtons, on); }
    bool GetKeyboard() const { return GetStyleBit(kKeyboard); }
    bool SetKeyboard(bool on) { return !SetStyleBit(kKeyboard, on); }
    bool GetFixedMonth() const { return GetStyleBit(kFixedMonth); }
    bool SetFixedMonth(bool on) { return SetStyleBit(kFixedMonth, on); }
    bool GetCommitOnClick() const { return GetStyleBit(kCommitOnClick); }
    bool SetCommitOnClick(bool on) { return SetStyleBit(kCommitOnClick, on); }
    int SetAutoCommit(int mode);
    bool GetAutoCommit() const { return m_autoCommit; }

    // Events (client coordinates). Keys answer whether they were taken.
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnCancelMode();
    void OnLButtonDblClk(int x, int y);
    void OnRButtonDown(int x, int y);
    bool OnKeyDown(unsigned key, bool ctrl);
    void OnCommand(unsigned command);
    // The popup lost activation: commit with auto-commit and a selection, else cancel.
    void OnDeactivate();
    void Commit(unsigned wParam = 0, std::intptr_t lParam = 0);
    void Cancel();

    virtual void Draw(platform::DrawingContext& dc);
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    // The width of the window's frame on each side (the window side's): the client area lies inside.
    int GetFrameWidth() const { return m_frame; }
    void SetFrameWidth(int width) { m_frame = width; }
    bool IsCapturing() const { return m_capturing; }

    CGXBDayBox& DayPanel(int i) { return m_days[static_cast<std::size_t>(i)]; }
    CGXBCalTitle& Title() { return m_title; }
    CGXBDayBar& DayBar() { return m_dayBar; }
    const platform::Rect& GetClientRect() const { return m_client; }
    std::uint32_t GetTextColor() const { return m_textColor; }
    std::uint32_t SetTextColor(std::uint32_t color);

    // The window side: posted messages, repaint, beeps, focus.
    std::function<void(unsigned message, unsigned wParam, std::intptr_t lParam)> post;
    std::function<void(const platform::Rect*)> invalidate;
    std::function<void()> beep;
    // Gives the calendar's window the keyboard focus.
    std::function<void()> takeFocus;
    // The window's rectangle in screen coordinates.
    std::function<platform::Rect()> windowRect;
    // Moves the window to a rectangle of its parent (of the screen for a popup); the one it had.
    std::function<platform::Rect(const platform::Rect&)> moveWindow;
    // A context of the window's screen that measures text (none without a window).
    std::function<std::unique_ptr<platform::DrawingContext>()> windowDC;

    // The window the messages go to (the window side delivers them there; the calendar's parent
    // window once the window side made it).
    void* GetNotifyWnd() const { return m_notifyWnd; }
    void SetNotifyWnd(void* wnd)
    {
        m_notifyWnd = wnd;
        if (notifyWndChanged)
            notifyWndChanged(wnd);
    }
    std::function<void(void*)> notifyWndChanged;

    // The date days later (earlier when negative), at 12:00; NaN outside the date range.
    static double AddDays(double date, long long days);

protected:
    void Fill();
    void Layout();
    CGXBDayBox* PanelAt(int x, int y);
    void Post(unsigned message, unsigned wParam, std::intptr_t lParam);
    // The exclamation sound of a refused request.
    void Beep();
    void TakeFocus();
    // The date a span later: the span's whole days and what its fraction adds to 12:00.
    static double AddSpan(double date, double span);
    bool InClient(int x, int y) const;

    CGXBDayBar m_dayBar;
    CGXBCalTitle m_title;
    int m_bevel = 2;
    bool m_created = false;
    double m_displayed;
    double m_selected = 0;
    bool m_hasSelection = false;
    double m_focus = 0;
    std::array<CGXBDayBox, 42> m_days;
    CGXBDayBox* m_selectedPanel = nullptr;
    bool m_capturing = false;
    bool m_restore = false;
    double m_saved = 0;
    std::vector<double> m_marked;
    platform::Font m_titleLogFont, m_dayBarLogFont, m_dayLogFont;
    platform::Font m_titleFont, m_dayBarFont, m_dayFont;
    std::uint32_t m_textColor;
    std::uint32_t m_grayColor;
    unsigned m_otherStyle = 0x101;
    unsigned m_monthStyle = 0x1000017F;
    unsigned m_calStyle = 0x39C000;
    bool m_autoCommit = true;
    bool m_visible = true;
    int m_frame = 0;
    platform::Rect m_client;
    void* m_notifyWnd = nullptr;
};

// The form the date/time row drops down: sized to its content, placed below the anchor.
class CGXBPopupCalendar : public CGXBCalendar {
    DECLARE_ARCHIVE_SERIAL(CGXBPopupCalendar)

public:
    CGXBPopupCalendar();
    // Destroys the popup window before anything else.
    ~CGXBPopupCalendar() override;
    unsigned GetClassStyle() const override { return kClassSaveBits | kClassDblClks; }
    // Window styles of CreatePopup: a popup window, shown once made, with a sizing frame around its
    // client area.
    static constexpr unsigned kStylePopup = 0x80000000u, kStyleVisible = 0x10000000u,
                              kStyleThickFrame = 0x00040000u;
    // Sizes the calendar to its content and makes it a popup window beside the screen rectangle
    // anchor (style bit 0: below-left, else below-right, as PlacePopup), owned by parent (a window,
    // or none); param goes to the window's creation. The calendar then has the focus. Answers whether
    // the window was made (never without a window side).
    virtual bool CreatePopup(unsigned style, const platform::Rect& anchor, void* parent, void* param);
    // The window side hands over the popup window it made; the calendar destroys it when deleted.
    void AdoptWindow(std::shared_ptr<void> window) { m_window = std::move(window); }
    // The screen rectangle of the popup for an anchor (screen rectangle) and a content size, style bit
    // 0 opening below-left, moved above or leftwards where the screen ends.
    static platform::Rect PlacePopup(const platform::Rect& anchor, platform::Size size, platform::Size screen,
                                     unsigned style);

private:
    std::shared_ptr<void> m_window;
};

// Makes the popup window of CreatePopup; the window side registers it. Answers whether the window
// was made.
using GXPopupCalendarWindowMaker = bool (*)(CGXBPopupCalendar& calendar, unsigned style,
                                            const platform::Rect& anchor, void* parent, void* param);
void GXSetPopupCalendarWindowMaker(GXPopupCalendarWindowMaker maker);
