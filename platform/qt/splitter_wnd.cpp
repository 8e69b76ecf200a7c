/*
 * Builds a grid of panes from nested Qt splitters: the outer one stacks the rows, and each row is
 * a horizontal splitter holding its panes. CreateStatic comes first, since the pane methods look
 * cells up in m_rows and refuse indexes outside the grid. CreateView has the frame make a view,
 * puts it into a cell through SetPane and then sets the sizes. Bars of both levels report to the
 * outer splitter's one callback.
 */
#include "platform/qt/splitter_wnd.h"

#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/view.h"

#include <QMouseEvent>

namespace platform {

namespace {

// A bar that tells its splitter when a drag ends.
class TrackedHandle : public QSplitterHandle {
public:
    TrackedHandle(Qt::Orientation orientation, QSplitter* parent, SplitterWnd* owner)
        : QSplitterHandle(orientation, parent), m_owner(owner)
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // With opaque resizing off, Qt moves the bar only in this base call, so the callback has
        // to follow it.
        QSplitterHandle::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && m_owner && m_owner->m_onStopTracking)
            m_owner->m_onStopTracking();
    }

private:
    SplitterWnd* m_owner;
};

// A row of panes whose bars report to the splitter that holds the row.
class RowSplitter : public QSplitter {
public:
    RowSplitter(SplitterWnd* owner) : QSplitter(Qt::Horizontal, owner), m_owner(owner) {}

protected:
    QSplitterHandle* createHandle() override { return new TrackedHandle(orientation(), this, m_owner); }

private:
    SplitterWnd* m_owner;
};

} // namespace

QSplitterHandle* SplitterWnd::createHandle()
{
    return new TrackedHandle(orientation(), this, this);
}

bool SplitterWnd::CreateStatic(int rows, int cols)
{
    // A grid is made once: a second call fails and leaves the existing rows alone.
    if (rows < 1 || cols < 1 || !m_rows.empty())
        return false;
    m_cols = cols;
    for (int r = 0; r < rows; ++r) {
        auto* row = new RowSplitter(this);
        row->setChildrenCollapsible(true);
        for (int c = 0; c < cols; ++c)
            row->addWidget(new QWidget(row));
        addWidget(row);
        // Rows are stored in the order they are added, so an index into m_rows also fits sizes().
        m_rows.push_back(row);
    }
    return true;
}

void SplitterWnd::SetPane(int row, int col, QWidget* pane)
{
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= m_cols)
        return;
    // Qt hands the replaced widget back without a parent, so it is deleted here. It returns null
    // if the pane is already in this row, and deleting null does nothing.
    QWidget* old = m_rows[row]->replaceWidget(col, pane);
    delete old;
}

QWidget* SplitterWnd::GetPane(int row, int col) const
{
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= m_cols)
        return nullptr;
    return m_rows[row]->widget(col);
}

View* SplitterWnd::CreateView(int row, int col, const std::function<View*(QWidget*)>& viewClass, QSize size,
                              CreateContext& context, MdiChildWnd* frame)
{
    if (!GetPane(row, col) || !viewClass)
        return nullptr;
    // The view class goes into a copy, so the caller's context keeps its own.
    CreateContext local = context;
    local.m_pNewViewClass = viewClass;
    // Made without a parent: a child made in the row would join it as a further pane.
    View* view = frame->CreateView(local, nullptr);
    if (!view)
        return nullptr;
    SetPane(row, col, view);
    if (size.height() >= 0)
        SetRowHeight(row, size.height());
    if (size.width() >= 0) {
        QList<int> widths = m_rows[row]->sizes();
        if (col < widths.size())
            widths[col] = size.width();
        // Qt scales the list to the row's real width: 200 and 200 with the first set to 300
        // becomes about 240 and 160 in a row 400 wide.
        m_rows[row]->setSizes(widths);
    }
    return view;
}

int SplitterWnd::GetRowHeight(int row) const
{
    QList<int> heights = sizes();
    return row >= 0 && row < heights.size() ? heights[row] : 0;
}

void SplitterWnd::SetRowHeight(int row, int height)
{
    QList<int> heights = sizes();
    if (row >= 0 && row < heights.size()) {
        heights[row] = height;
        setSizes(heights);
    }
}

} // namespace platform
