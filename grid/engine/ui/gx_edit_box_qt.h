// The in-place editor of the edit cell on Qt: a child widget of the grid window behind the
// edit-box interface. Keys and characters typed into it go to the current cell's edit control.
#pragma once

#include <memory>

#include "grid/engine/gx_edit_box.h"

class CGXGridWnd;

class CGXEditBoxQt : public CGXEditBox {
public:
    explicit CGXEditBoxQt(CGXGridWnd* grid);
    ~CGXEditBoxQt() override;

    std::string GetText() const override;
    void SetText(const std::string& text) override;
    int GetTextLength() const override;
    void GetSel(int& start, int& end) const override;
    void SetSel(int start, int end) override;
    void ReplaceSel(const std::string& text) override;
    void LimitText(int maximum) override;
    void SetReadOnly(bool readOnly) override;
    bool GetModify() const override;
    void SetModify(bool modified) override;
    void SetLayout(bool multiLine, int alignment) override;
    void SetCellFont(const CGXFont& font, int zoom) override;
    void SetBackColor(unsigned color) override;
    void Move(const GXRect& rect) override;
    void Show(bool show) override;
    bool IsVisible() const override;
    void SetFocus() override;
    bool HasFocus() const override;

    class Line;

private:
    Line* m_line;
};
