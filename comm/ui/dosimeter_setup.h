// The dose-meter setup sheet and the wizard that transfers a setup to the meter (the least the
// shell needs: construction with caption and parent, the model index, running).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/qt/property_sheet.h"

class CDosimeterSetup : public platform::PropertySheet {
public:
    CDosimeterSetup(const QString& caption, QWidget* parent, int startPage = 0);
    ~CDosimeterSetup() override;
    std::int32_t m_nModel = 0; // 0 the 8322, 1 the 8323

private:
    std::unique_ptr<platform::PropertyPage> m_page;
};

class CDosimeterSetupDlg : public platform::PropertySheet {
public:
    CDosimeterSetupDlg(const QString& caption, QWidget* parent, int startPage = 0);
    ~CDosimeterSetupDlg() override;
    std::int32_t m_nModel = 0;

private:
    std::unique_ptr<platform::PropertyPage> m_page;
};
