// Mouse cursors as core code names them: one of the program's own cursor resources by id, or a
// system cursor by its number (IDC_ARROW, IDC_SIZEWE ... in platform/messages.h). The program draws
// its cursor resources itself (shapes below); the window side turns a cursor into what its toolkit
// shows (platform/qt/qt_cursor.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/messages.h"

namespace platform {

struct Cursor {
    unsigned resourceId = 0; // one of the program's cursor resources, or 0
    int systemId = 0;        // else a system cursor
    friend bool operator==(const Cursor&, const Cursor&) = default;
};
// A loaded cursor; releasing the last handle destroys it.
using CursorHandle = std::shared_ptr<const Cursor>;

// The picture of a cursor resource: width x height pixels, row by row from the top, 0 transparent,
// 1 black, 2 white; the hot spot is the pixel that points.
struct CursorShape {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The picture of one of the program's cursor resources; none for an id the program lacks.
std::optional<CursorShape> CursorResourceShape(unsigned id);
// A cursor resource of the program; none when the program has no cursor of that id.
CursorHandle LoadCursorResource(unsigned id);
// A system cursor; none for a number that names no system cursor.
CursorHandle LoadSystemCursor(int id);

} // namespace platform
