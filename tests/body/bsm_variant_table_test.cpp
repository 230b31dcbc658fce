// Animation variant tables: inheritance, resolution, the fallback chains,
// the random pick, the directional phase and the request queue.
#include "engine/body/bsm_variant_table.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace variant_test {

constexpr float kTol = 1e-4f;
// Both numbers at -1 make the reference that names no sequence. The tests below pass it where an
// animation is missing.
constexpr objBODY_KEY kNone{-1, -1};

// A parse failure is reported with its text but does not stop the test, so the root comes back
// however far the parser filled it.
psSECTION Parse(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    return root;
}

std::string Names(const animVARIANT_TABLE& table, const char* group, const char* key)
{
    const animVARIANT_TABLE::GROUP* g = table.FindGroup(dsSTRID(group));
    const auto* k = g ? g->FindKey(dsSTRID(key)) : nullptr;
    if (!k)
        return "<none>";
    std::string out;
    for (const dsSTRING& name : k->items)
        out += (out.empty() ? "" : " ") + std::string(name.CStr());
    return out;
}

// A set of the sequences a, b, c, d, e, walk (frames 0-10 each, 10-40
// for walk).
struct SET_FIXTURE {
    // The order of adding fixes the indices the tests compare: a is 0, b 1, c 2, d 3 and e 4.
    // Inserting a name earlier would shift them.
    SET_FIXTURE()
    {
        for (const char* name : {"a", "b", "c", "d", "e"})
            set.AddSequence(name, 0.0f, 10.0f);
        set.AddSequence("walk", 10.0f, 40.0f);
    }
    objBODY_SET set;
};

// The order of the groups matters: late names base as its parent before base is read, child after
// it. No sequence of the fixture is called nope, and COMMON is both a group and a key.
const char* const kTable = R"(
    late { parent = "base"; x = ["a"] }
    base { x = ["a", "b"]; y = ["c"]; COMMON = ["e"] }
    child { parent = "base"; y = ["d", "nope", "e"] }
    empty { x = [] }
    COMMON { x = ["d"]; COMMON = ["b"]; channel = ["c"] }
    change_aux_animation { x = ["a"]; COMMON = ["b"] }
)";

TEST(BsmVariantTable, ParentsAreInheritedWhenDefinedEarlier)
{
    animVARIANT_TABLE table;
    table.Load(Parse(kTable));
    ASSERT_EQ(table.GetGroupCount(), 6);
    EXPECT_EQ(Names(table, "late", "y"), "<none>") << "a parent defined later gives nothing";
    EXPECT_EQ(Names(table, "late", "x"), "a");
    EXPECT_EQ(Names(table, "child", "x"), "a b") << "inherited";
    // The table holds plain names, so nope is still listed here. It drops out only when the names
    // are resolved against a set.
    EXPECT_EQ(Names(table, "child", "y"), "d nope e") << "redefined: its own list only";
    EXPECT_EQ(Names(table, "child", "COMMON"), "e");
    EXPECT_EQ(Names(table, "child", "parent"), "base") << "the parent key is a key too";
    EXPECT_EQ(Names(table, "base", "y"), "c") << "the parent keeps its own";
    // A second load of a group replaces only the keys it names.
    table.Load(Parse("base { y = [\"a\"] }"));
    EXPECT_EQ(Names(table, "base", "y"), "a");
    EXPECT_EQ(Names(table, "base", "x"), "a b");
    // Projects the names need.
    table.Load(Parse("far { x = [\"Weapons|fire\", \"cover|sit\", \"a\"] }"));
    // The part before the bar is the project, collected in lower case and sorted: "Weapons|fire"
    // gives weapons, which comes after cover. A name without a bar, such as a, adds nothing.
    dsSORTED_STRING_VECTOR projects;
    table.CollectProjects(projects);
    ASSERT_EQ(projects.Count(), 2);
    EXPECT_STREQ(projects[0].CStr(), "cover");
    EXPECT_STREQ(projects[1].CStr(), "weapons");
}

TEST(BsmVariantTable, LookupsFallBackToCommonUntilAListIsFound)
{
    SET_FIXTURE f;
    animVARIANT_TABLE table;
    table.Load(Parse(kTable));
    animVARIANT_REFS refs;
    refs.Resolve(table, f.set);
    refs.Resolve(table, f.set);   // once per group
    // A group that does not exist behaves like a null one: ghost with x ends at d in the COMMON
    // group, index 3. With neither name given, only the COMMON list of the COMMON group is left,
    // which holds b, index 1.
    struct CASE {
        const char* group;
        const char* key;
        std::vector<int32_t> indices;
    } cases[] = {
        {"child", "y", {3, 4}},                         // "nope" dropped, text order kept
        {"child", "x", {0, 1}},  {"child", "z", {4}},   // (child, COMMON)
        {"empty", "x", {}},                             // an empty list ends the chain
        {"empty", "z", {1}},                            // (COMMON, COMMON): empty has no COMMON, nor COMMON z
        {nullptr, "x", {3}},                            // a null group starts at (COMMON, key)
        {nullptr, nullptr, {1}}, {"ghost", "x", {3}},
    };
    for (const CASE& c : cases) {
        dsVECTOR<animSEQ_REF> out;
        // If Collect appended to its output, this 9 would lead each list and every case would
        // fail, the empty one included.
        out.Push(objBODY_KEY{9, 9});   // cleared first
        refs.Collect(c.group ? dsSTRID(c.group) : dsSTRID(), c.key ? dsSTRID(c.key) : dsSTRID(), out);
        std::vector<int32_t> got;
        for (const animSEQ_REF& r : out)
            got.push_back(r.index);
        EXPECT_EQ(got, c.indices) << (c.group ? c.group : "null") << " " << (c.key ? c.key : "null");
    }
    dsVECTOR<animSEQ_REF> out;
    // Neither child nor its parent has a channel key. The result is c from the COMMON group's
    // channel list, not e from the COMMON list that child inherits.
    refs.CollectChannel(dsSTRID("child"), out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0].index, 2);
    // These lookups read the change_aux_animation group: x gives a, and a null key gives the
    // group's COMMON list, b.
    refs.CollectAuxChange(dsSTRID("x"), out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0].index, 0);
    refs.CollectAuxChange(dsSTRID(), out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0].index, 1);
    refs.CollectAuxChange(dsSTRID("y"), out);
    EXPECT_EQ(out.Count(), 0) << "no fallback for a key";
    // Find takes the exact pair, so a key the group lacks gives null although child has a COMMON
    // list.
    EXPECT_EQ(refs.Find(dsSTRID("child"), dsSTRID("nothing")), nullptr);
}

TEST(BsmVariantTable, ThePickDrawsFromTheListOrCommon)
{
    SET_FIXTURE f;
    animVARIANT_TABLE table;
    table.Load(Parse("g { one = [\"c\"]; two = [\"a\", \"b\"]; COMMON = [\"d\"]; none = [] }"));
    animVARIANT_REFS refs;
    refs.Resolve(table, f.set);
    const animVARIANT_REFS::GROUP& g = *refs.FindGroup(dsSTRID("g"));
    // A fixed state of the shared generator repeats the same draws on each run, so the check that
    // both entries of two turn up cannot fail by chance.
    m3dSharedRand().state = 12345;
    bool seen[2] = {false, false};
    for (int i = 0; i < 50; ++i) {
        ASSERT_NE(animPickVariant(g, dsSTRID("one")), nullptr);
        EXPECT_EQ(animPickVariant(g, dsSTRID("one"))->index, 2);
        const animSEQ_REF* two = animPickVariant(g, dsSTRID("two"));
        ASSERT_NE(two, nullptr);
        ASSERT_TRUE(two->index == 0 || two->index == 1);
        seen[two->index] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_EQ(animPickVariant(g, dsSTRID("other"))->index, 3) << "COMMON";
    // An empty list counts as found: the pick gives null rather than d from COMMON.
    EXPECT_EQ(animPickVariant(g, dsSTRID("none")), nullptr);
}

TEST(BsmVariantTable, DirectionalPhasesAndTimes)
{
    // The phase is 1 - degrees / 360, wrapped to lie above 0 and up to 1. So -90 gives 1.25 and
    // then 0.25, 450 gives -0.25 and then 0.75, and a full turn gives 1, not 0.
    struct CASE {
        float degrees, phase;
    } cases[] = {{0, 1.0f}, {90, 0.75f}, {180, 0.5f}, {-90, 0.25f}, {360, 1.0f}, {-180, 0.5f}, {450, 0.75f}};
    for (const CASE& c : cases)
        EXPECT_NEAR(animDirectionalPhase(c.degrees), c.phase, kTol) << c.degrees;
    SET_FIXTURE f;
    const animSEQ_REF walk = f.set.FindKeyByName("walk");
    m3dANIM_RANGE* range = f.set.GetRange(walk);
    ASSERT_NE(range, nullptr);
    range->duration = 3.0f;   // 30 frames in 3 s
    // The time is the phase scaled by the range's duration: 0.75 of 3 s is 2.25 s.
    EXPECT_NEAR(animDirectionalTime(walk, f.set, 90.0f), 0.75f * 3.0f, 1e-3f);
    EXPECT_NEAR(animDirectionalTime(kNone, f.set, 90.0f), 0.0f, kTol);
}

TEST(BsmVariantTable, RequestsQueueOnTheControlRecord)
{
    bfsmPART_CONTROL control;
    bfsmPushAnimRequest(objBODY_KEY{4, -1}, 0.5f, control, 3, 1.0f);
    // A reference to no sequence is still queued, as a request with count 0, so the record ends up
    // with two entries.
    bfsmPushAnimRequest(kNone, -1.0f, control, 0, 0.5f);
    ASSERT_EQ(control.requests.size(), 2u);
    // The key counts as one reference although its second number is -1, as in kNone; the first
    // number tells them apart.
    EXPECT_EQ(control.requests[0].count, 1);
    EXPECT_EQ(control.requests[0].refs[0], (objBODY_KEY{4, -1}));
    EXPECT_EQ(control.requests[0].mode, 3);
    EXPECT_FLOAT_EQ(control.requests[0].time, 0.5f);
    EXPECT_EQ(control.requests[1].count, 0);
    EXPECT_EQ(control.requests[1].refs[0], kNone);
    EXPECT_FLOAT_EQ(control.requests[1].weight, 0.5f);
}

}   // namespace variant_test
