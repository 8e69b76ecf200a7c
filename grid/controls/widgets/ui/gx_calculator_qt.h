// The pocket calculator's window: a display line above a pad of 20 self-drawn push buttons, driven
// by the calculator model. Buttons react to the mouse (pressed while held on them, run when
// released on them), to their key characters and to Delete and Return. The popup form opens beside
// a rectangle of the screen, hands its result to its owner when a calculation is completed and
// closes on Escape, a click elsewhere or the loss of the focus.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "grid/controls/widgets/gx_calculator_model.h"
#include "platform/archive.h"
#include "platform/window_classes.h"

// The calculator has a run-time class record ("CGXBCalculator", base "CWnd", no schema, no creation
// by name); the popup form keeps it.
class CGXBCalculator : public QWidget, public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXBCalculator)

public:
    // Style bits: 1 its own raised frame; 2 a separator line above the display; 0x10 (popup) the
    // Enter key of the pad and "=" hand the result over and close; WS_VISIBLE shows the window.
    static constexpr unsigned kOwnFrame = 1, kSeparator = 2, kNotifyOnEquals = 0x10;
    static constexpr unsigned kVisible = 0x10000000, kChild = 0x40000000, kPopupStyle = 0x80000000;
    // A one-pixel border in the window-frame colour; extended: a one-pixel sunken static edge and a
    // two-pixel sunken client edge. The own frame replaces all three.
    static constexpr unsigned kBorder = 0x00800000, kStaticEdge = 0x20000, kClientEdge = 0x200;
    // The class style of the popup's window: the bits under it are saved.
    static constexpr unsigned kSaveBits = 0x0800;

    explicit CGXBCalculator(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Makes the window at (x, y) in parent, sized to the pad that the style lays out (fonts from
    // the parent, else the system font), with the child id; false when it cannot be made.
    bool CreateEx(unsigned exStyle, unsigned style, int x, int y, QWidget* parent, int id,
                  void* param = nullptr);
    // CreateEx with no extended style and WS_CHILD added.
    bool Create(unsigned style, int x, int y, QWidget* parent, int id, void* param = nullptr);
    unsigned GetStyle() const { return m_style; }
    unsigned GetExStyle() const { return m_exStyle; }
    int GetDlgCtrlID() const { return m_nID; }
    void* GetCreateParam() const { return m_pCreateParam; }
    // The window class the window was made with ("" before): a class named by its attributes (the
    // class style, the arrow cursor, no background, no icon), registered by the first window that
    // asks for it; registering again changes nothing. Returns the name.
    static std::string RegisterWndClass(unsigned classStyle,
                                        std::uintptr_t instance = platform::kModuleInstance);
    const std::string& GetWndClass() const { return m_sWndClass; }

    // Reset, then the value as a result; a value set before the window is made is kept by it.
    void SetValue(double value);
    double GetValue() const { return m_model.GetValue(); }
    // Error and pending operator cleared, a new entry; the value and entry become 0 and empty
    // unless they were set before the window was made and it is not made yet.
    void Reset();
    // Once the window is made, limited to the digits that fit.
    int SetDecimals(int decimals);
    int GetDecimals() const { return m_model.GetDecimals(); }
    CGXBCalculatorModel& Model() { return m_model; }
    std::string Display() const { return m_model.Display(); }

    // Index of the button under a client point, -1 none; draws it pressed, runs it, draws it released.
    int HitTest(const QPoint& point) const;
    void PressBtn(int index);
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    QRect GetButtonRect(int index) const;
    QRect GetDisplayRect() const { return m_display; }
    bool IsButtonPressed(int index) const;
    // Ends a held button's capture without running it: the button is released unpressed. Also
    // runs when the window is hidden or disabled.
    void CancelMode();
    // The button with a command id, -1 none.
    int FindButton(int command) const;

    // Repaint one button, or the display.
    void InvalidateBtn(int index, bool erase = false);
    void InvalidateDisplay(bool erase = false);

    // Sets the margins and makes the bold button font (from the parent's font, else the system
    // font), the cell size and the 20 buttons.
    virtual bool CreateBtns(QWidget* parent);
    // Makes the normal-weight display font and the display's height.
    virtual bool CreateDisplayFont(QWidget* parent);
    // Runs a command id of the pad; 0 when refused.
    virtual int HandleCommand(int id);
    // The class style of the calculator's window (0; the popup's saves the bits under it).
    virtual unsigned GetClassStyle() const { return 0; }

protected:
    virtual void Draw(QPainter& painter);
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;
    void changeEvent(QEvent*) override;
    // Client size of the layout for a style.
    QSize CalcLayout(unsigned style);
    // The key handling shared with the popup's own keys.
    void CalculatorKey(QKeyEvent* e);
    // Ends a mouse capture; runs the captured button when asked and the pointer is over it.
    void EndCapture(bool run, const QPoint& point);

private:
    // How a button is drawn: its font, the bitmap shown beside the label (a pointer to the
    // calculator's bitmap, so that one reloaded for new colours is seen; none without), the label's
    // colour and a reserved word (0). The buttons of one calculator share three faces.
    struct CGXBCalcBtnFace {
        const QFont* font = nullptr;
        const QPixmap* bitmap = nullptr;
        QColor textColor;
        std::uint32_t reserved = 0;
    };
    struct CGXBCalcBtn {
        QString label;
        int command = 0;
        QString keys;       // lower case
        int virtualKey = 0; // 0 none, 1 Delete, 2 Return
        int width = 1;
        bool newRow = false;
        CGXBCalcBtnFace face;
        QRect rect;
        bool pressed = false;
        // The key characters are the label, one character, or the given ones (kept in lower case).
        void Init(const CGXBCalcBtnFace& btnFace, int id, const QString& text, int cells, bool startsRow)
        {
            Init(btnFace, id, text, text, cells, startsRow);
        }
        void Init(const CGXBCalcBtnFace& btnFace, int id, const QString& text, QChar keyChar, int cells,
                  bool startsRow)
        {
            Init(btnFace, id, text, QString(keyChar), cells, startsRow);
        }
        void Init(const CGXBCalcBtnFace& btnFace, int id, const QString& text, const QString& keyChars,
                  int cells, bool startsRow)
        {
            face = btnFace;
            command = id;
            label = text;
            keys = keyChars.toLower();
            width = cells;
            newRow = startsRow;
        }
        void SetVirtKey(int key) { virtualKey = key; }
        bool IsVirtKey(int key) const { return key != 0 && virtualKey == key; }
        // Whether the key characters hold the (lower-case) typed text.
        bool IsKeyChar(const QString& text) const { return keys.contains(text); }
    };
    using CGXBCalcBtnArray = std::vector<CGXBCalcBtn>;
    void CalcMaxDigits();
    void DrawButton(QPainter& p, const CGXBCalcBtn& b) const;
    QRect Client() const;

    CGXBCalculatorModel m_model;
    CGXBCalcBtnArray m_buttons;
    QFont m_buttonFont, m_displayFont;
    bool m_bDisplayFont = false;
    QPixmap m_glyph;
    // Operators and clear keys (navy), digits and the point (maroon), Enter (black with the glyph).
    CGXBCalcBtnFace m_operatorFace, m_digitFace, m_enterFace;
    QRect m_display;
    int m_cellWidth = 0, m_cellHeight = 0;
    int m_topMargin = 1, m_leftMargin = 4, m_rowGap = 1, m_colGap = 0;
    unsigned m_style = 0, m_exStyle = 0;
    int m_nID = 0;
    void* m_pCreateParam = nullptr;
    std::string m_sWndClass;
    int m_captured = -1;
    bool m_bCreated = false;
    bool m_bValueBeforeWindow = false;
};

class CGXBPopupCalculator : public CGXBCalculator {
public:
    // A popup; it deletes itself once closed only when m_bAutoDelete is set.
    explicit CGXBPopupCalculator(QWidget* owner = nullptr);
    // Set: the object deletes itself after its window is closed (clear at construction, for a
    // caller that owns it).
    bool m_bAutoDelete = false;
    // Opens beside a screen rectangle (below it, or above when there is no room; right-aligned with
    // it when there is no room to the right) with parent as its owner and takes the keyboard;
    // false when it cannot be made.
    bool CreatePopupEx(unsigned exStyle, unsigned style, const QRect& anchor, QWidget* parent,
                       void* param = nullptr);
    // CreatePopupEx with no extended style.
    bool CreatePopup(unsigned style, const QRect& anchor, QWidget* parent, void* param = nullptr);
    // Sends the entry text of the result (nothing in the error state or without an owner).
    virtual void NotifyOwner();
    std::function<void(const std::string&)> onResult;
    int HandleCommand(int id) override;
    unsigned GetClassStyle() const override { return kSaveBits; }

protected:
    void keyPressEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void Complete();
    QPointer<QWidget> m_owner;
};

// A size in dialog units in pixels for a font: the alphabet's average width and the line height,
// MulDiv(cx, width, 4) by MulDiv(cy, height, 8); without a font the system's dialog base units.
QSize GXDialogUnitsToPixels(int cx, int cy, const QFont* font);

// The 17 × 10 picture of an equals sign on the pad's Enter key (bitmap 20037), and the 10 × 10
// calculator picture of the money edit's drop-down button (bitmap 20036), loaded in the library's
// cached system colours (refresh the cache for a new palette first); null when they do not load.
QPixmap GXCalculatorEnterGlyph(const QPalette& palette);
QPixmap GXCalculatorButtonBitmap(const QPalette& palette);

// Makes the window side's popup calculators for the money cells (called at start-up).
void GXInstallCalculatorPopups();
