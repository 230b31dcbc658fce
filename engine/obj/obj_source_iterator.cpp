// Iterators over a geometry source's groups and items.
#include "engine/obj/obj_source_iterator.h"

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_query_buffers.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"

// Walks a source as (group, item) pairs with counters that start one before the first: Begin sets
// them to -1 and each Next call advances before it answers. A successful NextGroup also puts item
// back to -1, which restarts the item walk. The candidate walk does its whole cell search in Begin
// and afterwards only reads the calling thread's list, so Begin and NextGroup have to run on one
// thread, and a second candidate walk begun there replaces the ids of the first.
bool objSOURCE_ITERATOR::Begin(objCELL_INDEX* newSource, uint32_t newArgument)
{
    source = newSource;
    argument = newArgument;
    word = -1;
    group = -1;
    item = -1;
    return true;
}

int32_t objSOURCE_ITERATOR::NextGroup()
{
    ++group;
    item = -1;
    return group == 0 ? 0 : -1;
}

int32_t objSOURCE_ITERATOR::NextItem()
{
    ++item;
    return item == 0 ? 0 : -1;
}

int32_t objDEFAULT_SOURCE_ITERATOR::NextItem()
{
    // The counter stops at INT32_MAX, so calls repeated after the end keep answering -1 instead of
    // overflowing.
    if (item < INT32_MAX)
        ++item;
    return source && item < source->ItemCount(0) ? item : -1;
}

int32_t objFILTERED_SOURCE_ITERATOR::NextGroup()
{
    if (!source)
        return -1;
    const int32_t count = source->GroupCount();
    for (int32_t next = group + 1; next < count; ++next) {
        m3dOBJECT* object = source->GroupObject(next);
        if (!object || object->faceCount <= 0)
            continue;
        const bool accepted =
            (object->flags & m3dOBJ_LEVEL_OBJECT) ? m_filter.AcceptObjectByMode(object) : m_filter.AcceptObject(object);
        if (!accepted)
            continue;
        group = next;
        item = -1;
        // The caller gets the node index, while group keeps the source's own index, which NextItem
        // needs for ItemCount.
        return object->nodeIndex;
    }
    // Parks the walk at the end: a further call starts its search at count + 1 and answers -1 at
    // once.
    group = count;
    return -1;
}

int32_t objFILTERED_SOURCE_ITERATOR::NextItem()
{
    if (item < INT32_MAX)
        ++item;
    return source && item < source->ItemCount(group) ? item : -1;
}

bool objCANDIDATE_SOURCE_ITERATOR::Begin(objCELL_INDEX* newSource, uint32_t newArgument)
{
    objSOURCE_ITERATOR::Begin(newSource, newArgument);
    cdtEnsureThreadCandidates();
    cdtCANDIDATE_LIST* list = cdtGetThreadCandidates();
    list->count = 0;
    if (source)
        source->ChunkedWalk(
            m_cells,
            [](uint16_t id, void* argument) {
                cdtCANDIDATE_LIST& candidates = *static_cast<cdtCANDIDATE_LIST*>(argument);
                if (candidates.count >= candidates.capacity)
                    return false;
                candidates.items[candidates.count++] = id;
                return true;
            },
            list);
    return true;
}

int32_t objCANDIDATE_SOURCE_ITERATOR::NextGroup()
{
    const cdtCANDIDATE_LIST* list = cdtGetThreadCandidates();
    if (group < INT32_MAX)
        ++group;
    item = -1;
    return list && group < list->count ? list->items[group] : -1;
}

objSOURCE_ITERATOR* objGetDefaultSourceIterator()
{
    thread_local objDEFAULT_SOURCE_ITERATOR iterator;
    return &iterator;
}
