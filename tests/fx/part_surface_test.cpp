// The surfaces a particle emitter finds when a description is bound to it
// (the floor and ceiling searches over the collision world of a scene of
// the test's own: a ground plane and one box), the bind's collision planes
// and placement, and the description's textures from the texture manager.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_surface.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "tests/fx/part_flames_fixture.h"
#include "tests/support/cdt_scene_fixture.h"
#include "tests/support/ps_parse.h"

namespace {

// The three samples around a node at the origin with radius 0.7 lie at
// (0, z 0.7), (0.606, z -0.35) and (-0.606, z -0.35); the first lies 1.05
// from the line through the other two.
constexpr float kRadius = 0.7f;
constexpr float kDistance = 20.0f;
constexpr float kSampleSpan = 1.05f;

using part_test::ReadFlames;

class PartSurface : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        sfxReleaseAllEmitters();
    }
    void TearDown() override
    {
        for (partEMITTER* record : m_records)
            record->Release();
        sfxReleaseAllEmitters();
        CurrentSceneFixture::TearDown();
    }
    // The ground at y = 0 and no box.
    void LevelGround()
    {
        m_world.groundY = 0.0f;
        m_world.hasBox = false;
    }
    // A box whose top at y = 0 lies under the first sample only, the
    // ground below it so that the floor through the three hits is tilted
    // by `degrees` (its high side towards +z).
    void TiltedFloor(float degrees)
    {
        m_world.groundY = -kSampleSpan * std::tan(degrees * 0.017453292f);
        m_world.hasBox = true;
        m_world.box = m3dBOX{{-0.5f, -10.0f, 0.2f}, {0.5f, 0.0f, 1.2f}};
    }
    partEMITTER* Bind(const std::string& text, m3dOBJECT& object)
    {
        m_descs.push_back(ReadFlames(text));
        m_records.push_back(new partEMITTER());
        m_descs.back()->Bind(m_records.back(), &object);
        return m_records.back();
    }

    m3dOBJECT m_node;   // no instance: at the origin, axes the world's
    std::vector<dsREF_PTR<DParticles>> m_descs;
    std::vector<partEMITTER*> m_records;
};

TEST_F(PartSurface, TheFloorIsThePlaneThroughThreeHitsOrLevelWhenSteep)
{
    partPLANE plane;
    LevelGround();
    ASSERT_TRUE(partFindFloor(m_node, kRadius, kDistance, plane));
    EXPECT_NEAR(plane.point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(plane.normal.y, 1.0f, 1e-5f);
    // The queries start 1.1 x radius above the node along its Y axis: they
    // go straight down over the distance.
    EXPECT_EQ(m_world.rays, 3);
    EXPECT_NEAR(m_world.lastRayLength, kDistance, 1e-5f);

    // 5 degrees: the sloped plane through the mean of the hits, its normal
    // leaning away from the high side.
    TiltedFloor(5.0f);
    ASSERT_TRUE(partFindFloor(m_node, kRadius, kDistance, plane));
    const float ground = m_world.groundY;
    EXPECT_NEAR(plane.point.y, 2.0f * ground / 3.0f, 1e-4f);
    EXPECT_NEAR(plane.normal.y, std::cos(5.0f * 0.017453292f), 1e-4f);
    EXPECT_NEAR(plane.normal.z, -std::sin(5.0f * 0.017453292f), 1e-4f);
    // 15 degrees: level, at the lowest hit.
    TiltedFloor(15.0f);
    ASSERT_TRUE(partFindFloor(m_node, kRadius, kDistance, plane));
    EXPECT_NEAR(plane.point.y, m_world.groundY, 1e-4f);
    EXPECT_NEAR(plane.normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(plane.normal.z, 0.0f, 1e-6f);
}

TEST_F(PartSurface, ASearchThatMissesWithAnyQueryFindsNothing)
{
    struct CASE {
        const char* what;
        bool ceiling;
        float groundY;
        bool hasBox;
        m3dBOX box;
    };
    const CASE cases[] = {
        {"no floor within the distance", false, -30.0f, false, {}},
        // The box under the first two samples only, the ground out of reach.
        {"a floor under two of the three samples", false, -30.0f, true, {{-0.3f, -1.0f, -1.0f}, {1.0f, 0.0f, 1.0f}}},
        {"nothing overhead (the ground is below)", true, -1.0f, false, {}},
        {"a ceiling over two of the three samples", true, -30.0f, true, {{-0.3f, 3.0f, -1.0f}, {1.0f, 4.0f, 1.0f}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.groundY = c.groundY;
        m_world.hasBox = c.hasBox;
        m_world.box = c.box;
        partPLANE plane;
        plane.point = m3dV{7.0f, 7.0f, 7.0f};
        EXPECT_FALSE(c.ceiling ? partFindCeiling(m_node, kRadius, kDistance, plane)
                               : partFindFloor(m_node, kRadius, kDistance, plane));
        EXPECT_FLOAT_EQ(plane.point.x, 7.0f) << "the plane is left alone";
    }
}

TEST_F(PartSurface, TheCeilingFacesDown)
{
    m_world.groundY = -30.0f;
    m_world.hasBox = true;
    m_world.box = m3dBOX{{-2.0f, 3.0f, -2.0f}, {2.0f, 4.0f, 2.0f}};
    partPLANE plane;
    ASSERT_TRUE(partFindCeiling(m_node, kRadius, kDistance, plane));
    EXPECT_NEAR(plane.point.y, 3.0f, 1e-4f);
    EXPECT_NEAR(plane.normal.y, -1.0f, 1e-5f);
}

TEST_F(PartSurface, TheBindSetsPlanesFromNodesAndSearchesAndPlacesTheEmitter)
{
    m3dOBJECT root;
    root.SetName("root");
    std::vector<m3dOBJECT*> walls;
    for (const char* name : {"wall_a", "wall_b", "wall_c"}) {
        walls.push_back(new m3dOBJECT());
        walls.back()->SetName(name);
        root.AddChild(walls.back());
    }
    // The floor at y = -1 (the ceiling's queries start below the node),
    // the ceiling at 3.
    m_world.groundY = -1.0f;
    m_world.hasBox = true;
    m_world.box = m3dBOX{{-2.0f, 3.0f, -2.0f}, {2.0f, 4.0f, 2.0f}};

    // Three named planes and both searches: the floor is the fourth plane,
    // the ceiling is not searched for.
    partEMITTER* full =
        Bind("physics { CDT { plane1 = \"wall_a\"; plane2 = \"wall_b\"; plane3 = \"wall_c\"; useFindFloor = true;"
             " useFindCeil = true; killOnCDT = true } }",
             root);
    EXPECT_EQ(full->planeCount, 4);
    EXPECT_NEAR(full->planes[3].point.y, -1.0f, 1e-4f);
    EXPECT_EQ(m_world.rays, 3);
    EXPECT_TRUE(full->flags2 & partFLAG2_COLLIDES);
    EXPECT_TRUE(full->flags2 & partFLAG2_KILL_ON_CDT);

    struct CASE {
        const char* what;
        const char* cdt;
        int32_t planes;
        bool collides, kill, moved;
        float y;   // the last plane's height, or the emitter's when moved
    };
    const CASE cases[] = {
        {"a plane name that finds nothing is skipped", "plane1 = \"door\"; plane2 = \"wall_b\"", 1, true, false, false,
         0.0f},   // the node's plane through the origin
        {"plane2 without plane1 is plane 0", "plane2 = \"wall_c\"", 1, true, false, false, 0.0f},
        {"the ceiling as a plane", "useFindCeil = true", 1, true, false, false, 3.0f},
        {"placed on the floor, facing up", "placeOnFloor = true; killOnCDT = true", 0, false, false, true, -1.0f},
        {"placed on the ceiling", "placeOnCeil = true", 0, false, false, true, 3.0f},
        {"the floor both as a plane and as a place: a plane only", "useFindFloor = true; placeOnFloor = true", 1, true,
         false, false, -1.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        partEMITTER* record = Bind(std::string("physics { CDT { ") + c.cdt + " } }", root);
        EXPECT_EQ(record->planeCount, c.planes);
        EXPECT_EQ((record->flags2 & partFLAG2_COLLIDES) != 0, c.collides);
        EXPECT_EQ((record->flags2 & partFLAG2_KILL_ON_CDT) != 0, c.kill);
        if (c.planes > 0) {
            EXPECT_NEAR(record->planes[c.planes - 1].point.y, c.y, 1e-4f);
        }
        EXPECT_NEAR(record->position.y, c.moved ? c.y : 0.0f, 1e-4f);
        EXPECT_NEAR(record->direction.y, c.moved && c.y > 0.0f ? -1.0f : 1.0f, 1e-6f);
    }
    // A physics emitter collides without a plane.
    partEMITTER* physics = Bind("parentDesc = \"emitter_phys\"", root);
    EXPECT_EQ(physics->planeCount, 0);
    EXPECT_TRUE(physics->flags2 & partFLAG2_COLLIDES);
    for (m3dOBJECT* wall : walls) {
        wall->Unlink();
        delete wall;
    }
}

// The textures come from the texture manager, one use held each until
// they are released; a reload of another texture leaves them alone.
TEST(PartDescTextures, TheDescriptionHoldsAUseOfItsTextureAndPalette)
{
    txmMANAGER manager;
    txmSetManager(&manager);
    {
        const dsREF_PTR<DParticles> desc =
            ReadFlames("texture { nameTex = \"fx_flame\"; namePalette = \"fx_flame_ramp\" }");
        const dsREF_PTR<DParticles> untextured = ReadFlames("");
        desc->AcquireResources();
        untextured->AcquireResources();
        EXPECT_FALSE(untextured->texture);
        ASSERT_TRUE(desc->texture);
        ASSERT_TRUE(desc->paletteTexture);
        txmTEXTURE* flame = desc->texture.Get();
        EXPECT_STREQ(flame->GetName().CStr(), "fx_flame");
        EXPECT_STREQ(desc->paletteTexture->GetName().CStr(), "fx_flame_ramp");
        const int32_t uses = flame->GetRefCount();
        // A second acquisition takes no second use.
        desc->AcquireResources();
        EXPECT_EQ(flame->GetRefCount(), uses);
        {
            // A copy holds a use of its own.
            DParticles copy(*desc);
            EXPECT_EQ(flame->GetRefCount(), uses + 1);
        }
        EXPECT_EQ(flame->GetRefCount(), uses);
        txmTEXTURE other("smoke");
        desc->OnTextureReloaded(&other);
        EXPECT_EQ(desc->texture.Get(), flame);
        EXPECT_EQ(flame->GetRefCount(), uses);
        desc->OnTextureReloaded(flame);
        EXPECT_EQ(desc->texture.Get(), flame);
        EXPECT_EQ(flame->GetRefCount(), uses);
        desc->ReleaseResources();
        EXPECT_FALSE(desc->texture);
        EXPECT_FALSE(desc->paletteTexture);
        EXPECT_EQ(flame->GetRefCount(), uses - 1);
    }
    txmSetManager(nullptr);
}

}   // namespace
