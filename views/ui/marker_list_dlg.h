// The "Markers" dialog: the marked ranges of the user types 3 to 13 of one measurement in a list,
// with details, insert, delete, the types' settings and a copy as text. It works on a copy of the
// measurement's marker map and writes it back only on OK.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/qt/dialog.h"
#include "project/marker_map.h"
#include "views/marker_rows.h"

class CAxis;
class CHistoryView;
class CInstrumentData;
class CMarkerRowModel;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QTableView;

namespace platform {
class Document;
}

class CMarkerDialog : public platform::Dialog {
public:
    // The view gives the time axis, the measurement data with their marker map, and the read-only
    // flag of its document.
    explicit CMarkerDialog(CHistoryView* view, QWidget* parent = nullptr);
    // The same parts given one by one (document may be null).
    CMarkerDialog(const CAxis* axis, CInstrumentData* data, int readOnly, platform::Document* document,
                  QWidget* parent = nullptr);
    ~CMarkerDialog() override;

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

    void OnDetails();
    void OnInsert();
    void OnDelete();
    void OnProperties();
    void OnToClipboard();
    void OnHelp();
    // A click or right click on a row (-1: beside the rows) makes it the current row.
    void OnListClick(int row);
    // A double click: the details of the current row.
    void OnListDblClk();
    // A row became selected: it is the current row.
    void OnListItemChanged(int row);
    // A key pressed in the list; the Delete key deletes as "Delete" does while that is enabled.
    void OnListKeyDown(int key);
    // Draws a cell of a row of the marker list (control 1096 only): highlight colours for the
    // selected row, the list's background otherwise, the text on one line shortened with "...", a
    // focus rectangle on the focused row while the list has the keyboard focus.
    void OnDrawItem(int controlId, QPainter& painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const;

    void FillList();
    // Widens each column to its header, and the start time and duration columns to their longest text.
    void FitColumns();
    // The marker of a row (-1: the selected row): its type, list and position; false when none.
    bool GetMarkerAt(int row, std::int32_t& type, CMarkerList*& list, std::int64_t& position);
    void EditMarker(bool insert, int row);
    bool CanDelete() const;
    // The row of a range of the measurement's map equal in bounds, for the current row; -1 when none.
    int RowOfRange(const CRange& range);

    const std::vector<CMarkerRow>& GetRows() const { return m_rows; }
    const std::vector<CMarkerColumn>& GetColumns() const { return m_columns; }
    CMarkerMap& GetWorkingMap() { return m_working; }
    QTableView* GetList() const;
    // The list as the clipboard gets it.
    std::string ListText() const { return MarkerListText(m_columns, m_rows); }

    int m_nCurrentRow = 0;

private:
    void EnableButtons();

    CHistoryView* m_pView = nullptr;
    const CAxis* m_pAxis = nullptr;
    CInstrumentData* m_pData = nullptr;
    CMarkerMap* m_pDataMap = nullptr;
    platform::Document* m_pDocument = nullptr;
    CMarkerMap m_working;
    int m_bReadOnly = 1;
    std::int32_t m_nFirst = 0, m_nLast = 0;
    std::vector<CMarkerColumn> m_columns;
    std::vector<CMarkerRow> m_rows;
    CMarkerRowModel* m_pModel = nullptr;
};
