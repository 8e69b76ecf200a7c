// The measurement grid window under a test view of 864,000 rows (a 24-hour history at 0.1 s): each
// row shows the "Value" texts of the text view's cell rules at its own index. 200 page-downs at
// 1,280 x 800 against the grid engine's own repaint of the same pages (values formatted in the grid's
// style override), the row map's SetRowCount against std::stable_sort by the same CompareRows, and
// what a cursor hint to the text view repaints.
#include <benchmark/benchmark.h>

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

template <class Grid> void PageDowns(benchmark::State& state, Grid& grid)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    grid.resize(kWidth, kHeight);
    grid.Initialize();
    grid.SetColCount(static_cast<ROWCOL>(Data().columns.size() + 1), 0);
    grid.SetRowCount(kRows, 0);
    grid.UpdateScrollbars(true, true);
    grid.SetCurrentCell(1, 1, 0);
    Paint(grid, image);
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            grid.MoveCurrentCell(GX_MOSTBOTTOM_PAGE);
            Paint(grid, image);
        }
        state.PauseTiming();
        grid.SetTopRow(1, 0);
        grid.SetCurrentCell(1, 1, 0);
        state.ResumeTiming();
    }
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 200,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TextGridPageDown(benchmark::State& state)
{
    App();
    HistoryContext context;
    CZRGXGridWnd grid(&context);
    PageDowns(state, grid);
}
BENCHMARK(BM_TextGridPageDown)->Unit(benchmark::kMillisecond);

void BM_EngineGridPageDown(benchmark::State& state)
{
    App();
    EngineGrid grid;
    PageDowns(state, grid);
}
BENCHMARK(BM_EngineGridPageDown)->Unit(benchmark::kMillisecond);

void BM_TextGridSetRowCount(benchmark::State& state)
{
    App();
    HistoryContext context;
    CZRGXGridWnd grid(&context);
    grid.resize(kWidth, kHeight);
    grid.Initialize();
    grid.SetColCount(6, 0);
    grid.OnLButtonClickedRowCol(0, 2, 0, 0, 0); // sort by the first level column
    for (auto _ : state) {
        grid.SetRowCount(kRows, 0);
        benchmark::DoNotOptimize(grid.GetRowMap().data());
    }
}
BENCHMARK(BM_TextGridSetRowCount)->Unit(benchmark::kMillisecond);

void BM_StableSortSameOrder(benchmark::State& state)
{
    HistoryContext context;
    std::vector<int> rows(kRows);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kRows; ++i)
            rows[std::size_t(i)] = i;
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return context.CompareRows(a, b, 0); });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StableSortSameOrder)->Unit(benchmark::kMillisecond);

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

void BM_TextViewCursorHint(benchmark::State& state)
{
    App();
    TextViewFixture f;
    CHistoryView sender;
    RegionSpy spy;
    f.view->GetGridWnd().installEventFilter(&spy);
    std::int32_t cursor = 0;
    long texts = 0;
    for (auto _ : state) {
        CRange range(cursor, cursor);
        cursor = (cursor + 1) % 3600;
        spy.region = QRegion();
        f.view->OnUpdate(&sender, 32, &range);
        QApplication::processEvents();
        texts = f.Paint(spy.region.boundingRect());
    }
    f.view->GetGridWnd().removeEventFilter(&spy);
    state.counters["texts_per_hint"] = static_cast<double>(texts);
}
BENCHMARK(BM_TextViewCursorHint)->Unit(benchmark::kMicrosecond);

void BM_TextViewWholeRepaint(benchmark::State& state)
{
    App();
    TextViewFixture f;
    long texts = 0;
    for (auto _ : state)
        texts = f.Paint(f.view->GetGridWnd().rect());
    state.counters["texts_per_repaint"] = static_cast<double>(texts);
}
BENCHMARK(BM_TextViewWholeRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
