// The node set of a runtime layer: root lists, exclusions, the affected-
// object filter, forced-objects-only, included objects, the first root and
// the marks by name, over small trees made here.
#include "engine/anim/anm_layer_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/anm_layer_desc.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// Builds small object trees from tables of rows and checks which objects a layer's node set takes
// from them. Build makes the tree and the instance's object table, AddRoots and AddIncluded then
// collect entries, and Entries writes these as text to compare. An entry's end is the index one
// past the last entry of its subtree, so a subtree is the range from an entry to its end. Build
// has to run before the entries are collected, since they come from the instance's objects.
struct NODE_DESC {
    const char* name;
    // A parent's row must come before its children's, because Build looks the parent up among the
    // objects already made.
    int parent;   // index into the node list; -1 for the root
    // An object with -1 gets no entry of its own, though a walk without forced-only still goes on
    // to its children.
    int16_t channel;
    const char* props;
};

// An instance whose tree is the nodeDescs in order (object index = position).
class AnmLayerNodes : public ::testing::Test {
protected:
    void Build(const std::vector<NODE_DESC>& nodeDescs)
    {
        std::vector<m3dOBJECT*> made;
        for (size_t i = 0; i < nodeDescs.size(); ++i) {
            m3dOBJECT* o = m3dOBJECT::Create();
            o->SetName(nodeDescs[i].name);
            o->nodeIndex = int16_t(i);
            o->nodeId = nodeDescs[i].channel;
            if (nodeDescs[i].props)
                o->properties = dsSTRING(nodeDescs[i].props);
            if (nodeDescs[i].parent >= 0)
                m3dOBJECT::LinkToParent(o, made[nodeDescs[i].parent]);
            made.push_back(o);
        }
        // Only the first row is handed over, and the rest comes with it through the parent links.
        // A second row with parent -1 would be left out of the instance.
        m_instance.AdoptTree(made[0]);
        m_instance.BuildObjectTable(false);
    }

    // "name:end" per entry, flags as "!" when marked.
    std::string Entries(const animLAYER_NODES& nodes) const
    {
        std::string out;
        for (int32_t i = 0; i < nodes.Count(); ++i) {
            if (!out.empty())
                out += " ";
            out += nodes[i].object->GetName();
            out += ":" + std::to_string(nodes[i].end);
            if (nodes[i].flags & animNODE_NO_ADDITIVE)
                out += "!";
        }
        return out;
    }

    // Keeps the order and any repeats of the names, since the order of the roots decides the order
    // of the entries.
    static dsVECTOR<dsSTRING> Names(std::initializer_list<const char*> names)
    {
        dsVECTOR<dsSTRING> out;
        for (const char* n : names)
            out.Push(dsSTRING(n));
        return out;
    }
    static animNAME_SET Set(std::initializer_list<const char*> names)
    {
        animNAME_SET out;
        for (const char* n : names)
            out.Add(dsSTRING(n));
        return out;
    }

    objINSTANCE m_instance;
    animAffectLists m_noFilter;
};

}   // namespace

TEST_F(AnmLayerNodes, EmptyRootListTakesEachAnimatedSubtree)
{
    Build({{"root", -1, -1, nullptr}, {"A", 0, 0, nullptr}, {"B", 1, 1, nullptr}});
    animLAYER_NODES nodes;
    nodes.AddRoots(m_instance, Names({}), Set({}), m_noFilter, false);
    // The root has no channel and adds nothing. A is entry 0 and B entry 1, and both subtrees end
    // at 2.
    EXPECT_EQ(Entries(nodes), "A:2 B:2");
    // Object 1 is A: the table counts the root as object 0, while the entries begin with A.
    EXPECT_EQ(nodes.SetFirstRoot(m_instance), m_instance.GetObject(1));
    EXPECT_EQ(nodes.FirstRoot(), m_instance.GetObject(1));
}

TEST_F(AnmLayerNodes, RootNamesExclusionsAndFilterSelectTheEntries)
{
    // root(-) -> spine(0) -> {arm(1) -> hand(2), neck(3, no "skin") -> head(4)}; tail(-) -> tip(5)
    Build({{"root", -1, -1, nullptr},
           {"spine", 0, 0, "skin\n\n"},
           {"arm", 1, 1, "skin\n\n"},
           {"hand", 2, 2, "skin\n\n"},
           {"neck", 1, 3, nullptr},
           {"head", 4, 4, "skin\n\n"},
           {"tail", 0, -1, nullptr},
           {"tip", 6, 5, "skin\n\n"}});
    animAffectLists skin;
    skin.include.Push(dsSTRING("skin"));
    struct CASE {
        std::initializer_list<const char*> roots;
        std::initializer_list<const char*> excl;
        bool filter;
        bool forced;
        const char* entries;
    };
    // In the first case spine is entry 0 and its four descendants are 1 to 4, so it ends at 5; tip
    // is entry 5 and ends at 6. Roots that overlap are not merged: with arm before spine, arm and
    // hand come once as entries 0 and 1 and again as 3 and 4. An excluded object takes its subtree
    // along, so without arm there is no hand either.
    const CASE cases[] = {
        {{}, {}, false, false, "spine:5 arm:3 hand:3 neck:5 head:5 tip:6"},
        {{"hand"}, {"hand"}, false, false, ""},
        {{"arm", "spine"}, {}, false, false, "arm:2 hand:2 spine:7 arm:5 hand:5 neck:7 head:7"},
        {{"spine"}, {"arm"}, false, false, "spine:3 neck:3 head:3"},
        {{"spine"}, {}, true, false, "spine:4 arm:3 hand:3 head:4"},   // neck fails, head still visited
        {{"~ANY~"}, {}, false, false, "spine:5 arm:3 hand:3 neck:5 head:5 tip:6"},
        {{"~ANY~"}, {}, false, true, ""},   // the root has no channel
        {{"nobody", "tail"}, {}, false, false, "tip:1"},
        {{"tail"}, {}, false, true, ""},
    };
    for (const CASE& c : cases) {
        animLAYER_NODES nodes;
        nodes.AddRoots(m_instance, Names(c.roots), Set(c.excl), c.filter ? skin : m_noFilter, c.forced);
        EXPECT_EQ(Entries(nodes), c.entries) << "case " << (&c - cases);
    }
}

TEST_F(AnmLayerNodes, ForcedOnlyNeedsTheForceBlockAndStopsBelowObjectsWithoutChannel)
{
    const char* force = "export_force_animobj\n\n";
    Build({{"root", -1, 0, force}, {"mid", 0, -1, force}, {"deep", 1, 1, force}, {"side", 0, 2, nullptr}});
    animLAYER_NODES nodes;
    nodes.AddRoots(m_instance, Names({"~ANY~"}), Set({}), m_noFilter, true);
    // The object mid has the block but no channel, which ends the walk there, so deep is not
    // reached although it has both. The object side has a channel but lacks the block.
    EXPECT_EQ(Entries(nodes), "root:1");
}

TEST_F(AnmLayerNodes, ObjectsMissingFromTheInstanceTableAddNothing)
{
    Build({{"root", -1, 0, nullptr}, {"a", 0, 1, nullptr}, {"b", 1, 2, nullptr}, {"c", 0, 3, nullptr}});
    // Object 1 is a. Taking it out of the table costs b, which hangs below it, its entry as well;
    // c moves up to entry 1.
    m_instance.RemoveObject(m_instance.GetObject(1));
    animLAYER_NODES nodes;
    nodes.AddRoots(m_instance, Names({"~ANY~"}), Set({}), m_noFilter, false);
    EXPECT_EQ(Entries(nodes), "root:2 c:2");
}

TEST_F(AnmLayerNodes, IncludedObjectsGetAnEntryOfTheirOwn)
{
    Build({{"root", -1, -1, nullptr},
           {"spine", 0, 0, nullptr},
           {"arm", 1, 1, nullptr},
           {"bag", 0, -1, nullptr},
           {"hat", 0, 2, nullptr}});
    animLAYER_NODES nodes;
    nodes.AddRoots(m_instance, Names({"spine"}), Set({"hat"}), m_noFilter, false);
    nodes.AddIncluded(m_instance, Set({"arm", "bag", "hat", "nobody"}));
    // The object arm is there twice, as entry 1 in spine's range and as entry 2 on its own. The
    // bag has no channel and adds nothing even when included by name, and an unknown name is
    // passed over. The hat gets in although the roots' exclusions name it.
    EXPECT_EQ(Entries(nodes), "spine:2 arm:2 arm:3 hat:4");
    // Each is a range of its own: marking one changes that entry only.
    nodes.SetFlags(2, animNODE_NO_ADDITIVE, true);
    EXPECT_EQ(Entries(nodes), "spine:2 arm:2 arm:3! hat:4");
    nodes.MarkByName(m_instance, "hat", animNODE_NO_ADDITIVE, true);
    EXPECT_EQ(Entries(nodes), "spine:2 arm:2 arm:3! hat:4!");
    // Four entries have the indexes 0 to 3, so 4 is the first one past the end; it and -1 must
    // change nothing.
    nodes.SetFlags(4, animNODE_NO_ADDITIVE, true);   // outside the set
    nodes.SetFlags(-1, animNODE_NO_ADDITIVE, true);
    EXPECT_EQ(Entries(nodes), "spine:2 arm:2 arm:3! hat:4!");
}

TEST_F(AnmLayerNodes, MarkByNameMarksTheNamedSubtreeOnly)
{
    Build({{"root", -1, 0, nullptr},
           {"spine", 0, 1, nullptr},
           {"arm", 1, 2, nullptr},
           {"hand", 2, 3, nullptr},
           {"neck", 1, 4, nullptr}});
    animLAYER_NODES nodes;
    nodes.AddRoots(m_instance, Names({"~ANY~"}), Set({}), m_noFilter, false);
    // The entry for arm is 2 and ends at 4, so entries 2 and 3 are marked, while neck at 4 stays
    // as it was.
    nodes.MarkByName(m_instance, "arm", animNODE_NO_ADDITIVE, true);
    EXPECT_EQ(Entries(nodes), "root:5 spine:5 arm:4! hand:4! neck:5");
    // Clearing works on a range too: hand covers entry 3 alone, so the mark on arm stays.
    nodes.MarkByName(m_instance, "hand", animNODE_NO_ADDITIVE, false);
    EXPECT_EQ(Entries(nodes), "root:5 spine:5 arm:4! hand:4 neck:5");
}

TEST_F(AnmLayerNodes, EmptyInstanceGivesNoEntriesAndNoFirstRoot)
{
    animLAYER_NODES nodes;
    // Build was not called, so the instance has no tree here and each call must cope with that.
    nodes.AddRoots(m_instance, Names({}), Set({}), m_noFilter, false);
    nodes.AddIncluded(m_instance, Set({"a"}));
    EXPECT_EQ(nodes.Count(), 0);
    EXPECT_EQ(nodes.SetFirstRoot(m_instance), nullptr);
}
