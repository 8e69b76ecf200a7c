// The check-list combo cell: its drop-down list has a check box per item and the cell's value is
// the set of checked items as one number (item i adds 2 to the power i; only the first 32 items
// have a bit). The cell always shows the choice list's first line as its caption and is never
// edited as text; every way of closing the list stores the check states at once.
#pragma once

#include <cstdint>
#include <string>

#include "grid/controls/gx_combo_box.h"

extern const CGXControlClass GXControlClassCGXCheckListComboBox;

class CGXCheckListComboBox : public CGXComboBox {
public:
    explicit CGXCheckListComboBox(CGXGridCore* grid);
    const char* GetControlClass() const override { return "CGXCheckListComboBox"; }
    const char* GetWndRuntimeClass() const override { return "CGXCheckListComboBox"; }
    const CGXControlClass& GetControlClassRecord() const override
    {
        return GXControlClassCGXCheckListComboBox;
    }
    void SetActive(bool) override {} // never active
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags) override;
    bool FilterChar(const std::string&, unsigned, unsigned) override { return false; }
    void StoreListSelection(CGXDropDownList& list) override;
    void FillListBox(CGXDropDownList& list) override;
    bool OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnClickedButton(CGXChild* child) override;
    int GetItemCount() const { return m_nCount; }
    void SetModify(bool modified) override { m_bModified = modified; }
    bool GetModify() const override { return m_bModified; }

    // A cell value as a bit mask: decimal digits up to 4294967295; anything else reads as 0.
    static std::uint32_t ParseMask(const std::string& value);

protected:
    void OnAccept() override;
    void OnClose(bool) override { OnAccept(); }

private:
    int m_nCount = 0;
    bool m_bModified = false;
};
