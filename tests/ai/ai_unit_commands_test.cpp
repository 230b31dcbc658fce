// The unit's movement commands: the walk to a waypoint and its instant
// form, the hideout command's two behaviours, the nav system command, the
// smart-object name and entry choice, the turret command, the guard of a
// dead unit and of an unwinding stack, the distance questions and the
// teleport behind the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_unit_commands.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_bhv_turret.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_shape.h"
#include "engine/nav/nav_system.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "tests/ai/ai_smart_support.h"

namespace {

using smart_test::SMART_UNIT;

// Puts the unit's navigation agent (and its goal, when it has one) in the
// system; null puts it back in system 0 ("start", without waypoints).
void EnterSystem(aiUNIT& unit, navSYSTEM* system)
{
    navMANAGER* nav = navGetManager();
    int32_t index = 0;
    for (int32_t i = 0; system && nav && i < nav->SystemCount(); ++i)
        if (nav->GetSystemAt(i) == system)
            index = i;
    unit.navAgent->SetSystem(index);
    if (aiGOAL* goal = unit.GetSubsystems().goal.Get())
        goal->SetNavSys(index);
}

// A hideout agent that finds a hideout on the waypoints named "ho_...".
class COMMAND_HO_AGENT : public aiHO_AGENT {
public:
    using aiHO_AGENT::aiHO_AGENT;
    hoEDGE_HIDEOUT* ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust) override
    {
        (void)mode, (void)radius, (void)flag, (void)adjust;
        return node && node->GetName().CStr()[0] == 'h' ? new hoEDGE_HIDEOUT(hoEDGE_QUERY(), 0) : nullptr;
    }
};

// What the factory made for the major smart-object kind, and a behaviour
// that runs a step when it ends.
bhvMAJOR_SMART_PARAMS gMajorSmart;
int gMajorSmartMade = 0;
std::function<void()> gOnEnded;

class COMMAND_TEST_BHV : public bhvBASE {
public:
    explicit COMMAND_TEST_BHV(aiUNIT* unit) : bhvBASE(unit) {}
    void ApplyParams(const bhvPARAMS& params) override
    {
        bhvBASE::ApplyParams(params);
        if (const auto* smart = dynamic_cast<const bhvMAJOR_SMART_PARAMS*>(&params)) {
            gMajorSmart = *smart;
            ++gMajorSmartMade;
        }
    }
    void OnEnded() override
    {
        if (gOnEnded)
            gOnEnded();
        bhvBASE::OnEnded();
    }
};
constexpr int32_t kEndingKind = bhvSTAY_KIND;

bhvBASE* MakeCommandTestBhv(int32_t kind, aiUNIT* unit)
{
    return kind == bhvMAJOR_SMART || kind == kEndingKind ? new COMMAND_TEST_BHV(unit) : nullptr;
}

class AiUnitCommands : public smart_test::SmartTest {
protected:
    void SetUp() override
    {
        SmartTest::SetUp();
        bhvSetGameFactory(&MakeCommandTestBhv);
        gMajorSmartMade = 0;
        gOnEnded = nullptr;
        m_nav = m_system.GetNavManager();
        m_nav->Reset();
        // System 0, where the unit starts (its goal's), holds no waypoint:
        // a walk to any of them goes as given.
        m_nav->AddSystem("start");
        m_unit.hoAgent = std::make_unique<COMMAND_HO_AGENT>(&m_unit);
        m_unit.SetPosition(m3dV{0.0f, 0.0f, -10.0f});
        Waypoint("wp_a", m3dV{0.0f, 0.0f, 0.0f});
        Waypoint("wp_b", m3dV{20.0f, 0.0f, 0.0f});
        Waypoint("ho_1", m3dV{0.0f, 0.0f, 10.0f});
    }
    void TearDown() override
    {
        gOnEnded = nullptr;
        m_owned.reset();
        bhvSetGameFactory(nullptr);
        SmartTest::TearDown();
    }
    int32_t Waypoint(const char* name, const m3dV& centre)
    {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(centre);
        node.flags = navNODE_ACTIVE;
        return m_nav->AddWaypoint(node);
    }
    // The stack's entries, bottom first: "name:kind".
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < m_unit.stack->EntryCount(); ++i)
            out.push_back(std::string(m_unit.stack->Entry(i)->GetName()) + ":" +
                          bhvKindName(m_unit.stack->Entry(i)->kind));
        return out;
    }
    std::vector<std::string> Events()
    {
        std::vector<std::string> taken;
        taken.swap(m_unit.events);
        return taken;
    }
    // The topmost path behaviour held.
    const bhvPATH* Path() const
    {
        for (int32_t i = m_unit.stack->EntryCount() - 1; i >= 0; --i)
            if (const auto* path = dynamic_cast<const bhvPATH*>(m_unit.stack->Entry(i)))
                return path;
        return nullptr;
    }

    navMANAGER* m_nav = nullptr;
    std::unique_ptr<SMART_UNIT> m_owned = std::make_unique<SMART_UNIT>();
    SMART_UNIT& m_unit = *m_owned;
};

TEST_F(AiUnitCommands, MoveToPointPlacesThePathUnderTheScriptsNameOrNone)
{
    ASSERT_TRUE(m_unit.MoveToPoint("wp_a", "", "AUTO", true));
    EXPECT_EQ(Entries(), (std::vector<std::string>{std::string(bhvNO_SCRIPT) + ":PATH"}));
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(Path()->Path().LastNodeId(), m_nav->FindWaypoint("wp_a"));

    ASSERT_TRUE(m_unit.MoveToPoint("wp_b", "walk", "WALK", false));   // set: the stack holds only it
    EXPECT_EQ(Entries(), (std::vector<std::string>{"walk:PATH"}));
    EXPECT_TRUE(Events().empty());

    // An unknown waypoint: false, nothing raised, the stack as it was.
    EXPECT_FALSE(m_unit.MoveToPoint("wp_none", "walk", "WALK", true));
    EXPECT_FALSE(m_unit.MoveToPoint("", "walk", "WALK", true));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"walk:PATH"}));
    EXPECT_TRUE(Events().empty());

    // Within the waypoint's reach already: the walk ends at once.
    m_unit.SetPosition(m3dV{20.0f, 0.0f, 0.2f});
    EXPECT_TRUE(m_unit.MoveToPoint("wp_b", "there", "WALK", true));
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd there", "OnBhvEndSuccess there"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"walk:PATH"}));
}

// A waypoint's centre stands half a metre above the floor it is placed on:
// a unit standing on that floor within the waypoint's reach across it
// needs no walk, in a nav system that holds the waypoint or outside one.
TEST_F(AiUnitCommands, MoveToPointAnswersAtOnceForAUnitStandingUnderTheWaypoint)
{
    const int32_t floor = Waypoint("wp_floor", m3dV{30.0f, 0.5f, 0.0f});
    const int32_t near = Waypoint("wp_floor_near", m3dV{31.0f, 0.5f, 0.0f});
    navSYSTEM* room = m_nav->AddSystem("room");
    for (int32_t id : {floor, near})
        room->AddNode(uint16_t(id));
    room->AddTwoWayEdges(uint16_t(floor), uint16_t(near), nullptr, nullptr);
    struct CASE {
        const char* name;
        bool inSystem;
        m3dV feet;
        bool atOnce;   // else a walk is placed
    } const cases[] = {
        {"outside a system, under the centre", false, {30.0f, 0.0f, 0.0f}, true},
        {"outside a system, 0.2 aside", false, {30.0f, 0.0f, 0.2f}, true},
        {"outside a system, 0.4 aside", false, {30.0f, 0.0f, 0.4f}, false},
        {"in the system, under the centre", true, {30.0f, 0.0f, 0.0f}, true},
        {"in the system, 0.2 aside", true, {30.0f, 0.0f, 0.2f}, true},
        {"in the system, 0.4 aside", true, {30.0f, 0.0f, 0.4f}, false},
        {"in the system, from the next waypoint", true, {31.0f, 0.0f, 0.0f}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EnterSystem(m_unit, c.inSystem ? room : nullptr);
        m_unit.SetPosition(c.feet);
        EXPECT_TRUE(m_unit.MoveToPoint("wp_floor", "there", "WALK", true));
        if (c.atOnce) {
            EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd there", "OnBhvEndSuccess there"}));
            EXPECT_TRUE(Entries().empty());
        } else {
            EXPECT_TRUE(Events().empty());
            EXPECT_EQ(Entries(), (std::vector<std::string>{"there:PATH"}));
        }
        m_unit.stack->ForcedClear();
        Events();
    }
    EnterSystem(m_unit, nullptr);
}

TEST_F(AiUnitCommands, InANavSystemTheWalkIsPlannedThroughItsLinks)
{
    navSYSTEM* line = m_nav->AddSystem("line");
    const int32_t a = m_nav->FindWaypoint("wp_a");
    const int32_t b = m_nav->FindWaypoint("wp_b");
    const int32_t lone = Waypoint("wp_lone", m3dV{-20.0f, 0.0f, 0.0f});
    for (int32_t id : {a, b, lone})
        line->AddNode(uint16_t(id));
    line->AddTwoWayEdges(uint16_t(a), uint16_t(b), nullptr, nullptr);
    EnterSystem(m_unit, line);
    ASSERT_TRUE(m_unit.MoveToPoint("wp_b", "walk", "WALK", true));
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(Path()->Path().LastNodeId(), b);
    // Nothing links to it: no way there, nothing placed.
    EXPECT_FALSE(m_unit.MoveToPoint("wp_lone", "walk", "WALK", true));
    // Outside the system the waypoint is walked to straight.
    ASSERT_TRUE(m_unit.MoveToPoint("ho_1", "cross", "WALK", true));
    EXPECT_EQ(Path()->Path().Count(), 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"walk:PATH", "cross:PATH"}));
    EnterSystem(m_unit, nullptr);
}

TEST_F(AiUnitCommands, MoveToPointWalksADestinationExpressionsLegsInOrder)
{
    // a - b - c along x, 5 apart; the unit stands beside a.
    navSYSTEM* row = m_nav->AddSystem("row");
    const int32_t a = Waypoint("row_a", m3dV{0.0f, 0.0f, 30.0f});
    const int32_t b = Waypoint("row_b", m3dV{5.0f, 0.0f, 30.0f});
    const int32_t c = Waypoint("row_c", m3dV{10.0f, 0.0f, 30.0f});
    row->AddTwoWayEdges(uint16_t(a), uint16_t(b), nullptr, nullptr);
    row->AddTwoWayEdges(uint16_t(b), uint16_t(c), nullptr, nullptr);
    EnterSystem(m_unit, row);
    m_unit.SetPosition(m3dV{-1.0f, 0.0f, 30.0f});

    // To c, then back to a: one path holding both legs, their meeting
    // point c once (the first leg may leave a out: the start joins every
    // node it sees).
    ASSERT_TRUE(m_unit.MoveToPoint("row_c, row_a", "round", "WALK", true));
    ASSERT_NE(Path(), nullptr);
    const navPATH& path = Path()->Path();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < path.Count(); ++i)
        ids.push_back(path.NodeIdAt(i));
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(ids.end() - 3, ids.end()), (std::vector<int32_t>{c, b, a}));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), c), 1);

    // A bad expression or an unknown waypoint in it places nothing.
    for (const char* bad : {"(row_a", "row_c, nowhere", " , "})
        EXPECT_FALSE(m_unit.MoveToPoint(bad, "bad", "WALK", true)) << bad;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"round:PATH"}));

    // The instant form stands the unit on the expression's last goal.
    ASSERT_TRUE(m_unit.MoveToPointInstant("row_a, row_c", "jump"));
    EXPECT_EQ(m_unit.GetPosition().x, 10.0f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd jump", "OnBhvEndSuccess jump"}));
    EnterSystem(m_unit, nullptr);
}

TEST_F(AiUnitCommands, TheInstantFormMovesAtOnceAndReportsAFailureEvenUnnamed)
{
    struct CASE {
        const char* waypoint;
        const char* name;
        bool result;
        std::vector<std::string> events;
    };
    const CASE cases[] = {
        {"wp_b", "", true, {}},
        {"wp_a", "jump", true, {"OnBhvEnd jump", "OnBhvEndSuccess jump"}},
        {"wp_none", "", false, {"OnBhvEnd ", "OnBhvEndFailed "}},
        {"wp_none", "jump", false, {"OnBhvEnd jump", "OnBhvEndFailed jump"}},
    };
    for (const CASE& c : cases) {
        m_unit.SetPosition(m3dV{5.0f, 5.0f, 5.0f});
        EXPECT_EQ(m_unit.MoveToPointInstant(c.waypoint, c.name), c.result) << c.waypoint << " " << c.name;
        EXPECT_EQ(Events(), c.events) << c.waypoint << " " << c.name;
        EXPECT_EQ(m_unit.GetPosition().x, c.result ? (c.waypoint[3] == 'b' ? 20.0f : 0.0f) : 5.0f);
        // On the waypoint's floor, half a metre below its centre.
        EXPECT_NEAR(m_unit.GetPosition().y, c.result ? -0.5f : 5.0f, 1e-5f);
    }
    EXPECT_TRUE(Entries().empty());

    // A forced retry of the task system runs the walk as the instant form.
    m_unit.GetState().aimWord |= aiTASK_CALL_FORCED_RETRY;
    EXPECT_TRUE(m_unit.MoveToPoint("wp_b", "walk", "WALK", true));
    m_unit.GetState().aimWord &= ~aiTASK_CALL_FORCED_RETRY;
    EXPECT_EQ(m_unit.GetPosition().x, 20.0f);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd walk", "OnBhvEndSuccess walk"}));
}

TEST_F(AiUnitCommands, TheLinkingBitOfTheTaskSystemGoesWithTheRequests)
{
    Place("bench", "bench", m3dV{});
    m_unit.GetState().aimWord |= aiTASK_CALL_LINKING;
    ASSERT_TRUE(m_unit.UseSmartObject("bench", "rest", "", true, ""));
    EXPECT_TRUE(gMajorSmart.link);
    EXPECT_EQ(gMajorSmart.linkTarget, bhvNO_ID);   // collected by the task system
    m_unit.GetState().aimWord &= ~aiTASK_CALL_LINKING;
    ASSERT_TRUE(m_unit.UseSmartObject("bench", "rest", "", true, ""));
    EXPECT_FALSE(gMajorSmart.link);
}

TEST_F(AiUnitCommands, MoveToHOPlacesTheCoverUnderTheViaNameAndTheWalkOverIt)
{
    ASSERT_TRUE(m_unit.MoveToHO("ho_1", "cover", "RUN", false));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"cover@via_MoveToHO@:MAJOR_HO", "cover:PATH"}));
    EXPECT_TRUE(m_unit.stack->Entry(1)->IsMajor());
    EXPECT_EQ(Path()->Path().LastNodeId(), m_nav->FindWaypoint("ho_1"));

    // Without a name the cover goes under the bare via name; the walk is
    // unnamed.
    ASSERT_TRUE(m_unit.MoveToHO("ho_1", "", "RUN", false));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"@via_MoveToHO@:MAJOR_HO", std::string(bhvNO_SCRIPT) + ":PATH"}));
    Events();   // the ends of the two it replaced

    // A waypoint without a hideout, or an unknown one: nothing placed.
    EXPECT_FALSE(m_unit.MoveToHO("wp_a", "cover", "RUN", true));
    EXPECT_FALSE(m_unit.MoveToHO("ho_none", "cover", "RUN", true));
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_TRUE(Events().empty());

    // The instant form: the unit in the hideout, the cover placed, the end
    // told at once.
    ASSERT_TRUE(m_unit.MoveToHOInstant("ho_1", "cover", false));
    EXPECT_EQ(m_unit.GetPosition().z, 10.0f);
    EXPECT_NEAR(m_unit.GetPosition().y, -0.5f, 1e-5f);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"cover@via_MoveToHO@:MAJOR_HO"}));
    const std::vector<std::string> events = Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"OnBhvEnd cover", "OnBhvEndSuccess cover"}));
    EXPECT_FALSE(m_unit.MoveToHOInstant("wp_a", "cover", false));
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd cover", "OnBhvEndFailed cover"}));
}

// A hideout another unit holds refuses the command; a free one is held for
// the unit once the command is taken, and closed to others.
TEST_F(AiUnitCommands, MoveToHOReservesAFreeHideoutAndRefusesOneAnotherHolds)
{
    navNODE node{dsSTRING("ho_held")};
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(0.0f, 0.0f, 10.0f);
    node.SetShape(new navSHAPE_OBJECT_DIR(navSHAPE_OBJECT(dsSTRING("ho_held"), at)));
    node.flags = navNODE_ACTIVE | navNODE_OBJECT_BOUND;
    navNODE& held = *m_nav->GetNodeById(m_nav->AddWaypoint(node));
    m_unit.navAgent->ownerId = 7;
    held.ClaimFor(8);
    const size_t before = Entries().size();
    EXPECT_FALSE(m_unit.MoveToHO("ho_held", "cover", "RUN", false));
    EXPECT_FALSE(m_unit.MoveToHOInstant("ho_held", "cover", false));
    EXPECT_EQ(Entries().size(), before);
    held.ReleaseFrom(8);
    ASSERT_TRUE(m_unit.MoveToHO("ho_held", "cover", "RUN", false));
    EXPECT_TRUE(aiNodeHeldBy(held, 7));
    EXPECT_FALSE(aiMayOccupyNode(held, 8, 6));
}

// The way into another nav system crosses the transition links: a leg in
// the unit's system to a crossing, then the crossing's node in the next
// system, each point carrying its system. A system without a way in, or
// that does not exist, refuses the command.
TEST_F(AiUnitCommands, MoveToNavSysEndsAtOnceInsideAndCrossesTheTransitionLinksOtherwise)
{
    navSYSTEM* start = m_nav->GetSystemAt(0);
    const int32_t s0 = Waypoint("s0", m3dV{0.0f, 0.0f, -5.0f});
    const int32_t s1 = Waypoint("s1", m3dV{0.0f, 0.0f, 20.0f});
    start->AddTwoWayEdges(uint16_t(s0), uint16_t(s1), nullptr, nullptr);
    navSYSTEM* yard = m_nav->AddSystem("yard");
    const int32_t entry = Waypoint("{yard}", m3dV{0.0f, 0.0f, 30.0f});
    const int32_t y1 = Waypoint("y1", m3dV{0.0f, 0.0f, 40.0f});
    yard->AddTwoWayEdges(uint16_t(entry), uint16_t(y1), nullptr, nullptr);
    m_nav->GetTransitions().AddTransition(start, yard, uint16_t(s1), uint16_t(entry));
    m_nav->AddSystem("island");
    EXPECT_FALSE(m_unit.MoveToNavSys("nowhere", "go", "AUTO", true));
    EXPECT_FALSE(m_unit.MoveToNavSys("island", "go", "AUTO", true));
    EXPECT_TRUE(Entries().empty());

    ASSERT_TRUE(m_unit.MoveToNavSys("yard", "go", "AUTO", true));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"go:PATH"}));
    const navPATH& path = Path()->Path();
    ASSERT_GE(path.Count(), 2);
    EXPECT_EQ(path.LastNodeId(), entry);
    EXPECT_EQ(path.At(path.Count() - 1).nsId, yard->id);
    EXPECT_EQ(path.NodeIdAt(path.Count() - 2), s1);
    EXPECT_EQ(path.At(path.Count() - 2).nsId, start->id);
    EXPECT_TRUE(Events().empty());
    m_unit.stack->ForcedClear();
    Events();

    EnterSystem(m_unit, yard);
    EXPECT_TRUE(m_unit.MoveToNavSys("yard", "go", "AUTO", true));
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd go", "OnBhvEndSuccess go"}));
    EnterSystem(m_unit, nullptr);

    // The instant form puts the unit on the entry, in the system.
    ASSERT_TRUE(m_unit.MoveToNavSysInstant("yard", ""));
    EXPECT_EQ(m_unit.GetPosition().z, 30.0f);
    EXPECT_NEAR(m_unit.GetPosition().y, -0.5f, 1e-5f);
    EXPECT_EQ(m_unit.navAgent->System(), yard);
    EXPECT_EQ(m_unit.GetNavSys(), dsSTRING("yard"));
    EnterSystem(m_unit, nullptr);
}

TEST_F(AiUnitCommands, TheSmartObjectNameSplitsAtItsLastTwoColons)
{
    const struct CASE {
        const char* text;
        const char* object;
        const char* group;
        const char* entry;
    } cases[] = {
        {"bench", "bench", "", ""},         {"bench:sit", "bench", "", "sit"}, {"bench:g:sit", "bench", "g", "sit"},
        {"a:b:c:d", "a:b", "c", "d"},       {"bench:", "bench", "", ""},       {"", "", "", ""},
        {"bench::sit", "bench", "", "sit"},
    };
    for (const CASE& c : cases) {
        const aiSMART_NAME name = aiSplitSmartName(c.text);
        EXPECT_STREQ(name.object.CStr(), c.object) << c.text;
        EXPECT_STREQ(name.group.CStr(), c.group) << c.text;
        EXPECT_STREQ(name.entry.CStr(), c.entry) << c.text;
    }
    EXPECT_FALSE(aiSplitSmartName("bench:").NamesEntry());
    EXPECT_TRUE(aiSplitSmartName("bench:g:").NamesEntry());
}

TEST_F(AiUnitCommands, AnEntryNameMatchesInAnyGroupAndAGroupOnlyItsOwn)
{
    dsVECTOR<smtENTRY> entries;
    const char* const rows[][2] = {{"front", "sit"}, {"back", "sit"}, {"back", "lie"}};
    for (const auto& row : rows) {
        smtENTRY entry;
        entry.id.group = dsSTRID(row[0]);
        entry.id.name = dsSTRID(row[1]);
        entries.Push(entry);
    }
    const struct CASE {
        const char* name;
        int32_t found;
    } cases[] = {
        {"bench:sit", 0},        {"bench:back:sit", 1},  {"bench:back:", 1},  {"bench:lie", 2},
        {"bench:front:lie", -1}, {"bench:side:sit", -1}, {"bench:stand", -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(aiFindSmartEntry(entries, aiSplitSmartName(c.name)), c.found) << c.name;

    const struct INVITE {
        const char* text;
        uint32_t bits;
    } invites[] = {{"AI", aiINVITE_AI},
                   {"PLAYER", aiINVITE_PLAYER},
                   {"AI&PLAYER", aiINVITE_AI | aiINVITE_PLAYER},
                   {"", 0},
                   {"ai", 0}};
    for (const INVITE& i : invites)
        EXPECT_EQ(aiInviteBits(i.text), i.bits) << i.text;
}

TEST_F(AiUnitCommands, UseSmartObjectPlacesTheMajorRequestForTheNamedEntry)
{
    Place("bench", "bench", m3dV{});
    ASSERT_TRUE(m_unit.UseSmartObject("bench:lie", "rest", "AI", true, "WALK"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rest:MAJOR_SMART"}));
    ASSERT_EQ(gMajorSmartMade, 1);
    EXPECT_TRUE(gMajorSmart.hasEntry);
    EXPECT_STREQ(gMajorSmart.entry.name.GetStr(), "lie");
    EXPECT_EQ(gMajorSmart.invite, uint32_t(aiINVITE_AI));
    EXPECT_STREQ(gMajorSmart.typeSpeed.GetStr(), "WALK");

    // Without an entry the behaviour chooses; an entry or group that
    // matches nothing, or an unknown object, places nothing.
    ASSERT_TRUE(m_unit.UseSmartObject("bench", "rest", "", false, ""));
    EXPECT_FALSE(gMajorSmart.hasEntry);
    EXPECT_STREQ(gMajorSmart.typeSpeed.GetStr(), "AUTO");
    EXPECT_FALSE(m_unit.UseSmartObject("bench:stand", "rest", "", true, ""));
    EXPECT_FALSE(m_unit.UseSmartObject("bench:g:sit", "rest", "", true, ""));
    EXPECT_FALSE(m_unit.UseSmartObject("sofa", "rest", "", true, ""));
    EXPECT_EQ(gMajorSmartMade, 2);
}

TEST_F(AiUnitCommands, UseSmartObjectInstantTakesTheNamedOrNearestEntryOrReportsAFailure)
{
    Place("bench", "bench", m3dV{});
    m_unit.SetPosition(m3dV{4.0f, 0.0f, 0.0f});   // nearer "lie" (5, 0, 0)
    ASSERT_TRUE(m_unit.UseSmartObjectInstant("bench", "rest", false));
    ASSERT_EQ(Entries(), (std::vector<std::string>{"rest:SMART"}));
    EXPECT_STREQ(static_cast<bhvSMART*>(m_unit.stack->Entry(0))->GetEntry().name.GetStr(), "lie");
    EXPECT_EQ(m_unit.GetPosition().x, 4.0f);   // walks there itself

    EXPECT_TRUE(Events().empty());
    ASSERT_TRUE(m_unit.UseSmartObjectInstant("bench:sit", "rest", false));
    EXPECT_STREQ(static_cast<bhvSMART*>(m_unit.stack->Entry(0))->GetEntry().name.GetStr(), "sit");
    Events();   // the end of the one it replaced

    EXPECT_FALSE(m_unit.UseSmartObjectInstant("bench:stand", "rest", false));
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd rest", "OnBhvEndFailed rest"}));
    EXPECT_FALSE(m_unit.UseSmartObjectInstant("sofa", "rest", false));
    EXPECT_TRUE(Events().empty());

    // In instant mode the unit is put on the entry.
    m_unit.GetState().aimWord |= aiTASK_CALL_FORCED_RETRY;
    ASSERT_TRUE(m_unit.UseSmartObject("bench:lie", "rest", "", false, ""));
    m_unit.GetState().aimWord &= ~aiTASK_CALL_FORCED_RETRY;
    EXPECT_NEAR(m_unit.GetPosition().x, 5.0f, 1e-4f);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rest:SMART"}));
}

TEST_F(AiUnitCommands, UseTurretPlacesTheTurretUnderItsNameOnlyForATurret)
{
    Place("bench", "bench", m3dV{});
    ASSERT_NE(Turret("gun", m3dV{0.0f, 0.0f, 0.0f}), nullptr);
    EXPECT_FALSE(m_unit.UseTurret("", "man", true, false));
    EXPECT_FALSE(m_unit.UseTurret("bench", "man", true, false));   // no turret property
    EXPECT_FALSE(m_unit.UseTurret("none", "man", true, false));
    EXPECT_TRUE(Entries().empty());

    ASSERT_TRUE(m_unit.UseTurret("gun", "man", false, true));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"man_TUR:TURRET"}));
    EXPECT_TRUE(Events().empty());
    ASSERT_TRUE(m_unit.UseTurret("gun", "", true, false));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"@via_UseTurret@:TURRET"}));
}

TEST_F(AiUnitCommands, ADeadUnitIsRefusedEveryCommandButTheInstantSmartUseWhenAllowed)
{
    Place("bench", "bench", m3dV{});
    ASSERT_NE(Turret("gun", m3dV{0.0f, 0.0f, 20.0f}), nullptr);
    using COMMAND = std::function<bool()>;
    const struct CASE {
        const char* name;
        COMMAND run;
    } commands[] = {
        {"MoveToPoint", [&] { return m_unit.MoveToPoint("wp_a", "a", "AUTO", true); }},
        {"MoveToHO", [&] { return m_unit.MoveToHO("ho_1", "a", "AUTO", true); }},
        {"MoveToNavSys", [&] { return m_unit.MoveToNavSys("yard", "a", "AUTO", true); }},
        {"UseSmartObject", [&] { return m_unit.UseSmartObject("bench", "a", "", true, ""); }},
        {"UseTurret", [&] { return m_unit.UseTurret("gun", "a", false, true); }},
        {"UseSmartObjectInstant", [&] { return m_unit.UseSmartObjectInstant("bench", "a", true); }},
    };
    m_unit.GetState().conditionFlags = aiFLAG_DEAD;
    for (const CASE& c : commands)
        EXPECT_FALSE(c.run()) << c.name;
    EXPECT_EQ(m_unit.GetDistToWP("wp_a"), aiFAR_AWAY);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(Events().empty());

    // Allowed after death: only the command with the dead bit in its mask.
    m_unit.GetState().conditionFlags = aiFLAG_DEAD | aiFLAG_ALLOWED_DEAD;
    for (const CASE& c : commands)
        EXPECT_EQ(c.run(), std::string(c.name) == "UseSmartObjectInstant") << c.name;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a:SMART"}));

    // The dead word's second bit lets every command through.
    m_unit.GetState().conditionFlags = aiFLAG_DEAD | aiFLAG_DEAD_ALT;
    EXPECT_TRUE(m_unit.MoveToPoint("wp_a", "a", "AUTO", true));
}

TEST_F(AiUnitCommands, OnlyAnUnwindingStackRefusesTheCommands)
{
    bhvPARAMS ending;
    ending.kind = kEndingKind;
    ASSERT_TRUE(m_unit.stack->PushByParams(ending, true, "busy"));
    m_unit.Frame();
    ASSERT_NE(m_unit.Top(), nullptr);
    // Busy with a behaviour: the command is taken.
    ASSERT_TRUE(m_unit.MoveToPoint("wp_a", "walk", "AUTO", true));

    // While the stack clears itself for a set, the ending behaviours' own
    // commands are refused.
    std::vector<bool> during;
    gOnEnded = [&] { during.push_back(m_unit.MoveToPoint("wp_b", "late", "AUTO", true)); };
    ASSERT_TRUE(m_unit.MoveToPoint("wp_b", "fresh", "AUTO", false));
    gOnEnded = nullptr;
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(std::count(during.begin(), during.end(), true), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"fresh:PATH"}));
}

TEST_F(AiUnitCommands, TheClosestPointSkipsEmptyNamesAndNamesOnlyWaypoints)
{
    navSYSTEM* yard = m_nav->AddSystem("yard");
    m_unit.SetPosition(m3dV{18.0f, 0.0f, 0.0f});
    // Out of every nav system there is no answer.
    m_unit.GetSubsystems().goal->SetNavSys(-1);
    EXPECT_STREQ(m_unit.GetClosestPoint("wp_a,wp_b", ",").CStr(), "");
    EXPECT_EQ(m_unit.GetDistToWP("wp_b"), aiFAR_AWAY);

    EnterSystem(m_unit, yard);
    const struct CASE {
        const char* list;
        const char* separator;
        const char* closest;
    } cases[] = {
        {"wp_a,,wp_b", ",", "wp_b"}, {",wp_a,", ",", "wp_a"}, {"none,,other", ",", ""}, {"", ",", ""},
        {"wp_a;wp_b", ";", "wp_b"},  {"wp_a;wp_b", ",", ""},  {"wp_a,wp_b", ",,", ""},  {"wp_a,wp_b", "", ""},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(m_unit.GetClosestPoint(c.list, c.separator).CStr(), c.closest)
            << c.list << " '" << c.separator << "'";
    EXPECT_NEAR(m_unit.GetDistToWP("wp_b"), 2.0f, 1e-4f);
    EXPECT_EQ(m_unit.GetDistToWP("none"), aiFAR_AWAY);
    EnterSystem(m_unit, nullptr);
}

TEST_F(AiUnitCommands, ThePathRemainingIsMeasuredFromTheUnitAlongTheWaypoints)
{
    EXPECT_EQ(m_unit.GetPathRemain(), -1.0f);
    EXPECT_EQ(m_unit.GetDistPlayerToPathEnd(), -1.0f);
    ASSERT_TRUE(m_unit.MoveToPoint("wp_b", "walk", "WALK", true));
    m_unit.Frame();
    // (0, 0, -10) to (20, 0, 0), in a straight line.
    EXPECT_NEAR(m_unit.GetPathRemain(), std::sqrt(500.0f), 1e-3f);
    EXPECT_EQ(m_unit.GetDistPlayerToPathEnd(), -1.0f);   // no player
    entENTITY* player = Place("bench", "player", m3dV{20.0f, 0.0f, 6.0f});
    ASSERT_NE(player, nullptr);
    gsPLAYER_LIST& players = gsGetPlayerList();
    ASSERT_GE(players.AddEntity(player, sslOBJ_REF(), true), 0);
    EXPECT_NEAR(m_unit.GetDistPlayerToPathEnd(), 6.0f, 1e-4f);
    players.RemoveEntity(player);
    m_unit.CancelMovement();
    m_unit.Frame();
    EXPECT_EQ(m_unit.GetPathRemain(), -1.0f);
}

TEST_F(AiUnitCommands, TransportPutsTheUnitOnAWaypointAndCancelsItsWalk)
{
    ASSERT_TRUE(m_unit.MoveToPoint("wp_b", "walk", "WALK", true));
    m_unit.Frame();
    m_unit.Transport("nowhere", true);   // nothing resolves: nothing changes
    m_unit.Frame();
    EXPECT_EQ(m_unit.GetPosition().z, -10.0f);
    ASSERT_NE(Path(), nullptr);

    m_unit.Transport("wp_a", true);
    m_unit.Frame();
    EXPECT_EQ(m_unit.GetPosition().z, 0.0f);
    EXPECT_NEAR(m_unit.GetPosition().y, -0.5f, 1e-5f);   // on the floor under the centre
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd walk", "OnBhvEndTerminate walk"}));
}
TEST_F(AiUnitCommands, AnObjectIsReachedAheadOfItAndMeasuredToItsBoxCentre)
{
    entENTITY* bench = Place("bench", "bench", m3dV{0.0f, 0.0f, 5.0f});
    ASSERT_NE(bench, nullptr);
    // Unknown names are not reachable; with nothing in the way an object
    // path and a waypoint are.
    EXPECT_FALSE(m_unit.IsObjectReachable("sofa"));
    EXPECT_FALSE(m_unit.IsObjectReachable(""));
    EXPECT_TRUE(m_unit.IsObjectReachable("bench"));
    EXPECT_TRUE(m_unit.IsObjectReachable("wp_b"));

    EXPECT_EQ(m_unit.GetDistToObj(nullptr), aiFAR_AWAY);
    EXPECT_EQ(m_unit.GetDistToObj(&m_system), aiFAR_AWAY);   // not an entity
    const m3dBOX box = bench->GetInstance()->GetBox();
    EXPECT_NEAR(m_unit.GetDistToObj(bench), aiDistanceTo(m_unit, (box.min + box.max) * 0.5f), 1e-4f);
    m_unit.GetState().conditionFlags = aiFLAG_DEAD;
    EXPECT_FALSE(m_unit.IsObjectReachable("bench"));
}

TEST_F(AiUnitCommands, TransportKeepsTheSmartObjectOnlyWhileTheBodyIsToldTo)
{
    Place("bench", "bench", m3dV{});
    m_unit.SetPosition(m3dV{0.0f, 0.0f, 1.0f});
    for (const bool keep : {true, false}) {
        ASSERT_TRUE(m_unit.UseSmartObjectInstant("bench:sit", "rest", false));
        m_unit.Frame();
        ASSERT_NE(m_unit.stack->FindByKind(bhvSMART_KIND), nullptr);
        m_unit.body->flags.clear();
        if (keep)
            m_unit.body->flags.insert("keep_bhv_smart");
        m_unit.GetState().stateWord &= ~aiSTATE_CANCEL_MOVEMENT;
        m_unit.Transport("wp_a", true);
        EXPECT_NE(m_unit.GetState().stateWord & aiSTATE_CANCEL_MOVEMENT, 0u);
        m_unit.Frame();
        EXPECT_EQ(m_unit.stack->FindByKind(bhvSMART_KIND) != nullptr, keep) << keep;
    }
}

TEST_F(AiUnitCommands, TheNavSettingsGoToTheNavigationAgent)
{
    // A hideout in the nav system the unit is in, and none outside one.
    navSYSTEM* yard = m_nav->AddSystem("yard");
    yard->AddNode(uint16_t(m_nav->FindWaypoint("wp_a")));
    EXPECT_FALSE(m_unit.HasHOInNavSys());
    EnterSystem(m_unit, yard);
    EXPECT_FALSE(m_unit.HasHOInNavSys());
    yard->AddNode(uint16_t(m_nav->FindWaypoint("ho_1")));
    EXPECT_TRUE(m_unit.HasHOInNavSys());
    EnterSystem(m_unit, nullptr);

    navTRANSPORT_MODE run;
    run.name = dsSTRID("RUN");
    run.fsmEvent = dsSTRID("run");
    m_unit.navAgent->modes.Push(run);
    EXPECT_FALSE(m_unit.SetForceSpeed("CRAWL"));
    EXPECT_FALSE(m_unit.SetForceSpeed(""));
    EXPECT_NE(m_unit.navAgent->currentMode.name, run.name);
    EXPECT_TRUE(m_unit.SetForceSpeed("RUN"));
    EXPECT_EQ(m_unit.navAgent->currentMode.name, run.name);
    m_unit.EndForceSpeed();
    EXPECT_EQ(m_unit.navAgent->currentMode.name, m_unit.navAgent->defaultMode.name);

    m_unit.GetState().stateWord |= aiSTATE_STUCK;
    m_unit.ForgetStuck();
    EXPECT_EQ(m_unit.GetState().stateWord & aiSTATE_STUCK, 0u);
}

TEST_F(AiUnitCommands, TheTeleportBehindThePlayerTakesAWaypointOutOfItsViewWhileUnwatched)
{
    // The player stands at the origin looking along +z; "yard" holds a
    // waypoint ahead of it and two behind.
    const int32_t front = Waypoint("t_front", m3dV{0.0f, 0.0f, 8.0f});
    const int32_t back = Waypoint("t_back", m3dV{1.0f, 0.0f, -6.0f});
    const int32_t far = Waypoint("t_far", m3dV{0.0f, 0.0f, -30.0f});
    navSYSTEM* yard = m_nav->AddSystem("yard");
    navSYSTEM* ahead = m_nav->AddSystem("ahead");
    for (int32_t id : {front, back, far})
        yard->AddNode(uint16_t(id));
    ahead->AddNode(uint16_t(front));
    yard->UpdateBounds();
    ahead->UpdateBounds();
    const int32_t yardIndex = m_nav->FindSystem("yard");
    // Without a player there is nobody to go behind.
    EXPECT_FALSE(m_unit.TryTeleportBehindPlr(5.0f, 60.0f, 2.0f, 10.0f, "yard"));
    entENTITY* player = Place("bench", "player", m3dV{0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    ASSERT_GE(gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true), 0);

    struct CASE {
        m3dV unitAt;
        const char* system;
        float maxOffset;
        bool moved;
    } cases[] = {
        {{0.0f, 0.0f, 20.0f}, "yard", 10.0f, false},   // the player sees the unit
        {{0.0f, 0.0f, -3.0f}, "yard", 10.0f, false},   // nearer than 5
        {{0.0f, 0.0f, -40.0f}, "nowhere", 10.0f, false},
        {{0.0f, 0.0f, -40.0f}, "ahead", 10.0f, false},   // its only waypoint is in view
        {{0.0f, 0.0f, -40.0f}, "yard", 1.0f, false},     // nothing within 1 of the search's start
        {{0.0f, 0.0f, -40.0f}, "", 10.0f, true},         // the system around the player: "yard"
    };
    for (const CASE& c : cases) {
        m_unit.SetPosition(c.unitAt);
        EnterSystem(m_unit, nullptr);
        const bool moved = m_unit.TryTeleportBehindPlr(5.0f, 60.0f, 2.0f, c.maxOffset, c.system);
        EXPECT_EQ(moved, c.moved) << c.system << " at z " << c.unitAt.z;
        if (!moved) {
            EXPECT_EQ(m_unit.GetPosition().z, c.unitAt.z) << c.system;
            EXPECT_EQ(m_unit.GetSubsystems().goal->NavSys(), 0) << c.system;
        }
    }
    // The nearest waypoint behind the search's start (2 behind the player):
    // "t_back", faced toward the player, in its system.
    EXPECT_NEAR(m_unit.GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(m_unit.GetPosition().z, -6.0f, 1e-5f);
    EXPECT_GT(m_unit.GetState().forward.z, 0.9f);
    EXPECT_EQ(m_unit.GetSubsystems().goal->NavSys(), yardIndex);

    // A walk under way is cancelled by the teleport.
    m_unit.SetPosition(m3dV{0.0f, 0.0f, -40.0f});
    ASSERT_TRUE(m_unit.MoveToPoint("wp_b", "walk", "WALK", true));
    m_unit.Frame();
    ASSERT_NE(Path(), nullptr);
    Events();
    EXPECT_TRUE(m_unit.TryTeleportBehindPlr(5.0f, 60.0f, 2.0f, 10.0f, "yard"));
    m_unit.Frame();
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"OnBhvEnd walk", "OnBhvEndTerminate walk"}));
    gsGetPlayerList().RemoveEntity(player);
}

TEST_F(AiUnitCommands, WithItsSettingTheTeleportStepsOneUnitAlongTheWaypoint)
{
    // The player at the origin looks along +z; "t_back" behind it points
    // along +x.
    navNODE node{dsSTRING("t_back")};
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(1.0f, 0.0f, -6.0f);
    auto* shape = new navSHAPE_OBJECT_DIR(navSHAPE_OBJECT(dsSTRING("t_back"), at));
    shape->SetDirection(m3dV{1.0f, 0.0f, 0.0f});
    node.SetShape(shape);
    node.flags = navNODE_ACTIVE;
    const int32_t back = m_nav->AddWaypoint(node);
    ASSERT_GE(back, 0);
    navSYSTEM* yard = m_nav->AddSystem("yard");
    yard->AddNode(uint16_t(back));
    yard->UpdateBounds();
    entENTITY* player = Place("bench", "player", m3dV{0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    ASSERT_GE(gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true), 0);

    struct CASE {
        const char* abilities;
        float x;
    } cases[] = {{"", 1.0f},
                 {"abilities { teleportStepAlongNode = false }", 1.0f},
                 {"abilities { teleportStepAlongNode = true }", 2.0f}};
    for (const CASE& c : cases) {
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        desc->DeclareFields(psLOADER::Get()->ParseText(dsSTRING(c.abilities), "root", "", "mem"), "test");
        m_unit.SetDesc(desc.Get());
        m_unit.SetPosition(m3dV{0.0f, 0.0f, -40.0f});
        EnterSystem(m_unit, nullptr);
        ASSERT_TRUE(m_unit.TryTeleportBehindPlr(5.0f, 60.0f, 2.0f, 10.0f, "yard")) << c.abilities;
        EXPECT_NEAR(m_unit.GetPosition().x, c.x, 1e-5f) << c.abilities;
        EXPECT_NEAR(m_unit.GetPosition().z, -6.0f, 1e-5f) << c.abilities;
        m_unit.SetDesc(nullptr);
    }
    gsGetPlayerList().RemoveEntity(player);
}

}   // namespace
