#include "comm/ui/get6150data.h"

CGet6150data::CGet6150data(QWidget* parent, int startPage)
    : platform::PropertySheet("RS-232 Transfer", parent, startPage),
      m_page(std::make_unique<platform::PropertyPage>())
{
    SetWizardMode();
    m_page->setWindowTitle("RS-232 Transfer");
    AddPage(m_page.get());
}

CGet6150data::~CGet6150data() = default;
