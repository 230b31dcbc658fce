// The difficulty system "difficulty_sys": its level, its value lookup in
// the ordinary and co-op tables, and its script functions.
#include "engine/world/ws_difficulty.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/app/shell_test_support.h"

namespace {

// Three levels; "speed" is co-op only, "short" has one value, "pair" two,
// "health" four and "word" a text in the middle.
constexpr const char* kTables = "diffMap {\n"
                                "  damage { values = [0.5 1 2] }\n"
                                "  health { values = [3 2 1 9] }\n"
                                "  short { values = [7] }\n"
                                "  pair { values = [5 6] }\n"
                                "  word { values = [1 \"fast\" 3] }\n"
                                "}\n"
                                "coopDiffMap {\n"
                                "  damage { values = [0.25 0.75 1.5] }\n"
                                "  speed { values = [4 5 6] }\n"
                                "}\n";

// Every test starts from a newly made script system, actor manager and difficulty system. The
// process services underneath are started once and shared, so TearDown must also undo what a test
// leaves in them.
class Difficulty : public ::testing::Test {
protected:
    // The order follows the dependencies: the script system and the actor manager are there before
    // the actor classes are registered, and the difficulty system is created last, on top of those
    // classes.
    void SetUp() override
    {
        shelltest::StartProcessServices();
        sslGetSystem()->Init();
        ASSERT_TRUE(iaMANAGER::Get().Init());
        ASSERT_TRUE(iaRegisterActorClasses());
        ASSERT_TRUE(wsCreateDifficultySystem());
        ASSERT_NE(wsGetDifficultySystem(), nullptr);
    }
    // Goes roughly backwards through SetUp. Started actors are removed before their classes are
    // released, and "IsCoop" is put back because the variable belongs to the process and would
    // otherwise carry into the next test.
    void TearDown() override
    {
        wsReleaseDifficultySystem();
        shelltest::SetVar("IsCoop", false);
        iaMANAGER::Get().RemoveAll();
        iaReleaseActorClasses();
        sslGetSystem()->Term();
    }

    // A started actor of a class under "difficulty_sys" with the section.
    static wsDIFFICULTY_SYS* System(const char* cls, const char* text)
    {
        const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(text), "x", "", "mem");
        // EXPECT rather than ASSERT, because googletest's fatal checks can only return from a void
        // function and this one returns a pointer. After a failed derivation the code goes on to
        // the creation below.
        EXPECT_NE(iaGetActorBrand()->DeriveDesc(cls, wsDIFFICULTY_CLASS, section), nullptr);
        // The cast gives null both when no actor was made and when it is of another type, so
        // callers check the result before using it.
        auto* system = dynamic_cast<wsDIFFICULTY_SYS*>(iaCreateActorByClass(cls));
        // An actor that fails to start is deleted here, since nobody else would do it. One that
        // started stays with the manager until RemoveAll in TearDown, so tests never delete it.
        if (system && !iaMANAGER::Get().StartObject(system, 0)) {
            delete system;
            return nullptr;
        }
        return system;
    }
    // Chooses which table GetValue reads: diffMap when off, coopDiffMap when on.
    static void SetCoop(bool on) { shelltest::SetVar("IsCoop", on); }
};

// Uses the object wsCreateDifficultySystem made, which was given no tables. The neutral answer 1
// leaves a value unchanged when a caller multiplies by it.
TEST_F(Difficulty, AFreshObjectIsAtLevelOneAndWithoutTablesAnswersOne)
{
    wsDIFFICULTY_SYS* system = wsGetDifficultySystem();
    EXPECT_EQ(system->GetUpdatePriority(), 70);
    EXPECT_EQ(system->GetDifficultyLevel(0), 1);
    EXPECT_EQ(system->GetValue("damage", 0), 1.0f);
    system->SetDifficultyLevel(0, 0);
    EXPECT_EQ(system->GetDifficultyLevel(0), 1) << "no level count: nothing is set";
}

// The count comes from "damage", the first array, with three values. The four values of "health"
// do not raise it, so levels 0 to 2 are accepted.
TEST_F(Difficulty, LevelsAreSetOnlyWithinTheCountOfTheFirstArray)
{
    wsDIFFICULTY_SYS* system = System("t_diff", kTables);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->GetDifficultyDesc(), nullptr);
    EXPECT_EQ(system->GetDifficultyDesc()->GetLevelCount(), 3);
    EXPECT_EQ(system->GetDifficultyLevel(0), 1);
    system->SetDifficultyLevel(5, 0);
    EXPECT_EQ(system->GetDifficultyLevel(0), 1);
    // 3 is the first level past the end and -1 the last one before the start. Both are ignored
    // rather than clamped, so the level stays 1.
    system->SetDifficultyLevel(3, 0);
    system->SetDifficultyLevel(-1, 0);
    EXPECT_EQ(system->GetDifficultyLevel(1), 1);
    // Set through player 1 and read through player 0: the player argument does not select a
    // separate level.
    system->SetDifficultyLevel(0, 1);
    EXPECT_EQ(system->GetDifficultyLevel(0), 0) << "one level for every player";
}

TEST_F(Difficulty, ValuesComeFromTheTableOfTheGameAtTheLevel)
{
    wsDIFFICULTY_SYS* system = System("t_diff", kTables);
    ASSERT_NE(system, nullptr);
    struct CASE {
        bool coop;
        int32_t level;
        const char* name;
        float expected;
    };
    // Arrays are fitted to three levels: "short" becomes 7, 0, 0 and "health" loses its 9. The
    // text in "word" reads as 0 but keeps its place, so level 2 still finds 3. A name missing from
    // the chosen table gives 1, even if the other table has it: "health" in co-op, "speed" outside
    // it.
    const CASE cases[] = {
        {false, 1, "damage", 1.0f}, {false, 2, "damage", 2.0f},  {false, 0, "health", 3.0f},
        {false, 2, "health", 1.0f}, {false, 1, "unknown", 1.0f}, {false, 1, "speed", 1.0f},
        {true, 2, "damage", 1.5f},  {true, 0, "speed", 4.0f},    {true, 1, "health", 1.0f},
        {false, 0, "short", 7.0f},  {false, 1, "short", 0.0f},   {false, 2, "short", 0.0f},
        {false, 1, "pair", 6.0f},   {false, 2, "pair", 0.0f},    {false, 1, "word", 0.0f},
        {false, 2, "word", 3.0f},   {false, 2, "", 1.0f},        {false, 1, "never_interned_difficulty_name", 1.0f},
    };
    // The rows share one system, so each sets both the mode and the level and depends on nothing
    // from the row before. The exact float comparison holds because the expected values are
    // exactly representable.
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.coop ? " co-op" : "") + " level " + std::to_string(c.level));
        SetCoop(c.coop);
        system->SetDifficultyLevel(c.level, 0);
        EXPECT_EQ(system->GetValue(c.name, 0), c.expected);
    }
}

TEST_F(Difficulty, ScriptFunctionsSetAndReadTheLevel)
{
    wsDIFFICULTY_SYS* system = System("t_diff", kTables);
    ASSERT_NE(system, nullptr);
    // The snippets below run on this script object, so without it there is nothing to call.
    ASSERT_FALSE(system->GetSslObj().IsNull());
    // Compiles the text and runs it as if it were code of the system's own object. A failed ASSERT
    // leaves only the lambda, and the test continues with its next check.
    const auto run = [&](const char* text) {
        sslSTANDALONE_FUNC code;
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        system->GetSslObj().CallStandalone(code);
    };
    run("SetDifficultyLevel(2, 1)");
    EXPECT_EQ(system->GetDifficultyLevel(0), 2);
    run("SetDifficultyLevel(0)");
    EXPECT_EQ(system->GetDifficultyLevel(0), 0) << "the default playerID counts as given";
    // Scripts meet the same range check as C++ callers: 9 is ignored and the level stays 0.
    run("SetDifficultyLevel(9, 0)");
    EXPECT_EQ(system->GetDifficultyLevel(0), 0);
    // Reads 0 and sets 0 + 2 = 2, which shows that the getter returns a usable number to the
    // script and also works without its player argument.
    run("SetDifficultyLevel(GetDifficultyLevel() + 2, 0)");
    EXPECT_EQ(system->GetDifficultyLevel(0), 2);
}

TEST_F(Difficulty, EveryEntryHoldsOneValuePerLevel)
{
    wsDIFFICULTY_SYS* system = System("t_diff", kTables);
    ASSERT_NE(system, nullptr);
    const wsDIFFICULTY_DESC* desc = system->GetDifficultyDesc();
    ASSERT_NE(desc, nullptr);
    // Goes through pointers so that the two tables are visited in place; a list of the tables
    // themselves would copy them.
    for (const wsDIFFICULTY_DESC::TABLE* table : {&desc->GetDiffMap(), &desc->GetCoopDiffMap()})
        for (const wsDIFFICULTY_DESC::ENTRY& entry : *table) {
            SCOPED_TRACE(entry.name.GetStr());
            EXPECT_EQ(entry.values.size(), 3u) << "a four-value array keeps three, a short one is padded";
        }
}

TEST_F(Difficulty, ADerivedClassReplacesItsOwnNamesAndKeepsTheOthers)
{
    // The base class has to be registered first, because the derivation below names it as its
    // parent. Starting an actor of it is a side effect of using System.
    ASSERT_NE(System("t_diff_base", kTables), nullptr);
    // The derived class's first array has two values: the inherited tables
    // have fixed three levels already.
    const psSECTION section =
        psLOADER::Get()->ParseText(dsSTRING("diffMap { damage { values = [10 20] } }\n"), "x", "", "mem");
    ASSERT_NE(iaGetActorBrand()->DeriveDesc("t_diff_derived", "t_diff_base", section), nullptr);
    // Created by hand because System derives straight from the built-in difficulty class, not from
    // "t_diff_base".
    auto* system = dynamic_cast<wsDIFFICULTY_SYS*>(iaCreateActorByClass("t_diff_derived"));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(system, 0));
    EXPECT_EQ(system->GetDifficultyDesc()->GetLevelCount(), 3);
    struct CASE {
        bool coop;
        int32_t level;
        const char* name;
        float expected;
    };
    // The new "damage" is fitted to the inherited three levels as 10, 20, 0. The other ordinary
    // names keep their base values, and co-op "damage" still gives 1.5 at level 2, since only the
    // diffMap entry was replaced.
    const CASE cases[] = {
        {false, 0, "damage", 10.0f}, {false, 1, "damage", 20.0f}, {false, 2, "damage", 0.0f},
        {false, 0, "health", 3.0f},  {false, 0, "short", 7.0f},   {true, 2, "damage", 1.5f},
        {true, 0, "speed", 4.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.coop ? " co-op" : "") + " level " + std::to_string(c.level));
        SetCoop(c.coop);
        system->SetDifficultyLevel(c.level, 0);
        EXPECT_EQ(system->GetValue(c.name, 0), c.expected);
    }
}

}   // namespace
