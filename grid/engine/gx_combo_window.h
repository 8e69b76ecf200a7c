// The real combo box that the window combo cells move over the current cell, as the controls see
// it: a list of items with a selection, an edit part (drop-down style) or none (drop-down-list
// style), and a drop-down list that the window system opens. The window reports keys, focus and
// changes to its owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "grid/engine/gx_grid_window.h"

class CGXFont;
struct GXDropDownColumns;
namespace platform {
class DrawingContext;
}

// What an owner-drawn combo box's item drawing gets: the control type and id, the item, what to
// draw and in which state, the combo's window, where to draw and the item's data word.
struct GXDrawItemStruct {
    unsigned CtlType = 0;
    unsigned CtlID = 0;
    int itemID = -1;
    unsigned itemAction = 0;
    unsigned itemState = 0;
    GXWindowHandle hwndItem = nullptr;
    platform::DrawingContext* hDC = nullptr;
    GXRect rcItem{};
    std::uintptr_t itemData = 0;
};

// What an owner-drawn combo box's item measuring gets: the control type and id, the item and its
// data word; the measuring sets the item's width and height (the height comes proposed).
struct GXMeasureItemStruct {
    unsigned CtlType = 0;
    unsigned CtlID = 0;
    int itemID = -1;
    unsigned itemWidth = 0;
    unsigned itemHeight = 0;
    std::uintptr_t itemData = 0;
};

// What an owner-drawn sorted combo box's item comparison gets: the control type and id, the combo's
// window and the two items with their data words.
struct GXCompareItemStruct {
    unsigned CtlType = 0;
    unsigned CtlID = 0;
    GXWindowHandle hwndItem = nullptr;
    int itemID1 = -1;
    std::uintptr_t itemData1 = 0;
    int itemID2 = -1;
    std::uintptr_t itemData2 = 0;
};

class CGXComboWindowOwner {
public:
    virtual ~CGXComboWindowOwner() = default;
    // A key pressed in the combo box (virtual-key code); true when the owner took it.
    virtual bool OnComboKeyDown(unsigned key) = 0;
    // Text typed into the combo box; true when the owner took it.
    virtual bool OnComboChar(const std::string&) { return false; }
    virtual void OnComboSelChange() = 0;
    virtual void OnComboEditChange() = 0;
    virtual void OnComboDropDown() = 0;
    virtual void OnComboCloseUp() = 0;
    // An owner-drawn combo box's item (of its list, or its selection field with ODS_COMBOBOXEDIT)
    // to draw, and to measure; false when the owner does not draw its items (they show as text).
    virtual bool OnComboDrawItem(GXDrawItemStruct&) { return false; }
    virtual bool OnComboMeasureItem(GXMeasureItemStruct&) { return false; }
};

class CGXComboWindow {
public:
    virtual ~CGXComboWindow() = default;
    virtual bool IsDropDownList() const = 0;
    virtual void ResetContent() = 0;
    virtual int AddString(const std::string& text) = 0;
    virtual int GetCount() const = 0;
    virtual std::string GetLBText(int index) const = 0;
    virtual int GetCurSel() const = 0;
    // -1 (and no selection) when the index is out of range.
    virtual int SetCurSel(int index) = 0;
    virtual std::string GetEditText() const = 0;
    virtual void SetEditText(const std::string& text) = 0;
    // The edit part's selection in editor positions (as the edit box's, not bytes); end -1: to
    // the end of the text.
    virtual void GetEditSel(int& start, int& end) const = 0;
    virtual void SetEditSel(int start, int end) = 0;
    virtual void ShowDropDown(bool show) = 0;
    virtual bool GetDroppedState() const = 0;
    virtual void SetCellFont(const CGXFont& font, int zoom) = 0;
    // The selection field's rectangle in grid client pixels; rows is how many lines its list shows.
    virtual void Move(const GXRect& rect, int rows) = 0;
    // Shows only a part of the window's cell area, as the edit box's.
    virtual void ShowOnly(const GXRect&) {}
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetFocus() = 0;
    virtual bool HasFocus() const = 0;
    // The combo box's window (none without a window system).
    virtual GXWindowHandle GetHandle() const { return nullptr; }
    virtual void SetReadOnly(bool readOnly) = 0;
    // The most characters the selection field takes; 0: no limit.
    virtual void LimitText(int) {}
    // Multi-column lists: the items are tab-separated records painted as columns (titles in a
    // header above the list); the selection field shows only an item's first field.
    virtual void SetColumns(const GXDropDownColumns&) {}
    // The dropped list is at least this wide (pixels).
    virtual void SetListWidth(int) {}
    // The text and background colours (RGB) of the dropped list's items that are not selected.
    virtual void SetItemColors(std::uint32_t, std::uint32_t) {}
    // The width of a text in the combo's font; -1 when it cannot be measured.
    virtual int TextWidth(const std::string&) const { return -1; }
    // Posts a press and a release of the left button at a point of the combo box (its own
    // pixels): once the events are read the box takes them as a click there (one on its arrow, or
    // anywhere in a drop-down-list box, opens the list).
    virtual void PostClick(int, int) {}
    // The owner draws and measures the items (the control id given to its drawing); else they
    // show as text.
    virtual void SetOwnerDraw(bool, unsigned) {}
};

// Index of the first item from the one after start (-1: the first) round to start that begins
// with the text (case ignored), or equals it when exact; -1 when none.
int GXComboFind(const CGXComboWindow& combo, int start, const std::string& text, bool exact);

// The window side makes combo boxes for the grid windows (set at the library's start-up); none
// headless.
using GXComboWindowMaker = std::unique_ptr<CGXComboWindow> (*)(CGXGridWindow& grid,
                                                               CGXComboWindowOwner* owner, bool dropDownList);
void GXSetComboWindowMaker(GXComboWindowMaker maker);
std::unique_ptr<CGXComboWindow> GXCreateComboWindow(CGXGridWindow& grid, CGXComboWindowOwner* owner,
                                                    bool dropDownList);
