#include "comm/ui/dosimeter_setup.h"

CDosimeterSetup::CDosimeterSetup(const QString& caption, QWidget* parent, int startPage)
    : platform::PropertySheet(caption, parent, startPage), m_page(std::make_unique<platform::PropertyPage>())
{
    m_page->setWindowTitle(caption);
    AddPage(m_page.get());
}

CDosimeterSetup::~CDosimeterSetup() = default;

CDosimeterSetupDlg::CDosimeterSetupDlg(const QString& caption, QWidget* parent, int startPage)
    : platform::PropertySheet(caption, parent, startPage), m_page(std::make_unique<platform::PropertyPage>())
{
    SetWizardMode();
    m_page->setWindowTitle(caption);
    AddPage(m_page.get());
}

CDosimeterSetupDlg::~CDosimeterSetupDlg() = default;
