// The in-place edit box of the edit cell. The basic operations (text, selection, limit, layout,
// placement) are those of `CGXEditBox` in the window interface; a window-side editor that can do
// more offers the operations below as well.
//
// Positions count the editor's characters: UTF-16 code units, a line break ("\r\n", "\r" or "\n"
// in the text) counting as one. `GetText` gives lines joined by "\r\n".
#pragma once

#include <memory>

#include "grid/engine/gx_grid_window.h"

namespace platform {
class DrawingContext;
}

class CGXEditWindow : public CGXEditBox {
public:
    // Lines shown with a vertical scroll bar (in the multi-line layout only).
    virtual void SetVertScrollBar(bool show) = 0;
    // The first line shown, and scrolling the text by a number of lines (negative: up).
    virtual int GetFirstVisibleLine() const = 0;
    virtual void LineScroll(int lines) = 0;
    // A drawing context measuring text as the grid window draws it (for the character under a point).
    virtual std::unique_ptr<platform::DrawingContext> CreateMeasureContext() const = 0;
    // Whether an input-method composition is running in the box (its preedit text is shown).
    virtual bool IsComposing() const = 0;
};

// Conversions between byte offsets of UTF-8 text and editor positions (see above).
int GXEditPosFromByte(const std::string& text, std::size_t byte);
std::size_t GXEditByteFromPos(const std::string& text, int pos);
// The editor's length of a text.
int GXEditLength(const std::string& text);
// The text cut to at most `maximum` bytes (never splitting a character or "\r\n"); 0 or less:
// unchanged. The maximum length of a cell counts the bytes of its text.
std::string GXEditCut(const std::string& text, int maximum);
