/*
 * Moves the axis settings between the page's public fields and its controls, and keeps the shown
 * limits in step with the chosen modes. DoDataExchange serves both directions: showing picks the
 * limits of the current mode, reading stores limits only for the user-defined modes. Radio and
 * spin clicks therefore read the page first, change the state and then show it again. OnKillActive
 * adds the check that needs both level limits.
 */
#include "views/ui/history_properties.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "graph/fft_units.h"
#include "platform/numeric_locale.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/resources.h"
#include "values/engineering_number.h"
#include "values/ui/time_exchange.h"
#include "views/ui/spin_buttons.h"

namespace {

constexpr int kFrom = 1082, kTo = 1083, kMin = 1076, kMax = 1078, kSpinMin = 1670, kSpinMax = 1671,
              kStep = 1151, kGrid = 1152, kDose = 1153, kSave = 1209, kEngMin = 1522, kEngMax = 1523;
// The two ranges are one step apart, so a minimum at its top limit of 319.0 still leaves room for
// a maximum of 320.0.
constexpr double kMinLow = -320.0, kMinHigh = 319.0, kMaxLow = -319.0, kMaxHigh = 320.0;

// "%1.1f" to the control; from it a number within the limits, else the exchange fails.
void ExchangeLevel(platform::DataExchange& dx, int id, double& value, double low, double high)
{
    QWidget* w = dx.PrepareCtrl(id);
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (!edit)
        return;
    if (!dx.m_bSaveAndValidate) {
        edit->setText(QString::fromStdString(platform::FormatClassic("%1.1f", value)));
        return;
    }
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        platform::AppMessageBox("Please enter a number.", platform::MB_ICONEXCLAMATION);
        dx.Fail();
    }
    value = v;
    platform::DDV_MinMaxDouble(dx, value, low, high);
}

} // namespace

CHistoryProperties::CHistoryProperties() : CZRPropertyPage(189) {}

CHistoryProperties::~CHistoryProperties() = default;

void CHistoryProperties::DoDataExchange(platform::DataExchange& dx)
{
    if (!dx.m_bSaveAndValidate) {
        // Copies are shown, so displaying the window of another mode leaves the user's own times
        // untouched for a later return to User defined.
        CZRTime from = m_userFrom, to = m_userTo;
        if (m_nXMode == kShowAll) {
            from = m_allFrom;
            to = m_allTo;
        } else if (m_nXMode == kBestFit) {
            from = m_bStep ? m_stepFrom : m_lineFrom;
            to = m_bStep ? m_stepTo : m_lineTo;
        }
        DDX_ZRTime(dx, kFrom, from, false);
        DDX_ZRTime(dx, kTo, to, false);
        double low = m_dUserMin, high = m_dUserMax;
        if (m_nYMode == 0) {
            low = m_dInstrumentMin;
            high = m_dInstrumentMax;
        } else if (m_nYMode == 1) {
            low = m_dAutoMin;
            high = m_dAutoMax;
        }
        ExchangeLevel(dx, kMin, low, kMinLow, kMinHigh);
        ExchangeLevel(dx, kMax, high, kMaxLow, kMaxHigh);
        ShowEngineering();
    } else {
        // m_nXMode still holds the mode that was on show, because the radio groups are read last.
        // In the other modes the boxes hold computed limits, and reading those would overwrite the
        // user's own.
        if (m_nXMode == kUserDefined) {
            DDX_ZRTime(dx, kFrom, m_userFrom, false);
            DDX_ZRTime(dx, kTo, m_userTo, false);
        }
        if (m_nYMode == 2) {
            ExchangeLevel(dx, kMin, m_dUserMin, kMinLow, kMinHigh);
            ExchangeLevel(dx, kMax, m_dUserMax, kMaxLow, kMaxHigh);
        }
    }
    platform::DDX_Check(dx, kStep, m_bStep);
    platform::DDX_Check(dx, kGrid, m_bGrid);
    platform::DDX_Check(dx, kSave, m_bSaveAsDefault);
    platform::DDX_Check(dx, kDose, m_bShowDose);
    platform::DDX_Radio(dx, 1172, m_nXMode);
    platform::DDX_Radio(dx, 1175, m_nYMode);
}

void CHistoryProperties::ShowEngineering()
{
    // Both texts stay empty unless units in display mode 1 are attached; the calls at the end then
    // clear the two fields.
    QString low, high;
    if (m_pFFTUnits && m_pFFTUnits->GetDisplayMode() == 1) {
        double levels[2] = {m_dUserMin, m_dUserMax};
        if (m_nYMode == 0) {
            levels[0] = m_dInstrumentMin;
            levels[1] = m_dInstrumentMax;
        } else if (m_nYMode == 1) {
            levels[0] = m_dAutoMin;
            levels[1] = m_dAutoMax;
        }
        QString* texts[2] = {&low, &high};
        for (int i = 0; i < 2; ++i) {
            const double scaled = levels[i] * 100.0 + 0.5;
            // A level that is not finite, or that reaches 2.0e9 after scaling, becomes code 0,
            // since converting it to 32 bits could be undefined.
            const std::int32_t code =
                std::isfinite(scaled) && std::fabs(scaled) < 2.0e9 ? static_cast<std::int32_t>(scaled) : 0;
            std::string text;
            FormatNumber(m_pFFTUnits->LongLevelToValue(code), 3, ENG_PREFIX, false, text);
            *texts[i] = QString::fromStdString(text + m_pFFTUnits->GetUnitText());
        }
    }
    SetDlgItemText(kEngMin, low);
    SetDlgItemText(kEngMax, high);
}

bool CHistoryProperties::OnInitDialog()
{
    // The test keeps a single pair of spin buttons if the page is initialised again.
    if (!m_pSpinMin) {
        m_pSpinMin =
            MakeSpinButtons(this, kSpinMin, GetDlgItem(kMin), [this](int d) { OnSpin(kSpinMin, d); });
        m_pSpinMax =
            MakeSpinButtons(this, kSpinMax, GetDlgItem(kMax), [this](int d) { OnSpin(kSpinMax, d); });
    }
    CZRPropertyPage::OnInitDialog();
    if (QWidget* step = GetDlgItem(kStep))
        step->setEnabled(m_bStepAllowed != 0);
    if (QWidget* dose = GetDlgItem(kDose))
        dose->setVisible(m_bDoseAvailable != 0);
    EnableControls();
    return true;
}

void CHistoryProperties::EnableControls()
{
    for (int id : {kFrom, kTo})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(m_nXMode == kUserDefined);
    for (int id : {kMin, kMax})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(m_nYMode == 2);
    for (QWidget* spin : {m_pSpinMin, m_pSpinMax})
        if (spin)
            spin->setEnabled(m_nYMode == 2);
}

void CHistoryProperties::OnRadioClicked()
{
    // The read stores typed limits under the old mode and only then takes the new one; the second
    // call shows the limits of the new mode. Going from User defined to Show All thus keeps the
    // typed times before the boxes change.
    if (UpdateData(true)) {
        EnableControls();
        UpdateData(false);
        return;
    }
    // The values cannot be read: only the two radio groups are.
    platform::DataExchange dx(this, true);
    platform::DDX_Radio(dx, 1172, m_nXMode);
    platform::DDX_Radio(dx, 1175, m_nYMode);
}

void CHistoryProperties::OnSpin(int id, int delta)
{
    // The boxes are read first, so the step starts from the number typed last; if they cannot be
    // read, there is no step.
    if (!UpdateData(true))
        return;
    // The result is held within the limits: a minimum of 318.6 moved by 1 gives 319.6 and ends at
    // 319.0.
    if (id == kSpinMin)
        m_dUserMin = std::clamp(m_dUserMin + delta, kMinLow, kMinHigh);
    else
        m_dUserMax = std::clamp(m_dUserMax + delta, kMaxLow, kMaxHigh);
    UpdateData(false);
}

bool CHistoryProperties::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    // The low word of wp is the control id, the high word the notification code.
    const int id = static_cast<int>(wp & 0xFFFF);
    const unsigned code = static_cast<unsigned>((wp >> 16) & 0xFFFF);
    if (code == platform::BN_CLICKED) {
        if (id >= 1172 && id <= 1177) {
            OnRadioClicked();
            return true;
        }
        // The step choice changes the shown limits only in Best fit, which has separate times for
        // line and step graphs. In the other modes the box is simply read at the next exchange.
        if (id == kStep) {
            const int shownMode = m_nXMode;
            if (shownMode == kBestFit)
                OnRadioClicked();
            return true;
        }
    }
    return CZRPropertyPage::OnCommand(wp, lp);
}

bool CHistoryProperties::OnKillActive()
{
    if (!UpdateData(true))
        return false;
    // Equal limits are refused too, since they would leave a range of no height. The page then
    // stays active with the focus on the minimum.
    if (m_nYMode == 2 && m_dUserMin >= m_dUserMax) {
        std::string text = platform::ResourceString(253);
        const auto at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, platform::ResourceString(255));
        platform::AppMessageBox(text, platform::MB_ICONEXCLAMATION);
        if (QWidget* edit = GetDlgItem(kMin))
            edit->setFocus();
        return false;
    }
    return true;
}
