// The self-drawn money edit: keeps an amount and always shows it in its format's canonical form.
// Digits enter the integer part and overwrite the fraction, the minus key turns the sign, the
// decimal separator key jumps to the fraction. It draws its own text, selection and caret, has a
// one-step undo (a second undo redoes), clipboard commands, a context menu, and opens the popup
// calculator from its drop-down button, F4, Alt+Down or F2. The window is a drop-down edit and the
// money edit of gx_currency_edit.h, its two bases, in that order; the money edit keeps the amount,
// sign, caret, selection, overwrite mode and format, the window draws them and keeps the rest.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "grid/controls/widgets/gx_currency_edit.h"
#include "grid/controls/widgets/gx_currency_format.h"
#include "grid/controls/widgets/ui/gx_calculator_qt.h"
#include "grid/controls/widgets/ui/gx_drop_edit_qt.h"
#include "platform/window_classes.h"

class QMenu;

// The window has the run-time class record "CGXBCurrencyEdit" (base the drop edit's, no schema, no
// creation by name).
class CGXBCurrencyEditWnd : public CGXBDropEdit, public CGXBCurrencyEdit {
    DECLARE_ARCHIVE_DYNAMIC(CGXBCurrencyEditWnd)

public:
    // The context menu's commands.
    enum Command {
        kUndo = 57643,
        kCut = 57635,
        kCopy = 57634,
        kPaste = 57637,
        kClear = 57632,
        kSelectAll = 57642
    };

    // With the format of the user's locale, or with a given one.
    explicit CGXBCurrencyEditWnd(QWidget* parent = nullptr);
    CGXBCurrencyEditWnd(const Format& format, QWidget* parent);

    // The window class "CGXBCurrencyEdit" of the money edits (class style CS_VREDRAW | CS_HREDRAW |
    // CS_DBLCLKS, the I-beam cursor, no background, no icon), registered by the first widget made
    // (or the first that takes a dialog's line edit's place); registering again changes nothing.
    static const char* RegisterWndClass(std::uintptr_t instance = platform::kModuleInstance);
    static constexpr unsigned kClassStyle = 0x000B;

    // Takes the place of a dialog's line edit (its parent, place in the layout and stacking,
    // geometry, name, font, read-only state, alignment and enabled state); the line edit is
    // deleted. False when there is none or it has no parent.
    bool ReplaceDlgItem(QLineEdit* edit);

    double GetValue() const { return IsNegative() ? -Amount() : Amount(); }
    void SetValue(double value, bool redraw = true)
    {
        SetAmount(value < 0 ? -value : value, value < 0, redraw);
    }
    // Nothing when amount and sign are unchanged; else the text is rewritten (the undo record
    // keeps the old one). No change is told: only edits are.
    void SetAmount(double amount, bool negative, bool redraw = true);
    void SetFormat(const Format& format);
    // A text that reads as an amount becomes the amount (shown canonically); false (nothing
    // changes) otherwise. While parsing is switched off the text is taken as it is.
    bool SetWindowText(const std::string& text);
    // Takes a text as it is, without reading an amount from it.
    void SetWindowTextNoParse(const std::string& text);
    std::string GetWindowText() const { return Text(); }
    // Off: nothing is painted or invalidated.
    void SetRedraw(bool redraw) { m_bRedraw = redraw; }
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return isReadOnly(); }
    // 0 left, 1 centre, 2 right.
    int GetAlignment() const { return m_alignment; }
    void SetAlignment(int alignment);
    void SetTextMargins(int left, int right);

    // (-1, 0) clears the selection, (0, -1) selects everything; out-of-range ends are refused.
    bool SetSel(int start, int end);
    // Clears the selection and puts the caret before a character (kept within the text).
    void SetCaret(int index);
    // Puts the caret before a character; with extend, Shift (or a mouse selection) moves the
    // selection's end there (a new selection starts at the old caret), else the selection is cleared.
    void SetCaretPosition(int index, bool extend);
    int GetSelStart() const { return SelStart(); }
    int GetSelEnd() const { return SelEnd(); }
    int GetCaret() const { return Caret(); }
    // The caret (a byte index of the text) before the first character whose middle lies right of
    // the point.
    int CharFromPoint(const QPoint& point) const;
    QRect GetTextRect() const;
    QColor GetBackgroundColor() const;
    QColor GetTextColor() const;

    bool CanUndo() const { return m_bUndo; }
    void EmptyUndoBuffer() { m_bUndo = false; }
    void Undo();
    void Copy();
    void Cut();
    void Paste();
    void Clear();
    // Runs a context-menu command.
    void OnCommand(int id);

    // Opens the popup calculator under the widget with the amount; false when it is open already.
    virtual bool ShowCalculator();
    // Adjusts clipboard text before it is inserted: only its digits unless the whole number is
    // selected. False leaves the text unpasted.
    virtual bool PreparePasteText(std::string& text);
    // The context menu with its items greyed as the state asks (owned by the caller).
    virtual QMenu* CreateContextMenu();
    virtual void DestroyContextMenu(QMenu* menu);
    // Backspace; Delete (also removing a selection); typed or pasted text.
    virtual void DeleteBackward();
    virtual void DeleteForward();
    virtual void InsertText(const std::string& text);
    // Records the undo state: the given text (the window text when none), the caret (the current
    // one for -1) and the current selection.
    virtual void SaveUndoState(const std::string* text = nullptr, int caret = -1);
    // Shows the caret (before character index, or where it is for -1).
    virtual void CreateEditCaret(int index);
    // Clears the selection and hides the caret.
    virtual void DestroyEditCaret();
    // The minus key.
    virtual void ToggleSign();
    // Switches overwrite mode; answers the new mode.
    virtual bool ToggleOverwrite();
    // The calculator's entry text of a completed calculation; the default leaves it alone.
    virtual void OnCalculatorResult(const std::string& entry);
    CGXBPopupCalculator* GetCalculator() const { return m_calculator; }

    // After each edit that changed the text.
    std::function<void()> onChange;

protected:
    void OnButtonClicked() override { ShowCalculator(); }
    // Fills the client area (grown by a pixel on each side) in the background colour.
    virtual void DrawBackground(QPainter& painter);
    // The thin line that stands for the decimal separator.
    virtual void DrawSeparatorLine(QPainter& painter, int x);
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void inputMethodEvent(QInputMethodEvent*) override {}

private:
    struct State {
        std::string text;
        int caret = -1, selStart = -1, selEnd = 0;
        double amount = 0;
        bool negative = false;
    };
    State Current() const;
    // After an edit: when the amount or the text changed, the undo state is recorded with the
    // state before (its text, caret and selection); a changed text is told.
    void AfterEdit(const State& before);
    void Repaint();

    State m_undo;
    bool m_bUndo = false;
    bool m_bParseOnSet = true;
    bool m_bRedraw = true;
    bool m_bMouseSelecting = false;
    bool m_bCaret = false;
    Qt::KeyboardModifiers m_keyModifiers;
    bool m_bInKey = false;
    int m_alignment = 0;
    int m_leftMargin = 0, m_rightMargin = 0;
    QPointer<CGXBPopupCalculator> m_calculator;

    // The money edit's own changes, which the window makes only through its steps above (they
    // record undo, tell the change and repaint).
    using CGXBCurrencyEdit::DecimalKey;
    using CGXBCurrencyEdit::KeepCaretOnNumber;
    using CGXBCurrencyEdit::RestoreSel;
    using CGXBCurrencyEdit::SetOverwrite;
    using CGXBCurrencyEdit::SetRawText;
    using CGXBCurrencyEdit::SetText;
};
