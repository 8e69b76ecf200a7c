// Blocks for large arrays that are filled at once (series copies, off-screen images). Blocks of 2 MiB
// and more come straight from the system, aligned to 2 MiB and marked for huge pages where the kernel
// offers them, so that filling a fresh block takes a few page faults instead of one per 4 KiB page.
// Smaller blocks come from the ordinary heap. The contents of a new block are unspecified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

// A block of at least `bytes` bytes (null for 0). Throws std::bad_alloc when none can be had.
void* AllocateBulk(std::size_t bytes);
// Gives back a block from AllocateBulk with the same size.
void FreeBulk(void* block, std::size_t bytes) noexcept;

// A fixed-size array of trivially copyable values in a bulk block, uninitialised when made.
template <class T> class BulkArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    BulkArray() = default;
    explicit BulkArray(std::int32_t count)
        : m_data(count > 0 ? static_cast<T*>(AllocateBulk(Bytes(count))) : nullptr),
          m_count(count > 0 ? count : 0)
    {
    }
    BulkArray(const BulkArray&) = delete;
    BulkArray& operator=(const BulkArray&) = delete;
    BulkArray(BulkArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0))
    {
    }
    BulkArray& operator=(BulkArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_data = std::exchange(other.m_data, nullptr);
            m_count = std::exchange(other.m_count, 0);
        }
        return *this;
    }
    ~BulkArray() { Release(); }

    std::int32_t GetSize() const { return m_count; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    T& operator[](std::int32_t i) { return m_data[i]; }
    const T& operator[](std::int32_t i) const { return m_data[i]; }

private:
    static std::size_t Bytes(std::int32_t count) { return static_cast<std::size_t>(count) * sizeof(T); }
    void Release() noexcept
    {
        if (m_data)
            FreeBulk(m_data, Bytes(m_count));
        m_data = nullptr;
        m_count = 0;
    }

    T* m_data = nullptr;
    std::int32_t m_count = 0;
};

} // namespace platform
