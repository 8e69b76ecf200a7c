// Cursors of platform/cursor.h as Qt shows them: the program's cursor resources from their
// pictures, system cursors as Qt's standard shapes.
#pragma once

#include <QCursor>
#include <QImage>

#include "platform/cursor.h"

namespace platform {

// The picture of a cursor resource as an image with alpha; a null image for an unknown id.
QImage CursorResourceImage(unsigned id);
QCursor ToQCursor(const Cursor& cursor);

// While a modal window waits for an answer, its user sees the arrow over it, even when the work
// that asked holds the wait cursor; the wait cursor comes back when the window closes.
class ArrowWhileModal {
public:
    ArrowWhileModal();
    ~ArrowWhileModal();
    ArrowWhileModal(const ArrowWhileModal&) = delete;
    ArrowWhileModal& operator=(const ArrowWhileModal&) = delete;

private:
    bool m_pushed = false;
};

} // namespace platform
