// Navigation data: the "Navigation" section and the binary block read into
// and written from the navigation manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/nav/nav_binary_stream.h"
#include "engine/nav/nav_ps_stream.h"
#include "engine/nav/nav_stores.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "tests/nav/nav_test_support.h"

namespace {

// A parse error is recorded as a test failure with the loader's message, but the root is still
// returned, because an ASSERT cannot be used in a function with a return value.
psSECTION ParseNav(const char* text)
{
    psLOADER loader;
    psSECTION root = loader.ParseText(dsSTRING(text), "scene waypoints", "test", "");
    EXPECT_FALSE(root.IsNull()) << loader.GetError().CStr();
    return root;
}

// The block written for the text's navigation into a fresh manager.
class NavDataIo : public nav_test::NavTest {
protected:
    // Parses the text and loads it through the same reader and stores the other tests build by
    // hand. The stream is given the address of `root`, so the section has to stay alive until
    // Load() returns. With `merge` false, waypoints and systems the text does not mention are
    // removed.
    void LoadText(const char* text, bool merge = false)
    {
        psSECTION root = ParseNav(text);
        navDATA_IO io(new navMANAGER_WP_STORE(&m_manager), new navMANAGER_NS_STORE(&m_manager));
        navPS_STREAM stream(&root);
        io.Load(stream, merge);
    }
    psSECTION SaveText()
    {
        psSECTION root;
        root.Create();
        m_manager.SaveWaypointsText(root);
        return root;
    }
    // Finds the directed edge a -> b, or nullptr when there is no such system. Two kinds of index
    // meet here: FindWaypoint() gives the manager's id, and FindById() turns that into the graph's
    // own node index, which FindEdge() needs.
    const navEDGE* Edge(const char* system, const char* a, const char* b)
    {
        navSYSTEM* s = m_manager.GetSystem(system);
        if (!s)
            return nullptr;
        const navGRAPH& g = s->Graph();
        return g.FindEdge(g.FindById(m_manager.FindWaypoint(a)), g.FindById(m_manager.FindWaypoint(b)));
    }
    // Reads a waypoint back as a description, the form the loader takes in, so that a whole
    // waypoint can be compared with == before and after a round trip.
    navWP_DESC Desc(const char* name)
    {
        navWP_DESC d;
        navMANAGER_WP_STORE store(&m_manager);
        store.GetDesc(m_manager.FindWaypoint(name), d);
        return d;
    }
};

// Edges name their ends by position in the WayPoints array, so 0 is "a", 1 is "b" and 2 is "c".
// State 3 contains the two-way bit 2, which gives a - b and b - c in both directions. Flags 16 is
// 0x10, the bit that loading keeps.
constexpr char kThree[] = R"(
Navigation {
  WayPoints { array = [ { name = "a"; pos = [0, 0, 0]; flags = 16 }, { name = "b"; pos = [1, 0, 0]; flags = 16 },
                        { name = "c"; pos = [2, 0, 0]; flags = 16 } ] }
  NavSystems { array = [ { name = "ns"; edges = [ { from = 0; to = [ { id = 1; state = 3 } ] },
                                                 { from = 1; to = [ { id = 2; state = 3 } ] } ] } ] }
})";

}   // namespace

// All entries are read into the same `d`, one after another, so the checks also show that each
// read starts from defaults and keeps nothing of the entry before.
TEST_F(NavDataIo, WaypointEntriesReadEveryKeyByItsRule)
{
    psSECTION root = ParseNav(R"(
Navigation { WayPoints { array = [
  { name = "p"; pos = [1, 2, 3] },
  { name = "both"; pos = [1, 2, 3]; matrix = [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1] },
  { name = "short"; matrix = [5, 0, 0, 0, 0, 5, 0, 0, 0, 0] },
  { name = "tiny"; towermanStrength = 0.0000005 },
  { name = "half"; towermanStrength = 0.5; distReach = 2; radiusHO = 3; flags = 6167 },
  { name = "dirs"; refObject = "door"; dirToRefObj = [0, 0, 1]; dirToHOPlane = [1, 0, 0] },
  7
] } })");
    const psARRAY entries = root.GetArray("Navigation.WayPoints.array");
    // The bare 7 at the end counts as an array element although it is not a section.
    ASSERT_EQ(entries.Count(), 7);
    navWP_DESC d;
    navPS_STREAM::ReadWayPoint(entries.GetSection(0), d);
    // A position alone still yields a full matrix: the identity with the position in row 3.
    EXPECT_TRUE(d.hasMatrix);
    EXPECT_EQ(d.matrix.m[3][0], 1.0f);
    EXPECT_EQ(d.matrix.m[3][2], 3.0f);
    EXPECT_EQ(d.matrix.m[0][0], 1.0f);
    // When both keys are given the matrix wins: its row 3 holds 7, 8, 9, and the position 1, 2, 3
    // is not used.
    navPS_STREAM::ReadWayPoint(entries.GetSection(1), d);
    EXPECT_EQ(d.matrix.m[0][0], 2.0f);
    EXPECT_EQ(d.matrix.m[3][0], 7.0f);
    // Ten numbers fill the matrix row by row up to m[2][1]. Element 5 is m[1][1] and reads 5,
    // while m[2][2] would be element 10 and is not given. It must come out as 1 and not as the 2
    // left by the entry before.
    navPS_STREAM::ReadWayPoint(entries.GetSection(2), d);
    EXPECT_EQ(d.matrix.m[1][1], 5.0f);
    EXPECT_EQ(d.matrix.m[2][2], 1.0f);   // the identity's element
    EXPECT_EQ(d.matrix.m[3][3], 1.0f);
    // A strength of 0.0000005 is close enough to zero to count as not given, so the has-flag stays
    // off.
    navPS_STREAM::ReadWayPoint(entries.GetSection(3), d);
    EXPECT_FALSE(d.hasTowermanStrength);
    navPS_STREAM::ReadWayPoint(entries.GetSection(4), d);
    EXPECT_TRUE(d.hasTowermanStrength);
    EXPECT_EQ(d.towermanStrength, 0.5f);
    EXPECT_TRUE(d.hasDistReach && d.hasRadiusHO && d.hasFlags);
    EXPECT_EQ(d.distReach, 2.0f);
    EXPECT_EQ(d.radiusHO, 3.0f);
    navPS_STREAM::ReadWayPoint(entries.GetSection(5), d);
    EXPECT_TRUE(d.hasRefObject && d.hasDirToRefObj && d.hasDirToHOPlane);
    EXPECT_EQ(d.refObject, dsSTRING("door"));
    EXPECT_EQ(d.dirToRefObj.z, 1.0f);
    EXPECT_EQ(d.dirToHOPlane.x, 1.0f);
    navPS_STREAM::ReadWayPoint(entries.GetSection(6), d);   // not a section: all defaults
    EXPECT_TRUE(d == navWP_DESC());
}

// The edge in the text refers to its ends by array position, so cutting the name of waypoint 0
// must not lose the edge.
TEST_F(NavDataIo, LoadingCutsNamesMakesWaypointsAndClearsTransientFlags)
{
    const std::string longName(200, 'w');
    const std::string text =
        "Navigation { WayPoints { array = [ { name = \"" + longName +
        "\" ; flags = 6167 }, { name = \"x\" ; pos = [4, 0, 0] } ] }\n"
        "NavSystems { array = [ { name = \"s\" ; edges = [ { from = 0  ; to = [ { id = 1 } ] } ] } ] } }";
    LoadText(text.c_str());
    // Of the 200 characters 127 are kept, so the waypoint is found under the cut name.
    const int32_t id = m_manager.FindWaypoint(longName.substr(0, 127).c_str());
    // Ids 0 and 1 belong to the two virtual waypoints, so anything loaded from data has an id of 2
    // or more.
    ASSERT_GE(id, 2);
    // 6167 is 0x1817; of these bits only 0x10 is left in the low half of the flags.
    EXPECT_EQ(m_manager.GetWaypointAt(id)->flags & 0xFFFF, 0x10u);
    EXPECT_GE(m_manager.FindWaypoint("x"), 2);
    EXPECT_NE(Edge("s", longName.substr(0, 127).c_str(), "x"), nullptr);
}

TEST_F(NavDataIo, EdgesTurnDropAndSystemsWithoutEdgesAreNotMade)
{
    // With four waypoints the valid positions are 0 to 3. The edge to id 9 is therefore dropped,
    // and as it was the only edge of "gone", that system is not made at all.
    LoadText(R"(
Navigation {
  WayPoints { array = [ { name = "w0" }, { name = "w1" }, { name = "w2" }, { name = "w3" } ] }
  NavSystems { array = [
    { name = "turn"; edges = [ { from = 3; to = [ { id = 1; state = 2 } ] } ] },
    { name = "gone"; edges = [ { from = 0; to = [ { id = 9 } ] } ] },
    { edges = [ { from = 0; to = [ { id = 2; state = 61581; customData = { lenMul = 2 } } ] } ] }
  ] } })");
    // {from 3, id 1, state 2} is the two-way edge 1 - 3.
    EXPECT_NE(Edge("turn", "w1", "w3"), nullptr);
    EXPECT_NE(Edge("turn", "w3", "w1"), nullptr);
    EXPECT_EQ(m_manager.FindSystem("gone"), -1);
    // No name gives the empty name; run-time bits are cleared, custom data kept.
    const navEDGE* e = Edge("", "w0", "w2");
    ASSERT_NE(e, nullptr);
    // State 61581 is 0xF08D. The mask 0xF08C covers every bit of it but the lowest, so a saved
    // state cannot bring run-time bits back into the graph.
    EXPECT_EQ(e->word & 0xF08C, 0);
    ASSERT_NE(e->data, nullptr);
    EXPECT_EQ(e->data->lenMul, 2.0f);
    EXPECT_EQ(Edge("", "w2", "w0"), nullptr);   // custom data: one way only
}

// The graph is loaded from text and then changed by hand, so that the save meets a two-way pair,
// one-way edges with custom data and an autolinked edge at once.
TEST_F(NavDataIo, SavingLeavesOutDefaultsAndWritesTwoWayEdgesOnce)
{
    LoadText(kThree);
    navSYSTEM* ns = m_manager.GetSystem("ns");
    ASSERT_NE(ns, nullptr);
    navGRAPH& g = ns->Graph();
    const int32_t a = g.FindById(m_manager.FindWaypoint("a"));
    const int32_t b = g.FindById(m_manager.FindWaypoint("b"));
    const int32_t c = g.FindById(m_manager.FindWaypoint("c"));
    // b - a both ways; c -> a with custom data of each kind; an autolinked c -> b.
    g.AddEdge(b, a, 0);
    // Gives an edge its custom data block, which is allocated here and hung on the edge by plain
    // pointer.
    auto custom = [](navEDGE* e, const char* name, float lenMul) {
        e->data = new navEDGE_DATA;
        e->data->smtObjName = dsSTRING(name);
        e->data->lenMul = lenMul;
    };
    // A length factor of 1.0000005 is near enough to 1 to count as the default. The saved edge
    // still gets a customData section, but one without the lenMul key.
    custom(g.AddEdge(c, a, 0), "", 1.0000005f);
    g.AddEdge(c, b, navDATA_EDGE_AUTOLINKED);
    navEDGE* withLen = g.AddEdge(a, c, 0);
    custom(withLen, "door", 1.5f);
    m_manager.GetWaypointAt(m_manager.FindWaypoint("b"))->GetShape()->SetName(dsSTRING("b"));

    const psSECTION root = SaveText();
    const psARRAY wps = root.GetArray("Navigation.WayPoints.array");
    ASSERT_EQ(wps.Count(), 3);   // never wp-source and wp-dest
    // Entry 0 is "a", for which kThree gives neither value, so both keys are left out of the text.
    EXPECT_FALSE(wps.GetSection(0).HasKey("radiusHO"));
    EXPECT_FALSE(wps.GetSection(0).HasKey("towermanStrength"));
    // Saved edges are grouped by their start, and both "from" and "id" are positions in the saved
    // waypoint array. Here that makes 0, 1 and 2 stand for a, b and c.
    const psARRAY groups = root.GetArray("Navigation.NavSystems.array").GetSection(0).GetArray("edges");
    int edges = 0;
    int customs = 0;
    for (int i = 0; i < groups.Count(); ++i) {
        const psSECTION group = groups.GetSection(i);
        const psARRAY to = group.GetArray("to");
        for (int j = 0; j < to.Count(); ++j) {
            const psSECTION e = to.GetSection(j);
            ++edges;
            EXPECT_FALSE(group.GetIntDef("from", -1) == 2 && e.GetIntDef("id", -1) == 1) << "autolinked edge saved";
            // Two-way edges only from the smaller end.
            if (e.GetIntDef("state", 0) & 2) {
                // A two-way edge is written from its smaller end only, so a - b appears as 0 to 1
                // and never again as 1 to 0. Reading it back restores both directions.
                EXPECT_LT(group.GetIntDef("from", -1), e.GetIntDef("id", -1));
            }
            const psSECTION cd = e.GetSectionDef("customData");
            if (cd.IsNull())
                continue;
            ++customs;
            // Two edges carry custom data: c -> a, which starts at 2 and holds only default
            // values, and a -> c, which starts at 0 and must show both of its values.
            if (group.GetIntDef("from", -1) == 2) {
                EXPECT_FALSE(cd.HasKey("lenMul"));
                EXPECT_FALSE(cd.HasKey("smartObjName"));
            } else {
                EXPECT_EQ(cd.GetFloatDef("lenMul", 0.0f), 1.5f);
                EXPECT_EQ(cd.GetStringDef("smartObjName", dsSTRING()), dsSTRING("door"));
            }
        }
    }
    // a-b and b-c two-way (once each), c -> a and a -> c with custom data.
    EXPECT_EQ(edges, 4);
    EXPECT_EQ(customs, 2);
}

// Removal marks a waypoint as deleted, and its name can still be looked up afterwards. The store's
// IsValid() is what tells apart the entries to be saved: it refuses the two virtual waypoints, 0
// and 1, and the removed "c".
TEST_F(NavDataIo, SavingSkipsRemovedAndAttachedWaypoints)
{
    LoadText(kThree);
    m_manager.RemoveWaypoint(m_manager.FindWaypoint("c"));
    const psARRAY wps = SaveText().GetArray("Navigation.WayPoints.array");
    ASSERT_EQ(wps.Count(), 2);
    EXPECT_EQ(wps.GetSection(1).GetStringDef("name", dsSTRING()), dsSTRING("b"));
    navMANAGER_WP_STORE store(&m_manager);
    EXPECT_FALSE(store.IsValid(0));
    EXPECT_FALSE(store.IsValid(1));
    EXPECT_FALSE(store.IsValid(m_manager.FindWaypoint("c")));
}

// The same data is loaded twice over kThree, first merged and then as a replacement, so the second
// load also has to clear away what the merge added.
TEST_F(NavDataIo, MergeFalseRemovesWhatTheDataLeavesOutMergeTrueKeepsIt)
{
    LoadText(kThree);
    // Names "a" again, adds "d" and links the two in a system called "ns", which clashes with the
    // one already loaded.
    const char* onlyA = R"(Navigation { WayPoints { array = [ { name = "a" }, { name = "d" } ] }
                           NavSystems { array = [ { name = "ns"; edges = [ { from = 0; to = [ { id = 1 } ] } ] } ] } })";
    LoadText(onlyA, true);
    EXPECT_FALSE(m_manager.GetWaypoint("b")->flags & navNODE_DELETED);
    EXPECT_GE(m_manager.FindSystem("ns"), 0);
    // In a merge the old "ns" is left alone and the incoming system of that name goes into a new
    // one with a suffix.
    EXPECT_GE(m_manager.FindSystem("ns_merge_1"), 0);
    // The index is taken before the replacing load so that the check below can tell a rebuild in
    // place from a delete and a new system.
    const int32_t nsIndex = m_manager.FindSystem("ns");
    LoadText(onlyA, false);
    // GetWaypoint() still returns a removed waypoint, so the test reads the deleted flag instead
    // of expecting a null pointer.
    EXPECT_TRUE(m_manager.GetWaypoint("b")->flags & navNODE_DELETED);
    EXPECT_TRUE(m_manager.GetWaypoint("c")->flags & navNODE_DELETED);
    EXPECT_FALSE(m_manager.GetWaypoint("a")->flags & navNODE_DELETED);
    // The system of that name is rebuilt in place and kept; the merged one goes.
    EXPECT_EQ(m_manager.FindSystem("ns"), nsIndex);
    // Only "a" and "d" are in the graph now; with nodes left over from the old a, b, c graph the
    // count would be higher.
    EXPECT_EQ(m_manager.GetSystem("ns")->NodeCount(), 2);
    EXPECT_EQ(m_manager.FindSystem("ns_merge_1"), -1);
}

// "ns" and "ns_merge_1" are both taken, so the incoming "ns" becomes "ns_merge_2". "free" is not
// taken itself and keeps its plain name, even though "free_merge_1" exists: a suffix is tried only
// after a clash.
TEST_F(NavDataIo, MergedNamesTakeTheFirstFreeSuffix)
{
    m_manager.AddSystem("ns");
    m_manager.AddSystem("ns_merge_1");
    m_manager.AddSystem("free_merge_1");
    LoadText(R"(Navigation { WayPoints { array = [ { name = "a" }, { name = "b" } ] }
                NavSystems { array = [ { name = "ns"; edges = [ { from = 0; to = [ { id = 1 } ] } ] },
                                       { name = "free"; edges = [ { from = 0; to = [ { id = 1 } ] } ] } ] } })",
             true);
    EXPECT_GE(m_manager.FindSystem("ns_merge_2"), 0);
    EXPECT_GE(m_manager.FindSystem("free"), 0);
}

TEST_F(NavDataIo, TheSixtyFifthSystemIsRefusedWithItsReason)
{
    // Fills every system slot, so that the next new name has nowhere to go.
    for (int i = 0; i < navMAX_SYSTEMS; ++i)
        m_manager.AddSystem(dsStrFormat("s%d", i).CStr());
    // The edge needs two real waypoints; otherwise the system could be turned down for having no
    // usable edge and not for the limit.
    const int32_t a = m_manager.FindOrAddWaypoint("a");
    const int32_t b = m_manager.FindOrAddWaypoint("b");
    dsVECTOR<navEDGE_DESC> edges;
    navEDGE_DESC& e = edges.PushDefault();
    e.from = a;
    e.to = b;
    navNS_DESC d;
    d.name = "more";
    dsSTRING error;
    navMANAGER_NS_STORE store(&m_manager);
    EXPECT_FALSE(store.AddNavSystem(d, edges, &error));
    EXPECT_TRUE(error.Contains("64"));
    EXPECT_EQ(m_manager.SystemCount(), navMAX_SYSTEMS);
    // An empty edge list deletes the reused system again.
    d.name = "s3";
    // "s3" already exists, so its slot is reused even with the table full. Having no edges, the
    // system is then deleted: the call returns false and slot 3 carries the deleted name.
    EXPECT_FALSE(store.AddNavSystem(d, dsVECTOR<navEDGE_DESC>(), &error));
    EXPECT_EQ(m_manager.GetSystemAt(3)->name, dsSTRING("[DELETED]"));
}

// ApplyDesc() makes the waypoint if the name is new and otherwise updates the one there. Its shape
// starts as the fixed kind and is replaced by a richer one when a description brings data the
// current shape cannot hold.
TEST_F(NavDataIo, DescriptionsApplyShapeUpgrades)
{
    navMANAGER_WP_STORE store(&m_manager);
    navWP_DESC d;
    d.hasFlags = 1;
    d.flags = 0x10;
    const int32_t id = store.ApplyDesc(d, dsSTRING("n"));
    EXPECT_EQ(Node(id).GetShape()->GetKind(), navSHAPE_KIND_FIXED);
    EXPECT_EQ(Node(id).flags & 0xFFFF, 0x10u);
    d.hasDirToRefObj = 1;
    d.dirToRefObj = {0, 0, 1};
    store.ApplyDesc(d, dsSTRING("n"));
    EXPECT_EQ(Node(id).GetShape()->GetKind(), navSHAPE_KIND_OBJECT_DIR);
    // Without this reset the direction and flags set for "n" would be applied to "v" as well.
    d.Reset();
    d.hasTowermanStrength = 1;
    d.towermanStrength = 0.5f;
    const int32_t v = store.ApplyDesc(d, dsSTRING("v"));
    EXPECT_TRUE(Node(v).GetShape()->HasValue());
    EXPECT_EQ(Desc("v").towermanStrength, 0.5f);
}

// One navigation set is saved as text and as a binary block, and each form is loaded into an
// emptied manager. The results are compared with descriptions taken after the first load.
TEST_F(NavDataIo, TextAndBlockRoundTripsKeepWaypointsAndSystems)
{
    LoadText(R"(
Navigation {
  WayPoints { array = [ { name = "a"; pos = [1, 2, 3]; distReach = 0.7; flags = 0x10; towermanStrength = 0.25 },
                        { name = "b"; matrix = [0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 4, 0, 4, 1]; flags = 32784 },
                        { name = "c" } ] }
  NavSystems { array = [ { name = "one"; isStatic = true; edges = [ { from = 0; to = [ { id = 1; state = 3 } ] } ] },
                         { name = "two"; isUnblockable = yes;
                           edges = [ { from = 2; to = [ { id = 0; customData = { smartObjName = "door"; lenMul = 1.5 } },
                                                       { id = 1; state = 1 } ] } ] } ] } })");
    // Both saved forms and the descriptions have to be taken here, since the loop begins by
    // resetting the manager they come from.
    const psSECTION text = SaveText();
    dsVECTOR<uint8_t> block;
    m_manager.SaveWaypointsBlock(block);
    const char* names[] = {"a", "b", "c"};
    navWP_DESC before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = Desc(names[i]);

    for (int pass = 0; pass < 2; ++pass) {
        m_manager.Reset();
        navDATA_IO io(new navMANAGER_WP_STORE(&m_manager), new navMANAGER_NS_STORE(&m_manager));
        if (pass == 0) {
            // The stream takes a pointer to a section that is not const, so it is given a copy of
            // the saved root.
            psSECTION root = text;
            navPS_STREAM stream(&root);
            io.Load(stream, false);
        } else {
            navBINARY_STREAM stream(&block);
            io.Load(stream, false);
            EXPECT_FALSE(stream.HasFault()) << stream.Fault().CStr();
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Desc(names[i]) == before[i]) << names[i] << " pass " << pass;
        ASSERT_NE(m_manager.GetSystem("one"), nullptr);
        EXPECT_TRUE(m_manager.GetSystem("one")->isStatic);
        EXPECT_TRUE(m_manager.GetSystem("two")->isUnblockable);
        // The edge 0 to 1 has state 3, whose bit 2 makes it two-way, so b -> a must be there too.
        EXPECT_NE(Edge("one", "b", "a"), nullptr);
        const navEDGE* e = Edge("two", "c", "a");
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->data, nullptr);
        EXPECT_EQ(e->data->smtObjName, dsSTRING("door"));
        EXPECT_NE(Edge("two", "c", "b"), nullptr);
        // State 1 lacks the two-way bit, so c -> b must not gain a way back in either form.
        EXPECT_EQ(Edge("two", "b", "c"), nullptr);
    }
}

TEST_F(NavDataIo, ALevelWithBlockAndTextLoadsTheBlockOnly)
{
    LoadText(kThree);
    dsVECTOR<uint8_t> block;
    m_manager.SaveWaypointsBlock(block);
    m_manager.Reset();
    const dsSTRING text("Navigation { WayPoints { array = [ { name = \"fromText\" } ] } }");
    // The block and the text hold different waypoints on purpose: "fromText" would show up if the
    // text were read as well. Below, an empty block makes the same call fall back to the text.
    EXPECT_TRUE(m_manager.LoadSceneWaypoints(block, text));
    EXPECT_EQ(m_manager.FindWaypoint("fromText"), -1);
    EXPECT_NE(Edge("ns", "b", "c"), nullptr);
    m_manager.Reset();
    EXPECT_TRUE(m_manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), text));
    EXPECT_GE(m_manager.FindWaypoint("fromText"), 2);
    dsSTRING error;
    // The open brace is never closed, so parsing fails, and the reason has to reach the caller's
    // error string.
    EXPECT_FALSE(m_manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), dsSTRING("Navigation { "), &error));
    EXPECT_FALSE(error.IsEmpty());
}

// The flag values are decimal forms of 32-bit masks: 1073741840 is 0x40000010, and -2147483632 is
// 0x80000010 read as a signed number.
TEST_F(NavDataIo, ALevelsLinkGroupAndUnsystemedWaypointsWaitForTheirLinking)
{
    // "door|a" and "door|b" of the link group "door" (0x40000000), "loose"
    // outside every nav system (0x80000000), "plain" in neither.
    const dsSTRING text(R"(Navigation { WayPoints { array = [
        { name = "door|a"; pos = [0, 0, 0]; flags = 1073741840 }, { name = "door|b"; pos = [1, 0, 0]; flags = 1073741840 },
        { name = "loose"; pos = [5, 0, 0]; flags = -2147483632 }, { name = "plain"; pos = [9, 0, 0]; flags = 16 } ] } })");
    ASSERT_TRUE(m_manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), text));
    const dsVECTOR<uint16_t>& queue = m_manager.GetAutolinkQueue();
    // FindFrom() gives a position in the queue, or a negative number when the id is not in it.
    for (const char* name : {"door|a", "door|b", "loose"})
        EXPECT_GE(queue.FindFrom(uint16_t(m_manager.FindWaypoint(name))), 0) << name;
    EXPECT_LT(queue.FindFrom(uint16_t(m_manager.FindWaypoint("plain"))), 0);
    ASSERT_EQ(m_manager.GetLinkGroups().Count(), 1);
    EXPECT_EQ(m_manager.GetLinkGroups()[0].name, dsSTRING("door"));
    EXPECT_EQ(m_manager.GetLinkGroups()[0].ids.Count(), 2);
}

// A refused text must be noticed before anything is removed. This load replaces what is there, so
// treating such text as empty navigation data would delete all of kThree.
TEST_F(NavDataIo, TextWithoutANavigationSectionIsRefusedAndRemovesNothing)
{
    LoadText(kThree);
    const int32_t before = m_manager.FindWaypoint("b");
    ASSERT_GE(before, 0);
    // The third text differs from a valid one only in its small "n": section names are
    // case-sensitive.
    for (const char* text : {"Other { WayPoints { array = [ { name = \"x\" } ] } }", "answer = 42", "navigation { }"}) {
        SCOPED_TRACE(text);
        dsSTRING error;
        EXPECT_FALSE(m_manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), dsSTRING(text), &error));
        EXPECT_EQ(error, dsSTRING("no \"Navigation\" section"));
        EXPECT_EQ(m_manager.FindWaypoint("b"), before);
        EXPECT_FALSE(m_manager.GetWaypoint("b")->flags & navNODE_DELETED);
        EXPECT_EQ(m_manager.FindWaypoint("x"), -1);
        EXPECT_NE(Edge("ns", "b", "c"), nullptr);
    }
    // An empty "Navigation" is navigation data with nothing in it.
    EXPECT_TRUE(m_manager.LoadSceneWaypoints(dsVECTOR<uint8_t>(), dsSTRING("Navigation { }")));
    EXPECT_TRUE(m_manager.GetWaypoint("b")->flags & navNODE_DELETED);
}

TEST_F(NavDataIo, BlocksWithoutOptionalMarkersLoadTheSame)
{
    // No 0, 2, 14, group end 23, 20, 16 or 1: a waypoint a, b and the edge a -> b -> a.
    const uint32_t words[] = {3, 5, 1, 'a', 3, 5, 1, 'b', 15, 17, 2, 'n' | 's' << 8, 21, 0, 22, 1, 24, 3};
    dsVECTOR<uint8_t> block;
    // Characters are told from ordinary words by value. This works because the other numbers in
    // the list are 24 or less, far below 'a' at 97.
    for (uint32_t w : words) {
        // Strings of one and two bytes sit in the word after their length.
        const bool oneByte = w == 'a' || w == 'b';
        const bool twoBytes = w == uint32_t('n' | 's' << 8);
        const int n = oneByte ? 1 : twoBytes ? 2 : 4;
        // Words are stored low byte first. 0x736E, made from 'n' and 's', thus puts down 'n' and
        // then 's', and no padding follows a string.
        for (int i = 0; i < n; ++i)
            block.Push(uint8_t(w >> (8 * i)));
    }
    navDATA_IO io(new navMANAGER_WP_STORE(&m_manager), new navMANAGER_NS_STORE(&m_manager));
    navBINARY_STREAM stream(&block);
    io.Load(stream, false);
    EXPECT_FALSE(stream.HasFault()) << stream.Fault().CStr();
    EXPECT_NE(Edge("ns", "a", "b"), nullptr);
    EXPECT_NE(Edge("ns", "b", "a"), nullptr);
}

TEST_F(NavDataIo, BadBlocksLoadWhatCameBeforeTheFaultAndSayWhere)
{
    LoadText(kThree);
    dsVECTOR<uint8_t> good;
    m_manager.SaveWaypointsBlock(good);
    // Every truncation reads in bounds; a cut inside a record reports where.
    // (Every marker is optional, so a cut between records is a shorter block.)
    int faulted = 0;
    // Tries every proper prefix of the block, starting with the empty one.
    for (int32_t n = 0; n < good.Count(); ++n) {
        m_manager.Reset();
        dsVECTOR<uint8_t> cut;
        for (int32_t i = 0; i < n; ++i)
            cut.Push(good[i]);
        navDATA_IO io(new navMANAGER_WP_STORE(&m_manager), new navMANAGER_NS_STORE(&m_manager));
        navBINARY_STREAM stream(&cut);
        io.Load(stream, false);
        if (stream.HasFault()) {
            ++faulted;
            // rfind() with position 0 can match only at the start, so this checks that the message
            // begins with "offset ".
            EXPECT_EQ(std::string(stream.Fault().CStr()).rfind("offset ", 0), 0u) << stream.Fault().CStr();
        }
        // The most there can be is the two virtual waypoints plus a, b and c; a cut block must not
        // make up more.
        EXPECT_LE(m_manager.WaypointCount(), 5) << n;
    }
    // Requires more than half of the cuts to fault, so the loop cannot pass by never reaching the
    // check on the message.
    EXPECT_GT(faulted, good.Count() / 2);
    struct CASE {
        const char* what;
        std::vector<uint32_t> words;
        const char* fault;
        int waypoints;   // loaded beside the two virtual ones
    };
    // Each word takes four bytes, so an offset is four times the word's position. The huge length
    // is word 4, at offset 16; the bad index 7 is word 12, at offset 48; 99 is word 3, at offset
    // 12. In the second case both waypoint records have a name of length 0, so they end up as a
    // single waypoint.
    const CASE cases[] = {
        {"huge string length", {0, 2, 3, 5, 0x7FFFFFF0u}, "offset 16: string length", 0},
        {"edge index past the waypoints",
         {3, 5, 0, 3, 5, 0, 15, 17, 0, 21, 0, 22, 7, 24, 1},
         "offset 48: waypoint index 7",
         1},
        {"unknown word", {3, 5, 0, 99}, "offset 12: unknown word 99", 1},
    };
    for (const CASE& c : cases) {
        m_manager.Reset();
        dsVECTOR<uint8_t> block;
        for (uint32_t w : c.words)
            for (int i = 0; i < 4; ++i)
                block.Push(uint8_t(w >> (8 * i)));
        navDATA_IO io(new navMANAGER_WP_STORE(&m_manager), new navMANAGER_NS_STORE(&m_manager));
        navBINARY_STREAM stream(&block);
        io.Load(stream, false);
        EXPECT_TRUE(stream.Fault().Contains(c.fault)) << c.what << ": " << stream.Fault().CStr();
        // Waypoints read before the fault stay loaded; the added 2 are the virtual ones.
        EXPECT_EQ(m_manager.WaypointCount(), 2 + c.waypoints) << c.what;
    }
}

// Two objects load the same text. Each waypoint name is prefixed with its entity's name and a bar,
// so the two "top" waypoints do not collapse into one.
TEST_F(NavDataIo, ObjectWaypointsAreNamedByTheirInstance)
{
    entENTITY first;
    first.SetName(dsSTRING("crate_1"));
    entENTITY second;
    second.SetName(dsSTRING("crate_2"));
    const dsSTRING text("Navigation { WayPoints { array = [ { name = \"top\"; pos = [0, 1, 0] } ] } }");
    EXPECT_TRUE(m_manager.LoadObjectWaypoints(&first, dsVECTOR<uint8_t>(), text, dsSTRING(), false));
    EXPECT_TRUE(m_manager.LoadObjectWaypoints(&second, dsVECTOR<uint8_t>(), text, dsSTRING(), true));
    const int32_t a = m_manager.FindWaypoint("crate_1|top");
    const int32_t b = m_manager.FindWaypoint("crate_2|top");
    EXPECT_GE(a, 2);
    EXPECT_GE(b, 2);
    EXPECT_NE(a, b);
    EXPECT_TRUE(Node(a).GetShape()->IsAttached());
    // Attached waypoints are never saved.
    EXPECT_EQ(SaveText().GetArray("Navigation.WayPoints.array").Count(), 0);
    const int32_t before = m_manager.WaypointCount();
    m_manager.LoadObjectWaypoints(&first, dsVECTOR<uint8_t>(), dsSTRING(text), dsSTRING("ai_waypoints_disable"), false);
    EXPECT_EQ(m_manager.WaypointCount(), before);
}

TEST_F(NavDataIo, FileStreamsRoundTripAndAMissingFileRemovesNothing)
{
    LoadText(kThree);
    const std::string path = ::testing::TempDir() + "nav_data_io_test.ps";
    ASSERT_TRUE(m_manager.SaveWaypointsFile(path.c_str()));
    m_manager.Reset();
    ASSERT_TRUE(m_manager.LoadWaypointsFile(path.c_str()));
    EXPECT_NE(Edge("ns", "a", "b"), nullptr);
    // Both failing loads, this one and the file without "Navigation", come before the checks at
    // the end, which therefore cover the two together: "a" and "ns" must survive.
    EXPECT_FALSE(m_manager.LoadWaypointsFile((path + ".missing").c_str()));
    // A parameter-script file without "Navigation" fails the same way.
    const std::string other = ::testing::TempDir() + "nav_data_io_other.ps";
    std::FILE* f = std::fopen(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("Other { answer = 42 }\n", f);
    // The file has to be closed before it is loaded, or its text might still sit in the C
    // library's buffer.
    std::fclose(f);
    EXPECT_FALSE(m_manager.LoadWaypointsFile(other.c_str()));
    EXPECT_FALSE(m_manager.GetWaypoint("a")->flags & navNODE_DELETED);
    EXPECT_GE(m_manager.FindSystem("ns"), 0);
}

// Edges in a block name their ends by index into the saved waypoints. The attached "crate_1|top"
// is not saved and has no such index, so the edge to it must go as well, or the block would not
// load cleanly.
TEST_F(NavDataIo, EdgesToWaypointsThatAreNotSavedAreLeftOut)
{
    LoadText(kThree);
    entENTITY owner;
    owner.SetName(dsSTRING("crate_1"));
    const dsSTRING text("Navigation { WayPoints { array = [ { name = \"top\" } ] } }");
    ASSERT_TRUE(m_manager.LoadObjectWaypoints(&owner, dsVECTOR<uint8_t>(), text, dsSTRING(), false));
    navGRAPH& g = m_manager.GetSystem("ns")->Graph();
    // AddNode() takes the waypoint's id and returns the graph's own node index, which is what
    // AddEdge() expects.
    const int32_t top = g.AddNode(uint16_t(m_manager.FindWaypoint("crate_1|top")));
    g.AddEdge(g.FindById(m_manager.FindWaypoint("a")), top, 0);
    dsVECTOR<uint8_t> block;
    m_manager.SaveWaypointsBlock(block);
    m_manager.Reset();
    dsSTRING error;
    EXPECT_TRUE(m_manager.LoadSceneWaypoints(block, dsSTRING(), &error)) << error.CStr();
    // Leaving out the one edge must not cost the others, so a -> b is still expected after the
    // reload.
    EXPECT_NE(Edge("ns", "a", "b"), nullptr);
    EXPECT_EQ(m_manager.FindWaypoint("crate_1|top"), -1);
}
