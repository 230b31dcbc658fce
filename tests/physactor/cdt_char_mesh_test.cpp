// The character mover over the level's static collision (the physics
// kit's mesh trees behind the scene's queries): a walk over the ground
// stays on it, and a wall of the level stops the sphere.
#include <gtest/gtest.h>

#include <memory>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_level_data.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physkit/phys_query_world.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"
#include "tests/physkit/phys_mesh_fixture.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// The first static group's type bit.
constexpr uint32_t kLevelType = 0x04;

class MESH_OWNER : public cdtCHAR_OWNER {
public:
    uint32_t GetCollisionMode() const override { return cdtCHAR_MODE_FLOOR | cdtCHAR_MODE_SPHERE; }
    const cdtCHAR_PARAMS& GetCdtParams() const override { return params; }
    bool KeepsBodiesOut() const override { return false; }
    cdtFILTER* GetCdtFilter(int32_t slot) const override { return const_cast<cdtFILTER*>(&filters[slot]); }

    cdtCHAR_PARAMS params;
    cdtFILTER filters[cdtCHAR_FILTER_COUNT] = {cdtFILTER(0, ~0u, kLevelType), cdtFILTER(0, ~0u, kLevelType),
                                               cdtFILTER(0, ~0u, kLevelType), cdtFILTER(0, ~0u, kLevelType)};
};

// The level: a 20 x 20 ground at y = 0 and a unit cube standing on it over
// x 3 .. 4, z 0 .. 1.
class CdtCharMeshTest : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        phystest::FillGrid(m_ground, 20, phystest::PLAIN16);
        m_ground.flags64[0] = kLevelType;
        m_ground.flags |= cdtOBJ_LEVEL;
        phystest::FillCube(m_wall, m3dV{3, 0, 0});
        m_wall.flags64[0] = kLevelType;
        m_wall.flags |= cdtOBJ_LEVEL;
        m_levelWorld.AddObject(&m_ground);
        m_levelWorld.AddObject(&m_wall);
        m_level = std::make_unique<cdtLEVEL_DATA>(m_levelWorld);
        ASSERT_TRUE(m_static.Build(m_level.get(), m_builder));
        m_queries.SetStaticCollision(&m_static);
        objSetPhysWorld(&m_queries);
    }

    m3dOBJECT m_ground;
    m3dOBJECT m_wall;
    lvlSTATIC_WORLD m_levelWorld;
    std::unique_ptr<cdtLEVEL_DATA> m_level;
    physSHAPE_BUILDER m_builder;
    physSTATIC_COLLISION m_static;
    physQUERY_WORLD m_queries;
};

TEST_F(CdtCharMeshTest, AWalkOverTheGroundStaysOnItAndTheWallStopsTheSphere)
{
    MESH_OWNER owner;
    cdtCHAR part(owner);
    m3dV feet{0.5f, 0, 0.5f};
    part.Place(feet + m3dV{0, 0.7f, 0}, false);
    part.SetRadius(owner.params.radCdt);
    for (int frame = 0; frame < 40; ++frame) {
        cdtMOVE_REQUEST request;
        request.params = owner.params;
        request.position = feet;
        request.centre = part.GetPosition();
        request.displacement = {0.1f, -0.05f, 0};
        request.dt = 1.0f / 30.0f;
        ASSERT_TRUE(part.MoveNow(request));
        feet = part.GetResult().newPosition;
        EXPECT_NEAR(feet.y, 0.0f, 0.02f) << frame;
        EXPECT_TRUE(part.IsOnFloor()) << frame;
    }
    EXPECT_NEAR(part.GetPosition().x, 3.0f - owner.params.radCdt, 0.02f);
    EXPECT_NEAR(feet.z, 0.5f, 1e-3f);
}

}   // namespace
