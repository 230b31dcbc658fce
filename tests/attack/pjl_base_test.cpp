// Projectiles on a headless world: the class keys, the damage scale by
// flown distance, the ricochet direction, the end by "cdtMax", "timeTerm"
// removal, glass and water, the shooter ignored for the first 2.0 m, and
// the point-aimed and display copies that deal no damage.
#include "engine/attack/pjl_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/dsp_params.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/online/gs_player_list.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/damage/fake_weapon_list.h"

namespace {

// A shooter that keeps the hit notices of its projectiles.
class LISTENING_SHOOTER : public entENTITY {
public:
    // Records the notice and then passes the message on, so the shooter still reacts as a plain
    // entity does and the sender gets the base class's result.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        // The notice arrives as a pointer inside an integer. It is copied here so that a test can
        // read it after the send has returned, and a zero value is never dereferenced.
        if (id == pjlMSG_HIT && data)
            notices.push_back(*reinterpret_cast<const pjlHIT_NOTICE*>(data));
        return entENTITY::DefaultMessage(id, data, sender);
    }
    std::vector<pjlHIT_NOTICE> notices;
};

// A dispatcher that keeps the parameters of every damage handed to it.
class RECORDING_DSP final : public dspDESC {
public:
    // Adds one entry per call, so the length of the list counts the damage calls and each entry
    // gives the scale of one.
    void ApplyDamage(dspPARAMS& params) override { received.push_back(params.dmgScale); }
    // Static because the dispatcher is reached by its registered name and the tests hold no
    // pointer to it. Entries therefore outlive the object, and whoever counts them has to clear
    // the list first.
    static std::vector<float> received;
};
std::vector<float> RECORDING_DSP::received;

// Gives each test a collision world it can shape, the recording dispatcher and a fixed frame. At
// 0.033 s a projectile of 30 m/s flies 0.99 m per update, and the step counts in the tests rest on
// that figure.
class PjlBase : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(pjlRegister());
        // The engine gets the address of a fixture member, so TearDown has to set it back to null
        // before the fixture is destroyed.
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(0.033f);
        BRAND* registry = dspCreateDispatcherRegistry();
        // Needs the registry created just above. The name has to match the dispatcher name that
        // Launch puts into its launch data.
        RegisterClass<RECORDING_DSP>("t_rec", "dsp_base", registry);
        RECORDING_DSP::received.clear();
        // The lookup is global and one test installs its own. Clearing it here and in TearDown
        // keeps that answer out of the other tests.
        pjlSetRicochetLookup(nullptr);
    }
    void TearDown() override
    {
        pjlSetRicochetLookup(nullptr);
        dspDestroyDispatcherRegistry();
        objSetPhysWorld(nullptr);
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }

    // A started projectile of a class derived from `pjl_base` with `text`.
    pjlBASE* Launch(const std::string& text, const m3dV& velocity, const m3dV& acceleration = {0, 0, 0},
                    entENTITY* shooter = nullptr, uint32_t flags = 0, float life = -1.0f, entENTITY* sender = nullptr)
    {
        // The counter gives each launch a class name of its own (t_pjl_0, t_pjl_1 and so on), so a
        // test can launch in a loop with different keys without deriving the same name twice.
        const std::string name = "t_pjl_" + std::to_string(m_classes++);
        Derive(name.c_str(), "pjl_base", text);
        auto* pjl = dynamic_cast<pjlBASE*>(Make(name.c_str(), "pjl"));
        if (!pjl)
            return nullptr;
        // The launch data lives on this stack frame and is handed over as an integer. It is valid
        // only until this function returns, so the projectile has to take what it needs during
        // StartObject.
        pjlLAUNCH launch;
        launch.velocity = velocity;
        launch.acceleration = acceleration;
        launch.shooter = shooter;
        launch.sender = sender;
        launch.dispatcherName = dsSTRING("t_rec");
        launch.flags = flags;
        launch.timeToTarget = life;
        // A projectile that fails to start is still owned here, so it is deleted and the caller
        // gets null. That is why the tests assert on the result before they use it.
        if (!iaMANAGER::Get().StartObject(pjl, reinterpret_cast<intptr_t>(&launch))) {
            delete pjl;
            return nullptr;
        }
        return pjl;
    }
    // Removal shows as a flag on the object, which is why the tests can still read a projectile
    // through its pointer right after the update that removed it.
    static bool Removed(const pjlBASE* pjl) { return (pjl->GetFlags() & iaFLAG_DEAD) != 0; }
    // A hit on the object of a new instance whose collision word is `bits`.
    cdtRESULT ObjectHit(uint32_t bits, const m3dV& point)
    {
        objINSTANCE* instance = NewInstance("target");
        m3dOBJECT* node = m3dOBJECT::Create();
        // The same index 0 is used below to fetch the object and to fill the hit, so the three
        // have to agree.
        node->nodeIndex = 0;
        phystest::FillCube(*node, point);
        instance->AdoptTree(node);
        // Comes after the tree is adopted and before GetObject, which looks the node up by its
        // index.
        instance->BuildObjectTable(false);
        const int32_t index = 0;
        m3dOBJECT* object = instance->GetObject(index);
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure and the check below guards the pointer.
        EXPECT_NE(object, nullptr);
        if (object)
            object->flags64[0] |= bits;
        cdtRESULT hit;
        // The hit names the instance and the object index rather than the node itself, so the bits
        // set above are found again through the instance.
        hit.Set(instance, index, 1.0f, point, 0, cdtHIT | cdtKIND_FACE);
        return hit;
    }

    phystest::TEST_WORLD m_world;
    // Number of classes derived so far by Launch, used only to build unique names.
    int m_classes = 0;
};

// The keys include values outside the range on purpose: a probability of 4 has to come out as 1,
// and a spread of -1 as 0.
TEST_F(PjlBase, TheClassReadsItsKeysAndClampsTheRicochetValues)
{
    Derive("t_keys", "pjl_base",
           "isAlignWithSpeed = true\nisNoFlyThroughGlass = true\nisExplodeOnTimeout = true\ntimeTerm = 0.5\n"
           "cdtMax = 3\ndistFullDamage = 10\ndistNoDamage = 30\nricochetProbability = 4\nricochetDirRand = -1\n");
    const auto* desc = dynamic_cast<pjlBASE_DESC*>(Desc("t_keys"));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->flags, pjlALIGN_WITH_SPEED | pjlNO_FLY_THROUGH_GLASS | pjlEXPLODE_ON_TIMEOUT);
    EXPECT_FLOAT_EQ(desc->timeTerm, 0.5f);
    EXPECT_EQ(desc->cdtMax, 3);
    EXPECT_FLOAT_EQ(desc->ricochetProbability, 1.0f);
    EXPECT_FLOAT_EQ(desc->ricochetDirRand, 0.0f);
    // No key in the text sets this; the expected value equals the frame time given in SetUp.
    EXPECT_FLOAT_EQ(desc->GetMaxElapsedTime(), 0.033f);
    // A derived class keeps its parent's flags unless it names them.
    Derive("t_keys_child", "t_keys", "isNoFlyThroughGlass = false\n");
    const auto* child = dynamic_cast<pjlBASE_DESC*>(Desc("t_keys_child"));
    ASSERT_NE(child, nullptr);
    // Only the glass flag is gone. The two flags the child does not name, and its collision limit,
    // still come from the parent.
    EXPECT_EQ(child->flags, pjlALIGN_WITH_SPEED | pjlEXPLODE_ON_TIMEOUT);
    EXPECT_EQ(child->cdtMax, 3);
}

// Between the limits the factor is the share of the range still ahead: at 20 m with limits 10 and
// 30 it is (30 - 20) / (30 - 10) = 0.5. Both limits belong to the flat parts, so 10 m gives 1 and
// 30 m gives 0.
TEST_F(PjlBase, TheDamageFallsOffLinearlyBetweenFullAndNoDamage)
{
    struct CASE {
        float distance, full, none, factor;
    };
    // The last two rows show that a zero for either limit switches the falloff off: 40 m gives 1
    // although it lies beyond the other limit.
    const CASE cases[] = {
        {5, 10, 30, 1.0f},  {10, 10, 30, 1.0f}, {20, 10, 30, 0.5f}, {30, 10, 30, 0.0f},
        {40, 10, 30, 0.0f}, {40, 0, 30, 1.0f},  {40, 10, 0, 1.0f},
    };
    for (const CASE& c : cases)
        EXPECT_FLOAT_EQ(pjlDistanceFactor(c.distance, c.full, c.none), c.factor) << c.distance << " " << c.full;
}

TEST_F(PjlBase, AHitAfterTwentyMetresGetsHalfTheScaleAndAfterFortyNone)
{
    const float distances[] = {20.0f, 40.0f};
    const float scales[] = {0.5f, 0.0f};
    // Runs the whole path from launch to damage: the projectile flies into a wall whose near face
    // stands at the tested distance, and the scale is read from what the dispatcher received.
    for (int i = 0; i < 2; ++i) {
        RECORDING_DSP::received.clear();
        m_world.hasBox = true;
        m_world.box = m3dBOX{{distances[i], -2, -2}, {distances[i] + 1, 2, 2}};
        pjlBASE* pjl = Launch("distFullDamage = 10\ndistNoDamage = 30\n", {30, 0, 0});
        ASSERT_NE(pjl, nullptr);
        // At 0.99 m per update the wall at 40 m is reached after about 41 updates. The limit of
        // 200 only keeps a projectile that misses from looping without end.
        for (int n = 0; n < 200 && RECORDING_DSP::received.empty(); ++n)
            pjl->Update();
        ASSERT_EQ(RECORDING_DSP::received.size(), 1u) << distances[i];
        // The falloff range is 20 m wide, so a tolerance of 0.02 allows for 0.4 m of difference in
        // the distance.
        EXPECT_NEAR(RECORDING_DSP::received[0], scales[i], 0.02f) << distances[i];
        // A wall that is neither glass nor water stops it; "timeTerm" -1
        // removes it at once.
        EXPECT_TRUE(pjl->IsEnded());
        EXPECT_TRUE(Removed(pjl));
    }
}

TEST_F(PjlBase, TheShootersDamageUpgradeForTheSendersGunTypeScalesItsDamage)
{
    // The fake list is registered with the kind mask of a weapon list, which lets
    // propFindWpnListBase find it in the shooter's container below.
    RegisterKindClass<weapon_test::FAKE_WEAPONS_DESC, weapon_test::FAKE_WEAPONS>(
        "t_weapons", "prop_base", propGetBrand(), propGetKindMask(propKIND_WPN_LIST_BASE), &propDESC::s_classMask);
    Derive("t_gunner", "entity", "properties {\n w {\n  type = \"t_weapons\"\n }\n}\n");
    entENTITY* shooter = StartEntity("t_gunner", "gunner");
    ASSERT_NE(shooter, nullptr);
    auto* list = dynamic_cast<weapon_test::FAKE_WEAPONS*>(propFindWpnListBase(shooter->GetContainer()));
    ASSERT_NE(list, nullptr);
    // The grade the projectile is expected to pick up; 2.5 cannot be mistaken for the neutral
    // scale of 1.
    list->grade.damage = 2.5f;
    // The sender: a weapon item of the gun type "rifle".
    psLOADER loader;
    dsREF_PTR<wpnWEAPON_DESC> desc(new wpnWEAPON_DESC());
    desc->ReadParams(loader.ParseText(dsSTRING("wpnType = \"rifle\"\n"), "x", "", "mem"), "test");
    entENTITY* gun = StartEntity("entity", "gun");
    ASSERT_NE(gun, nullptr);
    auto* weapon = new wpnWEAPON();
    // The weapon is built by hand, so it gets its description first, then its place in the
    // container, and is attached last.
    weapon->SetDesc(desc.Get());
    gun->GetContainer()->AppendPlain(weapon);
    weapon->Attach(gun, propCREATE_CONTEXT());

    // The upgrade scales a projectile of the shooter's weapon; without the
    // sender (no gun type) or without the shooter it does not.
    struct CASE {
        entENTITY* shooter;
        entENTITY* sender;
        float scale;
    };
    // Only the first row has both halves: the shooter, whose list holds the upgrade, and the
    // sender, whose weapon gives the gun type. Each other row takes one of them away and expects
    // the plain scale.
    const CASE cases[] = {{shooter, gun, 2.5f}, {shooter, nullptr, 1.0f}, {nullptr, gun, 1.0f}};
    m_world.hasBox = true;
    // A near wall keeps the flight short: three updates reach 2.97 m and the fourth crosses 3 m.
    m_world.box = m3dBOX{{3, -2, -2}, {4, 2, 2}};
    for (const CASE& c : cases) {
        RECORDING_DSP::received.clear();
        pjlBASE* pjl = Launch("", {30, 0, 0}, {0, 0, 0}, c.shooter, 0, -1.0f, c.sender);
        ASSERT_NE(pjl, nullptr);
        for (int n = 0; n < 50 && RECORDING_DSP::received.empty(); ++n)
            pjl->Update();
        ASSERT_EQ(RECORDING_DSP::received.size(), 1u) << c.scale;
        EXPECT_FLOAT_EQ(RECORDING_DSP::received[0], c.scale);
    }
}

TEST_F(PjlBase, ItsShooterHearsOfEachHitWithTheDistanceFlown)
{
    static dsCLASS_MASK listenerMask;
    // The class keeps the plain entity's description functions and replaces only the one that
    // creates the object, so StartEntity yields a shooter that records its notices.
    BrandRegisterKindClass(iaGetActorBrand(), "t_listener", "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                           &iaCreateActorObject<LISTENING_SHOOTER>, listenerMask, &iaGetEntityClassMask());
    auto* shooter = dynamic_cast<LISTENING_SHOOTER*>(StartEntity("t_listener", "listener"));
    ASSERT_NE(shooter, nullptr);
    m_world.hasBox = true;
    m_world.box = m3dBOX{{10, -2, -2}, {11, 2, 2}};
    pjlBASE* pjl = Launch("", {30, 0, 0}, {0, 0, 0}, shooter);
    ASSERT_NE(pjl, nullptr);
    // Stops at the first notice, so the size check below also shows that a single hit sends no
    // second one.
    for (int n = 0; n < 50 && shooter->notices.empty(); ++n)
        pjl->Update();
    ASSERT_EQ(shooter->notices.size(), 1u);
    EXPECT_TRUE(shooter->notices[0].hit.IsHit());
    EXPECT_NEAR(shooter->notices[0].hit.point.x, 10.0f, 0.05f);
    // The distance flown before the hitting step: less than the 10 m to the wall.
    EXPECT_GT(shooter->notices[0].distTravelled, 8.0f);
    // Ten updates give 9.9 m and the eleventh meets the wall, so the notice carries about 9.9. A
    // distance measured up to the wall would be 10 and fail here.
    EXPECT_LT(shooter->notices[0].distTravelled, 10.0f);

    // A shooter with a quiet flag hears nothing.
    shooter->notices.clear();
    shooter->SetEntityFlags(0x8);
    pjlBASE* quiet = Launch("", {30, 0, 0}, {0, 0, 0}, shooter);
    ASSERT_NE(quiet, nullptr);
    // The notices cannot end this loop because none is expected, so it waits for the projectile to
    // end. The check after it proves that the wall was really hit and the empty list is not just a
    // miss.
    for (int n = 0; n < 50 && !quiet->IsEnded(); ++n)
        quiet->Update();
    EXPECT_TRUE(quiet->IsEnded());
    EXPECT_TRUE(shooter->notices.empty());
}

TEST_F(PjlBase, ItsScriptReadsItsShootersScriptObject)
{
    Derive("t_shooter", "entity", "#ssl_begin\nvar shots : int\n#ssl_end\n");
    entENTITY* shooter = StartEntity("t_shooter", "shooter");
    ASSERT_NE(shooter, nullptr);
    ASSERT_TRUE(shooter->GetSslObj());
    // The projectile class needs a script block of its own; without a script object there would be
    // nothing to call the function on.
    const std::string script = "#ssl_begin\nvar hits : int\n#ssl_end\n";
    // The cast gives both entries of the list the same type, which the loop needs to deduce it
    // from a bare null.
    for (entENTITY* who : {shooter, static_cast<entENTITY*>(nullptr)}) {
        pjlBASE* pjl = Launch(script, {30, 0, 0}, {0, 0, 0}, who);
        ASSERT_NE(pjl, nullptr);
        const sslOBJ_REF object = pjl->GetSslObj();
        ASSERT_TRUE(object);
        dsDATA result;
        ASSERT_TRUE(object.CallFuncByName(dsSTRID("GetShooterSsl"), nullptr, 0, &result).IsOk());
        // A shot without a shooter has to give an empty reference, and the call itself still
        // succeeds.
        EXPECT_EQ(dsDataToSslRef(result), who ? who->GetSslObj() : sslOBJ_REF());
    }
}

// With no spread the result is the velocity mirrored at the surface and brought to length one:
// (10, -10, 0) off a floor becomes (10, 10, 0), then about (0.707, 0.707, 0).
TEST_F(PjlBase, ARicochetMirrorsExactlyOrSpreadsWithinTheGrazingAngle)
{
    const m3dV n{0, 1, 0};
    const m3dV v{10, -10, 0};
    const m3dV mirror = pjlRicochetDirection(v, n, 0.0f);
    EXPECT_NEAR(mirror.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(mirror.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(mirror.z, 0.0f, 1e-5f);
    // Full spread: at most the grazing angle (45 degrees here) off the
    // mirror direction, and some draws are off it.
    float widest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const m3dV d = pjlRicochetDirection(v, n, 1.0f);
        // The angle below is measured between unit vectors, so the length has to be 1 for that
        // measurement to mean anything.
        EXPECT_NEAR(d.Length(), 1.0f, 1e-3f);
        widest = std::max(widest, m3dV::AngleUnitDeg(d, mirror));
    }
    EXPECT_LE(widest, 45.0f + 0.5f);
    // Without this lower bound, a function that ignored the spread and returned the mirror
    // direction each time would pass.
    EXPECT_GT(widest, 5.0f);
    // A grazing bounce leaves little room: 10 degrees off the surface.
    const m3dV grazing{std::cos(10.0f * m3dDEG_TO_RAD), -std::sin(10.0f * m3dDEG_TO_RAD), 0};
    const m3dV grazingMirror = pjlRicochetDirection(grazing, n, 0.0f);
    // Here the same full spread may turn the direction by 10 degrees at most, where the steeper
    // shot above had 45. A wider turn could send the bounce into the surface.
    for (int i = 0; i < 100; ++i)
        EXPECT_LE(m3dV::AngleUnitDeg(pjlRicochetDirection(grazing, n, 1.0f), grazingMirror), 10.0f + 0.5f);
}

TEST_F(PjlBase, CdtMaxOneEndsAtTheFirstCollisionThatLetsItThrough)
{
    m_world.hasBox = true;
    m_world.box = m3dBOX{{5, -2, -2}, {6, 2, 2}};
    pjlBASE* pjl = Launch("cdtMax = 1\ntimeTerm = 5\n", {30, 0, 0});
    ASSERT_NE(pjl, nullptr);
    // The wall at 5 m is crossed in the sixth update (5.94 m), well inside the limit of 30.
    for (int n = 0; n < 30 && !pjl->IsEnded(); ++n)
        pjl->Update();
    EXPECT_TRUE(pjl->IsEnded());
    EXPECT_EQ(pjl->GetHitCount(), 1);
    // "timeTerm" 5 keeps the ended projectile for five seconds.
    EXPECT_FALSE(Removed(pjl));
    // Long frames stand in for waiting. After one step 2.6 s have passed and the projectile stays;
    // after the second it is 5.2 s, more than the 5 s of the key, and it goes. SetUp restores the
    // short frame for the next test.
    gsFRAME_STATE::SetFrameTime(2.6f);
    pjl->Update();
    EXPECT_FALSE(Removed(pjl));
    pjl->Update();
    EXPECT_TRUE(Removed(pjl));
}

TEST_F(PjlBase, GlassAndWaterDecideWhetherItFliesOnStopsOrHalvesItsDamage)
{
    // Each row gives the class keys and the object's bits, then whether the hit ends the flight
    // and which scale the damage gets. Damage is expected in every row, also where the projectile
    // flies on.
    struct CASE {
        const char* keys;
        uint32_t bits;
        bool ends;
        float scale;
    };
    const CASE cases[] = {
        // Glass lets it through, unless the class says otherwise (then it
        // tries to ricochet, and without a ricochet chance it stops).
        {"", pjlOBJ_GLASS, false, 1.0f},
        {"isNoFlyThroughGlass = true\n", pjlOBJ_GLASS, true, 1.0f},
        // 0x20 makes it no glass: a plain surface stops it.
        {"", pjlOBJ_GLASS | pjlOBJ_NOT_GLASS, true, 1.0f},
        {"", pjlOBJ_WATER, false, 1.0f},
        {"isNoFlyThroughWater = true\n", pjlOBJ_WATER, true, 0.5f},
    };
    for (const CASE& c : cases) {
        RECORDING_DSP::received.clear();
        // The long removal time keeps an ended projectile around, because it is hit a second time
        // below.
        pjlBASE* pjl = Launch(std::string(c.keys) + "timeTerm = 5\n", {30, 0, 0});
        ASSERT_NE(pjl, nullptr);
        const cdtRESULT hit = ObjectHit(c.bits, {3, 0, 0});
        // Hit is called directly, without any flight, so the outcome depends only on the object's
        // bits and the class keys.
        pjl->Hit(&hit);
        EXPECT_EQ(pjl->IsEnded(), c.ends) << c.keys << c.bits;
        ASSERT_EQ(RECORDING_DSP::received.size(), 1u) << c.keys << c.bits;
        EXPECT_FLOAT_EQ(RECORDING_DSP::received[0], c.scale) << c.keys << c.bits;
        // An ended projectile deals no more damage.
        pjl->Hit(&hit);
        // One that flew through is still live and deals its damage again, which makes two entries;
        // one that ended stays at one.
        EXPECT_EQ(RECORDING_DSP::received.size(), c.ends ? 1u : 2u) << c.keys << c.bits;
    }
}

TEST_F(PjlBase, WithoutARicochetChanceItNeverBouncesAndWithOneItDoes)
{
    struct CASE {
        const char* keys;
        bool bounces;
    };
    const CASE cases[] = {
        {"ricochetProbability = 0\n", false},
        {"ricochetProbability = 1\n", true},
    };
    // Fixes the surface's answer at 1 for any hit, so that the probability key alone decides
    // between the two rows and no draw can make the test fail by chance.
    pjlSetRicochetLookup([](const cdtRESULT&) { return 1.0f; });
    for (const CASE& c : cases) {
        // Glass under "isNoFlyThroughGlass" tries a ricochet, off the
        // normal of the hit face.
        const cdtRESULT hit = ObjectHit(pjlOBJ_GLASS, {3, 0, 0});
        m3dV normal;
        // The normal is taken from the hit itself, so the test need not know which way the chosen
        // face of the cube points.
        ASSERT_TRUE(hit.GetNormal(normal));
        // The shot goes straight into the face at 30 m/s, opposite to the normal.
        pjlBASE* pjl = Launch(std::string(c.keys) + "isNoFlyThroughGlass = true\ntimeTerm = 5\n", normal * -30.0f);
        ASSERT_NE(pjl, nullptr);
        pjl->Hit(&hit);
        EXPECT_EQ(!pjl->IsEnded(), c.bounces) << c.keys;
        if (c.bounces) {
            // A bounce turns the speed along the normal from -30 to about +30, so this checks both
            // that the direction is reversed and that almost no speed is lost.
            EXPECT_GT(m3dV::Dot(pjl->GetMover()->GetVelocity(), normal), 29.0f);
        }
    }
}

TEST_F(PjlBase, TheShooterIsIgnoredForTheFirstTwoMetres)
{
    entENTITY* shooter = StartEntity("entity", "shooter");
    ASSERT_NE(shooter, nullptr);
    pjlBASE* pjl = Launch("", {30, 0, 0}, {0, 0, 0}, shooter);
    ASSERT_NE(pjl, nullptr);
    // Looks the shooter up in the filter the mover uses for its collision tests. The entries are
    // weak references, so each is resolved before it is compared.
    auto ignored = [&] {
        auto* filter = dynamic_cast<physPOINT_FILTER*>(pjl->GetMover()->GetFilter());
        for (const dsWEAK_REF<entENTITY>& entry : filter->ignored)
            if (entry.Get() == shooter)
                return true;
        return false;
    };
    EXPECT_TRUE(ignored());
    // Runs only while the next step still ends short of the limit: from 0 to 0.99 m and on to 1.98
    // m. The update after the loop reaches 2.97 m, and that is the one that has to drop the
    // shooter.
    while (pjl->GetDistTravelled() + 30.0f * 0.033f < pjlSHOOTER_SAFE_DISTANCE) {
        pjl->Update();
        EXPECT_TRUE(ignored()) << pjl->GetDistTravelled();
    }
    pjl->Update();
    EXPECT_GE(pjl->GetDistTravelled(), pjlSHOOTER_SAFE_DISTANCE);
    EXPECT_FALSE(ignored());
}

TEST_F(PjlBase, APlayerNearItsFlightHearsAFlyByUnlessItFiredTheShot)
{
    // The property types and the machine's state types have to be known before Launch derives a
    // class whose text uses them.
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    fsmRegisterFsmTypes();
    // Its machine leaves UNDEF for FLEW on "FLY_BY".
    const std::string machine = "properties {\n fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
                                " states {\n  UNDEF { type = \"base\"\n onEvent { FLY_BY = \"FLEW\" }\n"
                                "   links = [ { type = \"inst\"\n state = \"FLEW\" } ] }\n"
                                "  FLEW { type = \"base\" }\n }\n }\n }\n}\n";
    entENTITY* listener = StartEntity("entity", "listener");
    entENTITY* shooter = StartEntity("entity", "shooter");
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(shooter, nullptr);
    // The player list is global, so it is emptied at the end of the test. The listener joins as a
    // player that is not local.
    gsGetPlayerList().AddEntity(listener, sslOBJ_REF(), false);
    struct CASE {
        const char* keys;
        float sideways;   // the listener's distance off the launch point
        bool localShooter;
        bool heard;
    };
    // The default range is 2; a frame flies 0.033 m.
    const CASE cases[] = {
        {"flybyProb = 1\n", 1.0f, false, true},
        {"flybyProb = 1\n", 3.0f, false, false},
        {"flybyProb = 1\nflybyRange = 4\n", 3.0f, false, true},
        {"flybyProb = 0\n", 1.0f, false, false},
        {"flybyProb = 1\n", 1.0f, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + std::to_string(c.sideways) + (c.localShooter ? " local" : ""));
        listener->GetInstance()->SetPosition(m3dV{0.0f, c.sideways, 0.0f});
        if (c.localShooter)
            gsGetPlayerList().AddEntity(shooter, sslOBJ_REF(), true);
        // The keys follow the closed properties block, so they are read as keys of the projectile
        // class itself. At 1 m/s one frame hardly moves it, and the sideways distance is
        // practically the distance to the listener.
        pjlBASE* pjl = Launch(machine + c.keys, {1.0f, 0, 0}, {0, 0, 0}, shooter);
        ASSERT_NE(pjl, nullptr);
        auto* fsm = dynamic_cast<propFSM*>(propFindFsm(pjl->GetContainer()));
        ASSERT_NE(fsm, nullptr);
        auto* root = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
        ASSERT_NE(root, nullptr);
        const auto current = [root] { return std::string(root->GetStateName(root->GetCurrent()).GetStr()); };
        // Checked before the update, so that a change seen afterwards can only come from the
        // flight.
        EXPECT_EQ(current(), "UNDEF");
        pjl->Update();
        // The machine takes the move at its next step.
        fsm->Advance(0.033f);
        EXPECT_EQ(current(), c.heard ? "FLEW" : "UNDEF");
        // Takes the projectile away so that the next row starts without it.
        iaMANAGER::Get().RemoveObject(pjl, nullptr);
    }
    gsGetPlayerList().Clear();
}

TEST_F(PjlBase, APointAimedOrDisplayCopyDealsNoDamage)
{
    pjlBASE* aimed = Launch("timeTerm = 5\n", {30, 0, 0}, {0, 0, 0}, nullptr, pjlLAUNCH_AIMED, 0.5f);
    ASSERT_NE(aimed, nullptr);
    // No bits are set, so this is a plain surface, the kind that stops a projectile.
    const cdtRESULT hit = ObjectHit(0, {3, 0, 0});
    aimed->Hit(&hit);
    EXPECT_TRUE(aimed->IsEnded());
    pjlBASE* copy = Launch("timeTerm = 5\n", {30, 0, 0});
    ASSERT_NE(copy, nullptr);
    // Set after the launch and before the hit: the copy starts like any other projectile and only
    // its damage is switched off.
    pjlSetNoDamage(copy);
    copy->Hit(&hit);
    EXPECT_TRUE(RECORDING_DSP::received.empty());
    EXPECT_TRUE(pjlIsProjectile(copy));
    EXPECT_FALSE(pjlIsProjectile(StartEntity("entity", "plain")));
    // The aimed one ends at its time to target.
    pjlBASE* timed = Launch("", {30, 0, 0}, {0, 0, 0}, nullptr, pjlLAUNCH_AIMED, 0.1f);
    ASSERT_NE(timed, nullptr);
    // Nothing is put in its way here, so time has to end it: three updates make 0.099 s and the
    // fourth passes 0.1 s.
    for (int n = 0; n < 10 && !timed->IsEnded(); ++n)
        timed->Update();
    EXPECT_TRUE(timed->IsEnded());
    EXPECT_TRUE(Removed(timed));
    EXPECT_TRUE(RECORDING_DSP::received.empty());
}

TEST_F(PjlBase, MessageTwelveFiftyRemovesIt)
{
    pjlBASE* pjl = Launch("", {30, 0, 0});
    ASSERT_NE(pjl, nullptr);
    // The flag is read right after the send, so the message has to take effect at once and not at
    // the next update.
    iaSendMessage(pjl, pjlMSG_REMOVE, 0, nullptr);
    EXPECT_TRUE(Removed(pjl));
}

}   // namespace
