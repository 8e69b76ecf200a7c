/*
 * Edits one marker type at a time on a property page: its name, colour and function. The values
 * live in m_model, and DoDataExchange moves them to and from the controls. A handler reads the
 * controls with UpdateData(true), lets the model act and ends in UpdateControls, which shows the
 * result. While code fills the controls m_bUpdating is set, so that their change notices are not
 * taken for input.
 */
#include "views/ui/marker_setup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include "platform/qt/color_combo.h"
#include "app/utilities.h"
#include "platform/encoding.h"
#include "project/project_text.h"
#include "views/marker_rows.h"

namespace {

constexpr int kMarkerCombo = 1025, kColorCombo = 1026, kName = 1048, kNameLabel = 1049, kColorLabel = 1050;
constexpr int kFirstFunction = 1649, kImpulse = 1730, kReset = 1684;
constexpr int kFunctionIds[10] = {1649, 1650, 1651, 1652, 1653, 1654, 1655, 1660, 1664, 1665};
constexpr int kAdjustmentIds[4] = {1657, 1658, 1666, 1667};
// Of the ten function buttons only 1649 and 1650 stay visible. The hidden function, adjustment and
// impulse controls still take part in DoDataExchange.
constexpr int kHiddenIds[] = {1651, 1652, 1653, 1654, 1655, 1660, 1664, 1665, 1657, 1658, 1666,
                              1667, 1669, 1670, 1678, 1679, 1656, 1659, 1690, 1691, 1730, 1731};

void RegisterColorCombo()
{
    static const bool registered = [] {
        platform::RegisterComponentWidget("MarkerColorCombo", [](QWidget* p) { return new CColorCombo(p); });
        return true;
    }();
    (void)registered;
}

} // namespace

CMarkerSetup::CMarkerSetup(CMarkerMap* target, int readOnly, std::int32_t markerType, unsigned captionId,
                           int resetShown)
    : platform::PropertyPage(193, captionId), m_bResetShown(resetShown), m_model(target, readOnly, markerType)
{
    RegisterColorCombo();
    HandleCommand(kReset, [this] { OnResetButton(); });
}

bool CMarkerSetup::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    // Position i becomes a kind, and the kind a string id. The "&" makes the first letter of the
    // label its shortcut key.
    for (int i = 0; i < 10; ++i)
        SetDlgItemText(
            kFunctionIds[i],
            QString::fromStdString("&" + LoadResourceString(MarkerFunctionStringId(MapFunction(i, false)))));
    auto* colors = dynamic_cast<CColorCombo*>(GetDlgItem(kColorCombo));
    if (colors) {
        colors->AddStandardColors();
        // The activated signal comes only from a choice by the user, not from code that sets the
        // index.
        QObject::connect(colors, &QComboBox::activated, this, [this](int) { OnColorKillFocus(); });
    }
    if (m_model.m_bReadOnly) {
        for (int id : {kName, kColorCombo})
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(false);
        for (int id : kFunctionIds)
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(false);
        for (int id : kAdjustmentIds)
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(false);
        for (int id : {1730, 1731})
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(false);
    }
    if (QWidget* reset = GetDlgItem(kReset))
        reset->setVisible(m_bResetShown != 0);
    for (int id : kHiddenIds)
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(false);
    if (auto* name = qobject_cast<QLineEdit*>(GetDlgItem(kName)))
        name->setMaxLength(63);
    if (auto* markers = qobject_cast<QComboBox*>(GetDlgItem(kMarkerCombo)))
        QObject::connect(markers, &QComboBox::activated, this, [this](int entry) { OnSelectMarker(entry); });
    if (QButtonGroup* group = RadioGroup(kFirstFunction))
        QObject::connect(group, &QButtonGroup::buttonClicked, this,
                         [this](QAbstractButton*) { OnFunction(); });
    LoadMarker();
    return true;
}

void CMarkerSetup::DoDataExchange(platform::DataExchange& dx)
{
    dx.PrepareCtrl(kMarkerCombo);
    dx.PrepareCtrl(kColorCombo);
    // The name: the field keeps its text (and the caret) while it already shows the name.
    auto* name = qobject_cast<QLineEdit*>(dx.PrepareCtrl(kName));
    if (dx.m_bSaveAndValidate) {
        std::string text;
        platform::DDX_Text(dx, kName, text);
        platform::DDV_MaxChars(dx, text, 63);
        // While the user is typing, a name the project file cannot hold passes, so that the text
        // can be corrected in place; OnChangeName decides about storing it. In other reads such a
        // name fails the exchange.
        if (!m_bTypingName && !ProjectFileCanHold(text))
            dx.Fail();
        m_model.m_strName = text;
    } else if (name && name->text().toStdString() != m_model.m_strName) {
        name->setText(QString::fromStdString(m_model.m_strName));
    }
    platform::DDX_CBIndex(dx, kColorCombo, m_model.m_nColorIndex);
    platform::DDX_Radio(dx, kFirstFunction, m_model.m_nFunctionChoice);
    for (int i = 0; i < 4; ++i) {
        platform::DDX_Text(dx, kAdjustmentIds[i], m_model.m_adjustments[i]);
        platform::DDV_MinMaxDouble(dx, m_model.m_adjustments[i], -100.0, 200.0);
    }
    platform::DDX_Radio(dx, kImpulse, m_model.m_nImpulse);
}

void CMarkerSetup::LoadMarker()
{
    m_model.LoadMarker();
    if (auto* markers = qobject_cast<QComboBox*>(GetDlgItem(kMarkerCombo))) {
        m_bUpdating = true;
        markers->clear();
        for (const std::string& entry : m_model.m_entries)
            markers->addItem(QString::fromStdString(entry));
        m_bUpdating = false;
    }
    UpdateControls();
}

void CMarkerSetup::UpdateControls()
{
    m_bUpdating = true;
    if (auto* markers = qobject_cast<QComboBox*>(GetDlgItem(kMarkerCombo))) {
        const int entry = m_model.EntryOfType();
        if (entry < markers->count()) {
            // The entry's text is set again from the model, as only LoadMarker refills the whole
            // list.
            markers->setItemText(entry,
                                 QString::fromStdString(m_model.m_entries[static_cast<std::size_t>(entry)]));
            markers->setCurrentIndex(entry);
        }
    }
    // Type 50 has a name but no colour to choose.
    const bool unmarked = m_model.m_nType == 50;
    for (int id : {kNameLabel, kName})
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(true);
    for (int id : {kColorLabel, kColorCombo})
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(!unmarked);
    // Must run while m_bUpdating is set: a new text in the name field raises EN_CHANGE, which
    // would otherwise run OnChangeName and StoreMarker and come back here.
    UpdateData(false);
    m_bUpdating = false;
}

void CMarkerSetup::OnSelectMarker(int entry)
{
    // The page stays on the marker while its name holds characters the project file cannot hold.
    if (!m_model.m_bReadOnly && !ProjectFileCanHold(m_model.m_strName)) {
        // The combo box already shows the new pick; this sets it back to the type the model still
        // holds.
        UpdateControls();
        return;
    }
    m_model.OnSelectMarker(entry);
    UpdateControls();
}

bool CMarkerSetup::OnControlNotify(unsigned id, unsigned code)
{
    if (id == kName && code == platform::EN_CHANGE && !m_bUpdating) {
        OnChangeName();
        return true;
    }
    return false;
}

void CMarkerSetup::OnChangeName()
{
    // The flag covers just this one read. A name outside Windows-1252 stays in the field and in
    // the model but is not stored, and OnSelectMarker tests the name before it leaves the marker.
    m_bTypingName = true;
    const bool taken = !m_model.m_bReadOnly && UpdateData(true);
    m_bTypingName = false;
    if (!taken || !platform::CharactersOutside(m_model.m_strName, platform::CodePage::Windows1252).empty())
        return;
    StoreMarker(false);
}

void CMarkerSetup::OnColorKillFocus()
{
    // UpdateData(true) puts the pick into m_nColorIndex before the model acts on it; a failed
    // check, for instance of the name, stops the handler here.
    if (m_model.m_bReadOnly || m_bUpdating || !UpdateData(true))
        return;
    m_model.OnColor(m_model.m_nColorIndex);
    UpdateControls();
}

void CMarkerSetup::OnFunction()
{
    if (m_model.m_bReadOnly || m_bUpdating || !UpdateData(true))
        return;
    m_model.OnFunction(m_model.m_nFunctionChoice);
    UpdateControls();
}

void CMarkerSetup::StoreMarker(bool reset)
{
    m_model.StoreMarker(reset);
    UpdateControls();
}

// True turns a kind into the position of its button, false turns a position into the kind.
int CMarkerSetup::MapFunction(int value, bool kindToChoice)
{
    return kindToChoice ? CMarkerSetupModel::ChoiceOfKind(value) : CMarkerSetupModel::KindOfChoice(value);
}

void CMarkerSetup::OnResetButton()
{
    OnReset();
}

void CMarkerSetup::OnReset()
{
    // The model is reset in any case; the controls are brought up to date only when m_built is
    // set.
    m_model.OnReset();
    if (m_built)
        UpdateControls();
}
