#include "platform/sys_colors.h"

#include <array>

namespace platform {

namespace {

constexpr std::array<std::uint32_t, kSysColorCount> kClassic = {
    0xC0C0C0, // 0 scroll bar
    0x808000, // 1 desktop
    0x800000, // 2 active caption
    0x808080, // 3 inactive caption
    0xC0C0C0, // 4 menu
    0xFFFFFF, // 5 window
    0x000000, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0xFFFFFF, // 9 caption text
    0xC0C0C0, // 10 active border
    0xC0C0C0, // 11 inactive border
    0x808080, // 12 application workspace
    0x800000, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xC0C0C0, // 15 button face
    0x808080, // 16 button shadow
    0x808080, // 17 grey text
    0x000000, // 18 button text
    0xC0C0C0, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x000000, // 21 3D dark shadow
    0xC0C0C0, // 22 3D light
    0x000000, // 23 info text
    0xE1FFFF, // 24 info background
    0x000000, // 25
    0x800000, // 26 hot light
    0x800000, // 27 gradient active caption
    0x808080, // 28 gradient inactive caption
    0x800000, // 29 menu highlight
    0xC0C0C0, // 30 menu bar
};

std::array<std::uint32_t, kSysColorCount>& Table()
{
    static std::array<std::uint32_t, kSysColorCount> table = kClassic;
    return table;
}

} // namespace

std::uint32_t GetSysColor(int index)
{
    return index >= 0 && index < kSysColorCount ? Table()[static_cast<std::size_t>(index)] : 0;
}

void SetSysColor(int index, std::uint32_t color)
{
    if (index >= 0 && index < kSysColorCount)
        Table()[static_cast<std::size_t>(index)] = color & 0xFFFFFF;
}

void ResetSysColors()
{
    Table() = kClassic;
}

} // namespace platform
