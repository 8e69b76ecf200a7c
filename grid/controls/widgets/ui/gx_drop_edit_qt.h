// A line edit with a small push button inside its own frame, at the right or the left end, showing a
// bitmap. The text area shrinks by the button's width. A click on the button (pressed, released on
// it), F4 or Alt+Down raise one notification, which a derived widget turns into its drop-down.
#pragma once

#include <QCursor>
#include <QLineEdit>
#include <QPixmap>

#include <functional>

#include "grid/controls/widgets/gx_drop_button.h"
#include "grid/engine/gx_platform_hooks.h"
#include "platform/archive.h"

namespace platform {
class Dialog;
}

// A bitmap resource loaded with the system colours mapped in (the library's colour cache); a null
// picture when it does not load.
QPixmap GXLoadSysColorPixmap(const GXResourceName& resource);

// The run-time class record of the framework's edit window ("CEdit", base "CWnd").
extern const platform::ArchiveClass GXEditRuntimeClass;

// The drop edit has a run-time class record ("CGXBDropEdit", base "CEdit"), no schema and no creation
// by name: it is never archived.
class CGXBDropEdit : public QLineEdit, public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXBDropEdit)

public:
    explicit CGXBDropEdit(QWidget* parent = nullptr);

    // Places the edit in parent at rect with the control id (the library's colour cache is read
    // again first); shown when the style has WS_VISIBLE. False without a parent.
    bool Create(unsigned style, const QRect& rect, QWidget* parent, int id);
    // Takes over the dialog's line edit of the control id (the library's colour cache is read again
    // first): the edit's place in the dialog and its layout, its geometry, name, font, text, limit,
    // alignment, read-only, enabled and shown states; the dialog finds this widget under the id
    // from then on and the line edit is deleted. False when the dialog has no line edit of the id.
    bool SubclassDlgItem(int id, platform::Dialog* parent);
    int GetDlgCtrlID() const { return m_nID; }

    // A null picture removes the button (the text area regains its width).
    void SetBitmap(const QPixmap& bitmap);
    // The bitmap resource with the system colours mapped in, loaded again whenever the desktop's
    // colours change; a resource that does not load (or 0) leaves no button. Always true. The
    // integer form takes the low 16 bits of the id.
    bool SetBitmap(const GXResourceName& resource);
    bool SetBitmap(unsigned id) { return SetBitmap(GXResourceName{id & 0xFFFFu, {}}); }
    // A picture drawn in the widget's palette: drawn again whenever the desktop's colours change.
    void SetBitmap(std::function<QPixmap(const QPalette&)> maker);
    void RemoveBitmap() { SetBitmap(QPixmap()); }
    const QPixmap& GetBitmap() const { return m_bitmap; }
    void SetButtonRight(bool right);
    bool IsButtonRight() const { return m_button.IsButtonRight(); }
    void SetButtonMargins(unsigned short left, unsigned short right);
    // The left margin in the low word, the right one in the high word.
    unsigned GetButtonMargins() const { return m_button.GetButtonMargins(); }
    // The button in widget coordinates (empty without a bitmap).
    QRect GetButtonRect() const;
    // Whether a point lies on the button: a point of the widget with client set, else a point of
    // the screen.
    virtual bool HitTest(const QPoint& point, bool client) const;
    // Repaints the button.
    void InvalidateButton() { update(GetButtonRect()); }
    bool IsButtonPressed() const { return m_button.IsPressed(); }
    // The text area: the inside of the frame less the button.
    QRect GetEditRect() const;

    // The drop-down action. The default sends WM_COMMAND to a parent that takes messages (the
    // control id in the low word of wParam, 0 in the high word, the edit in lParam) and calls
    // onButtonClicked when it is set.
    virtual void OnButtonClicked();
    std::function<void()> onButtonClicked;

protected:
    // A press on the button is let go without a click when the edit is hidden or disabled, or when
    // another window or popup takes the mouse from it.
    bool event(QEvent*) override;
    void CancelButtonTracking();
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // A double click on the button is the button's and does nothing: it selects no text.
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;
    // Paints the button (pressed or raised, the bitmap, embossed when disabled).
    virtual void DrawButton(QPainter& painter, const QRect& rect);
    // Mouse and keys of the button; true when they were the button's.
    bool ButtonMousePress(QMouseEvent* e);
    bool ButtonMouseMove(QMouseEvent* e);
    bool ButtonMouseRelease(QMouseEvent* e);
    // A double click on the button: nothing (true), not even a second press of the button.
    bool ButtonMouseDoubleClick(QMouseEvent* e);
    // The arrow over the button, the edit's own cursor elsewhere.
    void UpdateButtonCursor(const QPoint& point);
    bool ButtonKey(QKeyEvent* e);
    int FrameWidth() const;
    void RecalcFrame();

private:
    CGXBDropButton m_button;
    int m_nID = 0;
    QPixmap m_bitmap;
    std::function<QPixmap(const QPalette&)> m_bitmapMaker;
    bool m_bArrowCursor = false; // the arrow shows over the button
    QCursor m_editCursor;        // the edit's cursor while the arrow shows
};
