#pragma once
// Waiting in window tests for what a step must bring about.
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace testenv {

// Processes events until done() holds; false if it never does. The bound is far above what any
// step needs, so that a machine loaded far beyond its cores still sees the event; a shorter bound
// given is raised to it.
template <typename Done> bool WaitFor(Done&& done, int milliseconds = 120000)
{
    return QTest::qWaitFor(std::forward<Done>(done), std::max(milliseconds, 120000));
}

// A window shown on screen, and made the active one, with the same bound.
inline bool WaitForWindowExposed(QWidget* window)
{
    return QTest::qWaitForWindowExposed(window, 120000);
}
inline bool WaitForWindowActive(QWidget* window)
{
    return QTest::qWaitForWindowActive(window, 120000);
}

} // namespace testenv
