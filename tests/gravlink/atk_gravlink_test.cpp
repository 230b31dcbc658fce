// The gravity link's attack "atk_gravlink": its keys, what the weapon puts
// into a gravlink shot (push strength and gravity, the shockwave's origin
// and direction, the pump-shot distance), the rays that pass the shooter's
// shield, and the aim-assisted push of a local player.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_game_info.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/wpn_clip.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/ws_shields.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/atk_gravlink.h"
#include "game/gravlink/dro_gravlink_registration.h"
#include "game/gravlink/gvl_push_states.h"
#include "game/gravlink/wpn_gravlink.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/player/ws_aim_world_support.h"

namespace {

// A held body at a fixed point.
class PUSHED_BODY final : public gravBODY {
public:
    // The category supplies the push speed and the aim-assist angles that the tests vary.
    explicit PUSHED_BODY(droPHYS_CATEGORY* category) { SetCategory(category); }
    // The same point is used as the hit point in Hold, and the push tests compute their expected
    // directions and targets from it.
    void GetPosition(m3dV& out) const override { out = {0.0f, 0.0f, 4.0f}; }
};

// Handler for the weapon's target request. The event data is the address of a hit pointer, and
// Answer stores the address of its own hit there, so the object must live until the grab has
// finished with it.
struct GRAB_ANSWER {
    entHIT_INFO hit;
    static void Answer(void* self, void* data)
    {
        *static_cast<entHIT_INFO**>(data) = &static_cast<GRAB_ANSWER*>(self)->hit;
    }
};

// Builds a player entity holding a gravity link with a full clip, in a level with gravity, two
// hostile teams and one camera. A test then picks the attack with Attack, gives the weapon
// something to push with Hold and places targets with Enemy.
class AtkGravlink : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        // A fatal assertion inside a helper leaves only that helper, so the failure has to be
        // asked for here to stop the setup as well.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterGravlink());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        wpnGravlinkInitGlobals();
        gsTEAMS::Get().Clear();
        gsTEAMS::Get().AddTeam(dsSTRID("PLAYERS"));
        gsTEAMS::Get().AddTeam(dsSTRID("RAIDERS"));
        // The aim assist tests rely on this relation: the user is one of the PLAYERS and every
        // target made by Enemy is one of the RAIDERS.
        gsTEAMS::Get().SetRelation(dsSTRID("RAIDERS"), dsSTRID("PLAYERS"), gsTEAM_ENEMY);
        wsSetAimWorld(&m_aimWorld);
        // The cache is global, so answers left by an earlier test would otherwise carry over into
        // this one.
        wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
        gsClearCameras();
        gsAddCamera();
        gsGetCamera(0)->SetPosition(0.0f, 0.0f, 0.0f);
        // The view runs from the origin along +z, which puts a target made by Enemy(distance)
        // exactly in its centre.
        gsGetCamera(0)->SetDirection(m3dV{0.0f, 0.0f, 1.0f});

        m_user = StartEntity("entity", "player");
        ASSERT_NE(m_user, nullptr);
        GameInfo(m_user, "PLAYERS");
        m_weapon = new wpnGRAVLINK();
        // The brand entry is used without a null check, so this must follow the registration of
        // the gravity link above.
        m_weapon->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get()));
        m_weapon->Attach(m_user, propCREATE_CONTEXT{});
        m_user->GetContainer()->AppendPlain(m_weapon);
        m_weapon->SetHolder(m_user);
        dsREF_PTR<wpnCLIP_DESC> clipDesc(new wpnCLIP_DESC());
        clipDesc->capacity = 100.0f;
        m_clip = dsREF_PTR<wpnCLIP>(new wpnCLIP());
        // Every attack row the tests build shares this one clip; it starts full at 100 of 100.
        m_clip->Bind(clipDesc.Get());
        m_clip->ammo = 100.0f;
    }
    void TearDown() override
    {
        // The global aim world points at a member of this fixture, so it must be reset before the
        // fixture is destroyed.
        wsSetAimWorld(nullptr);
        wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
        gsGetPlayerList().Clear();
        gsTEAMS::Get().Clear();
        gsClearCameras();
        // The base teardown comes before gravity, its domains and the physics world are released,
        // so that whatever it destroys can still reach them.
        EntityTest::TearDown();
        droReleaseGravity();
        droReleaseGravityDomains();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }
    void GameInfo(entENTITY* entity, const char* team)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
        // The description tree is parsed before the object is created from the entry, and the
        // prototype is then handed over as its description.
        propGetBrand()->ParseDescTree(entry);
        auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
        info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        info->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(info);
        info->SetTeam(dsSTRID(team));
    }
    // The weapon's attack 0: a gravlink attack reading `keys`.
    atkGRAVLINK_DESC& Attack(const char* keys)
    {
        dsREF_PTR<atkGRAVLINK_DESC> attack(new atkGRAVLINK_DESC());
        attack->ReadParams(m_loader.ParseText(dsSTRING(keys), "x", "", "mem"));
        // The row takes the shared clip, so replacing the attack between cases does not refill the
        // ammunition.
        wpnATTACK row(m_clip);
        row.attack = dsREF_PTR<atkDESC>(attack.Get());
        m_weapon->GetAttacks().SetAttack(0, row);
        // The local pointer ends here, so the reference stays valid only as long as the weapon
        // keeps this row; a later call replaces slot 0.
        return *attack;
    }
    // A crate with one body of the category, held by the weapon.
    PUSHED_BODY* Hold(droPHYS_CATEGORY* category)
    {
        // Each call starts a new crate, so a test holding several categories in turn needs
        // ResetManipulation between the calls.
        entENTITY* crate = StartEntity("entity", "crate");
        propGRAVITY* gravity = gravity_test::AddGravity(crate, {});
        EXPECT_NE(gravity, nullptr);
        if (!gravity)
            return nullptr;
        // Ends what AddGravity set up before the test's own body is added, so that the crate has
        // just the one body whose position and category are known.
        gravity->Term();
        auto* body = new PUSHED_BODY(category);
        gravity->AddBody(body);
        GRAB_ANSWER answer;
        answer.hit.Set(m3dV{0.0f, 0.0f, 4.0f}, crate->GetInstance(), nullptr);
        // Grab finds its target by sending this request, so the answer must be subscribed before
        // the call. It is removed right after, because it is a local of this function.
        m_weapon->Subscribe(gvlRequestTargetEventId(), &GRAB_ANSWER::Answer, &answer);
        m_weapon->Grab();
        m_weapon->Unsubscribe(&answer);
        // A failed grab is recorded here but the body is still returned; a null result means only
        // that the crate got no gravity property.
        EXPECT_EQ(m_weapon->GetHeldObject(), body);
        return body;
    }
    // An enemy `distance` ahead of camera 0, seen by the aim searches.
    entENTITY* Enemy(float distance)
    {
        entENTITY* enemy = StartEntity("entity", "raider");
        enemy->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, distance});
        enemy->GetInstance()->SetGroups(1);
        GameInfo(enemy, "RAIDERS");
        // The aim searches see just the instances in this list. It holds pointers, so an enemy
        // moved later is found at its new position.
        m_aimWorld.instances.push_back(enemy->GetInstance());
        return enemy;
    }

    droPHYS_SYSTEM m_physics;
    psLOADER m_loader;
    // Its address is given to wsSetAimWorld in SetUp, and tests change its instance list directly.
    plrtest::POINT_WORLD m_aimWorld;
    entENTITY* m_user = nullptr;
    wpnGRAVLINK* m_weapon = nullptr;
    dsREF_PTR<wpnCLIP> m_clip;
};

TEST_F(AtkGravlink, TheDescriptionReadsItsKeysAfterThePlayerAttacks)
{
    struct CASE {
        const char* keys;
        float pumpShotDist;
        float angle;
        float angleMinizoom;
        bool shockwave;
        bool wlnShockwave;
        bool push;
        bool castFromCamera;
    };
    const CASE cases[] = {
        {"", 40.0f, 0.0f, 0.0f, false, false, false, false},
        {"pumpShotDist = 12\nangleAimAssist = 5\nangleAimAssistMinizoom = 2\n", 12.0f, 5.0f, 2.0f, false, false, false,
         false},
        {"isShockwave = true\nisWlnShockwave = true\nisPush = true\nisCastFromCamera = true\n", 40.0f, 0.0f, 0.0f, true,
         true, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        atkGRAVLINK_DESC desc;
        desc.ReadParams(m_loader.ParseText(dsSTRING(c.keys), "x", "", "mem"));
        // The copy is put through the same checks as the original, so a key that copying left out
        // would be caught.
        const atkGRAVLINK_DESC copy = desc;
        for (const atkGRAVLINK_DESC* read : {static_cast<const atkGRAVLINK_DESC*>(&desc), &copy}) {
            EXPECT_FLOAT_EQ(read->pumpShotDist, c.pumpShotDist);
            EXPECT_FLOAT_EQ(read->angleAimAssist, c.angle);
            EXPECT_FLOAT_EQ(read->angleAimAssistMinizoom, c.angleMinizoom);
            EXPECT_EQ(read->isShockwave, c.shockwave);
            EXPECT_EQ(read->isWlnShockwave, c.wlnShockwave);
            EXPECT_EQ(read->isPush, c.push);
            EXPECT_EQ(read->isCastFromCamera, c.castFromCamera);
        }
    }
    // A missing key keeps what the description holds.
    atkGRAVLINK_DESC desc;
    // A value differing from the default of 40 shows that reading leaves an absent key alone and
    // does not put the default back.
    desc.pumpShotDist = 7.0f;
    desc.ReadParams(m_loader.ParseText(dsSTRING("isPush = true\n"), "x", "", "mem"));
    EXPECT_FLOAT_EQ(desc.pumpShotDist, 7.0f);
}

TEST_F(AtkGravlink, TheRegistrationPutsItUnderThePlayerAttack)
{
    // Without an attack registry there is nothing to register in.
    EXPECT_TRUE(atkRegisterGravlinkAttack());
    ASSERT_TRUE(atkRegisterAttacks());
    // Without "atk_plr" it cannot be registered.
    EXPECT_FALSE(atkRegisterGravlinkAttack());
    // The weapon's registration includes the attack's, so it fails for the same missing parent
    // class.
    EXPECT_FALSE(droRegisterGravlink());
    ASSERT_TRUE(RegisterClassBelow<wsATK_PLR>("atk_plr", "atk_base", atkGetAttackRegistry()));
    // The game's registration makes the weapon and its attack, once.
    ASSERT_TRUE(droRegisterGravlink());
    BRAND_ENTRY* first = atkGetAttackRegistry()->FindDesc("atk_gravlink");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(droRegisterGravlink());
    // The same entry address after the second call proves that the class was neither registered
    // again nor replaced.
    EXPECT_EQ(atkGetAttackRegistry()->FindDesc("atk_gravlink"), first);
    EXPECT_NE(propGetBrand()->FindDesc("gravlink"), nullptr);
    // An empty section gives no keys, so the attack must come out with its default distance of 40.
    dsREF_PTR<atkDESC> made = atkCreateAttack("atk_gravlink", psSECTION(), nullptr);
    auto* attack = dynamic_cast<atkGRAVLINK_DESC*>(made.Get());
    ASSERT_NE(attack, nullptr);
    EXPECT_FLOAT_EQ(attack->pumpShotDist, 40.0f);
    // Lets go of the attack before the registry that made it is taken down.
    made = dsREF_PTR<atkDESC>();
    atkUnregisterAttacks();
}

TEST_F(AtkGravlink, APushCarriesTheHeldObjectsStrengthAndTheUsersGravity)
{
    gravity_test::AddGravity(m_user, {9.5f});
    Attack("isPush = true\n");
    // Nothing held: no strength (a set flag given stays), the gravity set.
    atkSHOT_CONTEXT idle;
    // A strength that no code path would produce here: finding 3 afterwards shows that it was not
    // written.
    idle.strength = 3.0f;
    ASSERT_TRUE(m_weapon->PrepareAttack(0, idle));
    EXPECT_FLOAT_EQ(idle.strength, 3.0f);
    EXPECT_FALSE(idle.flags & atkSHOT_CONTEXT::FLAG_STRENGTH_SET);
    EXPECT_TRUE(idle.flags & atkSHOT_CONTEXT::FLAG_GRAVITY_SET);
    EXPECT_FLOAT_EQ(idle.gravity, 9.5f);

    struct CASE {
        float pushSpeed;
        float strength;
        bool set;
    };
    // The weapon's "pushObjSpeedCoef" is 1.
    for (const CASE& c : {CASE{5.0f, 5.0f, true}, CASE{-2.0f, -2.0f, true}, CASE{5e-7f, 5e-7f, false}}) {
        // The small speed of 5e-7 is still copied into the strength but counts as zero for the
        // flag, while -2 sets the flag, so it is the magnitude that decides.
        SCOPED_TRACE(c.pushSpeed);
        dsREF_PTR<droPHYS_CATEGORY> category(new droPHYS_CATEGORY());
        category->pushSpeed = c.pushSpeed;
        ASSERT_NE(Hold(category.Get()), nullptr);
        atkSHOT_CONTEXT shot;
        // The flag is set beforehand so that the last case proves it is cleared, not merely left
        // unset.
        shot.flags = atkSHOT_CONTEXT::FLAG_STRENGTH_SET;
        ASSERT_TRUE(m_weapon->PrepareAttack(0, shot));
        EXPECT_FLOAT_EQ(shot.strength, c.strength);
        EXPECT_EQ((shot.flags & atkSHOT_CONTEXT::FLAG_STRENGTH_SET) != 0, c.set);
        // Drops the held body so that the next pass can grab a crate with another category.
        m_weapon->ResetManipulation();
    }
}

TEST_F(AtkGravlink, AUserWithoutGravityGivesNoGravityAndAPlainAttackIsLeftAlone)
{
    Attack("isPush = true\n");
    atkSHOT_CONTEXT shot;
    ASSERT_TRUE(m_weapon->PrepareAttack(0, shot));
    EXPECT_FALSE(shot.flags & atkSHOT_CONTEXT::FLAG_GRAVITY_SET);
    // The timed flag comes from the attack's class and does not depend on the user having gravity.
    EXPECT_TRUE(shot.flags & atkSHOT_CONTEXT::FLAG_TIMED);

    // An attack of another class gets neither the distance nor the flag.
    wpnATTACK row(m_clip);
    // A plain atkDESC is not an atkGRAVLINK_DESC, so the weapon has to tell the two apart before
    // it adds the gravlink values.
    row.attack = dsREF_PTR<atkDESC>(new atkDESC());
    m_weapon->GetAttacks().SetAttack(0, row);
    atkSHOT_CONTEXT plain;
    ASSERT_TRUE(m_weapon->PrepareAttack(0, plain));
    EXPECT_FALSE(plain.flags & atkSHOT_CONTEXT::FLAG_TIMED);
    EXPECT_FALSE(plain.aimResult.marks & cdtMARK_DISTANCE);

    // An attack outside the list leaves the context untouched.
    atkSHOT_CONTEXT outside;
    // A recognisable origin, to show that the index is checked before anything in the context is
    // written. Only slot 0 is filled, so 4 is out of range.
    outside.origin = m3dV{1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(m_weapon->PrepareAttack(4, outside));
    EXPECT_EQ(outside.weapon, nullptr);
    EXPECT_EQ(outside.flags, 0u);
    EXPECT_FLOAT_EQ(outside.origin.y, 2.0f);
}

TEST_F(AtkGravlink, AShockwaveStartsAtTheUserAlongItsForwardOrItsGravity)
{
    gravity_test::AddGravity(m_user, {9.8f});
    // The user at (1, 2, 3), turned a quarter about y: forward is +x.
    m3dMATR placed;
    // The rows are the axes and the last row is the position: row 2, the forward axis, becomes (1,
    // 0, 0) and row 0 becomes (0, 0, -1), which keeps the matrix a pure rotation.
    placed.SetIdentity();
    placed.m[0][0] = 0.0f;
    placed.m[0][2] = -1.0f;
    placed.m[2][0] = 1.0f;
    placed.m[2][2] = 0.0f;
    placed.m[3][0] = 1.0f;
    placed.m[3][1] = 2.0f;
    placed.m[3][2] = 3.0f;
    m_user->GetInstance()->SetMatrix(placed);
    struct CASE {
        const char* keys;
        bool shockwave;
        m3dV direction;
        float distance;
    };
    // isWlnShockwave selects the user's forward axis; without it the shockwave follows gravity,
    // here straight down. An attack that is no shockwave still gets its distance but no direction.
    const CASE cases[] = {
        {"isShockwave = true\nisWlnShockwave = true\n", true, m3dV{1.0f, 0.0f, 0.0f}, 40.0f},
        {"isShockwave = true\npumpShotDist = 12\n", true, m3dV{0.0f, -1.0f, 0.0f}, 12.0f},
        {"pumpShotDist = 25\n", false, m3dV{0.0f, 0.0f, 0.0f}, 25.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        Attack(c.keys);
        atkSHOT_CONTEXT shot;
        ASSERT_TRUE(m_weapon->PrepareAttack(0, shot));
        EXPECT_TRUE(shot.flags & atkSHOT_CONTEXT::FLAG_TIMED);
        EXPECT_TRUE(shot.aimResult.marks & cdtMARK_DISTANCE);
        EXPECT_FLOAT_EQ(shot.aimResult.dist, c.distance);
        if (!c.shockwave) {
            EXPECT_FALSE(shot.flags & atkSHOT_CONTEXT::FLAG_DIRECTION_GIVEN);
            continue;
        }
        // The shockwave is presented as a hit on an object at the user's own position, so no ray
        // is needed to find its point.
        EXPECT_EQ(shot.aimResult.flags, uint32_t(cdtHIT | cdtKIND_OBJECT));
        EXPECT_NEAR((shot.aimResult.point - m3dV{1.0f, 2.0f, 3.0f}).Length(), 0.0f, 1e-5f);
        // The shot keeps the origin and direction through its firing.
        m_weapon->Fire(0, shot);
        EXPECT_NEAR((shot.origin - m3dV{1.0f, 2.0f, 3.0f}).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR((shot.direction - c.direction).Length(), 0.0f, 1e-5f);
    }
}

TEST_F(AtkGravlink, ItsRaysPassTheShooterAndItsShield)
{
    // The manager must exist before the shield can be registered through it further down.
    ASSERT_TRUE(wsCreateShieldsManager());
    entENTITY* shield = StartEntity("entity", "shield");
    entENTITY* other = StartEntity("entity", "other");
    atkGRAVLINK_DESC attack;
    // Taken before the shield is registered, so only the shooter is ignored. The checks on it come
    // before the next request, since the attack returns a reference and may refill the same
    // filter.
    cdtFILTER& bare = attack.GetRayFilter(m_user);
    EXPECT_EQ(bare.ignoredInstance, m_user->GetInstance());
    EXPECT_TRUE(bare.AcceptInstance(shield->GetInstance()));
    wsGetShieldsManager()->RegisterShield(shield, m_user);
    cdtFILTER& shielded = attack.GetRayFilter(m_user);
    EXPECT_FALSE(shielded.AcceptInstance(shield->GetInstance()));
    EXPECT_FALSE(shielded.AcceptInstance(m_user->GetInstance()));
    // For any other instance the answer must equal the base filter's, so the shield rule only adds
    // a refusal.
    EXPECT_EQ(shielded.AcceptInstance(other->GetInstance()), shielded.AcceptInstanceBase(other->GetInstance()));
    // Another shooter's request forgets the shield.
    EXPECT_TRUE(attack.GetRayFilter(other).AcceptInstance(shield->GetInstance()));
    wsGetShieldsManager()->UnregisterShield(shield);
}

TEST_F(AtkGravlink, TheAimAssistTurnsALocalPlayersPushTowardsAnEnemyInReach)
{
    // The push points along +y and the enemies lie along +z, so y = 1 in a result means unchanged
    // and z = 1 means turned to the enemy.
    const m3dV direction{0.0f, 1.0f, 0.0f};
    const m3dV origin{0.0f, 0.0f, 4.0f};
    const float none = atkGRAVLINK_DESC::NO_POINT;
    // Not a local player: the direction, no point.
    Enemy(10.0f);
    // Starts at zero so that NO_POINT in all three components must have been written by the call.
    m3dV point{0.0f, 0.0f, 0.0f};
    m3dV turned = atkGRAVLINK_DESC::AimAssistDirection(direction, m_user, 5.0f, origin, &point);
    EXPECT_EQ(turned.y, 1.0f);
    EXPECT_FLOAT_EQ(point.x, none);
    EXPECT_FLOAT_EQ(point.y, none);
    EXPECT_FLOAT_EQ(point.z, none);
    // Both the user and the point may be null; the direction then comes back as it was given.
    EXPECT_EQ(atkGRAVLINK_DESC::AimAssistDirection(direction, nullptr, 5.0f, origin, nullptr).y, 1.0f);

    // A local player: towards the enemy 10 ahead of its camera.
    gsGetPlayerList().AddEntity(m_user, sslOBJ_REF(), true);
    turned = atkGRAVLINK_DESC::AimAssistDirection(direction, m_user, 5.0f, origin, &point);
    // The point is the enemy itself, and the direction runs to it from the origin given, not from
    // the camera: (0, 0, 10) - (0, 0, 4) normalizes to (0, 0, 1).
    EXPECT_NEAR(point.z, 10.0f, 1e-4f);
    EXPECT_NEAR(turned.z, 1.0f, 1e-5f);

    // Beyond the reach of 50 it finds nothing.
    m_aimWorld.instances.clear();
    // Without this the search could still answer from what it remembered about the enemy just
    // removed.
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    Enemy(60.0f);
    turned = atkGRAVLINK_DESC::AimAssistDirection(direction, m_user, 5.0f, origin, &point);
    EXPECT_EQ(turned.y, 1.0f);
    EXPECT_FLOAT_EQ(point.z, none);
}

TEST_F(AtkGravlink, ThePlayersPushStateTakesTheAimAssistedPoint)
{
    dsREF_PTR<droPHYS_CATEGORY> category(new droPHYS_CATEGORY());
    // The two angles lie on either side of the 2.9 degrees at which the enemy is placed below, so
    // the normal one finds it and the minizoom one does not.
    category->angleAimAssist = 5.0f;
    category->angleAimAssistMinizoom = 0.5f;
    ASSERT_NE(Hold(category.Get()), nullptr);
    gsGetPlayerList().AddEntity(m_user, sslOBJ_REF(), true);
    ctrlCONTEXT context;
    // The state finds its weapon through this entity, so the key must be set before BindContext.
    // Context and record are declared before the state and thus outlive it.
    context.SetValue(gCtrlKeyEntUsable, m_user);
    fsmCONDUCTOR_CONTEXT record{&context};
    gvlSHOOTING_STATE_PLR state;
    state.BindContext(&record);
    ASSERT_EQ(state.GetWeapon(), m_weapon);

    // No enemy: the plain push along the aim (the identity aim's z), neither flag.
    gvlPUSH_INFO plain;
    // The weapon's request is answered by the bound state, which fills in the push information.
    m_weapon->Notify(gvlRequestPushEventId(), &plain);
    EXPECT_NEAR(plain.direction.z, 1.0f, 1e-5f);
    // The target lies 100 beyond the held body along the aim: 4 + 100 = 104.
    EXPECT_NEAR(plain.target.z, 104.0f, 1e-3f);
    EXPECT_FALSE(plain.alongAim);
    EXPECT_FALSE(plain.aimAssisted);

    // An enemy 1 to the side 20 ahead: about 2.9 degrees off the view,
    // inside the category's 5 degrees.
    entENTITY* enemy = Enemy(20.0f);
    // Enemy places its target on the view axis; moving it aside makes the result depend on the
    // angle.
    enemy->GetInstance()->SetPosition(m3dV{1.0f, 0.0f, 20.0f});
    gvlPUSH_INFO assisted;
    m_weapon->Notify(gvlRequestPushEventId(), &assisted);
    EXPECT_TRUE(assisted.aimAssisted);
    EXPECT_NEAR(assisted.target.x, 1.0f, 1e-4f);
    // The direction starts at the held body: (1, 0, 16) has the length sqrt(1 + 256) = sqrt(257),
    // about 16.03.
    const m3dV expected = (m3dV{1.0f, 0.0f, 20.0f} - m3dV{0.0f, 0.0f, 4.0f}) * (1.0f / std::sqrt(257.0f));
    EXPECT_NEAR((assisted.direction - expected).Length(), 0.0f, 1e-5f);
    EXPECT_FALSE(assisted.alongAim);

    // With "minizoom" the narrower angle of 0.5 degrees misses it.
    context.GetPersistentFlags().Set(fsmNAME_ID("minizoom").GetIndex());
    // Merging carries the persistent flag just set into the flags that the state reads.
    context.MergeFlags();
    // The enemy has not moved, so a remembered result of the wider search must not answer for the
    // narrower one.
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    gvlPUSH_INFO zoomed;
    m_weapon->Notify(gvlRequestPushEventId(), &zoomed);
    EXPECT_FALSE(zoomed.aimAssisted);
    // Without an assisted target the push falls back to the plain point 100 ahead of the body.
    EXPECT_NEAR(zoomed.target.z, 104.0f, 1e-3f);
    // Releases the body while the category and the state of this test still exist.
    m_weapon->ResetManipulation();
}

}   // namespace
