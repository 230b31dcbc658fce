// The hideout path: the empty list, the walk along linked hideouts with its
// slides and arrivals, the stuck test (off, progress of exactly the
// precision, stuck after its time), the flip wait, the failures (no cover
// path, an unknown hideout, a link of no kind, a refused side change), the
// descriptor keys and the kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_ho_path.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_bhv_cover_support.h"

namespace {

// A straight edge of the length with the id of its hideout.
class PATH_EDGE : public hoEDGE {
public:
    PATH_EDGE(int32_t id, float edgeLength) : m_id(id)
    {
        PlaceStraight({0.0f, 0.0f, float(id) * 10.0f}, {1.0f, 0.0f, 0.0f}, edgeLength);
    }
    int32_t Id() const override { return m_id; }

private:
    int32_t m_id;
};

// The edges by hideout id the path asks for.
std::map<int32_t, PATH_EDGE*> gPathEdges;
const hoEDGE* PathEdgeOf(aiUNIT&, int32_t id)
{
    const auto found = gPathEdges.find(id);
    return found == gPathEdges.end() ? nullptr : found->second;
}

// Links between edges (at the start or the end side), clamping into
// [0.5, length - 0.5]; the unit's place as it is switched; the side change's
// hideout and whether the change yields nothing.
class PATH_AGENT : public aiHO_AGENT {
public:
    using aiHO_AGENT::aiHO_AGENT;
    struct LINK {
        const hoEDGE* from;
        const hoEDGE* to;
        bool atEnd;
        bool special;
    };
    float ClampOnSegment(float position, const hoEDGE& segment) const override
    {
        return std::fmin(std::fmax(position, 0.5f), segment.length - 0.5f);
    }
    bool StartLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const override
    {
        return Link(segment, link, false, flag);
    }
    bool EndLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const override
    {
        return Link(segment, link, true, flag);
    }
    hoEDGE_REF CurrentHideout() const override { return current; }
    void SwitchHideout(const hoEDGE_REF& ref) override
    {
        if (keepsPlace)
            current = ref;
    }
    void SendLeaveEvent() override { ++leaves; }
    hoEDGE_HIDEOUT* FindHideout(const m3dMATR&, const m3dMATR&) override
    {
        if (!changeTo.GetEdge())
            return nullptr;
        auto* hideout = new hoEDGE_HIDEOUT(hoEDGE_QUERY(), 0);
        hideout->position = changeTo;
        return hideout;
    }
    void SendChangeSide(hoEDGE_REF& out, const hoEDGE_REF& ref) override
    {
        out = refuseChange ? hoEDGE_REF() : ref;
        ++changes;
    }

    std::vector<LINK> links;
    hoEDGE_REF current;
    bool keepsPlace = true;
    hoEDGE_REF changeTo;
    bool refuseChange = false;
    int leaves = 0;
    int changes = 0;

private:
    bool Link(const hoEDGE& segment, const hoEDGE* link, bool atEnd, bool& flag) const
    {
        for (const LINK& l : links)
            if (l.from == &segment && l.to == link && l.atEnd == atEnd) {
                flag = l.special;
                return true;
            }
        return false;
    }
};

// A cover path the test moves along the line.
class LIVE_PATH : public bhvHO_COVER_PATH {
public:
    using bhvHO_COVER_PATH::bhvHO_COVER_PATH;
    bool IsFinished() const override { return finished; }
    int32_t HideoutId() const override { return id; }
    float Position() const override { return position; }
    int32_t id = -1;
    float position = 0.0f;
    bool finished = false;
};

class AiBhvHoPath : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<cover_test::COVER_UNIT>();
        auto agent = std::make_unique<PATH_AGENT>(m_unit.get());
        m_agent = agent.get();
        m_unit->hoAgent = std::move(agent);
        m_stack = std::make_unique<cover_test::HOOK_STACK>(m_unit.get());
        for (int32_t id = 1; id <= 3; ++id) {
            m_edges.push_back(std::make_unique<PATH_EDGE>(id, 4.0f));
            gPathEdges[id] = m_edges.back().get();
        }
        bhvSetHoPathServices({&PathEdgeOf, nullptr});
    }
    void TearDown() override
    {
        bhvSetHoPathServices({nullptr, nullptr});
        gPathEdges.clear();
        m_stack.reset();
        m_unit.reset();
        IaActorTest::TearDown();
    }
    PATH_EDGE* Edge(int32_t id) { return m_edges[size_t(id - 1)].get(); }
    // A path over the ids from a live place on the first one's edge at the
    // position, applied and activated.
    std::unique_ptr<bhvHO_PATH> Start(bhvHO_PATH_PARAMS& params, std::vector<int32_t> ids, float position)
    {
        for (int32_t id : ids)
            params.hideoutIds.Push(id);
        if (!ids.empty() && gPathEdges.count(ids[0])) {
            m_live = new LIVE_PATH(hoEDGE_REF(Edge(ids[0]), position), ids[0]);
            m_live->id = ids[0];
            m_live->position = position;
            params.coverPath = dsSHARED_PTR<bhvHO_COVER_PATH>(m_live);
        }
        auto path = std::make_unique<bhvHO_PATH>(m_unit.get());
        path->SetStack(m_stack.get());
        path->ApplyParams(params);
        if (path->IsOpen())
            path->Activate();
        return path;
    }
    void Frame(bhvHO_PATH& path, float dt = 0.25f)
    {
        path.Update();
        path.UpdateLate();
        path.Tick(dt);
    }
    int SlideEvents(const char* name) const
    {
        const auto& events = m_unit->body->events;
        return int(std::count(events.begin(), events.end(), std::string(name)));
    }

    std::unique_ptr<cover_test::COVER_UNIT> m_unit;
    PATH_AGENT* m_agent = nullptr;
    std::unique_ptr<cover_test::HOOK_STACK> m_stack;
    std::vector<std::unique_ptr<PATH_EDGE>> m_edges;
    LIVE_PATH* m_live = nullptr;   // owned by the shared pointer
};

TEST_F(AiBhvHoPath, AnEmptyListFinishesAtOnceAndSetsThePathDoneBit)
{
    bhvHO_PATH_PARAMS params;
    std::unique_ptr<bhvHO_PATH> path = Start(params, {}, 0.0f);
    EXPECT_FALSE(path->IsOpen());
    EXPECT_FALSE(path->flags & bhvFAILED);
    EXPECT_NE(m_unit->GetState().aimWord & bhvHO_PATH_DONE, 0u);
}

TEST_F(AiBhvHoPath, AUnitSlidesToEachLinkAndEndsAtTheEndOffsetOfTheLastHideout)
{
    // 1 leaves from its end to 2, 2 from its start to 3.
    m_agent->links = {{Edge(1), Edge(2), true, false}, {Edge(2), Edge(3), false, false}};
    bhvHO_PATH_PARAMS params;
    params.endOffset = 9.0f;   // clamped to 3.5
    std::unique_ptr<bhvHO_PATH> path = Start(params, {1, 2, 3}, 1.0f);
    ASSERT_TRUE(path->IsOpen());
    EXPECT_EQ(m_unit->weapon->stops, 1);   // the weapon user stopped
    EXPECT_NEAR(path->StartPosition(), 1.0f, 1e-6f);
    EXPECT_NEAR(path->Target(), 4.0f, 1e-6f);   // the end side: not clamped
    EXPECT_EQ(path->NextId(), 2);
    Frame(*path);
    EXPECT_FALSE(path->WaitsForPath());
    EXPECT_EQ(path->Mode(), bhvHO_PATH_HIGHER);
    EXPECT_EQ(SlideEvents("move__move_right"), 1);
    // A plain link goes on only once the unit is on the next hideout.
    m_live->position = 4.0f;
    Frame(*path);
    EXPECT_EQ(path->Index(), 0);
    m_live->id = 2;
    Frame(*path);
    EXPECT_EQ(path->Index(), 1);
    EXPECT_NEAR(path->Target(), 0.0f, 1e-6f);   // 2's start side
    Frame(*path);
    EXPECT_EQ(path->Mode(), bhvHO_PATH_LOWER);
    EXPECT_GE(SlideEvents("move__move_left"), 1);
    m_live->id = 3;
    m_live->position = 1.0f;
    Frame(*path);
    ASSERT_EQ(path->Index(), 2);
    EXPECT_TRUE(path->IsLast());
    EXPECT_NEAR(path->Target(), 3.5f, 1e-6f);
    // On the last hideout it goes on until the end offset is passed.
    Frame(*path);
    EXPECT_EQ(path->Mode(), bhvHO_PATH_HIGHER);
    m_live->position = 3.4f;
    Frame(*path);
    EXPECT_TRUE(path->IsOpen());
    m_live->position = 3.6f;
    Frame(*path);
    EXPECT_FALSE(path->IsOpen());
    EXPECT_FALSE(path->flags & bhvFAILED);
    EXPECT_NE(m_unit->GetState().aimWord & bhvHO_PATH_DONE, 0u);
    EXPECT_EQ(m_agent->leaves, 0);
}

TEST_F(AiBhvHoPath, TheStuckTestCountsAChangeOfExactlyThePrecisionAsProgress)
{
    struct CASE {
        const char* name;
        bool enabled;
        float step;   // along the line each frame
        int endsAt;   // the frame the path finishes in; -1 none within 16
    };
    for (const CASE c :
         {CASE{"no progress", true, 0.0f, 7}, CASE{"less than the precision in the time", true, 0.03125f, 7},
          CASE{"exactly the precision", true, 0.25f, -1}, CASE{"detection off", false, 0.0f, -1}}) {
        SCOPED_TRACE(c.name);
        m_agent->links = {{Edge(1), Edge(2), true, false}};
        m_agent->leaves = 0;
        m_unit->GetState().stateWord = aiSTATE_TRIES_TO_MOVE;
        bhvHO_PATH_PARAMS params;
        params.stuckDetection = c.enabled;
        params.stuckPrecision = 0.25f;
        params.stuckTime = 1.5f;
        std::unique_ptr<bhvHO_PATH> path = Start(params, {1, 2}, 0.0f);
        int endedAt = -1;
        for (int frame = 1; frame <= 16 && endedAt < 0; ++frame) {
            Frame(*path);
            if (!path->IsOpen())
                endedAt = frame;
            m_live->position += c.step;
        }
        // Stuck after 1.5 s without progress: finished, the unit sent out.
        EXPECT_EQ(endedAt, c.endsAt);
        EXPECT_EQ(m_agent->leaves, c.endsAt > 0 ? 1 : 0);
        EXPECT_FALSE(path->flags & bhvFAILED);
        EXPECT_EQ(m_unit->GetState().aimWord & bhvHO_PATH_DONE, 0u);
    }
    // Blocked by the navigation code it is stuck at once.
    m_unit->GetState().stateWord = aiSTATE_NAV_BLOCKED;
    bhvHO_PATH_PARAMS params;
    std::unique_ptr<bhvHO_PATH> path = Start(params, {1, 2}, 0.0f);
    Frame(*path);
    EXPECT_FALSE(path->IsOpen());
}

TEST_F(AiBhvHoPath, AFlipKeepsTheTransitionRunningWhileTheBodyShowsIt)
{
    // 1 flips over to 2 from its end; the side change lands at 1.0 on 2.
    m_agent->links = {{Edge(1), Edge(2), true, true}};
    m_agent->changeTo = hoEDGE_REF(Edge(2), 1.0f);
    bhvHO_PATH_PARAMS params;
    params.endOffset = 3.0f;
    std::unique_ptr<bhvHO_PATH> path = Start(params, {1, 2}, 3.5f);
    EXPECT_TRUE(path->IsSpecial());
    EXPECT_NEAR(path->Target(), 3.5f, 1e-6f);   // the end side, clamped
    Frame(*path);                               // there already: the next hideout
    ASSERT_EQ(path->Index(), 1);
    EXPECT_EQ(path->Mode(), bhvHO_PATH_PENDING);
    m_unit->body->flags = {"flip"};
    for (int frame = 0; frame < 8; ++frame) {
        Frame(*path);
        EXPECT_EQ(path->Mode(), bhvHO_PATH_TRANSITION);
    }
    EXPECT_EQ(m_agent->changes, 1);
    ASSERT_NE(path->CoverPath(), nullptr);
    EXPECT_EQ(path->CoverPath()->HideoutId(), 2);
    EXPECT_NEAR(path->CoverPath()->Position(), 1.0f, 1e-6f);
    // The flip over: toward the end offset.
    m_unit->body->flags.clear();
    Frame(*path);
    Frame(*path);
    EXPECT_EQ(path->Mode(), bhvHO_PATH_HIGHER);
    EXPECT_TRUE(path->IsOpen());
}

TEST_F(AiBhvHoPath, ThePathFailsWithoutACoverPathAnUnknownHideoutALinkOrASideChange)
{
    {
        SCOPED_TRACE("the agent gives no cover path within 10 frames");
        m_agent->keepsPlace = false;
        bhvHO_PATH_PARAMS params;
        m_agent->links = {{Edge(1), Edge(2), true, false}};
        std::unique_ptr<bhvHO_PATH> path = Start(params, {1, 2}, 0.0f);
        for (int frame = 1; frame < bhvHO_PATH_RETRIES; ++frame)
            Frame(*path);
        EXPECT_TRUE(path->IsOpen());
        Frame(*path);
        EXPECT_FALSE(path->IsOpen());
        EXPECT_TRUE(path->flags & bhvFAILED);
        m_agent->keepsPlace = true;
    }
    {
        SCOPED_TRACE("a hideout no system holds");
        bhvHO_PATH_PARAMS params;
        std::unique_ptr<bhvHO_PATH> path = Start(params, {7}, 0.0f);
        EXPECT_TRUE(path->flags & bhvFAILED);
    }
    {
        SCOPED_TRACE("a link of no kind");
        m_agent->links.clear();
        bhvHO_PATH_PARAMS params;
        std::unique_ptr<bhvHO_PATH> path = Start(params, {1, 2}, 0.0f);
        EXPECT_TRUE(path->flags & bhvFAILED);
    }
    {
        SCOPED_TRACE("no valid cover path at the start");
        m_agent->links = {{Edge(1), Edge(2), true, false}};
        bhvHO_PATH_PARAMS params;
        params.hideoutIds.Push(1);
        params.hideoutIds.Push(2);
        bhvHO_PATH path(m_unit.get());
        path.ApplyParams(params);
        ASSERT_TRUE(path.IsOpen());
        path.Activate();
        EXPECT_TRUE(path.flags & bhvFAILED);
    }
    {
        SCOPED_TRACE("a side change that yields nothing");
        m_agent->links = {{Edge(1), Edge(2), true, true}};
        m_agent->changeTo = hoEDGE_REF(Edge(2), 1.0f);
        m_agent->refuseChange = true;
        bhvHO_PATH_PARAMS params;
        std::unique_ptr<bhvHO_PATH> path = Start(params, {1, 2}, 3.5f);
        Frame(*path);
        Frame(*path);
        EXPECT_TRUE(path->flags & bhvFAILED);
    }
}

TEST_F(AiBhvHoPath, TheDescriptorNamesTheStuckTestAndKindSixMakesThePath)
{
    const psSECTION section = psLOADER::Get()->ParseText(
        dsSTRING("enableStuckDetection = false\ntimeStuckDetection = 3\n"), "root", "", "mem");
    bhvHO_PATH_PARAMS params;
    params.ReadFromDesc(section, m_unit.get());
    EXPECT_FALSE(params.stuckDetection);
    EXPECT_FLOAT_EQ(params.stuckTime, 3.0f);
    EXPECT_FLOAT_EQ(params.stuckPrecision, 0.2f);   // missing: kept
    EXPECT_STREQ(bhvBuiltInClassName(bhvHO_PATH_KIND), "bhvHO_PATH");
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvHO_PATH_KIND, m_unit.get()));
    ASSERT_NE(dynamic_cast<bhvHO_PATH*>(made.get()), nullptr);
    EXPECT_STREQ(made->DescTypeName(), "d_ho_path");
}

}   // namespace
