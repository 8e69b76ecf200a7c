// The masked edit cell: input that must fit the mask of the cell's "Maskedit: Input Mask" attribute,
// unfilled positions shown with the prompt character, literals shown in place and skipped by the
// caret; the stored value holds only the entered characters. It edits in the edit cell's box and
// makes every change to the text itself.
#pragma once

#include <memory>

#include "grid/controls/gx_edit_control.h"
#include "grid/controls/gx_mask_data.h"

class CGXStylesMap;

extern const CGXControlClass GXControlClassCGXMaskControl;

class CGXMaskControl : public CGXEditControl {
public:
    // The mask data objects are made from the given class (one derived from CGXMaskData).
    CGXMaskControl(CGXGridCore* grid, unsigned id,
                   const platform::ArchiveClass* maskDataClass = &CGXMaskData::kClass);
    ~CGXMaskControl() override;
    const char* GetControlClass() const override { return "CGXMaskControl"; }
    const char* GetWndRuntimeClass() const override { return "CGXMaskControl"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXMaskControl; }
    static void RegisterUserAttributes(CGXStylesMap& map);
    // Replaces both mask data objects by new ones of the class; a class that makes no mask data
    // gives plain CGXMaskData.
    void CreateMaskData(const platform::ArchiveClass* maskDataClass);

    // Mask, prompt and maximum length of a cell's style into mask data.
    static void SetupMaskData(CGXMaskData& data, const CGXStyle& style);

    // Masked text never floats: activation re-evaluates nothing.
    void SetActive(bool active) override { SetActiveState(active); }
    void Init(ROWCOL row, ROWCOL col) override;
    bool Store() override;
    bool OnValidate() override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    bool GetCurrentText(std::string& text) override;
    void SetCurrentText(const std::string& text) override;
    bool GetValue(std::string& text) override;
    void SetValue(const std::string& text) override;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override;
    bool ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style) override;
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnGridCharString(const std::string& text, unsigned repeat, unsigned flags) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    // Activation by a double click, the caret on an editable position.
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;
    bool Copy() override;
    bool Paste() override;
    bool CanPaste() override;
    bool ReplaceSel(const std::string& text) override;
    bool ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col) override;
    bool CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool) override { return false; }

    bool OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool FilterChar(const std::string& text, unsigned repeat, unsigned flags) override;
    void OnEditPaste(const std::string& text) override;
    void OnEditChange() override;
    // A click in the active editor leaves the caret at the end of the input or on an editable
    // position.
    void OnEditMouseUp() override;
    // The masked editor's last line: its first visible line plus the lines its height holds, less
    // one (never before the first visible line).
    int GetLastVisibleLine() override;

    CGXMaskData& EditingData() { return *m_pEditData; }
    bool GetInsertMode() const { return m_bInsertMode; }

protected:
    // The masked editor is placed by the text height plus external leading plus one.
    int DrawLineHeight(const platform::TextMetrics& tm) const override
    {
        return tm.height + tm.externalLeading + 1;
    }

private:
    // The editor's selection in positions (a caret gives the same position twice).
    void GetSelPositions(int& start, int& end) const;
    void SetSelPositions(int start, int end);
    // The editor shows the editing data; with a text, that is read as display text first.
    void UpdateWindowText(const std::string* text = nullptr);
    // The editor shows the data after a change by the user: marked modified, the grid told.
    void Changed(int caret);
    // Tells the grid of a change of the editor (GX_EN_CHANGE: the cell was modified).
    void NotifyChange(unsigned code);
    bool ShiftDown() const;
    bool CtrlDown() const;
    // The caret of a click moved onto the first editable position at or after it (the last one
    // before it when there is none), never beyond the end of the input; the cell refreshed.
    void CaretOntoEditablePosition();

    std::unique_ptr<CGXMaskData> m_pEditData;
    std::unique_ptr<CGXMaskData> m_pFormatData;
    bool m_bInsertMode = true;
    bool m_bPastingMaskData = false;
};
