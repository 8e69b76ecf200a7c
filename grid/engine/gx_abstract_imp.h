// The interfaces through which the grid engine reaches its optional, installed implementations.
// An interface whose pointer is empty in the library state is absent, and its callers answer
// their neutral results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_range.h"
#include "grid/features/gx_sort_info.h"

namespace platform {
class Archive;
struct Point;
} // namespace platform
class CGXFont;
class CGXBrush;
class CGXPen;
class CGXStyle;
class CGXStylesMap;
class CGXData;
class CGXStylePtrArray;
class CGXStylePtrArrayPtrArray;
class CGXProperties;
class CGXGridParam;
class CGXRange;

// Base of every installed implementation (the auto-delete list holds them by this type).
class CGXNoObject {
public:
    virtual ~CGXNoObject() = default;
};

class CGXAbstractStyleSerializeImp : public CGXNoObject {
public:
    virtual void SerializeFont(CGXFont& font, platform::Archive& ar) = 0;
    virtual void SerializeBrush(CGXBrush& brush, platform::Archive& ar) = 0;
    virtual void SerializePen(CGXPen& pen, platform::Archive& ar) = 0;
    virtual void SerializeStyle(CGXStyle& style, platform::Archive& ar, const CGXStylesMap* stylesMap) = 0;
};

class CGXAbstractGridDocSerializeImp : public CGXNoObject {
public:
    virtual void SerializeStylesMap(CGXStylesMap& map, platform::Archive& ar) = 0;
    virtual void SerializeData(CGXData& data, platform::Archive& ar) = 0;
    virtual void SerializeStyleRowArray(CGXStylePtrArrayPtrArray& rows, platform::Archive& ar) = 0;
    virtual void SerializeStyleArray(CGXStylePtrArray& styles, platform::Archive& ar) = 0;
    virtual void SerializeProperties(CGXProperties& properties, platform::Archive& ar) = 0;
    virtual void SerializeParam(CGXGridParam& param, platform::Archive& ar) = 0;
};

// Reads the user attributes of styles archived in versions 0 to 4.
class CGXAbstractSerializeNW5CompatibleImp : public CGXNoObject {
public:
    virtual void ReadOldUserAttributes(CGXStyle& style, platform::Archive& ar) = 0;
};

class CGXAbstractStyleCompareSubsetImp : public CGXNoObject {
public:
    virtual bool IsSubSet(const CGXStyle& style, const CGXStyle& other) = 0;
};

class CGXAbstractNumberFormattingImp : public CGXNoObject {
public:
    // The display text of a value text of the value type; without a value text, of the style's
    // value and value type.
    virtual void FormatText(std::string& result, const CGXStyle& style, const std::string* value,
                            unsigned valueType) = 0;
    // True when the text is a number: then the value (when asked) and, when both pointers are
    // given, the format code and places that show it as typed. Nothing is written otherwise.
    virtual bool ParseNumber(const std::string& text, double* value, unsigned* format, unsigned* places) = 0;
};

class CGXDataUndoMoveCellsInfo;
struct GXLineRun;

// Copies and moves the stored styles of cell blocks inside a data store.
class CGXAbstractDataCopyMoveCellsImp : public CGXNoObject {
public:
    // flags: those of the data store's StoreCopyCells call (0 from CGXData::CopyCells).
    virtual bool CopyCells(CGXData& data, const CGXRange& range, std::uint32_t destRow, std::uint32_t destCol,
                           std::uint32_t flags) = 0;
    // undoInfo in: styles that an earlier move overwrote, put back after this move; out (createUndo):
    // the styles this move overwrote.
    virtual bool MoveCells(CGXData& data, const CGXRange& range, std::uint32_t destRow, std::uint32_t destCol,
                           std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo, bool createUndo) = 0;
};

// Reorders stored rows or columns: entry i of order names the row (column) range.top + order[i]
// (range.left + order[i]) that moves to range.top + i (range.left + i).
class CGXAbstractGridSortMoveDataImp : public CGXNoObject {
public:
    virtual bool MoveDataRows(CGXData& data, const CGXRange& range,
                              const std::vector<std::uint32_t>& order) = 0;
    virtual bool MoveDataCols(CGXData& data, const CGXRange& range,
                              const std::vector<std::uint32_t>& order) = 0;
};

class CGXAbstractGridParamCopyOperatorImp : public CGXNoObject {
public:
    virtual void CopyParam(CGXGridParam& target, const CGXGridParam& source) = 0;
    virtual void CopyStylesMap(CGXStylesMap& target, const CGXStylesMap& source) = 0;
    virtual void CopyProperties(CGXProperties& target, const CGXProperties& source) = 0;
};

// ---------------------------------------------------------------------------------------------
// The grid's own features: each is installed into one slot of a grid core and reached only
// through the core's front ends, which pass the grid first and their other arguments unchanged.
// Each interface declares its operations in the order of their numbers (counted from 0); a
// placeholder keeps the count where a number belongs to an operation that the core does not call.
// ---------------------------------------------------------------------------------------------

class CGXGridCore;
class CGXControl;
class CGXRangeList;
class CGXCommand;
class CGXGridWindow;
struct GXRect;
struct GXDrawingContext;
namespace platform {
class DrawingContext;
struct PrintInfo;
class ByteStream;
class CmdUI;
class Archive;
class ArchiveObject;
class DocumentView;
struct Size;
} // namespace platform

// One sorted row (column): its key texts, the keys as numbers once converted, its starting
// position in the sorted range and the keys it is sorted by.
struct CGXSortKey {
    std::uint32_t nIndex = 0;
    std::vector<std::string> keys;
    // The converted keys: the first four inside the record, the others (when there are more) in
    // numbers; none until the first number or date key is converted.
    double small[4] = {0, 0, 0, 0};
    std::vector<double> numbers;
    bool bConverted = false;
    const CGXSortInfoArray* pInfo = nullptr;

    double Number(std::size_t k) const
    {
        return !bConverted ? 0.0 : k < 4 ? small[k] : k - 4 < numbers.size() ? numbers[k - 4] : 0.0;
    }
    void SetNumber(std::size_t k, double v, std::size_t keys)
    {
        bConverted = true;
        if (k < 4) {
            small[k] = v;
            return;
        }
        if (numbers.size() < keys - 4)
            numbers.resize(keys - 4, 0.0);
        numbers[k - 4] = v;
    }
};
using CGXSortKeyArray = std::vector<CGXSortKey>;

// Slot 2.
class CGXAbstractGridPrintImp : public CGXNoObject {
public:
    virtual void OnGridBeginPrinting(CGXGridCore* grid, platform::DrawingContext& dc,
                                     platform::PrintInfo& info) = 0;
    virtual void OnGridPrint(CGXGridCore* grid, platform::DrawingContext& dc, platform::PrintInfo& info) = 0;
    virtual void OnGridEndPrinting(CGXGridCore* grid, platform::DrawingContext& dc,
                                   platform::PrintInfo& info) = 0;
    // The header and footer work that the properties object's front ends reach (nothing, 0 or an
    // empty text without an override).
    virtual void PrintHeaderFooter(CGXProperties&, platform::DrawingContext&, platform::PrintInfo&,
                                   const std::string& /*documentTitle*/, CGXGridParam*)
    {
    }
    virtual int CalcHeaderFooterHeight(CGXProperties&, platform::DrawingContext&, CGXData&, CGXStylesMap*)
    {
        return 0;
    }
    virtual void DrawHeaderFooter(CGXProperties&, platform::DrawingContext&, platform::PrintInfo&,
                                  const GXRect&, CGXData&, CGXStylesMap*)
    {
    }
    virtual std::string SubstituteTokens(CGXProperties&, const std::string&) { return {}; }
    virtual std::string GetTokenValue(CGXProperties&, int, std::string&) { return {}; }
    virtual std::string ReadTokenArgument(CGXProperties&, std::string&) { return {}; }
};

// Slot 3.
class CGXAbstractGridSortImp : public CGXNoObject {
public:
    virtual void SortKeys(CGXGridCore* grid, CGXSortKeyArray& keys) = 0;
    virtual void SortRows(CGXGridCore* grid, const CGXRange& range, CGXSortInfoArray& info, int flags) = 0;
    virtual bool MoveDataRows(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                              const CGXRange& range, int flags, int cmdType) = 0;
    virtual bool StoreMoveDataRows(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                                   const CGXRange& range) = 0;
    virtual void UpdateMoveDataRows(CGXGridCore* grid, const CGXRange& range, int flags, bool createHint) = 0;
    virtual void GetSortKeysRow(CGXGridCore* grid, std::uint32_t row, const CGXSortInfoArray& info,
                                std::vector<std::string>& keys) = 0;
    virtual void SortCols(CGXGridCore* grid, const CGXRange& range, CGXSortInfoArray& info, int flags) = 0;
    virtual bool MoveDataCols(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                              const CGXRange& range, int flags, int cmdType) = 0;
    virtual bool StoreMoveDataCols(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                                   const CGXRange& range) = 0;
    virtual void UpdateMoveDataCols(CGXGridCore* grid, const CGXRange& range, int flags, bool createHint) = 0;
    virtual void GetSortKeysCol(CGXGridCore* grid, std::uint32_t col, const CGXSortInfoArray& info,
                                std::vector<std::string>& keys) = 0;
    virtual bool OnHeaderDblClk(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, unsigned flags,
                                int x, int y) = 0;
};

// Slot 4: draws in the old mode and fills joined cell backgrounds.
class CGXAbstractGridOldDrawingImp : public CGXNoObject {
public:
    // TRUE when it drew the prepared block itself.
    virtual bool DrawCellsOldStyle(CGXGridCore* grid, GXDrawingContext& ctx) = 0;
    // Fills the block's backgrounds before its cells are drawn; cells it filled lose their
    // background mark.
    virtual void FillJoinedBackgrounds(CGXGridCore* grid, GXDrawingContext& ctx) = 0;
};

// Slot 5.
class CGXAbstractGridCoveredCellsImp : public CGXNoObject {
public:
    virtual bool SetCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t top, std::uint32_t left,
                                       std::uint32_t bottom, std::uint32_t right, int flags, int cmdType) = 0;
    virtual CGXRange* GetCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                            CGXRange& range) = 0;
    virtual bool StoreCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t top, std::uint32_t left,
                                         std::uint32_t bottom, std::uint32_t right, bool set) = 0;
    virtual void UpdateCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t top, std::uint32_t left,
                                          std::uint32_t bottom, std::uint32_t right, int flags,
                                          bool createHint) = 0;
    virtual CGXRange ExpandRangeToCoveredCells(CGXGridCore* grid, const CGXRange& range) = 0;
    // Before rows (columns) first..last go: coverings that start in them are removed, coverings
    // that end in them are cut to end before them, each change recorded. When anything changed an
    // undo transaction is open (the removal commits or rolls it back), flags become GX_INVALIDATE
    // and the answer is true. Only in normal mode (0).
    virtual bool AdjustForRemovedRows(CGXGridCore*, std::uint32_t, std::uint32_t, int&, int) { return false; }
    virtual bool AdjustForRemovedCols(CGXGridCore*, std::uint32_t, std::uint32_t, int&, int) { return false; }
};

// Slot 6.
class CGXAbstractDrawSpannedCellsImp : public CGXNoObject {
public:
    // TRUE when it claims the cell before its preparation (it then draws the cell itself).
    virtual bool PrepareSpannedCell(CGXGridCore* grid, GXDrawingContext& ctx, std::uint32_t clientRow,
                                    std::uint32_t clientCol) = 0;
    // TRUE when it has drawn the cell. Flags are the cell's flag word in the drawing matrix.
    virtual bool DrawSpannedCell(CGXGridCore* grid, GXDrawingContext& ctx, std::uint32_t clientRow,
                                 std::uint32_t clientCol, unsigned flags) = 0;
    // Evaluates merged, then floating cells in the parts of the range that lie in the window's four
    // panes (frozen rows and columns, frozen rows, frozen columns, the scrolling part); TRUE when an
    // evaluation changed something. Changed, when given, grows by the cells each evaluation changed.
    virtual bool EvalSpansInPanes(CGXGridCore* grid, const CGXRange& range, std::uint32_t frozenRows,
                                  std::uint32_t frozenCols, std::uint32_t topRow, std::uint32_t leftCol,
                                  std::uint32_t lastRow, std::uint32_t lastCol, unsigned flags,
                                  CGXRange* changed) = 0;
};

// Slot 7.
class CGXAbstractGridFloatCellsImp : public CGXNoObject {
public:
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    virtual bool CanFloatCell(CGXGridCore* grid, CGXControl* control, std::uint32_t row, std::uint32_t col,
                              const CGXStyle& style, bool flag) = 0;
    // The floated range that holds a cell, or none.
    virtual CGXRange* GetFloatedCellsRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                            CGXRange& range) = 0;
    // Queues a range for re-evaluation of floating text.
    virtual void DelayFloatCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t maxRowCol) = 0;
    // Evaluates the cells of range (immediate) or what of it is queued (delayed), unless noLock
    // under the redraw lock; true when a span changed, changed (when given) grows by every changed
    // span.
    virtual bool EvalFloatCells(CGXGridCore* grid, const CGXRange& range, bool noLock, CGXRange* changed,
                                bool direct) = 0;
    // Mode 0 off, 1 delayed (evaluated when drawn), 2 immediate; a change recreates the pools.
    virtual void SetFloatCellsMode(CGXGridCore*, unsigned, bool) {}
    // Whether a static-text or header cell floats (source) or may be floated over.
    virtual bool CanStaticCellFloat(CGXGridCore*, CGXControl*, std::uint32_t, std::uint32_t, const CGXStyle&,
                                    bool)
    {
        return false;
    }
    // Redraws top..bottom, left..right widened to the floated span at (top, left); with sendHint
    // the other views do the same.
    virtual void RedrawFloatedCells(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                    int, bool)
    {
    }
    // Stores the span top..bottom, left..right (a single cell removes the span that starts there)
    // and redraws it; false when nothing was stored.
    virtual bool UpdateFloatedCellsRange(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t,
                                         std::uint32_t, int)
    {
        return false;
    }
    // The range widened by every floated span it meets.
    virtual CGXRange ExpandRangeToFloatedCells(CGXGridCore* grid, const CGXRange& range);
    // The two ways of EvalFloatCells: every cell of the range, or what of it is queued.
    virtual bool EvalFloatCellsImmediate(CGXGridCore*, const CGXRange&, bool, CGXRange*, bool)
    {
        return false;
    }
    virtual bool EvalFloatCellsDelayed(CGXGridCore*, const CGXRange&, bool, CGXRange*, bool) { return false; }
    // A cell and its left neighbour's span evaluated again; a span evaluated from its first cell.
    virtual bool EvalFloatCell(CGXGridCore*, std::uint32_t, std::uint32_t, CGXRange*, bool) { return false; }
    virtual bool EvalFloatSpan(CGXGridCore*, std::uint32_t, std::uint32_t, CGXRange*, bool) { return false; }
    // Stores (set) or removes a span in the pool in use.
    virtual bool StoreFloatedSpan(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                  bool)
    {
        return false;
    }
};

// Slot 8.
class CGXAbstractGridMergeCellsImp : public CGXNoObject {
public:
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual bool CanMergeCell(CGXGridCore* grid, const CGXStyle& style, std::uint32_t row, std::uint32_t col,
                              const CGXStyle& other, int direction) = 0;
    virtual bool CanMergeCells(CGXGridCore* grid, const CGXStyle& style, const CGXStyle& other) = 0;
    // The merged range that holds a cell (direction -1 both, 0 rows, 1 columns), or none.
    virtual CGXRange* GetMergedCellsRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                           CGXRange& range, int direction) = 0;
    // Queues a range for re-evaluation of merged cells; a last row or column (not GX_INVALID)
    // clamps every pending range to it.
    virtual void DelayMergeCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t lastRow,
                                 std::uint32_t lastCol) = 0;
    // Mode: bits 0-1 off (0), delayed (1) or immediate (2); bit 2 no vertical, bit 3 no horizontal
    // merging. A change recreates the span pools.
    virtual void SetMergeCellsMode(CGXGridCore*, unsigned, bool) {}
    // Evaluates the cells of range (immediate) or what of it is queued (delayed); true when a span
    // changed, changed (when given) grows by every changed span.
    virtual bool EvalMergeCells(CGXGridCore*, const CGXRange&, bool, CGXRange*, bool) { return false; }
    // Redraws top..bottom, left..right widened to the merged span at (top, left); with sendHint
    // the other views do the same.
    virtual void RedrawMergedCells(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                   int, bool)
    {
    }
    // The range widened by every merged span it meets (unchanged while merging is off).
    virtual CGXRange ExpandRangeToMergedCells(CGXGridCore* grid, const CGXRange& range);
    // Stores (bottom, right differ from top, left) or removes the span of direction (0 across, 1
    // down) that starts at (top, left) and redraws it; false when nothing was stored.
    virtual bool UpdateMergedCellsRange(CGXGridCore*, int, std::uint32_t, std::uint32_t, std::uint32_t,
                                        std::uint32_t, int)
    {
        return false;
    }
};

// Slot 9: records and replays undo commands.
class CGXAbstractCommandFactory : public CGXNoObject {
public:
    virtual bool Undo(CGXGridCore* grid) = 0;
    virtual bool Redo(CGXGridCore* grid) = 0;
    virtual void BeginTrans(CGXGridCore* grid, const std::string& text) = 0;
    virtual void Reserved3() {}
    virtual void Rollback(CGXGridCore* grid) = 0;
    virtual bool OnUpdateEditUndo(CGXGridCore* grid, platform::CmdUI* ui) = 0;
    virtual bool OnUpdateEditRedo(CGXGridCore* grid, platform::CmdUI* ui) = 0;
    virtual void AddCommand(CGXGridCore* grid, std::unique_ptr<CGXCommand> command, int cmdType) = 0;
    virtual void RemoveCommand(CGXGridCore* grid, int cmdType) = 0;
    virtual void RestoreCurrentCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                    bool makeCurrent) = 0;
    // A new empty block command with a description, which the commands added while it is the
    // newest go into. None without an override.
    virtual std::unique_ptr<CGXCommand> CreateBlockCmd(const std::string& description);
    // The undo commands of inserted rows (columns): remove them again. None without an override.
    virtual std::unique_ptr<CGXCommand> CreateRemoveRowsCmd(std::uint32_t first, std::uint32_t last,
                                                            int cmdType);
    virtual std::unique_ptr<CGXCommand> CreateRemoveColsCmd(std::uint32_t first, std::uint32_t last,
                                                            int cmdType);
    // The undo commands of removed rows (columns): insert them again with their sizes, the cells'
    // styles (count × (columns + 1) row by row, header column first; none when not kept), the
    // row (column) styles and the data store's undo information that goes with the cells (the
    // command owns it until it hands it to the insertion; none when the store keeps none).
    virtual std::unique_ptr<CGXCommand> CreateInsertRowsCmd(std::uint32_t first, std::uint32_t count,
                                                            std::vector<int> sizes,
                                                            std::vector<std::unique_ptr<CGXStyle>> cellStyles,
                                                            std::vector<std::unique_ptr<CGXStyle>> rowStyles,
                                                            std::uint32_t columns, int cmdType,
                                                            void* dataUndoInfo);
    virtual std::unique_ptr<CGXCommand> CreateInsertColsCmd(std::uint32_t first, std::uint32_t count,
                                                            std::vector<int> sizes,
                                                            std::vector<std::unique_ptr<CGXStyle>> cellStyles,
                                                            std::vector<std::unique_ptr<CGXStyle>> colStyles,
                                                            std::uint32_t rows, int cmdType,
                                                            void* dataUndoInfo);
    virtual int EnableDataUndo(CGXGridCore* grid, int mode) = 0;
    // The undo command of a style change: the range, the kind, the styles it replaced (row by row)
    // and the data store's undo information that goes with them (none when it keeps none).
    virtual std::unique_ptr<CGXCommand> CreateSetStyleRangeCmd(const CGXRange& range, int kind,
                                                               std::vector<std::unique_ptr<CGXStyle>> styles,
                                                               void* stylesUndoInfo, int cmdType) = 0;
    // The undo commands of frozen rows and columns: the frozen and header counts before.
    virtual std::unique_ptr<CGXCommand> CreateSetFrozenRowsCmd(std::uint32_t oldFrozen,
                                                               std::uint32_t oldHeader, int cmdType) = 0;
    virtual std::unique_ptr<CGXCommand> CreateSetFrozenColsCmd(std::uint32_t oldFrozen,
                                                               std::uint32_t oldHeader, int cmdType) = 0;
    virtual void* GetDataUndoInfo(CGXGridCore* grid) = 0;
    virtual bool ExecuteDataUndoInfo(CGXGridCore* grid, void* info, bool undo, bool refresh) = 0;
    // The undo commands of a styles-map, properties and base-style change: what was there before.
    virtual std::unique_ptr<CGXCommand> CreateChangeStylesMapCmd(const CGXStylesMap& map, int cmdType) = 0;
    virtual std::unique_ptr<CGXCommand> CreateChangePropertiesCmd(const CGXProperties& properties,
                                                                  int cmdType) = 0;
    virtual std::unique_ptr<CGXCommand> CreateChangeBaseStyleCmd(unsigned id, const CGXStyle& style,
                                                                 const std::string& name, int cmdType) = 0;
    virtual void DiscardDataUndoInfo(CGXGridCore* grid, void* info) = 0;
    virtual bool ExecuteCommand(CGXGridCore* grid, CGXCommand* command, int mode) = 0;
    // The undo commands of changed row heights (column widths): the former sizes, -1 for the default.
    virtual std::unique_ptr<CGXCommand> CreateSetRowHeightCmd(std::uint32_t first, std::uint32_t last,
                                                              std::vector<int> sizes, int cmdType);
    virtual std::unique_ptr<CGXCommand> CreateSetColWidthCmd(std::uint32_t first, std::uint32_t last,
                                                             std::vector<int> sizes, int cmdType);
    // Collects what a removal of rows (columns) needs to be undone; false abandons the removal.
    // Without an override nothing is collected and the removal goes on.
    virtual bool GetRemoveRowsUndoInfo(CGXGridCore* grid, std::uint32_t first, std::uint32_t count,
                                       std::uint32_t columns,
                                       std::vector<std::unique_ptr<CGXStyle>>& cellStyles,
                                       std::vector<std::unique_ptr<CGXStyle>>& rowStyles);
    virtual bool GetRemoveColsUndoInfo(CGXGridCore* grid, std::uint32_t first, std::uint32_t count,
                                       std::uint32_t rows, std::vector<std::unique_ptr<CGXStyle>>& cellStyles,
                                       std::vector<std::unique_ptr<CGXStyle>>& colStyles);
    // The undo commands of hidden rows (columns): the lines first..last hidden again as the runs
    // given and shown otherwise. None without an override.
    virtual std::unique_ptr<CGXCommand> CreateHideRowsCmd(std::uint32_t first, std::uint32_t last,
                                                          std::vector<GXLineRun> formerHidden, int cmdType);
    virtual std::unique_ptr<CGXCommand> CreateHideColsCmd(std::uint32_t first, std::uint32_t last,
                                                          std::vector<GXLineRun> formerHidden, int cmdType);
    // The undo commands of moved rows (columns): first..last moved to the destination.
    virtual std::unique_ptr<CGXCommand> CreateMoveRowsCmd(std::uint32_t first, std::uint32_t last,
                                                          std::uint32_t dest, int cmdType);
    virtual std::unique_ptr<CGXCommand> CreateMoveColsCmd(std::uint32_t first, std::uint32_t last,
                                                          std::uint32_t dest, int cmdType);
    // The undo command of a covering change: the covering that starts at the range's top-left cell
    // set to the range (removed when it is that one cell); with replace the one there goes first.
    virtual std::unique_ptr<CGXCommand> CreateSetCoveredCellsCmd(const CGXRange& range, bool replace,
                                                                 int cmdType);
    // The undo commands of a sort: the range's rows (columns) reordered by the inverse order.
    virtual std::unique_ptr<CGXCommand> CreateMoveDataRowsCmd(const CGXRange& range,
                                                              std::vector<std::uint32_t> order, int cmdType);
    virtual std::unique_ptr<CGXCommand> CreateMoveDataColsCmd(const CGXRange& range,
                                                              std::vector<std::uint32_t> order, int cmdType);
    // The undo command of moved cells: the block of the source's size at (row, col) moved back to
    // the source, with the undo information of the cells it overwrote.
    virtual std::unique_ptr<CGXCommand> CreateMoveCellsCmd(const CGXRange& source, std::uint32_t row,
                                                           std::uint32_t col,
                                                           std::unique_ptr<CGXDataUndoMoveCellsInfo> info,
                                                           int cmdType);
    // The undo commands of a changed default row height (column width): the former default.
    virtual std::unique_ptr<CGXCommand> CreateSetDefaultRowHeightCmd(int oldHeight, int cmdType);
    virtual std::unique_ptr<CGXCommand> CreateSetDefaultColWidthCmd(int oldWidth, int cmdType);
    // The undo commands of named ranges: a name set again (with the range it had, or removed when it
    // had none) and a removed name given back with its range and the undo information it kept.
    virtual std::unique_ptr<CGXCommand> CreateSetRangeNameCmd(const std::string& name, bool hadRange,
                                                              const CGXRange& range, int cmdType);
    virtual std::unique_ptr<CGXCommand> CreateDeleteRangeNameCmd(const std::string& name,
                                                                 const CGXRange& range,
                                                                 std::unique_ptr<CGXNoObject> undoInfo,
                                                                 int cmdType);
    // Records the undo command of a change of one cell's style: the cell, the kind and the style
    // the cell held before (none when it had no style of its own). Without an override, a
    // style-range command of the one cell (CreateSetStyleRangeCmd, AddCommand).
    virtual void AddCellStyleCmd(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int kind,
                                 std::unique_ptr<CGXStyle> former, int cmdType);
    virtual void Reserved32() {}
    virtual void Reserved33() {}
    virtual void Reserved34() {}
    virtual void Reserved35() {}
    // Closes one level of the open block of commands.
    virtual void CommitTrans(CGXGridCore* grid) = 0;
};

// Slot 10: the size a cell needs.
class CGXAbstractCalcSizeImp : public CGXNoObject {
public:
    // The room the cell's text or bitmap needs: its height for the present width when vertical, else
    // its width.
    virtual platform::Size CalcSize(CGXGridCore* grid, CGXControl* control, platform::DrawingContext& dc,
                                    std::uint32_t row, std::uint32_t col, const CGXStyle& style,
                                    bool vertical) = 0;
};

// Slot 11: turns changes into hints for the other views. Each hint answers TRUE when sent.
class CGXAbstractGridUpdateHintImp : public CGXNoObject {
public:
    // Applies a received hint to the grid.
    virtual void OnHint(CGXGridCore* grid, platform::DocumentView* sender, std::intptr_t hint,
                        platform::ArchiveObject* hintObject) = 0;
    // The senders, in the order of their hints 21, 27, 24, 3, 4, 16, 15, 25, 26, 8, 7, 2, 1, 36, 22,
    // the scroll pair (25 or 26), 23, 30, 13, 14, 5, 6, 20, 19, 17, 34, 33, 35, 18, 28, 29, 31, 32,
    // 10, 9, 12 and 11.
    virtual bool HintReadOnly(CGXGridCore* grid, bool oldReadOnly) = 0;
    virtual bool HintSetCurrentCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int flags) = 0;
    virtual bool HintTransferCurrentCell(CGXGridCore* grid, bool store, int flags) = 0;
    virtual bool HintRowCount(CGXGridCore* grid, std::uint32_t firstChanged, int flags) = 0;
    virtual bool HintColCount(CGXGridCore* grid, std::uint32_t firstChanged, int flags) = 0;
    virtual bool HintFrozenCols(CGXGridCore* grid, std::uint32_t oldFrozen, std::uint32_t oldHeader,
                                int flags) = 0;
    virtual bool HintFrozenRows(CGXGridCore* grid, std::uint32_t oldFrozen, std::uint32_t oldHeader,
                                int flags) = 0;
    virtual bool HintTopRow(CGXGridCore* grid, std::uint32_t row, int flags) = 0;
    virtual bool HintLeftCol(CGXGridCore* grid, std::uint32_t col, int flags) = 0;
    virtual bool HintInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) = 0;
    virtual bool HintInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) = 0;
    virtual bool HintRedrawRowCol(CGXGridCore*, const CGXRange&, int) { return false; }
    virtual bool HintRedraw(CGXGridCore*, int) { return false; }
    // Recalculation (hint 36) with the value it was asked with.
    virtual bool HintRecalc(CGXGridCore*, bool) { return false; }
    virtual bool HintSheetName(CGXGridCore* grid, std::uintptr_t wParam) = 0;
    // The grid scrolled (type 1 up, 2 left, 3 down, 4 right): the pane that scrolls with it takes
    // the grid's top row (hint 25) or left column (hint 26).
    virtual bool HintSyncScroll(CGXGridCore*, int) { return false; }
    // The selection: the list changed by a range against the list it was before (hint 23), the
    // frame locked or unlocked (hint 30), a range changed from old (none: a new range) to new
    // (hint 13), every selected cell about to be drawn unselected (hint 14).
    virtual bool HintSelectionList(CGXGridCore*, const CGXRange&, const CGXRangeList*) { return false; }
    virtual bool HintLockSelectionFrame(CGXGridCore*, bool, bool) { return false; }
    virtual bool HintChangedSelection(CGXGridCore*, const CGXRange*, const CGXRange*) { return false; }
    virtual bool HintSelectionReset(CGXGridCore*) { return false; }
    virtual bool HintChangedRowHeights(CGXGridCore*, std::uint32_t, std::uint32_t, const int*, int)
    {
        return false;
    }
    virtual bool HintChangedColWidths(CGXGridCore*, std::uint32_t, std::uint32_t, const int*, int)
    {
        return false;
    }
    // The zoom set (hint 20); the zoom changed from the old value (hint 19).
    virtual bool HintSetZoom(CGXGridCore*, int) { return false; }
    virtual bool HintZoom(CGXGridCore*, int, int) { return false; }
    virtual bool HintStyleRange(CGXGridCore* grid, const CGXRange& range, const CGXStyle* style,
                                int modifyType, int kind, int flags) = 0;
    virtual bool HintStylesMap(CGXGridCore* grid, int flags) = 0;
    virtual bool HintProperties(CGXGridCore* grid, int flags) = 0;
    virtual bool HintBaseStyle(CGXGridCore* grid, unsigned id, int flags) = 0;
    virtual bool HintCoveredCells(CGXGridCore*, const CGXRange&, int) { return false; }
    virtual bool HintFloatedCells(CGXGridCore*, const CGXRange&, int) { return false; }
    virtual bool HintMergedCells(CGXGridCore*, const CGXRange&, int) { return false; }
    // Rows (columns) of a range reordered by a sort (hints 31 and 32).
    virtual bool HintMoveDataRows(CGXGridCore*, const CGXRange&, int) { return false; }
    virtual bool HintMoveDataCols(CGXGridCore*, const CGXRange&, int) { return false; }
    virtual bool HintRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                const int* oldHeights, int flags) = 0;
    virtual bool HintRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                const int* oldWidths, int flags) = 0;
    virtual bool HintMoveRows(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t, int)
    {
        return false;
    }
    virtual bool HintMoveCols(CGXGridCore*, std::uint32_t, std::uint32_t, std::uint32_t, int)
    {
        return false;
    }
};
// Slot 12.
class CGXAbstractGridResizeToFitImp : public CGXNoObject {
public:
    virtual bool ResizeRowHeightsToFit(CGXGridCore* grid, const CGXRange& range, bool resizeCovered,
                                       int flags) = 0;
    virtual bool ResizeColWidthsToFit(CGXGridCore* grid, const CGXRange& range, bool resizeCovered,
                                      int flags) = 0;
};
// Slot 13: hidden rows and columns; operations 0 to 5 keep the hidden flags in step when rows or
// columns are removed, inserted or moved.
class CGXAbstractGridHideCellsImp : public CGXNoObject {
public:
    virtual void StoreRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last) = 0;
    virtual void StoreRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last) = 0;
    virtual void StoreInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count) = 0;
    virtual void StoreInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count) = 0;
    virtual void StoreMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                               std::uint32_t dest) = 0;
    virtual void StoreMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                               std::uint32_t dest) = 0;
    virtual bool HideRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, bool hide,
                          const bool* hideFlags, int flags, int cmdType) = 0;
    virtual bool IsRowHidden(CGXGridCore* grid, std::uint32_t row) = 0;
    virtual bool StoreHideRow(CGXGridCore* grid, std::uint32_t row, bool hide) = 0;
    virtual bool HideCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, bool hide,
                          const bool* hideFlags, int flags, int cmdType) = 0;
    virtual bool IsColHidden(CGXGridCore* grid, std::uint32_t col) = 0;
    virtual bool StoreHideCol(CGXGridCore* grid, std::uint32_t col, bool hide) = 0;
};

// The search of the find/replace feature, one record for the process.
struct CGXFindReplaceState {
    void* pFindReplaceDlg = nullptr; // the open find/replace dialog window
    bool bFindOnly = false;
    std::string strFind;
    std::string strFindUpper; // the text to find as searched for
    std::string strReplace;
    bool bCase = false;       // case-sensitive
    bool bNext = true;        // search down; a cell's replace-all goes on after its last match
    bool bTransaction = true; // a replace-all is one undo block
    CGXGridCore* pActiveGrid = nullptr;
    CGXGridCore* pOwner = nullptr; // the grid whose window owns the open dialog
    // The style of the cell being searched, set only while a search goes from cell to cell.
    const CGXStyle* pStyle = nullptr;

    // Copies the text to find into its search form, upper-cased unless the search is case-sensitive.
    void PrepareFindString();
};
CGXFindReplaceState& GXGetFindReplaceState();

// Slot 14. The dialog is the find/replace dialog window.
class CGXAbstractGridFindReplaceImp : public CGXNoObject {
public:
    virtual void OnShowFindReplaceDialog(CGXGridCore* grid, bool findOnly) = 0;
    virtual bool OnFindNext(CGXGridCore* grid, const std::string& text, bool next, bool matchCase) = 0;
    // Finds the text in one cell for the cell's control (current: the current cell is searched as
    // well); select makes a found cell current.
    virtual bool FindTextInCell(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state,
                                std::uint32_t row, std::uint32_t col, bool current, bool select) = 0;
    // Searches the rows after (before) the given one in its column; the cell found comes back.
    virtual bool FindText(CGXGridCore* grid, std::uint32_t& row, std::uint32_t& col, bool select) = 0;
    // Searches from the current cell on.
    virtual bool FindNext(CGXGridCore* grid, bool select) = 0;
    virtual void OnReplaceSel(CGXGridCore* grid, const std::string& find, bool next, bool matchCase,
                              const std::string& replace) = 0;
    virtual void OnReplaceAll(CGXGridCore* grid, const std::string& find, const std::string& replace,
                              bool matchCase) = 0;
    virtual void OnFindReplace(CGXGridCore* grid, void* dialog) = 0;
    // Replaces every match in one cell for the cell's control.
    virtual bool ReplaceAllInCell(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state,
                                  std::uint32_t row, std::uint32_t col) = 0;
};

// Slot 15: selection by mouse.
class CGXAbstractGridUserSelectRangeImp : public CGXNoObject {
public:
    virtual bool MoveCurrentCellEx(CGXGridCore* grid, int direction, std::uint32_t count) = 0;
    // The pressed cell (row, column), the key flags and the point pressed.
    virtual bool OnStartSelection(CGXGridCore* grid, std::uint32_t& row, std::uint32_t& col, unsigned flags,
                                  const platform::Point& point) = 0;
    // The cell under the mouse; a cell range's end raised past the headers is handed back.
    virtual bool OnMoveSelection(CGXGridCore* grid, std::uint32_t& row, std::uint32_t& col) = 0;
    virtual bool OnEndSelection(CGXGridCore* grid, unsigned flags, int x, int y) = 0;
    virtual void SelectRange(CGXGridCore* grid, const CGXRange& range, bool select, bool redraw) = 0;
    virtual bool StoreSelectRange(CGXGridCore* grid, const CGXRange& range, bool select) = 0;
    // The last arguments of UpdateSelectRange and RedrawSelection ask for the selection hints to the
    // other views (a view repeating a hint passes FALSE).
    virtual void UpdateSelectRange(CGXGridCore* grid, const CGXRange& range, const CGXRangeList* oldList,
                                   bool createHint) = 0;
    // With no position the selection is cleared, else the range there becomes (top, left, bottom,
    // right): rows where left and right are 0, columns where top and bottom are, the table where all are.
    virtual void SetSelection(CGXGridCore* grid, CGXRangeList::Position* pos, std::uint32_t top,
                              std::uint32_t left, std::uint32_t bottom, std::uint32_t right) = 0;
    virtual void UpdateChangedSelection(CGXGridCore* grid, const CGXRange* oldRange, const CGXRange* newRange,
                                        bool allRows, bool allCols) = 0;
    // Redraws the change of the range at pos to (top, left, bottom, right) without storing it.
    virtual void RedrawRangeChange(CGXGridCore* grid, CGXRangeList::Position pos, std::uint32_t top,
                                   std::uint32_t left, std::uint32_t bottom, std::uint32_t right,
                                   bool createHint) = 0;
    virtual void RedrawSelection(CGXGridCore* grid, bool createHint) = 0;
    virtual bool OnClickedRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, unsigned flags,
                                 int x, int y) = 0;
};

// Slot 16: the selection frame.
class CGXAbstractGridExcelLikeFrameImp : public CGXNoObject {
public:
    virtual void DrawFramePiece(CGXGridCore* grid, platform::DrawingContext& dc, const GXRect& rect,
                                const CGXRange& range, unsigned flags) = 0;
    virtual void DrawSelectionFrame(CGXGridCore* grid, platform::DrawingContext* dc, unsigned flags) = 0;
    virtual void UpdateSelectionFrame(CGXGridCore* grid, platform::DrawingContext* dc, unsigned flags) = 0;
    virtual void RedrawSelectionFrame(CGXGridCore* grid, platform::DrawingContext* dc, unsigned flags) = 0;
    // Answers the previous lock.
    virtual bool LockSelectionFrame(CGXGridCore* grid, bool lock, bool redraw) = 0;
};

// Slot 17: the fill handle.
class CGXAbstractGridExcelLikeFillImp : public CGXNoObject {
public:
    // A press on the handle at the cell (row, col): starts a fill of the selected block there; true
    // when one started.
    virtual bool StartFill(CGXGridCore* grid, const platform::Point& point, unsigned flags, int hit,
                           std::uint32_t row, std::uint32_t col) = 0;
    // A move while a fill runs (the cell under the point): frames the cells the fill would cover.
    virtual bool OnFillMouseMove(CGXGridCore* grid, const platform::Point& point, std::uint32_t row,
                                 std::uint32_t col) = 0;
    // The release: fills the framed cells.
    virtual void EndFill(CGXGridCore* grid, const platform::Point& point) = 0;
    // Takes the fill's frame off the screen (before the grid scrolls).
    virtual void EraseFillFrame(CGXGridCore* grid) = 0;
    // Erases the frame shown and (or) frames the range.
    virtual void DrawFillFrame(CGXGridCore* grid, const CGXRange& range, bool eraseOld, bool draw) = 0;
    virtual void FillCells(CGXGridCore* grid, const CGXRange& source, const CGXRange& target) = 0;
    virtual void SelectFilledRange(CGXGridCore* grid, const CGXRange& range) = 0;
};

// Slot 18: dragging selected rows or columns to move them.
class CGXAbstractGridUserDragSelectRangeImp : public CGXNoObject {
public:
    // A press on the cell (row, col): starts dragging the selected rows or columns it lies on; true
    // when a drag started.
    virtual bool OnDragButtonDown(CGXGridCore* grid, const platform::Point& point, unsigned flags, int hit,
                                  std::uint32_t row, std::uint32_t col) = 0;
    // A move: true while a drag runs.
    virtual bool OnDragMouseMove(CGXGridCore* grid, const platform::Point& point) = 0;
    // The release: true when it ended a drag.
    virtual bool OnDragButtonUp(CGXGridCore* grid, const platform::Point& point) = 0;
    virtual bool StartDragRowsCols(CGXGridCore* grid, unsigned flags, int x, int y) = 0;
    virtual bool MoveDragRowsCols(CGXGridCore* grid, unsigned flags, int x, int y) = 0;
    virtual bool DropRowsCols(CGXGridCore* grid, unsigned flags, int x, int y) = 0;
    virtual void CancelDragRowsCols(CGXGridCore* grid) = 0;
};

// Slot 19.
class CGXAbstractGridMoveRowsColsImp : public CGXNoObject {
public:
    virtual bool StoreMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                               bool alreadyMoved) = 0;
    virtual void UpdateMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                std::uint32_t dest, int flags, bool createHint) = 0;
    virtual bool StoreMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                               bool alreadyMoved) = 0;
    virtual void UpdateMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                std::uint32_t dest, int flags, bool createHint) = 0;
    virtual bool MoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                          int flags, int cmdType) = 0;
    virtual bool MoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                          int flags, int cmdType) = 0;
};

// Slot 20: resizing rows and columns by mouse. The mouse operations answer TRUE when they took the
// event; direction 1 is rows, 2 columns; the size is x for columns, y for rows.
class CGXAbstractGridUserResizeCellsImp : public CGXNoObject {
public:
    virtual bool OnResizeMouseMove(CGXGridCore* grid, int x, int y) = 0;
    virtual bool OnResizeButtonDown(CGXGridCore* grid, int x, int y, int hit, std::uint32_t row,
                                    std::uint32_t col) = 0;
    virtual bool OnResizeButtonUp(CGXGridCore* grid, int x, int y) = 0;
    virtual bool OnResizeDblClk(CGXGridCore* grid, int hit, std::uint32_t row, std::uint32_t col) = 0;
    virtual bool StartTracking(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int direction) = 0;
    virtual void MoveTracking(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int direction,
                              int size) = 0;
    virtual void CancelTracking(CGXGridCore* grid) = 0;
    virtual void EndTracking(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int direction,
                             int size) = 0;
    // Whether a boundary is being dragged.
    virtual bool IsTracking(const CGXGridCore* grid) const = 0;
};
// Slot 21: redraws only what moved after sizes or counts changed. The core calls these after it
// stored the change; flags are the redraw flags (1 invalidate, 2 update at once, 4 update later).
// Former sizes are the pixel sizes the lines had before (null when unknown).
class CGXAbstractGridOptimizedUpdateImp : public CGXNoObject {
public:
    virtual void UpdateInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) = 0;
    virtual void UpdateInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) = 0;
    virtual void UpdateRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                  const int* oldHeights, int flags) = 0;
    virtual void UpdateRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                  const int* oldWidths, int flags) = 0;
    virtual void UpdateChangedRowHeights(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                         const int* oldHeights, int flags) = 0;
    virtual void UpdateChangedColWidths(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                        const int* oldWidths, int flags) = 0;
};
// Slot 22: marks the headers of the edited cell.
class CGXAbstractGridMarkEditHeaderImp : public CGXNoObject {
public:
    // kind 0 both headers, 1 the column header only, 2 the row header only.
    virtual void DrawHeaderMark(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int kind,
                                int flags) = 0;
    // TRUE when a header cell is drawn pressed (the header of the edited cell's row or column).
    virtual bool GetHeaderPressedState(CGXGridCore* grid, CGXControl* control, std::uint32_t row,
                                       std::uint32_t col) = 0;
};

// Slot 23.
class CGXAbstractGridFreezeMenuHelperImp : public CGXNoObject {
public:
    virtual bool CanFreezeCols(CGXGridCore* grid) = 0;
    virtual bool CanUnfreezeCols(CGXGridCore* grid) = 0;
    virtual void FreezeCols(CGXGridCore* grid) = 0;
    virtual void UnfreezeCols(CGXGridCore* grid) = 0;
    virtual bool CanFreezeRows(CGXGridCore* grid) = 0;
    virtual bool CanUnfreezeRows(CGXGridCore* grid) = 0;
    virtual void FreezeRows(CGXGridCore* grid) = 0;
    virtual void UnfreezeRows(CGXGridCore* grid) = 0;
};

// Slot 24.
class CGXAbstractGridDirectCopyMoveCellsImp : public CGXNoObject {
public:
    virtual bool CopyCellsTo(CGXGridCore* grid, const CGXRange& range, std::uint32_t row, std::uint32_t col,
                             int flags, int cmdType) = 0;
    virtual bool CopyCellsInData(CGXGridCore* grid, const CGXRange& range, std::uint32_t row,
                                 std::uint32_t col, int flags) = 0;
    virtual bool MoveCellsTo(CGXGridCore* grid, const CGXRange& range, std::uint32_t row, std::uint32_t col,
                             int flags, int cmdType) = 0;
    // Moves the block inside the data store, which fills the undo information when asked to create
    // it (mode: the command mode of the move).
    virtual bool MoveCellsInData(CGXGridCore* grid, const CGXRange& range, std::uint32_t row,
                                 std::uint32_t col, std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo,
                                 bool createUndo, int cmdType) = 0;
};

// Slot 25: tab- and line-separated text.
class CGXAbstractGridTextDataExchangeImp : public CGXNoObject {
public:
    virtual bool WriteRangeText(CGXGridCore* grid, platform::ByteStream& file, const CGXRangeList& list) = 0;
    virtual std::string GetCellCopyText(CGXGridCore* grid, std::uint32_t row, std::uint32_t col) = 0;
    virtual bool PasteTextFromBuffer(CGXGridCore* grid, const char* text, std::size_t length,
                                     const CGXRange& range) = 0;
    virtual bool StorePastedCellText(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                     const std::string& text, int flags, const CGXStyle* style) = 0;
    // Always true.
    virtual bool MeasureTextBlock(CGXGridCore* grid, const char* text, std::size_t length,
                                  std::uint32_t& rows, std::uint32_t& cols) = 0;
};

// Slot 26: styles in the library's own format.
class CGXAbstractGridStyleDataExchangeImp : public CGXNoObject {
public:
    virtual bool WriteRangeStyles(CGXGridCore* grid, platform::Archive& ar, const CGXRangeList& list,
                                  unsigned flags) = 0;
    // True when the style was filled (a cell without a stored style of its own gives none).
    virtual bool GetCellCopyStyle(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXStyle& style,
                                  bool composed) = 0;
    virtual bool ReadPastedStyles(CGXGridCore* grid, platform::Archive& ar, const CGXRange& range,
                                  bool flag) = 0;
};

// Slot 27: the clipboard commands. The drop is the description of cells dragged onto the grid.
class CGXAbstractGridCutPasteImp : public CGXNoObject {
public:
    virtual bool CanCopy(CGXGridCore* grid) = 0;
    virtual bool Copy(CGXGridCore* grid) = 0;
    virtual bool CopyRangesToClipboard(CGXGridCore* grid, const CGXRangeList& list) = 0;
    // The text format and the style format of the ranges on the clipboard.
    virtual bool PutTextOnClipboard(CGXGridCore*, const CGXRangeList&) { return false; }
    virtual bool PutStylesOnClipboard(CGXGridCore*, const CGXRangeList&, unsigned) { return false; }
    virtual bool CanCut(CGXGridCore* grid) = 0;
    virtual bool Cut(CGXGridCore* grid) = 0;
    virtual bool CutRanges(CGXGridCore* grid, const CGXRangeList& list, unsigned flags) = 0;
    virtual bool CanPaste(CGXGridCore* grid) = 0;
    virtual bool IsPasteDataAvailable(CGXGridCore* grid) = 0;
    virtual bool Paste(CGXGridCore* grid) = 0;
    virtual bool DropCells(CGXGridCore* grid, void* drop) = 0;
    // Pastes the clipboard's styles or text into the target range.
    virtual bool PasteClipboardData(CGXGridCore* grid, const CGXRange& target) = 0;
    virtual bool ConfirmSizeMismatch(CGXGridCore* grid) = 0;
};

// Slot 28.
class CGXAbstractGridClearCellsImp : public CGXNoObject {
public:
    virtual bool CanClear(CGXGridCore* grid) = 0;
    virtual bool Clear(CGXGridCore* grid, bool ctrl) = 0;
    virtual bool ClearCells(CGXGridCore* grid, const CGXRangeList& list, bool styles) = 0;
};

// The grid's cell tips, kept by the core: it hears the grid's mouse moves, size changes and
// pre-translated messages and hides its tip when rows or columns change.
class CGXAbstractCellTips : public CGXNoObject {
public:
    // A message before the grid window handles it; true when the tips took it.
    virtual bool RelayMessage(CGXGridCore* grid, unsigned message, std::uintptr_t wParam,
                              std::intptr_t lParam) = 0;
    virtual void OnMouseMove(CGXGridCore* grid, unsigned flags, int x, int y) = 0;
    virtual void OnGridSize(CGXGridCore* grid) = 0;
    virtual void Hide(CGXGridCore* grid) = 0;
    // The grid's initial update runs.
    virtual void OnInitialUpdate(CGXGridCore* grid) = 0;
};

// Slot 35 and the plug-in list: a component that shares the grid window (it never owns it) and sees
// the window's messages before the grid does.
class CGXPluginComponent : public CGXNoObject {
public:
    // Forgets the shared window first, so that nothing of the grid window goes with the component.
    ~CGXPluginComponent() override;
    // Acts on the given window from now on (none when given none); always true.
    virtual bool AttachToWindow(CGXGridWindow* window);
    // Clears both flags, then runs the message through the component's handlers; answers whether one
    // of them took the message up.
    bool HandleGridMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                           std::intptr_t* result);
    // The default handling a handler may fall back on: 0, never the grid window's own.
    virtual std::intptr_t DefWindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    CGXGridWindow* m_pWindow = nullptr;
    // Set by a handler: the plug-ins after this one do not see the message (the grid still does).
    bool m_bSkipOtherPlugins = false;
    // Set by a handler: the message ends here, the grid answers with the handler's result.
    bool m_bExitMessage = false;

protected:
    // The component's message handlers: true when one handles the message; it writes *result and
    // sets the flags as it decides. A component without handlers takes nothing.
    virtual bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                          std::intptr_t* result);
};

// Locks the selection frame (with redraw) for its life, then restores the previous lock.
class CGXLockSelectionFrame {
public:
    explicit CGXLockSelectionFrame(CGXGridCore* grid);
    ~CGXLockSelectionFrame();
    CGXLockSelectionFrame(const CGXLockSelectionFrame&) = delete;
    CGXLockSelectionFrame& operator=(const CGXLockSelectionFrame&) = delete;

private:
    CGXGridCore* m_pGrid;
    bool m_bOldLock;
};

// Interfaces of a data source and a data object for data transfer between programs, and of a tip
// control. The grid keeps none of them: it offers no such transfer and no tips through them.
class CGXNoOleDataSourceProxy {
public:
    virtual ~CGXNoOleDataSourceProxy() = default;
    virtual void CacheData(unsigned format, const std::string& data) = 0;
    virtual void DelayRenderData(unsigned format) = 0;
    virtual bool DoDragDrop(unsigned effects) = 0;
    virtual void SetClipboard() = 0;
    virtual void Empty() = 0;
};

class CGXNoOleDataObjectProxy {
public:
    virtual ~CGXNoOleDataObjectProxy() = default;
    virtual bool IsDataAvailable(unsigned format) = 0;
    virtual std::string GetData(unsigned format) = 0;
};

class CGXNoToolTipCtrlProxy {
public:
    virtual ~CGXNoToolTipCtrlProxy() = default;
    virtual bool Create(CGXGridWindow* parent) = 0;
    virtual void Activate(bool active) = 0;
    virtual void AddTool(CGXGridWindow* window, const std::string& text) = 0;
    virtual void RelayEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual void SetDelayTime(unsigned milliseconds) = 0;
};
