// physSCENE_RAY_WORLD: a level scene's static collision built on its own,
// without the level loader or the physics system, answering ray tests as
// the running game's physics world does: for tools and benchmarks that
// read a level file and cast rays into it. Sweeps, closest points and
// overlaps answer false.
//
// The scene's objects are marked and made to collide as the level loader
// publishes them (lvlSTATIC_WORLD::AddLevelObjects); the scene must
// outlive the world. Main thread to build; rays from any thread after.
#pragma once

#include <memory>

#include "engine/col/cdt_level_data.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"

class objSCENE;

class physSCENE_RAY_WORLD final : public physWORLD {
public:
    explicit physSCENE_RAY_WORLD(const objSCENE& scene);

    // Whether the static collision was built (false: every ray misses).
    bool IsBuilt() const { return m_built; }

    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) override;
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }

private:
    lvlSTATIC_WORLD m_world;
    std::unique_ptr<cdtLEVEL_DATA> m_level;
    physSHAPE_BUILDER m_builder;
    physSTATIC_COLLISION m_collision;
    bool m_built = false;
};
