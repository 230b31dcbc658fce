// The physics system's overlap query over the scene's instances and its
// push of a body away from a point.
#include <gtest/gtest.h>

#include <memory>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

class PhysOverlapTest : public phystest::CurrentSceneFixture {};

TEST_F(PhysOverlapTest, TheSphereFindsTheInstancesItReachesAndAtMostTen)
{
    objTEMPLATE* cube = CubeTemplate({{0, 0, 0}});
    // Unit cubes at x = 10, 12 and 20: a sphere of 1.2 about (11.5, 0.5,
    // 10.5) reaches the first two, not the third.
    objINSTANCE* near = Place(cube, m3dV{10, 0, 10});
    objINSTANCE* second = Place(cube, m3dV{12, 0, 10});
    Place(cube, m3dV{20, 0, 10});
    cdtFILTER filter = AllFilter(0);
    objINSTANCE* out[physSYSTEM::kMaxOverlaps] = {};
    ASSERT_EQ(m_system.CollectOverlapping(m3dV{11.5f, 0.5f, 10.5f}, 1.2f, &filter, out, 10), 2);
    EXPECT_TRUE((out[0] == near && out[1] == second) || (out[0] == second && out[1] == near));
    // The box about the sphere reaches the cube's corner; the sphere does not.
    EXPECT_EQ(m_system.CollectOverlapping(m3dV{12.0f, 2.1f, 9.1f}, 1.2f, &filter, out, 10), 0);
    EXPECT_EQ(m_system.CollectOverlapping(m3dV{11.5f, 0.5f, 10.5f}, 1.2f, &filter, out, 1), 1);
    EXPECT_EQ(m_system.CollectOverlapping(m3dV{11.5f, 0.5f, 10.5f}, 1.2f, &filter, out, 0), 0);
    EXPECT_EQ(m_system.CollectOverlapping(m3dV{11.5f, 0.5f, 10.5f}, -1.0f, &filter, out, 10), 0);

    // Twelve cubes about one point: ten come back.
    for (int i = 0; i < 12; ++i)
        Place(cube, m3dV{-30.0f + 0.1f * float(i), 0, 0});
    objINSTANCE* many[12] = {};
    EXPECT_EQ(m_system.CollectOverlapping(m3dV{-29.0f, 0.5f, 0.5f}, 1.2f, &filter, many, 12), 10);
}

TEST(PhysPush, ABodyIsPushedAwayFromThePointAtLeastAtTheSpeed)
{
    osSetThreadIndex(0);
    {
        physSYSTEM_HK system;
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        system.InitKit();
        system.CreateWorld(bounds);
        ASSERT_TRUE(system.HasWorld());
        std::unique_ptr<physSHAPE> shape(system.CreateSphereShape(0.5f));
        auto body = [&](float x, int32_t motion) {
            physBODY_DESC desc;
            desc.mass = 5.0f;
            desc.gravity = 0.0f;
            desc.motionKind = motion;
            desc.transform.SetTranslation(x, 0.0f, 0.0f);
            physRIGID_OBJECT* made = system.CreateRigidBody(&desc, shape.get(), nullptr);
            system.AddToWorld(made);
            return std::unique_ptr<physRIGID_OBJECT>(made);
        };
        // The bodies' mirrors the reads answer from come with the passes.
        auto work = [&] {
            system.RunPendingPass();
            system.PostStep(1.0f / 30.0f);
            system.PostStepSync(1.0f / 30.0f);
        };
        auto pushed = body(2.0f, 1);
        auto behind = body(-2.0f, 1);
        auto animated = body(4.0f, physDESC_MOTION_KEYFRAMED);
        work();
        system.PushBody(*pushed, m3dV{0, 0, 0}, 3.0f);
        system.PushBody(*behind, m3dV{0, 0, 0}, 3.0f);
        system.PushBody(*animated, m3dV{0, 0, 0}, 3.0f);
        work();
        m3dV v;
        pushed->GetLinearVelocity(v);
        EXPECT_NEAR(v.x, 3.0f, 1e-3f);
        behind->GetLinearVelocity(v);
        EXPECT_NEAR(v.x, -3.0f, 1e-3f);
        animated->GetLinearVelocity(v);
        EXPECT_NEAR(v.x, 0.0f, 1e-3f) << "keyframed: no inverse mass";
        // Already faster away: kept; a zero speed pushes nothing.
        pushed->SetLinearVelocity(m3dV{6.0f, 1.0f, 0.0f});
        work();
        system.PushBody(*pushed, m3dV{0, 0, 0}, 3.0f);
        system.PushBody(*pushed, m3dV{0, 0, 0}, 0.0f);
        work();
        pushed->GetLinearVelocity(v);
        EXPECT_NEAR(v.x, 6.0f, 1e-3f);
        EXPECT_NEAR(v.y, 1.0f, 1e-3f);
        for (auto* b : {pushed.get(), behind.get(), animated.get()})
            system.RemoveFromWorld(b);
    }
    osSetThreadIndex(-1);
}

}   // namespace
