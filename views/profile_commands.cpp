/*
 * Calculations behind the profile view's commands; each function works on its arguments alone, and
 * only the marker removal changes what it is given.
 */
#include "views/profile_commands.h"

#include <cmath>

#include "platform/muldiv.h"
#include "project/marker_list.h"
#include "project/range.h"

std::int32_t RemoveOverlappingRanges(CMarkerList& list, const CRange& selection)
{
    // Matches are copied out first so that the list is not changed while the loop is walking it.
    std::vector<CRange> hit;
    for (const auto& range : list)
        if (range.start <= selection.end && range.end >= selection.start)
            hit.push_back(range);
    for (const CRange& range : hit)
        list.RemoveRange(range);
    return static_cast<std::int32_t>(hit.size());
}

PictureLayout ComputePictureLayout(std::int32_t sizeX, std::int32_t sizeY, std::int32_t resolutionX,
                                   std::int32_t resolutionY)
{
    PictureLayout layout;
    if (resolutionX <= 0 || resolutionY <= 0)
        return layout;
    layout.width = static_cast<std::int32_t>(std::int64_t(sizeX) * resolutionX / 2540);
    layout.height = static_cast<std::int32_t>(std::int64_t(sizeY) * resolutionY / 2540);
    // Under 0.833 inch this is 0 and so is the font height. At 96 per inch, 377 pixels give
    // trunc(377 / 79.968) = 4 points, hence -5.
    const double points = std::trunc(layout.width / (resolutionX * 0.833));
    layout.fontHeight = -static_cast<std::int32_t>(resolutionY * points / 72);
    layout.xExtent = platform::MulDiv(layout.width + 8, 2540, resolutionX);
    layout.yExtent = platform::MulDiv(layout.height + 8, 2540, resolutionY);
    return layout;
}

std::string MarkerTooltipText(const std::string& name)
{
    // Characters, not bytes: a cut never splits a UTF-8 sequence.
    std::size_t at = 0;
    for (int characters = 0; at < name.size() && characters < 79; ++characters) {
        ++at;
        // Bytes of the form 10xxxxxx continue the character begun before them.
        while (at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80)
            ++at;
    }
    return name.substr(0, at);
}

std::size_t NextShownView(const std::vector<bool>& shown, std::size_t current)
{
    const std::size_t n = shown.size();
    // Stopping before n leaves the current view untested; an empty list skips the loop and its
    // division.
    for (std::size_t step = 1; step < n; ++step) {
        const std::size_t k = (current + step) % n;
        if (shown[k])
            return k;
    }
    return current;
}
