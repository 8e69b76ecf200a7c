// Opens the communication test dialog on a port:
//   com-test PORT RATE KIND [--test]
// PORT is 1 to 4 (COM 1 to COM 4, the devices the program would use), a device path (taken as COM 1),
// or "sim" for a simulated instrument of the kind on a pseudo-terminal as COM 1. RATE is a rate of the
// dialog's list; KIND the instrument kind (0 none, 1 6105, 2 6150, 3 modem, 4 6104, 5 6118, 6 8322,
// 7 8323). --test presses Test Connection once the dialog is open. On closing it prints the port
// and rate it ended with.
//   com-test --error [TEXT [TITLE]]
// shows the communication error box with the text and title addition.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "comm/serial_link.h"
#include "comm/ui/com_err.h"
#include "comm/ui/com_test.h"
#include "tests/comm/sim/simulator.h"
#include "tests/tools/tool_options.h"

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: com-test PORT RATE KIND [--test]\n"
                                 "       com-test --error [TEXT [TITLE]]\n"
                                 "PORT is 1 to 4, a device path or \"sim\" for the simulated instrument KIND.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage, {{"--test"}, {"--error", 2}}, tooloptions::kQt);
        status >= 0)
        return status;
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--error") == 0) {
        InstallCommErrorBox();
        ShowCommError(argc > 2 ? argv[2] : "", argc > 3 ? argv[3] : "");
        return 0;
    }
    if (argc < 4)
        return tooloptions::Usage(kUsage);
    const std::string port = argv[1];
    const long rate = std::atol(argv[2]);
    const int kind = std::atoi(argv[3]);
    const bool pressTest = argc > 4 && std::strcmp(argv[4], "--test") == 0;

    int portIndex = 0;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<PtyPortFactory> factory;
    if (port == "sim") {
        sim = MakeInstrumentSimulator(kind);
        factory = std::make_unique<PtyPortFactory>();
        factory->Attach(0, sim->SlavePath(), sim->Lines());
    } else if (port.size() == 1 && port[0] >= '1' && port[0] <= '4') {
        portIndex = port[0] - '1';
    } else {
        ::setenv("PHONARA_COM1", port.c_str(), 1);
    }
    int rateIndex = 3;
    for (int i = 0; i < static_cast<int>(std::size(kComTestRates)); ++i)
        if (kComTestRates[i] == rate)
            rateIndex = i;

    CCOMTest dialog;
    dialog.m_nPort = portIndex;
    dialog.m_nBaud = rateIndex;
    dialog.m_nKind = kind;
    if (pressTest)
        QTimer::singleShot(300, [&dialog] {
            if (auto* test = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(1393)))
                test->click();
        });
    dialog.DoModal();
    std::printf("port %d rate %ld\n", dialog.m_nPort + 1,
                dialog.m_nBaud >= 0 && dialog.m_nBaud < 7 ? kComTestRates[dialog.m_nBaud] : 0L);
    return 0;
}
