#include "engine/m3d/m3d_release.h"

#include <atomic>
#include <cstring>

#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"

namespace {

m3dRELEASE_TABLE gReleaseTable;
// Initialises on first use, so registrations from other static
// initialisers work whatever the order.
osCRITICAL_SECTION gReleaseLock;
std::atomic<int32_t> gFramePhase{0};

uintptr_t EntryKey(const m3dRELEASE_ENTRY& entry) { return reinterpret_cast<uintptr_t>(entry.global); }

// Room for count + more entries: twice the old capacity, or the needed
// count when that is larger.
bool ReserveEntries(m3dRELEASE_TABLE& table, int more)
{
    const int64_t needed = int64_t(table.count) + more;
    if (needed <= table.capacity)
        return true;
    if (needed > INT32_MAX / int64_t(sizeof(m3dRELEASE_ENTRY)))
        return false;
    int64_t capacity = int64_t(table.capacity) * 2;
    if (capacity < needed)
        capacity = needed;
    if (capacity > INT32_MAX / int64_t(sizeof(m3dRELEASE_ENTRY)))
        capacity = needed;
    void* items = dsRealloc(table.items, size_t(capacity) * sizeof(m3dRELEASE_ENTRY));
    if (!items)
        return false;
    table.items = static_cast<m3dRELEASE_ENTRY*>(items);
    table.capacity = int32_t(capacity);
    return true;
}

}   // namespace

int InsertCopies(m3dRELEASE_TABLE& table, int index, const m3dRELEASE_ENTRY& entry, int n)
{
    if (n <= 0 || index < 0 || index > table.count)
        return 0;
    // The entry may live in the table itself: copy it before the storage
    // moves.
    const m3dRELEASE_ENTRY copy = entry;
    if (!ReserveEntries(table, n))
        return 0;
    std::memmove(table.items + index + n, table.items + index, size_t(table.count - index) * sizeof(m3dRELEASE_ENTRY));
    for (int i = 0; i < n; ++i)
        table.items[index + i] = copy;
    table.count += n;
    return n;
}

int SortedInsert(m3dRELEASE_TABLE& table, const m3dRELEASE_ENTRY& entry, int mode)
{
    const uintptr_t key = EntryKey(entry);
    // The first position whose key is not below the entry's.
    int lo = 0, hi = table.count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (EntryKey(table.items[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < table.count && EntryKey(table.items[lo]) == key) {
        switch (mode) {
        case 0: table.items[lo] = entry; return lo;
        case 1: return lo;
        case 3: return InsertCopies(table, lo, entry, 1) == 1 ? lo : -1;
        default: return -1;
        }
    }
    // Past any equal keys: the first position whose key is greater.
    return InsertCopies(table, lo, entry, 1) == 1 ? lo : -1;
}

void m3dReleaseTableFree(m3dRELEASE_TABLE& table)
{
    dsFree(table.items);
    table.items = nullptr;
    table.count = 0;
    table.capacity = 0;
}

void RegisterGlobalRelease(void* global, void* (*read)(void*), void (*clear)(void*), m3dRELEASE_FUNC destroy)
{
    if (!global || !read || !clear)
        return;
    const m3dRELEASE_ENTRY entry = {global, read, clear, destroy};
    dsLOCK_GUARD guard(&gReleaseLock);
    SortedInsert(gReleaseTable, entry, 1);
}

void ReleaseRegisteredGlobals()
{
    for (int i = 0; i < gReleaseTable.count; ++i) {
        // A copy: a destroy function that registers another global may move
        // the table.
        const m3dRELEASE_ENTRY entry = gReleaseTable.items[i];
        if (entry.destroy)
            entry.destroy(entry.read(entry.global));
        entry.clear(entry.global);
    }
    m3dReleaseTableFree(gReleaseTable);
}

const m3dRELEASE_TABLE& m3dGetReleaseTable() { return gReleaseTable; }

int32_t GetFramePhase() { return gFramePhase.load(std::memory_order_relaxed); }

void SetFramePhase(int32_t phase) { gFramePhase.store(phase, std::memory_order_relaxed); }
