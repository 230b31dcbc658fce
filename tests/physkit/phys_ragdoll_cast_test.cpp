// Casts and tests against a ragdoll's bones, their bounds, and the
// whole-ragdoll moves and switches.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace {

// Looser than exact float comparison, since the distances come out of collision queries.
constexpr float kCastNear = 1e-3f;

// The bones are spheres of radius 0.2 in the template's order: pelvis 0 at height 2, spine 1 at
// 2.5, head 2 at 3, arm 3 beside the spine at x 0.5, leg 4 at 1.5. The expected numbers below
// follow from these.
class PhysRagdollCast : public ::testing::Test {
public:
    void SetUp() override
    {
        // One part per bone of kFiveBones under a root.
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("Body");
        // The parts get names but no positions. The names bind them to bones, while the casts go
        // against the bodies, which the template places.
        for (const phystest::BONE_ROW& b : phystest::kFiveBones) {
            m3dOBJECT* part = m3dOBJECT::Create();
            part->SetName(b.name);
            root->AddChild(part);
        }
        // Done once the tree is complete, so that the numbering covers all the parts before the
        // instance takes them.
        m3dOBJECT::Renumber(root, 0);
        m_instance.AdoptTree(root);
        m_instance.BuildObjectTable(false);
        std::vector<uint8_t> bytes;
        // The template is written to bytes and loaded back, so the tests run on what the asset
        // format carries.
        physWriteAsset(phystest::Template(phystest::kFiveBones), bytes);
        m_template = m_library.LoadTemplate("", bytes.data(), int32_t(bytes.size()));
        m_ragdoll = m_library.CreateInstance(&m_instance, m_template.get(), &m_world);
    }

    // Members are destroyed in reverse order, so the ragdoll goes first, before the instance,
    // template, library, world and system it was made with. Keep it last.
    physSYSTEM m_system;
    physKIT_WORLD m_world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    physRAGDOLL_LIBRARY m_library;
    std::unique_ptr<physRAGDOLL_TEMPLATE> m_template;
    objINSTANCE m_instance;
    std::unique_ptr<physRAGDOLL> m_ragdoll;
};

TEST_F(PhysRagdollCast, RaysFindTheNearestBoneOrTheFirstThatHits)
{
    const m3dV top{0.0f, 5.0f, 0.0f};
    const m3dV bottom{0.0f, -5.0f, 0.0f};
    cdtRESULT hit;
    ASSERT_TRUE(m_ragdoll->RayCast(top, bottom, &hit, false));
    EXPECT_EQ(hit.index, 2) << "the head is nearest";
    // The head's centre at 3 plus its radius of 0.2; from a start at 5 that is a distance of 1.8.
    EXPECT_NEAR(hit.point.y, 3.2f, kCastNear);
    EXPECT_NEAR(hit.dist, 1.8f, kCastNear);
    EXPECT_EQ(hit.instance, &m_instance);
    // Masked, so that other flag bits may be set without failing the test.
    EXPECT_EQ(hit.flags & (cdtHIT | cdtKIND_MASK), cdtHIT | cdtKIND_PRIM_LOCAL);

    cdtRESULT first;
    // With the last argument true the search ends at the first bone in index order that is hit.
    // That is the pelvis, whose top is at 2.2, though the head and the spine are nearer.
    ASSERT_TRUE(m_ragdoll->RayCast(top, bottom, &first, true));
    EXPECT_EQ(first.index, 0) << "the first bone that is hit";
    EXPECT_NEAR(first.point.y, 2.2f, kCastNear);

    cdtRESULT one;
    ASSERT_TRUE(m_ragdoll->RayCastBone(1, top, m3dV{0.0f, -1.0f, 0.0f}, 10.0f, &one));
    EXPECT_EQ(one.index, 1);
    EXPECT_NEAR(one.point.y, 2.7f, kCastNear);
    // The spine's top at 2.7 is 2.3 below the start, so a length of 2 ends at height 3 and misses
    // it.
    EXPECT_FALSE(m_ragdoll->RayCastBone(1, top, m3dV{0.0f, -1.0f, 0.0f}, 2.0f, &one)) << "too short";
    EXPECT_FALSE(m_ragdoll->RayCast(m3dV{5.0f, 5.0f, 0.0f}, m3dV{5.0f, -5.0f, 0.0f}, &hit, false)) << "a miss";
    EXPECT_FALSE(m_ragdoll->RayCastBone(7, top, m3dV{0.0f, -1.0f, 0.0f}, 10.0f, &one)) << "no such bone";
}

TEST_F(PhysRagdollCast, ABoneWhosePartIsFlaggedNeverReportsAHit)
{
    // This bit on the part takes its bone out of the ray casts, sphere casts and sphere tests
    // alike. Each query below would otherwise hit the head.
    m_instance.FindObject("HEAD")->flags |= 0x20;
    EXPECT_FALSE(m_ragdoll->IsCastable(2));
    cdtRESULT hit;
    ASSERT_TRUE(m_ragdoll->RayCast(m3dV{0.0f, 5.0f, 0.0f}, m3dV{0.0f, -5.0f, 0.0f}, &hit, false));
    // The whole-ragdoll cast skips the bone and goes on to the next nearest, instead of reporting
    // a miss.
    EXPECT_EQ(hit.index, 1) << "past the head to the spine";
    EXPECT_FALSE(m_ragdoll->RayCastBone(2, m3dV{0.0f, 5.0f, 0.0f}, m3dV{0.0f, -1.0f, 0.0f}, 10.0f, &hit));
    EXPECT_FALSE(m_ragdoll->SphereCastBone(2, m3dV{0.0f, 3.0f, -3.0f}, m3dV{0.0f, 0.0f, 1.0f}, 5.0f, 0.1f, &hit));
    EXPECT_FALSE(m_ragdoll->SphereTestBone(2, m3dV{0.0f, 3.0f, 0.0f}, 0.5f, &hit));
}

TEST_F(PhysRagdollCast, SpheresHitWithinTheirLengthAndRadius)
{
    struct CASE {
        const char* what;
        float length;
        bool hits;
    };
    for (const CASE& c : {CASE{"reaches the pelvis", 5.0f, true}, CASE{"stops short of it", 2.0f, false}}) {
        SCOPED_TRACE(c.what);
        cdtRESULT hit;
        EXPECT_EQ(m_ragdoll->SphereCastBone(0, m3dV{0.0f, 2.0f, -3.0f}, m3dV{0.0f, 0.0f, 1.0f}, c.length, 0.1f, &hit),
                  c.hits);
        if (c.hits) {
            // Contact comes when the centres are 0.2 + 0.1 = 0.3 apart, at z -0.3, which is 2.7
            // from the start at z -3. A length of 2 ends at z -1.
            EXPECT_NEAR(hit.dist, 2.7f, kCastNear);
            EXPECT_NEAR(hit.point.z, -0.3f, kCastNear) << "the sphere's centre at contact";
        }
    }
    cdtRESULT hit;
    ASSERT_TRUE(m_ragdoll->SphereCast(m3dV{0.0f, 5.0f, 0.0f}, m3dV{0.0f, -5.0f, 0.0f}, 0.1f, &hit, false));
    EXPECT_EQ(hit.index, 2);
    // The head's centre at 3 plus both radii, 0.2 and 0.1.
    EXPECT_NEAR(hit.point.y, 3.3f, kCastNear);

    // The centre is 0.25 from the pelvis, 0.05 outside its surface and within the radius of 0.1.
    // At 0.35 the gap is 0.15 and the test fails.
    ASSERT_TRUE(m_ragdoll->SphereTestBone(0, m3dV{0.25f, 2.0f, 0.0f}, 0.1f, &hit));
    EXPECT_NEAR(hit.dist, 0.05f, kCastNear) << "from the centre to the bone's surface";
    EXPECT_FALSE(m_ragdoll->SphereTestBone(0, m3dV{0.35f, 2.0f, 0.0f}, 0.1f, &hit));
    EXPECT_FALSE(m_ragdoll->SphereTestBone(0, m3dV{0.25f, 2.0f, 0.0f}, 0.0f, &hit)) << "no radius";
}

TEST_F(PhysRagdollCast, BoundsMovesAndSwitchesCoverEveryBone)
{
    m3dBOX box;
    ASSERT_TRUE(m_ragdoll->GetBoneBounds(0, box));
    EXPECT_NEAR(box.min.y, 1.8f, kCastNear);
    EXPECT_NEAR(box.max.y, 2.2f, kCastNear);
    // Filled with 9s to show that GetBounds replaces the box: merely growing it would leave the
    // maximum at 9.
    m3dBOX all{m3dV{9.0f, 9.0f, 9.0f}, m3dV{9.0f, 9.0f, 9.0f}};
    m_ragdoll->GetBounds(all);
    EXPECT_NEAR(all.min.x, -0.2f, kCastNear);
    // The arm's centre at 0.5 plus the radius. The lowest point is the leg's, 1.5 - 0.2 = 1.3.
    EXPECT_NEAR(all.max.x, 0.7f, kCastNear);
    EXPECT_NEAR(all.min.y, 1.3f, kCastNear);
    EXPECT_NEAR(all.max.y, 3.2f, kCastNear);
    m3dBOX head;
    m_ragdoll->GetBoneBoundsByName("HEAD", head);
    EXPECT_NEAR(head.min.y, 2.8f, kCastNear);
    EXPECT_FALSE(m_ragdoll->GetBoneBounds(5, box));

    m_ragdoll->MoveBy(m3dV{1.0f, 0.0f, -1.0f});
    m_ragdoll->GetBounds(all);
    // The old bounds shifted by the move: -0.2 + 1 in x, and 0.2 - 1 in z.
    EXPECT_NEAR(all.min.x, 0.8f, kCastNear);
    EXPECT_NEAR(all.max.z, -0.8f, kCastNear);

    m_ragdoll->SetConstraintsEnabled(false);
    // Starts at 1 because bone 0 is the root and has no joint to a parent.
    for (int32_t i = 1; i < 5; ++i)
        EXPECT_FALSE(m_ragdoll->IsJointEnabled(i)) << i;
    m_ragdoll->SetConstraintsEnabled(true);
    EXPECT_TRUE(m_ragdoll->IsJointEnabled(3));

    m_ragdoll->SetBoneKeyframedByName("SPINE", false);
    // A new ragdoll's bones start keyframed, which Bullet holds as kinematic bodies. Releasing one
    // by name must leave the others so.
    EXPECT_FALSE(m_ragdoll->GetKitBody(1)->isKinematicObject());
    EXPECT_TRUE(m_ragdoll->GetKitBody(0)->isKinematicObject());
}

}   // namespace
