/*
 * Tests the script run time through its public calls: logging, the name tables for classes, types
 * and objects, object hooks and walks, shutdown, and the random generators. The log callback and
 * the object hooks are plain functions that append to file-level vectors, which the tests compare
 * whole, so missing, extra and reordered calls all fail. The fixture brings up one run time per
 * test and installs the callback after it. The steps inside a test build on each other: later
 * expectations rely on names, frame totals or list order left by earlier ones. The shutdown tests
 * make a second, local run time because they end it themselves.
 */
#include "engine/ssl/ssl_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/m3d/m3d_rand.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::SslTest;

// What the log callback received.
struct LINE {
    // 0 for ordinary output and warnings, 1 for errors.
    int level;
    std::string text;
    // The script line an error refers to; 0 when there is none.
    int line;
};
// At file level because the callback gets no context pointer through which a test could pass its
// own list.
std::vector<LINE> g_lines;

// The text is copied into a std::string, so the caller's buffer may be reused as soon as this
// returns.
void CaptureSystemLine(int level, const char* text, int line) { g_lines.push_back({level, text, line}); }

// Drops level and line so that one comparison checks wording, number and order of the messages.
std::vector<std::string> Texts()
{
    std::vector<std::string> texts;
    for (const LINE& l : g_lines)
        texts.push_back(l.text);
    return texts;
}

// Counts hook calls by object name.
std::vector<std::string> g_created;
std::vector<std::string> g_removed;
// Names are kept in call order with repeats, so an object that is removed and restored shows up
// twice among the created ones.
void OnCreated(sslOBJ_REF object) { g_created.push_back(object.GetName().CStr()); }
void OnRemoved(sslOBJ_REF object) { g_removed.push_back(object.GetName().CStr()); }

class SslSystemTest : public SslTest {
protected:
    void SetUp() override
    {
        // The run time starts before the callback goes in, so whatever Init might log stays out of
        // the captured lines.
        SslTest::SetUp();
        g_lines.clear();
        g_created.clear();
        g_removed.clear();
        sslSetLogCallback(&CaptureSystemLine);
    }
    void TearDown() override
    {
        // The hooks come off while the run time still exists, so nothing Term does to the
        // remaining objects reaches them.
        system.SetObjectHooks(nullptr, nullptr);
        SslTest::TearDown();
        // Only after the base Term, whose report still goes to the callback; the clear below then
        // discards it.
        sslSetLogCallback(nullptr);
        g_lines.clear();
    }
};

TEST_F(SslSystemTest, LogLinesAreIndentedMarkedAndPrecededByTheFrameReport)
{
    system.Log("plain");
    system.LogIndent();
    system.LogIndent();
    system.Log("deep");
    // Two indents are open and three are closed. Each level is worth two spaces, hence the four
    // before "deep", and the surplus call must leave the depth at 0.
    for (int i = 0; i < 3; ++i)   // not below 0
        system.LogUnindent();
    system.Log("back");
    system.SetLogAffixes("*", " (delayed)");
    system.Log("first");
    system.Log("second");   // the suffix marks only the first line
    system.SetLogAffixes(nullptr, nullptr);
    system.Log("after");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"plain", "    deep", "back", "*first (delayed)", "*second", "after"}));
    for (const LINE& l : g_lines) {
        EXPECT_EQ(l.level, 0);
        EXPECT_EQ(l.line, 0);
    }

    // Frames counted without a callback wait for the next line written with one.
    sslSetLogCallback(nullptr);
    system.CountFrame(0.5f);
    // Without a callback this line is lost, but it must not use up the pending frame count: the
    // 0.5 s here and the 0.25 s below are reported together as 0.75 s in 2 frames.
    system.Log("unseen");
    sslSetLogCallback(&CaptureSystemLine);
    system.CountFrame(0.25f);
    g_lines.clear();
    system.Log("x");
    system.Log("y");   // no frames since the report: no second report
    // A new frame makes a new report due before "z". Its first pair covers only the time since the
    // last report (1.00 s, 1 frame), while the totals run on: 0.75 + 1.00 = 1.75 s and 2 + 1 = 3
    // frames.
    system.CountFrame(1.0f);
    system.Log("z");
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"", "-  0.75 sec(s)  2 frame(s) passed  [ totals: 0.75 / 2]-", "x", "y", "",
                                        "-  1.00 sec(s)  1 frame(s) passed  [ totals: 1.75 / 3]-", "z"}));

    // Errors go at level 1 with their script line.
    g_lines.clear();
    sslLogError("bad token", 12);
    // Creation without a class yields a null reference and an error. The error comes from a native
    // call, not from a script position, so its line is 0.
    EXPECT_TRUE(system.CreateObject(sslCLASS_REF(), "orphan", nullptr).IsNull());
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0].level, 1);
    EXPECT_EQ(g_lines[0].text, "bad token");
    EXPECT_EQ(g_lines[0].line, 12);
    EXPECT_EQ(g_lines[1].level, 1);
    EXPECT_EQ(g_lines[1].text, "Trying to create object('orphan') with no class");
    EXPECT_EQ(g_lines[1].line, 0);

    // Init starts the statistics and the running depth again.
    system.CountFrame(2.0f);
    // Two raises and one lower leave the depth at 1, a value that Init visibly has to reset.
    system.RaiseRunningDepth();
    system.RaiseRunningDepth();
    system.LowerRunningDepth();
    EXPECT_EQ(system.GetRunningDepth(), 1);
    system.Init();
    EXPECT_EQ(system.GetRunningDepth(), 0);
    // Lowering at 0 stays at 0, so an unmatched call cannot make the depth negative.
    system.LowerRunningDepth();
    EXPECT_EQ(system.GetRunningDepth(), 0);
    g_lines.clear();
    // The 2.0 s frame counted before Init was still unreported; that no report precedes "fresh"
    // shows that Init dropped it.
    system.Log("fresh");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"fresh"}));
}

TEST_F(SslSystemTest, ClassNamesAndTypeNames)
{
    const dsSTRID name("SslSystemTestClass");
    sslCLASS_REF a = system.CreateClass(sslCLASS_REF());
    sslCLASS_REF b = system.CreateClass(sslCLASS_REF());

    EXPECT_EQ(system.NameClass(name, a).code, 0);
    EXPECT_EQ(system.FindClass(name), a);
    EXPECT_TRUE(g_lines.empty());
    // Giving a used name to another class succeeds with status 0 and moves the name; the only sign
    // of it is the warning.
    EXPECT_EQ(system.NameClass(name, b).code, 0);
    EXPECT_EQ(system.FindClass(name), b);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"WARNING: Redirecting name <SslSystemTestClass> to a new class"}));

    // The empty id or a null class changes nothing.
    g_lines.clear();
    EXPECT_EQ(system.NameClass(dsSTRID(), a).code, 0);
    EXPECT_EQ(system.NameClass(name, sslCLASS_REF()).code, 0);
    EXPECT_EQ(system.FindClass(name), b);
    system.UnnameClass(dsSTRID());
    EXPECT_TRUE(g_lines.empty());

    system.UnnameClass(name);
    EXPECT_TRUE(system.FindClass(name).IsNull());
    system.UnnameClass(name);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"WARNING: Unknown class to unname <SslSystemTestClass>"}));

    // DropClass removes one name of the class, not the other names.
    const dsSTRID other("SslSystemTestOther");
    system.NameClass(name, a);
    system.NameClass(other, a);
    system.DropClass(a);
    // Which of the two names goes first is left open, so the sum only asks that exactly one lookup
    // now fails. The second DropClass takes the other.
    EXPECT_EQ(int(system.FindClass(name).IsNull()) + int(system.FindClass(other).IsNull()), 1);
    system.DropClass(a);
    EXPECT_TRUE(system.FindClass(name).IsNull());
    EXPECT_TRUE(system.FindClass(other).IsNull());
    EXPECT_EQ(system.FindClass(dsSTRID("__global")), system.GetGlobalObject().GetClass());

    // Types: the basic names, the first registration kept, lookups by text.
    EXPECT_EQ(system.FindType(dsSTRID("int")), &dsGetIntType());
    EXPECT_EQ(system.FindType("float"), &dsGetFloatType());
    EXPECT_EQ(system.FindType("void"), &dsGetNullType());
    EXPECT_EQ(system.FindType("object"), &dsGetSslObjectType());
    EXPECT_EQ(system.FindType("SslSystemTestNeverRegistered"), nullptr);
    // The cast selects the lookup by text; a null text finds nothing.
    EXPECT_EQ(system.FindType(static_cast<const char*>(nullptr)), nullptr);
    // A taken type name is refused with status 4 and keeps its first type, unlike a class name,
    // which is redirected.
    EXPECT_FALSE(system.RegisterType(dsSTRID("int"), &dsGetFloatType()));
    EXPECT_EQ(system.GetLastStatus().code, 4);
    EXPECT_EQ(system.FindType("int"), &dsGetIntType());
    EXPECT_TRUE(system.RegisterType(dsSTRID("real"), &dsGetFloatType()));
    EXPECT_EQ(system.GetLastStatus().code, 0);
    EXPECT_STREQ(system.FindTypeName(&dsGetIntType()).GetStr(), "int");
    const dsSTRID floatName = system.FindTypeName(&dsGetFloatType());
    // The float type now has two names, and the reverse lookup may give either.
    EXPECT_TRUE(floatName == dsSTRID("float") || floatName == dsSTRID("real"));
    EXPECT_FALSE(system.FindTypeName(nullptr).IsValid());
}

TEST_F(SslSystemTest, ObjectsByNameThroughRemovalAndRestore)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    sslOBJ_REF first = system.CreateObject(cls, "pipe", nullptr);
    sslOBJ_REF second = system.CreateObject(cls, "pipe", nullptr);
    sslOBJ_REF anonymous = system.CreateObject(cls, "", nullptr);
    sslOBJ_REF unnamed = system.CreateObject(cls, nullptr, nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"object 'pipe' already exists, new one added as unnamed"}));
    EXPECT_EQ(system.GetObjectCount(), 5);   // with "__global"
    EXPECT_EQ(system.FindObject("pipe"), first);
    EXPECT_TRUE(system.HasObject("pipe"));
    EXPECT_FALSE(system.HasObject(""));

    EXPECT_EQ(system.GetObject("pipe"), first);
    EXPECT_EQ(system.GetLastStatus().code, 0);
    EXPECT_TRUE(system.GetObject("valve").IsNull());
    EXPECT_EQ(system.GetLastStatus().code, 4);
    EXPECT_TRUE(system.FindObject("valve").IsNull());
    EXPECT_EQ(system.GetLastStatus().code, 4);   // FindObject leaves the status alone

    // The second was never entered by name: after the first goes, none has it.
    g_lines.clear();
    system.RemoveObject(first);
    EXPECT_TRUE(first.IsDead());
    EXPECT_TRUE(system.FindObject("pipe").IsNull());
    system.RemoveObject(first);
    // The name "pipe" is free at this point, yet restoring a live object must not claim it for the
    // second one.
    system.RestoreObject(second);   // live: nothing changes
    EXPECT_TRUE(system.FindObject("pipe").IsNull());
    system.RestoreObject(first);
    EXPECT_FALSE(first.IsDead());
    EXPECT_EQ(system.FindObject("pipe"), first);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0].text, "can't remove object 'pipe': already dead");
    // Only the object's name is looked for, so the rest of this message may be reworded freely.
    EXPECT_NE(g_lines[1].text.find("pipe"), std::string::npos);

    // A revived object whose name is taken stays alive but unnamed.
    g_lines.clear();
    system.RemoveObject(second);
    system.RestoreObject(second);
    EXPECT_FALSE(second.IsDead());
    EXPECT_EQ(system.FindObject("pipe"), first);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Can't restore object 'pipe': same name already exists"}));
    EXPECT_EQ(system.GetObjectCount(), 5);

    // Restored objects are listed again at the end.
    int position = -1;
    std::vector<sslOBJ_REF> order;
    // The walk starts from -1, each call moves the position on, and a null reference ends it. The
    // class filter keeps "__global" out. Creation order was first, second, anonymous, unnamed; the
    // two restores moved first and then second to the back.
    for (sslOBJ_REF o = system.NextObject(position, cls); o; o = system.NextObject(position, cls))
        order.push_back(o);
    EXPECT_EQ(order, (std::vector<sslOBJ_REF>{anonymous, unnamed, first, second}));
}

TEST_F(SslSystemTest, HooksPredicatesAndClassFilters)
{
    system.SetObjectHooks(&OnCreated, &OnRemoved);
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    sslCLASS_REF derived = system.CreateClass(base);
    sslCLASS_REF other = system.CreateClass(sslCLASS_REF());
    sslOBJ_REF a = system.CreateObject(base, "a", nullptr);
    sslOBJ_REF b = system.CreateObject(derived, "b", nullptr);
    sslOBJ_REF c = system.CreateObject(other, "c", nullptr);
    system.RemoveObject(b);
    system.RemoveObject(b);   // already dead: no hook
    system.RestoreObject(b);
    // Restoring calls the created hook again, hence the second "b".
    EXPECT_EQ(g_created, (std::vector<std::string>{"a", "b", "c", "b"}));
    EXPECT_EQ(g_removed, (std::vector<std::string>{"b"}));

    struct NAMED : sslOBJECT_PREDICATE {
        explicit NAMED(const char* n) : name(n) {}
        bool Test(const sslOBJ_REF& object) const override { return object.GetName() == name; }
        // Only the pointer is kept, so the text must outlive the predicate, as the literals passed
        // here do.
        const char* name;
    };
    struct OF_CLASS : sslOBJECT_PREDICATE {
        explicit OF_CLASS(const sslCLASS_REF& c) : cls(c) {}
        // Compares the exact class, so an object of a derived class does not match, unlike with
        // the filter of NextObject.
        bool Test(const sslOBJ_REF& object) const override { return object.GetClass() == cls; }
        sslCLASS_REF cls;
    };
    EXPECT_EQ(system.FindObjectIf(NAMED("c")), c);
    EXPECT_TRUE(system.FindObjectIf(NAMED("zzz")).IsNull());
    sslOBJ_REF a2 = system.CreateObject(base, "a2", nullptr);
    EXPECT_EQ(system.FindObjectIf(OF_CLASS(base)), a);   // the first in creation order
    system.RemoveObject(a);
    // The list is now "__global", c, b, a2. b comes before a2 but is of the derived class, so the
    // exact test passes over it.
    EXPECT_EQ(system.FindObjectIf(OF_CLASS(base)), a2);   // dead objects are not listed

    // The class filter takes derived classes; null takes every class.
    struct CASE {
        sslCLASS_REF filter;
        std::vector<sslOBJ_REF> found;
    };
    const CASE cases[] = {
        {base, {b, a2}},
        {derived, {b}},
        {other, {c}},
        {sslCLASS_REF(), {system.GetGlobalObject(), c, b, a2}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<sslOBJ_REF> found;
        int position = -1;
        for (sslOBJ_REF o = system.NextObject(position, cases[i].filter); o;
             o = system.NextObject(position, cases[i].filter))
            found.push_back(o);
        EXPECT_EQ(found, cases[i].found);
    }
}

TEST_F(SslSystemTest, TermReportsWhatIsStillAliveThroughTheLog)
{
    sslOBJ_REF kept;
    sslCLASS_REF keptClass;
    {
        sslSystem local;
        local.Init();
        keptClass = local.CreateClass(sslCLASS_REF());
        kept = local.CreateObject(keptClass, "kept", nullptr);
        local.CreateObject(keptClass, "dropped", nullptr);
        // The live counts span all run times, including the fixture's own, so the test works with
        // differences. With 3 classes and 4 objects before Term, for example, the report must say
        // 2 and 2.
        const int32_t classesBefore = sslGetLiveClassCount();
        const int32_t objectsBefore = sslGetLiveObjectCount();
        g_lines.clear();
        local.Term();
        // "__global" and its class and "dropped" are gone; ours live on.
        const int32_t classes = classesBefore - 1;
        const int32_t objects = objectsBefore - 2;
        EXPECT_EQ(sslGetLiveClassCount(), classes);
        EXPECT_EQ(sslGetLiveObjectCount(), objects);
        const std::string expected = std::to_string(classes) + " sslCLASSes and " + std::to_string(objects) +
                                     " sslOBJECTS still active on sslSystem::Term";
        EXPECT_EQ(Texts(), (std::vector<std::string>{expected}));
        EXPECT_EQ(g_lines[0].level, 0);
        EXPECT_EQ(local.GetObjectCount(), 0);
        EXPECT_TRUE(local.FindObject("kept").IsNull());
        EXPECT_TRUE(local.FindClass(dsSTRID("__global")).IsNull());
        EXPECT_EQ(local.FindType("int"), nullptr);
    }
    // Still allocated and readable after the run time ended.
    EXPECT_STREQ(kept.GetName().CStr(), "kept");
    EXPECT_EQ(kept.GetClass(), keptClass);
    const int32_t objects = sslGetLiveObjectCount();
    // This was the last reference to the object, so releasing it frees the object and the count
    // falls by one.
    kept.Release();
    EXPECT_EQ(sslGetLiveObjectCount(), objects - 1);
}

// A run time whose classes and objects all went reports nothing (in a
// process of its own, where nothing else holds script classes).
bool TermOfAnEmptyRunTimeLogsNothing()
{
    sslSetLogCallback(&CaptureSystemLine);
    // Cleared before Init, so a line logged by Init would fail the check as well as one logged by
    // Term.
    g_lines.clear();
    {
        sslSystem local;
        local.Init();
        local.CreateObject(local.CreateClass(sslCLASS_REF()), "dropped", nullptr);
        local.Term();
    }
    sslSetLogCallback(nullptr);
    // Evaluated after the block has destroyed the run time, so the counts include what its
    // destructor frees.
    return sslGetLiveClassCount() == 0 && sslGetLiveObjectCount() == 0 && g_lines.empty();
}

TEST(SslSystemTerm, NothingAliveNothingReported)
{
    // This style runs the test program afresh for the child instead of only forking, so classes
    // and objects alive in this process do not enter its counts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child turns the result into its exit code, 0 for success, which is how it gets back to
    // this process.
    EXPECT_EXIT(exit(TermOfAnEmptyRunTimeLogsNothing() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(SslRandom, FixedSeedRepeatsAndTheGeneratorsAreSeparate)
{
    sslSeedRandom(1234);
    std::vector<int> ints;
    for (int i = 0; i < 4; ++i)
        ints.push_back(sslGetIntRandom().NextInt());
    // Drawing from the int generator leaves the float one where it was.
    m3dRAND expected{1234};
    // Both generators start from the same seed. If they shared state, this draw would be the fifth
    // of the sequence rather than the first.
    EXPECT_EQ(sslGetFloatRandom().NextInt(), expected.NextInt());
    sslSeedRandom(1234);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sslGetIntRandom().NextInt(), ints[i]);
    // Rules out a generator that repeats merely because it returns a constant.
    EXPECT_NE(ints[0], ints[1]);
}

}   // namespace
