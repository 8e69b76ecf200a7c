// The edit cell with one change each: a vertical scroll bar in wrapping cells, a hot-spot button,
// spin arrows stepping an integer within optional bounds, and a password cell that shows '*'.
#pragma once

#include "grid/controls/gx_edit_control.h"

class CGXStylesMap;

extern const CGXControlClass GXControlClassCGXVScrollEdit, GXControlClassCGXHotSpotEdit,
    GXControlClassCGXSpinEdit, GXControlClassCGXPasswordControl;

class CGXVScrollEdit : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    const char* GetControlClass() const override { return "CGXVScrollEdit"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXVScrollEdit; }
    // Inactive cells wrap their text as the editor with its scroll bar does.
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
};

class CGXHotSpotEdit : public CGXEditControl {
public:
    CGXHotSpotEdit(CGXGridCore* grid, unsigned id);
    const char* GetControlClass() const override { return "CGXHotSpotEdit"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXHotSpotEdit; }
    void Init(ROWCOL row, ROWCOL col) override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;

private:
    CGXChild* m_pButton;
};

class CGXSpinEdit : public CGXEditControl {
public:
    CGXSpinEdit(CGXGridCore* grid, unsigned id);
    const char* GetControlClass() const override { return "CGXSpinEdit"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXSpinEdit; }
    // The bounds, wrap and start value attributes with their editing styles.
    static void RegisterUserAttributes(CGXStylesMap& map);
    void Init(ROWCOL row, ROWCOL col) override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;
    bool OnLButtonDown(unsigned flags, int x, int y) override;
    void OnClickedButton(CGXChild* child) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;

    // One step from value v (up or down) with the bounds as read at the last press.
    long Step(long v, bool up) const;
    // The value raised to the minimum and lowered to the maximum where they exist.
    long Clamp(long v) const;
    CGXChild* UpButton() const { return m_pUp; }
    CGXChild* DownButton() const { return m_pDown; }

private:
    void ReadAttributes(const CGXStyle& style);
    CGXChild* m_pUp;
    CGXChild* m_pDown;
    int m_nWrap = 0;
    long m_nMin = 0, m_nMax = 0, m_nStart = 0;
    bool m_bHasMin = false, m_bHasMax = false, m_bHasStart = false;
};

class CGXPasswordControl : public CGXEditControl {
public:
    CGXPasswordControl(CGXGridCore* grid, unsigned id);
    const char* GetControlClass() const override { return "CGXPasswordControl"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXPasswordControl; }
    // The edit cell's text with every character shown as the password character.
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    void SetValue(const std::string& text) override;
    bool GetCurrentText(std::string& text) override;
    void SetCurrentText(const std::string& text) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    // Nothing reaches the clipboard; both report success.
    bool Copy() override { return true; }
    bool Cut() override { return true; }
    // The text is hidden: searches never look into it, nor replace in it.
    bool FindText(const CGXFindReplaceState&, ROWCOL, ROWCOL, bool, bool) override { return false; }
    bool ReplaceAll(const CGXFindReplaceState&, ROWCOL, ROWCOL) override { return false; }
    bool ReplaceSel(const std::string& text) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
    bool OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnEditCtrlChar(unsigned character) override;
    bool FilterChar(const std::string& text, unsigned repeat, unsigned flags) override;
    void OnEditPaste(const std::string& text) override;
    void OnEditChange() override;
    // A press places the caret, also inside the selected characters.
    bool KeepsSelectionOnPress() const override { return false; }
    char PasswordChar() const { return m_cPassword; }

private:
    std::string Masked(const std::string& text) const;
    void ShowMasked();
    // Replaces the editor's selection in the text (cut to the maximum length, validated).
    bool Insert(const std::string& text);
    // Ctrl+Z: the text before the last change comes back; a second Ctrl+Z brings the change back.
    void Undo();
    bool m_bMask = true;
    // The text before the last change (typing at the caret adds to one change) and where its
    // caret was; a text set from outside leaves nothing to undo.
    bool m_bCanUndo = false;
    std::string m_sUndoText;
    int m_nUndoCaret = 0;
    int m_nTypedEnd = -1; // where the last typing ended, -1 when the last change was no typing
    char m_cPassword = '*';
    std::string m_sText; // the text while the editor shows it
};
