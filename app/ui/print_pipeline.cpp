#include "app/ui/print_pipeline.h"

#include <QFileDialog>
#include <QPrinter>
#include <cstdio>
#include <memory>

#include "app/main_app.h"
#include "app/print_settings.h"
#include "app/ui/print_devices.h"
#include "app/ui/print_selection.h"
#include "app/ui/report_print.h"
#include "platform/muldiv.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/picture.h"
#include "project/measurement_info.h"
#include "project/print_measurement_info_item.h"
#include "project/print_summary_info_item.h"
#include "project/summary_info.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"

namespace {

// Each picture pasted at its recorded size, followed by an empty paragraph.
void AppendPages(ReportDocument& report, const std::vector<platform::Picture>& pages)
{
    for (const platform::Picture& page : pages) {
        if (page.IsEmpty())
            continue;
        const platform::Size frame = page.GetFrameSize();
        report.AppendPicture(page, MulDiv(frame.cx, 1440, page.GetResolutionX()),
                             MulDiv(frame.cy, 1440, page.GetResolutionY()));
        report.AppendText("\r\n\r\n");
    }
}

void AppendInformation(ReportDocument& report, const std::string& caption, const std::string& text)
{
    if (text.empty())
        return;
    if (!caption.empty())
        report.AppendText(caption + "\r\n\r\n");
    report.AppendText(text + "\r\n\r\n");
}

} // namespace

void BuildReport(const std::vector<CPrintItem*>& items, ReportDocument& report, bool asText)
{
    InstallPrintDevices();
    for (CPrintItem* item : items) {
        if (!item->IsSelected())
            continue;
        std::vector<platform::Picture> pages;
        if (auto* info = dynamic_cast<CPrintMeasurementInfoItem*>(item)) {
            if (asText)
                AppendInformation(report, info->GetCaption(), info->GetMeasurementInfo()->GetAllText());
            else if (info->GetMeasurementInfo()->PrintAsGrid(pages, info->GetCaption()))
                AppendPages(report, pages);
        } else if (auto* summary = dynamic_cast<CPrintSummaryInfoItem*>(item)) {
            if (asText)
                AppendInformation(report, summary->GetCaption(), summary->GetSummaryInfo()->FormatText());
            else if (summary->GetSummaryInfo()->PrintAsGrid(pages, summary->GetCaption()))
                AppendPages(report, pages);
        }
    }
}

bool SaveReportAsRtf(const ReportDocument& report, const std::string& path, std::string* error)
{
    std::string rtf = WriteRtf(report);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(rtf.data(), 1, rtf.size(), f) == rtf.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok && error)
        *error = "The report could not be written to " + path + ".";
    return ok;
}

void RunPrintCommand(CMainApp& app, bool preview, QWidget* parent)
{
    CTreeManager* tree = app.GetTreeManager();
    if (!tree)
        return;
    std::vector<CPrintItem*> items;
    tree->CollectPrintItems(items, false);
    struct Owner {
        std::vector<CPrintItem*>& list;
        ~Owner()
        {
            for (CPrintItem* item : list)
                delete item;
        }
    } owner{items};
    if (items.empty())
        return;
    CPrintSelection dlg(parent);
    dlg.m_pItems = &items;
    dlg.m_bPreview = preview;
    dlg.m_nOutput = 0;
    dlg.m_bUseColors = app.GetProfileInt("General", "Print in colors", 0, false, true) != 0;
    if (dlg.DoModal() != platform::IDOK)
        return;
    app.WriteProfileInt("General", "Print in colors", dlg.m_bUseColors, false, true);

    ReportDocument report;
    if (CTreeItem* root = tree->GetRootNode())
        report.title = root->GetName();
    const bool asText = !preview && dlg.m_nOutput == 1;
    BuildReport(items, report, asText);
    if (asText) {
        QString path = QFileDialog::getSaveFileName(parent, QString(), "Report.rtf", "Report Files (*.rtf)");
        if (path.isEmpty())
            return;
        std::string error;
        if (!SaveReportAsRtf(report, path.toStdString(), &error))
            platform::CurrentPrompts().MessageBox(error, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    QPrinter& printer = platform::ApplicationPrinter();
    const bool fullPage = printer.fullPage();
    PrintMargins margins = GetPrintMargins(app, 6);
    PageLayoutSettings layout = ReadPageLayout(app);
    if (preview) {
        PreviewReport(printer, report, layout, margins, parent);
    } else if (!PrintReport(printer, report, layout, margins)) {
        platform::CurrentPrompts().MessageBox("The margins leave no room to print on this paper.", "",
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    printer.setFullPage(fullPage);
}
