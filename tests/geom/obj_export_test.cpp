// The geometry export driver: entry collection and order, the merge and cut
// of groups into new objects, the passes over name sets, the root-space
// move, the per-template merge and the name sets.
#include "engine/geom/obj_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/colgeom/cgm_pass_timer.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_export_timers.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/os/dbg_debug.h"

namespace {

// SetUp clears this once per test, so it gathers the output of all exports a test runs. A test
// that loops over cases can therefore search it after the loop.
std::string gExportPrinted;

// Appends because the tests look for strings that span several report lines.
void ExportTestSink(const char* text) { gExportPrinted += text; }

// A tree under one root; every object made here is deleted with the root.
class GeomExportTest : public ::testing::Test {
protected:
    // The text is cleared before the sink is installed, so a test never sees what an earlier one
    // printed.
    void SetUp() override
    {
        gExportPrinted.clear();
        dbgSetPrintSink(ExportTestSink);
        m_root = m3dOBJECT::Create();
        m_root->SetName("root");
    }
    // The sink is detached first, so nothing printed while the tree goes down reaches the test's
    // text. The tree deleted is whatever m_root points to by then, so a test that deletes its tree
    // early must put a new root in m_root.
    void TearDown() override
    {
        dbgSetPrintSink(nullptr);
        m3dOBJECT::DeleteTree(m_root);
    }

    // An object under parent (the root when null) with faceCount faces over
    // a strip of vertices (face f uses f % 50, +1, +2 of 52 vertices; vertex
    // i at (i + x, i % 3, 0)) and one part of one base layer named by crc.
    m3dOBJECT* Object(const char* name, int32_t faceCount, uint32_t crc = 1, m3dOBJECT* parent = nullptr,
                      float x = 0.0f)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        m3dOBJECT::LinkToParent(o, parent ? parent : m_root);
        o->CreateGeometry();
        // The highest index a face can use is 49 + 2 = 51, hence 52 vertices. An object with no
        // faces gets no vertices either, which is what lets the tests treat it as empty.
        const int32_t vertices = faceCount > 0 ? 52 : 0;
        o->ResizePositions(vertices);
        o->ResizeNormals(vertices);
        for (int32_t i = 0; i < vertices; ++i) {
            o->SetVertex(i, {float(i) + x, float(i % 3), 0.0f});
            o->SetNormal(i, {0.0f, 0.0f, 1.0f});
        }
        o->ResizeFaces(faceCount);
        // The indices wrap: face 49 uses vertices 49, 50 and 51, and face 50 uses 0, 1 and 2
        // again. So tens of thousands of faces still fit the same 52 vertices.
        for (int32_t f = 0; f < faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c)
                o->SetFaceVertexIndex(f, c, f % 50 + c);
        m3dGEOM_PARTS* parts = o->NewParts();
        parts->Resize(1);
        m3dGEOM_PART& p = *parts->items[0];
        p.firstFace = 0;
        // The part's count has 16 bits; the largest object made here has 21845 faces, well within
        // 65535.
        p.faceCount = uint16_t(faceCount);
        p.firstVertex = 0;
        p.vertexCount = uint16_t(vertices);
        p.layers.AddNew(vidMTL_BASE, nullptr, 0, nullptr, 0);
        // The crc stands for the material: parts with equal values can fall into one merge group,
        // parts with different values cannot.
        p.layers[0].SetNameCrc(crc);
        return o;
    }

    // The names of the root's children in ring order.
    std::vector<std::string> ChildNames() const
    {
        std::vector<std::string> names;
        // NextChild answers null after the last child, which ends the loop. Children of children
        // are not listed.
        for (m3dOBJECT* c = m_root->firstChild; c; c = m_root->NextChild(c))
            names.emplace_back(c->GetName());
        return names;
    }

    // Searches the whole tree below the root, not just its direct children: the template test
    // finds "inside" under "keep" this way. Null when no object has the name.
    m3dOBJECT* Child(const char* name) const { return m3dOBJECT::FindByName(m_root, name); }

    // Runs collection and merge as the driver would for the whole tree, with no filter and no
    // entry counter. A failed collection is recorded but does not stop the merge, since an ASSERT
    // cannot be used in a function that returns a value.
    bool Export(objEXPORT_OPTIONS& options)
    {
        objEXPORT_LIST entries;
        EXPECT_TRUE(objCollectExportEntries(m_root, nullptr, true, entries, nullptr));
        return objExportMergedGeometry(m_root, options, entries);
    }

    // Owned by the fixture. Tests that need a fresh tree for each case delete it and assign a new
    // one.
    m3dOBJECT* m_root = nullptr;
};

TEST_F(GeomExportTest, EmptyEntryListRunsOnlyThePostProcessing)
{
    Object("empty", 0);
    Object("kept", 0)->properties = "export_preserve_position\n\n";
    // The timers are shared by all tests, so they are reset here to make the run counts below
    // belong to this one export.
    objResetExportTimers();
    objEXPORT_OPTIONS options;
    objEXPORT_LIST entries;
    // The list is empty on purpose, although the tree has objects: post-processing works on the
    // tree and not on the entries.
    ASSERT_TRUE(objExportMergedGeometry(m_root, options, entries));

    EXPECT_EQ(objGetExportTimer(objTIMER_POST_PROCESS)->runs, 1);
    EXPECT_EQ(objGetExportTimer(objTIMER_VIS_SUBDIVISION)->runs, 0);
    EXPECT_EQ(objGetExportTimer(objTIMER_EXTRACT)->runs, 0);
    EXPECT_EQ(gExportPrinted.find("[DBG]"), std::string::npos);
    // The empty object is collapsed, the preserved one stays; nothing was
    // written, so nothing carries the exported mark.
    EXPECT_EQ(ChildNames(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(Child("kept")->hideFlags & objEXPORTED_MARK);
}

TEST_F(GeomExportTest, PreservedNeighboursNeverMerge)
{
    m3dOBJECT* a = Object("a", 4);
    m3dOBJECT* b = Object("b", 4);
    a->properties = "export_preserve_geometry\n\n";
    b->properties = "export_preserve_geometry\n\n";
    objEXPORT_LIST entries;
    // The order of the pushes matters: a has position 0 and b has position 1, and the calls to
    // objExportEntryPrecedes below pass these positions.
    entries.Push({a, a->GetParts()->items[0]});
    entries.Push({b, b->GetParts()->items[0]});
    // The key answers 1 for the earlier entry and 0 the other way round:
    // no order, so neither the sort nor the merge test uses it alone.
    EXPECT_EQ(objCompareExportEntries(entries[0], entries[1]), 1);
    EXPECT_EQ(objCompareExportEntries(entries[1], entries[0]), 0);
    EXPECT_FALSE(objExportEntriesMayMerge(entries[0], entries[1]));
    EXPECT_FALSE(objExportEntriesMayMerge(entries[1], entries[0]));
    // The position settles what the key cannot: 0 comes before 1, and the reverse answer is false.
    // That gives the sort a strict order even among preserved entries.
    EXPECT_TRUE(objExportEntryPrecedes(entries[0], 0, entries[1], 1));
    EXPECT_FALSE(objExportEntryPrecedes(entries[1], 1, entries[0], 0));

    objEXPORT_OPTIONS options;
    ASSERT_TRUE(objExportMergedGeometry(m_root, options, entries));
    // The preserved sources keep their place and their geometry, and the new objects follow behind
    // them. Each one is numbered from #0 because it is the first piece of its own group.
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"a", "b", "a_o#0", "b_o#0"}));
    EXPECT_EQ(Child("a_o#0")->faceCount, 4);
    EXPECT_EQ(Child("b_o#0")->faceCount, 4);
}

TEST_F(GeomExportTest, EqualNeighboursMergeAndOthersDoNot)
{
    // a, b and d share material 7. Only a and b also agree in their property text, so c stays
    // apart by its material and d by its text.
    Object("a", 4, 7);
    Object("b", 5, 7);
    Object("c", 6, 9);   // another material
    m3dOBJECT* d = Object("d", 3, 7);
    d->properties = "lod\nn\n1\n\n";   // another property text
    objEXPORT_OPTIONS options;
    ASSERT_TRUE(Export(options));
    // Only what the export wrote carries the exported mark.
    EXPECT_FALSE(m_root->hideFlags & objEXPORTED_MARK);
    // a and b become one object named after the group's last source.
    int32_t merged = 0;
    for (const std::string& n : ChildNames())
        if (n.find("_o#") != std::string::npos)
            ++merged;
    // Three groups: a with b, then c, then d.
    EXPECT_EQ(merged, 3);
    // Which of the two equal entries ends up last in the group is not fixed by this test, so both
    // names are accepted.
    m3dOBJECT* ab = Child("b_o#0") ? Child("b_o#0") : Child("a_o#0");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->faceCount, 9);
    // The merged object has one vertex per face corner: (4 + 5) * 3 = 27. The 52 vertices of each
    // source are not carried over.
    EXPECT_EQ(ab->vertexCount, 27);
    EXPECT_TRUE(ab->hideFlags & objEXPORTED_MARK);
    ASSERT_NE(Child("c_o#0"), nullptr);
    ASSERT_NE(Child("d_o#0"), nullptr);
    // The sources lost their geometry and were collapsed away.
    EXPECT_EQ(Child("a"), nullptr);
    EXPECT_EQ(Child("c"), nullptr);
}

TEST_F(GeomExportTest, OneMaskGroupIsCutAt21844Faces)
{
    struct CASE {
        int32_t faces;
        std::vector<int32_t> objectFaces;
    };
    // With three vertices per face, 21844 faces need 65532 vertices and 21845 would need 65535.
    // The group is cut before that last face, which goes into a second object by itself.
    for (const CASE& c : {CASE{21844, {21844}}, CASE{21845, {21844, 1}}}) {
        SCOPED_TRACE(c.faces);
        // Each case starts from an empty root, so the children found after the export are this
        // case's output alone. The new root also keeps m_root valid for TearDown.
        m3dOBJECT::DeleteTree(m_root);
        m_root = m3dOBJECT::Create();
        Object("big", c.faces);
        objEXPORT_OPTIONS options;
        ASSERT_TRUE(Export(options));
        // Collected in ring order, so the comparison also checks that the full piece comes before
        // the remainder.
        std::vector<int32_t> faces;
        for (m3dOBJECT* o = m_root->firstChild; o; o = m_root->NextChild(o))
            faces.push_back(o->faceCount);
        EXPECT_EQ(faces, c.objectFaces);
        EXPECT_EQ(ChildNames()[0], "big_o#0");
        // The number after # counts the pieces of one group, so the second piece of "big" is #1.
        if (c.objectFaces.size() == 2) {
            EXPECT_EQ(ChildNames()[1], "big_o#1");
        }
    }
}

TEST_F(GeomExportTest, NewObjectsComeIntoTheRootsSpace)
{
    struct CASE {
        const char* name;
        m3dMATR world;
        float expectedX;   // x of the first vertex (0 in the source)
    };
    m3dMATR identity;
    identity.SetIdentity();
    m3dMATR moved;
    // With the root at x = 10, a vertex at x = 0 must be written as 0 - 10 = -10 to stay where it
    // was. The export does this by applying the inverse of the root's world matrix.
    moved.SetTranslation(10.0f, 0.0f, 0.0f);
    m3dMATR singular;
    // A scale of 0 along x flattens that axis, so the matrix has no inverse. The vertices then
    // keep their source coordinates and the export still succeeds.
    singular.SetScaling(0.0f, 1.0f, 1.0f);
    for (const CASE& c :
         {CASE{"identity", identity, 0.0f}, CASE{"moved", moved, -10.0f}, CASE{"singular", singular, 0.0f}}) {
        SCOPED_TRACE(c.name);
        m3dOBJECT::DeleteTree(m_root);
        m_root = m3dOBJECT::Create();
        // The matrix is set on the root before the export, while the source object gets none of
        // its own, so the root's matrix alone decides the expected result.
        m_root->AllocWorldMatrix() = c.world;
        Object("src", 1);
        objEXPORT_OPTIONS options;
        ASSERT_TRUE(Export(options));
        m3dOBJECT* made = Child("src_o#0");
        ASSERT_NE(made, nullptr);
        m3dV v;
        ASSERT_TRUE(made->GetVertex(0, v));
        EXPECT_FLOAT_EQ(v.x, c.expectedX);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        // A normal is a direction: the translation that shifts the vertices must leave it at (0,
        // 0, 1).
        m3dV n;
        ASSERT_TRUE(made->GetNormal(0, n));
        EXPECT_FLOAT_EQ(n.z, 1.0f);
    }
    // The singular matrix is reported, not applied.
    EXPECT_NE(gExportPrinted.find("no inverse"), std::string::npos);
}

TEST_F(GeomExportTest, NameSetsMergeInTheirOwnPass)
{
    Object("first", 2, 1, nullptr, 0.0f);
    Object("second", 2, 1, nullptr, 100.0f);
    Object("rest", 2, 1, nullptr, 200.0f);
    // The name sets are passed in the context, and objExportGeometry collects its own entries for
    // each pass, unlike objExportMergedGeometry, which is given a finished list.
    objEXPORT_CONTEXT context;
    context.root = m_root;
    objNAME_SET one;
    one.Allocate(1);
    one.entries[0].name = "first";
    objNAME_SET two;
    two.Allocate(2);
    two.entries[0].name = "second";
    // "first" is listed in both sets. The first pass has already exported it, so the second pass
    // makes nothing more of it and a single "first_o#0" results.
    two.entries[1].name = "first";
    context.nameSets.Push(one);
    context.nameSets.Push(two);
    int32_t tableRebuilds = 0;
    // The callback's lambda captures nothing, so it reaches the counter through the owner pointer.
    // The counter must outlive the export call.
    context.owner = &tableRebuilds;
    context.rebuildObjectTable = [](objEXPORT_CONTEXT& ctx) { ++*static_cast<int32_t*>(ctx.owner); };
    objEXPORT_OPTIONS options;
    // Starts at a nonzero value so that the 0 expected below can only have been written by the
    // export.
    options.skipSubObjectBuild = 5;
    ASSERT_TRUE(objExportGeometry(context, options));
    EXPECT_EQ(options.skipSubObjectBuild, 0);
    EXPECT_EQ(tableRebuilds, 1);

    // Each pass merges only its own names; "second" and "rest" would merge
    // with each other (same key) if they met in one pass.
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"first_o#0", "second_o#0", "rest_o#0"}));
    const size_t first = gExportPrinted.find("[DBG] 'first' -> 1 (1)\n");
    const size_t second = gExportPrinted.find("[DBG] 'second' -> 1 (1)\n");
    const size_t rest = gExportPrinted.find("[DBG] 'rest' -> 1 (1)\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(rest, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, rest);
    // Renumbered depth-first from 0.
    EXPECT_EQ(m_root->nodeIndex, 0);
    // The root has 0 and its three children follow as 1, 2 and 3; the sources are gone by then and
    // take no numbers.
    EXPECT_EQ(Child("rest_o#0")->nodeIndex, 3);
    EXPECT_EQ(objGetExportTimer(objTIMER_TOTAL)->runs, 1);
}

TEST_F(GeomExportTest, ReportLinesGoToTheDebugPrint)
{
    Object("a", 3, 0xABCD);
    objEXPORT_OPTIONS options;
    ASSERT_TRUE(Export(options));
    // The bracket holds one faces|vertices pair per object made, here 3 faces and 3 * 3 = 9
    // vertices. The material line prints the layer's name crc as eight hex digits, padded with
    // zeros.
    EXPECT_NE(gExportPrinted.find("[DBG] 'a' -> 1 (1)\n    # faces: 3 = [3|9]\n      mtl[0] = 0000ABCD\n"),
              std::string::npos)
        << gExportPrinted;
}

TEST_F(GeomExportTest, LargeGroupIsFlagged)
{
    Object("a", 20001, 1);
    Object("b", 20000, 1, nullptr, 60.0f);
    objEXPORT_OPTIONS options;
    ASSERT_TRUE(Export(options));
    // The total is 20001 + 20000 = 40001 faces. The first object takes 21844 of them with 65532
    // vertices, and 40001 - 21844 = 18157 remain, with 18157 * 3 = 54471 vertices. The <!!!>
    // follows the total, ahead of the list of pieces.
    EXPECT_NE(gExportPrinted.find("    # faces: 40001 <!!!> = [21844|65532, 18157|54471]\n"), std::string::npos);
}

TEST_F(GeomExportTest, FailingAppendStopsWithFalse)
{
    m3dOBJECT* a = Object("a", 3);
    // The part now claims faces 3 to 8, which the object lacks. The export has to notice this and
    // answer false for the whole list.
    a->GetParts()->items[0]->faceCount = 9;   // more faces than the object has
    objEXPORT_OPTIONS options;
    objEXPORT_LIST entries;
    entries.Push({a, a->GetParts()->items[0]});
    EXPECT_FALSE(objExportMergedGeometry(m_root, options, entries));
}

TEST_F(GeomExportTest, CollectionSkipsWhatItMust)
{
    struct CASE {
        const char* name;
        const char* properties;
        uint32_t hideFlags;
        uint16_t counter;
        bool includePreserved;
        std::vector<std::string> collected;
    };
    // The rows fall into two kinds. A preserved geometry or an exported mark leaves out the parent
    // alone, and its child is still collected. A blocking count, a domain, or a preserved position
    // with includePreserved false ends the descent, so the child is lost as well although nothing
    // is set on it.
    const CASE cases[] = {
        {"plain", "", 0, 0, true, {"parent", "child"}},
        {"preserved, children visited", "export_preserve_geometry\n\n", 0, 0, true, {"child"}},
        {"preserved, subtree skipped", "export_preserve_position\n\n", 0, 0, false, {}},
        {"exported mark", "", objEXPORTED_MARK, 0, true, {"child"}},
        {"blocking count", "", 0, 1, true, {}},
        {"domain", "domain\n\n", 0, 0, true, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m3dOBJECT::DeleteTree(m_root);
        m_root = m3dOBJECT::Create();
        m3dOBJECT* parent = Object("parent", 2);
        Object("child", 2, 1, parent);
        parent->properties = c.properties;
        parent->hideFlags = c.hideFlags;
        // The count sits on the parent's geometry and not on the object; any child below must then
        // stay out too.
        parent->geom->counter = c.counter;
        objEXPORT_LIST entries;
        int32_t counter = 0;
        // The counter is set to 0 by the caller and grows by one for each entry pushed, so it must
        // match the list's size.
        ASSERT_TRUE(objCollectExportEntries(m_root, nullptr, c.includePreserved, entries, &counter));
        std::vector<std::string> names;
        for (const objEXPORT_ENTRY& e : entries)
            names.emplace_back(e.object->GetName());
        EXPECT_EQ(names, c.collected);
        EXPECT_EQ(counter, int32_t(c.collected.size()));
    }
}

TEST_F(GeomExportTest, LongListsSortWithPreservedEntriesFirstEachAlone)
{
    // 150 entries take the heap sort; every fifth object is preserved
    // (collection leaves such parts out: the list is made by hand).
    objEXPORT_LIST entries;
    // The crc cycles through 0, 1 and 2, giving 50 objects each. Preserving every fifth takes 10
    // from each material, so 30 objects stand alone and three groups of 40 remain.
    for (int32_t i = 0; i < 150; ++i) {
        m3dOBJECT* o = Object(("o" + std::to_string(i)).c_str(), 1, uint32_t(i % 3), nullptr, float(i));
        if (i % 5 == 0)
            o->properties = "export_preserve_geometry\n\n";
        entries.Push({o, o->GetParts()->items[0]});
    }
    objEXPORT_OPTIONS options;
    ASSERT_TRUE(objExportMergedGeometry(m_root, options, entries));
    // 30 preserved objects alone, the rest in three material groups.
    int32_t made = 0;
    for (const std::string& n : ChildNames())
        if (n.find("_o#") != std::string::npos)
            ++made;
    // 30 + 3 = 33. A sort that let preserved entries split the plain ones would leave equal
    // materials apart and give a higher number.
    EXPECT_EQ(made, 33);
}

TEST_F(GeomExportTest, VertexRangeFollowsTheFaces)
{
    m3dOBJECT* a = Object("a", 3);
    m3dGEOM_PART& part = *a->GetParts()->items[0];
    // Face 1 uses vertices 1, 2, 3 and face 2 uses 2, 3, 4. The range runs from the lowest to the
    // highest, so it starts at 1 and has 4 - 1 + 1 = 4 vertices. It replaces the 0 and 52 that
    // Object wrote.
    part.firstFace = 1;
    part.faceCount = 2;   // faces 1 and 2 use vertices 1 .. 4
    m3dOBJECT* b = Object("b", 1);
    // With no faces there is no lowest or highest vertex; the range must become 0 and 0, not keep
    // the 52 from Object.
    b->GetParts()->items[0]->faceCount = 0;
    objEXPORT_LIST entries;
    entries.Push({a, &part});
    entries.Push({b, b->GetParts()->items[0]});
    objComputePartVertexRange(entries);
    EXPECT_EQ(part.firstVertex, 1);
    EXPECT_EQ(part.vertexCount, 4);
    EXPECT_EQ(b->GetParts()->items[0]->firstVertex, 0);
    EXPECT_EQ(b->GetParts()->items[0]->vertexCount, 0);
}

TEST_F(GeomExportTest, MergeByMaterialJoinsEqualMaterials)
{
    m3dOBJECT* a = Object("a", 2, 4);
    m3dOBJECT* b = Object("b", 3, 4);
    m3dOBJECT* c = Object("c", 1, 5);
    objEXPORT_LIST entries;
    for (m3dOBJECT* o : {a, b, c})
        entries.Push({o, o->GetParts()->items[0]});
    objEXPORT_OPTIONS options;
    options.skipSubObjectBuild = 1;
    // This merge names an object after the first source of its group and numbers the groups, so c
    // becomes "c_#1". The "_o#" names of the main export count pieces within a group instead.
    ASSERT_TRUE(objMergeEntriesByMaterial(m_root, options, entries));
    std::vector<std::string> names = ChildNames();
    // Two objects remain for three sources: a, b and c were removed once their faces had moved.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "a_#0");
    EXPECT_EQ(names[1], "c_#1");
    EXPECT_EQ(Child("a_#0")->faceCount, 5);
    EXPECT_EQ(Child("c_#1")->faceCount, 1);
    EXPECT_TRUE(Child("c_#1")->hideFlags & objEXPORTED_MARK);
}

TEST_F(GeomExportTest, FilterTests)
{
    m3dOBJECT* parent = Object("parent", 1);
    m3dOBJECT* child = Object("child", 0, 1, parent);
    const objEXPORT_FILTER none(nullptr, 0);
    EXPECT_FALSE(none.IsExcluded(child));
    EXPECT_TRUE(none.IsCollapsible(child));
    EXPECT_FALSE(none.IsCollapsible(parent));   // has vertices
    // The first argument names one object to leave out, whatever its flags or properties are.
    EXPECT_TRUE(objEXPORT_FILTER(child, 0).IsExcluded(child));
    // A nodeId other than -1 makes the object count as secondary, but that excludes it only when
    // the filter asks for SECONDARY.
    child->nodeId = 3;
    EXPECT_FALSE(none.IsExcluded(child));
    EXPECT_TRUE(objEXPORT_FILTER(nullptr, objEXPORT_FILTER::SECONDARY).IsExcluded(child));
    // Set back so that the next exclusion can come from the domain alone.
    child->nodeId = -1;
    parent->properties = "domain\n\n";
    EXPECT_FALSE(none.IsExcluded(child));
    // The text is on the parent and the child is asked about: a domain covers what lies below it.
    EXPECT_TRUE(objEXPORT_FILTER(nullptr, objEXPORT_FILTER::DOMAIN).IsExcluded(child));
    EXPECT_TRUE(objEXPORT_FILTER(nullptr, objEXPORT_FILTER::PROPERTIES).IsExcluded(parent));
    // The child still has no vertices, but the preserve text alone now keeps it from being
    // collapsed.
    child->properties = "export_preserve_position\n\n";
    EXPECT_FALSE(none.IsCollapsible(child));
}

TEST(GeomExportNameSet, FindSortedUnsortedAndByPrefix)
{
    objNAME_SET set;
    set.Allocate(3);
    set.entries[0].name = "Wall";
    set.entries[1].name = "door";
    set.entries[2].name = "Arch";
    // Not sorted: linear, ignoring case.
    EXPECT_EQ(set.Find("WALL"), 0);
    EXPECT_EQ(set.Find("arch"), 2);
    EXPECT_EQ(set.Find("roof"), -1);
    // Sorting changes both the indices and the way Find compares, so an index taken before it is
    // no longer valid and a name in another case is no longer found.
    set.Sort();
    EXPECT_TRUE(set.flags & objNAME_SET::SORTED);
    // Sorted by bytes: upper case first; binary search compares bytes.
    EXPECT_EQ(set.entries[0].name, "Arch");
    EXPECT_EQ(set.entries[2].name, "door");
    // In byte order A (65) comes before W (87) and W before d (100), which puts "Wall" at 1.
    EXPECT_EQ(set.Find("Wall"), 1);
    EXPECT_EQ(set.Find("wall"), -1);
    // Prefix: equal, or the name followed by "_$".
    EXPECT_EQ(set.FindByPrefix("door"), 2);
    EXPECT_EQ(set.FindByPrefix("door_$s1"), 2);
    EXPECT_EQ(set.FindByPrefix("door_s1"), -1);
    EXPECT_EQ(set.FindByPrefix("doorway"), -1);
    // Copies share their strings.
    objNAME_SET copy = set;
    EXPECT_EQ(copy.Find("Arch"), 0);
}

TEST(GeomExportTimers, NineTimersInOrderAndTheirSummary)
{
    objResetExportTimers();
    EXPECT_EQ(objGetExportTimers().Count(), 9);
    dsVECTOR<dsSTRING> lines;
    objExportTimerSummary(lines);
    // All nine timers are registered, but one that has not run gives no line.
    EXPECT_TRUE(lines.IsEmpty());
    objGetExportTimer(objTIMER_EXTRACT)->Start();
    objGetExportTimer(objTIMER_EXTRACT)->Stop();
    objGetExportTimer(objTIMER_MERGE)->Start();
    objGetExportTimer(objTIMER_MERGE)->Stop();
    objExportTimerSummary(lines);
    ASSERT_EQ(lines.Count(), 2);
    // Registration order, not the order they ran in.
    EXPECT_EQ(std::string(lines[0].CStr()).substr(0, 34), std::string(27, ' ') + "Merge: ");
    EXPECT_NE(std::string(lines[1].CStr()).find("Extract: "), std::string::npos);
    EXPECT_NE(std::string(lines[1].CStr()).find(" sec ("), std::string::npos);
    // A reset clears the counts and keeps the timers registered, so the number of timers is still
    // nine.
    objResetExportTimers();
    EXPECT_EQ(objGetExportTimer(objTIMER_MERGE)->runs, 0);
    EXPECT_EQ(objGetExportTimers().Count(), 9);
}

}   // namespace

namespace {

TEST_F(GeomExportTest, TemplateMergeJoinsTheFirstPlainSubtree)
{
    m3dOBJECT* group = Object("group", 0);
    // All four objects with faces use material 4, so material alone would let them merge. What
    // keeps "keep" and "inside" out is the property text on "keep".
    Object("a", 2, 4, group);
    Object("b", 3, 4, group, 60.0f);
    m3dOBJECT* keep = Object("keep", 2, 4);
    keep->properties = "marker\n\n";   // property text: left out of the merge
    Object("inside", 2, 4, keep);
    objTEMPLATE tpl;
    tpl.root = m_root;
    objEXPORT_OPTIONS options;
    options.skipSubObjectBuild = 1;
    ASSERT_TRUE(objTemplateMergeByMaterial(tpl, options));
    // The tree belongs to the fixture, so the template gives up its pointer before it goes out of
    // scope and TearDown deletes the root.
    tpl.root = nullptr;

    // a and b became one object under group; keep and its child are whole.
    std::vector<std::string> groupChildren;
    for (m3dOBJECT* c = group->firstChild; c; c = group->NextChild(c))
        groupChildren.emplace_back(c->GetName());
    EXPECT_EQ(groupChildren, std::vector<std::string>{"a_#0"});
    // 2 + 3 = 5 faces. Had "keep" or "inside" joined as well, the count would be higher.
    EXPECT_EQ(Child("a_#0")->faceCount, 5);
    EXPECT_EQ(keep->faceCount, 2);
    ASSERT_NE(Child("inside"), nullptr);
    EXPECT_EQ(Child("inside")->faceCount, 2);
    // The merged mark is gone again.
    EXPECT_EQ(m3dOBJECT::FindIf(m_root, [](m3dOBJECT* o) { return (o->flags & objEXPORT_MERGED_MARK) != 0; }), nullptr);
}

// Answers a nonzero value whatever the text says, so an object marked as having no collision is
// still treated as colliding.
uint64_t ExportTestCollidingReader(const dsSTRING&) { return 0x1; }

TEST_F(GeomExportTest, FacesOfObjectsWithoutCollisionAreCompressed)
{
    struct CASE {
        const char* name;
        const char* properties;
        objCOLLISION_FLAGS_READER reader;
        bool compressed;
    };
    // The first and fourth rows have the same text and differ in the reader alone. The last row
    // shows that an object without any collision text is left as it is.
    const CASE cases[] = {
        {"no collision", "cdt_no_collision\n\n", nullptr, true},
        {"off all", "cdt_off_all\n\n", nullptr, true},
        {"kept plain", "cdt_on_none\n\nexport_no_face_compression\n\n", nullptr, false},
        {"collision flags", "cdt_no_collision\n\n", ExportTestCollidingReader, false},
        {"no block", "", nullptr, false},
    };
    // The setting is shared by the whole program; the previous value is kept here and put back
    // after the loop.
    const bool partitioning = objSetEdgePartitioning(true);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m3dOBJECT::DeleteTree(m_root);
        m_root = m3dOBJECT::Create();
        m3dOBJECT* o = Object("o", 12);
        // Both preparing steps are asserted, so a missing format bit further down cannot come from
        // an object that was never partitioned.
        ASSERT_TRUE(o->CompactVertices());
        ASSERT_TRUE(objEDGE::PartitionObject(o));
        o->properties = c.properties;
        // Set for every row, null included, so the reader of one row does not carry over to the
        // next.
        objSetCollisionFlagsReader(c.reader);
        objEXPORT_CONTEXT context;
        context.root = m_root;
        objCompressNonCollidingFaces(context);
        EXPECT_EQ((o->GetFormat() & m3dFMT_SECOND_PARTS) != 0, c.compressed);
    }
    objSetCollisionFlagsReader(nullptr);
    objSetEdgePartitioning(partitioning);
}

}   // namespace
