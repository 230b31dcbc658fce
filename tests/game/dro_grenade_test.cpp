// The grenade: the weapon's kept landing point, which a throw after the
// camera moved or turned does not get; an AI's grenade in zero gravity that
// waits for its first contact; a player's grenade that goes off on an enemy
// at once and bounces off a friend; sticking in zero gravity (never to a
// local player, to the world at its matrix); the zero-gravity energy loss;
// the registrations.
#include "game/fx/dro_grenade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/prop_expl.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_attach.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/props/prop_game_info.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/sfx_grenade_curve.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/dro_grenade_weapon_fixture.h"
#include "tests/game/gravity_test_support.h"

namespace grenade_test {

constexpr float kDegToRad = 0.017453292519943295f;

// The AI's answer for the test's one unit.
class ONE_UNIT final : public aiUNIT_QUERY {
public:
    // With no unit set the answer is false even for a null actor, so a missing shooter or the
    // world as the other side of a contact never matches.
    bool IsBrain(const iaIACTOR* actor) const override { return actor && actor == unit; }
    bool IsDead(const iaIACTOR*) const override { return false; }
    const iaIACTOR* unit = nullptr;
};

TEST(droGrenadeTarget, TheKeptPointAppliesWithinATenthAndFiveDegrees)
{
    const m3dV at{1.0f, 2.0f, 3.0f};
    const m3dV ahead{0.0f, 0.0f, 1.0f};
    // A unit vector turned about the y axis. Its dot product with ahead is the cosine of the
    // angle: 0.9963 at 4.9 degrees and 0.9945 at 6, on either side of the 0.9962 at 5 degrees.
    const auto turned = [](float degrees) {
        return m3dV{std::sin(degrees * kDegToRad), 0.0f, std::cos(degrees * kDegToRad)};
    };
    // Each case changes only the position or only the direction, so each limit is tested alone.
    // The zero forward has no angle to compare and must be refused.
    const struct {
        const char* what;
        m3dV position;
        m3dV forward;
        bool applies;
    } cases[] = {
        {"the same pose", at, ahead, true},
        {"moved 0.09", at + m3dV{0.09f, 0.0f, 0.0f}, ahead, true},
        {"moved 0.2", at + m3dV{0.0f, 0.2f, 0.0f}, ahead, false},
        {"turned 4.9 degrees", at, turned(4.9f), true},
        {"turned 6 degrees", at, turned(6.0f), false},
        {"a zero forward", at, m3dV{0.0f, 0.0f, 0.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(droGrenadeTargetApplies(at, ahead, c.position, c.forward), c.applies);
    }
}

using grenade_fixture::AddGrenadeWeapon;
using grenade_fixture::kHand;

// Runs grenades in a started gravity level but drives them by hand: Throw launches one, Advance
// updates a single entity by a chosen time and Touch calls its contact handler. m_units decides
// who counts as an AI's unit, both when a grenade is thrown and when it touches something, so a
// test has to set it at the right moment.
class droGrenade : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        ASSERT_TRUE(propRegisterGameInfo());
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(explosiveRegister());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(droRegisterGrenade());
        // Each grenade counts its own blasts in a script variable, which Explodes reads back. A
        // count, and not a flag, lets the tests tell one blast from two.
        const std::string script = "#ssl_begin\nvar explodes : int\n"
                                   "override OnExplode\n  explodes := explodes + 1\nend\n#ssl_end\n";
        Derive("t_grenade", droPJL_GRENADE_CLASS, "properties {\n boom { type = \"explosive\" }\n}\n" + script);
        Derive("t_loose", droPJL_GRENADE_CLASS,
               "stickyInZeroG = false\nproperties {\n boom { type = \"explosive\" }\n}\n" + script);
        Derive("t_mp_grenade", droPJL_GRENADE_CLASS,
               "properties {\n boom { type = \"explosive\" }\n ident { type = \"prop_syncable_entity\" }\n}\n" +
                   script);
        Derive("t_plain", "entity", "");
        aiSetUnitQuery(&m_units);
        apSetState(APP_LEVEL_RUNNING);
        gsTEAMS::Get().AddTeam(dsSTRID("t_red"));
        gsTEAMS::Get().AddTeam(dsSTRID("t_blue"));
        gsTEAMS::Get().SetRelation(dsSTRID("t_red"), dsSTRID("t_blue"), gsTEAM_ENEMY);
    }
    void TearDown() override
    {
        gsTEAMS::Get().Clear();
        apClearState(APP_LEVEL_RUNNING);
        // The query is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture goes.
        aiSetUnitQuery(nullptr);
        gsGetPlayerList().Clear();
        gsClearCameras();
        gsFRAME_STATE::SetFrameTime(0.0f);
        // The actors leave before the gravity they live in is released, and the physics world goes
        // last, after the base class is done.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    void ZeroGravity() { droGetGravity()->SetGravityMode(1); }

    // A grenade launched by the shooter (null: none) from the weapon entity.
    droPJL_GRENADE* Throw(const char* cls, entENTITY* shooter, entENTITY* weapon = nullptr)
    {
        // The launch data lives on this stack frame and its address is passed as an integer, so
        // the grenade must take what it needs while StartObject runs. Once Throw returns, the
        // address is dead.
        dspTHROW_LAUNCH launch;
        launch.shooter = shooter;
        launch.sender = weapon;
        const std::string name = "grenade" + std::to_string(++m_thrown);
        auto* grenade = dynamic_cast<droPJL_GRENADE*>(Make(cls, name.c_str()));
        EXPECT_NE(grenade, nullptr) << cls;
        if (grenade && !iaMANAGER::Get().StartObject(grenade, reinterpret_cast<intptr_t>(&launch))) {
            ADD_FAILURE() << "not started";
            delete grenade;
            return nullptr;
        }
        return grenade;
    }
    entENTITY* Plain(const char* name) { return StartEntity("t_plain", name); }
    static int Explodes(entENTITY* entity)
    {
        dsDATA value;
        EXPECT_TRUE(entity->GetSslObj().GetVarByName(dsSTRID("explodes"), value).IsOk());
        return value.AsInt();
    }
    static void Advance(entENTITY* entity, float seconds)
    {
        // The frame time stays set after the call, but only this entity is updated, and in one
        // step however long: 5.1 seconds are a single frame.
        gsFRAME_STATE::SetFrameTime(seconds);
        entity->Update();
    }
    // A contact of the grenade with the other entity (null: the world).
    static void Touch(entENTITY* grenade, entENTITY* other)
    {
        // The event points at the two links, which are locals, so it holds only during OnContact.
        // The world is a link with a null instance, not a null link.
        physBODY_LINK own(grenade->GetInstance());
        physBODY_LINK theirs(other ? other->GetInstance() : nullptr);
        physCOLLISION_EVENT contact;
        contact.free = 0;
        contact.link = &own;
        contact.other = &theirs;
        contact.normalSpeed = 1.0f;
        // The contact point is the grenade's own position. A test chooses where a contact happens
        // by placing the grenade first.
        grenade->GetInstance()->GetPos(contact.point);
        grenade->OnContact(contact);
    }
    static void Team(entENTITY* entity, const char* team)
    {
        // The property is built by hand: its description is parsed first, because the entry's
        // prototype then serves as the description, and the team is set last, on the attached
        // property. A failed assertion only leaves this function, so the test would go on with an
        // entity that has no team.
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
        propGetBrand()->ParseDescTree(entry);
        auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
        ASSERT_NE(info, nullptr);
        info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        info->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(info);
        info->SetTeam(dsSTRID(team));
    }

    droPHYS_SYSTEM m_physics;
    ONE_UNIT m_units;
    int m_thrown = 0;
};

TEST_F(droGrenade, AnAiGrenadeInZeroGravityWaitsForItsFirstContact)
{
    entENTITY* ai = Plain("ai");
    m_units.unit = ai;
    // In normal gravity the fuse runs from the throw.
    droPJL_GRENADE* normal = Throw("t_grenade", ai);
    ASSERT_NE(normal, nullptr);
    EXPECT_TRUE(normal->IsThrownByAi());
    EXPECT_TRUE(normal->IsFuseLit());
    // The fuse burns for 5 seconds: 5.1 is past it, while the 4.9 used further down is still
    // short.
    Advance(normal, 5.1f);
    EXPECT_EQ(Explodes(normal), 1);

    ZeroGravity();
    droPJL_GRENADE* grenade = Throw("t_grenade", ai);
    ASSERT_NE(grenade, nullptr);
    EXPECT_FALSE(grenade->IsFuseLit());
    Advance(grenade, 6.0f);
    Advance(grenade, 6.0f);
    EXPECT_EQ(Explodes(grenade), 0);
    // The world will do as a first contact, and only from here does the fuse run: 4.9 seconds are
    // not enough and 4.9 + 0.2 = 5.1 are, though 12 seconds had already passed since the throw
    // without a blast.
    Touch(grenade, nullptr);
    EXPECT_TRUE(grenade->IsFuseLit());
    Advance(grenade, 4.9f);
    EXPECT_EQ(Explodes(grenade), 0);
    Advance(grenade, 0.2f);
    EXPECT_EQ(Explodes(grenade), 1);
}

TEST_F(droGrenade, APlayersGrenadeGoesOffOnAnEnemyAtOnceAndBouncesOffAFriend)
{
    entENTITY* player = Plain("player");
    Team(player, "t_red");
    // A blast on contact needs a unit as the AI query knows it, and that unit must not be friendly
    // or neutral. Missing game information counts as hostile, while an enemy's prop that is no
    // unit gets no blast; for that last case m_units.unit is null.
    const struct {
        const char* what;
        const char* team;   // null: no game information
        bool unit;
        bool explodes;
    } cases[] = {
        {"an enemy unit", "t_blue", true, true},
        {"a friendly unit", "t_red", true, false},
        {"a neutral unit", "NEUTRAL", true, false},
        {"a unit without game information", nullptr, true, true},
        {"an enemy prop, no character", "t_blue", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        entENTITY* other = Plain(("other" + std::to_string(++n)).c_str());
        if (c.team)
            Team(other, c.team);
        // Replaced for every case, so the entities of earlier cases are no units any more. It is
        // never the player, which keeps his throws from counting as an AI's.
        m_units.unit = c.unit ? other : nullptr;
        droPJL_GRENADE* grenade = Throw("t_grenade", player);
        ASSERT_NE(grenade, nullptr);
        EXPECT_FALSE(grenade->IsThrownByAi());
        Touch(grenade, other);
        EXPECT_EQ(Explodes(grenade), c.explodes ? 1 : 0);
        // In normal gravity nothing sticks.
        EXPECT_FALSE(grenade->IsStuck());
    }
    // An AI's grenade never goes off on a contact.
    entENTITY* enemy = Plain("enemy");
    Team(enemy, "t_blue");
    // The player is the AI's unit only while the grenade is thrown. Then the enemy takes his
    // place, so the contact meets every condition for a blast but one: the grenade remembers who
    // threw it. If it asked again at the contact, the player would no longer be a unit and it
    // would go off.
    m_units.unit = player;
    droPJL_GRENADE* thrown = Throw("t_grenade", player);
    m_units.unit = enemy;
    Touch(thrown, enemy);
    EXPECT_EQ(Explodes(thrown), 0);
}

TEST_F(droGrenade, InZeroGravityItSticksOnceButNeverToALocalPlayer)
{
    ZeroGravity();
    entENTITY* player = Plain("player");
    entENTITY* friendly = Plain("friend");
    Team(player, "t_red");
    Team(friendly, "t_red");
    m_units.unit = friendly;
    gsGetPlayerList().AddEntity(player, player->GetSslObj(), true);

    // The query knows only the friend as a unit, so the player cannot set off a blast and this
    // contact tests the sticking alone. What prevents that is his place on the list of local
    // players.
    droPJL_GRENADE* onPlayer = Throw("t_grenade", nullptr);
    Touch(onPlayer, player);
    EXPECT_FALSE(onPlayer->IsStuck());
    EXPECT_EQ(Explodes(onPlayer), 0);

    // A friend: it bounces into sticking to him, following at its offset.
    droPJL_GRENADE* onFriend = Throw("t_grenade", player);
    onFriend->GetInstance()->SetPosition(m3dV{1.0f, 0.0f, 0.0f});
    Touch(onFriend, friendly);
    EXPECT_TRUE(onFriend->IsStuck());
    EXPECT_EQ(Explodes(onFriend), 0);
    EXPECT_TRUE(onFriend->GetFollowLink().IsSet());

    // The world: it stays at its matrix.
    droPJL_GRENADE* onWall = Throw("t_grenade", player);
    onWall->GetInstance()->SetPosition(m3dV{2.0f, 3.0f, 4.0f});
    Touch(onWall, nullptr);
    EXPECT_TRUE(onWall->IsStuck());
    Advance(onWall, 0.1f);
    // The link is set for the world too, where there is no entity to follow, and the update before
    // this must not have moved the grenade.
    EXPECT_TRUE(onWall->GetFollowLink().IsSet());
    m3dV at;
    onWall->GetInstance()->GetPos(at);
    EXPECT_NEAR((at - m3dV{2.0f, 3.0f, 4.0f}).Length(), 0.0f, 1e-4f);

    // Without "stickyInZeroG" nothing sticks.
    droPJL_GRENADE* loose = Throw("t_loose", player);
    ASSERT_NE(loose->GrenadeDesc(), nullptr);
    EXPECT_FALSE(loose->GrenadeDesc()->stickyInZeroG);
    Touch(loose, nullptr);
    EXPECT_FALSE(loose->IsStuck());
}

TEST_F(droGrenade, InZeroGravityItSticksToThePartUnderTheContactWithinOne)
{
    ZeroGravity();
    // Two unit cubes: part 0 spans y 0..1, part 1 spans y 2..3.
    objTEMPLATE* cubes = phystest::CubeTemplate(*m_scene, {{0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}});
    // A part within 1 of the contact is taken and the grenade is put on its nearest surface point.
    // {0.5, 3.4, 0.5} lies 3.4 - 3 = 0.4 above part 1 and drops to y = 3; {1.9, 0.5, 0.5} lies 1.9
    // - 1 = 0.9 beside part 0 and moves to x = 1. At y = 4.5 the gap is 1.5, so the grenade sticks
    // to the entity as a whole and stays at the contact point.
    const struct {
        const char* what;
        m3dV contact;
        bool onPart;
        m3dV placed;
    } cases[] = {
        {"0.4 above part 1", m3dV{0.5f, 3.4f, 0.5f}, true, m3dV{0.5f, 3.0f, 0.5f}},
        {"0.9 beside part 0", m3dV{1.9f, 0.5f, 0.5f}, true, m3dV{1.0f, 0.5f, 0.5f}},
        {"1.5 above part 1", m3dV{0.5f, 4.5f, 0.5f}, false, m3dV{0.5f, 4.5f, 0.5f}},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "block" + std::to_string(++made);
        // Not made with Plain, which would already have started the entity. Here the cubes become
        // its instance before StartObject runs.
        auto* block = dynamic_cast<entENTITY*>(iaCreateActorByClass("t_plain"));
        ASSERT_NE(block, nullptr);
        objINSTANCE* shape = m_scene->CreateInstance(cubes, nullptr);
        shape->SetName(name.c_str());
        shape->Show();
        block->SetInstance(shape);
        block->SetName(dsSTRING(name.c_str()));
        ASSERT_TRUE(iaMANAGER::Get().StartObject(block, 0));

        droPJL_GRENADE* grenade = Throw("t_grenade", nullptr);
        grenade->GetInstance()->SetPosition(c.contact);
        Touch(grenade, block);
        ASSERT_TRUE(grenade->IsStuck());
        const objATTACH& attach = grenade->GetFollowLink().GetAttach();
        EXPECT_EQ(grenade->GetFollowLink().GetFollowedEntity(), block);
        EXPECT_EQ(attach.GetObject() != nullptr, c.onPart);
        m3dMATR placement;
        grenade->GetInstance()->GetMatrix(placement);
        m3dV at{placement.m[3][0], placement.m[3][1], placement.m[3][2]};
        EXPECT_NEAR((at - c.placed).Length(), 0.0f, 1e-4f);
        // It rides along when the block moves.
        shape->SetPosition(m3dV{2.0f, 0.0f, 0.0f});
        // The grenade follows in its own update, so after moving the block it needs one more step
        // before its matrix is read. Stuck to the entity without a part, it must ride along just
        // the same.
        Advance(grenade, 0.1f);
        grenade->GetInstance()->GetMatrix(placement);
        at = {placement.m[3][0], placement.m[3][1], placement.m[3][2]};
        EXPECT_NEAR((at - (c.placed + m3dV{2.0f, 0.0f, 0.0f})).Length(), 0.0f, 1e-4f);
    }
}

TEST_F(droGrenade, AThrowAfterTheCameraMovedOrTurnedHasNoTarget)
{
    entENTITY* player = Plain("player");
    gsGetPlayerList().AddEntity(player, player->GetSslObj(), true);
    ASSERT_EQ(gsAddCamera(), 0);
    m3dCAMERA* camera = gsGetCamera(0);
    camera->SetPosition(0.0f, 1.0f, 0.0f);
    camera->SetDirection(m3dV{0.0f, 0.0f, 1.0f});

    entENTITY* item = Plain("item");
    droGRENADE* weapon = AddGrenadeWeapon(item, Section(kHand));
    ASSERT_NE(weapon, nullptr);
    ASSERT_EQ(wpnFindWeapon(item), weapon);
    weapon->SetHolder(player);
    cdtRESULT landing;
    landing.Clear();
    landing.SetPoint(m3dV{0.0f, 0.0f, 20.0f});
    // The weapon keeps the landing point together with the pose the camera has at this moment, and
    // a throw gets the point only while the camera is still near that pose. The holder has to be
    // set and on the player list by now, or nothing is kept.
    weapon->Notify(droGrenadeSetTargetId(), &landing);
    ASSERT_TRUE(weapon->HasStoredTarget());

    droPJL_GRENADE* aimed = Throw("t_grenade", player, item);
    EXPECT_NEAR((aimed->GetTarget() - m3dV{0.0f, 0.0f, 20.0f}).Length(), 0.0f, 1e-5f);
    Advance(aimed, 0.01f);
    // Still far from its landing point.
    EXPECT_FALSE(aimed->IsTargetReached());

    const struct {
        const char* what;
        m3dV position;
        m3dV forward;
    } moves[] = {
        {"moved 0.2", m3dV{0.2f, 1.0f, 0.0f}, m3dV{0.0f, 0.0f, 1.0f}},
        {"turned 6 degrees", m3dV{0.0f, 1.0f, 0.0f},
         m3dV{std::sin(6.0f * kDegToRad), 0.0f, std::cos(6.0f * kDegToRad)}},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        camera->SetPosition(move.position.x, move.position.y, move.position.z);
        camera->SetDirection(move.forward);
        droPJL_GRENADE* late = Throw("t_grenade", player, item);
        // No target reads as the zero vector, and a grenade without one counts as having reached
        // it after its first update.
        EXPECT_NEAR(late->GetTarget().Length(), 0.0f, 1e-6f);
        Advance(late, 0.01f);
        EXPECT_TRUE(late->IsTargetReached());
    }
    // A holder that is no local player keeps nothing new.
    gsGetPlayerList().Clear();
    // A different point, so that the last throw shows which one was kept. With the list empty the
    // holder is no local player and the notice is ignored; once the old pose and the player are
    // back, the throw gets {0, 0, 20} again. The two throws without a target did not use up the
    // kept point either.
    landing.SetPoint(m3dV{5.0f, 0.0f, 5.0f});
    weapon->Notify(droGrenadeSetTargetId(), &landing);
    camera->SetPosition(0.0f, 1.0f, 0.0f);
    camera->SetDirection(m3dV{0.0f, 0.0f, 1.0f});
    gsGetPlayerList().AddEntity(player, player->GetSslObj(), true);
    droPJL_GRENADE* again = Throw("t_grenade", player, item);
    EXPECT_NEAR((again->GetTarget() - m3dV{0.0f, 0.0f, 20.0f}).Length(), 0.0f, 1e-5f);
}

TEST_F(droGrenade, InZeroGravityTheThrowAimsAtTheHolderCamerasLastAimPoint)
{
    ASSERT_TRUE(plrRegisterCamera());
    ASSERT_EQ(gsAddCamera(), 0);
    entENTITY* player = Plain("player");
    dsREF_PTR<plrCAMERA_DESC> cameraDesc(new plrCAMERA_DESC());
    cameraDesc->ReadParams(Section("c { modes { default { fov { value = 60 } } } }").GetSectionDef("c"), "test");
    auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
    ASSERT_NE(camera, nullptr);
    camera->SetDesc(cameraDesc.Get());
    player->GetContainer()->AppendPlain(camera);
    camera->Attach(player, propCREATE_CONTEXT());
    ASSERT_TRUE(camera->Init());
    entENTITY* item = Plain("item");
    droGRENADE* weapon = AddGrenadeWeapon(item, Section(kHand));
    ASSERT_NE(weapon, nullptr);
    weapon->SetHolder(player);

    fsmSTATE_FACTORY& registry = GetConductorRegistry();
    std::unique_ptr<fsmSTATE_DESC> desc(registry.CreateDesc(dsSTRID(droGRENADE_STATE_KIND), nullptr));
    std::unique_ptr<fsmSTATE> state(registry.CreateState(dsSTRID(droGRENADE_STATE_KIND)));
    ASSERT_NE(desc, nullptr);
    auto* throwState = dynamic_cast<droWPN_GRENADE_STATE*>(state.get());
    ASSERT_NE(throwState, nullptr);
    desc->Load(Section("s { }").GetSectionDef("s"), "test");
    throwState->InitFromDesc(desc.get(), &registry);
    ctrlCONTEXT context;
    // The state learns its item and its user from the control context, and takes its weapon from
    // them when the event hands the context over. The event therefore has to come before the first
    // call of AimPoint.
    context.SetValue(gCtrlKeyEntUsable, item);
    context.SetValue(gCtrlKeyEntUser, player);
    fsmCONDUCTOR_CONTEXT record{&context};
    throwState->HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    ASSERT_EQ(throwState->GetWeapon(), weapon);

    wsTHROW_PARAMS throwParams;
    throwParams.direction = {0.0f, 0.0f, 1.0f};
    const m3dV origin{0.0f, 1.0f, 0.0f};
    // Without an aim point the throw looks 1000 units ahead: {0, 1, 0} + 1000 * {0, 0, 1}. The
    // camera's point lies off that line, so the two answers cannot be mixed up.
    const m3dV along{0.0f, 1.0f, 1000.0f};
    const m3dV aimed{3.0f, 4.0f, 5.0f};
    // With gravity the camera's aim is not read; in zero gravity it is
    // once there is one.
    camera->SetLastAimPoint(aimed);
    EXPECT_NEAR((throwState->AimPoint(origin, throwParams) - along).Length(), 0.0f, 1e-3f);
    ZeroGravity();
    EXPECT_NEAR((throwState->AimPoint(origin, throwParams) - aimed).Length(), 0.0f, 1e-5f);
    // A holder without a player camera aims along the throw.
    weapon->SetHolder(Plain("bystander"));
    // Zero gravity is still on, so the missing camera alone brings back the point along the throw.
    EXPECT_NEAR((throwState->AimPoint(origin, throwParams) - along).Length(), 0.0f, 1e-3f);
    // The camera's description outlives the entities that use it.
    state.reset();
    iaMANAGER::Get().RemoveAll();
    iaMANAGER::Get().NextFrame();
}

TEST_F(droGrenade, TheLevelStartMarksItsGravityPropertyAndEveryBody)
{
    Derive("t_weighed_grenade", droPJL_GRENADE_CLASS,
           "properties {\n boom { type = \"explosive\" }\n gravity { type = \"gravity\" }\n}\n");
    droPJL_GRENADE* grenade = Throw("t_weighed_grenade", nullptr);
    propGRAVITY* gravity = droFindGravityProperty(grenade);
    ASSERT_NE(gravity, nullptr);
    // An empty list would let the loop below pass without a single check.
    ASSERT_FALSE(gravity->GetBodies().empty());
    // Started while the level runs, it had its level start at once.
    EXPECT_TRUE(gravity->IsProjectile());
    for (const propGRAVITY_BODY& entry : gravity->GetBodies())
        EXPECT_NE(entry.body->GetFlags() & gravBODY_PUSHED_BY_USE, 0u);
    // Without a gravity property nothing is asked of one.
    droPJL_GRENADE* bare = Throw("t_grenade", nullptr);
    bare->OnLevelStarted();
    EXPECT_EQ(droFindGravityProperty(bare), nullptr);
}

TEST_F(droGrenade, TheRegistrationListsEveryPartInItsRegistry)
{
    // Three registries are involved: the weapon is a property, the thrown grenade an actor and the
    // throw a conductor state. SetUp has already registered them all.
    EXPECT_NE(propGetBrand()->FindDesc(droGRENADE_CLASS), nullptr);
    EXPECT_NE(iaGetActorBrand()->FindDesc(droPJL_GRENADE_CLASS), nullptr);
    EXPECT_TRUE(GetConductorRegistry().HasKind(dsSTRID(droGRENADE_STATE_KIND)));
    // Twice is the same as once.
    EXPECT_TRUE(droRegisterGrenade());
}

// Over a loopback session, two machines with a copy each: only the hosting
// machine's contact with an enemy asks for the blast, and the explosive's
// sync brings it to both copies once.
class droGrenadeMp : public droGrenade {
protected:
    void SetUp() override
    {
        droGrenade::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        // The explosive's messages, known before the dispatchers register.
        propExplInterface();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        // Each machine has its own entity map, and the scope selects whose map Get returns. The
        // host's client id, 0 as given to Join above, therefore has to be set once on each of
        // them.
        for (mpMACHINE* machine : {&m_hostMachine, &m_clientMachine}) {
            mpMACHINE_SCOPE scope(*machine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        droGrenade::TearDown();
    }
    droPJL_GRENADE* Networked(mpMACHINE& machine, entENTITY* thrower, mpSYNC_RECORD& record, int32_t netId)
    {
        // Throw and registration both run as the given machine, so the copy starts there and lands
        // in that machine's map. The record is filled in before it is registered, and it belongs
        // to the fixture, so it outlives this call.
        mpMACHINE_SCOPE scope(machine);
        droPJL_GRENADE* grenade = Throw("t_mp_grenade", thrower);
        if (!grenade)
            return nullptr;
        record.netId = netId;
        record.entity = grenade;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(&record));
        return grenade;
    }
    static propEXPL* Explosive(entENTITY* entity)
    {
        return dynamic_cast<propEXPL*>(propFindExplosive(entity->GetContainer()));
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    mpSYNC_RECORD m_hostRecord;
    mpSYNC_RECORD m_clientRecord;
};

TEST_F(droGrenadeMp, TheHostsContactWithAnEnemyExplodesItOnceOnBothMachines)
{
    entENTITY* player = Plain("player");
    entENTITY* enemy = Plain("enemy");
    Team(player, "t_red");
    Team(enemy, "t_blue");
    // The same unit is in force for both machines, so the client's contact fails to set off the
    // blast only because its copy is not hosted there.
    m_units.unit = enemy;
    // One grenade, one copy on each machine under the host's network id.
    droPJL_GRENADE* client = Networked(m_clientMachine, player, m_clientRecord, 0x31);
    droPJL_GRENADE* host = Networked(m_hostMachine, player, m_hostRecord, 0x31);
    ASSERT_NE(client, nullptr);
    ASSERT_NE(host, nullptr);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_FALSE(client->IsHostedHere());
        Touch(client, enemy);
        EXPECT_EQ(Explosive(client)->GetState(), 0u);
    }
    m_session.Pump();
    EXPECT_EQ(Explodes(client), 0);
    EXPECT_EQ(Explodes(host), 0);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_TRUE(host->IsHostedHere());
        Touch(host, enemy);
        // The contact sets a request; both copies are checked for the blast only after the pump
        // has delivered the explosive's message.
        EXPECT_NE(Explosive(host)->GetState() & propEXPL_REQUESTED, 0u);
    }
    m_session.Pump();
    EXPECT_EQ(m_session.GetDropCount(), 0);
    EXPECT_TRUE(Explosive(host)->HasExploded());
    EXPECT_TRUE(Explosive(client)->HasExploded());
    EXPECT_EQ(Explodes(host), 1);
    EXPECT_EQ(Explodes(client), 1);
    // Another contact, and the host's fuse running out, change nothing.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        Touch(host, enemy);
        // Six seconds exceed the 5-second fuse, here and on the client below, so both fuses run
        // out on an explosive that is already spent.
        Advance(host, 6.0f);
    }
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        Advance(client, 6.0f);
    }
    m_session.Pump();
    EXPECT_EQ(Explodes(host), 1);
    EXPECT_EQ(Explodes(client), 1);
}

}   // namespace grenade_test
