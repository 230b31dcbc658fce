// End to end, headless: a player with the gravity link and its equipment
// aims at a crate in a scene; the conductor's target state finds it with
// its ray, the manipulator's start holds it through "gvl__request_tgt", and
// the HUD controller shows the weapon's energy on the "hud" pipe.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/gs_highlight.h"
#include "engine/attack/wpn_clip.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_template.h"
#include "engine/ssl/ds_pipe.h"
#include "game/cover/dro_ho_highlight.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_sfx_ray.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/ctrl_plr_gravlink_ui.h"
#include "game/gravlink/gvl_conductor.h"
#include "game/gravlink/gvl_operators.h"
#include "game/gravlink/gvl_push_states.h"
#include "game/gravlink/prop_grap_mng.h"
#include "game/gravlink/wpn_gravlink.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// A crate's body: manipulable, at the crate's centre, its box the crate's.
class CRATE_BODY final : public gravBODY {
public:
    explicit CRATE_BODY(droPHYS_CATEGORY* category) : m_category(category) {}
    void GetPosition(m3dV& out) const override { out = {0.5f, 0.5f, 10.5f}; }
    void GetBounds(m3dOBOX& out) const override
    {
        out.Set(m3dV{0, 0, 10}, m3dV{1, 0, 0}, m3dV{0, 1, 0}, m3dV{0, 0, 1}, m3dV{1, 1, 1});
    }
    droPHYS_CATEGORY* GetCategory() const override { return m_category; }
    bool IsManipulable() const override { return true; }

private:
    droPHYS_CATEGORY* m_category;
};

// A replacement body that takes the node or refuses it.
class PICKY_BODY final : public gravBODY {
public:
    explicit PICKY_BODY(bool accepts) : m_accepts(accepts) {}
    bool Accepts(const void*) const override { return m_accepts; }
    void Grab() override { ++grabs; }
    int grabs = 0;

private:
    bool m_accepts;
};

struct HUD_READER {
    bool Take(dsSTRID event, const dsPARAM_LIST_VIEW&, bool)
    {
        events.emplace_back(event.GetStr());
        return true;
    }
    std::vector<std::string> events;
};

class GvlEndToEnd : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(m_scene));
        objSetPhysWorld(&m_world);
        objSetScene(&m_scene);
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterGravlink());
        ASSERT_TRUE(propRegisterGrapMng());
        ASSERT_TRUE(droRegisterGravityProperty());
        // The reach of the gravity link: the largest grab distance a gravity
        // description's category gives.
        m_category = dsREF_PTR<droPHYS_CATEGORY>(new droPHYS_CATEGORY());
        m_category->manipulatorGrabMaxDist = 40.0f;
        propGRAVITY_DESC reach;
        reach.SetCategory(m_category.Get());
        reach.ReadParams(psSECTION(), "test");
        ASSERT_GE(droGetMaxGrabDistance(), 40.0f);
    }
    void TearDown() override
    {
        delete m_crate;
        delete m_player;
        objSetScene(nullptr);
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }

    // Gives the entity the gravity property of the "gravity" description,
    // with the body (none if null), started and in its container.
    propGRAVITY* GiveGravity(entENTITY* entity, CRATE_BODY* body)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("gravity");
        if (entry == nullptr)
            return nullptr;
        propGetBrand()->ParseDescTree(entry);
        auto* gravity = dynamic_cast<propGRAVITY*>(propCreateObject(entry));
        if (gravity == nullptr)
            return nullptr;
        gravity->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        gravity->Attach(entity, propCREATE_CONTEXT{});
        if (body != nullptr)
            gravity->AddBody(body);
        gravity->Init();
        entity->GetContainer()->AppendPlain(gravity);
        return gravity;
    }
    // A copy of the gravity link's description whose rays are "t_ray", a
    // class of "sfx_ray" with a template; null if the class cannot be made.
    dsREF_PTR<wpnGRAVLINK_DESC> RayLinkDesc()
    {
        if (!droRegisterSfxRay())
            return {};
        objTEMPLATE* rayTemplate = m_scene.AllocTemplate();
        rayTemplate->SetName("t_ray_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_ray_tpl", "", psSECTION(), rayTemplate);
        Derive("t_ray", droSFX_RAY_CLASS, "nameTpl = \"t_ray_tpl\"\n");
        const auto* prototype =
            dynamic_cast<const wpnGRAVLINK_DESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get());
        if (prototype == nullptr)
            return {};
        return dsREF_PTR<wpnGRAVLINK_DESC>(new wpnGRAVLINK_DESC(*prototype));
    }
    // Gives the entity a gravity link of the description (the registered
    // one if null), in its container.
    wpnGRAVLINK* GiveLink(entENTITY* entity, propDESC* desc = nullptr)
    {
        auto* weapon = new wpnGRAVLINK();
        weapon->SetDesc(
            desc != nullptr ? desc : dynamic_cast<propDESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get()));
        weapon->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(weapon);
        return weapon;
    }

    physSYSTEM m_system;
    objSCENE m_scene;
    phystest::TEST_WORLD m_world;
    dsREF_PTR<droPHYS_CATEGORY> m_category;
    entENTITY* m_player = nullptr;
    entENTITY* m_crate = nullptr;
};

TEST_F(GvlEndToEnd, ThePlayerAimsAtACrateTheStartHoldsItAndTheHudShowsTheEnergy)
{
    // The crate: a unit cube at z = 10 that the link's rays see (type 32).
    objTEMPLATE* cube = phystest::CubeTemplate(m_scene, {{0, 0, 0}});
    cube->root->flags64[0] |= wpnGRAVLINK_TARGET_TYPE;
    objINSTANCE* instance = m_scene.CreateInstance(cube, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->SetPosition(m3dV{0, 0, 10});
    instance->Show();
    instance->SetGroups(1);
    m_scene.RefreshInstanceGrid();
    m_crate = Make("entity", "crate");
    ASSERT_NE(m_crate, nullptr);
    m_crate->SetInstance(instance);
    auto* body = new CRATE_BODY(m_category.Get());
    propGRAVITY* gravity = GiveGravity(m_crate, body);
    ASSERT_NE(gravity, nullptr);
    ASSERT_TRUE(m_crate->GetEntityFlags() & entFLAG_GRAVITY_OBJECT);
    gravity->SetManipulable(true);
    gravity->SetManipulableForced(true);

    // The player: the gravity link with 30 of 40 energy and the equipment.
    m_player = Make("entity", "player");
    ASSERT_NE(m_player, nullptr);
    // Its class shows the manipulator's ray, a class of "sfx_ray" with a template.
    dsREF_PTR<wpnGRAVLINK_DESC> weaponDesc = RayLinkDesc();
    ASSERT_NE(weaponDesc.Get(), nullptr);
    weaponDesc->sfxRay = dsSTRING("t_ray");
    wpnGRAVLINK* weapon = GiveLink(m_player, weaponDesc.Get());
    dsREF_PTR<wpnCLIP_DESC> clipDesc(new wpnCLIP_DESC());
    clipDesc->capacity = 40.0f;
    dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
    clip->Bind(clipDesc.Get());
    clip->capacity = 40.0f;
    clip->ammo = 30.0f;
    weapon->GetAttacks().SetAttack(0, wpnATTACK(clip));
    weapon->SetHolder(m_player);
    auto* equipment = new propGRAP_MNG();
    dsREF_PTR<propGRAP_MNG_DESC> equipmentDesc(new propGRAP_MNG_DESC());
    equipment->SetDesc(equipmentDesc.Get());
    equipment->Attach(m_player, propCREATE_CONTEXT{});
    m_player->GetContainer()->AppendPlain(equipment);

    // Its controller context: the camera 10 in front of the crate, aiming at it.
    m3dCAMERA camera;
    camera.SetPosition(0.5f, 0.5f, 0.0f);
    camera.SetDirection(m3dV{0, 0, 1});
    ASSERT_GT(camera.GetDirection().z, 0.99f);
    ctrlCONTEXT context;
    context.SetValue(gCtrlKeyEntUsable, m_player);
    context.SetValue(gCtrlKeyCamera, &camera);

    // The conductor's target state finds the crate.
    gvlTARGET_STATE_DESC desc;
    gvlTARGET_STATE state;
    state.InitFromDesc(&desc, &gvlGetConductorRegistry());
    fsmCONDUCTOR_CONTEXT record{&context};
    state.BindContext(&record);
    state.Enter();
    state.Update(1.0f / 30.0f);
    ASSERT_TRUE(state.GetTarget().IsValid());
    EXPECT_EQ(state.GetTarget().GetEntity(), m_crate);

    // The start (the handler of "gvl_manipulator_start", which the weapon's
    // Init binds once its state machine is built) holds it.
    weapon->Grab();
    EXPECT_EQ(weapon->GetHeldObject(), body);

    // The ray: from the player (two update priorities after it) to the
    // crate's node; its end slides from the grab point to the node's centre
    // within a second.
    auto* ray = dynamic_cast<droSFX_RAY*>(weapon->GetRayEffect());
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->GetFollowLink().GetLinkedEntity(), m_player);
    EXPECT_EQ(ray->GetUpdatePriority(), m_player->GetUpdatePriority() + 2);
    EXPECT_EQ(ray->GetSource(), weapon);
    ASSERT_NE(ray->GetTargetNode(), nullptr);
    EXPECT_LT((ray->GetTargetPoint() - *weapon->GetManipTarget().GetPoint()).Length(), 1e-4f);
    m3dMATR nodeWorld;
    ASSERT_TRUE(ray->GetTargetNode()->GetWorldMatrix(instance, &nodeWorld));
    const m3dV centre{nodeWorld.m[3][0], nodeWorld.m[3][1], nodeWorld.m[3][2]};
    for (int frame = 0; frame < 40; ++frame)
        weapon->Hold(1.0f / 30.0f);
    EXPECT_LT((ray->GetTargetPoint() - centre).Length(), 1e-3f);
    // The beam runs from the link's focus to the node's centre.
    m3dV focus;
    m3dV focusDirection;
    weapon->GetFocus(0, focus, focusDirection);
    ray->GeneratePoints();
    ASSERT_GT(ray->GetPoints().Count(), 2);
    EXPECT_LT((ray->GetPoints()[0].position - focus).Length(), 1e-4f);
    EXPECT_LT((ray->GetPoints().Last().position - centre).Length(), 1e-3f);

    // The HUD hears the energy.
    dsPipeMgrCreate();
    ASSERT_TRUE(dsGetPipeMgr()->CreatePipe(dsSTRID("hud")));
    HUD_READER reader;
    auto* callback = new dsPIPE_CLASS_FUNC_CB<HUD_READER>(&reader, &HUD_READER::Take);
    ASSERT_TRUE(dsGetPipeMgr()->RegisterReader(dsSTRID("hud"), dsPIPE_READER_REF::Wrap(callback, dsREF_OWNED)));
    gvlCTRL_UI hud;
    hud.Attach(&context);
    hud.UpdateHud();
    EXPECT_NE(std::find(reader.events.begin(), reader.events.end(), "uiSetGravlinkEnergy"), reader.events.end());
    hud.Detach();
    state.Exit();
    weapon->ResetManipulation();
    lvlTEMPLATE_LIBRARY::Get().Clear();
    dsPipeMgrDestroy();
}

TEST_F(GvlEndToEnd, ARayPassingBesideASmallObjectFindsItByTheCylinderWithinTheGrabRadius)
{
    objTEMPLATE* cube = phystest::CubeTemplate(m_scene, {{0, 0, 0}});
    cube->root->flags64[0] |= wpnGRAVLINK_TARGET_TYPE;
    objINSTANCE* instance = m_scene.CreateInstance(cube, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->SetPosition(m3dV{0, 0, 10});
    instance->Show();
    instance->SetGroups(1);
    m_scene.RefreshInstanceGrid();
    m_crate = Make("entity", "crate");
    m_crate->SetInstance(instance);
    propGRAVITY* gravity = GiveGravity(m_crate, new CRATE_BODY(m_category.Get()));
    ASSERT_NE(gravity, nullptr);
    gravity->SetManipulable(true);
    gravity->SetManipulableForced(true);
    m_player = Make("entity", "player");
    // Its class shows the manipulator's ray, a class of "sfx_ray" with a template.
    dsREF_PTR<wpnGRAVLINK_DESC> weaponDesc = RayLinkDesc();
    ASSERT_NE(weaponDesc.Get(), nullptr);
    weaponDesc->sfxRay = dsSTRING("t_ray");
    wpnGRAVLINK* weapon = GiveLink(m_player, weaponDesc.Get());
    weapon->SetHolder(m_player);
    ctrlCONTEXT context;
    context.SetValue(gCtrlKeyEntUsable, m_player);
    m3dCAMERA camera;
    context.SetValue(gCtrlKeyCamera, &camera);
    gvlTARGET_STATE_DESC desc;
    desc.queryTimer = 0.0f;
    // The default "grabRadius" is 0.7: 0.4 beside the crate is within it, 0.9 not.
    struct CASE {
        float x;
        bool found;
    };
    for (const CASE& c : {CASE{1.4f, true}, CASE{1.9f, false}, CASE{0.5f, true}}) {
        SCOPED_TRACE(c.x);
        camera.SetPosition(c.x, 0.5f, 0.0f);
        camera.SetDirection(m3dV{0, 0, 1});
        gvlTARGET_STATE state;
        state.InitFromDesc(&desc, &gvlGetConductorRegistry());
        fsmCONDUCTOR_CONTEXT record{&context};
        state.BindContext(&record);
        state.Enter();
        state.Update(1.0f / 30.0f);
        EXPECT_EQ(state.GetTarget().IsValid() && state.GetTarget().GetEntity() == m_crate, c.found);
        state.Exit();
    }
}

TEST_F(GvlEndToEnd, TheWallGrabAimsTheRayAtTheWallTargetsPointOnItsOwnersInstance)
{
    objTEMPLATE* cube = phystest::CubeTemplate(m_scene, {{0, 0, 0}});
    objINSTANCE* instance = m_scene.CreateInstance(cube, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->SetPosition(m3dV{0, 0, 10});
    m_crate = Make("entity", "wall");
    ASSERT_NE(m_crate, nullptr);
    m_crate->SetInstance(instance);
    m_player = Make("entity", "player");
    dsREF_PTR<wpnGRAVLINK_DESC> weaponDesc = RayLinkDesc();
    ASSERT_NE(weaponDesc.Get(), nullptr);
    weaponDesc->sfxRayWall = dsSTRING("t_ray");
    wpnGRAVLINK* weapon = GiveLink(m_player, weaponDesc.Get());
    weapon->SetHolder(m_player);

    // Wall edges along +x at the height of the cube's top: one on the
    // cube's own record (its root object), one on a record without an owner.
    hoGEOM_REC owned;
    owned.Attach(m_crate, nullptr, false);
    owned.objectIndex = 0;
    hoGEOM_REC ownerless;
    hoEDGE* onCube = new hoEDGE(0, 1, 0);
    onCube->owner = &owned;
    onCube->PlaceStraight({0.0f, 1.0f, 10.0f}, {1.0f, 0.0f, 0.0f}, 1.0f);
    owned.edges.Push(onCube);
    hoEDGE* free = new hoEDGE(0, 1, 0);
    free->owner = &ownerless;
    free->PlaceStraight({5.0f, 1.0f, 10.0f}, {1.0f, 0.0f, 0.0f}, 1.0f);
    ownerless.edges.Push(free);

    struct ANSWER {
        hoEDGE_HIDEOUT* wall = nullptr;
    } answer;
    weapon->Subscribe(
        gvlRequestWallTargetEventId(),
        [](void* self, void* data) { *static_cast<hoEDGE_HIDEOUT**>(data) = static_cast<ANSWER*>(self)->wall; },
        &answer);

    // On the cube's record: the target is the cube's root object at the
    // edge's point, and the ray aims there.
    hoEDGE_HIDEOUT wall(hoEDGE_QUERY(), hoKIND_WLN);
    wall.position.Set(onCube, 0.25f);
    m3dV point;
    onCube->PointAt(point, 0.25f);
    answer.wall = &wall;
    weapon->WallGrab();
    const entHIT_INFO& target = weapon->GetManipTarget();
    ASSERT_TRUE(target.IsValid());
    EXPECT_EQ(target.GetEntity(), m_crate);
    EXPECT_EQ(target.GetInstance(), instance);
    EXPECT_EQ(target.GetObject(), instance->GetRootObject());
    EXPECT_LT((*target.GetPoint() - point).Length(), 1e-5f);
    EXPECT_EQ(weapon->GetHeldObject(), nullptr);
    auto* ray = dynamic_cast<droSFX_RAY*>(weapon->GetRayEffect());
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->GetTargetNode(), instance->GetRootObject());
    weapon->ResetManipulation();

    // A record without an owner names no instance and so no node: no ray.
    // Neither with no answer, nor with a wall target that is no longer
    // valid (no edge).
    hoEDGE_HIDEOUT loose(hoEDGE_QUERY(), hoKIND_WLN);
    loose.position.Set(free, 0.5f);
    hoEDGE_HIDEOUT empty(hoEDGE_QUERY(), hoKIND_WLN);
    for (hoEDGE_HIDEOUT* given : {&loose, static_cast<hoEDGE_HIDEOUT*>(nullptr), &empty}) {
        SCOPED_TRACE(given ? (given == &loose ? "ownerless" : "no edge") : "none");
        answer.wall = given;
        weapon->WallGrab();
        EXPECT_EQ(weapon->GetManipTarget().GetInstance(), nullptr);
        EXPECT_EQ(weapon->GetRayEffect(), nullptr);
        weapon->ResetManipulation();
    }
    wall.position.Reset();
    loose.position.Reset();
    lvlTEMPLATE_LIBRARY::Get().Clear();
}

TEST_F(GvlEndToEnd, TheGravlinkHighlightMovesFromTheOldObjectToTheNewOneAndARepeatChangesNothing)
{
    gsHIGHLIGHT_REGISTRY registry;
    objTEMPLATE* cube = phystest::CubeTemplate(m_scene, {{0, 0, 0}});
    const auto crate = [&](const char* name) {
        entENTITY* entity = Make("entity", name);
        entity->SetInstance(m_scene.CreateInstance(cube, nullptr));
        EXPECT_NE(GiveGravity(entity, nullptr), nullptr);
        return entity;
    };
    entENTITY* first = crate("first");
    entENTITY* second = crate("second");
    m_player = Make("entity", "player");
    wpnGRAVLINK* weapon = GiveLink(m_player);
    ctrlCONTEXT context;
    context.SetValue(gCtrlKeyEntUsable, m_player);
    struct ANSWER {
        entHIT_INFO hit;
    } answer;
    weapon->Subscribe(
        gvlRequestTargetEventId(),
        [](void* self, void* data) { *static_cast<entHIT_INFO**>(data) = &static_cast<ANSWER*>(self)->hit; }, &answer);
    gvlTRIG_HIGHLIGHT on;
    on.type = gvlHIGHLIGHT_TYPE::GRAVLINK_ON;
    gvlTRIG_HIGHLIGHT off;
    off.type = gvlHIGHLIGHT_TYPE::GRAVLINK_OFF;
    // Neither crate is a local player: both players' bits.
    ASSERT_NE(first->GetInstance()->GetRootObject(), nullptr);
    const auto lit = [](const entENTITY* entity) {
        return entity->GetInstance()->GetRootObject()->flags & (gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND);
    };
    const uint32_t both = gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND;

    answer.hit.Set(m3dV{0.0f, 0.0f, 5.0f}, first->GetInstance(), nullptr);
    EXPECT_TRUE(on.Execute(context));
    EXPECT_EQ(lit(first), both);
    EXPECT_EQ(registry.Count(), 1);
    // To the second crate: the first is off before the second is on.
    answer.hit.Set(m3dV{0.0f, 0.0f, 5.0f}, second->GetInstance(), nullptr);
    EXPECT_TRUE(on.Execute(context));
    EXPECT_EQ(lit(first), 0u);
    EXPECT_EQ(lit(second), both);
    EXPECT_EQ(registry.Count(), 1);
    // The same crate again: nothing changes.
    EXPECT_TRUE(on.Execute(context));
    EXPECT_EQ(lit(second), both);
    EXPECT_EQ(registry.Count(), 1);
    // Off: the highlighted crate is cleared and forgotten.
    EXPECT_TRUE(off.Execute(context));
    EXPECT_EQ(lit(second), 0u);
    EXPECT_EQ(registry.Count(), 0);
    weapon->Unsubscribe(&answer);
    delete second;
    delete first;
}

TEST_F(GvlEndToEnd, APushGoesToTheAimedPointBeyondTheHeldObjectElse100AlongTheAim)
{
    // The held crate's body at (0.5, 0.5, 10.5); the player at the origin.
    m_crate = Make("entity", "crate");
    auto* body = new CRATE_BODY(m_category.Get());
    propGRAVITY* gravity = GiveGravity(m_crate, body);
    ASSERT_NE(gravity, nullptr);
    m_player = Make("entity", "player");
    wpnGRAVLINK* weapon = GiveLink(m_player);
    weapon->SetHolder(m_player);
    struct ANSWERS {
        entHIT_INFO target;
        m3dV aimed{0.0f, 0.0f, 0.0f};
    } answers;
    answers.target.Set(m3dV{0.5f, 0.5f, 10.0f}, m_crate->GetInstance(), nullptr);
    weapon->Subscribe(
        gvlRequestTargetEventId(),
        [](void* self, void* data) { *static_cast<entHIT_INFO**>(data) = &static_cast<ANSWERS*>(self)->target; },
        &answers);
    weapon->Grab();
    ASSERT_EQ(weapon->GetHeldObject(), body);

    ctrlCONTEXT context;
    context.SetValue(gCtrlKeyEntUsable, m_player);
    wsSHOOTING_DESC desc;
    gvlSHOOTING_STATE state;
    state.InitFromDesc(&desc, &gvlGetConductorRegistry());
    fsmCONDUCTOR_CONTEXT record{&context};
    state.BindContext(&record);
    // The aimed point, answered after the state's own answer.
    weapon->Subscribe(
        wpnTargetRequestId(),
        [](void* self, void* data) {
            static_cast<wpnTARGET_REQUEST*>(data)->hit.SetPoint(static_cast<ANSWERS*>(self)->aimed);
        },
        &answers);
    struct CASE {
        const char* name;
        m3dV aimed;
        m3dV direction;
        m3dV target;
    };
    const float diagonal = 1.0f / std::sqrt(2.0f);
    const CASE cases[] = {
        // A wall behind the crate: towards the point.
        {"beyond", {10.5f, 0.5f, 20.5f}, {diagonal, 0.0f, diagonal}, {10.5f, 0.5f, 20.5f}},
        // A point nearer than the crate: along the aim (the identity's z).
        {"nearer", {3.0f, 0.5f, 3.0f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 110.5f}},
        // The crate's own position: along the aim as well.
        {"same", {0.5f, 0.5f, 10.5f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 110.5f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        answers.aimed = c.aimed;
        gvlPUSH_INFO push;
        weapon->Notify(gvlRequestPushEventId(), &push);
        EXPECT_LT((push.direction - c.direction).Length(), 1e-5f);
        EXPECT_LT((push.target - c.target).Length(), 1e-4f);
        EXPECT_TRUE(push.alongAim);
        EXPECT_FALSE(push.aimAssisted);
    }
    weapon->Unsubscribe(&answers);
    weapon->ResetManipulation();
}

TEST_F(GvlEndToEnd, ARebuiltObjectIsHeldByItsFirstAcceptingBodyAndWithoutOneTheOldBodyStays)
{
    m_crate = Make("entity", "crate");
    auto* body = new CRATE_BODY(m_category.Get());
    propGRAVITY* gravity = GiveGravity(m_crate, body);
    ASSERT_NE(gravity, nullptr);
    // The player: its state machine carries the replacement notice.
    m_player = Make("entity", "player");
    BRAND_ENTRY* fsmEntry = propGetBrand()->FindDesc("fsm");
    ASSERT_NE(fsmEntry, nullptr);
    propGetBrand()->ParseDescTree(fsmEntry);
    auto* fsm = dynamic_cast<propFSM*>(propCreateObject(fsmEntry));
    ASSERT_NE(fsm, nullptr);
    fsm->SetDesc(dynamic_cast<propDESC*>(fsmEntry->prototype.Get()));
    fsm->Attach(m_player, propCREATE_CONTEXT{});
    m_player->GetContainer()->AppendPlain(fsm);
    wpnGRAVLINK* weapon = GiveLink(m_player);
    weapon->SetUser(m_player);
    struct ANSWER {
        entHIT_INFO hit;
    } answer;
    answer.hit.Set(m3dV{0.5f, 0.5f, 10.0f}, m_crate->GetInstance(), nullptr);
    weapon->Subscribe(
        gvlRequestTargetEventId(),
        [](void* self, void* data) { *static_cast<entHIT_INFO**>(data) = &static_cast<ANSWER*>(self)->hit; }, &answer);
    weapon->Grab();
    ASSERT_EQ(weapon->GetHeldObject(), body);

    dsREF_PTR<PICKY_BODY> refusing(new PICKY_BODY(false));
    dsREF_PTR<PICKY_BODY> accepting(new PICKY_BODY(true));
    dsREF_PTR<PICKY_BODY> later(new PICKY_BODY(true));
    // None accepts: the old body stays held.
    std::vector<propGRAVITY_BODY> none{propGRAVITY_BODY{dsREF_PTR<gravBODY>(refusing.Get()), -1}};
    fsm->Notify(gvlResetManipObjectEventId(), &none);
    EXPECT_EQ(weapon->GetHeldObject(), body);
    // The first that accepts is held and told; those after it are not.
    std::vector<propGRAVITY_BODY> rebuilt{propGRAVITY_BODY{dsREF_PTR<gravBODY>(refusing.Get()), -1},
                                          propGRAVITY_BODY{dsREF_PTR<gravBODY>(accepting.Get()), -1},
                                          propGRAVITY_BODY{dsREF_PTR<gravBODY>(later.Get()), -1}};
    fsm->Notify(gvlResetManipObjectEventId(), &rebuilt);
    EXPECT_EQ(weapon->GetHeldObject(), accepting.Get());
    EXPECT_EQ(accepting->grabs, 1);
    EXPECT_EQ(later->grabs, 0);
    EXPECT_EQ(refusing->grabs, 0);
    weapon->Unsubscribe(&answer);
    weapon->ClearUser();
    weapon->ResetManipulation();
}

TEST_F(GvlEndToEnd, TheWallHighlightStripFollowsTheObjectItLiesOnUntilItsOwnerIsGone)
{
    objTEMPLATE* cube = phystest::CubeTemplate(m_scene, {{0, 0, 0}});
    objINSTANCE* instance = m_scene.CreateInstance(cube, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->SetPosition(m3dV{0, 0, 10});
    m_crate = Make("entity", "floating_wall");
    m_crate->SetInstance(instance);
    sfx_streamer_highlight strip;
    dsVECTOR<m3dV> line;
    line.Push(m3dV{0.0f, 1.0f, 10.0f});
    line.Push(m3dV{2.0f, 1.0f, 10.0f});
    strip.SetPoints(&line);
    strip.Attach(instance->GetRootObject(), m_crate);
    // The object moves 3 along y: every point comes along.
    instance->SetPosition(m3dV{0, 3, 10});
    strip.Update();
    const dsVECTOR<droSTRIP_POINT> moved = strip.Points();
    ASSERT_EQ(moved.Count(), 4);
    EXPECT_NEAR(moved[0].position.y, 4.0f, 1e-4f);
    EXPECT_NEAR(moved[3].position.x, 2.0f, 1e-4f);
    EXPECT_NEAR(moved[3].position.y, 4.0f, 1e-4f);
    // Still: nothing moves; its owner gone: the strip stays where it was.
    strip.Update();
    EXPECT_NEAR(strip.Points()[0].position.y, 4.0f, 1e-4f);
    instance->SetPosition(m3dV{0, 5, 10});
    delete m_crate;
    m_crate = nullptr;
    strip.Update();
    EXPECT_NEAR(strip.Points()[0].position.y, 4.0f, 1e-4f);
}

TEST_F(GvlEndToEnd, TheWallStatesFilterRefusesAnEntityHoldingAPlaceInCoverOrExcludedByItsFloatingProperty)
{
    objTEMPLATE* cube = phystest::CubeTemplate(m_scene, {{0, 0, 0}});
    cube->root->flags64[0] |= wpnGRAVLINK_TARGET_TYPE;
    objINSTANCE* instance = m_scene.CreateInstance(cube, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->Show();
    instance->SetGroups(1);
    m_crate = Make("entity", "guard");
    m_crate->SetInstance(instance);
    propGRAVITY* gravity = GiveGravity(m_crate, new CRATE_BODY(m_category.Get()));
    ASSERT_NE(gravity, nullptr);
    ASSERT_TRUE(m_crate->GetEntityFlags() & entFLAG_GRAVITY_OBJECT);

    gvlTARGET_FILTER plain;
    gvlWALL_TARGET_FILTER wall;
    EXPECT_TRUE(plain.AcceptInstance(instance));
    EXPECT_TRUE(wall.AcceptInstance(instance));
    // In cover: only the wall states refuse it; out again, both take it.
    hoEDGE edge;
    edge.PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 2.0f);
    hoOCCUPANCY_LIST::Get().Add(this, hoEDGE_REF(&edge, 1.0f), m_crate, 0.0f);
    EXPECT_TRUE(plain.AcceptInstance(instance));
    EXPECT_FALSE(wall.AcceptInstance(instance));
    hoOCCUPANCY_LIST::Get().RemoveEntity(m_crate);
    EXPECT_TRUE(wall.AcceptInstance(instance));
    hoOCCUPANCY_LIST::Get().Clear();

    // A floating object whose property excludes it from wall targets: only
    // the wall states refuse it, and only while the flag is set.
    ASSERT_TRUE(droRegisterFloatProperty());
    auto* floating = new propHO_FLOAT_BASE();
    floating->SetDesc(new propHO_FLOAT_BASE_DESC());
    floating->Attach(m_crate, propCREATE_CONTEXT{});
    m_crate->GetContainer()->AppendPlain(floating);
    EXPECT_TRUE(wall.AcceptInstance(instance));
    floating->SetExcludedFromWallTargets(true);
    EXPECT_TRUE(plain.AcceptInstance(instance));
    EXPECT_FALSE(wall.AcceptInstance(instance));
    floating->SetExcludedFromWallTargets(false);
    EXPECT_TRUE(wall.AcceptInstance(instance));
}

// The link's level start resets the items of the weapon's own entity: an
// effect that played is stopped with no start delay left.
TEST_F(GvlEndToEnd, TheLevelStartStopsTheEffectsOfTheWeaponsEntity)
{
    ASSERT_TRUE(sfxRegisterDescRegistry());
    sfxInstallEntityEffects();
    sfxGetDescRegistry()->DeriveDesc("fx_glow", "sfx_base", Section("x = 0\n"));
    Derive("glowing_gun", "entity", "sfx {\n glow = \"fx_glow\"\n}\n");
    entENTITY* gun = StartEntity("glowing_gun", "gun_1");
    ASSERT_NE(gun, nullptr);
    wpnGRAVLINK* link = GiveLink(gun);
    auto* effects = dynamic_cast<sfxENTITY_EFFECTS*>(gun->GetEffects());
    ASSERT_NE(effects, nullptr);
    sfxEFFECT* glow = effects->Find(dsSTRID("glow"));
    ASSERT_NE(glow, nullptr);
    gun->StartSfx("glow");
    glow->startDelay = 0.7f;
    ASSERT_NE(glow->flags & sfxFLAG_PLAYING, 0u);
    link->OnLevelStart();
    EXPECT_EQ(glow->flags & sfxFLAG_PLAYING, 0u);
    EXPECT_FLOAT_EQ(glow->startDelay, 0.0f);
    entSetEffectsFactory(nullptr);
}

}   // namespace
