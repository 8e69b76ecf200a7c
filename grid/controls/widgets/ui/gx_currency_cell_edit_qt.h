// The money cell's in-place editor on Qt: the self-drawn money edit as a child of the grid window
// behind the edit-box interface. It edits amounts itself (its undo, clipboard commands and context
// menu included); keys that move between cells or leave the cell go to the cell control.
#pragma once

#include <memory>

#include "grid/engine/gx_edit_box.h"

class CGXBCurrencyEditWnd;
class CGXCurrencyEdit;
class CGXGridWnd;

class CGXCurrencyEditBoxQt : public CGXEditWindow {
public:
    CGXCurrencyEditBoxQt(CGXGridWnd* grid, CGXCurrencyEdit* owner);
    ~CGXCurrencyEditBoxQt() override;

    std::string GetText() const override;
    // A text that reads as no amount (an empty cell) shows zero.
    void SetText(const std::string& text) override;
    int GetTextLength() const override;
    void GetSel(int& start, int& end) const override;
    void SetSel(int start, int end) override;
    // The text with the selection replaced becomes the amount when it reads as one.
    void ReplaceSel(const std::string& text) override;
    void LimitText(int) override {}
    void SetReadOnly(bool readOnly) override;
    bool GetModify() const override { return m_bModified; }
    void SetModify(bool modified) override { m_bModified = modified; }
    void SetLayout(bool multiLine, int alignment) override;
    void SetCellFont(const CGXFont& font, int zoom) override;
    void SetBackColor(unsigned color) override;
    void Move(const GXRect& rect) override;
    void ShowOnly(const GXRect& part) override;
    void Show(bool show) override;
    bool IsVisible() const override;
    void SetFocus() override;
    bool HasFocus() const override;
    GXWindowHandle GetHandle() const override;

    void SetVertScrollBar(bool) override {}
    int GetFirstVisibleLine() const override { return 0; }
    void LineScroll(int) override {}
    std::unique_ptr<platform::DrawingContext> CreateMeasureContext() const override;
    bool IsComposing() const override { return false; }

    class Widget;
    // The widget (tests drive it).
    CGXBCurrencyEditWnd* GetWidget() const;

private:
    Widget* m_widget;
    CGXCurrencyEdit* m_owner;
    bool m_bModified = false;
    bool m_bSetting = false;
};

// Makes the money cells edit in this editor (called once at start-up).
void GXInstallCurrencyCellEdit();
