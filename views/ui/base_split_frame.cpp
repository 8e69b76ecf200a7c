#include "views/ui/base_split_frame.h"
#include "project/view_panes.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QSplitter>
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

namespace {
constexpr int kAll = 2000; // all the remaining space

// Wildcard patterns of the measurement data: any quantity with any weightings; a whole spectrum
// (band -100), a level distribution (percentile -1.0), any band and percentile.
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

bool SavePlacement()
{
    return GetMainApp().GetProfileInt("General", "SaveWindowsPlacement", 1, false, true) != 0;
}
} // namespace

CZRMDIChildWnd::CZRMDIChildWnd() = default;

CTreeItem* CZRMDIChildWnd::GetTreeDocument() const
{
    return dynamic_cast<CTreeItem*>(GetActiveDocument());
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
    if (!placed && firstShow && !isMaximized() && !isMinimized() && m_defaultSize.isValid()) {
        // The default placement keeps the size the frame's panes were laid out for, within the area.
        QSize frameSize = m_defaultSize;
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

void CZRMDIChildWnd::closeEvent(QCloseEvent* e)
{
    CTreeItem* node = GetTreeDocument();
    if (node && SavePlacement()) {
        const bool maximized = ReadPlacement(node->GetFramePosition());
        GetMainApp().WriteProfileInt("General", "ShowWindowsMaximized", maximized ? 1 : 0, false, true);
    }
    platform::MdiChildWnd::closeEvent(e);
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
    if (!l.Init(client.width(), client.height(), saved))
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
    if (watched == m_pSplitter && e->type() == QEvent::Resize && !m_bSizesApplied &&
        m_pSplitter->height() > 0) {
        m_bSizesApplied = true;
        ApplyInitialSizes();
    }
    if (m_pInner && watched == RowSplitter(m_pInner, 0) && e->type() == QEvent::Resize &&
        !m_bColumnsApplied && RowSplitter(m_pInner, 0)->width() > 0) {
        m_bColumnsApplied = true;
        ApplyInitialColumns();
    }
    return CZRMDIChildWnd::eventFilter(watched, e);
}

void CBaseSplitFrame::OnFirstShown()
{
    // The window system may have sized the frame on its way to the screen: the panes get the sizes
    // of the layout again.
    m_lastCx = width();
    m_lastCy = height();
    // A saved layout is kept as proportions: they apply to the size the frame is shown at (its
    // stored placement), not to the size it was made with.
    if (m_pLayout && m_pDoc && SavePlacement() && m_pDoc->GetSplitPosition().m_bUnset == 0)
        m_pLayout->Init(width(), height(), &m_pDoc->GetSplitPosition());
    ApplyInitialSizes();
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
        heights << (s[CSplitLayout::Spectrum] || s[CSplitLayout::Statistics] ? kAll : 0);
    FitSizes(m_pSplitter, heights);
    ApplyInitialColumns();
}

void CBaseSplitFrame::ApplyInitialColumns()
{
    const CSplitLayout& l = *m_pLayout;
    const bool* s = l.m_bShown;
    if (QSplitter* inner = RowSplitter(m_pInner, 0)) {
        const bool other = l.m_hasStatistics ? s[CSplitLayout::Statistics] : s[CSplitLayout::Tone];
        const int width = !other ? kAll : s[CSplitLayout::Spectrum] ? l.m_nColumnWidth : 0;
        FitSizes(inner, {width, width == kAll ? 0 : kAll});
    }
}

void CBaseSplitFrame::SetRow(int row, int height)
{
    QList<int> heights = m_pSplitter->sizes();
    if (row < 0 || row >= heights.size())
        return;
    heights[row] = std::max(0, height);
    // The space a row gains or loses goes to or comes from the last shown row below or above.
    if (height != kAll) {
        int total = 0;
        for (int h : heights)
            total += h;
        const int spare = m_pSplitter->height() - m_pSplitter->handleWidth() * (heights.size() - 1) - total;
        for (int r = static_cast<int>(heights.size()) - 1; r >= 0; --r)
            if (r != row && heights[r] > 0) {
                heights[r] = std::max(0, heights[r] + spare);
                break;
            }
    }
    FitSizes(m_pSplitter, heights);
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

void CBaseSplitFrame::GetSplitPosition(CSplitPosition& position) const
{
    if (!m_pLayout)
        return;
    int rows[3], cols[2];
    PresentSizes(rows, cols);
    m_pLayout->FillSplitPosition(position, rows, cols, width(), height());
}

bool CBaseSplitFrame::IsPlacementChanged() const
{
    if (!m_pDoc || !m_pLayout || !SavePlacement())
        return false;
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
                    frame->m_pLayout->m_bLayoutChanged = false;
                }
                return;
            }
}

void CBaseSplitFrame::closeEvent(QCloseEvent* e)
{
    CZRMDIChildWnd::closeEvent(e);
    if (e->isAccepted() && m_pDoc && SavePlacement())
        GetSplitPosition(m_pDoc->GetSplitPosition());
}

void CBaseSplitFrame::resizeEvent(QResizeEvent* e)
{
    const int cx = e->size().width(), cy = e->size().height();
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
    switch (pane) {
    case CSplitLayout::Profile:
        SetRow(0, !s[pane] ? 0 : (s[CSplitLayout::Text] && side ? l.m_nProfileHeight : both));
        target = m_pSplitter->GetPane(0, 0);
        break;
    case CSplitLayout::Text:
        if (!s[pane]) {
            if (m_bHasProfilePane && s[CSplitLayout::Profile]) {
                SetRow(1, 0);
                SetRow(0, side ? both : kAll);
            } else {
                SetRow(TextRow(), 0);
            }
        } else if (!m_bHasProfilePane) {
            SetRow(0, l.m_nProfileHeight);
        } else if (!s[CSplitLayout::Profile]) {
            SetRow(1, l.m_nSecondHeight);
        } else if (side) {
            SetRow(0, l.m_nProfileHeight);
            SetRow(1, l.m_nSecondHeight);
        } else {
            SetRow(0, both);
            SetRow(1, kAll);
        }
        target = m_pSplitter->GetPane(TextRow(), 0);
        break;
    default: {
        const bool isSpectrum = pane == CSplitLayout::Spectrum;
        const bool otherShown =
            isSpectrum ? (s[CSplitLayout::Statistics] || s[CSplitLayout::Tone]) : s[CSplitLayout::Spectrum];
        QSplitter* inner = RowSplitter(m_pInner, 0);
        auto setColumn0 = [&](int w) {
            if (inner) {
                FitSizes(inner, {w, w == kAll ? 0 : kAll});
            }
        };
        if (otherShown && inner) {
            if (isSpectrum)
                setColumn0(s[pane] ? l.m_nColumnWidth : 0);
            else
                setColumn0(s[pane] ? l.m_nColumnWidth : kAll);
        } else if (!s[pane]) {
            SetRow(s[CSplitLayout::Text] ? TextRow() : 0, kAll);
            SetRow(BottomRow(), 0);
        } else {
            if (!s[CSplitLayout::Text]) {
                SetRow(0, both);
            } else if (m_bHasProfilePane && s[CSplitLayout::Profile]) {
                SetRow(0, l.m_nProfileHeight);
                SetRow(1, l.m_nSecondHeight);
            } else {
                SetRow(TextRow(), both);
            }
            SetRow(BottomRow(), kAll);
            setColumn0(isSpectrum ? kAll : 0);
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
