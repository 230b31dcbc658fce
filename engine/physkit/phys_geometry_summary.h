// physGEOMETRY_SUMMARY: three 32-bit values that summarise the geometry of
// one object node, so that a cache built from the geometry can tell
// whether the geometry changed since.
//
//   a   zlib crc32 over the vertex positions (x, y, z floats in vertex
//       order, as stored);
//   b   zlib crc32 over the face vertex indices (three 32-bit indices a
//       face, in face order);
//   c   zlib crc32 over the two counts (vertices, then faces, 32 bits each).
//
// Byte images are taken in the machine's byte order. A node has geometry
// when it has a geometry record with at least one vertex.
//
// Any thread; reads the node only.
#pragma once

#include <cstdint>

class m3dOBJECT;

struct physGEOMETRY_SUMMARY {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
};

// Whether the node has geometry to summarise.
bool physHasGeometry(const m3dOBJECT* node);
// The node's summary; false, and `out` zeroed, for a null node or one
// without geometry.
bool physSummariseGeometry(const m3dOBJECT* node, physGEOMETRY_SUMMARY& out);
