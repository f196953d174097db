#pragma once
// How the process's heap gives memory back to the system. glibc keeps freed memory for reuse:
// after a playing engine (dozens of threads, each with its own allocation arena) or a page of
// decoded pictures goes, most of what they used would stay resident for good.

namespace quenna {

class ProcessHeap {
public:
    // Once, before the first threads start: large blocks (decoded pictures, engine buffers) are
    // mapped apart from the heap, so each is returned when freed (glibc otherwise raises that
    // threshold after each large free, and later pictures fragment the heap instead); threads
    // share a few arenas instead of one each.
    static void tune();
    // Returns the free pages of every arena to the system; after a large release.
    static void returnFreedMemory();
};

} // namespace quenna
