/*
 * Manages geometry parts and the list that owns them. A part holds an optional extra block, taken
 * from m3dOBJECT on first use and returned there; the list's array of part pointers is sized by
 * Resize, through which Clone and Clear also work.
 */
#include "engine/obj/m3d_geom_part.h"

#include "engine/obj/m3d_object.h"
#include "engine/os/os_heap.h"

m3dGEOM_PART::~m3dGEOM_PART() { m3dOBJECT::FreeGroupBlock(extra); }

void m3dGEOM_PART::Clear()
{
    layers.Clear();
    for (int i = 0; i < 5; ++i)
        rangeMin[i] = rangeMax[i] = 1.0f;
    firstVertex = vertexCount = firstFace = faceCount = 0;
    m3dOBJECT::FreeGroupBlock(extra);
    extra = nullptr;
    wordA = wordB = 0;
    byteA = byteB = 0;
    index = -1;
}

void m3dGEOM_PART::Assign(const m3dGEOM_PART& source)
{
    if (&source == this)
        return;
    layers = source.layers;
    for (int i = 0; i < 5; ++i) {
        rangeMin[i] = source.rangeMin[i];
        rangeMax[i] = source.rangeMax[i];
    }
    firstVertex = source.firstVertex;
    vertexCount = source.vertexCount;
    firstFace = source.firstFace;
    faceCount = source.faceCount;
    // Contents are copied into this part's own block, so two parts never share one that both would
    // free.
    if (source.extra)
        Extra() = *source.extra;
    else {
        m3dOBJECT::FreeGroupBlock(extra);
        extra = nullptr;
    }
    wordA = source.wordA;
    wordB = source.wordB;
    byteA = source.byteA;
    byteB = source.byteB;
    index = source.index;
}

// Even a read through here allocates a missing block; test extra first to avoid that.
m3dGEOM_PART_EXTRA& m3dGEOM_PART::Extra()
{
    if (!extra)
        extra = m3dOBJECT::AllocGroupBlock();
    return *extra;
}

void m3dGEOM_PARTS::Resize(int32_t n)
{
    if (n < 0)
        n = 0;
    // count has 16 bits: 65536 would be stored as 0.
    if (n > 0xFFFF)
        n = 0xFFFF;
    // Going from 5 to 3 destroys items 3 and 4 before the array shrinks and their pointers are
    // lost.
    for (int32_t i = n; i < count; ++i)
        m3dGEOM_PART::Destroy(items[i]);
    if (n == 0) {
        dsFree(items);
        items = nullptr;
    } else {
        items = static_cast<m3dGEOM_PART**>(dsRealloc(items, sizeof(m3dGEOM_PART*) * size_t(n)));
        for (int32_t i = count; i < n; ++i)
            items[i] = m3dGEOM_PART::Create();
    }
    // Stored last, because both loops need the old count.
    count = uint16_t(n);
}

m3dGEOM_PARTS* m3dGEOM_PARTS::Clone() const
{
    m3dGEOM_PARTS* copy = new m3dGEOM_PARTS();
    copy->Resize(count);
    for (int32_t i = 0; i < count; ++i)
        if (items[i] && copy->items[i])
            copy->items[i]->Assign(*items[i]);
    return copy;
}

void m3dGEOM_PARTS::Clear() { Resize(0); }
