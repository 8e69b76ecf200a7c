// Page setup: the margins dialog of its own (CPageSetDlg) and the system's page setup dialog with a
// "Layout..." button (CCustomPageSetupDlg); both open the page layout dialog from there.
#pragma once

#include <QPageSetupDialog>

#include "platform/qt/dialog.h"

class CPageSetDlg : public platform::Dialog {
public:
    explicit CPageSetDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    // Thousandths of an inch, or with the metric flag hundredths of a millimetre.
    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;
    int m_bMetric = 0;

    static constexpr int kGroup = 1022, kLeft = 1006, kTop = 1016, kRight = 1007, kBottom = 1005,
                         kPrinter = 1214, kLayout = 1374;
};

class CCustomPageSetupDlg : public QPageSetupDialog {
public:
    CCustomPageSetupDlg(QPrinter* printer, QWidget* parent = nullptr);

    static constexpr int kLayout = 1374, kPrinter = 1214;
};

// The group box text for the units: "Page Margins (inches/centimeters)" cut at its "/".
QString MarginGroupText(const QString& text, bool metric);
