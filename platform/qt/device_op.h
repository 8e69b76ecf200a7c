// One drawing operation in device pixels, with everything resolved (colours, pen, brush, font,
// clipping, raster operation). PainterContext turns every drawing call into such operations and
// carries them out on its painter (a context replaying a picture hands them on to its target).
// A Picture keeps the drawing calls themselves, not these. Internal to platform/qt.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QString>
#include <QTransform>

#include "platform/gdi.h"
#include "platform/qt/picture.h"

namespace platform {

struct DeviceOp {
    enum class Kind { Fill, Stroke, Text, Image };
    Kind kind = Kind::Fill;
    QPainterPath path; // Fill, Stroke
    QPen pen;          // Stroke
    QBrush brush;      // Fill
    QPointF brushOrigin;
    QFont font; // Text: drawn with its baseline at position
    QString text;
    QPointF position;
    QColor color;
    QImage image; // Image: drawn into target
    QRectF target;
    QTransform transform;        // from the operation's coordinates to the context's device pixels
    std::optional<QRegion> clip; // in the context's device pixels; none draws unclipped
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Image: the source colour that leaves the destination unchanged under the operation; where
    // the destination cannot be read, the image is drawn without the pixels of that colour.
    std::optional<QRgb> keepsDestination;

    // Operations that combine with what is already there (inversions, XOR, AND, OR).
    bool ReadsDestination() const
    {
        return mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source;
    }
};

// Carries the operation out on the painter, clipped further to baseClip when given.
void ExecuteDeviceOp(QPainter& painter, const DeviceOp& op, const std::optional<QRegion>& baseClip);

struct Picture::Data {
    Size frame; // device pixels of the recording
    int dpiX = 96;
    int dpiY = 96;
    std::vector<std::function<void(DrawingContext&)>> calls; // the drawing calls, in order
};

} // namespace platform
