// What the grid engine asks of the screen and the resources: the installed font faces, the screen's
// pixel density and the bytes of bitmap resources. The window side fills these hooks; headless code
// and tests see no faces, 96 dpi and no bitmaps unless they set them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One enumerated font: its face, the script name of its character set and the enumeration's data.
struct GXFaceInfo {
    std::string faceName;
    std::string scriptName;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    std::uint32_t fontType = 0; // raster 1, device 2, TrueType 4
};

struct GXScreenDpi {
    int x = 96;
    int y = 96;
};

// A bitmap resource by id (name empty) or by name.
struct GXResourceName {
    unsigned id = 0;
    std::string name;
};

std::function<std::vector<GXFaceInfo>()>& GXFaceListHook();
std::function<GXScreenDpi()>& GXScreenDpiHook();
// The bytes of a bitmap resource as a packed DIB (header, colour table, bits), or nothing.
std::function<std::optional<std::vector<std::uint8_t>>(const GXResourceName&)>& GXBitmapResourceHook();

GXScreenDpi GXGetScreenDpi();
