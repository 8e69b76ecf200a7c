// Ends a modal window that a timer's lambda drives, however the lambda is left: a failed ASSERT
// returns early, and the window it leaves open would keep its DoModal (and the test) waiting for
// ever. Declared first in the lambda, it cancels the window if it is still open on the way out, so
// that the failure is reported instead.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include "platform/prompts.h"

class CancelOnExit {
public:
    explicit CancelOnExit(QDialog& dialog) : m_dialog(&dialog) {}
    // The modal window open when the scope is left, whichever it is.
    CancelOnExit() = default;
    ~CancelOnExit()
    {
        QDialog* dialog = m_dialog ? m_dialog.data() : qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible())
            dialog->done(platform::IDCANCEL);
    }
    CancelOnExit(const CancelOnExit&) = delete;
    CancelOnExit& operator=(const CancelOnExit&) = delete;

private:
    QPointer<QDialog> m_dialog;
};
