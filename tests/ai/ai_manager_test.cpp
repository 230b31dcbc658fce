// The AI manager's services: agents and working units, the counts over
// them, the units' registration from their start to their end, the nearest
// node, the units' navigation domains, the level start and end (a restart
// of the same level loads its waypoints again), and the navigation domain
// system.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/attack/ai_fireable.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_files.h"
#include "engine/mpgame/dom_register.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/nav/nav_manager_domains.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_game_info_support.h"
#include "tests/ai/ai_test_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/memory_files.h"

namespace {

// Runs an aiSYSTEM through its public calls and reads back its lists, counts and flags. Units
// reach the manager through the current-system pointer, so this fixture installs its own system
// there; starting, killing, renaming or destroying a unit then changes the lists under test
// without the system being passed along. A unit's usual path is dormant, woken, registered with an
// entry, counted for its team, and removed by death, level end or destruction. The second fixture
// sets up the navigation domain descriptions instead. Teams, scene, level names and service tables
// are shared by the process, so a test that changes them puts them back at its end.
class AiManager : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        aiSetSystem(&m_system);
    }
    // Undoes SetUp in reverse. The pointer is cleared while m_system still exists, because the
    // member is destroyed after TearDown and the pointer would otherwise dangle.
    void TearDown() override
    {
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }
    // gtest builds a new fixture object per test, so no test sees another's agents or flags. Units
    // local to a test body are destroyed before TearDown, while this system is still the current
    // one.
    aiSYSTEM m_system;
};

TEST_F(AiManager, ManyUnitsMeansMoreThanThree)
{
    aiUNIT units[4];
    for (int32_t i = 0; i < 3; ++i)
        m_system.EnsureAgent(&units[i]);
    // Adding a unit that is already an agent must not count it twice: the count below stays at 3.
    m_system.EnsureAgent(&units[0]);
    EXPECT_EQ(m_system.GetTargets().AgentCount(), 3);
    // The units were given no team and are counted as NEUTRAL.
    const dsSTRID neutral("NEUTRAL");
    EXPECT_EQ(m_system.CountUnitsOfTeam(neutral), 3);
    EXPECT_FALSE(m_system.ManyUnitsMatching(neutral));
    // The fourth unit crosses the limit: three matching units are not many, four are.
    m_system.EnsureAgent(&units[3]);
    EXPECT_TRUE(m_system.ManyUnitsMatching(neutral));
    EXPECT_FALSE(m_system.ManyUnitsMatching(dsSTRID("PLAYERS")));
    // An id that no unit has gives null, so callers must check the result.
    EXPECT_EQ(m_system.FindUnitById(-7), nullptr);
}

TEST_F(AiManager, RemovedUnitLeavesTheAgentsAndWorkingUnitsWhileALevelRuns)
{
    aiUNIT a, b, c;
    a.SetName(dsSTRING("a"));
    c.SetName(dsSTRING("c"));
    // Agents and working units are separate lists, so each unit is put into both by its own call.
    for (aiUNIT* unit : {&a, &b, &c}) {
        m_system.EnsureAgent(unit);
        m_system.AddWorkingUnit(unit);
    }
    // A unit already in the list and a null pointer are both ignored, which keeps the count at 3.
    m_system.AddWorkingUnit(&a);
    m_system.AddWorkingUnit(nullptr);
    EXPECT_EQ(m_system.WorkingUnitCount(), 3);
    m_system.UnitRemoved(&a);   // no level runs: nothing
    EXPECT_EQ(m_system.GetTargets().AgentCount(), 3);

    m_system.StartLevel(false);
    // The level start forgot the agents of the level before.
    EXPECT_EQ(m_system.GetTargets().AgentCount(), 0);
    EXPECT_EQ(m_system.WorkingUnitCount(), 0);
    // The units themselves outlived the level start, but the manager no longer knows them, so they
    // are added again before the removal is tried with a level running.
    for (aiUNIT* unit : {&a, &b, &c}) {
        m_system.EnsureAgent(unit);
        m_system.AddWorkingUnit(unit);
    }
    // With a level running, one notice takes the unit out of both lists: agents and working units
    // each go from 3 to 2.
    m_system.UnitRemoved(&a);
    EXPECT_EQ(m_system.GetTargets().AgentCount(), 2);
    EXPECT_FALSE(m_system.GetTargets().HasAgent(&a));
    EXPECT_EQ(m_system.WorkingUnitCount(), 2);
    EXPECT_EQ(m_system.FindWorkingUnitByName("c"), &c);
    // The object a still exists and still has its name; it is not found because the search goes
    // through the working units.
    EXPECT_EQ(m_system.FindWorkingUnitByName("a"), nullptr);
}

TEST_F(AiManager, AWokenUnitIsListedAndCountedOnceUntilItIsOut)
{
    // The team table is a singleton that outlives the test, so it is emptied before and after use
    // to keep other tests' teams out of the counts.
    gsTEAMS::Get().Clear();
    gsTEAMS::Get().AddTeam(dsSTRID("GUARDS"));
    const dsSTRID guards("GUARDS");
    aiUNIT guard;
    guard.SetName(dsSTRING("guard"));
    ASSERT_NE(ai_test::GiveTeam(guard, "GUARDS"), nullptr);
    m_system.StartLevel(false);
    aiSUBSYSTEMS& start = guard.GetSubsystems();
    // The unit has no class description to make it dormant, so the flag and the countdown are set
    // by hand.
    guard.GetState().flags |= aiFLAG2_NOT_STARTED;
    // With a countdown of 1 the first WakeUp uses up the count and returns false; the second one
    // starts the unit and returns true.
    start.SetWakeUpCountdown(1);
    // The level start does not register a unit that still has a countdown to run.
    start.OnLevelStarted();
    EXPECT_FALSE(start.WakeUp());   // dormant: not listed yet
    EXPECT_FALSE(m_system.IsUnitRegistered(&guard));
    EXPECT_TRUE(m_system.GetUnitEntries().IsEmpty());

    EXPECT_TRUE(start.WakeUp());
    ASSERT_EQ(m_system.GetUnitEntries().Count(), 1);
    const aiUNIT_ENTRY* entry = m_system.GetUnitEntries()[0];
    EXPECT_EQ(entry->GetUnit(), &guard);
    // Unit and entry point at each other. The pointer on the unit's side has to be cleared when
    // the entry goes, which the removal below checks.
    EXPECT_EQ(guard.GetAiData().entry, entry);
    // The entry holds the team as a key made by aiTeamKey, not as the id itself, so comparisons
    // have to convert the id first.
    EXPECT_EQ(entry->GetTeam(), aiTeamKey(guards));
    EXPECT_EQ(m_system.GetGroups().GetUnitList().IndexOf(&guard), 0);
    EXPECT_TRUE(m_system.GetTargets().HasAgent(&guard));
    EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 1);
    // Asked again, the unit stays listed and counted once.
    EXPECT_FALSE(m_system.RegisterUnit(&guard));
    // Activating again must not raise the team's active count, and WakeUp on a unit already awake
    // just returns true.
    m_system.ActivateUnit(&guard);
    EXPECT_TRUE(start.WakeUp());
    EXPECT_EQ(m_system.GetUnitEntries().Count(), 1);
    EXPECT_EQ(m_system.GetGroups().GetUnitList().Count(), 1);
    EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 1);

    // Its death takes it out of every list; a second notice changes nothing.
    for (int notice = 0; notice < 2; ++notice) {
        // The first round does the removal. The second finds no entry and must leave the team
        // count at 0 instead of taking it below.
        m_system.UnitRemoved(&guard);
        EXPECT_FALSE(m_system.IsUnitRegistered(&guard)) << notice;
        EXPECT_TRUE(m_system.GetUnitEntries().IsEmpty()) << notice;
        EXPECT_EQ(m_system.GetGroups().GetUnitList().Count(), 0) << notice;
        EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 0) << notice;
        EXPECT_FALSE(m_system.GetTargets().HasAgent(&guard)) << notice;
        EXPECT_EQ(guard.GetAiData().entry, nullptr) << notice;
    }
    gsTEAMS::Get().Clear();
}

TEST_F(AiManager, AUnitNotDormantStartsWithItsLevelAndADeadOneNever)
{
    aiUNIT awake, dead;
    // The dead flag is set before the level start, so the unit is passed over there and gets no
    // entry.
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    for (aiUNIT* unit : {&awake, &dead}) {
        // No StartLevel is needed for this: a unit that is not dormant registers with the current
        // system right in OnLevelStarted.
        unit->GetSubsystems().OnLevelStarted();
        unit->GetSubsystems().OnLevelStarted();   // a second start: still once
    }
    ASSERT_EQ(m_system.GetUnitEntries().Count(), 1);
    EXPECT_EQ(m_system.GetUnitEntries()[0]->GetUnit(), &awake);
    // The unit was given no team, so its count is looked up under whatever team aiGetObjectTeam
    // reports for it.
    EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(aiGetObjectTeam(&awake)), 1);
    EXPECT_FALSE(m_system.IsUnitRegistered(&dead));
}

TEST_F(AiManager, TheLevelEndTakesItsUnitsOutAndTheNextLevelTakesThemBackOnce)
{
    gsTEAMS::Get().Clear();
    gsTEAMS::Get().AddTeam(dsSTRID("GUARDS"));
    const dsSTRID guards("GUARDS");
    aiUNIT guard;
    ASSERT_NE(ai_test::GiveTeam(guard, "GUARDS"), nullptr);
    // The same unit object goes through both rounds. A count of 2 in the second one would mean
    // that the first level's end had left something behind.
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        m_system.StartLevel(false);
        guard.GetSubsystems().OnLevelStarted();
        // The unit was not dormant, so it is registered by OnLevelStarted without any WakeUp call.
        EXPECT_EQ(guard.GetState().flags & aiFLAG2_NOT_STARTED, 0u);
        ASSERT_EQ(m_system.GetUnitEntries().Count(), 1);
        EXPECT_EQ(m_system.GetGroups().GetUnitList().Count(), 1);
        EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 1);

        // Ending the level unregisters the units without a UnitRemoved call for them. Lists, team
        // count and the unit's entry pointer are all reset.
        m_system.EndLevel();
        EXPECT_FALSE(m_system.IsUnitRegistered(&guard));
        EXPECT_EQ(m_system.GetGroups().GetUnitList().Count(), 0);
        EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 0);
        EXPECT_EQ(guard.GetAiData().entry, nullptr);
        // The level end must not make the unit dormant: the next round expects it to register at
        // once in OnLevelStarted.
        EXPECT_EQ(guard.GetState().flags & aiFLAG2_NOT_STARTED, 0u);
    }
    gsTEAMS::Get().Clear();
}

TEST_F(AiManager, AClassThatDelaysItsStartKeepsItsUnitsDormantThatManyUpdates)
{
    // A delay of 0 covers the immediate start and 2 the dormant one.
    for (const int32_t delay : {0, 2}) {
        SCOPED_TRACE(delay);
        // The description is declared before the unit and so is destroyed after it, which keeps
        // the raw pointer given to SetClassDesc valid for the unit's whole life.
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        desc->delayFramesSetupInitial = delay;
        aiUNIT unit;
        unit.SetClassDesc(desc.Get());
        // ApplyAbilities turns the class's delay into the dormant flag: set for 2, left clear for
        // 0.
        unit.ApplyAbilities();
        EXPECT_EQ((unit.GetState().flags & aiFLAG2_NOT_STARTED) != 0, delay > 0);
        m_system.StartLevel(false);
        unit.GetSubsystems().OnLevelStarted();
        // With a delay of 2, two WakeUp calls return false and the third registers the unit. With
        // 0 the loop body does not run and the first call already returns true.
        for (int32_t update = 0; update < delay; ++update) {
            EXPECT_FALSE(m_system.IsUnitRegistered(&unit)) << update;
            EXPECT_FALSE(unit.GetSubsystems().WakeUp()) << update;
        }
        EXPECT_TRUE(unit.GetSubsystems().WakeUp());
        EXPECT_TRUE(m_system.IsUnitRegistered(&unit));
        m_system.EndLevel();
    }
}

TEST_F(AiManager, AWakingUnitWatchesItsSurroundingsWhileAUnitNeutralToItIsListed)
{
    gsTEAMS& teams = gsTEAMS::Get();
    teams.Clear();
    for (const char* team : {"GUARDS", "RAIDERS"})
        teams.AddTeam(dsSTRID(team));
    // A relation has a direction, so both are set; otherwise one side could still count as neutral
    // to the other.
    teams.SetRelation(dsSTRID("GUARDS"), dsSTRID("RAIDERS"), gsTEAM_ENEMY);
    teams.SetRelation(dsSTRID("RAIDERS"), dsSTRID("GUARDS"), gsTEAM_ENEMY);
    m_system.StartLevel(false);
    aiUNIT first, second, raider;
    // The rows build on each other, since units started earlier stay listed. Their order decides
    // who is already there when the next unit wakes.
    struct CASE {
        aiUNIT* unit;
        const char* team;
        bool watches;
    };
    // Alone; beside a guard; a raider among guards only.
    for (const CASE& c :
         {CASE{&first, "GUARDS", false}, CASE{&second, "GUARDS", true}, CASE{&raider, "RAIDERS", false}}) {
        SCOPED_TRACE(c.team);
        ASSERT_NE(ai_test::GiveTeam(*c.unit, c.team), nullptr);
        // The bit is set by hand and the start decides whether it stays. The first guard finds
        // nobody and loses it. The second finds a guard, and as no relation was set inside the
        // team that one is neutral, so the bit stays. The raider finds two enemies and loses it.
        c.unit->GetState().enemyFlags |= aiENEMY_NOTICE_WATCH;
        c.unit->GetState().flags |= aiFLAG2_NOT_STARTED;
        // No countdown was set, so the result can be read right after this call, without a WakeUp.
        c.unit->GetSubsystems().OnLevelStarted();
        EXPECT_EQ((c.unit->GetState().enemyFlags & aiENEMY_NOTICE_WATCH) != 0, c.watches);
    }
    m_system.EndLevel();
    teams.Clear();
}

TEST_F(AiManager, AnEntryFollowsItsUnitsTeamAndNeverOutlivesIt)
{
    gsTEAMS::Get().Clear();
    for (const char* team : {"GUARDS", "RAIDERS"})
        gsTEAMS::Get().AddTeam(dsSTRID(team));
    const dsSTRID guards("GUARDS"), raiders("RAIDERS");
    // This unit stays a guard throughout. It shows that changes to the other one leave its entry
    // and its count alone.
    aiUNIT other;
    ASSERT_NE(ai_test::GiveTeam(other, "GUARDS"), nullptr);
    // Registration and activation are called by hand, in this order, in place of a level start.
    EXPECT_TRUE(m_system.RegisterUnit(&other));
    m_system.ActivateUnit(&other);
    {
        aiUNIT raider;
        ASSERT_NE(ai_test::GiveTeam(raider, "GUARDS"), nullptr);
        EXPECT_TRUE(m_system.RegisterUnit(&raider));
        m_system.ActivateUnit(&raider);
        EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 2);
        // Renaming the team moves the unit's active count with it: GUARDS goes from 2 to 1,
        // RAIDERS from 0 to 1. The entry's key changes too, while the number of entries stays the
        // same.
        aiSetTeamName(raider, "RAIDERS");
        EXPECT_EQ(raider.GetAiData().entry->GetTeam(), aiTeamKey(raiders));
        EXPECT_NE(aiTeamKey(raiders), aiTeamKey(guards));
        EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 1);
        EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(raiders), 1);
        aiSetTeamName(raider, "NOBODY");   // unknown: kept
        EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(raiders), 1);
        EXPECT_EQ(m_system.GetUnitEntries().Count(), 2);
    }
    // Destroyed without a notice, it is gone from the lists and its count.
    ASSERT_EQ(m_system.GetUnitEntries().Count(), 1);
    // The entry left is the other unit's. One that still pointed at the raider would now refer to
    // a destroyed object.
    EXPECT_EQ(m_system.GetUnitEntries()[0]->GetUnit(), &other);
    EXPECT_EQ(m_system.GetGroups().GetUnitList().Count(), 1);
    EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(raiders), 0);
    EXPECT_EQ(m_system.GetGroups().GetTeamActive().Get(guards), 1);
    EXPECT_EQ(aiTeamKey(dsSTRID()), 0u);
    gsTEAMS::Get().Clear();
}

TEST_F(AiManager, TheGamesDeathOfAKindReachesTheUnitsHealth)
{
    ASSERT_TRUE(atkRegisterAiFireable());
    // The service table is global, so a copy is kept and put back at the end of the test.
    const aiOBJECT_SERVICES saved = aiGetObjectServices();
    wpnRegisterAiServices();
    const auto die = aiGetObjectServices().dieByKind;
    ASSERT_NE(die, nullptr);
    aiUNIT guard;
    guard.SetUp();
    // The kill works through this property. The unit without it, further down, is left unchanged
    // by the same call.
    ASSERT_NE(ai_test::GiveProperty(guard, "ai_fireable"), nullptr);
    EXPECT_TRUE(m_system.RegisterUnit(&guard));
    // The test sends no UnitRemoved: the death itself has to set the removed flag and take the
    // unit out of the manager's list.
    die(guard, "REMOVE");
    EXPECT_NE(guard.GetState().conditionFlags & aiFLAG_REMOVED, 0u);
    EXPECT_FALSE(m_system.IsUnitRegistered(&guard));
    aiUNIT bare;   // no health: nothing happens
    die(bare, "REMOVE");
    EXPECT_EQ(bare.GetState().conditionFlags & aiFLAG_REMOVED, 0u);
    aiResetObjectServices();
    aiSetObjectServices(saved);
}

TEST_F(AiManager, LevelStartAndEndSetTheFlagsAndTheNavigation)
{
    EXPECT_EQ(m_system.GetManagerFlags(), uint32_t(aiMGR_CREATED));
    EXPECT_FALSE(m_system.IsAiActive(nullptr));
    m_system.StartLevel(false);
    navMANAGER* nav = m_system.GetNavManager();
    ASSERT_NE(nav, nullptr);
    // Index 1 is one of the virtual waypoints that a level start creates. They take indices 0 and
    // 1, so waypoints added later begin at 2, as "kept" does below.
    EXPECT_EQ(nav->FindWaypoint("wp-dest"), 1);
    // The reset mark lasts from the level start to the first Update, which clears it and sets the
    // updated flag.
    EXPECT_TRUE(m_system.IsJustReset());
    aiUNIT unit;
    EXPECT_TRUE(m_system.IsAiActive(&unit));
    m_system.Update();
    EXPECT_FALSE(m_system.IsJustReset());
    EXPECT_EQ(m_system.GetManagerFlags() & aiMGR_UPDATED, uint32_t(aiMGR_UPDATED));

    nav->FindOrAddWaypoint("kept");
    m_system.StartLevel(true);   // a reload keeps the waypoints
    EXPECT_EQ(nav->FindWaypoint("kept"), 2);

    m_system.EndLevel();
    EXPECT_EQ(m_system.GetManagerFlags() & (aiMGR_RUNNING | aiMGR_LEVEL_END), 0u);
    // The level end empties the whole list, virtual waypoints included; the next start has to
    // create them again.
    EXPECT_EQ(nav->WaypointCount(), 0);
    EXPECT_FALSE(m_system.IsAiActive(&unit));
    // Forcing makes living units active with no level running, but it does not override the dead
    // flag checked last.
    m_system.ForceActive();
    EXPECT_TRUE(m_system.IsAiActive(&unit));
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_FALSE(m_system.IsAiActive(&unit));
}

// A level started again without an end keeps what the navigation holds;
// after its end (a restart of the same level) its waypoints, which went
// with the end, are loaded from the scene again.
TEST_F(AiManager, ARestartedLevelLoadsItsWaypointsAgain)
{
    objSCENE scene;
    objSetScene(&scene);
    gsSetCurrentLevelName("restarted");
    const dsSTRING waypoints("Navigation { WayPoints { array = [ { name = \"post\" } ] } }");
    scene.text = waypoints;
    m_system.LevelStart();
    navMANAGER& nav = *m_system.GetNavManager();
    EXPECT_GE(nav.FindWaypoint("post"), 2);
    // This waypoint is not in the scene text, which makes it a marker: it survives as long as the
    // list is kept and is gone once the list is rebuilt from the scene.
    nav.FindOrAddWaypoint("kept");
    // Same level name and no end in between, so the waypoints are not rebuilt and the marker is
    // still found.
    m_system.LevelStart();
    EXPECT_GE(nav.FindWaypoint("kept"), 2);

    m_system.LevelEnd();
    EXPECT_EQ(nav.WaypointCount(), 0);
    scene.text = waypoints;   // the level's load reads its scene again
    m_system.LevelStart();
    EXPECT_GE(nav.FindWaypoint("post"), 2);
    // The marker is gone while "post" is back, so the list was read from the scene again and not
    // merely kept.
    EXPECT_EQ(nav.FindWaypoint("kept"), -1);
    m_system.LevelEnd();
    gsSetCurrentLevelName(nullptr);
    // The scene is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    objSetScene(nullptr);
}

// Broken data the AI goes on after is named on the error output: a
// behaviour file that does not parse or holds nothing, a scene whose
// "Navigation" section does not read. A game without the file says nothing.
TEST_F(AiManager, BrokenDataItGoesOnAfterIsNamed)
{
    tvxtest::MEMORY_FILES files;
    // The loader is shared. Its earlier preprocessor is put back after the loop, because this one
    // is a local object.
    INCLUDE_PREPROCESSOR* previous = psLOADER::Get()->SetIncludePreprocessor(&files);
    const struct {
        const char* what;
        // A std::string carries its own length, so the text with the zero byte keeps what follows
        // it: 12 bytes in its first line and 8 in the second make the 20 passed.
        std::string text;   // null: no file
        const char* said;   // the start of the one line said; null: none
    } cases[] = {
        {"missing", std::string(), nullptr},
        {"a zero byte", std::string("a { x = 1 }\nb { \0 }\n", 20), "behav.ps("},
        {"cut", "a { x = 1 }\nb { y = ", "behav.ps("},
        {"empty", "", "behav.ps: no behaviour descriptors\n"},
    };
    for (const auto& c : cases) {
        files.files.clear();
        // The case is told by its name, not by its text: "empty" has the same empty string but
        // needs a file to exist.
        if (std::strcmp(c.what, "missing") != 0)
            files.files["behav.ps"] = c.text;
        aiSYSTEM system;
        tvxtest::ERROR_CAPTURE errors;
        // Loading succeeds for every row. Broken data costs one line on the error output, not the
        // load.
        EXPECT_TRUE(system.LoadData()) << c.what;
        if (!c.said) {
            EXPECT_TRUE(errors.Lines().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(errors.Lines().size(), 1u) << c.what;
        // rfind with position 0 matches at the start or not at all, so this is a prefix test.
        EXPECT_EQ(errors.Lines()[0].rfind(c.said, 0), 0u) << c.what << ": " << errors.Lines()[0];
        // The file named once (the faulty line may follow the message).
        EXPECT_EQ(errors.Lines()[0].find("behav.ps", 1), std::string::npos) << c.what << ": " << errors.Lines()[0];
    }
    psLOADER::Get()->SetIncludePreprocessor(previous);

    objSCENE scene;
    objSetScene(&scene);
    // The running level's file name begins the message expected below.
    gsSetRunningLevelFile("levels/broken.lg");
    scene.text = dsSTRING("Navigation { WayPoints { array = [ { name = ");
    {
        // The capture is limited to this block, so it takes in what StartLevel says and not the
        // level end after it.
        tvxtest::ERROR_CAPTURE errors;
        m_system.StartLevel(false);
        ASSERT_EQ(errors.Lines().size(), 1u);
        EXPECT_EQ(errors.Lines()[0].rfind("levels/broken.lg: the scene's waypoints: ", 0), 0u) << errors.Lines()[0];
    }
    m_system.EndLevel();
    gsSetRunningLevelFile(nullptr);
    objSetScene(nullptr);
}

TEST_F(AiManager, NearestNavNodeWithinAHundred)
{
    m_system.StartLevel(false);
    navMANAGER& nav = *m_system.GetNavManager();
    const auto add = [&](const char* name, const m3dV& at) {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(at);
        return nav.AddWaypoint(node);
    };
    EXPECT_EQ(m_system.NearestNavNode({0.0f, 0.0f, 0.0f}), -1);   // the virtual ones do not count
    // 150 away from the origin is beyond the reach of 100, so the query there still finds nothing.
    const int32_t far = add("far", {150.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_system.NearestNavNode({0.0f, 0.0f, 0.0f}), -1);
    const int32_t near = add("near", {90.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_system.NearestNavNode({0.0f, 0.0f, 0.0f}), near);
    // Both are in reach here, 10 and 50 away, so the nearer one is chosen, not the one added last.
    EXPECT_EQ(m_system.NearestNavNode({140.0f, 0.0f, 0.0f}), far);
}

TEST_F(AiManager, AutoDomainLeavesADeadUnitAlone)
{
    aiUNIT unit;
    // 5 is a marker: the later checks show whether the call wrote to the field.
    unit.GetAiData().navDomain = 5;
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    // The 0 means that the request was accepted; it is not a domain index. The index is kept in
    // navDomain, which stays 5.
    EXPECT_EQ(m_system.SetUnitDomain(&unit, "AUTO"), 0);
    EXPECT_EQ(unit.GetAiData().navDomain, 5);
    unit.GetState().conditionFlags = 0;
    // A fixed domain blocks the automatic choice in the same way as death does.
    unit.GetAiData().navDomainFixed = true;
    EXPECT_EQ(m_system.SetUnitDomain(&unit, "AUTO"), 0);
    EXPECT_EQ(unit.GetAiData().navDomain, 5);
    unit.GetAiData().navDomainFixed = false;
    // No navigation domains: none chosen, no name found.
    EXPECT_EQ(m_system.SetUnitDomain(&unit, "AUTO"), 0);
    // This time the choice did run: the marker is overwritten with -1, which stands for no domain.
    EXPECT_EQ(unit.GetAiData().navDomain, -1);
    EXPECT_EQ(m_system.SetUnitDomain(&unit, "hall"), -1);
    EXPECT_EQ(m_system.SetUnitDomain(nullptr, "AUTO"), -1);
}

TEST_F(AiManager, SmartObjectsAndMotionConstants)
{
    // The entity exists under this name, so the null result below comes from its lack of a smart
    // object and not from a failed name search.
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(m_system.FindSmartObject("crate"), nullptr);   // no smart object on it
    EXPECT_EQ(m_system.FindSmartObject("nothing"), nullptr);
    EXPECT_EQ(m_system.FindSmartObject(nullptr), nullptr);
    EXPECT_EQ(m_system.MotionConstants().gravity.y, -9.8f);
    EXPECT_EQ(m_system.MotionConstants().first, 1.5f);
}

TEST_F(AiManager, DumpNameList)
{
    EXPECT_EQ(aiSYSTEM::DumpNameList({}), dsSTRING("[none]"));
    dsVECTOR<dsSTRING> names;
    names.Push(dsSTRING("a"));
    names.Push(dsSTRING("b"));
    // Each name is preceded by a line break and a tab, so the list begins on a new line after
    // whatever text comes before it.
    EXPECT_EQ(aiSYSTEM::DumpNameList(names), dsSTRING("\r\n\ta\r\n\tb"));
}

// Fixture for the domain system itself. It has no current AI system; the test that needs one
// creates it locally.
class NavDomains : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // If this fails, gtest skips the test body, so the tests can rely on the general domain
        // descriptions being registered.
        ASSERT_TRUE(gsDomainRegisterAll());
    }
    void TearDown() override
    {
        // Some tests register navigation domains and one releases them itself. Releasing again is
        // harmless, so this needs no check.
        navReleaseDomains();
        EntityTest::TearDown();
    }
};

TEST_F(NavDomains, RegisteredFoundIgnoringCaseAndReleasedOnce)
{
    // Searching before anything is registered gives null.
    EXPECT_EQ(navFindDomain("Hall"), nullptr);
    ASSERT_TRUE(navRegisterDomains());
    BRAND_KIND* brand = iaGetActorBrand();
    ASSERT_NE(brand->FindDesc("dom_nav"), nullptr);
    EXPECT_EQ(brand->FindDesc("dom_nav")->parent, brand->FindDesc("domain"));
    EXPECT_EQ(brand->FindDesc("dom_nav_sys")->parent, brand->FindDesc("domain_sys"));
    gsDOMAIN_SYS* system = navGetDomainSystem();
    ASSERT_NE(system, nullptr);
    // The node is a local object added by address; the domains are released before it goes out of
    // scope.
    m3dOBJECT node;
    node.SetName("Hall");
    system->AddDomain("dom_nav", &node);
    ASSERT_EQ(system->GetDomains().Count(), 1);
    ASSERT_NE(navFindDomain("hALL"), nullptr);
    // Case is ignored in the search, but the domain keeps the spelling of its node's name.
    EXPECT_EQ(navFindDomain("hALL")->GetName(), dsSTRING("Hall"));
    EXPECT_EQ(navFindDomain(nullptr), nullptr);
    navReleaseDomains();
    EXPECT_EQ(navFindDomain("Hall"), nullptr);
    navReleaseDomains();
    EXPECT_EQ(navGetDomainSystem(), nullptr);
}

TEST_F(NavDomains, AutoChoosesTheDomainWithTheNearestWaypointTheEarlierOnTies)
{
    ASSERT_TRUE(navRegisterDomains());
    aiSYSTEM system;
    system.StartLevel(false);
    navMANAGER& nav = *system.GetNavManager();
    const auto add = [&](const char* name, const m3dV& at) {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(at);
        return nav.AddWaypoint(node);
    };
    add("c", {1.0f, 0.0f, 1.0f});
    const int32_t blocked = add("blocked", {1.9f, 0.0f, 1.5f});
    // The flag is set on the stored waypoint, after the local node was handed to AddWaypoint and
    // its index came back.
    nav.GetWaypointAt(blocked)->flags |= navNODE_BLOCKED;
    add("d", {2.5f, 0.0f, 1.5f});
    gsDOMAIN_SYS* domains = navGetDomainSystem();
    // Domain 0: the square x, z in [0, 2] (open upwards); domain 1: a volume
    // without triangles, which holds every point.
    std::unique_ptr<m3dOBJECT> square = ai_test::Square("square", 0.0f, 0.0f, 2.0f, 0.0f);
    m3dOBJECT everywhere;
    everywhere.SetName("everywhere");
    // The order of adding gives the domains their indices and thereby decides ties.
    domains->AddDomain("dom_nav", square.get());
    domains->AddDomain("dom_nav", &everywhere);
    ASSERT_EQ(domains->GetDomains().Count(), 2);
    // The square's volume is built before ChooseDomain asks which points lie inside it.
    ASSERT_TRUE(domains->GetDomains()[0]->GetVolume().Build());

    // Both hold c, the nearest usable waypoint: the earlier wins.
    EXPECT_EQ(system.ChooseDomain({1.0f, 1.0f, 1.0f}), 0);
    // The blocked waypoint does not count; d, outside the square, is nearer.
    EXPECT_EQ(system.ChooseDomain({1.9f, 1.0f, 1.5f}), 1);
    // Only the second holds the point.
    EXPECT_EQ(system.ChooseDomain({5.0f, 1.0f, 5.0f}), 1);

    aiUNIT unit;
    // Distances from here: the blocked waypoint 1.0, d about 1.17, c about 1.44. The square offers
    // c and the other domain d, so domain 1 wins. If the blocked waypoint counted, both would tie
    // at 1.0 and domain 0 would win.
    unit.SetPosition({1.9f, 1.0f, 1.5f});
    EXPECT_EQ(system.SetUnitDomain(&unit, "AUTO"), 0);
    EXPECT_EQ(unit.GetAiData().navDomain, 1);
    // A name is matched without regard to case, and it replaces the domain that AUTO chose. The 0
    // returned again means success, while the 0 in navDomain is the square's index.
    EXPECT_EQ(system.SetUnitDomain(&unit, "SQUARE"), 0);
    EXPECT_EQ(unit.GetAiData().navDomain, 0);
}

}   // namespace
