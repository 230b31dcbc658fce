// The engine heap: every allocation of the program goes through it.
//
// The global operator new/delete and the ds* entry points below share one
// process-wide lock, taken only at a thread's outermost heap call, and one
// running count of the usable bytes handed out. No entry point returns null
// for lack of memory: the heap takes the fatal stop instead, so callers never
// check. File and line arguments are accepted for diagnostics and ignored.
//
// The allocator beneath is the C library's; blocks from the plain entry
// points have its natural alignment (16 bytes on x86-64). Aligned entry points
// take a power of two (anything else stops the program); alignments below
// pointer size are raised to it.
#pragma once

#include <cstddef>
#include <cstdint>

void* dsMalloc(size_t size, const char* file = nullptr, int line = 0);
void* dsMallocAligned(size_t size, size_t alignment, const char* file = nullptr, int line = 0);
void* dsCalloc(size_t count, size_t size);
void* dsRealloc(void* block, size_t size, const char* file = nullptr, int line = 0);
void* dsReallocAligned(void* block, size_t size, size_t alignment, const char* file = nullptr, int line = 0);
void dsFree(void* block);
void dsFreeAligned(void* block);
char* dsStrDup(const char* text);

// Whole pages straight from the system, read-write; osVirtualFree takes the
// size that osVirtualAlloc was given. Failure takes the out-of-memory stop.
void* osVirtualAlloc(size_t size);
void osVirtualFree(void* address, size_t size, const char* file = nullptr, int line = 0);

[[noreturn]] void dsHeapOutOfMemory();
// Stops the program when it finds damage. glibc checks its own chunk headers
// on every operation, so this is an allocation round trip and a sanity
// check of the statistics (mallinfo2).
void dsHeapCheck(bool full);
size_t dsHeapTrim();   // bytes returned to the system
size_t dsHeapGetFootprint();
size_t dsHeapGetFreeBytes();
int64_t dsHeapGetBytesInUse();        // usable bytes currently handed out
int64_t dsHeapGetPeakBytesInUse();    // the most of them at once since start-up or dsHeapResetPeak
void dsHeapResetPeak();               // the peak becomes the bytes in use now
int64_t dsHeapGetAllocationCount();   // allocations and reallocations made so far
int dsHeapIsOutOfMemory();            // 1 once the out-of-memory stop has begun

// Ordinary copy below 4096 bytes or when either pointer is not 16-byte
// aligned; otherwise streams 128-byte blocks past the cache.
void osFastCopy(void* destination, const void* source, size_t length);

// The engine's diagnostic new and its matching delete: as the plain forms.
// The other global operator new/delete forms are replaced by the heap too.
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
void operator delete(void* block, const char* file, int line) noexcept;
void operator delete[](void* block, const char* file, int line) noexcept;
