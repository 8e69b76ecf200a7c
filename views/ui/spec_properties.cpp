/*
 * Lets the user choose how the level axis gets its range, with two edit fields that show the range
 * of the selected mode and can be edited in user mode. Nearly every action follows one path:
 * ReadControls pulls the controls into the members, the action changes a member, and
 * UpdateData(false) writes the result back. m_nRangeMode steers the exchange in both directions: 0
 * shows the full range, 1 the automatic one and 2 the user's. Leaving the page is refused while a
 * user range is empty or reversed.
 */
#include "views/ui/spec_properties.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/utilities.h"
#include "graph/fft_units.h"
#include "platform/prompts.h"
#include "platform/qt/resources.h"
#include "values/engineering_number.h"

namespace {

constexpr int kShowAll = 1622, kAutoscale = 1176, kUser = 1177;
constexpr int kMinEdit = 1076, kMaxEdit = 1078, kMinSpin = 1672, kMaxSpin = 1673;

// Two arrow buttons standing for an up-down control; a press reports the step (up +1).
QWidget* MakeSpin(QWidget* parent, std::function<void(int)> moved)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* button = new QToolButton(box);
        button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setObjectName(delta > 0 ? "up" : "down");
        // The callback is copied into each button's lambda, and the box is the receiver object, so
        // the connections end with the box. Auto-repeat makes a held button deliver a row of
        // single steps.
        QObject::connect(button, &QToolButton::clicked, box, [moved, delta] { moved(delta); });
        layout->addWidget(button);
    }
    return box;
}

QString Tenth(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%1.1f", v);
    return QString::fromLatin1(text);
}

} // namespace

CSpecProperties::CSpecProperties() : platform::PropertyPage(1548) {}

void CSpecProperties::Enable(int id, bool on)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(on);
}

void CSpecProperties::Show(int id, bool on)
{
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(on);
}

// The conversion takes hundredths as a 32-bit integer: a level of 94.0 becomes 9400.5 and is cut
// to 9400. Clamping to two thousand million keeps the cast within the integer's range, and a level
// that is not finite gives an empty text before it gets there.
std::string CSpecProperties::EngineeringText(double level) const
{
    if (!m_pFFTUnits || m_pFFTUnits->GetDisplayMode() != 1 || !std::isfinite(level))
        return {};
    std::string text;
    const double code = std::clamp(level * 100.0 + 0.5, -2.0e9, 2.0e9);
    FormatNumber(m_pFFTUnits->LongLevelToValue(static_cast<std::int32_t>(code)), 3, 0, false, text);
    return text + m_pFFTUnits->GetUnitText();
}

bool CSpecProperties::OnInitDialog()
{
    // The spin buttons are made once and kept, so a repeated initialisation only places them
    // again.
    if (!m_pMinSpin) {
        for (int id : {kMinSpin, kMaxSpin}) {
            QWidget* spin = MakeSpin(this, [this, id](int delta) { OnSpin(id, delta); });
            spin->setObjectName(QString("ctrl%1").arg(id));
            (id == kMinSpin ? m_pMinSpin : m_pMaxSpin) = spin;
        }
    }
    platform::PropertyPage::OnInitDialog();
    for (int id : {kMinSpin, kMaxSpin}) {
        QWidget* spin = id == kMinSpin ? m_pMinSpin : m_pMaxSpin;
        if (QWidget* edit = GetDlgItem(id == kMinSpin ? kMinEdit : kMaxEdit)) {
            // QRect::right() is the last column inside the field, so +1 puts the spin directly
            // beside it. Its width is three quarters of the height but at least 12: a height of 20
            // gives 15, a height of 14 gives 12.
            const QRect g = edit->geometry();
            spin->setGeometry(g.right() + 1, g.top(), std::max(12, g.height() * 3 / 4), g.height());
        }
    }
    Show(1153, m_bDose != 0);
    if (m_bSurface) {
        Show(1154, false);
        Show(1638, false);
        Show(kShowAll, false);
    }
    // Sets the enabled state of the fields and spins for the initial mode and fills in the texts,
    // so no separate step is needed for that here.
    OnRangeMode();
    if (m_bFFTMarker) {
        Show(1154, false);
        UpdateData(false);
    }
    return true;
}

void CSpecProperties::DoDataExchange(platform::DataExchange& dx)
{
    if (dx.m_bSaveAndValidate) {
        // The mode is still the one from before this exchange, because the radio buttons are read
        // further down. The fields are therefore read and checked when user mode is being left,
        // and ignored when it is being entered.
        if (m_nRangeMode == 2) {
            platform::DDX_Text(dx, kMinEdit, m_dUserMin);
            platform::DDV_MinMaxDouble(dx, m_dUserMin, kMinLow, kMinHigh);
            platform::DDX_Text(dx, kMaxEdit, m_dUserMax);
            platform::DDV_MinMaxDouble(dx, m_dUserMax, kMaxLow, kMaxHigh);
        }
    } else {
        // Any mode other than 0 and 1, including the initial -1, shows the user range. The fields
        // hold one decimal, so a user limit of 12.34 appears as 12.3 and that text is what a later
        // read in user mode takes back.
        const double lo = m_nRangeMode == 0 ? m_dShowAllMin : m_nRangeMode == 1 ? m_dAutoMin : m_dUserMin;
        const double hi = m_nRangeMode == 0 ? m_dShowAllMax : m_nRangeMode == 1 ? m_dAutoMax : m_dUserMax;
        SetDlgItemText(kMinEdit, Tenth(lo));
        SetDlgItemText(kMaxEdit, Tenth(hi));
        SetDlgItemText(1522, QString::fromStdString(EngineeringText(lo)));
        SetDlgItemText(1523, QString::fromStdString(EngineeringText(hi)));
    }
    platform::DDX_Radio(dx, kShowAll, m_nRangeMode);
    platform::DDX_Check(dx, 1152, m_bGrid);
    platform::DDX_Check(dx, 1638, m_bBar);
    platform::DDX_Check(dx, 1154, m_bContour);
    platform::DDX_Check(dx, 1209, m_bSaveAsDefault);
}

bool CSpecProperties::ReadControls()
{
    return UpdateData(true);
}

void CSpecProperties::OnRangeMode()
{
    // If the read fails, the old mode is put back and its button checked again, so the invalid
    // text stays in an editable field where the user can correct it.
    const int stored = m_nRangeMode;
    if (!ReadControls()) {
        m_nRangeMode = stored;
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(stored == 1   ? kAutoscale
                                                                     : stored == 2 ? kUser
                                                                                   : kShowAll)))
            button->setChecked(true);
        return;
    }
    const bool user = m_nRangeMode == 2;
    for (int id : {kMinEdit, kMaxEdit})
        Enable(id, user);
    for (QWidget* spin : {m_pMinSpin, m_pMaxSpin})
        if (spin)
            spin->setEnabled(user);
    UpdateData(false);
}

void CSpecProperties::OnSpin(int id, int delta)
{
    // Reading first makes the step start from the typed number. The result is clamped, so a
    // minimum of 319 stays at 319 when stepped up, one below the highest maximum.
    if (!ReadControls())
        return;
    if (id == kMinSpin)
        m_dUserMin = std::clamp(m_dUserMin + delta, kMinLow, kMinHigh);
    else
        m_dUserMax = std::clamp(m_dUserMax + delta, kMaxLow, kMaxHigh);
    UpdateData(false);
}

bool CSpecProperties::OnKillActive()
{
    if (!ReadControls())
        return false;
    // Equal limits are refused too, since they would leave an axis without height. The other two
    // modes skip this test because their ranges do not come from the fields.
    if (m_nRangeMode == 2 && m_dUserMin >= m_dUserMax) {
        std::string text = LoadResourceString(253);
        const std::string range = LoadResourceString(255);
        if (const auto at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, range);
        platform::CurrentPrompts().MessageBox(text, std::string(),
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    return platform::PropertyPage::OnKillActive();
}

bool CSpecProperties::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    // The low 16 bits hold the control's id and the next 16 the notification code. Clicks on the
    // three range buttons are handled here and everything else goes to the base.
    const int id = int(wp & 0xFFFF);
    const unsigned code = unsigned(wp >> 16) & 0xFFFF;
    if (code == platform::BN_CLICKED && (id == kShowAll || id == kAutoscale || id == kUser)) {
        OnRangeMode();
        return true;
    }
    return platform::PropertyPage::OnCommand(wp, lp);
}
