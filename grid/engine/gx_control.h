// Cell controls: one object per control id and grid draws every cell of that id and edits the
// current cell. The base draws nothing; the static cell draws its text; the header cell draws a
// raised button face with its text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_range.h"

#include "platform/qt/gdi.h"

namespace platform {
class DrawingContext;
}
class CGXGridCore;
class CGXStyle;
class CGXChild;

// Keyboard messages of ProcessKeys.
inline constexpr unsigned GX_WM_KEYDOWN = 0x100, GX_WM_KEYUP = 0x101, GX_WM_CHAR = 0x102,
                          GX_WM_SYSKEYDOWN = 0x104, GX_WM_SYSKEYUP = 0x105, GX_WM_SYSCHAR = 0x106;

struct CGXSortInfo;

class CGXControl {
public:
    explicit CGXControl(CGXGridCore* grid);
    virtual ~CGXControl();
    CGXControl(const CGXControl&) = delete;
    CGXControl& operator=(const CGXControl&) = delete;

    CGXGridCore* Grid() const { return m_pGrid; }
    CGXGridWindow* GridWnd() const;
    bool IsInit() const { return m_bInit; }
    bool IsInitCell(ROWCOL row, ROWCOL col) const { return m_bInit && row == m_nRow && col == m_nCol; }
    ROWCOL Row() const { return m_nRow; }
    ROWCOL Col() const { return m_nCol; }
    const CGXStyle& GetCachedStyle();
    void FreeStyle(bool alsoGrid = false);
    void AddExcludeRect(const GXRect& rect);

    virtual const char* GetControlClass() const { return "CGXControl"; }
    virtual bool HasWindow() const { return false; }
    virtual void SetActive(bool) {}
    virtual bool IsActive() const { return false; }
    virtual void SetModify(bool) {}
    virtual bool GetModify() const { return false; }
    virtual void Init(ROWCOL row, ROWCOL col);
    virtual void Reset();
    virtual bool Store() { return false; }
    virtual bool OnValidate();
    virtual bool OnStartEditing();
    virtual bool OnCancelEditing();
    virtual void OnEndEditing();
    virtual bool OnLeftCell(ROWCOL newRow, ROWCOL newCol);
    virtual bool OnDeleteCell();
    virtual GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                               const CGXStyle* style = nullptr);
    virtual void DrawCurrentCellFrame(platform::DrawingContext& dc, const GXRect& rect);
    virtual void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                      const CGXStyle& style, const CGXStyle* standard);
    virtual void DrawBackground(platform::DrawingContext& dc, const GXRect& rect, const CGXStyle& style,
                                bool erase = false);
    virtual void Draw3dFrame(platform::DrawingContext& dc, const GXRect& rect, const CGXStyle& style);
    virtual bool GetCurrentText(std::string& text);
    virtual void SetCurrentText(const std::string& text);
    virtual bool GetValue(std::string& text);
    virtual void SetValue(const std::string& text);
    virtual bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                                const CGXStyle& style);
    virtual bool SetControlText(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                                const CGXStyle* style = nullptr);
    virtual bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                            const CGXStyle* composed);
    virtual void Hide() {}
    virtual void Refresh();
    virtual bool OnLButtonUp(unsigned flags, int x, int y);
    virtual bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags);
    virtual bool OnGridKeyDown(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridChar(const std::string&, unsigned, unsigned) { return false; }
    virtual bool OnGridSysKeyDown(unsigned, unsigned, unsigned) { return false; }
    // Clipboard-side front ends: without the clipboard feature they answer neutrally.
    virtual bool Copy() { return false; }
    virtual bool Cut() { return false; }
    virtual bool Paste() { return false; }
    virtual bool CanCopy() { return m_bInit; }
    virtual bool CanCut() { return false; }
    virtual bool CanPaste() { return false; }
    virtual bool ReplaceSel(const std::string& text);
    virtual bool GetSelectedText(std::string& text);
    virtual bool IsReadOnly();
    virtual bool ValidateString(const std::string&) { return true; }
    virtual bool ValidatePaste(const std::string&) { return true; }
    virtual void OnGridCancelMode();
    // The text that a sort orders the cell by: the style's value.
    virtual void GetSortKey(ROWCOL row, ROWCOL col, const CGXSortInfo& info, const CGXStyle& style,
                            std::string& text);

    // Child parts (buttons and arrows inside the cell), owned by the control.
    int AddChild(CGXChild* child); // takes the child; its position in the list
    CGXChild* GetChild(int index) const;
    int GetCount() const { return static_cast<int>(m_children.size()); }
    CGXChild* GetFocusChild() const { return m_pFocusChild; }
    void SetFocusChild(CGXChild* child) { m_pFocusChild = child; }
    // Places the children in the cell's rectangle; nothing here.
    virtual void OnInitChildren(ROWCOL, ROWCOL, const GXRect&) {}
    // A child was clicked: tells the grid.
    virtual void OnClickedButton(CGXChild* child);
    // Mouse messages for the children: the press goes to the child under the point (which becomes
    // the focus child), moves and the release to the focus child.
    virtual bool OnMouseMove(unsigned flags, int x, int y);
    virtual bool OnLButtonDown(unsigned flags, int x, int y);
    virtual bool OnLButtonDblClk(unsigned flags, int x, int y);
    virtual bool OnGridKeyUp(unsigned, unsigned, unsigned) { return false; }
    // The drop-down button's option of combo-box controls: shown in cells that are not current.
    virtual bool GetShowButtonAlways() const { return false; }

protected:
    // Lays the children out in the bound cell.
    void InitChildrenAtCell();
    // Draws the children, with the focus look in the focused current cell.
    void DrawChildren(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                      const CGXStyle& style);
    bool IsBlackWhite() const;
    CGXGridCore* m_pGrid;
    ROWCOL m_nRow = GX_INVALID_ROWCOL, m_nCol = GX_INVALID_ROWCOL;
    std::unique_ptr<CGXStyle> m_pStyle;
    bool m_bInit = false;
    std::vector<std::unique_ptr<CGXChild>> m_children;
    CGXChild* m_pFocusChild = nullptr;

public:
    static constexpr ROWCOL GX_INVALID_ROWCOL = 0xFFFFFFFFu;
};

// Text cells: the style's value drawn with the style's font, colour and alignment.
class CGXStatic : public CGXControl {
public:
    using CGXControl::CGXControl;
    const char* GetControlClass() const override { return "CGXStatic"; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    // The drawing flags of the style's alignment and wrapping.
    static unsigned TextFormat(const CGXStyle& style);
};

// Header cells: a button face (raised 3D edges when the properties ask for 3D buttons) with the
// text centred.
class CGXHeader : public CGXStatic {
public:
    using CGXStatic::CGXStatic;
    const char* GetControlClass() const override { return "CGXHeader"; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
};

platform::Rect GXToRect(const GXRect& r);
class CGXFont;
// The drawing layer's font for a grid font at a zoom percent.
platform::Font GXPlatformFont(const CGXFont& font, int zoom);
GXRect GXFromRect(const platform::Rect& r);
