// Memory that starts as zeros without being written: calloc hands out a
// large block as fresh pages of the system's, which cost nothing until
// touched, and the elements are left as calloc gave them. The simulated
// PC's first megabyte is read and written in a few places only: zeroing it
// page by page would cost a page fault for each of its 256 pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace sim {

template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}

    T* allocate(std::size_t n) {
        void* memory = std::calloc(n, sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) { std::free(memory); }
    // An element made with no value keeps calloc's zeros.
    template <typename U>
    void construct(U* element) noexcept {
        ::new (static_cast<void*>(element)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* element, Arguments&&... arguments) {
        ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
    }
    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
};

// The simulated PC's RAM.
using RamBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

}  // namespace sim
