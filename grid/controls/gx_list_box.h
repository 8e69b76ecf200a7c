// The list-box cell: the lines of the choice list with the line equal to the value highlighted;
// when the cell is active a list window over the cell lets the user pick a line, which is stored
// as the value when the grid stores the cell. Only a change by the user (a pick, or a text set into
// the cell, which selects no line) marks the cell modified, so activating a cell whose value matches no line keeps
// its value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_control.h"

extern const CGXControlClass GXControlClassCGXListBox;

class CGXListBox : public CGXControl {
public:
    CGXListBox(CGXGridCore* grid, unsigned id);
    ~CGXListBox() override;
    const char* GetControlClass() const override { return "CGXListBox"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXListBox; }
    // The window part's class record.
    const char* GetWndRuntimeClass() const override { return "CGXListBox"; }
    GXWindowHandle GetWndPtr() const override { return m_pList ? m_pList->GetHandle() : nullptr; }
    bool HasWindow() const override { return m_pList != nullptr; }
    CGXListWindow* GetListWindow() const { return m_pList.get(); }

    void SetActive(bool active) override;
    bool IsActive() const override { return m_bActive; }
    void SetModify(bool modified) override { m_bModified = modified; }
    bool GetModify() const override { return m_bModified; }
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetCurrentText(std::string& text) override;
    void SetCurrentText(const std::string& text) override;
    void Hide() override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;
    bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags) override;

    // Makes the list window, hidden until the control becomes active.
    virtual void CreateControl();
    // Loads the lines and selects the first one beginning with the cell's display text.
    virtual void FillList();
    // From the list window: a key pressed there; true when the grid took it (a system key, one
    // with Alt, is the grid's to take or leave: the list never handles it).
    bool OnListKeyDown(unsigned key, unsigned repeat, unsigned flags);
    // From the list window: the user selected another line.
    void OnListSelChange();

    // The lines of a choice list (split at CR, LF or CR LF; empty lines count).
    static std::vector<std::string> Lines(const std::string& choices);
    // The first line shown when drawing a cell whose text area holds `visible` lines.
    static std::size_t FirstVisibleLine(const std::vector<std::string>& lines, const std::string& value,
                                        int visible);

private:
    bool Activate(unsigned flags, int x, int y);
    static int Margin();
    unsigned m_nId;
    bool m_bActive = false;
    bool m_bModified = false;
    bool m_bFilled = false; // the list holds this activation's lines
    bool m_bClickPending = false;
    int m_nClickX = 0, m_nClickY = 0;
    std::unique_ptr<CGXListWindow> m_pList;
};
