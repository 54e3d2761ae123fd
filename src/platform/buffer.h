// Large byte buffers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qorvane {

// A buffer at least this large asks for huge pages.
inline constexpr std::size_t kLargeBuffer = std::size_t{4} << 20;

// Asks the system for huge pages for the whole 2 MiB pages inside
// [data, data + size), before its memory is first touched: faulting in a
// buffer of tens of megabytes 4 KiB at a time costs more than a pass over
// it. Only advice: where the system declines, the memory works the same.
void adviseHugePages(void* data, std::size_t size);

// A byte string of `size` zero bytes (a std::string, as values/bytes.h holds
// byte strings and texts). A large one asks for huge pages.
std::string zeroedBuffer(std::size_t size);

// The standard allocator, asking for huge pages for each allocation of at
// least kLargeBuffer bytes: for a vector that grows to millions of elements.
template <typename T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) {}

    T* allocate(std::size_t n) {
        T* data = std::allocator<T>().allocate(n);
        if (n * sizeof(T) >= kLargeBuffer) adviseHugePages(data, n * sizeof(T));
        return data;
    }
    void deallocate(T* data, std::size_t n) { std::allocator<T>().deallocate(data, n); }

    friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

}  // namespace qorvane
