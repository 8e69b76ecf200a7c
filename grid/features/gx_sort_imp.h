// Sorting the rows of a range by key columns (or the columns by key rows): the key texts come from
// the cells' controls, each automatic key becomes numbers, dates or texts, equal keys keep their
// order, and the data store reorders the range in one move with one undo command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/features/gx_sort_info.h"

struct GXSortKeyColumns;
class CGXControl;

// While a sort reads the keys of one row (column): for each key whether its cell's control wrote it
// in its own notation (a day number or an amount with "." as the decimal point), and the answer for
// the control asked last.
struct GXSortControlWritten {
    std::vector<std::uint8_t> flags;
    const CGXControl* lastControl = nullptr;
    bool lastOwn = false;
};

class CGXGridSortImp : public CGXAbstractGridSortImp {
public:
    void SortKeys(CGXGridCore* grid, CGXSortKeyArray& keys) override;
    void SortRows(CGXGridCore* grid, const CGXRange& range, CGXSortInfoArray& info, int flags) override;
    bool MoveDataRows(CGXGridCore* grid, const std::vector<std::uint32_t>& order, const CGXRange& range,
                      int flags, int cmdType) override;
    bool StoreMoveDataRows(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                           const CGXRange& range) override;
    void UpdateMoveDataRows(CGXGridCore* grid, const CGXRange& range, int flags, bool createHint) override;
    void GetSortKeysRow(CGXGridCore* grid, std::uint32_t row, const CGXSortInfoArray& info,
                        std::vector<std::string>& keys) override;
    void SortCols(CGXGridCore* grid, const CGXRange& range, CGXSortInfoArray& info, int flags) override;
    bool MoveDataCols(CGXGridCore* grid, const std::vector<std::uint32_t>& order, const CGXRange& range,
                      int flags, int cmdType) override;
    bool StoreMoveDataCols(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                           const CGXRange& range) override;
    void UpdateMoveDataCols(CGXGridCore* grid, const CGXRange& range, int flags, bool createHint) override;
    void GetSortKeysCol(CGXGridCore* grid, std::uint32_t col, const CGXSortInfoArray& info,
                        std::vector<std::string>& keys) override;
    // A double click on a column header sorts the rows by that column, on a row header the
    // columns by that row; ascending, then descending on the same header.
    bool OnHeaderDblClk(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, unsigned flags, int x,
                        int y) override;

    // While a sort of rows reads its keys: the key columns' compositions, which the key cells of
    // plain rows take with their own values (null otherwise).
    GXSortKeyColumns* m_pKeyColumns = nullptr;
    // While a sort reads the keys: which of them the cells' controls wrote themselves (null otherwise).
    GXSortControlWritten* m_pControlWritten = nullptr;
};

// The marks a number key is read with: the decimal mark and the digit-group mark (0: none).
struct GXSortNumberMarks {
    char decimal = '.';
    char group = ',';
};
// The marks of the user's regional settings, as the program's value display takes them.
GXSortNumberMarks GXUserSortNumberMarks();

// The steps of a sort after the key texts are read, for every caller that has them: automatic
// detection of each key's type (every record's texts seen), conversion of number and date keys
// (their texts emptied) and the stable ordering of the records.
void GXDetectSortKeyType(CGXSortInfo& info, std::string_view text);
void GXResolveSortKeyTypes(CGXSortInfoArray& info);
// Number keys are read in the user's notation (GXUserSortNumberMarks), those flagged in
// controlWritten (record by record, one entry per key) with "." as the decimal point and no grouping.
void GXConvertSortKeys(CGXSortInfoArray& info, CGXSortKeyArray& records,
                       const std::vector<std::uint8_t>* controlWritten = nullptr);
void GXSortRecords(CGXSortKeyArray& records);
// The order of two converted records by their keys in turn (the keys of a's sort info): dates on a
// continuous scale, numbers by value, texts by the locale's collation; descending keys reversed, equal
// records by their starting positions. Below 0 when a goes first.
int CompareSortRecords(const CGXSortKey& a, const CGXSortKey& b);

// Whether a key text reads as a number (only "0123456789,.-e ", not a minus sign followed
// by a second one) and its value: the group marks dropped, the decimal mark read as the point.
bool GXIsSortNumber(std::string_view text);
double GXSortNumber(std::string_view text, GXSortNumberMarks marks = {});
