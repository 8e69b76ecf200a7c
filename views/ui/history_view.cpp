#include "views/ui/history_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_scroll_bar.h"
#include "project/range.h"
#include "values/axis.h"
#include "values/zr_data.h"
#include "views/data_set.h"

CHistoryView::CHistoryView(QWidget* parent)
    : platform::View(parent), m_pDisplayDoc(std::make_unique<CDisplayDoc>())
{
    m_pDisplayDoc->SetGraph(std::make_unique<CGraphHistory>(m_pDisplayDoc.get()));
    m_pDisplayDoc->SetDisplayKind(2);
    m_pDisplayDoc->AddView(&m_listener);
    m_pBar = new QScrollBar(Qt::Horizontal, this);
    m_pBar->hide();
    m_pScroll = std::make_unique<platform::QtScrollBar>(m_pBar);
    m_pScroll->OnScroll = [this](int code, int position) { OnScroll(code, position); };
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CHistoryView::~CHistoryView()
{
    m_pScroll.reset();
    m_pDisplayDoc->RemoveView(&m_listener);
    m_pDisplayDoc->RemoveAllDataItems();
}

CGraphHistory* CHistoryView::GetGraph() const
{
    return dynamic_cast<CGraphHistory*>(m_pDisplayDoc->GetGraph());
}

void CHistoryView::ShowHistory(const std::vector<CDataSet*>& sets, CMarkerMap* markers)
{
    CDisplayDoc& doc = *m_pDisplayDoc;
    doc.RemoveAllDataItems();
    std::int32_t count = 0;
    for (CDataSet* set : sets) {
        if (!doc.AddDataItem(set)) {
            delete set;
            continue;
        }
        if (set->GetCount() > 0 && set->GetAt(0) && set->GetAt(0)->GetAxis())
            count = std::max(count, set->GetAt(0)->GetAxis()->GetCount());
    }
    if (!sets.empty() && !doc.GetDataItems().empty())
        doc.SetActiveData(doc.GetDataItems().front());
    doc.SetDisplayKind(2);
    if (CGraphHistory* graph = GetGraph()) {
        graph->SetMarkerMap(markers);
        graph->SetDataRange(0, std::max(count - 1, 0));
        graph->BindData();
        graph->SetupScrollBar(nullptr);
        graph->Unzoom();
        graph->ClearSelection();
        doc.AutoScaleLevel(false);
        graph->SetupScrollBar(m_pScroll.get());
        PlaceScrollBar();
    }
    m_bCacheValid = false;
    update();
}

platform::Rect CHistoryView::GraphRect() const
{
    const int barHeight = m_pBar->isVisible() ? m_pBar->sizeHint().height() : 0;
    return {0, 0, width(), std::max(height() - barHeight, 0)};
}

void CHistoryView::PlaceScrollBar()
{
    if (!m_pBar->isVisible())
        return;
    const int h = m_pBar->sizeHint().height();
    m_pScroll->MoveWindow({0, height() - h, width(), height()});
}

void CHistoryView::RenderGraph(platform::DrawingContext& dc, const platform::Rect& rect)
{
    CGraphHistory* graph = GetGraph();
    if (!graph)
        return;
    graph->FillBackground(dc, rect);
    graph->Draw(dc, rect);
    dc.SelectClipRect(nullptr);
    graph->DrawSelectionAndCursor(dc, rect, !dc.IsPrinting() && !dc.IsMetafile());
}

platform::Picture CHistoryView::RenderPicture(int width, int height)
{
    platform::PictureRecorder recorder(width, height);
    RenderGraph(recorder, {0, 0, width, height});
    return recorder.Close();
}

void CHistoryView::RenderCache()
{
    const platform::Rect r = GraphRect();
    if (r.right <= 0 || r.bottom <= 0) {
        m_cache = QImage();
        m_bCacheValid = true;
        return;
    }
    if (m_cache.width() != r.right || m_cache.height() != r.bottom)
        m_cache = QImage(r.right, r.bottom, QImage::Format_RGB32);
    {
        platform::PainterContext dc(m_cache);
        if (CGraphHistory* graph = GetGraph()) {
            graph->FillBackground(dc, r);
            graph->Draw(dc, r);
        }
    }
    ++m_nCacheRenders;
    m_bCacheValid = true;
}

void CHistoryView::Compose(platform::DrawingContext& dc)
{
    if (!m_bCacheValid)
        RenderCache();
    if (m_cache.isNull())
        return;
    platform::PainterContext source(m_cache);
    dc.BitBlt(0, 0, m_cache.width(), m_cache.height(), source, 0, 0, platform::SRCCOPY);
    if (CGraphHistory* graph = GetGraph())
        graph->DrawSelectionAndCursor(dc, GraphRect(), true);
}

void CHistoryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    Compose(dc);
}

void CHistoryView::resizeEvent(QResizeEvent* e)
{
    platform::View::resizeEvent(e);
    PlaceScrollBar();
    m_bCacheValid = false;
}

void CHistoryView::OnDisplayUpdate(std::intptr_t hint, platform::ArchiveObject*)
{
    CGraphHistory* graph = GetGraph();
    switch (hint) {
    case CDisplayDoc::kHintRedraw:
    case CDisplayDoc::kHintData:
        m_bCacheValid = false;
        break;
    case CDisplayDoc::kHintShifted:
    case CDisplayDoc::kHintWindow:
        if (graph) {
            const bool wasVisible = m_pBar->isVisible();
            graph->SetupScrollBar(m_pScroll.get());
            if (wasVisible != m_pBar->isVisible())
                PlaceScrollBar();
        }
        m_bCacheValid = false;
        break;
    case CDisplayDoc::kHintSelection:
        break;
    case CDisplayDoc::kHintCursor:
        if (graph && graph->KeepCursorVisible(m_pScroll.get()))
            m_bCacheValid = false;
        break;
    default:
        return;
    }
    update();
}

void CHistoryView::OnScroll(int code, int position)
{
    if (CGraphHistory* graph = GetGraph())
        graph->OnHScroll(code, position, m_pScroll.get());
}

namespace {
void PinKeys(unsigned flags)
{
    platform::CurrentKeyState().shift = (flags & platform::MK_SHIFT) != 0;
    platform::CurrentKeyState().control = (flags & platform::MK_CONTROL) != 0;
}
} // namespace

void CHistoryView::OnLButtonDown(unsigned flags, QPoint point)
{
    PinKeys(flags);
    const platform::Rect r = GraphRect();
    m_pDisplayDoc->OnLButtonDown(flags, point.x(), point.y(), r);
    if (GetGraph() && GetGraph()->HitTest(point.x(), point.y(), r) == CGraph::regionPlot) {
        m_bTracking = true;
        SetCapture();
    }
}

void CHistoryView::OnMouseMove(unsigned flags, QPoint point)
{
    if (!m_bTracking)
        return;
    PinKeys(flags);
    if (CGraphHistory* graph = GetGraph())
        graph->OnMouseMove(point.x(), point.y(), GraphRect());
}

void CHistoryView::OnLButtonUp(unsigned flags, QPoint point)
{
    if (!m_bTracking)
        return;
    m_bTracking = false;
    ReleaseCapture();
    m_pDisplayDoc->OnLButtonUp(flags, point.x(), point.y(), GraphRect());
}

bool CHistoryView::OnKeyDown(unsigned vk, unsigned, unsigned)
{
    if (vk == CDisplayDoc::VK_SHIFT)
        platform::CurrentKeyState().shift = true;
    if (vk == CDisplayDoc::VK_SHIFT || (vk >= CDisplayDoc::VK_END && vk <= CDisplayDoc::VK_DOWN)) {
        m_pDisplayDoc->OnKeyDown(int(vk));
        return true;
    }
    return false;
}

bool CHistoryView::OnKeyUp(unsigned vk, unsigned, unsigned)
{
    if (vk == CDisplayDoc::VK_SHIFT)
        platform::CurrentKeyState().shift = false;
    m_pDisplayDoc->OnKeyUp(int(vk));
    return vk == CDisplayDoc::VK_SHIFT;
}
