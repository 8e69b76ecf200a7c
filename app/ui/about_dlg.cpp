/*
 * Exchanges m_strText with control 1181 and joins the product title and version into two lines.
 */
#include "app/ui/about_dlg.h"

#include "app/version_info.h"

CAboutDlg::CAboutDlg(QWidget* parent) : platform::Dialog(383, parent) {}

void CAboutDlg::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Text(dx, 1181, m_strText);
}

std::string AboutText(const std::string& version)
{
    return std::string(kProductTitle) + "\nVersion " + version;
}
