#include "views/ui/base_split_frame.h"
#include "project/view_panes.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QImage>
#include <QLayout>
#include <QScrollBar>
#include <QTimer>
#include <QSplitter>
#include <QStyle>
#include <algorithm>

#include "app/main_app.h"
#include "platform/command_target.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/resources.h"
#include "project/frame_position.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/split_position.h"
#include "values/number.h"
#include "views/ui/measurement_views.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/zr_gx_grid_wnd.h"
#include "graph/graph_history.h"
#include "graph/graph_statistics.h"
#include "platform/qt/painter_context.h"

namespace {
constexpr int kAll = 2000; // all the remaining space

void GiveRowsTheirNeeds(QList<int>& heights, const QList<int>& need, const QList<bool>& shown);

// The wildcard pattern of one quantity of the measurement data: any weightings, band and percentile.
CParamDef Any(std::int32_t id)
{
    return CParamDef(id, 0, 0, 0, 1327, 327.0, -327.0);
}

QSplitter* RowSplitter(platform::SplitterWnd* splitter, int row)
{
    QWidget* pane = splitter ? splitter->GetPane(row, 0) : nullptr;
    return pane ? qobject_cast<QSplitter*>(pane->parentWidget()) : nullptr;
}

// Sets a splitter's sizes, kAll standing for all the space the other panes leave.
void FitSizes(QSplitter* splitter, QList<int> sizes)
{
    if (!splitter)
        return;
    int available = splitter->orientation() == Qt::Vertical ? splitter->height() : splitter->width();
    available -= splitter->handleWidth() * static_cast<int>(std::max<qsizetype>(0, sizes.size() - 1));
    int used = 0;
    for (int v : sizes)
        if (v != kAll)
            used += std::max(0, v);
    for (int& v : sizes)
        if (v == kAll)
            v = std::max(0, available - used);
    splitter->setSizes(sizes);
}

// The height of a line of the panes' texts (the percentile list, the axis labels).
int PaneTextLine()
{
    QImage image(8, 8, QImage::Format_RGB32);
    platform::PainterContext dc(image);
    dc.SelectFont(platform::Font::Stock(platform::ANSI_VAR_FONT));
    return std::max(1, dc.GetTextExtent("L99.9").cy);
}

// Whether the grid shows its horizontal scroll bar: always in mode bit 1; with mode bit 2 when its
// scrolling columns are wider than the room the frozen ones leave, as the grid itself decides.
bool ColumnsNeedScrollBar(CGXGridCore& grid)
{
    const int mode = grid.IsScrollBarActive(GX_SB_HORZ);
    if (mode & 1)
        return true;
    if (!(mode & 2))
        return false;
    const ROWCOL columns = grid.GetColCount(), frozen = grid.GetFrozenCols();
    const int area = grid.GetGridRect().Width() - grid.GetColsWidth(0, frozen);
    std::int64_t sum = 0;
    for (ROWCOL c = frozen + 1; c <= columns && c != GX_INVALID; ++c) {
        sum += std::max(0, grid.GetColWidth(c));
        if (sum > area)
            return true;
    }
    return false;
}

} // namespace

QSize CBaseSplitFrame::PaneNeed(QWidget* pane)
{
    constexpr int kPlotLines = 3, kTextRows = 3;
    if (auto* text = dynamic_cast<CZRGridBaseView*>(pane)) {
        CZRGXGridWnd& grid = text->GetGridWnd();
        // The rows' own heights: a grid clips its rows to the height it has, which tells nothing of
        // a pane that is too low, or hidden.
        const ROWCOL last = std::min<ROWCOL>(grid.GetRowCount(), kTextRows);
        int height = 4;
        for (ROWCOL r = 0; r <= last; ++r)
            height += std::max(0, grid.GetUnclippedRowHeight(r));
        // A table wider than the pane shows its horizontal scroll bar below the rows: counted
        // whether or not the bar is shown yet (the grid shows it once it lays itself out).
        if (QScrollBar* bar = grid.HScrollBar(); bar && ColumnsNeedScrollBar(grid))
            height += bar->sizeHint().height();
        return {0, height};
    }
    auto* view = dynamic_cast<CHistoryView*>(pane);
    if (!view)
        return {0, 0};
    std::int32_t marginWidth = 0, marginHeight = 0;
    if (CGraphHistory* graph = view->GetGraph())
        graph->GetMarginTotals(marginWidth, marginHeight);
    int lines = kPlotLines;
    if (auto* statistics = dynamic_cast<CGraphStatistics*>(view->GetGraph())) {
        // The statistics pane needs its Ln list beside the plot, and the list's height where the pane
        // is wide enough to show it (a narrower pane leaves the list out).
        marginWidth = statistics->GetListMarginWidth();
        const bool listShown =
            view->width() <= 0 || view->width() >= marginWidth + kPlotLines * PaneTextLine();
        lines = listShown ? CStatisticsModel::kLnCount : kPlotLines;
    }
    int bar = 0;
    for (QScrollBar* scroll : view->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        if (scroll->isVisibleTo(view))
            bar = std::max(bar, scroll->sizeHint().height());
    return {marginWidth + kPlotLines * PaneTextLine(),
            marginHeight + CHistoryView::kBandHeight + bar + lines * PaneTextLine()};
}

namespace {
bool SavePlacement()
{
    return GetMainApp().GetProfileInt("General", "SaveWindowsPlacement", 1, false, true) != 0;
}
} // namespace

CZRMDIChildWnd::CZRMDIChildWnd() = default;

CTreeItem* CZRMDIChildWnd::GetTreeDocument() const
{
    if (auto* node = dynamic_cast<CTreeItem*>(GetActiveDocument()))
        return node;
    return m_pNode && CTreeItem::IsLiveNode(m_pNode) ? m_pNode : nullptr;
}

int CZRMDIChildWnd::OnCreate()
{
    m_pNode = dynamic_cast<CTreeItem*>(GetActiveDocument());
    return platform::MdiChildWnd::OnCreate();
}

bool CZRMDIChildWnd::IsUsablePlacement(const CFramePosition& position) const
{
    const auto& p = position.m_placement;
    const std::int64_t left = p[7], top = p[8], right = p[9], bottom = p[10];
    constexpr std::int64_t kLimit = 16384;
    if (right <= left || bottom <= top || right - left > kLimit || bottom - top > kLimit)
        return false;
    QMdiArea* area = mdiArea();
    if (!area)
        return true;
    const QRect rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));
    const QRect client = area->viewport() ? area->viewport()->rect() : area->rect();
    return client.isEmpty() || rect.intersects(client);
}

void CZRMDIChildWnd::ActivateFrame(int nCmdShow)
{
    QMdiArea* area = mdiArea();
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    const bool activeMaximized = active && active != this && active->isMaximized();
    if (activeMaximized)
        nCmdShow = SW_SHOWMAXIMIZED;
    CTreeItem* node = GetTreeDocument();
    bool placed = false;
    if (m_bFirstActivation && node && node->GetFramePosition().IsSaved() && SavePlacement()) {
        m_bFirstActivation = 0;
        const CFramePosition& position = node->GetFramePosition();
        if (IsUsablePlacement(position)) {
            placed = true;
            const auto& p = position.m_placement;
            m_normalGeometry = QRect(QPoint(p[7], p[8]), QPoint(p[9] - 1, p[10] - 1));
            // A placement saved in a larger workspace comes back inside this one.
            if (area && area->viewport())
                m_normalGeometry = platform::InsideWorkspace(m_normalGeometry, area->viewport()->size());
            setGeometry(m_normalGeometry);
            if (!activeMaximized)
                nCmdShow = GetMainApp().GetProfileInt("General", "ShowWindowsMaximized", 0, false, true) != 0
                               ? SW_SHOWMAXIMIZED
                               : p[2];
        }
    }
    const bool firstShow = !isVisible();
    m_bFirstActivation = 0;
    platform::MdiChildWnd::ActivateFrame(nCmdShow);
    const QSize defaultSize = DefaultFrameSize();
    if (!placed && firstShow && !isMaximized() && !isMinimized() && defaultSize.isValid()) {
        // The default placement keeps the size the frame's panes were laid out for, within the area.
        QSize frameSize = defaultSize;
        if (area && area->viewport() && !area->viewport()->size().isEmpty())
            frameSize = frameSize.boundedTo(area->viewport()->size());
        resize(frameSize);
    }
    platform::MoveIntoWorkspace(*this);
    if (firstShow)
        OnFirstShown();
}

bool CZRMDIChildWnd::ReadPlacement(CFramePosition& position) const
{
    const bool maximized = isMaximized();
    const QRect normal =
        (maximized || isMinimized()) && m_normalGeometry.isValid() ? m_normalGeometry : geometry();
    auto& p = position.m_placement;
    p = CFramePosition::Placement{44};
    p[0] = 44;
    p[1] = 0;
    p[2] = SW_SHOWNORMAL;
    p[3] = p[4] = p[5] = p[6] = -1;
    p[7] = normal.left();
    p[8] = normal.top();
    p[9] = normal.left() + normal.width();
    p[10] = normal.top() + normal.height();
    position.m_nFlag = 0;
    return maximized;
}

bool CZRMDIChildWnd::IsPlacementChanged() const
{
    CTreeItem* node = GetTreeDocument();
    if (!node || !SavePlacement())
        return false;
    const CFramePosition& stored = node->GetFramePosition();
    if (!stored.IsSaved())
        return true;
    CFramePosition present;
    ReadPlacement(present);
    // The flags (dword 1) are not compared.
    for (std::size_t i = 2; i < present.m_placement.size(); ++i)
        if (present.m_placement[i] != stored.m_placement[i])
            return true;
    return false;
}

void CZRMDIChildWnd::StorePlacement()
{
    if (CTreeItem* node = GetTreeDocument(); node && SavePlacement())
        ReadPlacement(node->GetFramePosition());
}

void CZRMDIChildWnd::OnDestroy()
{
    CTreeItem* node = GetTreeDocument();
    if (node && SavePlacement()) {
        const bool maximized = ReadPlacement(node->GetFramePosition());
        GetMainApp().WriteProfileInt("General", "ShowWindowsMaximized", maximized ? 1 : 0, false, true);
    }
    m_pNode = nullptr;
    platform::MdiChildWnd::OnDestroy();
}

void CZRMDIChildWnd::moveEvent(QMoveEvent* e)
{
    if (!isMaximized() && !isMinimized())
        m_normalGeometry = geometry();
    platform::MdiChildWnd::moveEvent(e);
}

void CZRMDIChildWnd::resizeEvent(QResizeEvent* e)
{
    if (!isMaximized() && !isMinimized())
        m_normalGeometry = geometry();
    platform::MdiChildWnd::resizeEvent(e);
}

void CZRMDIChildWnd::SetFrameIcon(unsigned iconId)
{
    m_nIconId = iconId;
    const QImage image = platform::LoadBitmapResource(iconId);
    if (!image.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

CZRSplitterWnd::CZRSplitterWnd(QWidget* parent) : platform::SplitterWnd(parent) {}

void CZRSplitterWnd::StopTracking(bool accepted)
{
    if (!accepted)
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CBaseSplitFrame*>(w)) {
            frame->RecalcLayout(false);
            return;
        }
}

CBaseSplitFrame::CBaseSplitFrame()
{
    setMinimumHeight(kMinimumHeight);
    InstallCommands();
}

CBaseSplitFrame::~CBaseSplitFrame() = default;

namespace {
const QSize kWholePanes(600, 400);
}

bool CBaseSplitFrame::OnCreateClient(platform::CreateContext& context)
{
    m_bFirstActivation = 1;
    m_pDoc = dynamic_cast<CInstrumentDoc*>(context.m_pCurrentDoc);
    bool statistics = false, spectrum = false, tone = false;
    if (CInstrumentData* data = m_pDoc ? m_pDoc->GetInstrumentData() : nullptr) {
        statistics = HasStatisticsPane(*data);
        spectrum = HasSpectrumPane(*data);
        tone = data->FindParam(Any(95), CParamDesc::pkTotal, CParamDesc::pskNumber) != nullptr;
    }
    m_pLayout = std::make_unique<CSplitLayout>(m_bHasProfilePane, statistics, spectrum, tone);
    CSplitLayout& l = *m_pLayout;
    // The panes are laid out for the size given, but for no less than shows them whole (the cascade
    // of many windows makes each smaller), within the workspace.
    QSize client = size().expandedTo(kWholePanes);
    if (platform::MdiFrameWnd* main = platform::MdiFrameWnd::Main()) {
        QMdiArea* area = main->MdiArea();
        const QSize room = area && area->viewport() ? area->viewport()->size() : QSize();
        if (!room.isEmpty())
            client = client.boundedTo(room);
    }
    m_defaultSize = client;
    const CSplitPosition* saved = m_pDoc && SavePlacement() ? &m_pDoc->GetSplitPosition() : nullptr;
    m_bDefaultLayout = !l.Init(client.width(), client.height(), saved);
    if (m_bDefaultLayout)
        m_bFirstActivation = 0;

    const int rows = l.OuterRows();
    if (rows == 0)
        return platform::MdiChildWnd::OnCreateClient(context);
    m_pSplitter = new CZRSplitterWnd(this);
    if (!m_pSplitter->CreateStatic(rows, 1))
        return false;
    setWidget(m_pSplitter);
    const int bottom = BottomRow();
    if (l.HasInnerSplitter()) {
        // Made without a parent: a child made in the outer splitter would join it as a further row.
        m_pInner = new CZRSplitterWnd(nullptr);
        if (!m_pInner->CreateStatic(1, 2))
            return false;
        m_pSplitter->SetPane(bottom, 0, m_pInner);
    }
    const bool* shown = l.m_bShown;
    const int firstHeight = m_bHasProfilePane ? (shown[CSplitLayout::Profile] ? l.m_nProfileHeight : 0)
                                              : (shown[CSplitLayout::Text] ? l.m_nSecondHeight : 0);
    if (!m_pSplitter->CreateView(0, 0, context.m_pNewViewClass, QSize(-1, firstHeight), context, this))
        return false;
    auto spectrumView = [](QWidget* p) -> platform::View* { return new CSpectrumView(p); };
    auto statisticsView = [](QWidget* p) -> platform::View* { return new CStatisticsView(p); };
    if (spectrum) {
        if (m_pInner) {
            const bool other = statistics ? shown[CSplitLayout::Statistics] : shown[CSplitLayout::Tone];
            const int width = !other ? kAll : shown[CSplitLayout::Spectrum] ? l.m_nColumnWidth : 0;
            if (!m_pInner->CreateView(0, 0, spectrumView, QSize(width, -1), context, this))
                return false;
        } else if (!m_pSplitter->CreateView(bottom, 0, spectrumView, QSize(-1, -1), context, this)) {
            return false;
        }
    }
    if (spectrum && tone && !statistics) {
        auto toneView = [](QWidget* p) -> platform::View* { return new CToneTextView(p); };
        if (!m_pInner->CreateView(0, 1, toneView, QSize(-1, -1), context, this))
            return false;
    }
    if (statistics) {
        platform::SplitterWnd* where = spectrum ? m_pInner : m_pSplitter;
        if (!where->CreateView(spectrum ? 0 : bottom, spectrum ? 1 : 0, statisticsView, QSize(-1, -1),
                               context, this))
            return false;
    }
    ApplyInitialSizes();
    // Sizes given before the splitter has its area are scaled by it: they are given again at its
    // first real size.
    m_pSplitter->installEventFilter(this);
    if (QSplitter* inner = RowSplitter(m_pInner, 0))
        inner->installEventFilter(this);
    // The end of a bar drag records the layout.
    auto watch = [this](QSplitter* s) {
        if (s)
            connect(s, &QSplitter::splitterMoved, this, [this] {
                if (m_pSplitter)
                    m_pSplitter->StopTracking(true);
            });
    };
    watch(m_pSplitter);
    if (m_pInner)
        watch(RowSplitter(m_pInner, 0));
    return true;
}

bool CBaseSplitFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_pTextBar && (e->type() == QEvent::Show || e->type() == QEvent::Hide) &&
        m_bSizesApplied && !m_bRebalancePending) {
        // The text pane's scroll bar came or went: its rows are laid out again.
        m_bRebalancePending = true;
        QTimer::singleShot(0, this, [this] { OnSplitterResized(); });
        return CZRMDIChildWnd::eventFilter(watched, e);
    }
    if (watched == m_pSplitter && e->type() == QEvent::Resize && !m_bSizesApplied &&
        m_pSplitter->height() > 0) {
        m_bSizesApplied = true;
        ApplyInitialSizes();
    } else if (watched == m_pSplitter && e->type() == QEvent::Resize && m_bSizesApplied &&
               !m_bRebalancePending) {
        // The splitter shares out the new height when it handles the event: the rows are looked at
        // after that.
        m_bRebalancePending = true;
        QTimer::singleShot(0, this, [this] { OnSplitterResized(); });
    }
    if (m_pInner && watched == RowSplitter(m_pInner, 0) && e->type() == QEvent::Resize) {
        if (!m_bColumnsApplied && RowSplitter(m_pInner, 0)->width() > 0) {
            m_bColumnsApplied = true;
            ApplyInitialColumns();
        } else if (m_bColumnsApplied && !m_bColumnsPending) {
            // As the rows: the columns are looked at once the splitter has shared out the new width.
            m_bColumnsPending = true;
            QTimer::singleShot(0, this, [this] { OnInnerResized(); });
        }
    }
    return CZRMDIChildWnd::eventFilter(watched, e);
}

void CBaseSplitFrame::OnFirstShown()
{
    // The text pane's horizontal scroll bar takes room from its rows when it comes.
    if (m_pSplitter && !m_pTextBar)
        if (auto* text = dynamic_cast<CZRGridBaseView*>(m_pSplitter->GetPane(TextRow(), 0)))
            if ((m_pTextBar = text->GetGridWnd().HScrollBar()))
                m_pTextBar->installEventFilter(this);
    // The window system may have sized the frame on its way to the screen: the panes get the sizes
    // of the layout again.
    m_lastCx = ClientSize().width();
    m_lastCy = ClientSize().height();
    // The splitters take the size the frame has now before the sizes are shared out.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    // A saved layout is kept as proportions: they apply to the size the frame is shown at (its
    // stored placement), not to the size it was made with. One that cannot be used leaves the
    // defaults, of the frame's size as for a frame without one.
    if (m_pLayout && m_pDoc && SavePlacement() && CSplitLayout::IsUsable(&m_pDoc->GetSplitPosition()))
        m_pLayout->Init(ClientSize().width(), ClientSize().height(), &m_pDoc->GetSplitPosition());
    else if (m_pLayout && m_bDefaultLayout && size() != m_defaultSize)
        // The default proportions, of the size the frame got to show its panes whole.
        m_pLayout->Init(width(), height(), nullptr);
    ApplyInitialSizes();
}

QSize CBaseSplitFrame::DefaultFrameSize() const
{
    QSize frameSize = m_defaultSize;
    if (!m_pSplitter || !m_pLayout || !frameSize.isValid())
        return frameSize;
    // Higher when the shown panes need more than the layout's size gives them (the MDI area bounds it).
    const int rows = m_pSplitter->GetRowCount();
    int need = m_pSplitter->handleWidth() * (rows - 1);
    for (int r = 0; r < rows; ++r)
        if (RowShown(r))
            need += RowNeed(r);
    const int chrome = m_pSplitter->height() > 0 && height() > m_pSplitter->height()
                           ? height() - m_pSplitter->height()
                           : style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 8;
    frameSize.setHeight(std::max(frameSize.height(), need + chrome));
    return frameSize;
}

void CBaseSplitFrame::ApplyInitialSizes()
{
    if (!m_pSplitter)
        return;
    const CSplitLayout& l = *m_pLayout;
    const bool* s = l.m_bShown;
    QList<int> heights;
    if (m_bHasProfilePane)
        heights << (s[CSplitLayout::Profile] ? l.m_nProfileHeight : 0);
    heights << (s[CSplitLayout::Text] ? l.m_nSecondHeight : 0);
    if (l.HasBottomRow())
        heights << kAll;
    // The columns first: the bottom row's need is that of the panes shown in it.
    ApplyInitialColumns();
    LayOutRows(heights);
}

void CBaseSplitFrame::ApplyInitialColumns()
{
    const CSplitLayout& l = *m_pLayout;
    const bool* s = l.m_bShown;
    const bool other = l.m_hasStatistics ? s[CSplitLayout::Statistics] : s[CSplitLayout::Tone];
    LayOutColumns(!other ? kAll : s[CSplitLayout::Spectrum] ? l.m_nColumnWidth : 0);
}

void CBaseSplitFrame::LayOutColumns(int left)
{
    QSplitter* inner = RowSplitter(m_pInner, 0);
    if (!inner || !m_pLayout)
        return;
    const int available = inner->width() - inner->handleWidth();
    if (available <= 0) {
        FitSizes(inner, {left == kKeep ? m_pLayout->m_nColumnWidth : left, left == kAll ? 0 : kAll});
        return;
    }
    const bool* s = m_pLayout->m_bShown;
    const QList<bool> shown{s[CSplitLayout::Spectrum], s[CSplitLayout::Statistics] || s[CSplitLayout::Tone]};
    if (left == kKeep) {
        const QList<int> present = inner->sizes();
        left = present.size() == 2 && present[0] > 0 ? present[0] : m_pLayout->m_nColumnWidth;
    }
    if (!shown[0])
        left = 0;
    else if (!shown[1] || left == kAll)
        left = available;
    // A remembered width wider than the row leaves the other column what the row has.
    left = std::clamp(left, 0, available);
    QList<int> widths{left, available - left};
    if (shown[0] && shown[1]) {
        const QList<int> need{PaneNeed(m_pInner->GetPane(0, 0)).width(),
                              PaneNeed(m_pInner->GetPane(0, 1)).width()};
        GiveRowsTheirNeeds(widths, need, shown);
    }
    inner->setSizes(widths);
}

bool CBaseSplitFrame::RowShown(int row) const
{
    const bool* s = m_pLayout->m_bShown;
    if (m_bHasProfilePane && row == 0)
        return s[CSplitLayout::Profile];
    if (row == TextRow())
        return s[CSplitLayout::Text];
    return s[CSplitLayout::Spectrum] || s[CSplitLayout::Statistics] || s[CSplitLayout::Tone];
}

int CBaseSplitFrame::RowNeed(int row) const
{
    if (!m_pSplitter)
        return 0;
    if (row == BottomRow() && m_pInner) {
        const bool* s = m_pLayout->m_bShown;
        const int left = s[CSplitLayout::Spectrum] ? PaneNeed(m_pInner->GetPane(0, 0)).height() : 0;
        const int right = s[CSplitLayout::Statistics] || s[CSplitLayout::Tone]
                              ? PaneNeed(m_pInner->GetPane(0, 1)).height()
                              : 0;
        return std::max(left, right);
    }
    return PaneNeed(m_pSplitter->GetPane(row, 0)).height();
}

namespace {
// Moves height to the rows below their need from the rows above theirs, the largest spare first.
void GiveRowsTheirNeeds(QList<int>& heights, const QList<int>& need, const QList<bool>& shown)
{
    for (qsizetype r = 0; r < heights.size(); ++r) {
        int deficit = shown[r] ? need[r] - heights[r] : 0;
        while (deficit > 0) {
            qsizetype giver = -1;
            int spare = 0;
            for (qsizetype o = 0; o < heights.size(); ++o)
                if (o != r && shown[o] && heights[o] - need[o] > spare) {
                    spare = heights[o] - need[o];
                    giver = o;
                }
            if (giver < 0)
                break;
            const int take = std::min(deficit, spare);
            heights[giver] -= take;
            heights[r] += take;
            deficit -= take;
        }
    }
}
} // namespace

void CBaseSplitFrame::LayOutRows(QList<int> want)
{
    if (!m_pSplitter || !m_pLayout)
        return;
    const QList<int> present = m_pSplitter->sizes();
    const qsizetype rows = present.size();
    want.resize(rows, kKeep);
    const CSplitLayout& l = *m_pLayout;
    QList<bool> shown(rows);
    QList<int> heights(rows, 0), need(rows, 0);
    qsizetype filler = -1;
    for (qsizetype r = 0; r < rows; ++r) {
        shown[r] = RowShown(static_cast<int>(r));
        if (!shown[r])
            continue;
        need[r] = RowNeed(static_cast<int>(r));
        filler = want[r] == kAll || (filler < 0 || want[filler] != kAll) ? r : filler;
        if (want[r] >= 0 && want[r] != kAll)
            heights[r] = want[r];
        else if (want[r] == kKeep && present[r] > 0)
            heights[r] = present[r];
        else if (r == 0 && m_bHasProfilePane)
            heights[r] = l.m_nProfileHeight;
        else
            heights[r] = r == TextRow() && m_bHasProfilePane ? l.m_nSecondHeight : l.m_nProfileHeight;
    }
    const int available = m_pSplitter->height() - m_pSplitter->handleWidth() * static_cast<int>(rows - 1);
    if (filler < 0 || available <= 0) {
        for (qsizetype r = 0; r < rows; ++r)
            if (want[r] == kAll)
                heights[r] = 0;
        m_pSplitter->setSizes(heights);
        return;
    }
    // The filler takes what the others leave; when they leave nothing, they give up height in
    // proportion to theirs.
    int others = 0;
    for (qsizetype r = 0; r < rows; ++r)
        if (r != filler)
            others += heights[r];
    if (others > available) {
        for (qsizetype r = 0; r < rows; ++r)
            if (r != filler)
                heights[r] = static_cast<int>(static_cast<std::int64_t>(heights[r]) * available / others);
        others = 0;
        for (qsizetype r = 0; r < rows; ++r)
            if (r != filler)
                others += heights[r];
    }
    heights[filler] = std::max(0, available - others);
    GiveRowsTheirNeeds(heights, need, shown);
    m_pSplitter->setSizes(heights);
}

void CBaseSplitFrame::OnSplitterResized()
{
    m_bRebalancePending = false;
    // The rows keep the sizes the resize gave them, but none is left below its need while another
    // has more than its own.
    if (m_pSplitter && m_bSizesApplied)
        LayOutRows({});
}

void CBaseSplitFrame::OnInnerResized()
{
    m_bColumnsPending = false;
    // The remembered width (which follows the frame's width) within the room the row has now.
    if (m_bColumnsApplied)
        ApplyInitialColumns();
}

void CBaseSplitFrame::PresentSizes(int rows[3], int cols[2]) const
{
    for (int r = 0; r < 3; ++r)
        rows[r] = m_pSplitter && r < m_pSplitter->GetRowCount() ? m_pSplitter->GetRowHeight(r) : 0;
    cols[0] = cols[1] = 0;
    if (QSplitter* inner = RowSplitter(m_pInner, 0)) {
        QList<int> widths = inner->sizes();
        for (int c = 0; c < 2 && c < widths.size(); ++c)
            cols[c] = widths[c];
    }
}

void CBaseSplitFrame::RecalcLayout(bool notify)
{
    if (!notify && m_pLayout && m_pSplitter) {
        int rows[3], cols[2];
        PresentSizes(rows, cols);
        m_pLayout->Record(rows, cols);
    }
    if (platform::View* active = GetActiveView())
        ActivatePane(active);
}

QSize CBaseSplitFrame::ClientSize() const
{
    return contentsRect().size();
}

void CBaseSplitFrame::GetSplitPosition(CSplitPosition& position) const
{
    if (!m_pLayout)
        return;
    int rows[3], cols[2];
    PresentSizes(rows, cols);
    const QSize client = ClientSize();
    m_pLayout->FillSplitPosition(position, rows, cols, client.width(), client.height());
}

bool CBaseSplitFrame::IsPlacementChanged() const
{
    if (!m_pDoc || !SavePlacement())
        return false;
    if (!m_pLayout) // a frame that keeps its layout in the document itself
        return CZRMDIChildWnd::IsPlacementChanged();
    if (m_pLayout->m_bLayoutChanged)
        return true;
    const CSplitPosition& saved = m_pDoc->GetSplitPosition();
    const int order[5] = {CSplitLayout::Profile, CSplitLayout::Spectrum, CSplitLayout::Statistics,
                          CSplitLayout::Text, CSplitLayout::Tone};
    for (int i = 0; i < 5; ++i)
        if ((saved.m_paneFlags[i] != 0) != m_pLayout->m_bShown[order[i]])
            return true;
    return saved.m_bUnset != 0 || CZRMDIChildWnd::IsPlacementChanged();
}

void CBaseSplitFrame::FillDocumentSplitPosition(CInstrumentDoc& doc)
{
    for (platform::DocumentView* v : doc.GetViews())
        if (auto* view = dynamic_cast<platform::View*>(v))
            if (auto* frame = dynamic_cast<CBaseSplitFrame*>(view->GetParentFrame())) {
                if (frame->IsPlacementChanged()) {
                    frame->GetSplitPosition(doc.GetSplitPosition());
                    // The saved layout is the present one now.
                    if (frame->m_pLayout)
                        frame->m_pLayout->m_bLayoutChanged = false;
                }
                return;
            }
}

void CBaseSplitFrame::OnDestroy()
{
    if (m_pDoc && SavePlacement())
        GetSplitPosition(m_pDoc->GetSplitPosition());
    CZRMDIChildWnd::OnDestroy();
}

void CBaseSplitFrame::resizeEvent(QResizeEvent* e)
{
    // The client area's new size: the frame's less its title bar and border.
    const QSize client = e->size().shrunkBy(contentsMargins());
    const int cx = client.width(), cy = client.height();
    if (!m_bFirstActivation && m_pSplitter && m_lastCy > 0 && (cx != m_lastCx || cy != m_lastCy)) {
        QList<int> heights = m_pSplitter->sizes();
        for (int r = 0; r < (m_bHasProfilePane ? 2 : 1) && r < heights.size(); ++r)
            heights[r] = CSplitLayout::Scale(heights[r], m_lastCy, cy);
        m_pSplitter->setSizes(heights);
        QSplitter* inner = RowSplitter(m_pInner, 0);
        if (inner && m_pLayout->m_hasStatistics && m_lastCx > 0) {
            QList<int> widths = inner->sizes();
            widths[0] = CSplitLayout::Scale(widths[0], m_lastCx, cx);
            inner->setSizes(widths);
        }
        // The remembered sizes are shares of the frame as well: a pane shown again, or a layout
        // saved now, keeps its share of the new size.
        CSplitLayout& l = *m_pLayout;
        l.m_nProfileHeight = CSplitLayout::Scale(l.m_nProfileHeight, m_lastCy, cy);
        l.m_nSecondHeight = CSplitLayout::Scale(l.m_nSecondHeight, m_lastCy, cy);
        if (m_lastCx > 0)
            l.m_nColumnWidth = CSplitLayout::Scale(l.m_nColumnWidth, m_lastCx, cx);
    }
    m_lastCx = cx;
    m_lastCy = cy;
    CZRMDIChildWnd::resizeEvent(e);
}

bool CBaseSplitFrame::ToneParameterIsOne() const
{
    CInstrumentData* data = m_pDoc ? m_pDoc->GetInstrumentData() : nullptr;
    CNumber* value = nullptr;
    return data && data->GetTotalNumber(CParamDef(110), value) && value && value->m_value == 1;
}

void CBaseSplitFrame::InstallCommands()
{
    const std::pair<unsigned, CSplitLayout::Pane> commands[] = {
        {ID_VIEW_PROFILE, CSplitLayout::Profile},   {ID_VIEW_TEXT, CSplitLayout::Text},
        {ID_VIEW_SPECTRUM, CSplitLayout::Spectrum}, {ID_VIEW_STATISTICS, CSplitLayout::Statistics},
        {ID_VIEW_TONE, CSplitLayout::Tone},
    };
    for (auto [id, pane] : commands) {
        HandleCommand(id, [this, pane] {
            if (m_pLayout && m_pLayout->IsEnabled(pane, pane == CSplitLayout::Tone && ToneParameterIsOne()))
                Toggle(pane);
        });
        HandleUpdate(id, [this, pane](platform::CmdUI& ui) {
            const bool enabled =
                m_pLayout && m_pLayout->IsEnabled(pane, pane == CSplitLayout::Tone && ToneParameterIsOne());
            ui.Enable(enabled);
            ui.SetCheck(m_pLayout && (enabled || pane != CSplitLayout::Tone) && m_pLayout->m_bShown[pane]);
        });
    }
}

void CBaseSplitFrame::Toggle(CSplitLayout::Pane pane)
{
    if (!m_pSplitter)
        return;
    CSplitLayout& l = *m_pLayout;
    bool* s = l.m_bShown;
    s[pane] = !s[pane];
    const int both = l.m_nProfileHeight + l.m_nSecondHeight;
    const bool side = s[CSplitLayout::Spectrum] || s[CSplitLayout::Statistics];
    QWidget* target = nullptr;
    QList<int> want(m_pSplitter->GetRowCount(), kKeep);
    switch (pane) {
    case CSplitLayout::Profile:
        want[0] = !s[pane] ? 0 : (s[CSplitLayout::Text] && side ? l.m_nProfileHeight : both);
        LayOutRows(want);
        target = m_pSplitter->GetPane(0, 0);
        break;
    case CSplitLayout::Text:
        if (!s[pane]) {
            if (m_bHasProfilePane && s[CSplitLayout::Profile]) {
                want[1] = 0;
                want[0] = side ? both : kAll;
            } else {
                want[TextRow()] = 0;
            }
        } else if (!m_bHasProfilePane) {
            want[0] = l.m_nProfileHeight;
        } else if (!s[CSplitLayout::Profile]) {
            want[1] = l.m_nSecondHeight;
        } else if (side) {
            want[0] = l.m_nProfileHeight;
            want[1] = l.m_nSecondHeight;
        } else {
            want[0] = both;
            want[1] = kAll;
        }
        LayOutRows(want);
        target = m_pSplitter->GetPane(TextRow(), 0);
        break;
    default: {
        const bool isSpectrum = pane == CSplitLayout::Spectrum;
        const bool otherShown =
            isSpectrum ? (s[CSplitLayout::Statistics] || s[CSplitLayout::Tone]) : s[CSplitLayout::Spectrum];
        QSplitter* inner = RowSplitter(m_pInner, 0);
        auto setColumn0 = [&](int w) { LayOutColumns(w); };
        if (otherShown && inner) {
            if (isSpectrum)
                setColumn0(s[pane] ? l.m_nColumnWidth : 0);
            else
                setColumn0(s[pane] ? l.m_nColumnWidth : kAll);
            // The row's need is the shown panes' now.
            LayOutRows(want);
        } else if (!s[pane]) {
            want[s[CSplitLayout::Text] ? TextRow() : 0] = kAll;
            want[BottomRow()] = 0;
            LayOutRows(want);
        } else {
            if (!s[CSplitLayout::Text]) {
                want[0] = both;
            } else if (m_bHasProfilePane && s[CSplitLayout::Profile]) {
                want[0] = l.m_nProfileHeight;
                want[1] = l.m_nSecondHeight;
            } else {
                want[TextRow()] = both;
            }
            want[BottomRow()] = kAll;
            setColumn0(isSpectrum ? kAll : 0);
            LayOutRows(want);
        }
        target = m_pInner ? m_pInner->GetPane(0, isSpectrum ? 0 : 1) : m_pSplitter->GetPane(BottomRow(), 0);
        if (pane == CSplitLayout::Tone && s[pane] && m_pDoc) {
            CNumber one(1);
            m_pDoc->UpdateAllViews(nullptr, 0x20000000, &one);
        }
        break;
    }
    }
    ActivatePane(target);
}

void CBaseSplitFrame::ActivatePane(QWidget* pane)
{
    auto* view = dynamic_cast<platform::View*>(pane);
    if (!view)
        return;
    if (!view->size().isEmpty()) {
        SetActiveView(view);
        return;
    }
    if (view != GetActiveView() || !m_pLayout)
        return;
    const bool* s = m_pLayout->m_bShown;
    QWidget* next = nullptr;
    if (s[CSplitLayout::Profile] && m_pSplitter)
        next = m_pSplitter->GetPane(0, 0);
    else if (s[CSplitLayout::Text] && m_pSplitter)
        next = m_pSplitter->GetPane(TextRow(), 0);
    else if (s[CSplitLayout::Spectrum])
        next = m_pInner ? m_pInner->GetPane(0, 0) : m_pSplitter->GetPane(BottomRow(), 0);
    else if (s[CSplitLayout::Statistics] || s[CSplitLayout::Tone])
        next = m_pInner ? m_pInner->GetPane(0, 1) : m_pSplitter->GetPane(BottomRow(), 0);
    if (auto* v = dynamic_cast<platform::View*>(next))
        SetActiveView(v);
}
