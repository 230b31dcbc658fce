// The tool states: the event translation by tool (one target or all, the
// "COMMON" section, "~clear~", the holster substitution, no loops) and the
// tool action's choice, switch, pose, end and properties.
#include "engine/body/bsm_tool_states.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/body/bsm_layer_test_support.h"

namespace {

using TRANSLATOR_RIG = bsm_test::STATE_RIG<bfsmTOOL_EVENT_TRANSLATOR_STATE, bfsmTOOL_EVENT_TRANSLATOR_DESC>;
using ACTION_RIG = bsm_test::STATE_RIG<bfsmTOOL_ACTION_STATE, bfsmTOOL_ACTION_DESC>;

class BsmToolStates : public ::testing::Test {
protected:
    // Runs after the test body has returned, so the rigs, which are locals there, are already
    // destroyed when the event maps are released.
    void TearDown() override { fsmReleaseEventMaps(); }
};

// The sections differ in what they lack: HOLSTER has no "jump", so that event falls to COMMON, and
// the two variants hold only "fire". Three targets for "fire" and two for "reload" serve the
// random choice tests.
const char* const kTable = R"(toolTable {
    HOLSTER { fire = ["h1", "h2", "h3"]; reload = ["r1", "r2"] }
    HOLSTER_STEALTH { fire = ["stealth"] }
    HOLSTER_WOUNDED { fire = ["wounded"] }
    COMMON { fire = ["c1"]; jump = ["cj"] }
})";

// The events the state raised for one "fire" with the tool and flags.
std::vector<std::string> Fire(TRANSLATOR_RIG& rig, const char* tool, uint32_t flags, const char* event = "fire")
{
    rig.data.states.tool = dsSTRID(tool);
    rig.data.states.flags = flags;
    // Only the events of this call are returned. The state itself is not reset, so what it
    // remembers of its last choice carries over from call to call.
    rig.machine.events.clear();
    rig.state.HandleEvent(dsSTRID(event), nullptr);
    return rig.machine.events;
}

TEST_F(BsmToolStates, TheToolsSectionElseCommonGivesTheTargets)
{
    using LIST = std::vector<std::string>;
    struct CASE {
        const char* tool;
        uint32_t flags;
        const char* event;
        LIST raised;
    } const cases[] = {
        {"HOLSTER", bfsmBODY_STEALTH, "fire", {"stealth"}},
        {"HOLSTER", bfsmBODY_WOUNDED, "fire", {"wounded"}},
        {"HOLSTER", bfsmBODY_STEALTH | bfsmBODY_WOUNDED, "fire", {"stealth"}},   // stealth first
        {"GRENADE", bfsmBODY_STEALTH, "fire", {"c1"}},                           // only the holster is substituted
        {"SNIPER_RIFLE", 0, "fire", {"c1"}},                                     // no section: "COMMON"
        {"HOLSTER", 0, "jump", {"cj"}},                                          // not in the section: "COMMON"'s
        {"HOLSTER", 0, "crouch", {}},                                            // nowhere: only dispatched
    };
    // One rig can serve all the cases, because each list reached here has at most one target and
    // earlier choices cannot affect the result.
    TRANSLATOR_RIG rig(kTable, {});
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.event);
        EXPECT_EQ(Fire(rig, c.tool, c.flags, c.event), c.raised);
    }
}

TEST_F(BsmToolStates, OneTargetAtATimeNeverTheSameTwiceTwoAlternate)
{
    TRANSLATOR_RIG rig(kTable, {});
    // Starts empty, which no target equals, so the first round passes the comparison below.
    std::string last;
    for (int i = 0; i < 60; ++i) {
        const std::vector<std::string> raised = Fire(rig, "HOLSTER", 0);
        // Stops the test here on a wrong count, as the lines below index the first element.
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_TRUE(raised[0] == "h1" || raised[0] == "h2" || raised[0] == "h3") << raised[0];
        EXPECT_NE(raised[0], last);
        last = raised[0];
    }
    // Two targets alternate.
    std::string previous = Fire(rig, "HOLSTER", 0, "reload").at(0);
    for (int i = 0; i < 6; ++i) {
        const std::string next = Fire(rig, "HOLSTER", 0, "reload").at(0);
        EXPECT_EQ(next, previous == "r1" ? "r2" : "r1") << i;
        previous = next;
    }
}

TEST_F(BsmToolStates, OffRandomRaisesEveryTargetInOrderWithTheData)
{
    TRANSLATOR_RIG rig(std::string("isOffRandom = 1; ") + kTable, {});
    // Only the address matters: the stub stores the pointer it gets with each event, so after the
    // call lastData is the one that came with "h3".
    int payload = 7;
    rig.data.states.tool = dsSTRID("HOLSTER");
    rig.state.HandleEvent(dsSTRID("fire"), &payload);
    EXPECT_EQ(rig.machine.events, (std::vector<std::string>{"h1", "h2", "h3"}));
    EXPECT_EQ(rig.machine.lastData, &payload);
}

TEST_F(BsmToolStates, ClearRemovesTheParentsTranslationAndCommonIsTheDefault)
{
    TRANSLATOR_RIG rig(kTable, {});
    ASSERT_GE(rig.desc.defaultSection, 0);
    bfsmTOOL_EVENT_TRANSLATOR_DESC child;
    // The copy comes first and the load goes on top of it. "fire" is then removed from the child's
    // HOLSTER, while "r3" joins the inherited "r1" and "r2" to make three targets.
    bfsmTOOL_EVENT_TRANSLATOR_DESC::Copy(rig.desc, child);
    child.Load(bsm_test::ParseSection(R"(toolTable { HOLSTER { fire = "~clear~"; reload = ["r3"] } })"), "child");
    const bfsmTOOL_SECTION* holster = child.Find(dsSTRID("HOLSTER"));
    ASSERT_NE(holster, nullptr);
    EXPECT_EQ(holster->Find(dsSTRID("fire")), nullptr);
    // Other keys add to the inherited list.
    ASSERT_NE(holster->Find(dsSTRID("reload")), nullptr);
    EXPECT_EQ(holster->Find(dsSTRID("reload"))->targets.Count(), 3);
    // Both sides are looked up in the child, so its default must be its own copied COMMON section,
    // not the one in the parent's description.
    EXPECT_EQ(child.Default(), child.Find(dsSTRID("COMMON")));

    // Without "COMMON" a tool without a section only dispatches.
    TRANSLATOR_RIG bare(R"(toolTable { HOLSTER { fire = ["h1"] } })", {});
    // -1 stands for no default section; "GRENADE" then has nowhere to fall back to and raises
    // nothing.
    EXPECT_EQ(bare.desc.defaultSection, -1);
    EXPECT_TRUE(Fire(bare, "GRENADE", 0).empty());
    EXPECT_EQ(Fire(bare, "HOLSTER", 0), (std::vector<std::string>{"h1"}));
}

// A machine that hands every event back to its state, as the real one
// dispatches to its active states.
class ECHO_MACHINE : public bsm_test::MACHINE_STUB {
public:
    // Passes an event that comes by id alone into the normal handling with null data, where the
    // stub would just record it.
    void HandleEventId(fsmEVENT_ID eventId) override { HandleEvent(eventId, nullptr); }
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        // Recorded before it is handed back, so an event stands in the list ahead of those it
        // leads to.
        MACHINE_STUB::ReceiveEvent(eventId, data);
        // Bounds the recursion: if the state did loop, the list would stop growing at 100 entries
        // and the test would fail on its contents instead of overflowing the stack.
        if (events.size() < 100)
            child->HandleEvent(eventId, data);
    }
    // Not owned, and used without a null check, so it must be set before the first event arrives.
    fsmSTATE* child = nullptr;
};

TEST_F(BsmToolStates, ATargetNamingItsEventOrARingDoesNotLoop)
{
    // "a" raises "a", which comes back to the state and is not translated again, then "b", whose
    // own target "a" is not raised while "a" is still being handled. The machine therefore sees
    // just a, b.
    TRANSLATOR_RIG rig(R"(isOffRandom = 1; toolTable { COMMON { a = ["a", "b"]; b = ["a"] } })", {});
    ECHO_MACHINE echo;
    echo.child = &rig.state;
    // Replaces the rig's own machine as the parent, so the events land in echo.events and not in
    // rig.machine.events.
    rig.state.SetParent(&echo);
    rig.state.HandleEvent(dsSTRID("a"), nullptr);
    EXPECT_EQ(echo.events, (std::vector<std::string>{"a", "b"}));
}

TEST_F(BsmToolStates, TheTranslatorsActivationEvents)
{
    TRANSLATOR_RIG quiet(kTable, {});
    quiet.state.Enter();
    EXPECT_TRUE(quiet.machine.events.empty());
    // The exit event does not depend on isEventOnActivate: this rig was silent on entry and still
    // sends it.
    quiet.state.Exit();
    EXPECT_EQ(quiet.machine.events, (std::vector<std::string>{"tool_event_translator__deactivate"}));
    TRANSLATOR_RIG loud("isEventOnActivate = 1", {});
    loud.state.Enter();
    EXPECT_EQ(loud.machine.events, (std::vector<std::string>{"tool_event_translator__activate"}));
}

// --- "tool_action" ---

const char* const kActions = R"(nameSeqCommon = "idle_common"; animation {
    HOLSTER { nameSeq = ["holster_a"]; propAnimPlaying = ["busy"]; isChooseOnce = 1 }
    GRENADE { nameSeq = ["grenade_pose", "grenade_b"]; isPose = 1 }
    COMMON { nameSeq = ["common_a"] }
})";

// Holds every sequence that kActions names, so each section's choice can be resolved to a key.
const std::vector<bsm_test::LAYER_SET::SEQUENCE> kSequences = {
    {"holster_a"}, {"grenade_pose"}, {"grenade_b"}, {"common_a"}, {"idle_common"}};

TEST_F(BsmToolStates, TheActionFollowsTheToolAndFallsBackToCommon)
{
    ACTION_RIG rig(kActions, kSequences);
    EXPECT_TRUE(rig.desc.animation[rig.desc.Find(dsSTRID("HOLSTER"))].isChooseOnce);
    rig.state.Enter();
    // No tool was set before Enter, so this is the choice for the tool the rig starts with.
    EXPECT_EQ(rig.state.GetSequence(), rig.set.Key("holster_a"));
    // Each row expects a different sequence from the row before, so each update has to make
    // exactly one new request. The third row keeps HOLSTER as the tool but must follow nextTool;
    // the last clears nextTool and returns to "holster_a".
    struct CASE {
        const char* tool;
        const char* next;
        const char* sequence;
        int32_t mode;
    } const cases[] = {
        {"GRENADE", "", "grenade_pose", animPLAYBACK_MANUAL},   // the pose: always the first variant
        {"SNIPER_RIFLE", "", "common_a", 0},
        {"HOLSTER", "GRENADE", "grenade_pose", animPLAYBACK_MANUAL},   // a pending switch's tool
        {"HOLSTER", "", "holster_a", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tool);
        rig.data.states.tool = dsSTRID(c.tool);
        rig.data.states.nextTool = *c.next ? dsSTRID(c.next) : dsSTRID();
        rig.data.requests.clear();
        rig.state.Update(0.1f);
        EXPECT_EQ(rig.state.GetSequence(), rig.set.Key(c.sequence));
        ASSERT_EQ(rig.data.requests.size(), 1u);
        EXPECT_EQ(rig.data.requests[0].mode, c.mode);
    }
    // The common sequence is every section's last variant.
    ACTION_RIG bare(R"(nameSeqCommon = "idle_common"; animation { HOLSTER { } })", kSequences);
    // The HOLSTER section is empty, so the common sequence is its only variant and must be the one
    // chosen.
    bare.state.Enter();
    EXPECT_EQ(bare.state.GetSequence(), bare.set.Key("idle_common"));
}

TEST_F(BsmToolStates, TheActionEndsOnlyWhenItsSequencePlaysOnceAndIsOver)
{
    ACTION_RIG rig(kActions, kSequences);
    // With 1 the sequence plays once, so the state has to wait for its end; the 0 given to
    // "common_a" further down makes that one loop.
    rig.set.SetCycling("holster_a", 1);
    rig.state.Enter();
    EXPECT_FALSE(rig.state.IsFinished());
    rig.set.State("holster_a").playing = true;
    // The section's propAnimPlaying events are raised here, while the sequence is marked as
    // playing.
    rig.state.ApplyFrame();
    EXPECT_TRUE(rig.Raised("busy"));
    rig.set.State("holster_a").ended = true;
    // The update comes after the ended mark and before the query, so the state has had a step in
    // which to notice the end.
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.state.IsFinished());
    // A looping one may be left at once.
    rig.set.SetCycling("common_a", 0);
    rig.data.states.tool = dsSTRID("SNIPER_RIFLE");
    // The tool has no section, so this update moves to "common_a". It was never marked as ended,
    // yet the state counts as finished because the sequence loops.
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.state.IsFinished());
}

TEST_F(BsmToolStates, ThePlayingQueryAnswersTheMainLayer)
{
    ACTION_RIG rig(kActions, kSequences);
    rig.state.Enter();
    bfsmPLAYING_QUERY query;
    // The return value is true both times; the answer itself is in query.playing, which stays 0
    // until layer 0 shows the sequence. Entering the state is not enough.
    EXPECT_TRUE(rig.state.OnPlayingQuery(&query));
    EXPECT_EQ(query.playing, 0);
    rig.set.Layer(0).Show(rig.set.Key("holster_a"), 0.2f);
    EXPECT_TRUE(rig.state.OnPlayingQuery(&query));
    EXPECT_EQ(query.playing, 1);
}

}   // namespace
