// The record that tells the other views of the same grid data what one view changed. The views
// share the data through the parameter object; a hint only makes them repeat the display part.
#pragma once

#include <cstdint>

#include "grid/engine/gx_range.h"
#include "platform/archive.h"

// Hint ids.
enum GXHintId : std::uint32_t {
    gxHintRedraw = 1,
    gxHintRedrawRowCol = 2,
    gxHintUpdateChangedRowCount = 3,
    gxHintUpdateChangedColCount = 4,
    gxHintUpdateChangedRowHeights = 5,
    gxHintUpdateChangedColWidths = 6,
    gxHintUpdateInsertCols = 7,
    gxHintUpdateInsertRows = 8,
    gxHintUpdateRemoveCols = 9,
    gxHintUpdateRemoveRows = 10,
    gxHintUpdateMoveCols = 11,
    gxHintUpdateMoveRows = 12,
    gxHintUpdateSelectRange = 13,
    gxHintPrepareChangeSelection = 14,
    gxHintUpdateFrozenRows = 15,
    gxHintUpdateFrozenCols = 16,
    gxHintUpdateStyleRange = 17,
    gxHintUpdateCoveredCellsRowCol = 18,
    gxHintUpdateZoom = 19,
    gxHintSetZoom = 20,
    // The grid's read-only flag changed: an active current-cell control is set up again.
    gxHintUpdateReadOnly = 21,
    gxHintUpdateTitle = 22,
    gxHintUpdateSelectionList = 23,
    // The current cell's edit is to be stored or dropped; the receivers' answers are ANDed.
    gxHintTransferCurrentCell = 24,
    gxHintSyncTopRow = 25,
    gxHintSyncLeftCol = 26,
    // The current cell moved (sent while the parameter object remembers the current cell).
    gxHintSetCurrentCell = 27,
    gxHintRedrawFloatedCells = 28,
    gxHintRedrawMergedCells = 29,
    gxHintLockSelectionFrame = 30,
    gxHintUpdateMoveDataRows = 31,
    gxHintUpdateMoveDataCols = 32,
    gxHintUpdateProperties = 33,
    gxHintUpdateStylesMap = 34,
    gxHintUpdateBaseStyle = 35,
    gxHintRecalc = 36,
};

// The view id that addresses every view.
inline constexpr std::int32_t GX_ALLVIEWS = -1;

class CGXGridHint : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXGridHint)
public:
    CGXGridHint(std::uint32_t id, std::int32_t viewId) : m_id(id), m_viewId(viewId) {}

    std::uint32_t m_id;
    CGXRange range;
    const void* pStyle = nullptr;
    std::int32_t mt = 0; // the modify type of a style hint
    std::uint32_t nRow1 = 0, nRow2 = 0, nRow3 = 0;
    std::uint32_t nCol1 = 0, nCol2 = 0, nCol3 = 0;
    std::intptr_t lParam = 0;
    std::int32_t lResult = 0;
    const void* vptr = nullptr;
    std::int32_t flags = 0;
    std::int32_t m_viewId;
};
