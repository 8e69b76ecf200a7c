// The grid's own combo-box cell: the edit cell with an arrow button at the right and a popup list
// of the style's choice list. Six value modes relate the stored value to the list: the text as
// typed, the choice the typed text fits, or the picked line's index (0- or 1-based), shown as the
// index or as the line's text.
#pragma once

#include <memory>
#include <string>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_drop_down_list.h"

extern const CGXControlClass GXControlClassCGXComboBox;

// Value mode bits.
inline constexpr unsigned GXCOMBO_TEXTFIT = 0x01, GXCOMBO_NOTEXTFIT = 0x02, GXCOMBO_ZEROBASED = 0x04,
                          GXCOMBO_ONEBASED = 0x08, GXCOMBO_DISPLAYCHOICE = 0x10;

class CGXComboBox : public CGXEditControl, public CGXDropDownOwner {
public:
    CGXComboBox(CGXGridCore* grid, unsigned editId, unsigned listId, unsigned flags);
    ~CGXComboBox() override;
    const char* GetControlClass() const override { return "CGXComboBox"; }
    const char* GetWndRuntimeClass() const override { return "CGXComboBox"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXComboBox; }

    void SetActive(bool active) override;
    void Init(ROWCOL row, ROWCOL col) override;
    void Reset() override;
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool vertical) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetValue(std::string& text) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    bool OnGridMouseActivate(GXWindowHandle, unsigned, unsigned, int& result) override;
    bool OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnEditSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool ReplaceSel(const std::string& text) override;
    void OnClickedButton(CGXChild* child) override;
    bool OnGridWndMsg(unsigned message) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;
    bool ValidateString(const std::string& text) override;
    bool GetShowButtonAlways() const override { return m_bDispBtn || m_bButtonHere; }

    // The popup: made, filled, placed and taken away.
    virtual std::unique_ptr<CGXDropDownList> CreateDropDownWindow();
    virtual void ShowDropDown(bool show);
    virtual bool IsDroppedDown() const { return m_pDropDown != nullptr; }
    virtual void StoreListSelection(CGXDropDownList& list);
    virtual void FillListBox(CGXDropDownList& list);
    // Where the popup goes, in grid client pixels.
    virtual GXRect GetDropDownRect(const GXRect& cell);
    virtual void DestroyDropDownWindow(std::unique_ptr<CGXDropDownList> list);

    void OnDropDownMessage(unsigned message, long lParam) override;
    void OnDropDownPostedKey(unsigned key) override;
    CGXDropDownList* GetDropDown() const { return m_pDropDown.get(); }
    unsigned GetFlags() const { return m_nFlags; }

    // Settings (fields of the control).
    bool m_bFillWithChoiceList = true;
    bool m_bWantArrowKeys = false;         // unused here; kept beside the other settings
    bool m_bDispBtn = false;               // the button in every cell
    bool m_bReserveOnlyWhereShown = false; // cells without a button use the full width
    bool m_bStaticInPlace = false;
    bool m_bFitButtonToText = true;
    int m_nButtonMargin = 1;

    // The popup's height and place: the list rectangle (screen pixels, as high as the drop-down
    // height) cut to count × text height + item height / 2, moved left to end at the cell's right
    // edge when it passes the desktop's right edge, above the cell when it passes the bottom, and
    // cut to the desktop.
    static GXRect PlaceDropDown(GXRect list, const GXRect& cellScreen, int count, int textHeight,
                                int itemHeight, const GXRect& desktop);

protected:
    // The cell's text height (measured once).
    int TextHeight(const CGXStyle& style);
    virtual void OnAccept();
    virtual void OnClose(bool keepFocus);
    std::unique_ptr<CGXDropDownList> TakeDropDown() { return std::move(m_pDropDown); }
    GXDropDownKind m_kind = GXDropDownKind::Plain;
    unsigned m_nFlags;
    unsigned m_nListId;
    CGXChild* m_pButton;
    std::unique_ptr<CGXDropDownList> m_pDropDown;
    int m_nTextHeight = 0;
    bool m_bButtonHere = false; // set while the current cell's button is drawn

private:
    class Button;
};

// The choice list's lines (CR, LF or CR LF); a last line end adds no empty line.
std::vector<std::string> GXChoiceLines(const std::string& choices);
