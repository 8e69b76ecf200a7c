// A static splitter: a grid of panes (rows, then columns in each row) with movable borders.
#pragma once

#include <QSplitter>
#include <functional>
#include <vector>

namespace platform {

class View;
struct CreateContext;
class MdiChildWnd;

class SplitterWnd : public QSplitter {
public:
    explicit SplitterWnd(QWidget* parent = nullptr) : QSplitter(Qt::Vertical, parent) {}

    // Makes rows x columns empty panes.
    bool CreateStatic(int rows, int cols);
    // Puts a view of the given class into a pane; size is its initial width and height.
    View* CreateView(int row, int col, const std::function<View*(QWidget*)>& viewClass, QSize size,
                     CreateContext& context, MdiChildWnd* frame);
    // Any widget as a pane (a nested splitter, for instance).
    void SetPane(int row, int col, QWidget* pane);
    QWidget* GetPane(int row, int col) const;
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return m_cols; }
    // Row heights and column widths as they are now.
    int GetRowHeight(int row) const;
    void SetRowHeight(int row, int height);

    // Runs when the user lets go of a bar he dragged, of this splitter or of one of its rows, after
    // the panes have their new sizes.
    std::function<void()> m_onStopTracking;

protected:
    QSplitterHandle* createHandle() override;

private:
    std::vector<QSplitter*> m_rows;
    int m_cols = 0;
};

} // namespace platform
