// The base of the tabular views: a view that embeds the grid window and answers its CGridContext
// through operations the derived views fill in. It copies the table to the clipboard as text, hands it
// to reports as text or as pictures through the grid printout, and keeps the chosen columns in the
// machine-wide settings for views that ask for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/qt/picture.h"
#include "platform/qt/view.h"
#include "views/grid_context.h"
#include "views/ui/zr_gx_grid_wnd.h"

class CGridPrintout;

class CZRGridBaseView : public platform::View, public CGridContext {
public:
    static constexpr unsigned kCopy = 57634;

    explicit CZRGridBaseView(QWidget* parent = nullptr);
    ~CZRGridBaseView() override;

    CZRGXGridWnd& GetGridWnd() { return *m_pGrid; }
    const std::string& GetReportTag() const { return m_strReportTag; }
    // The printout after the first print or picture request (null before).
    CGridPrintout* GetPrintout() const { return m_pPrintout.get(); }
    const std::vector<int>& GetVisibleColumns() const { return m_visibleColumns; }

    // ---- the base's operations ----
    // Every line of the table followed by CR LF.
    virtual bool GetTableText(std::string& text);
    // The table as pictures, one per page (size in 0.01 mm, 0 x 0: each page's own size).
    virtual bool RenderTableMetafile(std::vector<platform::Picture>& pages, platform::Size size = {0, 0});
    virtual bool PreparePrintout();
    virtual int GetColumnMask() = 0;
    virtual bool LoadVisibleColumns(const std::string& section);
    virtual void SaveVisibleColumns(const std::string& section);
    virtual bool FillTableLines(std::vector<std::string>& lines, std::vector<int>& rightAligned) = 0;
    virtual bool FillTableRows(std::vector<std::string>& lines) = 0;
    virtual int GetHeaderLineCount() { return 1; }
    // Creates the view's window side; -1 when it fails.
    virtual int OnCreateView();

    // The copy command: the table text on the clipboard.
    void OnEditCopy();

    // ---- CGridContext ----
    bool CompareRows(int a, int b, int) override { return a < b; }
    bool OnKeyLeftRight(bool) override { return false; }
    void OnColumnSelected(int) override {}

protected:
    // The grid window's right clicks and double clicks that no cell took.
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override;
    virtual void OnGridRButtonUp(unsigned, QPoint) {}
    virtual void OnGridLButtonDblClk(unsigned, QPoint) {}

    std::string m_strReportTag = "104";
    std::vector<int> m_visibleColumns;
    CZRGXGridWnd* m_pGrid; // a child widget, deleted with the view

private:
    std::unique_ptr<CGridPrintout> m_pPrintout;
};

// The first view of the document that is a tabular view with this report tag ("103": the profile text
// view), given its initial update first when its window is not visible; null when there is none.
CZRGridBaseView* FindGridReportView(platform::Document* document, const std::string& tag);
