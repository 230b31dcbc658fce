// The player attack "atk_plr": the shot moved onto the camera's view ray and
// out of walls, its filter, the pellets it tells the other machines; the
// condition "is_can_shoot"; and the registration of the player weapon.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/wpn_ammo_storage.h"
#include "engine/attack/wpn_clip.h"
#include "engine/damage/dsp_desc.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/ws_plr_weapon.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "engine/player/ws_shields.h"
#include "engine/player/ws_sniper_ray.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/sml/sml_registry.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Puts one player with a camera and a gun into a small physics world and checks where that
// player's shots start, what they may hit, how many pellets they have and whether the weapon may
// fire. The fixture enters the classes in their registries before it creates anything by name, and
// takes the world down in TearDown before it unregisters them. Tests build an attack from key
// text, hand it the shot made by Muzzle and compare the origin, direction and flags that come
// back. The pellet tests also rely on the lifetime of the attacks, since a dispatcher's count is
// looked up among the live ones.
psSECTION AtkSection(const std::string& text)
{
    // The caller passes bare keys; wrapping them in a named section lets GetSectionDef hand back
    // just those keys.
    return psLOADER::Get()->ParseText(dsSTRING(("a { " + text + " }").c_str()), "x", "", "mem").GetSectionDef("a");
}

// A player attack that fires pellets.
class PELLET_ATTACK final : public wsATK_PLR {
public:
    // wsFindPelletCount reports this number for the attack's dispatcher; the field is public so
    // that a test can give two live attacks different counts.
    int32_t GetPelletCount() const override { return pellets; }
    int32_t pellets = 6;
};

class PlayerAttack : public entity_test::EntityTest {
protected:
    // Order matters here: registries first, then the camera slot, the player with his camera, the
    // gun, and last the physics world the shots are tested against.
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(atkRegisterAttacks());
        ASSERT_TRUE(dspRegisterDispatchers());
        // Entered after atkRegisterAttacks because the new class names atk_base as its parent.
        // Attack() later finds the class by the name given here.
        ASSERT_TRUE(RegisterClassBelow<wsATK_PLR>("atk_plr", "atk_base", atkGetAttackRegistry()));
        // Clearing first leaves exactly the one camera added next, whatever an earlier test did.
        gsClearCameras();
        gsAddCamera();

        m_cameraDesc = new plrCAMERA_DESC();
        m_cameraDesc->ReadParams(AtkSection("modes { default { fov { value = 60 } } }"), "test");
        m_player = StartEntity("entity", "player_1");
        // The camera is created through the property brand by name, so plrRegisterCamera must have
        // run. A wrong class or a failed creation shows up as null in the check below.
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        // The description goes in before Attach and Init, so the camera has its modes by the time
        // it starts.
        m_camera->SetDesc(m_cameraDesc.Get());
        m_player->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_player, propCREATE_CONTEXT());
        ASSERT_TRUE(m_camera->Init());
        // The last argument marks the player as local. Without that, CastFromCamera would leave
        // his shots where they are.
        gsGetPlayerList().AddEntity(m_player, sslOBJ_REF(), true);
        // The view from (0, 2, -5) along +z; the player 3 ahead: S = (0, 2, -2).
        m_camera->GetRig().position = {0.0f, 2.0f, -5.0f};
        // With no rotation the camera looks along +z, so S is the camera position plus distance
        // along z: -5 + 3 = -2.
        m_camera->GetRig().rotation.SetIdentity();
        m_camera->GetRig().distance = 3.0f;

        m_gun = StartEntity("entity", "gun");
        m_weapon = new wpnWEAPON();
        m_gun->GetContainer()->AppendPlain(m_weapon);
        // The weapon sits on the gun entity but is held by the player, which is why Muzzle names
        // the gun as sender and the player as shooter.
        m_weapon->SetHolder(m_player);

        // The ground is put far below the shots, which leaves the box as the obstacle a test
        // switches on.
        m_world.groundY = -1000.0f;
        objSetPhysWorld(&m_world);
    }
    // The physics world is a member of the fixture, so the global pointer to it is cleared before
    // anything else. Entities are removed and a frame is run while their classes are still
    // registered; the unregistering comes last.
    void TearDown() override
    {
        objSetPhysWorld(nullptr);
        gsGetPlayerList().Clear();
        gsClearCameras();
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
        dspUnregisterDispatchers();
        atkUnregisterAttacks();
        ctrlUnregisterDescriptions();
        fsmReleaseEventMaps();
        osSetThreadIndex(-1);
    }

    // Creates the attack through the registry, as the engine would by name, and casts it. The
    // check inside is a non-fatal one because gtest's fatal checks need a void function, so a null
    // can be returned and callers test the result before use.
    dsREF_PTR<wsATK_PLR> Attack(const std::string& keys)
    {
        dsREF_PTR<atkDESC> made = atkCreateAttack("atk_plr", AtkSection(keys), nullptr);
        auto* attack = dynamic_cast<wsATK_PLR*>(made.Get());
        EXPECT_NE(attack, nullptr) << keys;
        return dsREF_PTR<wsATK_PLR>(attack);
    }
    // The muzzle lies 0.5 to the side of the view ray and 0.5 below it, at z = 0. A shot moved
    // onto the ray therefore changes in x and y while its z stays. The flags keep their default,
    // which the tests expect to be 0.
    atkSHOT_CONTEXT Muzzle() const
    {
        atkSHOT_CONTEXT shot;
        shot.weapon = m_weapon;
        shot.shooter = m_player;
        shot.sender = m_gun;
        shot.origin = {0.5f, 1.5f, 0.0f};
        shot.direction = {0.0f, 0.0f, 1.0f};
        return shot;
    }

    // The description is held by reference count for as long as the fixture lives. The raw
    // pointers below refer to objects of the entity world and are of no use after RemoveAll in
    // TearDown.
    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    entENTITY* m_player = nullptr;
    plrCAMERA* m_camera = nullptr;
    entENTITY* m_gun = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    phystest::TEST_WORLD m_world;
};

// Compares axis by axis, so a failure names the part of the shot and shows which coordinate is
// off.
void ExpectNear(const m3dV& got, const m3dV& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST_F(PlayerAttack, TheKeysDecideTheViewRayAndTheWallTestAlwaysRuns)
{
    const m3dV start = {0.0f, 2.0f, -2.0f};
    const m3dV muzzle = {0.5f, 1.5f, 0.0f};
    // A wall across z = -1.2 .. -0.8 between the view ray's point and the
    // muzzle: from S toward the (moved or kept) origin.
    const auto fromWall = [&](const m3dV& origin, m3dV& wantOrigin, m3dV& wantDirection) {
        // Finds where the line from S to the origin crosses the wall's near face, z = -1.2. For
        // the muzzle d = (0.5, -0.5, 2) and t = 0.8 / 2 = 0.4, so the hit is (0.2, 1.8, -1.2).
        const m3dV d = origin - start;
        const float t = (-1.2f - start.z) / d.z;
        const m3dV hit = start + d * t;
        m3dV back = start - hit;
        back.Normalize();
        // The shot is expected 0.1 in front of the wall, on the side of S, and flying from S
        // toward the hit. From the view ray's point (0, 2, 0) the hit is (0, 2, -1.2), the origin
        // becomes (0, 2, -1.3) and the direction stays (0, 0, 1).
        wantOrigin = hit + back * 0.1f;
        wantDirection = -back;
    };
    struct CASE {
        const char* keys;
        bool minizoom;
        bool wall;
        bool onViewRay;
    };
    // The rows show the precedence: isCastFromCamera or the minizoom state moves the shot onto the
    // view ray, and noCastFromCamera overrides isCastFromCamera. The wall rows repeat the key
    // combinations to show that a shot kept at the muzzle is pulled out of a wall too.
    const CASE cases[] = {
        {"", false, false, false},
        {"isCastFromCamera = true", false, false, true},
        {"", true, false, true},
        {"isCastFromCamera = true\n noCastFromCamera = true", false, false, false},
        {"isCastFromCamera = true\n noCastFromCamera = true", false, true, false},
        {"", false, true, false},
        {"isCastFromCamera = true", false, true, true},
    };
    // Declared outside the loop because the camera is given its address; the pointer is taken back
    // after the loop, before this object goes out of scope.
    STRID_FLAGS flags;
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.minizoom ? " minizoom" : "") + (c.wall ? " wall" : ""));
        dsREF_PTR<wsATK_PLR> attack = Attack(c.keys);
        ASSERT_TRUE(attack);
        // Starts each case without states, so minizoom does not carry over from the case before.
        flags = STRID_FLAGS();
        if (c.minizoom)
            flags.Set(uint32_t(fsmNameIndex(dsSTRID("minizoom"))));
        m_camera->SetStateFlags(&flags);
        m_world.hasBox = c.wall;
        m_world.box = {{-10.0f, -10.0f, -1.2f}, {10.0f, 10.0f, -0.8f}};
        atkSHOT_CONTEXT shot = Muzzle();
        // ApplySpread is the entry point that runs both the camera step and the wall step. No key
        // sets a spread, so the direction can be compared closely.
        attack->ApplySpread(shot);
        m3dV origin = c.onViewRay ? m3dV{0.0f, 2.0f, 0.0f} : muzzle;
        m3dV direction = {0.0f, 0.0f, 1.0f};
        // origin is passed both as input and as output. That works because the lambda has finished
        // reading the input when it writes the result.
        if (c.wall)
            fromWall(origin, origin, direction);
        ExpectNear(shot.origin, origin, 1e-4f, "origin");
        ExpectNear(shot.direction, direction, 1e-4f, "direction");
        // The flag tells of the move onto the view ray alone: a shot that only the wall has
        // shifted must not carry it.
        EXPECT_EQ((shot.flags & wsATK_PLR::FROM_CAMERA) != 0, c.onViewRay);
    }
    m_camera->SetStateFlags(nullptr);
}

TEST_F(PlayerAttack, OnlyALocalPlayersShotWithAWeaponAndACameraMoves)
{
    dsREF_PTR<wsATK_PLR> attack = Attack("isCastFromCamera = true");
    ASSERT_TRUE(attack);
    // Takes the shot by value, so the caller's copy stays unmoved and can be tried again. An x of
    // 0.5 is enough to tell a kept shot, as the view ray runs at x = 0.
    const auto kept = [&](atkSHOT_CONTEXT shot) {
        attack->CastFromCamera(shot);
        return shot.origin.x == 0.5f && shot.origin.z == 0.0f && shot.flags == 0;
    };
    atkSHOT_CONTEXT noWeapon = Muzzle();
    noWeapon.weapon = nullptr;
    EXPECT_TRUE(kept(noWeapon));
    entENTITY* stranger = StartEntity("entity", "stranger");
    atkSHOT_CONTEXT remote = Muzzle();
    remote.shooter = stranger;
    EXPECT_TRUE(kept(remote)) << "not a local player";
    // The same shot is tried again after its shooter has become a local player, so the missing
    // camera is now what keeps it in place.
    gsGetPlayerList().AddEntity(stranger, sslOBJ_REF(), true);
    EXPECT_TRUE(kept(remote)) << "a local player without a camera";
    // The counterpart: with a weapon, a local player and a camera the same attack does move the
    // shot, so the results above do not come from its keys.
    EXPECT_FALSE(kept(Muzzle()));
}

TEST_F(PlayerAttack, TheShotFilterRefusesTheShooterAndHisShieldOnly)
{
    entENTITY* shield = StartEntity("entity", "shield");
    entENTITY* other = StartEntity("entity", "other");
    // The three get the same group, one the mask lets through, so that the answers below depend on
    // which instance is asked about and not on its group.
    for (entENTITY* entity : {m_player, shield, other})
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
    wsPLR_SHOT_FILTER filter(m_player->GetInstance(), shield);
    // This mask is all 32 bits except 0x2000, the group that the last check on the other entity
    // uses.
    EXPECT_EQ(filter.groupMask, 0xFFFFDFFFu);
    EXPECT_EQ(filter.typeMask, 32u);
    EXPECT_EQ(filter.queryFlags, 0u);
    EXPECT_FALSE(filter.AcceptInstance(m_player->GetInstance()));
    EXPECT_FALSE(filter.AcceptInstance(shield->GetInstance()));
    EXPECT_TRUE(filter.AcceptInstance(other->GetInstance()));
    other->GetInstance()->SetGroups(0x2000);
    EXPECT_FALSE(filter.AcceptInstance(other->GetInstance())) << "group 0x2000 is never hit";
    // Two filters, one inside the other's shot, keep their own.
    wsPLR_SHOT_FILTER inner(shield->GetInstance(), nullptr);
    // The inner filter has the shield as its shooter and no shield of its own, so it accepts the
    // player whom the outer one refuses, while the outer filter's answers do not change.
    EXPECT_FALSE(filter.AcceptInstance(shield->GetInstance()));
    EXPECT_TRUE(inner.AcceptInstance(m_player->GetInstance()));
}

TEST_F(PlayerAttack, PelletCountsComeFromTheLiveAttacksOfTheDispatcher)
{
    const dsSTRID pjl("dsp_pjl");
    EXPECT_EQ(wsFindPelletCount(pjl), 0);
    dsREF_PTR<wsATK_PLR> single = Attack("dispatcher = \"dsp_pjl\"");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->GetDispatcherName(), pjl);
    EXPECT_EQ(wsFindPelletCount(pjl), 0) << "a single shot";
    {
        // Built on the stack and not through the registry: an attack is counted from its
        // construction to its destruction, and ReadParams gives it the dispatcher it is found by.
        PELLET_ATTACK shotgun;
        shotgun.ReadParams(AtkSection("dispatcher = \"dsp_pjl\""));
        EXPECT_EQ(wsFindPelletCount(pjl), 6);
        EXPECT_EQ(wsFindPelletCount(dsSTRID("dsp_inst")), 0);
        // The copy takes over the dispatcher name and counts as a live attack in its own right, so
        // the answer goes from 6 to 9 while both exist.
        PELLET_ATTACK copy(shotgun);
        copy.pellets = 9;
        EXPECT_EQ(wsFindPelletCount(pjl), 9);
    }
    // The single-shot attack still lives and names this dispatcher, yet the count is back to 0
    // once the block has ended.
    EXPECT_EQ(wsFindPelletCount(pjl), 0) << "gone with the attacks";
    EXPECT_EQ(wsFindPelletCount(dsSTRID()), 0);
    // A pellet of a dispatcher that makes no projectile makes nothing.
    const dsREF_PTR<dspDESC> instant = dspFindDispatcher("dsp_inst");
    ASSERT_TRUE(instant);
    EXPECT_EQ(pjlCreateFromAttack(*instant, Muzzle()), nullptr);
}

// What the client heard.
class HEARD_PELLETS final : public wsPLR_WEAPON_SYNC_TARGETS {
public:
    int32_t GetOwnerClient(const entENTITY&) override { return -1; }
    void ApplyPointer(wpnWEAPON&, const m3dV&, bool) override {}
    // Uses the real lookup, so the limit on the receiving side comes from the shotgun that is
    // alive in the test.
    int32_t GetPelletCount(dsSTRID name) override { return wsFindPelletCount(name); }
    void FirePellet(const MP_BUCKSHOT_REC& record, const m3dV&) override
    {
        ++pellets;
        last = record;
    }
    int pellets = 0;
    MP_BUCKSHOT_REC last;
};

TEST_F(PlayerAttack, ABuckshotGoesToTheOtherMachinesWithTheShotsSpread)
{
    PELLET_ATTACK shotgun;
    shotgun.ReadParams(AtkSection("dispatcher = \"dsp_pjl\"\n spreadAngle = 4.5"));
    atkSHOT_CONTEXT shot = Muzzle();
    shot.flags |= wsATK_PLR::FROM_CAMERA;
    // Tried before any machine has joined: the call reports that nothing was sent.
    EXPECT_FALSE(shotgun.BroadcastBuckshot(shot, 6, 7)) << "no session";

    HEARD_PELLETS heard;
    // The global pointer refers to a local object, so it is reset before the test ends.
    wsSetPlrWeaponSyncTargets(&heard);
    mpLOOPBACK_SESSION session;
    mpMACHINE host;
    mpMACHINE client;
    ASSERT_TRUE(session.Join(host, 0, true));
    ASSERT_TRUE(session.Join(client, 1, false));
    {
        // The scope makes the host the current machine for the send and ends before the messages
        // are pumped.
        mpMACHINE_SCOPE scope(host);
        EXPECT_TRUE(shotgun.BroadcastBuckshot(shot, 300, 7));
    }
    session.Pump();
    // Both machines leave before they and the session go out of scope.
    session.Leave(client);
    session.Leave(host);
    wsSetPlrWeaponSyncTargets(nullptr);
    // 300 goes out as 255 and is held to the attack's 6.
    EXPECT_EQ(heard.pellets, 6);
    EXPECT_EQ(heard.last.dspName, dsSTRID("dsp_pjl"));
    // The spread travels in whole tenths of a degree, hence a tolerance of one step; the direction
    // is rounded too and gets its own below.
    EXPECT_NEAR(heard.last.spread, 4.5f, 0.1f);
    EXPECT_EQ(heard.last.seed, 7);
    EXPECT_NEAR(heard.last.direction.z, 1.0f, 1e-3f);
}

// --- is_can_shoot -------------------------------------------------------------------------

TEST_F(PlayerAttack, CanShootAsksTheClipOrItsReserveForTheAttacksAmmunition)
{
    const ctrlCONTEXT_KEY key = wsWeaponPropKey();
    ctrlCONTEXT context;
    wpnAMMO_STORAGE_PARAMS ammoTypes;
    ammoTypes.ReadParams(psLOADER::Get()->ParseText(dsSTRING("t_ammo = {\nammoMax = 100 }\n"), "x", "", "mem"));
    dsREF_PTR<wpnAMMO_STORAGE> storage(new wpnAMMO_STORAGE());
    storage->Init(&ammoTypes);
    dsREF_PTR<wpnCLIP_DESC> clipDesc(new wpnCLIP_DESC());
    clipDesc->ammoType = dsSTRID("t_ammo");
    clipDesc->capacity = 10.0f;
    dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
    // The clip learns its ammunition type from the description first; with that type and an
    // initialised storage it can find its reserve, which the check below confirms.
    clip->Bind(clipDesc.Get());
    clip->SetReserveStorage(storage.Get());
    ASSERT_NE(clip->GetReserve(), nullptr);
    // This attack costs 3 rounds, the figure the cases below are measured against.
    dsREF_PTR<atkDESC> three = atkCreateAttack("atk_base", AtkSection("shootAmmo = 3"), nullptr);
    ASSERT_TRUE(three);
    wpnATTACK attack(clip);
    attack.attack = three;
    ASSERT_TRUE(m_weapon->GetAttacks().SetAttack(0, attack));

    wsCOND_CAN_SHOOT condition;
    EXPECT_FALSE(condition.Evaluate(context)) << "no weapon";
    ASSERT_TRUE(context.SetValue(key, m_weapon));
    struct CASE {
        const char* keys;
        float ammo, reserve;
        bool answer;
    };
    // Clip and reserve are each compared with the need and not added up: 2 in the clip and 2 in
    // reserve do not pay for 3, but a reserve of 3 does. A shootAmmoMin above 0 replaces the
    // attack's cost, so 2 rounds pass at 2, while 0 falls back to the cost of 3. An atkId without
    // an attack answers no even with 10 rounds.
    const CASE cases[] = {
        {"", 2.0f, 3.0f, false},
        {"", 3.0f, 0.0f, true},
        {"checkReservedAmmo = true", 2.0f, 3.0f, true},
        {"checkReservedAmmo = true", 2.0f, 2.0f, false},
        {"shootAmmoMin = 2", 2.0f, 0.0f, true},
        {"shootAmmoMin = 0", 2.0f, 0.0f, false},
        {"atkId = 1", 10.0f, 10.0f, false},
        {"atkId = -1", 10.0f, 10.0f, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.ammo));
        // A new condition for each case, so that keys read for one case cannot linger in the next.
        wsCOND_CAN_SHOOT made;
        made.DeclareFields(AtkSection(c.keys), "test");
        clip->ammo = c.ammo;
        clip->GetReserve()->amount = c.reserve;
        EXPECT_EQ(made.Evaluate(context), c.answer);
    }
    // An attack without a clip.
    ASSERT_TRUE(m_weapon->GetAttacks().SetAttack(0, wpnATTACK()));
    EXPECT_FALSE(condition.Evaluate(context));
}

// --- the registration ------------------------------------------------------------------------

TEST_F(PlayerAttack, TheRegistrationEntersEveryClassOnceUnderItsParent)
{
    // The parents have to be there before the player weapon's classes name them: the action base,
    // the weapon classes and the effect registry come first, and atk_base was entered by SetUp.
    ASSERT_TRUE(useRegisterActionBase());
    ASSERT_TRUE(wpnRegisterWeapon());
    ASSERT_TRUE(sfxRegisterDescRegistry());
    // SetUp has entered atk_plr already, so even this first run meets an existing entry and must
    // still succeed.
    ASSERT_TRUE(RegisterPlayerWeapon());
    struct ENTRY {
        BRAND* brand;
        const char* name;
        const char* parent;
    };
    const ENTRY entries[] = {
        {atkGetAttackRegistry(), "atk_plr", "atk_base"},
        {ctrlGetTriggerBrand(), "use_action_wpn_melee", "use_action_base"},
        {ctrlGetTriggerBrand(), "use_action_sml_state", "use_action_base"},
        {ctrlGetConditionBrand(), "is_can_shoot", "base"},
        {sfxGetDescRegistry(), "sfx_sniper_rifle_ray", "sfx_pointer"},
    };
    // Keeps the addresses of the entries, so that the second run can be checked for replacing an
    // entry and not merely for keeping its name.
    std::vector<const BRAND_ENTRY*> first;
    for (const ENTRY& e : entries) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.brand, nullptr);
        const BRAND_ENTRY* entry = e.brand->FindDesc(e.name);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->parent, nullptr);
        EXPECT_STREQ(entry->parent->name.CStr(), e.parent);
        first.push_back(entry);
    }
    for (const char* action : {"SetVibration", "StartVibration", "StopVibration"})
        EXPECT_GE(smlGetRegistry().FindAction(dsSTRID(action)), 0) << action;
    ASSERT_NE(wsGetShieldsManager(), nullptr);
    wsSHIELDS_MANAGER* manager = wsGetShieldsManager();

    // A second run registers nothing anew: the first entries and the one
    // manager stay.
    EXPECT_TRUE(RegisterPlayerWeapon());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(entries[i].brand->FindDesc(entries[i].name), first[i]) << entries[i].name;
    EXPECT_EQ(wsGetShieldsManager(), manager);
    // The fixture's own TearDown does not call these two releases, so the test undoes here what it
    // set up itself.
    wsReleaseShieldsManager();
    sfxReleaseDescRegistry();
}

}   // namespace
