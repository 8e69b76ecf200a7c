// The money cell: stores a plain number text ("-1234.50") and shows it in the currency form that the
// cell's "Currency: ..." attributes describe over the locale's notation. It edits in the edit cell's
// box and makes every typed change itself, so the box always shows an amount in canonical form.
#pragma once

#include <memory>

#include "grid/controls/gx_edit_control.h"
#include "grid/controls/widgets/gx_currency_edit.h"
#include "grid/controls/widgets/gx_currency_format.h"

class CGXStylesMap;
class CGXCalculatorPopup;

extern const CGXControlClass GXControlClassCGXCurrencyEdit;

class CGXCurrencyEdit;
// The window side's money edit for the current cell (none headless: the cell then edits in the
// grid window's edit box). owner: the cell control that owns the editor for the editor's lifetime.
using GXCurrencyEditBoxMaker = std::unique_ptr<CGXEditBox> (*)(CGXGridWindow& grid, CGXCurrencyEdit* owner);
void GXSetCurrencyEditBoxMaker(GXCurrencyEditBoxMaker maker);

class CGXCurrencyEdit : public CGXEditControl {
public:
    CGXCurrencyEdit(CGXGridCore* grid, unsigned id);
    ~CGXCurrencyEdit() override;
    const char* GetControlClass() const override { return "CGXCurrencyEdit"; }
    const char* GetWndRuntimeClass() const override { return "CGXCurrencyEdit"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXCurrencyEdit; }
    static void RegisterUserAttributes(CGXStylesMap& map);

    // The format a style's currency attributes give over the locale's notation; every shown,
    // edited, converted and sorted amount of the cell takes its format from here.
    virtual void ApplyStyle(CGXBCurrencyEdit::Format& format, const CGXStyle& style) const;
    // The bound cell's format as its editor shows it: the currency attributes, the cell's interior
    // as background and its text colour for both signs; false when no cell is bound.
    bool GetEditFormat(CGXBCurrencyEdit::Format& format);
    // The stored form of an amount: '-' for negative amounts, N digits after a '.'.
    static std::string ValueText(double amount, bool negative, const CGXBCurrencyEdit::Format& format);

    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    bool OnValidate() override;
    bool GetValue(std::string& text) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    void GetSortKey(ROWCOL row, ROWCOL col, const CGXSortInfo& info, const CGXStyle& style,
                    std::string& text) override;
    // Space turns the sign of the inactive current cell; Delete is left to the grid.
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    // A typed printable character activates the cell and is typed into its edit; a character of
    // more than one byte is swallowed (OnGridCharString).
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override;
    bool OnGridDoubleByteChar(const std::string& text, unsigned repeat, unsigned flags) override;
    // While bound: activates the cell; a text that reads as an amount is shown in the cell's form
    // (another text changes nothing); the cell is marked modified either way.
    void SetCurrentText(const std::string& text) override;
    // On the current cell: a new value for an unedited cell or a new control rebinds it; new
    // currency attributes reformat what the edit shows, keeping an edited amount.
    bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                    const CGXStyle* composed) override;
    // Replaces in the shown text and stores the amount the result reads as (nothing when it reads as
    // none). Replacing a text with the decimal separator by one without keeps the fraction apart.
    bool ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col) override;
    // Money never floats: activation re-evaluates nothing.
    void SetActive(bool active) override { SetActiveState(active); }
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }
    bool OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool FilterChar(const std::string& text, unsigned repeat, unsigned flags) override;
    // Always taken: characters of more than one byte are no part of an amount.
    bool OnGridCharString(const std::string& text, unsigned repeat, unsigned flags) override;
    bool OnEditSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    // The character under a point of the cell as it is drawn (placed by the cell's horizontal and
    // vertical alignment); -1 none, or an unedited cell without a value.
    int CalcCharFromPoint(int x, int y) override;

    // The calculator button: in the current cell when the fourth character of "Currency:
    // Attributes" is not '0'. The button, F2 and Alt+Down open the calculator under the cell with
    // its amount; a completed calculation becomes the cell's amount (modified, not yet stored).
    static bool ShowsCalculatorButton(const CGXStyle& style);
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    void OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    void OnClickedButton(CGXChild* child) override;
    bool ShowCalculator();
    bool IsCalculatorOpen() const;
    // The calculator's entry text (a point as its decimal point); false when it reads as no amount.
    bool OnCalculatorResult(const std::string& entry);
    CGXChild* GetCalculatorButton() const { return m_pCalcButton; }

    // Find compares the search text and the cells' texts as whole numbers instead of as text.
    bool FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                  bool select) override;
    bool m_bNumericSearch = false;

    // Keep the low digits of a too long integer part (else the amount is scaled down), and group
    // padding characters too; both are copied into every format the cell builds.
    bool m_bDecimalShiftIn = false;
    bool m_bPaddingOption = false;

protected:
    std::unique_ptr<CGXEditBox> CreateBox() override;
    // The money edit is placed by the text height plus external leading plus one.
    int DrawLineHeight(const platform::TextMetrics& tm) const override
    {
        return tm.height + tm.externalLeading + 1;
    }

private:
    // The whole-number readings of a search text and a cell text equal and are not 0 (numeric search).
    static bool NumbersMatch(const CGXBCurrencyEdit::Format& format, const std::string& search,
                             const std::string& text);
    // The bound cell's format, its amount read from the edit box (false when the text is no amount).
    bool ReadBox(CGXBCurrencyEdit::Format& format, double& amount, bool& negative);
    // The editing rules take the box's text, caret and selection; afterwards the box shows theirs.
    bool BeginEdit();
    void EndEdit(const std::string& before);

    CGXBCurrencyEdit m_editing{CGXBCurrencyEdit::Format(false)};
    CGXChild* m_pCalcButton = nullptr;
    std::unique_ptr<CGXCalculatorPopup> m_pCalculator;
    ROWCOL m_nLastFoundRow = 0;
};
