/*
 * Places the money editor in a grid cell. CGXCurrencyEditBoxQt carries out the cell's requests for
 * text, selection, format, font and position on its Widget; in the other direction Widget offers
 * keys, presses and calculator results to the owning cell, provided that the cell is the grid's
 * current one. The m_bSetting flag marks changes that come from the cell, so they are not reported
 * back to it as edits. Selections are edit positions on the cell's side and byte offsets on the
 * widget's, converted in GetSel, SetSel and ReplaceSel.
 */
#include "grid/controls/widgets/ui/gx_currency_cell_edit_qt.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

#include "grid/controls/gx_currency_control.h"
#include "grid/controls/widgets/ui/gx_currency_edit_qt.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/window.h"
#include "grid/engine/ui/gx_widget_part.h"

namespace {

// Qt does not support exceptions that leave an event handler, so they end here with a line on
// stderr and the rest of f is skipped. A return inside f leaves only f, not the handler around it.
template <class F> void Guarded(const char* where, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << "money cell: " << where << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "money cell: " << where << ": unknown exception" << std::endl;
    }
}

struct MeasureImage {
    QImage image{8, 8, QImage::Format_RGB32};
    MeasureImage()
    {
        // 3780 dots per metre times 0.0254 is about 96 dots per inch, so measuring does not depend
        // on the screen's resolution.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
    }
};

// MeasureImage is the first base because bases are built in order: the image has to exist before
// PainterContext is given it, and is destroyed after it.
class MeasureContext : private MeasureImage, public platform::PainterContext {
public:
    MeasureContext() : platform::PainterContext(image) {}
};

} // namespace

// The money cell's window part: its run-time class record is "CGXCurrencyEdit" (base the money
// edit's), the name the cell gives as its window's class.
class CGXCurrencyEditBoxQt::Widget : public CGXBCurrencyEditWnd {
    DECLARE_ARCHIVE_DYNAMIC(Widget)

public:
    Widget(CGXGridWnd* grid, CGXCurrencyEdit* owner) : CGXBCurrencyEditWnd(grid), m_grid(grid), m_owner(owner)
    {
        setFrame(false);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Tells whether the grid's current cell is edited by this owner. When it is not, keys get the
    // plain editor's handling and the cell is not called.
    bool Bound() const { return m_grid->GetCurrentCellControl() == m_owner; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Stored before anyone handles the key, so grid code that runs because of it finds the
        // modifiers of this very key press.
        m_grid->m_modifiers = e->modifiers();
        Guarded("key", [&] {
            if (!Bound()) {
                CGXBCurrencyEditWnd::keyPressEvent(e);
                return;
            }
            const unsigned vk = platform::VirtualKeyFromQt(*e);
            if (e->modifiers() & Qt::AltModifier) {
                // System keys are offered to the cell and the grid; the widget handles what they leave.
                if (vk && m_owner->OnEditSysKeyDown(vk, 1, 0))
                    return;
                if (!vk ||
                    !m_grid->ProcessKeys(static_cast<const QWidget*>(this), GX_WM_SYSKEYDOWN, vk, 1, 0))
                    CGXBCurrencyEditWnd::keyPressEvent(e);
                return;
            }
            const bool ctrl = e->modifiers() & Qt::ControlModifier;
            if (ctrl) {
                // Keys held with Ctrl are the widget's: undo and the clipboard keys, and the caret
                // keys as without Ctrl; the grid does not see them.
                CGXBCurrencyEditWnd::keyPressEvent(e);
                return;
            }
            switch (e->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
                // The cell has the first say on the keys that can move or end the edit. Those it
                // leaves go on to the editor, except Return and Enter, which stop here either way.
                if (vk && m_owner->OnEditKeyDown(vk, 1, 0))
                    return;
                if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                    return;
                break;
            case Qt::Key_Delete:
                // Delete marks the cell modified, whether or not anything follows the caret.
                if (!(e->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
                    // Shift+Delete and a read-only editor do not come this way; they break out to
                    // the editor's own handling below.
                    m_owner->SetModify(true);
                    DeleteForward();
                    return;
                }
                break;
            case Qt::Key_Space:
                // Space turns the sign of the amount.
                if (!isReadOnly()) {
                    // The sign written into the window marks the cell modified.
                    const double value = GetValue();
                    // The amount is written as magnitude and sign: 25 becomes (25, true), which is
                    // -25, and -25 becomes (25, false), which is 25. onChange is then called by
                    // hand so that the cell hears of it.
                    SetAmount(std::fabs(value), !(value < 0));
                    if (onChange)
                        onChange();
                }
                return;
            default:
                if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F24 &&
                    !(e->modifiers() & Qt::ShiftModifier)) {
                    // The cell's answer is not used: a function key without Shift ends here
                    // whether or not the cell took it.
                    if (vk)
                        m_owner->OnEditKeyDown(vk, 1, 0);
                    return;
                }
                break;
            }
            CGXBCurrencyEditWnd::keyPressEvent(e);
        });
    }

    // A press that leaves the caret inside the text selected before it: the grid hears of it while
    // that selection is there again; then the caret goes back where the press left it, unless the
    // grid moved on meanwhile.
    void mousePressEvent(QMouseEvent* e) override
    {
        Guarded("press", [&] {
            // The selection is read before the base class handles the press, since the press
            // replaces it. The pair 0, -1 stands for the whole text; a negative start or two equal
            // ends mean no selection.
            const int start = GetSelStart(), end = GetSelEnd();
            const int length = static_cast<int>(GetWindowText().size());
            const bool selected = Bound() && e->button() == Qt::LeftButton && !(start < 0 || start == end);
            const int lo = start == 0 && end == -1 ? 0 : std::min(start, end);
            const int hi = start == 0 && end == -1 ? length : std::max(start, end);
            CGXBCurrencyEditWnd::mousePressEvent(e);
            if (!selected || !(GetSelStart() < 0 || GetSelStart() == GetSelEnd()))
                return;
            const int caret = GetCaret();
            // The ends do not count as inside: for a selection from 2 to 5, a caret at 3 or 4 goes
            // on and one at 2 or 5 stops here.
            if (caret <= lo || caret >= hi)
                return;
            SetSel(start, end);
            m_owner->OnEditMouseDownInSelection();
            ROWCOL row = 0, col = 0;
            // The call above may have moved the grid to another cell or ended the edit, so the
            // caret is set only if the owner is still active on the current cell. GetCurrentCell
            // fills row and col and has to come before IsInitCell.
            if (Bound() && m_owner->IsActive() && m_grid->GetCurrentCell(row, col) &&
                m_owner->IsInitCell(row, col))
                SetCaret(caret);
        });
    }

    // The cell sets the selection when it activates; the focus leaves it alone.
    void focusInEvent(QFocusEvent* e) override
    {
        // Calls QWidget's handler directly, passing over the one of CGXBCurrencyEditWnd, and then
        // makes the caret itself.
        QWidget::focusInEvent(e);
        CreateEditCaret(-1);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QWidget::focusOutEvent(e);
        update();
    }

    // A completed calculation of the widget's own calculator goes through the cell.
    void OnCalculatorResult(const std::string& entry) override
    {
        Guarded("calculator", [&] {
            // A result that arrives after the grid has moved to another control is dropped.
            if (Bound())
                m_owner->OnCalculatorResult(entry);
        });
    }

private:
    CGXGridWnd* m_grid;
    CGXCurrencyEdit* m_owner;
};

const platform::ArchiveClass CGXCurrencyEditBoxQt::Widget::kClass{"CGXCurrencyEdit", platform::kNoSchema,
                                                                  nullptr, &CGXBCurrencyEditWnd::kClass};

CGXCurrencyEditBoxQt::CGXCurrencyEditBoxQt(CGXGridWnd* grid, CGXCurrencyEdit* owner)
    : m_widget(new Widget(grid, owner)), m_owner(owner)
{
    m_widget->hide();
    // Runs for the user's edits and for ReplaceSel. The modified flag is set ahead of the call to
    // the cell, so it holds even when the cell is not the current one or OnEditChange throws.
    m_widget->onChange = [this] {
        if (m_bSetting)
            return;
        m_bModified = true;
        Guarded("change", [&] {
            if (m_widget->Bound())
                m_owner->OnEditChange();
        });
    };
}

CGXCurrencyEditBoxQt::~CGXCurrencyEditBoxQt()
{
    delete m_widget;
}

CGXBCurrencyEditWnd* CGXCurrencyEditBoxQt::GetWidget() const
{
    return m_widget;
}

std::string CGXCurrencyEditBoxQt::GetText() const
{
    return m_widget->GetWindowText();
}

void CGXCurrencyEditBoxQt::SetText(const std::string& text)
{
    // Raised over the whole load, as setting the format or the text can fire onChange, which would
    // mark an untouched cell as modified.
    m_bSetting = true;
    CGXBCurrencyEdit::Format format(false);
    // The format goes in before the text, so that the text is read by the cell's own rules. Text
    // that the editor refuses leaves the amount at 0.
    if (m_owner->GetEditFormat(format))
        m_widget->SetFormat(format);
    if (!m_widget->SetWindowText(text))
        m_widget->SetValue(0);
    // Loading a cell's value is no step to undo; the cell's own edits are.
    if (!m_owner->IsActive())
        m_widget->EmptyUndoBuffer();
    m_bSetting = false;
}

int CGXCurrencyEditBoxQt::GetTextLength() const
{
    return GXEditLength(m_widget->GetWindowText());
}

// Returns an ordered pair of edit positions. With the text "1234.50", the editor's 0, -1 becomes 0
// and 7; without a selection both values are the caret's position.
void CGXCurrencyEditBoxQt::GetSel(int& start, int& end) const
{
    const std::string text = m_widget->GetWindowText();
    const int length = static_cast<int>(text.size());
    int a = m_widget->GetSelStart(), b = m_widget->GetSelEnd();
    if (a == 0 && b == -1) // everything
        b = length;
    else if (a < 0 || a == b)
        a = b = m_widget->GetCaret();
    // Clamped before the conversion, so no offset beyond the text reaches GXEditPosFromByte.
    a = std::clamp(a, 0, length);
    b = std::clamp(b, 0, length);
    start = GXEditPosFromByte(text, static_cast<std::size_t>(std::min(a, b)));
    end = GXEditPosFromByte(text, static_cast<std::size_t>(std::max(a, b)));
}

void CGXCurrencyEditBoxQt::SetSel(int start, int end)
{
    const std::string text = m_widget->GetWindowText();
    const int length = GXEditLength(text);
    // A negative end, or one past the text, means the end of the text.
    if (end < 0 || end > length)
        end = length;
    start = std::clamp(start, 0, length);
    // A full selection is passed on in the editor's own form 0, -1, which GetSel turns back into
    // the full range. Empty text is left out and ends up as a caret at 0.
    if (start == 0 && end == length && length > 0) {
        m_widget->SetSel(0, -1);
        return;
    }
    const int a = static_cast<int>(GXEditByteFromPos(text, start));
    const int b = static_cast<int>(GXEditByteFromPos(text, end));
    if (a == b) {
        m_widget->SetCaret(a);
    } else {
        m_widget->SetSel(a, b);
    }
}

// Puts together the whole new text and sets it, so that the editor checks and formats the result:
// "1234.50" with 1 to 3 selected and "9" inserted is set as "194.50".
void CGXCurrencyEditBoxQt::ReplaceSel(const std::string& text)
{
    int start = 0, end = 0;
    GetSel(start, end);
    std::string shown = m_widget->GetWindowText();
    const std::size_t a = GXEditByteFromPos(shown, start), b = GXEditByteFromPos(shown, end);
    shown.replace(a, b - a, text);
    const std::string before = m_widget->GetWindowText();
    m_widget->SetWindowText(shown);
    // The editor may refuse or reformat the text, so what it shows now is compared with what it
    // showed before; onChange is called only for a real difference.
    if (m_widget->GetWindowText() != before && m_widget->onChange)
        m_widget->onChange();
}

void CGXCurrencyEditBoxQt::SetReadOnly(bool readOnly)
{
    m_widget->SetReadOnly(readOnly);
}

void CGXCurrencyEditBoxQt::SetLayout(bool, int alignment)
{
    m_widget->SetAlignment(alignment);
}

void CGXCurrencyEditBoxQt::SetCellFont(const CGXFont& font, int zoom)
{
    const GXLOGFONT lf = font.GetLogFont(zoom);
    QFont f(QString::fromUtf8(lf.lfFaceName.data(), static_cast<qsizetype>(lf.lfFaceName.size())));
    // The height may carry the LOGFONT minus sign, so -13 and 13 both give 13 pixels; 0 is raised
    // to 1 because Qt takes no pixel size of 0.
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    // Qt gets only bold or not bold: a weight of 700 is bold, one of 500 is not.
    f.setBold(lf.lfWeight >= 600);
    f.setItalic(lf.lfItalic != 0);
    m_widget->setFont(f);
}

void CGXCurrencyEditBoxQt::SetBackColor(unsigned color)
{
    QPalette p = m_widget->palette();
    // The colour has red in its low byte: 0x0000FFFF is red 255, green 255, blue 0.
    p.setColor(QPalette::Base, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    m_widget->setPalette(p);
    // The cell's colours (and attributes changed since the text was set) come with its format.
    CGXBCurrencyEdit::Format format(false);
    // Without a format from the cell only the palette changes. m_bSetting is raised so that a
    // change fired by SetFormat is not taken for an edit.
    if (m_owner->GetEditFormat(format)) {
        m_bSetting = true;
        m_widget->SetFormat(format);
        m_bSetting = false;
    }
}

void CGXCurrencyEditBoxQt::Move(const GXRect& rect)
{
    m_widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

void CGXCurrencyEditBoxQt::ShowOnly(const GXRect& part)
{
    GXShowWidgetPart(m_widget, part);
}

void CGXCurrencyEditBoxQt::Show(bool show)
{
    m_widget->setVisible(show);
}

bool CGXCurrencyEditBoxQt::IsVisible() const
{
    // Qt's isVisible is also false while the grid or a window above it is hidden, even after
    // Show(true).
    return m_widget->isVisible();
}

void CGXCurrencyEditBoxQt::SetFocus()
{
    m_widget->setFocus();
}

GXWindowHandle CGXCurrencyEditBoxQt::GetHandle() const
{
    // Cast to the QWidget base first, the same form in which the maker below reads the grid's
    // handle back.
    return static_cast<const QWidget*>(m_widget);
}

bool CGXCurrencyEditBoxQt::HasFocus() const
{
    return m_widget->hasFocus();
}

std::unique_ptr<platform::DrawingContext> CGXCurrencyEditBoxQt::CreateMeasureContext() const
{
    return std::make_unique<MeasureContext>();
}

void GXInstallCurrencyCellEdit()
{
    GXSetCurrencyEditBoxMaker([](CGXGridWindow& grid, CGXCurrencyEdit* owner) -> std::unique_ptr<CGXEditBox> {
        auto* widget = const_cast<QWidget*>(static_cast<const QWidget*>(grid.GetHandle()));
        // The editor needs a real grid window as its parent. For a null handle or another kind of
        // widget the cast gives null, and the maker returns no edit box.
        auto* gridWnd = dynamic_cast<CGXGridWnd*>(widget);
        if (!gridWnd)
            return nullptr;
        return std::make_unique<CGXCurrencyEditBoxQt>(gridWnd, owner);
    });
}
