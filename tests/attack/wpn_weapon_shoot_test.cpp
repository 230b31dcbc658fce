// The weapon item's shots, with a weapon class made in the test: the
// "shooter" setup (attacks in order, setups and clips by number), tips in
// turn, the origin request and the cap on its offset, the forced attack,
// the muzzle check of local players, an empty clip and one holding less
// than the shot's cost, the "on"/"off" commands, and the user with the
// owner reference it sets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/anim/anm_body_set.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dsp_desc.h"
#include "engine/level/gs_level.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

struct SHOT {
    int16_t attack;
    m3dV origin;
    m3dV direction;
    float ammo;
};
std::vector<SHOT>* gShots = nullptr;
// Called from each dispatch after it is recorded (null: nothing).
void (*gOnDispatch)() = nullptr;

class RECORDING_DISPATCHER final : public dspDESC {
public:
    void Dispatch(atkSHOT_CONTEXT& context) override
    {
        if (gShots)
            gShots->push_back(SHOT{context.attackIndex, context.origin, context.direction, context.ammo});
        if (gOnDispatch)
            gOnDispatch();
    }
};

class WpnWeaponShoot : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gShots = &m_shots;
        RegisterClass<RECORDING_DISPATCHER>("t_rec", "dsp_base", dspCreateDispatcherRegistry());
        ASSERT_TRUE(atkRegisterAttacks());
        gsClearCameras();
        gsAddCamera();
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        gsClearCameras();
        gsFRAME_STATE::SetFrameTime(0.0f);
        atkUnregisterAttacks();
        dspDestroyDispatcherRegistry();
        gShots = nullptr;
        gOnDispatch = nullptr;
        EntityTest::TearDown();
    }
    // A weapon of a class whose keys are `text`, on a started "gun": the
    // one given, or a new one.
    wpnWEAPON* Weapon(const char* text, wpnWEAPON* made = nullptr)
    {
        m_desc = dsREF_PTR<wpnWEAPON_DESC>(new wpnWEAPON_DESC());
        m_desc->ReadParams(m_loader.ParseText(dsSTRING(text), "x", "", "mem"), "test");
        m_gun = StartEntity("entity", "gun");
        m_weapon = made ? made : new wpnWEAPON();
        m_weapon->SetDesc(m_desc.Get());
        m_gun->GetContainer()->AppendPlain(m_weapon);
        m_weapon->Attach(m_gun, propCREATE_CONTEXT());
        m_weapon->Init();
        m_weapon->BuildAttackList();
        return m_weapon;
    }
    static wpnCMD_DATA Cmd(int32_t attack)
    {
        wpnCMD_DATA data;
        data.attack = attack;
        return data;
    }

    psLOADER m_loader;
    dsREF_PTR<wpnWEAPON_DESC> m_desc;
    entENTITY* m_gun = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    std::vector<SHOT> m_shots;
};

TEST_F(WpnWeaponShoot, TheShooterSetupTakesAttacksInOrderAndClipsByNumber)
{
    wpnWEAPON* weapon = Weapon("shooter = {\n"
                               "attack_2 = {\ndispatcher = \"t_rec\"\nclip = \"clip_1\" }\n"
                               "attack_1 = {\ndispatcher = \"t_rec\"\nclip = \"clip_1\" }\n"
                               "clip_1 = {\nammoClipMax = 3 }\n}\n");
    EXPECT_EQ(m_desc->attacks.size(), 1u);   // attack 2 came before attack 1
    EXPECT_EQ(m_desc->setups.size(), 2u);
    ASSERT_EQ(m_desc->clips.size(), 1u);
    EXPECT_EQ(m_desc->setups[0].clip, 0);
    ASSERT_EQ(weapon->GetAttacks().Count(), 1);
    EXPECT_EQ(weapon->GetWpnClipMax(0), 3);

    wpnWEAPON* plain = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\" } }\n");
    ASSERT_NE(plain->GetClip(0), nullptr);
    EXPECT_EQ(plain->GetClip(0), wpnDefaultClip());   // no "clip": the shared clip
    for (int i = 0; i < 5; ++i)
        plain->SendWpnCmd("shoot", 0);
    EXPECT_EQ(m_shots.size(), 5u);
}

TEST_F(WpnWeaponShoot, AClipPastTheDescribedOnesIsTheSharedClip)
{
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\nclip = \"clip_4\" }\n"
                               "clip_1 = {\nammoClipMax = 3 } }\n");
    EXPECT_EQ(weapon->GetClip(0), wpnDefaultClip());
}

TEST_F(WpnWeaponShoot, TwoTipsTakeTurnsStartingWithTheSecond)
{
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\n"
                               "tip = [\"cam_center\", \"cam_lower\"] } }\n");
    ASSERT_EQ(weapon->GetAttacks().GetAttack(0)->tips.size(), 2u);
    std::vector<int32_t> used;
    for (int i = 0; i < 4; ++i) {
        weapon->SendWpnCmd("shoot", 0);
        used.push_back(weapon->GetAttacks().GetAttack(0)->currentTip);
    }
    EXPECT_EQ(used, (std::vector<int32_t>{1, 0, 1, 0}));
    ASSERT_EQ(m_shots.size(), 4u);
    EXPECT_NEAR(m_shots[0].origin.y, -0.25f, 1e-5f);   // cam_lower
    EXPECT_NEAR(m_shots[1].origin.y, 0.0f, 1e-5f);
}

TEST_F(WpnWeaponShoot, TheOriginRequestReplacesOrMovesTheOrigin)
{
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\ntip = [\"cam_center\"] } }\n");
    struct ANSWER {
        bool setOrigin;
        m3dV value;
    } answer{true, m3dV{5.0f, 6.0f, 7.0f}};
    weapon->Subscribe(
        wpnOriginRequestId(),
        [](void* self, void* data) {
            auto* a = static_cast<ANSWER*>(self);
            auto* request = static_cast<wpnORIGIN_REQUEST*>(data);
            if (a->setOrigin)
                request->origin = a->value;
            else
                request->offset = a->value;
        },
        &answer);
    atkSHOT_CONTEXT set;
    weapon->PrepareAttack(0, set);
    EXPECT_EQ(set.origin.x, 5.0f);
    EXPECT_TRUE(set.flags & atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN);

    answer = ANSWER{false, m3dV{0.0f, 0.0f, 0.1f}};
    gsFRAME_STATE::SetFrameTime(0.05f);
    atkSHOT_CONTEXT moved;
    weapon->PrepareAttack(0, moved);
    EXPECT_NEAR(moved.origin.z, 0.3f, 1e-5f);   // k = 2: 3 x 2 x 0.05
    EXPECT_NEAR(moved.origin.x, 0.0f, 1e-5f);
}

// An offset moves the origin along it at three times k a second, k being
// the offset's length a second but at most 4.
TEST_F(WpnWeaponShoot, AnOriginOffsetMovesAtMostTwelveUnitsASecond)
{
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\ntip = [\"cam_center\"] } }\n");
    m3dV offset{0.0f, 0.0f, 0.0f};
    weapon->Subscribe(
        wpnOriginRequestId(),
        [](void* self, void* data) { static_cast<wpnORIGIN_REQUEST*>(data)->offset = *static_cast<m3dV*>(self); },
        &offset);
    const struct {
        float length;
        float dt;
        float moved;
    } cases[] = {
        {0.2f, 0.05f, 0.6f},    // k = 4
        {10.0f, 0.05f, 0.6f},   // k capped at 4
        {10.0f, 0.5f, 6.0f},    // capped at 4: 3 x 4 x 0.5
        {1.0f, 0.5f, 3.0f},     // k = 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.dt) + " s");
        offset = m3dV{0.0f, c.length, 0.0f};
        gsFRAME_STATE::SetFrameTime(c.dt);
        atkSHOT_CONTEXT context;
        weapon->PrepareAttack(0, context);
        EXPECT_NEAR(context.origin.y, c.moved, 1e-4f);
        EXPECT_TRUE(context.flags & atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN);
    }
}

// A shot takes the attack's cost from its clip, or what is left when the
// clip holds less: the attack is told that amount.
TEST_F(WpnWeaponShoot, AClipHoldingLessThanTheCostGivesTheShotWhatIsLeft)
{
    wpnWEAPON* weapon = Weapon("shooter = {\n"
                               "attack_1 = {\ndispatcher = \"t_rec\"\nclip = \"clip_1\"\nshootAmmo = 3 }\n"
                               "clip_1 = {\nammoClipMax = 5 } }\n");
    const struct {
        float inClip;
        float shot;
        float left;
    } cases[] = {{5.0f, 3.0f, 2.0f}, {3.0f, 3.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, {0.5f, 0.5f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inClip);
        weapon->GetClip(0)->ammo = c.inClip;
        m_shots.clear();
        wpnCMD_DATA shoot = Cmd(0);
        weapon->Shoot(shoot);
        ASSERT_EQ(m_shots.size(), 1u);
        EXPECT_FLOAT_EQ(m_shots[0].ammo, c.shot);
        EXPECT_FLOAT_EQ(weapon->GetClip(0)->ammo, c.left);
    }
}

TEST_F(WpnWeaponShoot, AForcedAttackAndAnEmptyClip)
{
    wpnWEAPON* weapon = Weapon("shooter = {\n"
                               "attack_1 = {\ndispatcher = \"t_rec\" }\n"
                               "attack_2 = {\ndispatcher = \"t_rec\"\nclip = \"clip_1\"\nshootAmmo = 3 }\n"
                               "clip_1 = {\nammoClipMax = 5 } }\n");
    int32_t reported = 0;
    weapon->Subscribe(
        wpnShootEventId(), [](void* self, void*) { ++*static_cast<int32_t*>(self); }, &reported);
    weapon->GetClip(1)->ammo = 2.0f;
    weapon->SetForceAttackId(1);
    wpnCMD_DATA zero = Cmd(0);
    weapon->Shoot(zero);
    ASSERT_EQ(m_shots.size(), 1u);
    EXPECT_EQ(m_shots[0].attack, 1);             // attack 0 became 1
    EXPECT_EQ(weapon->GetClip(1)->ammo, 0.0f);   // a shot of 3 with 2 left costs 2
    weapon->Shoot(zero);
    EXPECT_EQ(m_shots.size(), 1u);   // the empty clip fires nothing
    EXPECT_EQ(reported, 2);          // and still reports the shot
    weapon->SetForceAttackId(2);     // no such attack
    weapon->Shoot(zero);
    EXPECT_EQ(m_shots.size(), 1u);
    EXPECT_EQ(reported, 3);
}

// An attack whose effect rebuilds the weapon's attack list (its class set
// up again) leaves the rows the shot started from gone: the shot is charged
// to the clip the weapon holds for that attack once the attack returns, and
// the next shot takes nothing of the old rows' focus.
wpnWEAPON* gRebuilt = nullptr;

TEST_F(WpnWeaponShoot, AnAttackThatRebuildsTheListIsChargedToTheNewClip)
{
    wpnWEAPON* weapon = Weapon("shooter = {\n"
                               "attack_1 = {\ndispatcher = \"t_rec\"\nclip = \"clip_1\"\n"
                               "tip = [\"cam_center\", \"cam_lower\"] }\n"
                               "clip_1 = {\nammoClipMax = 5 } }\n");
    weapon->GetClip(0)->ammo = 5.0f;
    gRebuilt = weapon;
    gOnDispatch = [] {
        gRebuilt->BuildAttackList();
        gRebuilt->GetClip(0)->ammo = 3.0f;
    };
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE(shot);
        m_shots.clear();
        weapon->SendWpnCmd("shoot", 0);
        ASSERT_EQ(m_shots.size(), 1u);
        // Each new list starts at its first tip, so each shot is the second.
        EXPECT_NEAR(m_shots[0].origin.y, -0.25f, 1e-5f);
        EXPECT_EQ(weapon->GetClip(0)->ammo, 2.0f);
    }
    gOnDispatch = nullptr;
    gRebuilt = nullptr;
}

// A target handler that sets the list up again (here twice, so that the
// new rows may sit where the old ones were) leaves the prepare's row gone:
// the shot takes the focus of the row the list holds then, never the one
// the prepare worked out for the old row.
TEST_F(WpnWeaponShoot, APrepareWhoseHandlerRebuildsTheListFiresFromTheNewRow)
{
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\nclip = \"clip_1\"\n"
                               "tip = [\"cam_center\"] }\nclip_1 = {\nammoClipMax = 5 } }\n");
    struct REBUILD {
        wpnWEAPON* weapon;
        wpnWEAPON_DESC* desc;
        int32_t left;
    } rebuild{weapon, m_desc.Get(), 1};
    weapon->Subscribe(
        wpnTargetRequestId(),
        [](void* self, void*) {
            auto* r = static_cast<REBUILD*>(self);
            if (r->left-- <= 0)
                return;
            r->desc->setups[0].tip = {dsSTRING("cam_lower")};
            r->weapon->BuildAttackList();
            r->weapon->BuildAttackList();
            r->weapon->GetClip(0)->ammo = 4.0f;
        },
        &rebuild);
    weapon->SendWpnCmd("shoot", 0);
    ASSERT_EQ(m_shots.size(), 1u);
    EXPECT_NEAR(m_shots[0].origin.y, -0.25f, 1e-5f);   // cam_lower, the new row's
    EXPECT_EQ(weapon->GetClip(0)->ammo, 3.0f);

    // A list set up again without the attack: the prepare ends on no row
    // and the shot fires nothing.
    m_desc->attacks.clear();
    weapon->Subscribe(
        wpnTargetRequestId(), [](void* self, void*) { static_cast<wpnWEAPON*>(self)->BuildAttackList(); }, weapon);
    m_shots.clear();
    weapon->SendWpnCmd("shoot", 0);
    EXPECT_TRUE(m_shots.empty());
    EXPECT_EQ(weapon->GetAttacks().Count(), 0);
}

TEST_F(WpnWeaponShoot, ALocalPlayerAimingTooFarFromTheMuzzleShootsAlongIt)
{
    wpnWEAPON* weapon = Weapon("usePlayerTipDirCheck = true\n"
                               "shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\ntip = [\"cam_center\"] } }\n");
    m3dCAMERA* camera = gsGetCamera(0);
    ASSERT_NE(camera, nullptr);
    const m3dV forward = camera->GetDirection();
    entENTITY* player = StartEntity("entity", "player");
    gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
    weapon->SetHolder(player);
    // A target the given number of degrees off the muzzle, 10 away.
    struct TARGET {
        float degrees;
        m3dV from;
        float along;
    } target{11.0f, camera->GetPosition(), forward.z};
    weapon->Subscribe(
        wpnTargetRequestId(),
        [](void* self, void* data) {
            const TARGET* t = static_cast<TARGET*>(self);
            const float a = t->degrees / 57.2957795f;
            auto* request = static_cast<wpnTARGET_REQUEST*>(data);
            request->hit.Clear();
            request->hit.SetPoint(t->from + m3dV{10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a) * t->along});
        },
        &target);
    ASSERT_NEAR(std::fabs(forward.z), 1.0f, 1e-5f);   // the camera looks along z
    for (const float degrees : {11.0f, 10.0f}) {
        SCOPED_TRACE(degrees);
        target.degrees = degrees;
        atkSHOT_CONTEXT shot;
        weapon->PrepareAttack(0, shot);
        const float off = std::acos(std::fmin(1.0f, shot.direction.z * forward.z)) * 57.2957795f;
        EXPECT_NEAR(off, degrees > 10.5f ? 0.0f : degrees, 0.05f);
    }
    // Without a user no check applies.
    weapon->SetHolder(nullptr);
    target.degrees = 30.0f;
    atkSHOT_CONTEXT free;
    weapon->PrepareAttack(0, free);
    EXPECT_NEAR(std::acos(std::fmin(1.0f, free.direction.z * forward.z)) * 57.2957795f, 30.0f, 0.05f);
}

// What the target handler of the test below answers, and what it saw.
struct TARGET_ANSWER {
    wpnWEAPON* weapon = nullptr;
    enum { NONE, POINT, NAMED, NESTED } mode = NONE;
    m3dV point{0.0f, 0.0f, 0.0f};
    m3dV muzzle{0.0f, 0.0f, 0.0f};
    bool sawFresh = true;
    int depth = 0;
    atkSHOT_CONTEXT inner;
};

TEST_F(WpnWeaponShoot, EachTargetAnswerStartsAnewAndOnlyALiveOneBecomesTheTarget)
{
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\ntip = [\"cam_center\"] } }\n");
    const m3dV muzzle = gsGetCamera(0)->GetPosition();
    TARGET_ANSWER answer;
    answer.weapon = weapon;
    answer.muzzle = muzzle;
    weapon->Subscribe(
        wpnTargetRequestId(),
        [](void* self, void* data) {
            auto* a = static_cast<TARGET_ANSWER*>(self);
            auto* request = static_cast<wpnTARGET_REQUEST*>(data);
            const entHIT_INFO& hit = request->hit;
            // Every request comes as a new record holding only the muzzle.
            a->sawFresh = a->sawFresh && !hit.IsValid() && hit.GetInstanceName().IsEmpty() &&
                          hit.GetClassName().IsEmpty() && hit.GetNetId() == -1 && hit.GetObjectIndex() == -1 &&
                          hit.GetIndex1() == -1 && request->speed == 0.0f && !request->hasOrigin &&
                          (*hit.GetPoint() - a->muzzle).Length() < 1e-5f;
            switch (a->mode) {
            case TARGET_ANSWER::NONE: break;
            case TARGET_ANSWER::POINT: request->hit.SetPoint(a->point); break;
            case TARGET_ANSWER::NAMED: {
                // A whole record: names, entity and object of the gun's
                // instance, indices, the object's index for the network.
                objINSTANCE* instance = a->weapon->GetOwnerEntity()->GetInstance();
                entHIT_INFO named;
                named.Set(a->point, instance, instance->GetObject(0));
                named.SetIndices(3, 4);
                named.PrepareSend();
                request->hit = named;
                request->speed = 7.0f;
                request->hasOrigin = true;
                break;
            }
            case TARGET_ANSWER::NESTED:
                // A handler preparing a shot of the same weapon: the inner
                // answer must not land in the outer request.
                if (a->depth++ == 0) {
                    const m3dV outer = a->point;
                    a->point = outer + m3dV{0.0f, 5.0f, 0.0f};
                    a->weapon->PrepareAttack(0, a->inner);
                    a->point = outer;
                }
                request->hit.SetPoint(a->point);
                --a->depth;
                break;
            }
        },
        &answer);
    const auto aimedAt = [&](const atkSHOT_CONTEXT& shot, const m3dV& point) {
        const m3dV to = point - muzzle;
        return (shot.direction - to * (1.0f / to.Length())).Length() < 1e-4f;
    };
    const auto targetAt = [&](const m3dV& point) { return (*weapon->GetTarget().GetPoint() - point).Length() < 1e-6f; };
    const m3dV p1{0.0f, 0.0f, 20.0f};
    const m3dV p2{3.0f, 0.0f, 20.0f};
    atkSHOT_CONTEXT shot;
    answer.mode = TARGET_ANSWER::POINT;
    answer.point = p1;
    weapon->PrepareAttack(0, shot);
    EXPECT_TRUE(aimedAt(shot, p1));
    EXPECT_TRUE(targetAt(p1));
    // No answer: the target stays.
    answer.mode = TARGET_ANSWER::NONE;
    atkSHOT_CONTEXT kept;
    weapon->PrepareAttack(0, kept);
    EXPECT_TRUE(aimedAt(kept, p1));
    EXPECT_TRUE(targetAt(p1));
    // An answer naming a dead entity is none either.
    entENTITY* gun = weapon->GetOwnerEntity();
    gun->SetFlags(iaFLAG_DEAD);
    answer.mode = TARGET_ANSWER::NAMED;
    answer.point = p2;
    atkSHOT_CONTEXT dead;
    weapon->PrepareAttack(0, dead);
    gun->ClearFlags(iaFLAG_DEAD);
    EXPECT_TRUE(aimedAt(dead, p1));
    EXPECT_TRUE(targetAt(p1));
    // A full answer, then two plain ones: each request still comes new.
    answer.mode = TARGET_ANSWER::NAMED;
    answer.point = p2;
    atkSHOT_CONTEXT thrown;
    weapon->PrepareAttack(0, thrown);
    EXPECT_FLOAT_EQ(thrown.speedOverride, 7.0f);
    EXPECT_EQ(weapon->GetTarget().GetIndex1(), 3);
    ASSERT_FALSE(weapon->GetTarget().GetInstanceName().IsEmpty());
    answer.mode = TARGET_ANSWER::POINT;
    for (const m3dV& point : {p1, p2}) {
        answer.point = point;
        atkSHOT_CONTEXT next;
        weapon->PrepareAttack(0, next);
        EXPECT_TRUE(aimedAt(next, point));
        EXPECT_EQ(weapon->GetTarget().GetIndex1(), -1);
    }
    EXPECT_TRUE(answer.sawFresh);
    // A prepare within a prepare: each aims at its own answer and the outer
    // one, answered last, is the target.
    answer.mode = TARGET_ANSWER::NESTED;
    answer.point = p1;
    atkSHOT_CONTEXT outer;
    weapon->PrepareAttack(0, outer);
    EXPECT_TRUE(aimedAt(outer, p1));
    EXPECT_TRUE(aimedAt(answer.inner, p1 + m3dV{0.0f, 5.0f, 0.0f}));
    EXPECT_TRUE(targetAt(p1));
    EXPECT_TRUE(answer.sawFresh);
}

// A weapon whose own prepare changes the context after the weapon's.
class EDITING_WEAPON final : public wpnWEAPON {
public:
    enum EDIT { NONE, AIM_POINT, ORIGIN, GIVEN_DIRECTION, DIRECTION_ONLY, AIM_CLEARED };
    EDIT edit = NONE;
    m3dV value{0.0f, 0.0f, 0.0f};
    bool PrepareAttack(int32_t attack, atkSHOT_CONTEXT& context) override
    {
        if (!wpnWEAPON::PrepareAttack(attack, context))
            return false;
        switch (edit) {
        case NONE: break;
        case AIM_POINT: context.aimResult.SetPoint(value); break;
        case ORIGIN:
            context.origin = value;
            context.flags |= atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN;
            break;
        case GIVEN_DIRECTION:
            context.direction = value;
            context.flags |= atkSHOT_CONTEXT::FLAG_DIRECTION_GIVEN;
            break;
        case DIRECTION_ONLY: context.direction = value; break;
        case AIM_CLEARED: context.aimResult.Clear(); break;
        }
        return true;
    }
};

TEST_F(WpnWeaponShoot, AShotFiresWhatItsPrepareLeftWithEveryChangeOfADerivedPrepare)
{
    auto* weapon = static_cast<EDITING_WEAPON*>(Weapon(
        "shooter = {\nattack_1 = {\ndispatcher = \"t_rec\"\ntip = [\"cam_center\"] } }\n", new EDITING_WEAPON()));
    const m3dCAMERA* camera = gsGetCamera(0);
    const m3dV muzzle = camera->GetPosition();
    const m3dV forward = camera->GetDirection();
    static const m3dV kAim{1.0f, 2.0f, 20.0f};
    weapon->Subscribe(
        wpnTargetRequestId(), [](void*, void* data) { static_cast<wpnTARGET_REQUEST*>(data)->hit.SetPoint(kAim); },
        nullptr);
    const auto unit = [](m3dV v) {
        v.Normalize();
        return v;
    };
    const m3dV moved{-4.0f, 3.0f, 30.0f};
    const m3dV from{0.5f, 0.25f, -1.0f};
    const m3dV along{0.0f, 3.0f, 4.0f};
    struct CASE {
        EDITING_WEAPON::EDIT edit;
        m3dV value;
        m3dV origin;
        m3dV direction;
    } cases[] = {
        {EDITING_WEAPON::NONE, {}, muzzle, unit(kAim - muzzle)},
        {EDITING_WEAPON::AIM_POINT, moved, muzzle, unit(moved - muzzle)},
        {EDITING_WEAPON::ORIGIN, from, from, unit(kAim - from)},
        {EDITING_WEAPON::GIVEN_DIRECTION, along, muzzle, unit(along)},
        // A direction without its flag is derived from the aim again.
        {EDITING_WEAPON::DIRECTION_ONLY, along, muzzle, unit(kAim - muzzle)},
        {EDITING_WEAPON::AIM_CLEARED, {}, muzzle, unit(forward)},
    };
    // Each case twice, the second after a shot of another case: what the
    // dispatcher is handed is the same to the bit as Fire derives it.
    for (int round = 0; round < 2; ++round) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(testing::Message() << "edit " << int(c.edit) << " round " << round);
            weapon->edit = c.edit;
            weapon->value = c.value;
            m_shots.clear();
            weapon->SendWpnCmd("shoot", 0);
            ASSERT_EQ(m_shots.size(), 1u);
            const SHOT& shot = m_shots[0];
            EXPECT_EQ(shot.origin.x, c.origin.x);
            EXPECT_EQ(shot.origin.y, c.origin.y);
            EXPECT_EQ(shot.origin.z, c.origin.z);
            EXPECT_EQ(shot.direction.x, c.direction.x);
            EXPECT_EQ(shot.direction.y, c.direction.y);
            EXPECT_EQ(shot.direction.z, c.direction.z);
        }
    }
}

TEST_F(WpnWeaponShoot, OnAndOffChangeTheSuspensionOnce)
{
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\" } }\n");
    weapon->SendWpnCmd("on", 0);
    EXPECT_EQ(m_gun->GetSuspendMask() & 1u, 0u);
    weapon->SendWpnCmd("off", 0);
    weapon->SendWpnCmd("off", 0);
    EXPECT_EQ(m_gun->GetSuspendMask() & 1u, 1u);
    weapon->SendWpnCmd("on", 0);
    EXPECT_EQ(m_gun->GetSuspendMask() & 1u, 0u);
}

TEST_F(WpnWeaponShoot, AnInitialisedWeaponAnswersTheWeaponQuery)
{
    wpnWEAPON fresh;
    wpnWEAPON* answer = nullptr;
    fresh.Notify(wpnGetWeaponQueryId(), &answer);
    EXPECT_EQ(answer, nullptr) << "before its initialisation";
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\" } }\n");
    weapon->Notify(wpnGetWeaponQueryId(), &answer);
    EXPECT_EQ(answer, weapon);
    weapon->Notify(wpnGetWeaponQueryId(), nullptr);   // no asker: nothing written
}

// "set_user" names the user in the gun's owner reference (the weapon's id
// its slot); "clear_user" takes it back, except while the level unloads.
TEST_F(WpnWeaponShoot, TheUserIsNamedInTheOwnerReferenceUntilCleared)
{
    ASSERT_TRUE(propRegisterSyncable());
    wpnWEAPON* weapon = Weapon("shooter = {\nattack_1 = {\ndispatcher = \"t_rec\" } }\n");
    weapon->SetWeaponId(5);
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_mp_owner_ref");
    ASSERT_NE(entry, nullptr);
    propGetBrand()->ParseDescTree(entry);
    auto* reference = dynamic_cast<propMP_OWNER_REF*>(propCreateObject(entry));
    ASSERT_NE(reference, nullptr);
    reference->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    reference->Attach(m_gun, propCREATE_CONTEXT{});
    m_gun->GetContainer()->AppendPlain(reference);
    entENTITY* user = StartEntity("entity", "hero");

    weapon->ClearUser();   // no user: nothing
    EXPECT_EQ(reference->GetSlot(), 0u);
    weapon->Notify(wpnGetSetUserId(), user);
    EXPECT_EQ(weapon->GetHolder(), user);
    EXPECT_EQ(reference->GetRefNetId(), -1);   // the user has no network identity
    EXPECT_EQ(reference->GetSlot(), 5u);

    gsSetLevelStateBits(gsLEVEL_STATE_UNLOADING, true);
    weapon->Notify(wpnGetClearUserId(), nullptr);
    gsSetLevelStateBits(gsLEVEL_STATE_UNLOADING, false);
    EXPECT_EQ(weapon->GetHolder(), user);
    weapon->Notify(wpnGetClearUserId(), nullptr);
    EXPECT_EQ(weapon->GetHolder(), nullptr);
    EXPECT_EQ(reference->GetSlot(), UINT32_MAX);
}

// The ammo-count animation follows the clip of its attack as a still frame
// start + (end - 1 - start) x spent; a weapon whose owner has no such
// animation, or no animation set, plays nothing.
TEST_F(WpnWeaponShoot, TheAmmoCountAnimationShowsTheSpentPartOfTheClip)
{
    wpnWEAPON* weapon = Weapon("ammoCountAnimationName = \"count\"\n"
                               "ammoCountAnimationAttackIndex = 1\n"
                               "shooter = {\nattack_1 = {\ndispatcher = \"t_rec\" }\n"
                               "attack_2 = {\ndispatcher = \"t_rec\"\nclip = \"clip_1\" }\n"
                               "clip_1 = {\nammoClipMax = 4 } }\n");
    weapon->Update();   // no animation set yet: nothing to show
    objBODY_SET set(m_gun->GetInstance());
    set.AddSequence("other", 0.0f, 5.0f);
    const anmSEQ_KEY count = set.AddSequence("count", 10.0f, 19.0f);
    m_gun->GetInstance()->SetAnimSide(&set);

    wpnCLIP* clip = weapon->GetClip(1);
    const struct {
        float ammo;
        float frame;
    } cases[] = {{4.0f, 10.0f}, {3.0f, 12.0f}, {0.0f, 18.0f}, {6.0f, 10.0f}};
    for (const auto& c : cases) {
        clip->ammo = c.ammo;
        weapon->Update();
        EXPECT_TRUE(set.IsActive(count)) << c.ammo;
        EXPECT_NEAR(set.GetTime(count), c.frame, 1e-4f) << c.ammo;
        set.Advance(0.5f);   // held: the time does not run on
        EXPECT_NEAR(set.GetTime(count), c.frame, 1e-4f) << c.ammo;
    }

    // A set made anew is asked again; one without the animation shows nothing.
    objBODY_SET bare(m_gun->GetInstance());
    const anmSEQ_KEY first = bare.AddSequence("other", 0.0f, 5.0f);
    m_gun->GetInstance()->SetAnimSide(&bare);
    weapon->Update();
    EXPECT_FALSE(bare.IsActive(first));
    m_gun->GetInstance()->SetAnimSide(nullptr);
}

}   // namespace
