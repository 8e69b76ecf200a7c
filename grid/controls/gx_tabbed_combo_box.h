// The multi-column combo cell: each choice-list line is a record of tab-separated fields; the key
// column is stored, the text column shown and typed (and completed). The drop-down paints the
// records as columns, with the first line as column titles in a header when asked. Cells with
// the same unique choice-list id share lookup maps kept in the grid's parameter object.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "grid/controls/gx_combo_box.h"

extern const CGXControlClass GXControlClassCGXTabbedComboBox;

class CGXStylesMap;

class CGXTabbedComboBox : public CGXComboBox {
public:
    using ChoiceMap = std::unordered_map<std::string, std::string>;
    CGXTabbedComboBox(CGXGridCore* grid, unsigned editId, unsigned listId);
    ~CGXTabbedComboBox() override;
    const char* GetControlClass() const override { return "CGXTabbedComboBox"; }
    const char* GetWndRuntimeClass() const override { return "CGXTabbedComboBox"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXTabbedComboBox; }
    // The tab-list attributes with their editing styles.
    static void RegisterUserAttributes(CGXStylesMap& map);

    void Init(ROWCOL row, ROWCOL col) override;
    bool OnValidate() override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetValue(std::string& text) override;
    void SetValue(const std::string& text) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                    const CGXStyle* composed) override;
    bool ValidateString(const std::string& text) override;
    bool FilterChar(const std::string& text, unsigned repeat, unsigned flags) override;
    bool OnGridCharString(const std::string& text, unsigned repeat, unsigned flags) override;

    std::unique_ptr<CGXDropDownList> CreateDropDownWindow() override;
    void ShowDropDown(bool show) override;
    void StoreListSelection(CGXDropDownList& list) override;
    void FillListBox(CGXDropDownList& list) override;
    GXRect GetDropDownRect(const GXRect& cell) override;
    void DestroyDropDownWindow(std::unique_ptr<CGXDropDownList> list) override;
    // Completes the edit text from the text column, selecting the completed part.
    virtual void CompleteText();

    // The shared maps of the style's unique id, built when missing; null for ids below 1.
    ChoiceMap* GetKeyMap(const CGXStyle& style);
    ChoiceMap* GetTextMap(const CGXStyle& style);
    // Frees the maps of an id (-1: all) and counts the change.
    static void FreeListMaps(CGXGridParam* param, int id);

    // Column widths: a number in the widths text at its position wins; else the measured width + 4
    // when every column is shown or the column is the text column, else 0.
    static std::vector<int> ColumnWidths(const std::vector<int>& measured, const std::string& widths,
                                         bool showAll, int textColumn);
    const std::vector<int>& GetTabStops() const { return m_tabStops; }
    // The tab-stop array made for n entries (each 0), and one entry set (an index outside it is
    // ignored).
    void SetTabStopCount(int n) { m_tabStops.assign(static_cast<std::size_t>(std::max(0, n)), 0); }
    void SetTabStop(int i, int x)
    {
        if (i >= 0 && static_cast<std::size_t>(i) < m_tabStops.size())
            m_tabStops[static_cast<std::size_t>(i)] = x;
    }
    int GetTotalWidth() const { return m_nTotalWidth; }

    int m_nKeyCol = 0, m_nTextCol = 0;
    bool m_bShowAllCols = true, m_bTitles = true;
    int m_nSortCol = -1;
    std::string m_sColWidths;
    std::uint32_t m_rgbSeparator = 0xC0C0C0;
    bool m_bAutoComplete = true;

private:
    void ReadAttributes(const CGXStyle& style);
    // The line whose key (text) field equals the text, through the style's map or the list.
    bool FindLine(const CGXStyle& style, const std::string& text, bool byKey, std::string& line);
    int m_nItemHeight = 10;
    int m_nLastListId = 0, m_nLastMapCounter = -1;
    int m_nTotalWidth = 0;
    std::vector<int> m_tabStops;
    bool m_bListFilled = false;
    std::unique_ptr<CGXDropDownList> m_pKept;
    GXDropDownColumns m_columns;
    bool m_bCompleting = false;
    // Without a unique id: the lookups of the last choice list seen (first line wins), so that
    // drawing many cells over one list does not search it for every cell.
    struct ListCache {
        std::shared_ptr<const std::string> source;
        int column = -1;
        bool titles = false;
        ChoiceMap lines;
    };
    ListCache m_keyCache, m_textCache;
};
