// The UI cursor context over the fake mouse and keyboard: one cursor for
// every user, its start, dead zone, edges and button edges.
#include "engine/ui/ui_mouse_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ui_input_support.h"

using namespace ui_new;

namespace {

// A frame that keeps the mouse events it hears, in order.
class MOUSE_TARGET final : public UI_FRAME {
public:
    struct EVENT {
        std::string type;
        int user;
        float x, y;
        std::string down;   // "down", "up" or "" for a move
    };
    void HandleMouseEvent(const dsPARAM_LIST_VIEW& params) override
    {
        const dsPARAM* down = params.FindEntry(dsSTRID("Down"));
        events.push_back({params.Find(dsSTRID("type"))->AsString().CStr(), params.Find(dsSTRID("userID"))->AsInt(),
                          params.Find(dsSTRID("x"))->AsFloat(), params.Find(dsSTRID("y"))->AsFloat(),
                          down ? (down->value.AsBool() ? "down" : "up") : ""});
    }
    std::vector<EVENT> events;
};

class UiMouseContext : public uitest::UiInputTest {
protected:
    // The events of one cursor update.
    std::vector<MOUSE_TARGET::EVENT> Update()
    {
        m_target.events.clear();
        m_cursor.Update(&m_target);
        return m_target.events;
    }
    static void ExpectMove(const MOUSE_TARGET::EVENT& e, int user, float x, float y)
    {
        EXPECT_EQ(e.type, "move");
        EXPECT_EQ(e.user, user);
        EXPECT_NEAR(e.x, x, 0.001f);
        EXPECT_NEAR(e.y, y, 0.001f);
    }

    UI_MOUSE_CONTEXT m_cursor;
    MOUSE_TARGET m_target;
};

}   // namespace

TEST_F(UiMouseContext, TheFirstUpdateAfterTheSizeReportsTheStart)
{
    const int user = AddUser({"mouse"});
    Frame();
    EXPECT_TRUE(Update().empty());   // no screen size yet
    m_cursor.Update(nullptr);
    m_cursor.SetScreenSize({1000.0f, 500.0f});
    std::vector<MOUSE_TARGET::EVENT> events = Update();
    ASSERT_EQ(events.size(), 1u);
    ExpectMove(events[0], user, 800.0f, 400.0f);
    EXPECT_TRUE(Update().empty());   // no movement, no second report
    // A later size changes the limits only.
    m_cursor.SetScreenSize({400.0f, 300.0f});
    EXPECT_NEAR(m_cursor.GetCursorX(), 800.0f, 0.001f);
    SetValue(user, "ui_ms_right", 0.5f);
    events = Update();
    ASSERT_EQ(events.size(), 1u);
    ExpectMove(events[0], user, 400.0f, 300.0f);
}

TEST_F(UiMouseContext, EveryUserMovesTheOneCursorAndNamesItself)
{
    const int keysOnly = AddUser({"keyboard"});
    const int first = AddUser({"keyboard", "mouse"});
    const int second = AddUser({"mouse"});
    Frame();
    m_cursor.SetScreenSize({1000.0f, 500.0f});
    SetValue(first, "ui_ms_right", 1.0f);        // 30 to the right
    SetValue(second, "ui_ms_forward", 0.5f);     // 15 down
    SetValue(second, "ui_ms_backward", 0.25f);   // less 7.5
    const std::vector<MOUSE_TARGET::EVENT> events = Update();
    ASSERT_EQ(events.size(), 2u);
    ExpectMove(events[0], first, 830.0f, 400.0f);
    ExpectMove(events[1], second, 830.0f, 407.5f);
    // A user whose context has no mouse neither moves nor clicks.
    UiContext(keysOnly)->AddCmd(dsSTRID("ui_ms_right"))->value = 1.0f;
    UiContext(keysOnly)->AddCmd(dsSTRID("ui_ms_btn"))->state = gsiCMD_ON | gsiCMD_JUST_ON;
    SetValue(first, "ui_ms_right", 0.0f);
    SetValue(second, "ui_ms_forward", 0.0f);
    SetValue(second, "ui_ms_backward", 0.0f);
    EXPECT_TRUE(Update().empty());
}

// A scaled movement must exceed the dead zone, each axis on its own.
TEST_F(UiMouseContext, MovementsWithinTheDeadZoneDoNotMove)
{
    const int user = AddUser({"mouse"});
    Frame();
    m_cursor.SetScreenSize({1000.0f, 500.0f});
    Update();
    struct CASE {
        float right, forward;
        float dx, dy;
    };
    const CASE cases[] = {
        {0.00004f, 0.0f, 0.0f, 0.0f},   // 0.0012 after the factor: none
        {-0.00004f, 0.00004f, 0.0f, 0.0f},
        {0.0001f, 0.0f, 0.003f, 0.0f},    // 0.003: moves
        {0.00004f, -0.1f, 0.0f, -3.0f},   // only y
    };
    for (const CASE& c : cases) {
        const float x = m_cursor.GetCursorX(), y = m_cursor.GetCursorY();
        SetValue(user, "ui_ms_right", c.right);
        SetValue(user, "ui_ms_forward", c.forward);
        const std::vector<MOUSE_TARGET::EVENT> events = Update();
        EXPECT_EQ(events.size(), c.dx == 0.0f && c.dy == 0.0f ? 0u : 1u) << c.right << " " << c.forward;
        EXPECT_NEAR(m_cursor.GetCursorX(), x + c.dx, 0.0005f);
        EXPECT_NEAR(m_cursor.GetCursorY(), y + c.dy, 0.0005f);
    }
}

TEST_F(UiMouseContext, TheCursorStaysOnTheScreenAndAnEdgeReportsOnce)
{
    const int user = AddUser({"mouse"});
    Frame();
    m_cursor.SetScreenSize({1000.0f, 500.0f});
    Update();
    SetValue(user, "ui_ms_right", 100.0f);
    SetValue(user, "ui_ms_backward", 100.0f);
    std::vector<MOUSE_TARGET::EVENT> events = Update();
    ASSERT_EQ(events.size(), 1u);
    ExpectMove(events[0], user, 1000.0f, 0.0f);
    EXPECT_TRUE(Update().empty());   // pushing on: the position holds
    SetValue(user, "ui_ms_right", 0.0f);
    SetValue(user, "ui_ms_left", 100.0f);
    events = Update();
    ASSERT_EQ(events.size(), 1u);
    ExpectMove(events[0], user, 0.0f, 0.0f);
}

// The fake mouse's button: its edge comes after the same update's move,
// at the new position; holding it reports nothing more.
TEST_F(UiMouseContext, AButtonEdgeFollowsTheMove)
{
    const int user = AddUser({"mouse"});
    Frame();
    m_cursor.SetScreenSize({1000.0f, 500.0f});
    Update();
    m_fake->MouseButton(0, true);
    Frame();
    SetValue(user, "ui_ms_right", 1.0f);
    std::vector<MOUSE_TARGET::EVENT> events = Update();
    ASSERT_EQ(events.size(), 2u);
    ExpectMove(events[0], user, 830.0f, 400.0f);
    EXPECT_EQ(events[1].type, "button");
    EXPECT_EQ(events[1].down, "down");
    EXPECT_NEAR(events[1].x, 830.0f, 0.001f);
    Frame();
    EXPECT_TRUE(Update().empty());
    m_fake->MouseButton(0, false);
    Frame();
    events = Update();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "button");
    EXPECT_EQ(events[0].down, "up");
    EXPECT_EQ(events[0].user, user);
}
