/*
 * Runs the page that sets the percentage and level ranges, each taken either from given limits or
 * from the user's own. OnInitDialog builds the spins, then OnRangeMode enables the edits that fit
 * the modes. Radio clicks and spin steps go through UpdateData and so through DoDataExchange,
 * which reads the edits under the old modes before it takes the new ones. OnKillActive keeps the
 * user on the page while a user range is empty or reversed.
 */
#include "views/ui/stat_axis_properties.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <algorithm>
#include <cstdio>

#include "app/utilities.h"
#include "platform/prompts.h"
#include "project/message_text.h"
#include "views/ui/stat_ln_properties.h"

namespace {

constexpr int kPercentStandard = 1211, kPercentUser = 1177;
constexpr int kShowAll = 1212, kAutoscale = 1173, kUserLevel = 1174;
constexpr int kLevelMin = 1075, kLevelMax = 1077, kPercentMin = 1076, kPercentMax = 1078;
constexpr int kFirstSpin = 1672;
// The spins in id order (1672 .. 1675), their edits and ranges.
constexpr int kSpinEdits[4] = {kPercentMin, kPercentMax, kLevelMin, kLevelMax};
// Minimum and maximum limits lie one apart, so a minimum at its top, 99 or 199, still leaves room
// for a larger maximum. DoDataExchange repeats these numbers as literals; change both together.
constexpr double kSpinLow[4] = {0, 1, -130, -129};
constexpr double kSpinHigh[4] = {99, 100, 199, 200};

// Rounds to one decimal. The edit is read back later, so a user level of 63.27 becomes 63.3 once
// the page reads it.
std::string Tenth(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%1.1f", value);
    return text;
}

} // namespace

CStatAxisProperties::CStatAxisProperties() : platform::PropertyPage(325) {}

CStatAxisProperties::~CStatAxisProperties() = default;

QWidget* CStatAxisProperties::GetSpin(int spinId) const
{
    const int k = spinId - kFirstSpin;
    return k >= 0 && k < 4 ? m_spins[k] : nullptr;
}

// Takes the id of an edit or of a spin; for an edit id GetSpin answers null, since 1075 - 1672 is
// negative.
void CStatAxisProperties::Enable(int id, bool on)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(on);
    if (QWidget* spin = GetSpin(id))
        spin->setEnabled(on);
}

bool CStatAxisProperties::OnInitDialog()
{
    for (int k = 0; k < 4; ++k)
        if (!m_spins[k]) {
            const int id = kFirstSpin + k;
            m_spins[k] = MakeStatSpin(this, GetDlgItem(kSpinEdits[k]),
                                      [this, id](int delta) { StepValue(id, delta); });
            m_spins[k]->setObjectName(QString("ctrl%1").arg(id));
        }
    platform::PropertyPage::OnInitDialog();
    // Comes last because it enables or disables the spins made above.
    OnRangeMode();
    return true;
}

void CStatAxisProperties::DoDataExchange(platform::DataExchange& dx)
{
    if (dx.m_bSaveAndValidate) {
        // The edits of the modes in force are read before the radio buttons; a refused value leaves
        // the stored one, and the modes, as they were.
        auto read = [&dx](int id, double& member, double low, double high) {
            double value = member;
            platform::DDX_Text(dx, id, value);
            platform::DDV_MinMaxDouble(dx, value, low, high);
            member = value;
        };
        // The mode is still the old one here, as ExchangeModes runs last. On a change from
        // Autoscale (1) to user defined (2) the edits show autoscale limits, so they are not read
        // and cannot overwrite the user's range.
        if (m_nLevelMode == 2) {
            read(kLevelMin, m_dUserLevelMin, -130, 199);
            read(kLevelMax, m_dUserLevelMax, -129, 200);
        }
        if (m_nPercentMode == 1) {
            read(kPercentMin, m_dUserPercentMin, 0, 99);
            read(kPercentMax, m_dUserPercentMax, 1, 100);
        }
        ExchangeModes(dx);
        return;
    }
    std::string min = Tenth(m_nLevelMode == 0   ? m_dShowAllMin
                            : m_nLevelMode == 1 ? m_dAutoscaleMin
                                                : m_dUserLevelMin);
    std::string max = Tenth(m_nLevelMode == 0   ? m_dShowAllMax
                            : m_nLevelMode == 1 ? m_dAutoscaleMax
                                                : m_dUserLevelMax);
    platform::DDX_Text(dx, kLevelMin, min);
    platform::DDX_Text(dx, kLevelMax, max);
    double pmin = m_nPercentMode == 1 ? m_dUserPercentMin : m_dStandardPercentMin;
    double pmax = m_nPercentMode == 1 ? m_dUserPercentMax : m_dStandardPercentMax;
    platform::DDX_Text(dx, kPercentMin, pmin);
    platform::DDX_Text(dx, kPercentMax, pmax);
    ExchangeModes(dx);
}

void CStatAxisProperties::ExchangeModes(platform::DataExchange& dx)
{
    platform::DDX_Radio(dx, kShowAll, m_nLevelMode);
    platform::DDX_Radio(dx, kPercentStandard, m_nPercentMode);
    platform::DDX_Check(dx, 1152, m_bGrid);
    platform::DDX_Check(dx, 1209, m_bSaveAsDefault);
}

bool CStatAxisProperties::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    const int id = int(wp & 0xFFFF);
    const unsigned code = unsigned(wp >> 16) & 0xFFFF;
    if (code == platform::BN_CLICKED && (id == kAutoscale || id == kUserLevel || id == kPercentUser ||
                                         id == kShowAll || id == kPercentStandard)) {
        OnRangeMode();
        return true;
    }
    return platform::PropertyPage::OnCommand(wp, lp);
}

void CStatAxisProperties::OnRangeMode()
{
    const int levelMode = m_nLevelMode, percentMode = m_nPercentMode;
    if (UpdateData(true)) {
        for (int id : {kLevelMin, kLevelMax, kFirstSpin + 2, kFirstSpin + 3})
            Enable(id, m_nLevelMode == 2);
        for (int id : {kPercentMin, kPercentMax, kFirstSpin, kFirstSpin + 1})
            Enable(id, m_nPercentMode == 1);
        // The modes are the new ones by now, so writing back fills the edits with the limits that
        // belong to them.
        UpdateData(false);
        return;
    }
    // The radio buttons go back to the modes in force.
    m_nLevelMode = levelMode;
    m_nPercentMode = percentMode;
    // The clicked button is already checked on screen, so the one at the old mode's position is
    // checked again. A mode of -1 has no button and is skipped.
    for (auto [first, mode] : {std::pair{kShowAll, levelMode}, std::pair{kPercentStandard, percentMode}})
        if (QButtonGroup* group = RadioGroup(first))
            if (mode >= 0 && mode < static_cast<int>(group->buttons().size()))
                group->buttons().at(mode)->setChecked(true);
}

int CStatAxisProperties::StepValue(int spinId, int delta)
{
    const int k = spinId - kFirstSpin;
    if (k < 0 || k >= 4)
        return 0;
    // Typed text is taken first, so the step starts from it: a level minimum of 198.5 plus 1 gives
    // 199.5, cut to 199.
    UpdateData(true);
    double* values[4] = {&m_dUserPercentMin, &m_dUserPercentMax, &m_dUserLevelMin, &m_dUserLevelMax};
    *values[k] = std::clamp(*values[k] + delta, kSpinLow[k], kSpinHigh[k]);
    UpdateData(false);
    return 0;
}

bool CStatAxisProperties::OnKillActive()
{
    if (!UpdateData(true))
        return false;
    int what = 0;
    // Equal limits are refused too. Percentages are compared only when the levels pass, so one
    // message appears at a time.
    if (m_nLevelMode == 2 && m_dUserLevelMin >= m_dUserLevelMax)
        what = 255;
    else if (m_nPercentMode == 1 && m_dUserPercentMin >= m_dUserPercentMax)
        what = 254;
    if (what) {
        platform::CurrentPrompts().MessageBox(
            FormatMessageText(LoadResourceString(253), LoadResourceString(static_cast<unsigned>(what))),
            std::string(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    return platform::PropertyPage::OnKillActive();
}
