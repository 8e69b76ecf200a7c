// The printout: a table of text rows laid out over printer pages (title, repeated header rows,
// columns split over column pages, footer rows) and recorded page by page as pictures, which the
// report pastes and the tabular views hand out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/print_settings.h"
#include "platform/drawing_context.h"
#include "platform/print_info.h"
#include "platform/picture.h"

namespace platform {
class DocumentView;
}

// A view without a document and without drawing of its own: it gives an object that is not a view
// the printing machinery (the print and print preview commands run its print loop) and a window.
// With a window the window side makes a hidden child window for it beside that window; the hooks
// below give it its devices. Headless there is no window, no printer and no picture recording.
class CPrintout : public platform::PrintClient {
public:
    // The hidden window of a printout: sends it the commands (57607 print, 57609 print preview).
    class Window {
    public:
        virtual ~Window() = default;
        virtual bool SendCommand(unsigned id) = 0;
    };

    // window: the view whose parent gets the printout's window (none: no window of its own).
    explicit CPrintout(platform::DocumentView* window = nullptr);
    ~CPrintout() override;
    CPrintout(const CPrintout&) = delete;
    CPrintout& operator=(const CPrintout&) = delete;

    // The printout's window, or null without one.
    Window* GetWindow() const { return m_pWindow.get(); }
    // Runs a command through the printout's window; false without one or when nothing handled it.
    bool SendCommand(unsigned id) { return m_pWindow && m_pWindow->SendCommand(id); }

    // Draws nothing.
    void OnDraw(platform::DrawingContext&) override {}

    // A picture being recorded: the context to draw into and the call that ends the recording.
    struct Recording {
        std::unique_ptr<platform::DrawingContext> dc;
        std::function<platform::Picture()> close;
    };
    // The application's default printer as a measuring device, or null when there is none.
    static std::function<std::unique_ptr<platform::DrawingContext>()> s_printerDevice;
    // A measuring device of the given resolution without a printer (an A4 page of that resolution).
    static std::function<std::unique_ptr<platform::DrawingContext>(int dpi)> s_screenDevice;
    // Starts recording a picture of width x height device pixels of the attribute device.
    static std::function<Recording(const platform::DrawingContext& attribute, int width, int height)>
        s_recordPicture;
    // Makes the hidden window of a printout beside the given view.
    static std::function<std::unique_ptr<Window>(CPrintout& printout, platform::DocumentView& view)>
        s_createWindow;

private:
    std::unique_ptr<Window> m_pWindow;
};

class CGridPrintout : public CPrintout {
public:
    explicit CGridPrintout(platform::DocumentView* window = nullptr) : CPrintout(window) {}

    // Drops the fonts and the pen, empties every list and the title, counts to 0.
    void Reset();

    // The printable size in device pixels: the device's printable area less the print margins
    // beyond its unprintable borders.
    platform::Size GetPrintableSize(const platform::DrawingContext& dc) const;
    // Fits the title, measures the rows and splits the columns into column pages; false when the
    // fixed columns leave no room.
    bool Layout(platform::DrawingContext& dc);
    // Draws one page from the print position (dc null: measures it into size and keeps the
    // position); true when more pages follow.
    bool PrintPage(platform::DrawingContext* dc, platform::Size& size);
    // Lays out and records every page as a picture appended to pages. size in 0.01 mm, or 0 x 0 for
    // each page's measured size. False when a page could not be recorded or no page took a row.
    bool CopyAsMetafile(std::vector<platform::Picture>& pages, platform::Size size = {0, 0});

    // Filled by the callers.
    std::string m_strTitle;
    std::vector<std::string> m_rows;        // cells separated by tabs; rows 0 and 1 are header rows
    std::vector<std::string> m_footerRows;  // at most 5 cells each
    std::vector<std::int32_t> m_alignments; // per column: 0 left, 2 centred, 1 or 3 right
    int m_nColumns = 0;
    int m_nHeaderRows = 0;
    int m_nFixedColumns = 0;
    // The margins in thousandths of an inch; the stored ones when not set.
    std::optional<PrintMargins> m_margins;

    // The layout, for whoever wants to look at it.
    platform::Rect m_rectPrint{};
    int m_nRowHeight = 0;
    int m_nCellMargin = 0;
    int m_nWidestChar = 0;
    int m_nRowsPerPage = 0;
    std::vector<int> m_columnEdges;
    std::vector<int> m_footerEdges;
    std::vector<int> m_pageEnds; // the last column of every column page; the column count last

private:
    enum class RowKind { FirstHeader, Header, Data, Footer };
    void PrintCell(platform::DrawingContext& dc, const platform::Rect& rect, std::string_view text,
                   int alignment);
    void PrintRow(platform::DrawingContext& dc, const std::string& row, const std::vector<int>& edges,
                  RowKind kind, int y, int columnPage);

    std::optional<platform::Font> m_titleFont, m_textFont;
    std::optional<platform::Pen> m_pen;
    // The print position.
    int m_nColumnPage = 0, m_nHeaderRow = 0, m_nDataRow = 2, m_nFooterRow = 0;
};
