#include "platform/process_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenna {

namespace {
// Blocks from this size on are mapped on their own: a poster's decoded picture or larger.
constexpr int kMappedBlockBytes = 256 * 1024;
} // namespace

void ProcessHeap::tune() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
}

void ProcessHeap::returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quenna
