// Marks a cell control's popup window as open in the library state while it is shown: the grids
// then leave their current cell's control alone when they are activated or deactivated. The flag as
// the popup found it comes back when the popup hides or goes.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "grid/engine/gx_library_state.h"

class CGXPopupActiveMark : public QObject {
public:
    // Watches the popup, which owns the mark.
    explicit CGXPopupActiveMark(QWidget* popup) : QObject(popup)
    {
        popup->installEventFilter(this);
        if (popup->isVisible())
            Shown();
    }
    ~CGXPopupActiveMark() override { Hidden(); }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            Shown();
        else if (e->type() == QEvent::Hide)
            Hidden();
        return false;
    }

private:
    void Shown()
    {
        if (m_bShown)
            return;
        m_bShown = true;
        bool& active = GXGetLibraryState()->m_bPopupActive;
        m_bOld = active;
        active = true;
    }
    void Hidden()
    {
        if (!m_bShown)
            return;
        m_bShown = false;
        GXGetLibraryState()->m_bPopupActive = m_bOld;
    }
    bool m_bShown = false, m_bOld = false;
};
