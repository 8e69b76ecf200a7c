/*
 * Shows five strings, set before the sheet opens, in labels that take them as plain text.
 */
#include "project/ui/stat_page.h"

#include <QLabel>

CStatPage::CStatPage() : CZRPropertyPage(IDD, 0) {}

bool CStatPage::OnInitDialog()
{
    if (!CZRPropertyPage::OnInitDialog())
        return false;
    // QLabel otherwise guesses the format, and text that looks like HTML would be rendered instead
    // of shown as it stands.
    for (int id : {111, 112, 113, 115, 116})
        if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id)))
            label->setTextFormat(Qt::PlainText);
    return true;
}

void CStatPage::DoDataExchange(platform::DataExchange& dx)
{
    CZRPropertyPage::DoDataExchange(dx);
    platform::DDX_Text(dx, 111, m_strSavedBy);
    platform::DDX_Text(dx, 112, m_strRevNum);
    platform::DDX_Text(dx, 113, m_strEditTime);
    platform::DDX_Text(dx, 115, m_strCreateDate);
    platform::DDX_Text(dx, 116, m_strLastSave);
}
