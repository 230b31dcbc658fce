/*
 * Checks how an object is cut into one-part children, how unnamed vertex channels are dropped, how
 * levels of detail are ordered, and how a template's rigid objects are merged into compound skins.
 * SlMakeMesh supplies the geometry, with coordinates that tell which source face and vertex a
 * result came from. The compound tests build a tree under the fixture's root, number it and then
 * run the pass; numbering comes last because list entries and bone indices refer to objects by
 * node index. The fixture's table-driven tests call Fresh so that no case sees the last one's
 * template.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_skin_compound.h"
#include "engine/obj/obj_skin_utils.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/memory_files.h"

namespace {

// One part's faces and the channel sets its single layer names (-1: none).
struct SL_PART {
    int32_t faces;
    int32_t tex = -1;
    int32_t byteSet = -1;
    int32_t wide = -1;
};

// A node of 3 vertices per face (face f uses 3f .. 3f + 2), positions
// (v, f, 0) and texture set 0 holding (v, 0); the listed parts in order.
void SlMakeMesh(m3dOBJECT& node, const std::vector<SL_PART>& parts)
{
    int32_t faces = 0;
    for (const SL_PART& p : parts)
        faces += p.faces;
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(faces * 3));
    ASSERT_TRUE(node.ResizeFaces(faces));
    ASSERT_TRUE(node.ResizeTexCoordSet(0, faces * 3));
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            // Corner c of face f gets its own vertex, so no two faces share one: corner 1 of face
            // 2 is vertex 7 at (7, 2, 0). After a cut, x still names the old vertex and y the old
            // face.
            const int32_t v = 3 * f + c;
            node.SetFaceVertexIndex(f, c, v);
            node.SetVertex(v, m3dV{float(v), float(f), 0});
            node.SetTexCoord(0, v, m3dV2{float(v), 0});
        }
    m3dGEOM_PARTS* table = node.NewParts();
    table->Resize(int32_t(parts.size()));
    // first runs along the face list, so the parts cover it without gaps: parts of 2, 1 and 3
    // faces start at 0, 2 and 3.
    int32_t first = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        m3dGEOM_PART& part = *table->items[i];
        part.firstFace = uint16_t(first);
        part.faceCount = uint16_t(parts[i].faces);
        vidMTL_LAYER layer;
        layer.kind = vidMTL_BASE;
        layer.setA0 = parts[i].tex;
        layer.setB0 = parts[i].byteSet;
        layer.setC0 = parts[i].wide;
        part.layers.Add(layer);
        first += parts[i].faces;
    }
    // The loop sets face ranges and leaves the parts' vertex ranges to this call, which needs the
    // finished face indices and so comes last.
    node.UpdatePartVertexRanges();
}

std::vector<std::string> SlChildNames(const m3dOBJECT& node)
{
    std::vector<std::string> names;
    for (m3dOBJECT* c = node.firstChild; c; c = node.NextChild(c))
        names.push_back(c->GetName());
    return names;
}

// Deletes a whole tree through its root. Nodes linked below the root go with it and must not be
// destroyed separately.
struct SL_TREE_DELETER {
    void operator()(m3dOBJECT* root) const { m3dOBJECT::DeleteTree(root); }
};
using SL_TREE = std::unique_ptr<m3dOBJECT, SL_TREE_DELETER>;

// The source is emptied and each child must stand on its own: its faces, vertices and part ranges
// count from 0 again, while properties and world position are taken over.
TEST(M3dSplitByBatch, EachPartBecomesAChildWithItsOwnCompactGeometry)
{
    SL_TREE node(m3dOBJECT::Create());
    node->SetName("crate");
    node->properties = "lod_a\n\n";
    // The shift shows whether the place is inherited once: children must report world x 5 with
    // local x 0, not 10.
    node->AllocWorldMatrix().SetTranslation(5, 0, 0);
    SlMakeMesh(*node, {{2, 0}, {1, 1}, {3, 0}});
    // Parts share vertices across their boundary: face 2 (part 1) uses a
    // vertex of face 1 (part 0).
    node->SetFaceVertexIndex(2, 0, 4);

    ASSERT_TRUE(node->SplitByBatch());
    EXPECT_EQ(SlChildNames(*node), (std::vector<std::string>{"crate_$p0", "crate_$p1", "crate_$p2"}));
    EXPECT_EQ(node->GetDesc(), nullptr);
    EXPECT_EQ(node->vertexCount, 0);
    EXPECT_EQ(node->faceCount, 0);

    struct WANT {
        int32_t faces, vertices;
        int32_t tex;
        float firstY;   // y of the first vertex: the source face it came from
    };
    // Part 1 now uses vertices 4, 7 and 8, still three. Its row starts at y 1 because its first
    // vertex is the borrowed one of face 1. Part 2 starts with vertex 9 of face 3.
    const WANT want[] = {{2, 6, 0, 0}, {1, 3, 1, 1}, {3, 9, 0, 3}};
    int32_t i = 0;
    for (m3dOBJECT* c = node->firstChild; c; c = node->NextChild(c), ++i) {
        SCOPED_TRACE(c->GetName());
        EXPECT_EQ(c->faceCount, want[i].faces);
        EXPECT_EQ(c->vertexCount, want[i].vertices);
        ASSERT_EQ(c->GetParts()->count, 1);
        const m3dGEOM_PART& part = *c->GetParts()->items[0];
        EXPECT_EQ(part.firstFace, 0);
        EXPECT_EQ(part.faceCount, want[i].faces);
        EXPECT_EQ(part.firstVertex, 0);
        EXPECT_EQ(part.vertexCount, want[i].vertices);
        EXPECT_EQ(part.layers[0].setA0, want[i].tex);
        EXPECT_STREQ(c->properties.CStr(), "lod_a\n\n");
        EXPECT_FLOAT_EQ(c->GetWorld().m[3][0], 5);
        EXPECT_FLOAT_EQ(c->GetLocal().m[3][0], 0);
        m3dV v;
        ASSERT_TRUE(c->GetVertex(0, v));
        EXPECT_FLOAT_EQ(v.y, want[i].firstY);
        for (int32_t f = 0; f < c->faceCount; ++f)
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t index = c->GetFaceVertexIndex(f, k);
                // Indices left in the source's numbering would fail here: part 2 used vertices 9
                // to 17, and its child has 0 to 8.
                EXPECT_GE(index, 0);
                EXPECT_LT(index, c->vertexCount);
            }
    }
    // The shared vertex 4 came along into part 1 with its coordinates.
    m3dOBJECT* middle = node->firstChild->nextSibling;
    m3dV shared;
    m3dV2 uv;
    ASSERT_TRUE(middle->GetVertex(middle->GetFaceVertexIndex(0, 0), shared));
    ASSERT_TRUE(middle->GetStreamElem(0, middle->GetFaceVertexIndex(0, 0), uv));
    EXPECT_FLOAT_EQ(shared.x, 4);
    EXPECT_FLOAT_EQ(uv.u, 4);
}

TEST(M3dSplitByBatch, RefusesWhatItCannotCut)
{
    {
        SCOPED_TRACE("one part");
        SL_TREE node(m3dOBJECT::Create());
        SlMakeMesh(*node, {{2, 0}});
        EXPECT_FALSE(node->SplitByBatch());
        EXPECT_EQ(node->firstChild, nullptr);
        EXPECT_EQ(node->faceCount, 2);
    }
    {
        SCOPED_TRACE("a face naming a missing vertex");
        SL_TREE node(m3dOBJECT::Create());
        SlMakeMesh(*node, {{1, 0}, {1, 0}});
        // The mesh has vertices 0 to 5. The bad face lies in the second part, so the check below
        // also shows that no child is left behind for the first.
        node->SetFaceVertexIndex(1, 2, 40);
        EXPECT_FALSE(node->SplitByBatch());
        EXPECT_EQ(node->firstChild, nullptr);
        EXPECT_EQ(node->vertexCount, 6);
    }
    {
        SCOPED_TRACE("buffers lent to a clone");
        SL_TREE node(m3dOBJECT::Create());
        SlMakeMesh(*node, {{1, 0}, {1, 0}});
        m3dOBJECT* clone = node->Clone(true);
        EXPECT_FALSE(node->SplitByBatch());
        EXPECT_EQ(node->faceCount, 2);
        m3dOBJECT::Destroy(clone);
    }
}

// A channel survives if at least one part's layer names it. Texture and vec4 sets keep their
// numbers, whereas the int sets are packed downwards and the layers naming them are rewritten.
TEST(M3dNormalizeChannels, DropsUnnamedSetsAndPacksTheByteSets)
{
    m3dOBJECT node;
    // Both layers name texture set 2; part 0 adds byte set 2 and part 1 wide set 1. Texture set 0,
    // filled by SlMakeMesh, has no user.
    SlMakeMesh(node, {{1, 2, 2, -1}, {1, 2, -1, 1}});
    ASSERT_TRUE(node.ResizeTexCoordSet(2, node.vertexCount));
    ASSERT_TRUE(node.ResizeVec4Set(1, node.vertexCount));
    ASSERT_TRUE(node.ResizeVec4Set(3, node.vertexCount));
    ASSERT_TRUE(node.ResizeIntSet(0, node.vertexCount));
    ASSERT_TRUE(node.ResizeIntSet(2, node.vertexCount));
    node.SetIntSetValue(2, 1, 0x11223344u);

    ASSERT_TRUE(node.NormalizeChannels());
    EXPECT_EQ(node.GetStream(m3dSTREAM_TEXCOORD0), nullptr);   // named by no layer
    EXPECT_NE(node.GetStream(m3dSTREAM_TEXCOORD0 + 2), nullptr);
    EXPECT_NE(node.GetStream(m3dSTREAM_VEC4_SET0 + 1), nullptr);
    EXPECT_EQ(node.GetStream(m3dSTREAM_VEC4_SET0 + 3), nullptr);
    // Set 0 goes unnamed; set 2 moves down to 0 with its layer.
    EXPECT_NE(node.GetStream(m3dSTREAM_INT_SET0), nullptr);
    EXPECT_EQ(node.GetStream(m3dSTREAM_INT_SET0 + 2), nullptr);
    EXPECT_EQ(node.GetIntSetValue(0, 1), 0x11223344u);
    EXPECT_EQ(node.GetParts()->items[0]->layers[0].setB0, 0);
    EXPECT_EQ(node.GetParts()->items[1]->layers[0].setB0, -1);
}

// Texture set 0 exists in each node but its layer names set 1, so a run that was not refused would
// drop it; finding it afterwards shows that the refusal came in time.
TEST(M3dNormalizeChannels, LeavesCompoundsAndViewsAlone)
{
    struct CASE {
        const char* what;
        uint32_t flags;
        bool view;
    };
    const CASE cases[] = {
        {"compound skin", m3dOBJ_SKIN_ALT, false},
        {"kind flag 0x400", m3dOBJ_HIDDEN_STATS, false},
        {"view of a base", 0, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // base is declared ahead of node and so destroyed after it: the view does not outlive the
        // object whose vertices it shares.
        m3dOBJECT base;
        SlMakeMesh(base, {{2, 1}});
        m3dOBJECT node;
        SlMakeMesh(node, {{1, 1}});
        node.flags |= c.flags;
        if (c.view) {
            ASSERT_TRUE(node.ShareVertexRange(&base, 3));
        }
        EXPECT_FALSE(node.NormalizeChannels());
        EXPECT_NE(node.GetStream(m3dSTREAM_TEXCOORD0), nullptr);
    }
}

// Ancestry is decisive; between unrelated nodes the last digit in the name decides. That digit is
// 0 for house_lod0, 3 for part_13 and 1 for wall_1x, while roof counts as -1.
TEST(ObjLodOrder, AncestorsFirstThenTheLastDigitOfTheName)
{
    SL_TREE root(m3dOBJECT::Create());
    root->SetName("house_lod2");
    m3dOBJECT* child = m3dOBJECT::Create();
    child->SetName("house_lod0");
    m3dOBJECT::LinkToParent(child, root.get());
    m3dOBJECT* a = m3dOBJECT::Create();
    a->SetName("part_13");
    m3dOBJECT::LinkToParent(a, child);
    m3dOBJECT* plain = m3dOBJECT::Create();
    plain->SetName("roof");
    m3dOBJECT::LinkToParent(plain, root.get());
    m3dOBJECT* b = m3dOBJECT::Create();
    b->SetName("wall_1x");
    m3dOBJECT::LinkToParent(b, root.get());

    EXPECT_LT(objLodOrderCompare(root.get(), child), 0);   // parent first although its digit is larger
    EXPECT_GT(objLodOrderCompare(a, root.get()), 0);       // any ancestor
    EXPECT_LT(objLodOrderCompare(plain, b), 0);            // no digit counts as -1
    EXPECT_GT(objLodOrderCompare(a, b), 0);                // 3 after 1
    EXPECT_EQ(objLodOrderCompare(b, b), 0);

    m3dOBJECT* levels[] = {b, a, plain, child};
    objSmallSort(levels, 4, [](const m3dOBJECT* x, const m3dOBJECT* y) { return objLodOrderCompare(x, y) < 0; });
    EXPECT_EQ(levels[0], plain);
    EXPECT_EQ(levels[1], child);
    EXPECT_EQ(levels[2], b);
    EXPECT_EQ(levels[3], a);
}

// --- the compound and level-of-detail pass ----------------------------------------------

// A template built in code: a root and rigid one-part objects whose single
// layer names texture set 0.
class SkinLodPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tpl.Reset();
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        // The configuration the pass reads: an object whose property text holds no_merge stays out
        // of the compounds. Emptying m_files before the pass runs makes the configuration missing.
        m_files.files["skin_compound"] = "useAffixes = [\"keep*\"]\nexcludeFromSkinAffixes = [\"no_merge\"]\n";
        m_root.reset(m3dOBJECT::Create());
        m_root->SetName("root");
        m_tpl.root = m_root.get();
        m_tpl.SetName("house");
    }
    void TearDown() override
    {
        // The loaded configuration outlives a single run, so it is dropped here; the next test may
        // come with other files.
        objReleaseSkinCompoundConfig();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
        // The template must not hold the tree when it is reset or destroyed, since m_root deletes
        // it.
        m_tpl.root = nullptr;
    }

    // A rigid object under parent with one part of `faces` faces per layer
    // kind listed (each part's material one layer of that kind).
    m3dOBJECT* Add(m3dOBJECT* parent, const char* name, const char* properties,
                   std::vector<uint32_t> materials = {vidMTL_BASE}, int32_t faces = 2)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->properties = properties;
        m3dOBJECT::LinkToParent(o, parent);
        std::vector<SL_PART> parts;
        for (size_t i = 0; i < materials.size(); ++i)
            parts.push_back({faces, 0});
        SlMakeMesh(*o, parts);
        // SlMakeMesh gives each layer the kind vidMTL_BASE, so the wanted kinds are written
        // afterwards; the mask keeps the low two bits of the value passed in.
        for (size_t i = 0; i < materials.size(); ++i)
            o->GetParts()->items[i]->layers[0].kind = materials[i] & 3;
        return o;
    }
    m3dOBJECT* AddEmpty(m3dOBJECT* parent, const char* name, const char* properties)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->properties = properties;
        m3dOBJECT::LinkToParent(o, parent);
        return o;
    }
    // Gives the nodes indices from 0 and returns how many there are, which is also the first index
    // a new object gets. Call it after the last Add, or the late nodes lack a valid number.
    int32_t Number() { return m3dOBJECT::Renumber(m_root.get(), 0); }
    // A new empty template for the next case of a table.
    void Fresh()
    {
        // The test framework has already run SetUp once, so that pair is closed before a new one
        // is opened; SetUp then deletes the old tree by resetting m_root.
        TearDown();
        SetUp();
    }

    // The distinct bone indices of a compound's vertices.
    static std::vector<int32_t> Sources(const m3dOBJECT* compound)
    {
        // A compound's vertices are bound to the node index of the object they came from, so the
        // bone indices tell which objects were merged.
        dsVECTOR<int32_t> bones;
        compound->CollectBoneIndices(bones, -1, -1);
        return std::vector<int32_t>(bones.begin(), bones.end());
    }

    tvxtest::MEMORY_FILES m_files;
    SL_TREE m_root;
    objTEMPLATE m_tpl;
};

// Objects a and b would make a compound if nothing stood in the way, so the false result is due to
// the one obstacle each case sets up.
TEST_F(SkinLodPass, TemplatesThePassMustNotTouchStayAsTheyAre)
{
    struct CASE {
        const char* what;
        std::function<void(objTEMPLATE&, m3dOBJECT*)> prepare;
    };
    const CASE cases[] = {
        {"kind tree", [](objTEMPLATE& t, m3dOBJECT*) { t.typeName = "tree"; }},
        {"already holds a compound skin", [](objTEMPLATE&, m3dOBJECT* extra) { extra->flags |= m3dOBJ_SKIN_ALT; }},
        {"pass already ran", [](objTEMPLATE& t, m3dOBJECT*) { t.flags |= objTPL_SKIN_COMPOUNDS_BUILT; }},
        {"excluded by its affixes",
         [](objTEMPLATE& t, m3dOBJECT*) { t.SetAffixes(dsSTRING("compound_skin_exclude")); }},
        {"excluded by the root", [](objTEMPLATE&, m3dOBJECT*) {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Add(m_root.get(), "a", "");
        Add(m_root.get(), "b", "");
        m3dOBJECT* extra = AddEmpty(m_root.get(), "extra", "");
        // prepare is handed the template and the extra node, not the root, so this case is
        // recognised by its label. A changed label would leave it without its obstacle.
        if (std::string(c.what) == "excluded by the root")
            m_root->properties = "compound_skin_exclude\n\n";
        c.prepare(m_tpl, extra);
        const int32_t count = Number();
        // Read after prepare, which may set a flag itself. Equality also shows that a refused
        // template is not marked as processed.
        const uint32_t flags = m_tpl.flags;

        EXPECT_FALSE(m_tpl.BuildSkinCompounds());
        EXPECT_EQ(m3dOBJECT::CountNodes(m_root.get()), count);
        EXPECT_EQ(m_tpl.flags, flags);
        EXPECT_EQ(m_tpl.matrixTable, nullptr);
        EXPECT_EQ(m_root->firstChild->flags & m3dOBJ_PARTS_IN_COMPOUNDS, 0u);
    }
}

// A compound needs at least two rigid objects that may be merged. The second half adds a third one
// that the configuration excludes, so two candidates remain.
TEST_F(SkinLodPass, OneRigidObjectMakesNoCompoundTwoMakeOne)
{
    Add(m_root.get(), "a", "");
    Number();
    EXPECT_FALSE(m_tpl.BuildSkinCompounds());
    EXPECT_EQ(m3dOBJECT::CountNodes(m_root.get()), 2);
    EXPECT_NE(m_tpl.flags & objTPL_SKIN_COMPOUNDS_BUILT, 0u);   // ran once: not again
    EXPECT_EQ(m_tpl.matrixTable, nullptr);

    Fresh();
    m3dOBJECT* a = Add(m_root.get(), "a", "");
    m3dOBJECT* b = Add(m_root.get(), "b", "");
    Add(m_root.get(), "kept_out", "no_merge\n\n");
    // The four nodes take indices 0 to 3, hence index 4 for the compound and five matrices in the
    // table.
    EXPECT_EQ(Number(), 4);
    EXPECT_TRUE(m_tpl.BuildSkinCompounds());
    m3dOBJECT* compound = m3dOBJECT::FindByName(m_root.get(), "house@SkinCompound_1");
    ASSERT_NE(compound, nullptr);
    EXPECT_NE(compound->flags & m3dOBJ_SKIN_ALT, 0u);
    EXPECT_EQ(Sources(compound), (std::vector<int32_t>{a->nodeIndex, b->nodeIndex}));
    EXPECT_EQ(compound->nodeIndex, 4);
    EXPECT_NE(m3dOBJECT::FindByName(m_root.get(), "kept_out")->flags & m3dOBJ_NO_COMPOUND, 0u);
    ASSERT_NE(m_tpl.matrixTable, nullptr);
    EXPECT_EQ(m_tpl.matrixTable->GetMatrixCount(), 5);
    EXPECT_EQ(m_tpl.matrixTable->GetFlags(), objMTX_NO_MATRICES | objMTX_SKIN_COMPOUNDS);
    EXPECT_TRUE(m_tpl.lodList.IsEmpty());
}

// Two systems under the root: "tower" with levels tower_lod0 .. lod2 (the
// root itself is level 0) and "shed" with two levels, the second one's
// property text as given.
struct SL_SYSTEMS {
    m3dOBJECT* tower[3];
    m3dOBJECT* shed[2];
};

// Level n of one system merges with level n of the other. At level 2 shed has run out: its lod1 is
// used again beside tower_lod2, or, if marked as followed by a fake level, left out.
TEST_F(SkinLodPass, SystemsOfThreeAndTwoLevelsMergeLevelByLevel)
{
    struct CASE {
        const char* what;
        const char* shedLastProperties;
        bool fake;
    };
    const CASE cases[] = {
        {"the shorter system repeats its last level", "", false},
        {"the shorter system's next level is fake", "lod_next_is_fake\n\n", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SL_SYSTEMS s;
        // Two property blocks, each closed by an empty line: the pass has to cut out
        // lod_system_root with its key and value and leave paint as it is.
        s.tower[0] = Add(m_root.get(), "tower_lod0", "lod_system_root\nis_shared\n1\n\npaint\nd\n9\n\n");
        s.tower[1] = Add(s.tower[0], "tower_lod1", "");
        s.tower[2] = Add(s.tower[1], "tower_lod2", "");
        // tower nests each level in the one before it, while shed keeps its levels side by side
        // under a root without geometry; both layouts must give the same chain.
        m3dOBJECT* shedRoot = AddEmpty(m_root.get(), "shed", "lod_system_root\n\n");
        s.shed[0] = Add(shedRoot, "shed_lod0", "");
        s.shed[1] = Add(shedRoot, "shed_lod1", c.shedLastProperties);
        m3dOBJECT* rigid = Add(m_root.get(), "rigid", "");
        const int32_t count = Number();
        m_tpl.lodList.Push(objLOD_ITEM{uint16_t(s.shed[1]->nodeIndex), 1, 1});   // replaced
        m_tpl.lodList.Push(objLOD_ITEM{uint16_t(rigid->nodeIndex), 0, 0});       // kept

        EXPECT_TRUE(m_tpl.BuildSkinCompounds());
        ASSERT_EQ(m_tpl.lodList.Count(), 4);
        EXPECT_EQ(m_tpl.lodList[0].objIndex, rigid->nodeIndex);
        dsVECTOR<m3dOBJECT*> byIndex;
        objCollectObjectsById(m_root.get(), byIndex);
        for (int32_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            const objLOD_ITEM& item = m_tpl.lodList[n + 1];
            EXPECT_EQ(item.level, n);
            // persists is set on the last level of the merged chain, here level 2.
            EXPECT_EQ(item.persists, n == 2 ? 1 : 0);
            ASSERT_LT(item.objIndex, byIndex.Count());
            m3dOBJECT* level = byIndex[item.objIndex];
            ASSERT_NE(level, nullptr);
            // A level with a single contributor needs no compound; the list then points at the
            // original object.
            if (n == 2 && c.fake) {
                EXPECT_EQ(level, s.tower[2]);   // the first system alone
                continue;
            }
            EXPECT_NE(level->flags & m3dOBJ_SKIN_ALT, 0u);
            EXPECT_GE(level->nodeIndex, count);
            const int32_t shedLevel = n < 2 ? n : 1;
            std::vector<int32_t> want{s.tower[n]->nodeIndex, s.shed[shedLevel]->nodeIndex};
            std::sort(want.begin(), want.end());
            EXPECT_EQ(Sources(level), want);
        }
        // The roots lose their block, nothing else; the lone rigid object
        // makes no compound.
        EXPECT_STREQ(s.tower[0]->properties.CStr(), "paint\nd\n9\n\n");
        EXPECT_STREQ(shedRoot->properties.CStr(), "");
        EXPECT_EQ(rigid->flags & m3dOBJ_PARTS_IN_COMPOUNDS, 0u);
        ASSERT_NE(m_tpl.matrixTable, nullptr);
        // With 8 numbered nodes that is 11 matrices, or 10 in the fake case, where level 2 adds no
        // object.
        EXPECT_EQ(m_tpl.matrixTable->GetMatrixCount(), count + (c.fake ? 2 : 3));
    }
}

// A system root that contains another one is passed over: its own mesh joins no compound and its
// property block is not cut out.
TEST_F(SkinLodPass, ARootWithANestedRootIsNoSystem)
{
    // "outer" holds the root "inner": inner and shed are the two systems.
    m3dOBJECT* outer = Add(m_root.get(), "outer_lod0", "lod_system_root\n\n");
    m3dOBJECT* inner = Add(outer, "inner_lod0", "lod_system_root\n\n");
    m3dOBJECT* inner1 = Add(inner, "inner_lod1", "");
    m3dOBJECT* shed = Add(m_root.get(), "shed_lod0", "lod_system_root\n\n");
    m3dOBJECT* shed1 = Add(shed, "shed_lod1", "");
    Number();

    EXPECT_TRUE(m_tpl.BuildSkinCompounds());
    dsVECTOR<m3dOBJECT*> byIndex;
    objCollectObjectsById(m_root.get(), byIndex);
    ASSERT_EQ(m_tpl.lodList.Count(), 2);
    const std::vector<int32_t> want[] = {{inner->nodeIndex, shed->nodeIndex}, {inner1->nodeIndex, shed1->nodeIndex}};
    for (int32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(m_tpl.lodList[n].objIndex, byIndex.Count());
        EXPECT_EQ(Sources(byIndex[m_tpl.lodList[n].objIndex]), want[n]);
        EXPECT_EQ(m_tpl.lodList[n].persists, n == 1 ? 1 : 0);
    }
    EXPECT_STREQ(outer->properties.CStr(), "lod_system_root\n\n");
    EXPECT_NE(outer->flags & m3dOBJ_NO_COMPOUND, 0u);
    EXPECT_EQ(outer->flags & m3dOBJ_PARTS_IN_COMPOUNDS, 0u);
}

// Merging levels takes two systems. With one, shed's levels are left alone, the listed object
// counts as a level already, and lone is the single candidate left, too few for a compound.
TEST_F(SkinLodPass, WithOneSystemTheListedLevelsStayOutOfPlainCompounds)
{
    m3dOBJECT* shed = Add(m_root.get(), "shed_lod0", "lod_system_root\n\n");
    Add(shed, "shed_lod1", "");
    m3dOBJECT* listed = Add(m_root.get(), "listed", "");
    m3dOBJECT* lone = Add(m_root.get(), "lone", "");
    const int32_t count = Number();
    m_tpl.lodList.Push(objLOD_ITEM{uint16_t(listed->nodeIndex), 0, 1});

    EXPECT_FALSE(m_tpl.BuildSkinCompounds());
    EXPECT_EQ(m3dOBJECT::CountNodes(m_root.get()), count);
    ASSERT_EQ(m_tpl.lodList.Count(), 1);
    EXPECT_EQ(m_tpl.lodList[0].objIndex, listed->nodeIndex);
    EXPECT_STREQ(shed->properties.CStr(), "lod_system_root\n\n");
    EXPECT_EQ(lone->flags & m3dOBJ_PARTS_IN_COMPOUNDS, 0u);
}

// A level with two materials is first cut up and each piece goes its own way: the base piece joins
// shed's level 0, while the lm piece finds no partner and is listed as it is.
TEST_F(SkinLodPass, LevelsOfSeveralPartsAreCutIntoPiecesUnderTheSystemRoot)
{
    // tower level 0 holds two materials; the "lm" one exists only there.
    m3dOBJECT* towerRoot = AddEmpty(m_root.get(), "tower", "lod_system_root\n\n");
    m3dOBJECT* tower0 = Add(towerRoot, "tower_lod0", "", {vidMTL_BASE, vidMTL_LM});
    m3dOBJECT* below = AddEmpty(tower0, "socket", "");
    Add(towerRoot, "tower_lod1", "");
    m3dOBJECT* shed = Add(m_root.get(), "shed_lod0", "lod_system_root\n\n");
    Add(shed, "shed_lod1", "");
    const int32_t count = Number();

    EXPECT_TRUE(m_tpl.BuildSkinCompounds());
    // Level 0 kept its name but no geometry; its pieces and its former
    // child now hang under the system root.
    EXPECT_EQ(tower0->GetDesc(), nullptr);
    EXPECT_EQ(tower0->firstChild, nullptr);
    EXPECT_EQ(below->parent, towerRoot);
    m3dOBJECT* piece0 = m3dOBJECT::FindByName(towerRoot, "tower_lod0_$p0");
    m3dOBJECT* piece1 = m3dOBJECT::FindByName(towerRoot, "tower_lod0_$p1");
    ASSERT_NE(piece0, nullptr);
    ASSERT_NE(piece1, nullptr);
    for (m3dOBJECT* piece : {piece0, piece1}) {
        EXPECT_EQ(piece->parent, towerRoot);
        EXPECT_NE(piece->flags & 0x2000000u, 0u);
        EXPECT_GE(piece->nodeIndex, count);
    }
    // The "base" material: a compound per level; the "lm" one: the piece
    // itself at level 0 and nothing more.
    ASSERT_EQ(m_tpl.lodList.Count(), 3);
    int32_t pieceItems = 0;
    for (const objLOD_ITEM& item : m_tpl.lodList)
        if (item.objIndex == piece1->nodeIndex) {
            ++pieceItems;
            EXPECT_EQ(item.level, 0);
        }
    EXPECT_EQ(pieceItems, 1);
    dsVECTOR<m3dOBJECT*> byIndex;
    objCollectObjectsById(m_root.get(), byIndex);
    // The table must cover the new pieces and compounds too, one matrix for each node index.
    EXPECT_EQ(m_tpl.matrixTable->GetMatrixCount(), byIndex.Count());
}

// Two mergeable objects are present, so the missing configuration is what stops the pass. The flag
// is set nevertheless, which keeps a later call from trying again.
TEST_F(SkinLodPass, WithoutTheConfigurationNothingIsBuiltButThePassCountsAsRun)
{
    m_files.files.clear();
    Add(m_root.get(), "a", "");
    Add(m_root.get(), "b", "");
    const int32_t count = Number();
    EXPECT_FALSE(m_tpl.BuildSkinCompounds());
    EXPECT_EQ(m3dOBJECT::CountNodes(m_root.get()), count);
    EXPECT_NE(m_tpl.flags & objTPL_SKIN_COMPOUNDS_BUILT, 0u);
    EXPECT_EQ(m_tpl.matrixTable, nullptr);
}

// Kept at file level because SlCountNewObject has no parameter to carry state; a test must set it
// to 0 before its run.
int32_t gSlAnnounced = 0;
void SlCountNewObject(m3dOBJECT*, int32_t mode)
{
    if (mode == 0)
        ++gSlAnnounced;
}

// Drives the builder directly, without BuildSkinCompounds around it, so the test itself has to
// collect the objects, load the configuration and pass the first free index.
TEST_F(SkinLodPass, SplittingRunReplacesObjectsOfSeveralPartsByOnePartCopies)
{
    m3dOBJECT* a = Add(m_root.get(), "a", "", {vidMTL_BASE, vidMTL_BASE});
    a->nodeId = 3;   // has a slot: split
    m3dOBJECT* b = Add(m_root.get(), "b", "");
    const int32_t count = Number();
    dsVECTOR<m3dOBJECT*> objects;
    m3dOBJECT::CollectTree(m_root.get(), objects);
    ASSERT_TRUE(objLoadSkinCompoundConfig());
    gSlAnnounced = 0;
    // The old hook is put back right after Run, ahead of the checks, so a failed ASSERT cannot
    // leave the counter installed for other tests.
    const objNEW_OBJECT_HOOK previous = objGetNewObjectHook();
    objSetNewObjectHook(SlCountNewObject);
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, count, objSCB_SPLIT_PARTS | objSCB_COMPARE_LAYERS);
    const int32_t result = builder.Run(objects);
    objSetNewObjectHook(previous);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(gSlAnnounced, 3);   // the two copies and the compound
    // a keeps its name and place, holds no geometry and carries its copies.
    EXPECT_STREQ(a->GetName(), "a");
    EXPECT_EQ(a->GetDesc(), nullptr);
    m3dOBJECT* copy0 = m3dOBJECT::FindByName(a, "a^0");
    m3dOBJECT* copy1 = m3dOBJECT::FindByName(a, "a^1");
    ASSERT_NE(copy0, nullptr);
    ASSERT_NE(copy1, nullptr);
    EXPECT_EQ(copy0->parent, a);
    EXPECT_GE(copy0->nodeIndex, count);
    EXPECT_GE(copy1->nodeIndex, count);
    ASSERT_EQ(builder.GetCompounds().Count(), 1);
    std::vector<int32_t> want{b->nodeIndex, copy0->nodeIndex, copy1->nodeIndex};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Sources(builder.GetCompounds()[0]), want);
    // Two copies and one compound took the indices from count, here 3, so 6 is the next free one.
    EXPECT_EQ(builder.GetNextIndex(), count + 3);
}

}   // namespace
