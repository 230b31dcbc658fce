// The triangle trail: its keys and the objects it binds, the pairs it
// records, their ageing (a life of 0 too), their fades, the ribbon built
// from them and hiding; and the effect code's ring it keeps them in.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/fx/sfx_ring.h"
#include "engine/fx/sfx_triangle_trail.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_heap.h"
#include "tests/fx/sfx_test_support.h"
#include "tests/support/ps_parse.h"

namespace {

TEST(SfxRing, GrowingPastTheRingKeepsTheOrderOfAWrappedRing)
{
    sfxRING<int32_t> ring;
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < 4; ++i) {
        ring.Append(i);
        sizes.push_back(ring.RingSize());
    }
    // 1, then (count + 1) * 3 / 2 each time the ring is full.
    EXPECT_EQ(sizes, (std::vector<int32_t>{1, 3, 3, 6}));
    // Wrap: drop two from the front, fill to the ring size, then grow.
    ring.DropFirst();
    ring.DropFirst();
    for (int32_t i = 4; i < 12; ++i)
        ring.Append(i);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < ring.Count(); ++i)
        order.push_back(ring.At(i));
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_GE(ring.Allocated(), ring.RingSize());
    ring.Clear();
    EXPECT_EQ(ring.Count(), 0);
    EXPECT_EQ(ring.RingSize(), 0);
    ring.Append(7);
    EXPECT_EQ(ring.At(0), 7);
}

class SfxTriangleTrail : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        m_root.SetName("sword");
        m_root.AddChild(&m_tip);
        m_root.AddChild(&m_base);
        m_tip.SetName("blade_tip_01");
        m_base.SetName("blade_base");
        Place(m_tip, m3dV{0.0f, 1.0f, 0.0f});
        Place(m_base, m3dV{0.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        m_trails.clear();
        m_tip.Unlink();
        m_base.Unlink();
        SfxTest::TearDown();
    }
    static void Place(m3dOBJECT& node, const m3dV& at)
    {
        m3dMATR world;
        world.SetIdentity();
        world.m[3][0] = at.x, world.m[3][1] = at.y, world.m[3][2] = at.z;
        node.SetWorldPlacement(world, false);
    }
    sfxTRIANGLE_TRAIL_DESC* Desc(const char* name, const std::string& text)
    {
        m_registry->DeriveDesc(name, "sfx_triangle_trail", tvxtest::ParseSection(text.c_str()));
        return dynamic_cast<sfxTRIANGLE_TRAIL_DESC*>(Effect(name));
    }
    // A started trail of the description bound on the sword.
    sfx_triangle_trail* Make(sfxTRIANGLE_TRAIL_DESC* desc)
    {
        m_trails.emplace_back(new sfx_triangle_trail(desc, dsSTRID("swing")));
        sfx_triangle_trail* trail = m_trails.back().get();
        trail->Init(&m_root);
        trail->Start();
        return trail;
    }

    m3dOBJECT m_root;
    m3dOBJECT m_tip;
    m3dOBJECT m_base;
    std::vector<std::unique_ptr<sfx_triangle_trail>> m_trails;
};

TEST_F(SfxTriangleTrail, KeysAndTheObjectsTheNamesBind)
{
    sfxTRIANGLE_TRAIL_DESC* desc =
        Desc("tt_keys", "nameObj1 = \"blade_tip\"\nnameObj2 = \"blade_base\"\nshape = \"cross\"\ntimeLifeSeg = 2\n"
                        "distTranspMax = 1.5\ndistTranspMax_useMeters = true\ndegradationRadius = 3\n");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->shape, sfxSHAPE_TRIANGLE);
    EXPECT_EQ(desc->segSubdivs, 2);
    EXPECT_NEAR(desc->pointLifeRate, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(desc->distTranspMax, 1.0f);
    EXPECT_FALSE(desc->distTranspMaxInMeters);
    EXPECT_NEAR(desc->degradationRadius2, 9.0f, 1e-5f);
    const sfx_triangle_trail* bound = Make(desc);
    EXPECT_EQ(bound->GetObject1(), &m_tip);
    EXPECT_EQ(bound->GetObject2(), &m_base);
    EXPECT_GE(bound->GetScroll(), 0.0f);
    EXPECT_LT(bound->GetScroll(), 1.0f);

    // Unmatched and empty names bind the owner's object itself.
    const sfx_triangle_trail* unmatched = Make(Desc("tt_unmatched", "nameObj1 = \"hilt\"\ndistTranspMax = -1\n"));
    EXPECT_EQ(unmatched->GetObject1(), &m_root);
    EXPECT_EQ(unmatched->GetObject2(), &m_root);
    EXPECT_FLOAT_EQ(unmatched->TriangleDesc()->distTranspMax, 0.0f);
    // A life of 0 is kept as a rate of 0, not an infinite reciprocal.
    EXPECT_EQ(Desc("tt_instant", "timeLifeSeg = 0\n")->pointLifeRate, 0.0f);
    EXPECT_EQ(Desc("tt_negative", "timeLifeSeg = -3\n")->pointLifeRate, 0.0f);
}

TEST_F(SfxTriangleTrail, PairsAreRecordedWhenEitherObjectMovedFarEnough)
{
    sfx_triangle_trail* trail =
        Make(Desc("tt_seg", "nameObj1 = \"blade_tip\"\nnameObj2 = \"blade_base\"\nmaxSegLength = 0.5\n"));
    // The first two pairs always, then only after a move.
    for (int32_t i = 0; i < 3; ++i)
        trail->Sample();
    ASSERT_EQ(trail->PointCount(), 4);
    Place(m_base, m3dV{0.3f, 0.0f, 0.0f});
    trail->Sample();
    EXPECT_EQ(trail->PointCount(), 4);
    Place(m_base, m3dV{0.5f, 0.0f, 0.0f});
    trail->Sample();
    ASSERT_EQ(trail->PointCount(), 6);
    // The pair's order and its length: the midpoints moved 0.25.
    EXPECT_FLOAT_EQ(trail->Point(4).position.y, 1.0f);
    EXPECT_FLOAT_EQ(trail->Point(5).position.x, 0.5f);
    EXPECT_NEAR(trail->Point(5).length, 0.25f, 1e-6f);
    EXPECT_EQ(trail->Point(4).length, trail->Point(5).length);

    // With 0 every sample records; nothing while stopped or suspended.
    sfx_triangle_trail* every = Make(Desc("tt_every", "nameObj1 = \"blade_tip\"\n"));
    for (int32_t i = 0; i < 5; ++i)
        every->Sample();
    EXPECT_EQ(every->PointCount(), 10);
    every->flags |= sfxFLAG_SUSPENDED;
    every->Sample();
    every->flags &= uint8_t(~sfxFLAG_SUSPENDED);
    every->Stop();
    every->Sample();
    EXPECT_EQ(every->PointCount(), 10);
}

TEST_F(SfxTriangleTrail, TheRibbonIsDrawnFromTheFourthPoint)
{
    sfx_triangle_trail* trail = Make(Desc("tt_ribbon", "nameObj1 = \"blade_tip\"\nnameObj2 = \"blade_base\"\n"));
    sfxSTREAMER_VERTEX vertices[16];
    uint16_t indices[48];
    auto build = [&](sfxSTREAMER_BATCH& batch) {
        batch = sfxSTREAMER_BATCH();
        batch.vertices = vertices;
        batch.indices = indices;
        batch.vertexCapacity = 16;
        batch.triangleCapacity = 16;
        return trail->BuildTriangles(m3dV{0.0f, 0.0f, -10.0f}, batch);
    };
    sfxSTREAMER_BATCH batch;
    trail->Sample();
    EXPECT_FALSE(build(batch));
    Place(m_tip, m3dV{1.0f, 1.0f, 0.0f});
    trail->Sample();
    ASSERT_TRUE(build(batch));
    EXPECT_EQ(batch.vertexCount, 4);
    ASSERT_EQ(batch.triangleCount, 2);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // Across: 0 on the first object, 1 on the second.
    EXPECT_EQ(vertices[0].v, 0.0f);
    EXPECT_EQ(vertices[1].v, 1.0f);
    EXPECT_FLOAT_EQ(vertices[2].x, 1.0f);
    // A batch too small takes nothing.
    trail->Sample();
    batch = sfxSTREAMER_BATCH();
    batch.vertices = vertices;
    batch.indices = indices;
    batch.vertexCapacity = 5;
    batch.triangleCapacity = 16;
    EXPECT_FALSE(trail->BuildTriangles(m3dV{}, batch));
    EXPECT_EQ(batch.vertexCount, 0);
}

// The frame's walk over the live trails allocates nothing (no copy of
// the list) and draws each trail of the pass once.
TEST_F(SfxTriangleTrail, TheFrameDrawsEachLiveTrailWithoutAllocating)
{
    sfxTRIANGLE_TRAIL_DESC* desc = Desc("tt_frame", "nameObj1 = \"blade_tip\"\nnameObj2 = \"blade_base\"\n");
    Make(desc);
    Make(desc);
    const sfxSTREAMER_PASS pass{nullptr, nullptr, 0, false};
    EXPECT_EQ(sfxTriangleTrailRender(pass, 0.0f), 2);
    const int64_t at = dsHeapGetAllocationCount();
    EXPECT_EQ(sfxTriangleTrailRender(pass, 0.0f), 2);
    EXPECT_EQ(dsHeapGetAllocationCount() - at, 0);
}

TEST_F(SfxTriangleTrail, PointsAgeOverTheirLifeAndDrift)
{
    struct CASE {
        const char* name;
        const char* text;
        int32_t stepsAlive;   // Age steps of 0.1 s the first pair survives
    };
    const CASE cases[] = {{"tt_two", "timeLifeSeg = 2\nspeed = [0, -1, 0]\n", 19}, {"tt_zero", "timeLifeSeg = 0\n", 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        sfx_triangle_trail* trail = Make(Desc(c.name, c.text));
        trail->Sample();
        int32_t steps = 0;
        while (trail->PointCount() > 0 && steps < 100) {
            trail->Age(0.1f);
            for (int32_t i = 0; i < trail->PointCount(); ++i)
                EXPECT_TRUE(std::isfinite(trail->Point(i).age) && std::isfinite(trail->Point(i).position.y));
            if (trail->PointCount() > 0)
                ++steps;
        }
        // The last pair leaves in one step (2 points to none).
        EXPECT_NEAR(steps, c.stepsAlive, 1);
        EXPECT_TRUE(trail->IsEmpty());
    }
    sfx_triangle_trail* drifting = Make(Desc("tt_drift", "timeLifeSeg = 2\nspeed = [0, -1, 0]\n"));
    drifting->Sample();
    drifting->Age(0.5f);
    EXPECT_NEAR(drifting->Point(0).position.y, -0.5f, 1e-5f);
    EXPECT_NEAR(drifting->Point(0).age, 0.25f, 1e-6f);
}

TEST_F(SfxTriangleTrail, HeadTailAndCameraFades)
{
    sfx_triangle_trail* trail = Make(Desc("tt_fade", "nameObj1 = \"blade_tip\"\nnameObj2 = \"blade_base\"\n"
                                                     "blend = \"blend\"\ndistTranspMax = 1\ndistTranspFront = 0.5\n"));
    for (int32_t i = 0; i < 3; ++i) {
        Place(m_tip, m3dV{float(i), 1.0f, 0.0f});
        Place(m_base, m3dV{float(i), 0.0f, 0.0f});
        trail->Sample();
    }
    float oldest[4], middle[4], newest[4];
    const m3dV far{0.0f, 0.0f, -100.0f};
    trail->PointColour(0, far, oldest);
    trail->PointColour(2, far, middle);
    trail->PointColour(5, far, newest);
    // Tail fade over the whole length of 2, head fade over 0.5: on alpha.
    EXPECT_FLOAT_EQ(oldest[3], 0.0f);
    EXPECT_NEAR(middle[3], 255.0f * 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(newest[3], 0.0f);
    EXPECT_FLOAT_EQ(middle[0], 255.0f);

    // Additive: the fade darkens; the degradation radius darkens near the
    // camera (alpha kept), and a radius of 0 changes nothing. The tip is
    // at (2, 1, 0) now.
    sfx_triangle_trail* camFaded =
        Make(Desc("tt_near", "nameObj1 = \"blade_tip\"\ndegradationRadius = 2\ndistTranspMax = 0\n"));
    camFaded->Sample();
    float c[4];
    camFaded->PointColour(0, m3dV{2.0f, 2.0f, 0.0f}, c);
    EXPECT_NEAR(c[0], 255.0f * 0.25f, 0.01f);
    EXPECT_FLOAT_EQ(c[3], 255.0f);
    camFaded->PointColour(0, m3dV{2.0f, 5.0f, 0.0f}, c);
    EXPECT_FLOAT_EQ(c[0], 255.0f);
    sfx_triangle_trail* plain = Make(Desc("tt_plain", "nameObj1 = \"blade_tip\"\n"));
    plain->Sample();
    plain->PointColour(0, m3dV{0.0f, 1.0f, 0.0f}, c);
    EXPECT_FLOAT_EQ(c[0], 255.0f);
}

TEST_F(SfxTriangleTrail, HidingErasesTheRibbon)
{
    sfx_triangle_trail* trail = Make(Desc("tt_hide", "nameObj1 = \"blade_tip\"\n"));
    trail->Sample();
    trail->Sample();
    ASSERT_FALSE(trail->IsEmpty());
    trail->Hide(-1);
    EXPECT_TRUE(trail->IsEmpty());
    trail->Show(-1);
    trail->Sample();
    EXPECT_EQ(trail->PointCount(), 2);
    EXPECT_EQ(trail->Point(0).length, 0.0f);
}

}   // namespace
