/*
 * Keeps a tree widget and the split bar at its right edge laid out inside one bar whose width the
 * user can drag. Create attaches the bar to its frame and makes the split bar, and PlaceChildren
 * skips a child that is not there. When a drag ends, the split bar calls SetWidth, and a changed
 * size reaches PlaceChildren through OnSize.
 */
#include "project/ui/tree_ctrl_bar.h"

#include <QPainter>
#include <algorithm>

#include "platform/qt/mdi_frame_wnd.h"
#include "project/ui/split_bar_wnd.h"

CTreeCtrlBar::CTreeCtrlBar() : platform::Window(nullptr)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
    // The bar asks for its width and takes no more; where the window's client area is narrower it
    // takes the client area, so that it never makes the window wider.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

CTreeCtrlBar::~CTreeCtrlBar() = default;

bool CTreeCtrlBar::Create(QWidget* parentFrame, unsigned id)
{
    if (!parentFrame)
        return false;
    m_nID = id;
    setObjectName("TreeCtrlBar");
    setWindowTitle("TreeCtrlBar");
    if (auto* frame = dynamic_cast<platform::MdiFrameWnd*>(parentFrame))
        frame->SetLeftBar(this);
    else
        setParent(parentFrame);
    m_pSplitBar = new CSplitBarWnd;
    if (!m_pSplitBar->Create(this, kSplitBarId)) {
        delete m_pSplitBar;
        m_pSplitBar = nullptr;
        return false;
    }
    resize(std::max(0, m_nWidth), height());
    // Until this is set, SetWidth just stores the width, which the resize above then applies.
    m_created = true;
    show();
    PlaceChildren(width(), height());
    return true;
}

void CTreeCtrlBar::SetTreeCtrl(QWidget* tree)
{
    // Null just stops the placing; the former tree is neither deleted nor given another parent
    // here.
    m_tree = tree;
    if (tree) {
        tree->setParent(this);
        PlaceChildren(width(), height());
        tree->show();
    }
}

void CTreeCtrlBar::SetWidth(int width, bool relayout)
{
    m_nWidth = width;
    if (!m_created)
        return;
    updateGeometry();
    // updateGeometry speaks to the parent's layout; where there is none, the bar has to set its
    // own size.
    if (!parentWidget() || !parentWidget()->layout())
        resize(std::max(0, m_nWidth), height());
    if (relayout)
        if (auto* main = platform::MdiFrameWnd::Main())
            main->RecalcLayout();
}

void CTreeCtrlBar::PlaceChildren(int cx, int cy)
{
    if (m_pSplitBar)
        m_pSplitBar->setGeometry(cx - CSplitBarWnd::kWidth, 0, CSplitBarWnd::kWidth, cy);
    // With cx = 200 the tree covers x 4 to 191 and the split bar 196 to 199, leaving a gap of 4
    // between them; below 12 the tree's width is held at 0.
    if (m_tree)
        m_tree->setGeometry(4, 4, std::max(0, cx - 12), std::max(0, cy - 8));
}

void CTreeCtrlBar::OnSize(unsigned, int cx, int cy)
{
    PlaceChildren(cx, cy);
}

void CTreeCtrlBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    // An etched line along the top and the bottom edge.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, 0, width(), 0);
    p.drawLine(0, height() - 2, width(), height() - 2);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, 1, width(), 1);
    p.drawLine(0, height() - 1, width(), height() - 1);
}
