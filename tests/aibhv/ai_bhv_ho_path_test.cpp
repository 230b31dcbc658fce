// The hideout path: the empty list, sliding along three linked hideouts to
// the end offset, the stuck detection (its switch, the precision as
// progress) and the flip that holds the change mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_ho_agent.h"
#include "engine/aibhv/ai_bhv_ho_path.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

// An agent whose place in cover the test sets and whose links it names:
// from edge i to edge i + 1 by the end side, or by the start side when
// `byStart` holds the index; `special` marks the links that need a flip.
class HO_PATH_AGENT : public aiHO_AGENT {
public:
    using aiHO_AGENT::aiHO_AGENT;
    hoEDGE_REF CurrentHideout() const override { return current; }
    bool StartLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const override
    {
        return Link(segment, link, flag, true);
    }
    bool EndLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const override
    {
        return Link(segment, link, flag, false);
    }
    void SwitchHideout(const hoEDGE_REF& ref) override { switched = ref.GetEdge(); }
    void SendLeaveEvent() override { ++leaves; }
    bool Link(const hoEDGE& segment, const hoEDGE* link, bool& flag, bool start) const
    {
        for (size_t i = 0; i + 1 < edges.size(); ++i)
            if (edges[i] == &segment && edges[i + 1] == link && (byStart == int(i)) == start) {
                flag = special == int(i);
                return true;
            }
        return false;
    }
    hoEDGE_REF current;
    std::vector<const hoEDGE*> edges;
    int byStart = -1;
    int special = -1;
    const hoEDGE* switched = nullptr;
    int leaves = 0;
};

// Hideout ids 10, 11, 12 ... are the edges in order.
class TEST_HO_PATH : public bhvHO_PATH {
public:
    TEST_HO_PATH(aiUNIT* unit, const std::vector<hoEDGE*>& edges) : bhvHO_PATH(unit), m_edges(edges) {}
    hoEDGE* HideoutEdge(int32_t id) const override
    {
        const size_t i = size_t(id - 10);
        return id >= 10 && i < m_edges.size() ? m_edges[i] : nullptr;
    }

private:
    std::vector<hoEDGE*> m_edges;
};

class AiBhvHoPath : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<cover_test::COVER_UNIT>();
        auto agent = std::make_unique<HO_PATH_AGENT>(m_unit.get());
        m_agent = agent.get();
        m_unit->hoAgent = std::move(agent);
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        for (int i = 0; i < 3; ++i) {
            m_edges.push_back(std::make_unique<hoEDGE>());
            m_edges.back()->PlaceStraight({0.0f, 0.0f, float(3 * i)}, {1.0f, 0.0f, 0.0f}, 4.0f);
            m_agent->edges.push_back(m_edges.back().get());
        }
    }
    void TearDown() override
    {
        m_path.reset();
        m_agent->current.Reset();
        m_stack.reset();
        m_unit.reset();
        m_edges.clear();
        IaActorTest::TearDown();
    }
    // A path over the ids, the unit at the distance on the first edge.
    void Start(std::vector<int32_t> ids, float at, float endOffset = 1.5f, bool stuck = true)
    {
        std::vector<hoEDGE*> edges;
        for (auto& e : m_edges)
            edges.push_back(e.get());
        m_path = std::make_unique<TEST_HO_PATH>(m_unit.get(), edges);
        m_path->kind = bhvHO_PATH_KIND;
        m_path->SetStack(m_stack.get());
        bhvHO_PATH_PARAMS params;
        for (int32_t id : ids)
            params.hideoutIds.Push(id);
        params.endOffset = endOffset;
        params.stuckDetection = stuck;
        params.stuckPrecision = 0.25f;
        m_agent->current = hoEDGE_REF(m_edges[0].get(), at);
        params.coverPath = m_agent->current;
        m_path->ApplyParams(params);
        if (m_path->IsOpen())
            m_path->Activate();
    }
    void Frame(float dt = 0.1f)
    {
        m_path->Update();
        m_path->UpdateLate();
        m_path->Tick(dt);
    }
    void Place(int edge, float at) { m_agent->current = hoEDGE_REF(m_edges[size_t(edge)].get(), at); }
    // The last move event the body heard.
    std::string LastEvent() const
    {
        for (auto it = m_unit->body->events.rbegin(); it != m_unit->body->events.rend(); ++it)
            if (it->rfind("move__", 0) == 0)
                return *it;
        return "";
    }

    std::unique_ptr<cover_test::COVER_UNIT> m_unit;
    HO_PATH_AGENT* m_agent = nullptr;
    std::unique_ptr<cover_test::HOOK_STACK> m_stack;
    std::vector<std::unique_ptr<hoEDGE>> m_edges;
    std::unique_ptr<TEST_HO_PATH> m_path;
};

TEST_F(AiBhvHoPath, AnEmptyListFinishesAtOnceAndMarksThePathDone)
{
    Start({}, 1.0f);
    EXPECT_FALSE(m_path->IsOpen());
    EXPECT_EQ(m_path->Result(), bhvRESULT_SUCCESS);
    EXPECT_TRUE(m_unit->GetState().aimWord & aiAIMWORD_REPLAN);
}

TEST_F(AiBhvHoPath, TheUnitSlidesAlongThreeLinkedHideoutsToTheEndOffset)
{
    m_agent->byStart = 1;   // e1 -> e2 leaves from e1's start side
    Start({10, 11, 12}, 1.0f);
    EXPECT_EQ(m_agent->switched, m_edges[0].get());
    Frame();
    EXPECT_EQ(m_path->CurrentIndex(), 0);
    EXPECT_EQ(m_path->TargetPosition(), 4.0f);   // e0's end side
    EXPECT_EQ(LastEvent(), "move__move_right");

    Place(1, 0.5f);   // onto the next hideout: the next link
    Frame();
    EXPECT_EQ(m_path->CurrentIndex(), 1);
    Frame();
    EXPECT_EQ(m_path->TargetPosition(), 0.0f);
    EXPECT_EQ(LastEvent(), "move__move_left");

    Place(2, 3.0f);   // the last hideout: to the end offset
    Frame();
    Frame();
    EXPECT_EQ(m_path->CurrentIndex(), 2);
    EXPECT_EQ(LastEvent(), "move__move_left");
    EXPECT_TRUE(m_path->IsOpen());
    Place(2, 1.5f);
    Frame();
    EXPECT_FALSE(m_path->IsOpen());
    EXPECT_EQ(m_path->Result(), bhvRESULT_SUCCESS);
    EXPECT_TRUE(m_unit->GetState().aimWord & aiAIMWORD_REPLAN);

    // A link the agent cannot place fails the path at once.
    m_agent->byStart = -1;
    m_agent->edges = {m_edges[0].get()};
    Start({10, 11}, 1.0f);
    EXPECT_EQ(m_path->Result(), bhvRESULT_FAILURE);
}

TEST_F(AiBhvHoPath, AStuckUnitLeavesCoverUnlessDetectionIsOffAndThePrecisionIsProgress)
{
    struct CASE {
        const char* what;
        bool detection;
        float step;   // the position's change every 0.5 s
        bool stuck;
    };
    const CASE cases[] = {
        {"no progress", true, 0.0f, true},
        {"no progress, detection off", false, 0.0f, false},
        {"progress of exactly the precision", true, 0.25f, false},
        {"progress below the precision", true, 0.03125f, true},
    };
    for (const CASE& c : cases) {
        Start({10}, 0.0f, 4.0f, c.detection);
        m_unit->GetState().stateWord |= aiSTATE_TRIES_TO_MOVE;
        float at = 0.0f;
        for (int frame = 0; frame < 30 && m_path->IsOpen(); ++frame) {   // 3 s
            if (frame % 5 == 0)
                at += c.step;
            Place(0, at);
            Frame();
        }
        EXPECT_EQ(!m_path->IsOpen(), c.stuck) << c.what;
        EXPECT_EQ(m_agent->leaves > 0, c.stuck) << c.what;
        m_agent->leaves = 0;
        m_unit->GetState().stateWord = 0;
    }
}

TEST_F(AiBhvHoPath, AFlipHoldsTheChangeWhileTheBodyShowsIt)
{
    m_agent->special = 0;   // e0 -> e1 needs a flip
    Start({10, 11, 12}, 1.0f);
    Place(0, 4.0f);   // at the end side: the change becomes pending
    Frame();
    EXPECT_EQ(m_path->CurrentIndex(), 1);
    EXPECT_EQ(m_path->Mode(), bhvHO_PATH::CHANGE_PENDING);
    m_unit->body->flags = {"flip"};
    for (float at : {0.0f, 2.0f, 3.5f}) {
        Place(1, at);
        Frame();
        EXPECT_EQ(m_path->Mode(), bhvHO_PATH::CHANGING) << at;
    }
    m_unit->body->flags.clear();
    Frame();
    EXPECT_NE(m_path->Mode(), bhvHO_PATH::CHANGING);
}

}   // namespace
