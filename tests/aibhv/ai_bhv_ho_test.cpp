// The cover behaviour: choosing the hideout, "Init" and the block, the time
// to execute, the state times with their grace, "StateEnd", the danger and
// cancel hooks' cadence, abandoning with and without the block, the turn
// threshold, and the factory and script function tables.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_danger_map.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/cover/ho_edge.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_shape.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// One block request as the test service hears it: which node and for how long. The tests check
// both the number of entries and their values.
struct BLOCK {
    int32_t node;
    float seconds;
};
// At namespace scope because the recording lambda captures nothing; SetUp empties it, so a count
// in one test never includes another test's blocks.
std::vector<BLOCK> gBlocks;

// A cover behaviour whose danger value the test sets.
class DANGER_HO : public bhvHO {
public:
    using bhvHO::bhvHO;
    // ShootStep works with this value instead of the danger map's sum, so the hook's threshold and
    // cadence can be tested without sources. The test of the sum itself uses a plain bhvHO for
    // that reason.
    float DangerValue() override { return danger; }
    // Entered without a cover system (the agent's part is its own test's).
    bool EnterHideoutForTest()
    {
        SetEntered(true);
        return Entered();
    }
    void AnimExitPendingForTest() { SetAnimExitPending(true); }
    float danger = 0.0f;
};

class AiBhvHo : public actor_test::IaActorTest {
protected:
    // Order matters: the system and its navigation manager must be in place before a node can be
    // added, and the behaviour comes last because it takes the unit and the stack. The node "ho_1"
    // has no shape, so it can be chosen as a hideout but keeps no owner.
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        auto manager = std::make_unique<navMANAGER>();
        m_nav = manager.get();
        m_nav->Reset();
        // Ownership passes to the system here. m_nav stays usable as a plain pointer until
        // TearDown deletes the system.
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system);
        navNODE node{dsSTRING("ho_1")};
        node.flags = navNODE_ACTIVE;
        ASSERT_GE(m_nav->AddWaypoint(node), 0);
        m_node = m_nav->FindWaypoint("ho_1");
        gBlocks.clear();
        // With this service set, a block is only recorded and the node's flags stay as they were.
        // A test can therefore start a second behaviour on the same hideout right after the first
        // one was refused.
        bhvSetHoNodeServices({[](int32_t id, float seconds) { gBlocks.push_back({id, seconds}); }});
        m_unit = std::make_unique<COVER_UNIT>();
        m_stack = std::make_unique<HOOK_STACK>(m_unit.get());
        m_ho = std::make_unique<DANGER_HO>(m_unit.get());
        m_ho->kind = bhvHO_KIND;
        m_ho->SetStack(m_stack.get());
    }
    // The behaviour goes first, because its destructor may still let go of a hideout, which needs
    // the unit and the navigation manager. The global system pointer is cleared before the system
    // is deleted, so it never points at freed memory.
    void TearDown() override
    {
        m_ho.reset();
        m_stack.reset();
        m_unit.reset();
        bhvSetHoNodeServices({nullptr});
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }
    // Hands out a reference to the behaviour's own default parameters with the fixture's node
    // filled in, so m_ho must exist. Edits go into that shared object; a test that wants to vary
    // its parameters independently takes a copy.
    bhvHO_PARAMS& Params()
    {
        auto& params = static_cast<bhvHO_PARAMS&>(m_ho->GetDefaultParams());
        params.hideoutId = int16_t(m_node);
        return params;
    }
    // A hideout bound to a cover place (its shape keeps who holds it), or
    // one holding the given members.
    int32_t AddHeldHideout(const char* name, std::initializer_list<int32_t> members = {})
    {
        navNODE node{dsSTRING(name)};
        m3dMATR at;
        at.SetIdentity();
        const navSHAPE_OBJECT place(dsSTRING(name), at);
        // Without members the node gets a shape of its own that can keep an owner. With members it
        // gets a compound, whose member ids must come from nodes added earlier, as "pair" does
        // with "member".
        if (members.size() == 0) {
            node.SetShape(new navSHAPE_OBJECT_DIR(place));
        } else {
            auto* shape = new navSHAPE_COMPOUND(place);
            for (int32_t member : members)
                shape->AddMember(uint16_t(member));
            node.SetShape(shape);
        }
        node.flags = navNODE_ACTIVE | navNODE_OBJECT_BOUND;
        return m_nav->AddWaypoint(node);
    }
    // Matches by prefix: rfind from position 0 can only find the name at the very start.
    // "On_HO_ConsiderDangerReaction" thus counts calls with whatever value follows, while adding "
    // 80" narrows the count to calls that passed such a value.
    int Calls(const std::string& name) const
    {
        int n = 0;
        for (const std::string& call : m_stack->calls)
            n += call.rfind(name, 0) == 0 ? 1 : 0;
        return n;
    }

    aiSYSTEM* m_system = nullptr;
    navMANAGER* m_nav = nullptr;
    int32_t m_node = -1;
    std::unique_ptr<COVER_UNIT> m_unit;
    std::unique_ptr<HOOK_STACK> m_stack;
    std::unique_ptr<DANGER_HO> m_ho;
};

TEST_F(AiBhvHo, TheTimeToExecuteHasNoLimitUnlessATimeAboveAMillionthIsGiven)
{
    m_ho->ApplyParams(Params());
    EXPECT_TRUE(m_ho->IsOpen());
    EXPECT_EQ(m_ho->TimeToExecute(), bhvHO_NO_LIMIT);

    DANGER_HO tiny(m_unit.get());
    bhvHO_PARAMS& params = Params();
    // A tenth of a millionth counts as no time given. It must not be read as a limit that has
    // already run out.
    params.timeToExecute = 1e-7f;
    tiny.ApplyParams(params);
    EXPECT_EQ(tiny.TimeToExecute(), bhvHO_NO_LIMIT);

    DANGER_HO timed(m_unit.get());
    bhvHO_PARAMS& limited = Params();
    limited.timeToExecute = 3.0f;
    timed.ApplyParams(limited);
    // Tick counts the limit down: 3.0 - 1.0 leaves 2.0.
    timed.Tick(1.0f);
    EXPECT_NEAR(timed.TimeToExecute(), 2.0f, 1e-5f);
}

TEST_F(AiBhvHo, AMissingOrBlockedHideoutFailsTheStart)
{
    bhvHO_PARAMS& params = Params();
    params.hideoutId = -1;
    // The failure is already there after ApplyParams; OnStart isn't needed to detect a hideout
    // that cannot be used.
    m_ho->ApplyParams(params);
    EXPECT_EQ(m_ho->Result(), bhvRESULT_FAILURE);

    DANGER_HO blocked(m_unit.get());
    // The default mask 6 is 0x2 | 0x4, so a single shared bit is enough to refuse the node. The
    // refused behaviour reports -1 and not the id it was asked for.
    m_nav->GetWaypointAt(m_node)->flags |= 0x4;   // one of the default hideout flags (6)
    blocked.ApplyParams(Params());
    EXPECT_EQ(blocked.Result(), bhvRESULT_FAILURE);
    EXPECT_EQ(blocked.HideoutId(), -1);
}

TEST_F(AiBhvHo, WithoutAnInitHookTheHideoutIsBlockedFiveSecondsAndTheRunFails)
{
    m_ho->ApplyParams(Params());
    m_ho->OnStart();
    // The whole call list is compared, so this also shows that a refused start calls no further
    // hook, "AbandonHO" included.
    EXPECT_EQ(m_stack->calls, (std::vector<std::string>{"On_HO_Init"}));
    EXPECT_EQ(m_ho->Result(), bhvRESULT_FAILURE);
    ASSERT_EQ(gBlocks.size(), 1u);
    EXPECT_EQ(gBlocks[0].node, m_node);
    EXPECT_EQ(gBlocks[0].seconds, 5.0f);

    DANGER_HO accepted(m_unit.get());
    accepted.SetStack(m_stack.get());
    m_stack->answers["On_HO_Init"] = true;
    accepted.ApplyParams(Params());
    accepted.OnStart();
    EXPECT_TRUE(accepted.IsOpen());
    // Still the one entry from the refused run: an accepted start adds no block.
    EXPECT_EQ(gBlocks.size(), 1u);
}

TEST_F(AiBhvHo, TheManagersBlockHoldsTheHideoutFiveSecondsThenLiftsIt)
{
    bhvSetHoNodeServices({nullptr});   // the navigation manager's block
    m_ho->ApplyParams(Params());
    m_ho->OnStart();   // no "Init" hook: blocked, failed
    ASSERT_EQ(m_ho->Result(), bhvRESULT_FAILURE);
    // The pointer is kept across the updates below so that each check reads the node's current
    // flags.
    const navNODE* node = m_nav->GetNodeById(m_node);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->flags & navNODE_TEMP_BLOCKED);
    // The block counts down over several updates: after 4.9 s it still holds, and the further 0.1
    // s completes the five seconds.
    m_nav->UpdateTemporaryBlocks(4.9f);
    EXPECT_TRUE(node->flags & navNODE_TEMP_BLOCKED);
    m_nav->UpdateTemporaryBlocks(0.1f);
    EXPECT_FALSE(node->flags & navNODE_TEMP_BLOCKED);
}

TEST_F(AiBhvHo, NodesAreHeldUnderTheClaimIdOnlyWhereTheirShapeKeepsAnOwner)
{
    const int32_t hideout = AddHeldHideout("held");
    const int32_t member = AddHeldHideout("member");
    const int32_t pair = AddHeldHideout("pair", {member});
    // Taken once all three nodes are added, so the reference doesn't depend on earlier nodes
    // staying in place while others are added.
    navNODE& node = *m_nav->GetNodeById(hideout);

    // Taking: once, by one id; the holder may still occupy it, others not.
    EXPECT_TRUE(aiMayOccupyNode(node, 7, 6));
    EXPECT_TRUE(aiOccupyNode(hideout, 7));
    EXPECT_FALSE(aiOccupyNode(hideout, 7));   // held already: not taken by this call
    EXPECT_FALSE(aiOccupyNode(hideout, 8));
    EXPECT_TRUE(aiNodeHeldBy(node, 7));
    EXPECT_TRUE(aiMayOccupyNode(node, 7, 6));
    EXPECT_FALSE(aiMayOccupyNode(node, 8, 6));
    aiReleaseNode(hideout, 8);   // not 8's to let go
    EXPECT_TRUE(aiNodeHeldBy(node, 7));
    aiReleaseNode(hideout, 7);
    EXPECT_FALSE(aiNodeHeldBy(node, 7));
    EXPECT_TRUE(aiMayOccupyNode(node, 8, 6));

    // A compound node is held through its members.
    EXPECT_TRUE(aiOccupyNode(pair, 8));
    // Occupying the pair writes the claim id into its member, and asking about the pair looks at
    // the members again. That is why id 7 is refused below until id 8 releases the pair.
    EXPECT_TRUE(aiNodeHeldBy(*m_nav->GetNodeById(member), 8));
    EXPECT_FALSE(aiMayOccupyNode(*m_nav->GetNodeById(pair), 7, 6));
    aiReleaseNode(pair, 8);
    EXPECT_TRUE(aiMayOccupyNode(*m_nav->GetNodeById(pair), 7, 6));

    // Blocked nodes, the request's flags and no claim id.
    node.flags |= navNODE_TEMP_BLOCKED;
    EXPECT_FALSE(aiMayOccupyNode(node, 7, 6));
    // The assignment drops the temporary block and sets 0x8 instead. The third argument is a mask
    // of flags that rule a node out: 0x8 & 6 is 0, so the node may be occupied, while a mask of
    // 0x8 refuses it.
    node.flags = navNODE_ACTIVE | navNODE_OBJECT_BOUND | 0x8;
    EXPECT_TRUE(aiMayOccupyNode(node, 7, 6));
    EXPECT_FALSE(aiMayOccupyNode(node, 7, 0x8));
    // Nobody holds the hideout at this point, yet -1 takes nothing, since it stands for no claim
    // id.
    EXPECT_FALSE(aiOccupyNode(hideout, -1));

    // A plain waypoint keeps no owner: free for all, never held.
    EXPECT_TRUE(aiMayOccupyNode(*m_nav->GetNodeById(m_node), 7, 6));
    // False here means that no hold was recorded, not that the node is closed: aiMayOccupyNode
    // allows it before and after. Callers must not read this result as a refusal.
    EXPECT_FALSE(aiOccupyNode(m_node, 7));
    EXPECT_TRUE(aiMayOccupyNode(*m_nav->GetNodeById(m_node), 8, 6));
}

TEST_F(AiBhvHo, TheHideoutOnTopIsHeldForItsUnitAndClosedToAnotherUntilItLeavesTheTop)
{
    const int32_t hideout = AddHeldHideout("held");
    const navNODE& node = *m_nav->GetNodeById(hideout);
    // The claim id comes from the navigation agent's ownerId, so the two units need different ids
    // to compete for the node.
    m_unit->navAgent->ownerId = 7;
    // Declared before the behaviours made on it, so it outlives them: locals are destroyed in
    // reverse order.
    COVER_UNIT other;
    other.navAgent->ownerId = 8;
    // A copy, not the shared defaults, so the same hideout goes to all the behaviours below and
    // `occupy` can be changed at the end.
    bhvHO_PARAMS params = Params();
    params.hideoutId = int16_t(hideout);
    m_ho->ApplyParams(params);
    ASSERT_TRUE(m_ho->IsOpen());
    m_ho->OnTop();
    EXPECT_TRUE(aiNodeHeldBy(node, 7));

    auto refused = std::make_unique<DANGER_HO>(&other);
    refused->ApplyParams(params);
    // Unit 8 is turned away while parameters are applied, because the node is held under id 7.
    EXPECT_EQ(refused->Result(), bhvRESULT_FAILURE);

    m_ho->OnLeaveTop();
    EXPECT_FALSE(aiNodeHeldBy(node, 7));
    auto taken = std::make_unique<DANGER_HO>(&other);
    taken->ApplyParams(params);
    ASSERT_TRUE(taken->IsOpen());
    taken->OnTop();
    EXPECT_TRUE(aiNodeHeldBy(node, 8));
    // A behaviour that goes without ending lets its hideout go.
    taken.reset();
    EXPECT_FALSE(aiNodeHeldBy(node, 8));

    // Without occupy the hideout stays free.
    params.occupy = false;
    DANGER_HO loose(m_unit.get());
    loose.ApplyParams(params);
    loose.OnTop();
    EXPECT_FALSE(aiNodeHeldBy(node, 7));
}

TEST_F(AiBhvHo, AFinishedStateWaitsHalfASecondForABusyWeaponUser)
{
    m_ho->ApplyParams(Params());
    EXPECT_EQ(m_ho->StateTimeLeft(), 0.0f);   // no state
    // Entered directly, without a start or a hideout, so that nothing but Tick moves the state's
    // times.
    m_ho->EnterCover(1.0f);
    m_ho->Tick(0.25f);
    EXPECT_NEAR(m_ho->StateTimeLeft(), 0.75f, 1e-5f);
    EXPECT_NEAR(m_ho->StateTime(), 0.25f, 1e-5f);
    // 1.25 s have now passed in a state of 1.0 s. The time left stops at 0 and does not become
    // -0.25.
    m_ho->Tick(1.0f);
    EXPECT_EQ(m_ho->StateTimeLeft(), 0.0f);
    m_unit->weapon->busy = true;
    // No Tick lies between this and the check above: the grace is worked out when the time is
    // asked for, from whether the weapon user is busy at that moment.
    EXPECT_EQ(m_ho->StateTimeLeft(), 0.5f);
    EXPECT_EQ(m_ho->State(), bhvHO::COVER);
    EXPECT_TRUE(m_unit->GetState().combatWord & 0x2000);
}

TEST_F(AiBhvHo, AStateEndingWithoutAStateEndHookReturnsToCoverForTwoSeconds)
{
    m_stack->answers["On_HO_Init"] = true;
    m_ho->ApplyParams(Params());
    m_ho->OnStart();
    ASSERT_TRUE(m_ho->EnterHideoutForTest());
    m_ho->EnterCover(0.1f);
    // 0.2 s outlasts the 0.1 s state, so the next UpdateLate asks the script. The hook has no
    // answer set, which leads to the fallback of Cover for 2 s.
    m_ho->Tick(0.2f);
    m_ho->UpdateLate();
    EXPECT_EQ(Calls("On_HO_StateEnd"), 1);
    EXPECT_EQ(m_ho->State(), bhvHO::COVER);
    EXPECT_NEAR(m_ho->StateTimeLeft(), 2.0f, 1e-5f);

    // A true "StateEnd" leaves the choice to the script.
    m_stack->answers["On_HO_StateEnd"] = true;
    // 2.5 s outlasts the fallback's 2 s, so the hook is asked a second time. Now that it answers
    // true, no new Cover is started and the time left stays at 0 instead of returning to 2.
    m_ho->Tick(2.5f);
    m_ho->UpdateLate();
    EXPECT_EQ(Calls("On_HO_StateEnd"), 2);
    EXPECT_EQ(m_ho->StateTimeLeft(), 0.0f);
}

// Entered, once the hideout's record reports (the shoot step) the script
// chooses the first state too, else Cover for two seconds; every state
// takes the weapon user back into use, which entering stopped.
TEST_F(AiBhvHo, OnceEnteredTheFirstStateIsChosenAndEachStateUsesTheWeapon)
{
    m_stack->answers["On_HO_Init"] = true;
    m_ho->ApplyParams(Params());
    m_ho->OnStart();
    ASSERT_TRUE(m_ho->EnterHideoutForTest());
    hoEDGE edge;
    edge.PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 2.0f);
    m_unit->hoAgent->OnEnteredHideout(hoEDGE_REF(&edge, 1.0f));
    m_ho->UpdateLate();
    EXPECT_EQ(Calls("On_HO_StateEnd"), 0) << "the record has not reported yet";
    EXPECT_EQ(m_ho->State(), bhvHO::NONE);
    // The same UpdateLate did nothing before this step; the step is what lets the first state be
    // chosen.
    m_ho->ShootStep();
    m_ho->UpdateLate();
    EXPECT_EQ(Calls("On_HO_StateEnd"), 1);
    EXPECT_EQ(m_ho->State(), bhvHO::COVER);
    EXPECT_NEAR(m_ho->StateTimeLeft(), 2.0f, 1e-5f);
    // One start from the fallback Cover; the explicit EnterCover below adds the second.
    EXPECT_EQ(m_unit->weapon->starts, 1);
    m_ho->EnterCover(1.0f);
    EXPECT_EQ(m_unit->weapon->starts, 2);
    // The edge is a local and is gone before TearDown drops the unit, so the agent has to leave it
    // while it still exists.
    m_unit->hoAgent->SendLeave();
}

TEST_F(AiBhvHo, TheDangerHookHearsFiftyAndMoreAtMostEveryHalfSecond)
{
    m_ho->ApplyParams(Params());
    m_ho->danger = 49.0f;
    m_ho->ShootStep();
    EXPECT_EQ(Calls("On_HO_ConsiderDangerReaction"), 0);
    m_ho->danger = 80.0f;
    // Steps of 0.25, 0.5 and 0.75 are exact in binary, so the checks that fall right on a half or
    // whole second do not depend on rounding.
    m_ho->Tick(0.5f);
    m_ho->ShootStep();
    m_ho->Tick(0.25f);
    m_ho->ShootStep();   // within 0.5 s: not asked
    EXPECT_EQ(Calls("On_HO_ConsiderDangerReaction 80"), 1);
    m_ho->Tick(0.25f);
    m_stack->answers["On_HO_ConsiderDangerReaction"] = true;
    m_ho->ShootStep();
    EXPECT_EQ(Calls("On_HO_ConsiderDangerReaction"), 2);
    // The wait depends on the last answer: 0.75 s would be enough after an unanswered call but not
    // after a true one. The further 0.25 s makes up the full second.
    m_ho->Tick(0.75f);   // a true answer waits a whole second
    m_ho->ShootStep();
    EXPECT_EQ(Calls("On_HO_ConsiderDangerReaction"), 2);
    m_ho->Tick(0.25f);
    m_ho->ShootStep();
    EXPECT_EQ(Calls("On_HO_ConsiderDangerReaction"), 3);
}

TEST_F(AiBhvHo, TheDangerValueIsTheMapsSumWhereTheUnitStandsWithoutItsOwnSources)
{
    // A plain bhvHO, because DANGER_HO would return the value set by the test and never look at
    // the map.
    bhvHO ho(m_unit.get());
    ho.kind = bhvHO_KIND;
    ho.SetStack(m_stack.get());
    ho.ApplyParams(Params());
    EXPECT_EQ(ho.DangerValue(), 0.0f);   // no source at all

    aiDANGER_MAP& map = m_system->GetDangerMap();
    m_unit->SetPosition({0.0f, 0.0f, 0.0f});
    m_unit->SetSecondPoint({0.0f, 0.0f, 5.0f});
    auto* own = new aiDANGER_UNIT(m_unit.get());
    map.AddSource(own);
    map.AddSource(new aiDANGER_LINE(own));   // 16 along it, the unit stands on it
    COVER_UNIT mate;
    mate.SetPosition({1.0f, 0.0f, 0.0f});   // the unit curve at 1: 50
    map.AddUnitSources(&mate);
    map.Update(0.0f);   // the sources take their places
    // The unit's own source and the line built on it are left out, so the sum is the mate's 50 and
    // not 66 with the line's 16.
    EXPECT_NEAR(ho.DangerValue(), 50.0f, 1e-3f);
    ho.ShootStep();   // 50 reaches the script
    EXPECT_EQ(Calls("On_HO_ConsiderDangerReaction 50"), 1);

    map.AddSource(new aiDANGER_OBJECT(nullptr, {0.0f, 0.0f, -2.0f}));   // 50 x (7 - 1)
    // The object lies 2 away and adds 50 x 6 = 300 to the mate's 50.
    EXPECT_NEAR(ho.DangerValue(), 350.0f, 1e-3f);
    m_unit->SetPosition({0.0f, 0.0f, 20.0f});
    map.Update(0.0f);
    EXPECT_EQ(ho.DangerValue(), 0.0f);   // out of every reach
    // The map belongs to the system and outlives the local mate, so its sources are dropped while
    // both units still exist.
    map.Clear();
}

TEST_F(AiBhvHo, CancellingIsAskedEverySecondFrameAndAbandoningBlocksOnlyWhenAsked)
{
    m_stack->answers["On_HO_Init"] = true;
    m_ho->ApplyParams(Params());
    m_ho->OnStart();
    ASSERT_TRUE(m_ho->EnterHideoutForTest());
    m_ho->AnimExitPendingForTest();
    // Six frames give three questions. The seventh frame, below, asks again, so the hook's turns
    // are frames 1, 3, 5 and 7, starting with the first.
    for (int frame = 0; frame < 6; ++frame) {
        m_ho->UpdateLate();
        m_ho->ShootStep();
    }
    EXPECT_EQ(Calls("On_HO_ConsiderCancelling"), 3);
    EXPECT_TRUE(m_ho->IsOpen());

    // Abandoning without the script's word leaves the node free.
    m_stack->answers["On_HO_ConsiderCancelling"] = true;
    m_ho->UpdateLate();
    m_ho->ShootStep();
    EXPECT_EQ(Calls("On_HO_AbandonHO"), 1);
    EXPECT_FALSE(m_ho->IsOpen());
    EXPECT_TRUE(gBlocks.empty());

    // "HO_AbandonInvalidateHO" inside "AbandonHO" blocks it for 5 s.
    DANGER_HO other(m_unit.get());
    other.SetStack(m_stack.get());
    other.ApplyParams(Params());
    // The hook sets the flag while "AbandonHO" is running, as a script would. The lambda holds a
    // reference to the local `other`, so it is removed from the stack further down, before `other`
    // is destroyed.
    m_stack->onCall = [&other](const std::string& name) {
        if (name == "On_HO_AbandonHO")
            other.invalidateOnAbandon = true;
    };
    other.invalidateOnAbandon = true;   // cleared before the hook runs
    // The order inside is: clear the flag, call the hook, then read the flag to decide on the
    // block. A value set beforehand has no effect, which `plain` shows below.
    other.AbandonHideout();
    ASSERT_EQ(gBlocks.size(), 1u);
    EXPECT_EQ(gBlocks[0].seconds, 5.0f);
    m_stack->onCall = nullptr;
    DANGER_HO plain(m_unit.get());
    plain.SetStack(m_stack.get());
    plain.ApplyParams(Params());
    plain.invalidateOnAbandon = true;
    plain.AbandonHideout();
    // Still the single block from `other`; the flag set on `plain` before the call was cleared.
    EXPECT_EQ(gBlocks.size(), 1u);
}

TEST_F(AiBhvHo, WithoutAnAngleEveryDeviationTurnsTheUnit)
{
    bhvHO_PARAMS params;
    params.ReadFromDesc(
        psLOADER::Get()->ParseText(dsSTRING("d {\n enableTurnToEnemy = 1\n}\n"), "root", "", "mem").GetSectionDef("d"),
        nullptr);
    EXPECT_TRUE(params.enableTurnToEnemy);
    // The threshold behaves as the cosine of the angle: no angle gives cos 0 = 1, and 60 degrees
    // below gives 0.5.
    EXPECT_NEAR(params.turnThreshold, 1.0f, 1e-6f);
    params.ReadFromDesc(
        psLOADER::Get()->ParseText(dsSTRING("d {\n angleTurnToEnemy = 60\n}\n"), "root", "", "mem").GetSectionDef("d"),
        nullptr);
    // The same object is read twice, and the second section does not name the switch. It falls
    // back to false, so nothing carries over from the earlier read.
    EXPECT_FALSE(params.enableTurnToEnemy);
    EXPECT_NEAR(params.turnThreshold, 0.5f, 1e-4f);
}

TEST_F(AiBhvHo, KindFourteenAndTheTypeWordMakeTheCoverBehaviour)
{
    EXPECT_EQ(bhvKindOfType("HO"), bhvHO_KIND);
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvHO_KIND, m_unit.get()));
    ASSERT_NE(dynamic_cast<bhvHO*>(made.get()), nullptr);
    EXPECT_STREQ(made->Tag(), "HO");
    EXPECT_STREQ(made->DescTypeName(), "d_ho");
    EXPECT_STREQ(bhvBuiltInClassName(bhvHO_KIND), "bhvHO");
    EXPECT_EQ(bhvBuiltInClassName(999), nullptr);
    // An unknown kind gives null from both tables, so a caller has to check the result before
    // using it.
    EXPECT_EQ(bhvCreateBuiltIn(999, m_unit.get()), nullptr);
    EXPECT_EQ(made->HookNoticeGrenade(), dsSTRID("On_HO_NoticeGrenade"));
}

TEST_F(AiBhvHo, TheHideoutLeftBehindIsTheNextOnesWhenAnotherIsAllowed)
{
    hoEDGE edge;
    edge.PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 4.0f);
    m_ho->ApplyParams(Params());
    m_ho->Deactivate();   // not in a hideout: no request
    EXPECT_EQ(m_stack->FindPendingRequest(bhvREQUEST_HIDEOUT), nullptr);
    // Puts the unit in a hideout, which is what makes the second Deactivate leave a request behind
    // where the first left none.
    m_unit->hoAgent->SwitchHideout(hoEDGE_REF(&edge, 2.0f));
    m_ho->Deactivate();
    const auto* request = dynamic_cast<const bhvHO_REQUEST*>(m_stack->FindPendingRequest(bhvREQUEST_HIDEOUT));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->hideoutId, m_node);
    EXPECT_EQ(request->previousId, -1);

    DANGER_HO next(m_unit.get());
    next.SetStack(m_stack.get());
    bhvHO_PARAMS& params = Params();
    params.hideoutId = -1;
    // With id -1 and another hideout allowed, the behaviour takes its node from the pending
    // request instead of failing.
    params.allowAnother = true;
    next.ApplyParams(params);
    EXPECT_TRUE(next.IsOpen());
    EXPECT_EQ(next.HideoutId(), m_node);
    // The request's hideout serves the entry without a cover system.
    EXPECT_TRUE(next.EnterHideout());
    EXPECT_TRUE(next.Entered());

    DANGER_HO strict(m_unit.get());
    strict.SetStack(m_stack.get());
    // `params` is a reference, so this writes into the object it already names and does not rebind
    // it.
    params = Params();
    params.hideoutId = -1;
    strict.ApplyParams(params);
    EXPECT_EQ(strict.Result(), bhvRESULT_FAILURE);
}

TEST_F(AiBhvHo, ADescriptorOfTypeHoNamesItsHideoutWaypoint)
{
    const psSECTION set = psLOADER::Get()->ParseText(
        dsSTRING("cover {\n type = \"HO\"\n hideout = \"ho_1\"\n sec_simple {\n commonint = 4\n }\n}\n"
                 "lost {\n type = \"HO\"\n hideout = \"nowhere\"\n}\n"),
        "root", "", "mem");
    // The stack looks names up in this set, so it has to be given before CreateByName is called.
    m_stack->SetDescriptorSet(set);
    std::unique_ptr<bhvBASE> made(m_stack->CreateByName("cover"));
    auto* cover = dynamic_cast<bhvHO*>(made.get());
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->IsOpen());
    EXPECT_EQ(cover->HideoutId(), m_node);
    // The value comes from the nested sec_simple section, not from the descriptor's own level.
    EXPECT_EQ(cover->commonInt, 4);
    std::unique_ptr<bhvBASE> lost(m_stack->CreateByName("lost"));
    // An unknown waypoint name still yields a behaviour, one that has already failed. Testing the
    // pointer for null is not enough; the result has to be read too.
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->Result(), bhvRESULT_FAILURE);
    // Takes back the two counts for `cover` and `lost`. The call is static, so the count is not
    // tied to this test's system.
    aiSYSTEM::CountLiveBehaviours(-2);   // made outside the stack's entries
}

}   // namespace
