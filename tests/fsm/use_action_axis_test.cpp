// The axis use actions: an axis reports a change of more than 0.000001
// once (the first move away from 0 too) and nothing at rest; a twist
// reports from strength 0.1 on, with its direction clockwise from the
// right, to the user's machine and the usable owner's.
#include "engine/fsm/use_action_axis.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fsm/use_test_support.h"

namespace {

// Runs the axis actions on a real user and records what its root state receives. Tests set command
// values by index, call Apply directly and then look at m_values and m_twists.
class UseActionAxis : public usetest::UseTest {
protected:
    void SetUp() override
    {
        UseTest::SetUp();
        ASSERT_TRUE(useRegisterAxisActions());
        // The order here fixes the indices passed to Set: 0 and 1 are the two sides of the axis, 2
        // to 5 are up, left, down and right of the twist.
        for (const char* name : {"axis_neg", "axis_pos", "twist_up", "twist_left", "twist_down", "twist_right"}) {
            gsiCOMMAND* command = m_input.AddCmd(dsSTRID(name));
            m_commands.push_back(command);
            const dsSTRID id(name);
            auto* action =
                new inpACTION_SIMPLE(dsSTRID((std::string("held_") + name).c_str()), inpACTION_SIMPLE::MODE_ON);
            action->Bind(m_input, &id, 1);
            m_actions.Add(action);
        }
        m_processor = StartUser("operator", false);
        ASSERT_NE(m_processor, nullptr);
        // The event decides what the data pointer is cast to, so each cast must stay with its own
        // event. The values are copied out, as the pointer is only used during the call.
        UserRoot()->onEvent = [this](fsmEVENT_ID event, void* data) {
            if (event == fsmEVENT_ID("axis_moved"))
                m_values.push_back(static_cast<const useAXIS_VALUE*>(data)->value);
            if (event == fsmEVENT_ID("input_event__axis_twist_output"))
                m_twists.push_back(*static_cast<const useAXIS_TWIST*>(data));
        };
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed assertion, so the user or its root may
        // not be there. The callback captures this fixture and is dropped before the base class
        // takes the user down.
        if (m_user)
            if (usetest::USER_ROOT* root = UserRoot())
                root->onEvent = nullptr;
        UseTest::TearDown();
    }
    void Set(int command, float value) { m_commands[command]->value = value; }
    // Creates the action the way a description would, from parsed text. The result is null if
    // nothing was created or it is not a T, so callers assert it before use.
    template <class T>
    static dsREF_PTR<T> Action(const char* type, const std::string& keys)
    {
        const psSECTION root = psLOADER::Get()->ParseText(
            dsSTRING((std::string("a { type = \"") + type + "\"\n" + keys + " }").c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section));
        dsREF_PTR<ctrlDESC> made = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        return dsREF_PTR<T>(dynamic_cast<T*>(made.Get()));
    }

    usePROCESSOR* m_processor = nullptr;
    std::vector<gsiCOMMAND*> m_commands;
    std::vector<float> m_values;
    std::vector<useAXIS_TWIST> m_twists;
};

TEST_F(UseActionAxis, AnAxisReportsEachChangeOnce)
{
    auto axis = Action<useACTION_AXIS>(
        "use_action_axis", "nameCmd1 = \"axis_neg\"\n nameCmd2 = \"axis_pos\"\n nameEvent = [\"axis_moved\"]\n");
    ASSERT_TRUE(axis);
    useUSER* user = &m_processor->GetUser();
    // At rest from the start: nothing.
    axis->Apply(user, nullptr);
    // The second call shows that the first one did not just store a starting value to report
    // later.
    axis->Apply(user, nullptr);
    EXPECT_TRUE(m_values.empty());

    // The rows run in order on one action, so each is judged against those before it. After 0.5,
    // the value 0.5000005 is 0.0000005 away and stays silent, while 0.500002 is about 0.000002
    // away and is reported.
    const struct {
        float neg, pos;
        bool reported;
    } steps[] = {
        {0.0f, 0.5f, true},          // the first move away from 0
        {0.0f, 0.5f, false},         // unchanged
        {0.0f, 0.5000005f, false},   // within 0.000001
        {0.0f, 0.500002f, true},     // beyond it
        {0.7f, 0.0f, true},          // the other side
        {0.0f, 0.0f, true},          // back at rest
    };
    std::vector<float> expected;
    for (const auto& s : steps) {
        Set(0, s.neg);
        Set(1, s.pos);
        axis->Apply(user, nullptr);
        if (s.reported)
            expected.push_back(s.pos - s.neg);
        ASSERT_EQ(m_values.size(), expected.size()) << s.neg << " " << s.pos;
        // The first row reports, so there is a last value to look at from then on. In a silent row
        // this checks that the earlier value still stands.
        EXPECT_NEAR(m_values.back(), expected.back(), 1e-7f);
    }
}

TEST_F(UseActionAxis, ATwistReportsItsDirectionFromStrengthOneTenthOn)
{
    auto twist = Action<useACTION_AXIS_TWIST>("use_action_axis_twist",
                                              "nameCmdUp = \"twist_up\"\n nameCmdLeft = \"twist_left\"\n"
                                              " nameCmdDown = \"twist_down\"\n nameCmdRight = \"twist_right\"\n");
    ASSERT_TRUE(twist);
    EXPECT_FLOAT_EQ(twist->deadZone, 0.1f);
    useUSER* user = &m_processor->GetUser();
    // Right minus left and down minus up give the direction, which is why down is 90 and up is
    // 270. Up and right together give (1, -1), which is -45 degrees, reported as 315.
    const struct {
        float up, left, down, right;
        bool sent;
        float angle;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, false, 0.0f},    // released
        {0.0f, 0.0f, 0.0f, 0.09f, false, 0.0f},   // below the dead zone
        {0.0f, 0.0f, 0.0f, 0.1f, true, 0.0f},     // at it: right
        {0.0f, 0.0f, 1.0f, 0.0f, true, 90.0f},    // down
        {0.0f, 1.0f, 0.0f, 0.0f, true, 180.0f},   // left
        {1.0f, 0.0f, 0.0f, 0.0f, true, 270.0f},   // up
        {1.0f, 0.0f, 0.0f, 1.0f, true, 315.0f},   // up and right
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the count below is what this one Apply sent.
        m_twists.clear();
        Set(2, c.up);
        Set(3, c.left);
        Set(4, c.down);
        Set(5, c.right);
        twist->Apply(user, nullptr);
        ASSERT_EQ(m_twists.size(), c.sent ? 1u : 0u) << c.angle;
        if (c.sent) {
            EXPECT_NEAR(m_twists[0].angle, c.angle, 1e-3f);
            // The strength is the length of the direction and is not capped at 1: up and right
            // together give about 1.414.
            EXPECT_NEAR(m_twists[0].strength,
                        std::sqrt((c.right - c.left) * (c.right - c.left) + (c.up - c.down) * (c.up - c.down)), 1e-6f);
        }
    }
}

}   // namespace
