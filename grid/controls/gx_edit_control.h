// The edit cell: draws inactive cells as static text and edits the current cell in one in-place
// edit box that the grid window provides; the box's layout is switched, never re-created.
#pragma once

#include <memory>
#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_edit_box.h"
#include "grid/engine/gx_grid_core.h"

extern const CGXControlClass GXControlClassCGXEditControl;

// Style bits of the in-place editor's layout: a child window, visible, in the tab order; always
// multi-line in form, edited on one line scrolled sideways with GX_ES_AUTOHSCROLL; the alignment
// in the low two bits (0 left, 1 centred, 2 right).
inline constexpr unsigned GX_EDIT_WS_BASE = 0x50010000;
inline constexpr unsigned GX_ES_MULTILINE = 0x0004;
inline constexpr unsigned GX_ES_AUTOVSCROLL = 0x0040;
inline constexpr unsigned GX_ES_AUTOHSCROLL = 0x0080;
inline constexpr unsigned GX_ES_NOHIDESEL = 0x0100;
inline constexpr unsigned GX_ES_WANTRETURN = 0x1000;
// The notification code of a text change of the editor.
inline constexpr unsigned GX_EN_CHANGE = 0x0300;

class CGXEditControl : public CGXStatic {
public:
    CGXEditControl(CGXGridCore* grid, unsigned id);
    ~CGXEditControl() override;
    const char* GetControlClass() const override { return "CGXEditControl"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXEditControl; }
    // The run-time class of the window part.
    const char* GetWndRuntimeClass() const override { return "CGXEditControl"; }
    GXWindowHandle GetWndPtr() const override { return m_pBox ? m_pBox->GetHandle() : nullptr; }
    bool HasWindow() const override { return m_pBox != nullptr; }
    CGXEditBox* GetEditBox() const { return m_pBox.get(); }
    // Makes the in-place editor now rather than at the first binding; true when there is one (a
    // grid without a window has none).
    bool CreateEditWindow() { return EnsureBox(); }
    unsigned GetControlId() const { return m_nId; }

    void SetActive(bool active) override;
    bool IsActive() const override { return m_bActive; }
    void SetModify(bool modified) override;
    bool GetModify() const override;
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    // The grid's notification; where the grid agrees the cell's floating text is queued again.
    bool OnCanceledEditing() override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetCurrentText(std::string& text) override;
    void SetCurrentText(const std::string& text) override;
    bool GetValue(std::string& text) override;
    void SetValue(const std::string& text) override;
    void Hide() override;
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override;
    virtual bool OnGridCharString(const std::string& text, unsigned repeat, unsigned flags);
    bool ReplaceSel(const std::string& text) override;
    bool GetSelectedText(std::string& text) override;
    bool ValidatePaste(const std::string& text) override;
    using CGXControl::CanFloatCell;
    bool CanFloatCell(const CGXStyle& style, bool floatCell) const;
    // A cell with text floats into its neighbours (floatCell set); an empty one takes floated text.
    bool CanFloatCell(ROWCOL row, ROWCOL col, const CGXStyle& style, bool floatCell) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;
    // Searches the cell's text for the state's search form; with select, the match is selected in
    // the active editor (another cell is made current first). True when found.
    bool FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                  bool select) override;
    // Replaces every match in the cell's text (the active editor's from its selection start) and
    // stores the result; true when anything was replaced.
    bool ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col) override;
    // The character index (editor position) under a point of the bound cell's text, -1 for none.
    virtual int CalcCharFromPoint(int x, int y);
    // Set while an input-method composition runs in any edit cell.
    static bool IsComposing() { return s_bComposing; }

    // From the edit box: a key pressed while it has the focus; true when the grid took it.
    virtual bool OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags);
    // From the edit box: typed text ("\r" for Enter, "\n" for Ctrl+Enter, composed text whole);
    // false when the control inserted (or refused) it itself, true when the box's own handling is
    // to have it.
    virtual bool FilterChar(const std::string& text, unsigned repeat, unsigned flags);
    // From the edit box: pasted or dropped text, validated and cut to the maximum length.
    virtual void OnEditPaste(const std::string& text);
    // From the edit box: its text changed.
    virtual void OnEditChange();
    // From the edit box: a control character typed with Ctrl (3 Ctrl+C, 22 Ctrl+V, 24 Ctrl+X, …)
    // that the grid did not take as a key; true when the control dealt with it (the clipboard
    // keys), false when the box's own handling comes first; the grid hears the character after
    // that (OnEditCtrlCharToGrid).
    virtual bool OnEditCtrlChar(unsigned character);
    // The control character goes on to the grid's key processing; true when the grid took it.
    bool OnEditCtrlCharToGrid(unsigned character);
    // From the edit box: the mouse was pressed inside the selected text (still selected); the grid
    // hears of it. True when the caret is then to go where the press left it: the control is still
    // bound, active and its cell current.
    bool OnEditMouseDownInSelection();
    // From the edit box: the left button was released over it (after the box placed the caret).
    virtual void OnEditMouseUp() {}
    // From the edit box: a key pressed with Alt; true when the control took it.
    virtual bool OnEditSysKeyDown(unsigned, unsigned, unsigned) { return false; }
    // From the edit box: whether a press inside the selected text restores the selection while the
    // grid hears of it (otherwise the press places the caret as in any editor).
    virtual bool KeepsSelectionOnPress() const { return true; }
    // From the edit box: an input-method composition started or ended.
    void OnEditComposition(bool composing);

    // Replaces every occurrence of search in text, scanning on after each replacement; counts
    // the replacements when asked.
    static std::string ReplaceAllText(const std::string& text, const std::string& search,
                                      const std::string& replacement, bool caseSensitive,
                                      std::size_t from = 0, int* count = nullptr);

    // The editor's style for the bound cell and where it was placed (GX_ES_* and WS_VSCROLL bits);
    // format becomes the editor's client rectangle, at least a line and a pixel high, lineHeight
    // the cell font's line.
    virtual unsigned CalcEditStyle(GXRect& format, int& lineHeight);
    // Lays the editor out for the style CalcEditStyle gives and scrolls the caret's line into the
    // lines it shows; true when the layout changed.
    bool UpdateEditStyle();
    // The last line the editor shows: its first visible line plus as many lines as its height
    // holds (never before the first visible line).
    virtual int GetLastVisibleLine();
    unsigned GetEditStyle() const { return m_dwEditStyle; }

    bool GetAutoSize() const { return m_bAutoSize; }
    bool IsMultiLineLayout() const { return m_bMultiLine; }

protected:
    bool EnsureBox();
    // Activation alone, without re-evaluating the cell's floating text.
    void SetActiveState(bool active);
    // The in-place editor the control edits in; the grid window's edit box unless a kind of cell
    // has an editor of its own.
    virtual std::unique_ptr<CGXEditBox> CreateBox();
    // The line height that places a single-line editor in its cell (a centred editor moves down by
    // half of what the cell has beyond it, a bottom-aligned one sits that high above the bottom).
    virtual int DrawLineHeight(const platform::TextMetrics& tm) const { return tm.height + tm.externalLeading; }
    // The text with the editor's selection replaced by text.
    std::string TextWithSelReplaced(const std::string& text) const;
    void InsertText(const std::string& text);
    // Queues the bound cell's floating text and evaluates it.
    void EvalFloatingText();
    // Activation by a click: caret at index (-1: all selected).
    bool ActivateAt(int index);
    int m_nMaxLength = 0;
    unsigned m_nId;
    bool m_bActive = false;
    bool m_bBinding = false; // inside the inherited binding of Init
    bool m_bWrapText = false, m_bAllowEnter = false;
    bool m_bAutoSize = false, m_bVertScrollBar = false, m_bMultiLine = false;
    int m_nLineHeight = 0;
    int m_nTextHeight = 0; // the cell font's line (height and external leading)
    int m_nAlign = 0;      // 0 left, 1 centred, 2 right
    GXRect m_rectEdit;     // where the editor was placed
    unsigned m_dwEditStyle = 0;
    // Set when a text change moved floating text; the next Draw of the active cell then only moves
    // the editor (cleared there, and around each typed character).
    bool m_bFloatingChanged = false;
    CGXEditWindow* m_pEdit = nullptr; // the box's further operations, when it has them
    static bool s_bComposing;
    std::unique_ptr<CGXEditBox> m_pBox;
    std::string m_sValue; // the value while there is no box
};

// Every occurrence of search in text replaced, going on after each replacement (so a replacement
// holding the search text ends).
std::string GXReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);

// The library's control factory: header, static and edit cells; every other id gets the edit cell,
// 20132 (a record browser's preview) none.
class CGXDefaultControlFactory : public CGXControlFactory {
public:
    CGXControl* CreateControl(unsigned id, CGXGridCore* grid) override;
};
