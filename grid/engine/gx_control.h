// Cell controls: one object per control id and grid draws every cell of that id and edits the
// current cell. The base draws nothing; the static cell draws its text; the header cell draws a
// raised button face with its text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_range.h"

#include "platform/gdi.h"

namespace platform {
class DrawingContext;
}
class CGXGridCore;
class CGXStyle;
class CGXChild;

// Keyboard messages of ProcessKeys.
inline constexpr unsigned GX_WM_KEYDOWN = 0x100, GX_WM_KEYUP = 0x101, GX_WM_CHAR = 0x102,
                          GX_WM_DEADCHAR = 0x103, GX_WM_SYSKEYDOWN = 0x104, GX_WM_SYSKEYUP = 0x105,
                          GX_WM_SYSCHAR = 0x106, GX_WM_SYSDEADCHAR = 0x107;
// Scroll messages a control hears through OnGridWndMsg.
inline constexpr unsigned GX_WM_HSCROLL = 0x114, GX_WM_VSCROLL = 0x115;

// The search of the find/replace feature (gx_abstract_imp.h).
struct CGXFindReplaceState;

// The class record of a cell control: its name and its base class's record.
struct CGXControlClass {
    const char* name;
    const CGXControlClass* base;
};
extern const CGXControlClass GXControlClassCGXControl, GXControlClassCGXStatic, GXControlClassCGXHeader;

// Collects the bytes of one multi-byte character typed byte by byte (a lead byte of UTF-8 starts
// it). With nothing pending: a lead byte is kept (answer true, text empty); any other byte is a
// one-byte text (answer false). With a character pending: the byte is added; the answer is true
// and the text is the whole character once it is complete, else empty.
struct GXDoubleByteState {
    bool pending = false;
    std::string lead;
};
bool GXGetDoubleByteChar(unsigned character, std::string& text, GXDoubleByteState& state);
// Key data of a character message whose key is a whole character's code point (the window's typed
// characters beyond ASCII), not one byte of it: ProcessKeys gives it on whole, assembling nothing.
inline constexpr unsigned GX_KEYDATA_CODEPOINT = 0x02000000;
// A character message's character as the UTF-8 text the controls take: with GX_KEYDATA_CODEPOINT
// the code point's text; otherwise (and for ASCII) its one byte.
std::string GXCharacterText(unsigned character, unsigned flags);

// The clipboard as cell controls use it, by format name ("CF_TEXT", "CF_OEMTEXT"). The window side
// installs it; headless there is none and clipboard operations of the controls answer false.
class CGXControlClipboard {
public:
    virtual ~CGXControlClipboard() = default;
    virtual bool IsFormatAvailable(const std::string& format) const = 0;
    // Whether the grid's own style format is on the clipboard.
    virtual bool HasGridStyles() const = 0;
    virtual std::optional<std::string> GetData(const std::string& format) const = 0;
    // Adds the format to what the clipboard holds (nothing else is removed).
    virtual bool SetData(const std::string& format, const std::string& bytes) = 0;
    // Empties the clipboard before a copy puts its formats on it.
    virtual bool Empty() { return true; }
};
CGXControlClipboard* GXGetControlClipboard();
// Installs the clipboard (null removes it); answers the previous one.
std::unique_ptr<CGXControlClipboard> GXSetControlClipboard(std::unique_ptr<CGXControlClipboard> clipboard);

// Cell tips of a control: whether a cell needs one, its kind (1 text, 2 bitmap) and the tip
// window's set-up. The tip object itself is a feature; controls only hold and ask it.
class CGXCellTipWnd;
class CGXCellTipBase {
public:
    virtual ~CGXCellTipBase() = default;
    virtual bool NeedsCellTip(ROWCOL row, ROWCOL col, const std::string& text) = 0;
    virtual int GetCellTipKind(ROWCOL row, ROWCOL col, const std::string& text) = 0;
    virtual void InitCellTip(CGXCellTipWnd* tip, ROWCOL row, ROWCOL col, const CGXStyle& style) = 0;
};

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
    // The part to show of a window placed over a cell: all of it, but for a cell scrolled away under
    // the frozen rows or columns (a block partly scrolled out) only what lies in the grid's scrolling
    // part, so that the window never covers the frozen cells.
    GXRect ShownPartOfWindow(ROWCOL row, ROWCOL col, const GXRect& window);
    // Selects the style's font through the grid; answers the font selected before.
    platform::Font LoadFont(platform::DrawingContext& dc, const CGXStyle& style);
    // The control's window part is of the window class (never for windowless controls).
    bool IsKindOf(const char* windowClass) const;
    // Told by the control's window when it lost the focus to newWindow: unless that is the grid
    // window or the grid ignores focus changes, the grid window hears WM_KILLFOCUS with newWindow,
    // so that it learns that the focus left the grid.
    void NotifyGridKillFocus(GXWindowHandle newWindow);
    // The control's class record or one of its bases is the record (or has its name).
    bool IsKindOfControlClass(const CGXControlClass& record) const;

    // The class name; its record with the base records.
    virtual const char* GetControlClass() const { return "CGXControl"; }
    virtual const CGXControlClass& GetControlClassRecord() const { return GXControlClassCGXControl; }
    // The window class of the control's window part ("GXEDIT" for edit windows); null when
    // windowless.
    virtual const char* GetWndRuntimeClass() const { return nullptr; }
    // The control's window part; none for windowless controls.
    virtual GXWindowHandle GetWndPtr() const { return nullptr; }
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
    virtual bool OnModifyCell();
    virtual bool OnCancelEditing();
    virtual void OnEndEditing();
    virtual bool OnCanceledEditing();
    virtual bool OnLeftCell(ROWCOL newRow, ROWCOL newCol);
    virtual bool OnDeleteCell();
    virtual GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                               const CGXStyle* style = nullptr);
    // The size with the style's borders and grid lines added.
    virtual platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style);
    virtual platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                    const CGXStyle& style, const CGXStyle* standard, bool flag);
    virtual bool CanFloatCell(ROWCOL row, ROWCOL col, const CGXStyle& style, bool flag);
    virtual bool CanMergeCell(ROWCOL row, ROWCOL col, const CGXStyle& style, int direction);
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
    virtual bool ConvertControlTextToValue(std::string&, ROWCOL, ROWCOL, const CGXStyle*) { return true; }
    virtual bool StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                            const CGXStyle* composed);
    // Puts the edited value of the current cell into the style; answers false.
    virtual bool TransferValueToStyle(ROWCOL row, ROWCOL col, CGXStyle& style);
    // The index-th line (from 0) of a choice list; false and empty past its end.
    virtual bool GetChoiceListItem(std::string& text, const std::string& choices, int index);
    // The index of the line equal to search (case ignored), else, unless exact, of the first line
    // that begins with it; -1 and an empty text when none.
    virtual int FindStringInChoiceList(std::string& text, const std::string& search,
                                       const std::string& choices, bool exact);
    virtual void Hide() {}
    virtual void Refresh();

    // Mouse messages for the children: a press goes to the child under the point (which becomes
    // the focus child), moves and the release to the focus child; clicks inside the cell also
    // reach the grid's notifications.
    virtual bool OnMouseMove(unsigned flags, int x, int y);
    virtual bool OnMouseMoveOver(ROWCOL row, ROWCOL col, unsigned flags, int x, int y);
    virtual bool OnLButtonDown(unsigned flags, int x, int y);
    virtual bool OnLButtonUp(unsigned flags, int x, int y);
    virtual bool OnLButtonDblClk(unsigned flags, int x, int y);
    virtual bool OnMButtonDown(unsigned flags, int x, int y);
    virtual bool OnMButtonUp(unsigned flags, int x, int y);
    virtual bool OnMButtonDblClk(unsigned flags, int x, int y);
    virtual bool OnRButtonDown(unsigned flags, int x, int y);
    virtual bool OnRButtonUp(unsigned flags, int x, int y);
    virtual bool OnRButtonDblClk(unsigned flags, int x, int y);
    virtual bool OnGridMouseActivate(GXWindowHandle, unsigned, unsigned, int&) { return false; }
    virtual bool OnGridPreTranslateMessage(unsigned, unsigned, long) { return false; }

    virtual bool ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags);
    virtual bool OnGridKeyDown(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridKeyUp(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridChar(const std::string&, unsigned, unsigned) { return false; }
    virtual bool OnGridDoubleByteChar(const std::string&, unsigned, unsigned) { return false; }
    virtual bool OnGridDeadChar(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysKeyDown(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysKeyUp(unsigned, unsigned, unsigned) { return false; }
    virtual bool OnGridSysChar(const std::string&, unsigned, unsigned) { return false; }
    virtual bool OnGridSysDeadChar(unsigned, unsigned, unsigned) { return false; }

    // Clipboard: an active control copies its selected text as CF_TEXT; a bound current cell
    // otherwise goes through the grid's cell copy, cut and clear.
    virtual bool Copy();
    virtual bool Cut();
    virtual bool Paste();
    virtual bool Clear();
    virtual bool CanCopy();
    virtual bool CanCut();
    virtual bool CanPaste();
    virtual bool CanClear();
    virtual bool IsClipboardDataAvailable();

    // Find and replace in the cell: the grid's find-replace feature; false without it.
    virtual bool FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                          bool select);
    virtual bool ReplaceSel(const std::string& text);
    virtual bool ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col);
    virtual bool GetSelectedText(std::string& text);
    virtual bool OnCommand(unsigned, long) { return false; }
    // Scroll messages while active: a covered, merged or floated current cell reaching into the
    // frozen rows or columns stores and deactivates.
    virtual bool OnGridWndMsg(unsigned message);
    virtual bool OnGridCtlColor(platform::DrawingContext&, GXWindowHandle, unsigned) { return false; }
    virtual void OnGridWinIniChange(const std::string& section);
    virtual void OnGridSysColorChange();
    virtual bool IsReadOnly();
    virtual void OnGridCancelMode();
    virtual bool ValidateString(const std::string&) { return true; }
    virtual bool ValidatePaste(const std::string&) { return true; }
    // Told the typed characters whose text the validation refused; nothing here.
    virtual void OnCharRejected(const std::string&) {}
    virtual bool UseCoveringCellOnClick() { return false; }
    // Whether a header cell is drawn pressed (the mark-edit-header feature); false without it.
    virtual bool GetMarkHeaderState(ROWCOL row, ROWCOL col, const CGXStyle& style);

    // Cell tips: the tip object's answers; false, 0x7FFFFFFF and nothing without one.
    virtual bool NeedsCellTip(ROWCOL row, ROWCOL col, const std::string& text);
    virtual int GetCellTipKind(ROWCOL row, ROWCOL col, const std::string& text);
    virtual void InitCellTip(CGXCellTipWnd* tip, ROWCOL row, ROWCOL col, const CGXStyle& style);
    // The control takes the tip object (null removes it).
    void SetCellTip(std::unique_ptr<CGXCellTipBase> tip) { m_pCellTip = std::move(tip); }
    CGXCellTipBase* GetCellTip() const { return m_pCellTip.get(); }
    // Gives the control the cell tip object when it has none.
    void EnableCellTip();
    // The text that a sort orders the cell by: the style's value.
    virtual void GetSortKey(ROWCOL row, ROWCOL col, const CGXSortInfo& info, const CGXStyle& style,
                            std::string& text);

    // Child parts (buttons and arrows inside the cell), owned by the control.
    virtual int AddChild(CGXChild* child); // takes the child; its position in the list
    virtual CGXChild* GetChild(int index) const;
    virtual int GetCount() const { return static_cast<int>(m_children.size()); }
    virtual CGXChild* GetFocusChild() const { return m_pFocusChild; }
    virtual void SetFocusChild(CGXChild* child) { m_pFocusChild = child; }
    // Places the children in the cell's rectangle; nothing here.
    virtual void OnInitChildren(ROWCOL, ROWCOL, const GXRect&) {}
    // A child was clicked: tells the grid.
    virtual void OnClickedButton(CGXChild* child);
    // The drop-down button's option of combo-box controls: shown in cells that are not current.
    virtual bool GetShowButtonAlways() const { return false; }

protected:
    // Lays the children out in the bound cell.
    void InitChildrenAtCell();
    // Draws the children, with the focus look in the focused current cell.
    void DrawChildren(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                      const CGXStyle& style);
    bool IsBlackWhite() const;
    // Queues the bound cell for a later evaluation of floating text.
    void QueueCell();
    // A release or double click of a button: the focus child (or the children under the point) and
    // the grid's notification for a point inside the cell.
    bool ButtonUp(int button, unsigned flags, int x, int y);
    bool ButtonDblClk(int button, unsigned flags, int x, int y);
    bool ButtonDown(int button, unsigned flags, int x, int y);
    CGXGridCore* m_pGrid;
    ROWCOL m_nRow = GX_INVALID_ROWCOL, m_nCol = GX_INVALID_ROWCOL;
    std::unique_ptr<CGXStyle> m_pStyle;
    bool m_bInit = false;
    std::vector<std::unique_ptr<CGXChild>> m_children;
    CGXChild* m_pFocusChild = nullptr;
    GXDoubleByteState m_doubleByte;
    std::unique_ptr<CGXCellTipBase> m_pCellTip;

public:
    static constexpr ROWCOL GX_INVALID_ROWCOL = 0xFFFFFFFFu;
};

// Text cells: the style's value drawn with the style's font, colour and alignment, with ellipsis
// or turned as the style asks, or the pool bitmap that the value names.
class CGXStatic : public CGXControl {
public:
    using CGXControl::CGXControl;
    const char* GetControlClass() const override { return "CGXStatic"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXStatic; }
    // The cell rectangle less the text margin: m on the left, m / 2 on the right (m + 1 for
    // right-aligned text).
    GXRect GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect = nullptr,
                       const CGXStyle* style = nullptr) override;
    platform::Size AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style) override;
    platform::Size CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                            const CGXStyle* standard, bool flag) override;
    bool CanFloatCell(ROWCOL row, ROWCOL col, const CGXStyle& style, bool flag) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    // The drawing flags of the style's alignment and wrapping.
    static unsigned TextFormat(const CGXStyle& style);
    // Half the system's frame width when that is at least 3, else 2.
    static int TextMargin();
};

// Header cells: a button face (raised 3D edges when the properties ask for 3D headers, two dark
// lines when pressed) with the text; the current cell's frame is the focus frame.
class CGXHeader : public CGXStatic {
public:
    using CGXStatic::CGXStatic;
    const char* GetControlClass() const override { return "CGXHeader"; }
    const CGXControlClass& GetControlClassRecord() const override { return GXControlClassCGXHeader; }
    void DrawCurrentCellFrame(platform::DrawingContext& dc, const GXRect& rect) override;
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
};

platform::Rect GXToRect(const GXRect& r);
class CGXFont;
// The drawing layer's font for a grid font at a zoom percent.
platform::Font GXPlatformFont(const CGXFont& font, int zoom);
GXRect GXFromRect(const platform::Rect& r);
