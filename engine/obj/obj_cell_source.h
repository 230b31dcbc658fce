// objOBJECT_CELL_SOURCE: one object presented as a geometry source (the
// cell index interface of obj_cell_index.h): a single group, the object's
// faces as its items, its world boxes and triangles, and accept tests that
// reject by the object's world oriented box and its bounding sphere.
//
// The tests answer true without any geometry for a skinned object
// (m3dOBJ_SKIN), whose box does not follow its vertices; the ray and
// segment tests also for one with fewer than 8 faces, where testing the
// faces costs no more than the box.
#pragma once

#include "engine/obj/obj_cell_index.h"

class objOBJECT_CELL_SOURCE : public objCELL_INDEX {
public:
    // The object is borrowed; it must outlive the source.
    explicit objOBJECT_CELL_SOURCE(m3dOBJECT* object) : object(object) {}

    int32_t GroupCount() const override { return 1; }
    // The source object, whatever the group.
    m3dOBJECT* GroupObject(int32_t /*group*/) const override { return object; }
    // The object's face count.
    int32_t ItemCount(int32_t group) const override;
    // The object's local box; for an object of an instance the box around
    // its corners through the world matrix (made on first use).
    void GetBounds(m3dBOX& out) override;
    // The box of the face's three world-space corners; false without faces.
    bool ItemBox(int32_t item, m3dBOX& out) override;
    // The face's world triangle against the shape (m3dClassifyTriangle):
    // false when it lies apart, or there is no such face.
    bool ItemTest(int32_t item, const m3dBOX& shape) override;
    // The object's kind flag 0x200.
    bool ObjectTest(const m3dOBJECT* tested) const override;
    // The ray meets the box's bounding sphere (an origin inside counts, at
    // distance 0) and the world oriented box within length.
    bool RayPrefilter(m3dOBJECT* tested, const m3dV& origin, const m3dV& dir, float length) override;
    // A segment not longer than 1e-5 is the box's point test of from;
    // otherwise the capsule from from to to with radius against the box.
    bool SegmentTest(m3dOBJECT* tested, const m3dV& from, const m3dV& to, float radius) override;
    // The world oriented box overlaps box.
    bool BoxTest(m3dOBJECT* tested, const m3dBOX& box) override;
    // The sphere meets the bounding sphere, then the oriented box.
    bool SphereTest(m3dOBJECT* tested, const m3dV& centre, float radius) override;

    m3dOBJECT* object;
};
