// A demo grid shown offscreen with the focus and cell (1, 1) current; keys and typed text go to the
// widget that has the focus (the grid, or its editor while one is active).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <memory>
#include <string>
#include <utility>

#include "tests/tools/grid_demo_grid.h"

template <class Grid> class ShownGridTest : public ::testing::Test {
protected:
    void ShowGrid(ROWCOL rows, ROWCOL cols)
    {
        GXInit(1536, 0, 0);
        grid = std::make_unique<Grid>();
        grid->SetShowMessageBoxes(false);
        grid->Setup(rows, cols, 640, 400);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
        grid->SetCurrentCell(1, 1, 0);
    }
    void TearDown() override
    {
        if (grid) {
            grid->close();
            grid.reset();
        }
    }

    QWidget* Target() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : grid.get();
    }
    // A key press alone.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(Target(), &press);
        QApplication::processEvents();
    }
    // A key pressed and released; the keys held with it are then let go as the user lets them go.
    // The widget sees each release as the window system reports it (with the keys held before it),
    // and Qt's record of the keys held now is told that none is: a sent key press sets that record
    // (the grid asks it), and without this Ctrl would stay held for the grids shown after it.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(Target(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(Target(), &release);
        const Qt::KeyboardModifiers held =
            Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (mods & held) {
            for (const auto& [mod, modKey] : {std::pair{Qt::MetaModifier, Qt::Key_Meta},
                                              {Qt::AltModifier, Qt::Key_Alt},
                                              {Qt::ControlModifier, Qt::Key_Control},
                                              {Qt::ShiftModifier, Qt::Key_Shift}})
                if (mods & mod) {
                    QKeyEvent letGo(QEvent::KeyRelease, modKey, mods);
                    QApplication::sendEvent(Target(), &letGo);
                    mods &= ~mod;
                }
            // Qt takes only a spontaneous event as the window system's word (sendEvent never is one).
            QKeyEvent noneHeld(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
            QSpontaneKeyEvent::setSpontaneous(&noneHeld);
            QApplication::instance()->notify(Target(), &noneHeld);
        }
        QApplication::processEvents();
    }
    // Text typed a character at a time (a surrogate pair as one key).
    void Type(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
            Key(0, Qt::NoModifier, text.mid(i, pair ? 2 : 1));
            i += pair ? 1 : 0;
        }
    }

    // Text typed as a user types it: each character by its own key (digits, letters, space and
    // the few punctuation keys below) with the character it gives.
    void TypeKeys(const std::string& text)
    {
        for (char ch : text) {
            int key = 0;
            if (ch >= '0' && ch <= '9')
                key = Qt::Key_0 + (ch - '0');
            else if (ch >= 'a' && ch <= 'z')
                key = Qt::Key_A + (ch - 'a');
            else if (ch >= 'A' && ch <= 'Z')
                key = Qt::Key_A + (ch - 'A');
            else if (ch == ' ')
                key = Qt::Key_Space;
            else if (ch == '/')
                key = Qt::Key_Slash;
            else if (ch == '.')
                key = Qt::Key_Period;
            else if (ch == ',')
                key = Qt::Key_Comma;
            else if (ch == '-')
                key = Qt::Key_Minus;
            ASSERT_NE(key, 0) << "no key for " << ch;
            const Qt::KeyboardModifiers mods = ch >= 'A' && ch <= 'Z' ? Qt::ShiftModifier : Qt::NoModifier;
            Key(key, mods, QString(QChar(ch)));
        }
    }

    std::unique_ptr<Grid> grid;
};
