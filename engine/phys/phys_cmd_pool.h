// The memory of physics operations (physCMD's operator new and delete).
//
// Operations are small, many and short-lived, made on job threads and
// deleted on the main thread after a pass. Their blocks come in 16-byte
// size classes up to physCMD_POOL_MAX_BLOCK bytes from a cache per thread,
// which trades blocks with lists shared by all threads (under one lock) a
// batch at a time: most operations are made and deleted without a lock.
// Blocks go back to the shared lists, never to the heap, so the pool holds
// as many as were ever alive at once; a thread's cache goes back to the
// shared lists when the thread ends. Larger blocks come from the engine
// heap. Under AddressSanitizer every block comes from the heap, so a stale
// operation pointer is caught there.
#pragma once

#include <cstddef>

inline constexpr size_t physCMD_POOL_MAX_BLOCK = 256;

// A block of at least size bytes, 16-aligned; never null.
void* physCmdAlloc(size_t size);
// A block of physCmdAlloc (size as given to it) goes back; null is ignored.
void physCmdFree(void* block, size_t size);
// The blocks the shared lists hold for the size's class, for tests.
int physCmdPoolSharedBlocks(size_t size);
