// The hideout special move: the move kinds that fail in ApplyParams, the
// jump event by the gap (0.9 is long), a jump from the body's events to its
// end, the slide's conditions, the change with and without a blind roll
// (its delay counted from "hideout_change_enabled"), the event sender and
// the factory row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_ho_manoeuvre.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// A hideout standing at a point.
class SPOT_HIDEOUT : public hoEDGE_HIDEOUT {
public:
    // In at(at) the outer name is the member and the inner one the argument.
    explicit SPOT_HIDEOUT(const m3dV& at) : hoEDGE_HIDEOUT(hoEDGE_QUERY(), 1), at(at) {}
    // An unturned frame whose position sits in the fourth row of the matrix.
    void Frame(m3dMATR& out) const override
    {
        out.SetIdentity();
        out.m[3][0] = at.x;
        out.m[3][1] = at.y;
        out.m[3][2] = at.z;
    }
    bool IsValid() const override { return valid; }
    m3dV at;
    bool valid = true;
};

// The hideout agent resolving a node to a hideout at the node.
class SPOT_AGENT : public aiHO_AGENT {
public:
    using aiHO_AGENT::aiHO_AGENT;
    // A new hideout is made at each call, and the counter lets a test tell how many ends had to be
    // resolved.
    hoEDGE_HIDEOUT* ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust) override
    {
        (void)mode, (void)radius, (void)flag, (void)adjust;
        m3dV at;
        node->GetWorldPosition(at);
        ++resolved;
        return new SPOT_HIDEOUT(at);
    }
    // Only counts the call, so a test can see that a switch was asked for without a real hideout
    // taking part.
    void SwitchHideout(const hoEDGE_REF& ref) override
    {
        (void)ref;
        ++switches;
    }
    int resolved = 0;
    int switches = 0;
};

// A fixed node shape pointing along +z.
class POINTED_SHAPE : public navSHAPE_FIXED {
public:
    using navSHAPE_FIXED::navSHAPE_FIXED;
    m3dV GetDirection() const override { return {0.0f, 0.0f, 1.0f}; }
    // A copied node may clone its shape, so the clone must be of this class too; otherwise the
    // direction along +z could be lost.
    navSHAPE* Clone() const override { return new POINTED_SHAPE(*this); }
};

class AiBhvHoSpecMove : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        auto manager = std::make_unique<navMANAGER>();
        m_nav = manager.get();
        m_nav->Reset();
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system);
        m_unit = std::make_unique<COVER_UNIT>();
        m_unit->SetUp();
        m_agent = new SPOT_AGENT(m_unit.get());
        // The unit owns the agent from here on; m_agent is only a view for reading the counters.
        m_unit->hoAgent.reset(m_agent);
        m_stack = std::make_unique<HOOK_STACK>(m_unit.get());
    }
    void TearDown() override
    {
        // The move is released before the stack and the unit it points to, and the system goes
        // after them.
        m_move.reset();
        m_stack.reset();
        m_unit.reset();
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }
    // A new node centred at the point (names are made unique).
    int16_t Node(const char* name, const m3dV& at, bool pointed = false)
    {
        // The counter is part of the name, so the first two nodes of a test become "from0" and
        // "to1".
        navNODE node{dsSTRING((std::string(name) + std::to_string(m_nodes++)).c_str())};
        node.flags = navNODE_ACTIVE;
        if (pointed)
            node.SetShape(new POINTED_SHAPE(node.GetShape()->GetName()));
        node.SetMatrixAtCenter(at);
        return int16_t(m_nav->AddWaypoint(node));
    }
    // Asks the node for its position, so a hideout built from the answer stands exactly where the
    // node says it is.
    static m3dV WorldOf(int16_t id)
    {
        m3dV at;
        navGetNodeById(id)->GetWorldPosition(at);
        return at;
    }
    // A move of the kind from a hideout at the origin (or the start node
    // there) to a node at the distance.
    bhvHO_SPEC_MOVE& Make(int32_t kind, float distance, bool withStartPath = true)
    {
        // The previous move is destroyed here, so a reference from an earlier Make must not be
        // used any more.
        m_move = std::make_unique<bhvHO_SPEC_MOVE>(m_unit.get());
        m_move->kind = bhvHO_SPEC_MOVE_KIND;
        m_move->SetStack(m_stack.get());
        // The parameters belong to the move itself: they are changed in place and then applied to
        // the same object.
        auto& params = static_cast<bhvHO_SPEC_MOVE_PARAMS&>(m_move->GetDefaultParams());
        params.moveKind = kind;
        params.startNode = Node("from", {0.0f, 0.0f, 0.0f});
        params.targetNode = Node("to", {0.0f, 0.0f, distance});
        // With a start hideout, kind 1 becomes a jump on activation. Without one the move has to
        // resolve its hideouts through the agent.
        if (withStartPath)
            params.startPath = dsSHARED_PTR<hoEDGE_HIDEOUT>(new SPOT_HIDEOUT(WorldOf(params.startNode)));
        m_move->ApplyParams(params);
        return *m_move;
    }
    // Counts exact names, repeats included, so a test can tell an event sent once from one sent
    // again in the next frame.
    int Sent(const std::string& event) const
    {
        const auto& events = m_unit->body->events;
        return int(std::count(events.begin(), events.end(), event));
    }
    // One frame in the order the tests rely on: Update, then UpdateLate, then Tick, which alone
    // gets the elapsed time.
    void Frame(float dt)
    {
        m_move->Update();
        m_move->UpdateLate();
        m_move->Tick(dt);
    }

    aiSYSTEM* m_system = nullptr;
    navMANAGER* m_nav = nullptr;
    std::unique_ptr<COVER_UNIT> m_unit;
    SPOT_AGENT* m_agent = nullptr;
    std::unique_ptr<HOOK_STACK> m_stack;
    std::unique_ptr<bhvHO_SPEC_MOVE> m_move;
    int m_nodes = 0;
};

TEST_F(AiBhvHoSpecMove, MoveKindsZeroAndThreeAndMissingNodesFailInApply)
{
    const struct CASE {
        int32_t kind;
        bool fails;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const CASE& c : cases) {
        const bhvHO_SPEC_MOVE& move = Make(c.kind, 2.0f);
        // A failed move must both report the failure and be closed; kinds 1 and 2 must not show
        // the two together.
        EXPECT_EQ(move.Result() == bhvRESULT_FAILURE && !move.IsOpen(), c.fails) << c.kind;
    }
    EXPECT_EQ(Make(2, 2.0f).Mode(), bhvHO_SPEC_MOVE::CHANGE);
    // Before Activate, kind 1 still reads as a slide. The choice between slide and jump is made
    // only on activation.
    EXPECT_EQ(Make(1, 2.0f).Mode(), bhvHO_SPEC_MOVE::SLIDE);

    m_move = std::make_unique<bhvHO_SPEC_MOVE>(m_unit.get());
    auto& params = static_cast<bhvHO_SPEC_MOVE_PARAMS&>(m_move->GetDefaultParams());
    params.moveKind = 1;
    // The target keeps its default, so the missing node alone makes an otherwise valid kind fail.
    params.startNode = Node("alone", {0.0f, 0.0f, 0.0f});   // no target node
    m_move->ApplyParams(params);
    EXPECT_EQ(m_move->Result(), bhvRESULT_FAILURE);
}

TEST_F(AiBhvHoSpecMove, AGapOfExactlyPointNineIsTheLongJump)
{
    const struct CASE {
        float gap;
        bool inHideout;
        bool toHideout;
        const char* event;
    } cases[] = {
        {0.9f, false, false, "hideout__jump_long"},           {0.89f, false, false, "hideout__jump_short"},
        {0.9f, true, true, "hideout__jump_long_ho"},          {0.5f, true, true, "hideout__sit_right_jump_short_ho"},
        {0.5f, true, false, "hideout__sit_right_jump_short"}, {2.0f, true, false, "hideout__jump_long"},
        {0.5f, false, true, "hideout__jump_short_2_ho"},      {2.0f, false, true, "hideout__jump_long_2_ho"},
    };
    // The border belongs to the long jump: 0.9 is long, 0.89 short. Leaving a hideout for open
    // ground changes only the short jump's name, so a gap of 2.0 gives the plain
    // "hideout__jump_long" there.
    for (const CASE& c : cases)
        EXPECT_EQ(std::string(bhvHO_SPEC_MOVE::JumpEvent(c.gap, c.inHideout, c.toHideout).GetStr()), c.event)
            << c.gap << c.inHideout << c.toHideout;
}

TEST_F(AiBhvHoSpecMove, AJumpSendsItsEventsUntilTheBodyMovesAndEndsWhenItIsDone)
{
    bhvHO_SPEC_MOVE& move = Make(1, 2.0f);   // a start hideout: a jump
    move.Activate();
    ASSERT_TRUE(move.IsOpen());
    EXPECT_EQ(move.Mode(), bhvHO_SPEC_MOVE::JUMP);
    // Nodes 2.0 apart give a gap of 1.99, so it is this slightly smaller value that is compared
    // with 0.9.
    EXPECT_NEAR(move.Gap(), 1.99f, 1e-4f);
    ASSERT_NE(move.Transition(), nullptr);
    EXPECT_EQ(move.Transition()->type, 3);
    EXPECT_GE(m_unit->weapon->stops, 1);

    Frame(0.1f);
    EXPECT_EQ(Sent("hideout__jump_long"), 1);
    EXPECT_EQ(Sent("action__attach_itrc"), 1);
    // The body's flag is the sign that it has taken up the jump. It is set before the second
    // frame, which still sends the event once more while noticing the flag.
    m_unit->body->flags = {"ho_spec_move"};
    Frame(0.1f);
    EXPECT_TRUE(move.BodyMoveSeen());
    Frame(0.1f);   // nothing more is sent
    // Two in all: one from the first frame, one from the second, none from the third.
    EXPECT_EQ(Sent("hideout__jump_long"), 2);
    EXPECT_TRUE(move.IsOpen());
    // The flag's disappearance ends the move, but only because it was seen before; in the first
    // frame it was missing too and the move stayed open.
    m_unit->body->flags.clear();
    Frame(0.1f);
    EXPECT_FALSE(move.IsOpen());
    EXPECT_NE(move.Result(), bhvRESULT_FAILURE);
    EXPECT_TRUE(m_unit->GetState().aimWord & bhvHOSPEC_AIM_DONE);

    // This Make destroys the first move. A distance of 0.5 stays below 0.9, so the short event is
    // due.
    bhvHO_SPEC_MOVE& near = Make(1, 0.5f);
    near.Activate();
    // Cleared after Activate, so the count covers the pose step alone.
    m_unit->body->events.clear();
    near.PoseStep();
    EXPECT_EQ(Sent("hideout__jump_short"), 1);
}

TEST_F(AiBhvHoSpecMove, ASlideNeedsAnApproachAGapAndTheUnitFacingAlong)
{
    // Without a start hideout both are resolved; without an approach the
    // slide becomes a jump.
    bhvHO_SPEC_MOVE& plain = Make(1, 2.0f, false);
    plain.Activate();
    // One call for the start and one for the target.
    EXPECT_EQ(m_agent->resolved, 2);
    EXPECT_EQ(plain.Mode(), bhvHO_SPEC_MOVE::JUMP);

    // The unit starts five units short of the start node, otherwise the approach would be over
    // before it could be observed.
    m_unit->SetPosition({0.0f, 0.0f, -5.0f});
    for (const bool along : {true, false}) {
        m_unit->body->events.clear();
        m_move = std::make_unique<bhvHO_SPEC_MOVE>(m_unit.get());
        auto& params = static_cast<bhvHO_SPEC_MOVE_PARAMS&>(m_move->GetDefaultParams());
        params.moveKind = 1;
        params.startNode = Node("a", {0.0f, 0.0f, 0.0f});
        // The target node points along +z, which is also the way from start to target, so facing
        // along it is facing along the slide.
        params.targetNode = Node("b", {0.0f, 0.0f, 2.0f}, true);
        params.approach.moveEvent = dsSTRID("move__run");
        params.approach.startEvent = dsSTRID("move__run_start");
        params.approach.speeds[0] = params.approach.speeds[1] = 2.0f;
        const m3dV direction = navGetNodeById(params.targetNode)->GetDirection();
        // In the second pass the unit looks the opposite way. Nothing else differs, so the facing
        // alone turns the slide into a jump.
        m_unit->GetState().forward = along ? direction : direction * -1.0f;
        m_move->ApplyParams(params);
        m_move->Activate();
        EXPECT_NEAR(m_move->Approach().speeds[0], 2.0f, 1e-5f);   // no instance: scale 1
        EXPECT_EQ(m_move->Mode(), along ? bhvHO_SPEC_MOVE::SLIDE : bhvHO_SPEC_MOVE::JUMP);
        // The approach first, until the unit stands at the start.
        m_move->PoseStep();
        EXPECT_EQ(Sent("move__run"), 1);
        EXPECT_EQ(Sent("hideout__jump_slide"), 0);
        // Arrival is noticed in UpdateLate, so moving the unit is not enough: the approach has to
        // be dropped there before the pose step can send the slide.
        m_unit->SetPosition(m_move->TargetPoint());
        m_move->UpdateLate();
        EXPECT_FALSE(m_move->HasApproach());
        m_move->PoseStep();
        EXPECT_EQ(Sent("hideout__jump_slide"), along ? 1 : 0);
        // Put back for the second pass, which needs an approach of its own.
        m_unit->SetPosition({0.0f, 0.0f, -5.0f});
    }
}

TEST_F(AiBhvHoSpecMove, AChangeWaitsForTheBodyThenRolls)
{
    bhvHO_SPEC_MOVE& move = Make(2, 2.0f);
    move.Activate();
    ASSERT_TRUE(move.IsOpen());
    Frame(0.1f);
    EXPECT_EQ(Sent("hideout__change"), 0);
    // The switch of hideout does not wait for the body; only the change event does.
    EXPECT_GE(m_agent->switches, 1);
    m_unit->body->flags = {"hideout_change_enabled"};
    Frame(0.1f);
    EXPECT_EQ(Sent("hideout__change"), 1);
    // The script is asked to prepare the roll before it goes out, which is the chance the next
    // test uses to make it blind.
    EXPECT_NE(std::find(m_stack->calls.begin(), m_stack->calls.end(), "On_HOSPEC_PrepareRoll"), m_stack->calls.end());
}

TEST_F(AiBhvHoSpecMove, ABlindRollWaitsItsDelayFromTheChangeEnabledFlagAndSendsItsOwnEvent)
{
    bhvHO_SPEC_MOVE& move = Make(2, 2.0f);
    move.Activate();
    // The lambda holds the move by reference, which works because this test makes no second move.
    m_stack->onCall = [&move](const std::string& name) {
        if (name == "On_HOSPEC_PrepareRoll")
            move.ForceBlindShoot(2.0f, dsSTRID("hideout__roll_blind"));
    };
    // Three seconds are already longer than the delay of two, so a count begun here would make the
    // roll due at once.
    for (int i = 0; i < 30; ++i)   // 3 s before the body allows the change: not counted
        Frame(0.1f);
    m_unit->body->flags = {"hideout_change_enabled"};
    Frame(0.1f);   // the hook makes the roll blind: nothing sent this frame
    EXPECT_TRUE(move.ForcedBlind());
    EXPECT_TRUE(move.flags & bhvSHOOT_ALLOWED);
    EXPECT_FALSE(move.flags & bhvSHOOT_SIDE_OUT);
    // Together with the frame before, this comes to about 1.9 s, just under the delay. The four
    // frames after it reach about 2.3 s.
    for (int i = 0; i < 18; ++i)   // 1.8 s more
        Frame(0.1f);
    EXPECT_EQ(Sent("hideout__roll_blind"), 0);
    for (int i = 0; i < 4; ++i)
        Frame(0.1f);
    // Only "at least once" is asked, since the event may be repeated in the frames after it falls
    // due.
    EXPECT_EQ(Sent("hideout__roll_blind") > 0, true);
    // The blind roll replaces the ordinary change event and does not come on top of it.
    EXPECT_EQ(Sent("hideout__change"), 0);
    aiSHOOT_REQUEST request;
    move.FillShootRequest(request);
    EXPECT_EQ(request.blindMode, 2);
}

// The sender's lambda captures nothing, so what it sees is passed to the test through these
// globals.
const hoEDGE_HIDEOUT* gSentHideout = nullptr;
std::vector<std::string> gSentEvents;

TEST_F(AiBhvHoSpecMove, EventsWithAHideoutGoThroughTheInstalledSender)
{
    // Globals outlive a test, so both are emptied before use.
    gSentHideout = nullptr;
    gSentEvents.clear();
    bhvSetHoSpecEventSender([](aiUNIT&, dsSTRID event, const hoEDGE_HIDEOUT* hideout, const bhvHOSPEC_TRANSITION*) {
        gSentEvents.push_back(event.GetStr());
        // An event may come without a hideout, and such a call must not wipe out the one noted
        // earlier.
        if (hideout)
            gSentHideout = hideout;
        return true;
    });
    bhvHO_SPEC_MOVE& move = Make(2, 2.0f);
    move.Activate();
    m_unit->body->flags = {"hideout_change_enabled"};
    Frame(0.1f);
    // The sender is global as well, so it is removed before the checks and cannot catch another
    // test's events.
    bhvSetHoSpecEventSender(nullptr);
    EXPECT_EQ(gSentHideout, move.StartPath());
    EXPECT_NE(std::find(gSentEvents.begin(), gSentEvents.end(), "hideout__change"), gSentEvents.end());
    EXPECT_NE(std::find(gSentEvents.begin(), gSentEvents.end(), "action__attach_itrc"), gSentEvents.end());
    // The sender answered true, which counts as delivered, so the body must not get the event a
    // second time.
    EXPECT_EQ(Sent("hideout__change"), 0);
}

TEST_F(AiBhvHoSpecMove, KindSevenMakesTheSpecialMove)
{
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvHO_SPEC_MOVE_KIND, m_unit.get()));
    // The cast checks the real class of the object, where the name below only checks the table's
    // text.
    ASSERT_NE(dynamic_cast<bhvHO_SPEC_MOVE*>(made.get()), nullptr);
    EXPECT_STREQ(bhvBuiltInClassName(bhvHO_SPEC_MOVE_KIND), "bhvHO_SPEC_MOVE");
    EXPECT_STREQ(made->Tag(), "HOSPEC");
    EXPECT_STREQ(made->DescTypeName(), "d_ho_spec_move");
}

}   // namespace
