// The parameter-script loader for scripts: file choice, the cache, its
// natives and its object.
#include "tests/scripts/script_side_test_support.h"

using namespace script_side_test;

namespace {

// Checks which file the loader picks for a parameter script and when it reads again. LoadPS reads
// at every call, while GetPS answers from the cache if it can; the flag of both decides whether a
// fresh section is saved. The tests tell the cases apart by the file reads counted in the fixture
// and by whether two sections are the same object. Scripts reach the same loader and cache through
// the object "sslPSLoader".
class PsLoaderTest : public ScriptSideTest {
protected:
    static std::string Which(const psSECTION& section)
    {
        // The default matches none of the expected values, so a section without the key shows up
        // as a mismatch.
        return section.GetStringDef("which", dsSTRING("<none>")).CStr();
    }

    void SetUp() override
    {
        ScriptSideTest::SetUp();
        // Loader() dereferences this pointer without a check. A fatal failure here keeps the test
        // body from running.
        ASSERT_NE(sslGetPSLoader(), nullptr);
    }

    static sslPS_LOADER& Loader() { return *sslGetPSLoader(); }
};

TEST_F(PsLoaderTest, ThePlatformFileIsPreferred)
{
    EXPECT_EQ(Which(Loader().LoadPS(dsSTRID("cfg"), false)), "pc");
    EXPECT_EQ(files.Reads("cfg_pc"), 1);
    EXPECT_EQ(files.Reads("cfg"), 0);
    EXPECT_EQ(Which(Loader().LoadPS(dsSTRID("only"), false)), "only");
    // "only" has no platform file, but the attempt still counts as a read. The plain file is tried
    // after it.
    EXPECT_EQ(files.Reads("only_pc"), 1);
    EXPECT_EQ(files.Reads("only"), 1);
    // Both loads passed false, so neither section was kept.
    EXPECT_EQ(Loader().GetCacheCount(), 0);
}

TEST_F(PsLoaderTest, GetPSReadsOnceAndSharesTheSection)
{
    const psSECTION first = Loader().GetPS(dsSTRID("cfg"), true);
    const psSECTION second = Loader().GetPS(dsSTRID("cfg"), true);
    EXPECT_EQ(files.Reads("cfg_pc"), 1);
    // IsSame asks for the same section object, not for equal contents: the fresh section below
    // comes from the same file and is not the same.
    EXPECT_TRUE(first.IsSame(second));
    EXPECT_EQ(Loader().GetCacheCount(), 1);

    // LoadPS reads again and answers the fresh section; the cache keeps the
    // first.
    const psSECTION fresh = Loader().LoadPS(dsSTRID("cfg"), true);
    EXPECT_EQ(files.Reads("cfg_pc"), 2);
    EXPECT_FALSE(fresh.IsSame(first));
    EXPECT_TRUE(Loader().GetPS(dsSTRID("cfg"), true).IsSame(first));

    // Not saved: the next GetPS reads.
    Loader().GetPS(dsSTRID("only"), false);
    Loader().GetPS(dsSTRID("only"), true);
    // The first call read without saving, so the second had to read again. It saved, which brings
    // the cache to two entries together with "cfg".
    EXPECT_EQ(files.Reads("only"), 2);
    EXPECT_EQ(Loader().GetCacheCount(), 2);
}

TEST_F(PsLoaderTest, MissingFilesAreNotCached)
{
    EXPECT_TRUE(Loader().GetPS(dsSTRID("absent"), true).IsNull());
    EXPECT_TRUE(Loader().GetPS(dsSTRID("absent"), true).IsNull());
    // A miss is not remembered, so two calls try both files twice.
    EXPECT_EQ(files.Reads("absent_pc"), 2);
    EXPECT_EQ(files.Reads("absent"), 2);
    EXPECT_EQ(Loader().GetCacheCount(), 0);
}

TEST_F(PsLoaderTest, UnloadAndClear)
{
    Loader().GetPS(dsSTRID("cfg"), true);
    Loader().GetPS(dsSTRID("only"), true);
    // Unloading a name that is not cached leaves the other entries alone.
    Loader().UnloadPS(dsSTRID("absent"));
    EXPECT_EQ(Loader().GetCacheCount(), 2);
    Loader().UnloadPS(dsSTRID("cfg"));
    EXPECT_EQ(Loader().GetCacheCount(), 1);
    Loader().GetPS(dsSTRID("cfg"), true);
    EXPECT_EQ(files.Reads("cfg_pc"), 2);
    Loader().ClearCache();
    EXPECT_EQ(Loader().GetCacheCount(), 0);
    Loader().GetPS(dsSTRID("only"), true);
    // One read came before the clearing and one after it, which shows that the entry was really
    // dropped.
    EXPECT_EQ(files.Reads("only"), 2);
}

TEST_F(PsLoaderTest, ScriptsUseTheLoaderThroughItsObject)
{
    const sslOBJ_REF object = system->FindObject("sslPSLoader");
    ASSERT_FALSE(object.IsNull());
    EXPECT_EQ(object, Loader().GetScriptObject());

    // The class has no base, so the script reaches the loader only through the global name
    // "$sslPSLoader".
    const sslOBJ_REF user = system->CreateObject(system->CreateClass(sslCLASS_REF()), "user", nullptr);
    ASSERT_EQ(user.ParseScript("func Read(name : string) : string\n"
                               "  var s : psSECTION\n"
                               "  s := $sslPSLoader.GetPS(name)\n"
                               "  return s.which\n"
                               "end\n"
                               "func Drop(name : string)\n"
                               "  $sslPSLoader.UnloadPS(name)\n"
                               "end\n",
                               "test")
                  .code,
              0);
    EXPECT_STREQ(Call(user, "Read", {Str("cfg")}).AsString().CStr(), "pc");
    EXPECT_STREQ(Call(user, "Read", {Str("cfg")}).AsString().CStr(), "pc");
    // The script passes just the name and two calls cost one read, so the native saves the section
    // unless told otherwise.
    EXPECT_EQ(files.Reads("cfg_pc"), 1);
    Call(user, "Drop", {Str("cfg")});
    EXPECT_EQ(Loader().GetCacheCount(), 0);

    // Without its name the call is refused and reads nothing.
    dsDATA none[1];
    dsDATA result;
    // The array has one element, but the count passed is 0, and the count decides. The refusal
    // shows in the result code.
    EXPECT_NE(object.CallFuncByIdx(object.GetClass().FindMember(dsSTRID("LoadPS")), none, 0, &result).code, 0);
    EXPECT_EQ(files.Reads("cfg_pc"), 1);
}

TEST_F(PsLoaderTest, DestroyingTheLoaderRemovesItsObject)
{
    const sslOBJ_REF object = Loader().GetScriptObject();
    // Creating a loader while one exists counts as success.
    EXPECT_TRUE(sslCreatePSLoader());
    EXPECT_EQ(sslGetPSLoader(), &Loader());
    sslDestroyPSLoader();
    EXPECT_EQ(sslGetPSLoader(), nullptr);
    EXPECT_TRUE(object.IsDead());
    EXPECT_TRUE(system->FindObject("sslPSLoader").IsNull());
    // A second destroy finds no loader and must do nothing.
    sslDestroyPSLoader();
}

}   // namespace
