// The process-wide drawing and formatting object (replaceable as a whole by a derived one).
#pragma once

class CGXDrawingAndFormatting {
public:
    virtual ~CGXDrawingAndFormatting() = default;
};

CGXDrawingAndFormatting* GXGetDrawingAndFormatting();
void GXSetDrawingAndFormatting(CGXDrawingAndFormatting* object);
