/*
 * Runs two page setup dialogs, one with its own margin fields and one built on Qt's, and opens the
 * printer choice and the page layout dialog from both. In the first, margins pass between
 * whole-number members and decimal fields, with the metric flag choosing the limits and the group
 * title. The first changes the application's printer, the second the printer it was given.
 */
#include "app/ui/page_setup.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPrinter>
#include <QPushButton>
#include <cmath>

#include "app/ui/page_layout.h"
#include "platform/qt/app_printer.h"

namespace {

// A margin shown in inches or centimetres, and back as thousandths, truncated.
void DDX_Margin(platform::DataExchange& dx, int id, int& value, bool metric)
{
    // 2540 is shown as 2.54, and an entry of 1.2345 comes back as 1234. The metric limit is the
    // same 22 inches: 22 * 2.54 = 55.88.
    double shown = value * 0.001;
    platform::DDX_Text(dx, id, shown);
    if (!dx.m_bSaveAndValidate)
        return;
    platform::DDV_MinMaxDouble(dx, shown, 0.0, metric ? 55.88 : 22.0);
    value = static_cast<int>(std::trunc(shown * 1000));
}

} // namespace

// "Page Margins (inches/centimeters)" becomes "Page Margins (centimeters)" or "Page Margins
// (inches)". Text without a slash comes back unchanged, as does metric text without a bracket.
QString MarginGroupText(const QString& text, bool metric)
{
    const auto slash = text.indexOf('/');
    if (slash < 0)
        return text;
    if (metric) {
        const auto open = text.indexOf('(');
        return open < 0 ? text : text.left(open + 1) + text.mid(slash + 1);
    }
    return text.left(slash) + ")";
}

CPageSetDlg::CPageSetDlg(QWidget* parent) : platform::Dialog(328, parent) {}

bool CPageSetDlg::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    if (auto* group = qobject_cast<QGroupBox*>(GetDlgItem(kGroup)))
        group->setTitle(MarginGroupText(group->title(), m_bMetric != 0));
    return true;
}

// No control sets the metric flag, so the caller must set it before the dialog opens.
void CPageSetDlg::DoDataExchange(platform::DataExchange& dx)
{
    DDX_Margin(dx, kLeft, m_nLeft, m_bMetric);
    DDX_Margin(dx, kTop, m_nTop, m_bMetric);
    DDX_Margin(dx, kRight, m_nRight, m_bMetric);
    DDX_Margin(dx, kBottom, m_nBottom, m_bMetric);
}

bool CPageSetDlg::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    const unsigned id = static_cast<unsigned>(wp) & 0xFFFF;
    if (id == kPrinter) {
        // The system's printers and a PDF file.
        QPrinter printer;
        // The choice is made on a local printer set up like the current one, so cancelling leaves
        // the application's printer as it was.
        const QPrinter& current = platform::ApplicationPrinter();
        if (current.outputFormat() == QPrinter::PdfFormat)
            platform::SetPdfFile(printer, current.outputFileName());
        else
            printer.setPrinterName(current.printerName());
        printer.setPageLayout(current.pageLayout());
        if (platform::ChoosePrinter(printer, this))
            platform::SetApplicationPrinter(printer);
        return true;
    }
    if (id == kLayout) {
        CPageLayout layout(this);
        layout.DoModal();
        return true;
    }
    return platform::Dialog::OnCommand(wp, lp);
}

CCustomPageSetupDlg::CCustomPageSetupDlg(QPrinter* printer, QWidget* parent)
    : QPageSetupDialog(printer, parent)
{
    auto* buttons = findChild<QDialogButtonBox*>();
    // The printer: the system's printers and a PDF file.
    auto* choose = new QPushButton(tr("&Printer..."), this);
    choose->setObjectName(QString::number(kPrinter));
    if (buttons)
        buttons->addButton(choose, QDialogButtonBox::ActionRole);
    // The raw pointer is kept for later clicks, so the printer must outlive the dialog.
    connect(choose, &QPushButton::clicked, this, [this, printer] { platform::ChoosePrinter(*printer, this); });
    auto* layout = new QPushButton(tr("Layout..."), this);
    layout->setObjectName(QString::number(kLayout));
    if (buttons)
        buttons->addButton(layout, QDialogButtonBox::ActionRole);
    connect(layout, &QPushButton::clicked, this, [this] {
        CPageLayout dialog(this);
        dialog.DoModal();
    });
}
