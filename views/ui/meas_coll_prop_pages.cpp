/*
 * Moves a measurement's texts between the members of a family of property pages and their dialog
 * controls, and adapts most of the pages as they open. The members have to be filled before a page
 * opens, because the OnInitDialog overrides pass some of them to rule functions and let ApplyRows
 * hide, show and relabel controls before the base class runs. DoDataExchange works in both
 * directions: ShowTexts only fills controls, while ExchangeLimitedText also checks the typed text
 * and takes it back, which only pages 1 and 4 use. The CIC page builds its list itself, and a
 * delegate sends each cell back to the page's OnDrawItem.
 */
#include "views/ui/meas_coll_prop_pages.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "app/utilities.h"
#include "project/project_text.h"
#include "values/ui/time_exchange.h"

namespace {

// String ids of the labels' default texts.
constexpr unsigned IDS_BROAD_BAND_MEASUREMENTS = 524;
constexpr unsigned IDS_BROAD_BAND_STATISTICS = 525;
constexpr unsigned IDS_ELAPSED_TIME = 520;
constexpr unsigned IDS_OCTAVE_MEASUREMENTS = 511;
constexpr unsigned IDS_PEAKS_OVER = 523;
constexpr unsigned IDS_WQ7731 = 536;
constexpr unsigned IDS_POL_VOLTAGE = 531;

// Length limits of the editable texts.
constexpr int kNoteCharacters = 1024;
// Applies to the two editable texts of page 4.
constexpr int kSerialCharacters = 25;

// At most this many characters of an editable text show (a single-line edit holds 32,767; a multi-line
// one lays out a long line slowly). A longer text is over its limit anyway and is refused until the user
// shortens it, so nothing cut off is stored unseen.
constexpr int kShownCharacters = 32767;
// Both cuts must stay above the limits passed to ExchangeLimitedText. A text cut to 8192 is still
// over 1024 and so is refused; a cut at or below the limit would let the shortened text pass and
// replace the full one.
constexpr int kShownLinesCharacters = 8192;

// The CIC list's place on its page, in dialog units.
constexpr int kListX = 7, kListY = 43, kListWidth = 236, kListHeight = 140;

// Changes text in place. from must not be empty, since an empty string is found at every position
// and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains from is not
    // matched again. With "\n" to "\r\n", "a\nb" matches at 1, becomes "a\r\nb", and the search
    // goes on at 3, the "b".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Whole characters while they fit with "..." after them; at least one character.
QString Shortened(const QFontMetrics& metrics, const QString& text, int width)
{
    // A text that fits comes back unchanged; OnDrawItem compares the result with its input to
    // learn whether anything was cut.
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= width)
        return text;
    const int dots = metrics.horizontalAdvance("...");
    // The whole text is known to be too wide, so the search starts one character shorter. A
    // one-character text starts at 1 and keeps its character.
    int k = static_cast<int>(text.size()) > 1 ? static_cast<int>(text.size()) - 1 : 1;
    // Tries ever shorter beginnings. With characters 10 wide, dots 9 and width 35, "ABCDE" fails
    // at 4 (49) and 3 (39) and fits at 2 (29), giving "AB...". A length of 1 is not measured, so
    // in a very narrow column the result can be wider than width.
    for (; k > 1; --k)
        if (metrics.horizontalAdvance(text.left(k)) + dots <= width)
            break;
    return text.left(k) + "...";
}

// The CIC list's rows are drawn by their page.
class CicRowDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the page. The list is the page's child and the delegate the list's
    // child, so Qt deletes both along with the page.
    CicRowDelegate(const CMeasCollPropPage5& page, QObject* parent)
        : QStyledItemDelegate(parent), m_page(page)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class's paint is not called, so background, text and selection colours all come
        // from OnDrawItem; 1285 is the one id it accepts.
        m_page.OnDrawItem(1285, *painter, option, index);
    }

private:
    const CMeasCollPropPage5& m_page;
};

} // namespace

// The CIC list: report rows, one selection, the focused row framed while the list has the focus.
class CicListWidget : public QTreeWidget {
public:
    explicit CicListWidget(CMeasCollPropPage5& page) : QTreeWidget(&page)
    {
        setRootIsDecorated(false);
        // Lets the view measure one row and use that height for all, which holds because every row
        // is a single line of text.
        setUniformRowHeights(true);
        setItemsExpandable(false);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setAllColumnsShowFocus(true);
        // A view does not take ownership of its delegate; the parent passed here is what gets it
        // deleted.
        setItemDelegate(new CicRowDelegate(page, this));
        // Keeps the last column at the width OnInitDialog sets instead of stretching it to the
        // list's edge.
        header()->setStretchLastSection(false);
        // Keeps column 0 leftmost; OnDrawItem gives that column a smaller inset than the others.
        header()->setSectionsMovable(false);
    }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override
    {
        // The cells are painted first because each one fills its whole rectangle and would cover a
        // frame drawn earlier.
        QTreeWidget::drawRow(painter, option, index);
        // The row number alone identifies the row, since the list holds only top-level items.
        // Without a current item currentIndex().row() is -1 and no row matches.
        if (hasFocus() && index.row() == currentIndex().row()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // initFrom has set the rectangle to the whole widget, so it is narrowed to the row
            // here.
            focus.rect = option.rect;
            focus.backgroundColor = palette().color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
        }
    }
};

CMeasCollPropPage::CMeasCollPropPage(unsigned templateId, unsigned captionId)
    : CZRPropertyPage(templateId, captionId)
{
}

void CMeasCollPropPage::ApplyRows(const MeasInfoPageRows& rows)
{
    // An id without a control on the page is skipped. Hiding comes before showing, so an id in
    // both lists ends up visible.
    for (int id : rows.hidden)
        if (QWidget* control = GetDlgItem(id))
            control->hide();
    for (int id : rows.shown)
        if (QWidget* control = GetDlgItem(id))
            control->show();
    for (const auto& [id, text] : rows.labels)
        SetDlgItemText(id, QString::fromStdString(text));
}

void CMeasCollPropPage::ShowTexts(platform::DataExchange& dx,
                                  std::initializer_list<std::pair<int, std::string*>> texts)
{
    // When the page is saved the members stay as they were given, whatever the controls hold.
    if (dx.m_bSaveAndValidate)
        return;
    for (const auto& [id, text] : texts)
        platform::DDX_Text(dx, id, *text);
}

// Showing works on a copy and leaves text untouched, even when the display is cut. Saving reads
// into a local value, brings its line breaks into one form, checks it, and assigns it to text as
// the last step.
void CMeasCollPropPage::ExchangeLimitedText(platform::DataExchange& dx, int id, std::string& text,
                                            int maxChars)
{
    QWidget* control = dx.m_pDlgWnd->GetDlgItem(id);
    // The kind of control decides the line break handling and the display cut. A missing control
    // gives null from qobject_cast and counts as single-line.
    const bool multiline = qobject_cast<QPlainTextEdit*>(control) != nullptr;
    if (!dx.m_bSaveAndValidate) {
        QString shown = QString::fromStdString(text);
        if (multiline)
            shown.replace("\r\n", "\n");
        // The cut counts UTF-16 units. If the last unit kept would be the first half of a
        // surrogate pair, one unit less is kept, so a multi-line text may show 8191 units rather
        // than half a character.
        const int cut = multiline ? kShownLinesCharacters : kShownCharacters;
        if (shown.size() > cut)
            shown.truncate(shown.at(cut - 1).isHighSurrogate() ? cut - 1 : cut);
        std::string utf8 = shown.toStdString();
        // The control is filled before its maximum length is set, and that length depends on the
        // text: with a limit of 25, a text of 20 gets 25, while one of 30 gets 32767, because
        // setMaxLength would otherwise cut it to 25.
        platform::DDX_Text(dx, id, utf8);
        // Typing stops at the limit; a longer text from the header stays whole until it is checked.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setMaxLength(shown.size() <= maxChars ? maxChars : kShownCharacters);
        return;
    }
    std::string value;
    platform::DDX_Text(dx, id, value);
    if (multiline) {
        // All breaks become LF first, then CR LF. Going straight to CR LF would turn an existing
        // "\r\n" into "\r\r\n"; this way "a\r\nb\nc" ends as "a\r\nb\r\nc".
        ReplaceAll(value, "\r\n", "\n");
        ReplaceAll(value, "\n", "\r\n");
    }
    // Checked after the conversion, so each line break of a multi-line text is in the value as two
    // characters, CR and LF.
    platform::DDV_MaxChars(dx, value, maxChars);
    if (!ProjectFileCanHold(value))
        dx.Fail();
    text = value;
}

// The general information page: instrument and application read-only, the four notes editable.
void CMeasCollPropPage1::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1003, &m_strInstrument}, {1004, &m_strApplication}});
    ExchangeLimitedText(dx, 1015, m_strLocation, kNoteCharacters);
    ExchangeLimitedText(dx, 1016, m_strOperator, kNoteCharacters);
    ExchangeLimitedText(dx, 1022, m_strSiteName, kNoteCharacters);
    ExchangeLimitedText(dx, 106, m_strKeywords, kNoteCharacters);
}

CMeasCollPropPage2::CMeasCollPropPage2(unsigned captionId) : CMeasCollPropPage(IDD, captionId)
{
    // Set in the constructor so that whoever fills the page can still replace them before it
    // opens. m_str15 and m_str21 also go into the row rules in OnInitDialog.
    m_str7 = LoadResourceString(IDS_BROAD_BAND_MEASUREMENTS);
    m_str8 = LoadResourceString(IDS_BROAD_BAND_STATISTICS);
    m_str15 = LoadResourceString(IDS_ELAPSED_TIME);
    m_str18 = LoadResourceString(IDS_OCTAVE_MEASUREMENTS);
    m_str21 = LoadResourceString(IDS_PEAKS_OVER);
}

void CMeasCollPropPage2::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    // These pairs are the only link between control and member, and an id has its meaning only
    // within one page: 1156 takes m_str2 here but m_str4 on page 7.
    ShowTexts(dx, {{1072, &m_str1},  {1156, &m_str2},  {1153, &m_str3},  {1154, &m_str4},  {1152, &m_str5},
                   {1155, &m_str6},  {1170, &m_str7},  {1171, &m_str8},  {1161, &m_str9},  {1158, &m_str10},
                   {1159, &m_str11}, {1160, &m_str12}, {1618, &m_str13}, {1619, &m_str14}, {1224, &m_str15},
                   {1329, &m_str16}, {1328, &m_str17}, {1327, &m_str18}, {1459, &m_str19}, {1460, &m_str20},
                   {1169, &m_str21}});
}

bool CMeasCollPropPage2::OnInitDialog()
{
    // The rules read the members, not the controls, so the texts must be in place before the page
    // opens.
    ApplyRows(GeneralMeasurementRows(m_str15, m_str21, m_str16, m_str17));
    return CMeasCollPropPage::OnInitDialog();
}

CMeasCollPropPage3::CMeasCollPropPage3(unsigned captionId) : CMeasCollPropPage(IDD, captionId)
{
    // Default label texts, which can be replaced before the page opens; they are shown in 1129 and
    // 1119 like the other texts.
    m_str10 = LoadResourceString(IDS_WQ7731);
    m_str11 = LoadResourceString(IDS_POL_VOLTAGE);
}

// Read-only, so shown whole whatever their length (a longer text could not be put right).
void CMeasCollPropPage3::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1116, &m_str1},
                   {1004, &m_str2},
                   {1118, &m_str3},
                   {1120, &m_str4},
                   {1122, &m_str5},
                   {1124, &m_str6},
                   {1126, &m_str7},
                   {1128, &m_str8},
                   {1130, &m_str9},
                   {1129, &m_str10},
                   {1119, &m_str11}});
}

void CMeasCollPropPage4::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1277, &m_str1},
                   {1280, &m_str2},
                   {1279, &m_str3},
                   {1276, &m_str4},
                   {1275, &m_str7},
                   {1274, &m_str8},
                   {1278, &m_str9}});
    // m_str5 and m_str6 are left out of the ShowTexts list above because they are read back, each
    // with the 25 character limit.
    ExchangeLimitedText(dx, 1116, m_str5, kSerialCharacters);
    ExchangeLimitedText(dx, 1004, m_str6, kSerialCharacters);
    // Called in both directions, unlike the read-only texts.
    DDX_ZRTime(dx, 1124, m_calibrationTime, true);
}

void CMeasCollPropPage5::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    // The checks are not exchanged here; OnInitDialog copies them from m_checks into the list.
    ShowTexts(dx, {{1283, &m_strReferenceRatio}, {1284, &m_strReferenceTime}, {1281, &m_strReferenceLabel}});
}

bool CMeasCollPropPage5::OnInitDialog()
{
    ApplyRows(CicRows(m_nReferencePresent != 0));
    // The list is built only once. A second call applies the rows again but keeps the existing
    // list, so later changes to m_checks would not appear in it.
    if (!m_pList) {
        m_pList = new CicListWidget(*this);
        m_pList->setObjectName("ctrl1285");
        // Dialog units depend on the font, so place and size are converted to pixels with the
        // page's own font.
        m_pList->setGeometry(platform::DialogUnitsX(font(), kListX), platform::DialogUnitsY(font(), kListY),
                             platform::DialogUnitsX(font(), kListWidth),
                             platform::DialogUnitsY(font(), kListHeight));
        AddControl(1285, m_pList);
        m_pList->show(); // made after the page itself may already show
        // Takes the same flag as CicRows above, so the columns and the visible controls follow the
        // same state.
        const std::vector<CicListColumn> columns = CicListColumns(m_nReferencePresent != 0);
        QStringList titles;
        for (const CicListColumn& column : columns)
            titles << QString::fromStdString(column.title);
        // The labels come first because they create the columns whose widths are set next.
        m_pList->setHeaderLabels(titles);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            m_pList->setColumnWidth(i, columns[i].width);
        for (const std::vector<std::string>& row : CicListRows(m_checks)) {
            QStringList cells;
            for (const std::string& cell : row)
                cells << QString::fromStdString(cell);
            // The tree takes ownership of the item.
            m_pList->addTopLevelItem(new QTreeWidgetItem(cells));
        }
        // With no checks topLevelItem returns null, and nothing is selected or focused. Otherwise
        // the first row becomes current and the list takes the focus, so drawRow frames that row.
        if (QTreeWidgetItem* first = m_pList->topLevelItem(0)) {
            m_pList->scrollToItem(first);
            m_pList->setCurrentItem(first);
            first->setSelected(true);
            m_pList->setFocus();
        }
    }
    return CMeasCollPropPage::OnInitDialog();
}

// Each cell filled with the highlight or the list's background, its text single-line, vertically centred
// and shortened with "..." when it is too wide; the column's alignment holds only for a text that fits.
void CMeasCollPropPage5::OnDrawItem(int controlId, QPainter& painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    if (controlId != 1285)
        return;
    // Paired with restore at the end: the same painter goes on to the next cells and to the focus
    // frame, which must not inherit this pen and font.
    painter.save();
    const bool selected = option.state & QStyle::State_Selected;
    // Uses the active palette whatever the list's state, so the selected row keeps its full
    // highlight when the focus moves elsewhere.
    painter.fillRect(option.rect,
                     option.palette.brush(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(
        option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
    painter.setFont(option.font);
    // Applied on both sides: in a cell 80 wide, column 0 leaves 76 for the text and the other
    // columns 68.
    const int inset = index.column() == 0 ? 2 : 6;
    const QRect area = option.rect.adjusted(inset, 0, -inset, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    const QString shown = Shortened(metrics, text, area.width());
    Qt::Alignment align = Qt::AlignLeft;
    // Equality means nothing was cut, as a shortened text ends in added dots. Only the horizontal
    // part of the alignment is kept; the vertical one is fixed below.
    if (shown == text)
        align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    // A cell without an alignment role gives 0 here and is drawn at the left.
    if (!align)
        align = Qt::AlignLeft;
    painter.drawText(area, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    painter.restore();
}

void CMeasCollPropPage6::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1410, &m_str1},
                   {1409, &m_str2},
                   {1411, &m_str3},
                   {1408, &m_str4},
                   {1419, &m_str5},
                   {1423, &m_str6},
                   {1413, &m_str7},
                   {1412, &m_str8},
                   {1414, &m_str9},
                   {1421, &m_str10},
                   {1417, &m_str11},
                   {1418, &m_str12},
                   {1422, &m_str13},
                   {1416, &m_str14}});
}

bool CMeasCollPropPage6::OnInitDialog()
{
    // m_str14 both steers the rows and is shown in 1416.
    ApplyRows(AdditionalLoggingRows(m_bBackground != 0, m_str14));
    return CMeasCollPropPage::OnInitDialog();
}

void CMeasCollPropPage7::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1428, &m_str1},
                   {1429, &m_str2},
                   {1155, &m_str3},
                   {1156, &m_str4},
                   {1431, &m_str5},
                   {1170, &m_str6},
                   {1153, &m_str7},
                   {1443, &m_str8},
                   {1450, &m_str9},
                   {1452, &m_str10},
                   {1451, &m_str11},
                   {1453, &m_str12},
                   {1457, &m_str13}});
}

bool CMeasCollPropPage7::OnInitDialog()
{
    // The argument order differs from the member order: the texts of 1443, 1431 and 1457 are
    // passed in that sequence.
    ApplyRows(IntensityMeasurementRows(m_str8, m_str5, m_str13));
    return CMeasCollPropPage::OnInitDialog();
}

void CMeasCollPropPage8::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1118, &m_str1},
                   {1116, &m_str2},
                   {1004, &m_str3},
                   {1120, &m_str4},
                   {1005, &m_str5},
                   {1434, &m_str6},
                   {1448, &m_str7},
                   {1449, &m_str8},
                   {1446, &m_str9}});
}

bool CMeasCollPropPage8::OnInitDialog()
{
    // Decided by the texts of 1118, 1448 and 1449.
    ApplyRows(IntensityInstrumentRows(m_str1, m_str7, m_str8));
    return CMeasCollPropPage::OnInitDialog();
}

void CMeasCollPropPage9::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    // This page has no OnInitDialog of its own, so no row rules run for it; the same holds for
    // page 10.
    ShowTexts(dx, {{1461, &m_str1}, {1464, &m_str2}, {1465, &m_str3}, {1463, &m_str4}, {1462, &m_str5}});
}

void CMeasCollPropPage10::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1155, &m_str1},
                   {1156, &m_str2},
                   {1072, &m_str3},
                   {1152, &m_str4},
                   {1153, &m_str5},
                   {1693, &m_str6},
                   {1696, &m_str7},
                   {1701, &m_str8},
                   {1700, &m_str9},
                   {1699, &m_str10},
                   {1698, &m_str11}});
}

void CMeasCollPropPage12::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1475, &m_str1},
                   {1619, &m_str2},
                   {1618, &m_str3},
                   {1676, &m_str4},
                   {1155, &m_str5},
                   {1156, &m_str6},
                   {1072, &m_str7}});
}

bool CMeasCollPropPage12::OnInitDialog()
{
    // Takes none of the page's texts, so the rows do not depend on the measurement shown.
    ApplyRows(DoseMeter832XRows());
    return CMeasCollPropPage::OnInitDialog();
}

void CMeasCollPropPage13::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1601, &m_str1},
                   {1694, &m_str2},
                   {1695, &m_str3},
                   {1617, &m_str4},
                   {1620, &m_str5},
                   {1621, &m_str6},
                   {1698, &m_str7},
                   {1622, &m_str8},
                   {1623, &m_str9},
                   {1624, &m_str10},
                   {1625, &m_str11}});
}

// Uses no row rules; it only disables one control, which stays visible, and does nothing if that
// control is absent.
bool CMeasCollPropPage13::OnInitDialog()
{
    // The "Peak:" time cell is not bound.
    if (QWidget* peakTime = GetDlgItem(1697))
        peakTime->setEnabled(false);
    return CMeasCollPropPage::OnInitDialog();
}

void CMeasCollPropPage14::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    ShowTexts(dx, {{1505, &m_str1},
                   {1507, &m_str2},
                   {1509, &m_str3},
                   {1511, &m_str4},
                   {1513, &m_str5},
                   {1503, &m_str6}});
}

bool CMeasCollPropPage14::OnInitDialog()
{
    // Only the text of 1513 goes into the rules.
    ApplyRows(ManualFftRows(m_str5));
    return CMeasCollPropPage::OnInitDialog();
}

void CMeasCollPropPage15::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    // Shares ids with page 14 but not their members: 1509 is m_str1 here and m_str3 there, 1503 is
    // m_str2 here and m_str6 there.
    ShowTexts(dx, {{1509, &m_str1},
                   {1503, &m_str2},
                   {1521, &m_str3},
                   {1517, &m_str4},
                   {1515, &m_str5},
                   {1519, &m_str6},
                   {1510, &m_str7}});
}

bool CMeasCollPropPage15::OnInitDialog()
{
    ApplyRows(TriggeredFftRows(m_str5, m_str6));
    return CMeasCollPropPage::OnInitDialog();
}

void CMeasCollPropPage20::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    // 1160, 1159 and 1158 take m_str10 to m_str12 in falling order, whereas page 2 binds 1158,
    // 1159 and 1160 to the same member names in rising order. Copying assignments from one page to
    // the other would swap the first and last.
    ShowTexts(dx, {{1072, &m_str1},
                   {1156, &m_str2},
                   {1155, &m_str3},
                   {1618, &m_str4},
                   {1619, &m_str5},
                   {1224, &m_str6},
                   {1459, &m_str7},
                   {1460, &m_str8},
                   {1157, &m_str9},
                   {1160, &m_str10},
                   {1159, &m_str11},
                   {1158, &m_str12},
                   {1493, &m_str13},
                   {1495, &m_str14},
                   {1497, &m_str15}});
}

bool CMeasCollPropPage20::OnInitDialog()
{
    ApplyRows(FftMeasurementRows());
    return CMeasCollPropPage::OnInitDialog();
}

// Read-only, so shown whole whatever their length (a longer text could not be put right).
void CMeasCollPropPage303::DoDataExchange(platform::DataExchange& dx)
{
    CMeasCollPropPage::DoDataExchange(dx);
    // The numbering differs from the similar page 3: 1118 is m_str2 here and m_str3 there.
    ShowTexts(dx, {{1116, &m_str1},
                   {1118, &m_str2},
                   {1122, &m_str3},
                   {1124, &m_str4},
                   {1126, &m_str5},
                   {1128, &m_str6},
                   {1499, &m_str7},
                   {1501, &m_str8},
                   {1503, &m_str9}});
}

bool CMeasCollPropPage303::OnInitDialog()
{
    // Only m_str2, the text of 1118, goes into the rules.
    ApplyRows(FftInstrumentRows(m_str2));
    return CMeasCollPropPage::OnInitDialog();
}
