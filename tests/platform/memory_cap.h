// Work under a memory cap, in a child process: the cap is the address space the child holds
// when the work begins plus the room given (setrlimit RLIMIT_AS), as a shell's `ulimit -v`
// would set it for the whole program. Fork only where no other thread runs.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace memory_cap {

// AddressSanitizer reserves terabytes of address space for its shadow memory and ends the
// process when its own allocator runs out: a cap on the address space tells nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool CAPS_APPLY = false;
#else
inline constexpr bool CAPS_APPLY = true;
#endif
inline constexpr const char* NO_CAPS = "a cap on memory tells nothing under AddressSanitizer";

// The address space the process holds now, in bytes ("VmSize"), or 0.
inline size_t Address_Space_Bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return static_cast<size_t>(std::atol(line.c_str() + 7)) * 1024;
    return 0;
}

// Runs `work` in a child whose address space may grow by `room_bytes` at most, then lifts the
// cap and runs `after` (to write down what the work left, say). The child's exit code is
// work's result; returns the child's wait status (-1 when the child could not be made).
inline int Run_Capped(size_t room_bytes, const std::function<int()>& work, const std::function<void()>& after = {}) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Large blocks from new address space, as in a fresh process, not from memory freed
        // earlier in this one.
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        ::malloc_trim(0);
        struct rlimit old_limit;
        ::getrlimit(RLIMIT_AS, &old_limit);
        struct rlimit cap = old_limit;
        cap.rlim_cur = Address_Space_Bytes() + room_bytes;
        ::setrlimit(RLIMIT_AS, &cap);
        int result = work();
        ::setrlimit(RLIMIT_AS, &old_limit); // the soft limit goes back up to the hard one
        if (after) after();
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return status;
}

// Takes all the memory there is under the cap, then gives back one piece of `piece_bytes` (in
// 64 KB blocks taken one after the other, so they join) and `holes` separate blocks of 64 KB:
// allocations that fit these still succeed, anything larger fails, whatever memory this process
// had in reserve before. The blocks stay taken (the child ends soon).
inline void Use_Up_Memory(size_t piece_bytes, int holes) {
    constexpr size_t BLOCK = 64 * 1024;
    // The list stays too: freed, its own memory would be room again.
    static std::vector<void*> blocks;
    blocks.reserve(1 << 16);
    while (blocks.size() < blocks.capacity()) {
        void* block = std::malloc(BLOCK);
        if (!block) break;
        blocks.push_back(block);
    }
    size_t piece = std::min(blocks.size(), (piece_bytes + BLOCK - 1) / BLOCK);
    for (size_t i = 0; i < piece; ++i) std::free(blocks[i]);
    // Every other block after the piece, so the holes do not join.
    for (size_t i = piece + 1, n = 0; n < static_cast<size_t>(holes) && i < blocks.size(); i += 2, ++n)
        std::free(blocks[i]);
}

} // namespace memory_cap
