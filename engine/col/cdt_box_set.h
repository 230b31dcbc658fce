// cdtBOX_SET: the special collision meshes of one instance (the records of
// cdt_bone_mesh.h its instance constructor chose for its appearance), hit
// tested as the instance's animated collision body.
//
// The entries hold the records, which belong to the constructor's
// description, by shared ownership: a set never copies a record and a
// record outlives every set that lists it. Each entry is placed by its
// record's bone node (the instance's node boneNode); an entry whose node is
// missing or has its collision switched off (m3dHIDE_COLLISION_OFF) takes
// part in no query. The off switch (boxes only) leaves the bounds and the
// nearest node to their users and makes every hit test find nothing.
//
// An instance holds at most one set (Attach; a new one deletes the old),
// kept in an instance side table (engine/obj/obj_instance_side.h) that
// deletes it with the instance.
//
// Main thread only; the queries read the instance's node matrices.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

class objINSTANCE;
struct cdtRESULT;
struct cdtSPECIAL_MESH;
struct cdtSWEEP_RESULT;

class cdtBOX_SET {
public:
    // Appends the record (null is ignored).
    void Add(std::shared_ptr<const cdtSPECIAL_MESH> record);
    int32_t Count() const { return int32_t(m_entries.size()); }
    // Entry i's record; null out of range.
    const cdtSPECIAL_MESH* GetRecord(int32_t i) const;

    // The off switch: with it set the hit tests find nothing.
    bool IsBoxesOnly() const { return m_boxesOnly; }
    void SetBoxesOnly(bool on) { m_boxesOnly = on; }

    // The union of the placed bounds of the entries that take part; false
    // (out untouched) when none does.
    bool GetBounds(objINSTANCE& instance, m3dBOX& out) const;
    // The node index of the entry whose placed bounds' centre is nearest to
    // the point (by squared distance, the first of equals); -1 when none
    // takes part.
    int32_t NearestNode(objINSTANCE& instance, const m3dV& point) const;
    // The indices of the entries whose record has that mesh name, in order.
    void FindByName(dsSTRID name, dsVECTOR<int32_t>& out) const;

    // The nearest hit over the entries: a segment and a sphere moved from
    // from to to. On a hit the result is that entry's (point in world
    // space, distance from from, index its bone node) and entry, when
    // given, the entry's position. False with the off switch set.
    bool SegmentHit(objINSTANCE& instance, const m3dV& from, const m3dV& to, cdtRESULT& result,
                    int32_t* entry = nullptr) const;
    bool SweptSphereHit(objINSTANCE& instance, const m3dV& from, float radius, const m3dV& to, cdtSWEEP_RESULT& result,
                        int32_t* entry = nullptr) const;

    // The instance's set, its replacement (null detaches; the old one is
    // deleted) and its release.
    static cdtBOX_SET* Get(const objINSTANCE* instance);
    static void Attach(objINSTANCE* instance, std::unique_ptr<cdtBOX_SET> set);
    static void Release(objINSTANCE* instance) { Attach(instance, nullptr); }

private:
    // The record's bounds placed by its node; false when it takes no part.
    static bool PlacedBounds(objINSTANCE& instance, const cdtSPECIAL_MESH& record, m3dBOX& out);

    std::vector<std::shared_ptr<const cdtSPECIAL_MESH>> m_entries;
    bool m_boxesOnly = false;
};
