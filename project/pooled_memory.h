// Memory for the objects a conversion makes for every record (its document, the document's data and
// header): taken from the regions of the CParamBlock::Pool that lives on this thread, if one does, in
// place of one heap allocation each; else from the heap. Each object is preceded by a header that
// names its region, so that it finds its way back when it is deleted: a region goes with the last
// object made in it. A class takes this memory by declaring POOLED_OBJECT_MEMORY in its body; a container
// of such an object, by taking Allocator.
#pragma once

#include <cstddef>

namespace pooled {

void* Allocate(std::size_t size);
void Free(void* object) noexcept;

// The same memory for a standard container's elements. It keeps no state: any two are equal, so a
// container with it copies, moves and swaps as one with the standard allocator does.
template <class T> class Allocator {
public:
    using value_type = T;
    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { Free(p); }
    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const Allocator<U>&) const noexcept { return false; }
};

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
