// The shock wave "sfx_shockwave_hg": its registration and start (only from
// a weapon), the reach an obstacle cuts, the victims it collects (not the
// holder, nothing behind it, nothing past the reach), the front's pace,
// each victim hit once with strength falling off from the axis and along
// the wave, and classes with no size or an unknown damage type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_type.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/online/gs_player_list.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/sfx_shockwave_hg.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class WAVE_HEALTH_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_FIREABLE); }
};

// A receiver that keeps every hit it takes.
class WAVE_HEALTH : public propBASE, public dmgRECEIVER {
public:
    uint32_t GetHealthState() const override { return 0; }
    void TakeDamage(const dmgDAMAGE& damage) override { taken.push_back(damage); }

    std::vector<dmgDAMAGE> taken;
};

class SfxShockwave : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        objSetPhysWorld(&m_world);
        dmgREGISTRY::Get().Clear();
        gsGetPlayerList().Clear();
        ASSERT_NE(dmgREGISTRY::Get().AddType("shock"), nullptr);
        RegisterKindClass<WAVE_HEALTH_DESC, WAVE_HEALTH>("t_wave_health", "prop_base", propGetBrand(),
                                                         propGetKindMask(propKIND_FIREABLE), &propDESC::s_classMask);
        Derive("t_body", "entity", "properties {\n h {\n  type = \"t_wave_health\"\n }\n}\n");
        ASSERT_TRUE(droRegisterShockwave());
        // The holder stands at the origin facing +z, its gun in hand.
        m_holder = Body(m3dV{0.0f, 0.0f, 0.0f}, &m_holderHealth);
        m_gun = StartEntity("entity", "gun");
        ASSERT_NE(m_gun, nullptr);
        m_weapon = new wpnWEAPON();
        m_gun->GetContainer()->AppendPlain(m_weapon);
        m_weapon->Attach(m_gun, propCREATE_CONTEXT());
        m_weapon->SetHolder(m_holder);
        gsFRAME_STATE::SetFrameTime(0.5f);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        dmgREGISTRY::Get().Clear();
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }

    // A started damage receiver at `at` whose box is 2 wide, 1 high and 1 deep.
    entENTITY* Body(const m3dV& at, WAVE_HEALTH** health = nullptr)
    {
        objTEMPLATE* tpl = phystest::SolidTemplate(*m_scene);
        tpl->bounds = m3dBOX{{-1.0f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}};
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetName("body");
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        instance->SetPosition(at);
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("t_body"));
        EXPECT_NE(entity, nullptr);
        entity->SetInstance(instance);
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        m_scene->RefreshInstanceGrid();
        if (health)
            *health = dynamic_cast<WAVE_HEALTH*>(propFindFireable(entity->GetContainer()));
        return entity;
    }
    WAVE_HEALTH* Victim(const m3dV& at)
    {
        WAVE_HEALTH* health = nullptr;
        Body(at, &health);
        return health;
    }
    // A wave of a class with the keys, spawned at the origin by `creator`.
    droSFX_SHOCKWAVE* Wave(const std::string& keys, iaIACTOR* creator)
    {
        const std::string cls = "t_wave_" + std::to_string(++m_classes);
        Derive(cls.c_str(), droSFX_SHOCKWAVE_CLASS, keys);
        entENTITY* wave = Make(cls.c_str(), "wave");
        if (!wave)
            return nullptr;
        if (!iaMANAGER::Get().StartObject(wave, reinterpret_cast<intptr_t>(creator))) {
            delete wave;
            return nullptr;
        }
        return dynamic_cast<droSFX_SHOCKWAVE*>(wave);
    }
    droSFX_SHOCKWAVE* Wave(const std::string& keys = "dmgTypeName = \"shock\"\n") { return Wave(keys, m_gun); }
    // Frames of 0.5 s.
    static void Run(droSFX_SHOCKWAVE* wave, int frames)
    {
        for (int i = 0; i < frames; ++i)
            wave->Update();
    }
    static float Amount(const WAVE_HEALTH* health)
    {
        return health->taken.size() == 1 ? health->taken[0].amount : -float(health->taken.size());
    }

    phystest::TEST_WORLD m_world;
    entENTITY* m_holder = nullptr;
    WAVE_HEALTH* m_holderHealth = nullptr;
    entENTITY* m_gun = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    int m_classes = 0;
};

TEST_F(SfxShockwave, ItIsRegisteredUnderTheEffectEntityAndStartsOnlyFromAWeapon)
{
    BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc(droSFX_SHOCKWAVE_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "sfx_entity");
    EXPECT_TRUE(droRegisterShockwave());

    testing::internal::CaptureStderr();
    EXPECT_EQ(Wave("dmgTypeName = \"shock\"\n", m_holder), nullptr);   // no weapon on the holder
    EXPECT_EQ(Wave("dmgTypeName = \"shock\"\n", nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not spawned by a weapon"), std::string::npos);
}

// With the defaults the front needs 5 s for 10 units; it never passes the
// reach; the wave faces away from the way it runs.
TEST_F(SfxShockwave, TheFrontRunsTenUnitsInFiveSeconds)
{
    droSFX_SHOCKWAVE* wave = Wave();
    ASSERT_NE(wave, nullptr);
    EXPECT_NEAR(wave->GetReach(), 10.0f, 1e-4f);
    EXPECT_NEAR(wave->GetAxis().z, 1.0f, 1e-5f);
    m3dV dir;
    wave->GetInstance()->GetDir(dir);
    EXPECT_NEAR(dir.z, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(wave->GetFront(), 0.0f);
    Run(wave, 9);
    EXPECT_NEAR(wave->GetFront(), 9.0f, 1e-4f);
    Run(wave, 1);
    EXPECT_NEAR(wave->GetFront(), 10.0f, 1e-4f);
    Run(wave, 3);
    EXPECT_NEAR(wave->GetFront(), 10.0f, 1e-4f);
}

// An obstacle 4 ahead: the reach is 4 and nothing beyond it is collected.
// The holder and what lies behind the origin plane are never collected.
TEST_F(SfxShockwave, AnObstacleCutsTheReachAndOnlyWhatLiesAheadWithinItIsCollected)
{
    m_world.hasBox = true;
    m_world.box = m3dBOX{{-10.0f, -10.0f, 4.0f}, {10.0f, 10.0f, 5.0f}};
    WAVE_HEALTH* near = Victim(m3dV{0.0f, 0.0f, 2.0f});
    // Within the radius of the collection's end, but past the reach.
    WAVE_HEALTH* beyond = Victim(m3dV{0.0f, 0.0f, 5.8f});
    WAVE_HEALTH* behind = Victim(m3dV{0.0f, 0.0f, -1.0f});
    droSFX_SHOCKWAVE* wave = Wave();
    ASSERT_NE(wave, nullptr);
    EXPECT_NEAR(wave->GetReach(), 4.0f, 1e-3f);
    ASSERT_EQ(wave->GetVictimCount(), 1);
    EXPECT_EQ(wave->GetVictim(0), near->GetOwner());
    Run(wave, 20);
    EXPECT_EQ(near->taken.size(), 1u);
    EXPECT_TRUE(beyond->taken.empty());
    EXPECT_TRUE(behind->taken.empty());
    EXPECT_TRUE(m_holderHealth->taken.empty());
    EXPECT_NEAR(wave->GetFront(), 4.0f, 1e-3f);
}

// Strength: full on the axis, half at half the radius, none at the radius
// (that victim stays listed); each is hit once, when the front passes it,
// with the amount and impulse between their Min and Max.
TEST_F(SfxShockwave, EachVictimIsHitOnceAsTheFrontPassesWithStrengthFallingOffFromTheAxis)
{
    WAVE_HEALTH* onAxis = Victim(m3dV{0.0f, 0.0f, 3.0f});
    WAVE_HEALTH* half = Victim(m3dV{1.0f, 0.0f, 5.0f});
    WAVE_HEALTH* edge = Victim(m3dV{2.0f, 0.0f, 1.0f});
    droSFX_SHOCKWAVE* wave = Wave("dmgTypeName = \"shock\"\ndamageAmountMin = 100\nimpulseAmountMin = 20\n");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetVictimCount(), 3);

    Run(wave, 2);   // front 2
    EXPECT_TRUE(onAxis->taken.empty());
    Run(wave, 1);   // front 3
    EXPECT_NEAR(Amount(onAxis), 500.0f, 1e-2f);
    EXPECT_NEAR(onAxis->taken[0].impulse, 200.0f, 1e-2f);
    const dspPARAMS& params = onAxis->taken[0].params;
    EXPECT_EQ(params.sender.Get(), wave);
    EXPECT_EQ(params.shooter.Get(), m_holder);
    EXPECT_NEAR(params.origin.z, 3.0f, 1e-4f);
    EXPECT_NEAR(params.direction.z, 1.0f, 1e-4f);
    EXPECT_TRUE(half->taken.empty());
    Run(wave, 2);   // front 5
    EXPECT_NEAR(Amount(half), 300.0f, 1e-2f);
    EXPECT_NEAR(half->taken[0].impulse, 110.0f, 1e-2f);

    Run(wave, 20);
    EXPECT_EQ(onAxis->taken.size(), 1u);
    EXPECT_EQ(half->taken.size(), 1u);
    EXPECT_TRUE(edge->taken.empty());
    ASSERT_EQ(wave->GetVictimCount(), 1);
    EXPECT_EQ(wave->GetVictim(0), edge->GetOwner());
}

// The spline scales the strength by the travelled fraction: at the start
// its value at 0, further on its value there.
TEST_F(SfxShockwave, TheSplineScalesTheStrengthAlongTheWave)
{
    WAVE_HEALTH* atStart = Victim(m3dV{0.0f, 0.0f, 0.0f});
    WAVE_HEALTH* further = Victim(m3dV{0.0f, 0.0f, 5.0f});
    droSFX_SHOCKWAVE* wave = Wave("dmgTypeName = \"shock\"\ndist_attenuation_spline = \"0;0.5|1;0.1\"\n");
    ASSERT_NE(wave, nullptr);
    Run(wave, 1);
    EXPECT_NEAR(Amount(atStart), 250.0f, 0.5f);
    Run(wave, 10);
    EXPECT_NEAR(Amount(further), 150.0f, 0.5f);
}

// A wave without size or speed is warned about and does nothing; an
// unknown damage type hits nobody and keeps its victims; a victim that is
// gone is dropped; the holder gone, the front stops.
TEST_F(SfxShockwave, BadClassesUnknownTypesAndGoneVictimsHitNothing)
{
    WAVE_HEALTH* victim = Victim(m3dV{0.0f, 0.0f, 2.0f});
    for (const char* keys : {"cylinderRad = 0\n", "velSpread = -1\n", "radMaxSpread = 0\n"}) {
        testing::internal::CaptureStderr();
        droSFX_SHOCKWAVE* wave = Wave(std::string("dmgTypeName = \"shock\"\n") + keys);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(wave, nullptr) << keys;
        EXPECT_NE(said.find("must be above 0"), std::string::npos) << keys;
        EXPECT_EQ(wave->GetVictimCount(), 0) << keys;
        Run(wave, 30);
        EXPECT_FLOAT_EQ(wave->GetFront(), 0.0f) << keys;
    }
    EXPECT_TRUE(victim->taken.empty());

    droSFX_SHOCKWAVE* unknown = Wave("dmgTypeName = \"no_such_type\"\n");
    ASSERT_NE(unknown, nullptr);
    Run(unknown, 30);
    EXPECT_TRUE(victim->taken.empty());
    EXPECT_EQ(unknown->GetVictimCount(), 1);
    // Removed before the front reaches it: dropped, and never collected again.
    droSFX_SHOCKWAVE* pending = Wave();
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(pending->GetVictimCount(), 1);
    iaMANAGER::Get().RemoveObject(victim->GetOwner(), nullptr);
    RunFrame();
    Run(pending, 1);
    EXPECT_EQ(pending->GetVictimCount(), 0);
    droSFX_SHOCKWAVE* later = Wave();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetVictimCount(), 0);

    WAVE_HEALTH* far = Victim(m3dV{0.0f, 0.0f, 8.0f});
    droSFX_SHOCKWAVE* wave = Wave();
    ASSERT_NE(wave, nullptr);
    Run(wave, 2);
    iaMANAGER::Get().RemoveObject(m_holder, nullptr);
    RunFrame();
    Run(wave, 20);
    EXPECT_NEAR(wave->GetFront(), 2.0f, 1e-4f);
    EXPECT_TRUE(far->taken.empty());
}

// A weapon nobody holds aims the wave along its own entity's facing, and
// stands as the shooter.
TEST_F(SfxShockwave, AnUnheldWeaponAimsTheWaveItself)
{
    m_weapon->SetHolder(nullptr);
    m3dMATR facing;
    facing.SetIdentity();
    const m3dV z{1.0f, 0.0f, 0.0f};
    const m3dV y{0.0f, 1.0f, 0.0f};
    const m3dV x{0.0f, 0.0f, -1.0f};
    facing.SetAxes(m3dV{0.0f, 0.0f, 0.0f}, &x, &y, &z);
    m_gun->GetInstance()->SetMatrix(facing);
    WAVE_HEALTH* ahead = Victim(m3dV{3.0f, 0.0f, 0.0f});
    droSFX_SHOCKWAVE* wave = Wave();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetHolder(), m_gun);
    EXPECT_NEAR(wave->GetAxis().x, 1.0f, 1e-5f);
    Run(wave, 4);
    ASSERT_EQ(ahead->taken.size(), 1u);
    EXPECT_EQ(ahead->taken[0].params.shooter.Get(), m_gun);
}

}   // namespace
