/*
 * Counts calls to the replaced global operator new in one relaxed atomic, which Allocations()
 * reads back; the array form forwards to the single form, so it counts once.
 */
#include "alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> count{0};
}

namespace bench {
long Allocations() {
    return count.load(std::memory_order_relaxed);
}
} // namespace bench

void *operator new(std::size_t n) {
    count.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be thrown as bad_alloc.
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
