// The split-screen frame: its children by the split-screen flag, their
// halves of the viewport, the operations passed on and the host's
// requests.
#include "engine/ui/ui_split_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"

using namespace ui_new;

namespace {

// Every test builds its frame through Make and leaves it in m_frame, so the fixture, not the test,
// deletes the last one.
class UiSplitMgr : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        StartUi();
        Write("pane.uif", "type = \"test_frame\"\n");
        m_split = dsEVENT_MGR::RegisterVarByText("IsSplitScreen", false);
    }
    void TearDown() override
    {
        // The frame goes before the base class takes the UI down; a test that never made one
        // deletes null, which does nothing.
        delete m_frame;
        UiTest::TearDown();
    }
    // The split-screen frame of the description text, laid out on 1280 x
    // 720 and loaded, with split screen on or off.
    UI_SPLIT_MGR* Make(const std::string& description, bool split)
    {
        // Set before the load, which decides from this flag whether there are one or two children.
        dsEVENT_MGR::SetVar(m_split, dsDATA::FromBool(split));
        Write("split.uif", "type = \"ui_split_mgr\"\n" + description);
        m_frame = dynamic_cast<UI_SPLIT_MGR*>(CreateFrame("split", "split", nullptr, -1));
        // Not an ASSERT, as that returns without a value; callers wrap Make in ASSERT_TRUE to stop
        // on null.
        EXPECT_NE(m_frame, nullptr);
        if (m_frame) {
            // The viewport precedes the load, so the rectangles read right after Make show that
            // loading hands each child its share.
            m_frame->SetViewport({1280.0f, 720.0f}, {0.0f, 0.0f, 1280.0f, 720.0f}, 0);
            m_frame->Load();
        }
        return m_frame;
    }
    // The edges as left, top, right, bottom, with fractions cut off, so that a mismatch prints
    // readably: the lower half of 1280 x 720 is "0,360,1280,720".
    static std::string Rect(const UI_FRAME& frame)
    {
        const UI_RECT& r = frame.GetViewportRect();
        return std::to_string(int(r.left)) + "," + std::to_string(int(r.top)) + "," + std::to_string(int(r.right)) +
               "," + std::to_string(int(r.bottom));
    }

    // Make overwrites this without deleting, so a test that calls it again must delete the old
    // frame first.
    UI_SPLIT_MGR* m_frame = nullptr;
    int32_t m_split = -1;
};

}   // namespace

TEST_F(UiSplitMgr, ChildrenFollowTheSplitScreenFlag)
{
    struct CASE {
        bool split;
        std::vector<std::string> names;
        std::vector<std::string> rects;
    };
    const CASE cases[] = {
        {false, {"pane_0"}, {"0,0,1280,720"}},
        {true, {"pane_0", "pane_1"}, {"0,0,1280,360", "0,360,1280,720"}},
    };
    for (const CASE& c : cases) {
        delete m_frame;
        ASSERT_TRUE(Make("frame = \"pane\"\n", c.split));
        std::vector<std::string> names, rects;
        // Both indexes are asked in both cases: an unwanted second child without split screen
        // would add a name and fail the comparison.
        for (int32_t user = 0; user < 2; ++user) {
            const UI_FRAME* child = m_frame->GetChild(user);
            if (!child)
                continue;
            names.push_back(child->GetInstanceName().GetStr());
            rects.push_back(Rect(*child));
            EXPECT_EQ(child->GetPlayerId(), user);
            EXPECT_STREQ(child->GetDescriptionName().GetStr(), "pane");   // one description for both
            EXPECT_EQ(child->GetHost(), static_cast<UI_FRAME_HOST*>(m_frame));
            EXPECT_TRUE(child->IsLoaded());
        }
        EXPECT_EQ(names, c.names) << c.split;
        EXPECT_EQ(rects, c.rects) << c.split;
    }
    // The flag is read at the load only.
    dsEVENT_MGR::SetVar(m_split, dsDATA::FromBool(false));
    // The frame of the last case is still split although the flag is now off. The new height is
    // 700 - 100 = 600, so the lower half starts at 100 + 300 = 400.
    m_frame->SetViewport({1280.0f, 720.0f}, {0.0f, 100.0f, 1280.0f, 700.0f}, 0);
    EXPECT_EQ(Rect(*m_frame->GetChild(1)), "0,400,1280,700");
}

TEST_F(UiSplitMgr, EveryOperationGoesToBothChildren)
{
    ASSERT_TRUE(Make("frame = \"pane\"\n", true));
    m_frame->Activate();
    EXPECT_TRUE(m_frame->IsStarted());
    EXPECT_TRUE(m_frame->GetChild(0)->IsStarted() && m_frame->GetChild(1)->IsStarted());
    // Drops whatever loading and starting recorded, leaving only the operations below.
    uitest::gCalls.clear();
    m_frame->HandleInput();
    m_frame->SetFocus(true);
    m_frame->Draw();
    dsDATA move;
    move.AssignStrId(dsSTRID("move"));
    dsVECTOR_PARAM_LIST mouse;
    mouse.Add(dsSTRID("userID"), dsDATA(0));
    mouse.Add(dsSTRID("type"), move);
    mouse.Add(dsSTRID("x"), dsDATA::FromFloat(5.0f));
    mouse.Add(dsSTRID("y"), dsDATA::FromFloat(6.0f));
    // The point 5,6 lies in the upper half and names user 0, yet both children get the event with
    // its position unchanged.
    m_frame->HandleMouseEvent(mouse);
    EXPECT_EQ(uitest::gCalls,
              (std::vector<std::string>{"pane:HandleInput", "pane:HandleInput", "pane:SetFocus(true)",
                                        "pane:SetFocus(true)", "pane:Draw", "pane:Draw",
                                        "pane:mouse move user 0 at 5,6", "pane:mouse move user 0 at 5,6"}));
    // A child not ready keeps the frame from being ready.
    EXPECT_TRUE(m_frame->IsReady());
    // The key is the description's name, which both children share, so this makes both unready at
    // once.
    uitest::gNotReady["pane"] = true;
    EXPECT_FALSE(m_frame->IsReady());
    uitest::gNotReady.clear();
    // The host's requests select the child of the user; others are ignored.
    m_frame->FinishFrame(dsSTRID("pane"), 1);
    // Only the child at index 1 has stopped; its neighbour runs on.
    EXPECT_TRUE(m_frame->GetChild(0)->IsStarted());
    EXPECT_FALSE(m_frame->GetChild(1)->IsStarted());
    // -1 does not mean every user: the first child is still started afterwards. 2 is just past the
    // last child.
    m_frame->FinishFrame(dsSTRID("pane"), -1);
    m_frame->StartFrame(dsSTRID("pane"), 2);
    EXPECT_TRUE(m_frame->GetChild(0)->IsStarted());
    // A child finished through the host can be started again.
    m_frame->StartFrame(dsSTRID("pane"), 1);
    EXPECT_TRUE(m_frame->GetChild(1)->IsStarted());
    EXPECT_EQ(m_frame->GetFrameParams(dsSTRID("pane"), 0), nullptr);
    m_frame->Deactivate();
    EXPECT_FALSE(m_frame->IsStarted() || m_frame->GetChild(0)->IsStarted() || m_frame->GetChild(1)->IsStarted());
}

// An empty or missing "frame" makes no children and passes nothing on.
TEST_F(UiSplitMgr, WithoutAChildDescriptionThereAreNoChildren)
{
    for (const char* description : {"", "frame = \"\"\n"}) {
        delete m_frame;
        // Split screen is on for both descriptions, so it is the lack of a child name, not the
        // flag, that leaves both places empty.
        ASSERT_TRUE(Make(description, true));
        EXPECT_EQ(m_frame->GetChild(0), nullptr);
        EXPECT_EQ(m_frame->GetChild(1), nullptr);
        uitest::gCalls.clear();
        m_frame->Activate();
        m_frame->HandleInput();
        m_frame->Update();
        // With no child to wait for, the frame counts as ready.
        EXPECT_TRUE(m_frame->IsReady());
        EXPECT_TRUE(uitest::gCalls.empty());
    }
}
