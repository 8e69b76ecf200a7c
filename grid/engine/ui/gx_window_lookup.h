// Looking up the windows around a grid: its parent of a given class, the frame parents that share
// their scroll bars, and the application's active view and document.
#pragma once

#include <QWidget>

namespace platform {
class Document;
class View;
} // namespace platform

// True when the window or a window above it is minimised.
bool GXIsMinimizedAbove(const QWidget* window);

// The window's parent when it is of class T; none otherwise. Without anyState, also none when the
// parent or a window above it is minimised.
template <class T> T* GXGetParentWnd(const QWidget* window, bool anyState)
{
    T* parent = window ? dynamic_cast<T*>(window->parentWidget()) : nullptr;
    if (!parent || (!anyState && GXIsMinimizedAbove(parent)))
        return nullptr;
    return parent;
}

// The window's parent when it is of the given class (or a class derived from it), else none. With
// direct only the window's own parent is looked at; without it the nearest window above it of that
// class.
QWidget* GXFindParentOfClass(const QWidget* window, const QMetaObject& windowClass, bool direct);

// The window's parent when its class is one the library state lists as sharing its scroll bars
// with the grids inside it (CGXLibraryState::AddFrameClass); none otherwise.
QWidget* FindFrameParent(const QWidget* window);

// The main frame's active view, else the active view of its active child frame.
platform::View* GXGetActiveView();
// The main frame's active document: that of its active child frame.
platform::Document* GXGetActiveDocument();
