/*
 * Holds the three hooks in function-local statics, created on first call, so other static
 * initialisers can fill them; the density query runs through its hook.
 */
#include "grid/engine/gx_platform_hooks.h"

std::function<std::vector<GXFaceInfo>()>& GXFaceListHook()
{
    static std::function<std::vector<GXFaceInfo>()> hook;
    return hook;
}

std::function<GXScreenDpi()>& GXScreenDpiHook()
{
    static std::function<GXScreenDpi()> hook;
    return hook;
}

std::function<std::optional<std::vector<std::uint8_t>>(const GXResourceName&)>& GXBitmapResourceHook()
{
    static std::function<std::optional<std::vector<std::uint8_t>>(const GXResourceName&)> hook;
    return hook;
}

GXScreenDpi GXGetScreenDpi()
{
    GXScreenDpi dpi;
    if (GXScreenDpiHook())
        dpi = GXScreenDpiHook()();
    // Each axis falls back by itself: 0 by 120 becomes 96 by 120.
    if (dpi.x <= 0)
        dpi.x = 96;
    if (dpi.y <= 0)
        dpi.y = 96;
    return dpi;
}
