/*
 * Lets the user put together an ordered list of parameters from predefined groups, up to a limit.
 * OnInitDialog fills the group and chosen lists; selecting a group shows its members, and adding
 * copies member definitions into the chosen list. While the page is open that list widget holds
 * the working choice, and OnApply copies it back to m_chosen. Whether a member is already chosen
 * is decided by comparing displayed text. In surface map mode, selecting a group replaces the
 * whole choice with that group's members.
 */
#include "views/ui/param_select.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/qt/color_combo.h"
#include "platform/qt/qt_prompts.h"
#include "platform/sys_colors.h"
#include "project/instrument_data.h"

namespace {

// The four colour boxes use consecutive ids from kFirstColor, 1814 to 1817, so the id after them
// is already taken by their label.
constexpr int kGroups = 1288, kMembers = 1302, kChosen = 1284, kLimit = 1360, kAdd = 1298, kRemove = 1286,
              kUp = 1300, kDown = 1301, kSave = 1209, kUFFLabel = 1467, kUFF = 1469, kAWeight = 1470,
              kColorLabel = 1818, kFirstColor = 1814;
// The role holds different data in the two lists: an index into the group's members in the member
// list, and the full definition in the chosen list.
constexpr int kDefRole = Qt::UserRole + 1;
// Caps the adding of selected members; adding a whole group is not cut to it.
constexpr int kMaxAddedAtOnce = 255;

// Packs the seven values in the order VariantToDef reads them; a change in one must be made in
// both.
QVariant DefToVariant(const CParamDef& d)
{
    return QVariantList{d.ParamID, d.FreqWeighting, d.TimeWeighting, d.BandType,
                        d.Band,    d.Percentile,    d.FFTStart};
}

CParamDef VariantToDef(const QVariant& v)
{
    const QVariantList l = v.toList();
    // An item without stored data yields an empty list, so a fixed fallback definition is returned
    // instead of indexing past the end.
    if (l.size() != 7)
        return CParamDef(1, 0, 0, 2, -327, -327.0, -327.0);
    return CParamDef(l[0].toInt(), l[1].toInt(), l[2].toInt(), l[3].toInt(), l[4].toInt(), l[5].toDouble(),
                     l[6].toDouble());
}

QColor Sys(int index)
{
    return ColorFromRef(platform::GetSysColor(index));
}

// Members already chosen are grey and never look selected; selected others show in the caption
// colours. Lines are four pixels higher than the default.
class MemberDelegate : public QStyledItemDelegate {
public:
    explicit MemberDelegate(CParamSelect& page) : QStyledItemDelegate(&page), m_page(page) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        QColor background = Sys(5), foreground = Sys(8);
        // Asked afresh at each paint by comparing texts, so changes to the chosen list become
        // visible when the members' viewport is updated. Testing this before the selection state
        // keeps chosen rows grey.
        if (m_page.IsMemberChosen(index.row())) {
            foreground = Sys(17);
        } else if (option.state & QStyle::State_Selected) {
            background = Sys(2);
            foreground = Sys(14);
        }
        p->save();
        p->fillRect(option.rect, background);
        p->setPen(foreground);
        p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    text);
        if (option.state & QStyle::State_HasFocus) {
            QPen pen(foreground, 1, Qt::DotLine);
            p->setPen(pen);
            // A one pixel outline is drawn just past the right and bottom of its rectangle, so it
            // is shrunk by one to stay inside the row.
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height comes from the font alone, so a font 15 pixels high gives a 19 pixel line;
        // the width remains that of the base class.
        size.setHeight(option.fontMetrics.height() + 4);
        return size;
    }

private:
    CParamSelect& m_page;
};

} // namespace

// The data is used when the dialog is initialised; with a null pointer no groups are built.
CParamSelect::CParamSelect(CInstrumentData* data, unsigned captionId)
    : CZRPropertyPage(362, captionId), m_pData(data)
{
}

CParamSelect::~CParamSelect() = default;

// Copies the ids, so the caller's array need not stay alive. A count below 1 or a null array
// empties the list and leaves the current id and weighting unchanged. Call it before OnInitDialog,
// which fills the box and decides whether to show it.
void CParamSelect::SetUFFSpectra(int count, const int* ids, int currentId, int aWeighting)
{
    m_uffIds.clear();
    if (count >= 1 && ids) {
        m_uffIds.assign(ids, ids + count);
        m_nUFFCurrent = currentId;
        m_bUFFAWeighting = aWeighting;
    }
}

// Both values follow the controls as the user changes them, so they do not wait for OnApply.
void CParamSelect::GetUFFSpectrum(int& id, int& aWeighting) const
{
    id = m_nUFFCurrent;
    aWeighting = m_bUFFAWeighting;
}

QListWidget* CParamSelect::GroupList() const
{
    return qobject_cast<QListWidget*>(GetDlgItem(kGroups));
}

QListWidget* CParamSelect::MemberList() const
{
    return qobject_cast<QListWidget*>(GetDlgItem(kMembers));
}

QListWidget* CParamSelect::ChosenList() const
{
    return qobject_cast<QListWidget*>(GetDlgItem(kChosen));
}

void CParamSelect::DoDataExchange(platform::DataExchange& dx)
{
    // The colour indexes are exchanged just for boxes that exist and are in use, because the boxes
    // are created in OnInitDialog and not by the dialog template.
    platform::DDX_Check(dx, kSave, m_bSaveAsDefault);
    platform::DDX_Text(dx, kLimit, m_strLimit);
    for (int i = 0; i < 4; ++i)
        if (m_colorBoxes[i] && m_bShowColors)
            platform::DDX_CBIndex(dx, kFirstColor + i, m_nColor[i]);
}

// The order matters. The chosen lines must be in place before a group is selected, since
// ShowMembers looks for members not yet chosen, and the signals must be connected before the first
// selection, since that selection is what fills the member list.
bool CParamSelect::OnInitDialog()
{
    QListWidget* groups = GroupList();
    QListWidget* members = MemberList();
    QListWidget* chosen = ChosenList();
    if (!groups || !members || !chosen)
        return CZRPropertyPage::OnInitDialog();
    setProperty("helpContext", m_nHelpId);
    // A view does not take ownership of its delegate; the page is the delegate's parent and
    // deletes it.
    members->setItemDelegate(new MemberDelegate(*this));

    // The colour boxes beside the Up and Down buttons.
    for (int i = 0; i < 4; ++i) {
        auto* box = new CColorCombo(this);
        // Positions are in dialog units so they scale with the font; the boxes start at 76, 92,
        // 108 and 124 units from the top.
        box->setGeometry(platform::DialogUnitsX(font(), 272), platform::DialogUnitsY(font(), 76 + 16 * i),
                         platform::DialogUnitsX(font(), 38), platform::DialogUnitsY(font(), 13));
        box->setObjectName(QString("ctrl%1").arg(kFirstColor + i));
        box->hide();
        AddControl(kFirstColor + i, box);
        m_colorBoxes[i] = box;
        // The activated signal comes from user picks and not from setting the index in code, so
        // the flag marks a colour the user really chose.
        QObject::connect(box, &QComboBox::activated, this, [this, i] { m_bColorSelected[i] = true; });
    }
    if (QWidget* label = GetDlgItem(kColorLabel))
        label->hide();

    // UFF spectrum box.
    auto* uff = qobject_cast<QComboBox*>(GetDlgItem(kUFF));
    const bool showUFF =
        !m_uffIds.empty() && (m_nFlags & paramselect::kSurface) && !(m_nFlags & paramselect::kNoUFF);
    if (uff && showUFF) {
        // Row 0 is used when the current id is not in the list. With ids 4 and 9 and a current id
        // of 7, the first row is selected and OnUFFSelected then makes 4 the current id.
        int current = 0;
        for (std::size_t i = 0; i < m_uffIds.size(); ++i) {
            uff->addItem(QString::fromStdString(CParamDef(m_uffIds[i], 0, 0, 2, -327).GetName()));
            if (m_uffIds[i] == m_nUFFCurrent)
                current = static_cast<int>(i);
        }
        uff->setCurrentIndex(current);
        // Called directly because setting the index in code does not emit activated.
        OnUFFSelected();
        QObject::connect(uff, &QComboBox::activated, this, [this] { OnUFFSelected(); });
    }
    for (int id : {kUFF, kUFFLabel, kAWeight})
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(showUFF);

    // Surface map mode: one group is chosen as a whole.
    if (m_nFlags & paramselect::kSurfaceMap) {
        chosen->setEnabled(false);
        for (int id : {kMembers, kUp, kDown, kAdd, kRemove, kLimit})
            if (QWidget* w = GetDlgItem(id))
                w->hide();
        // The group list grows by this much to the right and the chosen list to the left, its
        // right edge staying put: x 200 and width 100 become x 180 and width 120.
        const int dx = 20; // pixels
        if (QWidget* save = GetDlgItem(kSave)) {
            QRect g = save->geometry();
            g.setLeft(g.left() + dx);
            save->setGeometry(g);
        }
        groups->resize(groups->width() + dx, groups->height());
        chosen->setGeometry(chosen->x() - dx, chosen->y(), chosen->width() + dx, chosen->height());
    }

    // Fillers get no line, so they are also gone from m_chosen once OnApply rebuilds it from the
    // lines.
    for (const CParamDef& def : m_chosen)
        if (!paramselect::IsFiller(def))
            AddChosenLine(def);

    m_strLimit = paramselect::LimitText(m_nLimit);

    if (m_pData)
        m_groups = paramselect::BuildGroups(*m_pData, m_nFlags);
    // Rows are added in the order of m_groups, so a row number serves directly as an index into
    // it.
    for (const CParamGroup& group : m_groups)
        groups->addItem(QString::fromStdString(group.text));

    QObject::connect(groups, &QListWidget::itemSelectionChanged, this, [this] { OnGroupSelected(); });
    QObject::connect(members, &QListWidget::itemSelectionChanged, this, [this] {
        // Changes made by the page's own code set this flag, so the handler does not run in the
        // middle of them.
        if (!m_bUpdatingMembers)
            OnMembersSelected();
    });
    QObject::connect(chosen, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    QObject::connect(groups, &QListWidget::itemDoubleClicked, this, [this] {
        // Double-clicking obeys the same enabled state as the button, so it cannot add when the
        // button could not.
        if (QWidget* add = GetDlgItem(kAdd); add && add->isEnabled())
            OnAdd(true);
    });
    QObject::connect(members, &QListWidget::itemDoubleClicked, this, [this] {
        if (QWidget* add = GetDlgItem(kAdd); add && add->isEnabled())
            OnAdd(false);
    });
    QObject::connect(chosen, &QListWidget::itemDoubleClicked, this, [this] {
        if (QWidget* remove = GetDlgItem(kRemove); remove && remove->isEnabled())
            OnRemove();
    });

    if (!m_groups.empty()) {
        int first = 0;
        // The match is made against m_chosen, because selecting the group below clears the lines
        // of the chosen list.
        if (m_nFlags & paramselect::kSurfaceMap)
            first = paramselect::FirstMatchingGroup(m_groups, m_chosen, m_nFlags);
        groups->setCurrentRow(first); // selects the group and shows its members
    }
    // With no group selected OnGroupSelected has not run, so the button states are still to be
    // set.
    if (m_nCurrentGroup < 0)
        UpdateButtons();

    if (m_bShowColors) {
        if (QWidget* label = GetDlgItem(kColorLabel))
            label->show();
        // The entries must exist before an index can be set on a box, so they are added ahead of
        // the base class call.
        for (CColorCombo* box : m_colorBoxes) {
            box->show();
            box->AddStandardColors();
        }
    }
    return CZRPropertyPage::OnInitDialog();
}

// The comparison ignores case, and two definitions with the same displayed text count as the same
// parameter.
bool CParamSelect::ChosenHasText(const QString& text) const
{
    QListWidget* chosen = ChosenList();
    if (!chosen)
        return false;
    for (int i = 0; i < chosen->count(); ++i)
        if (chosen->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CParamSelect::IsMemberChosen(int row) const
{
    QListWidget* members = MemberList();
    if (!members || row < 0 || row >= members->count())
        return false;
    return ChosenHasText(members->item(row)->text());
}

void CParamSelect::AddChosenLine(const CParamDef& def)
{
    // The text must be made with the same function and flags as in ShowMembers, or members would
    // no longer be recognised as chosen.
    auto* item = new QListWidgetItem(QString::fromStdString(paramselect::ParamText(def, m_nFlags)));
    item->setData(kDefRole, DefToVariant(def));
    ChosenList()->addItem(item);
}

void CParamSelect::ShowMembers()
{
    QListWidget* members = MemberList();
    // Clearing and selecting would otherwise trigger OnMembersSelected on a half-filled list.
    m_bUpdatingMembers = true;
    members->clear();
    if (m_nCurrentGroup >= 0 && m_nCurrentGroup < static_cast<int>(m_groups.size())) {
        const CParamGroup& group = m_groups[static_cast<std::size_t>(m_nCurrentGroup)];
        for (std::size_t i = 0; i < group.members.size(); ++i) {
            auto* item = new QListWidgetItem(
                QString::fromStdString(paramselect::ParamText(group.members[i], m_nFlags)));
            item->setData(kDefRole, static_cast<int>(i));
            members->addItem(item);
        }
        // Selects the first member not yet chosen: if row 0 of three is chosen, row 1 is selected.
        // When all are chosen, nothing is selected.
        for (int i = 0; i < members->count(); ++i)
            if (!ChosenHasText(members->item(i)->text())) {
                members->item(i)->setSelected(true);
                // Moves the current row without touching the selection just made.
                members->setCurrentRow(i, QItemSelectionModel::NoUpdate);
                break;
            }
    }
    m_bUpdatingMembers = false;
}

void CParamSelect::OnGroupSelected()
{
    QListWidget* groups = GroupList();
    const int row = groups ? groups->currentRow() : -1;
    m_nCurrentGroup = row;
    ShowMembers();
    if (m_nFlags & paramselect::kSurfaceMap) {
        // Cleared first, so the limit test in OnAdd counts from zero and the list ends up holding
        // this group alone. OnAdd then takes care of the rest, hence the return.
        ChosenList()->clear();
        OnAdd(true);
        return;
    }
    UpdateButtons();
}

void CParamSelect::OnMembersSelected()
{
    QListWidget* members = MemberList();
    // Deselecting emits the selection signal again; the flag stops this method from being entered
    // a second time.
    m_bUpdatingMembers = true;
    for (int i = 0; i < members->count(); ++i)
        if (members->item(i)->isSelected() && ChosenHasText(members->item(i)->text()))
            members->item(i)->setSelected(false);
    m_bUpdatingMembers = false;
    members->viewport()->update();
    UpdateButtons();
}

// The limit test is all or nothing: if the rows exceed it, the user gets a message and none are
// added.
void CParamSelect::OnAdd(bool allMembers)
{
    QListWidget* members = MemberList();
    QListWidget* chosen = ChosenList();
    if (m_nCurrentGroup < 0 || m_nCurrentGroup >= static_cast<int>(m_groups.size()))
        return;
    const CParamGroup& group = m_groups[static_cast<std::size_t>(m_nCurrentGroup)];
    std::vector<int> rows;
    for (int i = 0; i < members->count(); ++i)
        if (allMembers || members->item(i)->isSelected())
            rows.push_back(i);
    // With 300 members selected the first 255 are added; the other 45 stay selected and can be
    // added by pressing the button again.
    if (!allMembers && rows.size() > kMaxAddedAtOnce)
        rows.resize(kMaxAddedAtOnce);
    if (paramselect::ExceedsLimit(static_cast<int>(rows.size()), chosen->count(), m_nLimit)) {
        platform::AppMessageBox(paramselect::TooManyText(m_nLimit), platform::MB_ICONEXCLAMATION);
        return;
    }
    m_bUpdatingMembers = true;
    for (int row : rows) {
        QListWidgetItem* item = members->item(row);
        item->setSelected(false);
        // Tested row by row, so a second member with the same text is skipped as well, the first
        // one being in the list by then.
        if (!ChosenHasText(item->text()))
            AddChosenLine(group.members[static_cast<std::size_t>(item->data(kDefRole).toInt())]);
    }
    m_bUpdatingMembers = false;
    members->viewport()->update();
    UpdateButtons();
}

void CParamSelect::OnRemove()
{
    QListWidget* chosen = ChosenList();
    // Goes from the end so that taking a row does not shift those still to be checked. The taken
    // item belongs to the caller, which therefore deletes it.
    for (int i = chosen->count(); i-- > 0;)
        if (chosen->item(i)->isSelected())
            delete chosen->takeItem(i);
    // Repaints the members so that removed ones lose their grey.
    MemberList()->viewport()->update();
    UpdateButtons();
}

// Reorders the item pointers, then rebuilds the list from them. The items are moved and not
// recreated, so their stored definitions go with them.
void CParamSelect::OnMove(bool up)
{
    QListWidget* chosen = ChosenList();
    std::vector<QListWidgetItem*> items;
    std::vector<int> selected;
    for (int i = 0; i < chosen->count(); ++i) {
        items.push_back(chosen->item(i));
        if (chosen->item(i)->isSelected())
            selected.push_back(i);
    }
    const std::vector<int> places = paramselect::MoveRows(items, selected, up);
    // Keeps the selection handler quiet while the list is emptied and refilled; the buttons are
    // updated once at the end.
    QSignalBlocker quiet(chosen);
    // Taking an item does not delete it, and the vector still holds the pointer for adding it
    // back.
    while (chosen->count() > 0)
        chosen->takeItem(0);
    for (QListWidgetItem* item : items)
        chosen->addItem(item);
    // The selection is lost when items leave the list, so it is restored at the rows MoveRows
    // returned.
    for (int row : places)
        chosen->item(row)->setSelected(true);
    UpdateButtons();
}

void CParamSelect::UpdateButtons()
{
    // The buttons are hidden in surface map mode, so there is nothing to update.
    if (m_nFlags & paramselect::kSurfaceMap)
        return;
    QListWidget* members = MemberList();
    QListWidget* chosen = ChosenList();
    int membersSelected = 0;
    for (int i = 0; i < members->count(); ++i)
        membersSelected += members->item(i)->isSelected() ? 1 : 0;
    std::vector<int> chosenSelected;
    for (int i = 0; i < chosen->count(); ++i)
        if (chosen->item(i)->isSelected())
            chosenSelected.push_back(i);
    const paramselect::ButtonStates s = paramselect::ComputeButtons(
        members->count(), membersSelected, chosen->count(), chosenSelected, m_nLimit);
    const std::pair<int, bool> states[] = {{kAdd, s.add}, {kRemove, s.remove}, {kUp, s.up}, {kDown, s.down}};
    for (const auto& [id, on] : states)
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(on);
}

void CParamSelect::OnUFFSelected()
{
    auto* uff = qobject_cast<QComboBox*>(GetDlgItem(kUFF));
    if (!uff)
        return;
    const int row = uff->currentIndex();
    // An empty box has index -1, which leaves the current id as it was.
    if (row >= 0 && row < static_cast<int>(m_uffIds.size()))
        m_nUFFCurrent = m_uffIds[static_cast<std::size_t>(row)];
    if (auto* check = qobject_cast<QAbstractButton*>(GetDlgItem(kAWeight))) {
        check->setChecked(m_bUFFAWeighting != 0);
        // For ids that are not surface map parameters the check box is disabled, but its value is
        // kept.
        check->setEnabled(CParamDef(m_nUFFCurrent).IsSurfaceMapParam());
    }
}

bool CParamSelect::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    // The low 16 bits carry the control id and the next 16 the notification code: 0x00010512
    // splits into id 1298 and code 1.
    const int id = static_cast<int>(wp & 0xFFFF);
    const unsigned code = static_cast<unsigned>((wp >> 16) & 0xFFFF);
    if (code == platform::BN_CLICKED) {
        switch (id) {
        case kAdd:
            OnAdd(false);
            return true;
        case kRemove:
            OnRemove();
            return true;
        case kUp:
            OnMove(true);
            return true;
        case kDown:
            OnMove(false);
            return true;
        case kAWeight:
            if (auto* check = qobject_cast<QAbstractButton*>(GetDlgItem(kAWeight)))
                m_bUFFAWeighting = check->isChecked() ? 1 : 0;
            return true;
        default:
            break;
        }
    }
    return CZRPropertyPage::OnCommand(wp, lp);
}

bool CParamSelect::OnApply()
{
    // A page that was never activated leaves m_chosen as it was given, fillers included. Otherwise
    // the order of the lines becomes the order of m_chosen.
    if (QListWidget* chosen = ChosenList(); chosen && m_bActivated) {
        m_chosen.clear();
        for (int i = 0; i < chosen->count(); ++i)
            m_chosen.push_back(VariantToDef(chosen->item(i)->data(kDefRole)));
    }
    return CZRPropertyPage::OnApply();
}
