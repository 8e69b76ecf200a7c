// Pasting 100,000 characters into a masked cell without a mask (free text): the mask data's part
// (insert at the caret, validate, the display text) and the whole paste into the active cell of a
// grid window offscreen (the editor laying out the text included), beside copying the same
// characters into a string one by one (ten times over), and beside the cell's editor widget given the
// same text, alternating in the same iterations
// (bench/side_by_side.h); each side must end with the text whole.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/side_by_side.h"
#include "bench/touched_heap.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <string>

#include "grid/controls/gx_edit_control.h"
#include "grid/controls/gx_mask_control.h"
#include "grid/controls/gx_mask_data.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// The heap starts touched and keeps what the sides free (bench/touched_heap.h): a paste frees its two
// 100,000-character strings (200 KB) at the heap's top, which gave them back to the system, and the next
// paste took them back a page at a time, while the copy's largest string (120 KB) never crossed the
// threshold; so a warm paste measured the host's page-table work and the copy did not.
[[maybe_unused]] const std::size_t kHeapTouched = benchside::TouchHeap(24u << 20);

const std::string& Pasted()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 100000; ++i)
            t += static_cast<char>('a' + i % 26);
        return t;
    }();
    return text;
}

QApplication& App()
{
    static int argc = 1;
    static char name[] = "mask_paste_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        GXInit(1536, 0, 0);
        return a;
    }();
    return *app;
}

// The baseline: the characters copied into a string one by one, 10 times over.
constexpr int kCopies = 10;

void CopyIntoString(benchside::Run& r)
{
    const std::string& text = Pasted();
    std::string copy;
    r.Start();
    for (int i = 0; i < kCopies; ++i) {
        copy.clear();
        copy.shrink_to_fit();
        for (char c : text)
            copy.push_back(c);
        benchmark::DoNotOptimize(copy.data());
    }
    r.Stop();
    if (copy != text)
        r.Fail("the copy is not the text");
}

// The mask data's part of the paste, 10 times over, beside the copy; the display text must be the text.
void BM_MaskDataPasteAgainstCopyIntoString(benchmark::State& state)
{
    const std::string& text = Pasted();
    // 10 times 100,000 characters pushed, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 10 * 100000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            std::string shown;
            bool valid = false;
            r.Start();
            for (int i = 0; i < kCopies; ++i) {
                CGXMaskData data;
                data.SetMask("");
                data.PushString("", -1, false);
                const std::string before = data.GetDisplayText();
                const int reached = data.SetDisplayText(text, 0, true);
                valid = data.IsValid();
                shown = data.GetDisplayText();
                benchmark::DoNotOptimize(reached + valid + before.size() + shown.size());
            }
            r.Stop();
            if (!valid || shown != text)
                r.Fail("the mask data does not show the text");
        },
        CopyIntoString);
    times.Report(state);
}
BENCHMARK(BM_MaskDataPasteAgainstCopyIntoString)->Unit(benchmark::kMillisecond)->Iterations(15);

// The same paste into a masked cell (52535) or a plain edit cell (52512) of the same grid, beside the
// copy, and beside the same editor widget (a plain text editor of the cell editor's size, font and
// wrap) given the same text at its caret and asked for it back; each must hold the text whole.
void CellPaste(benchmark::State& state, unsigned control)
{
    App();
    CDemoGrid grid;
    grid.Setup(10, 4, 640, 400);
    CGXStyle style;
    style.SetControl(control).SetValue("");
    grid.SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0);
    grid.SetCurrentCell(2, 2, 0);
    CGXControl* cell = grid.GetCurrentCellControl();
    auto* edit = dynamic_cast<CGXEditControl*>(cell);
    auto* box = edit ? dynamic_cast<CGXEditBoxQt*>(edit->GetEditBox()) : nullptr;
    if (!box) {
        state.SkipWithError("the cell has no editor window");
        return;
    }
    const std::string& text = Pasted();
    QPlainTextEdit plain;
    // 10 times 100,000 characters pushed, a step each; the editor lays out 100,000 characters.
    benchside::SideBySide times(benchside::FloorMs(0, 10 * 100000.0)),
        editorTimes(benchside::FloorMs(0, 100000.0));
    auto runOurs = [&](benchside::Run& r) {
        cell->SetActive(true);
        cell->SetCurrentText("");
        r.Start();
        cell->ReplaceSel(text);
        std::string shown;
        cell->GetCurrentText(shown);
        benchmark::DoNotOptimize(shown.size());
        r.Stop();
        if (shown != text)
            r.Fail("the cell does not show the text");
    };
    auto runEditor = [&](benchside::Run& r) {
        // The editor as the cell's shows the text: its size, font, margins and wrap.
        QPlainTextEdit* shown = box->GetWidget();
        plain.setFrameShape(QFrame::NoFrame);
        plain.document()->setDocumentMargin(0);
        plain.setUndoRedoEnabled(false);
        plain.setFont(shown->font());
        plain.resize(shown->size());
        plain.setLineWrapMode(shown->lineWrapMode());
        plain.setWordWrapMode(shown->wordWrapMode());
        plain.clear();
        r.Start();
        QTextCursor caret = plain.textCursor();
        caret.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        plain.setTextCursor(caret);
        plain.ensureCursorVisible();
        const std::string back = plain.toPlainText().toStdString();
        benchmark::DoNotOptimize(back.size());
        r.Stop();
        if (back != text)
            r.Fail("the editor does not hold the text");
    };
    for (auto _ : state) {
        benchside::Run ours, copy, editor;
        benchside::Span o, c, e;
        if (times.OursFirst()) {
            o = benchside::TimeSide(runOurs, ours);
            c = benchside::TimeSide(CopyIntoString, copy);
            e = benchside::TimeSide(runEditor, editor);
        } else {
            e = benchside::TimeSide(runEditor, editor);
            c = benchside::TimeSide(CopyIntoString, copy);
            o = benchside::TimeSide(runOurs, ours);
        }
        for (const auto* run : {&ours, &copy, &editor})
            if (!run->Error().empty()) {
                state.SkipWithError(run->Error().c_str());
                return;
            }
        times.Add(o, c);
        editorTimes.Add(o, e);
    }
    times.Report(state);
    editorTimes.Report(state, "_editor");
}

void BM_MaskCellPasteAgainstCopyIntoString(benchmark::State& state)
{
    CellPaste(state, 52535);
}
BENCHMARK(BM_MaskCellPasteAgainstCopyIntoString)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditCellPasteAgainstCopyIntoString(benchmark::State& state)
{
    CellPaste(state, 52512);
}
BENCHMARK(BM_EditCellPasteAgainstCopyIntoString)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
