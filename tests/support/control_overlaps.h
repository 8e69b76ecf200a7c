// Every control a dialog (or a page of a sheet) shows lies clear of its neighbours: two controls meet
// only where a group box holds the other whole. With PHONARA_SHOTS_DIR set, the window is saved there
// as a picture for a look at it.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdlib>

#include "platform/qt/dialog.h"

namespace testenv {

// atLeast: the pairs of controls the window must have had, to tell that its controls were found.
inline void ExpectNoControlOverlaps(QWidget* window, const char* shot, int atLeast = 10)
{
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        window->grab().save(QString("%1/%2.png").arg(shots, shot));
    QList<QWidget*> dialogs = window->findChildren<QWidget*>();
    dialogs.prepend(window);
    int checked = 0;
    for (QWidget* dialog : dialogs) {
        if (!dynamic_cast<platform::Dialog*>(dialog) || !dialog->isVisible())
            continue;
        QList<QWidget*> controls;
        for (QObject* child : dialog->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && w->isVisible())
                controls << w;
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j) {
                const QRect a = controls[i]->geometry(), b = controls[j]->geometry();
                ++checked;
                if (!a.intersects(b))
                    continue;
                if ((qobject_cast<QGroupBox*>(controls[i]) && a.contains(b)) ||
                    (qobject_cast<QGroupBox*>(controls[j]) && b.contains(a)))
                    continue;
                ADD_FAILURE() << shot << ": " << controls[i]->metaObject()->className() << " "
                              << controls[i]->objectName().toStdString() << " at " << a.x() << "," << a.y() << " "
                              << a.width() << "x" << a.height() << " meets "
                              << controls[j]->metaObject()->className() << " "
                              << controls[j]->objectName().toStdString() << " at " << b.x() << "," << b.y() << " "
                              << b.width() << "x" << b.height();
            }
    }
    EXPECT_GE(checked, atLeast) << shot << ": the controls were found";
}

// Every label and button of the window's dialogs shows its text whole: one line within its width, or
// a wrapped label within its height.
inline void ExpectTextsShownWhole(QWidget* window, const char* shot)
{
    QList<QWidget*> dialogs = window->findChildren<QWidget*>();
    dialogs.prepend(window);
    for (QWidget* dialog : dialogs) {
        if (!dynamic_cast<platform::Dialog*>(dialog) || !dialog->isVisible())
            continue;
        for (QObject* child : dialog->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isWindow() || !w->isVisible())
                continue;
            QString text;
            int room = w->width();
            if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
                if (label->textFormat() == Qt::RichText || text.contains('<'))
                    continue;
                if (label->wordWrap()) {
                    EXPECT_LE(label->heightForWidth(w->width()), w->height())
                        << shot << ": label " << text.toStdString() << " is cut off at the bottom";
                    continue;
                }
                room -= 2 * label->margin();
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                text = button->text();
                // The box or circle of a check box or radio button and the frame of a push button.
                room -= (qobject_cast<QGroupBox*>(w) ? 0 : button->iconSize().width()) + 8;
            } else {
                continue;
            }
            QString shown = text;
            shown.remove('&');
            if (shown.isEmpty())
                continue;
            const QFontMetrics metrics(w->font());
            for (const QString& line : shown.split('\n'))
                EXPECT_LE(metrics.horizontalAdvance(line), room)
                    << shot << ": " << w->metaObject()->className() << " " << w->objectName().toStdString()
                    << " shows \"" << line.toStdString() << "\" in " << room << " pixels";
        }
    }
}

} // namespace testenv
