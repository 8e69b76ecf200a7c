// The window combo cells' combo box on Qt: a child combo box of the grid window (editable for the
// drop-down style) whose keys go to its owner first and whose user changes, list openings and
// closings are reported to the owner.
#pragma once

#include <memory>

#include "grid/engine/gx_combo_window.h"

class QComboBox;
class QWidget;

class CGXComboWindowQt : public CGXComboWindow {
public:
    CGXComboWindowQt(QWidget* grid, CGXComboWindowOwner* owner, bool dropDownList);
    ~CGXComboWindowQt() override;
    bool IsDropDownList() const override { return m_bList; }
    void ResetContent() override;
    int AddString(const std::string& text) override;
    int GetCount() const override;
    std::string GetLBText(int index) const override;
    int GetCurSel() const override;
    int SetCurSel(int index) override;
    std::string GetEditText() const override;
    void SetEditText(const std::string& text) override;
    void GetEditSel(int& start, int& end) const override;
    void SetEditSel(int start, int end) override;
    void ShowDropDown(bool show) override;
    bool GetDroppedState() const override;
    void SetCellFont(const CGXFont& font, int zoom) override;
    void Move(const GXRect& rect, int rows) override;
    void ShowOnly(const GXRect& part) override;
    void Show(bool show) override;
    bool IsVisible() const override;
    void SetFocus() override;
    bool HasFocus() const override;
    GXWindowHandle GetHandle() const override;
    void SetReadOnly(bool readOnly) override;
    void LimitText(int maximum) override;
    void SetColumns(const GXDropDownColumns& columns) override;
    void SetListWidth(int width) override;
    void SetItemColors(std::uint32_t text, std::uint32_t back) override;
    int TextWidth(const std::string& text) const override;
    void PostClick(int x, int y) override;
    void SetOwnerDraw(bool ownerDraw, unsigned id) override;
    QComboBox* GetWidget() const;
    // The title header of a multi-column list (null without titles).
    QWidget* GetHeader() const;

    class Box;
    class ColumnView;

private:
    Box* m_box;
    GXRect m_moved; // the selection field's rectangle last given to Move

    bool m_bList;
};

// Lets the grid windows make their combo cells' combo boxes (GXInit runs it).
void GXInstallComboWindows();
