// The view of the report document: builds the report from the document's print items and prints it
// with the stored margins, the page layout's header and footer and the logo, or shows it in the
// print preview (with the margins as dotted lines), which closes the report when it ends.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/report_page.h"
#include "platform/print_info.h"
#include "platform/qt/view.h"

class CWordPadDoc;
class CLogoMetafile;

class CWordPadView : public platform::View, public platform::PrintClient {
public:
    explicit CWordPadView(QWidget* parent = nullptr);
    ~CWordPadView() override;

    CWordPadDoc* GetReportDocument() const;

    void OnInitialUpdate() override;
    // The paper of the application's printer (A4 without one), in twips.
    void SetPaperFromPrinter();
    // Empties the report and appends every selected item in the form asked for.
    void BuildReport(bool asText);
    // Builds the report as pictures, then prints it as the print command does (direct, no printer
    // dialog); false when it did not reach the printer whole (the failure has been said).
    bool PrintReport();
    // Builds the report as pictures, then the print preview command.
    void PrintPreviewReport();

    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnBeginPrinting(platform::DrawingContext& dc, platform::PrintInfo& info) override;
    void OnPrepareDC(platform::DrawingContext& dc, platform::PrintInfo* info) override;
    void OnPrint(platform::DrawingContext& dc, platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DrawingContext& dc, platform::PrintInfo& info) override;
    // Closes the report.
    void OnEndPrintPreview(platform::PrintInfo& info) override;
    bool OnPreviewPrint() override;

    // Whether the last print found no room between the margins.
    bool NoRoomToPrint() const { return m_bNoRoom; }
    // Called when the preview's Print button ended the preview (the print command then runs again).
    static std::function<void()> s_onPreviewPrint;

private:
    ReportPageGeometry m_geometry;
    std::vector<ReportPage> m_pages;
    std::unique_ptr<CLogoMetafile> m_logo;
    PageLayoutSettings m_layout;
    bool m_bNoRoom = false;
};
