// dsFIXED_ALLOC: the global allocator of small fixed-size blocks.
//
// Blocks come from 64 KB pages, one list of pages per block size; a block has
// no header, so Free must be given the size and alignment that Alloc took.
// Alloc takes from the fullest page so that other pages can drain and be
// released. One global instance serves the program; every call locks (the
// lock is recursive), so any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/os/os_lock.h"

class dsFIXED_ALLOC {
public:
    static constexpr uint32_t PAGE_SIZE = 65536;
    // The largest alignment a page base is guaranteed to have.
    static constexpr uint32_t MAX_ALIGNMENT = 4096;

    dsFIXED_ALLOC();
    ~dsFIXED_ALLOC();
    dsFIXED_ALLOC(const dsFIXED_ALLOC&) = delete;
    dsFIXED_ALLOC& operator=(const dsFIXED_ALLOC&) = delete;

    // A block of at least `size` bytes aligned to `alignment` (a power of two
    // up to MAX_ALIGNMENT; 0 counts as 1). Never null for a valid request:
    // running out of memory takes the heap's fatal stop. A request that no
    // page can hold (block size above PAGE_SIZE, a bad alignment) gets null.
    void* Alloc(uint32_t size, uint32_t alignment);
    // Returns a block; size and alignment must be those given to Alloc.
    // Null, and a block that lies in no page of the class, are ignored.
    void Free(void* block, uint32_t size, uint32_t alignment);
    // True when the block lies inside one of the pages of that size class.
    bool Owns(const void* block, uint32_t size, uint32_t alignment);
    // PAGE_SIZE times the number of pages held over all classes.
    size_t GetPageBytes();

    // ((size < 4 ? 3 : size - 1) + alignment) & ~(alignment - 1): sizes below
    // 4 count as 4, so a free block can hold its 4-byte link.
    static uint32_t BlockSize(uint32_t size, uint32_t alignment);

    // The global instance: created on first use (static initialisation
    // included) and never destroyed, so it outlives every other static.
    static dsFIXED_ALLOC& Global();

    // Read-only view of one size class, for tests and diagnostics.
    struct CLASS_INFO {
        uint32_t blockSize;
        uint32_t blocksPerPage;
        uint32_t blocksInUse;
        uint32_t freeBlocks;
        uint32_t fullPages;
        uint32_t pagesWithFree;
        const void* nextPage;    // base of the page Alloc takes from next, or null
        uint32_t nextPageFree;   // its free blocks
    };
    // False when no class exists for this size and alignment.
    bool GetClassInfo(uint32_t size, uint32_t alignment, CLASS_INFO* info);

private:
    // A page's free list links blocks by their byte offset in the page, kept
    // in the block's first 4 bytes; NO_BLOCK ends the list.
    static constexpr uint32_t NO_BLOCK = 0xFFFFFFFFu;

    struct PAGE {
        uint32_t freeCount;   // free blocks in this page
        uint32_t freeHead;    // offset of the first free block, or NO_BLOCK
        char* base;
    };

    // Growable array on the engine heap: grows to twice its capacity or to
    // the needed count, whichever is larger; removal moves the last element
    // into the hole (order is not kept).
    template <class T>
    struct ARRAY {
        T* items;
        uint32_t count;
        uint32_t capacity;
    };

    struct SIZE_CLASS {
        uint32_t blockSize;
        uint32_t blocksPerPage;   // PAGE_SIZE / blockSize
        uint32_t blocksInUse;
        uint32_t freeBlocks;   // free blocks over the pages with free blocks
        ARRAY<PAGE> fullPages;
        ARRAY<PAGE> freePages;   // pages with free blocks; Alloc takes from the first
    };

    template <class T>
    static void Append(ARRAY<T>* array, const T& item);
    template <class T>
    static void RemoveAt(ARRAY<T>* array, uint32_t index);
    template <class T>
    static void FreeArray(ARRAY<T>* array);

    SIZE_CLASS* FindClass(uint32_t blockSize);
    static void AddPage(SIZE_CLASS* sc);
    static void ReleasePage(const PAGE& page);
    static void MoveFullestPageForward(SIZE_CLASS* sc);
    static int32_t FindPage(const ARRAY<PAGE>& pages, const SIZE_CLASS& sc, const void* block);

    osCRITICAL_SECTION lock;
    ARRAY<SIZE_CLASS> classes;
};
