/*
 * Serves small blocks from 64 KB pages, grouped into classes by rounded block size. Alloc finds or
 * creates the class, adds a page when it has no free block, and pops the first free block of the
 * front page. Free finds the page by address, pushes the block back and may release one empty
 * page. A page moves between the class's two lists as it fills up or gets a free block again, and
 * the counters change with the lists under one lock.
 */
#include "engine/os/ds_fixed_alloc.h"

#include <cstring>
#include <new>

#include "engine/os/os_heap.h"

// ---------------------------------------------------------------------------
// Growable arrays

template <class T>
void dsFIXED_ALLOC::Append(ARRAY<T>* array, const T& item)
{
    if (array->count == array->capacity) {
        uint32_t needed = array->count + 1;
        // Capacity goes 0, 1, 2, 4, 8. The realloc may move the elements as raw bytes, so earlier
        // pointers into the array end here, and item must not lie in the array itself.
        uint32_t capacity = array->capacity * 2 > needed ? array->capacity * 2 : needed;
        array->items = static_cast<T*>(dsRealloc(array->items, capacity * sizeof(T)));
        array->capacity = capacity;
    }
    array->items[array->count++] = item;
}

template <class T>
void dsFIXED_ALLOC::RemoveAt(ARRAY<T>* array, uint32_t index)
{
    array->items[index] = array->items[array->count - 1];
    --array->count;
}

template <class T>
void dsFIXED_ALLOC::FreeArray(ARRAY<T>* array)
{
    dsFree(array->items);
    array->items = nullptr;
    array->count = array->capacity = 0;
}

// ---------------------------------------------------------------------------
// Free-list links: the offset of the next free block, in a free block's first
// 4 bytes. Blocks of alignment below 4 may hold it unaligned, hence memcpy.

static inline uint32_t ReadLink(const char* block)
{
    uint32_t link;
    memcpy(&link, block, sizeof link);
    return link;
}

static inline void WriteLink(char* block, uint32_t link) { memcpy(block, &link, sizeof link); }

// ---------------------------------------------------------------------------

dsFIXED_ALLOC::dsFIXED_ALLOC() : classes{nullptr, 0, 0} {}

// Releases every page of every class (full ones included) and the arrays.
dsFIXED_ALLOC::~dsFIXED_ALLOC()
{
    for (uint32_t i = 0; i < classes.count; ++i) {
        SIZE_CLASS& sc = classes.items[i];
        for (uint32_t j = 0; j < sc.freePages.count; ++j)
            ReleasePage(sc.freePages.items[j]);
        for (uint32_t j = 0; j < sc.fullPages.count; ++j)
            ReleasePage(sc.fullPages.items[j]);
        FreeArray(&sc.freePages);
        FreeArray(&sc.fullPages);
    }
    FreeArray(&classes);
}

dsFIXED_ALLOC& dsFIXED_ALLOC::Global()
{
    alignas(dsFIXED_ALLOC) static unsigned char storage[sizeof(dsFIXED_ALLOC)];
    // Placement new into raw storage registers no destructor for exit, and the language runs a
    // local static's initialiser once even when threads race for it.
    static dsFIXED_ALLOC* instance = new (storage) dsFIXED_ALLOC();
    return *instance;
}

uint32_t dsFIXED_ALLOC::BlockSize(uint32_t size, uint32_t alignment)
{
    // Size 10 at alignment 8 gives (9 + 8) & ~7 = 16. The sum is 64-bit so that a size near 4 GB
    // cannot wrap to a small block; a result too large is capped at a value that no class has.
    uint64_t a = alignment ? alignment : 1;
    uint64_t s = size < 4 ? 3 : uint64_t(size) - 1;
    uint64_t block = (s + a) & ~(a - 1);
    return block > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(block);
}

dsFIXED_ALLOC::SIZE_CLASS* dsFIXED_ALLOC::FindClass(uint32_t blockSize)
{
    // The pointer returned is good only under the lock and until a new class is appended, which
    // may move the array.
    for (uint32_t i = 0; i < classes.count; ++i)
        if (classes.items[i].blockSize == blockSize)
            return &classes.items[i];
    return nullptr;
}

// Appends a fresh page to the class's with-free list, its free list threaded
// in ascending address order, and counts its blocks as free.
void dsFIXED_ALLOC::AddPage(SIZE_CLASS* sc)
{
    char* base = static_cast<char*>(osVirtualAlloc(PAGE_SIZE));
    // With 24-byte blocks there are 2730 per page, the last at offset 65496; the 16 bytes behind
    // it stay unused.
    uint32_t last = (sc->blocksPerPage - 1) * sc->blockSize;
    for (uint32_t offset = 0; offset < last; offset += sc->blockSize)
        WriteLink(base + offset, offset + sc->blockSize);
    WriteLink(base + last, NO_BLOCK);
    Append(&sc->freePages, PAGE{sc->blocksPerPage, 0, base});
    sc->freeBlocks += sc->blocksPerPage;
}

void dsFIXED_ALLOC::ReleasePage(const PAGE& page) { osVirtualFree(page.base, PAGE_SIZE); }

// Swaps the first page with the smallest free count (the first such from the
// front) into the front of the with-free list, where Alloc takes from.
void dsFIXED_ALLOC::MoveFullestPageForward(SIZE_CLASS* sc)
{
    ARRAY<PAGE>& pages = sc->freePages;
    uint32_t best = 0;
    for (uint32_t i = 1; i < pages.count; ++i)
        if (pages.items[i].freeCount < pages.items[best].freeCount)
            best = i;
    if (best != 0) {
        PAGE t = pages.items[0];
        pages.items[0] = pages.items[best];
        pages.items[best] = t;
    }
}

// Index of the page whose blocks span the address, or -1.
int32_t dsFIXED_ALLOC::FindPage(const ARRAY<PAGE>& pages, const SIZE_CLASS& sc, const void* block)
{
    const char* p = static_cast<const char*>(block);
    size_t span = size_t(sc.blocksPerPage) * sc.blockSize;
    for (uint32_t i = 0; i < pages.count; ++i) {
        const char* base = pages.items[i].base;
        if (p >= base && p < base + span)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void* dsFIXED_ALLOC::Alloc(uint32_t size, uint32_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    // The mask arithmetic of BlockSize needs a power of two. Page bases are aligned to
    // MAX_ALIGNMENT and block sizes are multiples of the alignment, so every block offset is
    // aligned too.
    if (size > PAGE_SIZE || alignment > MAX_ALIGNMENT || (alignment & (alignment - 1)) != 0)
        return nullptr;
    uint32_t blockSize = BlockSize(size, alignment);
    if (blockSize > PAGE_SIZE)
        return nullptr;

    dsLOCK_GUARD guard(&lock);
    SIZE_CLASS* sc = FindClass(blockSize);
    if (!sc) {
        SIZE_CLASS fresh{blockSize, PAGE_SIZE / blockSize, 0, 0, {nullptr, 0, 0}, {nullptr, 0, 0}};
        Append(&classes, fresh);
        sc = &classes.items[classes.count - 1];
    }
    if (sc->freeBlocks == 0)
        AddPage(sc);   // no page has a free block: the new page is the only one listed

    // Each listed page has a free block, so after the check above the front entry exists and its
    // freeHead is a real offset.
    PAGE& page = sc->freePages.items[0];
    char* block = page.base + page.freeHead;
    page.freeHead = ReadLink(block);
    --page.freeCount;
    ++sc->blocksInUse;
    --sc->freeBlocks;

    // Taking a block keeps the front page the fullest, so a new search is needed only once that
    // page leaves the list.
    if (page.freeCount == 0) {
        // page refers into freePages, so it is copied before RemoveAt overwrites its slot.
        Append(&sc->fullPages, page);
        RemoveAt(&sc->freePages, 0);
        MoveFullestPageForward(sc);
    }
    return block;
}

void dsFIXED_ALLOC::Free(void* block, uint32_t size, uint32_t alignment)
{
    if (!block)
        return;
    uint32_t blockSize = BlockSize(size, alignment);

    dsLOCK_GUARD guard(&lock);
    SIZE_CLASS* sc = FindClass(blockSize);
    if (!sc)
        return;

    int32_t index = FindPage(sc->freePages, *sc, block);
    bool wasFull = false;
    if (index < 0) {
        index = FindPage(sc->fullPages, *sc, block);
        if (index < 0)
            return;
        wasFull = true;
    }
    PAGE& page = wasFull ? sc->fullPages.items[index] : sc->freePages.items[index];
    char* p = static_cast<char*>(block);
    WriteLink(p, page.freeHead);
    page.freeHead = static_cast<uint32_t>(p - page.base);
    ++page.freeCount;
    --sc->blocksInUse;
    ++sc->freeBlocks;

    if (wasFull) {
        Append(&sc->freePages, page);
        RemoveAt(&sc->fullPages, static_cast<uint32_t>(index));
    }

    // Release one completely empty page while the slack exceeds 1.25 pages.
    int64_t pagesWithFree = sc->freePages.count;
    int64_t perPage = sc->blocksPerPage;
    // Take 1024 blocks per page, two listed pages and no full ones: 768 blocks in use give 1280 *
    // 4 = 5120, not above 5 * 1024, while 767 give 5124, so an empty page goes. A lone listed page
    // has a slack of at most one page and stays. blocksInUse counts the blocks of full pages too,
    // so the difference can be negative, hence the signed type.
    if (pagesWithFree > 0 && (pagesWithFree * perPage - sc->blocksInUse) * 4 > 5 * perPage) {
        for (uint32_t i = 0; i < sc->freePages.count; ++i) {
            if (sc->freePages.items[i].freeCount == sc->blocksPerPage) {
                ReleasePage(sc->freePages.items[i]);
                RemoveAt(&sc->freePages, i);
                sc->freeBlocks -= sc->blocksPerPage;
                break;
            }
        }
    }

    // The freed block, a page back from the full list or a hole filled by RemoveAt can each change
    // which page is the fullest or where it stands.
    MoveFullestPageForward(sc);
}

// Tests only the address, so a block already freed counts too while its page is held.
bool dsFIXED_ALLOC::Owns(const void* block, uint32_t size, uint32_t alignment)
{
    uint32_t blockSize = BlockSize(size, alignment);
    dsLOCK_GUARD guard(&lock);
    SIZE_CLASS* sc = FindClass(blockSize);
    return sc && (FindPage(sc->freePages, *sc, block) >= 0 || FindPage(sc->fullPages, *sc, block) >= 0);
}

size_t dsFIXED_ALLOC::GetPageBytes()
{
    dsLOCK_GUARD guard(&lock);
    size_t pages = 0;
    for (uint32_t i = 0; i < classes.count; ++i)
        pages += classes.items[i].fullPages.count + classes.items[i].freePages.count;
    return pages * PAGE_SIZE;
}

bool dsFIXED_ALLOC::GetClassInfo(uint32_t size, uint32_t alignment, CLASS_INFO* info)
{
    uint32_t blockSize = BlockSize(size, alignment);
    dsLOCK_GUARD guard(&lock);
    SIZE_CLASS* sc = FindClass(blockSize);
    if (!sc)
        return false;
    info->blockSize = sc->blockSize;
    info->blocksPerPage = sc->blocksPerPage;
    info->blocksInUse = sc->blocksInUse;
    info->freeBlocks = sc->freeBlocks;
    info->fullPages = sc->fullPages.count;
    info->pagesWithFree = sc->freePages.count;
    info->nextPage = sc->freePages.count ? sc->freePages.items[0].base : nullptr;
    info->nextPageFree = sc->freePages.count ? sc->freePages.items[0].freeCount : 0;
    return true;
}
