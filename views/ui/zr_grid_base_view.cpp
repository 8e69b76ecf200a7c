/*
 * Turns the table that a derived view describes into clipboard text or printout pages, and stores
 * its column choice as a profile string. Both outputs call FillTableLines first and FillTableRows
 * second on the same list, so header lines come before data rows. Mouse messages that the grid
 * forwards arrive in OnMessage and end in the two virtual click handlers.
 */
#include "views/ui/zr_grid_base_view.h"

#include <cstdint>
#include <cstdlib>

#include "app/grid_printout.h"
#include "app/main_app.h"
#include "platform/qt/clipboard.h"
#include "platform/messages.h"

CZRGridBaseView::CZRGridBaseView(QWidget* parent)
    : platform::View(parent), m_pGrid(new CZRGXGridWnd(this, this))
{
    HandleCommand(kCopy, [this] { OnEditCopy(); });
}

CZRGridBaseView::~CZRGridBaseView() = default;

bool CZRGridBaseView::GetTableText(std::string& text)
{
    // The alignment flags are needed only for the call; plain text has no use for them.
    std::vector<std::string> lines;
    std::vector<int> rightAligned;
    FillTableLines(lines, rightAligned);
    FillTableRows(lines);
    text.clear();
    for (const std::string& line : lines)
        text += line + "\r\n";
    return true;
}

void CZRGridBaseView::OnEditCopy()
{
    std::string text;
    GetTableText(text);
    CClipboard clipboard(this);
    if (clipboard.IsOpen())
        SetClipboardText(text);
    clipboard.Close();
}

bool CZRGridBaseView::PreparePrintout()
{
    if (!m_pPrintout)
        m_pPrintout = std::make_unique<CGridPrintout>();
    CGridPrintout& printout = *m_pPrintout;
    // The printout object is reused between requests, and the alignments below are appended, so it
    // has to be reset before it is filled again.
    printout.Reset();
    if (platform::Document* doc = GetDocument())
        printout.m_strTitle = doc->GetTitle();
    std::vector<int> rightAligned;
    FillTableLines(printout.m_rows, rightAligned);
    FillTableRows(printout.m_rows);
    for (int flag : rightAligned)
        printout.m_alignments.push_back(flag ? 1 : 0);
    printout.m_nColumns = static_cast<int>(m_visibleColumns.size());
    printout.m_nHeaderRows = GetHeaderLineCount();
    printout.m_nFixedColumns = 1;
    return true;
}

bool CZRGridBaseView::RenderTableMetafile(std::vector<platform::Picture>& pages, platform::Size size)
{
    if (PreparePrintout())
        m_pPrintout->CopyAsMetafile(pages, size);
    return true;
}

bool CZRGridBaseView::LoadVisibleColumns(const std::string& section)
{
    const std::uint32_t mask = static_cast<std::uint32_t>(GetColumnMask());
    // The column mask itself is the key, so views with different column sets keep separate entries
    // in one section. The default "abc" can't come from SaveVisibleColumns, which writes only
    // digits, minus signs and commas, so reading it back means nothing was saved; an empty saved
    // list still returns true.
    const std::string text =
        GetMainApp().GetProfileString(section, std::to_string(GetColumnMask()), "abc", true, false);
    if (text == "abc")
        return false;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(from, comma - from);
        from = comma + 1;
        char* end = nullptr;
        const long long value = std::strtoll(item.c_str(), &end, 10);
        // Ids are saved as signed numbers: the top bit's id reads back negative.
        if (end == item.c_str() || value < INT32_MIN || value > 0xFFFFFFFFLL)
            continue;
        const auto bits = static_cast<std::uint32_t>(value);
        // Accepts a single bit that lies inside the mask: 4 passes because 4 & 3 is 0, while 6 is
        // dropped because 6 & 5 is 4. Accepted ids are appended to the columns already in the
        // list.
        if (bits != 0 && (bits & ~mask) == 0 && (bits & (bits - 1)) == 0)
            m_visibleColumns.push_back(static_cast<int>(bits));
    }
    return true;
}

void CZRGridBaseView::SaveVisibleColumns(const std::string& section)
{
    std::string text;
    // Ids 1 and 4 give "1,4,"; the loader's loop ends at the trailing comma without producing an
    // empty item.
    for (int id : m_visibleColumns)
        text += std::to_string(id) + ",";
    GetMainApp().WriteProfileString(section, std::to_string(GetColumnMask()).c_str(), text.c_str(), true,
                                    false);
}

int CZRGridBaseView::OnCreateView()
{
    m_pGrid->setGeometry(rect());
    m_pGrid->show();
    return 0;
}

platform::LRESULT CZRGridBaseView::OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp)
{
    // Each half is sign-extended from 16 bits, so a point left of or above the window keeps its
    // negative coordinate: 0xFFFB reads as -5.
    const QPoint point(static_cast<std::int16_t>(lp & 0xFFFF),
                       static_cast<std::int16_t>((lp >> 16) & 0xFFFF));
    if (msg == platform::WM_RBUTTONUP) {
        OnGridRButtonUp(static_cast<unsigned>(wp), point);
        return 0;
    }
    if (msg == platform::WM_LBUTTONDBLCLK) {
        OnGridLButtonDblClk(static_cast<unsigned>(wp), point);
        return 0;
    }
    return platform::View::OnMessage(msg, wp, lp);
}

CZRGridBaseView* FindGridReportView(platform::Document* document, const std::string& tag)
{
    if (!document)
        return nullptr;
    for (platform::DocumentView* v : document->GetViews()) {
        auto* view = dynamic_cast<CZRGridBaseView*>(v);
        if (!view || view->GetReportTag() != tag)
            continue;
        if (!view->isVisible())
            view->OnInitialUpdate();
        return view;
    }
    return nullptr;
}
