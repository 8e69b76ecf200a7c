/*
 * Turns the program's cursors into Qt ones and shows the arrow during modal waits. ToQCursor uses
 * the picture CursorResourceImage draws, or else a system shape, while ArrowWhileModal works on
 * Qt's stack of override cursors.
 */
#include "platform/qt/qt_cursor.h"

#include <QGuiApplication>
#include <QPixmap>

#include "platform/qt/window.h"

namespace platform {

QImage CursorResourceImage(unsigned id)
{
    const std::optional<CursorShape> shape = CursorResourceShape(id);
    if (!shape)
        return {};
    QImage image(shape->width, shape->height, QImage::Format_ARGB32);
    for (int y = 0; y < shape->height; ++y)
        for (int x = 0; x < shape->width; ++x) {
            // 1 is opaque black, 2 opaque white, anything else fully transparent.
            const std::uint8_t p = shape->At(x, y);
            image.setPixel(x, y, p == 1 ? 0xFF000000u : p == 2 ? 0xFFFFFFFFu : 0x00000000u);
        }
    return image;
}

QCursor ToQCursor(const Cursor& cursor)
{
    if (cursor.resourceId != 0) {
        const std::optional<CursorShape> shape = CursorResourceShape(cursor.resourceId);
        if (shape)
            return QCursor(QPixmap::fromImage(CursorResourceImage(cursor.resourceId)), shape->hotX,
                           shape->hotY);
    }
    // Reached for resource id 0 and also for a resource id with no shape.
    return QCursor(CursorShapeFromId(cursor.systemId));
}

ArrowWhileModal::ArrowWhileModal()
{
    const QCursor* current = QGuiApplication::overrideCursor();
    m_pushed = current && current->shape() == Qt::WaitCursor;
    if (m_pushed)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
}

ArrowWhileModal::~ArrowWhileModal()
{
    // Pops only what the constructor pushed; otherwise the override cursor of other code would be
    // removed.
    if (m_pushed)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
