// The target candidate list and the fire-line query: collection over the
// registry, the mask and shootable filters, the caller's filter, and the
// fire-line request, its answer and its one-at-a-time rule over a small
// collision world (a unit cube at [5, 6] x [0, 1] x [0, 1] whose deferred
// queries the test's frame runs).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/ai_fire_line_query.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_target_candidates.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_world.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// --- the list ------------------------------------------------------------------------------

class AiTargetCandidates : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        gsTEAMS::Get().Clear();
        for (const char* team : {"RED", "BLUE", "GREEN"})
            gsTEAMS::Get().AddTeam(dsSTRID(team));
        gsTEAMS::Get().SetRelation(dsSTRID("BLUE"), dsSTRID("RED"), gsTEAM_ENEMY);
        Derive("guard", "ai_brain", "properties {\n info { type = \"game_info\" }\n}\n");
        aiSetSystem(&m_system);
    }
    void TearDown() override
    {
        for (aiUNIT* unit : m_units)
            unit->GetSubsystems().Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        gsTEAMS::Get().Clear();
        EntityTest::TearDown();
    }
    // A unit of the team, recorded in the registry.
    aiUNIT* Unit(const char* name, const char* team)
    {
        auto* unit = dynamic_cast<aiUNIT*>(StartEntity("guard", name));
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return nullptr;
        aiSetTeamName(*unit, team);
        unit->InitSubsystems();
        m_system.GetTargets().Acquire(unit);
        m_units.push_back(unit);
        return unit;
    }

    aiSYSTEM m_system;
    std::vector<aiUNIT*> m_units;
};

TEST_F(AiTargetCandidates, AnEmptyRegistryGivesNoBestAndPostsNothing)
{
    aiUNIT alone;
    aiTARGET_CANDIDATES& list = m_system.GetCandidates();
    list.Push(aiTARGET_CANDIDATE{});   // left from an earlier search
    aiCollectTargetCandidates(list, alone);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(aiPickBestTargetCandidate(list), nullptr);
    iaIACTOR* out = &alone;
    EXPECT_FALSE(aiFetchOrRequestFireLineTarget(alone, list, out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_system.GetQueries().CountPending(), 0);
}

// The unit's target mask is its team's enemies: the unit itself, friends
// and neutrals never pass; a team without enemies keeps nothing.
TEST_F(AiTargetCandidates, TheMaskKeepsTheEnemyTeamsAndATeamWithoutEnemiesNone)
{
    aiUNIT* blue = Unit("blue", "BLUE");
    aiUNIT* red = Unit("red", "RED");
    aiUNIT* green = Unit("green", "GREEN");
    aiUNIT* red2 = Unit("red2", "RED");
    ASSERT_TRUE(blue && red && green && red2);
    struct CASE {
        aiUNIT* searcher;
        std::vector<aiUNIT*> kept;
    };
    for (const CASE& c : {CASE{blue, {red, red2}}, CASE{green, {}}}) {
        SCOPED_TRACE(c.searcher->GetName().CStr());
        aiTARGET_CANDIDATES list;
        aiCollectTargetCandidates(list, *c.searcher);
        EXPECT_EQ(list.Count(), 3);   // every unit but the searcher
        aiFilterCandidatesByMask(*c.searcher, list);
        ASSERT_EQ(list.Count(), int32_t(c.kept.size()));
        for (int32_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list[i].target->GetObject(), c.kept[size_t(i)]);
        // The one-pass collection keeps the same entries in the same order.
        aiTARGET_CANDIDATES enemies;
        enemies.Push(aiTARGET_CANDIDATE{});   // left from an earlier search
        aiCollectEnemyCandidates(enemies, *c.searcher);
        ASSERT_EQ(enemies.Count(), list.Count());
        for (int32_t i = 0; i < enemies.Count(); ++i)
            EXPECT_EQ(enemies[i].target, list[i].target);
    }
}

// The enemy collection starts from a list kept per team. Whatever changes
// between two units' collections in one frame is seen by the second: a
// record's team stored by its game information (as a synced team arrives,
// with no word to the AI), a relation, a record added, removed or killed.
// Each time the one-pass collection keeps what the two steps keep.
TEST_F(AiTargetCandidates, TheEnemyCollectionSeesChangesBetweenTwoCollections)
{
    aiUNIT* blue = Unit("blue", "BLUE");
    aiUNIT* blue2 = Unit("blue2", "BLUE");
    aiUNIT* red = Unit("red", "RED");
    aiUNIT* red2 = Unit("red2", "RED");
    aiUNIT* green = Unit("green", "GREEN");
    ASSERT_TRUE(blue && blue2 && red && red2 && green);
    const auto expectEnemies = [](aiUNIT* searcher, const std::vector<aiUNIT*>& expected) {
        aiTARGET_CANDIDATES list;
        aiCollectEnemyCandidates(list, *searcher);
        aiTARGET_CANDIDATES reference;
        aiCollectTargetCandidates(reference, *searcher);
        aiFilterCandidatesByMask(*searcher, reference);
        std::vector<const iaIACTOR*> got, wanted(expected.begin(), expected.end()), steps;
        for (const aiTARGET_CANDIDATE& entry : list)
            got.push_back(entry.target->GetObject());
        for (const aiTARGET_CANDIDATE& entry : reference)
            steps.push_back(entry.target->GetObject());
        EXPECT_EQ(got, wanted);
        EXPECT_EQ(got, steps);
    };
    expectEnemies(blue, {red, red2});

    propGAME_INFO* info = propFindGameInfoProperty(red2);
    ASSERT_NE(info, nullptr);
    info->SetTeam(dsSTRID("GREEN"));
    expectEnemies(blue2, {red});

    gsTEAMS::Get().SetRelation(dsSTRID("GREEN"), dsSTRID("BLUE"), gsTEAM_ENEMY);
    expectEnemies(blue, {red, red2, green});

    aiUNIT* red3 = Unit("red3", "RED");
    ASSERT_NE(red3, nullptr);
    expectEnemies(blue2, {red, red2, green, red3});

    m_system.GetTargets().Remove(red);
    expectEnemies(blue, {red2, green, red3});

    green->GetState().conditionFlags |= aiFLAG_DEAD;
    expectEnemies(blue2, {red2, red3});

    // Gone from the table, a team reads as NEUTRAL.
    gsTEAMS::Get().RemoveTeam(dsSTRID("GREEN"));
    expectEnemies(blue, {red3});
}

TEST_F(AiTargetCandidates, ShootableEntriesWinOnlyWhenThereIsOne)
{
    aiUNIT* blue = Unit("blue", "BLUE");
    std::vector<aiUNIT*> reds = {Unit("r0", "RED"), Unit("r1", "RED"), Unit("r2", "RED")};
    ASSERT_TRUE(blue && reds[0] && reds[1] && reds[2]);
    for (aiUNIT* red : reds)
        red->ClearEntityFlags(entFLAG_SHOOTABLE);
    aiTARGET_CANDIDATES list;
    aiCollectTargetCandidates(list, *blue);
    aiKeepShootableCandidates(list);
    EXPECT_EQ(list.Count(), 3);   // none shootable: all stay
    reds[1]->SetEntityFlags(entFLAG_SHOOTABLE);
    aiKeepShootableCandidates(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].target->GetObject(), reds[1]);
}

// The caller's filter sees every entry before any goes; those it refuses
// go, the others keep their order.
TEST_F(AiTargetCandidates, TheCallersFilterPreparesAllThenRemoves)
{
    aiUNIT* blue = Unit("blue", "BLUE");
    ASSERT_NE(blue, nullptr);
    for (const char* name : {"r0", "r1", "r2", "r3"})
        ASSERT_NE(Unit(name, "RED"), nullptr);
    class ODD_ONES : public aiCANDIDATE_FILTER {
    public:
        void Prepare(const aiTARGET_CANDIDATE& entry) override { prepared.push_back(entry.target); }
        bool Keep(const aiTARGET_CANDIDATE& entry) override
        {
            EXPECT_EQ(prepared.size(), 4u);
            return entry.distance == 1.0f;
        }
        std::vector<const aiTARGET*> prepared;
    } filter;
    aiTARGET_CANDIDATES list;
    aiCollectTargetCandidates(list, *blue);
    ASSERT_EQ(list.Count(), 4);
    for (int32_t i = 0; i < 4; ++i)
        list[i].distance = float(i % 2);
    const aiTARGET* second = list[1].target;
    const aiTARGET* fourth = list[3].target;
    aiFilterTargetCandidates(filter, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].target, second);
    EXPECT_EQ(list[1].target, fourth);
    // A unit without a turret keeps everything.
    aiTURRET_REACH_FILTER reach(*blue);
    EXPECT_FALSE(reach.HasTurret());
    EXPECT_TRUE(reach.Keep(list[0]));
}

// --- the fire line -------------------------------------------------------------------------

// A target behind the cube as the unit at the origin sees it, and one in
// the clear above it (the probes aim within 0.5 of the aim point).
const m3dV kBlocked{10.0f, 0.5f, 0.5f};
const m3dV kClear{10.0f, 3.0f, 0.5f};

class AiFireLine : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        cdtSetWorld(&m_world);
        Place(CubeTemplate({{0, 0, 0}}), m3dV{5, 0, 0});
        aiSetSystem(&m_system);
        m_unit.SetPosition(m3dV{0.0f, 0.5f, 0.5f});
    }
    void TearDown() override
    {
        m_system.GetQueries().Clear();
        m_system.GetTargets().Clear();
        Frame();
        aiSetSystem(nullptr);
        cdtSetWorld(nullptr);
        CurrentSceneFixture::TearDown();
    }
    void Frame()
    {
        m_world.RunDeferred();
        m_world.CollectDeferred();
    }
    // A candidate unit at the point, shootable or not, at the list's end.
    aiUNIT* Candidate(const m3dV& at, bool shootable = false)
    {
        m_targets.push_back(std::make_unique<aiUNIT>());
        aiUNIT* unit = m_targets.back().get();
        unit->SetPosition(at);
        if (!shootable)
            unit->ClearEntityFlags(entFLAG_SHOOTABLE);
        aiTARGET_CANDIDATE entry;
        entry.target = m_system.GetTargets().Acquire(unit);
        m_list.Push(entry);
        return unit;
    }
    // A query over the list's records (as aiRequestFireLineQuery builds
    // them), started.
    std::unique_ptr<aiFIRE_LINE_QUERY> Query()
    {
        aiFIRE_LINE_REQUEST request;
        request.unit = &m_unit;
        for (const aiTARGET_CANDIDATE& entry : m_list) {
            aiFIRE_LINE_RECORD record;
            record.object = entry.target->GetObject();
            record.probe.unit = &m_unit;
            record.probe.p1 = m_unit.GetPosition();
            record.probe.p3 = aiGetTargetAimPoint(*entry.target);
            record.probe.p5 = m3dV{0.0f, 0.0f, 0.0f};
            request.records.Push(record);
        }
        auto query = std::make_unique<aiFIRE_LINE_QUERY>(0.0f);
        query->Init(request);
        query->Start();
        return query;
    }
    // The service's updates and frames until the unit's answer can be
    // fetched; whether it came within ten.
    bool RunUntilAnswered(iaIACTOR*& out)
    {
        for (int i = 0; i < 10; ++i) {
            if (aiFetchOrRequestFireLineTarget(m_unit, m_list, out))
                return true;
            m_system.GetQueries().Update(0.01f);
            Frame();
        }
        return false;
    }

    cdtDELAY_WORLD m_world{nullptr};
    aiSYSTEM m_system;
    aiUNIT m_unit;
    std::vector<std::unique_ptr<aiUNIT>> m_targets;
    aiTARGET_CANDIDATES m_list;
};

// The first clear line to a shootable target, else the first clear line,
// else none; while the probes run, nothing.
TEST_F(AiFireLine, TheAnswerIsTheFirstClearShootableElseTheFirstClear)
{
    struct CASE {
        const char* what;
        std::vector<std::pair<m3dV, bool>> targets;   // where, shootable
        int32_t answer;                               // -1 for none
    };
    const CASE cases[] = {
        {"one blocked", {{kBlocked, true}}, -1},
        {"clear, then clear and shootable", {{kClear, false}, {kClear, true}}, 1},
        {"two clear, neither shootable", {{kClear, false}, {kClear, false}}, 0},
        {"blocked and shootable, then clear", {{kBlocked, true}, {kClear, false}}, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_list.Clear();
        std::vector<aiUNIT*> units;
        for (const auto& [at, shootable] : c.targets)
            units.push_back(Candidate(at, shootable));
        std::unique_ptr<aiFIRE_LINE_QUERY> query = Query();
        ASSERT_EQ(query->CountProbes(), int32_t(c.targets.size()));
        query->Step();   // the lines are not traced yet
        EXPECT_FALSE(query->done);
        EXPECT_EQ(query->GetResult(), nullptr);
        Frame();
        query->Step();
        ASSERT_TRUE(query->done);
        EXPECT_EQ(query->GetResult(), c.answer < 0 ? nullptr : units[size_t(c.answer)]);
        EXPECT_EQ(query->CountProbes(), 0);   // deleted once answered
        query->Step();                        // done: changes nothing
        EXPECT_EQ(query->GetResult(), c.answer < 0 ? nullptr : units[size_t(c.answer)]);
    }
}

TEST_F(AiFireLine, ATargetGoneWhileItsProbeRunsIsPassedOver)
{
    Candidate(kClear, true);
    aiUNIT* next = Candidate(kClear);
    std::unique_ptr<aiFIRE_LINE_QUERY> query = Query();
    m_system.GetTargets().Clear();
    m_targets.front().reset();
    Frame();
    query->Step();
    ASSERT_TRUE(query->done);
    EXPECT_EQ(query->GetResult(), next);
}

// Through the query service: ten records from the front of twelve, one
// query at a time, the answer taken once.
TEST_F(AiFireLine, TwelveCandidatesRequestTheFrontTenOneQueryAtATime)
{
    struct CASE {
        int32_t clear;    // the one candidate in the clear
        int32_t answer;   // -1 for none
    };
    for (const CASE& c : {CASE{9, 9}, CASE{10, -1}, CASE{0, 0}}) {
        SCOPED_TRACE(c.clear);
        m_list.Clear();
        std::vector<aiUNIT*> units;
        for (int32_t i = 0; i < 12; ++i)
            units.push_back(Candidate(i == c.clear ? kClear : kBlocked));
        iaIACTOR* out = nullptr;
        EXPECT_FALSE(aiFetchOrRequestFireLineTarget(m_unit, m_list, out));
        EXPECT_EQ(m_system.GetQueries().CountPending(), 1);
        // A second request while the first waits, then while it runs.
        aiRequestFireLineQuery(m_list, m_unit);
        EXPECT_EQ(m_system.GetQueries().CountPending(), 1);
        m_system.GetQueries().Update(0.01f);
        aiRequestFireLineQuery(m_list, m_unit);
        EXPECT_EQ(m_system.GetQueries().CountPending(), 0);
        EXPECT_EQ(m_system.GetQueries().CountActive(), 1);
        ASSERT_TRUE(RunUntilAnswered(out));
        EXPECT_EQ(out, c.answer < 0 ? nullptr : units[size_t(c.answer)]);
        EXPECT_EQ(m_system.GetQueries().CountActive() + m_system.GetQueries().CountPending(), 0);
    }
}

}   // namespace
