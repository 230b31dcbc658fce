// What a wall record's owner makes of it: smart objects (which records
// count as one, the jump across them to the first wall that is not one, a
// jump's landing with "isScanSmt" that starts the smart object's use for
// the character) and owners the gravity link may move (their walls only
// while they float).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/prop_find.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_prop.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/smart/so_smart_prop.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_plr_ho_cmds.h"
#include "game/cover/dro_wln_jump.h"
#include "game/gravity/dro_prop_float.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/cover/wln_state_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// A bench whose smart object has the entries "sit" and "lie"; "plain" has
// no smart object.
constexpr const char* kBench = "properties {\n smt {\n  type = \"prop_smt\"\n  smt { action_list { enter = [\n"
                               "   { name = \"sit\" ; placeChecker { pos = [0, 0, 1] } },\n"
                               "   { name = \"lie\" ; placeChecker { pos = [5, 0, 0] } } ] } }\n }\n}\n";
constexpr const char* kPlayersOnly =
    "properties {\n smt {\n  type = \"prop_smt\"\n  isAllowUserAi = 0\n  smt { action_list { enter = [\n"
    "   { name = \"sit\" } ] } }\n }\n}\n";

smtENTRY_ID Entry(const char* name) { return smtENTRY_ID{dsSTRID(), dsSTRID(name)}; }

// A record owned by the entity (none: no owner) with one edge along +x.
struct OWNED_WALL {
    explicit OWNED_WALL(entENTITY* owner)
    {
        if (owner)
            record.Attach(owner, nullptr, false);
        edge = new hoEDGE(0, 1, 0);
        edge->owner = &record;
        edge->PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 2.0f);
        record.edges.Push(edge);
    }
    hoGEOM_REC record;
    hoEDGE* edge = nullptr;
};

// A hideout system whose jump targets are given, one a search; it records
// the cone and the current place of each search.
class SCRIPTED_JUMPS final : public dro_hideout_sys {
public:
    hoEDGE_REF FindJumpTargetFrom(const hoEDGE_QUERY& query) override
    {
        cones.push_back(query.jumpCone);
        froms.push_back(query.current.GetEdge());
        if (next >= targets.size())
            return {};
        return hoEDGE_REF(targets[next++], 0.5f);
    }
    std::vector<hoEDGE*> targets;
    size_t next = 0;
    std::vector<float> cones;
    std::vector<const hoEDGE*> froms;
};

class WlnSmart : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSmt());
        Derive("bench", "entity", kBench);
        Derive("players_bench", "entity", kPlayersOnly);
    }
    smtOBJ* SmartObjectOf(entENTITY* entity)
    {
        auto* property = dynamic_cast<propSMT*>(propFindSmt(entity->GetContainer()));
        return property ? property->GetSmt().Get() : nullptr;
    }
};

TEST_F(WlnSmart, ARecordIsASmartObjectOnlyWhileItsOwnerHasOne)
{
    entENTITY* bench = StartEntity("bench", "bench");
    entENTITY* plain = StartEntity("entity", "plain");
    ASSERT_NE(bench, nullptr);
    ASSERT_NE(plain, nullptr);
    OWNED_WALL onBench(bench), onPlain(plain), ownerless(nullptr);
    struct CASE {
        const OWNED_WALL* wall;
        bool smart;
    };
    const CASE cases[] = {{&onBench, true}, {&onPlain, false}, {&ownerless, false}};
    droPLR_HO_SEARCH search;
    for (const CASE& c : cases) {
        EXPECT_EQ(droIsSmartObjectRecord(&c.wall->record), c.smart);
        hoEDGE_HIDEOUT hideout(hoEDGE_QUERY(), hoKIND_WLN);
        hideout.position.Set(c.wall->edge, 1.0f);
        EXPECT_EQ(search.EdgeOwnerHasSmartObject(hideout), c.smart);
    }
    EXPECT_FALSE(droIsSmartObjectRecord(nullptr));
}

TEST_F(WlnSmart, TheChainedJumpPassesSmartObjectsToTheFirstOtherWall)
{
    entENTITY* bench = StartEntity("bench", "bench");
    ASSERT_NE(bench, nullptr);
    OWNED_WALL start(bench), second(bench), third(bench), wall(nullptr);

    struct CASE {
        std::vector<hoEDGE*> targets;
        bool found;
        int32_t movers;
    };
    const CASE cases[] = {
        // Two smart objects, then a wall: a mover on each smart object.
        {{second.edge, third.edge, wall.edge}, true, 3},
        {{wall.edge}, true, 1},
        // Nothing from the start, or nothing after a smart object.
        {{}, false, 0},
        {{second.edge}, false, 0},
        // Six movers listed: the chain is given up.
        {{second.edge, second.edge, second.edge, second.edge, second.edge, wall.edge}, false, 0},
        // Five still go on.
        {{second.edge, second.edge, second.edge, second.edge, wall.edge}, true, 5},
    };
    for (const CASE& c : cases) {
        SCRIPTED_JUMPS sys;
        sys.targets = c.targets;
        dsVECTOR<dsSHARED_PTR<hoMOVER>> movers;
        std::unique_ptr<hoEDGE_HIDEOUT> end(sys.ChainedJump(hoEDGE_QUERY(), hoEDGE_REF(start.edge, 1.0f), movers));
        EXPECT_EQ(end != nullptr, c.found) << c.targets.size();
        ASSERT_EQ(movers.Count(), c.movers) << c.targets.size();
        if (end) {
            EXPECT_EQ(end->position.GetEdge(), wall.edge);
            EXPECT_FLOAT_EQ(end->position.GetDistance(), 0.5f);
            EXPECT_EQ(movers[0]->GetHideout()->position.GetEdge(), start.edge);
        }
        // Each search starts from the last mover, the cone opened to 80.
        ASSERT_FALSE(sys.froms.empty());
        EXPECT_EQ(sys.froms[0], start.edge);
        for (size_t i = 1; i < sys.froms.size(); ++i)
            EXPECT_EQ(sys.froms[i], c.targets[i - 1]) << i;
        for (float cone : sys.cones)
            EXPECT_FLOAT_EQ(cone, 80.0f);
    }
    // No place to start from: nothing is searched.
    SCRIPTED_JUMPS sys;
    dsVECTOR<dsSHARED_PTR<hoMOVER>> movers;
    EXPECT_EQ(sys.ChainedJump(hoEDGE_QUERY(), hoEDGE_REF(), movers), nullptr);
    EXPECT_TRUE(sys.froms.empty());
}

TEST_F(WlnSmart, TheFirstEntryTheUserMayTakeStartsItsUse)
{
    entENTITY* bench = StartEntity("bench", "bench");
    entENTITY* user = StartEntity("entity", "user");
    entENTITY* other = StartEntity("entity", "other");
    entENTITY* players = StartEntity("players_bench", "players");
    ASSERT_TRUE(bench && user && other && players);
    propBASE* smart = propFindSmt(bench->GetContainer());
    ASSERT_NE(smart, nullptr);
    smtOBJ* object = SmartObjectOf(bench);
    ASSERT_NE(object, nullptr);

    // Another's reservation of "sit" leaves "lie".
    ASSERT_TRUE(object->Reserve(Entry("sit"), other));
    EXPECT_TRUE(bfsmWlnStartSmartObject(*smart, user));
    EXPECT_EQ(object->GetUser(), user);
    EXPECT_EQ(object->GetUserEntry(), Entry("lie"));
    // Now the object is taken: nobody else starts a use.
    EXPECT_FALSE(bfsmWlnStartSmartObject(*smart, other));
    EXPECT_TRUE(object->Detach(user));

    // A user that is no player may not use a players' bench; no user, or a
    // property that is no smart object, starts nothing.
    EXPECT_FALSE(bfsmWlnStartSmartObject(*propFindSmt(players->GetContainer()), user));
    EXPECT_FALSE(bfsmWlnStartSmartObject(*smart, nullptr));
    EXPECT_FALSE(bfsmWlnStartSmartObject(*bench->GetContainer(), user));
}

// An entry marked for players only takes a player and refuses an AI unit;
// an entry for both takes either. A user without a use processor is a
// player while the players' list names it.
TEST_F(WlnSmart, AnEntryForPlayersOnlyTakesAPlayerAndRefusesAnAiUnit)
{
    entENTITY* bench = StartEntity("bench", "bench");
    entENTITY* players = StartEntity("players_bench", "players");
    entENTITY* player = StartEntity("entity", "player");
    entENTITY* unit = StartEntity("entity", "unit");
    ASSERT_TRUE(bench && players && player && unit);
    gsGetPlayerList().Clear();
    gsGetPlayerList().AddEntity(player, sslOBJ_REF(), false);
    EXPECT_TRUE(smtIsPlayerUser(player));
    EXPECT_FALSE(smtIsPlayerUser(unit));
    EXPECT_FALSE(smtIsPlayerUser(nullptr));

    struct CASE {
        entENTITY* object;
        entENTITY* user;
        bool taken;
    };
    const CASE cases[] = {
        {players, player, true},
        {players, unit, false},
        {bench, player, true},
        {bench, unit, true},
    };
    for (const CASE& c : cases) {
        smtOBJ* object = SmartObjectOf(c.object);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->AttachNow(c.user, Entry("sit")), c.taken)
            << c.object->GetName().CStr() << " " << c.user->GetName().CStr();
        object->Detach(c.user);
        // The landing's start of a use asks the same question.
        EXPECT_EQ(bfsmWlnStartSmartObject(*propFindSmt(c.object->GetContainer()), c.user), c.taken)
            << c.object->GetName().CStr() << " " << c.user->GetName().CStr();
        object->Detach(c.user);
    }
    gsGetPlayerList().Clear();
}

TEST_F(WlnSmart, ALandingOnASmartObjectWithScanSmtStartsItsUseAndKeepsTheTargets)
{
    entENTITY* bench = StartEntity("bench", "bench");
    entENTITY* character = StartEntity("entity", "character");
    ASSERT_TRUE(bench && character);
    OWNED_WALL onBench(bench);
    smtOBJ* object = SmartObjectOf(bench);
    ASSERT_NE(object, nullptr);

    struct CASE {
        const char* keys;
        bool used;
    };
    const CASE cases[] = {{"isScanSmt = true\n", true}, {"", false}};
    for (const CASE& c : cases) {
        wln_test::RIG<bfsmWLN_JUMP_STATE> rig("wln_jump", c.keys);
        ASSERT_TRUE(rig.state);
        propBODY_FSM_DESC desc;
        bfsmBODY body(desc, character);
        rig.state->SetBody(&body);
        rig.state->SetBodyData(&rig.data);
        rig.state->Enter();
        // The landing point lies on the bench's wall.
        const dsSHARED_PTR<hoMOVER> landing = wln_test::Point({0, 0, -6});
        landing->GetHideout()->position.Set(onBench.edge, 1.0f);
        const dsSHARED_PTR<hoMOVER> after = wln_test::Point({0, 0, -12});
        m3dHANDLE_LIST request;
        request.source = wln_test::Point({0, 0, 0});
        request.targets.Push(landing);
        request.targets.Push(after);
        rig.state->HandleEvent(dsSTRID("wln_ho__jump"), &request);
        // Phase after phase (the rig's state entered again for each) up to
        // the first arrival that ends the state.
        bool arrived = false;
        for (int32_t frame = 0; frame < 400 && !arrived; ++frame) {
            const bool arriving = rig.state->Jump().phase == bfsmJUMP_STOP;
            rig.state->Poll();
            rig.state->Update(0.05f);
            rig.state->ApplyFrame();
            if (!rig.state->IsFinished())
                continue;
            arrived = arriving;
            if (!arrived) {
                rig.state->Exit();
                rig.state->Enter();
            }
        }
        ASSERT_TRUE(arrived) << c.keys;
        EXPECT_EQ(object->GetUser() == character, c.used) << c.keys;
        if (c.used) {
            // The use holds the landing and the rest for the body, in the
            // arrival phase.
            EXPECT_EQ(rig.Block().requestedPhase, bfsmJUMP_STOP);
            ASSERT_EQ(rig.Block().targets.Count(), 2);
            EXPECT_EQ(rig.Block().targets[0], landing);
            EXPECT_EQ(rig.Block().targets[1], after);
            object->Detach(character);
        }
        rig.state->SetBody(nullptr);
    }
}

class WlnGravityOwner : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::RegisterGravityProperty();
        ASSERT_TRUE(droRegisterFloatProperty());
    }
};

// An owner floats weightless when the first body of its instance is free
// and its gravity property pulls with nothing.
TEST_F(WlnGravityOwner, AnOwnerFloatsWeightlessOnlyWithAFreeBodyAndNoPull)
{
    enum BODY { NONE, FIXED, FREE };
    struct CASE {
        BODY body;
        float pull;   // below 0: no gravity property
        bool floats;
    };
    const CASE cases[] = {
        {FREE, 0.0f, true}, {FREE, 9.8f, false}, {FREE, -1.0f, false}, {FIXED, 0.0f, false}, {NONE, 0.0f, false},
    };
    int32_t n = 0;
    for (const CASE& c : cases) {
        entENTITY* owner = StartEntity("entity", ("raft_" + std::to_string(n++)).c_str());
        ASSERT_NE(owner, nullptr);
        objINSTANCE* instance = owner->GetInstance();
        if (c.body != NONE) {
            auto* set = new physBODY_SET(instance, physRB_PARAMS{});
            auto* body = new physBODY(instance);
            if (c.body == FIXED)
                body->SetFlags(physBODY_FIXED);
            set->Add(body);
            physAttachBodySet(instance, set);
        }
        if (c.pull >= 0.0f) {
            ASSERT_NE(gravity_test::AddGravity(owner, {c.pull}), nullptr);
        }
        EXPECT_EQ(droOwnerFloatsWeightless(owner), c.floats) << n;
        physAttachBodySet(instance, nullptr);
    }
    EXPECT_FALSE(droOwnerFloatsWeightless(nullptr));
}

TEST_F(WlnGravityOwner, AWallOnAnObjectTheGravityLinkMayMoveIsTakenOnlyWhileItFloats)
{
    struct CASE {
        bool gravity;
        bool manipulable;
        bool floating;
        float pull;   // the gravity the owner is under
        bool accepted;
    };
    const CASE cases[] = {
        {false, false, false, 0.0f, true},
        {true, false, false, 9.8f, true},
        {true, true, false, 0.0f, false},
        // A floating property is switched on while gravity is zero, off
        // under any other.
        {true, true, true, 0.0f, true},
        {true, true, true, 9.8f, false},
    };
    int32_t n = 0;
    for (const CASE& c : cases) {
        entENTITY* owner = StartEntity("entity", ("owner_" + std::to_string(n++)).c_str());
        ASSERT_NE(owner, nullptr);
        propGRAVITY* gravity = c.gravity ? gravity_test::AddGravity(owner, {c.pull}) : nullptr;
        ASSERT_EQ(gravity != nullptr, c.gravity);
        if (c.floating) {
            auto* floating = new propHO_FLOAT_BASE();
            floating->SetDesc(new propHO_FLOAT_BASE_DESC());
            floating->Attach(owner, propCREATE_CONTEXT{});
            owner->GetContainer()->AppendPlain(floating);
            floating->Update();
            ASSERT_EQ(floating->IsActive(), c.pull == 0.0f);
        }
        // The floating property's Init would clear the flag: set it here.
        if (gravity && c.manipulable)
            gravity->SetFlags(propGRAVITY_MANIPULABLE);
        else if (gravity)
            gravity->ClearFlags(propGRAVITY_MANIPULABLE);
        hoGEOM_REC record;
        record.Attach(owner, nullptr, false);
        record.objectIndex = 0;
        droWALL_COLLECTOR collector;
        EXPECT_EQ(collector.AcceptRecord(hoEDGE_QUERY(), record), c.accepted)
            << c.gravity << c.manipulable << c.floating << " " << c.pull;
    }
}

}   // namespace
