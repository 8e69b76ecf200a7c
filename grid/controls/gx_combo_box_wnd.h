// The window combo cell: inactive cells are static text with an arrow button; the current cell,
// once active, gets a real combo box moved over it whose list shows up to 8 items. With an index
// base the value is the selected item's index plus the base; otherwise it is the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_combo_window.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "platform/combo_box_styles.h"

extern const CGXControlClass GXControlClassCGXComboBoxWnd;

class CGXComboBoxWnd : public CGXStatic, public CGXComboWindowOwner {
public:
    explicit CGXComboBoxWnd(CGXGridCore* grid);
    ~CGXComboBoxWnd() override;
    const char* GetControlClass() const override { return "CGXComboBoxWnd"; }
    const char* GetWndRuntimeClass() const override { return "CGXComboBoxWnd"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXComboBoxWnd; }
    // Makes the combo box with a window style (CBS_DROPDOWN or CBS_DROPDOWNLIST, owner-drawn with
    // CBS_OWNERDRAWFIXED or CBS_OWNERDRAWVARIABLE) and an id as a child of the grid window; only a
    // combo that is not owner-drawn keeps plain strings that find and replace look into.
    bool CreateComboWindow(std::uint32_t style, unsigned id);
    std::uint32_t GetComboStyle() const { return m_dwStyle; }
    unsigned GetComboId() const { return m_nComboId; }
    bool IsOwnerDrawn() const
    {
        return (m_dwStyle & (platform::CBS_OWNERDRAWFIXED | platform::CBS_OWNERDRAWVARIABLE)) != 0;
    }
    // Draws one item of an owner-drawn combo: the items of its open list, its selection field and
    // its inactive cells are drawn through it. Nothing in this class: an owner-drawn combo's class
    // draws its items.
    virtual void DrawItem(GXDrawItemStruct& item);
    // Measures one item of an owner-drawn combo's list (the height comes proposed); nothing here.
    virtual void MeasureItem(GXMeasureItemStruct& item);
    // Where the first item sorts against the second in an owner-drawn sorted combo (-1 before, 0
    // equal, 1 after); here 0.
    virtual int CompareItem(const GXCompareItemStruct& item);
    // The data word of an item (the combo's CB_SETITEMDATA and CB_GETITEMDATA): setting answers -1
    // for an item that is not there, reading gives ~0.
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t GetItemData(int index) const;
    CGXComboWindow* GetComboWindow() const { return m_pCombo.get(); }
    GXWindowHandle GetWndPtr() const override { return m_pCombo ? m_pCombo->GetHandle() : nullptr; }
    bool HasWindow() const override { return m_pCombo != nullptr; }

    void SetActive(bool active) override;
    bool IsActive() const override { return m_bActive; }
    void SetModify(bool modified) override { m_bModified = modified; }
    bool GetModify() const override { return m_bModified; }
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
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
    void Hide() override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    // Find searches the current text from the selection (the active cell) or the shown text;
    // ReplaceSel puts a text over the edit selection and selects it; GetSelectedText gives the
    // selected part (an index mode without the choice display: the selected index with its base).
    bool FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                  bool select) override;
    bool ReplaceSel(const std::string& text) override;
    bool GetSelectedText(std::string& text) override;
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override;
    virtual bool OnGridCharString(const std::string& text, unsigned repeat, unsigned flags);
    bool OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col) override;
    void OnClickedButton(CGXChild* child) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;
    bool ValidateString(const std::string& text) override;
    bool GetShowButtonAlways() const override { return m_bDispBtn; }

    // Which keys the combo box keeps; true when the key was handled here or by the grid.
    virtual bool ProcessComboKey(unsigned key);
    // The edit text of a drop-down combo when not empty, else the selected item's text.
    std::string GetComboText() const;
    // The edit selection in editor positions (end -1: to the end; a negative start reads as 0). A
    // drop-down-list combo, which has no edit part, remembers the selection set last.
    void GetEditSel(int& start, int& end) const;
    void SetEditSel(int start, int end);
    // The rectangle the combo box took at the last drawing (its list's room included).
    GXRect GetComboRect() const { return m_comboRect; }
    int GetListRows() const { return m_nListRows; }

    bool OnComboKeyDown(unsigned key) override { return ProcessComboKey(key); }
    void OnComboSelChange() override;
    void OnComboEditChange() override;
    void OnComboDropDown() override;
    void OnComboCloseUp() override;
    bool OnComboDrawItem(GXDrawItemStruct& item) override;
    bool OnComboMeasureItem(GXMeasureItemStruct& item) override;

    int m_nBorder = 3;
    bool m_bFillWithChoiceList = true;
    bool m_bWantArrowKeys = false;
    int m_nIndexValue = -1; // -1 text; 0 or 1 the index base
    bool m_bDispChoice = false;
    bool m_bDropOnClick = true;
    bool m_bDispBtn = false;
    bool m_bReserveOnlyWhereShown = true;
    // The window and the arrow take the text's height (placed by the vertical alignment) instead
    // of the cell's.
    bool m_bFitToText = false;
    // Where the window would overlap the cell's frame, the item height shrinks instead of the
    // window growing by a border above and below.
    bool m_bKeepCellHeight = false;
    // Find and replace look into the texts (set at the window's creation: not owner-drawn).
    bool m_bPlainStrings = true;
    // Inactive cells of an owner-drawn combo get a one-pixel frame around their item.
    bool m_bFramedItems = true;

protected:
    // The text height of the style's font (0 without a window system).
    int TextHeight(const CGXStyle& style);
    // The text-fitted part of a rectangle (fit-to-text), as the arrow button and the window take it.
    GXRect FitToText(const GXRect& rect, const CGXStyle& style, int height);
    // The arrow button's rows of a rectangle under fit-to-text (the text's height and two borders,
    // placed by the vertical alignment); the owner-drawn item of an inactive cell takes the same.
    void PlaceLikeTheButton(GXRect& r, const GXRect& cell, const CGXStyle& style);
    // An inactive cell of an owner-drawn combo: background, frame and the item through DrawItem.
    void DrawOwnerDrawnCell(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                            const CGXStyle& style);
    // Where the active cell's window goes, from the cell's content rectangle.
    virtual GXRect GetComboWindowRect(const GXRect& content) { return content; }
    // The room below the selection field that the dropped list of rows lines takes.
    virtual int GetDropDownRoom(int rows, int lineHeight) const
    {
        return rows * (lineHeight + 2 * m_nBorder + 2);
    }
    // The edit selection as byte offsets of text (the edit part's text), first <= second; and a
    // selection set by byte offsets. The combo box counts its selection in editor positions.
    void GetEditSelBytes(const std::string& text, std::size_t& from, std::size_t& to) const;
    void SetEditSelBytes(const std::string& text, std::size_t from, std::size_t to);
    // The arrow button of inactive cells.
    CGXChild* GetArrowButton() const { return m_pButton; }
    // Posts a click to the combo box where its own arrow lies: at the arrow button's place (its
    // rectangle in the inactive cell) moved into the window, 5 pixels in.
    void PostArrowClick(const GXRect& button);

private:
    bool ActivateAndOpen();
    std::unique_ptr<CGXComboWindow> m_pCombo;
    CGXChild* m_pButton;
    bool m_bActive = false, m_bModified = false;
    std::string m_sSavedText;
    int m_nSavedSel = -1;
    GXRect m_comboRect{};
    int m_nListRows = 0;
    int m_nTextHeight = 0;
    int m_nEditSelStart = 0, m_nEditSelEnd = -1;
    std::uint32_t m_dwStyle = 0;
    unsigned m_nComboId = 0;
    std::vector<std::uintptr_t> m_itemData;
};
