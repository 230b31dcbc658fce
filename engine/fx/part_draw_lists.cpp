/*
 * Keeps per-thread lists of the records to draw, indexed by view and group, next to a flag in each
 * record's draw data. Adding sets the flag while removing and clearing reset it, so flag and lists
 * must change together. Table growth has to come before appends from a new thread index, since an
 * index beyond the table is ignored.
 */
#include "engine/fx/part_draw_lists.h"

#include "engine/fx/part_emitter.h"
#include "engine/fx/part_threads.h"

namespace {

using LIST = std::vector<partEMITTER*>;

// Each thread's lists on cache lines of their own: the update's threads
// append to theirs at once.
struct alignas(64) THREAD_LISTS {
    LIST lists[partDRAW_VIEWS][partDRAW_GROUPS];
};

std::vector<THREAD_LISTS> gThreads(partMIN_THREAD_TABLES);

bool InRange(int32_t view, int32_t group, int32_t thread)
{
    return view >= 0 && view < partDRAW_VIEWS && group >= 0 && group < partDRAW_GROUPS && thread >= 0 &&
           thread < int32_t(gThreads.size());
}

}   // namespace

void partSizeDrawLists(int32_t threads)
{
    // Growing may move the tables, so a reference from partGetDrawList must not be held across
    // this call.
    if (threads > int32_t(gThreads.size()))
        gThreads.resize(size_t(threads));
}

int32_t partGetDrawListThreads() { return int32_t(gThreads.size()); }

void partAddToDrawList(partEMITTER* record, int32_t view, int32_t group, int32_t thread)
{
    // The flag is per view, not per group: a record listed in group 0 of a view is refused for
    // group 2 of it.
    if (!record || !record->drawData || !InRange(view, group, thread) || record->drawData->inDrawList[view])
        return;
    record->drawData->inDrawList[view] = true;
    gThreads[thread].lists[view][group].push_back(record);
}

const std::vector<partEMITTER*>& partGetDrawList(int32_t view, int32_t group, int32_t thread)
{
    static const LIST kEmpty;
    return InRange(view, group, thread) ? gThreads[thread].lists[view][group] : kEmpty;
}

bool partHasListed(int32_t view)
{
    if (view < 0 || view >= partDRAW_VIEWS)
        return false;
    for (const THREAD_LISTS& thread : gThreads)
        for (const LIST& list : thread.lists[view])
            if (!list.empty())
                return true;
    return false;
}

void partRemoveFromDrawLists(partEMITTER* record, int32_t block)
{
    if (!record || block < 0 || block >= partDRAW_VIEWS)
        return;
    for (THREAD_LISTS& thread : gThreads)
        for (LIST& list : thread.lists[block])
            for (size_t i = 0; i < list.size();)
                if (list[i] == record) {
                    // The index stays put so that the entry moved in is tested too: removing A
                    // from {A, B, A} gives {A, B}, then {B}.
                    list[i] = list.back();
                    list.pop_back();
                } else {
                    ++i;
                }
    if (record->drawData)
        record->drawData->inDrawList[block] = false;
}

void partClearDrawLists()
{
    for (THREAD_LISTS& thread : gThreads)
        for (int32_t view = 0; view < partDRAW_VIEWS; ++view)
            for (LIST& list : thread.lists[view]) {
                // Draw data is read unchecked here, so a record must leave the lists before its
                // draw data goes.
                for (partEMITTER* record : list)
                    record->drawData->inDrawList[view] = false;
                list.clear();
            }
}

void partFreeDrawLists()
{
    // Runs first because the flags can only be reached through the lists.
    partClearDrawLists();
    // Swapping with a temporary releases the capacity that clear() keeps; the thread count stays.
    for (THREAD_LISTS& thread : gThreads)
        for (auto& view : thread.lists)
            for (LIST& list : view)
                LIST().swap(list);
}
