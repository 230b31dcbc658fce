// The lightning entity "sfx_lightnings": its start (only beside a gravity
// object, which it then follows), bolts made at the gravity objects around
// it and none twice at one place, bolts dropped when their target goes,
// leaves 8 m or the allowed angle, the idle light, and classes that cannot
// work (warned, no bolt, ended as usual).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/anim/anm_body_set.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/sfx_lightnings.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

class SfxLightnings : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        gravity_test::StartGravityLevel(m_physics);
        ASSERT_NE(droGetGravity(), nullptr);
        ASSERT_TRUE(droRegisterSfxLightnings());
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_bolt_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_bolt_tpl", "", psSECTION(), model);
        Derive("t_bolt", "entity", "nameTpl = \"t_bolt_tpl\"");
        gsFRAME_STATE::SetFrameTime(0.1f);
        // The lightning stands on a gravity object at the origin.
        m_host = GravityObject("host", {0.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    entENTITY* GravityObject(const char* name, const m3dV& at)
    {
        entENTITY* entity = StartEntity("entity", name);
        EXPECT_NE(entity, nullptr);
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
        entity->GetInstance()->SetPosition(at);
        EXPECT_NE(gravity_test::AddGravity(entity, {}), nullptr);
        m_scene->RefreshInstanceGrid();
        return entity;
    }
    // A lightning of a class with the keys (bolts of "t_bolt" unless the
    // keys say otherwise) at `at`; null when it does not start.
    droSFX_LIGHTNINGS* Lightning(const std::string& keys, const m3dV& at = {0.0f, 0.0f, 0.0f})
    {
        const std::string cls = "t_lightning_" + std::to_string(++m_classes);
        Derive(cls.c_str(), droSFX_LIGHTNINGS_CLASS,
               keys +
                   (keys.find("sfxLightningEffect") == std::string::npos ? "sfxLightningEffect = \"t_bolt\"\n" : "") +
                   "sfxLightningTpls = [\"t_bolt_tpl\"]\n");
        entENTITY* entity = Make(cls.c_str(), "lightning");
        if (!entity)
            return nullptr;
        entity->GetInstance()->SetPosition(at);
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return dynamic_cast<droSFX_LIGHTNINGS*>(entity);
    }
    static droLIGHTNING_TARGET Point(const m3dV& at)
    {
        droLIGHTNING_TARGET target;
        target.point = at;
        return target;
    }

    physSYSTEM m_physics;
    entENTITY* m_host = nullptr;
    int m_classes = 0;
};

TEST_F(SfxLightnings, ItStartsOnlyBesideAGravityObjectAndFollowsIt)
{
    BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc(droSFX_LIGHTNINGS_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "entity");

    testing::internal::CaptureStderr();
    EXPECT_EQ(Lightning("", {5.0f, 0.0f, 0.0f}), nullptr);   // nothing within 2 m
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no gravity object within 2 m"), std::string::npos);

    droSFX_LIGHTNINGS* lightning = Lightning("", {1.5f, 0.0f, 0.0f});
    ASSERT_NE(lightning, nullptr);
    EXPECT_TRUE(lightning->IsActive());
    EXPECT_EQ(lightning->GetFollowLink().GetFollowedEntity(), m_host);
}

TEST_F(SfxLightnings, ItBoltsToNearbyObjectsOnceAndDropsThemWhenTheyGoOrMove)
{
    entENTITY* side = GravityObject("side", {3.0f, 0.0f, 0.0f});
    GravityObject("far", {12.0f, 0.0f, 0.0f});   // past searchRadius 7
    droSFX_LIGHTNINGS* lightning = Lightning("");
    ASSERT_NE(lightning, nullptr);

    // The first update searches: the host itself gives no bolt (no length),
    // the object 3 m to the side (90 degrees from the gravity) one.
    lightning->Update();
    ASSERT_EQ(lightning->GetBoltCount(), 1);
    entENTITY* bolt = lightning->GetBolt(0);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->GetFollowLink().GetFollowedEntity(), lightning);
    EXPECT_NEAR(bolt->GetInstance()->GetScale().x, 3.0f, 1e-3f);

    // Two candidates within 0.15 of the target make no second bolt; one
    // farther does.
    EXPECT_FALSE(lightning->SpawnBolt(Point({3.1f, 0.0f, 0.0f})));
    EXPECT_FALSE(lightning->SpawnBolt(Point({2.95f, 0.05f, 0.0f})));
    EXPECT_EQ(lightning->GetBoltCount(), 1);

    // Moved past 8 m, the object's bolt goes and is queued for removal.
    side->GetInstance()->SetPosition({8.5f, 0.0f, 0.0f});
    lightning->PruneBolts();
    EXPECT_EQ(lightning->GetBoltCount(), 0);
    EXPECT_NE(bolt->GetFlags() & iaFLAG_TERM_QUEUED, 0u);

    // Within 60 degrees of the gravity (below): dropped in object mode.
    side->GetInstance()->SetPosition({1.0f, -3.0f, 0.0f});
    ASSERT_TRUE(lightning->SpawnBolt([&] {
        droLIGHTNING_TARGET target = Point({1.0f, -3.0f, 0.0f});
        target.instance = side->GetInstance();
        return target;
    }()));
    lightning->PruneBolts();
    EXPECT_EQ(lightning->GetBoltCount(), 0);

    // A target object that is gone drops its bolt.
    side->GetInstance()->SetPosition({0.0f, 3.0f, 0.0f});
    droLIGHTNING_TARGET above = Point({0.0f, 3.0f, 0.0f});
    above.instance = side->GetInstance();
    ASSERT_TRUE(lightning->SpawnBolt(above));
    lightning->PruneBolts();
    EXPECT_EQ(lightning->GetBoltCount(), 1);
    iaMANAGER::Get().RemoveObject(side, nullptr);
    lightning->PruneBolts();
    EXPECT_EQ(lightning->GetBoltCount(), 0);
}

TEST_F(SfxLightnings, RandomModeKeepsBoltsWithin90DegreesOfTheGravity)
{
    droSFX_LIGHTNINGS* lightning = Lightning("isRandom = true\nsearchTimer = 0\n");
    ASSERT_NE(lightning, nullptr);
    // Gravity pulls down: below and to the side stay, above goes.
    struct CASE {
        m3dV at;
        bool kept;
    };
    const CASE cases[] = {
        {{0.0f, -4.0f, 0.0f}, true},
        {{3.0f, -0.5f, 0.0f}, true},
        {{3.0f, 0.5f, 0.0f}, false},
        {{0.0f, 4.0f, 0.0f}, false},
    };
    for (const CASE& c : cases) {
        ASSERT_TRUE(lightning->SpawnBolt(Point(c.at))) << c.at.y;
        lightning->PruneBolts();
        EXPECT_EQ(lightning->GetBoltCount(), c.kept ? 1 : 0) << c.at.x << " " << c.at.y;
        lightning->Term();
        EXPECT_EQ(lightning->GetBoltCount(), 0);
    }
    // The random search makes 50 candidates within the search radius.
    EXPECT_EQ(lightning->FindRandomTargets({0.0f, 0.0f, 0.0f}, 7.0f, {0.0f, -1.0f, 0.0f}), 50);
    for (const droLIGHTNING_TARGET& target : lightning->GetCandidates()) {
        EXPECT_LE(target.point.Length(), 7.0f + 1e-3f);
        EXPECT_LE(m3dV::AngleDeg({0.0f, -1.0f, 0.0f}, target.point), 65.0f + 0.5f);
    }
}

TEST_F(SfxLightnings, WithoutBoltsTheLightSettlesAt02AtTheEntity)
{
    droSFX_LIGHTNINGS* lightning = Lightning("");
    ASSERT_NE(lightning, nullptr);
    lightning->UpdateLight();
    EXPECT_NEAR(lightning->GetLightLevel(), 0.2f, 1e-6f);
    EXPECT_NEAR(lightning->GetLightOffset().Length(), 0.0f, 1e-6f);
}

TEST_F(SfxLightnings, ClassesThatCannotWorkAreWarnedAndMakeNoBolt)
{
    GravityObject("side", {3.0f, 0.0f, 0.0f});
    struct CASE {
        const char* keys;
        const char* warning;
    };
    const CASE cases[] = {
        {"searchTimer = -1\n", "searchTimer -1"},
        {"searchRadius = 0\n", "searchRadius 0"},
        {"sfxLightningEffect = \"t_no_such_bolt\"\n", "\"t_no_such_bolt\" is not registered"},
    };
    for (const CASE& c : cases) {
        testing::internal::CaptureStderr();
        droSFX_LIGHTNINGS* lightning = Lightning(c.keys);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(lightning, nullptr) << c.keys;
        EXPECT_NE(err.find(c.warning), std::string::npos) << c.keys << ": " << err;
        EXPECT_FALSE(lightning->IsActive());
        lightning->Update();
        EXPECT_EQ(lightning->GetBoltCount(), 0) << c.keys;
        EXPECT_FALSE(lightning->SpawnBolt(Point({3.0f, 0.0f, 0.0f})));
        iaMANAGER::Get().RemoveObject(lightning, nullptr);
    }
}

TEST_F(SfxLightnings, ABoltsEndFollowsThePartItsTargetWasFoundOn)
{
    entENTITY* side = GravityObject("side", {0.0f, 3.0f, 0.0f});
    m3dOBJECT* arm = m3dOBJECT::Create();
    arm->SetName("arm");
    m3dOBJECT* root = m3dOBJECT::Create();
    root->AddChild(arm);
    side->GetInstance()->AdoptTree(root);
    m3dMATR place;
    place.SetTranslation(0.0f, 3.0f, 0.0f);
    arm->SetWorldPlacement(place, false);
    droSFX_LIGHTNINGS* lightning = Lightning("searchTimer = 0\n");
    ASSERT_NE(lightning, nullptr);

    // Found one metre along the arm's x axis.
    droLIGHTNING_TARGET target = Point({1.0f, 3.0f, 0.0f});
    target.instance = side->GetInstance();
    target.part = arm;
    ASSERT_TRUE(lightning->SpawnBolt(target));
    m3dV end;
    ASSERT_TRUE(lightning->GetBoltTarget(0, end));
    EXPECT_NEAR((end - m3dV{1.0f, 3.0f, 0.0f}).Length(), 0.0f, 1e-4f);

    // The arm turns a quarter about y and rises by 1 while its object
    // stays: the end turns and rises with the arm.
    m3dMATR turned;
    turned.SetIdentity();
    turned.m[0][0] = 0.0f;
    turned.m[0][2] = -1.0f;
    turned.m[2][0] = 1.0f;
    turned.m[2][2] = 0.0f;
    turned.m[3][1] = 4.0f;
    arm->SetWorldPlacement(turned, false);
    ASSERT_TRUE(lightning->GetBoltTarget(0, end));
    EXPECT_NEAR((end - m3dV{0.0f, 4.0f, -1.0f}).Length(), 0.0f, 1e-4f) << end.x << " " << end.y << " " << end.z;

    // A target on an instance without a part follows the instance.
    lightning->Term();
    target.part = nullptr;
    target.point = {0.5f, 3.0f, 0.0f};
    ASSERT_TRUE(lightning->SpawnBolt(target));
    side->GetInstance()->SetPosition({0.0f, 5.0f, 0.0f});
    ASSERT_TRUE(lightning->GetBoltTarget(0, end));
    EXPECT_NEAR((end - m3dV{0.5f, 5.0f, 0.0f}).Length(), 0.0f, 1e-4f);
}

TEST_F(SfxLightnings, EachBoltStartsItsFirstAnimationAtARandomTimeOfItsCycle)
{
    // Without an animation set, or with one whose first animation is not
    // playing, nothing moves.
    droLightningRandomPhase(nullptr);
    objINSTANCE* instance = m_scene->CreateInstance(nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    droLightningRandomPhase(instance);
    auto* set = new objBODY_SET();
    anmAttachBodySet(instance, set);
    const anmSEQ_KEY spin = set->AddSequence("spin", 0.0f, 4.0f);
    droLightningRandomPhase(instance);
    EXPECT_FALSE(set->IsActive(spin));

    anmPLAY_COMMAND play;
    play.sequence = spin;
    float lowest = 4.0f, highest = 0.0f;
    for (int i = 0; i < 32; ++i) {
        set->Play(play);
        ASSERT_FLOAT_EQ(set->GetTime(spin), 0.0f);
        droLightningRandomPhase(instance);
        const float at = set->GetTime(spin);
        EXPECT_GE(at, 0.0f);
        EXPECT_LT(at, 4.0f);
        lowest = std::min(lowest, at);
        highest = std::max(highest, at);
    }
    // 32 draws from [0, 4) spread over more than half of it.
    EXPECT_GT(highest - lowest, 2.0f);
    anmAttachBodySet(instance, nullptr);
}

}   // namespace
