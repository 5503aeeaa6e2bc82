// Allocation failures on demand: the program's operator new made to throw std::bad_alloc at a
// chosen allocation, so a test can run out of memory at every step of an operation in turn.
// Include it in one source file of a test program (it replaces the global operator new and
// delete); disarmed, they are malloc and free.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_failure {

// The allocations still to pass before one fails; -1: none fails.
inline std::atomic<long> allocations_to_pass{-1};

// The allocation after the next `n` throws; after that one, every allocation passes again.
inline void Fail_After(long n) { allocations_to_pass = n; }
inline void Disarm() { allocations_to_pass = -1; }
// Whether the armed failure has happened (or none was armed).
inline bool Failed() { return allocations_to_pass.load() < 0; }

// Runs `op` with the (n + 1)-th allocation failing, for n = 0, 1, ...: `check(failed)` after
// each run, told whether the failure happened in it, until a run meets no failure. Returns
// the number of runs that failed.
template <class Op, class Check> int Every_Step(Op op, Check check) {
    for (long n = 0;; ++n) {
        Fail_After(n);
        op();
        const bool failed = Failed();
        Disarm();
        check(failed);
        if (!failed) return static_cast<int>(n);
    }
}

} // namespace allocation_failure

// Every form but the aligned ones (left to the library, which pairs them itself), so whatever
// allocates through one frees through another of the same family.
void* operator new(std::size_t size) {
    using allocation_failure::allocations_to_pass;
    long left = allocations_to_pass.load();
    while (left >= 0 && !allocations_to_pass.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nt) noexcept { return operator new(size, nt); }
// The compiler cannot see that every operator new here is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
