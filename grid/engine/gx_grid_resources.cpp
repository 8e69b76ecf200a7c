#include "grid/engine/gx_grid_resources.h"

#include <cstring>
#include <string_view>

namespace {

void Put16(std::vector<std::uint8_t>& d, std::size_t at, std::uint16_t v)
{
    std::memcpy(d.data() + at, &v, 2);
}

void Put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v)
{
    std::memcpy(d.data() + at, &v, 4);
}

// A one-bit DIB of the rows given from the top ('X' black, else light grey): the two colours that
// loading in system colours turns into button text and button face.
std::vector<std::uint8_t> MonochromeDib(const std::string_view* rows, int width, int height)
{
    const std::size_t stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::vector<std::uint8_t> d(40 + 8 + stride * height, 0);
    Put32(d, 0, 40);
    Put32(d, 4, static_cast<std::uint32_t>(width));
    Put32(d, 8, static_cast<std::uint32_t>(height));
    Put16(d, 12, 1);
    Put16(d, 14, 1);
    Put32(d, 20, static_cast<std::uint32_t>(stride * height));
    Put32(d, 32, 2);
    Put32(d, 40, 0x000000); // colour 0: black
    Put32(d, 44, 0xC0C0C0); // colour 1: light grey
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = d.data() + 48 + stride * (height - 1 - y); // bottom-up
        for (int x = 0; x < width; ++x)
            if (rows[y][x] != 'X')
                line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return d;
}

} // namespace

std::optional<std::vector<std::uint8_t>> GXGridBitmapResource(const GXResourceName& resource)
{
    if (!resource.name.empty())
        return std::nullopt;
    if (resource.id == 20028) {
        // The drop-down arrow: a 7 by 4 triangle pointing down.
        static constexpr std::string_view arrow[] = {"XXXXXXX", ".XXXXX.", "..XXX..", "...X..."};
        return MonochromeDib(arrow, 7, 4);
    }
    return std::nullopt;
}
