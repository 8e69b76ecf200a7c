// One line of text drawn at an angle inside a cell rectangle; the font selected into the drawing
// context carries the same orientation.
#pragma once

#include <string_view>

#include "grid/engine/gx_library_state.h"
#include "platform/drawing_context.h"

// The angle of an orientation in tenths of a degree, brought into 0 <= angle < 360.
double GXRotatedTextAngle(int orientation);
// Where text of extent (cx, cy) starts in rect at the orientation, with the alignment of the
// format's DT_RIGHT / DT_CENTER and DT_BOTTOM / DT_VCENTER flags.
platform::Point GXRotatedTextOrigin(const platform::Rect& rect, unsigned format, int orientation, int cx, int cy);

class CGXDrawRotatedTextImp : public CGXAbstractDrawRotatedTextImp {
public:
    bool DrawRotatedText(platform::DrawingContext& dc, std::string_view text, const platform::Rect& textRect,
                         unsigned format, int orientation, const platform::Rect* clip) override;
};

// Installs the rotated text into the library state (once).
void GXInstallDrawRotatedText();
