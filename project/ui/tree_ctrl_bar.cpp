#include "project/ui/tree_ctrl_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/mdi_frame_wnd.h"

// The sizing child (id 100): dragging it changes the bar's width.
class CTreeCtrlBar::Sizer : public QWidget {
public:
    explicit Sizer(CTreeCtrlBar* bar) : QWidget(bar), m_bar(bar)
    {
        setCursor(Qt::SizeHorCursor);
        setObjectName("ctrl100");
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        m_start = e->globalPosition().toPoint().x() - m_bar->GetWidth();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            m_bar->SetWidth(std::max(20, e->globalPosition().toPoint().x() - m_start), true);
    }

private:
    CTreeCtrlBar* m_bar;
    int m_start = 0;
};

CTreeCtrlBar::CTreeCtrlBar() : platform::Window(nullptr)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
}

bool CTreeCtrlBar::Create(QWidget* parentFrame, unsigned id)
{
    if (!parentFrame)
        return false;
    m_nID = id;
    setObjectName("TreeCtrlBar");
    setWindowTitle("TreeCtrlBar");
    m_sizer = new Sizer(this);
    setFixedWidth(m_nWidth);
    m_created = true;
    if (auto* frame = dynamic_cast<platform::MdiFrameWnd*>(parentFrame))
        frame->SetLeftBar(this);
    else
        setParent(parentFrame);
    show();
    return true;
}

void CTreeCtrlBar::SetTreeWindow(QWidget* tree)
{
    m_tree = tree;
    if (tree) {
        tree->setParent(this);
        tree->setGeometry(4, 4, width() - 12, height() - 8);
        tree->show();
    }
}

void CTreeCtrlBar::SetWidth(int width, bool recalc)
{
    m_nWidth = width;
    if (m_created && recalc) {
        setFixedWidth(m_nWidth);
        if (auto* main = platform::MdiFrameWnd::Main())
            main->RecalcLayout();
    } else if (m_created) {
        setFixedWidth(m_nWidth);
    }
}

void CTreeCtrlBar::OnSize(unsigned, int cx, int cy)
{
    if (m_sizer)
        m_sizer->setGeometry(cx - 6, 0, 6, cy);
    if (m_tree)
        m_tree->setGeometry(4, 4, cx - 12, cy - 8);
}

void CTreeCtrlBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    // Two 3-D lines: at the top edge and at the bottom edge.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, 0, width(), 0);
    p.drawLine(0, height() - 2, width(), height() - 2);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, 1, width(), 1);
    p.drawLine(0, height() - 1, width(), height() - 1);
}
