// What the transfer wizard's pages paint, read back from the screen: the picture at the left of a
// page and the images in front of the rows of its file lists.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "platform/qt/resources.h"

// Whether the page shows the bitmap at (10, 10), 148 by 264 pixels, pixel for pixel.
inline bool ShowsPicture(QWidget* page, unsigned id)
{
    const QImage picture = platform::LoadBitmapResource(id).convertToFormat(QImage::Format_RGB32);
    const QImage shown = page->grab().toImage().copy(10, 10, 148, 264).convertToFormat(QImage::Format_RGB32);
    return !picture.isNull() && picture.size() == QSize(148, 264) && shown == picture;
}

// Whether the page shows the bitmap whole somewhere, pixel for pixel.
inline bool ShowsImage(QWidget* page, unsigned id)
{
    const QImage image = platform::LoadBitmapResource(id).convertToFormat(QImage::Format_RGB32);
    const QImage shown = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y + image.height() <= shown.height(); ++y)
        for (int x = 0; x + image.width() <= shown.width(); ++x) {
            bool same = true;
            for (int iy = 0; iy < image.height() && same; ++iy)
                for (int ix = 0; ix < image.width() && same; ++ix)
                    same = shown.pixel(x + ix, y + iy) == image.pixel(ix, iy);
            if (same)
                return true;
        }
    return false;
}

// Whether the widget shows the icon resource whole somewhere, pixel for pixel.
inline bool ShowsIcon(QWidget* widget, unsigned id)
{
    const QImage image = platform::LoadIconResource(id).convertToFormat(QImage::Format_RGB32);
    const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y + image.height() <= shown.height(); ++y)
        for (int x = 0; x + image.width() <= shown.width(); ++x) {
            bool same = true;
            for (int iy = 0; iy < image.height() && same; ++iy)
                for (int ix = 0; ix < image.width() && same; ++ix)
                    same = shown.pixel(x + ix, y + iy) == image.pixel(ix, iy);
            if (same)
                return true;
        }
    return false;
}

// Image `index` of the file lists' strip (bitmap 388): 16 by 16 pixels.
inline QImage FileListImageOf(int index)
{
    return platform::LoadBitmapResource(388).convertToFormat(QImage::Format_RGB32).copy(16 * index, 0, 16, 16);
}

// Where in the row of `item` the list shows the image (its top left corner in the viewport): every
// pixel of the image that is not white (the mask colour) is on the screen as drawn. None when the
// image is not shown in the row's first 64 pixels.
inline std::optional<QPoint> ImageInRow(QTreeWidget* list, QTreeWidgetItem* item, const QImage& image)
{
    const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = list->visualItemRect(item);
    const QRgb white = qRgb(255, 255, 255);
    for (int dy = 0; dy + 16 <= row.height(); ++dy)
        for (int dx = 0; dx + 16 <= std::min(row.width(), 64); ++dx) {
            bool same = true;
            bool drawn = false;
            for (int y = 0; y < 16 && same; ++y)
                for (int x = 0; x < 16 && same; ++x) {
                    const QRgb want = image.pixel(x, y);
                    if (want == white)
                        continue;
                    drawn = true;
                    same = shown.pixel(row.x() + dx + x, row.y() + dy + y) == want;
                }
            if (same && drawn)
                return QPoint(row.x() + dx, row.y() + dy);
        }
    return std::nullopt;
}

// Whether the white pixels of the image at `at` let the row's background through: each shows the
// colour of the row's first pixel column.
inline bool WhiteIsTransparent(QTreeWidget* list, QTreeWidgetItem* item, const QImage& image, QPoint at)
{
    const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = list->visualItemRect(item);
    const QRgb background = shown.pixel(row.x() + 1, row.y() + 1);
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (image.pixel(x, y) == qRgb(255, 255, 255)) {
                ++white;
                if (shown.pixel(at.x() + x, at.y() + y) != background)
                    return false;
            }
    return white > 0;
}

// Whether the page shows the whole bitmap, pixel for pixel, with its top left corner within the
// page's first 40 pixels each way (where a template's picture box puts it).
inline bool ShowsWholePicture(QWidget* page, unsigned id)
{
    const QImage picture = platform::LoadBitmapResource(id).convertToFormat(QImage::Format_RGB32);
    const QImage shown = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return false;
    for (int y = 0; y <= 40; ++y)
        for (int x = 0; x <= 40; ++x)
            if (x + picture.width() <= shown.width() && y + picture.height() <= shown.height() &&
                shown.copy(x, y, picture.width(), picture.height()) == picture)
                return true;
    return false;
}
