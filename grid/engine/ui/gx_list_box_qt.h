// The list window of the list-box cell on Qt: a child list widget of the grid window. Keys go to the
// current cell's list-box control first; selections the user makes are reported to it.
#pragma once

#include "grid/engine/gx_grid_window.h"

class CGXGridWnd;
class QListWidget;

class CGXListBoxQt : public CGXListWindow {
public:
    explicit CGXListBoxQt(CGXGridWnd* grid);
    ~CGXListBoxQt() override;
    void ResetContent() override;
    void AddString(const std::string& text) override;
    int SelectString(const std::string& text) override;
    int GetCurSel() const override;
    void SetCurSel(int index) override;
    int GetCount() const override;
    std::string GetText(int index) const override;
    int ClickAt(int x, int y) override;
    void SetCellFont(const CGXFont& font, int zoom) override;
    void SetBackColor(unsigned color) override;
    void Move(const GXRect& rect) override;
    void ShowOnly(const GXRect& part) override;
    void Show(bool show) override;
    bool IsVisible() const override;
    void SetFocus() override;
    bool HasFocus() const override;
    // The list widget's window title, which a child list does not show.
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
    GXWindowHandle GetHandle() const override;

    class List;
    QListWidget* GetWidget() const;

private:
    List* m_list;
};
