#include "grid/engine/ui/gx_grid_wnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>

#include <cstdio>
#include <iostream>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "platform/qt/clipboard_formats.h"
#include "platform/qt/painter_context.h"
#include "platform/window_classes.h"

namespace {
std::string& StyleFormatName()
{
    static std::string name;
    return name;
}

QString ToQt(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

void GXInit(unsigned, int, int)
{
    GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
    // The module handle of the program's own image is fixed here.
    char name[64];
    std::snprintf(name, sizeof name, "Grid Styles %08x", 0x00400000u);
    StyleFormatName() = name;
    platform::RegisterClipboardFormat(name);
    for (const char* cls :
         {"CGXGridWnd", "GXEDIT", "GXLISTBOX", "GXCOMBOBOX", "GXWND", "GXNDBLCLKSWND", "GxMdiFrame"})
        platform::RegisterWindowClass(cls);
    CGXLibraryState* state = GXGetLibraryState();
    state->UpdateSysColors();
    state->m_bInitDone = true;
}

const std::string& GXGetStyleClipboardFormatName()
{
    return StyleFormatName();
}

// What the core asks of the window.
class CGXGridWnd::Window : public CGXGridWindow {
public:
    explicit Window(CGXGridWnd* w) : m_w(w) {}
    GXRect GetClientRect() const override
    {
        int width = m_w->width(), height = m_w->height();
        if (m_w->m_vBar && !m_w->m_vBar->isHidden())
            width -= m_w->m_vBar->sizeHint().width();
        if (m_w->m_hBar && !m_w->m_hBar->isHidden())
            height -= m_w->m_hBar->sizeHint().height();
        return {0, 0, std::max(0, width), std::max(0, height)};
    }

    void Invalidate(const GXRect* rect, bool) override
    {
        if (rect)
            m_w->update(rect->left, rect->top, rect->Width(), rect->Height());
        else
            m_w->update();
    }
    void UpdateWindow() override
    {
        if (!m_w->m_bPainting)
            m_w->repaint();
    }
    void ScrollWindow(int dx, int dy, const GXRect& clip) override
    {
        m_w->scroll(dx, dy, QRect(clip.left, clip.top, clip.Width(), clip.Height()));
    }
    QScrollBar* Bar(int bar) const { return bar == GX_SB_VERT ? m_w->m_vBar : m_w->m_hBar; }
    void SetScrollRange(int bar, int min, int max, int page) override
    {
        QScrollBar* b = Bar(bar);
        QSignalBlocker block(b);
        b->setRange(min, std::max(min, max - std::max(page, 1) + 1));
        b->setPageStep(std::max(page, 1));
        m_min[bar] = min;
        m_max[bar] = max;
    }
    int SetScrollPos(int bar, int pos) override
    {
        QScrollBar* b = Bar(bar);
        QSignalBlocker block(b);
        const int old = b->value();
        b->setValue(pos);
        return old;
    }
    int GetScrollPos(int bar) const override { return Bar(bar)->value(); }
    void GetScrollRange(int bar, int& min, int& max) const override
    {
        min = m_min[bar];
        max = m_max[bar];
    }
    void ShowScrollBar(int bar, bool show) override
    {
        bool changed = false;
        if (bar == GX_SB_VERT || bar == GX_SB_BOTH) {
            changed |= m_w->m_vBar->isHidden() == show;
            m_w->m_vBar->setVisible(show);
        }
        if (bar == GX_SB_HORZ || bar == GX_SB_BOTH) {
            changed |= m_w->m_hBar->isHidden() == show;
            m_w->m_hBar->setVisible(show);
        }
        if (changed)
            m_w->LayoutBars();
    }
    bool GetFontMetrics(const CGXFont& font, int zoom, GXTextMetrics& metrics) const override
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        platform::PainterContext dc(image);
        dc.SelectFont(GXPlatformFont(font, zoom));
        const platform::TextMetrics tm = dc.GetTextMetrics();
        metrics.lineHeight = tm.height + tm.externalLeading;
        metrics.aveCharWidth = tm.aveCharWidth;
        metrics.variablePitch = tm.maxCharWidth != tm.aveCharWidth;
        return metrics.lineHeight > 0;
    }
    bool HasFocus() const override
    {
        return m_w->hasFocus() || (m_w->focusWidget() && m_w->isAncestorOf(m_w->focusWidget()) &&
                                   QApplication::focusWidget() == m_w->focusWidget());
    }
    void SetFocus() override { m_w->setFocus(); }
    bool IsKeyDown(int vk) const override
    {
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers() | m_w->m_modifiers;
        return (vk == 0x10 && (m & Qt::ShiftModifier)) || (vk == 0x11 && (m & Qt::ControlModifier)) ||
               (vk == 0x12 && (m & Qt::AltModifier));
    }
    bool HasCapture() const override { return platform::WindowOf<QWidget>::GetCapture() == m_w; }
    void ReleaseCapture() override { m_w->platform::WindowOf<QWidget>::ReleaseCapture(); }
    void ShowMessage(const std::string& text) override
    {
        m_w->m_warnings.push_back(text);
        if (m_w->m_bShowMessageBoxes)
            QMessageBox::information(m_w, QString(), ToQt(text), QMessageBox::Ok);
    }
    void MessageBeep(unsigned) override { QApplication::beep(); }
    std::unique_ptr<CGXEditBox> CreateEditBox(unsigned) override { return std::make_unique<CGXEditBoxQt>(m_w); }

    CGXGridWnd* m_w;
    int m_min[2] = {0, 0}, m_max[2] = {0, 0};
};

CGXGridWnd::CGXGridWnd(QWidget* parent)
    : platform::WindowOf<QWidget>(parent), CGXGridCore(nullptr), m_window(std::make_unique<Window>(this))
{
    SetGridWnd(m_window.get());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_vBar = new QScrollBar(Qt::Vertical, this);
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    m_vBar->setFocusPolicy(Qt::NoFocus);
    m_hBar->setFocusPolicy(Qt::NoFocus);
    m_vBar->hide();
    m_hBar->hide();
    QObject::connect(m_vBar, &QScrollBar::actionTriggered, this,
                     [this](int a) { OnScrollAction(GX_SB_VERT, a); });
    QObject::connect(m_hBar, &QScrollBar::actionTriggered, this,
                     [this](int a) { OnScrollAction(GX_SB_HORZ, a); });
}

CGXGridWnd::~CGXGridWnd()
{
    // The controls (and their edit boxes) go before the window they live in.
    m_controls.clear();
    m_pDefaultControl = m_pLastControl = m_pCurrentCellControl = nullptr;
}

template <class F> void CGXGridWnd::Guard(const char* where, F&& f, bool cancelMode)
{
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << "grid window: " << where << ": " << e.what() << std::endl;
        if (cancelMode)
            OnCancelMode();
    } catch (...) {
        std::cerr << "grid window: " << where << ": unknown exception" << std::endl;
        if (cancelMode)
            OnCancelMode();
    }
}

void CGXGridWnd::Initialize()
{
    if (!GXGetControlFactory())
        GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
    RegisterControl(52512, new CGXEditControl(this, 52512), true);
    RegisterControl(52520, new CGXHeader(this));
    RegisterControl(52513, new CGXStatic(this));
    SetScrollBarMode(GX_SB_VERT, 10);
    SetScrollBarMode(GX_SB_HORZ, 10);
    OnGridInitialUpdate();
    LayoutBars();
    UpdateScrollbars(true, true);
}

void CGXGridWnd::LayoutBars()
{
    const int vw = m_vBar->sizeHint().width(), hh = m_hBar->sizeHint().height();
    const bool v = !m_vBar->isHidden(), h = !m_hBar->isHidden();
    m_vBar->setGeometry(width() - vw, 0, vw, height() - (h ? hh : 0));
    m_hBar->setGeometry(0, height() - hh, width() - (v ? vw : 0), hh);
}

void CGXGridWnd::paintEvent(QPaintEvent* e)
{
    if (!IsInitialized())
        return;
    m_bPainting = true;
    Guard("paint", [&] {
        QPainter painter(this);
        const QRect r = e->rect();
        const platform::Rect paintRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        platform::PainterContext dc(painter, platform::DeviceKind::Display, &paintRect);
        OnGridDraw(dc);
    });
    m_bPainting = false;
}

platform::LRESULT CGXGridWnd::OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp)
{
    if (msg != GX_WM_PAINTRECT)
        return platform::WindowOf<QWidget>::OnMessage(msg, wp, lp);
    // The caller's rectangle may be gone after the call: keep a copy.
    if (wp) {
        m_paintRect = *reinterpret_cast<const GXRect*>(wp);
    } else {
        m_paintRect.reset();
        update();
    }
    return 0;
}

void CGXGridWnd::OnSize(unsigned, int, int)
{
    LayoutBars();
    if (m_paintRect)
        return; // a paint rectangle handed over: no repaint on size changes
    if (IsInitialized())
        Guard("size", [&] {
            ForgetLastVisible();
            UpdateScrollbars(true);
        });
}

void CGXGridWnd::OnLButtonDown(unsigned flags, QPoint p)
{
    setFocus();
    Guard(
        "mouse",
        [&] {
            if (CGXGridCore::OnLButtonDown(flags, p.x(), p.y()) && IsTracking())
                SetCapture();
        },
        true);
}

void CGXGridWnd::OnLButtonUp(unsigned flags, QPoint p)
{
    Guard(
        "mouse", [&] { CGXGridCore::OnLButtonUp(flags, p.x(), p.y()); }, true);
}

void CGXGridWnd::OnLButtonDblClk(unsigned flags, QPoint p)
{
    Guard(
        "mouse",
        [&] {
            if (CGXGridCore::OnLButtonDblClk(flags, p.x(), p.y()) && IsTracking())
                SetCapture();
        },
        true);
}

void CGXGridWnd::OnRButtonDown(unsigned flags, QPoint p)
{
    Guard(
        "mouse", [&] { CGXGridCore::OnRButtonDown(flags, p.x(), p.y()); }, true);
}

void CGXGridWnd::OnMouseMove(unsigned flags, QPoint p)
{
    Guard(
        "mouse", [&] { CGXGridCore::OnMouseMove(flags, p.x(), p.y()); }, true);
}

void CGXGridWnd::keyPressEvent(QKeyEvent* e)
{
    m_modifiers = e->modifiers();
    bool used = false;
    Guard("key", [&] {
        const unsigned vk = platform::VirtualKeyFromQt(*e);
        const bool alt = e->modifiers() & Qt::AltModifier;
        if (vk)
            used = ProcessKeys(true, alt ? GX_WM_SYSKEYDOWN : GX_WM_KEYDOWN, vk, 1, 0);
        const QString text = e->text();
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        if (!used && !text.isEmpty() && !ctrl && text.at(0).unicode() >= 0x20) {
            // Characters arrive whole.
            ROWCOL row = 0, col = 0;
            if (GetCurrentCell(row, col))
                if (CGXControl* control = GetCurrentCellControl()) {
                    if (!control->IsInitCell(row, col))
                        control->Init(row, col);
                    used = control->OnGridChar(text.toStdString(), 1, 0);
                    if (used)
                        UpdateNow();
                }
        }
    });
    if (!used)
        QWidget::keyPressEvent(e);
}

bool CGXGridWnd::OnKeyDown(unsigned, unsigned, unsigned)
{
    return false;
}

void CGXGridWnd::OnSetFocus()
{
    ROWCOL row = 0, col = 0;
    if (IsInitialized() && GetCurrentCell(row, col))
        RedrawRowCol(row, col, row, col, GX_INVALIDATE);
}

void CGXGridWnd::OnKillFocus()
{
    OnSetFocus();
}

void CGXGridWnd::OnScrollAction(int bar, int action)
{
    // The bar's actions become the scroll-bar codes of the core.
    Guard("scroll", [&] {
        QScrollBar* b = bar == GX_SB_VERT ? m_vBar : m_hBar;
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
        const int position = b->sliderPosition();
        if (bar == GX_SB_VERT)
            OnGridVScroll(code, position);
        else
            OnGridHScroll(code, position);
    });
}
