// A digest of an image's pixels (bench/side_by_side.h), to check what a drawing benchmark's side drew
// against the digest stored of today's drawing.
#pragma once

#include <QImage>

#include "bench/side_by_side.h"

namespace benchside {

inline Digest ImageDigest(const QImage& image)
{
    Digest d;
    d.Number(image.width()).Number(image.height());
    const auto row = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.depth()) / 8;
    for (int y = 0; y < image.height(); ++y)
        d.Bytes(image.constScanLine(y), row);
    return d;
}

} // namespace benchside
