#include "platform/qt/fit_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QWindow>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>

namespace platform {

namespace {
// The window manager's frame beside the title: the icon and three buttons, with their margins.
constexpr int kFrameAllowance = 140;
} // namespace

int TitleWidth(const QString& title, const QWidget& window)
{
    QFont font = window.font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kFrameAllowance;
}

int TitleWidth(const QWidget& window)
{
    return TitleWidth(window.windowTitle(), window);
}

void FitTitle(QWidget& window)
{
    if (window.windowTitle().isEmpty())
        return;
    // A minimum width set here replaces the one the window's layout would give it: keep the layout's
    // room too, or the window shows its pages cut.
    int needed = TitleWidth(window);
    if (window.layout())
        needed = std::max(needed, window.layout()->totalMinimumSize().width());
    if (window.minimumWidth() < needed)
        window.setMinimumWidth(std::min(needed, window.maximumWidth()));
    if (window.width() < needed)
        window.resize(needed, window.height());
}

namespace {

QScreen* ScreenOf(const QWidget& window)
{
    if (QScreen* screen = window.screen())
        return screen;
    if (const QWidget* parent = window.parentWidget(); parent && parent->screen())
        return parent->screen();
    return QGuiApplication::primaryScreen();
}

// The window manager's frame: as the window system tells it, else as large as the frame of the
// window it belongs to, but never less than room for a title bar and borders (the frame comes later).
QSize FrameAround(const QWidget& window)
{
    QSize frame(16, 40);
    if (QWindow* handle = window.windowHandle()) {
        const QMargins m = handle->frameMargins();
        frame = frame.expandedTo(QSize(m.left() + m.right(), m.top() + m.bottom()));
    }
    if (const QWidget* parent = window.parentWidget())
        if (const QWidget* top = parent->window(); top && top->isVisible())
            frame = frame.expandedTo(top->frameGeometry().size() - top->geometry().size());
    return frame;
}

} // namespace

QSize ScreenRoom(const QWidget& window)
{
    QScreen* screen = ScreenOf(window);
    if (!screen || screen->availableGeometry().isEmpty())
        return {};
    return (screen->availableGeometry().size() - FrameAround(window)).expandedTo(QSize(200, 150));
}

void FitTabRow(QTabWidget& tabs, const QWidget& sheet, int sideMargins)
{
    // The tab widget does not ask for its whole tab row by itself: every label needs its room.
    tabs.setElideMode(Qt::ElideNone);
    tabs.setUsesScrollButtons(false);
    const int row =
        tabs.tabBar()->sizeHint().width() + 2 * tabs.style()->pixelMetric(QStyle::PM_TabBarBaseOverlap) + 8;
    const QSize room = ScreenRoom(sheet);
    const int widest = room.isEmpty() ? row : room.width() - sideMargins;
    if (row > widest) {
        tabs.setElideMode(Qt::ElideRight);
        tabs.setUsesScrollButtons(true);
    }
    tabs.setMinimumWidth(std::min(row, widest));
}

void KeepOnScreen(QWidget& window)
{
    QScreen* screen = ScreenOf(window);
    if (!screen || !window.isWindow())
        return;
    const QRect available = screen->availableGeometry();
    const QSize room = ScreenRoom(window);
    if (available.isEmpty() || room.isEmpty())
        return;
    // The layout's minimum first, so that a smaller explicit one takes its place.
    if (QLayout* layout = window.layout())
        layout->activate();
    // A minimum the screen cannot hold becomes the room itself, also when the layout asks for more
    // once the window is polished.
    if (window.minimumWidth() >= room.width())
        window.setMinimumWidth(room.width());
    if (window.minimumHeight() >= room.height())
        window.setMinimumHeight(room.height());
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room));
    // The position is the frame's top left corner.
    const QSize frame = FrameAround(window);
    const int right = available.right() + 1 - window.width() - frame.width();
    const int bottom = available.bottom() + 1 - window.height() - frame.height();
    const QPoint at(std::clamp(window.x(), available.left(), std::max(available.left(), right)),
                    std::clamp(window.y(), available.top(), std::max(available.top(), bottom)));
    if (at != window.pos())
        window.move(at);
}

void FitFileDialogColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>("treeView");
    if (!view || !view->header())
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Wide enough for a name beside the other columns.
    int others = 0;
    for (int column = 1; column < header->count(); ++column)
        others += header->sectionSizeHint(column);
    const int needed = others + QFontMetrics(view->font()).horizontalAdvance(QString(30, 'n')) + 200;
    if (dialog.width() < needed)
        dialog.resize(needed, dialog.height());
}

} // namespace platform
