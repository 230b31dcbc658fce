/*
 * Builds the level's table of collision objects and, in the same pass, the checksum and totals
 * that identify it. An entry's place in the table is its id, so a left-out object keeps an entry
 * with a null object pointer. The checksum runs over raw bytes, so it depends on the order of
 * objects, vertices and faces.
 */
#include "engine/col/cdt_level_data.h"

#include <zlib.h>

#include <algorithm>

#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"

namespace {

uLong Crc(uLong crc, const void* data, size_t size) { return crc32(crc, static_cast<const Bytef*>(data), uInt(size)); }

}   // namespace

cdtLEVEL_DATA::cdtLEVEL_DATA(const lvlSTATIC_WORLD& world)
{
    const int32_t count = std::min(world.GetObjectCount(), MAX_OBJECTS);
    m_objects.resize(size_t(count));
    uLong crc = crc32(0L, Z_NULL, 0);
    uint32_t triangles = 0;
    uint32_t vertices = 0;
    for (int32_t i = 0; i < count; ++i) {
        const m3dOBJECT* object = world.GetObject(i);
        cdtLEVEL_OBJECT& entry = m_objects[size_t(i)];
        entry.id = uint16_t(i);
        if (!object || !IsCollidable(*object))
            continue;
        entry.object = object;
        entry.flags[0] = object->flags64[0];
        entry.flags[1] = object->flags64[1];
        const int32_t counts[2] = {object->vertexCount, object->faceCount};
        crc = Crc(crc, counts, sizeof counts);
        m3dV v;
        for (int32_t k = 0; k < object->vertexCount; ++k)
            if (object->GetVertex(k, v)) {
                // Copied into a plain array so that just the three floats are hashed, whatever
                // else the layout of m3dV holds.
                const float xyz[3] = {v.x, v.y, v.z};
                crc = Crc(crc, xyz, sizeof xyz);
            }
        for (int32_t f = 0; f < object->faceCount; ++f) {
            const int32_t corners[3] = {object->GetFaceVertexIndex(f, 0), object->GetFaceVertexIndex(f, 1),
                                        object->GetFaceVertexIndex(f, 2)};
            crc = Crc(crc, corners, sizeof corners);
        }
        // A negative count would wrap to a huge unsigned total, so it adds 0.
        triangles += uint32_t(std::max(object->faceCount, 0));
        vertices += uint32_t(std::max(object->vertexCount, 0));
    }
    m_identification[0] = uint32_t(crc);
    m_identification[1] = uint32_t(count);
    m_identification[2] = triangles;
    m_identification[3] = vertices;
}

bool cdtLEVEL_DATA::IsCollidable(const m3dOBJECT& object) { return !object.IsExcludedFromShapes(); }

int32_t cdtLEVEL_DATA::FindId(const m3dOBJECT* object) const
{
    // The null test keeps a null pointer from matching a left-out entry, whose object is null too.
    for (size_t i = 0; object && i < m_objects.size(); ++i)
        if (m_objects[i].object == object)
            return int32_t(i);
    return -1;
}
