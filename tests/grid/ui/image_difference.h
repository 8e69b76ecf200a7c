// Where two grabbed images of a grid window differ, for the tests that compare a window with a full
// repaint of it.
#pragma once

#include <QImage>
#include <algorithm>
#include <string>

// The rectangle of the pixels that differ ("none" when the images are equal).
inline std::string Differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return "none";
    return std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," + std::to_string(y1);
}
