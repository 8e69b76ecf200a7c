// The multi-column window combo cell: the records of the choice list (tab-separated fields) in a
// real combo box over the current cell, painted as columns with the first line as titles in a
// header above the list. The key column is stored, the text column shown in the selection field
// and typed, where it is completed from the entries (a character no entry continues is refused).
#pragma once

#include <string>
#include <vector>

#include "grid/controls/gx_combo_box_wnd.h"

extern const CGXControlClass GXControlClassCGXTabbedComboBoxWnd;

class CGXTabbedComboBoxWnd : public CGXComboBoxWnd {
public:
    explicit CGXTabbedComboBoxWnd(CGXGridCore* grid);
    // Makes the combo box (drop-down list style when dropDownList) as a child of the grid window.
    // Makes the combo box with the style plus WS_VSCROLL, CBS_NOINTEGRALHEIGHT, CBS_HASSTRINGS and
    // CBS_OWNERDRAWVARIABLE; its records keep plain strings.
    virtual bool CreateComboWindow(std::uint32_t style, unsigned id);
    // A read-only combo box opens no list and its edit part takes no typing.
    void SetReadOnly(bool readOnly);
    const char* GetControlClass() const override { return "CGXTabbedComboBoxWnd"; }
    const char* GetWndRuntimeClass() const override { return "CGXTabbedComboBoxWnd"; }
    const CGXControlClass& GetControlClassRecord() const override
    {
        return GXControlClassCGXTabbedComboBoxWnd;
    }

    void Init(ROWCOL row, ROWCOL col) override;
    bool OnValidate() override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetCurrentText(std::string& text) override;
    bool GetValue(std::string& text) override;
    void SetValue(const std::string& text) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                    const CGXStyle* composed) override;
    bool ValidateString(const std::string& text) override;
    bool ProcessComboKey(unsigned key) override;
    bool OnComboChar(const std::string& text) override;
    // A click opens the list of a drop-down-list cell (drop-on-click); a drop-down cell is opened
    // by its arrow button, which edits it first.
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    void OnClickedButton(CGXChild* child) override;
    // Paints a record as columns with separator lines (only its first field in the selection field
    // or when not every column is shown), selected records in the highlight colours and the others
    // in the item colours; nothing for item -1.
    void DrawItem(GXDrawItemStruct& item) override;
    // A record's height (as the combo box proposes it) grows to its tallest painted bitmap field.
    void MeasureItem(GXMeasureItemStruct& item) override;
    // Records keep the choice list's order (or the sort column's): every comparison answers -1.
    int CompareItem(const GXCompareItemStruct&) override { return -1; }

    const std::vector<int>& GetTabStops() const { return m_tabStops; }
    int GetTotalWidth() const { return m_nTotalWidth; }
    const std::string& GetTitleLine() const { return m_sTitles; }

    int m_nKeyCol = 0, m_nTextCol = 0;
    bool m_bShowAllCols = true, m_bTitles = true;
    int m_nSortCol = -1;
    std::string m_sColWidths;
    std::uint32_t m_rgbSeparator = 0xC0C0C0;
    // The colours of records that are not selected (the active cell's, set at its drawing).
    std::uint32_t m_rgbItemBack = 0xFFFFFF, m_rgbItemText = 0x000000;
    // Set before a posted click opens the list: the next drawing of the active cell only clears it.
    bool m_bSkipOneDrawing = false;

protected:
    GXRect GetComboWindowRect(const GXRect& content) override;
    int GetDropDownRoom(int rows, int lineHeight) const override { return rows * (lineHeight + 2) + 3; }

private:
    void ReadAttributes(const CGXStyle& style);
    // The choice list's records (sorted by the sort column, the title line kept on top).
    std::vector<std::string> Records(const CGXStyle& style) const;
    void Fill(const CGXStyle& style);
    // The entry's key field (entries carry the text field in front when the text column is above 0).
    std::string KeyOfEntry(const std::string& entry) const;
    // The fields of an entry that its painting shows (the first only when firstOnly).
    std::vector<std::string> PaintedFields(const std::string& entry, bool firstOnly) const;

    std::vector<int> m_tabStops;
    int m_nTotalWidth = 0;
    std::string m_sTitles;
};
