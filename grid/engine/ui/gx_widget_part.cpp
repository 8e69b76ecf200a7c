#include "grid/engine/ui/gx_widget_part.h"

#include <QRegion>
#include <QWidget>

void GXShowWidgetPart(QWidget* widget, const GXRect& part)
{
    if (!widget)
        return;
    const QRect geometry = widget->geometry();
    const QRect shown = QRect(part.left, part.top, part.Width(), part.Height()).intersected(geometry);
    if (shown == geometry) {
        if (!widget->mask().isEmpty())
            widget->clearMask();
        return;
    }
    // An empty region would lift the mask: a pixel outside the widget shows none of it.
    widget->setMask(shown.isEmpty() ? QRegion(-2, -2, 1, 1) : QRegion(shown.translated(-geometry.topLeft())));
}
