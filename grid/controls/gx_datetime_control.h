// The date/time cell: values stored as the locale's date/time text (or as automation day numbers),
// shown field by field in the cell's format, edited in place through the field row (no window of its
// own: the cell draws the row and takes the grid's keys), with the spin and the drop-down calendar.
// Three rows serve the cells: the editor of the bound cell, a renderer that lays out and draws any
// other cell, and a formatter that turns values into text and typed tokens into values.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/engine/gx_control.h"

class CGXStylesMap;

extern const CGXControlClass GXControlClassCGXDateTimeCtrl;

// A row whose layout the cell makes itself.
class CGXCaptiveDateTimeCtrl : public CGXBDateTimeCtrl {
public:
    void LayoutGadgets(platform::DrawingContext&) override {}
};

class CGXDateTimeCtrl : public CGXStatic {
public:
    CGXDateTimeCtrl(CGXGridCore* grid, unsigned id);
    const char* GetControlClass() const override { return "CGXDateTimeCtrl"; }
    // The run-time class of the window part, the editor row: "CGXDateTimeCtrl", base "CGXBDateTimeCtrl".
    const char* GetWndRuntimeClass() const override { return EditorRow::kClass.m_lpszClassName; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXDateTimeCtrl; }
    static void AddUserAttributes(CGXStylesMap& map);
    // The three rows with the style (button and spin bits).
    bool CreateControl(unsigned style);

    // The cell's format into a row; answers whether the format shows a date.
    virtual bool ApplyFormatAttributes(CGXBDateTimeCtrl& row, const CGXStyle& style);
    // Splits a typed or pasted text for the cell of style at blanks, line ends and the separator
    // characters; the tokens are appended.
    virtual bool SplitText(const std::string& text, const CGXStyle& style,
                           std::vector<std::string>& tokens) const;
    // A value text as a date: the locale's date/time form, else a non-zero number as a day number.
    static bool ReadValue(const std::string& text, double& date);
    // The stored form: "%g" of the day number, or the locale's date/time form.
    std::string WriteValue(double date) const;
    // The non-editable field bits of the attribute's check-list number: item 0 "No Edit" fixes every
    // field, items 1 to 6 fix the year, month, day, hour, minute and second.
    static unsigned NoEditMask(unsigned checks);

    void SetActive(bool active) override;
    bool IsActive() const override { return m_bActive; }
    void SetModify(bool modified) override { m_bModified = modified; }
    bool GetModify() const override { return m_bModified; }
    void Init(ROWCOL row, ROWCOL col) override;
    void Reset() override;
    bool Store() override;
    bool OnValidate() override;
    bool OnStartEditing() override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetCurrentText(std::string& text) override;
    void SetCurrentText(const std::string& text) override;
    bool GetValue(std::string& text) override;
    void SetValue(const std::string& text) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                    const CGXStyle* old) override;
    void Hide() override;
    bool OnLButtonDown(unsigned flags, int x, int y) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;
    bool OnMouseMove(unsigned flags, int x, int y) override;
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override;
    bool OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnGridCancelMode() override;
    bool Copy() override;
    bool CanPaste() override;
    bool Paste() override;
    void GetSortKey(ROWCOL row, ROWCOL col, const CGXSortInfo& info, const CGXStyle& style,
                    std::string& text) override;
    bool FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool currentPos,
                  bool select) override;
    bool ReplaceSel(const std::string& text) override;
    bool ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col) override;
    bool GetSelectedText(std::string& text) override;
    bool ValidateString(const std::string&) override { return true; }

    // Activates at a point of the cell: the field under it becomes current (in an empty cell only
    // when forced), and the press reaches the row (a spin steps, the button opens the calendar).
    virtual bool ActivateAtPoint(unsigned flags, int x, int y, bool force);
    // The gadgets of a cell that is not edited, each in its rectangle within the cell's content
    // rectangle: the spin, a number, a name list, a literal text and the calendar button (drawn
    // pressed while the editor's second modified flag is set).
    virtual void DrawSpinGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                const platform::Rect& cellRect);
    virtual void DrawNumericGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                   const platform::Rect& cellRect);
    virtual void DrawListGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                const platform::Rect& cellRect);
    virtual void DrawStaticGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                  const platform::Rect& cellRect);
    virtual void DrawButtonGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                  const platform::Rect& cellRect);

    CGXBDateTimeCtrl& Editor() { return m_editor; }
    CGXCaptiveDateTimeCtrl& Formatter() { return m_formatter; }

    bool m_bAlwaysShowSpin = false;
    bool m_bAlwaysShowButton = false;
    bool m_bStoreAsNumber = false;
    bool m_bTabMovesBetweenFields = false;
    std::string m_strSeparators = ",";

private:
    class EditorRow : public CGXBDateTimeCtrl {
        DECLARE_ARCHIVE_DYNAMIC(EditorRow)

    public:
        explicit EditorRow(CGXDateTimeCtrl& cell) : m_cell(cell) {}
        // The calendar goes before the window it belongs to.
        ~EditorRow() override { CancelPopups(); }
        bool OnChanging(double value) override;
        void OnChanged() override;
        bool PopupCalendar() override;

    private:
        CGXDateTimeCtrl& m_cell;
        // The window made for the editor, and the window it was made in.
        std::shared_ptr<void> m_holder;
        const void* m_windowParent = nullptr;
    };
    // A field of a row matches the search text (exactly: the whole text).
    static bool FieldMatches(const CGXBDTGadget& gadget, const std::string& find, bool matchCase, bool whole);
    void FocusOnly(int index);
    void ChooseCurrentField();
    void LayoutRow(CGXBDateTimeCtrl& row, platform::DrawingContext* dc, const platform::Rect& rect);
    // The size a text takes in the context's font, remembered per font and device.
    platform::Size Measure(platform::DrawingContext& dc, const std::string& text);
    platform::Rect ContentRect();
    bool ReadOnlyStyle(const CGXStyle& style) const;
    bool PasteAllowed();
    // A gadget's text, joined to the run of texts before it where both fill their boxes.
    void DrawGadgetText(platform::DrawingContext& dc, CGXBDTGadget& gadget, unsigned flags);
    void FlushTextRun(platform::DrawingContext& dc);
    void ResetFind();

    EditorRow m_editor{*this};
    CGXCaptiveDateTimeCtrl m_formatter;
    CGXCaptiveDateTimeCtrl m_renderer;
    unsigned m_id;
    bool m_bActive = false;
    bool m_bModified = false;
    bool m_bFormatHasDate = true;
    ROWCOL m_findRow = 0x7FFFFFFF, m_findCol = 0x7FFFFFFF;
    std::string m_findText;
    int m_findNext = 0;
    std::unordered_map<std::string, platform::Size> m_extents;
    platform::Font m_extentFont;
    int m_extentDpi = 0;
    int m_extentKind = -1;
    std::string m_run;
    platform::Rect m_runRect;
};
