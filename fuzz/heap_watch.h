#pragma once
// What a fuzz target's process holds, written now and then: the bytes of live allocations and
// what the sanitizers' allocator has taken from the system for them.
//
// The resident memory of a fuzz run grows for a long time without anything of the code under
// test staying alive: the address sanitizer keeps freed blocks in quarantine (256 MiB) and keeps
// the pages of every size of block it once handed out, so the largest inputs of the run set it.
// Live allocations that grow from input to input are a leak that LeakSanitizer does not see
// (kept reachable: a cache, a static table); these lines tell the two apart.
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sanitizer/allocator_interface.h>

namespace quorvix::fuzz {

// Counts one input of the target `name` and, every QUORVIX_FUZZ_HEAP_EVERY inputs (an
// environment variable; unset or not a positive number: never), writes
// "heap: NAME inputs N live MiB mapped MiB" to stderr.
inline void WatchHeap(const char* name) {
    static const size_t every = [] {
        const char* text = std::getenv("QUORVIX_FUZZ_HEAP_EVERY");
        size_t value = 0;
        if (text == nullptr ||
            std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) {
            return size_t{0};
        }
        return value;
    }();
    static size_t inputs = 0;
    if (every != 0 && ++inputs % every == 0) {
        std::fprintf(stderr, "heap: %s inputs %zu live %.1f MiB mapped %.1f MiB\n", name, inputs,
                     static_cast<double>(__sanitizer_get_current_allocated_bytes()) / 1048576.0,
                     static_cast<double>(__sanitizer_get_heap_size()) / 1048576.0);
    }
}

} // namespace quorvix::fuzz
