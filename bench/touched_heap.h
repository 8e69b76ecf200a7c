// A heap that starts with memory it has touched and keeps what is freed, for benchmarks whose sides
// allocate and free blocks of hundreds of kilobytes or megabytes. By default the heap gives the memory
// at its top back to the system once more than 128 KB lie free there, and the next block takes it back
// a page at a time; on a virtual machine each page taken costs a trip through the host that grows
// several times over while the host is busy, and can double from one process to the next. A side whose
// blocks happen to cross that threshold then measures the host, not its work, and a first time in a
// process measures fresh pages rather than the first use of the code, the files and the caches.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace benchside {

// Keeps every freed block in the heap (blocks from 32 MB on are still mapped apart) and touches BYTES
// of it (none for 0, at most 24 MB); meant for a namespace-scope initialiser, before the first
// measurement. Answers the bytes touched.
inline std::size_t TouchHeap(std::size_t bytes)
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the most it takes
    if (bytes > (24u << 20))
        bytes = 24u << 20;
    void* block = bytes ? std::malloc(bytes) : nullptr;
    if (!block)
        return 0;
    std::memset(block, 1, bytes);
    benchmark::DoNotOptimize(block);
    std::free(block);
    return bytes;
}

} // namespace benchside
