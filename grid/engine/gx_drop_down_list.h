// The popup list of the combo-box cells as the controls see it: a list of lines (with check boxes,
// or painted as columns) in a popup window of its own that the grid window provides. The popup
// never takes the activation from the grid's top-level window. The list reports to its owner (the
// cell control) by four messages; some it sends (the owner runs at once) and some it posts (the
// owner runs once the window system's queue reaches them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_window.h"

class CGXFont;

// The messages of a drop-down list to its owner.
inline constexpr unsigned GX_DROPDOWN_ACCEPT = 0x07AD;    // accept the selection and close
inline constexpr unsigned GX_DROPDOWN_CLOSE = 0x07B8;     // close; lParam non-zero: keep the focus
inline constexpr unsigned GX_DROPDOWN_SELMOVED = 0x07C3;  // the selection moved
inline constexpr unsigned GX_DROPDOWN_LOSTFOCUS = 0x07C4; // the list lost the focus

class CGXDropDownOwner {
public:
    virtual ~CGXDropDownOwner() = default;
    // A message of the list (sent or posted).
    virtual void OnDropDownMessage(unsigned message, long lParam) = 0;
    // A key down and up posted by the list to the owner's edit window (Tab after accepting).
    virtual void OnDropDownPostedKey(unsigned key) = 0;
};

// How the list answers its keys and clicks.
enum class GXDropDownKind {
    // Enter, Tab and a click on a line accept; Esc and Alt+Down close keeping the shown text; a
    // key that moved the selection reports it; losing the focus is posted as LOSTFOCUS.
    Plain,
    // Lines with check boxes (Space and clicks toggle them); Enter, Esc, Tab and Alt+Down accept;
    // clicks never close; losing the focus is posted as ACCEPT.
    CheckList,
};

// The column painting of tabbed lists: each line's tab-separated fields between the tab stops
// (cumulative right edges), with separator lines; the header row shows the titles.
struct GXDropDownColumns {
    bool showAll = true;         // every field; else only the first one across the line
    bool skipFirstField = false; // the first field is a copy of the text column (not painted)
    std::vector<int> tabStops;
    std::uint32_t separatorColor = 0xC0C0C0;
    int itemHeight = 0; // 0: the font's
    bool titles = false;
    std::string titleLine;
    int headerHeight = 0;
};

class CGXDropDownList {
public:
    virtual ~CGXDropDownList() = default;
    virtual void ResetContent() = 0;
    virtual int AddString(const std::string& text) = 0;
    virtual int GetCount() const = 0;
    virtual std::string GetText(int index) const = 0;
    virtual int GetCurSel() const = 0;
    virtual void SetCurSel(int index) = 0; // -1: none
    virtual int GetItemHeight() const = 0;
    virtual void SetTopIndex(int index) = 0;
    virtual void SetCellFont(const CGXFont& font, int zoom) = 0;
    virtual void SetColors(std::uint32_t text, std::uint32_t back) = 0;
    // Shows the popup at a rectangle in screen pixels (the header, when there is one, above it
    // or below it as the header rectangle says).
    virtual void Place(const GXRect& screen, const GXRect& header = GXRect{}) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetFocus() = 0;
    // Whether the focus is in the popup.
    virtual bool HasFocus() const = 0;
    // Posts a message to the owner (it arrives later, unless the list is gone by then).
    virtual void PostToOwner(unsigned message, long lParam) = 0;
    // Check boxes of a check list: 1 checked, 0 not.
    virtual void SetCheck(int, int) {}
    virtual int GetCheck(int) const { return 0; }
    virtual void SetColumns(const GXDropDownColumns&) {}
};

// Finds a line of a list: equal (case ignored) or, when prefix, beginning with the text (case
// ignored), from the line after start (-1: from the first) round to start; -1 when none.
int GXDropDownFind(const CGXDropDownList& list, int start, const std::string& text, bool prefix);
