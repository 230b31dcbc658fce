#include "engine/fx/part_draw_lists.h"

#include "engine/fx/part_emitter.h"

namespace {

using LIST = std::vector<partEMITTER*>;

LIST gLists[partDRAW_VIEWS][partDRAW_GROUPS][partDRAW_THREADS];

bool InRange(int32_t view, int32_t group, int32_t thread)
{
    return view >= 0 && view < partDRAW_VIEWS && group >= 0 && group < partDRAW_GROUPS && thread >= 0 &&
           thread < partDRAW_THREADS;
}

}   // namespace

void partAddToDrawList(partEMITTER* record, int32_t view, int32_t group, int32_t thread)
{
    if (!record || !record->drawData || !InRange(view, group, thread) || record->drawData->inDrawList[view])
        return;
    record->drawData->inDrawList[view] = true;
    gLists[view][group][thread].push_back(record);
}

const std::vector<partEMITTER*>& partGetDrawList(int32_t view, int32_t group, int32_t thread)
{
    static const LIST kEmpty;
    return InRange(view, group, thread) ? gLists[view][group][thread] : kEmpty;
}

bool partHasListed(int32_t view)
{
    if (view < 0 || view >= partDRAW_VIEWS)
        return false;
    for (const LIST(&group)[partDRAW_THREADS] : gLists[view])
        for (const LIST& list : group)
            if (!list.empty())
                return true;
    return false;
}

void partRemoveFromDrawLists(partEMITTER* record, int32_t block)
{
    if (!record || block < 0 || block >= partDRAW_VIEWS)
        return;
    for (LIST(&group)[partDRAW_THREADS] : gLists[block])
        for (LIST& list : group)
            for (size_t i = 0; i < list.size();)
                if (list[i] == record) {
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
    for (int32_t view = 0; view < partDRAW_VIEWS; ++view)
        for (LIST(&group)[partDRAW_THREADS] : gLists[view])
            for (LIST& list : group) {
                for (partEMITTER* record : list)
                    record->drawData->inDrawList[view] = false;
                list.clear();
            }
}

void partFreeDrawLists()
{
    partClearDrawLists();
    for (auto& view : gLists)
        for (LIST(&group)[partDRAW_THREADS] : view)
            for (LIST& list : group)
                LIST().swap(list);
}
