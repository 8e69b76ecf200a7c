/*
 * Lets the user tick which items take part in a print and choose the output, colours and profile
 * resolution. Opening the dialog fills the list from m_pItems; OK validates the fields, stores the
 * resolution and writes the ticks back into the items. m_pItems and m_bPreview have to be set
 * before it opens, since OnInitDialog reads them.
 */
#include "app/ui/print_selection.h"

#include <QPushButton>

#include "app/main_app.h"
#include "project/print_items.h"
#include "app/ui/boxed_list.h"
#include "views/ui/html_help.h"
#include "platform/qt/resources.h"

namespace {

constexpr int kList = 1646, kOutputBox = 1271, kPrinter = 1269, kRtf = 1270, kColors = 1677,
              kResolution = 1466;

} // namespace

CPrintSelection::CPrintSelection(QWidget* parent) : platform::Dialog(1558, parent)
{
    static const bool registered = [] {
        platform::RegisterComponentWidget("BoxedList", [](QWidget* p) { return new CBoxedList(p); });
        return true;
    }();
    (void)registered;
    HandleCommand(9, [] { ShowHelp(0x20000 + 1558, 1); });
}

void CPrintSelection::DoDataExchange(platform::DataExchange& dx)
{
    // Only on the way to the controls: the stored value, or 1500 when there is none, replaces
    // whatever the member held.
    if (!dx.m_bSaveAndValidate)
        m_nProfileResolution =
            GetMainApp().GetProfileInt("Print Settings", "ProfileResolution", 1500, false, true);
    platform::DDX_Radio(dx, kPrinter, m_nOutput);
    platform::DDX_Check(dx, kColors, m_bUseColors);
    platform::DDX_Text(dx, kResolution, m_nProfileResolution);
    platform::DDV_MinMaxInt(dx, m_nProfileResolution, 300, 3000);
}

bool CPrintSelection::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    auto* list = dynamic_cast<CBoxedList*>(GetDlgItem(kList));
    if (list)
        list->clear();
    if (m_bPreview) {
        if (auto* ok = dynamic_cast<QPushButton*>(GetDlgItem(1)))
            ok->setText(platform::ResourceQString(141));
        for (int id : {kOutputBox, kPrinter, kRtf})
            if (QWidget* w = GetDlgItem(id))
                w->hide();
    }
    // Row i stands for item i; OnOK relies on this order to write the ticks back.
    if (list && m_pItems)
        for (CPrintItem* item : *m_pItems)
            list->AddString(QString::fromStdString(item->GetCaption()), item->IsSelected() ? 1 : 0);
    return true;
}

void CPrintSelection::OnOK()
{
    // A value that fails the exchange keeps the dialog open, with nothing stored and no item
    // changed.
    if (!UpdateData(true))
        return;
    GetMainApp().WriteProfileInt("Print Settings", "ProfileResolution", m_nProfileResolution, false, true);
    if (auto* list = dynamic_cast<CBoxedList*>(GetDlgItem(kList)); list && m_pItems)
        for (std::size_t i = 0; i < m_pItems->size(); ++i) {
            // Starts at 0, so a row for which GetCheck stores nothing counts as not selected.
            int state = 0;
            list->GetCheck(static_cast<int>(i), state);
            (*m_pItems)[i]->SetSelected(state != 0);
        }
    EndDialog(platform::IDOK);
}
