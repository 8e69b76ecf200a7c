// Memory for the objects a conversion makes for every record (its document, the document's data and
// header): taken from the regions of the CParamBlock::Pool that lives on this thread, if one does, in
// place of one heap allocation each; else from the heap. Each object is preceded by a header that
// names its region, so that it finds its way back when it is deleted: a region goes with the last
// object made in it. A class takes this memory by declaring POOLED_OBJECT_MEMORY in its body.
#pragma once

#include <cstddef>

namespace pooled {

void* Allocate(std::size_t size);
void Free(void* object) noexcept;

} // namespace pooled

#define POOLED_OBJECT_MEMORY                                                                                 \
public:                                                                                                      \
    static void* operator new(std::size_t size)                                                              \
    {                                                                                                        \
        return ::pooled::Allocate(size);                                                                     \
    }                                                                                                        \
    static void operator delete(void* object) noexcept                                                       \
    {                                                                                                        \
        ::pooled::Free(object);                                                                              \
    }
