// The gravity manager: the default gravity and its modes, the direction from
// a locator, gravity at a point with and without a domain, level start and
// end, the emitter refresh once per frame, start-up and shut-down.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/ac_bucket_map.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_native.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_system.h"
#include "game/ai/dro_kv_ai.h"
#include "game/gravity/dro_globals.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravlink/services/wpn_gravlink_globals.h"
#include "tests/actor/dom_test_support.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace gravity_mng_test {

// An emitter the table holds alone.
struct TEST_EMITTER final : partEMITTER {};

// Used for unit directions and for pulls of length 9.8 alike, so the expected vector also tells
// which of the two a call returns.
void ExpectVector(const m3dV& got, const m3dV& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Forward (the third row) along +x: a locator lying on its side.
// With `scale` along every axis.
m3dMATR OnItsSide(float scale = 1.0f)
{
    m3dMATR matrix;
    // The rows become (0, 0, -scale), (0, scale, 0) and (scale, 0, 0). The axes stay at right
    // angles and only their length changes, so a caller that normalises the third row gets (1, 0,
    // 0) for any positive scale.
    matrix.SetIdentity();
    matrix.m[0][0] = 0.0f;
    matrix.m[0][2] = -scale;
    matrix.m[1][1] = scale;
    matrix.m[2][0] = scale;
    matrix.m[2][2] = 0.0f;
    return matrix;
}

// Runs the real gravity manager on top of the domain systems and a physics world. The manager
// answers from a domain where one covers the point and from its default gravity elsewhere, so
// tests that need both start with PullingDomain and compare a point inside with one far away.
class droGravityMng : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gsSetLevelStateBits(~0u, false);
        // Emitters are flagged at most once per frame number, so tests start from a known number
        // and advance it themselves.
        gsFRAME_STATE::SetFrameCounter(10);
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        // The order matters: the plain domain system, the action domains below it, the gravity
        // domains, the gravity property and finally the manager that works with them.
        gsDOMAIN_SYS* plain =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(plain, nullptr);
        ASSERT_TRUE(plain->Start());
        ASSERT_NE(gsDomainRegisterInAncestorSystem("dom_act", "domain", "action",
                                                   gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>()),
                  nullptr);
        ASSERT_TRUE(droRegisterGravityDomain());
        gravity_test::RegisterGravityProperty();
        ASSERT_TRUE(droRegisterGravity());
        m_gravity = droGetGravity();
        ASSERT_NE(m_gravity, nullptr);
    }
    void TearDown() override
    {
        // The player list and the emitter table are program-wide and would carry entities and
        // emitters into the next test. They are emptied while the manager and the entities still
        // exist.
        gsGetPlayerList().Clear();
        sfxGetEmitterTable().ReleaseAll();
        // The manager goes before the domain systems, the reverse of SetUp.
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        // The domains were given bare pointers to these nodes, so the nodes outlive them.
        m_nodes.clear();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    // A gravity domain over [0, 4] x [0, 4], pulling along +x with the world
    // strength (its "_gravdir" entity), once the level has loaded.
    domGRAVITY* PullingDomain()
    {
        m_nodes.push_back(dom_test::SquareNode("pull"));
        droGetGravityDomainSystem()->AddDomain("dom_gravity", m_nodes.back().get());
        entENTITY* locator = StartEntity("entity", "pull_gravdir");
        if (!locator)
            return nullptr;
        // The matrix has to be set before loading is announced, because the domain takes its
        // direction from the locator while the level loads and starts.
        locator->GetInstance()->SetMatrix(OnItsSide());
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_LOADING, 0);
        // Starting the level also puts the manager back to mode 0 and its default direction. A
        // test that wants another mode sets it after calling PullingDomain.
        StartLevel();
        return dynamic_cast<domGRAVITY*>(droGetGravityDomainSystem()->FindDomain("pull"));
    }
    // An emitter in the table whose local frame sits at `at`.
    partEMITTER* AddEmitter(const m3dV& at)
    {
        // The emitter enters the table on construction, which the slot check confirms. Once the
        // creator's reference is dropped, the returned pointer is borrowed and stays good until
        // TearDown empties the table.
        auto* emitter = new TEST_EMITTER();
        emitter->localMatrix.SetTranslation(at.x, at.y, at.z);
        EXPECT_GE(emitter->GetSlotIndex(), 0);
        emitter->Release();   // the table's reference remains
        return emitter;
    }
    // The flag is a request: a refresh sets it, and the manager's Update clears it when it has
    // worked out the emitter's gravity.
    static bool Flagged(const partEMITTER* emitter) { return (emitter->flags & sfxEMITTER_REFRESH_GRAVITY) != 0; }

    droPHYS_SYSTEM m_physics;
    droGRAVITY* m_gravity = nullptr;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

TEST_F(droGravityMng, ModesSwitchTheDefaultGravity)
{
    const m3dV away = {50.0f, 0.0f, 50.0f};
    ExpectVector(m_gravity->GetGravityAt(away), {0.0f, -9.8f, 0.0f});
    EXPECT_NEAR(m_gravity->GetWorldGravityStrength(), 9.8f, 1e-5f);

    partEMITTER* emitter = AddEmitter(away);
    m_gravity->SetGravityMode(0);   // the current mode: nothing applied again
    EXPECT_FALSE(Flagged(emitter));

    // Every mode but 0 is weightless; the mode itself is kept as given.
    for (int32_t mode : {1, 5}) {
        // Gives each mode a frame of its own (21 and 25). Within one frame the second change would
        // not flag the emitter again.
        gsFRAME_STATE::SetFrameCounter(20 + mode);
        m_gravity->SetGravityMode(mode);
        EXPECT_TRUE(Flagged(emitter)) << mode;
        // No Update runs here to clear the flag, and a leftover one would let the next mode's
        // check pass by itself.
        emitter->flags = 0;
        EXPECT_EQ(m_gravity->GetMode(), mode);
        EXPECT_EQ(m_gravity->GetDefaultStrength(), 0.0f) << mode;
        EXPECT_EQ(m_gravity->GetGravityStrengthAt(away), 0.0f) << mode;
        // The world strength is the constant behind mode 0, not the gravity in force, so a
        // weightless mode leaves it alone.
        EXPECT_NEAR(m_gravity->GetWorldGravityStrength(), 9.8f, 1e-5f) << mode;
    }

    // The limit lies between 11.7 and 11.8, about 2 above the world strength of 9.8. Mode 5 is
    // still set here, so the comparison does not use the weightless default strength.
    EXPECT_TRUE(m_gravity->IsHighGravity({0.0f, -11.8f, 0.0f}));
    EXPECT_FALSE(m_gravity->IsHighGravity({0.0f, -11.7f, 0.0f}));
}

TEST_F(droGravityMng, ALocatorOnItsSideTurnsTheDefaultDirection)
{
    entENTITY* locator = StartEntity("entity", "locator");
    ASSERT_NE(locator, nullptr);
    // Scaled: the pull keeps the world strength.
    locator->GetInstance()->SetMatrix(OnItsSide(3.0f));
    // Starts weightless, so the return to mode 0 below has to come from SetGravityDir itself.
    m_gravity->SetGravityMode(1);

    EXPECT_TRUE(m_gravity->SetGravityDir(locator));
    EXPECT_EQ(m_gravity->GetMode(), 0);
    // The locator's forward row is (3, 0, 0). Without normalising, the pull would be 29.4 instead
    // of 9.8.
    ExpectVector(m_gravity->GetGravityAt({50.0f, 0.0f, 50.0f}), {9.8f, 0.0f, 0.0f});

    // Not placed entities: nothing changes.
    m_gravity->SetGravityMode(1);
    // Created but never started, so unlike the locator it has no place in the scene to take a
    // direction from.
    entENTITY* unplaced = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
    ASSERT_NE(unplaced, nullptr);
    for (iaIACTOR* wrong :
         {static_cast<iaIACTOR*>(nullptr), static_cast<iaIACTOR*>(m_gravity), static_cast<iaIACTOR*>(unplaced)}) {
        EXPECT_FALSE(m_gravity->SetGravityDir(wrong));
        EXPECT_EQ(m_gravity->GetMode(), 1);
        // The direction from the earlier call is still in force: a refused actor neither resets it
        // nor leaves mode 1.
        ExpectVector(m_gravity->GetDefaultDirection(), {1.0f, 0.0f, 0.0f});
    }
    // It was never handed to the actor manager, so the test frees it itself.
    delete unplaced;
}

TEST_F(droGravityMng, ADomainAnswersItsGravityEvenWhileWeightless)
{
    domGRAVITY* domain = PullingDomain();
    ASSERT_NE(domain, nullptr);
    const m3dV inside = {2.0f, 1.0f, 2.0f};
    // Set after PullingDomain, whose level start would otherwise put the mode back to 0.
    m_gravity->SetGravityMode(1);
    EXPECT_NEAR(m_gravity->GetGravityStrengthAt(inside), 9.8f, 1e-5f);
    ExpectVector(m_gravity->GetGravityDirAt(inside), {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_gravity->GetGravityStrengthAt({50.0f, 1.0f, 50.0f}), 0.0f);
    // A locked domain is no source: the default gravity again.
    domain->Lock();
    EXPECT_EQ(m_gravity->GetGravityStrengthAt(inside), 0.0f);
    // Direction and strength are separate answers: a weightless mode still has the default
    // direction, only its strength is 0.
    ExpectVector(m_gravity->GetGravityDirAt(inside), {0.0f, -1.0f, 0.0f});
}

TEST_F(droGravityMng, GravityValueByName)
{
    PullingDomain();
    entENTITY* inside = StartEntity("entity", "inside");
    entENTITY* outside = StartEntity("entity", "outside");
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(2.0f, 1.0f, 2.0f);
    inside->GetInstance()->SetMatrix(at);
    at.SetTranslation(50.0f, 1.0f, 50.0f);
    outside->GetInstance()->SetMatrix(at);
    // With the default gravity off, the two entities give different values: 9.8 can only come from
    // the domain and 0 only from the default.
    m_gravity->SetGravityMode(1);

    // The name picks an entity and the answer is the strength at its position, here (2, 1, 2) in
    // the domain.
    EXPECT_NEAR(m_gravity->GetGravityVal("inside"), 9.8f, 1e-5f);
    EXPECT_EQ(m_gravity->GetGravityVal("outside"), 0.0f);
    EXPECT_EQ(m_gravity->GetGravityVal(""), -1.0f);
    // -1 means that no entity was found. It cannot be 0, which is the honest answer for an entity
    // in weightlessness, as for "outside".
    EXPECT_EQ(m_gravity->GetGravityVal("missing"), -1.0f);
    EXPECT_EQ(m_gravity->GetGravityVal(nullptr), -1.0f);
}

TEST_F(droGravityMng, LevelStartResetsAndLevelEndClearsTheNoDomainMode)
{
    // Comes before the mode, because setting a direction also switches back to mode 0 and would
    // undo the next line.
    m_gravity->SetDefaultDirection({1.0f, 0.0f, 0.0f});
    m_gravity->SetGravityMode(1);
    m_gravity->SetLastPumpPosition({5.0f, 6.0f, 7.0f});
    m_gravity->SetNoDomainMode(true);
    StartLevel();
    EXPECT_EQ(m_gravity->GetMode(), 0);
    ExpectVector(m_gravity->GetDefaultDirection(), {0.0f, -1.0f, 0.0f});
    ExpectVector(m_gravity->GetLastPumpPosition(), {1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(m_gravity->IsNoDomainMode());

    // The level end is gentler than the start: it clears the no-domain mode but leaves gravity
    // mode 1 standing.
    m_gravity->SetGravityMode(1);
    m_gravity->SetNoDomainMode(true);
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
    EXPECT_FALSE(m_gravity->IsNoDomainMode());
    EXPECT_EQ(m_gravity->GetMode(), 1);
}

TEST_F(droGravityMng, EmittersAreFlaggedOncePerFrameAndTakeTheGravityAtTheirOrigin)
{
    PullingDomain();
    partEMITTER* emitter = AddEmitter({2.0f, 1.0f, 0.0f});
    // The point asked about is the local translation plus the position: (2, 1, 0) + (0, 0, 2).
    // Either one alone lies on the border or corner of the footprint, or off its floor, rather
    // than well inside it.
    emitter->position = {0.0f, 0.0f, 2.0f};   // the world origin (2, 1, 2): in the domain

    m_gravity->RefreshEmitterGravity();
    EXPECT_TRUE(Flagged(emitter));
    m_gravity->Update();
    EXPECT_FALSE(Flagged(emitter));
    // Despite its name the field holds the whole pull, direction times strength.
    ExpectVector(emitter->gravityDir, {9.8f, 0.0f, 0.0f});

    // Update has cleared the flag, but this frame's refresh is used up, so a second request in it
    // has no effect.
    m_gravity->RefreshEmitterGravity();   // the same frame: nothing
    EXPECT_FALSE(Flagged(emitter));
    gsFRAME_STATE::IncrementFrameCounter();
    // Moves the origin to (50, 1, 48), outside the domain, so the next update must fall back on
    // the default gravity.
    emitter->position = {48.0f, 0.0f, 48.0f};
    m_gravity->RefreshEmitterGravity();
    EXPECT_TRUE(Flagged(emitter));
    m_gravity->Update();
    ExpectVector(emitter->gravityDir, {0.0f, -9.8f, 0.0f});

    // A domain lock asks for a refresh too.
    gsFRAME_STATE::IncrementFrameCounter();
    droGetGravityDomainSystem()->FindDomain("pull")->Lock();
    // A whole frame is run instead of the manager's Update alone, because the lock is noticed in
    // the domain's own update.
    RunFrame();
    EXPECT_FALSE(Flagged(emitter));   // flagged by the lock, worked out by the update
    ExpectVector(emitter->gravityDir, {0.0f, -9.8f, 0.0f});
}

TEST_F(droGravityMng, StartUpAndShutDown)
{
    EXPECT_EQ(m_gravity->GetName(), dsSTRING("dro_gravity"));
    EXPECT_EQ(m_gravity->GetUpdatePriority(), droGRAVITY_PRIORITY);
    // A repeated registration succeeds without making a second manager; the same object stays in
    // place.
    EXPECT_TRUE(droRegisterGravity());   // once
    EXPECT_EQ(droGetGravity(), m_gravity);
    // The program-wide objects its readers find built.
    EXPECT_EQ(fsmNameTable().Find(dsSTRID(droPUMP_LOW_DISABLE_FLAG_NAME)), droPumpLowDisableFlag());
    EXPECT_EQ(fsmNameTable().Find(dsSTRID(droPUMP_HIGH_DISABLE_FLAG_NAME)), droPumpHighDisableFlag());
    // The record type has an index from the range for types added at run time, which shows that it
    // has been registered.
    EXPECT_GE(wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::STOP).GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
    // The floating objects' class, under the entity property.
    const BRAND_ENTRY* floating = propGetBrand()->FindDesc(droFLOAT_CLASS_NAME);
    ASSERT_NE(floating, nullptr);
    ASSERT_NE(floating->parent, nullptr);
    EXPECT_EQ(floating->parent->name, dsSTRING("prop_ent"));
    acBUCKET_MAP& map = droGetPhysNotificationMap();
    for (int32_t id = 1029; id <= 1033; ++id) {
        // Each of the five ids has the manager as its one listener. A count of 2 would mean that a
        // notification is handled twice.
        EXPECT_TRUE(map.IsListening(id, m_gravity)) << id;
        EXPECT_EQ(map.GetListenerCount(id), 1) << id;
    }
    EXPECT_FALSE(map.IsListening(1028, m_gravity));

    droReleaseGravity();
    // From here on m_gravity must not be used, which is why the loop below asks for listener
    // counts rather than for the manager.
    EXPECT_EQ(droGetGravity(), nullptr);
    for (int32_t id = 1029; id <= 1033; ++id)
        EXPECT_EQ(map.GetListenerCount(id), 0) << id;
    droReleaseGravity();   // nothing left to release
}

TEST_F(droGravityMng, DefaultGravityChangesReachEveryBody)
{
    entENTITY* crate = StartEntity("entity", "crate");
    // Two bodies with different values, to show below that a change of the default gravity
    // replaces both.
    propGRAVITY* gravity = gravity_test::AddGravity(crate, {9.8f, 20.0f});
    ASSERT_NE(gravity, nullptr);
    EXPECT_TRUE(crate->GetEntityFlags() & entFLAG_GRAVITY_OBJECT);
    StartEntity("entity", "no_gravity");   // skipped

    m_gravity->SetGravityMode(1);
    for (const propGRAVITY_BODY& entry : gravity->GetBodies())
        EXPECT_EQ(entry.body->GetGravityMagnitude(), 0.0f);
    // Both bodies end at 9.8 along +x, also the one set up with 20: they take the new default and
    // do not return to their earlier values.
    m_gravity->SetDefaultDirection({1.0f, 0.0f, 0.0f});   // mode 0 again
    for (const propGRAVITY_BODY& entry : gravity->GetBodies())
        ExpectVector(entry.body->GetGravityVector(), {9.8f, 0.0f, 0.0f});
}

// The physics system names the entity of the body's owner instance: only a
// property that lists its bodies per group is asked to rebuild them.
TEST_F(droGravityMng, BodyNotificationsAskForARebuildOnlyOfListedBodies)
{
    entENTITY* listed = StartEntity("entity", "listed");
    entENTITY* plain = StartEntity("entity", "plain");
    propGRAVITY* rebuilt = gravity_test::AddGravity(listed, {9.8f});
    propGRAVITY* kept = gravity_test::AddGravity(plain, {9.8f});
    ASSERT_NE(rebuilt, nullptr);
    ASSERT_NE(kept, nullptr);
    // The one difference between the two properties, and what decides whether a notification asks
    // for a rebuild.
    rebuilt->SetFlags(propGRAVITY_BODIES_LISTED);
    physSYSTEM* system = &m_physics;
    physBODY listedBody(listed->GetInstance());
    physBODY plainBody(plain->GetInstance());
    // Two ways of leading to no entity: a body without an owner instance, and one whose instance
    // belongs to no entity. Neither may disturb the handler.
    physBODY ownerless(nullptr);
    physBODY entityless(m_scene->CreateInstance(nullptr, nullptr));

    system->OnObjectEvent(&listedBody, 1028);   // not listened to
    // Id 1028 lies just below the range 1029 to 1033 that the manager listens to, so even a listed
    // body is left alone.
    EXPECT_EQ(rebuilt->GetFlags() & propGRAVITY_REBUILD_BODIES, 0);
    for (physBODY* body : {&plainBody, &ownerless, &entityless})
        system->OnObjectEvent(body, 1031);
    system->OnObjectEvent(nullptr, 1030);
    EXPECT_EQ(rebuilt->GetFlags() & propGRAVITY_REBUILD_BODIES, 0);
    system->OnObjectEvent(&listedBody, 1033);
    EXPECT_TRUE(rebuilt->GetFlags() & propGRAVITY_REBUILD_BODIES);
    // The body list is emptied by the notification itself, before a rebuild has run, so callers
    // may meet a property without bodies in between.
    EXPECT_TRUE(rebuilt->GetBodies().empty());
    EXPECT_EQ(kept->GetFlags(), 0);
    EXPECT_EQ(kept->GetBodies().size(), 1u);
}

TEST_F(droGravityMng, TheSphereCollectsAtMost64Bodies)
{
    // The sphere query finds instances through the scene's grid, so the grid has to exist before
    // the first entity is placed.
    ASSERT_TRUE(phystest::BuildGrid(*m_scene));
    // Seen by the pump's filter: a gravity object of collision type 32.
    auto place = [&](const char* name, const m3dV& at, std::initializer_list<float> bodies) {
        entENTITY* entity = StartEntity("entity", name);
        // Group and position make the instance visible to the query, and the gravity property
        // supplies the bodies it collects.
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
        entity->GetInstance()->SetPosition(at);
        gravity_test::AddGravity(entity, bodies);
        return entity;
    };
    entENTITY* many = place("many", {0.0f, 0.0f, 0.0f}, {});
    propGRAVITY* gravity = droFindGravityProperty(many);
    ASSERT_NE(gravity, nullptr);
    // Together with the default body this makes 70, six more than the output array holds, so the
    // collection has to stop at the limit.
    for (int i = 0; i < 69; ++i)   // 70 with the default body
        gravity->AddBody(new gravBODY());
    place("far", {50.0f, 0.0f, 0.0f}, {9.8f});
    // At 0.5 it lies well within the radius of 5 and has a body, so the missing flag alone keeps
    // it out. The flag is cleared after the property has been added, since an entity with gravity
    // carries it.
    place("plain", {0.5f, 0.0f, 0.0f}, {})->ClearEntityFlags(entFLAG_GRAVITY_OBJECT);
    // Entities were moved after they had been started; without the refresh the query would work
    // from their former places.
    m_scene->RefreshInstanceGrid();

    droBODY_HIT out[droBODIES_IN_SPHERE_MAX];
    // A previous occupant of a slot is released.
    dsWEAK_REF<gravBODY> stale;
    // Fills a slot by hand. The weak reference then shows whether writing the new hit drops the
    // old body instead of leaking it.
    out[0].body = new gravBODY();
    stale.Set(out[0].body.Get());
    EXPECT_EQ(m_gravity->CollectBodiesInSphere({0.0f, 0.0f, 0.0f}, 5.0f, out), droBODIES_IN_SPHERE_MAX);
    EXPECT_EQ(stale.Get(), nullptr);
    for (int i = 0; i < droBODIES_IN_SPHERE_MAX; ++i) {
        // The bodies come in the property's own order and the handle is the index in that list, so
        // slot 5 holds body 5.
        EXPECT_EQ(out[i].body.Get(), gravity->GetBodies()[i].body.Get()) << i;
        EXPECT_EQ(out[i].handle, i);
        EXPECT_EQ(out[i].hit, many->GetInstance());
        EXPECT_EQ(out[i].instance, nullptr);   // default bodies move no instance
    }

    // With the many bodies being rebuilt only the near one is left; the far
    // one and the plain entity are never seen.
    gravity->SetFlags(propGRAVITY_REBUILD_BODIES);
    place("near", {1.0f, 0.0f, 0.0f}, {9.8f});
    m_scene->RefreshInstanceGrid();
    EXPECT_EQ(m_gravity->CollectBodiesInSphere({0.0f, 0.0f, 0.0f}, 5.0f, out), 1);
    EXPECT_EQ(out[0].hit, m_scene->FindInstance("near"));
}

TEST_F(droGravityMng, PlayersTurnTheirCamerasToTheGravitysUp)
{
    ASSERT_TRUE(plrRegisterCamera());
    // Builds a player the way the camera code expects it: the class description is parsed first,
    // because the prototype is read from it. The camera gets its description before it is
    // attached, and the entity joins the player list last, complete with its camera. The camera
    // belongs to the entity's container, and the returned pointer is borrowed.
    auto player = [&](const char* name) {
        entENTITY* entity = StartEntity("entity", name);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("plr_camera");
        propGetBrand()->ParseDescTree(entry);
        auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(entry));
        camera->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        camera->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(camera);
        gsGetPlayerList().AddEntity(entity, sslOBJ_REF(), true);
        return camera;
    };
    plrCAMERA* first = player("player_0");
    m_gravity->SetDefaultDirection({1.0f, 0.0f, 0.0f});

    // Another index, or one beyond the list, does nothing.
    for (int32_t index : {2, 1, -2}) {
        m_gravity->SetPlayersByGravity(index, 5.0f);
        EXPECT_EQ(first->GetUpSpeed(), 0.0f) << index;
    }
    m_gravity->SetPlayersByGravity(0, 5.0f);
    // Up is the opposite of the pull: gravity along +x turns the camera's up to -x.
    ExpectVector(first->GetTargetUp(), {-1.0f, 0.0f, 0.0f});
    EXPECT_EQ(first->GetUpSpeed(), 5.0f);

    // The script function with its defaults: every player at speed 3.
    plrCAMERA* second = player("player_1");
    sslOBJ_REF global = sys->GetGlobalObject();
    dsDATA result;
    // Called with no arguments at all, so both the player choice and the speed have to come from
    // the function's defaults.
    ASSERT_TRUE(ds_data::dsDATA_TYPE_IMPL<sslOBJ_REF>::Instance().CallFunction(dsSTRID("droPlayerSetByGravity"),
                                                                               &global, nullptr, 0, &result));
    for (plrCAMERA* camera : {first, second}) {
        // The first camera had speed 5 from the direct call, so 3 shows that it was set anew along
        // with the second one.
        EXPECT_EQ(camera->GetUpSpeed(), 3.0f);
        ExpectVector(camera->GetTargetUp(), {-1.0f, 0.0f, 0.0f});
    }
}

TEST_F(droGravityMng, ScriptCallsWithTooFewArgumentsReportTheCountAndChangeNothing)
{
    const sslCLASS_REF cls = m_gravity->GetSslObj().GetClass();
    struct CASE {
        const char* method;
        int given;
        const char* report;
    };
    const CASE cases[] = {
        {"SetGravityMode", 0, "Not enough arguments, 1 expected"},
        {"SetGravityDir", 0, "Not enough arguments, 1 expected"},
        {"SetNoDomainMode", 0, "Not enough arguments, 1 expected"},
        {"GetGravityVal", 0, "Not enough arguments, 1 expected"},
        {"UseGravityPump", 4, "Not enough arguments, 5 expected"},
    };
    // Set to true so that a call that took a missing argument for false would show in the check at
    // the end.
    m_gravity->SetNoDomainMode(true);
    for (const CASE& c : cases) {
        const int index = cls->FindMember(dsSTRID(c.method));
        ASSERT_GE(index, 0) << c.method;
        const sslMEMBER* member = cls->GetMember(index);
        ASSERT_TRUE(member && member->cbFunc && member->cbFunc->memberCallback) << c.method;
        // Holds exactly as many values as are announced; for a count of 0 there is no element to
        // read, so a method has to test the count before it touches the arguments.
        std::vector<dsDATA> arguments(c.given, dsDATA(1));
        dsDATA result = dsDATA(7);
        // Four of the five cases expect the same text, so a report left from the previous case
        // would hide a method that reports nothing.
        ds_data_call::ClearLastDiagnostic();
        member->cbFunc->memberCallback(static_cast<iaIACTOR*>(m_gravity), c.given, arguments.data(), &result,
                                       sslOBJ_REF());
        EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), c.report) << c.method;
    }
    EXPECT_EQ(m_gravity->GetMode(), 0);
    EXPECT_TRUE(m_gravity->IsNoDomainMode());
    ExpectVector(m_gravity->GetDefaultDirection(), {0.0f, -1.0f, 0.0f});
}

TEST_F(droGravityMng, TheGameAiPlansWithTheDomainsGravityUnlessItIgnoresDomains)
{
    ASSERT_NE(PullingDomain(), nullptr);
    const m3dV inside = {2.0f, 1.0f, 2.0f};
    const m3dV outside = {50.0f, 1.0f, 50.0f};
    // The planner is made on the spot and asks the program-wide manager and domains, so it needs
    // no set-up of its own.
    KV_AI manager;
    ExpectVector(manager.GravityAt(inside), {9.8f, 0.0f, 0.0f});
    ExpectVector(manager.GravityAt(outside), {0.0f, -9.8f, 0.0f});
    // The flag changes the answer inside the domain only: the point now gets the default gravity,
    // as the outside point does anyway.
    manager.SetKvFlag(droKVAI_IGNORE_GRAVITY_DOMAINS, true);
    ExpectVector(manager.GravityAt(inside), {0.0f, -9.8f, 0.0f});
    // Weightless mode: no global gravity at all, domain or not.
    m_gravity->SetGravityMode(1);
    // The flag is still set, so the domain is ignored and only the default counts, which is
    // weightless in mode 1.
    ExpectVector(manager.GravityAt(inside), {0.0f, 0.0f, 0.0f});
    manager.SetKvFlag(droKVAI_IGNORE_GRAVITY_DOMAINS, false);
    // With the flag off the domain pulls again although the mode is still 1: a domain's strength
    // does not depend on the default mode.
    ExpectVector(manager.GravityAt(inside), {9.8f, 0.0f, 0.0f});
}

}   // namespace gravity_mng_test
