#include "platform/qt/fit_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QStyle>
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
