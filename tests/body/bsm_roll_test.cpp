// The dodge roll: its key by angle, the roll asked by event, the root
// travel's limits only for rolls asked or a local player's, and the client
// mode's replay.
#include "engine/body/bsm_roll.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

TEST(BsmRollKey, TheAngleChoosesTheKeyAndTurnsTheDirection)
{
    const m3dV d{0.0f, 0.0f, 1.0f};
    const m3dV u{0.0f, 1.0f, 0.0f};
    struct CASE {
        float a;
        const char* key;
        m3dV t;
    } const cases[] = {
        {0.0f, "front", d},
        {50.0f, "front", d},
        {-50.0f, "front", d},
        {90.0f, "right", m3dV::Cross(d, u)},
        {-90.0f, "left", m3dV::Cross(u, d)},
        {130.0f, "back", d * -1.0f},
        {140.0f, "back", d * -1.0f},
        {-180.0f, "back", d * -1.0f},
    };
    for (const CASE& c : cases) {
        m3dV t;
        EXPECT_STREQ(bfsmRollKey(c.a, d, u, t), c.key) << c.a;
        EXPECT_FLOAT_EQ(t.x, c.t.x) << c.a;
        EXPECT_FLOAT_EQ(t.z, c.t.z) << c.a;
    }
}

class BsmRoll : public ::testing::Test {
protected:
    void SetUp() override
    {
        front = set.AddSequence("ROLL_FRONT", 0.0f, 1.0f);
        right = set.AddSequence("ROLL_RIGHT", 0.0f, 1.0f);
        const std::string text = R"(isNeedFire = true
animation { ASSAULT_RIFLE {
    front = ["ROLL_FRONT"]
    right = ["ROLL_RIGHT"]
} })";
        psPARSER parser;
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "roll_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetAnimationSet(&set);
        data.states.tool = dsSTRID("ASSAULT_RIFLE");
    }
    void TearDown() override { fsmReleaseEventMaps(); }
    size_t Scaled() const
    {
        size_t count = 0;
        for (const std::string& event : machine.events)
            count += event == bsmGetActionScaleRootedTransformEventId().GetStr() ? 1 : 0;
        return count;
    }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    objBODY_SET set;
    objBODY_KEY front, right;
    bfsmROLL_DESC desc;
    bfsmROLL_STATE state;
};

TEST_F(BsmRoll, ARemoteRollPicksByAngleAndNeverLimitsItsTravel)
{
    // The target to the character's right (it faces +z).
    data.states.moveTarget = m3dV{-5.0f, 0.0f, 0.0f};
    state.Enter();
    EXPECT_EQ(state.GetSequence(), right);
    EXPECT_EQ(Scaled(), 0u);
    state.Update(0.1f);
    EXPECT_FLOAT_EQ(data.states.aimDirection.x, state.GetDirection().x);
    // Outside multiplayer it is announced without an event.
    EXPECT_TRUE(state.IsAnnounced());
}

TEST_F(BsmRoll, ARollAskedByEventGoesFrontTowardsItsPointAndLimitsTheTravel)
{
    state.Enter();
    machine.events.clear();
    m3dV target{5.0f, 0.0f, 0.0f};
    state.HandleEvent(dsSTRID("move_floor__roll"), &target);
    EXPECT_EQ(state.GetSequence(), front);
    EXPECT_FLOAT_EQ(state.GetDirection().x, 1.0f);
    EXPECT_EQ(Scaled(), 1u);
    // Without a point nothing happens.
    machine.events.clear();
    state.HandleEvent(dsSTRID("move_floor__roll"), nullptr);
    EXPECT_EQ(Scaled(), 0u);
}

TEST_F(BsmRoll, InClientModeAnEndedRollStartsAgain)
{
    state.HandleEvent(fsmGetClientStartEventId(), nullptr);
    state.Enter();
    EXPECT_FALSE(state.GetSequence().IsValid()) << "a client waits for its owner's roll";
    m3dV target{0.0f, 0.0f, 5.0f};
    state.HandleEvent(dsSTRID("move_floor__roll"), &target);
    ASSERT_EQ(state.GetSequence(), front);
    anmPLAY_COMMAND play;
    play.sequence = front;
    set.Play(play);
    set.Advance(2.0f);
    state.PostUpdate();
    EXPECT_EQ(state.GetSequence(), front);
    EXPECT_FALSE(state.IsDone());
    state.HandleEvent(fsmGetClientStopEventId(), nullptr);
}

}   // namespace
