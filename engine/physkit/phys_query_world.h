// The physics-side collision world the physics system installs for the
// object library's scene queries (physWORLD, engine/obj/obj_phys_world.h):
// the level's static collision (phys_static_collision.h: its three groups
// are the primary, secondary and tertiary worlds, chosen by the filter's
// query level and type mask) while the kit-based system has one. Moving
// bodies belong to instances, which the scene's own instance queries meet.
//
// Without static collision its queries meet nothing and the scene's
// queries answer from the instances.
#pragma once

#include <atomic>

#include "engine/obj/obj_phys_world.h"

class physSTATIC_COLLISION;

class physQUERY_WORLD : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) override;
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                     cdtSWEEP_RESULT& result) override;
    bool ClosestPoint(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result) override;
    bool SphereOverlap(const m3dV& centre, float radius, cdtFILTER* filter) override;

    // The static collision the queries search (null: none); the kit-based
    // system sets it when the kit starts and clears it when it stops.
    void SetStaticCollision(const physSTATIC_COLLISION* collision) { m_static.store(collision); }

private:
    std::atomic<const physSTATIC_COLLISION*> m_static{nullptr};
};
