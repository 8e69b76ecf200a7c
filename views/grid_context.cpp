/*
 * Fills the row map in plain index order and has the context's CompareRows sort it behind the
 * header entry.
 */
#include "views/grid_context.h"

#include <algorithm>

void SortRowMap(std::vector<int>& map, CGridContext& context, int selectedColumn)
{
    // Returns early for an empty map too, where begin() + 1 would be invalid.
    if (map.size() < 3)
        return;
    std::stable_sort(map.begin() + 1, map.end(),
                     [&](int a, int b) { return context.CompareRows(a, b, selectedColumn); });
}

void BuildRowMap(std::vector<int>& map, std::uint32_t count, CGridContext& context, int selectedColumn)
{
    map.resize(static_cast<std::size_t>(count) + 1);
    map[0] = -1;
    for (std::uint32_t i = 0; i < count; ++i)
        map[i + 1] = static_cast<int>(i);
    SortRowMap(map, context, selectedColumn);
}
