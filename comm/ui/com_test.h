// The communication test dialog: a small terminal on one serial port that shows what arrives, sends
// typed text or single byte codes, shows and drives the control lines, and runs the identification
// test of the instrument kind it was opened for (on a thread of its own, under the wait cursor).
#pragma once

#include <QFont>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "comm/com_test.h"
#include "comm/serial_link.h"
#include "comm/ui/transfer_worker.h"
#include "platform/qt/dialog.h"

class CCOMTest : public platform::Dialog {
public:
    static constexpr unsigned IDD = 369;
    static constexpr unsigned kTimerId = 1;

    explicit CCOMTest(QWidget* parent = nullptr);
    ~CCOMTest() override;

    // Set by the caller before the dialog runs, read back afterwards.
    int m_nPort = 0;     // port index from 0 (COM 1)
    int m_nBaud = 3;     // index into the rate list (19200)
    int m_nKind = 0;     // instrument kind: 0 none, 1 6105, 2 6150, 3 modem, 4 6104, 5 6118, 6 8322, 7 8323

    std::string m_strSend;
    int m_bViewCodes = 0;
    int m_bDTR = 1, m_bRTS = 1;
    int m_bDSR = 0, m_bCTS = 0, m_bDCD = 0;
    int m_bUseLF = 0;

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnTimer(unsigned id) override;
    // The default button: sends the edit's text.
    void OnOK() override;
    // Close: drops DTR and RTS, waits 200 ms and closes the port.
    void OnCancel() override;

    // State the tests read.
    const ComTestLines& Lines() const { return m_lines; }
    RS232* GetPort() const { return m_port.Get(); }
    bool IsTestRunning() const { return m_bTestRunning; }
    bool IsTestDone() const { return m_bTestDone; }

private:
    bool OpenPort();
    void ShowOpenFailure();
    void ShowList();
    void ClearLineBoxes();
    void SetBox(int id, int& member, int value);
    void FocusSendEdit();
    void OnPortChosen(int index);
    void OnRateChosen(int index);
    void OnLineBox(int id);
    void OnClear();
    void OnTest();
    void OnTestFinished();

    ComTestLines m_lines;
    CRS232Ptr m_port;
    QFont m_font;
    std::atomic<bool> m_bTestDone{false};
    std::atomic<bool> m_bTestRunning{false};
    std::thread m_testThread;
    // While a test has the port, the dialog takes no input (Escape and the close button too).
    std::unique_ptr<WorkInputBlock> m_inputBlock;
};
