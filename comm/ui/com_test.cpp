/*
 * Runs a terminal on one serial port and, on request, an instrument's identification test. A 100
 * ms timer polls the control lines and received bytes into m_lines, and ShowList copies these to
 * the list widget; OnOK sends the typed text. OnTest hands the port to a worker thread: while
 * m_bTestRunning is set, the window's handlers leave the port alone, and the worker posts its
 * output to the window thread. OnTestFinished joins the worker and gives the controls back, and it
 * must run before the port or the dialog goes away.
 */
#include "comm/ui/com_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <cstdlib>

#include "comm/busy_wait.h"
#include "comm/serial_link.h"

namespace {

constexpr int kList = 1384, kPortCombo = 1258, kRateCombo = 1259, kSendEdit = 1614, kViewCodes = 1265;
constexpr int kDTR = 1266, kRTS = 1267, kDSR = 1268, kCTS = 1269, kDCD = 1270, kUseLF = 1271;
constexpr int kTest = 1393, kClear = 1385;
// Bytes the timer takes in one tick at most, so that a peer that never stops cannot hold the window.
constexpr int kMostBytesPerTick = 4096;

long RateOf(int index)
{
    constexpr int count = static_cast<int>(sizeof kComTestRates / sizeof kComTestRates[0]);
    return index >= 0 && index < count ? kComTestRates[index] : 0;
}

} // namespace

CCOMTest::CCOMTest(QWidget* parent) : platform::Dialog(IDD, parent)
{
    HandleCommand(kDTR, [this] { OnLineBox(kDTR); });
    HandleCommand(kRTS, [this] { OnLineBox(kRTS); });
    HandleCommand(kDSR, [this] { OnLineBox(kDSR); });
    HandleCommand(kCTS, [this] { OnLineBox(kCTS); });
    HandleCommand(kDCD, [this] { OnLineBox(kDCD); });
    HandleCommand(kViewCodes, [this] {
        UpdateData(true);
        FocusSendEdit();
    });
    HandleCommand(kUseLF, [this] {
        UpdateData(true);
        FocusSendEdit();
    });
    HandleCommand(kClear, [this] { OnClear(); });
    HandleCommand(kTest, [this] { OnTest(); });
}

CCOMTest::~CCOMTest()
{
    // The flag is cleared only after the join in OnTestFinished, so while it is off no worker is
    // left; destroying a joinable std::thread would end the program.
    if (m_bTestRunning)
        OnTestFinished();
}

bool CCOMTest::OpenPort()
{
    // The assignment alone would open the new port before releasing the old one, which fails when
    // both are the same device.
    m_port.Reset();
    m_port = CreateWindows32Port(m_nPort, RateOf(m_nBaud), 'N', 8, 1, 1, 1, 0, 0, 0);
    // A port object can exist and still carry an open error, so users of m_port check both.
    return m_port.Get() && m_port->ErrorStatus() == 0;
}

void CCOMTest::ClearLineBoxes()
{
    for (auto [id, member] : {std::pair{kDTR, &m_bDTR}, {kRTS, &m_bRTS}, {kDSR, &m_bDSR}, {kCTS, &m_bCTS},
                              {kDCD, &m_bDCD}})
        SetBox(id, *member, 0);
}

void CCOMTest::SetBox(int id, int& member, int value)
{
    member = value;
    if (auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
        box->setChecked(value != 0);
}

bool CCOMTest::OnInitDialog()
{
    // 1. A fixed-pitch font for the list.
    m_font = QFont("Monospace");
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setPixelSize(14);
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(kList))) {
        list->setFont(m_font);
        // A status with its cause wraps inside the list.
        list->setWordWrap(true);
    }
    // The combo boxes are filled before the base OnInitDialog, since an index can only be selected
    // once its item exists.
    if (auto* ports = qobject_cast<QComboBox*>(GetDlgItem(kPortCombo))) {
        for (int i = 1; i <= 4; ++i)
            ports->addItem(QString("COM %1").arg(i));
        QObject::connect(ports, &QComboBox::activated, this, [this](int index) { OnPortChosen(index); });
    }
    if (auto* rates = qobject_cast<QComboBox*>(GetDlgItem(kRateCombo))) {
        for (long rate : kComTestRates)
            rates->addItem(QString::number(rate));
        QObject::connect(rates, &QComboBox::activated, this, [this](int index) { OnRateChosen(index); });
    }

    // 2-3. The port.
    if (!OpenPort()) {
        m_lines.SetOnly(PortOpenFailureLine(m_nPort));
        m_bDTR = m_bRTS = m_bDSR = m_bCTS = m_bDCD = 0;
    } else {
        m_port->SetDTR(1);
        m_port->SetRTS(1);
        m_lines.Clear();
    }
    // 4. The kind.
    if (m_nKind == 2)
        m_bUseLF = 1;
    if (m_nKind == 0)
        if (QWidget* test = GetDlgItem(kTest))
            test->setVisible(false);
    // 5. The fields and the timer.
    platform::Dialog::OnInitDialog();
    m_lines.SetLineLimit(ComTestLines::kLineLimit);
    ShowList();
    SetTimer(kTimerId, 100);
    FocusSendEdit();
    return true;
}

void CCOMTest::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_CBIndex(dx, kPortCombo, m_nPort);
    platform::DDX_CBIndex(dx, kRateCombo, m_nBaud);
    platform::DDX_Text(dx, kSendEdit, m_strSend);
    platform::DDX_Check(dx, kViewCodes, m_bViewCodes);
    platform::DDX_Check(dx, kDTR, m_bDTR);
    platform::DDX_Check(dx, kRTS, m_bRTS);
    platform::DDX_Check(dx, kDSR, m_bDSR);
    platform::DDX_Check(dx, kCTS, m_bCTS);
    platform::DDX_Check(dx, kDCD, m_bDCD);
    platform::DDX_Check(dx, kUseLF, m_bUseLF);
}

void CCOMTest::ShowList()
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(kList));
    if (!list)
        return;
    const auto& entries = m_lines.Entries();
    // Items are updated in place and only where the text differs, as this may run on every timer
    // tick. Surplus items are then taken off the end; takeItem hands over ownership, hence the
    // delete.
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        QString text = QString::fromLatin1(entries[static_cast<std::size_t>(i)].c_str());
        if (i < list->count()) {
            if (list->item(i)->text() != text)
                list->item(i)->setText(text);
        } else
            list->addItem(text);
    }
    while (list->count() > static_cast<int>(entries.size()))
        delete list->takeItem(list->count() - 1);
    list->scrollToBottom();
}

void CCOMTest::FocusSendEdit()
{
    if (QWidget* edit = GetDlgItem(kSendEdit))
        edit->setFocus();
}

void CCOMTest::OnTimer(unsigned id)
{
    if (id != kTimerId)
        return;
    // 1. Nothing without a port; nothing either while a test has the port.
    if (m_bTestRunning || !m_port.Get() || m_port->ErrorStatus() != 0)
        return;
    // 2. The instrument's lines.
    for (auto [id, member, line] : {std::tuple{kDCD, &m_bDCD, m_port->GetDCD()},
                                    {kDSR, &m_bDSR, m_port->GetDSR()}, {kCTS, &m_bCTS, m_port->GetCTS()}}) {
        // A negative answer, like 0, shows the line as off.
        int on = line > 0 ? 1 : 0;
        if (*member != on)
            SetBox(id, *member, on);
    }
    // 3. A test stopped the receive display.
    if (m_bTestDone)
        return;
    // 4-5. What arrived.
    bool viewCodes = false;
    if (auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(kViewCodes)))
        viewCodes = box->isChecked();
    bool any = false;
    // InputCount is asked before each Read, so the window does not sit out the read timeout on an
    // empty port. With 5000 bytes waiting, this tick takes 4096 and the next the other 904.
    for (int taken = 0; taken < kMostBytesPerTick && m_port->InputCount() > 0; ++taken) {
        int byte = m_port->Read(100);
        if (byte < 0)
            break;
        m_lines.AddByte(static_cast<std::uint8_t>(byte), viewCodes);
        any = true;
    }
    // Also without new bytes: after "C" the line being received comes back.
    if (m_lines.ShowCurrent() || any)
        ShowList();
}

void CCOMTest::OnOK()
{
    if (m_bTestRunning)
        return;
    UpdateData(true);
    if (m_port.Get() && m_port->ErrorStatus() == 0) {
        // #13 sends the single byte 13 without a line end. The code is cut to eight bits, so #300
        // sends 44, and # without digits sends 0.
        if (!m_strSend.empty() && m_strSend[0] == '#') {
            int code = std::atoi(m_strSend.c_str() + 1);
            m_port->Write(static_cast<std::uint8_t>(code), 0);
        } else {
            m_port->Write(m_strSend.c_str(), 0, 0, nullptr);
            m_port->Write(m_bUseLF ? "\n" : "\r", 0, 0, nullptr);
        }
    }
    m_strSend.clear();
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kSendEdit)))
        edit->clear();
    FocusSendEdit();
}

void CCOMTest::OnCancel()
{
    // The order matters: the timer stops first, then the worker is joined because it uses the same
    // port, and DTR and RTS drop while the port is still open. UpdateData comes before EndDialog
    // so that the caller reads the final port and rate.
    KillTimer(kTimerId);
    if (m_bTestRunning)
        OnTestFinished();
    if (m_port.Get()) {
        m_port->SetDTR(0);
        m_port->SetRTS(0);
    }
    BusyWait(200);
    m_port.Reset();
    UpdateData(true);
    EndDialog(platform::IDCANCEL);
}

void CCOMTest::OnPortChosen(int index)
{
    if (m_bTestRunning)
        return;
    m_nPort = index;
    if (!OpenPort()) {
        // The first list line is the port's status; a new choice replaces it and keeps the text
        // received below.
        m_lines.ReplaceFirst(PortOpenFailureLine(m_nPort));
        ClearLineBoxes();
    } else {
        m_lines.ReplaceFirst("COM " + std::to_string(m_nPort + 1) + " OK.");
        m_port->SetDTR(1);
        m_port->SetRTS(1);
        SetBox(kDTR, m_bDTR, 1);
        SetBox(kRTS, m_bRTS, 1);
    }
    ShowList();
    FocusSendEdit();
}

void CCOMTest::OnRateChosen(int index)
{
    if (m_bTestRunning)
        return;
    m_nBaud = index;
    // The rate is passed when a port is opened, so a new one takes effect by reopening.
    OpenPort();
    FocusSendEdit();
}

void CCOMTest::OnLineBox(int id)
{
    auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    bool ready = m_port.Get() && m_port->ErrorStatus() == 0 && !m_bTestRunning;
    if (box && ready) {
        int on = box->isChecked() ? 1 : 0;
        switch (id) {
        case kDTR:
            m_bDTR = on;
            m_port->SetDTR(on);
            break;
        case kRTS:
            m_bRTS = on;
            m_port->SetRTS(on);
            break;
        // DSR, CTS and DCD are inputs: a click cannot change them, so the box is set back to the
        // line's real state.
        case kDSR: SetBox(id, m_bDSR, m_port->GetDSR() > 0 ? 1 : 0); break;
        case kCTS: SetBox(id, m_bCTS, m_port->GetCTS() > 0 ? 1 : 0); break;
        case kDCD: SetBox(id, m_bDCD, m_port->GetDCD() > 0 ? 1 : 0); break;
        default: break;
        }
    }
    FocusSendEdit();
}

void CCOMTest::OnClear()
{
    m_lines.ClearList();
    ShowList();
    FocusSendEdit();
}

void CCOMTest::OnTest()
{
    if (m_bTestRunning || !m_port.Get())
        return;
    // Assigning to a std::thread that is still joinable would end the program.
    if (m_testThread.joinable())
        m_testThread.join();
    // Read here and captured by value, because the worker must not touch widgets.
    bool viewCodes = false;
    if (auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(kViewCodes)))
        viewCodes = box->isChecked();
    // Set before the thread starts, so that OnTimer cannot take bytes the test is waiting for.
    m_bTestRunning = true;
    m_inputBlock = std::make_unique<WorkInputBlock>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The controls rest while the test has the port.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != GetDlgItem(kList))
            w->setEnabled(false);
    RS232* port = m_port.Get();
    const int kind = m_nKind;
    m_testThread = std::thread([this, port, kind, viewCodes] {
        ComTestHost host;
        // Reopening destroys the port the test was given, so the test must go on with the pointer
        // returned here, which may be null. The control lines are raised again for the new port.
        host.reopen = [this] {
            OpenPort();
            if (m_port.Get() && m_port->ErrorStatus() == 0) {
                m_port->SetDTR(1);
                m_port->SetRTS(1);
            }
            return m_port.Get();
        };
        // Called on the worker; the line is captured by copy because the window thread handles it
        // later.
        host.show = [this, viewCodes](const std::string& line) {
            QMetaObject::invokeMethod(
                this,
                [this, line, viewCodes] {
                    m_lines.AddFinished(line, viewCodes);
                    ShowList();
                },
                Qt::QueuedConnection);
        };
        // The flag is atomic, so the worker sets it directly. OnTimer then still follows the
        // control lines but reads no more bytes.
        host.stopReceiveDisplay = [this] { m_bTestDone = true; };
        RunComTest(kind, port, host);
        // Queued behind the lines posted by host.show, so these appear first. It also has to run
        // on the window thread, since a thread cannot join itself.
        QMetaObject::invokeMethod(this, [this] { OnTestFinished(); }, Qt::QueuedConnection);
    });
}

void CCOMTest::OnTestFinished()
{
    // After the worker's own post this returns almost at once; from OnCancel or the destructor it
    // waits for the test to end. The post may then still arrive, and the flag check below stops it
    // from restoring the cursor twice.
    if (m_testThread.joinable())
        m_testThread.join();
    if (!m_bTestRunning)
        return;
    m_bTestRunning = false;
    m_inputBlock.reset();
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setEnabled(true);
    QApplication::restoreOverrideCursor();
    FocusSendEdit();
}
