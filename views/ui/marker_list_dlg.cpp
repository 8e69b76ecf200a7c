/*
 * Shows the marked ranges as table rows and lets the user edit them. OnInitDialog copies the
 * marker map to m_working and builds the table. FillList derives m_rows from that copy, and the
 * table model and the painting delegate read the dialog's vectors directly, so every edit of
 * m_working has to end in FillList. Clicks and selection changes meet in m_nCurrentRow, which
 * decides the buttons and the range to open. A row leads back to its range by type and position,
 * which hold only until the next edit.
 */
#include "views/ui/marker_list_dlg.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

#include "platform/qt/clipboard.h"
#include "views/ui/html_help.h"
#include "app/utilities.h"
#include "platform/document.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/resources.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_def.h"
#include "views/ui/history_view.h"
#include "views/ui/marker_details_dlg.h"
#include "views/ui/marker_setup.h"

namespace {

constexpr int kDetails = 1091, kInsert = 1092, kDelete = 1093, kProperties = 1094, kClipboard = 1095;
constexpr int kList = 1096, kHelp = 9;
// Row texts are read into a buffer of 260 characters.
constexpr int kTextLimit = 259;

QString CellText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    if (s.size() > kTextLimit) {
        int cut = kTextLimit;
        // The 259th unit may be the first half of a surrogate pair; the cut then moves to 258, as
        // half a pair is no character.
        if (s.at(cut - 1).isHighSurrogate())
            --cut;
        s.truncate(cut);
    }
    return s;
}

// The longest front of the text that fits with "..." (at least one character), or the text itself.
QString Ellipsized(const QFontMetrics& fm, const QString& text, int width)
{
    if (text.isEmpty() || fm.horizontalAdvance(text) <= width)
        return text;
    const int dots = fm.horizontalAdvance(QStringLiteral("..."));
    // Binary search for the count of characters to keep. With 10 characters of 8 pixels, dots of
    // 12 and a width of 60: lo 1, hi 9 tries 5 (52 fits), then 7 (68 does not), then 6 (60 fits),
    // so 6 stay. One character is never tested, so a very narrow cell still gets one and the dots.
    int lo = 1, hi = static_cast<int>(text.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid)) + dots <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 1 && text.at(lo - 1).isHighSurrogate())
        --lo;
    return text.left(std::max(lo, 1)) + QStringLiteral("...");
}

} // namespace

// The rows as a table for the list view; it reads the dialog's columns and rows.
class CMarkerRowModel : public QAbstractTableModel {
public:
    // Holds references, not copies: the two vectors must outlive the model, and m_rows may change
    // only if Reset follows, or the view keeps asking for rows that are gone.
    CMarkerRowModel(const std::vector<CMarkerColumn>& columns, const std::vector<CMarkerRow>& rows,
                    QObject* parent)
        : QAbstractTableModel(parent), m_columns(columns), m_rows(rows)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const auto& cells = m_rows[static_cast<std::size_t>(index.row())].cells;
        const auto c = static_cast<std::size_t>(index.column());
        return c < cells.size() ? CellText(cells[c]) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(m_columns.size()))
            return QString::fromStdString(m_columns[static_cast<std::size_t>(section)].title);
        return {};
    }
    // Called after m_rows was refilled. The reset clears the table's selection and current row
    // without a selection signal, so m_nCurrentRow keeps its value and FillList can select that
    // row again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const std::vector<CMarkerColumn>& m_columns;
    const std::vector<CMarkerRow>& m_rows;
};

namespace {

// The list's rows are drawn by their dialog.
class CMarkerRowDelegate : public QStyledItemDelegate {
public:
    CMarkerRowDelegate(const CMarkerDialog& dialog, QObject* parent)
        : QStyledItemDelegate(parent), m_dialog(dialog)
    {
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_dialog.OnDrawItem(kList, *p, option, index);
    }

private:
    const CMarkerDialog& m_dialog;
};

// Mouse presses (left and right) and the Delete key of the list.
class CListEvents : public QObject {
public:
    CListEvents(CMarkerDialog* dialog, QTableView* view) : QObject(view), m_dialog(dialog), m_view(view) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_view->viewport() && e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
                const QModelIndex at = m_view->indexAt(me->position().toPoint());
                m_dialog->OnListClick(at.isValid() ? at.row() : -1);
                // A left press goes on to the table, which needs it to recognise a double click on
                // the same cell; a right press ends here, as OnListClick has already selected the
                // row.
                return me->button() == Qt::RightButton;
            }
        }
        if (watched == m_view && e->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
            m_dialog->OnListKeyDown(Qt::Key_Delete);
            return true;
        }
        return false;
    }

private:
    CMarkerDialog* m_dialog;
    QTableView* m_view;
};

void RegisterRowList()
{
    static const bool registered = [] {
        platform::RegisterComponentWidget("MarkerRows", [](QWidget* p) { return new QTableView(p); });
        return true;
    }();
    (void)registered;
}

} // namespace

CMarkerDialog::CMarkerDialog(CHistoryView* view, QWidget* parent)
    : platform::Dialog(197, parent), m_pView(view)
{
    RegisterRowList();
    if (view) {
        m_pAxis = view->GetXAxis();
        m_pData = view->GetInstrumentData();
        if (m_pData)
            m_pDataMap = &m_pData->GetMarkerMap();
        // A document of another class leaves m_bReadOnly at its initial 1, so the dialog then
        // allows no insert.
        if (auto* doc = dynamic_cast<CInstrumentDoc*>(view->GetDocument()))
            m_bReadOnly = doc->GetStateFlag();
        m_pDocument = view->GetDocument();
    }
    HandleCommand(kDetails, [this] { OnDetails(); });
    HandleCommand(kInsert, [this] { OnInsert(); });
    HandleCommand(kDelete, [this] { OnDelete(); });
    HandleCommand(kProperties, [this] { OnProperties(); });
    HandleCommand(kClipboard, [this] { OnToClipboard(); });
    HandleCommand(kHelp, [this] { OnHelp(); });
}

// Runs the other constructor with a null view for the registration and the command handlers, then
// fills in what the view would have given. Without data m_pDataMap stays null: the working map is
// left empty and OK writes no map back.
CMarkerDialog::CMarkerDialog(const CAxis* axis, CInstrumentData* data, int readOnly,
                             platform::Document* document, QWidget* parent)
    : CMarkerDialog(static_cast<CHistoryView*>(nullptr), parent)
{
    m_pAxis = axis;
    m_pData = data;
    m_pDataMap = data ? &data->GetMarkerMap() : nullptr;
    m_bReadOnly = readOnly;
    m_pDocument = document;
}

CMarkerDialog::~CMarkerDialog() = default;

QTableView* CMarkerDialog::GetList() const
{
    return qobject_cast<QTableView*>(GetDlgItem(kList));
}

bool CMarkerDialog::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    if (m_pDataMap)
        m_working = *m_pDataMap;
    m_columns = MarkerColumns(m_bReadOnly != 0, CParamDef(40).GetName());
    if (QTableView* list = GetList()) {
        // The table is the parent and deletes the model, the delegate and the event filter with
        // itself; m_pModel only points to the model.
        m_pModel = new CMarkerRowModel(m_columns, m_rows, list);
        list->setModel(m_pModel);
        list->setItemDelegate(new CMarkerRowDelegate(*this, list));
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setShowGrid(false);
        list->setWordWrap(false);
        list->setTabKeyNavigation(false);
        list->verticalHeader()->hide();
        list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
        list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        list->horizontalHeader()->setHighlightSections(false);
        for (std::size_t c = 0; c < m_columns.size(); ++c)
            list->setColumnWidth(static_cast<int>(c), m_columns[c].width);
        auto* events = new CListEvents(this, list);
        list->viewport()->installEventFilter(events);
        list->installEventFilter(events);
        QObject::connect(list, &QAbstractItemView::doubleClicked, this,
                         [this](const QModelIndex&) { OnListDblClk(); });
        // setModel replaces the selection model, so this connection has to come after it. It
        // carries the moves by keyboard to m_nCurrentRow; an invalid index, as after clear(), is
        // passed over.
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                         [this](const QModelIndex& now, const QModelIndex&) {
                             if (now.isValid())
                                 OnListItemChanged(now.row());
                         });
    }
    // All three start disabled. Insert depends only on the read-only flag and is settled here; the
    // other two depend on the rows and are set by EnableButtons at the end of FillList.
    for (int id : {kDetails, kInsert, kDelete})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(false);
    if (QWidget* insert = GetDlgItem(kInsert))
        insert->setEnabled(m_bReadOnly == 0);
    FillList();
    UpdateData(false);
    return true;
}

void CMarkerDialog::DoDataExchange(platform::DataExchange& dx)
{
    for (int id : {kDetails, kList, kInsert, kDelete})
        dx.PrepareCtrl(id);
}

void CMarkerDialog::FitColumns()
{
    // Every column is as wide as its header needs, so no title runs into the next. The start times
    // and durations are shown whole too: their columns widen to their longest text in the list's
    // font (the other columns shorten long names with "...").
    QTableView* list = GetList();
    if (!list)
        return;
    const QFontMetrics fm(list->font());
    QHeaderView* header = list->horizontalHeader();
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        // Each fit starts again from the column's own width, so a column narrows once its longest
        // text is gone, and a width dragged by the user lasts until the next FillList.
        int width = std::max(m_columns[c].width, header->sectionSizeHint(static_cast<int>(c)));
        if (c < 2) {
            const int margins = c == 0 ? 2 * 2 : 2 * 6; // as the rows are drawn
            // A text of 90 pixels in column 1 gives 90 + 12 + 1 = 103; OnDrawItem takes off 6 on
            // each side, and the 91 left hold the text without dots.
            for (const CMarkerRow& row : m_rows)
                if (c < row.cells.size())
                    width = std::max(width, fm.horizontalAdvance(CellText(row.cells[c])) + margins + 1);
        }
        list->setColumnWidth(static_cast<int>(c), width);
    }
}

void CMarkerDialog::FillList()
{
    // Without an axis the list stays empty. Without data the index range stays 0 to 0.
    m_rows.clear();
    if (m_pAxis) {
        if (m_pData)
            m_pData->GetIndexRange(m_nFirst, m_nLast);
        BuildMarkerRows(m_working, *m_pAxis, m_nFirst, m_nLast, m_bReadOnly != 0, m_rows);
    }
    if (m_pModel)
        m_pModel->Reset();
    FitColumns();
    if (!m_rows.empty()) {
        // The row number is kept, not the range. After the last of 5 rows was deleted, min(4, 3)
        // selects row 3; after row 1 was deleted, the range that moved up to 1 is selected. A
        // current row of -1 stays -1 and selects nothing.
        m_nCurrentRow = std::min(m_nCurrentRow, static_cast<int>(m_rows.size()) - 1);
        if (QTableView* list = GetList(); list && m_nCurrentRow >= 0) {
            const QModelIndex at = m_pModel->index(m_nCurrentRow, 0);
            list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
            list->scrollTo(at);
        }
    }
    EnableButtons();
}

// Details stays enabled for read-only data, where the ranges can still be looked at. Insert is not
// touched, as it does not depend on the rows.
void CMarkerDialog::EnableButtons()
{
    const bool rows = !m_rows.empty();
    if (QWidget* del = GetDlgItem(kDelete))
        del->setEnabled(rows && CanDelete());
    if (QWidget* details = GetDlgItem(kDetails))
        details->setEnabled(rows);
}

bool CMarkerDialog::CanDelete() const
{
    // Read-only data still let ranges of type 13 go. OnOK writes the map back in that case as
    // well, so the deletion reaches the measurement.
    if (!m_bReadOnly)
        return true;
    return m_nCurrentRow >= 0 && m_nCurrentRow < static_cast<int>(m_rows.size()) &&
           m_rows[static_cast<std::size_t>(m_nCurrentRow)].type == 13;
}

// A caller that uses the list has to check it besides the return value: false leaves the three
// outputs as they were, while true comes with a null list and position -1 when the map has no list
// of that type. The list belongs to m_working.
bool CMarkerDialog::GetMarkerAt(int row, std::int32_t& type, CMarkerList*& list, std::int64_t& position)
{
    if (row < 0) {
        QTableView* view = GetList();
        if (view && view->selectionModel()) {
            const QModelIndexList selected = view->selectionModel()->selectedRows();
            if (!selected.isEmpty())
                row = selected.front().row();
            else if (view->currentIndex().isValid())
                row = view->currentIndex().row();
        }
    }
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    // Type and position are kept apart, so that a list of more than 1,000,000 ranges still names
    // the right one.
    const CMarkerRow& r = m_rows[static_cast<std::size_t>(row)];
    type = r.type;
    list = m_working.GetList(static_cast<MarkerID>(type));
    position = list ? r.position : -1;
    return true;
}

void CMarkerDialog::EditMarker(bool insert, int row)
{
    std::int32_t type = 3;
    CMarkerList* list = nullptr;
    std::int64_t position = -1;
    CMarkerDetails details;
    details.m_model.m_nStart = m_nLast;
    details.m_model.m_nEnd = m_nLast;
    details.m_nEmbed = 0;
    if (!insert) {
        if (!GetMarkerAt(row, type, list, position) || !list || position < 0 ||
            position >= static_cast<std::int64_t>(list->GetCount()))
            return;
        auto it = list->begin();
        std::advance(it, position);
        const CRange& range = *it;
        details.m_model.m_nStart = range.start;
        details.m_model.m_nEnd = range.end;
        details.m_strRemark = range.GetName();
        details.m_strFileName = range.GetAttachedFilePath();
        details.m_strFilePath = range.GetAttachedFileText();
        // The dialog counts the reverse of the flag: 0 is embedded, 1 is not. The insert at the
        // end turns it back, so only 0 gives an embedded file.
        details.m_nEmbed = range.IsAttachedFileEmbedded() ? 0 : 1;
    }
    details.m_pMarkerMap = &m_working;
    details.m_model.m_pAxis = m_pAxis;
    details.m_model.m_bReadOnly = m_bReadOnly;
    details.m_pData = m_pData;
    details.m_model.m_nDataFirst = m_nFirst;
    details.m_model.m_nDataLast = m_nLast;
    details.m_model.m_nMarkerType = type;
    if (details.DoModal() != platform::IDOK || m_bReadOnly)
        return;
    // An edit is a removal followed by an insert, which also covers a change of type: a range
    // taken from list 3 may go into list 5. The removal comes first because an insert into the
    // same list could shift position; type still holds the old type, and the new one is in the
    // model.
    if (!insert) {
        list = m_working.GetList(static_cast<MarkerID>(type));
        if (!list)
            return;
        list->RemoveAt(static_cast<std::size_t>(position));
    }
    // The chosen type's list, made when the map has none (also for an insert).
    const auto chosen = static_cast<MarkerID>(details.m_model.m_nMarkerType);
    CMarkerList* target = m_working.GetList(chosen);
    if (!target) {
        auto made = std::make_unique<CMarkerList>(0);
        target = made.get();
        m_working.SetAt(chosen, std::move(made));
    }
    target->Insert(CRange(details.m_model.m_nStart, details.m_model.m_nEnd, details.m_strRemark,
                          details.m_strFileName, 0, details.m_nEmbed == 0 ? 1 : 0, details.m_strFilePath));
    FillList();
}

void CMarkerDialog::OnDetails()
{
    EditMarker(false, m_nCurrentRow);
}

void CMarkerDialog::OnInsert()
{
    if (!m_bReadOnly)
        EditMarker(true, -1);
}

void CMarkerDialog::OnDelete()
{
    // Row -1 asks for the selected row. CanDelete is the caller's part: the button's state, which
    // OnListKeyDown also asks, lets only permitted rows through.
    std::int32_t type = 0;
    CMarkerList* list = nullptr;
    std::int64_t position = -1;
    if (!GetMarkerAt(-1, type, list, position) || !list || position < 0)
        return;
    list->RemoveAt(static_cast<std::size_t>(position));
    FillList();
}

void CMarkerDialog::OnProperties()
{
    std::int32_t type = 3;
    CMarkerList* list = nullptr;
    std::int64_t position = -1;
    if (!GetMarkerAt(-1, type, list, position))
        type = 3;
    platform::PropertySheet sheet(platform::ResourceQString(183), this);
    sheet.m_dwFlags |= platform::PSH_PROPTITLE | platform::PSH_USEHICON;
    const QImage strip = platform::LoadBitmapResource(312);
    if (!strip.isNull())
        sheet.SetSheetIcon(QIcon(QPixmap::fromImage(strip.copy(0, 0, 16, 16))));
    // The page gets the working map as its target, so its changes, too, reach the measurement only
    // with this dialog's OK.
    CMarkerSetup page(&m_working, m_bReadOnly, type, 183, 0);
    sheet.AddPage(&page);
    if (sheet.DoModal() != platform::IDOK)
        return;
    page.Apply();
    // Here type is still the one the page was opened with, also when the user has moved on to
    // another marker in the page.
    m_working.ShareResultCorrection(static_cast<MarkerID>(type));
    FillList();
}

void CMarkerDialog::OnToClipboard()
{
    CClipboard clipboard(this);
    if (clipboard.IsOpen())
        SetClipboardText(ListText());
}

void CMarkerDialog::OnHelp()
{
    ShowHelp(0x20000 + 197, 1);
}

void CMarkerDialog::OnListClick(int row)
{
    // Stored directly, because the selection signal cannot do it for -1: the handler in
    // OnInitDialog ignores an invalid row.
    m_nCurrentRow = row;
    if (QTableView* list = GetList()) {
        // A click beside the rows leaves no row selected or focused, so that Delete cannot take a
        // range the user did not pick.
        if (row >= 0)
            list->selectionModel()->setCurrentIndex(
                m_pModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            list->selectionModel()->clear();
    }
    EnableButtons();
}

void CMarkerDialog::OnListDblClk()
{
    EditMarker(false, m_nCurrentRow);
}

void CMarkerDialog::OnListItemChanged(int row)
{
    m_nCurrentRow = row;
    EnableButtons();
}

void CMarkerDialog::OnListKeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return;
    if (QWidget* button = GetDlgItem(kDelete); button && button->isEnabled())
        OnDelete();
}

void CMarkerDialog::OnDrawItem(int controlId, QPainter& painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    if (controlId != kList)
        return;
    QTableView* list = GetList();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    painter.save();
    // The Active colours are used in each state, so the selected row looks the same when the list
    // has lost the focus.
    painter.fillRect(option.rect, selected ? pal.color(QPalette::Active, QPalette::Highlight)
                                           : pal.color(QPalette::Active, QPalette::Base));
    painter.setPen(selected ? pal.color(QPalette::Active, QPalette::HighlightedText)
                            : pal.color(QPalette::Active, QPalette::Text));
    painter.setFont(option.font);
    // The first column 2 pixels inside its edges, every other 6.
    const int margin = index.column() == 0 ? 2 : 6;
    const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    const QString full = index.data(Qt::DisplayRole).toString();
    const QString shown = Ellipsized(option.fontMetrics, full, area.width());
    // The column's alignment holds only for a text that was not shortened.
    Qt::Alignment align = Qt::AlignLeft;
    if (shown == full && list)
        align = list->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask;
    painter.drawText(area, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    // The row's cells share one dotted rectangle: each draws its top and bottom, the first adds
    // the left side and the last the right.
    if (list && list->hasFocus() && list->currentIndex().row() == index.row()) {
        painter.setPen(
            QPen(pal.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text), 1,
                 Qt::DotLine));
        const QRect r = option.rect.adjusted(0, 0, -1, -1);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        if (index.column() == 0)
            painter.drawLine(r.topLeft(), r.bottomLeft());
        if (index.column() == index.model()->columnCount() - 1)
            painter.drawLine(r.topRight(), r.bottomRight());
    }
    painter.restore();
}

int CMarkerDialog::RowOfRange(const CRange& range)
{
    if (!m_pDataMap || !m_pAxis)
        return -1;
    std::int32_t first = 0, last = 0;
    if (m_pData)
        m_pData->GetIndexRange(first, last);
    // Built from the measurement's map and not from m_rows, so the row can be found before the
    // dialog is shown, when m_rows is still empty. The number fits the list while m_working equals
    // that map.
    std::vector<CMarkerRow> rows;
    BuildMarkerRows(*m_pDataMap, *m_pAxis, first, last, m_bReadOnly != 0, rows);
    return FindMarkerRow(rows, *m_pDataMap, range);
}

void CMarkerDialog::OnOK()
{
    // The map is written before the document is marked as modified, and the mark is set even when
    // nothing was edited.
    if (m_pDataMap)
        *m_pDataMap = m_working;
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(true);
    EndDialog(platform::IDOK);
}
