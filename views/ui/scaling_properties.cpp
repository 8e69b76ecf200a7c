/*
 * Runs a property page whose combos, check boxes and offset field mirror the public members.
 * OnInitDialog fills the combos from Entries and shows or hides the optional groups according to
 * the two show flags, so the members must be set before the page opens. A choice in a combo is
 * turned back into its number by text, while DoDataExchange moves the same numbers by index; both
 * rely on the order of Entries.
 */
#include "views/ui/scaling_properties.h"

#include <QComboBox>
#include <QLineEdit>
#include <cmath>

#include "platform/numeric_locale.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/resources.h"
#include "views/ui/spin_buttons.h"

namespace {

constexpr int kScaling = 1477, kDBEng = 1491, kUnits = 1483, kShowAs = 1488, kSave = 1209, kSpin = 1804,
              kRemove = 1796, kOffset = 1803;

std::string Str(unsigned id)
{
    return platform::ResourceString(id);
}

} // namespace

CScalingProperties::CScalingProperties() : platform::PropertyPage(400) {}

CScalingProperties::~CScalingProperties() = default;

// The position in each list is the stored value, so reordering a list changes the meaning of
// numbers already kept by the owner. An unknown combo gives an empty list.
std::vector<std::string> CScalingProperties::Entries(int comboId)
{
    switch (comboId) {
    case kScaling:
        return {Str(3003), Str(3002), Str(3000), Str(3001), Str(3004), Str(3010)};
    case kDBEng:
        return {"dB", Str(279)};
    case kUnits:
        return {Str(3005), Str(3006)};
    case kShowAs:
        return {Str(3009), Str(3008), Str(3007)};
    default:
        return {};
    }
}

int CScalingProperties::ValueOfText(int comboId, const std::string& text)
{
    const std::vector<std::string> entries = Entries(comboId);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == text)
            return static_cast<int>(i);
    // Text that matches no entry falls back to the members' initial values: 2 for the quantity
    // combo, 0 for the others.
    return comboId == kShowAs ? 2 : 0;
}

bool CScalingProperties::OnInitDialog()
{
    if (!m_pSpin)
        m_pSpin = MakeSpinButtons(this, kSpin, GetDlgItem(kOffset), [this](int delta) { OnSpin(-delta); });
    for (int id : {1481, kUnits, 1487, kShowAs})
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(m_bShowUnits != 0);
    const std::pair<int, int> combos[] = {
        {kScaling, m_nScaling}, {kDBEng, m_nDBEng}, {kUnits, m_nUnitSystem}, {kShowAs, m_nShowDataAs}};
    for (const auto& [id, value] : combos) {
        auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id));
        if (!combo)
            continue;
        combo->clear();
        for (const std::string& text : Entries(id))
            combo->addItem(QString::fromStdString(text));
        // A value outside the list clears the selection instead of picking a wrong entry: with six
        // scalings, 5 selects the last one and 6 gives -1.
        combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
        // The lambda outlives this pass of the loop, so it holds its own copy of the id. The
        // activated signal comes from the user's choice, not from the setCurrentIndex above.
        const int comboId = id;
        QObject::connect(combo, &QComboBox::activated, this,
                         [this, comboId] { OnSelectionConfirmed(comboId); });
    }
    for (int id : {1781, 1802, kOffset, kRemove})
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(m_bShowReference != 0);
    if (m_pSpin)
        m_pSpin->setVisible(m_bShowReference != 0);
    return platform::PropertyPage::OnInitDialog();
}

void CScalingProperties::OnSelectionConfirmed(int comboId)
{
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(comboId));
    if (!combo)
        return;
    const int value = ValueOfText(comboId, combo->currentText().toStdString());
    switch (comboId) {
    case kScaling:
        m_nScaling = value;
        break;
    case kDBEng:
        m_nDBEng = value;
        break;
    case kUnits:
        m_nUnitSystem = value;
        break;
    case kShowAs:
        m_nShowDataAs = value;
        break;
    default:
        break;
    }
}

void CScalingProperties::OnSpin(int delta)
{
    // The spin's delta of a default (inverted) range: the up arrow gives -1.
    if (!UpdateData(true))
        return;
    // The typed text was read first, so the step starts from what the user sees. With 1.5 in the
    // field and a delta of -1 the offset becomes 1.6, which the next call writes back.
    m_dOffsetLevel += -0.1 * delta;
    UpdateData(false);
}

void CScalingProperties::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_CBIndex(dx, kScaling, m_nScaling);
    platform::DDX_CBIndex(dx, kDBEng, m_nDBEng);
    platform::DDX_CBIndex(dx, kUnits, m_nUnitSystem);
    platform::DDX_CBIndex(dx, kShowAs, m_nShowDataAs);
    platform::DDX_Check(dx, kSave, m_bSaveAsDefault);
    platform::DDX_Check(dx, kRemove, m_bRemoveReference);
    platform::DDX_Text(dx, kOffset, m_dOffsetLevel);
}
