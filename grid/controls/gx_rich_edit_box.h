// The editing window of the rich-text cell: formatted text with a selection, shown over the
// current cell. The window side offers one through GXRichEditBoxHook(); without it (headless) the
// cell edits in CGXRichTextBuffer, which keeps the same state without a window.
//
// Positions are the box's own: byte offsets of the plain text in the buffer, editor positions in a
// window. The cell only hands back positions the box gave it (and text lengths from GetTextLength).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "grid/engine/gx_grid_window.h"
#include "platform/rich_text.h"

// How a character format change reaches the text: the selection, and with GX_SCF_WORD also the
// word around a caret that selects nothing.
inline constexpr unsigned GX_SCF_SELECTION = 0x1, GX_SCF_WORD = 0x2;

// The format that every character of [from, to) of text shares: a member whose value differs
// within the range has its bit left out of the mask. An empty range gives the format at from.
platform::RichCharChange GXFormatOver(const platform::RichText& text, std::size_t from, std::size_t to);
// The alignment every paragraph that [from, to] touches shares (none when they differ).
std::optional<platform::RichAlign> GXAlignmentOver(const platform::RichText& text, std::size_t from,
                                                   std::size_t to);

// What the editing window tells the cell that uses it.
class CGXRichEditBoxOwner {
public:
    virtual ~CGXRichEditBoxOwner() = default;
    // A key pressed in the window: its virtual-key code, repeat count and key flags (0x4000: the
    // key was already down). The modifier state is the window's. True when the cell took it (the
    // editor then ignores it).
    virtual bool OnKeyDown(unsigned key, unsigned repeat, unsigned flags) = 0;
    // A character typed in the window (a letter typed with Ctrl as its control character, 1 to
    // 26), before the editor has it: true when the editor may take it, false to drop it.
    virtual bool OnChar(unsigned ch, unsigned repeat, unsigned flags) = 0;
    // A character the editor has had (after its own handling): it goes on to the grid.
    virtual void OnBoxCharHandled(unsigned ch, unsigned repeat, unsigned flags) = 0;
    // The content changed by the user.
    virtual void OnBoxChanged() = 0;
    // The window asks for this rectangle: its own width and the height its content needs.
    virtual void OnBoxRequestResize(const GXRect& requested) = 0;
    // The left button went down in the window.
    virtual void OnBoxLButtonDown() {}
};

class CGXRichEditBox {
public:
    virtual ~CGXRichEditBox() = default;
    virtual void SetOwner(CGXRichEditBoxOwner* owner) = 0;
    virtual platform::RichText GetRich() const = 0;
    // Replaces the content; the selection goes to the start, the modified flag stays.
    virtual void SetRich(const platform::RichText& text) = 0;
    // Paragraphs joined by "\n".
    virtual std::string GetText() const = 0;
    virtual int GetTextLength() const = 0;
    virtual void GetSel(int& start, int& end) const = 0;
    virtual void SetSel(int start, int end) = 0; // end -1: to the end
    virtual std::string GetSelText() const = 0;
    // Replaces the selection in the format at the caret; the caret ends after the text.
    virtual void ReplaceSel(const std::string& text) = 0;
    // The plain text as it would be with the selection replaced.
    virtual std::string TextWithSelReplaced(const std::string& text) const = 0;
    // The first match of what in [from, to) (to -1: the end); its start and length, start -1 when none.
    virtual int Find(const std::string& what, int from, int to, bool matchCase, int& length) const = 0;
    // Applies the members the change's mask names (flags: GX_SCF_SELECTION, GX_SCF_WORD).
    virtual void ChangeSelFormat(const platform::RichCharChange& change, unsigned flags) = 0;
    // The selection's format over all of it (a caret: the format typed text gets).
    virtual platform::RichCharChange GetSelFormat() const = 0;
    // The alignment the selection's paragraphs share (none when they differ).
    virtual std::optional<platform::RichAlign> GetAlignment() const = 0;
    virtual void SetAlignment(platform::RichAlign align) = 0;
    // The format new text gets in an empty box, and the paragraph default.
    virtual void SetDefaultFormat(const platform::RichCharFormat& format) = 0;
    virtual bool GetModify() const = 0;
    virtual void SetModify(bool modified) = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual bool IsReadOnly() const = 0;
    virtual void LimitText(int maximum) = 0; // bytes of the plain text; 0 none
    virtual void SetBackColor(unsigned color) = 0;
    virtual void SetWantReturn(bool want) = 0;
    virtual void Move(const GXRect& rect) = 0;
    // Shows only a part of the box (grid-window coordinates); its whole rectangle shows all of it.
    virtual void ShowOnly(const GXRect&) {}
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    // Hides the caret (while the cell lies partly under the frozen rows or columns) or shows it again.
    virtual void HideCaret(bool hide) = 0;
    virtual bool IsCaretHidden() const = 0;
    virtual void SetFocus() = 0;
    virtual bool HasFocus() const = 0;
    // The box's window (none for a window-less buffer).
    virtual GXWindowHandle GetHandle() const { return nullptr; }
    virtual int LineFromChar(int pos) const = 0;
    virtual int GetLineCount() const = 0;
    // A left button press and release at (x, y) of the box (the caret goes where they land).
    virtual void ClickAt(int /*x*/, int /*y*/) {}
    // Asks the box to report the height its content needs (OnBoxRequestResize).
    virtual void RequestResize() = 0;
    // Copies, cuts and pastes the selection through the rich-text clipboard.
    virtual void Copy() = 0;
    virtual void Cut() = 0;
    virtual void Paste(const std::string& rtf) = 0;
};

// The window-less box: the same state and editing, no window.
class CGXRichTextBuffer : public CGXRichEditBox {
public:
    void SetOwner(CGXRichEditBoxOwner* owner) override { m_owner = owner; }
    platform::RichText GetRich() const override { return m_text; }
    void SetRich(const platform::RichText& text) override;
    std::string GetText() const override { return m_text.Plain(); }
    int GetTextLength() const override { return static_cast<int>(m_text.Size()); }
    void GetSel(int& start, int& end) const override
    {
        start = m_start;
        end = m_end;
    }
    void SetSel(int start, int end) override;
    std::string GetSelText() const override;
    void ReplaceSel(const std::string& text) override;
    std::string TextWithSelReplaced(const std::string& text) const override
    {
        const std::string& p = m_text.Plain();
        return p.substr(0, static_cast<std::size_t>(m_start)) + text +
               p.substr(static_cast<std::size_t>(m_end));
    }
    int Find(const std::string& what, int from, int to, bool matchCase, int& length) const override;
    void ChangeSelFormat(const platform::RichCharChange& change, unsigned flags) override;
    platform::RichCharChange GetSelFormat() const override;
    std::optional<platform::RichAlign> GetAlignment() const override;
    void SetAlignment(platform::RichAlign align) override;
    void SetDefaultFormat(const platform::RichCharFormat& format) override { m_default = format; }
    bool GetModify() const override { return m_modified; }
    void SetModify(bool modified) override { m_modified = modified; }
    void SetReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    bool IsReadOnly() const override { return m_readOnly; }
    void LimitText(int maximum) override { m_limit = maximum; }
    void SetBackColor(unsigned) override {}
    void SetWantReturn(bool) override {}
    void Move(const GXRect& rect) override { m_rect = rect; }
    void Show(bool show) override { m_visible = show; }
    bool IsVisible() const override { return m_visible; }
    void HideCaret(bool hide) override { m_caretHidden = hide; }
    bool IsCaretHidden() const override { return m_caretHidden; }
    void SetFocus() override {}
    bool HasFocus() const override { return false; }
    int LineFromChar(int pos) const override
    {
        return static_cast<int>(m_text.ParagraphOf(static_cast<std::size_t>(pos)));
    }
    int GetLineCount() const override { return static_cast<int>(m_text.ParagraphCount()); }
    void RequestResize() override {}
    void Copy() override;
    void Cut() override;
    void Paste(const std::string& rtf) override;
    const GXRect& Rect() const { return m_rect; }

private:
    platform::RichText m_text;
    platform::RichCharFormat m_default;
    CGXRichEditBoxOwner* m_owner = nullptr;
    int m_start = 0, m_end = 0;
    bool m_modified = false, m_readOnly = false, m_visible = false, m_caretHidden = false;
    int m_limit = 0;
    GXRect m_rect;
};

class CGXGridWindow;
// Makes the editing window of a grid window (none: the cell uses a CGXRichTextBuffer).
std::function<std::unique_ptr<CGXRichEditBox>(CGXGridWindow& grid, unsigned id)>& GXRichEditBoxHook();
