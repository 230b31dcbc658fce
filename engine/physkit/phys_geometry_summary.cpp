/*
 * Reduces a node's vertex positions, face indices and counts to three checksums, each run
 * separately from the same start value. Equal summaries make unchanged geometry very likely but do
 * not prove it.
 */
#include "engine/physkit/phys_geometry_summary.h"

#include <zlib.h>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"

namespace {

uint32_t Crc(uint32_t crc, const void* bytes, size_t count)
{
    return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(count)));
}

}   // namespace

bool physHasGeometry(const m3dOBJECT* node) { return node && node->geom && node->vertexCount > 0; }

bool physSummariseGeometry(const m3dOBJECT* node, physGEOMETRY_SUMMARY& out)
{
    out = physGEOMETRY_SUMMARY{};
    if (!physHasGeometry(node))
        return false;
    // zlib's start value, which is 0. A node with vertices but no faces therefore keeps 0 in b.
    const uint32_t start = Crc(0, nullptr, 0);

    // A vertex the node cannot give as plain floats counts as the origin.
    uint32_t a = start;
    for (int32_t v = 0; v < node->vertexCount; ++v) {
        m3dV position{0.0f, 0.0f, 0.0f};
        // Set again on failure, so that nothing a failed GetVertex may have left behind enters the
        // checksum.
        if (!node->GetVertex(v, position))
            position = m3dV{0.0f, 0.0f, 0.0f};
        const float xyz[3] = {position.x, position.y, position.z};
        a = Crc(a, xyz, sizeof xyz);
    }

    uint32_t b = start;
    for (int32_t f = 0; f < node->faceCount; ++f) {
        const int32_t corners[3] = {node->GetFaceVertexIndex(f, 0), node->GetFaceVertexIndex(f, 1),
                                    node->GetFaceVertexIndex(f, 2)};
        b = Crc(b, corners, sizeof corners);
    }

    const int32_t counts[2] = {node->vertexCount, node->faceCount};
    out.a = a;
    out.b = b;
    out.c = Crc(start, counts, sizeof counts);
    return true;
}
