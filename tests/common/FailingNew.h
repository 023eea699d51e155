// The global operator new of a test program that makes memory run out on
// demand. Include it in exactly one file of the program, which defines
// FailThisAllocation: every allocation asks it first and throws
// std::bad_alloc when it says so.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Whether the allocation of `size` bytes about to be made fails.
bool FailThisAllocation(std::size_t size);

// Each stays a call (noinline): GCC would otherwise inline a new as malloc()
// and a delete as free() apart from each other and warn that the two do not
// match (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (FailThisAllocation(size)) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The array forms too: a sanitizer's runtime would otherwise serve them
// without going through the replacement above.
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// And the nothrow forms (std::stable_sort's buffer is one), which would
// otherwise come from the sanitizer's runtime and be freed by the delete
// above: a mismatch it reports.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (FailThisAllocation(size)) return nullptr;
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
