/*
 * Puts a QTextEdit, made as a child of the grid's widget, behind the rich edit box interface. The
 * editor offers keys and characters to its owner first, edits with what the owner lets through and
 * then reports the characters as handled. The box turns the interface's calls into cursor and
 * document operations, with positions counted from 0 over the whole text and one for each
 * paragraph break. Content set by SetRich is kept from the owner's change notice by a flag that
 * both classes share. GXInstallRichEditBox has to run before the hook can make these boxes.
 */
#include "grid/controls/ui/gx_rich_edit_box_qt.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include "grid/controls/gx_rich_edit_box.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/ui/gx_widget_part.h"
#include "platform/qt/rich_text_qt.h"
#include "platform/qt/window.h"

namespace {

// The seven members MaskedFormat can carry over. GetSelFormat reports them all for a bare caret,
// whose single format cannot be mixed.
constexpr std::uint32_t kAllMembers = platform::RichCharChange::kBold | platform::RichCharChange::kItalic |
                                      platform::RichCharChange::kUnderline |
                                      platform::RichCharChange::kStrike | platform::RichCharChange::kFace |
                                      platform::RichCharChange::kColor | platform::RichCharChange::kSize;

// A Qt format that sets only the members the change names.
QTextCharFormat MaskedFormat(const platform::RichCharChange& change)
{
    const QTextCharFormat full = platform::QtCharFormat(change.format);
    // A merge leaves alone what this format does not set, so mixed text keeps its other
    // differences: a change naming only kBold makes a selection bold and keeps each run's size and
    // colour.
    QTextCharFormat q;
    if (change.mask & platform::RichCharChange::kBold)
        q.setFontWeight(full.fontWeight());
    if (change.mask & platform::RichCharChange::kItalic)
        q.setFontItalic(full.fontItalic());
    if (change.mask & platform::RichCharChange::kUnderline)
        q.setFontUnderline(full.fontUnderline());
    if (change.mask & platform::RichCharChange::kStrike)
        q.setFontStrikeOut(full.fontStrikeOut());
    // Face, size and colour are taken over only when the full format has them; a member named in
    // the mask but absent there changes nothing.
    if ((change.mask & platform::RichCharChange::kFace) && full.hasProperty(QTextFormat::FontFamilies))
        q.setProperty(QTextFormat::FontFamilies, full.property(QTextFormat::FontFamilies));
    if ((change.mask & platform::RichCharChange::kSize) && full.hasProperty(QTextFormat::FontPointSize))
        q.setFontPointSize(full.fontPointSize());
    if ((change.mask & platform::RichCharChange::kColor) && full.hasProperty(QTextFormat::ForegroundBrush))
        q.setForeground(full.foreground());
    return q;
}

// The widget that is typed into. Its owner may be null, so every call to it is guarded, and the
// box sets the public members directly.
class Editor : public QTextEdit {
public:
    explicit Editor(QWidget* parent) : QTextEdit(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // With no scroll bars, text that outgrows the window shows up only through the resize
        // request sent after each change.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setContextMenuPolicy(Qt::PreventContextMenu);
        // Tab arrives in keyPressEvent like other keys instead of moving the focus.
        setTabChangesFocus(false);
        setAcceptRichText(false); // pastes go through the cell's own rich-text reading
        // Qt's default margin would shift the text from the window's edge and add to the height
        // that RequestedRect reports.
        document()->setDocumentMargin(0);
        // A child that is not hidden explicitly would appear together with its parent.
        hide();
        QObject::connect(this, &QTextEdit::textChanged, this, [this] {
            // The owner hears of the change first and is then asked for room; neither happens
            // while SetRich fills the document.
            if (m_bSetting || !owner)
                return;
            owner->OnBoxChanged();
            owner->OnBoxRequestResize(RequestedRect());
        });
    }
    // The window's width with the height its content needs.
    GXRect RequestedRect() const
    {
        // The text wraps at the viewport's width, so only the height follows the content.
        return GXRect{0, 0, viewport()->width(), static_cast<int>(document()->size().height())};
    }
    // Not owned: the editor never deletes it.
    CGXRichEditBoxOwner* owner = nullptr;
    // True only while SetRich replaces the content.
    bool m_bSetting = false;
    bool m_bWantReturn = false;
    // The most UTF-8 bytes that typing may bring the text to; 0 or less sets no limit.
    int m_nLimit = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Told before the editor handles the press, so the owner still finds the old caret and
        // selection.
        if (owner && e->button() == Qt::LeftButton)
            owner->OnBoxLButtonDown();
        QTextEdit::mousePressEvent(e);
    }
    // A key passes through stages: OnKeyDown may take it whole, Ctrl+Up, Ctrl+Down and Enter are
    // carried out here, OnChar may drop the character, and what is left goes to QTextEdit.
    // OnBoxCharHandled comes last, when the text has already changed.
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        const unsigned vk = platform::VirtualKeyFromQt(*e);
        // The key's repeat count, and its flags: 0x4000 when the key was already down.
        const unsigned repeat = static_cast<unsigned>(e->count());
        const unsigned flags = e->isAutoRepeat() ? 0x4000 : 0;
        const bool letter = e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z;
        // A key whose vk is 0 is not offered to OnKeyDown, but it can still type its character
        // further down.
        if (owner && vk && owner->OnKeyDown(vk, repeat, flags)) {
            // A letter typed with Ctrl follows its key as its control character (Ctrl+C is 3).
            if (ctrl && letter)
                owner->OnChar(static_cast<unsigned>(e->key() - Qt::Key_A + 1), repeat, flags);
            return;
        }
        if (ctrl && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
            // Ctrl+Up: to the start of the paragraph, or of the one before when the caret is there
            // already; Ctrl+Down: to the start of the next paragraph (the end of the text after the
            // last). Shift extends the selection.
            QTextCursor c = textCursor();
            const QTextCursor::MoveMode mode =
                e->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
            if (e->key() == Qt::Key_Up)
                c.movePosition(c.atBlockStart() ? QTextCursor::PreviousBlock : QTextCursor::StartOfBlock,
                               mode);
            else if (!c.movePosition(QTextCursor::NextBlock, mode))
                c.movePosition(QTextCursor::End, mode);
            setTextCursor(c);
            ensureCursorVisible();
            return;
        }
        // In a read-only box this block is skipped and Enter goes on to the character handling
        // below.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !isReadOnly()) {
            // Enter types a carriage return, with Ctrl a line feed: the cell has it first and the
            // grid after the editor.
            const unsigned enter = ctrl ? 10 : 13;
            if (owner && !owner->OnChar(enter, repeat, flags))
                return;
            // A paragraph break in the formats at the caret, also in an empty paragraph (the
            // text editor's own Enter there would only reset the paragraph's format).
            if (m_nLimit > 0) {
                const QTextCursor c = textCursor();
                // The break counts as one byte and replaces the selection. With a limit of 20 and
                // 20 bytes of text, one selected letter gives 20 - 1 + 1 = 20 and the break is
                // made; with nothing selected it would be 21 and is refused.
                if (toPlainText().toStdString().size() - c.selectedText().toStdString().size() + 1 >
                    static_cast<std::size_t>(m_nLimit))
                    return;
            }
            QTextCursor c = textCursor();
            c.insertBlock(c.blockFormat(), c.charFormat());
            setTextCursor(c);
            ensureCursorVisible();
            if (owner)
                owner->OnBoxCharHandled(enter, repeat, flags);
            return;
        }
        // The character the key types: a letter typed with Ctrl as its control character (Ctrl+Z
        // is 26), else the key's text when it is one character.
        const QString text = e->text();
        // Counted in code points, so a character that takes two QChars, such as an emoji, still
        // counts as one.
        const QList<uint> points = text.toUcs4();
        unsigned ch = 0;
        if (ctrl && letter)
            ch = static_cast<unsigned>(e->key() - Qt::Key_A + 1);
        else if (!ctrl && points.size() == 1 && points[0] != 0x7F)
            ch = points[0];
        if (owner && ch) {
            if (!owner->OnChar(ch, repeat, flags))
                return; // dropped
            // Control characters such as Backspace (8) are not measured, so they still work when
            // the text is full. The measure is bytes: with a limit of 5 and "abcd" in the box, "e"
            // makes 5 and is typed, while "é" takes two bytes, makes 6 and is refused.
            if (ch >= 0x20 && m_nLimit > 0) {
                const QTextCursor c = textCursor();
                const std::size_t now =
                    toPlainText().toStdString().size() - c.selectedText().toStdString().size();
                if (now + text.toStdString().size() > static_cast<std::size_t>(m_nLimit))
                    return;
            }
        }
        QTextEdit::keyPressEvent(e);
        // The character goes on to the grid once the editor has had it; one beyond ASCII as its
        // UTF-8 bytes, one at a time, the way the grid reads characters from other windows.
        if (owner && ch && ch < 0x80) {
            owner->OnBoxCharHandled(ch, repeat, flags);
        } else if (owner && ch) {
            const char32_t point = static_cast<char32_t>(ch);
            // "é" goes out as 0xC3 and then 0xA9. The cast to unsigned char matters where char is
            // signed, as 0xC3 would otherwise widen to a huge value instead of 195.
            for (const char byte : QString::fromUcs4(&point, 1).toStdString())
                owner->OnBoxCharHandled(static_cast<unsigned char>(byte), repeat, flags);
        }
    }
};

class CGXRichEditBoxQt : public CGXRichEditBox {
public:
    explicit CGXRichEditBoxQt(QWidget* parent) : m_editor(new Editor(parent)) {}
    // Deleting the editor also takes it off its Qt parent's list of children. The box has to go
    // before that parent, which deletes the children it still has.
    ~CGXRichEditBoxQt() override { delete m_editor; }

    void SetOwner(CGXRichEditBoxOwner* owner) override { m_editor->owner = owner; }
    platform::RichText GetRich() const override
    {
        return platform::RichTextFromDocument(*m_editor->document());
    }
    // Replaces the whole content without a change notice to the owner and with the modified mark
    // as it was before, whatever filling the document does to it.
    void SetRich(const platform::RichText& text) override
    {
        m_editor->m_bSetting = true;
        const bool modified = m_editor->document()->isModified();
        platform::RichTextToDocument(text, *m_editor->document());
        m_editor->document()->setModified(modified);
        // A new cursor stands at position 0 with nothing selected, so no old selection carries
        // over to the new text.
        QTextCursor c(m_editor->document());
        m_editor->setTextCursor(c);
        m_editor->m_bSetting = false;
    }
    std::string GetText() const override { return m_editor->toPlainText().toStdString(); }
    int GetTextLength() const override
    {
        // Qt counts the closing paragraph separator too: an empty document has 1 character and
        // length 0, and "ab", a break and "c" have 5 and length 4.
        return static_cast<int>(m_editor->document()->characterCount()) - 1;
    }
    void GetSel(int& start, int& end) const override
    {
        const QTextCursor c = m_editor->textCursor();
        start = c.selectionStart();
        end = c.selectionEnd();
    }
    // The start becomes the anchor and the end the caret. A negative end means the end of the
    // text, and both are clamped to it, since Qt refuses positions outside the document: with 5
    // characters, SetSel(2, -1) selects 2 to 5 and SetSel(9, 9) puts the caret at 5.
    void SetSel(int start, int end) override
    {
        const int len = GetTextLength();
        if (end < 0)
            end = len;
        QTextCursor c(m_editor->document());
        c.setPosition(std::clamp(start, 0, len));
        c.setPosition(std::clamp(end, 0, len), QTextCursor::KeepAnchor);
        m_editor->setTextCursor(c);
    }
    std::string GetSelText() const override
    {
        QString s = m_editor->textCursor().selectedText();
        // Qt separates the paragraphs of a selection with U+2029, where toPlainText gives a line
        // feed; the replacement makes this text agree with GetText.
        s.replace(QChar(0x2029), '\n');
        return s.toStdString();
    }
    void ReplaceSel(const std::string& text) override
    {
        // Qt's read-only mode stops the user's editing only, while a cursor still changes the
        // document, so the mode is tested here as it is in Cut and Paste.
        if (m_editor->isReadOnly())
            return;
        QTextCursor c = m_editor->textCursor();
        c.insertText(QString::fromStdString(text));
        m_editor->setTextCursor(c);
        m_editor->document()->setModified(true);
    }
    // Builds the outcome in a copy and leaves the document alone. The cursor's positions index the
    // plain text directly, as a paragraph break is one character in both: "abcd" with 1 to 3
    // selected and "X" as the text gives "aXd".
    std::string TextWithSelReplaced(const std::string& text) const override
    {
        QString all = m_editor->toPlainText();
        const QTextCursor c = m_editor->textCursor();
        all.replace(c.selectionStart(), c.selectionEnd() - c.selectionStart(), QString::fromStdString(text));
        return all.toStdString();
    }
    // Returns the start of the first match from the given position, or -1. The length is set to
    // that of the searched text even when nothing is found.
    int Find(const std::string& what, int from, int to, bool matchCase, int& length) const override
    {
        const QString needle = QString::fromStdString(what);
        length = static_cast<int>(needle.size());
        if (needle.isEmpty())
            return -1;
        const QTextCursor hit = m_editor->document()->find(
            needle, from, matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags());
        // The match has to end at or before the upper bound, and a negative bound means none: "ab"
        // in "xxab" ends at 4, so it is found with 4 and not with 3.
        if (hit.isNull() || (to >= 0 && hit.selectionEnd() > to))
            return -1;
        return hit.selectionStart();
    }
    void ChangeSelFormat(const platform::RichCharChange& change, unsigned flags) override
    {
        const QTextCharFormat q = MaskedFormat(change);
        QTextCursor c = m_editor->textCursor();
        if (c.hasSelection()) {
            c.mergeCharFormat(q);
        } else {
            // Without a selection the word around the caret is formatted only when GX_SCF_WORD
            // asks for it.
            if (flags & GX_SCF_WORD) {
                QTextCursor word = c;
                word.select(QTextCursor::WordUnderCursor);
                if (word.hasSelection())
                    word.mergeCharFormat(q);
            }
            // The caret's own format changes as well, so the text typed next takes it on.
            m_editor->mergeCurrentCharFormat(q);
        }
        m_editor->document()->setModified(true);
    }
    platform::RichCharChange GetSelFormat() const override
    {
        const QTextCursor c = m_editor->textCursor();
        if (!c.hasSelection())
            return {kAllMembers, platform::RichCharFormatOf(c.charFormat())};
        // The selection is copied to a document of its own, where it runs from 0 to the full size
        // wherever it stood in the editor.
        QTextDocument part;
        QTextCursor(&part).insertFragment(c.selection());
        const platform::RichText rich = platform::RichTextFromDocument(part);
        return GXFormatOver(rich, 0, rich.Size());
    }
    // Gives the alignment shared by the paragraphs the selection touches, or nothing as soon as
    // one differs from the first. For a bare caret the first and last paragraph are the same, so
    // the loop does not run.
    std::optional<platform::RichAlign> GetAlignment() const override
    {
        const QTextCursor c = m_editor->textCursor();
        QTextBlock block = m_editor->document()->findBlock(c.selectionStart());
        const QTextBlock last = m_editor->document()->findBlock(c.selectionEnd());
        const platform::RichAlign align = platform::RichAlignOf(block.blockFormat().alignment());
        while (block.isValid() && block != last) {
            // Stepping on before comparing brings the last paragraph into the comparison too.
            block = block.next();
            if (block.isValid() && platform::RichAlignOf(block.blockFormat().alignment()) != align)
                return std::nullopt;
        }
        return align;
    }
    void SetAlignment(platform::RichAlign align) override
    {
        m_editor->setAlignment(platform::QtAlignment(align));
    }
    // An empty face, a size of 0 and a missing colour keep what the editor has, while bold and
    // italic are applied in either state.
    void SetDefaultFormat(const platform::RichCharFormat& format) override
    {
        QFont font = m_editor->document()->defaultFont();
        if (!format.face.empty())
            font.setFamily(QString::fromStdString(format.face));
        // A twip is a twentieth of a point, so 200 gives 10 points.
        if (format.twips > 0)
            font.setPointSizeF(format.twips / 20.0);
        font.setBold(format.bold);
        font.setItalic(format.italic);
        m_editor->document()->setDefaultFont(font);
        if (format.color) {
            QPalette p = m_editor->palette();
            const std::uint32_t c = *format.color;
            // Red is in the low byte and blue in the third: 0x0000FF is red and 0xFF0000 is blue.
            p.setColor(QPalette::Text, QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                                              static_cast<int>(c >> 16 & 0xFF)));
            m_editor->setPalette(p);
        }
    }
    bool GetModify() const override { return m_editor->document()->isModified(); }
    void SetModify(bool modified) override { m_editor->document()->setModified(modified); }
    void SetReadOnly(bool readOnly) override { m_editor->setReadOnly(readOnly); }
    bool IsReadOnly() const override { return m_editor->isReadOnly(); }
    // The limit is tested in keyPressEvent alone; text set, replaced or pasted through this class
    // is not measured.
    void LimitText(int maximum) override { m_editor->m_nLimit = maximum; }
    void SetBackColor(unsigned color) override
    {
        QPalette p = m_editor->palette();
        // Base is the palette role a text edit fills its background with; the byte order is that
        // of SetDefaultFormat.
        p.setColor(QPalette::Base, QColor(static_cast<int>(color & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                                          static_cast<int>(color >> 16 & 0xFF)));
        m_editor->setPalette(p);
    }
    void SetWantReturn(bool want) override { m_editor->m_bWantReturn = want; }
    void Move(const GXRect& r) override
    {
        // An empty rectangle still leaves the widget one pixel wide and high.
        m_editor->setGeometry(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()));
    }
    void ShowOnly(const GXRect& part) override { GXShowWidgetPart(m_editor, part); }
    void Show(bool show) override { m_editor->setVisible(show); }
    bool IsVisible() const override { return m_editor->isVisible(); }
    void HideCaret(bool hide) override
    {
        // A width of 0 is itself the hidden state. Without this return a second hide would save 0
        // as the width to restore, and the caret would never come back.
        if (hide == IsCaretHidden())
            return;
        if (hide)
            m_caretWidth = m_editor->cursorWidth();
        m_editor->setCursorWidth(hide ? 0 : m_caretWidth);
    }
    bool IsCaretHidden() const override { return m_editor->cursorWidth() == 0; }
    void SetFocus() override { m_editor->setFocus(); }
    bool HasFocus() const override { return m_editor->hasFocus(); }
    // Lines as shown: a paragraph wrapped at the window's width counts each of its lines.
    int LineFromChar(int pos) const override
    {
        QTextDocument* doc = LaidOut();
        QTextBlock block = doc->findBlock(std::max(0, pos));
        // A position past the end belongs to no block and is counted in the last paragraph.
        if (!block.isValid())
            block = doc->lastBlock();
        int line = 0;
        // Adds the lines of the paragraphs before, then the line within its own: after one
        // paragraph shown on 3 lines, a position in the first line of the next gives 3 + 0 = 3,
        // counted from 0.
        for (QTextBlock b = doc->begin(); b.isValid() && b != block; b = b.next())
            line += ShownLines(b);
        if (block.isValid() && block.layout() && block.layout()->lineCount() > 0) {
            const QTextLine l = block.layout()->lineForTextPosition(std::max(0, pos - block.position()));
            line += l.isValid() ? l.lineNumber() : block.layout()->lineCount() - 1;
        }
        return line;
    }
    // Passed as a QWidget pointer, the type to which GXInstallRichEditBox casts a window's handle
    // back.
    GXWindowHandle GetHandle() const override { return static_cast<const QWidget*>(m_editor); }
    int GetLineCount() const override
    {
        QTextDocument* doc = LaidOut();
        int lines = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            lines += ShownLines(b);
        return std::max(1, lines);
    }
    // Plays a left click at a point given in the editor's coordinates. The events go to the
    // viewport, where a text edit gets its mouse input, and sendEvent delivers them before it
    // returns, so the owner's OnBoxLButtonDown is called within this call.
    void ClickAt(int x, int y) override
    {
        QWidget* target = m_editor->viewport();
        const QPointF at = target->mapFrom(m_editor, QPoint(x, y));
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // The release ends the selecting by drag that the press began; its held buttons are none,
        // as the left one has just gone up.
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    void RequestResize() override
    {
        if (m_editor->owner)
            m_editor->owner->OnBoxRequestResize(m_editor->RequestedRect());
    }
    void Copy() override
    {
        CGXControlClipboard* clip = GXGetControlClipboard();
        const QTextCursor c = m_editor->textCursor();
        if (!clip || !c.hasSelection())
            return;
        QTextDocument part;
        QTextCursor(&part).insertFragment(c.selection());
        const platform::RichText rich = platform::RichTextFromDocument(part);
        // Emptied only once there is a selection to copy, so a copy of nothing leaves the
        // clipboard as it was.
        clip->Empty();
        clip->SetData("Rich Text Format", platform::WriteRtf(rich));
        // CF_TEXT data ends with a null character, which is added here explicitly.
        clip->SetData("CF_TEXT", rich.Plain() + '\0');
    }
    void Cut() override
    {
        if (m_editor->isReadOnly())
            return;
        // Copied first, because the removal takes away the selection that Copy reads.
        Copy();
        m_editor->textCursor().removeSelectedText();
    }
    // The rich text comes from the caller and not from the clipboard. It is read into a separate
    // document and inserted as a fragment, which replaces the selection and leaves the caret
    // behind it.
    void Paste(const std::string& rtf) override
    {
        if (m_editor->isReadOnly())
            return;
        QTextDocument part;
        platform::RichTextToDocument(platform::ReadRtf(rtf), part);
        QTextCursor c = m_editor->textCursor();
        c.insertFragment(QTextDocumentFragment(&part));
        m_editor->setTextCursor(c);
        m_editor->document()->setModified(true);
    }

private:
    // The document laid out at the window's width (the layout is otherwise made when it is painted).
    QTextDocument* LaidOut() const
    {
        QTextDocument* doc = m_editor->document();
        // Qt lays out long text step by step; asking for the last block's rectangle makes it
        // finish, so the line counts of the blocks before are filled in as well.
        if (QAbstractTextDocumentLayout* layout = doc->documentLayout())
            layout->blockBoundingRect(doc->lastBlock());
        return doc;
    }
    static int ShownLines(const QTextBlock& b)
    {
        // A paragraph without a layout or without lines in it counts as one line, so no paragraph
        // drops out of the numbering.
        return std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    }

    // Owned by the box and deleted in its destructor.
    Editor* m_editor;
    int m_caretWidth = 1; // the caret's width before it was hidden
};

} // namespace

void GXInstallRichEditBox()
{
    GXRichEditBoxHook() = [](CGXGridWindow& grid, unsigned) -> std::unique_ptr<CGXRichEditBox> {
        // The handle gives a const widget, but a child needs a parent it can be added to, hence
        // the const_cast. A grid without a widget gets no box, so the hook's caller has to expect
        // null.
        auto* parent = const_cast<QWidget*>(static_cast<const QWidget*>(grid.GetHandle()));
        if (!parent)
            return nullptr;
        return std::make_unique<CGXRichEditBoxQt>(parent);
    };
}
