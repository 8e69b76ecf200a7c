/*
 * Draws and edits a money amount in a widget that is a QLineEdit but paints and edits by itself.
 * CGXBCurrencyEdit holds the text, caret, selection and amount; QLineEdit gets a copy of the text,
 * which has to be refreshed whenever the text changes. Key, mouse, menu and clipboard handlers end
 * in a few editing methods. Typing and deleting take a snapshot, call the CGXBCurrencyEdit method
 * and let AfterEdit write the undo record, refresh the copy, call onChange and repaint. Positions
 * are byte indexes into UTF-8 text and become character positions just for measuring and drawing.
 */
#include "grid/controls/widgets/ui/gx_currency_edit_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/messages.h"

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Carets and selections index the text's bytes; drawing and the mouse take the shown characters.
int PosFromByte(const std::string& text, int byte)
{
    // Decodes the bytes before the index and counts the resulting characters. In "€12" the euro
    // sign takes three bytes, so byte 3 gives position 1 and byte 4 gives position 2.
    byte = std::clamp(byte, 0, static_cast<int>(text.size()));
    return static_cast<int>(QString::fromUtf8(text.data(), byte).size());
}
int ByteFromPos(const std::string& text, int pos)
{
    // A negative position is raised to 0 because QString::left returns the whole string for a
    // negative count. A position past the end gives the full byte length.
    return static_cast<int>(Q(text).left(std::max(pos, 0)).toUtf8().size());
}
// The byte index one character after or before a caret.
int NextChar(const std::string& text, int caret)
{
    // At the end of the text this gives length + 1, an index that SetCaretPosition treats as out
    // of range and does not move to.
    if (caret < 0 || caret >= static_cast<int>(text.size()))
        return caret + 1;
    // The minimum of one byte makes sure the caret advances whatever length is reported.
    return caret + static_cast<int>(
                       std::max<std::size_t>(1, GXFirstCharLength(std::string_view(text).substr(caret))));
}
int PreviousChar(const std::string& text, int caret)
{
    // At the start of the text this gives -1, which SetCaretPosition also treats as out of range.
    if (caret <= 0 || caret > static_cast<int>(text.size()))
        return caret - 1;
    int k = caret - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), reaching at most four bytes behind the
    // caret. After "€" the caret is 3, and k goes from 2 to 1 to 0, where the lead byte stands.
    while (k > 0 && caret - k < 4 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80)
        --k;
    // If the character starting at k does not end exactly at the caret, the bytes are not one
    // whole character and the step is a single byte.
    return NextChar(text, k) == caret ? k : caret - 1;
}

} // namespace

const platform::ArchiveClass CGXBCurrencyEditWnd::kClass{"CGXBCurrencyEdit", platform::kNoSchema, nullptr,
                                                         &CGXBDropEdit::kClass};

const char* CGXBCurrencyEditWnd::RegisterWndClass(std::uintptr_t instance)
{
    platform::WindowClassInfo info;
    info.style = kClassStyle;
    info.cursor = platform::IDC_IBEAM;
    platform::RegisterWindowClass("CGXBCurrencyEdit", info, instance);
    return "CGXBCurrencyEdit";
}

CGXBCurrencyEditWnd::CGXBCurrencyEditWnd(QWidget* parent) : CGXBCurrencyEditWnd(Format(true), parent) {}

CGXBCurrencyEditWnd::CGXBCurrencyEditWnd(const Format& format, QWidget* parent)
    : CGXBDropEdit(parent), CGXBCurrencyEdit(format)
{
    RegisterWndClass();
    setCursor(Qt::IBeamCursor);
    // Without an input method, typed characters arrive as key events, where keyPressEvent filters
    // them.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    QLineEdit::setText(Q(Text()));
}

// Takes over the place, name, font, state and alignment of an existing line edit and deletes it,
// so the caller's pointer is dead after a true result. A null edit, one without a parent or this
// widget itself gives false and changes nothing.
bool CGXBCurrencyEditWnd::ReplaceDlgItem(QLineEdit* edit)
{
    if (!edit || !edit->parentWidget() || edit == this)
        return false;
    RegisterWndClass();
    QWidget* parent = edit->parentWidget();
    // Setting a parent hides the widget in Qt; setVisible at the end puts the visibility back.
    setParent(parent);
    setObjectName(edit->objectName());
    setFont(edit->font());
    setGeometry(edit->geometry());
    setEnabled(edit->isEnabled());
    SetReadOnly(edit->isReadOnly());
    const Qt::Alignment a = edit->alignment();
    SetAlignment((a & Qt::AlignRight) ? 2 : (a & Qt::AlignHCenter) ? 1 : 0);
    if (parent->layout())
        parent->layout()->replaceWidget(edit, this);
    // The stacking and tab order are set relative to the old edit, so both calls must come before
    // it is deleted.
    stackUnder(edit);
    QWidget::setTabOrder(edit, this);
    // Asks whether the edit would show once its parent does. In a dialog that is not open yet,
    // isVisible would be false for every child and this widget would stay hidden.
    const bool shown = edit->isVisibleTo(parent);
    delete edit;
    QLineEdit::setText(Q(Text()));
    setVisible(shown);
    return true;
}

CGXBCurrencyEditWnd::State CGXBCurrencyEditWnd::Current() const
{
    return State{Text(), Caret(), SelStart(), SelEnd(), Amount(), IsNegative()};
}

// While m_bRedraw is off no update is requested, and paintEvent draws nothing either.
void CGXBCurrencyEditWnd::Repaint()
{
    if (m_bRedraw)
        update();
}

// Finishes an edit, given the state taken before it. An edit that changed nothing leaves the undo
// record alone; a changed amount or sign under the same text is recorded but does not call
// onChange.
void CGXBCurrencyEditWnd::AfterEdit(const State& before)
{
    const bool textChanged = Text() != before.text;
    if (textChanged || Amount() != before.amount || IsNegative() != before.negative) {
        // The record keeps the selection as it was before the edit.
        const int selStart = SelStart(), selEnd = SelEnd();
        // SaveUndoState reads the live selection, so the old one is put in place for the call and
        // the new one put back after it.
        RestoreSel(before.selStart, before.selEnd);
        SaveUndoState(&before.text, before.caret);
        RestoreSel(selStart, selEnd);
    }
    if (textChanged) {
        // The copy is refreshed before onChange, so a listener that reads the QLineEdit text gets
        // the new one.
        QLineEdit::setText(Q(Text()));
        if (onChange)
            onChange();
    }
    Repaint();
}

// Fills the single undo record, replacing the one before. A null text or a caret of -1 means the
// current one; the selection is always the live one, with -1, 0 standing for none.
void CGXBCurrencyEditWnd::SaveUndoState(const std::string* text, int caret)
{
    m_undo.text = text ? *text : Text();
    m_undo.caret = caret == -1 ? Caret() : caret;
    if (HasSelection()) {
        m_undo.selStart = SelStart();
        m_undo.selEnd = SelEnd();
    } else {
        m_undo.selStart = -1;
        m_undo.selEnd = 0;
    }
    m_bUndo = true;
}

// Does nothing when amount and sign are both unchanged, so the undo record survives. It does not
// call onChange itself: Undo, which can get here through SetWindowText, compares the texts and
// reports the change.
void CGXBCurrencyEditWnd::SetAmount(double amount, bool negative, bool redraw)
{
    if (amount == Amount() && negative == IsNegative())
        return;
    SaveUndoState();
    CGXBCurrencyEdit::SetAmount(amount, negative);
    // Parsing the text here would lead back to SetAmount with the amount just set, which returns
    // early and leaves the QLineEdit copy old.
    SetWindowTextNoParse(Text());
    if (redraw)
        Repaint();
}

void CGXBCurrencyEditWnd::SetFormat(const Format& format)
{
    if (!GetFormat().IsDifferent(format))
        return;
    CGXBCurrencyEdit::SetFormat(format);
    QLineEdit::setText(Q(Text()));
    Repaint();
}

// With m_bParseOnSet off the text is taken as it is. Otherwise it must read as an amount, which
// goes through SetAmount and is shown as the format writes it; text that does not parse gives
// false and changes nothing.
bool CGXBCurrencyEditWnd::SetWindowText(const std::string& text)
{
    if (!m_bParseOnSet) {
        SetRawText(text);
        QLineEdit::setText(Q(Text()));
        Repaint();
        return true;
    }
    double amount = 0;
    bool negative = false;
    if (!GetFormat().ParseValue(text, amount, negative))
        return false;
    SetAmount(amount, negative, true);
    return true;
}

void CGXBCurrencyEditWnd::SetWindowTextNoParse(const std::string& text)
{
    // The earlier setting is put back rather than simply turned on, so a caller that had already
    // turned parsing off keeps it off.
    const bool parse = m_bParseOnSet;
    m_bParseOnSet = false;
    SetWindowText(text);
    m_bParseOnSet = parse;
}

void CGXBCurrencyEditWnd::SetReadOnly(bool readOnly)
{
    if (readOnly == isReadOnly())
        return;
    setReadOnly(readOnly);
    Repaint();
}

void CGXBCurrencyEditWnd::SetAlignment(int alignment)
{
    // 0 is left, 1 centred and 2 right; other values go to the nearest of these, so 5 becomes 2.
    m_alignment = std::clamp(alignment, 0, 2);
    Repaint();
}

void CGXBCurrencyEditWnd::SetTextMargins(int left, int right)
{
    m_leftMargin = left;
    m_rightMargin = right;
    Repaint();
}

// Accepts -1, 0 for no selection, 0, -1 for everything, or two byte indexes within the text in
// either order. With 8 bytes of text, 5, 2 is accepted, while 3, 9 gives false and leaves the
// selection as it was.
bool CGXBCurrencyEditWnd::SetSel(int start, int end)
{
    const int length = static_cast<int>(Text().size());
    const bool ok = (start == -1 && end == 0) || (start == 0 && end == -1) ||
                    (start != -1 && std::min(start, end) >= 0 && std::max(start, end) <= length);
    if (ok)
        CGXBCurrencyEdit::SetSel(start, end);
    Repaint();
    return ok;
}

void CGXBCurrencyEditWnd::SetCaret(int index)
{
    CGXBCurrencyEdit::SetSel(-1, 0);
    CGXBCurrencyEdit::SetCaret(std::clamp(index, 0, static_cast<int>(Text().size())));
    Repaint();
}

// Moves the caret for keys and the mouse. extend says that the move may change the selection;
// Shift or a mouse drag then stretches it, and without them it is dropped. An index outside the
// text, such as -1 from Left at the start, leaves the caret in place but still drops the selection
// unless Shift is held.
void CGXBCurrencyEditWnd::SetCaretPosition(int index, bool extend)
{
    // During a key press the modifiers come from the event itself, since the global keyboard state
    // can differ from them, for instance with a sent event.
    const Qt::KeyboardModifiers modifiers = m_bInKey ? m_keyModifiers : QGuiApplication::keyboardModifiers();
    const bool shift = m_bMouseSelecting || (modifiers & Qt::ShiftModifier);
    const int length = static_cast<int>(Text().size());
    if (index < 0 || index > length) {
        if (extend && !shift)
            CGXBCurrencyEdit::SetSel(-1, 0);
        Repaint();
        return;
    }
    if (extend) {
        if (HasSelection()) {
            if (shift)
                RestoreSel(SelStart(), index); // the anchor stays
            else
                CGXBCurrencyEdit::SetSel(-1, 0);
        } else if (shift) {
            // The old caret becomes the anchor, so this has to run before the caret moves. From
            // caret 1, Shift+Right selects 1 to 2, and the next one keeps the anchor and selects 1
            // to 3.
            RestoreSel(Caret(), index);
        }
    }
    CGXBCurrencyEdit::SetCaret(index);
    Repaint();
}

QRect CGXBCurrencyEditWnd::GetTextRect() const
{
    // One border's width in from the side, one border's height below the top.
    const QRect client = GetEditRect().adjusted(m_leftMargin, 0, -m_rightMargin, 0);
    const QFontMetrics fm(font());
    const int width = fm.horizontalAdvance(Q(Text()));
    // One past the last pixel column, unlike QRect::right. For a client from 0 that is 100 wide
    // and text 40 wide, the left edge is 1 when left-aligned, 30 when centred and 59 when
    // right-aligned. Right-aligned text wider than the client starts left of it, and the clipping
    // in paintEvent cuts its beginning.
    const int right = client.left() + client.width();
    int left = client.left() + 1;
    if (m_alignment == 1)
        left = (client.left() + right) / 2 - width / 2;
    else if (m_alignment == 2)
        left = right - width - 1;
    return QRect(left, client.top() + 1, width, fm.height());
}

// Gives the byte index of the caret place nearest the point: a character is passed once the point
// reaches its middle. With text starting at 1 and characters 10 wide the middles are at 6 and 16,
// so x = 12 falls after the first character.
int CGXBCurrencyEditWnd::CharFromPoint(const QPoint& point) const
{
    const QString text = Q(Text());
    const QFontMetrics fm(font());
    const int left = GetTextRect().left();
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        const int a = fm.horizontalAdvance(text.left(i)), b = fm.horizontalAdvance(text.left(i + 1));
        if (left + (a + b) / 2 <= point.x())
            count = i + 1;
        else
            break;
    }
    return ByteFromPos(Text(), count);
}

// A disabled field ignores the format's colour; otherwise that colour wins, even over the
// read-only look. Its lowest byte is red, so 0x0000FF is pure red.
QColor CGXBCurrencyEditWnd::GetBackgroundColor() const
{
    if (!isEnabled())
        return palette().color(QPalette::Button);
    std::uint32_t rgb = 0;
    if (GetFormat().GetBackgroundColor(rgb))
        return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return isReadOnly() ? palette().color(QPalette::Button) : palette().color(QPalette::Base);
}

QColor CGXBCurrencyEditWnd::GetTextColor() const
{
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::Text);
    std::uint32_t rgb = 0;
    // Zero counts as positive here.
    const bool set = GetValue() < 0 ? GetFormat().GetNegativeColor(rgb) : GetFormat().GetPositiveColor(rgb);
    if (set)
        return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return palette().color(QPalette::Text);
}

void CGXBCurrencyEditWnd::DrawBackground(QPainter& painter)
{
    painter.fillRect(rect().adjusted(-1, -1, 1, 1), GetBackgroundColor());
}

void CGXBCurrencyEditWnd::DrawSeparatorLine(QPainter& painter, int x)
{
    const std::uint32_t rgb = GetFormat().separatorLineColor;
    painter.setPen(isReadOnly() ? palette().color(QPalette::Dark)
                                : QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    painter.drawLine(x, 0, x, GetEditRect().bottom() + 1);
}

void CGXBCurrencyEditWnd::paintEvent(QPaintEvent*)
{
    if (!m_bRedraw)
        return;
    QPainter p(this);
    DrawBackground(p);
    if (hasFrame()) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    const QRect tr = GetTextRect();
    QString text = Q(Text());
    const Format& format = GetFormat();
    const int d = format.FindDecimalSeparator(Text());
    int lineX = -1;
    // The separator is found as a byte index, but the QString below needs a character position.
    const int shownD = d >= 0 ? PosFromByte(Text(), d) : -1;
    if (format.separatorLine && shownD >= 0 && shownD < text.size()) {
        // A separator line takes the place of the separator character: a space is drawn there and
        // the line goes through its middle. For "12.50" with digits 8 wide and a space 4 wide, the
        // line is 16 + 2 = 18 from the left edge of the text.
        lineX =
            tr.left() + fm.horizontalAdvance(text.left(shownD)) + fm.horizontalAdvance(QLatin1Char(' ')) / 2;
        text[shownD] = QLatin1Char(' ');
    }
    // Keeps long text off the button area; the clip is lifted again before the button is drawn.
    p.setClipRect(GetEditRect());
    p.setPen(GetTextColor());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (!HasSelection()) {
        p.drawText(tr.adjusted(0, 0, 4, 0), flags, text);
    } else {
        int lo = 0, hi = text.size();
        // Selecting everything is passed as 0, -1, which are not usable as positions, so the full
        // range is taken instead.
        if (!IsEverythingSelected()) {
            lo = PosFromByte(Text(), std::min(SelStart(), SelEnd()));
            hi = PosFromByte(Text(), std::max(SelStart(), SelEnd()));
        }
        const int x1 = tr.left() + fm.horizontalAdvance(text.left(lo));
        const int x2 = tr.left() + fm.horizontalAdvance(text.left(hi));
        p.drawText(QRect(tr.left(), tr.top(), x1 - tr.left() + 4, tr.height()), flags, text.left(lo));
        p.drawText(QRect(x2, tr.top(), tr.right() - x2 + 4, tr.height()), flags, text.mid(hi));
        const QRect sel(x1, tr.top(), x2 - x1, tr.height());
        // The fill comes after the unselected parts, whose rectangles are 4 wider than the text
        // and can reach into the selection, and before the selected text.
        p.fillRect(sel, palette().color(QPalette::Highlight));
        p.setPen(palette().color(QPalette::HighlightedText));
        p.drawText(sel.adjusted(0, 0, 4, 0), flags, text.mid(lo, hi - lo));
    }
    // Drawn after the highlight, so that the line stays visible inside a selection.
    if (lineX >= 0)
        DrawSeparatorLine(p, lineX);
    if (m_bCaret && hasFocus()) {
        const int x = tr.left() + fm.horizontalAdvance(Q(Text()).left(PosFromByte(Text(), Caret())));
        p.fillRect(x, tr.top(), 1, tr.height(), GetTextColor());
    }
    p.setClipping(false);
    if (!GetBitmap().isNull())
        DrawButton(p, GetButtonRect());
}

void CGXBCurrencyEditWnd::InsertText(const std::string& text)
{
    if (isReadOnly())
        return;
    // Comes before the snapshot, so a caret it moves is already in its new place in the undo
    // record.
    KeepCaretOnNumber();
    const State before = Current();
    CGXBCurrencyEdit::InsertText(text);
    CGXBCurrencyEdit::SetSel(-1, 0);
    AfterEdit(before);
}

void CGXBCurrencyEditWnd::DeleteBackward()
{
    if (isReadOnly())
        return;
    // With a selection, Backspace and Delete do the same. DeleteForward takes its own snapshot, so
    // none is taken here.
    if (HasSelection()) {
        DeleteForward();
        return;
    }
    const State before = Current();
    CGXBCurrencyEdit::DeleteBackward();
    AfterEdit(before);
}

void CGXBCurrencyEditWnd::DeleteForward()
{
    if (isReadOnly())
        return;
    const State before = Current();
    CGXBCurrencyEdit::DeleteForward();
    CGXBCurrencyEdit::SetSel(-1, 0);
    AfterEdit(before);
}

void CGXBCurrencyEditWnd::ToggleSign()
{
    if (isReadOnly())
        return;
    // A selection wider than the number makes the amount negative; otherwise the sign turns.
    bool extends = false;
    // Selecting everything does not count as wide, so a minus then turns the sign.
    const bool wide = !IsEverythingSelected() && IsNumberSelected(&extends) && extends;
    const std::string before = Text();
    SaveUndoState();
    if (wide) {
        // The base method is called directly, as the undo record has been saved above.
        CGXBCurrencyEdit::SetAmount(Amount(), true);
        int first = 0, last = 0;
        // The new sign can shift the number within the text, so it is looked up again and
        // selected. last is the index of its final byte, hence the + 1: a number at 1 to 4 is
        // selected as 1 to 5.
        if (GetFormat().FindNumber(Text(), first, last))
            CGXBCurrencyEdit::SetSel(first, last + 1);
    } else {
        CGXBCurrencyEdit::ToggleSign();
    }
    if (Text() != before) {
        QLineEdit::setText(Q(Text()));
        if (onChange)
            onChange();
    }
    Repaint();
}

bool CGXBCurrencyEditWnd::ToggleOverwrite()
{
    return CGXBCurrencyEdit::ToggleOverwrite();
}

void CGXBCurrencyEditWnd::CreateEditCaret(int index)
{
    m_bCaret = true;
    // A negative index keeps the caret where it is; focusInEvent relies on this.
    if (index >= 0)
        CGXBCurrencyEdit::SetCaret(index);
    Repaint();
}

void CGXBCurrencyEditWnd::DestroyEditCaret()
{
    CGXBCurrencyEdit::SetSel(-1, 0);
    m_bCaret = false;
    Repaint();
}

// The button gets the key first, then editing and command keys are handled, and what remains is
// filtered as typed text. No path here ignores the event, so a key without effect is not passed on
// to the parent.
void CGXBCurrencyEditWnd::keyPressEvent(QKeyEvent* e)
{
    if (ButtonKey(e))
        return;
    // Clears m_bInKey on every way out of the handler; if it stayed set, later mouse moves would
    // use this key's modifiers.
    struct KeyScope {
        CGXBCurrencyEditWnd* w;
        ~KeyScope() { w->m_bInKey = false; }
    } scope{this};
    m_bInKey = true;
    m_keyModifiers = e->modifiers();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool alt = e->modifiers() & Qt::AltModifier;
    const int length = static_cast<int>(Text().size());
    if (alt) {
        // Alt+Backspace undoes from the event loop, after this handler has returned. Other Alt
        // combinations are swallowed.
        if (e->key() == Qt::Key_Backspace)
            QMetaObject::invokeMethod(
                this, [this] { Undo(); }, Qt::QueuedConnection);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Backspace:
        DeleteBackward();
        return;
    case Qt::Key_Delete:
        if (shift)
            Cut();
        else
            DeleteForward();
        return;
    case Qt::Key_End:
        SetCaretPosition(length, true);
        return;
    case Qt::Key_Home:
        SetCaretPosition(0, true);
        return;
    case Qt::Key_Left:
        SetCaretPosition(PreviousChar(Text(), Caret()), true);
        return;
    case Qt::Key_Right:
        SetCaretPosition(NextChar(Text(), Caret()), true);
        return;
    case Qt::Key_Insert:
        if (ctrl)
            Copy();
        else if (shift)
            Paste();
        else
            ToggleOverwrite();
        return;
    case Qt::Key_F2:
        if (!GetBitmap().isNull())
            ShowCalculator();
        return;
    case Qt::Key_F10:
        if (shift) {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().center(),
                                   mapToGlobal(rect().center()));
            contextMenuEvent(&menu);
        }
        return;
    default:
        break;
    }
    if (ctrl) {
        switch (e->key()) {
        case Qt::Key_C:
            Copy();
            return;
        case Qt::Key_V:
            Paste();
            return;
        case Qt::Key_X:
            Cut();
            return;
        case Qt::Key_Z:
            Undo();
            return;
        // Other Ctrl combinations stop here and do not reach the typing code below.
        default:
            return;
        }
    }
    const QString typed = e->text();
    if (typed.size() != 1 || isReadOnly())
        return;
    const char c = typed.at(0).toLatin1();
    const char separator = GetFormat().EffectiveDecimalSeparator();
    // toLatin1 gives 0 for a character outside Latin-1, and the separator is 0 when the format has
    // none to offer. Without the c != 0 test such a letter would then act as the decimal key; with
    // no separator, the space bar takes that role.
    if (c != 0 && (c == separator || (separator == 0 && c == ' '))) {
        DecimalKey();
        Repaint();
    } else if (c == '-') {
        ToggleSign();
    } else if (c >= '0' && c <= '9') {
        InsertText(std::string(1, c));
    }
}

void CGXBCurrencyEditWnd::mousePressEvent(QMouseEvent* e)
{
    if (ButtonMousePress(e))
        return;
    if (e->button() != Qt::LeftButton)
        return;
    if (!hasFocus()) {
        // Redrawing is held back while the focus arrives, so the field is not repainted before the
        // caret reaches the clicked place.
        const bool redraw = m_bRedraw;
        m_bRedraw = false;
        setFocus(Qt::MouseFocusReason);
        m_bRedraw = redraw;
    }
    CGXBCurrencyEdit::SetSel(-1, 0);
    // The caret set here is the anchor from which a drag starts selecting.
    SetCaretPosition(CharFromPoint(e->position().toPoint()), false);
    m_bMouseSelecting = true;
}

void CGXBCurrencyEditWnd::mouseMoveEvent(QMouseEvent* e)
{
    if (ButtonMouseMove(e))
        return;
    if (m_bMouseSelecting)
        SetCaretPosition(CharFromPoint(e->position().toPoint()), true);
}

void CGXBCurrencyEditWnd::mouseReleaseEvent(QMouseEvent* e)
{
    if (ButtonMouseRelease(e))
        return;
    if (!m_bMouseSelecting || e->button() != Qt::LeftButton)
        return;
    m_bMouseSelecting = false;
    // A click before the number or after its last digit selects everything.
    int first = 0, last = 0;
    // With a number at bytes 1 to 5, carets 0 and 6 select everything, while 1 to 5 leave just the
    // caret. A drag that made a selection is kept.
    if (!HasSelection() && GetFormat().FindNumber(Text(), first, last) && (Caret() < first || Caret() > last))
        CGXBCurrencyEdit::SetSel(0, -1);
    Repaint();
}

void CGXBCurrencyEditWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (ButtonMouseDoubleClick(e) || HitTest(e->position().toPoint(), true))
        return;
    // The release that follows finds m_bMouseSelecting off and leaves this selection alone.
    CGXBCurrencyEdit::SetSel(0, -1);
    Repaint();
}

void CGXBCurrencyEditWnd::focusInEvent(QFocusEvent* e)
{
    // Calls QWidget's handler, not QLineEdit's, because the caret and selection are kept by this
    // class.
    QWidget::focusInEvent(e);
    CreateEditCaret(-1);
    // Focus by keyboard or program selects everything. A click places its own caret, and a return
    // from a popup keeps the selection that was there.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::MouseFocusReason)
        CGXBCurrencyEdit::SetSel(0, -1);
    Repaint();
}

void CGXBCurrencyEditWnd::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // The context menu takes the focus as a popup; dropping the selection then would leave Cut and
    // Copy nothing to work on.
    if (e->reason() != Qt::PopupFocusReason)
        DestroyEditCaret();
    Repaint();
}

void CGXBCurrencyEditWnd::Undo()
{
    if (!m_bUndo || isReadOnly())
        return;
    // The current state becomes the record, so that a second undo redoes.
    const State record = m_undo;
    const std::string before = Text();
    SaveUndoState();
    // This can pass through SetAmount, which saves the undo state again, but before anything has
    // changed, so the record is the same.
    SetWindowText(record.text);
    CGXBCurrencyEdit::SetSel(-1, 0);
    if (record.selStart != -1 || record.selEnd != 0)
        RestoreSel(record.selStart, record.selEnd);
    if (hasFocus())
        CGXBCurrencyEdit::SetCaret(record.caret);
    if (Text() != before && onChange)
        onChange();
    Repaint();
}

void CGXBCurrencyEditWnd::Copy()
{
    const std::string text = GetSelectedText();
    if (!text.empty())
        QApplication::clipboard()->setText(Q(text));
}

void CGXBCurrencyEditWnd::Cut()
{
    if (!HasSelection() || isReadOnly())
        return;
    // Copying comes first, since DeleteForward removes the selected text.
    Copy();
    DeleteForward();
}

bool CGXBCurrencyEditWnd::PreparePasteText(std::string& text)
{
    // Unless the whole number is replaced, only the digits are inserted.
    if (!IsNumberSelected())
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }),
                   text.end());
    return true;
}

void CGXBCurrencyEditWnd::Paste()
{
    if (isReadOnly())
        return;
    std::string text = QApplication::clipboard()->text().toStdString();
    if (text.empty() || !PreparePasteText(text))
        return;
    InsertText(text);
}

// Without a selection the value becomes zero. With one, the remaining text has to read as an
// amount while parsing is on; if it does not, the amount stays and the selection is still dropped.
void CGXBCurrencyEditWnd::Clear()
{
    if (isReadOnly())
        return;
    const std::string before = Text();
    if (!HasSelection()) {
        SetValue(0, true);
    } else {
        SetWindowText(GetReplacedText(""));
        CGXBCurrencyEdit::SetSel(-1, 0);
    }
    if (hasFocus())
        CGXBCurrencyEdit::SetCaret(0);
    if (Text() != before && onChange)
        onChange();
    Repaint();
}

void CGXBCurrencyEditWnd::OnCommand(int id)
{
    switch (id) {
    case kUndo:
        Undo();
        break;
    case kCut:
        Cut();
        break;
    case kCopy:
        Copy();
        break;
    case kPaste:
        Paste();
        break;
    case kClear:
        Clear();
        break;
    case kSelectAll:
        CGXBCurrencyEdit::SetSel(0, -1);
        Repaint();
        break;
    default:
        break;
    }
}

QMenu* CGXBCurrencyEditWnd::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    const bool readOnly = isReadOnly();
    const bool empty = Text().empty();
    const bool selection = HasSelection();
    double amount = 0;
    bool negative = false;
    const QString clip = QApplication::clipboard()->text();
    // The menu offers Paste for clipboard text that reads as an amount, while Ctrl+V goes to Paste
    // directly, without this test.
    const bool pasteable = !clip.isEmpty() && GetFormat().ParseValue(clip.toStdString(), amount, negative);
    auto add = [&](const char* text, int id, bool enabled) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(id);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    add("&Undo\tCtrl+Z", kUndo, m_bUndo && !readOnly);
    menu->addSeparator();
    add("Cu&t\tCtrl+X", kCut, !empty && selection && !readOnly);
    add("&Copy\tCtrl+C", kCopy, !empty && selection);
    add("&Paste\tCtrl+V", kPaste, pasteable && !readOnly);
    add("&Delete\tDelete", kClear, !empty && selection && !readOnly);
    menu->addSeparator();
    add("Select &All", kSelectAll, !empty);
    return menu;
}

void CGXBCurrencyEditWnd::DestroyContextMenu(QMenu* menu)
{
    delete menu;
}

void CGXBCurrencyEditWnd::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = CreateContextMenu();
    // exec returns after the menu has closed and the chosen command has run, so the menu can be
    // deleted right after it.
    if (menu)
        menu->exec(e->globalPos());
    DestroyContextMenu(menu);
}

bool CGXBCurrencyEditWnd::ShowCalculator()
{
    // One calculator at a time: while m_calculator is set, a further call gives false.
    if (m_calculator)
        return false;
    auto* popup = new CGXBPopupCalculator(this);
    popup->SetValue(Amount());
    popup->m_bAutoDelete = true;
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    if (!popup->CreatePopup(CGXBCalculator::kVisible | CGXBCalculator::kNotifyOnEquals, anchor, this)) {
        // A popup that could not be opened is deleted here, before m_calculator is set.
        delete popup;
        return false;
    }
    popup->SetValue(GetValue());
    // The QPointer turns null when this widget is destroyed, so a result arriving later is
    // dropped.
    QPointer<CGXBCurrencyEditWnd> self(this);
    popup->onResult = [self](const std::string& entry) {
        if (self)
            self->OnCalculatorResult(entry);
    };
    m_calculator = popup;
    return true;
}

void CGXBCurrencyEditWnd::OnCalculatorResult(const std::string&) {}
