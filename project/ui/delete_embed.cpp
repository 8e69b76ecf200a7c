/*
 * Asks one modal question about a named file and turns the end code into a pair of flags. Ask
 * fills the text before DoModal; DoDataExchange carries it to the label, and the check box back to
 * the member that Ask reads afterwards.
 */
#include "project/ui/delete_embed.h"

#include <QLabel>

#include "app/utilities.h"

namespace {
constexpr unsigned IDS_FILE = 110;
}

CDeleteEmbed::CDeleteEmbed(QWidget* parent) : platform::Dialog(IDD, parent)
{
    for (int id : {ID_DELETE, ID_LEAVE})
        HandleCommand(static_cast<unsigned>(id), [this, id] {
            if (UpdateData(true))
                EndDialog(id);
        });
}

bool CDeleteEmbed::OnInitDialog()
{
    if (!platform::Dialog::OnInitDialog())
        return false;
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_FILE)))
        label->setTextFormat(Qt::PlainText);
    return true;
}

void CDeleteEmbed::DoDataExchange(platform::DataExchange& dx)
{
    platform::Dialog::DoDataExchange(dx);
    platform::DDX_Text(dx, IDC_FILE, m_strFile);
    platform::DDX_Check(dx, IDC_APPLY_TO_ALL, m_bApplyToAll);
}

CDeleteEmbedChoice CDeleteEmbed::Ask(const std::string& name, QWidget* parent)
{
    CDeleteEmbed dialog(parent);
    dialog.m_strFile = LoadResourceString(IDS_FILE) + name;
    const int result = dialog.DoModal();
    // Any end other than the two buttons yields false twice, even with the box checked.
    if (result != ID_DELETE && result != ID_LEAVE)
        return {false, false};
    return {result == ID_DELETE, dialog.m_bApplyToAll != 0};
}
