// The global shared count table of dsSHARED_PTR.
#include "engine/ds/ds_shared_ptr.h"

#include <cassert>
#include <new>

#include "engine/ds/ds_index_list.h"
#include "engine/os/os_thread.h"

namespace {

using COUNT_LIST = dsINDEX_LIST<int32_t>;

// The thread that made the table: the counts are plain, so every count
// change must come from it (checked in debug builds).
uint64_t gTableThread = 0;

// The table is built on first use in static storage and never destroyed,
// so shared pointers held by globals can still release at exit, whatever
// the order of static destruction.
COUNT_LIST& CountTable()
{
    alignas(COUNT_LIST) static unsigned char storage[sizeof(COUNT_LIST)];
    static COUNT_LIST* table = [] {
        auto* t = new (storage) COUNT_LIST;
        t->NewSlot(0);   // slot 0: the null pointer's, never handed out
        gTableThread = osGetCurrentThreadId();
        return t;
    }();
    assert(osGetCurrentThreadId() == gTableThread && "shared pointers count on the thread that made their table");
    return *table;
}

bool IsRealSlot(COUNT_LIST& t, int32_t slot) { return slot > 0 && t.IsUsed(slot); }

}   // namespace

int32_t dsSHARED_COUNT_TABLE::New() { return CountTable().NewSlot(1); }

void dsSHARED_COUNT_TABLE::AddRef(int32_t slot)
{
    COUNT_LIST& t = CountTable();
    if (IsRealSlot(t, slot))
        ++t.Payload(slot);
}

bool dsSHARED_COUNT_TABLE::Release(int32_t slot)
{
    COUNT_LIST& t = CountTable();
    if (!IsRealSlot(t, slot))
        return false;
    if (--t.Payload(slot) > 0)
        return false;
    t.Free(slot);
    return true;
}

int32_t dsSHARED_COUNT_TABLE::Count(int32_t slot)
{
    COUNT_LIST& t = CountTable();
    return IsRealSlot(t, slot) ? t.Payload(slot) : 0;
}

int32_t dsSHARED_COUNT_TABLE::SlotsInUse() { return CountTable().UsedCount() - 1; }
