// Reads untrusted bytes as a grid parameter object with its range pools (the parameter form alone,
// as a document archive holds it). A read either fails with the archive exception or gives pools
// that can be asked for spans and pending rows, edited, copied, written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_range_pools.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"

namespace {

template <class F> std::string Write(F&& write)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        write(ar);
        ar.Flush();
    }
    return stream.ToString();
}

void Exercise(CGXSpanCellPool& pool)
{
    CGXRange r;
    for (std::uint32_t row = 0; row < 12; ++row)
        for (std::uint32_t col = 0; col < 12; ++col)
            (void)pool.GetSpanCellsRowCol(row, col, r);
    CGXSpanCellPool copy;
    copy.CopyFrom(pool);
    copy.InsertRows(2, 3);
    copy.MoveRows(1, 4, 9);
    copy.RemoveCols(0, 2);
    copy.MoveCols(3, 3, 0);
    copy.SetSpanCellsRowCol(1, 1, 3, 3);
    copy.SetSpanCellsRowCol(2, 0, 2, 5, false);
}

void Exercise(CGXDelayedRangePool& pool)
{
    CGXDelayedRangePool copy;
    copy.CopyFrom(pool);
    std::vector<std::uint32_t> first, last;
    (void)copy.GetRowsToEvaluate(CGXRange(0, 0, 40, 40), first, last);
    copy.DelayRange(CGXRange(3, 3, 9, 9));
    (void)copy.GetRowsToEvaluate(CGXRange(5, 0, 60, 7), first, last);
    copy.LimitRows(30);
    copy.LimitCols(30);
    (void)copy.GetRowsToEvaluate(CGXRange(0, 0, 30, 30), first, last);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = [] {
        GXGetLibraryState()->InstallGridDocSerialize();
        return true;
    }();
    (void)installed;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CGXGridParam param;
    {
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        try {
            param.Serialize(ar);
        } catch (const platform::ArchiveException&) {
            return 0;
        }
    }
    param.ForEachSpanCellPool([](CGXSpanCellPool* pool) { Exercise(*pool); });
    for (CGXDelayedRangePool* pool : {param.m_pFloatDelayedScreen.get(), param.m_pMergeDelayed.get()})
        if (pool)
            Exercise(*pool);
    // What was read writes and reads back to the same bytes.
    const std::string again = Write([&](platform::Archive& ar) { param.Serialize(ar); });
    CGXGridParam back;
    platform::MemoryStream stream(again);
    platform::Archive ar(stream, platform::Archive::load);
    back.Serialize(ar);
    if (Write([&](platform::Archive& out) { back.Serialize(out); }) != again)
        std::abort();
    return 0;
}
