/*
 * Builds a column of two auto-repeating arrow buttons that report steps of +1 or -1 through a
 * callback and leave the value itself to the caller.
 */
#include "views/ui/spin_buttons.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

QWidget* MakeSpinButtons(QWidget* parent, int id, QWidget* edit, std::function<void(int delta)> moved)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* button = new QToolButton(box);
        button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setObjectName(delta > 0 ? "up" : "down");
        // Each button keeps its own copy of the callback; with the box as context, the connection
        // ends when the box is destroyed.
        QObject::connect(button, &QToolButton::clicked, box, [moved, delta] { moved(delta); });
        layout->addWidget(button);
    }
    box->setObjectName(QString("ctrl%1").arg(id));
    if (edit) {
        const QRect g = edit->geometry();
        // QRect::right() is left + width - 1, so the +1 makes the box touch the edit. A height of
        // 20 gives width 15; below 16 the minimum of 12 applies.
        box->setGeometry(g.right() + 1, g.top(), std::max(12, g.height() * 3 / 4), g.height());
    }
    return box;
}
