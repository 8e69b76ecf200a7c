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

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

CGXBCurrencyEdit::CGXBCurrencyEdit(QWidget* parent) : CGXBCurrencyEdit(CGXBCurrencyFormat(true), parent) {}

CGXBCurrencyEdit::CGXBCurrencyEdit(const CGXBCurrencyFormat& format, QWidget* parent)
    : CGXBDropEdit(parent), m_edit(format)
{
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    QLineEdit::setText(Q(m_edit.Text()));
}

bool CGXBCurrencyEdit::ReplaceDlgItem(QLineEdit* edit)
{
    if (!edit || !edit->parentWidget() || edit == this)
        return false;
    QWidget* parent = edit->parentWidget();
    setParent(parent);
    setObjectName(edit->objectName());
    setFont(edit->font());
    setGeometry(edit->geometry());
    setEnabled(edit->isEnabled());
    SetEditReadOnly(edit->isReadOnly());
    const Qt::Alignment a = edit->alignment();
    SetAlignment((a & Qt::AlignRight) ? 2 : (a & Qt::AlignHCenter) ? 1 : 0);
    if (parent->layout())
        parent->layout()->replaceWidget(edit, this);
    stackUnder(edit);
    QWidget::setTabOrder(edit, this);
    const bool shown = edit->isVisibleTo(parent);
    delete edit;
    QLineEdit::setText(Q(m_edit.Text()));
    setVisible(shown);
    return true;
}

CGXBCurrencyEdit::State CGXBCurrencyEdit::Current() const
{
    return State{m_edit.Text(), m_edit.Caret(), m_edit.SelStart(), m_edit.SelEnd()};
}

void CGXBCurrencyEdit::AfterEdit(const State& before)
{
    if (m_edit.Text() != before.text) {
        m_undo = before;
        m_bUndo = true;
        QLineEdit::setText(Q(m_edit.Text()));
        if (onChange)
            onChange();
    }
    update();
}

void CGXBCurrencyEdit::SetAmount(double amount, bool negative, bool redraw)
{
    if (amount == m_edit.Amount() && negative == m_edit.IsNegative())
        return;
    const State before = Current();
    m_edit.SetAmount(amount, negative);
    AfterEdit(before);
    if (redraw)
        update();
}

void CGXBCurrencyEdit::SetFormat(const CGXBCurrencyFormat& format)
{
    if (!m_edit.Format().IsDifferent(format))
        return;
    m_edit.SetFormat(format);
    QLineEdit::setText(Q(m_edit.Text()));
    update();
}

bool CGXBCurrencyEdit::SetWindowText(const std::string& text)
{
    const State before = Current();
    if (!m_edit.SetText(text))
        return false;
    AfterEdit(before);
    return true;
}

void CGXBCurrencyEdit::SetEditReadOnly(bool readOnly)
{
    if (readOnly == isReadOnly())
        return;
    setReadOnly(readOnly);
    update();
}

void CGXBCurrencyEdit::SetAlignment(int alignment)
{
    m_alignment = std::clamp(alignment, 0, 2);
    update();
}

void CGXBCurrencyEdit::SetTextMargins(int left, int right)
{
    m_leftMargin = left;
    m_rightMargin = right;
    update();
}

bool CGXBCurrencyEdit::SetSel(int start, int end)
{
    const int length = static_cast<int>(m_edit.Text().size());
    const bool ok = (start == -1 && end == 0) || (start == 0 && end == -1) ||
                    (start != -1 && std::min(start, end) >= 0 && std::max(start, end) <= length);
    if (ok)
        m_edit.SetSel(start, end);
    update();
    return ok;
}

void CGXBCurrencyEdit::SetCaret(int index)
{
    m_edit.SetSel(-1, 0);
    m_edit.SetCaret(std::clamp(index, 0, static_cast<int>(m_edit.Text().size())));
    update();
}

QRect CGXBCurrencyEdit::GetTextRect() const
{
    const QRect client = GetEditRect().adjusted(m_leftMargin, 0, -m_rightMargin, 0);
    const QFontMetrics fm(font());
    const int width = fm.horizontalAdvance(Q(m_edit.Text()));
    int left = client.left() + 1;
    if (m_alignment == 1)
        left = (client.left() + client.right()) / 2 - width / 2;
    else if (m_alignment == 2)
        left = client.right() - width - 1;
    const int top = client.top() + std::max(1, (client.height() - fm.height()) / 2);
    return QRect(left, top, width, fm.height());
}

int CGXBCurrencyEdit::CharFromPoint(const QPoint& point) const
{
    const QString text = Q(m_edit.Text());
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
    return count;
}

QColor CGXBCurrencyEdit::GetBackgroundColor() const
{
    if (!isEnabled())
        return palette().color(QPalette::Button);
    std::uint32_t rgb = 0;
    if (m_edit.Format().GetBackgroundColor(rgb))
        return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return isReadOnly() ? palette().color(QPalette::Button) : palette().color(QPalette::Base);
}

QColor CGXBCurrencyEdit::GetTextColor() const
{
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::Text);
    std::uint32_t rgb = 0;
    const bool set = GetValue() < 0 ? m_edit.Format().GetNegativeColor(rgb) : m_edit.Format().GetPositiveColor(rgb);
    if (set)
        return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return palette().color(QPalette::Text);
}

void CGXBCurrencyEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), GetBackgroundColor());
    if (hasFrame()) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    const QRect tr = GetTextRect();
    QString text = Q(m_edit.Text());
    const CGXBCurrencyFormat& format = m_edit.Format();
    const int d = format.FindDecimalSeparator(m_edit.Text());
    int lineX = -1;
    if (format.separatorLine && d >= 0 && d < text.size()) {
        lineX = tr.left() + fm.horizontalAdvance(text.left(d)) + fm.horizontalAdvance(QLatin1Char(' ')) / 2;
        text[d] = QLatin1Char(' ');
    }
    p.setClipRect(GetEditRect());
    p.setPen(GetTextColor());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (!m_edit.HasSelection()) {
        p.drawText(tr.adjusted(0, 0, 4, 0), flags, text);
    } else {
        int lo = 0, hi = text.size();
        if (!m_edit.IsEverythingSelected()) {
            lo = std::min(m_edit.SelStart(), m_edit.SelEnd());
            hi = std::max(m_edit.SelStart(), m_edit.SelEnd());
        }
        const int x1 = tr.left() + fm.horizontalAdvance(text.left(lo));
        const int x2 = tr.left() + fm.horizontalAdvance(text.left(hi));
        p.drawText(QRect(tr.left(), tr.top(), x1 - tr.left() + 4, tr.height()), flags, text.left(lo));
        p.drawText(QRect(x2, tr.top(), tr.right() - x2 + 4, tr.height()), flags, text.mid(hi));
        const QRect sel(x1, tr.top(), x2 - x1, tr.height());
        p.fillRect(sel, palette().color(QPalette::Highlight));
        p.setPen(palette().color(QPalette::HighlightedText));
        p.drawText(sel.adjusted(0, 0, 4, 0), flags, text.mid(lo, hi - lo));
    }
    if (lineX >= 0) {
        p.setPen(isReadOnly() ? palette().color(QPalette::Dark) : palette().color(QPalette::Dark));
        p.drawLine(lineX, 0, lineX, height());
    }
    if (hasFocus()) {
        const int x = tr.left() + fm.horizontalAdvance(Q(m_edit.Text()).left(m_edit.Caret()));
        p.fillRect(x, tr.top(), 1, tr.height(), GetTextColor());
    }
    p.setClipping(false);
    if (!GetBitmap().isNull())
        DrawButton(p, GetButtonRect());
}

void CGXBCurrencyEdit::MoveCaret(int index, bool extend, bool shift)
{
    const int length = static_cast<int>(m_edit.Text().size());
    if (index < 0 || index > length) {
        if (extend && !shift)
            m_edit.SetSel(-1, 0);
        return;
    }
    if (extend) {
        if (m_edit.HasSelection()) {
            if (shift) {
                const int anchor = m_edit.IsEverythingSelected() ? (index == 0 ? length : 0) : m_edit.SelStart();
                m_edit.SetSel(anchor, index);
            } else {
                m_edit.SetSel(-1, 0);
            }
        } else if (shift) {
            m_edit.SetSel(m_edit.Caret(), index);
        }
    }
    m_edit.SetCaret(index);
    update();
}

bool CGXBCurrencyEdit::NumberSelectedWide() const
{
    if (m_edit.IsEverythingSelected() || !m_edit.HasSelection())
        return false;
    int first = 0, last = 0;
    if (!m_edit.Format().FindNumber(m_edit.Text(), first, last))
        return false;
    const int lo = std::min(m_edit.SelStart(), m_edit.SelEnd()), hi = std::max(m_edit.SelStart(), m_edit.SelEnd());
    return lo <= first && hi >= last && (lo < first || hi - 1 > last);
}

void CGXBCurrencyEdit::keyPressEvent(QKeyEvent* e)
{
    if (ButtonKey(e))
        return;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool editable = !isReadOnly();
    const State before = Current();
    const int length = static_cast<int>(m_edit.Text().size());
    if (alt) {
        if (e->key() == Qt::Key_Backspace)
            QMetaObject::invokeMethod(this, [this] { Undo(); }, Qt::QueuedConnection);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Backspace:
        if (editable) {
            m_edit.DeleteBackward();
            AfterEdit(before);
        }
        return;
    case Qt::Key_Delete:
        if (shift)
            Cut();
        else if (editable) {
            m_edit.DeleteForward();
            AfterEdit(before);
        }
        return;
    case Qt::Key_End:
        MoveCaret(length, true, shift);
        return;
    case Qt::Key_Home:
        MoveCaret(0, true, shift);
        return;
    case Qt::Key_Left:
        MoveCaret(m_edit.Caret() - 1, true, shift);
        return;
    case Qt::Key_Right:
        MoveCaret(m_edit.Caret() + 1, true, shift);
        return;
    case Qt::Key_Insert:
        if (ctrl)
            Copy();
        else if (shift)
            Paste();
        else
            m_edit.ToggleOverwrite();
        return;
    case Qt::Key_F2:
        if (!GetBitmap().isNull())
            ShowCalculator();
        return;
    case Qt::Key_F10:
        if (shift) {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().center(), mapToGlobal(rect().center()));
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
        default:
            return;
        }
    }
    const QString typed = e->text();
    if (typed.size() != 1 || !editable)
        return;
    const char c = typed.at(0).toLatin1();
    const char separator = m_edit.Format().decimalSeparator;
    if (c != 0 && (c == separator || (separator == 0 && c == ' '))) {
        m_edit.DecimalKey();
        update();
    } else if (c == '-') {
        if (NumberSelectedWide()) {
            m_edit.SetAmount(m_edit.Amount(), true);
            int first = 0, last = 0;
            if (m_edit.Format().FindNumber(m_edit.Text(), first, last))
                m_edit.SetSel(first, last + 1);
        } else {
            m_edit.ToggleSign();
        }
        AfterEdit(before);
    } else if (c >= '0' && c <= '9') {
        m_edit.InsertText(std::string(1, c));
        m_edit.SetSel(-1, 0);
        AfterEdit(before);
    }
}

void CGXBCurrencyEdit::mousePressEvent(QMouseEvent* e)
{
    if (ButtonMousePress(e))
        return;
    if (e->button() != Qt::LeftButton)
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_edit.SetSel(-1, 0);
    m_edit.SetCaret(CharFromPoint(e->position().toPoint()));
    m_bMouseSelecting = true;
    update();
}

void CGXBCurrencyEdit::mouseMoveEvent(QMouseEvent* e)
{
    if (ButtonMouseMove(e))
        return;
    if (m_bMouseSelecting)
        MoveCaret(CharFromPoint(e->position().toPoint()), true, true);
}

void CGXBCurrencyEdit::mouseReleaseEvent(QMouseEvent* e)
{
    if (ButtonMouseRelease(e))
        return;
    if (!m_bMouseSelecting || e->button() != Qt::LeftButton)
        return;
    m_bMouseSelecting = false;
    int first = 0, last = 0;
    if (!m_edit.HasSelection() && m_edit.Format().FindNumber(m_edit.Text(), first, last) &&
        (m_edit.Caret() < first || m_edit.Caret() > last + 1))
        m_edit.SetSel(0, -1);
    update();
}

void CGXBCurrencyEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (HitTest(e->position().toPoint()))
        return;
    m_edit.SetSel(0, -1);
    update();
}

void CGXBCurrencyEdit::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::MouseFocusReason)
        m_edit.SetSel(0, -1);
    update();
}

void CGXBCurrencyEdit::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason)
        m_edit.SetSel(-1, 0);
    update();
}

void CGXBCurrencyEdit::Undo()
{
    if (!m_bUndo || isReadOnly())
        return;
    const State record = m_undo;
    m_undo = Current();
    if (!m_edit.SetText(record.text))
        return;
    QLineEdit::setText(Q(m_edit.Text()));
    m_edit.SetSel(-1, 0);
    if (record.selStart != -1 || record.selEnd != 0)
        m_edit.SetSel(record.selStart, record.selEnd);
    if (hasFocus() || record.caret >= 0)
        m_edit.SetCaret(record.caret);
    if (onChange)
        onChange();
    update();
}

void CGXBCurrencyEdit::Copy()
{
    const std::string text = m_edit.GetSelectedText();
    if (!text.empty())
        QApplication::clipboard()->setText(Q(text));
}

void CGXBCurrencyEdit::Cut()
{
    if (!m_edit.HasSelection() || isReadOnly())
        return;
    Copy();
    const State before = Current();
    m_edit.DeleteForward();
    AfterEdit(before);
}

void CGXBCurrencyEdit::Paste()
{
    if (isReadOnly())
        return;
    std::string text = QApplication::clipboard()->text().toStdString();
    if (text.empty())
        return;
    // Unless the whole number is replaced, only the digits are inserted.
    if (!m_edit.IsNumberSelected())
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }), text.end());
    const State before = Current();
    m_edit.InsertText(text);
    m_edit.SetSel(-1, 0);
    AfterEdit(before);
}

void CGXBCurrencyEdit::Clear()
{
    if (isReadOnly())
        return;
    const State before = Current();
    if (!m_edit.HasSelection()) {
        m_edit.SetAmount(0, false);
    } else {
        const std::string rest = m_edit.GetReplacedText("");
        m_edit.SetText(rest.empty() ? std::string("0") : rest);
        m_edit.SetSel(-1, 0);
    }
    if (hasFocus())
        m_edit.SetCaret(0);
    AfterEdit(before);
}

void CGXBCurrencyEdit::OnCommand(int id)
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
        m_edit.SetSel(0, -1);
        update();
        break;
    default:
        break;
    }
}

QMenu* CGXBCurrencyEdit::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    const bool readOnly = isReadOnly();
    const bool empty = m_edit.Text().empty();
    const bool selection = m_edit.HasSelection();
    double amount = 0;
    bool negative = false;
    const QString clip = QApplication::clipboard()->text();
    const bool pasteable = !clip.isEmpty() && m_edit.Format().ParseValue(clip.toStdString(), amount, negative);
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

void CGXBCurrencyEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = CreateContextMenu();
    menu->exec(e->globalPos());
    delete menu;
}

bool CGXBCurrencyEdit::ShowCalculator()
{
    if (m_calculator)
        return false;
    auto* popup = new CGXBPopupCalculator(this);
    popup->SetValue(m_edit.Amount());
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    popup->CreatePopup(CGXBCalculator::kOwnFrame | CGXBCalculator::kNotifyOnEquals, anchor);
    popup->SetValue(GetValue());
    QPointer<CGXBCurrencyEdit> self(this);
    popup->onResult = [self](const std::string& entry) {
        if (self)
            self->OnCalculatorResult(entry);
    };
    m_calculator = popup;
    return true;
}

void CGXBCurrencyEdit::OnCalculatorResult(const std::string&) {}
