/*
 * Joins the grid core to a Qt widget by translating in both directions. Qt events are turned into
 * window messages and sent through WindowProc, which offers input to the pre-translation, then
 * each message to the plug-ins, then to the core's OnGrid handlers, and passes what is left to the
 * base class. The core in turn reaches the widget through the nested Window class, which answers
 * for its size, scroll bars, focus, timers and child windows. Painting is tied together by
 * m_dirty, m_bPainting and m_bSizing, which decide whether an update may paint at once. A grid is
 * set up with Create and then Initialize; paintEvent draws nothing until the core is initialized.
 */
#include "grid/engine/ui/gx_grid_wnd.h"
#include "grid/controls/ui/gx_rich_edit_box_qt.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>

#include <cstdio>
#include <iostream>
#include <set>
#include <utility>

#include "grid/controls/gx_edit_control.h"
#include "grid/controls/widgets/ui/gx_calendar_qt.h"
#include "grid/engine/gx_drag_line_wnd.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_cell_tips.h"
#include "grid/engine/ui/gx_control_clipboard.h"
#include "grid/engine/ui/gx_child_window_qt.h"
#include "grid/engine/ui/gx_combo_window_qt.h"
#include "grid/controls/widgets/ui/gx_calculator_qt.h"
#include "grid/controls/widgets/ui/gx_currency_cell_edit_qt.h"
#include "grid/controls/widgets/ui/gx_tab_wnd.h"
#include "grid/engine/ui/gx_drop_down_list_qt.h"
#include "platform/qt/typed_ahead_keys.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "grid/engine/ui/gx_list_box_qt.h"
#include "grid/engine/ui/gx_tip_window_qt.h"
#include "platform/qt/clipboard_formats.h"
#include "grid/engine/ui/gx_find_replace_dialog_qt.h"
#include "grid/engine/ui/gx_print_device_qt.h"
#include "grid/engine/ui/gx_window_lookup.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/qt_cursor.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/splitter_wnd.h"
#include "platform/qt/view.h"
#include "platform/window_classes.h"

void GXInit(unsigned, int, int)
{
    // Installed ahead of GXInitLibrary, so that the hook is in place for whatever the library does
    // while it starts.
    GXClipboardFormatHook() = [](const std::string& name) { return platform::RegisterClipboardFormat(name); };
    // The grid window's, the tab strip's and the tab window's own classes first: they make their
    // windows by name.
    CGXGridWnd::RegisterWndClass();
    CGXTabBeamWnd::RegisterWndClass();
    CGXTabWnd::RegisterWndClass();
    GXInitLibrary(std::make_unique<CGXDefaultControlFactory>());
    GXInstallControlClipboard();
    GXInstallLongOperationHooks();
    GXInstallFindReplaceDialog();
    GXInstallComboWindows();
    GXInstallRichEditBox();
    GXInstallDateTimeWindows();
    GXInstallPrintDeviceHooks();
    GXInstallCalculatorPopups();
    GXInstallCurrencyCellEdit();
    GXTipWindowHook() = GXCreateTipWindowQt;
}

const std::string& GXGetStyleClipboardFormatName()
{
    return GXGetLibraryState()->m_sStyleClipboardFormatName;
}

// What the core asks of the window.
class CGXGridWnd::Window : public CGXGridWindow {
public:
    explicit Window(CGXGridWnd* w) : m_w(w) {}
    GXRect GetClientRect() const override
    {
        // The bars are children lying over the widget, so their thickness is taken off its size.
        // isHidden is asked rather than isVisible, because a bar that is switched on must count
        // even while the grid itself is not on screen yet. The result never goes below zero: a
        // 10-pixel-wide grid with a 16-pixel bar gets width 0.
        int width = m_w->width(), height = m_w->height();
        if (m_w->m_vBar && !m_w->m_vBar->isHidden())
            width -= m_w->m_vBar->sizeHint().width();
        if (m_w->m_hBar && !m_w->m_hBar->isHidden())
            height -= m_w->m_hBar->sizeHint().height();
        return {0, 0, std::max(0, width), std::max(0, height)};
    }

    void Invalidate(const GXRect* rect, bool) override
    {
        // A null rectangle stands for the whole widget. The area is noted twice: in m_dirty for an
        // UpdateWindow that paints at once, and with Qt for its next regular update.
        const QRect r = rect ? QRect(rect->left, rect->top, rect->Width(), rect->Height()) : m_w->rect();
        m_dirty += r;
        m_w->update(r);
    }
    // Paints what the grid invalidated, at once; what Qt itself exposed follows with its next update.
    // Not while the window is being sized: a paint at once paints the whole top-level window, whose
    // layout is then half done, and what it paints there is taken as painted. The next update paints
    // the sized window whole.
    void UpdateWindow() override
    {
        if (m_w->m_bPainting || m_w->m_bSizing || m_dirty.isEmpty())
            return;
        // The region is emptied before the repaint, so anything invalidated while painting is
        // collected afresh and not lost.
        const QRegion dirty = std::exchange(m_dirty, QRegion());
        m_w->repaint(dirty);
    }
    void ValidateAll() override { m_dirty = QRegion(); }
    void ScrollWindow(int dx, int dy, const GXRect& clip) override
    {
        // The form with a rectangle moves pixels only; child widgets inside the clip stay where
        // they are.
        m_w->scroll(dx, dy, QRect(clip.left, clip.top, clip.Width(), clip.Height()));
    }
    GXWindowHandle GetParentWindow() const override { return m_w->parentWidget(); }
    std::string GetParentWindowClass() const override
    {
        const QWidget* parent = m_w->parentWidget();
        return parent ? parent->objectName().toStdString() : std::string();
    }
    // The parent's shared bar of a direction (child 0xEA10 vertical, 0xEA00 horizontal), as a tab
    // window holds them for its sheets; none when the parent has none or is of no class that the
    // library state lists as sharing its bars.
    GXWindowHandle GetSplitterScrollBar(unsigned id) const override
    {
        const QWidget* parent = FindFrameParent(m_w);
        if (!parent || (id != 0xEA00 && id != 0xEA10))
            return nullptr;
        // The bars are found by object name and among the parent's direct children only, so a bar
        // of the same name deeper down, inside another sheet for instance, is not picked up.
        return parent->findChild<QScrollBar*>(id == 0xEA00 ? "0xEA00" : "0xEA10", Qt::FindDirectChildrenOnly);
    }
    // The bar the grid scrolls through when the window style leaves its own out: the shared one,
    // also while the parent hides it (the grid then shows no bar of that direction).
    QScrollBar* SharedBar(int bar) const
    {
        // A style bit for an own bar wins: with WS_VSCROLL set the vertical bar is the grid's own,
        // whatever the parent holds.
        const std::uint32_t own = bar == GX_SB_VERT ? platform::WS_VSCROLL : platform::WS_HSCROLL;
        if (m_w->m_dwStyle & own)
            return nullptr;
        // The handle was made from a QScrollBar pointer, so casting it straight back gives the
        // same object; only the const has to be removed.
        return static_cast<QScrollBar*>(
            const_cast<void*>(GetSplitterScrollBar(bar == GX_SB_VERT ? 0xEA10 : 0xEA00)));
    }
    QScrollBar* Bar(int bar) const
    {
        if (QScrollBar* shared = SharedBar(bar))
            return shared;
        return bar == GX_SB_VERT ? m_w->m_vBar : m_w->m_hBar;
    }
    // A shared bar shows the scrolling of the sheet that is shown: a hidden one keeps its own range
    // and position and writes them when it is shown again (its next update of the bars).
    QScrollBar* WritableBar(int bar) const
    {
        QScrollBar* shared = SharedBar(bar);
        if (!shared)
            return bar == GX_SB_VERT ? m_w->m_vBar : m_w->m_hBar;
        return m_w->isHidden() ? nullptr : shared;
    }
    void SetScrollRange(int bar, int min, int max, int page) override
    {
        // The range is remembered even when no bar may be written, because GetScrollRange answers
        // from these arrays and not from the bar. They are indexed by the direction, so GX_SB_BOTH
        // must not be passed here.
        m_min[bar] = min;
        m_max[bar] = max;
        QScrollBar* b = WritableBar(bar);
        if (!b)
            return;
        QSignalBlocker block(b);
        // The core's maximum includes the last page, while Qt's maximum is the highest position of
        // the slider. With min 0, max 99 and page 10 the Qt range is 0 to 90. A page larger than
        // the range gives min to min, and a page of 0 counts as 1.
        b->setRange(min, std::max(min, max - std::max(page, 1) + 1));
        b->setPageStep(std::max(page, 1));
    }
    int SetScrollPos(int bar, int pos) override
    {
        const int old = GetScrollPos(bar);
        m_pos[bar] = pos;
        if (QScrollBar* b = WritableBar(bar)) {
            // Signals are blocked so that a position set by the core does not come back as a
            // change made by the user.
            QSignalBlocker block(b);
            b->setValue(pos);
            // The bar clamps the value to its range, and the clamped one is kept: position 95 in a
            // range of 0 to 90 is stored as 90. Without a writable bar the position stays as it
            // was asked for.
            m_pos[bar] = b->value();
        }
        return old;
    }
    int GetScrollPos(int bar) const override
    {
        // While the grid is hidden the shared bar shows another sheet's position, so the grid's
        // own remembered one is returned.
        return SharedBar(bar) && m_w->isHidden() ? m_pos[bar] : Bar(bar)->value();
    }
    void GetScrollRange(int bar, int& min, int& max) const override
    {
        min = m_min[bar];
        max = m_max[bar];
    }
    void ShowScrollBar(int bar, bool show) override
    {
        // The array is indexed by the direction, horizontal first and vertical second. An entry
        // left true after the loop means that the grid's own bar of that direction is to be shown
        // or hidden.
        bool own[2] = {bar == GX_SB_HORZ || bar == GX_SB_BOTH, bar == GX_SB_VERT || bar == GX_SB_BOTH};
        // The shared bars belong to the parent's layout: a grid that needs none disables them.
        for (int b : {GX_SB_HORZ, GX_SB_VERT})
            if (own[b] && SharedBar(b)) {
                own[b] = false;
                if (QScrollBar* shared = WritableBar(b))
                    shared->setEnabled(show);
            }
        bool changed = false;
        if (own[GX_SB_VERT]) {
            // isHidden equals show exactly when the bar has to change: hidden and wanted, or shown
            // and unwanted. The bars are laid out again only in that case, as each one's length
            // depends on the other.
            changed |= m_w->m_vBar->isHidden() == show;
            m_w->m_vBar->setVisible(show);
        }
        if (own[GX_SB_HORZ]) {
            changed |= m_w->m_hBar->isHidden() == show;
            m_w->m_hBar->setVisible(show);
        }
        if (changed)
            m_w->LayoutBars();
    }
    bool GetFontMetrics(const CGXFont& font, int zoom, GXTextMetrics& metrics) const override
    {
        QImage image(8, 8, QImage::Format_RGB32);
        // 3780 dots per metre are 96 dots per inch (3780 x 0.0254 = 96.01), so the metrics do not
        // depend on the screen the grid is on.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        platform::PainterContext dc(image);
        dc.SelectFont(GXPlatformFont(font, zoom));
        const platform::TextMetrics tm = dc.GetTextMetrics();
        metrics.lineHeight = tm.height + tm.externalLeading;
        metrics.aveCharWidth = tm.aveCharWidth;
        // The platform's flag is named against its meaning: the bit is set for fonts of variable
        // pitch and clear for those of fixed pitch.
        metrics.variablePitch = (tm.pitchAndFamily & platform::TMPF_FIXED_PITCH) != 0;
        return metrics.lineHeight > 0;
    }
    bool HasFocus() const override
    {
        // Besides the widget itself, a child that has the focus counts, such as the editor of a
        // cell. Comparing with the application's focus widget is needed because focusWidget() of a
        // window also remembers a child that would get the focus later.
        return m_w->hasFocus() || (m_w->focusWidget() && m_w->isAncestorOf(m_w->focusWidget()) &&
                                   QApplication::focusWidget() == m_w->focusWidget());
    }
    void SetFocus() override { m_w->setFocus(); }
    void SetCursor(const platform::Cursor& cursor) override { m_w->setCursor(platform::ToQCursor(cursor)); }
    bool IsKeyDown(int vk) const override
    {
        // The present state of the keyboard is joined with the modifiers of the last key event, so
        // a key event sent by a program counts too. Only Shift (0x10), Ctrl (0x11) and Alt (0x12)
        // can be asked for; any other key gives false.
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers() | m_w->m_modifiers;
        return (vk == 0x10 && (m & Qt::ShiftModifier)) || (vk == 0x11 && (m & Qt::ControlModifier)) ||
               (vk == 0x12 && (m & Qt::AltModifier));
    }
    bool HasCapture() const override { return platform::WindowOf<QWidget>::GetCapture() == m_w; }
    void ReleaseCapture() override { m_w->platform::WindowOf<QWidget>::ReleaseCapture(); }
    void ShowMessage(const std::string& text) override
    {
        // The text is recorded before the flag is looked at, so m_warnings also holds the messages
        // for which no box appears.
        m_w->m_warnings.push_back(text);
        // An OK button and no icon, through the prompt service (scripted prompts see it too).
        if (m_w->m_bShowMessageBoxes)
            platform::AppMessageBox(text, platform::MB_OK);
    }
    void MessageBeep(unsigned type) override { m_w->MessageBeep(type); }
    std::unique_ptr<CGXEditBox> CreateEditBox(unsigned) override
    {
        return std::make_unique<CGXEditBoxQt>(m_w);
    }
    std::unique_ptr<CGXListWindow> CreateListBox(unsigned) override
    {
        return std::make_unique<CGXListBoxQt>(m_w);
    }
    std::unique_ptr<CGXChildWindow> CreateChildWindow(CGXChildWindowOwner* owner, const GXRect& rect,
                                                      unsigned) override
    {
        return GXCreateChildWindowQt(m_w, owner, rect);
    }
    std::unique_ptr<CGXDropDownList> CreateDropDownList(CGXDropDownOwner* owner, GXDropDownKind kind) override
    {
        return std::make_unique<CGXGridCombo>(m_w, owner, kind);
    }
    GXRect GetDesktopRect() const override
    {
        const QScreen* screen = m_w->screen() ? m_w->screen() : QGuiApplication::primaryScreen();
        // The available geometry leaves out task bars and the like. The fixed size only serves
        // when there is no screen at all.
        const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    void SetCapture() override { m_w->platform::WindowOf<QWidget>::SetCapture(); }
    bool SetTimer(unsigned id, int milliseconds) override
    {
        m_w->platform::WindowOf<QWidget>::SetTimer(id, milliseconds);
        // The answer is whether the timer exists now, not whether the call was made.
        return m_w->HasTimer(id);
    }
    void PostMessage(unsigned msg, std::uintptr_t wp, std::intptr_t lp) override
    {
        m_w->platform::WindowOf<QWidget>::PostMessage(msg, wp, lp);
    }
    std::intptr_t SendMessage(unsigned msg, std::uintptr_t wp, std::intptr_t lp) override
    {
        // Runs the window procedure directly and returns its result; the message has been dealt
        // with when this returns.
        return m_w->WindowProc(msg, wp, lp);
    }
    void KillTimer(unsigned id) override { m_w->platform::WindowOf<QWidget>::KillTimer(id); }
    bool GetCursorPos(int& x, int& y) const override
    {
        // This is the point of the last mouse message, in the window's coordinates, and not a
        // fresh question to the system. Until the first such message the result is false and the
        // point means nothing.
        x = m_w->m_nLastMouseX;
        y = m_w->m_nLastMouseY;
        return m_w->m_bMouseSeen;
    }
    // The conversion to QWidget comes first because this class has several bases: handles are
    // compared as plain addresses, and the address of another base could differ.
    GXWindowHandle GetHandle() const override { return static_cast<const QWidget*>(m_w); }
    bool IsGridOrChild(GXWindowHandle window) const override
    {
        const auto* widget = static_cast<const QWidget*>(window);
        return widget && (widget == m_w || m_w->isAncestorOf(widget));
    }
    GXWindowHandle GetFocusWindow() const override { return QApplication::focusWidget(); }
    // A handle is looked up among the widgets that exist before it is used.
    static QWidget* LiveWidget(GXWindowHandle window)
    {
        if (!window)
            return nullptr;
        // The given handle is only compared, never followed, so one whose widget is already
        // deleted gives null instead of an access to freed memory. The cost is a walk over the
        // application's widgets.
        const QWidgetList all = QApplication::allWidgets();
        for (QWidget* w : all)
            if (static_cast<const QWidget*>(w) == window)
                return w;
        return nullptr;
    }
    bool IsLiveVisibleWindow(GXWindowHandle window) const override
    {
        const QWidget* w = LiveWidget(window);
        return w && w->isVisible();
    }
    void SetFocusTo(GXWindowHandle window) override
    {
        if (QWidget* w = LiveWidget(window))
            w->setFocus();
    }
    void DiscardPendingKeys(GXWindowHandle window) override
    {
        if (QWidget* w = LiveWidget(window)) {
            // Keys already queued in Qt for this widget are dropped first; those that Qt has not
            // fetched yet are dealt with below, also when the widget is gone.
            QCoreApplication::removePostedEvents(w, QEvent::KeyPress);
            QCoreApplication::removePostedEvents(w, QEvent::KeyRelease);
            QCoreApplication::removePostedEvents(w, QEvent::ShortcutOverride);
        }
        // Keys typed on the keyboard before now, still on their way from the window system.
        platform::DiscardTypedAheadKeys();
    }
    std::uint32_t GetStyle() const override { return m_w->m_dwStyle; }
    // A grid window is a view when it is one, or when it is the grid of the view that holds it.
    bool IsView() const override { return OwnView() != nullptr; }
    const platform::View* OwnView() const
    {
        if (auto* view = dynamic_cast<const platform::View*>(static_cast<QWidget*>(m_w)))
            return view;
        return dynamic_cast<const platform::View*>(m_w->parentWidget());
    }
    // The frame a window lies in: its child frame, else its top-level window.
    static const QWidget* ParentFrame(const QWidget* window)
    {
        // The walk starts at the parent, so a child frame passed in is not its own frame. With no
        // child frame above, the top-level window is the answer.
        for (const QWidget* w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget())
            if (dynamic_cast<const platform::MdiChildWnd*>(w))
                return w;
        return window ? window->window() : nullptr;
    }
    bool IsInactiveView() const override
    {
        const platform::View* view = OwnView();
        if (!view)
            return false;
        // A view is active only if the focus lies somewhere in the same frame and it is also the
        // active view. No focus anywhere in the application makes it inactive; a grid that is no
        // view is never reported so.
        const QWidget* focus = QApplication::focusWidget();
        return !focus || ParentFrame(focus) != ParentFrame(m_w) || GXGetActiveView() != view;
    }
    GXWindowHandle GetSplitterWindow() const override
    {
        return GXGetParentWnd<platform::SplitterWnd>(m_w, true);
    }
    // False for a grid that is a top-level window itself, which also makes IsParentFrameMaximized
    // false.
    bool HasParentFrame() const override { return m_w->window() != m_w; }
    bool GetParentOrTopChildClientRect(GXRect& rect) const override
    {
        const QWidget* window = m_w->parentWidget();
        if (!window) {
            // The child on top: the last one in the stacking order (the window's own scroll bars
            // are no child windows of it).
            const QObjectList& children = m_w->children();
            for (auto it = children.rbegin(); it != children.rend() && !window; ++it) {
                const auto* child = qobject_cast<const QWidget*>(*it);
                if (child && !child->isWindow() && child != m_w->m_vBar && child != m_w->m_hBar)
                    window = child;
            }
        }
        if (!window)
            return false;
        rect = {0, 0, window->width(), window->height()};
        return true;
    }
    bool IsParentFrameMaximized() const override { return HasParentFrame() && m_w->window()->isMaximized(); }
    bool IsInOtherFrame(GXWindowHandle window) const override
    {
        const auto* widget = static_cast<const QWidget*>(window);
        return widget && ParentFrame(widget) != ParentFrame(m_w);
    }
    GXRect GetWindowRect() const override
    {
        const QPoint origin = m_w->mapToGlobal(QPoint(0, 0));
        return {origin.x(), origin.y(), origin.x() + m_w->width(), origin.y() + m_w->height()};
    }

    CGXGridWnd* m_w;
    int m_min[2] = {0, 0}, m_max[2] = {0, 0}, m_pos[2] = {0, 0};
    QRegion m_dirty;
};

namespace {
// Grid windows made by their class name: they go when their window is destroyed.
std::set<const CGXGridWnd*>& AutoCreated()
{
    // The entries are for recognition only and own nothing. The destructor removes its window, so
    // a later grid at the same address is not mistaken for one made by name.
    static std::set<const CGXGridWnd*> windows;
    return windows;
}

// Puts a point into one message parameter, x in the low 16 bits and y in the high ones. For (-5,
// 20) the low word is 0xFFFB and the high word 0x0014.
platform::LPARAM PackPoint(int x, int y)
{
    return static_cast<platform::LPARAM>((static_cast<std::uint32_t>(x) & 0xFFFFu) |
                                         ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16));
}
int LowWord(platform::LPARAM lp)
{
    // The cast to 16 signed bits brings negative positions back: 0xFFFB is read as -5. A drag that
    // leaves the window to the left or at the top depends on it.
    return static_cast<std::int16_t>(lp & 0xFFFF);
}
int HighWord(platform::LPARAM lp)
{
    return static_cast<std::int16_t>((lp >> 16) & 0xFFFF);
}
} // namespace

// The core is a base class and is built before the members, so it starts with no window and
// receives m_window in the body. Both bars exist from here on, hidden, and later code uses them
// without a null test.
CGXGridWnd::CGXGridWnd(QWidget* parent)
    : platform::WindowOf<QWidget>(parent), CGXGridCore(nullptr), m_window(std::make_unique<Window>(this)),
      m_dwStyle(platform::WS_VSCROLL | platform::WS_HSCROLL)
{
    SetGridWnd(m_window.get());
    MarkPlainStyleReader(typeid(CGXGridWnd));
    setFocusPolicy(Qt::StrongFocus);
    // The pointer moving with no button down sets the cursor of what lies under it.
    setMouseTracking(true);
    // Qt then clears nothing before paintEvent, so the cells and the corner square have to cover
    // what is exposed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A larger window repaints only what it uncovers (the grid invalidates the strips it needs).
    setAttribute(Qt::WA_StaticContents);
    m_vBar = new QScrollBar(Qt::Vertical, this);
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    // A click on a bar must not take the focus from the cell being edited.
    m_vBar->setFocusPolicy(Qt::NoFocus);
    m_hBar->setFocusPolicy(Qt::NoFocus);
    m_vBar->hide();
    m_hBar->hide();
    // actionTriggered reports what the user does and not a setValue from code, so positions
    // written by the core do not return as scroll messages.
    QObject::connect(m_vBar, &QScrollBar::actionTriggered, this,
                     [this](int a) { OnScrollAction(GX_SB_VERT, a); });
    QObject::connect(m_hBar, &QScrollBar::actionTriggered, this,
                     [this](int a) { OnScrollAction(GX_SB_HORZ, a); });
    // There is a focus to follow only with a QApplication; under a plain core application the cast
    // gives null and no connection is made.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_focusConnection =
            QObject::connect(app, &QApplication::focusChanged, this,
                             [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
}

std::unique_ptr<platform::DrawingContext> CGXGridWnd::CreateGridClientDC()
{
    // A QPainter may work on a widget only during its paint event. Text is therefore measured on a
    // tiny image with the widget's resolution, which can be made at any time.
    return platform::PainterContext::CreateImageContext(8, 8, logicalDpiX(), logicalDpiY());
}

CGXGridWnd::~CGXGridWnd()
{
    AutoCreated().erase(this);
    // Focus changes while the widget part goes no longer reach the grid.
    QObject::disconnect(m_focusConnection);
    // Tells eventFilter not to ask for the current control any more, since child widgets may still
    // send focus events while the controls are destroyed.
    m_bDestroying = true;
    // The controls (and their edit boxes) and the drag-line window go before the window they live in.
    m_controls.clear();
    m_pDragLineWnd.reset();
    // These point into the controls just cleared and would dangle.
    m_pDefaultControl = m_pLastControl = m_pCurrentCellControl = nullptr;
}

// Runs a handler and keeps its exceptions from travelling through Qt's event loop, which does not
// support them. A result that the lambda had not yet assigned keeps the value the caller gave it,
// so each caller begins with the answer it wants after a failure. With cancelMode set, a failure
// also ends a drag or resize that may be under way.
template <class F> void CGXGridWnd::Guard(const char* where, F&& f, bool cancelMode)
{
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << "grid window: " << where << ": " << e.what() << std::endl;
        if (cancelMode)
            OnGridCancelMode();
    } catch (...) {
        std::cerr << "grid window: " << where << ": unknown exception" << std::endl;
        if (cancelMode)
            OnGridCancelMode();
    }
}

// Only records the style and id and places the widget; the controls and scroll modes come with
// Initialize.
bool CGXGridWnd::Create(std::uint32_t style, const QRect& rect, QWidget* parent, unsigned id)
{
    m_dwStyle = style | platform::WS_CHILD;
    m_nID = id;
    // setParent hides the widget even when the parent is the same, so it is skipped when nothing
    // changes.
    if (parent != parentWidget())
        setParent(parent);
    setGeometry(rect);
    return true;
}

// The scroll modes are chosen first because OnInitialUpdate ends by updating the bars. The test
// asks for the style bit or a shared bar in each direction separately, so a grid may use its own
// bar in one and the parent's in the other.
void CGXGridWnd::Initialize()
{
    // Inside a splitter both bars are the splitter's; else each bar the window style has, or the
    // parent's shared bar of that direction where the style leaves the window's own out.
    if (GXGetParentWnd<platform::SplitterWnd>(this, true)) {
        SetScrollBarMode(GX_SB_BOTH, 12);
    } else {
        SetScrollBarMode(GX_SB_VERT,
                         (m_dwStyle & platform::WS_VSCROLL) || m_window->SharedBar(GX_SB_VERT) ? 10 : 0);
        SetScrollBarMode(GX_SB_HORZ,
                         (m_dwStyle & platform::WS_HSCROLL) || m_window->SharedBar(GX_SB_HORZ) ? 10 : 0);
    }
    OnInitialUpdate();
}

void CGXGridWnd::OnInitialUpdate()
{
    // GXInit normally installs the factory; this covers a grid that is set up without it.
    if (!GXGetControlFactory())
        GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
    RegisterControl(52512, new CGXEditControl(this, 52512), true);
    auto* header = new CGXHeader(this);
    auto* staticText = new CGXStatic(this);
    header->EnableCellTip();
    staticText->EnableCellTip();
    RegisterControl(52520, header);
    RegisterControl(52513, staticText);
    OnGridInitialUpdate();
    // The bars are placed once the core is set up, and their ranges are written last, when the
    // grid's contents are known to the core.
    LayoutBars();
    UpdateScrollbars(true, false);
}

void CGXGridWnd::OnBeginPrinting(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    OnGridBeginPrinting(dc, info);
}

void CGXGridWnd::OnEndPrinting(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    OnGridEndPrinting(dc, info);
}

void CGXGridWnd::OnPrint(platform::DrawingContext& dc, platform::PrintInfo& info)
{
    OnGridPrint(dc, info);
}

const char* CGXGridWnd::RegisterWndClass(std::uintptr_t instance)
{
    // The double-click bit belongs to the class style: without it a window of the platform gets no
    // double-click messages.
    constexpr unsigned kClassStyle = 0x4008; // CS_GLOBALCLASS | CS_DBLCLKS
    platform::RegisterWindowClass(
        "CGXGridWnd", kClassStyle,
        [](void* parent, unsigned id) -> void* {
            // The parent comes as a plain pointer and must have been converted from a QWidget
            // pointer; the result is converted to QWidget for the same reason before it becomes a
            // plain pointer again.
            auto* grid = new CGXGridWnd(static_cast<QWidget*>(parent));
            grid->m_nID = id;
            AutoCreated().insert(grid);
            return static_cast<QWidget*>(grid);
        },
        instance);
    return "CGXGridWnd";
}

void CGXGridWnd::UnregisterWndClass(std::uintptr_t instance)
{
    platform::UnregisterWindowClass("CGXGridWnd", instance);
}

bool CGXGridWnd::IsAutoCreated() const
{
    return AutoCreated().count(this) != 0;
}

// The grid sees WM_DESTROY while it is still whole, then it is hidden. Only a window made by its
// class name is deleted; others stay with whoever made them.
void CGXGridWnd::DestroyWindow()
{
    SendMessage(platform::WM_DESTROY);
    hide();
    if (IsAutoCreated()) {
        // Taking the entry out first means that a second call does not ask for another deletion.
        // The deletion waits for the event loop, as this may be called from one of the grid's own
        // handlers.
        AutoCreated().erase(this);
        deleteLater();
    }
}

// Loading has nothing to do and succeeds. Saving first validates the cell being edited; if that
// fails the focus returns to the grid, so that the user can correct the value, and the exchange is
// stopped. Only a valid cell is transferred.
bool CGXGridWnd::DoDataExchange(bool saving)
{
    if (!saving)
        return true;
    if (!OnValidateGridMessage(false)) {
        setFocus();
        return false;
    }
    return TransferCurrentCell(true, GX_UPDATENOW, true);
}

void CGXGridWnd::DrawFrame(platform::DrawingContext& parentDc)
{
    if (!(m_bDisplayBorder || (m_dwStyle & GX_WS_FRAME)) || !parentWidget())
        return;
    const QRect g = geometry();
    // Drawn in the parent's coordinates, around the grid and not inside it. A grid at x 10 with
    // width 100 gives a left edge of 8 and a right edge of 113.
    platform::Rect rect{g.left() - 2, g.top() - 2, g.left() + g.width() + 3, g.top() + g.height() + 3};
    CGXDrawingAndFormatting* drawing = GXGetLibraryState()->m_pDrawingAndFormatting.get();
    if (drawing)
        drawing->DrawEdgeFrame(parentDc, rect, true, true);
    else
        CGXDrawingAndFormatting().DrawEdgeFrame(parentDc, rect, true, true);
}

void CGXGridWnd::LayoutBars()
{
    const int vw = m_vBar->sizeHint().width(), hh = m_hBar->sizeHint().height();
    const bool v = !m_vBar->isHidden(), h = !m_hBar->isHidden();
    // Each bar is shortened by the other if that one is shown. In a grid of 300 x 200 with bars 16
    // thick, the vertical bar is 184 high at x 284, the horizontal one 284 wide at y 184, and a
    // square of 16 x 16 is left at (284, 184).
    m_vBar->setGeometry(width() - vw, 0, vw, height() - (h ? hh : 0));
    m_hBar->setGeometry(0, height() - hh, width() - (v ? vw : 0), hh);
    // The square where the two bars meet may now lie over pixels the cells left there.
    const QRect corner = BarCorner();
    if (!corner.isEmpty())
        update(corner);
}

QRect CGXGridWnd::BarCorner() const
{
    // With one bar or none there is no gap: the single bar runs the full length.
    if (m_vBar->isHidden() || m_hBar->isHidden())
        return QRect();
    const int vw = m_vBar->sizeHint().width(), hh = m_hBar->sizeHint().height();
    return QRect(width() - vw, height() - hh, vw, hh);
}

void CGXGridWnd::paintEvent(QPaintEvent* e)
{
    if (!IsInitialized())
        return;
    // Keeps UpdateWindow from starting a repaint inside this one. Guard catches what the drawing
    // throws, so the flag is reset below in that case too.
    m_bPainting = true;
    Guard("paint", [&] {
        // What is painted now need not be painted again by UpdateWindow; parts outside the exposed
        // region stay noted.
        m_window->m_dirty -= e->region();
        QPainter painter(this);
        const QRect r = e->rect();
        // QRect's right and bottom are the last pixels inside, the platform's are one past them:
        // 50 pixels from 0 give right() 49 and an edge of 50.
        const platform::Rect paintRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        {
            // The inner block ends the context before the painter is used again for the corner.
            platform::PainterContext dc(painter, platform::DeviceKind::Display, &paintRect);
            OnPrepareDC(dc, false);
            OnGridDraw(dc);
        }
        // Neither bar nor the cells cover the square where the bars meet: it takes the face colour.
        const QRect corner = BarCorner() & r;
        if (!corner.isEmpty()) {
            const std::uint32_t face = GXGetSysColor(15); // the button face
            // The colour holds red in the lowest byte, then green, then blue: 0xC8D0D4 becomes red
            // 212, green 208, blue 200.
            painter.fillRect(corner, QColor(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF));
        }
    });
    m_bPainting = false;
}

// Every translated event ends here, and the order of the stages matters: a message taken by an
// earlier stage returns at once and is never seen by the later ones. In the switch, a case that
// breaks goes on to the base class, and one that returns does not.
platform::LRESULT CGXGridWnd::WindowProc(unsigned msg, platform::WPARAM wp, platform::LPARAM lp)
{
    using namespace platform;
    // The user's input is pre-translated first (cell tips, the current cell's control), as it
    // is before it is dispatched; then the plug-ins see the message.
    if ((msg >= WM_KEYDOWN && msg <= WM_SYSDEADCHAR) || (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK)) {
        bool taken = false;
        Guard("pre-translate", [&] { taken = OnGridPreTranslateMessage(msg, wp, lp); });
        if (taken)
            return 0;
    }
    std::intptr_t result = 0;
    bool handled = false;
    Guard("message", [&] { handled = OnGridWindowProc(msg, wp, lp, result); });
    if (handled)
        return result;
    switch (msg) {
    case WM_ERASEBKGND:
        return 1; // the grid paints every pixel
    case WM_NCPAINT:
        // The first parameter carries the parent's drawing context, since the frame lies outside
        // the grid; with none there is nothing to draw on.
        if (wp)
            Guard("frame", [&] { DrawFrame(*reinterpret_cast<DrawingContext*>(wp)); });
        return 0;
    case WM_SIZE: {
        bool sized = false;
        Guard("size", [&] {
            // Sizes are unsigned, so the mask undoes the sign that LowWord adds: a width of 40000
            // is packed as 0x9C40, read as -25536 and masked back to 40000.
            sized = OnGridSize(static_cast<unsigned>(wp), LowWord(lp) & 0xFFFF, HighWord(lp) & 0xFFFF);
        });
        if (sized)
            return 0;
        break;
    }
    case WM_SHOWWINDOW:
        platform::WindowOf<QWidget>::WindowProc(msg, wp, lp);
        Guard("show", [&] { OnGridShowWindow(wp != 0, static_cast<int>(lp)); });
        return 0;
    case WM_SETCURSOR: {
        bool taken = false;
        Guard("cursor", [&] {
            // The second parameter holds the hit-test code in its low word and the mouse message
            // in its high word. An answer of 1 says that the cursor is set and keeps the base
            // class from choosing one.
            taken = OnGridSetCursorMessage(reinterpret_cast<GXWindowHandle>(wp),
                                           static_cast<unsigned>(lp & 0xFFFF),
                                           static_cast<unsigned>((lp >> 16) & 0xFFFF));
        });
        if (taken)
            return 1;
        break;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // The scroll code lies in the low word and the position in the high word, as
        // OnScrollAction packs them. The grid's own bars send no handle, so bar is null for them.
        const unsigned code = static_cast<unsigned>(wp & 0xFFFF);
        const int position = static_cast<int>((wp >> 16) & 0xFFFF);
        bool scrolled = false;
        Guard("scroll", [&] {
            const auto bar = reinterpret_cast<GXWindowHandle>(lp);
            scrolled =
                msg == WM_VSCROLL ? OnGridVScroll(code, position, bar) : OnGridHScroll(code, position, bar);
        });
        if (scrolled)
            return 0;
        break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
        bool used = false;
        Guard("key", [&] {
            // The key data is split into repeat count and flags: 0x40000001 gives a count of 1 and
            // flags 0x4000, the bit for a key that was already down. The result 1 tells
            // keyPressEvent and keyReleaseEvent that the key is used up.
            used =
                ProcessKeys(static_cast<const QWidget*>(this), msg, static_cast<unsigned>(wp),
                            static_cast<unsigned>(lp & 0xFFFF), static_cast<unsigned>((lp >> 16) & 0xFFFF));
        });
        return used ? 1 : 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEMOVE:
        // Positions keep their sign here, unlike the sizes above, because a captured mouse can be
        // outside the window.
        return OnMouseMessage(msg, static_cast<unsigned>(wp), LowWord(lp), HighWord(lp));
    case WM_MOUSEACTIVATE: {
        int answer = MA_ACTIVATE;
        bool taken = false;
        Guard("activate", [&] {
            taken =
                OnGridMouseActivate(reinterpret_cast<GXWindowHandle>(wp), static_cast<unsigned>(lp & 0xFFFF),
                                    static_cast<unsigned>((lp >> 16) & 0xFFFF), answer);
        });
        // The handler's answer counts only if it says it took the message; otherwise the window is
        // activated and the press goes on.
        return taken ? answer : MA_ACTIVATE;
    }
    case WM_CANCELMODE:
        Guard("cancel", [&] { OnGridCancelMode(); });
        return 0;
    case WM_SETFOCUS:
        // The base class runs before the grid's handler, here and when the focus is lost.
        platform::WindowOf<QWidget>::WindowProc(msg, wp, lp);
        Guard("focus", [&] { OnGridSetFocus(reinterpret_cast<GXWindowHandle>(wp)); });
        return 0;
    case WM_KILLFOCUS:
        platform::WindowOf<QWidget>::WindowProc(msg, wp, lp);
        Guard("focus", [&] { OnGridKillFocus(reinterpret_cast<GXWindowHandle>(wp)); });
        return 0;
    case WM_GETDLGCODE:
        return OnGridGetDlgCode(0);
    case WM_CTLCOLOR: {
        const CGXBrush* brush = nullptr;
        Guard("colour", [&] {
            brush = OnGridCtlColor(reinterpret_cast<DrawingContext*>(wp),
                                   reinterpret_cast<GXWindowHandle>(lp), 0);
        });
        // The brush travels back as a pointer in the result; null means that the grid has chosen
        // none.
        return reinterpret_cast<LRESULT>(brush);
    }
    case WM_DESTROY: {
        bool destroyed = false;
        Guard("destroy", [&] { destroyed = OnGridDestroy(); });
        if (destroyed)
            return 0;
        break;
    }
    case WM_TIMER:
        Guard("timer", [&] { OnGridTimer(static_cast<unsigned>(wp)); });
        break;
    case WM_SYSCOLORCHANGE:
        Guard("colours", [&] { OnGridSysColorChange(); });
        break;
    case WM_WININICHANGE:
        // The handler gets an empty string when no section is named, as with the message from
        // changeEvent, so it never receives a null pointer.
        Guard("settings", [&] { OnGridWinIniChange(lp ? reinterpret_cast<const char*>(lp) : ""); });
        break;
    case WM_COMMAND: {
        bool taken = false;
        Guard("command", [&] { taken = OnGridCommand(wp, lp); });
        if (taken)
            return 1;
        break;
    }
    case GX_WM_QUERYPARAMFLAG:
        return OnQueryParamFlagMessage() ? 1 : 0;
    case GX_WM_TABNAME:
        Guard("tab name", [&] { OnTabNameMessage(wp); });
        return 0;
    case GX_WM_VALIDATEGRID: {
        bool valid = true;
        Guard("validate", [&] { valid = OnValidateGridMessage(wp != 0); });
        // The answer is the reverse of the usual one: 0 for a valid grid, 1 for one that refuses.
        return valid ? 0 : 1;
    }
    case GX_WM_NAVIGATE:
        // The focus comes to the grid before the current cell moves.
        setFocus();
        Guard("navigate",
              [&] { OnNavigateMessage(static_cast<unsigned>(wp), static_cast<std::uint32_t>(lp)); });
        return 0;
    case GX_WM_PAINTRECT:
        // A tab window holding the grid as its sheet sends 1 while it is resized (and 0 after): a
        // mark with no rectangle behind it, never to be read as one.
        if (wp == 1) {
            // SetPaintRect is given an address, and a static object keeps that address valid after
            // this message has returned.
            static const GXRect resizing{};
            SetPaintRect(&resizing);
        } else {
            SetPaintRect(reinterpret_cast<const GXRect*>(wp));
        }
        return 0;
    default:
        break;
    }
    return platform::WindowOf<QWidget>::WindowProc(msg, wp, lp);
}

platform::LRESULT CGXGridWnd::OnMouseMessage(unsigned msg, unsigned flags, int x, int y)
{
    using namespace platform;
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_RBUTTONDOWN;
    // Stored before any handler runs, so that GetCursorPos called from inside one gives the
    // position of this very message.
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    m_bMouseSeen = true;
    // A press takes the focus unless it already lies in the grid (an active in-cell editor keeps it).
    if (press) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || (focus != this && !isAncestorOf(focus)))
            setFocus();
    }
    bool handled = false;
    Guard(
        "mouse",
        [&] {
            switch (msg) {
            case WM_LBUTTONDOWN:
                handled = OnGridLButtonDown(flags, x, y);
                break;
            case WM_MBUTTONDOWN:
                handled = OnGridMButtonDown(flags, x, y);
                break;
            case WM_RBUTTONDOWN:
                handled = OnGridRButtonDown(flags, x, y);
                break;
            case WM_LBUTTONUP:
                handled = OnGridLButtonUp(flags, x, y);
                break;
            case WM_MBUTTONUP:
                handled = OnGridMButtonUp(flags, x, y);
                break;
            case WM_RBUTTONUP:
                handled = OnGridRButtonUp(flags, x, y);
                break;
            case WM_LBUTTONDBLCLK:
                handled = OnGridLButtonDblClk(flags, x, y);
                break;
            case WM_MBUTTONDBLCLK:
                handled = OnGridMButtonDblClk(flags, x, y);
                break;
            case WM_RBUTTONDBLCLK:
                handled = OnGridRButtonDblClk(flags, x, y);
                break;
            default:
                handled = OnGridMouseMove(flags, x, y);
                break;
            }
        },
        true);
    // SendMouse reads this after WindowProc returns, because the result of WindowProc alone cannot
    // tell a message that a plug-in took from one that nobody wanted.
    m_bMouseHandled = handled;
    return handled ? 1 : 0;
}

bool CGXGridWnd::SendMouse(unsigned msg, unsigned flags, QPoint point)
{
    // A message that the pre-translation or a plug-in takes never reaches the grid's handler: it
    // counts as handled.
    m_bMouseHandled = true;
    WindowProc(msg, flags, PackPoint(point.x(), point.y()));
    return m_bMouseHandled;
}

// The bars are moved first, then the core hears of the size. The old value of m_bSizing is put
// back instead of false, so a size change inside another one does not allow painting before the
// outer one is finished.
void CGXGridWnd::OnSize(unsigned type, int cx, int cy)
{
    LayoutBars();
    const bool outer = std::exchange(m_bSizing, true);
    WindowProc(platform::WM_SIZE, type, PackPoint(cx, cy));
    m_bSizing = outer;
}

void CGXGridWnd::OnLButtonDown(unsigned flags, QPoint p)
{
    SendMouse(platform::WM_LBUTTONDOWN, flags, p);
}

void CGXGridWnd::OnLButtonUp(unsigned flags, QPoint p)
{
    SendMouse(platform::WM_LBUTTONUP, flags, p);
}

void CGXGridWnd::OnLButtonDblClk(unsigned flags, QPoint p)
{
    SendMouse(platform::WM_LBUTTONDBLCLK, flags, p);
}

void CGXGridWnd::OnRButtonDown(unsigned flags, QPoint p)
{
    SendMouse(platform::WM_RBUTTONDOWN, flags, p);
}

void CGXGridWnd::OnRButtonUp(unsigned flags, QPoint p)
{
    SendMouse(platform::WM_RBUTTONUP, flags, p);
}

void CGXGridWnd::OnMButtonDown(unsigned flags, QPoint p)
{
    SendMouse(platform::WM_MBUTTONDOWN, flags, p);
}

void CGXGridWnd::OnMouseMove(unsigned flags, QPoint p)
{
    SendMouse(platform::WM_MOUSEMOVE, flags, p);
}

// Asks the grid whether a press that activates the window is to be swallowed. The message is put
// together as the platform does it, hit-test code low and mouse message high: a left press in the
// client area is 0x02010001. Buttons other than left, right and middle are never swallowed.
bool CGXGridWnd::PressEatenByActivation(const QMouseEvent& e)
{
    using namespace platform;
    const bool dbl = e.type() == QEvent::MouseButtonDblClick;
    unsigned msg = 0;
    switch (e.button()) {
    case Qt::LeftButton:
        msg = dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        break;
    case Qt::RightButton:
        msg = dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        break;
    case Qt::MiddleButton:
        msg = dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
        break;
    default:
        return false;
    }
    const auto* desktop = static_cast<const void*>(window());
    const LRESULT answer = WindowProc(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(desktop),
                                      static_cast<LPARAM>(HTCLIENT | (msg << 16)));
    return answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
}

void CGXGridWnd::mousePressEvent(QMouseEvent* e)
{
    if (PressEatenByActivation(*e)) {
        e->accept();
        return;
    }
    // An ordinary press goes on through the base class, which calls the On...ButtonDown handlers
    // above.
    platform::WindowOf<QWidget>::mousePressEvent(e);
}

void CGXGridWnd::mouseReleaseEvent(QMouseEvent* e)
{
    // The base handles the left and right buttons; the middle one is the grid's.
    if (e->button() == Qt::MiddleButton)
        SendMouse(platform::WM_MBUTTONUP, platform::KeyFlagsFromQt(e->buttons(), e->modifiers()),
                  e->position().toPoint());
    platform::WindowOf<QWidget>::mouseReleaseEvent(e);
}

void CGXGridWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The double click is the second press: it goes on as no press of its own.
    if (PressEatenByActivation(*e)) {
        e->accept();
        return;
    }
    const unsigned flags = platform::KeyFlagsFromQt(e->buttons(), e->modifiers());
    const QPoint p = e->position().toPoint();
    // The left button takes the way through the virtual handler, so a derived window that
    // overrides it sees the double click; the other two are sent directly.
    if (e->button() == Qt::LeftButton)
        OnLButtonDblClk(flags, p);
    else if (e->button() == Qt::MiddleButton)
        SendMouse(platform::WM_MBUTTONDBLCLK, flags, p);
    else if (e->button() == Qt::RightButton)
        SendMouse(platform::WM_RBUTTONDBLCLK, flags, p);
    e->accept();
}

// One key can give two kinds of message: first the key itself, then, if nobody used it, its
// characters. While the mouse is tracking no characters are sent, so typing cannot start an edit
// in the middle of a drag. A key that is still unused goes to QWidget, which lets the parent have
// it.
void CGXGridWnd::keyPressEvent(QKeyEvent* e)
{
    // Recorded before anything is sent, since handlers ask IsKeyDown while they run.
    m_modifiers = e->modifiers();
    bool used = false;
    const unsigned vk = platform::VirtualKeyFromQt(*e);
    const bool alt = e->modifiers() & Qt::AltModifier;
    if (vk)
        used = WindowProc(alt ? platform::WM_SYSKEYDOWN : platform::WM_KEYDOWN, vk,
                          e->isAutoRepeat() ? 0x40000001 : 1) != 0;
    Guard("key", [&] {
        const QString text = e->text();
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        // Ctrl with a letter is the letter's control character (Ctrl+Z is 26), as the grid's
        // character handling expects it.
        if (!used && ctrl && !alt && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z && !IsTracking())
            used = WindowProc(platform::WM_CHAR, static_cast<unsigned>(e->key() - Qt::Key_A + 1),
                              e->isAutoRepeat() ? 0x40000001 : 1) != 0;
        // Each printable character of the key's text is a character message of its own (the
        // character's code point), through the window procedure like every other key.
        if (!used && !text.isEmpty() && !ctrl && text.at(0).unicode() >= 0x20 && !IsTracking()) {
            const unsigned repeat = e->isAutoRepeat() ? 0x40000001 : 1;
            // The conversion to whole code points joins surrogate pairs, so a character outside
            // the basic plane makes one message and not two halves. Control characters and DEL
            // (0x7F) are left out.
            for (const char32_t ch : text.toUcs4())
                if (ch >= 0x20 && ch != 0x7F && WindowProc(platform::WM_CHAR, ch, repeat) != 0)
                    used = true;
        }
    });
    if (!used)
        QWidget::keyPressEvent(e);
}

// Editors and other child widgets are made at any time, so each one is put under watch as it
// arrives.
void CGXGridWnd::childEvent(QChildEvent* e)
{
    if (e->type() == QEvent::ChildAdded)
        WatchChild(e->child());
    QWidget::childEvent(e);
}

void CGXGridWnd::WatchChild(QObject* child)
{
    if (!child || !child->isWidgetType())
        return;
    // Removing the filter first keeps it from being installed twice and puts it ahead of filters
    // that were installed earlier.
    child->removeEventFilter(this);
    child->installEventFilter(this);
    for (QObject* grandChild : child->children())
        WatchChild(grandChild);
}

// Lets the grid see the input of its child widgets before they do, as the pre-translation does for
// its own. Returning true stops Qt from delivering the event to the child, so a key that the grid
// takes is not typed into the editor as well.
bool CGXGridWnd::eventFilter(QObject* watched, QEvent* e)
{
    using namespace platform;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets moved out of the grid may still carry the filter. isAncestorOf also stops at window
    // borders, so popups with a window of their own are left alone.
    if (!widget || widget == this || !isAncestorOf(widget))
        return QWidget::eventFilter(watched, e);
    bool taken = false;
    auto preTranslate = [&](unsigned msg, WPARAM wp, LPARAM lp) {
        // One event can give several messages, a key and its characters; after the first one
        // taken, the rest are not offered.
        if (!taken)
            Guard("pre-translate", [&] { taken = OnGridPreTranslateMessage(msg, wp, lp); });
    };
    switch (e->type()) {
    case QEvent::ChildAdded:
        WatchChild(static_cast<QChildEvent*>(e)->child());
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool alt = key->modifiers() & Qt::AltModifier;
        const bool press = e->type() == QEvent::KeyPress;
        if (const unsigned vk = VirtualKeyFromQt(*key))
            preTranslate(press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP), vk,
                         press ? 1 : 0xC0000001);
        if (press && !(key->modifiers() & Qt::ControlModifier))
            for (const char32_t ch : key->text().toUcs4())
                if (ch >= 0x20 && ch != 0x7F)
                    preTranslate(WM_CHAR, ch, 1);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        const bool left = mouse->button() == Qt::LeftButton, right = mouse->button() == Qt::RightButton;
        // Stays as it is for a move, where no button is named. Any button that is neither left nor
        // right is treated as the middle one.
        unsigned msg = WM_MOUSEMOVE;
        if (e->type() == QEvent::MouseButtonPress)
            msg = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        else if (e->type() == QEvent::MouseButtonRelease)
            msg = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
        else if (e->type() == QEvent::MouseButtonDblClick)
            msg = left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
        const QPoint p = mouse->position().toPoint();
        preTranslate(msg, KeyFlagsFromQt(mouse->buttons(), mouse->modifiers()), PackPoint(p.x(), p.y()));
        break;
    }
    case QEvent::FocusOut: {
        // The current cell's window lost the focus to another window of the same top-level window:
        // its control tells the grid where it went. The toolkit's drop-down lists and menus are
        // windows of their own that take the focus while they are open; they, and dialogs, leave
        // the cell as it is.
        CGXControl* control = m_bDestroying ? nullptr : GetCurrentCellControl();
        const auto* part = control ? static_cast<const QWidget*>(control->GetWndPtr()) : nullptr;
        const QWidget* now = QApplication::focusWidget();
        // Both sides are compared by top-level window. If the focus left the application, now is
        // null and the cell stays as it is.
        if (part && (part == widget || part->isAncestorOf(widget)) && now &&
            now->window() == widget->window())
            Guard("focus", [&] { control->NotifyGridKillFocus(now); });
        break;
    }
    default:
        break;
    }
    return taken || QWidget::eventFilter(watched, e);
}

void CGXGridWnd::MessageBeep(unsigned)
{
    QApplication::beep();
}

void CGXGridWnd::keyReleaseEvent(QKeyEvent* e)
{
    m_modifiers = e->modifiers();
    const unsigned vk = platform::VirtualKeyFromQt(*e);
    const bool alt = e->modifiers() & Qt::AltModifier;
    // The key data 0xC0000001 has the two highest bits set, for a key that was down and is being
    // released, with a count of 1. Without a known key code, or when the message is not used, the
    // event goes to QWidget.
    if (!vk || WindowProc(alt ? platform::WM_SYSKEYUP : platform::WM_KEYUP, vk, 0xC0000001) == 0)
        QWidget::keyReleaseEvent(e);
}

// Takes no key, because keyPressEvent sends the keys through WindowProc itself.
bool CGXGridWnd::OnKeyDown(unsigned, unsigned, unsigned)
{
    return false;
}

void CGXGridWnd::showEvent(QShowEvent* e)
{
    // The base class handles the event first, so the grid hears of it when the widget's own part
    // is done; hideEvent keeps the same order.
    platform::WindowOf<QWidget>::showEvent(e);
    WindowProc(platform::WM_SHOWWINDOW, 1, 0);
}

void CGXGridWnd::hideEvent(QHideEvent* e)
{
    platform::WindowOf<QWidget>::hideEvent(e);
    WindowProc(platform::WM_SHOWWINDOW, 0, 0);
}

void CGXGridWnd::changeEvent(QEvent* e)
{
    platform::WindowOf<QWidget>::changeEvent(e);
    // The desktop's colours or fonts changed.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange)
        WindowProc(platform::WM_SYSCOLORCHANGE, 0, 0);
    else if (e->type() == QEvent::ApplicationFontChange)
        WindowProc(platform::WM_WININICHANGE, 0, 0);
}

// Only the widget's own gain or loss is turned into a message. Moves between two children are
// passed over here; eventFilter sees those. The other widget goes along as a handle and is null
// when the focus comes from or goes to another application.
void CGXGridWnd::OnFocusChanged(QWidget* old, QWidget* now)
{
    if (now == this && old != this)
        WindowProc(platform::WM_SETFOCUS, reinterpret_cast<platform::WPARAM>(static_cast<const void*>(old)),
                   0);
    else if (old == this && now != this)
        WindowProc(platform::WM_KILLFOCUS, reinterpret_cast<platform::WPARAM>(static_cast<const void*>(now)),
                   0);
}

// The current cell is redrawn because its look may depend on the focus. It is only invalidated,
// not painted at once, and nothing happens before the grid is initialized or without a current
// cell. Losing the focus needs the same redraw, so OnKillFocus calls this as well.
void CGXGridWnd::OnSetFocus()
{
    ROWCOL row = 0, col = 0;
    if (IsInitialized() && GetCurrentCell(row, col))
        RedrawRowCol(row, col, row, col, GX_INVALIDATE);
}

void CGXGridWnd::focusOutEvent(QFocusEvent* e)
{
    platform::WindowOf<QWidget>::focusOutEvent(e);
    // A popup that opens takes the mouse and the keys while the focus stays here: a drag or a
    // resize under way ends as when the window loses the focus.
    if (e->reason() == Qt::PopupFocusReason && (IsTracking() || GetCapture() == this))
        WindowProc(platform::WM_CANCELMODE, 0, 0);
}

void CGXGridWnd::OnKillFocus()
{
    OnSetFocus();
}

void CGXGridWnd::OnTimer(unsigned) {}

// Translates what the user did to one of the grid's own bars into a scroll message. An action with
// no counterpart in the switch is sent as the end of scrolling.
void CGXGridWnd::OnScrollAction(int bar, int action)
{
    // The bar's actions become the scroll-bar codes of the core.
    unsigned code = GX_SB_ENDSCROLL;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = GX_SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = GX_SB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = GX_SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = GX_SB_PAGEUP;
        break;
    case QAbstractSlider::SliderMove:
        code = GX_SB_THUMBTRACK;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = GX_SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = GX_SB_BOTTOM;
        break;
    default:
        break;
    }
    QScrollBar* b = bar == GX_SB_VERT ? m_vBar : m_hBar;
    // Qt sends the action before the bar's value changes, so the slider position, which is already
    // the new one, is read. It shares a word with the code and keeps 16 bits: dragging to 300 puts
    // 300 in the high word and GX_SB_THUMBTRACK in the low one.
    const auto position = static_cast<platform::WPARAM>(b->sliderPosition() & 0xFFFF);
    WindowProc(bar == GX_SB_VERT ? platform::WM_VSCROLL : platform::WM_HSCROLL, code | (position << 16), 0);
}
