#include "grid/controls/widgets/ui/gx_tab_wnd.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSizeGrip>
#include <climits>

#include "grid/controls/widgets/ui/gx_desktop_colors_qt.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/qt/dialog.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_cursor.h"
#include "platform/qt/view.h"
#include "platform/sys_colors.h"
#include "platform/system_metrics.h"
#include "platform/window_classes.h"

namespace {

// The extent of a text in a font, as the strip's drawing measures it.
platform::Size TextExtent(const platform::Font& font, const std::string& text)
{
    QImage image(1, 1, QImage::Format_RGB32);
    platform::PainterContext dc(image);
    dc.SelectFont(font);
    return dc.GetTextExtent(text);
}

// The object of a sheet that its tab owns.
void DeleteSheet(void* sheet)
{
    delete static_cast<QWidget*>(sheet);
}

QColor Qc(std::uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                  static_cast<int>(c >> 16 & 0xFF));
}

} // namespace

// ---- The strip's window ----

// The messages of a strip made by name go to the parent window of its window.
class CGXTabBeamWnd::ParentLink : public CGXTabBeamOwner {
public:
    explicit ParentLink(CGXTabBeamWnd* wnd) : m_wnd(wnd) {}
    void PostTabMessage(unsigned message, int index) override
    {
        if (QWidget* parent = m_wnd->parentWidget())
            QCoreApplication::postEvent(
                parent, new platform::PostedMessageEvent(message, static_cast<platform::WPARAM>(index), 0));
    }
    long SendTabMessage(unsigned message, int index) override
    {
        auto* target = dynamic_cast<platform::MessageHandlers*>(m_wnd->parentWidget());
        return target
                   ? static_cast<long>(target->WindowProc(message, static_cast<platform::WPARAM>(index), 0))
                   : 0;
    }
    void InvalidateBeam() override { m_wnd->update(); }

private:
    CGXTabBeamWnd* m_wnd;
};

CGXTabBeamWnd::CGXTabBeamWnd(CGXTabWnd* owner, CGXTabBeam* beam)
    : QWidget(owner), m_owner(owner), m_beam(beam)
{
    SetUp();
}

CGXTabBeamWnd::CGXTabBeamWnd(QWidget* parent, std::unique_ptr<CGXTabBeam> beam)
    : QWidget(parent), m_owner(nullptr), m_pOwnBeam(std::move(beam)), m_beam(m_pOwnBeam.get()),
      m_pParentLink(std::make_unique<ParentLink>(this))
{
    m_beam->SetNotifyWindow(m_pParentLink.get());
    SetUp();
}

CGXTabBeamWnd::~CGXTabBeamWnd()
{
    if (m_pOwnBeam)
        m_pOwnBeam->SetNotifyWindow(nullptr);
}

const char* CGXTabBeamWnd::RegisterWndClass(std::uintptr_t instance)
{
    constexpr unsigned kClassStyle = 0x4008; // CS_GLOBALCLASS | CS_DBLCLKS
    platform::RegisterWindowClass(
        "CGXTabBeam", kClassStyle,
        [](void* parent, unsigned) -> void* {
            // The strip is made through its class record, by name.
            const platform::ArchiveClass* record = platform::ArchiveClass::FromName("CGXTabBeam");
            std::unique_ptr<platform::ArchiveObject> object(record ? record->CreateObject() : nullptr);
            auto* made = dynamic_cast<CGXTabBeam*>(object.get());
            if (!made)
                return nullptr;
            object.release();
            std::unique_ptr<CGXTabBeam> beam(made);
            beam->SetStripHeight(platform::GetSystemMetrics(platform::SM_CYHSCROLL));
            return static_cast<QWidget*>(new CGXTabBeamWnd(static_cast<QWidget*>(parent), std::move(beam)));
        },
        instance);
    return "CGXTabBeam";
}

void CGXTabBeamWnd::UnregisterWndClass(std::uintptr_t instance)
{
    platform::UnregisterWindowClass("CGXTabBeam", instance);
}

void CGXTabBeamWnd::SetUp()
{
    setObjectName("CGXTabBeam");
    m_repeat.setInterval(10);
    QObject::connect(&m_repeat, &QTimer::timeout, this, [this] {
        m_beam->OnTick(platform::CurrentClock().TickCount());
        if (!m_beam->IsTracking())
            m_repeat.stop();
    });
    GXWatchDesktopSettings();
    m_beam->SetMeasure(
        [](const std::string& label, const platform::Font& font) { return TextExtent(font, label).cx; });
    m_beam->SetSheetDeleter(&DeleteSheet);
}

// Double-buffered: the strip draws what the clip box holds (from the drag marker on while the
// splitter is dragged) into the buffer, which is copied to the screen.
void CGXTabBeamWnd::paintEvent(QPaintEvent* e)
{
    QRect box = e->rect();
    if (m_beam->m_nDragMarker >= 0)
        box.setLeft(std::max(0, m_beam->m_nDragMarker - 1));
    QPainter painter(this);
    {
        platform::PainterContext screen(painter, platform::DeviceKind::Display);
        m_beam->OnEraseBkgnd(screen);
    }
    QImage buffer(size(), QImage::Format_RGB32);
    {
        platform::PainterContext dc(buffer);
        m_beam->Draw(dc, platform::Rect{box.left(), box.top(), box.right() + 1, box.bottom() + 1});
    }
    painter.drawImage(box, buffer, box);
}

void CGXTabBeamWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    m_beam->OnLButtonDown(p.x(), p.y(), e->modifiers() & Qt::ControlModifier,
                          e->modifiers() & Qt::ShiftModifier, platform::CurrentClock().TickCount());
    if (m_beam->IsTracking())
        m_repeat.start();
    update();
}

void CGXTabBeamWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // While a scroll button is held only the timed repeats scroll; a move is dropped.
    if (m_beam->IsTracking())
        m_beam->SetTrackedCursor(p.x(), p.y());
    else
        m_beam->OnMouseMove(p.x(), p.y());
}

void CGXTabBeamWnd::mouseReleaseEvent(QMouseEvent*)
{
    m_beam->OnLButtonUp();
    m_repeat.stop();
    update();
}

void CGXTabBeamWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    m_beam->OnLButtonDblClk(p.x(), p.y(), platform::CurrentClock().TickCount());
    update();
}

void CGXTabBeamWnd::resizeEvent(QResizeEvent*)
{
    m_beam->SetClientWidth(width());
}

// The desktop's colours changed: the strip takes them. Its locale, fonts or style changed: the
// strip takes the scroll bars' new height and the tabs are measured again.
void CGXTabBeamWnd::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    switch (e->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        GXGetLibraryState()->UpdateSysColors();
        m_beam->SetColors();
        update();
        break;
    case QEvent::LocaleChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
        GXUpdateDateTimeSettings();
        m_beam->SetStripHeight(platform::GetSystemMetrics(platform::SM_CYHSCROLL));
        m_beam->CreateFonts();
        for (int i = 0; i < m_beam->GetTabCount(); ++i)
            m_beam->RecalcTabWidth(i);
        update();
        break;
    default:
        break;
    }
}

// ---- The rename field ----

CGXEditLabelPopup::CGXEditLabelPopup(CGXTabWnd* owner, const QString& text)
    : QLineEdit(text, owner), m_owner(owner)
{
    setObjectName("CGXEditLabelPopup");
    selectAll();
}

bool CGXEditLabelPopup::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            key->accept(); // an edit field does nothing with Tab; the window gets no Tab either
            return true;
        }
    }
    return QLineEdit::event(e);
}

void CGXEditLabelPopup::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        m_owner->SendMessage(GX_TABWND_ACCEPTRENAME);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        m_owner->SendMessage(GX_TAB_CANCELRENAME);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CGXEditLabelPopup::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (m_owner->m_pRename == this)
        m_owner->PostMessage(GX_TAB_CANCELRENAME);
}

// ---- The link between grids and their tabs ----

void CGXTabWndInterface::ExchangeSheetName(CGXGridCore* grid, std::string& name, bool set)
{
    auto* window = dynamic_cast<QWidget*>(grid);
    CGXTabWnd* tabs = CGXTabWnd::GetParentTabWnd(window);
    if (!tabs)
        return;
    const int index = tabs->GetBeam().FindTab(window);
    if (set) {
        if (index >= 0)
            tabs->SetTabLabel(index, name, false);
    } else {
        name = tabs->GetTabLabel(index);
    }
}

std::string CGXTabWndInterface::GetTabName(CGXGridCore* grid, std::uintptr_t index)
{
    CGXTabWnd* tabs = CGXTabWnd::GetParentTabWnd(dynamic_cast<QWidget*>(grid));
    return tabs && index <= static_cast<std::uintptr_t>(INT_MAX) ? tabs->GetTabLabel(static_cast<int>(index))
                                                                 : std::string();
}

// ---- The tab window ----

CGXTabWnd* CGXTabWnd::GetParentTabWnd(const QWidget* window)
{
    QWidget* parent = window ? window->parentWidget() : nullptr;
    if (!parent || !GXGetLibraryState()->IsFrameClass(parent->objectName().toStdString()))
        return nullptr;
    return dynamic_cast<CGXTabWnd*>(parent);
}

CGXTabWnd::CGXTabWnd(const StripClass& stripClass, QWidget* parent)
    : platform::WindowOf<QWidget>(parent),
      m_pBeam(stripClass ? stripClass()
                         : std::make_unique<CGXTabBeam>(platform::GetSystemMetrics(platform::SM_CYHSCROLL))),
      m_beam(*m_pBeam)
{
    setObjectName("CGXTabWnd");
    // Grids find the tab window among their parents, and exchange their titles through the link.
    CGXLibraryState* state = GXGetLibraryState();
    state->AddFrameClass("CGXTabWnd");
    if (!state->GetTabWndInterface())
        state->m_pTabWndLink = std::make_unique<CGXTabWndInterface>();
    m_nBarHeight = platform::GetSystemMetrics(platform::SM_CYHSCROLL);
    m_nBottomHeight = m_nBarHeight + 2;
    m_beam.SetNotifyWindow(this);
    m_pBeamWnd = new CGXTabBeamWnd(this, &m_beam);
    m_pHBar = new QScrollBar(Qt::Horizontal, this);
    m_pVBar = new QScrollBar(Qt::Vertical, this);
    m_pHBar->setObjectName("0xEA00");
    m_pVBar->setObjectName("0xEA10");
    // The shared bars scroll the active sheet: what the user does on a bar reaches the sheet as the
    // bar's scroll message (code, thumb position, the bar).
    QObject::connect(m_pHBar, &QScrollBar::actionTriggered, this,
                     [this](int action) { OnBarAction(m_pHBar, platform::WM_HSCROLL, action); });
    QObject::connect(m_pVBar, &QScrollBar::actionTriggered, this,
                     [this](int action) { OnBarAction(m_pVBar, platform::WM_VSCROLL, action); });
    // A released thumb: its final position.
    QObject::connect(m_pHBar, &QScrollBar::sliderReleased, this,
                     [this] { OnBarAction(m_pHBar, platform::WM_HSCROLL, -1); });
    QObject::connect(m_pVBar, &QScrollBar::sliderReleased, this,
                     [this] { OnBarAction(m_pVBar, platform::WM_VSCROLL, -1); });
    setMouseTracking(true);
}

CGXTabWnd::~CGXTabWnd()
{
    m_beam.SetNotifyWindow(nullptr);
}

// The client area less the bottom row and, with the vertical bar, the right column: each reaches
// 2 pixels into them (their windows' borders lie under the sheet's).
QRect CGXTabWnd::GetSheetRect() const
{
    const int right = width() - (m_bVBar ? m_nBottomHeight - 2 : 0);
    const int bottom = height() - m_nBottomHeight + 2;
    return QRect(0, 0, std::max(0, right), std::max(0, bottom));
}

void CGXTabWnd::ShowScrollBars(int which, bool show)
{
    bool changed = false;
    if (which == 0 || which == 3) {
        changed |= m_bHBar != show;
        m_bHBar = show;
        m_pHBar->setVisible(show);
    }
    if (which == 1 || which == 3) {
        changed |= m_bVBar != show;
        m_bVBar = show;
        m_pVBar->setVisible(show);
    }
    if (changed)
        RecalcLayout(false);
}

QWidget* CGXTabWnd::GetSheet(int index) const
{
    if (index < 0 || index >= m_beam.GetTabCount())
        return nullptr;
    return const_cast<QWidget*>(static_cast<const QWidget*>(m_beam.GetTab(index).sheet));
}

void ExchangeTabWndData(platform::DataExchange& dataExchange, CGXTabWnd* tabWnd)
{
    if (!dataExchange.m_bSaveAndValidate || !tabWnd)
        return;
    if (!dataExchange.PrepareCtrl(tabWnd->GetDlgCtrlID()))
        dataExchange.m_lastControl = tabWnd; // a tab window the dialog does not list by its id
    if (tabWnd->SendToSheet(tabWnd->m_pActiveSheet, GX_TABWND_CANSWITCH, 0) != 0)
        dataExchange.Fail();
}

long CGXTabWnd::SendToSheet(QWidget* sheet, unsigned msg, int wp, platform::LPARAM lp) const
{
    if (auto* handlers = dynamic_cast<platform::MessageHandlers*>(sheet))
        return static_cast<long>(handlers->WindowProc(msg, static_cast<platform::WPARAM>(wp), lp));
    return 0;
}

void CGXTabWnd::OnBarAction(QScrollBar* bar, unsigned msg, int action)
{
    int code = 8; // SB_ENDSCROLL
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = 0; // SB_LINEUP
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = 1; // SB_LINEDOWN
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = 2; // SB_PAGEUP
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = 3; // SB_PAGEDOWN
        break;
    case QAbstractSlider::SliderMove:
        code = 5; // SB_THUMBTRACK
        break;
    case QAbstractSlider::SliderToMinimum:
        code = 6; // SB_TOP
        break;
    case QAbstractSlider::SliderToMaximum:
        code = 7; // SB_BOTTOM
        break;
    case -1:
        code = 4; // SB_THUMBPOSITION
        break;
    default:
        break;
    }
    CancelRename();
    if (m_pActiveSheet)
        SendToSheet(m_pActiveSheet, msg, code | ((bar->sliderPosition() & 0xFFFF) << 16),
                    reinterpret_cast<platform::LPARAM>(bar));
}

// A sheet that is a view becomes its frame's active view (the view hears of it).
void CGXTabWnd::MakeActiveView(QWidget* sheet)
{
    if (auto* view = dynamic_cast<platform::View*>(sheet))
        if (platform::MdiChildWnd* frame = view->GetParentFrame())
            frame->SetActiveView(view);
}

namespace {
// A sheet's own scroll bars are hidden and taken out of its window style, as a window's standard
// bars are: a grid whose style leaves its bars out scrolls through its parent's shared ones.
void HideOwnScrollBars(QWidget* sheet)
{
    auto* grid = dynamic_cast<CGXGridWnd*>(sheet);
    if (!grid)
        return;
    grid->SetStyle(grid->GetStyle() & ~(platform::WS_HSCROLL | platform::WS_VSCROLL));
    grid->VScrollBar()->hide();
    grid->HScrollBar()->hide();
    // The client area grew: the grid lays itself out again and writes its bars.
    grid->update();
    if (grid->IsInitialized())
        grid->UpdateScrollbars();
}
} // namespace

namespace {
constexpr char kSheetIdProperty[] = "gxSheetId";
constexpr unsigned kInitialUpdate = 0x364;
} // namespace

int CGXTabWnd::GetSheetId(const QWidget* sheet)
{
    return sheet ? sheet->property(kSheetIdProperty).toInt() : 0;
}

bool CGXTabWnd::Create(QWidget* parent, const std::string& label, const SheetClass& sheetClass,
                       std::uint32_t style, int id)
{
    if (!platform::IsWindowClassRegistered("GXWND"))
        throw platform::NotSupportedException(); // the grid library is not initialised
    SetUp(parent, style, id);
    QWidget* sheet = CreateWorksheet(sheetClass, label, id);
    if (!sheet) {
        setParent(nullptr);
        return false;
    }
    m_pActiveSheet = sheet;
    m_nFirstSheetId = m_nLastSheetId = id;
    show();
    RecalcLayout(false);
    return true;
}

const char* CGXTabWnd::RegisterWndClass(std::uintptr_t instance)
{
    constexpr unsigned kClassStyle = 0x4008; // CS_GLOBALCLASS | CS_DBLCLKS
    platform::RegisterWindowClass(
        "CGXTabWnd", kClassStyle,
        [](void* parent, unsigned id) -> void* {
            auto* wnd = new CGXTabWnd(StripClass(), static_cast<QWidget*>(parent));
            wnd->SetUp(static_cast<QWidget*>(parent),
                       platform::WS_CHILD | platform::WS_VSCROLL | platform::WS_HSCROLL,
                       static_cast<int>(id));
            return static_cast<QWidget*>(wnd);
        },
        instance);
    return "CGXTabWnd";
}

void CGXTabWnd::UnregisterWndClass(std::uintptr_t instance)
{
    platform::UnregisterWindowClass("CGXTabWnd", instance);
}

namespace {

// A frame window: a document's child frame or a main window.
bool IsFrameWindow(const QWidget* window)
{
    return qobject_cast<const QMdiSubWindow*>(window) || qobject_cast<const QMainWindow*>(window);
}

// The size box: while enabled a size grip that resizes the frame, otherwise a plain square in the
// button-face colour.
class CGXTabSizeBox : public QSizeGrip {
public:
    explicit CGXTabSizeBox(QWidget* parent) : QSizeGrip(parent) { setObjectName("0xEA20"); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (isEnabled()) {
            QSizeGrip::paintEvent(e);
            return;
        }
        const std::uint32_t face = platform::GetSysColor(15);
        QPainter(this).fillRect(rect(),
                                QColor(static_cast<int>(face & 0xFF), static_cast<int>(face >> 8 & 0xFF),
                                       static_cast<int>(face >> 16 & 0xFF)));
    }
};

} // namespace

bool CGXTabWnd::SetUp(QWidget* parent, std::uint32_t style, int id)
{
    setParent(parent);
    m_dwStyle = style;
    m_nID = id;
    // The frame lies around the window, on the parent: the parent's painting draws it.
    if (m_pFramedParent != parent) {
        if (m_pFramedParent)
            m_pFramedParent->removeEventFilter(this);
        m_pFramedParent = parent;
        if (parent)
            parent->installEventFilter(this);
    }
    m_bHBar = (style & platform::WS_HSCROLL) != 0;
    m_bVBar = (style & platform::WS_VSCROLL) != 0;
    m_pHBar->setVisible(m_bHBar);
    m_pVBar->setVisible(m_bVBar);
    if (!m_pSizeBox && (m_bHBar || m_bVBar) && IsFrameWindow(parent)) {
        m_pSizeBox = new CGXTabSizeBox(this);
        m_pSizeBox->setVisible(m_bHBar && m_bVBar);
    }
    if (parent)
        setGeometry(parent->rect());
    return true;
}

QWidget* CGXTabWnd::CreateWorksheet(const SheetClass& sheetClass, const std::string& label, int id)
{
    if (id == 0)
        id = NextSheetId();
    QWidget* sheet = sheetClass ? sheetClass(this) : nullptr;
    if (!sheet)
        return nullptr;
    sheet->setParent(this);
    // Made as a plain child window: no scroll bars of its own.
    HideOwnScrollBars(sheet);
    sheet->setProperty(kSheetIdProperty, id);
    sheet->setGeometry(GetSheetRect());
    sheet->setVisible(m_beam.GetTabCount() == 0); // only the first sheet is made visible
    m_beam.AddTab(false, label, sheet, false, -1, 0);
    // Made without a frame's creation context: the sheet gets its initial update here.
    SendToSheet(sheet, kInitialUpdate, 0);
    sheet->move(0, 0);
    sheet->update();
    SaveScrollState(m_beam.FindTab(sheet));
    m_pBeamWnd->raise();
    m_pBeamWnd->update();
    return sheet;
}

const std::string* CGXTabWnd::GetSheetLabel(const QWidget* sheet) const
{
    const int index = m_beam.FindTab(sheet);
    return index < 0 ? nullptr : &m_beam.GetTab(index).label;
}

void CGXTabWnd::SetSheetLabel(QWidget* sheet, const std::string& label, bool notify)
{
    const int index = m_beam.FindTab(sheet);
    if (index >= 0)
        SetTabLabel(index, label, notify);
}

QWidget* CGXTabWnd::AttachWorksheet(QWidget* sheet, const std::string& label)
{
    const bool shown = !sheet->isHidden();
    sheet->setParent(this);
    sheet->setGeometry(GetSheetRect());
    m_beam.AddTab(false, label, sheet, false, -1, 0);
    HideOwnScrollBars(sheet);
    if (!m_pActiveSheet) {
        m_pActiveSheet = sheet;
        sheet->show();
    } else {
        sheet->setVisible(shown); // a window attached while another is active keeps its visibility
    }
    SendToSheet(sheet, GX_TABWND_ATTACHED, m_beam.FindTab(sheet));
    SaveScrollState(m_beam.FindTab(sheet));
    m_pBeamWnd->raise();
    m_pBeamWnd->update();
    return sheet;
}

void CGXTabWnd::SaveScrollState(int index)
{
    if (index < 0)
        return;
    CGXTabInfo& tab = m_beam.GetTab(index);
    tab.horizontal = {m_pHBar->minimum(), m_pHBar->maximum(), m_pHBar->pageStep(), m_pHBar->value(),
                      m_pHBar->value()};
    tab.vertical = {m_pVBar->minimum(), m_pVBar->maximum(), m_pVBar->pageStep(), m_pVBar->value(),
                    m_pVBar->value()};
}

void CGXTabWnd::RestoreScrollState(int index)
{
    if (index < 0)
        return;
    const CGXTabInfo& tab = m_beam.GetTab(index);
    const QSignalBlocker h(m_pHBar), v(m_pVBar);
    // A bar with nothing to scroll is disabled rather than hidden.
    if (tab.horizontal.max != 0) {
        m_pHBar->setRange(tab.horizontal.min, tab.horizontal.max);
        m_pHBar->setPageStep(tab.horizontal.page);
        m_pHBar->setValue(tab.horizontal.pos);
        m_pHBar->setEnabled(tab.horizontal.max > tab.horizontal.min);
    }
    if (tab.vertical.max != 0) {
        m_pVBar->setRange(tab.vertical.min, tab.vertical.max);
        m_pVBar->setPageStep(tab.vertical.page);
        m_pVBar->setValue(tab.vertical.pos);
        m_pVBar->setEnabled(tab.vertical.max > tab.vertical.min);
    }
}

long CGXTabWnd::QuerySwitch(int index)
{
    QWidget* target = GetSheet(index);
    if (!target || target == m_pActiveSheet || !m_pActiveSheet)
        return 0;
    if (SendToSheet(m_pActiveSheet, GX_TABWND_CANSWITCH, 0) == 0 &&
        SendToSheet(target, GX_TABWND_CANSWITCH, 1) == 0)
        return 0;
    m_pActiveSheet->setFocus();
    return 1;
}

void CGXTabWnd::ActivateSheet(QWidget* sheet)
{
    const int i = m_beam.FindTab(sheet);
    if (i < 0)
        return;
    if (m_pActiveSheet && m_pActiveSheet != sheet) {
        if (QuerySwitch(i) != 0)
            return;
        SaveScrollState(m_beam.FindTab(m_pActiveSheet));
        m_pActiveSheet->hide();
    }
    m_beam.EnsureVisible(i);
    if (m_beam.GetCurrentTab() != i)
        m_beam.SetCurrent(i);
    m_pBeamWnd->update();
    m_pActiveSheet = sheet;
    sheet->show();
    sheet->setFocus();
    MakeActiveView(sheet);
    RestoreScrollState(i);
    RecalcLayout(false);
}

void CGXTabWnd::ActivateTab(int index)
{
    if (QWidget* sheet = GetSheet(index))
        ActivateSheet(sheet);
}

void CGXTabWnd::RemoveWorksheet(QWidget* sheet)
{
    const int count = m_beam.GetTabCount();
    if (count <= 1)
        return; // the last sheet stays
    const int b = m_beam.FindTab(sheet);
    if (b < 0)
        return;
    const int d = GXTabAfterRemoval(m_beam.GetCurrentTab(), b, count);
    const int first = m_beam.GetFirstVisible();
    m_beam.RemoveTab(b);
    if (sheet == m_pActiveSheet)
        m_pActiveSheet = nullptr;
    sheet->hide();
    sheet->deleteLater();
    m_beam.SetFirstVisible(std::min(first, d));
    if (QWidget* next = GetSheet(d)) {
        if (m_pActiveSheet && m_pActiveSheet != next)
            m_pActiveSheet->hide();
        m_pActiveSheet = nullptr;
        ActivateSheet(next);
    }
}

void CGXTabWnd::RemoveTab(int index)
{
    if (QWidget* sheet = GetSheet(index))
        RemoveWorksheet(sheet);
}

std::string CGXTabWnd::GetTabLabel(int index) const
{
    return index >= 0 && index < m_beam.GetTabCount() ? m_beam.GetTab(index).label : std::string();
}

void CGXTabWnd::SetTabLabel(int index, const std::string& label, bool notify)
{
    if (index < 0 || index >= m_beam.GetTabCount())
        return;
    m_beam.GetTab(index).label = label;
    m_beam.RecalcTabWidth(index);
    m_pBeamWnd->update();
    if (notify)
        SendMessage(GX_TABWND_RENAMED, static_cast<platform::WPARAM>(index));
}

void CGXTabWnd::PostTabMessage(unsigned message, int index)
{
    if (message == GX_TAB_RENAME)
        ++m_nRenamesWaiting;
    PostMessage(message, static_cast<platform::WPARAM>(index));
}

bool CGXTabWnd::event(QEvent* e)
{
    if (e->type() == platform::PostedMessageEventType() &&
        static_cast<platform::PostedMessageEvent*>(e)->m_msg == GX_TAB_RENAME && m_nRenamesWaiting > 0)
        --m_nRenamesWaiting; // taken from the queue
    return platform::WindowOf<QWidget>::event(e);
}

long CGXTabWnd::SendTabMessage(unsigned message, int index)
{
    return static_cast<long>(SendMessage(message, static_cast<platform::WPARAM>(index)));
}

void CGXTabWnd::InvalidateBeam()
{
    if (m_pBeamWnd)
        m_pBeamWnd->update();
}

void CGXTabWnd::StartRename(int index)
{
    if (m_pRename || !GetSheet(index) || SendToSheet(GetSheet(index), GX_TABWND_CANRENAME, index) == 0)
        return;
    // Over the bottom of the sheet rectangle, 15 "W" wide from the tab's left edge, pushed left to
    // end at the rectangle's right edge where it would pass it.
    const int x = m_beam.GetTabPos(index);
    const QRect r = GetSheetRect();
    const int rRight = r.width(), rBottom = r.height();
    const platform::Font font = m_beam.GetNormalFont() ? *m_beam.GetNormalFont() : platform::Font();
    const platform::Size w = TextExtent(font, "W");
    const int cx = w.cx, cy = w.cy, f = platform::GetSystemMetrics(platform::SM_CYDLGFRAME);
    int left = x, right = x + 15 * cx;
    const int top = std::max(0, rBottom - 2 * (cy + f)), bottom = top + 4 * f + cy;
    if (right > rRight) {
        left = std::max(0, rRight - 15 * cx);
        right = rRight;
    }
    if (left < 0) {
        left = 0;
        right = std::min(15 * cx, rRight);
    }
    update();
    m_pRename = new CGXEditLabelPopup(this, QString::fromStdString(m_beam.GetTab(index).label));
    QFont qfont(QString::fromStdString(font.faceName));
    qfont.setPixelSize(std::max(1, font.height));
    m_pRename->setFont(qfont);
    m_pRename->setGeometry(left, top, right - left, bottom - top);
    m_pRename->show();
    m_pRename->setFocus();
}

void CGXTabWnd::CancelRename()
{
    if (!m_pRename)
        return;
    CGXEditLabelPopup* field = m_pRename;
    m_pRename = nullptr;
    field->hide();
    field->deleteLater();
}

void CGXTabWnd::AcceptRename()
{
    if (!m_pRename)
        return;
    const std::string text = m_pRename->text().toStdString();
    CancelRename();
    const int current = m_beam.GetCurrentTab();
    if (current < 0)
        return;
    m_beam.GetTab(current).label = text;
    m_beam.RecalcTabWidth(current);
    m_pBeamWnd->update();
    SendToSheet(GetSheet(current), GX_TABWND_RENAMED, current);
}

platform::LRESULT CGXTabWnd::OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM)
{
    const int index = static_cast<int>(wp);
    switch (msg) {
    case GX_TAB_ACTIVATED:
        if (GetSheet(index) && GetSheet(index) != m_pActiveSheet) {
            ActivateSheet(GetSheet(index));
        } else if (m_pActiveSheet && m_nRenamesWaiting == 0) {
            MakeActiveView(m_pActiveSheet);
            m_pActiveSheet->setFocus();
            m_pActiveSheet->update();
        }
        return 0;
    case GX_TAB_RENAME:
        StartRename(index);
        return 0;
    case GX_TAB_CANSWITCH:
        return QuerySwitch(index);
    case GX_TABWND_ACCEPTRENAME:
        AcceptRename();
        return 0;
    case GX_TAB_CANCELRENAME:
        CancelRename();
        return 0;
    case platform::WM_NCPAINT:
        if (wp)
            DrawFrame(*reinterpret_cast<platform::DrawingContext*>(wp));
        return 0;
    default:
        return 0;
    }
}

void CGXTabWnd::DrawFrame(platform::DrawingContext& parentDc)
{
    if (!(m_b3dFrame || (m_dwStyle & GX_WS_FRAME)) || !parentWidget())
        return;
    const QRect g = geometry();
    platform::Rect rect{g.left() - 2, g.top() - 2, g.left() + g.width() + 3, g.top() + g.height() + 3};
    if (CGXDrawingAndFormatting* drawing = GXGetLibraryState()->m_pDrawingAndFormatting.get())
        drawing->DrawEdgeFrame(parentDc, rect, true, true);
    else
        CGXDrawingAndFormatting().DrawEdgeFrame(parentDc, rect, true, true);
}

bool CGXTabWnd::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != m_pFramedParent || e->type() != QEvent::Paint ||
        !(m_b3dFrame || (m_dwStyle & GX_WS_FRAME)) || parentWidget() != m_pFramedParent || isHidden())
        return platform::WindowOf<QWidget>::eventFilter(watched, e);
    // The parent paints itself first; the frame goes over what it painted around this window.
    watched->event(e);
    QPainter painter(m_pFramedParent);
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    DrawFrame(dc);
    return true;
}

namespace {

// Places a child at (x, y) size (w, h) with its border under its neighbours': one pixel further out
// on each side; nothing when it is there already.
void Place(QWidget* window, int x, int y, int w, int h)
{
    const QRect to(x - 1, y - 1, std::max(0, w + 2), std::max(0, h + 2));
    if (window->geometry() != to)
        window->setGeometry(to);
}

} // namespace

void CGXTabWnd::RecalcLayout(bool sheetUnchanged)
{
    const int cRight = width(), cBottom = height();
    const QRect s = GetSheetRect();
    const int sRight = s.width(), sBottom = s.height();
    if (m_nWidthRatio == 0) {
        m_nLastWidth = cRight;
        m_nWidthRatio = (cRight / 2) * 100;
        m_nStripWidth = m_nWidthRatio / 100;
    }
    const int vw = cRight - 2 - sRight, bh = cBottom - 2 - sBottom, y = sBottom + 1;
    if (m_bHBar)
        Place(m_pHBar, m_nStripWidth + m_nSplitterWidth, y, sRight - m_nStripWidth - m_nSplitterWidth, bh);
    else
        Place(m_pHBar, cRight, y, 0, bh);
    if (!sheetUnchanged && m_bVBar)
        Place(m_pVBar, sRight + 1, 0, vw, sBottom);
    if (m_pSizeBox && m_bHBar && m_bVBar && IsFrameWindow(parentWidget())) {
        Place(m_pSizeBox, sRight + 2, sBottom + 2, vw, bh);
        // A working grip only where it is the frame's corner: a resizable frame, not maximised, whose
        // client area ends where this window does.
        QWidget* frame = IsFrameWindow(this) ? this : parentWidget();
        const bool resizable = frame->minimumSize() != frame->maximumSize() && !frame->isMaximized();
        const bool corner = mapTo(frame, rect().bottomRight()) == frame->contentsRect().bottomRight();
        if (m_pSizeBox->isEnabled() != (resizable && corner)) {
            m_pSizeBox->setEnabled(resizable && corner);
            m_pSizeBox->update();
        }
        m_pSizeBox->show();
    } else if (m_pSizeBox) {
        m_pSizeBox->hide();
        m_pSizeBox->setGeometry(QRect());
    }
    Place(m_pBeamWnd, 0, y, m_bHBar ? m_nStripWidth : cRight, bh);
    m_beam.SetClientWidth(m_pBeamWnd->width());
    if (!sheetUnchanged && m_pActiveSheet) {
        Place(m_pActiveSheet, 1, 1, sRight - 2, sBottom - 2);
        // The sheet lays itself out for the room it has (a grid writes its bars for it).
        SendToSheet(m_pActiveSheet, platform::WM_SIZE, 2 /* SIZE_MAXIMIZED */,
                    static_cast<platform::LPARAM>((std::max(0, sBottom - 3) & 0xFFFF) << 16 |
                                                  (std::max(0, sRight - 3) & 0xFFFF)));
    }
    if (!sheetUnchanged)
        update();
}

// The focus given to the window itself goes on to the active sheet.
void CGXTabWnd::focusInEvent(QFocusEvent* e)
{
    platform::WindowOf<QWidget>::focusInEvent(e);
    if (m_pActiveSheet && m_pActiveSheet->isVisible())
        m_pActiveSheet->setFocus(e->reason());
}

// The desktop's colours, or its locale and metrics, changed.
void CGXTabWnd::changeEvent(QEvent* e)
{
    platform::WindowOf<QWidget>::changeEvent(e);
    switch (e->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        GXGetLibraryState()->UpdateSysColors();
        update();
        break;
    case QEvent::LocaleChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
        // Date and time cells of the sheets read the new locale; the bars may have a new size.
        GXUpdateDateTimeSettings();
        m_beam.SetStripHeight(platform::GetSystemMetrics(platform::SM_CYHSCROLL));
        m_nBarHeight = platform::GetSystemMetrics(platform::SM_CYHSCROLL);
        m_nBottomHeight = m_nBarHeight + 2;
        RecalcLayout(false);
        break;
    default:
        break;
    }
}

void CGXTabWnd::resizeEvent(QResizeEvent* e)
{
    CancelRename();
    // The active sheet hears that a resize begins (1) and ends (0); at the end it gets its own
    // client size, having been laid out for the sheet rectangle less its frame meanwhile.
    SendToSheet(m_pActiveSheet, GX_TABWND_SIZING, 1, 0);
    const bool minimised = window()->isMinimized();
    const int cx = e->size().width(), cy = e->size().height();
    if (!minimised && cx > 0 && cy > 0 && cx < 0x7FFF && cy < 0x7FFF) {
        if (m_nStripWidth != m_nWidthRatio / 100)
            m_nWidthRatio = m_nStripWidth * 100; // the user moved the splitter
        m_nWidthRatio = GXTabWidthRatioAfterResize(m_nWidthRatio, m_beam.GetButtonsWidth(), cx, m_nLastWidth);
        m_nStripWidth = m_nWidthRatio / 100;
        m_nLastWidth = cx;
        RecalcLayout(false);
    }
    update();
    SendToSheet(m_pActiveSheet, GX_TABWND_SIZING, 0, 0);
    if (m_pActiveSheet)
        SendToSheet(m_pActiveSheet, platform::WM_SIZE,
                    minimised ? 1 /* SIZE_MINIMIZED */ : 0 /* SIZE_RESTORED */,
                    static_cast<platform::LPARAM>((m_pActiveSheet->height() & 0xFFFF) << 16 |
                                                  (m_pActiveSheet->width() & 0xFFFF)));
}

// The right column in the face colour, and the splitter as five lines from the sheet rectangle's
// bottom down: black, highlight, face, shadow, black.
void CGXTabWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(width() - m_nBottomHeight, 0, m_nBottomHeight, height()), Qc(platform::GetSysColor(15)));
    if (!m_bHBar)
        return;
    const int x = m_nStripWidth, y = GetSheetRect().height();
    const std::uint32_t lines[] = {0, platform::GetSysColor(20), platform::GetSysColor(15),
                                   platform::GetSysColor(16), 0};
    for (int i = 0; i < 5; ++i) {
        p.setPen(Qc(lines[i]));
        p.drawLine(x + 1 + i, y, x + 1 + i, height());
    }
}

bool CGXTabWnd::OverSplitter(const QPoint& pt, int height) const
{
    return m_bHBar && pt.x() >= m_nStripWidth + 1 && pt.x() < m_nStripWidth + m_nSplitterWidth &&
           pt.y() >= this->height() - height && pt.y() < this->height();
}

void CGXTabWnd::mousePressEvent(QMouseEvent* e)
{
    if (m_pActiveSheet)
        m_pActiveSheet->setFocus();
    if (OverSplitter(e->position().toPoint(), m_nBarHeight)) {
        m_bTracking = true;
        grabMouse();
        // While the splitter moves, a wider strip repaints only what it gained (and what the drag
        // marker adds), not the whole strip.
        m_pBeamWnd->setAttribute(Qt::WA_StaticContents, true);
    }
}

void CGXTabWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (!m_bTracking) {
        if (!OverSplitter(pt, m_nBottomHeight)) {
            setCursor(Qt::ArrowCursor);
            return;
        }
        // The horizontal split cursor: the program's own, else the system's west-east sizing one.
        platform::CursorHandle split = platform::LoadCursorResource(30980);
        if (!split)
            split = platform::LoadSystemCursor(platform::IDC_SIZEWE);
        setCursor(split ? platform::ToQCursor(*split) : QCursor(Qt::ArrowCursor));
        return;
    }
    // A move left of the strip's buttons plus 20 pixels or right of two bottom heights from the
    // right edge is ignored.
    const int x = pt.x();
    if (x < m_beam.GetButtonsWidth() + 20 || x > width() - 2 * m_nBottomHeight)
        return;
    // The old splitter area is repainted; the strip repaints from the nearer of its old and new
    // right edges on.
    update(QRect(m_nStripWidth + 1, GetSheetRect().height(), m_nSplitterWidth, height()));
    m_beam.m_nDragMarker = std::min(m_nStripWidth, x);
    m_nStripWidth = x;
    RecalcLayout(true);
}

void CGXTabWnd::mouseReleaseEvent(QMouseEvent*)
{
    if (m_bTracking) {
        m_bTracking = false;
        releaseMouse();
        m_pBeamWnd->setAttribute(Qt::WA_StaticContents, false);
        // The final repaint draws the buttons too.
        m_beam.m_nDragMarker = -2;
        m_pBeamWnd->repaint();
        m_beam.m_nDragMarker = -1;
    }
}
