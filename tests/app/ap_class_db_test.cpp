// Class databases: bases loaded in place, registries by key, the fallback
// database, the search folders present only while a database loads, and
// chains of bases that come back to a database being loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/app/ap_class_db.h"
#include "engine/app/ws_application.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/memory_files.h"
#include "tests/support/source_path.h"

namespace {

class VALUE_DESC : public sslDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        sslDESC::DeclareFields(section, context);
        value = section.GetIntDef("value", value);
    }
    int value = 0;
};

// A registry that counts its post-load and finishing operations.
class COUNTING_BRAND : public BRAND {
public:
    explicit COUNTING_BRAND(const char* name) : BRAND(name, false) {}
    void RegisterListedClasses() override { ++listed; }
    void ParseAll() override
    {
        ++parsed;
        BRAND::ParseAll();
    }
    int listed = 0;
    int parsed = 0;
};

std::string FixtureRoot() { return tvxtest::SourcePath("tests/app/fixtures/clsdb").string(); }

bool HasSearchFolder(const dsSTRING& folder)
{
    for (const dsSTRING& d : psGetIncludePreprocessor().GetSearchDirectories())
        if (d == folder)
            return true;
    return false;
}

class ClassDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apConfigSetString("Level", "pathPS", FixtureRoot().c_str());
        apConfigSetString("Level", "pathCommonPS", "common_root");
        apResetClassDbPaths();

        actors = new COUNTING_BRAND("entities");
        ASSERT_EQ(BRAND_LIST::Instance()->FindBrand("entities"), actors);
        RegisterClass<VALUE_DESC>("actor_root", "null", actors);
        capitals = new COUNTING_BRAND("Bases");
        RegisterClass<VALUE_DESC>("bases_root", "null", capitals);

        const gsSTARTUP_PARAMS params{};
        app = new wsAPPLICATION(wsAPP_IDENTITY{"Drovanet", &params, "5.48", 1});
    }
    void TearDown() override
    {
        delete app;
        delete actors;
        delete capitals;
        apConfigDestroyGlobal();
        apResetClassDbPaths();
    }

    int Value(const char* name) const
    {
        const BRAND_ENTRY* entry = actors->FindDesc(name);
        return entry ? static_cast<const VALUE_DESC*>(entry->prototype.Get())->value : -1;
    }

    COUNTING_BRAND* actors = nullptr;
    COUNTING_BRAND* capitals = nullptr;
    wsAPPLICATION* app = nullptr;
};

TEST_F(ClassDatabase, LoadsBasesInPlaceAndEveryListedClass)
{
    LoadClassDatabase(app, "initial.clsdb", true);

    // The common base registered "base_actor" before "soldier" was read, so
    // the soldier derives from it; a class without its file is skipped.
    const BRAND_ENTRY* soldier = actors->FindDesc("soldier");
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(soldier->parent, nullptr);
    EXPECT_EQ(std::string(soldier->parent->name.CStr()), "base_actor");
    EXPECT_EQ(Value("soldier"), 3);
    EXPECT_EQ(Value("base_actor"), 1);
    EXPECT_EQ(actors->FindDesc("no_file"), nullptr);
    EXPECT_EQ(soldier->tag, BRAND_TAG_COMMON);
    EXPECT_FALSE(soldier->isCodeRegistered);

    // "Bases" is a registry name, not the list of bases.
    ASSERT_NE(capitals->FindDesc("capital"), nullptr);
    EXPECT_EQ(capitals->listed, 1);

    // Post-load once per key naming the registry in each file read (common,
    // initial); every registry parsed once at the end.
    EXPECT_EQ(actors->listed, 2);
    EXPECT_EQ(actors->parsed, 1);
    EXPECT_EQ(capitals->parsed, 1);
}

TEST_F(ClassDatabase, ALevelDatabaseTagsItsClassesForRemoval)
{
    LoadClassDatabase(app, "common.clsdb", false);
    const BRAND_ENTRY* base = actors->FindDesc("base_actor");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->tag, BRAND_TAG_LEVEL);
    EXPECT_EQ(actors->listed, 0);   // no post-load for a level's database
}

TEST_F(ClassDatabase, AnUnreadableDatabaseFallsBackToTheApplicationsName)
{
    LoadClassDatabase(app, "nothing_here.clsdb", true);
    EXPECT_EQ(Value("fallback_class"), 12);

    // Without an application there is no second name: nothing loads, and
    // the registries are still finished.
    const int parsedBefore = actors->parsed;
    LoadClassDatabase(nullptr, "nothing_here_either.clsdb", true);
    EXPECT_EQ(actors->parsed, parsedBefore + 1);
}

// A chain of bases that comes back to a file being loaded (in any letter
// case) is cut there; the classes of every file are still registered.
TEST_F(ClassDatabase, ACycleOfBasesIsCutWhereItCloses)
{
    LoadClassDatabase(app, "loop_a.clsdb", false);
    EXPECT_EQ(Value("a_class"), 10);
    EXPECT_EQ(Value("b_class"), 11);
    EXPECT_EQ(actors->listed, 0);

    // A database naming itself reads once.
    const int parsedBefore = actors->parsed;
    LoadClassDatabase(app, "self.clsdb", false);
    EXPECT_EQ(actors->parsed, parsedBefore + 1);
}

// A base that several databases name (a lattice of them here, two a
// level, each naming both of the next: 2^30 ways down) is read once.
TEST_F(ClassDatabase, ABaseNamedManyTimesIsReadOnce)
{
    tvxtest::MEMORY_FILES files;
    files.ignoreFolders = true;
    constexpr int kLevels = 30;
    for (int level = 0; level < kLevels; ++level)
        for (const char* side : {"a", "b"}) {
            const std::string next = std::to_string(level + 1);
            files.files["d" + std::to_string(level) + side + ".clsdb"] =
                level + 1 < kLevels ? "bases = [\"d" + next + "a.clsdb\", \"d" + next + "b.clsdb\"]\n" : "";
        }
    psLOADER::Get()->SetIncludePreprocessor(&files);
    EXPECT_EQ(LoadClassDatabase(nullptr, "d0a.clsdb", false), apCLASS_DB_LOAD::LOADED);
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    EXPECT_EQ(files.totalReads, 2 * kLevels - 1);
    for (const auto& [name, reads] : files.reads)
        EXPECT_EQ(reads, name == "d0b.clsdb" ? 0 : 1) << name;
}

std::vector<std::string> g_errors;
void KeepError(const char* text) { g_errors.push_back(text ? text : ""); }

// Every fault a database load meets reaches the error output with the file,
// the line and the text, and the load answers FAULTY; what could be read is
// still registered. A database that is not there at all is NOT_FOUND, said
// once.
TEST_F(ClassDatabase, FaultsReachTheErrorOutputWithFileLineAndText)
{
    struct CASE {
        const char* database;
        apCLASS_DB_LOAD result;
        std::vector<std::string> errors;   // the start of each error text, in order
        bool classLoaded;                  // a_class registered all the same
    };
    const CASE cases[] = {
        {"common.clsdb", apCLASS_DB_LOAD::LOADED, {}, false},
        {"fault_syntax.clsdb", apCLASS_DB_LOAD::FAULTY, {"fault_syntax.clsdb(3): "}, false},
        {"fault_include.clsdb",
         apCLASS_DB_LOAD::FAULTY,
         {"fault_include.clsdb: Can't open file no_such_file.ps"},
         false},
        {"fault_cycle.clsdb",
         apCLASS_DB_LOAD::FAULTY,
         {"fault_cycle.clsdb: Include cycle: file fault_cycle.clsdb is already being included"},
         false},
        {"fault_inner.clsdb", apCLASS_DB_LOAD::FAULTY, {"fault_inner.clsdb: fault_inner_inc.ps (2) : "}, false},
        {"fault_base.clsdb",
         apCLASS_DB_LOAD::FAULTY,
         {"fault_base.clsdb: the base class database no_such_base.clsdb cannot be found; skipped"},
         true},
        {"loop_a.clsdb",
         apCLASS_DB_LOAD::FAULTY,
         {"loop_a.clsdb: class database LOOP_A.clsdb names itself among its bases; skipped"},
         true},
    };
    const osOUTPUT_HOOK previous = osSetErrorOutputHook(&KeepError);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.database);
        g_errors.clear();
        actors->RemoveTagged();
        // Without an application: no second name is tried.
        EXPECT_EQ(LoadClassDatabase(nullptr, c.database, false), c.result);
        ASSERT_EQ(g_errors.size(), c.errors.size());
        for (size_t i = 0; i < c.errors.size(); ++i)
            EXPECT_EQ(g_errors[i].rfind(c.errors[i], 0), 0u) << g_errors[i];
        EXPECT_EQ(Value("a_class") == 10, c.classLoaded);
    }

    g_errors.clear();
    EXPECT_EQ(LoadClassDatabase(nullptr, "nothing_here.clsdb", false), apCLASS_DB_LOAD::NOT_FOUND);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].rfind("class database nothing_here.clsdb cannot be found (folders searched: ", 0), 0u)
        << g_errors[0];
    // With the application's name as the second name, both are named; a
    // faulty first file stays a fault even when the second one loads.
    g_errors.clear();
    EXPECT_EQ(LoadClassDatabase(app, "fault_syntax.clsdb", false), apCLASS_DB_LOAD::FAULTY);
    EXPECT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(Value("fallback_class"), 12);
    osSetErrorOutputHook(previous);
}

TEST_F(ClassDatabase, SearchFoldersArePresentOnlyWhileADatabaseLoads)
{
    dsSTRING folders[4];
    apGetClassDbSearchFolders(folders);
    EXPECT_EQ(std::string(folders[0].CStr()), FixtureRoot() + "\\classes");
    EXPECT_EQ(std::string(folders[1].CStr()), "common_root\\classes");
    EXPECT_EQ(std::string(folders[2].CStr()), "common_root\\game\\mp");
    EXPECT_EQ(std::string(folders[3].CStr()), "common_root\\game\\singl");

    // Outside a load the file is not found: its folder is not searched.
    EXPECT_FALSE(LoadClassDatabaseFile(app, "common.clsdb", true));
    LoadClassDatabase(app, "common.clsdb", true);
    EXPECT_NE(actors->FindDesc("base_actor"), nullptr);
    for (const dsSTRING& folder : folders)
        EXPECT_FALSE(HasSearchFolder(folder)) << folder.CStr();

    // A folder that was listed before the load stays listed after it.
    psGetIncludePreprocessor().AddSearchDirectory(folders[1].CStr(), true);
    LoadClassDatabase(app, "common.clsdb", true);
    EXPECT_TRUE(HasSearchFolder(folders[1]));
    psGetIncludePreprocessor().RemoveSearchDirectory(folders[1].CStr());
}

TEST_F(ClassDatabase, MissingPathKeysGiveTheCurrentFolder)
{
    apConfigDestroyGlobal();
    apResetClassDbPaths();
    dsSTRING folders[4];
    apGetClassDbSearchFolders(folders);
    EXPECT_EQ(std::string(folders[0].CStr()), ".\\classes");
    EXPECT_EQ(std::string(folders[3].CStr()), ".\\game\\singl");
}

}   // namespace
