// Pieces of the profile view's commands that need no window: removing the sound markers a selection
// touches, the layout of a copied picture, the tooltip text of a marker and the Tab order of panes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMarkerList;
class CRange;

// Removes, whole, every range of the list that overlaps the selection (start <= selection end and
// end >= selection start); the number removed.
std::int32_t RemoveOverlappingRanges(CMarkerList& list, const CRange& selection);

// The picture of a copied graph: size in hundredths of a millimetre at a resolution in pixels per
// inch gives its pixels, the font height (about one point per 0.833 inch of width, negative: a
// character height) and the picture's extents in hundredths of a millimetre.
struct PictureLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fontHeight = 0;
    std::int32_t xExtent = 0;
    std::int32_t yExtent = 0;
};
PictureLayout ComputePictureLayout(std::int32_t sizeX, std::int32_t sizeY, std::int32_t resolutionX,
                                   std::int32_t resolutionY);

// A marker's name as a tooltip: its first 79 characters.
std::string MarkerTooltipText(const std::string& name);

// The pane Tab moves to: the next of the views (in list order, wrapping) whose area is not empty;
// the current one when there is no other.
std::size_t NextShownView(const std::vector<bool>& shown, std::size_t current);
