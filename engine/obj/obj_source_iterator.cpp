// Iterators over a geometry source's groups and items.
#include "engine/obj/obj_source_iterator.h"

#include "engine/col/cdt_filter.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"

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
        return object->nodeIndex;
    }
    group = count;
    return -1;
}

int32_t objFILTERED_SOURCE_ITERATOR::NextItem()
{
    if (item < INT32_MAX)
        ++item;
    return source && item < source->ItemCount(group) ? item : -1;
}

objSOURCE_ITERATOR* objGetDefaultSourceIterator()
{
    thread_local objDEFAULT_SOURCE_ITERATOR iterator;
    return &iterator;
}
