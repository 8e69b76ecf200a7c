#include "grid/engine/ui/gx_edit_box_qt.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <iostream>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/window.h"
#include "grid/engine/ui/gx_widget_part.h"

namespace {
// The editor's text: line breaks of any kind become the editor's own.
QString ToEditor(const std::string& s)
{
    QString t = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

std::string FromEditor(QString t)
{
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t.toStdString();
}

// Whether text is wider than width. A long text is measured by its beginning, twice as long each
// time, until a beginning is wider or the whole text is measured: a pasted line of 100,000 characters
// is not shaped whole to learn that it does not fit a cell.
bool WiderThan(QStringView text, int width, const QFontMetrics& fm)
{
    for (qsizetype n = 64;; n *= 2) {
        const qsizetype take = std::min(n, text.size());
        if (fm.horizontalAdvance(text.left(take).toString()) > width)
            return true;
        if (take == text.size())
            return false;
    }
}

// Whether text holds a run that cannot be broken at a line-break opportunity (a word, a number, a
// path without blanks) wider than width: such a run is broken anywhere, and only then.
bool HasRunWiderThan(const QString& text, int width, const QFontMetrics& fm)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = breaks.toNextBoundary();
        if (end < 0)
            end = text.size();
        if (end - start > 1 && WiderThan(QStringView(text).mid(start, end - start), width, fm))
            return true;
        start = end;
    }
    return false;
}

// Runs a handler; an exception is reported and never leaves the event handler.
template <class F> void Guarded(const char* where, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << "grid window: " << where << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "grid window: " << where << ": unknown exception" << std::endl;
    }
}

// Owns the image that a measuring context paints on.
struct MeasureImage {
    QImage image{8, 8, QImage::Format_RGB32};
    MeasureImage()
    {
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
    }
};

class MeasureContext : private MeasureImage, public platform::PainterContext {
public:
    MeasureContext() : platform::PainterContext(image) {}
};
} // namespace

class CGXEditBoxQt::Editor : public QPlainTextEdit {
public:
    explicit Editor(CGXGridWnd* grid) : QPlainTextEdit(grid), m_grid(grid)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(false);
        setContextMenuPolicy(Qt::PreventContextMenu);
        document()->setDocumentMargin(0);
        setViewportMargins(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
        setAttribute(Qt::WA_InputMethodEnabled);
        // The editor keeps one change to take back (Undo below), not the document's history.
        setUndoRedoEnabled(false);
        ApplyLayout();
        QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (m_bSetting)
                return;
            RecordChange();
            ApplyLayout();
            Guarded("edit change", [&] {
                if (CGXEditControl* c = control())
                    c->OnEditChange();
            });
        });
    }

    CGXEditControl* control() const { return dynamic_cast<CGXEditControl*>(m_grid->GetCurrentCellControl()); }

    // The text cut to the limit (bytes of the stored text).
    QString Cut(const QString& text, int room) const
    {
        if (m_nLimit <= 0)
            return text;
        return room <= 0 ? QString() : ToEditor(GXEditCut(FromEditor(text), room));
    }

    // Sets the text without a change notification; cut to the limit. A text set from outside
    // leaves nothing to take back.
    void SetTextQuietly(const QString& text)
    {
        m_bSetting = true;
        const bool modified = document()->isModified();
        const QString cut = Cut(text, m_nLimit);
        PrepareLayoutFor(cut);
        setPlainText(cut);
        document()->setModified(modified);
        m_bSetting = false;
        m_bCanUndo = false;
        m_nTypedEnd = -1;
        m_sLastText = toPlainText();
        ApplyLayout();
    }

    // Takes back the last change; a second undo brings it back (one level, as in a plain edit
    // window). The change is announced as any edit is.
    void Undo()
    {
        if (!m_bCanUndo || isReadOnly())
            return;
        const QString before = toPlainText();
        const int caret = textCursor().selectionStart();
        const QString text = m_sUndoText;
        const int to = std::min(m_nUndoCaret, static_cast<int>(text.size()));
        m_bUndoing = true;
        QTextCursor c(document());
        c.select(QTextCursor::Document);
        c.insertText(text);
        m_bUndoing = false;
        m_sUndoText = before;
        m_nUndoCaret = caret;
        m_nTypedEnd = -1;
        QTextCursor at = textCursor();
        at.setPosition(std::min(to, document()->characterCount() - 1));
        setTextCursor(at);
        ensureCursorVisible();
    }

    // Keeps the text before each change as the change to take back; typing on where the last
    // typing ended adds to the same change.
    void RecordChange()
    {
        const QString text = toPlainText();
        if (text == m_sLastText)
            return;
        if (m_bUndoing) {
            m_sLastText = text;
            return;
        }
        const qsizetype oldSize = m_sLastText.size(), newSize = text.size();
        qsizetype prefix = 0;
        while (prefix < oldSize && prefix < newSize && m_sLastText.at(prefix) == text.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < oldSize - prefix && suffix < newSize - prefix &&
               m_sLastText.at(oldSize - 1 - suffix) == text.at(newSize - 1 - suffix))
            ++suffix;
        const int at = static_cast<int>(prefix);
        const int removed = static_cast<int>(oldSize - prefix - suffix);
        const int added = static_cast<int>(newSize - prefix - suffix);
        const bool typing = removed == 0 && added > 0;
        if (!(m_bCanUndo && typing && at == m_nTypedEnd)) {
            m_bCanUndo = true;
            m_sUndoText = m_sLastText;
            m_nUndoCaret = at;
        }
        m_nTypedEnd = typing ? at + added : -1;
        m_sLastText = text;
    }

    // Inserts text in place of the selection, cut to what the limit leaves.
    void Insert(const QString& text)
    {
        QTextCursor c = textCursor();
        QString cut = text;
        if (m_nLimit > 0) {
            const int length = static_cast<int>(FromEditor(toPlainText()).size());
            const int selected = static_cast<int>(FromEditor(c.selectedText()).size());
            cut = Cut(text, m_nLimit - (length - selected));
        }
        if (cut.isEmpty() && !c.hasSelection())
            return;
        QString after = toPlainText();
        after.replace(c.selectionStart(), c.selectionEnd() - c.selectionStart(), cut);
        PrepareLayoutFor(after);
        c.insertText(cut);
        setTextCursor(c);
        ensureCursorVisible();
    }

    // Word wrap for the multi-line layout; one line otherwise, aligned while the widest line fits
    // (with a character to spare), else left and scrolled sideways.
    void ApplyLayout() { ApplyLayoutFor(toPlainText()); }

    // Before the editor takes text: where the text needs a layout that breaks no word at its
    // boundaries (one line, or a run wider than the line), that layout is taken first, so that
    // the text is never laid out the costly way. Any other layout follows the change, so that the
    // text held until then is not laid out again the costly way either.
    void PrepareLayoutFor(const QString& text)
    {
        if (LayoutFor(text).words != QTextOption::WrapAtWordBoundaryOrAnywhere)
            ApplyLayoutFor(text);
    }

    // The layout for text (the editor's text, or the text it is about to hold). Lines break at word
    // boundaries, and inside a word only where the word is wider than the line. Breaking that way
    // looks for the end of every too-wide word again on each of its lines, which takes seconds for a
    // pasted run of 100,000 characters; where text holds such a run, its lines break anywhere,
    // which is the same for the run and costs no search.
    struct Layout {
        Qt::Alignment align;
        bool wrap;    // lines wrap at the widget's width
        bool aligned; // the text is shown with its own alignment
        QTextOption::WrapMode words;
    };
    Layout LayoutFor(const QString& text) const
    {
        Layout l{m_align, m_bMultiLine, true, QTextOption::WrapAtWordBoundaryOrAnywhere};
        const QFontMetrics fm(font());
        if (!m_bMultiLine) {
            bool fits = true;
            for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
                if (WiderThan(line, viewport()->width() - fm.maxWidth(), fm)) {
                    fits = false;
                    break;
                }
            if (!fits)
                l.align = Qt::AlignLeft;
            l.aligned = fits;
            l.wrap = fits; // a line that fits never breaks; the layout width gives the alignment
        }
        if (!l.wrap || HasRunWiderThan(text, viewport()->width(), fm))
            l.words = l.wrap ? QTextOption::WrapAnywhere : QTextOption::NoWrap;
        return l;
    }

    void ApplyLayoutFor(const QString& text)
    {
        QTextOption option = document()->defaultTextOption();
        const Layout l = LayoutFor(text);
        const Qt::Alignment align = l.align;
        const bool wrap = l.wrap;
        m_bAligned = l.aligned;
        const QTextOption::WrapMode words = wrap ? l.words : QTextOption::WrapAtWordBoundaryOrAnywhere;
        if (words != wordWrapMode())
            setWordWrapMode(words); // the editor's own, which it applies whenever it wraps
        option.setAlignment(align);
        option.setWrapMode(wrap ? words : QTextOption::NoWrap);
        if (option.alignment() != document()->defaultTextOption().alignment() ||
            option.wrapMode() != document()->defaultTextOption().wrapMode() ||
            (wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap) != lineWrapMode()) {
            document()->setDefaultTextOption(option);
            setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        }
        setVerticalScrollBarPolicy(m_bMultiLine && m_bVScroll ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
    }

    int m_nLimit = 0; // bytes; 0: none
    bool m_bMultiLine = false, m_bVScroll = false, m_bAligned = true, m_bComposing = false;
    Qt::Alignment m_align = Qt::AlignLeft;
    CGXGridWnd* m_grid;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        m_grid->m_modifiers = e->modifiers();
        Guarded("edit key", [&] {
            CGXEditControl* c = control();
            if (!c) {
                QPlainTextEdit::keyPressEvent(e);
                return;
            }
            const unsigned vk = platform::VirtualKeyFromQt(*e);
            if (e->modifiers() & Qt::AltModifier) {
                // System keys are offered to the grid as such; the box handles what it leaves.
                if (vk && c->OnEditSysKeyDown(vk, 1, 0))
                    return;
                if (!vk ||
                    !m_grid->ProcessKeys(static_cast<const QWidget*>(this), GX_WM_SYSKEYDOWN, vk, 1, 0))
                    QPlainTextEdit::keyPressEvent(e);
                return;
            }
            if (vk && c->OnEditKeyDown(vk, 1, 0))
                return;
            const bool ctrl = e->modifiers() & Qt::ControlModifier;
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
                c->FilterChar(ctrl ? "\n" : "\r", 1, 0);
                return;
            }
            // Ctrl with a letter is its control character (Ctrl+A 1 … Ctrl+Z 26): the clipboard
            // keys are the control's; the others get the box's handling (Ctrl+Z its one-level undo), then go
            // to the grid.
            if (ctrl && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
                const unsigned character = static_cast<unsigned>(e->key() - Qt::Key_A + 1);
                if (c->OnEditCtrlChar(character))
                    return;
                if (character == 26)
                    Undo();
                c->OnEditCtrlCharToGrid(character);
                return;
            }
            const QString text = e->text();
            if (!ctrl && !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
                c->FilterChar(text.toStdString(), 1, 0);
                return;
            }
            // A control character (Backspace among them) gets the box's handling when the control
            // keeps it, then goes to the grid.
            unsigned control = 0;
            if (!ctrl && text.size() == 1 && text.at(0).unicode() < 0x20)
                control = text.at(0).unicode();
            else if (!ctrl && e->key() == Qt::Key_Backspace)
                control = 8;
            if (control) {
                if (c->FilterChar(std::string(1, static_cast<char>(control)), 1, 0)) {
                    QPlainTextEdit::keyPressEvent(e);
                    c->OnEditCtrlCharToGrid(control);
                }
                return;
            }
            QPlainTextEdit::keyPressEvent(e);
        });
    }

    void inputMethodEvent(QInputMethodEvent* e) override
    {
        Guarded("input method", [&] {
            CGXEditControl* c = control();
            const bool composing = !e->preeditString().isEmpty();
            if (composing != m_bComposing) {
                m_bComposing = composing;
                if (c)
                    c->OnEditComposition(composing);
            }
            if (!c || e->commitString().isEmpty()) {
                QPlainTextEdit::inputMethodEvent(e);
                return;
            }
            // The composed text arrives whole, through the control; the preedit stays shown.
            const std::string committed = e->commitString().toStdString();
            QInputMethodEvent rest(e->preeditString(), e->attributes());
            QPlainTextEdit::inputMethodEvent(&rest);
            c->FilterChar(committed, 1, 0);
        });
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        Guarded("paste", [&] {
            if (!source || !source->hasText())
                return;
            if (CGXEditControl* c = control())
                c->OnEditPaste(FromEditor(ToEditor(source->text().toStdString())));
            else
                Insert(ToEditor(source->text().toStdString()));
        });
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // A press that leaves the caret inside the selected text: the grid hears of it while that
        // selection is there; then the caret goes where the press left it, unless the grid moved
        // on meanwhile.
        const QTextCursor c = textCursor();
        CGXEditControl* cell = control();
        if (e->button() == Qt::LeftButton && c.hasSelection() && (!cell || cell->KeepsSelectionOnPress())) {
            const int at = cursorForPosition(e->position().toPoint()).position();
            if (at > c.selectionStart() && at < c.selectionEnd()) {
                bool caretBack = true;
                Guarded("press", [&] { caretBack = !cell || cell->OnEditMouseDownInSelection(); });
                if (!caretBack)
                    return;
                QTextCursor caret = textCursor();
                caret.setPosition(at);
                setTextCursor(caret);
            }
        }
        QPlainTextEdit::mousePressEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QPlainTextEdit::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton)
            Guarded("release", [&] {
                if (CGXEditControl* c = control())
                    c->OnEditMouseUp();
            });
    }

    void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }

    void resizeEvent(QResizeEvent* e) override
    {
        QPlainTextEdit::resizeEvent(e);
        ApplyLayout();
    }

private:
    bool m_bSetting = false;
    // The one change that Undo takes back: the text before it and where the caret goes.
    bool m_bCanUndo = false, m_bUndoing = false;
    QString m_sUndoText, m_sLastText;
    int m_nUndoCaret = 0, m_nTypedEnd = -1;
};

CGXEditBoxQt::CGXEditBoxQt(CGXGridWnd* grid) : m_edit(new Editor(grid))
{
    m_edit->hide();
}

QPlainTextEdit* CGXEditBoxQt::GetWidget() const
{
    return m_edit;
}

CGXEditBoxQt::~CGXEditBoxQt()
{
    delete m_edit;
}

std::string CGXEditBoxQt::GetText() const
{
    return FromEditor(m_edit->toPlainText());
}

void CGXEditBoxQt::SetText(const std::string& text)
{
    m_edit->SetTextQuietly(ToEditor(text));
}

int CGXEditBoxQt::GetTextLength() const
{
    return static_cast<int>(m_edit->document()->characterCount() - 1);
}

void CGXEditBoxQt::GetSel(int& start, int& end) const
{
    const QTextCursor c = m_edit->textCursor();
    start = c.selectionStart();
    end = c.selectionEnd();
}

void CGXEditBoxQt::SetSel(int start, int end)
{
    const int length = GetTextLength();
    if (end < 0 || end > length)
        end = length;
    start = std::clamp(start, 0, length);
    QTextCursor c = m_edit->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
    m_edit->ensureCursorVisible();
}

void CGXEditBoxQt::ReplaceSel(const std::string& text)
{
    m_edit->Insert(ToEditor(text));
}

void CGXEditBoxQt::LimitText(int maximum)
{
    m_edit->m_nLimit = std::max(0, maximum);
}

void CGXEditBoxQt::SetReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

bool CGXEditBoxQt::GetModify() const
{
    return m_edit->document()->isModified();
}

void CGXEditBoxQt::SetModify(bool modified)
{
    m_edit->document()->setModified(modified);
}

void CGXEditBoxQt::SetLayout(bool multiLine, int alignment)
{
    m_edit->m_bMultiLine = multiLine;
    m_edit->m_align = alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
    m_edit->ApplyLayout();
}

bool CGXEditBoxQt::IsAligned() const
{
    return m_edit->m_bMultiLine || m_edit->m_bAligned;
}

void CGXEditBoxQt::SetCellFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    QFont f(QString::fromUtf8(lf.lfFaceName.data(), static_cast<qsizetype>(lf.lfFaceName.size())));
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    f.setBold(lf.lfWeight >= 600);
    f.setItalic(lf.lfItalic != 0);
    m_edit->setFont(f);
    m_edit->ApplyLayout();
}

void CGXEditBoxQt::SetBackColor(unsigned color)
{
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Base, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    m_edit->setPalette(p);
}

void CGXEditBoxQt::Move(const GXRect& rect)
{
    m_edit->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    m_edit->ApplyLayout();
}

void CGXEditBoxQt::ShowOnly(const GXRect& part)
{
    GXShowWidgetPart(m_edit, part);
}

void CGXEditBoxQt::Show(bool show)
{
    m_edit->setVisible(show);
    if (show)
        m_edit->ensureCursorVisible();
}

bool CGXEditBoxQt::IsVisible() const
{
    return m_edit->isVisible();
}

void CGXEditBoxQt::SetFocus()
{
    m_edit->setFocus();
}

GXWindowHandle CGXEditBoxQt::GetHandle() const
{
    return static_cast<const QWidget*>(m_edit);
}

bool CGXEditBoxQt::HasFocus() const
{
    return m_edit->hasFocus();
}

int CGXEditBoxQt::LineFromChar(int pos) const
{
    // Lines as shown: wrapped lines count.
    const QTextBlock block = m_edit->document()->findBlock(std::max(0, pos));
    int line = 0;
    for (QTextBlock b = m_edit->document()->begin(); b.isValid() && b != block; b = b.next())
        line += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    if (block.isValid() && block.layout() && block.layout()->lineCount() > 0) {
        const QTextLine l = block.layout()->lineForTextPosition(pos - block.position());
        if (l.isValid())
            line += l.lineNumber();
    }
    return line;
}

int CGXEditBoxQt::GetLineCount() const
{
    int lines = 0;
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    return std::max(1, lines);
}

void CGXEditBoxQt::SetVertScrollBar(bool show)
{
    m_edit->m_bVScroll = show;
    m_edit->ApplyLayout();
}

int CGXEditBoxQt::GetFirstVisibleLine() const
{
    // The vertical scroll bar of a plain text editor counts lines.
    return m_edit->verticalScrollBar()->value();
}

void CGXEditBoxQt::LineScroll(int lines)
{
    QScrollBar* bar = m_edit->verticalScrollBar();
    bar->setValue(bar->value() + lines);
}

std::unique_ptr<platform::DrawingContext> CGXEditBoxQt::CreateMeasureContext() const
{
    return std::make_unique<MeasureContext>();
}

bool CGXEditBoxQt::IsComposing() const
{
    return m_edit->m_bComposing;
}
