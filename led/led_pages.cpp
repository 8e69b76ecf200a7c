/*
 * Keeps the property page records and the offered ids in two constant tables, which the accessors
 * hand out as views without copying.
 */
#include "led/led_pages.h"

namespace {
constexpr platform::Guid PageId(std::uint32_t n)
{
    // Only the first field varies: PageId(2) starts with 0x6A3E1C62.
    return platform::Guid{0x6A3E1C60 + n, 0x91B4, 0x4F0D, {0x8E, 0x21, 0x5C, 0x7B, 0x02, 0xD9, 0x44, 0x10}};
}

const LedPageInfo kPages[] = {
    {PageId(0), 200, "Demo", "LED Property Page - Demo", "LED.LEDPropPage.1"},
    {PageId(2), 201, "Limits", "LED Property Page - Limits", "LED.CLEDPropPage2"},
    {PageId(3), 202, "LED Control", "LED Poperty Page - Control", "LED.CLEDPropPage3"},
    {PageId(4), 203, "Overload", "LED Property Page - Overload", "LED.CLEDPropPage4"},
    {PageId(5), 204, "Tic Marks", "LED Property Page - Tic Mark Indicators", "LED.CLEDPropPage5"},
    {PageId(6), 205, "Functions", "LED Property Page - Functions", "LED.CLEDPropPage6"},
    {PageId(7), 206, "Functions", "LED", "LED.CLEDPropPage7"},
};

// Kept by hand beside kPages, so an id added here needs a matching record there.
const platform::Guid kOffered[] = {PageId(2), PageId(3), PageId(4), PageId(5), PageId(6), PageId(7)};
} // namespace

// The span stays valid because the array has static storage.
std::span<const LedPageInfo> LedPages() { return kPages; }
std::span<const platform::Guid> LedOfferedPages() { return kOffered; }
