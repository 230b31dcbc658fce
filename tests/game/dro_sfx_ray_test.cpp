// The ray effect "sfx_ray": its registration and keys, its tip, which
// follows the node it was aimed at, moves by world offsets and stays where
// it was last seen once its entity is gone, the beam's points and the
// strands it gives its streamer effects, and its tip entity.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_noise.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "game/fx/dro_fx_path_lock.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_sfx_ray.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class droSfxRay : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(droRegisterSfxRay());
        m_ray = dynamic_cast<droSFX_RAY*>(StartEntity(droSFX_RAY_CLASS, "ray"));
        ASSERT_NE(m_ray, nullptr);
        m_target = StartEntity("entity", "crate");
        ASSERT_NE(m_target, nullptr);
        m_target->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 10.0f});
        if (!m3dGlobalNoise()) {
            ASSERT_TRUE(m3dNoiseInit());
            m_ownNoise = true;
        }
    }
    void TearDown() override
    {
        entSetEffectsFactory(nullptr);
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
        if (m_ownNoise)
            m3dNoiseTerm();
    }
    static float Off(const m3dV& a, const m3dV& b) { return (a - b).Length(); }
    // A ray of a class of "sfx_ray" with the section text, started at the
    // origin; its effects are made by the effect registry.
    droSFX_RAY* StartRay(const char* cls, const std::string& text)
    {
        EXPECT_TRUE(sfxRegisterDescRegistry());
        EXPECT_TRUE(sfxRegisterStaticStreamer());
        sfxInstallEntityEffects();
        if (!sfxGetDescRegistry()->FindDesc("fx_beam"))
            sfxGetDescRegistry()->DeriveDesc("fx_beam", "sfx_static_streamer", Section("x = 0\n"));
        Derive(cls, droSFX_RAY_CLASS, text);
        return dynamic_cast<droSFX_RAY*>(StartEntity(cls, cls));
    }
    // The distance of the point from the line through a and b.
    static float FromLine(const m3dV& p, const m3dV& a, const m3dV& b)
    {
        m3dV d = b - a;
        d.Normalize();
        const m3dV along = a + d * m3dV::Dot(p - a, d);
        return (p - along).Length();
    }
    // The ray aimed at a world point (no entity, no node).
    static void AimAt(droSFX_RAY* ray, const m3dV& point)
    {
        entHIT_INFO hit;
        hit.Set(point, nullptr, nullptr);
        ray->SetTarget(nullptr, hit, nullptr);
    }

    bool m_ownNoise = false;

    droSFX_RAY* m_ray = nullptr;
    entENTITY* m_target = nullptr;
};

TEST_F(droSfxRay, ItIsRegisteredOnceUnderTheEntity)
{
    BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc(droSFX_RAY_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(droRegisterSfxRay());
    EXPECT_EQ(iaGetActorBrand()->FindDesc(droSFX_RAY_CLASS), entry);
    EXPECT_NE(iaGetActorBrand()->FindDesc("entity"), nullptr);
}

TEST_F(droSfxRay, ItsEndFollowsTheNodeAndMovesByOffsets)
{
    objINSTANCE* instance = m_target->GetInstance();
    instance->AdoptTree(new m3dOBJECT());
    m3dOBJECT* node = instance->GetRootObject();
    ASSERT_NE(node, nullptr);
    entHIT_INFO hit;
    hit.Set(m3dV{0.5f, 0.0f, 10.0f}, instance, node);
    m_ray->SetTarget(nullptr, hit, node);
    EXPECT_EQ(m_ray->GetTargetNode(), node);
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 0.0f, 10.0f}), 1e-5f);
    instance->SetPosition(m3dV{0.0f, 3.0f, 10.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 3.0f, 10.0f}), 1e-5f);
    m_ray->MoveTip(m3dV{-0.5f, 0.0f, 0.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 3.0f, 10.0f}), 1e-5f);
    // The offset stays in the node's frame.
    instance->SetPosition(m3dV{0.0f, 0.0f, 10.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 0.0f, 10.0f}), 1e-5f);

    // Its entity gone: no node, the end where it was last seen, still movable.
    iaMANAGER::Get().RemoveObject(m_target, nullptr);
    RunFrame();
    m_target = nullptr;
    EXPECT_EQ(m_ray->GetTargetNode(), nullptr);
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 0.0f, 10.0f}), 1e-5f);
    m_ray->MoveTip(m3dV{0.0f, 1.0f, 0.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 1.0f, 10.0f}), 1e-5f);
}

TEST_F(droSfxRay, WithoutANodeItsEndStaysInTheWorld)
{
    entHIT_INFO hit;
    hit.Set(m3dV{0.5f, 0.0f, 10.0f}, m_target->GetInstance(), nullptr);
    m_ray->SetTarget(nullptr, hit, nullptr);
    EXPECT_EQ(m_ray->GetTargetNode(), nullptr);
    m_target->GetInstance()->SetPosition(m3dV{0.0f, 3.0f, 10.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 0.0f, 10.0f}), 1e-5f);
    m_ray->MoveTip(m3dV{0.0f, 0.0f, 1.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 0.0f, 11.0f}), 1e-5f);
}

TEST_F(droSfxRay, ItsKeysComeFromTheRaySectionAndItsPriorityIs82UnlessGiven)
{
    Derive("t_keys", droSFX_RAY_CLASS,
           "ray {\n minStepLength = 0.4\n timeOffset = 2\n entTipName = \"t_tip\"\n noiseFreq = 0.5\n}\n");
    Derive("t_urgent", droSFX_RAY_CLASS, "priority = 40\n");
    const auto* keys = dynamic_cast<const droSFX_RAY_DESC*>(Desc("t_keys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_FLOAT_EQ(keys->minStepLength, 0.4f);
    EXPECT_FLOAT_EQ(keys->timeOffset, 2.0f);
    EXPECT_FLOAT_EQ(keys->noiseFreq, 0.5f);
    EXPECT_FLOAT_EQ(keys->maxStepPercent, 0.15f);
    EXPECT_FLOAT_EQ(keys->p2Dist, 0.2f);
    EXPECT_EQ(keys->entTipName, dsSTRING("t_tip"));
    EXPECT_EQ(keys->GetPriority(), droSFX_RAY_PRIORITY);
    EXPECT_EQ(Desc("t_urgent")->GetPriority(), 40);
}

// L = 20 with the defaults: steps of 0.01 at the ends and 0.15 in the
// middle; the first point on the start, the last on the tip; without a
// source the beam runs straight from the ray entity, its noise within the
// amplitude limit, none at the ends, some in the middle.
TEST_F(droSfxRay, ABeamOfTwentyStepsFinelyAtItsEndsAndCoarselyInItsMiddle)
{
    m_ray->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 0.0f});
    const m3dV tip{0.0f, 0.0f, 20.0f};
    AimAt(m_ray, tip);
    m_ray->GeneratePoints();
    const dsVECTOR<droRAY_POINT>& points = m_ray->GetPoints();
    ASSERT_GT(points.Count(), 10);
    EXPECT_FLOAT_EQ(points[0].t, 0.0f);
    EXPECT_NEAR(points[1].t, 0.01f, 1e-6f);
    EXPECT_GE(points.Last().t, 1.0f);
    EXPECT_LT(points[points.Count() - 2].t, 1.0f);
    float largest = 0.0f;
    float widest = 0.0f;
    for (int32_t i = 1; i < points.Count(); ++i) {
        largest = std::max(largest, points[i].t - points[i - 1].t);
        widest = std::max(widest, FromLine(points[i].position, m3dV{0.0f, 0.0f, 0.0f}, tip));
    }
    EXPECT_NEAR(largest, 0.15f, 0.01f);
    EXPECT_LT(Off(points[0].position, m3dV{0.0f, 0.0f, 0.0f}), 1e-5f);
    EXPECT_LT(Off(points.Last().position, tip), 1e-4f);
    // Amplitude min(0.7, 0.01 x 20) = 0.2 on each of the two side axes.
    EXPECT_LE(widest, 0.2f * std::sqrt(2.0f) + 1e-4f);
    EXPECT_GT(widest, 1e-3f);
}

// A source gives the start and the direction the beam leaves along; once
// it is gone the beam starts at the ray again.
TEST_F(droSfxRay, TheSourceGivesTheStartAndTheWayTheBeamLeaves)
{
    struct SOURCE : propBASE, droRAY_SOURCE {
        void GetRayStart(m3dV& start, m3dV& direction) const override
        {
            start = {0.0f, 5.0f, 0.0f};
            direction = {1.0f, 0.0f, 0.0f};
        }
    };
    m_ray->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 0.0f});
    auto* source = new SOURCE();
    entHIT_INFO hit;
    hit.Set(m3dV{0.0f, 5.0f, 20.0f}, nullptr, nullptr);
    m_ray->SetTarget(source, hit, nullptr);
    EXPECT_EQ(m_ray->GetSource(), source);
    m_ray->GeneratePoints();
    const dsVECTOR<droRAY_POINT>& points = m_ray->GetPoints();
    EXPECT_LT(Off(points[0].position, m3dV{0.0f, 5.0f, 0.0f}), 1e-5f);
    // Leaving along x: a quarter of the way the beam is well off the line.
    float off = 0.0f;
    for (const droRAY_POINT& point : points)
        if (point.t > 0.2f && point.t < 0.3f)
            off = std::max(off, point.position.x);
    EXPECT_GT(off, 1.0f);
    delete source;
    EXPECT_EQ(m_ray->GetSource(), nullptr);
    m_ray->GeneratePoints();
    EXPECT_LT(Off(m_ray->GetPoints()[0].position, m3dV{0.0f, 0.0f, 0.0f}), 1e-5f);
}

// A class whose steps are zero or negative still gives a finite beam; a tip
// on the start gives the shortest beam, a short straight run.
TEST_F(droSfxRay, HostileStepsAndAZeroLengthStillEnd)
{
    droSFX_RAY* ray = StartRay("t_flat", "ray {\n minStepLength = 0\n maxStepPercent = -1\n}\n");
    ASSERT_NE(ray, nullptr);
    ray->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 0.0f});
    AimAt(ray, m3dV{0.0f, 0.0f, 20.0f});
    ray->GeneratePoints();
    EXPECT_LE(ray->GetPoints().Count(), 4098);
    EXPECT_GE(ray->GetPoints().Last().t, 1.0f);
    AimAt(ray, m3dV{0.0f, 0.0f, 0.0f});
    ray->GeneratePoints();
    for (const droRAY_POINT& point : ray->GetPoints()) {
        EXPECT_TRUE(point.position.IsFinite());
        EXPECT_LT(point.position.Length(), 0.1f);
    }
}

// Every streamer effect gets a strand; the second's noise is the first's
// timeOffset seconds later; the update advances both clocks by the frame
// time and leaves the noise clock as it was before the strands.
TEST_F(droSfxRay, EachStreamerGetsAStrandWithItsNoiseTimeOffsetAhead)
{
    droSFX_RAY* ray = StartRay("t_beams", "sfx {\n a = \"fx_beam\"\n b = \"fx_beam\"\n}\n");
    ASSERT_NE(ray, nullptr);
    auto* effects = dynamic_cast<sfxENTITY_EFFECTS*>(ray->GetEffects());
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(effects->Count(), 2);
    auto* first = dynamic_cast<sfx_static_streamer*>(effects->At(0));
    auto* second = dynamic_cast<sfx_static_streamer*>(effects->At(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ray->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 0.0f});
    AimAt(ray, m3dV{0.0f, 0.0f, 20.0f});
    ray->noiseTime = 2.0f;
    ray->BuildStrands();
    EXPECT_FLOAT_EQ(ray->noiseTime, 2.0f);
    const dsVECTOR<sfxSTREAMER_POINT> a = first->Points();
    const dsVECTOR<sfxSTREAMER_POINT> b = second->Points();
    ASSERT_EQ(a.Count(), b.Count());
    ray->noiseTime = 3.5f;
    ray->GeneratePoints();
    const dsVECTOR<droRAY_POINT>& later = ray->GetPoints();
    ASSERT_EQ(later.Count(), b.Count());
    float length = 0.0f;
    bool differ = false;
    for (int32_t i = 0; i < b.Count(); ++i) {
        EXPECT_LT(Off(b[i].position, later[i].position), 1e-5f) << i;
        EXPECT_FLOAT_EQ(b[i].along, later[i].t);
        differ = differ || Off(a[i].position, b[i].position) > 1e-4f;
        if (i > 0)
            length += (b[i].position - b[i - 1].position).Length();
    }
    EXPECT_TRUE(differ);
    EXPECT_NEAR(second->GetLength(), length, 1e-3f);
    EXPECT_GE(second->GetLength(), 20.0f);

    ray->noiseTime = 2.0f;
    ray->lifeTime = 0.0f;
    gsFRAME_STATE::SetFrameTime(0.25f);
    apSetState(APP_LEVEL_RUNNING);
    RunFrame();
    EXPECT_FLOAT_EQ(ray->noiseTime, 2.25f);
    EXPECT_FLOAT_EQ(ray->lifeTime, 0.25f);
    EXPECT_GT(first->PointCount(), 10);
}

// A class with a tip entity makes one at the target on every aim at a live
// entity, following the hit node; the one before is removed, and the last
// when the ray ends. An aim at no entity makes none.
TEST_F(droSfxRay, ATipEntityFollowsTheTargetAndOnlyTheLastOneStays)
{
    // The tip class has a template: an entity is made for an instance.
    objTEMPLATE* tipTemplate = m_scene->AllocTemplate();
    tipTemplate->SetName("t_tip_tpl");
    lvlTEMPLATE_LIBRARY::Get().Add("t_tip_tpl", "", psSECTION(), tipTemplate);
    Derive("t_tip", "entity", "nameTpl = \"t_tip_tpl\"\n");
    droSFX_RAY* ray = StartRay("t_tipped", "ray {\n entTipName = \"t_tip\"\n}\n");
    ASSERT_NE(ray, nullptr);
    // The target: a node, and bounds half a unit round it.
    objINSTANCE* instance = m_target->GetInstance();
    instance->AdoptTree(new m3dOBJECT());
    instance->SetBoundsMargin(0.5f);
    m3dOBJECT* node = instance->GetRootObject();
    entHIT_INFO hit;
    hit.Set(m3dV{0.5f, 0.0f, 10.0f}, instance, node);
    ray->SetTarget(nullptr, hit, nullptr);
    entENTITY* tip = ray->GetTipEntity();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetFollowLink().GetLinkedEntity(), m_target);
    // Scaled by the diagonal of the hit instance's box.
    const m3dBOX box = instance->GetBox();
    ASSERT_GT((box.max - box.min).Length(), 0.1f);
    EXPECT_NEAR(tip->GetScale(), (box.max - box.min).Length(), 1e-4f);
    EXPECT_EQ(ray->GetTargetNode(), node);
    ray->SetTarget(nullptr, hit, node);
    entENTITY* second = ray->GetTipEntity();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, tip);
    const dsWEAK_REF<entENTITY> firstRef(tip);
    const dsWEAK_REF<entENTITY> secondRef(second);
    RunFrame();
    RunFrame();
    EXPECT_EQ(firstRef.Get(), nullptr);
    EXPECT_NE(secondRef.Get(), nullptr);
    AimAt(ray, m3dV{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(ray->GetTipEntity(), second);
    iaMANAGER::Get().RemoveObject(ray, nullptr);
    RunFrame();
    RunFrame();
    EXPECT_EQ(secondRef.Get(), nullptr);
}

// A beam of 100 has its noise held to noiseAmpMax 0.7 (the length's limit
// would be 1.0); a class of fine steps grows the point list far past the
// 64 it starts with, every point kept in order from the start to the tip.
TEST_F(droSfxRay, LongBeamsCapTheirNoiseAndFineStepsKeepEveryPoint)
{
    struct CASE {
        const char* cls;
        const char* keys;
        float length;
        float amplitude;   // on each side axis
        int32_t atLeast;   // points
    };
    const CASE cases[] = {
        {"t_long", "ray {\n}\n", 100.0f, 0.7f, 20},
        {"t_fine", "ray {\n minStepLength = 0.01\n maxStepPercent = 0.004\n}\n", 20.0f, 0.2f, 200},
    };
    for (const CASE& c : cases) {
        droSFX_RAY* ray = StartRay(c.cls, c.keys);
        ASSERT_NE(ray, nullptr) << c.cls;
        ray->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 0.0f});
        const m3dV tip{0.0f, 0.0f, c.length};
        AimAt(ray, tip);
        float widest = 0.0f;
        for (float time : {0.0f, 1.3f, 2.7f, 4.1f, 7.9f}) {
            ray->noiseTime = time;
            ray->GeneratePoints();
            const dsVECTOR<droRAY_POINT>& points = ray->GetPoints();
            ASSERT_GE(points.Count(), c.atLeast) << c.cls;
            EXPECT_LT(Off(points[0].position, m3dV{0.0f, 0.0f, 0.0f}), 1e-4f) << c.cls;
            EXPECT_LT(Off(points.Last().position, tip), 1e-3f) << c.cls;
            EXPECT_GE(points.Last().t, 1.0f) << c.cls;
            for (int32_t i = 1; i < points.Count(); ++i) {
                ASSERT_GT(points[i].t, points[i - 1].t) << c.cls << " " << i;
                widest = std::max(widest, FromLine(points[i].position, m3dV{0.0f, 0.0f, 0.0f}, tip));
            }
        }
        EXPECT_LE(widest, c.amplitude * std::sqrt(2.0f) + 1e-3f) << c.cls;
        EXPECT_GT(widest, c.amplitude * 0.05f) << c.cls;
    }
}

// The strands are rebuilt on the main thread while another thread copies
// them, as the render preparation does, under the effect path lock: the
// copy always sees a whole strand, from the start to the tip.
TEST_F(droSfxRay, StrandsRebuiltWhileAnotherThreadReadsThemStayWhole)
{
    droSFX_RAY* ray = StartRay("t_shared", "sfx {\n a = \"fx_beam\"\n}\n");
    ASSERT_NE(ray, nullptr);
    auto* effects = dynamic_cast<sfxENTITY_EFFECTS*>(ray->GetEffects());
    ASSERT_NE(effects, nullptr);
    auto* strand = dynamic_cast<sfx_static_streamer*>(effects->At(0));
    ASSERT_NE(strand, nullptr);
    ray->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 0.0f});
    AimAt(ray, m3dV{0.0f, 0.0f, 20.0f});
    ray->BuildStrands();
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
            const dsVECTOR<sfxSTREAMER_POINT> points = strand->Points();
            const float length = strand->GetLength();
            if (points.Count() < 2 || points.Last().along < 1.0f || length < 20.0f)
                broken.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int frame = 0; frame < 300 || reads.load() < 10; ++frame) {
        ray->noiseTime += 0.05f;
        // Alternate lengths, so the point count changes between rebuilds.
        AimAt(ray, m3dV{0.0f, 0.0f, frame % 2 ? 20.0f : 35.0f});
        ray->BuildStrands();
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(broken.load(), 0);
}

}   // namespace
