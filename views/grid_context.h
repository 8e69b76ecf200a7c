// The contract between the measurement grid window and the view that owns it: the view names the
// parameter each grid column shows and hands out the row object that serves each row; the row object
// gives the cell's text, colour and alignment and decides about editing and clicks. The row order
// (the grid window's row map) is kept here too, so that it is built and sorted without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGridObject {
public:
    virtual ~CGridObject() = default;
    // Index into the grid window's colour table (0 white ... 7 black).
    virtual int GetColorIndex(int columnId) = 0;
    // 1 centre, 2 right, any other value left.
    virtual int GetAlignment(int columnId) = 0;
    virtual std::string GetText(int columnId) = 0;
    virtual std::string GetEditText(int columnId) = 0;
    virtual bool CanEdit(int columnId) = 0;
    virtual bool ValidateText(int columnId, const std::string& text) = 0;
    // x, y in the grid window's client coordinates.
    virtual bool OnRightClick(int columnId, unsigned flags, int x, int y) = 0;
    virtual bool OnDoubleClick(int columnId, unsigned flags, int x, int y) = 0;
    virtual bool OnDeleteKey() = 0;
    virtual void OnCurrentCellMoved(int gridRow) = 0;
    virtual int Reserved1() { return 0; }
    virtual int Reserved2() { return 0; }
};

class CGridContext {
public:
    virtual ~CGridContext() = default;
    // The column id of grid column index (from 0), or -1.
    virtual int GetColumnId(int index) = 0;
    // The row object of a row index, or null.
    virtual CGridObject* GetRowObject(int rowIndex) = 0;
    // Whether row a sorts before row b under the selected column.
    virtual bool CompareRows(int a, int b, int selectedColumn) = 0;
    virtual bool OnKeyLeftRight(bool right) = 0;
    virtual void OnColumnSelected(int columnId) = 0;
};

// The row map of count rows: entry 0 (the header row) -1, then the row indexes 0 .. count - 1, the
// entries from 1 on sorted stably by the context's CompareRows under the selected column.
void BuildRowMap(std::vector<int>& map, std::uint32_t count, CGridContext& context, int selectedColumn);
// Sorts the entries from 1 on again (the header entry stays in front).
void SortRowMap(std::vector<int>& map, CGridContext& context, int selectedColumn);
