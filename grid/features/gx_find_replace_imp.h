// Find and replace in a grid: the search goes down (or up) the current cell's column through the
// display text of each cell, driven by one modeless find or replace dialog for the whole process.
#pragma once

#include <functional>
#include <string>

#include "grid/engine/gx_abstract_imp.h"

// The dialog's flags: those it is created with and those of its notifications.
inline constexpr unsigned GX_FR_DOWN = 0x1, GX_FR_WHOLEWORD = 0x2, GX_FR_MATCHCASE = 0x4, GX_FR_FINDNEXT = 0x8,
                          GX_FR_REPLACE = 0x10, GX_FR_REPLACEALL = 0x20, GX_FR_DIALOGTERM = 0x40,
                          GX_FR_HIDEWHOLEWORD = 0x10000;

// The modeless find (replace) dialog as the feature sees it. Its notifications reach the grid that
// owns it through CGXGridCore::OnFindReplace with the dialog; the last one carries GX_FR_DIALOGTERM.
class CGXFindReplaceDialog {
public:
    virtual ~CGXFindReplaceDialog() = default;
    // The flags of the notification being handled.
    virtual unsigned GetFlags() const = 0;
    virtual std::string GetFindString() const = 0;
    virtual std::string GetReplaceString() const = 0;
    // Shows the dialog and makes it active.
    virtual void Activate() = 0;
    // Closes the dialog as its close box does (it notifies GX_FR_DIALOGTERM).
    virtual void Close() = 0;
};

// Creates and shows the dialog (find only or replace) with the texts and flags for the owner grid;
// none when it cannot. The window side sets it; headless no dialog opens.
using GXFindReplaceDialogCreator = std::function<CGXFindReplaceDialog*(
    bool findOnly, const std::string& find, const std::string& replace, unsigned flags, CGXGridCore* owner)>;
GXFindReplaceDialogCreator& GXGetFindReplaceDialogCreator();
// Shows the dialog of the kind asked for with the preset text: an open dialog of that kind is
// activated, one of the other kind is closed first; the owner is remembered when none was open.
void OpenFindReplaceDialog(bool findOnly, const std::string& preset, CGXGridCore* owner);

// A grid that goes: the find/replace state forgets it as the grid searched and as the owner, and
// the dialog recorded with it as owner is closed and forgotten.
void GXFindReplaceForgetGrid(CGXGridCore* grid);

class CGXGridFindReplaceImp : public CGXAbstractGridFindReplaceImp {
public:
    void OnShowFindReplaceDialog(CGXGridCore* grid, bool findOnly) override;
    bool OnFindNext(CGXGridCore* grid, const std::string& text, bool next, bool matchCase) override;
    bool FindTextInCell(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state,
                        std::uint32_t row, std::uint32_t col, bool current, bool select) override;
    bool FindText(CGXGridCore* grid, std::uint32_t& row, std::uint32_t& col, bool select) override;
    bool FindNext(CGXGridCore* grid, bool select) override;
    void OnReplaceSel(CGXGridCore* grid, const std::string& find, bool next, bool matchCase,
                      const std::string& replace) override;
    void OnReplaceAll(CGXGridCore* grid, const std::string& find, const std::string& replace,
                      bool matchCase) override;
    void OnFindReplace(CGXGridCore* grid, void* dialog) override;
    bool ReplaceAllInCell(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state,
                          std::uint32_t row, std::uint32_t col) override;
};

// The text with every occurrence of the search form (already folded unless case-sensitive)
// replaced; the occurrences are found in a folded copy of the same length, so the text keeps its
// own letter case and no replacement is scanned again. count gets the number replaced.
std::string GXReplaceFolded(const std::string& text, const std::string& searchForm, const std::string& replacement,
                            bool caseSensitive, int& count);
// ASCII letters upper-cased; every other byte as it is (the length never changes).
std::string GXFoldCase(std::string text);
