// The measurement grid window under a test view of 864,000 rows (a 24-hour history at 0.1 s): each
// row shows the "Value" texts of the text view's cell rules at its own index. 200 page-downs at
// 1,280 x 800 against the grid engine's own repaint of the same pages (values formatted in the grid's
// style override), the row map's SetRowCount against std::stable_sort by the same CompareRows, and
// what a cursor hint to the text view repaints against a whole repaint. Each pair alternates in the
// same iterations (bench/side_by_side.h); both grids must reach the same page, the row map must hold
// every row and the sort's order be loudest first, the texts drawn are checked against the digests stored.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/image_digest.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "grid/engine/gx_style.h"
#include "platform/numeric_locale.h"
#include "platform/qt/painter_context.h"
#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "values/history.h"
#include "values/number.h"
#include "views/profile_text_cells.h"
#include "views/ui/zr_gx_grid_wnd.h"
#include "project/instrument_doc.h"
#include "project/range.h"
#include "views/profile_model.h"
#include "views/ui/history_view.h"
#include "views/ui/profile_text_view.h"
#include <QPaintEvent>

namespace {

constexpr std::int32_t kRows = 864000;
constexpr int kWidth = 1280, kHeight = 800;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "text_grid_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

// A 24-hour history: levels (15, 17, 18), a yes/no column (24) and a percentage (25).
struct History {
    CInstrumentData* data = new CInstrumentData(1);
    std::vector<CParamDef> columns = {CParamDef(15, 2, 1), CParamDef(17, 2, 1), CParamDef(18, 2, 1),
                                      CParamDef(24), CParamDef(25)};
    std::vector<const double*> values;
    History()
    {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            auto series = std::make_unique<CHistory<CNumber>>();
            for (std::int32_t i = 0; i < kRows; ++i) {
                double v = 40.0 + (static_cast<std::uint32_t>(i) * 2654435761u >> 20) % 400 * 0.1 + 2.0 * k;
                if (columns[k].ParamID == 24)
                    v = i % 7 == 0 ? -1.0 : -2.0;
                series->Add(v);
            }
            values.push_back(series->GetData());
            data->AddData(columns[k], CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(series));
        }
    }
    ~History() { data->ExternalRelease(); }
};

History& Data()
{
    static History history;
    return history;
}

// The test view: one row per sample, the text view's cell rules at the row's index.
class HistoryContext : public CGridContext {
public:
    class Row : public CGridObject {
    public:
        explicit Row(HistoryContext& c) : m_c(c) {}
        int GetColorIndex(int) override { return 0; }
        int GetAlignment(int id) override { return m_c.cells.GetColumnAlignment(id); }
        std::string GetText(int id) override
        {
            m_c.cells.m_nCursor = index;
            return m_c.cells.GetCellText(0, id, nullptr, true);
        }
        std::string GetEditText(int) override { return {}; }
        bool CanEdit(int) override { return false; }
        bool ValidateText(int, const std::string&) override { return false; }
        bool OnRightClick(int, unsigned, int, int) override { return false; }
        bool OnDoubleClick(int, unsigned, int, int) override { return false; }
        bool OnDeleteKey() override { return false; }
        void OnCurrentCellMoved(int) override {}
        int index = 0;

    private:
        HistoryContext& m_c;
    };

    HistoryContext()
    {
        cells.Bind(Data().data, 1);
        cells.m_columns = Data().columns;
        cells.BuildVisibleColumns();
    }
    int GetColumnId(int index) override
    {
        return static_cast<unsigned>(index) < cells.m_visible.size() ? cells.m_visible[std::size_t(index)]
                                                                     : -1;
    }
    CGridObject* GetRowObject(int rowIndex) override
    {
        if (rowIndex < 0 || rowIndex >= kRows)
            return nullptr;
        row.index = rowIndex;
        return &row;
    }
    // By the first level column, loudest first.
    bool CompareRows(int a, int b, int column) override
    {
        if (column < 0)
            return a < b;
        const double* v = Data().values[std::size_t(column)];
        return v[a] > v[b];
    }
    bool OnKeyLeftRight(bool) override { return false; }
    void OnColumnSelected(int) override {}

    CProfileTextCells cells;
    Row row{*this};
};

// The engine's own grid over the same values: the values formatted in its style override.
class EngineGrid : public CGXGridWnd {
public:
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) override
    {
        const bool stored = CGXGridWnd::GetStyleRowCol(row, col, style, modifyType, kind);
        if (kind < 0 || row == 0 || col < 2 || row > GetRowCount() || col > GetColCount())
            return stored;
        style.SetValue(platform::FormatClassic("%.1f", Data().values[col - 2][row - 1]));
        return true;
    }
};

template <class Grid> void Paint(Grid& grid, QImage& image)
{
    QPainter painter(&image);
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    grid.OnGridDraw(dc);
}

// A grid of the history set up and painted at its first row, into its own image.
template <class Grid> void Prepare(Grid& grid, QImage& image)
{
    grid.resize(kWidth, kHeight);
    grid.Initialize();
    grid.SetColCount(static_cast<ROWCOL>(Data().columns.size() + 1), 0);
    grid.SetRowCount(kRows, 0);
    grid.UpdateScrollbars(true, true);
    grid.SetCurrentCell(1, 1, 0);
    Paint(grid, image);
}

// 200 page-downs, each painted; then the top row reached, and back to the first row.
template <class Grid> void PageDowns(benchside::Run& r, Grid& grid, QImage& image, ROWCOL& reached)
{
    r.Start();
    for (int i = 0; i < 200; ++i) {
        grid.MoveCurrentCell(GX_MOSTBOTTOM_PAGE);
        Paint(grid, image);
    }
    r.Stop();
    reached = grid.GetTopRow();
    grid.SetTopRow(1, 0);
    grid.SetCurrentCell(1, 1, 0);
}

// The texts a cursor hint and a whole repaint draw.
constexpr std::uint64_t kHintTextsDigest = 0xc7df9389672508e5;
constexpr std::uint64_t kRepaintTextsDigest = 0x64d2d46931658aa5;

void BM_TextGridPageDownAgainstEngineGrid(benchmark::State& state)
{
    App();
    HistoryContext context;
    CZRGXGridWnd grid(&context);
    EngineGrid engine;
    QImage image(kWidth, kHeight, QImage::Format_RGB32), engineImage(kWidth, kHeight, QImage::Format_RGB32);
    Prepare(grid, image);
    Prepare(engine, engineImage);
    // 200 pages of cells painted, every pixel of 4 bytes.
    benchside::SideBySide times(benchside::FloorMs(200 * 4.0 * kWidth * kHeight));
    // Both grids reach the same row, 200 pages down.
    ROWCOL textRow = 0, engineRow = 0;
    benchside::Compare(
        state, times, [&](benchside::Run& r) { PageDowns(r, grid, image, textRow); },
        [&](benchside::Run& r) { PageDowns(r, engine, engineImage, engineRow); },
        [&] {
            return textRow == engineRow && textRow > 200
                       ? std::string()
                       : std::string("the grids did not reach the same page");
        });
    times.Report(state);
}
BENCHMARK(BM_TextGridPageDownAgainstEngineGrid)->Unit(benchmark::kMillisecond)->Iterations(7);

// The row map sorted by the first level column beside std::stable_sort by the same CompareRows; both
// must give the same order.
void BM_TextGridSetRowCountAgainstStableSort(benchmark::State& state)
{
    App();
    HistoryContext context;
    CZRGXGridWnd grid(&context);
    grid.resize(kWidth, kHeight);
    grid.Initialize();
    grid.SetColCount(6, 0);
    grid.OnLButtonClickedRowCol(0, 2, 0, 0, 0); // sort by the first level column
    HistoryContext plainContext;
    std::vector<int> rows(kRows);
    // 864,000 rows sorted: at least log2 of 864,000! comparisons, 15.8 million.
    benchside::SideBySide times(benchside::FloorMs(0, 15.8e6));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            grid.SetRowCount(kRows, 0);
            benchmark::DoNotOptimize(grid.GetRowMap().data());
            r.Stop();
        },
        [&](benchside::Run& r) {
            r.Start();
            for (std::int32_t i = 0; i < kRows; ++i)
                rows[std::size_t(i)] = i;
            std::stable_sort(rows.begin(), rows.end(),
                             [&](int a, int b) { return plainContext.CompareRows(a, b, 0); });
            benchmark::DoNotOptimize(rows.data());
            r.Stop();
        },
        [&] {
            // The row map holds a row for every sample; the sort's order is loudest first.
            const double* v = Data().values[0];
            bool sorted = grid.GetRowMap().size() >= rows.size();
            for (std::size_t i = 1; sorted && i < rows.size(); ++i)
                sorted = v[rows[i - 1]] >= v[rows[i]];
            return sorted ? std::string() : std::string("the row map or the sort's order is not whole");
        });
    times.Report(state);
}
BENCHMARK(BM_TextGridSetRowCountAgainstStableSort)->Unit(benchmark::kMillisecond)->Iterations(7);

// A cursor hint to the text view: the region it invalidates, painted through a context that counts
// the texts drawn, against a repaint of the whole table. Counters: texts drawn per hint and per
// whole repaint (the label column and twelve levels: 3 x 13 data texts, 13 more with the header row).
class CountingContext : public platform::PainterContext {
public:
    using PainterContext::PainterContext;
    int DrawText(std::string_view text, platform::Rect& rect, unsigned format) override
    {
        ++texts;
        return PainterContext::DrawText(text, rect, format);
    }
    bool ExtTextOut(int x, int y, unsigned options, const platform::Rect* rect,
                    std::string_view text) override
    {
        ++texts;
        return PainterContext::ExtTextOut(x, y, options, rect, text);
    }
    long texts = 0;
};

struct RegionSpy : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

struct TextViewFixture {
    CProfileDoc* doc = nullptr;
    std::unique_ptr<CProfileTextView> view;
    TextViewFixture()
    {
        auto* data = new CInstrumentData(1);
        data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(3600));
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(1.0));
        std::vector<CParamDef> columns;
        for (std::int32_t id : {14, 15, 16, 17, 18, 19, 20}) {
            for (std::int32_t weighting : {2, 4}) {
                if (columns.size() == 12)
                    break;
                auto series = std::make_unique<CHistory<CNumber>>();
                for (int i = 0; i < 3600; ++i)
                    series->Add(40.0 + (i * 37 % 400) * 0.1);
                columns.emplace_back(id, weighting, 1);
                data->AddData(columns.back(), CParamDesc::pkHistory, CParamDesc::pskNumber,
                              std::move(series));
            }
        }
        doc = new CProfileDoc(nullptr, nullptr, data, "Night");
        view = std::make_unique<CProfileTextView>();
        view->resize(kWidth, 200);
        view->AttachDocument(doc);
        view->OnInitialUpdate();
        view->GetCells().m_columns = columns;
        view->BuildVisibleColumns();
        view->LayoutGrid();
        view->show();
        QApplication::processEvents();
    }
    ~TextViewFixture()
    {
        view.reset();
        delete doc;
    }
    long Paint(const QRect& area)
    {
        CZRGXGridWnd& grid = view->GetGridWnd();
        QImage image(grid.width(), grid.height(), QImage::Format_RGB32);
        QPainter painter(&image);
        const platform::Rect clip{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
        CountingContext dc(painter, platform::DeviceKind::Display, &clip);
        grid.OnGridDraw(dc);
        return dc.texts;
    }
};

// A cursor hint and the repaint of what it invalidated, beside a repaint of the whole table; the texts
// each draws checked against the counts stored.
void BM_TextViewCursorHintAgainstWholeRepaint(benchmark::State& state)
{
    constexpr int kHints = 20;
    App();
    TextViewFixture f;
    CHistoryView sender;
    RegionSpy spy;
    f.view->GetGridWnd().installEventFilter(&spy);
    std::int32_t cursor = 0;
    long hintTexts = 0, wholeTexts = 0;
    // 20 whole repaints of the table, every pixel of 4 bytes.
    benchside::SideBySide times(benchside::FloorMs(20 * 4.0 * kWidth * kHeight));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            benchside::Digest d;
            r.Start();
            for (int i = 0; i < kHints; ++i) {
                CRange range(cursor, cursor);
                cursor = (cursor + 1) % 3600;
                spy.region = QRegion();
                f.view->OnUpdate(&sender, 32, &range);
                QApplication::processEvents();
                hintTexts = f.Paint(spy.region.boundingRect());
                d.Number(hintTexts);
            }
            r.Stop();
            benchside::Expect(r, "the hints' texts", d, kHintTextsDigest);
        },
        [&](benchside::Run& r) {
            benchside::Digest d;
            r.Start();
            for (int i = 0; i < kHints; ++i) {
                wholeTexts = f.Paint(f.view->GetGridWnd().rect());
                d.Number(wholeTexts);
            }
            r.Stop();
            benchside::Expect(r, "the repaints' texts", d, kRepaintTextsDigest);
        });
    f.view->GetGridWnd().removeEventFilter(&spy);
    times.Report(state);
    state.counters["texts_per_hint"] = static_cast<double>(hintTexts);
    state.counters["texts_per_repaint"] = static_cast<double>(wholeTexts);
}
BENCHMARK(BM_TextViewCursorHintAgainstWholeRepaint)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
