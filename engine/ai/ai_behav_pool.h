// The memory of behaviours (bhvBASE's operator new and delete).
//
// A unit's stack makes and disposes of behaviours all the time (a push, a
// shot, a wait: one behaviour each), so their blocks are kept for reuse:
// 16-byte size classes up to bhvPOOL_MAX_BLOCK bytes, one free list per
// class and thread. A block goes back to the list of the thread that
// frees it, never to the heap while the thread runs, so a thread holds as
// many blocks as it ever had behaviours alive at once; its lists go back
// to the heap when it ends. Larger blocks come from the engine heap, and so
// does every block under AddressSanitizer, where a stale behaviour pointer
// is caught.
#pragma once

#include <cstddef>

inline constexpr size_t bhvPOOL_MAX_BLOCK = 1024;

// A block of at least size bytes, 16-aligned; never null.
void* bhvPoolAlloc(size_t size);
// A block of bhvPoolAlloc (size as given to it) goes back; null is ignored.
void bhvPoolFree(void* block, size_t size);
