// The in-place editor of the edit cell on Qt: one child widget of the grid window behind the
// edit-box interface. Its layout switches between word-wrapped lines and one line scrolled
// sideways; the widget is never re-created. Keys, typed and composed characters and pasted text
// go to the current cell's edit control, which validates them and cuts them to the maximum length.
#pragma once

#include <memory>

#include "grid/engine/gx_edit_box.h"

class CGXGridWnd;
class QPlainTextEdit;

class CGXEditBoxQt : public CGXEditWindow {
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
    void ShowOnly(const GXRect& part) override;
    void Show(bool show) override;
    bool IsVisible() const override;
    void SetFocus() override;
    bool HasFocus() const override;
    GXWindowHandle GetHandle() const override;
    int LineFromChar(int pos) const override;
    int GetLineCount() const override;

    void SetVertScrollBar(bool show) override;
    int GetFirstVisibleLine() const override;
    void LineScroll(int lines) override;
    std::unique_ptr<platform::DrawingContext> CreateMeasureContext() const override;
    bool IsComposing() const override;

    class Editor;
    // The widget (tests drive it).
    QPlainTextEdit* GetWidget() const;
    // Whether the one-line layout shows the text aligned (it fits) rather than left and scrolled.
    bool IsAligned() const;

private:
    Editor* m_edit;
};
