#include "grid/engine/gx_drawing_and_formatting.h"

#include "grid/engine/gx_library_state.h"

CGXDrawingAndFormatting* GXGetDrawingAndFormatting()
{
    auto& p = GXGetLibraryState()->m_pDrawingAndFormatting;
    if (!p)
        p = std::make_unique<CGXDrawingAndFormatting>();
    return p.get();
}

void GXSetDrawingAndFormatting(CGXDrawingAndFormatting* object)
{
    GXGetLibraryState()->m_pDrawingAndFormatting.reset(object);
}
