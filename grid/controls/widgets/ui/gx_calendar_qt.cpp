/*
 * Puts the month calendar and the date/time row on Qt widgets. Mouse and key events are turned
 * into client coordinates and virtual key codes and handed to the calendar or row object, which
 * paints back through a PainterContext. CGXCalendarWnd fills the calendar's callback slots with
 * lambdas that capture the window, and clears those on destruction, so the calendar can outlive
 * it. Messages posted by the calendar arrive as Qt events at the notify window, where
 * CGXDateTimeWnd or the hidden RowWindow passes them to the row's OnCalendarMessage.
 * GXInstallDateTimeWindows registers the timer host and the makers of the row and popup windows.
 */
#include "grid/controls/widgets/ui/gx_calendar_qt.h"

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/controls/widgets/ui/gx_desktop_colors_qt.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_popup_active_qt.h"
#include "platform/messages.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/window.h"
#include "platform/system_metrics.h"

namespace {

// Returns 0 for a key outside this table, which CGXCalendarWnd::keyPressEvent takes as "not the
// calendar's" and passes on to QWidget.
unsigned VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return platform::VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return platform::VK_RETURN;
    case Qt::Key_Space:
        return platform::VK_SPACE;
    case Qt::Key_Home:
        return platform::VK_HOME;
    case Qt::Key_End:
        return platform::VK_END;
    case Qt::Key_Left:
        return platform::VK_LEFT;
    case Qt::Key_Right:
        return platform::VK_RIGHT;
    case Qt::Key_Up:
        return platform::VK_UP;
    case Qt::Key_Down:
        return platform::VK_DOWN;
    case Qt::Key_PageUp:
        return platform::VK_PRIOR;
    case Qt::Key_PageDown:
        return platform::VK_NEXT;
    default:
        return 0;
    }
}

// The window of CreatePopup: a popup that the calendar owns; losing it commits or cancels.
class OwnedPopupCalendarWnd : public CGXCalendarWnd {
public:
    // With Qt::Popup, Qt closes the window on a press outside it; that close arrives here as a
    // hide event, not as a call from the calendar.
    OwnedPopupCalendarWnd(CGXBCalendar* calendar, QWidget* owner) : CGXCalendarWnd(calendar, owner, Qt::Popup)
    {
        new CGXPopupActiveMark(this);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        CGXCalendarWnd::hideEvent(event);
        // A calendar that closed itself is already invisible when AfterInput hides the window, so
        // OnDeactivate runs only when the window was lost from outside. Without the test a
        // finished commit or cancel would be followed by a second one.
        if (m_calendar->IsVisible())
            m_calendar->OnDeactivate();
    }
};

// Builds the popup in a fixed order: window, frame width, content size, place on the screen, then
// the calendar's own Create. When Create fails the result is false, and the window stays with the
// holder given to AdoptWindow, which deletes it.
bool MakePopupCalendarWindow(CGXBPopupCalendar& cal, unsigned style, const platform::Rect& anchor,
                             void* parent, void*)
{
    auto* owner = static_cast<QWidget*>(parent);
    auto* wnd = new OwnedPopupCalendarWnd(&cal, owner);
    // The window has two possible deleters: its Qt parent and the calendar's holder. The QPointer
    // turns null when the parent deletes the window first, so the holder's delete then does
    // nothing; the QPointer itself is freed in both cases.
    cal.AdoptWindow(std::shared_ptr<void>(new QPointer<QWidget>(wnd), [](void* p) {
        auto* window = static_cast<QPointer<QWidget>*>(p);
        delete window->data();
        delete window;
    }));
    // The sizing frame lies around the client area, which the content fills.
    const int frame =
        (style & CGXBPopupCalendar::kStyleThickFrame) ? platform::GetSystemMetrics(platform::SM_CXFRAME) : 0;
    // ClientOrigin and paintEvent read this width back, so it has to be set before the window is
    // shown or gets input.
    cal.SetFrameWidth(frame);
    // The content's size, measured in a context of the parent's window.
    const QWidget& measured = owner ? *owner : *wnd;
    // A one-pixel image is enough, as nothing is drawn; what counts is the resolution, taken from
    // the owner so that text measures as it will on that window.
    const std::unique_ptr<platform::PainterContext> dc =
        platform::PainterContext::CreateImageContext(1, 1, measured.logicalDpiX(), measured.logicalDpiY());
    platform::Rect content{0, 0, 0, 0};
    cal.SizeToContent(content, dc.get());
    // The frame is part of the widget, not added by the window system: content of 200 x 150 with a
    // frame of 4 makes a window of 208 x 158.
    const platform::Size size{content.Width() + 2 * frame, content.Height() + 2 * frame};
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // QRect::right() and bottom() name the last pixel inside, while the size passed here is an
    // exclusive edge: a 1920 wide screen at 0 has right() 1919, hence the + 1.
    const platform::Rect r =
        CGXBPopupCalendar::PlacePopup(anchor, size, {avail.right() + 1, avail.bottom() + 1}, style);
    wnd->setGeometry(r.left, r.top, size.cx, size.cy);
    // The calendar works in client coordinates starting at 0,0; the frame is left out here and
    // added by ClientOrigin when points and rectangles are translated.
    if (!cal.Create({0, 0, content.Width(), content.Height()}))
        return false;
    if (style & CGXBPopupCalendar::kStyleVisible)
        wnd->show();
    return true;
}

// The window of a row that has none of its own: hidden, it passes the calendar's messages on.
class RowWindow : public QWidget {
public:
    // The explicit hide() matters: Qt shows a new child along with its parent unless the child was
    // hidden by a call.
    RowWindow(CGXBDateTimeCtrl& row, QWidget* parent) : QWidget(parent), m_row(row) { hide(); }

protected:
    bool event(QEvent* e) override
    {
        // The posted event counts as handled whatever the row makes of the message, unlike in
        // CGXDateTimeWnd::event, where a refused message goes on to QWidget.
        if (e->type() == platform::PostedMessageEventType()) {
            m_row.OnCalendarMessage(static_cast<platform::PostedMessageEvent*>(e)->m_msg);
            return true;
        }
        return QWidget::event(e);
    }

private:
    // Held by reference, so the window has to be gone before the row is; the holder filled by
    // MakeRowWindow deletes it.
    CGXBDateTimeCtrl& m_row;
};

// Without a parent there is no window: the result is null and the holder is left as it was.
void* MakeRowWindow(CGXBDateTimeCtrl& row, const void* parent, std::shared_ptr<void>& holder)
{
    auto* owner = const_cast<QWidget*>(static_cast<const QWidget*>(parent));
    if (!owner)
        return nullptr;
    auto* wnd = new RowWindow(row, owner);
    // As with the popup, the parent may delete the window first; the QPointer then makes the
    // holder's delete harmless.
    holder = std::shared_ptr<void>(new QPointer<QWidget>(wnd), [](void* p) {
        auto* window = static_cast<QPointer<QWidget>*>(p);
        delete window->data();
        delete window;
    });
    return wnd;
}

// A widget's font as the drawing context selects it: its pixel height, weight, slant and family.
platform::Font WidgetFont(const QWidget& widget)
{
    const QFont f = widget.font();
    platform::Font font;
    // QFontInfo gives the size actually used, since QFont::pixelSize() is -1 for a font set in
    // points. The sign follows the LOGFONT convention, where a negative height is the character
    // height: 13 pixels become -13. The lower bound of 1 keeps the height from being 0, which
    // would ask for a default size.
    font.height = -std::max(1, QFontInfo(f).pixelSize());
    font.weight = f.weight();
    font.italic = f.italic();
    font.underline = f.underline();
    font.strikeOut = f.strikeOut();
    font.faceName = f.family().toStdString();
    return font;
}

// Maps timer ids to running QTimers. A timer repeats until Stop is called with its id or the host
// is destroyed.
class QtTimerHost : public CGXBDTTimerHost {
public:
    unsigned Start(unsigned ms) override
    {
        // Ids start at 1 and skip 0 when the counter wraps: after 4294967295 the first increment
        // gives 0 and the second gives 1.
        const unsigned id = ++m_next == 0 ? ++m_next : m_next;
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(static_cast<int>(ms));
        // The lambda keeps only the id, so a tick reaches the gadgets without touching this map.
        QObject::connect(timer.get(), &QTimer::timeout, [id] { GXGadgetTimerFired(id); });
        timer->start();
        m_timers[id] = std::move(timer);
        return id;
    }
    void Stop(unsigned id) override
    {
        auto it = m_timers.find(id);
        if (it != m_timers.end()) {
            it->second->stop();
            // Stop may be called from within this timer's own timeout, while the QTimer is still
            // emitting. It is therefore released from the unique_ptr and left to the event loop to
            // delete. An unknown id is ignored.
            it->second.release()->deleteLater();
            m_timers.erase(it);
        }
    }

private:
    std::map<unsigned, std::unique_ptr<QTimer>> m_timers;
    unsigned m_next = 0;
};

// A colour of the library's system colours as Qt takes it.
QColor SysColor(std::uint32_t ref)
{
    // Red is the low byte, then green, then blue: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

// A one-pixel 3D frame just inside r: top and left lines in one colour, right and bottom in the other.
void Frame3d(QPainter& painter, const QRect& r, std::uint32_t topLeft, std::uint32_t bottomRight)
{
    // The top and left lines stop one pixel short, so the top right and bottom left corners belong
    // to the second colour. For a 10 x 10 rectangle at 0,0 the top line covers x 0 to 8 and the
    // right line takes x 9.
    painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), SysColor(topLeft));
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), SysColor(topLeft));
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), SysColor(bottomRight));
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), SysColor(bottomRight));
}

} // namespace

// The calendar is borrowed, not owned: it has to live at least as long as this window, whose
// destructor still writes to it.
CGXCalendarWnd::CGXCalendarWnd(CGXBCalendar* calendar, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_calendar(calendar)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, so OnMouseMove sees drags
    // and no plain hovering.
    setMouseTracking(false);
    // The calendar's rectangles are in client coordinates, so the frame is added: with a frame of
    // 4, its 0,0 is the window's 4,4. A null rectangle repaints the whole window.
    m_calendar->invalidate = [this](const platform::Rect* r) {
        if (r)
            update(QRect(r->left, r->top, r->Width(), r->Height()).translated(ClientOrigin()));
        else
            update();
    };
    // A beep or post hook that the calendar already has is kept; these two are only filled in when
    // empty.
    if (!m_calendar->beep)
        m_calendar->beep = [] { QApplication::beep(); };
    m_calendar->takeFocus = [this] { setFocus(Qt::OtherFocusReason); };
    // Installed ahead of the SetNotifyWnd call below, so that the call finds it in place. m_notify
    // is a QPointer: once the receiver is destroyed it reads null and the post hook drops the
    // message.
    m_calendar->notifyWndChanged = [this](void* wnd) { m_notify = static_cast<QObject*>(wnd); };
    if (!m_calendar->post) {
        m_ownPost = true;
        // The message is queued, not delivered at once, so the receiver acts on it after the
        // calendar's current handler has returned. Qt's event queue takes ownership of the event.
        m_calendar->post = [this](unsigned message, unsigned wParam, std::intptr_t lParam) {
            if (m_notify)
                QCoreApplication::postEvent(
                    m_notify,
                    new platform::PostedMessageEvent(message, wParam, static_cast<platform::LPARAM>(lParam)));
        };
    }
    m_calendar->SetNotifyWnd(parent);
    m_calendar->windowDC = [this]() -> std::unique_ptr<platform::DrawingContext> {
        return platform::PainterContext::CreateImageContext(1, 1, logicalDpiX(), logicalDpiY());
    };
    // Returns the rectangle from before the move, so it is read ahead of setGeometry. Right and
    // bottom are exclusive, built from left plus width and top plus height; a negative size is cut
    // to 0.
    m_calendar->moveWindow = [this](const platform::Rect& r) {
        const QRect previous = geometry();
        setGeometry(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
        return platform::Rect{previous.left(), previous.top(), previous.left() + previous.width(),
                              previous.top() + previous.height()};
    };
    m_calendar->windowRect = [this] {
        // A top-level window's geometry is already in screen coordinates, whereas a child's is
        // relative to its parent and has to be mapped.
        const QRect r = isWindow() ? frameGeometry() : QRect(mapToGlobal(QPoint(0, 0)), size());
        return platform::Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    };
    GXWatchDesktopSettings();
}

CGXCalendarWnd::~CGXCalendarWnd()
{
    // These hooks capture the window and would dangle after it. The beep hook captures nothing and
    // stays; post is cleared only when this window installed it, so a hook set by someone else
    // survives.
    m_calendar->invalidate = nullptr;
    m_calendar->takeFocus = nullptr;
    m_calendar->windowRect = nullptr;
    m_calendar->moveWindow = nullptr;
    m_calendar->windowDC = nullptr;
    m_calendar->notifyWndChanged = nullptr;
    if (m_ownPost)
        m_calendar->post = nullptr;
}

// The desktop's colours changed: the colour cache and the calendar's colours are read again.
void CGXCalendarWnd::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The frame painted by paintEvent takes its colours from the same library state, so this
        // refresh serves both the frame and the calendar.
        GXGetLibraryState()->UpdateSysColors();
        m_calendar->UpdateColors();
        update();
    }
}

void CGXCalendarWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sets the state that AfterInput and the popup's hideEvent test to tell an open calendar from
    // a finished one.
    m_calendar->SetVisible(true);
}

void CGXCalendarWnd::AfterInput()
{
    if (!m_calendar->IsVisible())
        hide();
}

void CGXCalendarWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const int f = m_calendar->GetFrameWidth()) {
        // The sizing frame: a raised edge, then the button face up to the client area.
        const GXSysColors& c = GXGetLibraryState()->m_named;
        const QRect outer = rect();
        // The face colour covers the whole window first and the edges go on top. With a frame of
        // 4, the two rings take pixels 0 and 1, pixels 2 and 3 stay plain, and the client area
        // starts at 4.
        painter.fillRect(outer, SysColor(c.clrBtnFace));
        Frame3d(painter, outer, c.clrBtnLight, c.clrBtnDkShadow);
        if (f > 1)
            Frame3d(painter, outer.adjusted(1, 1, -1, -1), c.clrBtnHilite, c.clrBtnShadow);
    }
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    if (const int f = m_calendar->GetFrameWidth()) {
        // The origin is moved before the clip is set, so the clip rectangle is given in the
        // calendar's own coordinates. A window 300 wide with a frame of 4 leaves a clip 292 wide,
        // which keeps the calendar off the frame.
        dc.SetViewportOrg(f, f);
        dc.IntersectClipRect({0, 0, width() - 2 * f, height() - 2 * f});
    }
    m_calendar->Draw(dc);
}

void CGXCalendarWnd::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint() - ClientOrigin();
    // The test is made in window coordinates, because an open popup also receives presses made
    // outside it. A press on the frame passes and reaches the calendar with a negative coordinate:
    // 2,2 with a frame of 4 becomes -2,-2.
    if (!rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event); // a popup closes on a press outside it
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_calendar->OnLButtonDown(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        m_calendar->OnRButtonDown(p.x(), p.y());
    update();
    AfterInput();
}

void CGXCalendarWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint() - ClientOrigin();
    // No update() or AfterInput here: repainting during a drag is left to the invalidate hook.
    m_calendar->OnMouseMove(p.x(), p.y());
}

void CGXCalendarWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint() - ClientOrigin();
    if (event->button() == Qt::LeftButton)
        m_calendar->OnLButtonUp(p.x(), p.y());
    update();
    AfterInput();
}

// Without CS_DBLCLKS in its class style the calendar takes the second click as a press.
void CGXCalendarWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a quick pair as a double click instead of a press, so it is
    // fed back through mousePressEvent, including the check for a press outside the window.
    if (!(m_calendar->GetClassStyle() & CGXBCalendar::kClassDblClks)) {
        mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint() - ClientOrigin();
    if (event->button() == Qt::LeftButton)
        m_calendar->OnLButtonDblClk(p.x(), p.y());
    AfterInput();
}

void CGXCalendarWnd::keyPressEvent(QKeyEvent* event)
{
    unsigned key = VirtualKey(event->key());
    // The keypad digits 2 to 8 get codes of their own: keypad 4 gives 0x64. The same digits on the
    // main row lack KeypadModifier and keep the 0 from VirtualKey.
    if (event->key() >= Qt::Key_2 && event->key() <= Qt::Key_8 && (event->modifiers() & Qt::KeypadModifier))
        key = 0x60 + static_cast<unsigned>(event->key() - Qt::Key_0);
    // A key of 0 is not offered to the calendar. What the calendar refuses goes to QWidget, which
    // closes a popup on Escape and otherwise lets the event pass to the parent.
    if (!key || !m_calendar->OnKeyDown(key, (event->modifiers() & Qt::ControlModifier) != 0))
        QWidget::keyPressEvent(event);
    update();
    AfterInput();
}

CGXDateTimeWnd::CGXDateTimeWnd(unsigned style, QWidget* parent, unsigned exStyle)
    : QWidget(parent), m_row(std::make_unique<CGXBDateTimeCtrl>()), m_exStyle(exStyle)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt may skip clearing the background because paintEvent covers every pixel: two one-pixel
    // rings for the edge, if there is one, and a fill of the client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_row->onInvalidate = [this](const platform::Rect* r) {
        if (r)
            update(QRect(r->left, r->top, r->Width(), r->Height()).translated(ClientRect().topLeft()));
        else
            update();
    };
    m_row->onBeep = [] { QApplication::beep(); };
    m_row->onLayout = [this] { Layout(); };
    // The row gets a function rather than a rectangle, so the screen position is worked out at the
    // time of asking and follows the window when it moves.
    m_row->SetWindow(this, [this] {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        return platform::Rect{origin.x(), origin.y(), origin.x() + width(), origin.y() + height()};
    });
    // The hooks above are in place before CreateEx, so anything it reports reaches this window;
    // the Layout after it measures the gadgets that the style brought in.
    m_row->CreateEx(style);
    Layout();
    GXWatchDesktopSettings();
}

void CGXDateTimeWnd::Layout()
{
    // Painting on a widget is only allowed inside paintEvent, and Layout also runs from the
    // constructor, resizes and font changes, so the text is measured on a one-pixel image.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    const platform::Font old = dc.SelectFont(WidgetFont(*this));
    const QRect client = ClientRect();
    // The client area is given first, so the gadgets are laid out against the current size and not
    // the previous one.
    m_row->SetClientRect({0, 0, client.width(), client.height()});
    m_row->LayoutGadgets(dc);
    dc.SelectFont(old);
}

// The size of the content: every gadget in one row, as high as the first field and a pixel above and
// below it (the first gadget when there are only the button and the spin).
QSize CGXDateTimeWnd::sizeHint() const
{
    const auto& gadgets = m_row->Gadgets();
    const int edges = 2 * EdgeWidth();
    if (gadgets.empty())
        return QSize(3 + edges, fontMetrics().height() + 2 + edges);
    int width = 3;
    // A gadget that has no width yet is counted as 16 pixels, so the hint is usable before the
    // first full layout.
    for (const auto& g : gadgets)
        width += g->GetRect().Width() > 0 ? g->GetRect().Width() : 16;
    const int fixed = m_row->GetFixedCount();
    const CGXBDTGadget* first = fixed < static_cast<int>(gadgets.size())
                                    ? gadgets[static_cast<std::size_t>(fixed)].get()
                                    : gadgets.front().get();
    // The first GetFixedCount() gadgets are passed over to reach the first field. A 16 wide button
    // and a field of 60 x 16 with the sunken edge give a width of 3 + 16 + 60 + 4 = 83 and a
    // height of 16 + 2 + 4 = 22.
    const int height = first->GetRect().Height() + (fixed < static_cast<int>(gadgets.size()) ? 2 : 0);
    return QSize(width + edges, height + edges);
}

QRect CGXDateTimeWnd::ClientRect() const
{
    const int e = EdgeWidth();
    // With the two-pixel edge a 100 x 24 window leaves a client area of 96 x 20 at 2,2; without it
    // the whole window is client area.
    return rect().adjusted(e, e, -e, -e);
}

// The sunken edge: the system's look under the new shell (shadow/highlight, then dark
// shadow/light), else the old look the window draws itself (shadow/highlight, then window
// frame/button face).
void CGXDateTimeWnd::DrawEdge(QPainter& painter)
{
    if (!EdgeWidth())
        return;
    const CGXLibraryState* state = GXGetLibraryState();
    const GXSysColors& c = state->m_named;
    const QRect outer = rect();
    Frame3d(painter, outer, c.clrBtnShadow, c.clrBtnHilite);
    if (state->m_bWin4)
        Frame3d(painter, outer.adjusted(1, 1, -1, -1), c.clrBtnDkShadow, c.clrBtnLight);
    else
        Frame3d(painter, outer.adjusted(1, 1, -1, -1), c.clrWindowFrame, c.clrBtnFace);
}

void CGXDateTimeWnd::SizeToContent()
{
    // The resize leads to resizeEvent, which lays the gadgets out again for the new size.
    if (!m_row->Gadgets().empty())
        resize(sizeHint());
}

void CGXDateTimeWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawEdge(painter);
    const QRect client = ClientRect();
    // The background: the window colour, or while disabled the system colour the row names.
    m_row->SetEnabled(isEnabled());
    const std::uint32_t background = m_row->GetBackgroundColor();
    painter.fillRect(client, isEnabled() ? palette().color(QPalette::Base)
                                         : QColor(static_cast<int>(background & 0xFF),
                                                  static_cast<int>(background >> 8 & 0xFF),
                                                  static_cast<int>(background >> 16 & 0xFF)));
    // The fields are drawn inside the edge: the drawing context keeps its own origin and clip.
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    dc.SetViewportOrg(client.left(), client.top());
    dc.IntersectClipRect({0, 0, client.width(), client.height()});
    const platform::Font old = dc.SelectFont(WidgetFont(*this));
    m_row->Draw(dc);
    dc.SelectFont(old);
}

void CGXDateTimeWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
    update();
}

void CGXDateTimeWnd::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ApplicationFontChange) {
        // The locale's formats and names may have changed.
        m_row->OnSettingsChange();
        Layout();
        update();
    } else if (event->type() == QEvent::FontChange) {
        // The parent's font (or one set on the window) is the fields' font: they are measured again.
        Layout();
        // Tells a surrounding Qt layout that sizeHint has changed with the font.
        updateGeometry();
        update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        m_row->OnSysColorChange();
        update();
    }
}

void CGXDateTimeWnd::keyPressEvent(QKeyEvent* event)
{
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const unsigned key = platform::VirtualKeyFromQt(*event);
    if (alt) {
        // With Alt held the key goes to the row as a system key and the function ends here, so Alt
        // with a letter never types a character into a field.
        if (!m_row->OnSysKeyDown(key))
            QWidget::keyPressEvent(event);
        return;
    }
    // Every key but Return and Escape (the dialog's) goes to the row first, so a key that is not a
    // digit applies a half-typed number; the character it types follows. A modifier pressed alone is
    // no key of its own: where a digit needs Shift, the number typed goes on across it.
    const bool modifierAlone = key == platform::VK_SHIFT || key == platform::VK_CONTROL ||
                               event->key() == Qt::Key_Meta || event->key() == Qt::Key_AltGr;
    bool used = false;
    if (key && !modifierAlone && key != platform::VK_RETURN && key != platform::VK_ESCAPE) {
        // Qt reports Shift+Tab as Key_Backtab, which is therefore counted as Shift even if the
        // modifier is not set.
        m_row->OnKeyDown(key, shift || event->key() == Qt::Key_Backtab);
        used = true;
    }
    const QByteArray text = event->text().toUtf8();
    // Control characters and 127 are no text. Return and Escape carry control characters and were
    // also kept from OnKeyDown, so they stay unused and go to QWidget, from where the dialog can
    // get them. The unsigned cast keeps UTF-8 bytes above 127 from comparing as negative.
    if (!text.isEmpty() && static_cast<unsigned char>(text[0]) >= 32 && text[0] != 127) {
        for (char c : text)
            m_row->OnChar(static_cast<unsigned char>(c));
        used = true;
    }
    if (used)
        update();
    else
        QWidget::keyPressEvent(event);
}

void CGXDateTimeWnd::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = ToClient(event->position().toPoint());
    // The focus is taken first, so OnSetFocus has run by the time the row handles the press.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_row->OnLButtonDown(0, p.x(), p.y());
    update();
}

void CGXDateTimeWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = ToClient(event->position().toPoint());
    m_row->OnMouseMove(0, p.x(), p.y());
    update();
}

void CGXDateTimeWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = ToClient(event->position().toPoint());
    m_row->OnLButtonUp(0, p.x(), p.y());
    update();
}

void CGXDateTimeWnd::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const bool tab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Tab gives true, false; Shift+Tab gives true, true; a mouse click or any other reason gives
    // false, false.
    m_row->OnSetFocus(tab, event->reason() == Qt::BacktabFocusReason);
    update();
}

void CGXDateTimeWnd::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Dropping the calendar down can itself take the focus from this window, so the row is not
    // told of the loss while its calendar is open.
    if (!m_row->IsCalendarOpen())
        m_row->OnKillFocus();
    update();
}

// The calendar's commit and cancel reach the row.
bool CGXDateTimeWnd::event(QEvent* event)
{
    if (event->type() == platform::PostedMessageEventType() &&
        m_row->OnCalendarMessage(static_cast<platform::PostedMessageEvent*>(event)->m_msg)) {
        update();
        return true;
    }
    return QWidget::event(event);
}

bool CGXDateTimeWnd::focusNextPrevChild(bool)
{
    // On false, Qt goes on to deliver the Tab key to keyPressEvent instead of moving the focus to
    // the next widget.
    return false; // Tab moves between the fields
}

void GXInstallDateTimeWindows()
{
    // The timer host is registered by address and so has to outlast this call; as a static it is
    // built once, and a repeated call registers the same object again.
    static QtTimerHost host;
    GXSetGadgetTimerHost(&host);
    GXSetRowWindowMaker(&MakeRowWindow);
    GXSetPopupCalendarWindowMaker(&MakePopupCalendarWindow);
    GXWatchDesktopSettings();
}
