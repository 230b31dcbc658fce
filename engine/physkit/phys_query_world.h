// The physics-side collision world the physics system installs for the
// object library's scene queries (physWORLD, engine/obj/obj_phys_world.h):
// the level's static collision and the physics bodies, chosen by the
// filter's query level and type mask.
//
// The level's static collision is not built into the physics layer yet:
// the world holds nothing, so its queries meet nothing and the scene's
// queries answer from the instances.
#pragma once

#include "engine/obj/obj_phys_world.h"

class physQUERY_WORLD : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) override;
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                     cdtSWEEP_RESULT& result) override;
    bool ClosestPoint(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result) override;
    bool SphereOverlap(const m3dV& centre, float radius, cdtFILTER* filter) override;
};
