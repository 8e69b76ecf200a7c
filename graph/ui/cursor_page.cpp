/*
 * Builds the cursor settings page from dialog resource 407 and keeps its controls in step with the
 * public fields. Opening creates the two up-down controls, fills the two lists and disables the
 * settings that the current cursor type does not use. Later clicks, selections and arrow presses
 * first go through ReadControls, so that text already typed reaches the fields, and end with
 * UpdateData(false). The two lists lie outside DoDataExchange: their indices are set at opening
 * and read back in OnSelectionConfirmed.
 */
#include "graph/ui/cursor_page.h"

#include <QComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/utilities.h"
#include "platform/qt/resources.h"

namespace {

// The ids must stay consecutive: OnCommand tests them as a range, and m_nCursorType counts from
// kMain, so 1808 is type 2 and 1809 is type 3.
constexpr int kMain = 1806, kReference = 1807, kDelta = 1808, kHarmonic = 1809, kTone = 1810;

// Two arrow buttons standing for an up-down control; a press reports the position change (up -1).
QWidget* MakeUpDown(QWidget* parent, std::function<void(int)> moved)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int delta : {-1, 1}) {
        auto* button = new QToolButton(box);
        button->setArrowType(delta < 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setObjectName(delta < 0 ? "up" : "down");
        // With auto-repeat on, a held button keeps sending clicked, so moved runs once per
        // repeated step.
        QObject::connect(button, &QToolButton::clicked, box, [moved, delta] { moved(delta); });
        layout->addWidget(button);
    }
    return box;
}

} // namespace

CCursorProperties::CCursorProperties() : platform::PropertyPage(407) {}

void CCursorProperties::Enable(int id, bool on)
{
    // An id without a control on the page is passed over.
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(on);
}

void CCursorProperties::EnableSettings(bool delta, bool harmonic)
{
    for (int id : {1491, 1493})
        Enable(id, delta);
    // The up-down controls stay enabled whatever the cursor type.
    for (int id : {1495, 1812, 1496, 1814})
        Enable(id, harmonic);
}

bool CCursorProperties::OnInitDialog()
{
    m_pDeltaBand = qobject_cast<QComboBox*>(GetDlgItem(1493));
    m_pCorrectedFrequency = qobject_cast<QComboBox*>(GetDlgItem(1492));
    // The up-down controls are built once; a second initialisation finds the pointer set and keeps
    // them.
    if (!m_pHarmonicSpin) {
        // The up-down controls beside their edits, where the description places them.
        if (const auto description = platform::LoadDialogResource(407)) {
            for (const auto& c : description->controls) {
                if (c.kind != "UPDOWN")
                    continue;
                const int id = c.id;
                QWidget* spin = MakeUpDown(this, [this, id](int delta) { OnUpDown(id, delta); });
                spin->setObjectName(QString("ctrl%1").arg(id));
                if (QWidget* edit = GetDlgItem(id == 1813 ? 1812 : 1814)) {
                    const QRect g = edit->geometry();
                    // QRect::right() is the last pixel inside the edit, hence the + 1. The width
                    // is three quarters of the edit's height but at least 12: a height of 20 gives
                    // 15, a height of 14 gives 12 instead of 10.
                    spin->setGeometry(g.right() + 1, g.top(), std::max(12, g.height() * 3 / 4), g.height());
                }
                (id == 1813 ? m_pHarmonicSpin : m_pCursorSpin) = spin;
            }
        }
    }
    platform::PropertyPage::OnInitDialog();
    Enable(kTone, m_bToneAllowed != 0);
    if (m_pDeltaBand) {
        m_pDeltaBand->clear();
        m_pDeltaBand->addItem(QString::fromStdString(LoadResourceString(3083)));
        m_pDeltaBand->addItem(QString::fromStdString(LoadResourceString(3084)));
        m_pDeltaBand->setCurrentIndex(m_nDeltaBandMode);
        // The activated signal comes from the user's choice only, so setCurrentIndex above does
        // not run the handler.
        QObject::connect(m_pDeltaBand, &QComboBox::activated, this, [this] { OnSelectionConfirmed(1493); });
    }
    if (m_pCorrectedFrequency) {
        m_pCorrectedFrequency->clear();
        m_pCorrectedFrequency->addItem(QString::fromStdString(LoadResourceString(199)));
        m_pCorrectedFrequency->addItem(QString::fromStdString(LoadResourceString(198)));
        m_pCorrectedFrequency->setCurrentIndex(m_bCorrectedFrequency);
        QObject::connect(m_pCorrectedFrequency, &QComboBox::activated, this,
                         [this] { OnSelectionConfirmed(1492); });
    }
    EnableSettings(m_nCursorType == 2, m_nCursorType == 3);
    return true;
}

void CCursorProperties::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Check(dx, 1209, m_bSaveAsDefault);
    platform::DDX_Radio(dx, kMain, m_nCursorType);
    platform::DDX_Text(dx, 1812, m_nHarmonicCount);
    if (m_bValidate)
        platform::DDV_MinMaxDouble(dx, m_nHarmonicCount, 1.0, 100.0);
    // The count is exchanged first because it is the upper limit here: with 10 harmonics, a cursor
    // at 12 is refused when the checks are on.
    platform::DDX_Text(dx, 1814, m_nCursorAtHarmonic);
    if (m_bValidate)
        platform::DDV_MinMaxDouble(dx, m_nCursorAtHarmonic, 1.0, m_nHarmonicCount);
}

bool CCursorProperties::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    const int id = int(wp & 0xFFFF);
    const unsigned code = unsigned(wp >> 16) & 0xFFFF;
    if (code == platform::BN_CLICKED && id >= kMain && id <= kTone) {
        OnCursorType(id);
        return true;
    }
    return platform::PropertyPage::OnCommand(wp, lp);
}

bool CCursorProperties::ReadControls()
{
    // DoDataExchange reads this flag, so it must be set again whether or not the read succeeded.
    m_bValidate = false;
    const bool ok = UpdateData(true);
    m_bValidate = true;
    return ok;
}

void CCursorProperties::OnCursorType(int id)
{
    if (!ReadControls())
        return;
    EnableSettings(id == kDelta, id == kHarmonic);
    UpdateData(false);
}

void CCursorProperties::OnSelectionConfirmed(int id)
{
    if (!ReadControls())
        return;
    // The choice is recognised by its text, which must come from the same string resource that
    // filled the list; another text counts as mode 1.
    if (id == 1493 && m_pDeltaBand)
        m_nDeltaBandMode = m_pDeltaBand->currentText().toStdString() == LoadResourceString(3083) ? 0 : 1;
    if (id == 1492 && m_pCorrectedFrequency)
        m_bCorrectedFrequency =
            m_pCorrectedFrequency->currentText().toStdString() == LoadResourceString(199) ? 0 : 1;
    UpdateData(false);
}

void CCursorProperties::OnUpDown(int id, int delta)
{
    if (!ReadControls())
        return;
    int& value = id == 1813 ? m_nHarmonicCount : m_nCursorAtHarmonic;
    // An up press has delta -1 and so adds one: 10 becomes 11. At 100 the result 101 is dropped
    // and the value stays.
    const int next = value - delta;
    if (next >= 1 && next <= 100)
        value = next;
    UpdateData(false);
}
