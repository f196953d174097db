#include "platform/process_heap.h"

#include <cstdlib> // defines __GLIBC__ on glibc systems; nothing below is built without it

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenna {

namespace {
// Blocks from this size on are mapped on their own: a poster's decoded picture or larger.
constexpr int kMappedBlockBytes = 256 * 1024;
// Threads share this many arenas. glibc's default, eight per core, lets each engine's threads
// scatter their memory over arenas that are never given back whole.
constexpr int kArenas = 2;
} // namespace

void ProcessHeap::tune() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ProcessHeap::returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quenna
