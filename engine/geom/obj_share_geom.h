// Geometry sharing: many small objects of one vertex layout draw from one
// pair of vertex and index buffers.
//
// The pass groups such objects and builds for each group a sharing object
// ("sharingObj@%s") that owns the concatenated streams; every member keeps
// its own faces and material part, becomes a view of the sharing object's
// vertices at its own vertex start (m3dOBJECT::ShareVertexRange), records
// its face start, and becomes the sharing object's child. Inside a sharing
// object each member's vertex block starts at a multiple of 16 bytes and
// its face block at a multiple of 16 bytes (8 faces); the gaps are zero.
//
// Only objects whose streams are stored alike are grouped: besides the
// stream key (which streams exist), the packed forms, the box frame of
// compact positions and the ranges of packed texture coordinates must be
// equal, since the members then read their vertices through the sharing
// object's forms.
//
// Like the export driver it is an offered operation the running game never
// calls; it runs when the export options' shareGeometry is set.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_array.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;
struct objEXPORT_CONTEXT;
struct objEXPORT_OPTIONS;

// Stream key bits: which streams an object's geometry has.
inline constexpr uint64_t objSHARE_POSITIONS = 0x1;
inline constexpr uint64_t objSHARE_QUANT_POSITIONS = 0x2;
inline constexpr uint64_t objSHARE_NORMALS = 0x4;
inline constexpr uint64_t objSHARE_COLOR0 = 0x8;        // << j, j = 0..2
inline constexpr uint64_t objSHARE_TEXCOORD0 = 0x40;    // << i, i = 0..4
inline constexpr uint64_t objSHARE_VEC4_SET0 = 0x800;   // << i, i = 0..4

// The group vertex limit: the aligned total of a group stays at or below.
inline constexpr int32_t objSHARE_GROUP_VERTEX_LIMIT = 0xFFFFE;

// Kind flags and state bits of a sharing object.
inline constexpr uint32_t objSHARING_OBJECT_FLAGS = 0x401;
inline constexpr uint32_t objSHARING_OBJECT_STATE = 0x440000;

struct objSHARE_CANDIDATE {
    uint64_t streamKey = 0;
    m3dOBJECT* object = nullptr;
    dsBIT_ARRAY mask;   // one bit per visibility volume of the options
};

// The stream key of an object's geometry (0 without geometry).
uint64_t objShareStreamKey(const m3dOBJECT* object);
// Bytes per vertex of the positions: 12, 6 compact, 8 compact with four
// components.
int32_t objSharePositionStride(const m3dOBJECT* object);

// Every object under root with faces and geometry, not inside a domain,
// whose geometry may be shared (its own plain buffers: no view, no lent,
// interleaved or raw buffers, no skin, 16-bit faces), with kind flag
// m3dOBJ_NO_MATRIX and exactly one part; with splitByBatch every such
// object's faces are compressed first. The mask has bit l set when volume
// l of the options contains one of the object's vertices.
void objCollectShareCandidates(m3dOBJECT* root, const objEXPORT_OPTIONS& options,
                               dsVECTOR<objSHARE_CANDIDATE>& candidates);

// The three-way order of candidates: stream key (unsigned), the storage
// forms (see the file comment), the export order of the objects' first
// parts, the visibility masks, the vertex count (smaller first).
int objCompareShareCandidates(const objSHARE_CANDIDATE& a, const objSHARE_CANDIDATE& b);

// Builds the sharing object of a group (two members or more, in order) under
// root and binds the members to it. Null, nothing changed, for fewer than
// two members or members that cannot be bound.
m3dOBJECT* objBuildSharingObject(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& group);

// The whole pass over the context's root; nothing unless shareGeometry is
// set. The number of sharing objects built.
int32_t objShareGeometry(objEXPORT_CONTEXT& context, const objEXPORT_OPTIONS& options);

// Called with every new sharing object; null: none.
using objSHARING_OBJECT_HOOK = void (*)(m3dOBJECT* sharingObject);
void objSetSharingObjectHook(objSHARING_OBJECT_HOOK hook);
