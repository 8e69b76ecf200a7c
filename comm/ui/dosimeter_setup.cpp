/*
 * Edits the dose meter's set-ups, global settings and timers in a tabbed sheet, and sends them to
 * the meter with a three-step wizard. Sheet and wizard meet only in the settings store: the
 * sheet's pages load their controls from it and write back on leaving, and the wizard reads what
 * to send from there. The first step identifies the meter and stores its serial number, the second
 * sends the blocks and stores a result flag for each, and the third turns those flags into a
 * report. CDosimeterSetupDlg owns the serial port, which the first two steps reopen before they
 * talk to the meter. The model flag, 0 for the 8322 and otherwise the 8323, selects the store
 * sections and decides which controls and blocks take part.
 */
#include "comm/ui/dosimeter_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>
#include <algorithm>
#include <cstdio>

#include "app/utilities.h"
#include "comm/busy_wait.h"
#include "comm/serial_link.h"
#include "comm/ui/get6150data.h"
#include "comm/ui/transfer_worker.h"
#include "comm/ui/wizard_picture.h"
#include "platform/prompts.h"
#include "platform/qt/resources.h"
#include "views/ui/spin_buttons.h"

namespace {
QString Res(unsigned id) { return platform::ResourceQString(id); }
QString QStr(const std::string& s) { return QString::fromStdString(s); }

// A string-table format with numbers put in (the table's own formats only).
template <typename... Args>
QString FormatRes(unsigned id, Args... args)
{
    // The arguments go straight to snprintf, so their number, order and types must match the
    // table's text. A result longer than 511 characters is cut off.
    const std::string format = LoadResourceString(id);
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), args...);
    return QString::fromLatin1(text);
}

// Qt makes the first entry current when an empty combo box is filled, so callers follow this with
// Select to show the stored choice.
void Fill(QComboBox* combo, const QStringList& items)
{
    if (!combo)
        return;
    combo->clear();
    combo->addItems(items);
}

// An index outside the list clears the selection instead of being moved to the nearest entry. The
// Save methods skip a cleared selection, so a stored value that does not fit is not overwritten by
// accident.
void Select(QComboBox* combo, int index)
{
    if (combo)
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int Selection(QComboBox* combo) { return combo ? combo->currentIndex() : -1; }

// Leading digits as a number (at most 100,000,000).
int LeadingNumber(const QString& text)
{
    // Stops at the first character that is not a digit, so "85x" gives 85 and an empty text gives
    // 0. The cap in each round keeps the next product within an int: 100,000,000 * 10 + 9 still
    // fits.
    int v = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        v = std::min(100'000'000, v * 10 + c.digitValue());
    }
    return v;
}

void SetTextCaretAtEnd(QLineEdit* edit, const QString& text)
{
    if (!edit)
        return;
    edit->setText(text);
    edit->setCursorPosition(static_cast<int>(text.size()));
}

// Takes tenths of a percent: 125 becomes "12.5" and 999 becomes "99.9". The separator is a point
// whatever the locale.
QString PercentText(int tenths) { return QString::asprintf("%.1f", tenths * 0.1); }

// The highest percentile the meter takes: 99.9 %.
constexpr int kMaxTenths = 999;

void ShowMessage(unsigned text, unsigned caption, unsigned style)
{
    platform::CurrentPrompts().MessageBox(LoadResourceString(text), caption ? LoadResourceString(caption) : "", style);
}

// Both ends lie one step outside the numeric levels 70 to 90, which leaves a spin position for
// "None" and one for "Off".
constexpr int kThresholdLow = 69, kThresholdHigh = 91;

// Threshold text to a spin position: "Off" the top, "None" the bottom, else its number.
int ThresholdPosition(const QString& text)
{
    if (text == Res(199))
        return kThresholdHigh;
    if (text == Res(119))
        return kThresholdLow;
    // Any other wording without leading digits counts as 0, which the callers' limits turn into
    // "None".
    return LeadingNumber(text);
}

QString ThresholdText(int pos)
{
    // Positions beyond the ends are accepted too: 12 reads as "None" and 95 as "Off".
    if (pos <= kThresholdLow)
        return Res(119);
    if (pos >= kThresholdHigh)
        return Res(199);
    return QString::number(pos);
}

// A key that would type something other than a digit (editing keys and shortcuts pass).
bool TypesNonDigit(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Keys such as the arrows or Backspace carry no printable text, so they count as editing keys
    // and pass.
    const QString typed = key.text();
    return !typed.isEmpty() && typed.front().isPrint() && !typed.front().isDigit();
}

// The five percentiles use consecutive ids, edits 1617 to 1621 and spins 1548 to 1552; an index
// from 0 to 4 is added to these bases.
constexpr int kPercentileEdit = 1617, kPercentileSpin = 1548;
} // namespace

// ======================================================================= global settings page

CDosimeterSetupGlobal::CDosimeterSetupGlobal() : platform::PropertyPage(409)
{
    m_bModel = static_cast<std::uint8_t>(StoredDoseModel());
    // These boxes are stored at the moment of the click, not in Save. The section is worked out at
    // that time as well, so a model set after construction is respected.
    auto check = [this](int id, const char* entry) {
        HandleCommand(static_cast<unsigned>(id), [this, id, entry] {
            auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id));
            WriteDoseSetupInt(Section(), entry, box && box->isChecked() ? 1 : 0);
        });
    };
    check(1556, "Set Clock");
    check(1557, "Set Serial number");
    check(1558, "Clear NDM");
}

QComboBox* CDosimeterSetupGlobal::Combo(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(id)); }

bool CDosimeterSetupGlobal::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    if (QWidget* preset = GetDlgItem(1101))
        preset->hide();
    Fill(Combo(1260), {Res(3034), Res(455), Res(456)});
    QStringList presets;
    // The position in this list is what the store keeps as "Preset Timer": "30 " is 3 and the "1 "
    // of the second group is 4. Reordering the entries would change the meaning of stored values.
    for (const char* n : {"5 ", "10 ", "15 ", "30 "})
        presets << QString(n) + Res(2133);
    for (const char* n : {"1 ", "2 ", "4 ", "8 "})
        presets << QString(n) + Res(2146);
    Fill(Combo(1101), presets);
    const std::string section = Section();
    Select(Combo(1101), DoseSetupInt(section, "Preset Timer", 0));
    Select(Combo(1260), DoseSetupInt(section, "Measurement Control", 0));
    Select(Combo(1560), DoseSetupInt(section, "Load Setup", 0));
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(1556)))
        box->setChecked(DoseSetupInt(section, "Set Clock", 0) != 0);
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(1557)))
        box->setChecked(DoseSetupInt(section, "Set Serial number", 0) != 0);
    // The order to clear the meter is never restored from the store; it has to be given afresh
    // each time.
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(1558)))
        box->setChecked(false);
    // 100 is no valid choice and serves as the sign of a missing entry, which is then created with
    // 0.
    int control = DoseSetupInt(section, "Measurement Control", 100);
    if (control == 100) {
        WriteDoseSetupInt(section, "Measurement Control", 0);
        control = 0;
    }
    Select(Combo(1260), control);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so the Select calls
    // that load the page write nothing back.
    if (QComboBox* c = Combo(1260))
        QObject::connect(c, &QComboBox::activated, this, [this] { OnMeasurementControl(); });
    if (QComboBox* c = Combo(1101))
        QObject::connect(c, &QComboBox::activated, this, [this] { OnPresetTimer(); });
    return true;
}

bool CDosimeterSetupGlobal::OnSetActive()
{
    platform::PropertyPage::OnSetActive(); // initialises the page the first time
    if (QComboBox* c = Combo(1560))
        c->clear();
    const bool meter8323 = m_bModel != 0;
    for (int id : {1558, 1559, 1260})
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(meter8323);
    if (QWidget* w = GetDlgItem(1101))
        w->setVisible(meter8323 && Selection(Combo(1260)) == 1);
    QStringList names;
    // The names are read again at each activation because the set-up pages may have changed them
    // since. A set-up without a name is listed as "None".
    for (int n = 1; n <= 8; ++n)
        names << QStr(DoseSetupString(DoseSetupSection(m_bModel, n), "Name", "None"));
    Fill(Combo(1560), names);
    const std::string section = Section();
    Select(Combo(1560), DoseSetupInt(section, "Load Setup", 0));
    Select(Combo(1101), DoseSetupInt(section, "Preset Timer", 0));
    // With the timers switched off in the store, the list shows its first entry whatever control
    // is stored. The stored control itself is not changed here.
    if (DoseSetupInt(DoseTimerSwitchSection(m_bModel), "Global Timer Enable", 0) == 0)
        Select(Combo(1260), 0);
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(1556)))
        box->setChecked(DoseSetupInt(section, "Set Clock", 0) != 0);
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(1557)))
        box->setChecked(DoseSetupInt(section, "Set Serial number", 0) != 0);
    return true;
}

void CDosimeterSetupGlobal::OnMeasurementControl()
{
    // The preset list is hidden first and only choice 1 brings it back, so the other choices need
    // no hiding of their own.
    if (QWidget* w = GetDlgItem(1101))
        w->hide();
    const int control = Selection(Combo(1260));
    WriteDoseSetupInt(Section(), "Measurement Control", control);
    const std::string timers = DoseTimerSwitchSection(m_bModel);
    if (control == 0) {
        WriteDoseSetupInt(timers, "Global Timer Enable", 0);
    } else if (control == 1) {
        if (QWidget* w = GetDlgItem(1101))
            w->show();
        WriteDoseSetupInt(timers, "Global Timer Enable", 1);
    } else if (control == 2) {
        // Choice 2 uses the timers page, which shows its controls only while this value is stored.
        // Like choice 1 it needs the global timer switch on.
        WriteDoseSetupInt(timers, "Global Timer Enable", 1);
    }
}

void CDosimeterSetupGlobal::OnPresetTimer()
{
    // Picking a preset time also switches the timers on, so the choice takes effect without
    // another step.
    WriteDoseSetupInt(DoseTimerSwitchSection(m_bModel), "Global Timer Enable", 1);
    WriteDoseSetupInt(Section(), "Preset Timer", Selection(Combo(1101)));
}

void CDosimeterSetupGlobal::Save()
{
    // A page that was never activated has nothing to save, and the store keeps its values.
    if (!m_bActivated)
        return;
    // -1 means that nothing is selected; the stored entry is then left alone.
    if (const int preset = Selection(Combo(1101)); preset >= 0)
        WriteDoseSetupInt(Section(), "Preset Timer", preset);
    if (const int load = Selection(Combo(1560)); load >= 0)
        WriteDoseSetupInt(Section(), "Load Setup", load);
}

bool CDosimeterSetupGlobal::OnKillActive()
{
    Save();
    return true;
}

// ======================================================================= set-up page

CDosimeterSetupDose::CDosimeterSetupDose() : platform::PropertyPage(408)
{
    m_bModel = static_cast<std::uint8_t>(StoredDoseModel());
}

QComboBox* CDosimeterSetupDose::Combo(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(id)); }
QLineEdit* CDosimeterSetupDose::Edit(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }

// Ids without a control are skipped, so one list can serve templates that lack some of them.
void CDosimeterSetupDose::Show(std::initializer_list<int> ids, bool on)
{
    for (int id : ids)
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(on);
}

void CDosimeterSetupDose::Enable(std::initializer_list<int> ids, bool on)
{
    for (int id : ids)
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(on);
}

// Joins the whole part and the first decimal: "12.34" becomes "123", thus 123 tenths. The comma
// counts only when there is no point. Without a decimal the number comes back unscaled, 12 for
// both "12" and "12."; TenthsOfPercent does the scaling.
int CDosimeterSetupDose::ReadTenths(const QString& text)
{
    qsizetype at = text.indexOf('.');
    if (at < 0)
        at = text.indexOf(',');
    if (at >= 0 && at != text.size() - 1)
        return LeadingNumber(text.left(at) + text.mid(at + 1, 1));
    return LeadingNumber(text);
}

// The tenths of a percentile text; a whole percent ("12" or "12.") counts ten times.
static int TenthsOfPercent(const QString& text)
{
    int v = CDosimeterSetupDose::ReadTenths(text);
    const bool separator = text.contains('.') || text.contains(',');
    // "12.5" is already 125 and stays so, while "12" and "12." become 120. LeadingNumber's cap
    // keeps the product within an int before the smaller limit applies.
    if (!separator || text.endsWith('.') || text.endsWith(','))
        v = std::min(100000, v * 10);
    return v;
}

bool CDosimeterSetupDose::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    if (QLineEdit* name = Edit(1601))
        name->setMaxLength(5);
    const std::string section = DoseSetupSection(m_bModel, m_nSetup);
    auto read = [&](const char* entry, int fallback) { return DoseSetupInt(section, entry, fallback); };
    m_strName = DoseSetupString(section, "Name", LoadResourceString(764));
    const int range = read("Range", 1), threshold = read("Threshold", 80), criterion = read("Criterion", 80);
    const int timeWeight = read("TimeWeight", 2), rms = read("RmsWeight", 0), peak = read("PeakWeight", 0);
    const int exchange = read("Exchange Rate", 2), percentiles = read("Active Percentiles", 0);
    const int profiles = read("Profile Functions", 0), sampling = read("Sampling Interval", 0);
    static constexpr int kFallbacks[] = {10, 50, 90, 95, 99};
    std::array<int, 5> tenths{};
    for (int i = 0; i < 5; ++i)
        tenths[static_cast<std::size_t>(i)] = read(("Percentile " + std::to_string(i + 1)).c_str(), kFallbacks[i]);
    m_nParam1 = read("Functions 1", 0);
    m_nParam2 = read("Functions 2", 0);

    if (QLineEdit* name = Edit(1601))
        name->setText(QStr(m_strName).toUpper());
    // The stored range is a position in this list, so it means different things for the two
    // models: 1 is "50-120 dB" on the 8323 but "70-140 dB" on the 8322.
    if (m_bModel)
        Fill(Combo(1695), {"30-100 dB", "50-120 dB", "70-140 dB"});
    else
        Fill(Combo(1695), {"50-120 dB", "70-140 dB"});
    Fill(Combo(1261), {Res(189), Res(188), Res(190)});
    Fill(Combo(1260), {Res(544), Res(546)});
    Fill(Combo(1526), {Res(3037), Res(546)});
    Fill(Combo(1463), {"3", "3+4", "3+5", "3+6"});
    Fill(Combo(1263), {"0", "1", "2", "3", "4", "5"});
    Fill(Combo(1267), {Res(3026), "1", "2"});
    // Positions 0 to 4 take the unit of text 2132 and 5 to 10 that of text 2133. OnPercentileCount
    // relies on position 5 being the first of the second group.
    QStringList intervals;
    for (const char* n : {"1 ", "5 ", "10 ", "15 ", "30 "})
        intervals << QString(n) + Res(2132);
    for (const char* n : {"1 ", "5 ", "10 ", "15 ", "30 ", "60 "})
        intervals << QString(n) + Res(2133);
    Fill(Combo(1264), intervals);
    Select(Combo(1695), range);
    Select(Combo(1261), timeWeight);
    Select(Combo(1260), rms);
    Select(Combo(1526), peak);
    Select(Combo(1463), exchange);
    Select(Combo(1263), percentiles);
    Select(Combo(1267), profiles);
    Select(Combo(1264), sampling);

    for (int i = 0; i < 5; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        QLineEdit* edit = Edit(kPercentileEdit + i);
        m_percentilePos[k] = std::clamp(tenths[k], 0, kMaxTenths);
        if (edit)
            edit->setText(PercentText(tenths[k]));
        // The spins are made once, and a repeated initialisation reuses them. The index is
        // captured by value because the callback outlives the loop.
        if (!m_percentileSpins[k])
            m_percentileSpins[k] =
                MakeSpinButtons(this, kPercentileSpin + i, edit, [this, i](int d) { OnPercentileSpin(i, d); });
        // With a count of 2, the edits at index 0 and 1 are enabled and the other three are not.
        // OnPercentileCount applies the same rule after a change.
        m_percentileSpins[k]->setEnabled(percentiles > i);
        if (edit) {
            edit->setEnabled(percentiles > i);
            edit->installEventFilter(this);
        }
    }
    // The store keeps 255 for "Off" and 0 for "None"; Save translates the threshold back.
    auto levelText = [](int v) { return v == 255 ? Res(199) : v == 0 ? Res(119) : QString::number(v); };
    if (QLineEdit* edit = Edit(1278)) {
        edit->setText(levelText(threshold));
        edit->installEventFilter(this);
    }
    if (QLineEdit* edit = Edit(1525)) {
        edit->setText(levelText(criterion));
        edit->installEventFilter(this);
    }
    // The limits also place the special values: a stored 255 lands on 91, the position of "Off",
    // and 0 on 69, that of "None".
    m_nThresholdPos = std::clamp(threshold, kThresholdLow, kThresholdHigh);
    m_nCriterionPos = std::clamp(criterion, 80, 90);
    if (!m_pThresholdSpin)
        m_pThresholdSpin = MakeSpinButtons(this, 1553, Edit(1278), [this](int d) { OnThresholdSpin(d); });
    if (!m_pCriterionSpin)
        m_pCriterionSpin = MakeSpinButtons(this, 1554, Edit(1525), [this](int d) { OnCriterionSpin(d); });
    // Made after the page may have been shown: shown explicitly (the kinds below hide what they leave out).
    for (QWidget* spin : {m_pThresholdSpin, m_pCriterionSpin})
        spin->show();
    for (QWidget* spin : m_percentileSpins)
        spin->show();
    // Show and Enable look controls up by id, so the spins are registered before the kinds below
    // start hiding some of them.
    AddControl(1553, m_pThresholdSpin);
    AddControl(1554, m_pCriterionSpin);
    for (int i = 0; i < 5; ++i)
        AddControl(kPercentileSpin + i, m_percentileSpins[static_cast<std::size_t>(i)]);
    Enable({1264}, profiles != 0);

    BuildParameterLists();

    // Kinds 1 to 4 are the tabs with fixed captions. Their name, time and RMS weighting, exchange
    // rate, threshold and criterion are locked, while the percentiles and profile functions can
    // still be set.
    if (m_nKind >= 1 && m_nKind <= 4) {
        Enable({1601, 1261, 1260, 1463, 1278, 1525}, false);
        OnPercentileCount();
    }
    // Hides the percentile and profile controls together with their labels. Both the kind 8 page
    // and every page of an 8322 do without them.
    auto hideGroups = [this] {
        Show({2012, 2013, 1263, 2014, 2015, 2016, 2017, 2018, 2019, 2020, 2021, 2022, 2023, 1617, 1618, 1619, 1620,
              1621, 1548, 1549, 1550, 1551, 1552},
             false);
        Show({2024, 2025, 2026, 2027, 2028, 1267, 1266, 1265, 1264}, false);
    };
    // Kind 8 has no threshold or criterion either, so their edits, spins and labels go too.
    if (m_nKind == 8) {
        Enable({1601}, false);
        Show({1278, 1553, 2004, 2005, 1525, 1554, 2006, 2007}, false);
        hideGroups();
    }
    if (!m_bModel)
        hideGroups();

    QObject::connect(Combo(1263), &QComboBox::activated, this, [this] { OnPercentileCount(); });
    QObject::connect(Combo(1267), &QComboBox::activated, this, [this] { OnParameterCount(); });
    QObject::connect(Combo(1266), &QComboBox::activated, this, [this] { OnParameter(1); });
    QObject::connect(Combo(1265), &QComboBox::activated, this, [this] { OnParameter(2); });
    // The exchange rate decides whether the parameter lists have their last entry, so a change
    // rebuilds them.
    QObject::connect(Combo(1463), &QComboBox::activated, this, [this] { BuildParameterLists(); });
    return true;
}

void CDosimeterSetupDose::BuildParameterLists()
{
    // The order is fixed because other methods calculate with it: entries 0 to 2 are general, 3 to
    // 7 are the five percentiles, and 8 exists only for an exchange rate other than the first.
    // Entry p in the middle group therefore stands for percentile p - 2, so 5 is the third.
    QStringList entries{Res(553) + Res(555), Res(553) + Res(566), Res(553) + Res(556)};
    for (int i = 0; i < 5; ++i)
        entries << Res(553) + (Edit(kPercentileEdit + i) ? Edit(kPercentileEdit + i)->text() : QString()) + "%";
    if (Selection(Combo(1463)) > 0)
        entries << Res(553) + Res(576);
    Fill(Combo(1266), entries);
    Fill(Combo(1265), entries);
    // Refilling has lost the selections, so they are restored from the remembered positions. If a
    // remembered entry no longer exists, the list shows nothing but the member keeps its value.
    Select(Combo(1266), m_nParam1);
    Select(Combo(1265), m_nParam2);
    const int count = Selection(Combo(1267));
    Enable({1266}, count != 0);
    Enable({1265}, count == 2);
    // The spin and text handlers return at once while this flag is false; building the lists is
    // what lets them act.
    m_bGuard = true;
}

// True is returned only for the edits handled here. Any other control or code yields false.
bool CDosimeterSetupDose::OnControlNotify(unsigned id, unsigned code)
{
    if (code != platform::EN_CHANGE)
        return false;
    if (id == 1601)
        OnName();
    else if (id == 1278)
        OnThresholdText();
    else if (id == 1525)
        OnCriterionText();
    else if (id >= kPercentileEdit && id < kPercentileEdit + 5)
        OnPercentileText(static_cast<int>(id) - kPercentileEdit);
    else
        return false;
    return true;
}

bool CDosimeterSetupDose::eventFilter(QObject* watched, QEvent* event)
{
    // The level edits take digits only as they are typed; what the text already holds stays.
    if (event->type() == QEvent::KeyPress && (watched == Edit(1278) || watched == Edit(1525)) &&
        TypesNonDigit(*static_cast<QKeyEvent*>(event)))
        return true;
    // The event is only observed and still goes on to the base class. The criterion has no handler
    // for losing the focus; a single digit left in it is brought into range by Save.
    if (event->type() == QEvent::FocusOut) {
        if (watched == Edit(1278))
            OnThresholdLeft();
        for (int i = 0; i < 5; ++i)
            if (watched == Edit(kPercentileEdit + i))
                OnPercentileLeft(i);
    }
    return platform::PropertyPage::eventFilter(watched, event);
}

void CDosimeterSetupDose::OnName()
{
    QLineEdit* edit = Edit(1601);
    if (!edit)
        return;
    const QString typed = edit->text();
    const QString upper = typed.toUpper();
    // Only A to Z and 0 to 9 survive, after conversion to capitals: "a-1" becomes "A1".
    QString kept;
    for (QChar c : upper)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            kept += c;
    if (kept != typed) {
        const int caret = edit->cursorPosition();
        edit->setText(kept);
        // Only a change of case keeps the caret; dropped characters put it at the end.
        edit->setCursorPosition(kept.size() == upper.size() ? caret : static_cast<int>(kept.size()));
    }
    // The tab follows the name as it is typed. Outside a CDosimeterSetup sheet the cast gives null
    // and nothing happens.
    if (auto* sheet = dynamic_cast<CDosimeterSetup*>(GetParentSheet()))
        sheet->SetSelectedTabCaption(kept);
}

int CDosimeterSetupDose::LevelOf(int editId) const
{
    QLineEdit* edit = Edit(editId);
    if (!edit)
        return 0;
    const QString text = edit->text();
    // "Off" and "None" count as 0, so a threshold without a number puts no lower limit on the
    // criterion.
    if (text == Res(199) || text == Res(119))
        return 0;
    return LeadingNumber(text);
}

void CDosimeterSetupDose::OnThresholdSpin(int delta)
{
    if (!m_bGuard)
        return;
    const int pos = std::clamp(m_nThresholdPos + delta, kThresholdLow, kThresholdHigh);
    QLineEdit* criterion = Edit(1525);
    // The threshold may not rise above the criterion. With both at 80, one step up asks for 81,
    // which is more than 80, so the criterion's own text is put into the edit again.
    const int limit = criterion ? LeadingNumber(criterion->text()) : 0;
    if (limit >= pos) {
        m_nThresholdPos = pos;
        Edit(1278)->setText(pos == kThresholdLow ? Res(119) : QString::number(pos));
    } else {
        m_nThresholdPos = limit;
        Edit(1278)->setText(criterion ? criterion->text() : QString());
    }
}

void CDosimeterSetupDose::OnThresholdText()
{
    QLineEdit* edit = Edit(1278);
    if (!m_bGuard || !edit)
        return;
    const QString text = edit->text();
    // Correction waits for the second character; otherwise the 8 of "85" would turn into "None"
    // before the 5 could be typed.
    if (text.size() < 2)
        return;
    const int v = ThresholdPosition(text);
    m_nThresholdPos = std::clamp(v, kThresholdLow, kThresholdHigh);
    SetTextCaretAtEnd(edit, ThresholdText(v));
}

// Once the focus is gone a short text is corrected as well: a lone "8" or an empty edit becomes
// "None".
void CDosimeterSetupDose::OnThresholdLeft()
{
    QLineEdit* edit = Edit(1278);
    if (!m_bGuard || !edit)
        return;
    m_nThresholdPos = std::clamp(ThresholdPosition(edit->text()), kThresholdLow, kThresholdHigh);
    edit->setText(ThresholdText(m_nThresholdPos));
}

void CDosimeterSetupDose::OnCriterionSpin(int delta)
{
    QLineEdit* edit = Edit(1525);
    if (!m_bGuard || !edit)
        return;
    int v = std::clamp(LeadingNumber(edit->text()) + delta, 80, 90);
    // The criterion may not fall below a numeric threshold. With both at 85, a step down gives 84
    // and is raised to 85 again.
    v = std::max(v, LevelOf(1278));
    m_nCriterionPos = v;
    edit->setText(QString::number(v));
}

void CDosimeterSetupDose::OnCriterionText()
{
    QLineEdit* edit = Edit(1525);
    if (!m_bGuard || !edit)
        return;
    const QString text = edit->text();
    if (text.size() < 2)
        return;
    int v = LeadingNumber(text);
    if (text != Res(199) && text != Res(119))
        v = std::max(v, LevelOf(1278));
    // The limits come last, so the result lies between 80 and 90 whatever the threshold edit holds
    // at that moment.
    v = std::clamp(v, 80, 90);
    m_nCriterionPos = v;
    SetTextCaretAtEnd(edit, QString::number(v));
}

void CDosimeterSetupDose::OnPercentileSpin(int index, int delta)
{
    QLineEdit* edit = Edit(kPercentileEdit + index);
    if (!m_bGuard || !edit)
        return;
    // The spin moves in tenths of a percent: one step up from "12.5" gives 126 and shows "12.6".
    // The text is the starting point, so a value just typed counts.
    const int v = std::clamp(TenthsOfPercent(edit->text()) + delta, 0, kMaxTenths);
    m_percentilePos[static_cast<std::size_t>(index)] = v;
    edit->setText(PercentText(v));
    // The parameter lists show the percentile texts in their entries, so each change of a
    // percentile rebuilds them.
    BuildParameterLists();
}

void CDosimeterSetupDose::OnPercentileText(int index)
{
    QLineEdit* edit = Edit(kPercentileEdit + index);
    if (!m_bGuard || !edit)
        return;
    // Characters other than digits, point and comma are dropped, also from pasted text.
    QString text;
    for (QChar c : edit->text())
        if (c.isDigit() || c == '.' || c == ',')
            text += c;
    const int v = std::min(ReadTenths(text), kMaxTenths);
    qsizetype at = text.indexOf('.');
    if (at < 0)
        at = text.indexOf(',');
    // Only a text with a decimal is rewritten: "12.34" becomes "12.3". "12" and "12." stay as
    // typed so that the decimal can still follow; OnPercentileLeft completes them.
    if (at >= 0 && at != text.size() - 1)
        text = PercentText(v);
    if (text.isEmpty()) {
        edit->setText("0,0");
        // Text that needs no change and has its caret at the end is not set again.
        edit->setCursorPosition(0);
    } else if (text != edit->text() || edit->cursorPosition() != edit->text().size()) {
        SetTextCaretAtEnd(edit, text);
    }
    m_percentilePos[static_cast<std::size_t>(index)] = v;
    BuildParameterLists();
}

void CDosimeterSetupDose::OnPercentileLeft(int index)
{
    QLineEdit* edit = Edit(kPercentileEdit + index);
    if (!m_bGuard || !edit || edit->text().isEmpty())
        return;
    // A whole number now gets its decimal: "12" counts as 120 tenths and becomes "12.0". Values
    // above 999 are shown as "99.9".
    const int v = std::min(TenthsOfPercent(edit->text()), kMaxTenths);
    m_percentilePos[static_cast<std::size_t>(index)] = v;
    edit->setText(PercentText(v));
    BuildParameterLists();
}

void CDosimeterSetupDose::OnPercentileCount()
{
    const int n = Selection(Combo(1263));
    for (int i = 0; i < 5; ++i) {
        if (QWidget* edit = GetDlgItem(kPercentileEdit + i))
            edit->setEnabled(i < n);
        if (QWidget* spin = m_percentileSpins[static_cast<std::size_t>(i)])
            spin->setEnabled(i < n);
    }
    QComboBox* sampling = Combo(1264);
    // The five shortest intervals are not kept once the count is applied; the list moves to
    // position 5 if it is visible.
    if (sampling && !sampling->isHidden() && sampling->currentIndex() < 5)
        sampling->setCurrentIndex(5);
    // A parameter may not refer to a percentile that is switched off. With a count of 1, parameter
    // 5 means the third percentile, and 3 > 1 sends it back to entry 0. OnParameter is called by
    // hand because Select does not trigger it.
    if (m_nParam1 >= 3 && m_nParam1 <= 7 && m_nParam1 - 2 > n) {
        Select(Combo(1266), 0);
        OnParameter(1);
    }
    if (m_nParam2 >= 3 && m_nParam2 <= 7 && m_nParam2 - 2 > n) {
        // The second parameter falls back to entry 1 and not 0, so the two do not meet when both
        // are reset.
        Select(Combo(1265), 1);
        OnParameter(2);
    }
}

void CDosimeterSetupDose::OnParameterCount()
{
    const int count = Selection(Combo(1267));
    // Everything is disabled first, and the branches below enable what the count needs; a count of
    // 0 leaves all three lists off.
    Enable({1266, 1265, 1264}, false);
    if (count == 2) {
        Select(Combo(1265), m_nParam2);
        Enable({1265}, true);
    }
    if (count == 1 || count == 2) {
        Select(Combo(1266), m_nParam1);
        Enable({1266}, true);
        if (QComboBox* sampling = Combo(1264)) {
            // The interval is looked up by its text, so this step does not depend on its position
            // in the list.
            const int minute = sampling->findText("1 " + Res(2133));
            if (minute >= 0)
                sampling->setCurrentIndex(minute);
        }
        Enable({1264}, true);
    }
    // What the lists show now becomes the remembered choice; an empty selection leaves the member
    // as it was.
    if (const int p = Selection(Combo(1266)); p >= 0)
        m_nParam1 = p;
    if (const int p = Selection(Combo(1265)); p >= 0)
        m_nParam2 = p;
    // Two equal parameters are not accepted. After the message the second moves to the next entry,
    // or to 0 past the end, and the count drops to 1. With eight entries, a shared 4 gives 5 and a
    // shared 7 gives 0.
    if (Combo(1266)->isEnabled() && Combo(1265)->isEnabled() && Selection(Combo(1266)) == Selection(Combo(1265))) {
        ShowMessage(756, 757, platform::MB_OK | platform::MB_ICONINFORMATION);
        const int entries = Combo(1265)->count();
        m_nParam2 = m_nParam1 + 1 < entries ? m_nParam1 + 1 : 0;
        Select(Combo(1265), m_nParam2);
        Select(Combo(1267), 1);
        Enable({1265}, false);
    }
}

void CDosimeterSetupDose::OnParameter(int which)
{
    QComboBox* list = Combo(which == 1 ? 1266 : 1265);
    const int p = Selection(list);
    if (p < 0)
        return;
    (which == 1 ? m_nParam1 : m_nParam2) = p;
    // Choosing a percentile that is not active raises the count to include it: entry 6 is the
    // fourth percentile, so the count becomes 4. The member is set before this call, so
    // OnPercentileCount finds it within the new count and does not reset it.
    if (p >= 3 && p <= 7 && p - 2 > Selection(Combo(1263))) {
        Select(Combo(1263), p - 2);
        OnPercentileCount();
    }
    SameParameters();
}

// The first parameter wins: the second list is disabled and the count set to 1. A disabled list is
// not compared, so a hint appears only when two parameters are in use.
void CDosimeterSetupDose::SameParameters()
{
    QComboBox* first = Combo(1266);
    QComboBox* second = Combo(1265);
    if (first->isEnabled() && second->isEnabled() && first->currentIndex() == second->currentIndex()) {
        ShowMessage(756, 757, platform::MB_OK | platform::MB_ICONINFORMATION);
        second->setEnabled(false);
        Select(Combo(1267), 1);
    }
}

void CDosimeterSetupDose::Save()
{
    // Set-up numbers start at 1. A page that has not been given its number would otherwise write
    // into a section of its own.
    if (!m_bActivated || m_nSetup < 1)
        return;
    const std::string section = DoseSetupSection(m_bModel, m_nSetup);
    if (QLineEdit* name = Edit(1601))
        WriteDoseSetupString(section, "Name", name->text().toStdString());
    // The numbers are gathered first and handed over in a single call for the section.
    std::vector<std::pair<std::string, std::int32_t>> values;
    auto list = [&](const char* entry, int id) {
        // A list without a selection adds no entry, so what the store holds for it stays.
        if (const int sel = Selection(Combo(id)); sel >= 0)
            values.emplace_back(entry, sel);
    };
    list("Range", 1695);
    list("TimeWeight", 1261);
    list("RmsWeight", 1260);
    list("PeakWeight", 1526);
    list("Exchange Rate", 1463);
    list("Active Percentiles", 1263);
    list("Profile Functions", 1267);
    list("Sampling Interval", 1264);
    const int p1 = Selection(Combo(1266)), p2 = Selection(Combo(1265));
    // The parameters are always written. If a list shows nothing, the remembered position stands
    // in.
    values.emplace_back("Functions 1", p1 >= 0 ? p1 : m_nParam1);
    values.emplace_back("Functions 2", p2 >= 0 ? p2 : m_nParam2);
    // The levels as the edits would show them once left: nothing outside the meter's range is stored.
    if (QLineEdit* edit = Edit(1278)) {
        const int pos = std::clamp(ThresholdPosition(edit->text()), kThresholdLow, kThresholdHigh);
        // Turns the spin's end positions into the stored markers, 69 into 0 and 91 into 255. The
        // levels from 70 to 90 are stored as they are.
        values.emplace_back("Threshold", pos == kThresholdLow ? 0 : pos == kThresholdHigh ? 255 : pos);
    }
    if (QLineEdit* edit = Edit(1525))
        values.emplace_back("Criterion", std::clamp(LeadingNumber(edit->text()), 80, 90));
    for (int i = 0; i < 5; ++i)
        if (QLineEdit* edit = Edit(kPercentileEdit + i))
            values.emplace_back("Percentile " + std::to_string(i + 1),
                                std::min(TenthsOfPercent(edit->text()), kMaxTenths));
    WriteDoseSetupInts(section, values);
}

bool CDosimeterSetupDose::OnKillActive()
{
    Save();
    return true;
}

// ======================================================================= timers page

namespace {
// The controls that make up the timer editor. They appear and vanish together, with the hint 1566
// shown in their place.
constexpr int kTimerControls[] = {1564, 1570, 1563, 1565, 1568, 1580, 1569,
                                                       1579, 1572, 1576, 1578, 1571, 1155, 1156};
}

CDosimeterSetupTimers::CDosimeterSetupTimers() : platform::PropertyPage(410)
{
    m_bModel = static_cast<std::uint8_t>(StoredDoseModel());
    for (int n = 0; n < 16; ++n)
        m_timers[static_cast<std::size_t>(n)].number = n + 1;
    HandleCommand(1563, [this] {
        auto* enabled = qobject_cast<QCheckBox*>(GetDlgItem(1563));
        auto* daily = qobject_cast<QCheckBox*>(GetDlgItem(1565));
        auto* chooser = qobject_cast<QComboBox*>(GetDlgItem(1564));
        m_nCurrent = std::clamp(chooser ? chooser->currentIndex() : 0, 0, 15);
        Timer& t = m_timers[static_cast<std::size_t>(m_nCurrent)];
        // The flag must be set before Collect runs, because Collect sets the check box from the
        // timer and would otherwise undo the click.
        t.enabled = enabled && enabled->isChecked();
        for (int id : {1580, 1579, 1155, 1156, 1565})
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(t.enabled);
        if (t.enabled && daily && daily->isChecked())
            for (int id : {1580, 1579})
                GetDlgItem(id)->setEnabled(false);
        Collect();
        RefreshList();
    });
    HandleCommand(1565, [this] {
        auto* daily = qobject_cast<QCheckBox*>(GetDlgItem(1565));
        Timer& t = m_timers[static_cast<std::size_t>(m_nCurrent)];
        t.everyDay = daily && daily->isChecked();
        // This flag goes to the store at once, while the rest of the timer waits for Save.
        WriteDoseSetupInt(DoseTimerSection(m_bModel, t.number), "EveryDay", t.everyDay ? 1 : 0);
        RefreshList();
        Collect();
        update();
    });
    HandleCommand(1578, [this] {
        // Only the flags are cleared; the days and times stay, so a timer can be switched on again
        // as it was.
        for (Timer& t : m_timers)
            t.enabled = false;
        Collect();
        RefreshList();
    });
}

std::string CDosimeterSetupTimers::TimerLine(const Timer& t)
{
    // A daily timer has no days, so its text takes five numbers against the other's seven. The
    // order here must match the placeholders of texts 762 and 761.
    if (t.everyDay)
        return FormatRes(762, t.number, t.startHour, t.startMinute, t.stopHour, t.stopMinute).toStdString();
    return FormatRes(761, t.number, t.startDay, t.startHour, t.startMinute, t.stopDay, t.stopHour, t.stopMinute)
        .toStdString();
}

void CDosimeterSetupTimers::LoadTimers()
{
    for (int n = 1; n <= 16; ++n) {
        const std::string section = DoseTimerSection(m_bModel, n);
        Timer& t = m_timers[static_cast<std::size_t>(n - 1)];
        t.number = n;
        // Missing entries give a disabled timer that runs from day 1, 00:00 to day 2, 00:00.
        t.enabled = DoseSetupInt(section, "Enabled", 0) != 0;
        t.everyDay = DoseSetupInt(section, "EveryDay", 0) != 0;
        t.startDay = DoseSetupInt(section, "StartDay", 1);
        t.startHour = DoseSetupInt(section, "StartHour", 0);
        t.startMinute = DoseSetupInt(section, "StartMinute", 0);
        t.stopDay = DoseSetupInt(section, "StopDay", 2);
        t.stopHour = DoseSetupInt(section, "StopHour", 0);
        t.stopMinute = DoseSetupInt(section, "StopMinute", 0);
    }
}

bool CDosimeterSetupTimers::OnInitDialog()
{
    m_nCurrent = std::clamp(m_nCurrent, 0, 15);
    platform::PropertyPage::OnInitDialog();
    SetDlgItemText(1566, "The use of Manual or Preset Measurement Time Measurement Control inhibits the use of "
                         "timers.\nSelect Timers Measurement Control on the Global Settings tab to enable timers.");
    if (QWidget* info = GetDlgItem(1566))
        info->hide();
    for (int id : {1580, 1579})
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id))) {
            edit->setMaxLength(2);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
        }
    // Places a time edit to the right of the given day edit and registers it under the given id,
    // so that it can be shown, hidden and enabled like a control of the template.
    auto picker = [this](int id, int besideId) {
        auto* edit = new QTimeEdit(this);
        edit->setDisplayFormat("HH:mm");
        const QRect beside = GetDlgItem(besideId) ? GetDlgItem(besideId)->geometry() : QRect();
        edit->setGeometry(beside.right() + platform::DialogUnitsX(font(), 6), beside.top(),
                          platform::DialogUnitsX(font(), 40), beside.height() + 2);
        edit->setObjectName(QString("ctrl%1").arg(id));
        AddControl(id, edit);
        QObject::connect(edit, &QTimeEdit::timeChanged, this, [this, edit] { OnTimeChanged(edit); });
        edit->show();
        return edit;
    };
    // The pickers must exist before ShowTimer and Collect use them, and a repeated initialisation
    // keeps those it has.
    if (!m_pStart)
        m_pStart = picker(1155, 1580);
    if (!m_pStop)
        m_pStop = picker(1156, 1579);
    if (QWidget* list = GetDlgItem(1576))
        list->setEnabled(false);
    auto* chooser = qobject_cast<QComboBox*>(GetDlgItem(1564));
    QStringList names;
    for (int n = 1; n <= 16; ++n)
        names << FormatRes(457, n);
    Fill(chooser, names);
    Select(chooser, 0);
    for (int id : {1580, 1579, 1155, 1156})
        GetDlgItem(id)->setEnabled(false);
    // The editor is available only for an 8323 whose measurement control is set to 2, the timers.
    const bool timers = DoseSetupInt(DoseGlobalSection(m_bModel), "Measurement Control", 0) == 2 && m_bModel;
    ShowTimerControls(timers);
    m_nCurrent = 0;
    // The order matters: loading fills the timers, ShowTimer puts the first one into the controls
    // and reads it back, and the list is drawn from the result.
    LoadTimers();
    ShowTimer();
    RefreshList();
    if (chooser)
        QObject::connect(chooser, &QComboBox::activated, this, [this, chooser] {
            m_nCurrent = std::clamp(chooser->currentIndex(), 0, 15);
            ShowTimer();
        });
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(1576))) {
        QObject::connect(list, &QListWidget::currentRowChanged, this, [this, list](int row) {
            // Qt reports row -1 when no row is current, and then there is no item to ask.
            if (row < 0)
                return;
            // The item carries the timer's number from 1 to 16, while the index counts from 0. The
            // row itself would not do, since disabled timers have no line.
            m_nCurrent = std::clamp(list->item(row)->data(Qt::UserRole).toInt() - 1, 0, 15);
            Select(qobject_cast<QComboBox*>(GetDlgItem(1564)), m_nCurrent);
            ShowTimer();
            RefreshList();
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
            // The number is copied first, because RefreshList deletes the items when the lines
            // have changed. A double click takes the timer out of the list by disabling it.
            const int number = item->data(Qt::UserRole).toInt();
            if (number >= 1 && number <= 16)
                m_timers[static_cast<std::size_t>(number - 1)].enabled = false;
            Collect();
            RefreshList();
        });
    }
    return true;
}

void CDosimeterSetupTimers::ShowTimerControls(bool on)
{
    for (int id : kTimerControls)
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(on);
    if (QWidget* info = GetDlgItem(1566))
        info->setVisible(!on);
}

bool CDosimeterSetupTimers::OnSetActive()
{
    platform::PropertyPage::OnSetActive(); // initialises the page the first time
    // Checked again at each activation, as the measurement control can be changed on the global
    // page in between.
    ShowTimerControls(DoseSetupInt(DoseGlobalSection(m_bModel), "Measurement Control", 0) == 2 && m_bModel);
    Collect();
    return true;
}

void CDosimeterSetupTimers::ShowTimer()
{
    const Timer& t = m_timers[static_cast<std::size_t>(m_nCurrent)];
    // Setting one control reports a change while the others still show the previous timer. Without
    // this flag Collect would then copy, for example, the old stop day into the newly chosen
    // timer.
    m_bShowing = true;
    if (auto* group = qobject_cast<QGroupBox*>(GetDlgItem(1570)))
        group->setTitle(FormatRes(458, t.number));
    SetDlgItemText(1580, QString::number(t.startDay));
    SetDlgItemText(1579, QString::number(t.stopDay));
    // QTime is invalid outside these limits, so a stored hour of 25 is shown as 23.
    m_pStart->setTime(QTime(std::clamp(t.startHour, 0, 23), std::clamp(t.startMinute, 0, 59)));
    m_pStop->setTime(QTime(std::clamp(t.stopHour, 0, 23), std::clamp(t.stopMinute, 0, 59)));
    m_bShowing = false;
    // Reads the controls back, so corrected values reach the timer, and brings the check boxes and
    // enabled states up to date.
    Collect();
}

// Works in both directions: days and times go from the controls into the current timer, while the
// two check boxes and the enabled states are set from it. Whoever changes a flag must therefore
// set it in the timer before calling this.
void CDosimeterSetupTimers::Collect()
{
    if (m_bShowing || !m_pStart)
        return;
    Timer& t = m_timers[static_cast<std::size_t>(m_nCurrent)];
    // A day edit left empty counts as the first of the month, as a typed 0 does.
    t.startDay = std::max(1, LeadingNumber(GetDlgItemText(1580)));
    t.startHour = m_pStart->time().hour();
    t.startMinute = m_pStart->time().minute();
    t.stopDay = std::max(1, LeadingNumber(GetDlgItemText(1579)));
    t.stopHour = m_pStop->time().hour();
    t.stopMinute = m_pStop->time().minute();
    if (auto* daily = qobject_cast<QCheckBox*>(GetDlgItem(1565)))
        daily->setChecked(t.everyDay);
    if (auto* enabled = qobject_cast<QCheckBox*>(GetDlgItem(1563)))
        enabled->setChecked(t.enabled);
    for (int id : {1155, 1156, 1565})
        GetDlgItem(id)->setEnabled(t.enabled);
    // The day edits also need a timer that is not daily, since a daily one has no use for days.
    for (int id : {1580, 1579})
        GetDlgItem(id)->setEnabled(t.enabled && !t.everyDay);
}

void CDosimeterSetupTimers::RefreshList()
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(1576));
    if (!list)
        return;
    // Clearing the list and setting its row would otherwise report a row change, whose handler
    // calls this method again.
    const QSignalBlocker quiet(list);
    QStringList lines;
    std::vector<int> numbers;
    for (const Timer& t : m_timers)
        if (t.enabled) {
            lines << QStr(TimerLine(t));
            numbers.push_back(t.number);
        }
    // The same lines keep their items, so a click that is under way (a double click) keeps its line.
    bool same = list->count() == lines.size();
    // Text and timer number must both match for the items to be kept.
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == lines[i] && list->item(i)->data(Qt::UserRole).toInt() == numbers[static_cast<std::size_t>(i)];
    if (!same) {
        list->clear();
        for (int i = 0; i < lines.size(); ++i) {
            auto* item = new QListWidgetItem(lines[i], list);
            item->setData(Qt::UserRole, numbers[static_cast<std::size_t>(i)]);
        }
    }
    // The row is reset first, so nothing stays marked when the current timer is disabled and has
    // no line.
    list->setCurrentRow(-1);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == m_nCurrent + 1)
            list->setCurrentRow(i);
    list->setEnabled(list->count() > 0);
}

bool CDosimeterSetupTimers::OnControlNotify(unsigned id, unsigned code)
{
    if (code != platform::EN_CHANGE || (id != 1580 && id != 1579))
        return false;
    OnDayChanged(static_cast<int>(id));
    return true;
}

void CDosimeterSetupTimers::OnDayChanged(int id)
{
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id));
    if (!edit || m_bShowing)
        return;
    // Days stay between 1 and 31. An empty edit or a 0 becomes "1"; a larger number loses its last
    // digit, so 32 becomes 3 and 45 becomes 4.
    const int value = LeadingNumber(edit->text());
    if (value < 1)
        SetTextCaretAtEnd(edit, "1");
    else if (value > 31)
        SetTextCaretAtEnd(edit, QString::number(value / 10));
    // The corrected day is the timer's day too (the edit and the stored timer never disagree).
    Collect();
    RefreshList();
}

void CDosimeterSetupTimers::OnTimeChanged(QTimeEdit* picker)
{
    if (m_bShowing)
        return;
    const QTime time = picker->time();
    // Seconds are not displayed, so they are set to zero. The flag keeps the change made here from
    // being handled a second time.
    if (time.second() != 0) {
        m_bShowing = true;
        picker->setTime(QTime(time.hour(), time.minute()));
        m_bShowing = false;
    }
    Collect();
    RefreshList();
}

void CDosimeterSetupTimers::Save()
{
    if (!m_bActivated)
        return;
    // Disabled timers are written as well, so their days and times are there when they are
    // switched on later.
    for (const Timer& t : m_timers)
        WriteDoseSetupInts(DoseTimerSection(m_bModel, t.number),
                           {{"Enabled", t.enabled ? 1 : 0}, {"EveryDay", t.everyDay ? 1 : 0}, {"StartDay", t.startDay},
                            {"StartHour", t.startHour}, {"StartMinute", t.startMinute}, {"StopDay", t.stopDay},
                            {"StopHour", t.stopHour}, {"StopMinute", t.stopMinute}});
}

bool CDosimeterSetupTimers::OnKillActive()
{
    Save();
    return true;
}

// ======================================================================= the sheet

CDosimeterSetup::CDosimeterSetup(const QString& caption, QWidget* parent, int startPage)
    : platform::PropertySheet(caption, parent, startPage)
{
    Construct();
}

CDosimeterSetup::CDosimeterSetup(unsigned captionId, QWidget* parent, int startPage)
    : platform::PropertySheet(Res(captionId), parent, startPage)
{
    Construct();
}

// The global page takes index 0 and the set-ups 1 to 8, which makes nine pages. The timers page is
// left to DoModal because it depends on the model.
void CDosimeterSetup::Construct()
{
    AddPage(&m_global);
    for (CDosimeterSetupDose& page : m_setups)
        AddPage(&page);
    m_nModel = 0;
}

CDosimeterSetup::~CDosimeterSetup() = default;

void CDosimeterSetup::SetTabCaption(int index, const QString& text)
{
    // An index without a tab is ignored, so DoModal can name tab 9 even for an 8322, which has no
    // timers page.
    auto* tabs = findChild<QTabWidget*>();
    if (tabs && index >= 0 && index < tabs->count())
        tabs->setTabText(index, text);
}

void CDosimeterSetup::SetSelectedTabCaption(const QString& text)
{
    if (auto* tabs = findChild<QTabWidget*>())
        SetTabCaption(tabs->currentIndex(), text);
}

int CDosimeterSetup::DoModal()
{
    // The pages took the model from the store when they were constructed; it is read again and
    // passed on here, before they are initialised.
    m_nModel = StoredDoseModel();
    const std::uint8_t model = static_cast<std::uint8_t>(m_nModel);
    for (int k = 1; k <= 8; ++k) {
        CDosimeterSetupDose& page = m_setups[static_cast<std::size_t>(k - 1)];
        page.m_nSetup = k;
        page.m_bModel = model;
        // Set-ups 1 to 4 have their own kinds, 5 to 7 share kind 5 and 8 is kind 8; the kind
        // decides what the page locks or hides.
        page.m_nKind = k <= 4 ? k : k == 8 ? 8 : 5;
    }
    m_global.m_bModel = model;
    if (model) {
        SetTitle(Res(758));
        // The count is nine only until the timers page has been added, so a second DoModal does
        // not add it again.
        if (GetPageCount() == 9)
            AddPage(&m_timers);
        m_timers.m_bModel = model;
    } else {
        SetTitle(Res(759));
    }
    // The fallback text doubles as the test for a missing set-up: a section without a name is
    // given its defaults before a page reads it.
    for (int n : {1, 2, 3, 4, 8, 5, 6, 7})
        if (DoseSetupString(DoseSetupSection(model, n), "Name", "Not implemented") == "Not implemented")
            WriteDefaultDoseSetup(model, n);
    // Runs after the defaults are in place. What it returns is reported further down, just before
    // the sheet is run.
    const std::vector<std::string> mended = RepairDoseSetupStore(model);

    const std::string global = DoseGlobalSection(model);
    // An order to clear the meter from an earlier session must not carry over.
    WriteDoseSetupInt(global, "Clear NDM", 0);
    // 100 can be no page index here and marks the entry as missing.
    int active = DoseSetupInt(global, "Active Page", 100);
    if (active == 100) {
        WriteDoseSetupInt(global, "Active Page", 0);
        active = 0;
    }
    for (const char* entry : {"Preset Timer", "Load Setup", "Set Clock", "Set Serial number"})
        if (DoseSetupInt(global, entry, 100) == 100)
            WriteDoseSetupInt(global, entry, 0);
    // Serial numbers have at most six digits, so 1,000,000 can stand for a missing entry.
    if (DoseSetupInt(global, "Serial Number", 1000000) == 1000000)
        WriteDoseSetupInt(global, "Serial Number", 0);

    SetActivePage(-1); // builds the tabs without activating a page
    static constexpr const char* kFixed[] = {"OSHA", "DOD", "ISO85", "ISO90"};
    for (int k = 1; k <= 4; ++k)
        SetTabCaption(k, kFixed[k - 1]);
    SetTabCaption(8, "SLM");
    SetTabCaption(9, "Timers");
    // Set-ups 5 to 7 have names the user can edit, so their tabs take the stored name, in capitals
    // as on the page.
    for (int k = 5; k <= 7; ++k)
        SetTabCaption(k, QStr(DoseSetupString(DoseSetupSection(model, k), "Name", "")).toUpper());
    if (QPushButton* ok = Button(platform::IDOK))
        ok->setText(Res(745));
    if (QPushButton* close = Button(platform::IDCANCEL))
        close->setText(Res(746));
    SetStartPage(active);
    if (!mended.empty()) {
        std::string list;
        for (const std::string& entry : mended)
            list += (list.empty() ? "" : "\n") + entry;
        std::string text = LoadResourceString(61850);
        if (auto at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, list);
        platform::CurrentPrompts().MessageBox(text, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    return platform::PropertySheet::DoModal();
}

void CDosimeterSetup::done(int result)
{
    // Runs for any result, so the tab and the model are remembered even when the sheet is closed
    // without OK. Without an active page the stored index is kept.
    const int model = m_nModel ? 1 : 0;
    if (GetActiveIndex() >= 0)
        WriteDoseSetupInt(DoseGlobalSection(model), "Active Page", GetActiveIndex());
    WriteDoseSetupInt("Dosimeter Setup", "Instrument", model);
    platform::PropertySheet::done(result);
}

// ======================================================================= the transfer wizard

namespace {
// Drops DTR and RTS, waits, raises them again and then waits longer before returning. A null port
// is ignored.
void WakeOnPort(RS232* port)
{
    if (!port)
        return;
    port->SetDTR(0);
    port->SetRTS(0);
    port->GetDCD();
    port->GetCTS();
    port->GetDSR();
    BusyWait(50);
    port->SetDTR(1);
    port->SetRTS(1);
    port->GetDCD();
    port->GetCTS();
    port->GetDSR();
    BusyWait(500);
}

// The wizard's first step and OpenPort both build the section name here, so the port shown is the
// port opened.
std::string PortSection(int model) { return "ASK832" + std::to_string(DoseSetupModelDigit(model)); }

void ShowCancel(platform::PropertySheet* sheet, bool on)
{
    if (QPushButton* cancel = sheet ? sheet->Button(platform::IDCANCEL) : nullptr)
        cancel->setVisible(on);
}

void StepTitle(platform::PropertyPage* page)
{
    if (platform::PropertySheet* sheet = page->GetParentSheet())
        sheet->setWindowTitle(page->GetCaption());
}

// Every step shows the meter chosen (model flag 0 the 8322, else the 8323); the templates name
// the 8323's picture for both.
void ShowMeter(platform::PropertyPage& page, std::uint8_t model)
{
    ShowPictureOf(page, InstrumentPictureId(model ? 8323 : 8322, false));
}
} // namespace

CDosimeterSetupPage0::CDosimeterSetupPage0() : platform::PropertyPage(418)
{
    HandleCommand(1581, [this] { RunInstrumentSetup(m_bModel ? 8323 : 8322, false, false); });
}

bool CDosimeterSetupPage0::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    ShowPicturesWhole(*this);
    m_bModel = static_cast<std::uint8_t>(StoredDoseModel());
    const int port = DoseSetupInt(PortSection(m_bModel), "COM Port", 2);
    SetDlgItemText(1257, Res(m_bModel ? 742 : 741));
    SetDlgItemText(1207, FormatRes(m_bModel ? 740 : 739, port));
    return true;
}

bool CDosimeterSetupPage0::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    ShowMeter(*this, m_bModel);
    StepTitle(this);
    m_pSheet->SetWizardButtons(platform::PSWIZB_NEXT);
    ShowCancel(m_pSheet, true);
    // The port is opened anew and the meter woken each time the step appears. The step is shown
    // even if that fails, since Identify opens the port again on Next.
    if (m_pSheet->OpenPort())
        WakeOnPort(m_pSheet->m_pPort.get());
    return true;
}

// Returns the meter's serial number as text, or "Error" when the port, the check, the status or
// the user stopped it. On the way it stores the two memory values that OnWizardNext compares.
std::string CDosimeterSetupPage0::Identify()
{
    if (!m_pSheet->OpenPort())
        return "Error";
    // The starting values count as failures, so anything the work does not reach is not taken for
    // a good answer.
    int check = -1, status = -6, serial = 0, memoryA = 0, memoryB = 0;
    bool cancelled = false;
    RS232* port = m_pSheet->m_pPort.get();
    const int model = m_bModel;
    RunTransferWork([&] {
        C832XProtocol protocol;
        protocol.Attach(port);
        protocol.WakeUp();
        check = protocol.CheckModel(model ? 460 : 420);
        protocol.Wait(500);
        cancelled = protocol.IsCancelled();
        // A meter that does not pass the check is closed and asked nothing more; the reason is
        // shown after the work, outside the lambda.
        if (check != 1) {
            protocol.Shutdown();
            return;
        }
        status = protocol.ReadStatus();
        serial = protocol.GetMeterSerialNumber();
        memoryA = protocol.GetMemoryValueB();
        memoryB = protocol.GetMemoryValueA();
        protocol.Shutdown();
        cancelled = protocol.IsCancelled();
    });
    if (cancelled) {
        // The user stopped it: the meter has had its close, the port goes, and nothing is said.
        m_pSheet->m_pPort.reset();
        return "Error";
    }
    // The check separates two failures: -1 gets text 2108, while any other result but 1 gets text
    // 112.
    if (check == -1) {
        ShowMessage(2108, 673, platform::MB_OK | platform::MB_ICONSTOP);
        return "Error";
    }
    if (check != 1) {
        ShowMessage(112, 673, platform::MB_OK | platform::MB_ICONSTOP);
        return "Error";
    }
    if (status < 0) {
        ShowMessage(2108, 2104, platform::MB_OK | platform::MB_ICONSTOP);
        return "Error";
    }
    m_nMemoryA = memoryA;
    m_nMemoryB = memoryB;
    // One set-up with profile functions is enough. The message appears when the two memory values
    // differ and no clearing was ordered; it does not stop the wizard, as the serial number is
    // returned all the same.
    bool profiles = false;
    for (int n = 1; n <= 8; ++n)
        profiles = profiles || DoseSetupInt(DoseSetupSection(m_bModel, n), "Profile Functions", 0) != 0;
    // Only set-ups of the 8323 can define profiles.
    if (profiles && m_nMemoryA != m_nMemoryB && DoseSetupInt(DoseGlobalSection(1), "Clear NDM", 0) == 0)
        platform::CurrentPrompts().MessageBox(LoadResourceString(2147) + LoadResourceString(2149),
                                              LoadResourceString(2140), platform::MB_OK | platform::MB_ICONSTOP);
    return std::to_string(serial);
}

int CDosimeterSetupPage0::OnWizardNext()
{
    const std::string number = Identify();
    if (number == "Error")
        return -1;
    // Needs the order to clear, while the message in Identify needs its absence, so for an 8323 at
    // most one of the two appears.
    if (DoseSetupInt(DoseGlobalSection(m_bModel), "Clear NDM", 0) != 0 && m_nMemoryA != m_nMemoryB)
        ShowMessage(2148, 2140, platform::MB_OK | platform::MB_ICONSTOP);
    // The text comes from to_string, so stoi can read it back.
    WriteDoseSetupInt(DoseGlobalSection(m_bModel), "Serial number", std::stoi(number));
    return 0;
}

CDosimeterSetupPage1::CDosimeterSetupPage1() : platform::PropertyPage(415)
{
    HandleCommand(1574, [this] {
        auto* box = qobject_cast<QCheckBox*>(GetDlgItem(1574));
        WriteDoseSetupInt(DoseGlobalSection(m_bModel), "Auto increment", box && box->isChecked() ? 1 : 0);
    });
}

bool CDosimeterSetupPage1::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    ShowPicturesWhole(*this);
    m_bModel = static_cast<std::uint8_t>(StoredDoseModel());
    // The serial number controls start hidden. The edit is shown below and the other two in
    // OnSetActive, provided the number is to be set.
    for (int id : {1573, 1574, 1575})
        if (QWidget* w = GetDlgItem(id))
            w->hide();
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(1573))) {
        // Six digits at most, which fits the wrap-around at 1,000,000 in OnWizardNext.
        edit->setMaxLength(6);
        edit->setAlignment(Qt::AlignRight);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    }
    const std::string global = DoseGlobalSection(m_bModel);
    if (DoseSetupInt(global, "Set Serial number", 0) != 0) {
        m_strNumber = std::to_string(DoseSetupInt(global, "Serial number", 0));
        SetDlgItemText(1573, QStr(m_strNumber));
        if (QWidget* w = GetDlgItem(1573))
            w->show();
        SetDlgItemText(1207, "");
    } else {
        SetDlgItemText(1207, Res(760));
    }
    return true;
}

bool CDosimeterSetupPage1::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    ShowMeter(*this, m_bModel);
    StepTitle(this);
    m_pSheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
    ShowCancel(m_pSheet, true);
    const std::string global = DoseGlobalSection(m_bModel);
    if (DoseSetupInt(global, "Set Serial number", 0) != 0)
        for (int id : {1574, 1575})
            if (QWidget* w = GetDlgItem(id))
                w->show();
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(1574)))
        box->setChecked(DoseSetupInt(global, "Auto increment", 0) != 0);
    return true;
}

int CDosimeterSetupPage1::OnWizardNext()
{
    const std::string global = DoseGlobalSection(m_bModel);
    const std::string status = DoseStatusSection(m_bModel);
    QWidget* edit = GetDlgItem(1573);
    m_strNumber = GetDlgItemText(1573).toStdString();
    std::int32_t number = LeadingNumber(QStr(m_strNumber));
    auto* increment = qobject_cast<QCheckBox*>(GetDlgItem(1574));
    // The number goes up before it is sent, so the meter gets one more than the edit shows: 1234
    // is sent as 1235, and 999999 wraps to 0. A hidden edit means no increment.
    if (increment && increment->isChecked() && edit && !edit->isHidden()) {
        ++number;
        if (number == 1000000)
            number = 0;
    }
    WriteDoseSetupInt(global, "Serial number", number);
    const bool setSerial = DoseSetupInt(global, "Set Serial number", 0) != 0;
    const bool setClock = DoseSetupInt(global, "Set Clock", 0) != 0;
    const bool clear = DoseSetupInt(global, "Clear NDM", 0) != 0;
    // These flags are reset before the port is opened, so a failure there does not leave an
    // earlier transfer's success behind.
    for (const char* entry : {"Serial Number", "Setups", "Timers", "Clock"})
        WriteDoseSetupInt(status, entry, 0);
    if (!m_pSheet->OpenPort())
        return -1;
    bool setups = false, clock = false, serial = false, timers = false, cleared = false, cancelled = false;
    RS232* port = m_pSheet->m_pPort.get();
    const std::uint8_t model = m_bModel;
    RunTransferWork([&] {
        C832XProtocol protocol;
        protocol.Attach(port);
        protocol.WakeUp();
        // One buffer serves all blocks, so a block has to be built, copied and sent before the
        // next is begun.
        C832XBlockBytes block{};
        m_record.m_bModel = model;
        m_record.BuildSetupsBlock();
        m_record.CopyBlock(block.data());
        // A negative result of SendBlock is a failure. The steps that follow are tried regardless,
        // and each keeps its own flag.
        setups = protocol.SendBlock(block.data()) >= 0;
        if (setClock) {
            // The clock block is built in a record of its own, apart from the one that holds the
            // set-ups, the serial number and the timers.
            C832XSetupRecord now;
            now.BuildClockBlock();
            now.CopyBlock(block.data());
            // A pause comes before every step after the set-ups block; the first block follows the
            // waking directly.
            protocol.Wait(1500);
            clock = protocol.SendBlock(block.data()) >= 0;
        }
        if (setSerial) {
            // The number must be in the record before the block is built from it.
            m_record.m_nInstrumentNumber = static_cast<std::uint32_t>(number);
            m_record.BuildSerialNumberBlock();
            m_record.CopyBlock(block.data());
            protocol.Wait(1500);
            serial = protocol.SendBlock(block.data()) >= 0;
        }
        // Timers go to an 8323 whatever its measurement control is; the last step mentions them
        // only when the control is 2.
        if (model) {
            m_record.BuildTimersBlock();
            m_record.CopyBlock(block.data());
            protocol.Wait(1500);
            timers = protocol.SendBlock(block.data()) >= 0;
        }
        // Clearing comes last, after the blocks have been sent.
        if (clear) {
            protocol.Wait(1500);
            cleared = protocol.ClearMemory();
        }
        protocol.Shutdown();
        cancelled = protocol.IsCancelled();
    });
    // A stop by the user drops the port but still leads to the last step, where the flags show how
    // far the transfer came.
    if (cancelled)
        m_pSheet->m_pPort.reset();
    // A flag is set only if the step was both asked for and successful, so one that was skipped
    // never counts as done.
    WriteDoseSetupInt(status, "Serial Number", setSerial && serial);
    WriteDoseSetupInt(status, "Setups", setups);
    WriteDoseSetupInt(status, "Timers", model && timers);
    WriteDoseSetupInt(status, "Clock", setClock && clock);
    WriteDoseSetupInt(status, "Cleared", clear && cleared);
    return 0;
}

CDosimeterSetupPage2::CDosimeterSetupPage2() : platform::PropertyPage(416) {}

bool CDosimeterSetupPage2::OnInitDialog()
{
    platform::PropertyPage::OnInitDialog();
    ShowPicturesWhole(*this);
    return true;
}

bool CDosimeterSetupPage2::OnSetActive()
{
    platform::PropertyPage::OnSetActive();
    m_bModel = static_cast<std::uint8_t>(StoredDoseModel());
    ShowMeter(*this, m_bModel);
    StepTitle(this);
    const std::string global = DoseGlobalSection(m_bModel);
    const std::string status = DoseStatusSection(m_bModel);
    QString text = Res(748);
    // Puts text 754 before the action when its flag is set and 755 when it is not.
    auto line = [&](const char* result, unsigned action) {
        text += Res(DoseSetupInt(status, result, 0) != 0 ? 754 : 755) + Res(action);
    };
    // Apart from the set-ups, which are always sent, an action gets a line only if the settings
    // asked for it. One that was not wanted is thus not reported as failed.
    if (DoseSetupInt(global, "Clear NDM", 0) != 0)
        line("Cleared", 752);
    line("Setups", 753);
    if (m_bModel && DoseSetupInt(global, "Measurement Control", 0) == 2)
        line("Timers", 750);
    if (DoseSetupInt(global, "Set Serial Number", 0) != 0)
        line("Serial Number", 749);
    if (DoseSetupInt(global, "Set Clock", 0) != 0)
        line("Clock", 751);
    SetDlgItemText(1577, text);
    if (platform::PropertySheet* sheet = GetParentSheet()) {
        sheet->SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
        // The transfer is over at this point, so there is nothing left to cancel.
        ShowCancel(sheet, false);
    }
    return true;
}

CDosimeterSetupDlg::CDosimeterSetupDlg(const QString& caption, QWidget* parent, int startPage)
    : platform::PropertySheet(caption, parent, startPage)
{
    Construct();
}

CDosimeterSetupDlg::CDosimeterSetupDlg(unsigned captionId, QWidget* parent, int startPage)
    : platform::PropertySheet(Res(captionId), parent, startPage)
{
    Construct();
}

void CDosimeterSetupDlg::Construct()
{
    AddPage(&m_page0);
    AddPage(&m_page1);
    AddPage(&m_page2);
    SetWizardMode();
    // Only the first two steps use the port and need the sheet's own type; the last finds its
    // sheet through GetParentSheet.
    m_page0.m_pSheet = this;
    m_page1.m_pSheet = this;
    // The model must be known before the port is opened, since OpenPort takes the section from it.
    // This first attempt is quiet; the steps open the port again themselves.
    m_nModel = StoredDoseModel();
    OpenPort(false);
}

CDosimeterSetupDlg::~CDosimeterSetupDlg() { m_pPort.reset(); }

int CDosimeterSetupDlg::DoModal()
{
    // The model may have changed in the store since construction, so the sheet and its three pages
    // are brought up to date together.
    m_nModel = StoredDoseModel();
    const auto model = static_cast<std::uint8_t>(m_nModel);
    m_page0.m_bModel = m_page1.m_bModel = m_page2.m_bModel = model;
    return platform::PropertySheet::DoModal();
}

// Replaces the port and leaves none behind on failure. A raw pointer taken from m_pPort earlier is
// invalid afterwards, so the steps fetch it only after this call.
bool CDosimeterSetupDlg::OpenPort(bool report)
{
    const int number = DoseSetupInt(PortSection(m_nModel), "COM Port", 2);
    // The old port is released before its successor is created; otherwise both would exist for a
    // moment. The stored number counts from 1 and the port index from 0, so 2 opens index 1.
    m_pPort.reset();
    m_pPort.reset(CreateWindows32Port(number - 1, 9600, 'N', 8, 2, 1, 1, 0, 0, 1));
    if (m_pPort && m_pPort->ErrorStatus() == 0)
        return true;
    m_pPort.reset();
    if (report) {
        ShowCommError(PortOpenFailureText(number - 1), "");
    }
    return false;
}
