// Cell blocks as clipboard data and back: tab-separated text lines, and the grid's own style format
// (row count, column count, then the cells' styles as one object array, row by row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "platform/archive.h"

class CGXGridCore;

// The largest block of the style format: rows, columns and cells below kGXStyleBlockCells.
inline constexpr std::uint32_t kGXStyleBlockMaxRows = 32767;
inline constexpr std::uint32_t kGXStyleBlockMaxCols = 32767;
inline constexpr std::uint64_t kGXStyleBlockCells = 1073741823;

// The rows and columns that a range list covers, each as merged ascending intervals; whole rows,
// columns and the table become the cells below the header rows and right of the header columns.
struct GXBlockIntervals {
    std::vector<ROWCOL> rowFirsts, rowLasts, colFirsts, colLasts;
    std::uint64_t rows = 0, cols = 0;
};
GXBlockIntervals GXCollectIntervals(CGXGridCore* grid, const CGXRangeList& list);
// A whole-row, whole-column or table range as the cells it stands for.
CGXRange GXExpandToCells(CGXGridCore* grid, const CGXRange& range);

// The object array of the style format: one entry a cell, null for a cell without a stored style.
class CGXStyleBlockArray : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXStyleBlockArray)
public:
    void Serialize(platform::Archive& ar) override;
    // Reads the array's object reference expecting exactly count entries; anything else raises the
    // archive exception before a slot is allocated.
    void Load(platform::Archive& ar, std::uint64_t count);

    std::vector<std::unique_ptr<CGXStyle>> m_styles;
};

class CGXGridTextDataExchangeImp : public CGXAbstractGridTextDataExchangeImp {
public:
    bool WriteRangeText(CGXGridCore* grid, platform::ByteStream& file, const CGXRangeList& list) override;
    std::string GetCellCopyText(CGXGridCore* grid, std::uint32_t row, std::uint32_t col) override;
    bool PasteTextFromBuffer(CGXGridCore* grid, const char* text, std::size_t length,
                             const CGXRange& range) override;
    bool StorePastedCellText(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, const std::string& text,
                             int flags, const CGXStyle* style) override;
    bool MeasureTextBlock(CGXGridCore* grid, const char* text, std::size_t length, std::uint32_t& rows,
                          std::uint32_t& cols) override;
};

class CGXGridStyleDataExchangeImp : public CGXAbstractGridStyleDataExchangeImp {
public:
    // flags bit 1: the composed styles, else the cells' own; each cell's through GetStyleForCopy.
    bool WriteRangeStyles(CGXGridCore* grid, platform::Archive& ar, const CGXRangeList& list,
                          unsigned flags) override;
    // composed false: the cell's own stored style (false when it has none), else the composed one.
    bool GetCellCopyStyle(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXStyle& style,
                          bool composed) override;
    // skipSizeCheck false: a block whose bottom-right corner differs from the target's is pasted
    // only when the user agrees.
    bool ReadPastedStyles(CGXGridCore* grid, platform::Archive& ar, const CGXRange& range,
                          bool skipSizeCheck) override;
};

// Shows a grid message from the string table (OK box).
void GXShowGridMessage(unsigned id);
