// Box hulls: the geometry of each of a list of scene objects approximated
// by a few oriented boxes (at most 16), for cheap distance queries.
//
// The level loader builds the hulls of its objects once into one set
// (objBOX_HULL_SET; objGetBoxHullSet is the process-wide one), kept as
// 24-byte quantised boxes (m3dQOBOX): corners quantised within the set's
// bounds, axes as unit vectors, sizes up to 2,000. An object's hull is
// made by splitting its non-degenerate triangles along the axis of greatest
// spread of their centres (at most four levels deep, never below a box
// surface area of 6) and fitting one oriented box to each leaf's vertices.
//
// A set is saved to and loaded from a cache file (Save, Load); the file
// form, in the file's byte order:
//   bounds min, bounds max   3 + 3 floats
//   n, start table           i32 count, n i32 (object i's first box; the
//                            last entry is the box count)
//   m, boxes                 i32 count, m boxes of 12 u16 each
// The cache's owner writes objBOX_HULL_CACHE_TAG in front of the set and
// reads the set only after it. Load checks everything it reads: any read
// error, a count beyond the file, or a start table that is not ascending
// from 0 or above to the box count answers false and leaves the set empty,
// so that the caller's Build makes it afresh.
//
// Queries (objBOX_HULL_QUERY, from Lookup) decode the boxes of one object
// on the fly and answer the distance from a point or a camera to the
// nearest of them. The decode takes the set's bounds from the query, so
// queries of different sets may run on several threads at once; a set must
// not change while it is queried.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_obox.h"

class fioFILE;
class m3dCAMERA;
class m3dOBJECT;
class objBOX_HULL_SET;

// The most boxes of one object's hull (a split tree four levels deep).
inline constexpr int32_t objBOX_HULL_MAX_BOXES = 16;
// Sizes encode up to this length; longer ones are cut to it.
inline constexpr float objBOX_HULL_MAX_SIZE = 2000.0f;
// The distance a query answers when no box is in reach.
inline constexpr float objBOX_HULL_NO_DISTANCE = 2000000.0f;
// Written by the cache file's owner in front of the set.
inline constexpr uint32_t objBOX_HULL_CACHE_TAG = 0xDEAD0006u;

// An oriented box in 24 bytes: the corner quantised within bounds given by
// the caller (min + (max - min) q / 65535 per axis), the first two axes as
// q 2 / 65535 - 1 per component (normalised after decoding; the third is
// their cross product) and the sizes as q 2000 / 65535. Encoding truncates,
// after clamping each value into its range (a corner outside the bounds
// goes to the nearest bound).
struct m3dQOBOX {
    uint16_t corner[3];
    uint16_t axis0[3];
    uint16_t axis1[3];
    uint16_t size[3];

    void Encode(const m3dOBOX& box, const m3dBOX& bounds);
    m3dOBOX Decode(const m3dBOX& bounds) const;
    // The decoded box's m3dOBOX::SphereTestSq.
    int SphereTestSq(const m3dBOX& bounds, const m3dV& p, float rSq, m3dV* closest, float* distSq, int* side) const;
};

static_assert(sizeof(m3dQOBOX) == 24, "m3dQOBOX is stored as twelve 16-bit values");

// The boxes of one object's hull, from objBOX_HULL_SET::Lookup.
struct objBOX_HULL_QUERY {
    int32_t count = 0;
    const m3dQOBOX* boxes = nullptr;   // the first; null when count is 0
    const objBOX_HULL_SET* set = nullptr;

    // The distance from point to the nearest box (0 inside one);
    // objBOX_HULL_NO_DISTANCE without boxes.
    float MinDistance(const m3dV& point) const;
    // The same from the camera's position over the boxes that
    // m3dCAMERA::TestOBox does not find wholly outside its view pyramid (as
    // last built by BuildFrustum).
    float MinDistanceFromCamera(const m3dCAMERA& camera) const;
};

class objBOX_HULL_SET {
public:
    objBOX_HULL_SET() = default;
    objBOX_HULL_SET(const objBOX_HULL_SET&) = delete;
    objBOX_HULL_SET& operator=(const objBOX_HULL_SET&) = delete;

    // The hulls of objects[0 .. count) in order (object i's hull answers
    // Lookup(i); ObjectDistance expects objects in node-index order from 0).
    // The bounds become the level box grown by 300 on every side. A null
    // object, one without faces or positions, or one with hide flag 0x8
    // gets no boxes. Does nothing when the set already holds boxes.
    void Build(const m3dBOX& levelBox, int32_t objectCount, m3dOBJECT* const* objects);
    // For 0 <= index < GetObjectCount(): the object's boxes, true; otherwise
    // an empty query, false. The query names this set either way.
    bool Lookup(int32_t objectIndex, objBOX_HULL_QUERY& out) const;
    // MinDistance of the node's hull, found by its node index.
    float ObjectDistance(const m3dOBJECT* node, const m3dV& point) const;

    // Writes the file form and clears the new-build flag; false (the flag
    // kept) when the file reports a write error, also one raised by the
    // flush at the end.
    bool Save(fioFILE& file);
    // Replaces the set by the file form at the file's position; on any
    // failure (see the head of this file) false with the set empty.
    bool Load(fioFILE& file);
    // Frees the boxes and the start table; the bounds stay.
    void Clear();

    const m3dBOX& GetBounds() const { return m_bounds; }
    int32_t GetObjectCount() const { return m_starts.Count() > 0 ? m_starts.Count() - 1 : 0; }
    int32_t GetBoxCount() const { return m_boxes.Count(); }
    const dsVECTOR<m3dQOBOX>& GetBoxes() const { return m_boxes; }
    const dsVECTOR<int32_t>& GetStartTable() const { return m_starts; }
    // Set by Build, cleared by Save: the cache file is out of date.
    bool IsNewBuild() const { return m_newBuild; }

private:
    m3dBOX m_bounds = {{0, 0, 0}, {0, 0, 0}};
    dsVECTOR<m3dQOBOX> m_boxes;
    dsVECTOR<int32_t> m_starts;
    bool m_newBuild = false;
};

// The oriented boxes of one object's hull before quantising: none for a
// null node, a node without faces or positions, or one with hide flag 0x8.
void objBuildObjectHull(const m3dOBJECT* node, dsVECTOR<m3dOBOX>& out);

// The process-wide set, made on first use (released by the release pass).
objBOX_HULL_SET* objGetBoxHullSet();
