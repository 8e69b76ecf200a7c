/*
 * Moves port, rate, modem and site choices between the pages' controls, their members and the
 * settings store, and lets the user try a connection. A Test button reads the controls, turns the
 * rate button into an index of the test's rate list, runs the test and brings port and rate back
 * the same way. The modem page reloads its fields from the store whenever a modem is chosen. On
 * the sites page the combo box is the list itself: a site's entry is written once it is added or
 * edited, the names only in OnOK.
 */
#include "comm/ui/com_prop_pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <mutex>

#include "app/main_app.h"
#include "comm/modem_commands.h"
#include "comm/ui/com_test.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {
constexpr bool kShared = true, kAppKey = false;
constexpr int kPortButton = 1107, kRateButton = 1111, kAutostartButton = 1359, kTestButton = 1274;

std::mutex g_runnerMutex;
ConnectionTestRunner g_runner;

std::string Str(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // tolower takes unsigned char values; a plain char outside ASCII may be negative, hence the
    // casts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

void SetConnectionTestRunner(ConnectionTestRunner runner)
{
    std::lock_guard lock(g_runnerMutex);
    g_runner = std::move(runner);
}

void RunConnectionTest(int& port, int& rateIndex, int kind)
{
    ConnectionTestRunner runner;
    {
        // The runner is copied under the lock and called after its release, so a long test does
        // not hold up SetConnectionTestRunner and a runner may install another without deadlock.
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
    }
    if (runner) {
        runner(port, rateIndex, kind);
        return;
    }
    CCOMTest test;
    test.m_nPort = port;
    test.m_nBaud = rateIndex;
    test.m_nKind = kind;
    // The result is not looked at: OK in this dialog sends text, and closing ends it with IDCANCEL
    // although port and rate still count.
    test.DoModal();
    port = test.m_nPort;
    rateIndex = test.m_nBaud;
}

// ---- serial-port pages

CCOMPropPage::CCOMPropPage(unsigned templateId, comsettings::RateButtons rates, bool autostart, int testKind)
    : CZRPropertyPage(templateId), m_rates(rates), m_autostart(autostart), m_testKind(testKind)
{
    HandleCommand(kTestButton, [this] { OnTest(); });
}

bool CCOMPropPage::OnInitDialog()
{
    return CZRPropertyPage::OnInitDialog();
}

void CCOMPropPage::DoDataExchange(platform::DataExchange& dx)
{
    // A fixed-rate page leaves the rate group out of the exchange, so m_nRate keeps its value.
    if (m_rates != comsettings::RateButtons::Fixed)
        platform::DDX_Radio(dx, kRateButton, m_nRate);
    platform::DDX_Radio(dx, kPortButton, m_nPort);
    if (m_autostart)
        platform::DDX_Radio(dx, kAutostartButton, m_bAutostart);
}

void CCOMPropPage::OnTest()
{
    UpdateData(true);
    int port = m_nPort;
    int index = comsettings::TestIndexOfButton(m_rates, m_nRate);
    RunConnectionTest(port, index, m_testKind);
    m_nPort = port;
    // The test may end at a rate this page has no button for. The button is then negative and the
    // old rate stays, while the port is taken over regardless.
    const int button = comsettings::ButtonOfTestIndex(m_rates, index);
    if (button >= 0)
        m_nRate = button;
    UpdateData(false);
}

// ---- modem page

CModemPropPage::CModemPropPage() : CZRPropertyPage(1553)
{
    HandleCommand(kTestButton, [this] { OnTest(); });
}

void CModemPropPage::DoDataExchange(platform::DataExchange& dx)
{
    // The exchange works on a copy, so that a save can refuse the result. With m_nRate 8 and no
    // button checked the copy comes back negative and m_nRate stays 8; from 3 it would become
    // negative. A checked button replaces 8.
    int rate = m_nRate;
    platform::DDX_Radio(dx, 1366, rate);
    // 1200 has no button: a save keeps it while no button is checked.
    if (!dx.m_bSaveAndValidate || rate >= 0 || m_nRate != 8)
        m_nRate = rate;
    platform::DDX_Radio(dx, kPortButton, m_nPort);
    platform::DDX_Text(dx, 1614, m_strInit);
    platform::DDX_Text(dx, 1615, m_strDial);
    platform::DDX_Text(dx, 1372, m_strModem);
}

bool CModemPropPage::OnInitDialog()
{
    CZRPropertyPage::OnInitDialog();
    // Two combo boxes run in parallel: one shows the modem's name, the hidden one holds its key at
    // the same index. An item added to one needs its partner in the other, because OnModemChosen
    // finds the key by position.
    auto* names = qobject_cast<QComboBox*>(GetDlgItem(1371));
    auto* keys = qobject_cast<QComboBox*>(GetDlgItem(1373));
    if (QWidget* hidden = GetDlgItem(1372))
        hidden->hide();
    if (keys)
        keys->hide();
    if (names && keys) {
        names->addItem(QString::fromStdString(Str(702)));
        keys->addItem("USER");
        int chosen = 0;
        for (int i = 0; i < keys->count(); ++i)
            if (SameIgnoringCase(keys->itemText(i).toStdString(), m_strModem))
                chosen = i;
        names->setCurrentIndex(chosen);
        QObject::connect(names, &QComboBox::activated, this, [this] { OnModemChosen(); });
    }
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so the first load is
    // called here.
    OnModemChosen();
    return true;
}

void CModemPropPage::OnModemChosen()
{
    auto* names = qobject_cast<QComboBox*>(GetDlgItem(1371));
    auto* keys = qobject_cast<QComboBox*>(GetDlgItem(1373));
    if (names && keys) {
        keys->setCurrentIndex(names->currentIndex());
        m_strModem = keys->currentText().toStdString();
    }
    // The stored values replace the port, strings and rate the page held, also when the dialog
    // opens.
    CMainApp& app = GetMainApp();
    // Only the modem set up here exists on this system: its settings come from the store.
    const std::int32_t rate = app.GetProfileInt("Modem", "Baud Rate", 0, kShared, kAppKey);
    // The store counts ports from 1, the page from 0: the default 2 becomes index 1.
    m_nPort = app.GetProfileInt("Modem", "COM Port", 2, kShared, kAppKey) - 1;
    m_strInit = app.GetProfileString("Modem", "InitStr", "ATZ", kShared, kAppKey);
    m_strDial = app.GetProfileString("Modem", "DialStr", "ATDT", kShared, kAppKey);
    m_nRate = modem::ModemRateButton(rate);
    UpdateData(false);
}

void CModemPropPage::OnTest()
{
    UpdateData(true);
    int port = m_nPort;
    int index = modem::ModemTestIndex(m_nRate);
    RunConnectionTest(port, index, 3);
    m_nPort = port;
    const int button = modem::ModemButtonOfTestIndex(index);
    if (button >= 0)
        m_nRate = button;
    UpdateData(false);
}

// ---- sites page

CSitePropPage::CSitePropPage() : CZRPropertyPage(1554)
{
    HandleCommand(1363, [this] { OnNewSite(); });
    HandleCommand(1365, [this] { OnEditSite(); });
    HandleCommand(1364, [this] { OnDeleteSite(); });
}

bool CSitePropPage::OnInitDialog()
{
    CZRPropertyPage::OnInitDialog();
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    if (!box)
        return true;
    for (const std::string& name :
         modem::SiteNames(GetMainApp().GetProfileString("Modem", "SiteList", "", kShared, kAppKey)))
        box->addItem(QString::fromStdString(name));
    box->setCurrentIndex(box->count() ? 0 : -1);
    QObject::connect(box, &QComboBox::activated, this, [this] { ShowSite(); });
    ShowSite();
    return true;
}

std::vector<std::string> CSitePropPage::Sites() const
{
    std::vector<std::string> names;
    if (auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258)))
        for (int i = 0; i < box->count(); ++i)
            names.push_back(box->itemText(i).toStdString());
    return names;
}

void CSitePropPage::ShowSite()
{
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    std::string prefix, number;
    if (box && box->currentIndex() >= 0) {
        const std::string entry =
            GetMainApp().GetProfileString("SiteList", box->currentText().toStdString(), "", kShared, kAppKey);
        // An entry is prefix, backslash, number, split at the first backslash: 0\4711 gives prefix
        // 0 and number 4711. Without a backslash both stay empty.
        const std::size_t slash = entry.find('\\');
        if (slash != std::string::npos) {
            prefix = entry.substr(0, slash);
            number = entry.substr(slash + 1);
        }
    }
    // Set outside the branch, so that the fields are emptied when no site is chosen.
    SetDlgItemText(1614, QString::fromStdString(number));
    SetDlgItemText(1615, QString::fromStdString(prefix));
    // Edit... and Delete work on the chosen site: without one they are disabled.
    for (int id : {1365, 1364})
        if (QWidget* button = GetDlgItem(id))
            button->setEnabled(box && box->currentIndex() >= 0);
}

void CSitePropPage::AddAndSelect(const std::string& name, const std::string& prefix, const std::string& number)
{
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    if (!box)
        return;
    box->addItem(QString::fromStdString(name));
    box->setCurrentIndex(box->count() - 1);
    // The entry must be stored before ShowSite, which reads it back from the store to fill the
    // fields.
    GetMainApp().WriteProfileString("SiteList", name.c_str(), (prefix + "\\" + number).c_str(), kShared, kAppKey);
    ShowSite();
}

void CSitePropPage::OnNewSite()
{
    CDialProp dialog(this);
    if (dialog.DoModal() != platform::IDOK)
        return;
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    if (!box)
        return;
    // Lab and LAB count as the same site. On Yes the old item goes and the new spelling is
    // appended; on No nothing has changed yet.
    for (int i = 0; i < box->count(); ++i) {
        if (!SameIgnoringCase(box->itemText(i).toStdString(), dialog.m_strName))
            continue;
        if (platform::CurrentPrompts().MessageBox(dialog.m_strName + Str(713), "", platform::MB_YESNO) !=
            platform::IDYES)
            return;
        box->removeItem(i);
        break;
    }
    AddAndSelect(dialog.m_strName, dialog.m_strPrefix, dialog.m_strPhone);
}

void CSitePropPage::OnEditSite()
{
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    if (!box || box->currentIndex() < 0)
        return;
    CDialProp dialog(this);
    // On this page 1614 is the number and 1615 the prefix; in CDialProp 1614 is the name, 1615 the
    // number and 1616 the prefix.
    dialog.m_strName = box->currentText().toStdString();
    dialog.m_strPhone = GetDlgItemText(1614).toStdString();
    dialog.m_strPrefix = GetDlgItemText(1615).toStdString();
    if (dialog.DoModal() != platform::IDOK)
        return;
    // Removed only after OK, so a cancelled edit leaves the list alone. The edited site is
    // appended and so moves to the end.
    box->removeItem(box->currentIndex());
    AddAndSelect(dialog.m_strName, dialog.m_strPrefix, dialog.m_strPhone);
}

void CSitePropPage::OnDeleteSite()
{
    auto* box = qobject_cast<QComboBox*>(GetDlgItem(1258));
    if (!box || box->currentIndex() < 0)
        return;
    box->removeItem(box->currentIndex());
    box->setCurrentIndex(box->count() ? 0 : -1);
    ShowSite();
}

void CSitePropPage::OnOK()
{
    // Without the combo box Sites() is empty, and writing that would wipe the stored list.
    if (GetDlgItem(1258))
        GetMainApp().WriteProfileString("Modem", "SiteList", modem::SiteListText(Sites()).c_str(), kShared,
                                        kAppKey);
}

bool CSitePropPage::OnApply()
{
    return true;
}

// ---- site dialog

CDialProp::CDialProp(QWidget* parent) : platform::Dialog(377, parent) {}

void CDialProp::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Text(dx, 1614, m_strName);
    platform::DDV_MaxChars(dx, m_strName, 30);
    platform::DDX_Text(dx, 1615, m_strPhone);
    platform::DDV_MaxChars(dx, m_strPhone, 16);
    platform::DDX_Text(dx, 1616, m_strPrefix);
    platform::DDV_MaxChars(dx, m_strPrefix, 16);
}
