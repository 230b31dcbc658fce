// Aim target selection over a world of the test's own: the weights of the
// candidates, the visibility rays and their budget, shields, teams, the
// per-player visibility caches, the throttle and the zoomed look
// slow-down.
#include "engine/player/ws_aim_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_game_info.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/colactor/cdt_flag_property.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/player/ws_aim_world_support.h"

namespace {

using plrtest::POINT_WORLD;

constexpr float kDegToRad = 0.017453292519943295f;

// Sets up one local player, three teams and a global aim world that the test fills itself. The
// search takes its candidates from m_world.instances and its obstacles from m_world.blockers, so a
// test decides exactly what can be chosen and what can hide it.
class AimTarget : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // TearDown sets the index back to -1 as its last step, after the base has taken the
        // entities down.
        osSetThreadIndex(0);
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        gsTEAMS::Get().Clear();
        gsTEAMS::Get().AddTeam(dsSTRID("PLAYERS"));
        gsTEAMS::Get().AddTeam(dsSTRID("RAIDERS"));
        gsTEAMS::Get().AddTeam(dsSTRID("GUARDS"));
        // Only these two relations are set. A team that was not added, such as "NEUTRAL" in a test
        // below, is therefore neither enemy nor friend of the players.
        gsTEAMS::Get().SetRelation(dsSTRID("RAIDERS"), dsSTRID("PLAYERS"), gsTEAM_ENEMY);
        gsTEAMS::Get().SetRelation(dsSTRID("GUARDS"), dsSTRID("PLAYERS"), gsTEAM_FRIEND);
        // The global keeps the address of a fixture member, so TearDown has to set it back to null
        // before the fixture goes.
        wsSetAimWorld(&m_world);
        // The caches are global and find their entries by entity. Without clearing, an answer from
        // an earlier test could stand in for a ray.
        wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
        wsAIM_VISIBILITY_CACHE::ForPlayer(1).Clear();
        gsFRAME_STATE::SetFrameTime(0.0f);
        m_player = Entity("player_1", {0.0f, 0.0f, -1.0f}, "PLAYERS");
        // The order of adding decides the player's index and so the cache: this one uses cache 0,
        // a second player added later uses cache 1.
        gsGetPlayerList().AddEntity(m_player, sslOBJ_REF(), true);
        m_search.SetOwner(m_player);
        m_search.params.maxDist = 40.0f;
        // Equal angles at both ends make the allowed angle 5 degrees at every distance, which
        // keeps the weights in the tests easy to work out.
        m_search.params.minDistFocusAngle = 5.0f;
        m_search.params.maxDistFocusAngle = 5.0f;
        // Candidates are aimed at by the centre of their instance unless a test turns the shape
        // on.
        m_search.params.isTargetShape = false;
    }
    void TearDown() override
    {
        wsSetAimWorld(nullptr);
        wsResetLookSlowdown();
        wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
        wsAIM_VISIBILITY_CACHE::ForPlayer(1).Clear();
        gsGetPlayerList().Clear();
        gsTEAMS::Get().Clear();
        gsFRAME_STATE::SetFrameTime(0.0f);
        EntityTest::TearDown();
        osSetThreadIndex(-1);
    }

    // A started entity at the point with a game-information property of
    // the team, listed in the world.
    entENTITY* Entity(const char* name, const m3dV& at, const char* team)
    {
        entENTITY* entity = StartEntity("entity", name);
        EXPECT_NE(entity, nullptr);
        entity->GetInstance()->SetPosition(at);
        entity->GetInstance()->SetGroups(1);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
        propGetBrand()->ParseDescTree(entry);
        auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
        info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        info->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(info);
        info->SetTeam(dsSTRID(team));
        // Being in this list is what makes the entity a candidate. The players are in it too.
        m_world.instances.push_back(entity->GetInstance());
        return entity;
    }
    // A point `distance` ahead of the eye, `degrees` off to the side.
    static m3dV Ahead(float distance, float degrees)
    {
        // The offset is towards +x in the horizontal plane and the length stays `distance`: 10 at
        // 2 degrees gives about (0.349, 0, 9.994).
        return {distance * std::sin(degrees * kDegToRad), 0.0f, distance * std::cos(degrees * kDegToRad)};
    }
    // An entity that only stops rays within the radius around it. It is not put in
    // m_world.instances, so it can never be chosen itself.
    entENTITY* Blocker(const char* name, const m3dV& at, float radius)
    {
        entENTITY* entity = StartEntity("entity", name);
        entity->GetInstance()->SetPosition(at);
        entity->GetInstance()->SetGroups(1);
        m_world.blockers.push_back({entity->GetInstance(), radius});
        return entity;
    }

    POINT_WORLD m_world;
    wsAIM_VIEW m_view;   // the origin, looking along +z
    entENTITY* m_player = nullptr;
    wsAIM_TARGET_SEARCH m_search;
};

TEST_F(AimTarget, TheNearerSlightlyOffEnemyWeighsLessAndIsChosen)
{
    entENTITY* centre = Entity("centre", Ahead(30.0f, 0.0f), "RAIDERS");
    entENTITY* near = Entity("near", Ahead(10.0f, 2.0f), "RAIDERS");
    m_search.Search(m_view, nullptr);
    ASSERT_TRUE(m_search.HasTarget());
    EXPECT_EQ(m_search.GetTarget(), near);
    // The angle's share of what is allowed plus the distance's share of maxDist: 2 / 5 + 10 / 40 =
    // 0.65. The centre one has 0 / 5 + 30 / 40 = 0.75, and the smaller weight wins.
    EXPECT_NEAR(m_search.GetWeight(), 0.65f, 1e-4f);
    EXPECT_NEAR(m_search.GetAngle(), 2.0f, 1e-3f);
    EXPECT_NEAR(m_search.GetDistance(), 10.0f, 1e-4f);
    // Candidates are tested from the lightest up and the first visible one ends the search, so the
    // centre one costs no ray.
    EXPECT_EQ(m_search.GetRaysCast(), 1);

    // Blocked, the nearer one gives way to the one on the centre (0.75).
    entENTITY* wall = Blocker("wall", Ahead(5.0f, 2.0f), 0.05f);
    // The first search stored the near one as visible. With that entry still there no ray would be
    // cast and the wall would go unnoticed.
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    m_search.Search(m_view, nullptr);
    EXPECT_EQ(m_search.GetTarget(), centre);
    EXPECT_NEAR(m_search.GetWeight(), 0.75f, 1e-4f);
    EXPECT_EQ(m_search.GetRaysCast(), 2);

    // An energy shield does not hide it.
    auto* flags = new cdtFLAG_PROPERTY();
    // The flag sits on the wall's own entity. The wall stays in the path of the ray, but no longer
    // counts as hiding what is behind it.
    wall->GetContainer()->AppendPlain(flags);
    flags->AddFlag(dsSTRID("cdt_fl_spec_shield"));
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    m_search.Search(m_view, nullptr);
    EXPECT_EQ(m_search.GetTarget(), near);

    gsOBJ_PATH path;
    EXPECT_TRUE(m_search.GetTargetReference(path));
}

TEST_F(AimTarget, OnlyEnemiesOrMarkedTargetsAndLiveOnesInRangeAreChosen)
{
    entENTITY* guard = Entity("guard", Ahead(10.0f, 0.0f), "GUARDS");
    entENTITY* stray = Entity("stray", Ahead(12.0f, 0.0f), "NEUTRAL");
    struct CASE {
        const char* what;
        float maxDist, minDist;
        bool markGuard;
        entENTITY* expected;
    };
    // The guard is at 10 and the stray at 12. With minDist 11 the marked guard is too near, and
    // the stray is in range but not an enemy, so nothing is chosen.
    const CASE cases[] = {{"friends and neutrals are never chosen", 40.0f, 0.0f, false, nullptr},
                          {"a marked friend is", 40.0f, 0.0f, true, guard},
                          {"nearer than minDist", 40.0f, 11.0f, true, nullptr},
                          {"maxDist 0 searches nothing", 0.0f, 0.0f, true, nullptr}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in each case, also to false, so that no case depends on the one before. The guard
        // leaves the loop marked, which the search after it relies on.
        propGetGameInfo(guard)->SetAlwaysTarget(c.markGuard);
        m_search.params.maxDist = c.maxDist;
        m_search.params.minDist = c.minDist;
        m_search.Search(m_view, nullptr);
        EXPECT_EQ(m_search.HasTarget() ? m_search.GetTarget() : nullptr, c.expected);
    }
    (void)stray;
    // A target that dies is no target any more.
    m_search.params.maxDist = 40.0f;
    m_search.params.minDist = 0.0f;
    m_search.Search(m_view, nullptr);
    ASSERT_TRUE(m_search.HasTarget());
    // No search runs after this: HasTarget looks at the dead flag of the held target when it is
    // asked.
    guard->SetFlags(guard->GetFlags() | iaFLAG_DEAD);
    EXPECT_FALSE(m_search.HasTarget());
    guard->SetFlags(guard->GetFlags() & ~iaFLAG_DEAD);
}

TEST_F(AimTarget, TheBodysShapePartsGiveTheSegmentAimedAt)
{
    entENTITY* raider = Entity("raider", {0.5f, 0.0f, 10.0f}, "RAIDERS");
    auto* body = new plrtest::FAKE_BODY_POINTS();
    raider->GetContainer()->AppendPlain(body);
    body->hasParts = true;
    // The segment stands upright at x = 0.5 and runs from y = -1 to 3. The view ray is the z axis,
    // so its nearest point is at y = 0, the same as the centre of the instance; the moved segment
    // further down tells the two apart.
    body->first = {0.5f, -1.0f, 10.0f};
    body->second = {0.5f, 3.0f, 10.0f};
    struct CASE {
        const char* what;
        bool isTargetShape, hasParts;
        m3dV point;
    };
    const CASE cases[] = {
        {"the segment's point nearest to the view ray", true, true, {0.5f, 0.0f, 10.0f}},
        {"no segment: the instance's centre", false, true, {0.5f, 0.0f, 10.0f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_search.params.isTargetShape = c.isTargetShape;
        body->hasParts = c.hasParts;
        m_search.Search(m_view, nullptr);
        ASSERT_TRUE(m_search.HasTarget());
        EXPECT_NEAR(m_search.GetPoint().x, c.point.x, 1e-4f);
        EXPECT_NEAR(m_search.GetPoint().y, c.point.y, 1e-4f);
        EXPECT_NEAR(m_search.GetPoint().z, c.point.z, 1e-4f);
    }
    // The parts moved up: the segment's lower end is the nearest point.
    m_search.params.isTargetShape = true;
    body->first = {0.5f, 0.2f, 10.0f};
    body->second = {0.5f, 2.0f, 10.0f};
    m_search.Search(m_view, nullptr);
    ASSERT_TRUE(m_search.HasTarget());
    EXPECT_NEAR(m_search.GetPoint().y, 0.2f, 1e-4f);
    // The middle is at y = (0.2 + 2) / 2 = 1.1, whose square is the 1.21 here. The point aimed at
    // and the point measured to are thus different ones.
    EXPECT_NEAR(m_search.GetDistance(), std::sqrt(0.25f + 1.21f + 100.0f), 1e-3f) << "to the segment's middle";
}

TEST_F(AimTarget, ThreeHiddenCandidatesSpendTheRaysAndTheFourthIsNotTested)
{
    for (int i = 0; i < 4; ++i) {
        const std::string name = "raider" + std::to_string(i);
        // All four are on one line, with weights of 0.35, 0.475, 0.6 and 0.725, so they are tested
        // from the nearest outwards.
        Entity(name.c_str(), Ahead(10.0f + float(i) * 5.0f, 0.5f), "RAIDERS");
        if (i < 3)
            Blocker(("wall" + std::to_string(i)).c_str(), Ahead(9.0f + float(i) * 5.0f, 0.5f), 0.3f);
    }
    m_search.Search(m_view, nullptr);
    EXPECT_FALSE(m_search.HasTarget());
    // The first wall hides the fourth raider as well, so having no target would not prove the
    // limit. The count does: without a limit it would be 4.
    EXPECT_EQ(m_search.GetRaysCast(), 3);
    EXPECT_EQ(m_world.rays, 3);
}

TEST_F(AimTarget, AYoungCacheEntryDecidesWithoutARayAndEachPlayerHasItsOwn)
{
    entENTITY* centre = Entity("centre", Ahead(30.0f, 0.0f), "RAIDERS");
    entENTITY* near = Entity("near", Ahead(10.0f, 2.0f), "RAIDERS");
    wsAIM_VISIBILITY_CACHE& first = wsAIM_VISIBILITY_CACHE::ForPlayer(0);
    // Stored as hidden although nothing is in the way, so that choosing the centre one shows the
    // entry was believed.
    first.Store(near, false);
    m_search.Search(m_view, nullptr);
    EXPECT_EQ(m_search.GetTarget(), centre);
    EXPECT_EQ(m_world.rays, 1) << "only the centre one needed a ray";

    // The second local player keeps a cache of its own.
    entENTITY* second = Entity("player_2", {0.0f, 0.0f, -1.0f}, "PLAYERS");
    gsGetPlayerList().AddEntity(second, sslOBJ_REF(), true);
    wsAIM_TARGET_SEARCH theirs;
    theirs.SetOwner(second);
    theirs.params = m_search.params;
    theirs.Search(m_view, nullptr);
    EXPECT_EQ(theirs.GetTarget(), near);
    // Only the near one was tested for this player, so its cache has a single entry. The entry in
    // cache 0 that calls the same entity hidden played no part.
    EXPECT_EQ(wsAIM_VISIBILITY_CACHE::ForPlayer(1).Count(), 1);
    theirs.Search(m_view, nullptr);
    EXPECT_EQ(m_world.rays, 2) << "the second player reuses its own entry";

    // Aged to 1 the entry decides no more; above 3 it goes.
    plrAgeAimCaches(1.0f);
    m_search.Search(m_view, nullptr);
    EXPECT_EQ(m_search.GetTarget(), near);
    EXPECT_EQ(m_world.rays, 3);
    plrAgeAimCaches(2.0f);
    // 2 + 1.5 brings the renewed entry to 3.5, past the limit of 3. The last pass adds no age but
    // gives the ageing one more turn to drop it.
    plrAgeAimCaches(1.5f);
    plrAgeAimCaches(0.0f);
    EXPECT_EQ(first.Find(near), nullptr);
}

TEST_F(AimTarget, TheThrottleSearchesWhenABudgetIsSpent)
{
    Entity("near", Ahead(10.0f, 2.0f), "RAIDERS");
    struct STEP {
        float time, look;
        int rays;
        float lookBudget, timeBudget;
    };
    // A search fills the budgets to 10 for look and 0.3 for time, and each call then takes off its
    // own amounts: 10 - 4 = 6 and 0.3 - 0.1 = 0.2 at first. The third call brings look to -2, and
    // the fourth starts from full again: 10 - 1 = 9. The time given here does not age the cache,
    // so the count of rays stays 1 to the end.
    const STEP steps[] = {
        {0.1f, 4.0f, 1, 6.0f, 0.2f},   {0.1f, 4.0f, 1, 2.0f, 0.1f},
        {0.0f, 4.0f, 1, -2.0f, 0.1f},  {0.1f, 1.0f, 1, 9.0f, 0.2f},    // searched: the cached entry answered
        {10.0f, 0.0f, 1, 9.0f, -9.8f}, {0.1f, 1.0f, 1, 9.0f, 0.2f}};   // a time decrement of 10 spends the budget
    for (size_t i = 0; i < std::size(steps); ++i) {
        m_search.SearchThrottled(m_view, steps[i].time, steps[i].look, nullptr);
        EXPECT_EQ(m_world.rays, steps[i].rays) << i;
        EXPECT_NEAR(m_search.GetLookBudget(), steps[i].lookBudget, 1e-5f) << i;
        EXPECT_NEAR(m_search.GetTimeBudget(), steps[i].timeBudget, 1e-5f) << i;
    }
}

TEST_F(AimTarget, TheFocusAngleRunsBetweenTheEnds)
{
    wsAIM_PARAMS params;
    params.minDist = 10.0f;
    params.maxDist = 30.0f;
    params.minDistFocusAngle = 8.0f;
    params.maxDistFocusAngle = 2.0f;
    // Below minDist and above maxDist the angle stays at that end's value. Halfway, at 20, it is 8
    // + (2 - 8) * 0.5 = 5.
    for (const auto& [distance, angle] : {std::pair{0.0f, 8.0f}, {10.0f, 8.0f}, {20.0f, 5.0f}, {40.0f, 2.0f}})
        EXPECT_FLOAT_EQ(params.FocusAngleAt(distance), angle) << distance;

    psLOADER loader;
    params.Read(loader.ParseText(dsSTRING("s { maxDist = 12\nisTargetShape = false\nangleWeight = 3 }"), "x", "", "mem")
                    .GetSectionDef("s"));
    EXPECT_EQ(params.maxDist, 12.0f);
    EXPECT_EQ(params.minDist, 10.0f) << "missing keys keep their values";
    EXPECT_FALSE(params.isTargetShape);
    EXPECT_EQ(params.angleWeight, 3.0f);
}

// Adds a real camera to the player, since the slow-down takes its eye and direction from there and
// not from m_view.
class AimSlowdown : public AimTarget {
protected:
    void SetUp() override
    {
        AimTarget::SetUp();
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(plrRegisterCamera());
        gsClearCameras();
        gsAddCamera();
        m_desc = new plrCAMERA_DESC();
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        m_camera->SetDesc(m_desc.Get());
        m_player->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_player, propCREATE_CONTEXT());
        ASSERT_TRUE(m_camera->Init());
        // The camera keeps the address, so setting a flag in m_flags later is enough to zoom it.
        m_camera->SetStateFlags(&m_flags);
    }
    void TearDown() override
    {
        gsClearCameras();
        AimTarget::TearDown();
        // The descriptions go last, after the base has taken down the entities whose properties
        // may be built on them.
        ctrlUnregisterDescriptions();
    }

    dsREF_PTR<plrCAMERA_DESC> m_desc;
    plrCAMERA* m_camera = nullptr;
    STRID_FLAGS m_flags;
};

// The first argument is the pointer given to Subscribe, the second the request being filled. The
// answer is a pointer and not a copy, so the parameters must live as long as the subscription is
// used.
void AnswerAimParams(void* params, void* data)
{
    static_cast<wsAIM_PARAMS_REQUEST*>(data)->params = static_cast<const wsAIM_PARAMS*>(params);
}

TEST_F(AimSlowdown, ZoomedOverATargetTheLookSlowsAndWearsOffAfterwards)
{
    m3dMATR viewMatrix;
    m_camera->GetViewMatrix(viewMatrix);
    // Row 3 of the matrix is the eye, row 2 the forward axis and row 0 the side axis. The target
    // is placed from these, so the test does not depend on where the camera puts itself.
    const m3dV eye = {viewMatrix.m[3][0], viewMatrix.m[3][1], viewMatrix.m[3][2]};
    m3dV forward = {viewMatrix.m[2][0], viewMatrix.m[2][1], viewMatrix.m[2][2]};
    m3dV side = {viewMatrix.m[0][0], viewMatrix.m[0][1], viewMatrix.m[0][2]};
    forward.Normalize();
    side.Normalize();
    const float off = 2.5f * kDegToRad;   // half the allowed angle
    entENTITY* target =
        Entity("raider", eye + forward * (10.0f * std::cos(off)) + side * (10.0f * std::sin(off)), "RAIDERS");
    wsAIM_PARAMS params = m_search.params;
    params.scaleViewMin = 0.5f;
    gsFRAME_STATE::SetFrameTime(0.1f);

    float dx = 1.0f;
    float dy = -2.0f;
    ApplyLookSlowdown(dx, dy, m_player, params);
    EXPECT_EQ(dx, 1.0f) << "not zoomed: unscaled";
    m_flags.Set(gFsmNameMinizoom.GetIndex());
    ApplyLookSlowdown(dx, dy, m_player, params);
    // The scale runs from scaleViewMin on the centre to 1 at the allowed angle. At 2.5 of 5
    // degrees it is 0.5 + 0.5 * 0.5 = 0.75, and both axes get it: 1 becomes 0.75 and -2 becomes
    // -1.5.
    EXPECT_NEAR(dx, 0.75f, 1e-3f);
    EXPECT_NEAR(dy, -1.5f, 1e-3f);

    // Off the target a mild slow-down ends at once.
    target->GetInstance()->SetPosition(eye - forward * 10.0f);
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    gsFRAME_STATE::SetFrameTime(0.5f);   // spends the time budget: a search
    dx = 1.0f;
    dy = 1.0f;
    ApplyLookSlowdown(dx, dy, m_player, params);
    EXPECT_EQ(dx, 1.0f);

    // The look controls ask the current weapon for its parameters: none
    // without a weapon or an answer.
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(wpnRegisterListClasses());
    dsREF_PTR<wpnLIST_DESC> listDesc(new wpnLIST_DESC());
    auto* list = new wpnLIST();
    list->SetDesc(listDesc.Get());
    m_player->GetContainer()->AppendPlain(list);
    list->Attach(m_player, propCREATE_CONTEXT());
    WPN_SLOT_DESC hand;
    hand.name = dsSTRID("right_hand");
    hand.isActive = true;
    // ResetSlots makes the slots from the description, so this has to come before it, and
    // SetSlotWeapon(0) after it. The single active slot makes its weapon the current one.
    listDesc->GetParams().slots = {hand};
    list->ResetSlots();
    wpnWEAPON weapon;
    list->SetSlotWeapon(0, &weapon);
    target->GetInstance()->SetPosition(eye + forward * (10.0f * std::cos(off)) + side * (10.0f * std::sin(off)));
    wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
    // The slow-down keeps its state between calls. Reset, the next call starts afresh with the
    // target back in place.
    wsResetLookSlowdown();
    dx = 1.0f;
    dy = 1.0f;
    plrLookControls(dx, dy, m_player);
    EXPECT_EQ(dx, 1.0f) << "no answer";
    // The same call as before, now with someone to answer the request, so the difference comes
    // from the parameters alone.
    weapon.Subscribe(wsAimParamsRequestId(), &AnswerAimParams, &params);
    plrLookControls(dx, dy, m_player);
    EXPECT_NEAR(dx, 0.75f, 1e-3f);
    EXPECT_NEAR(dy, 0.75f, 1e-3f);
    // The weapon is a local variable, while the list lives on with the player until TearDown.
    // Without this the list would be left with a dangling pointer.
    list->SetSlotWeapon(0, nullptr);

    // A scope ("scoped_zoom") is never slowed.
    m_flags.Set(fsmNAME_ID("scoped_zoom").GetIndex());
    // Dead centre is where the scale would be at its lowest, 0.5. The minizoom flag is still set
    // too, so an unchanged dx shows that the scope takes precedence.
    target->GetInstance()->SetPosition(eye + forward * 10.0f);
    dx = 1.0f;
    ApplyLookSlowdown(dx, dy, m_player, params);
    EXPECT_EQ(dx, 1.0f);
}

}   // namespace
