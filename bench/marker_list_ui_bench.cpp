// The marker list with 10,000 ranges: filling the list and painting it, against a baseline doing the
// same work with plain Qt: the rows' texts formatted into a vector of rows, shown through a minimal
// table model in a plain table view of the same size, columns and row height, the first row made
// current, and the view painted into an image of the dialog's size.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include <string>
#include <vector>

#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "views/marker_rows.h"
#include "views/time_axis.h"
#include "views/ui/marker_list_dlg.h"
#include "tests/views/views_test_helpers.cpp"
#include "values/zr_time.h"

namespace {

constexpr int kRanges = 10000;
constexpr double kStart = 1709251200.0;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "marker_list_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// 20,000 samples of 0.5 s and 10,000 ranges of type 4 with remarks.
struct Source {
    CInstrumentData& data = *new CInstrumentData(1); // kept for the run
    CTimeAxis axis{2 * kRanges, kStart, 0.5, true};
    Source()
    {
        viewstest::AddRegularTime(data, kStart, 0.5, 2 * kRanges);
        auto list = std::make_unique<CMarkerList>(0);
        list->GetSettings().SetAll("Traffic", 0xFF, 3, 2.5, 0);
        for (int i = 0; i < kRanges; ++i)
            list->AddTail(CRange(2 * i, 2 * i, "remark " + std::to_string(i)));
        data.SetMarkerList(4, std::move(list));
    }
};

Source& TheSource()
{
    static Source* source = new Source;
    return *source;
}

// A table model over rows of texts.
class PlainRows : public QAbstractTableModel {
public:
    std::vector<std::vector<std::string>> rows;
    std::vector<CMarkerColumn> columns;
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromStdString(rows[std::size_t(index.row())][std::size_t(index.column())]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QString::fromStdString(columns[std::size_t(section)].title);
        return {};
    }
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
};

// The digests of every row's texts on each side.
constexpr std::uint64_t kDialogDigest = 0x08c31a233a4117fb;
constexpr std::uint64_t kPlainDigest = 0xe97d557921699b9b;

// The dialog's list filled and painted beside the plain table, alternating in the same iterations
// (bench/side_by_side.h); each side's rows checked against the digest stored.
void BM_ListAndPaintAgainstPlainTable(benchmark::State& state)
{
    App();
    Source& s = TheSource();
    const CMarkerList* list = s.data.GetMarkerMap().GetList(4);
    PlainRows model;
    model.columns = MarkerColumns(false, "Remark");
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setShowGrid(false);
    view.setWordWrap(false);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
    for (std::size_t c = 0; c < model.columns.size(); ++c)
        view.setColumnWidth(int(c), model.columns[c].width);
    view.resize(900, 600);
    QImage image(900, 600, QImage::Format_RGB32);
    CMarkerDialog dialog(&s.axis, &s.data, 0, nullptr);
    dialog.Create();
    dialog.resize(900, 600);
    QImage dialogImage(900, 600, QImage::Format_RGB32);
    auto ours = [&](benchside::Run& r) {
        r.Start();
        dialog.FillList();
        dialog.render(&dialogImage);
        benchmark::DoNotOptimize(dialogImage.constBits());
        r.Stop();
        benchside::Digest d;
        for (const CMarkerRow& row : dialog.GetRows()) {
            d.Add(row.startDate).Add(row.startTime);
            for (const std::string& cell : row.cells)
                d.Add(cell);
        }
        if (dialog.GetRows().size() != std::size_t(kRanges))
            r.Fail("the list does not hold every range");
        benchside::Expect(r, "the dialog's rows", d, kDialogDigest);
    };
    auto plain = [&](benchside::Run& r) {
        r.Start();
        model.rows.clear();
        const std::string name = list->GetSettings().GetName();
        const std::string function =
            MarkerFunctionText(list->GetSettings().GetFunction(), list->GetSettings().GetAdjustment());
        for (const auto& range : *list) {
            const CZRTime start(s.axis.GetLowerEdge(range.start));
            const CZRTime end(s.axis.GetUpperEdge(range.end));
            const CZRTimeSpan duration = end - start;
            const int digits = start.GetMilliseconds() > 0 ? 3 : 0;
            model.rows.push_back({start.Format("%x", digits) + " " + start.Format("%X", digits),
                                  duration.Format("", duration.GetMilliseconds() > 0 ? 3 : 0), name,
                                  range.GetName(), range.GetAttachedFilePath(), function});
        }
        model.Reset();
        const QModelIndex first = model.index(0, 0);
        view.selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        view.scrollTo(first);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        r.Stop();
        benchside::Digest d;
        for (const auto& row : model.rows)
            for (const std::string& cell : row)
                d.Add(cell);
        if (model.rows.size() != std::size_t(kRanges))
            r.Fail("the plain table does not hold every range");
        benchside::Expect(r, "the plain rows", d, kPlainDigest);
    };
    // 10,000 rows of six texts formatted.
    benchside::SideBySide times(benchside::FloorMs(0, 6 * 10000.0));
    benchside::Compare(state, times, ours, plain);
    times.Report(state);
    state.counters["rows"] = double(model.rows.size());
}
BENCHMARK(BM_ListAndPaintAgainstPlainTable)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
