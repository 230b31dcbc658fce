/*
 * Builds small meshes in memory, turns their parts into skin part entries and checks how those
 * entries are compared, sorted, joined and merged into compound objects. The fixture supplies a
 * template with a root object, a configuration text served from memory and a classifier driven by
 * object names. Most tests follow one path: Source links a mesh under the root, texture sets and
 * layers are added, Entry asks the builder for an entry, and the entries go to a comparison, to an
 * accumulator or to MakeCompound. The loader, the classifier, the hooks and the loaded
 * configuration are shared by the whole process, so whatever installs one also removes it.
 * Attribute sets have to be in place before the entry is made, because the entry records which
 * sets exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_skin_compound.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_block.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_texture.h"
#include "tests/support/memory_files.h"

namespace {

// An expected order given by the layer lists' own order.
constexpr int kScNonZero = 2;

// "lod*" admits names by their beginning, while "armour" admits that exact name, so a block called
// "armour2" is dropped. The builder reads this text on first use, so a test that wants other
// settings must replace the stored file before it makes an entry.
constexpr const char* kScConfig = "useAffixes = [\"lod*\", \"armour\"]\n"
                                  "excludeFromSkinAffixes = [\"no_skin\"]\n";

// Gives node n vertices at (i, y, 0) with normal (0, 1, 0), n / 3 triangles
// (3f, 3f + 1, 3f + 2) and one part over all of them.
void ScMesh(m3dOBJECT& node, int32_t n, float y)
{
    // A failed ASSERT here leaves just this helper, and the calling test carries on with a
    // half-built mesh. Pass n as a multiple of 3 no larger than 65535: the part's counts are 16
    // bits wide, and with n = 7 the seventh vertex would belong to no triangle.
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(n));
    ASSERT_TRUE(node.ResizeNormals(n));
    ASSERT_TRUE(node.ResizeFaces(n / 3));
    for (int32_t i = 0; i < n; ++i) {
        node.SetVertex(i, {float(i), y, 0});
        node.SetNormal(i, {0, 1, 0});
    }
    for (int32_t f = 0; f < n / 3; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node.SetFaceVertexIndex(f, c, 3 * f + c);
    m3dGEOM_PARTS* parts = node.NewParts();
    parts->Resize(1);
    parts->items[0]->firstVertex = 0;
    parts->items[0]->vertexCount = uint16_t(n);
    parts->items[0]->firstFace = 0;
    parts->items[0]->faceCount = uint16_t(n / 3);
}

// Texture-coordinate set k of node: vertex i at (base + i, k).
void ScTexSet(m3dOBJECT& node, int32_t k, float base)
{
    // The mesh must exist already, since its vertex count sets the size. The second coordinate
    // records the set number, so a value still tells where it came from after renumbering: with k
    // = 2 and base 0, vertex 1 holds (1, 2).
    ASSERT_TRUE(node.ResizeTexCoordSet(k, node.vertexCount));
    for (int32_t i = 0; i < node.vertexCount; ++i)
        node.SetTexCoord(k, i, {base + float(i), float(k)});
}

// Hands back the part's own list, not a copy, so tests edit the source's layers through it. The
// parts must have been created first.
vidMTL_LAYERS& ScLayers(m3dOBJECT& node, int32_t part = 0) { return node.GetParts()->items[part]->layers; }

std::vector<std::string> ScBlockNames(const dsSTRING& text)
{
    // Names come back in the order of the parsed list. The tests expect that to be alphabetical,
    // whatever the order in the text: "lod_a" before "armour" in the text yields armour, lod_a.
    objPROP_BLOCK_LIST list;
    list.Parse(text);
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i].name.CStr());
    return out;
}

// The classifier reports the reduced palette for objects whose name starts
// with "r" and the strict material for names starting with "s".
objMATERIAL_CLASS ScClassifier(const m3dOBJECT* object, const m3dGEOM_PART*)
{
    objMATERIAL_CLASS out;
    out.reducedPalette = object->GetName()[0] == 'r';
    out.strictMaterial = object->GetName()[0] == 's';
    return out;
}

// Gives each test a fresh root and configuration. Source objects and compounds hang under the
// root, so deleting that one tree at the end frees them, and a test has to destroy by itself just
// what it keeps outside the tree.
class SkinCompound : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader has to exist before the in-memory files can be attached to it. No
        // configuration is read here; that waits for the first entry or an explicit load, which
        // leaves tests room to change or erase the text.
        psLoaderCreate();
        m_files.ignoreFolders = true;
        m_files.files["skin_compound"] = kScConfig;
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        m_previousClassifier = objSetMaterialClassifier(ScClassifier);
        m_tpl.SetName("crate");
        m_root = m3dOBJECT::Create();
        m_root->SetName("root");
        m_tpl.root = m_root;
    }
    void TearDown() override
    {
        // The tree goes first and the template's root is cleared, so the template does not hold a
        // dangling pointer when the fixture's members are destroyed. Releasing the configuration
        // makes the next test read its own text, and the file source is detached while the loader
        // still exists, because m_files dies with the fixture.
        m3dOBJECT::DeleteTree(m_root);
        m_tpl.root = nullptr;
        objSetMaterialClassifier(m_previousClassifier);
        objReleaseSkinCompoundConfig();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

    // A source object under the root: n vertices, node index, name.
    m3dOBJECT* Source(const char* name, int16_t index, int32_t n)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->nodeIndex = index;
        m3dOBJECT::LinkToParent(o, m_root);
        // The node index doubles as the y of every vertex, so a position read back from a compound
        // reveals its source: y = 2 means the object with index 2.
        ScMesh(*o, n, float(index));
        return o;
    }

    objSKIN_PART_ENTRY Entry(objSKIN_COMPOUND_BUILDER& builder, m3dOBJECT* o, int32_t part = 0)
    {
        // A refused entry is reported with the object's name but still returned, so the test
        // continues with whatever MakeEntry left in it.
        objSKIN_PART_ENTRY e;
        EXPECT_TRUE(builder.MakeEntry(o, nullptr, part, e)) << o->GetName();
        return e;
    }

    // The names matter to the texture order, where "moss" comes before "rock". Layers keep
    // pointers to these two, which is why they are fixture members: they outlive the object tree
    // that TearDown deletes.
    txmTEXTURE m_rock{"rock"};
    txmTEXTURE m_moss{"moss"};
    tvxtest::MEMORY_FILES m_files;
    objMATERIAL_CLASSIFIER m_previousClassifier = nullptr;
    objTEMPLATE m_tpl;
    m3dOBJECT* m_root = nullptr;
};

// --- entries ----------------------------------------------------------------------------

TEST_F(SkinCompound, SetsUsedForTheSamePurposeCompactToEqualEntries)
{
    // Both objects use one texture set for the same layer, but a stores it as set 2 and b as set
    // 0. The entries renumber it to 0 and keep the source number in remap, which is what lets
    // equal materials from differently laid out meshes compare as equal.
    m3dOBJECT* a = Source("a", 1, 3);
    ScTexSet(*a, 2, 0);
    ScLayers(*a).AddNew(vidMTL_BASE_LAYER, &m_rock, 2, nullptr, -1);
    m3dOBJECT* b = Source("b", 2, 3);
    ScTexSet(*b, 0, 5);
    ScLayers(*b).AddNew(vidMTL_BASE_LAYER, &m_rock, 0, nullptr, -1);

    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, objSCB_COMPARE_LAYERS);
    objSKIN_PART_ENTRY ea = Entry(builder, a), eb = Entry(builder, b);
    EXPECT_EQ(ea.mask, objCHANNEL_TEXCOORD0);
    EXPECT_EQ(eb.mask, objCHANNEL_TEXCOORD0);
    EXPECT_EQ(ea.remap[objREMAP_TEX0], 2);
    EXPECT_EQ(eb.remap[objREMAP_TEX0], 0);
    EXPECT_EQ(ea.layers[0].setA0, 0);
    EXPECT_EQ(ea.layers.Compare(eb.layers), 0);
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntries(ea, eb, true, false), 0);
    objSKIN_COMPOUND_ACCUMULATOR acc;
    acc.Start(&ea);
    EXPECT_TRUE(objSKIN_COMPOUND_BUILDER::CanJoin(acc, eb, true));

    // The compound holds each source's coordinates in its set 0.
    objSKIN_PART_ENTRY* list[] = {&ea, &eb};
    m3dOBJECT* compound = builder.MakeCompound(list, 2);
    ASSERT_NE(compound, nullptr);
    m3dV2 uv{};
    // Vertex 0 comes from a and shows v = 2, the mark of a's old set 2. Vertex 4 is b's vertex 1,
    // since a fills 0 to 2, and reads 5 + 1 = 6 with v = 0. No set 2 is left in the compound, and
    // the equal layers give a single part.
    ASSERT_TRUE(compound->GetStreamElem(0, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 0.0f);
    EXPECT_FLOAT_EQ(uv.v, 2.0f);
    ASSERT_TRUE(compound->GetStreamElem(0, 4, uv));
    EXPECT_FLOAT_EQ(uv.u, 6.0f);
    EXPECT_FLOAT_EQ(uv.v, 0.0f);
    EXPECT_EQ(compound->GetStream(m3dSTREAM_TEXCOORD0 + 2), nullptr);
    EXPECT_EQ(compound->GetParts()->count, 1);
}

TEST_F(SkinCompound, EntryNumbersEveryKindInLayerOrderAndSkipsMissingSets)
{
    m3dOBJECT* o = Source("o", 1, 3);
    ScTexSet(*o, 1, 0);
    ScTexSet(*o, 3, 0);
    ASSERT_TRUE(o->ResizeVec4Set(4, 3));
    ASSERT_TRUE(o->ResizeIntSet(2, 3));
    vidMTL_LAYERS& layers = ScLayers(*o);
    layers.AddNew(vidMTL_BASE, &m_rock, 3, &m_moss, 1);   // A0 = 3, A1 = 1
    layers[0].setC0 = 4;
    layers[0].setB1 = 2;
    layers.AddNew(vidMTL_LM, &m_moss, 1, nullptr, -1);   // set 1 again
    layers[1].setC1 = 2;                                 // no wide set 2: not used

    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    objSKIN_PART_ENTRY e = Entry(builder, o);
    EXPECT_EQ(e.mask, objCHANNEL_TEXCOORD0 | (objCHANNEL_TEXCOORD0 << 1) | objCHANNEL_WIDE0 | objCHANNEL_BYTE0);
    // Slot 0 is the first integer set, slots 3 and 4 the first two texture sets and slot 8 the
    // first wide set; each value is the set number in the source. Texture set 3 is met first and
    // becomes 0, set 1 becomes 1, and a set that was not assigned stays at -1.
    const int8_t remap[objREMAP_COUNT] = {2, -1, -1, 3, 1, -1, -1, -1, 4, -1, -1, -1, -1};
    for (int32_t i = 0; i < objREMAP_COUNT; ++i)
        EXPECT_EQ(e.remap[i], remap[i]) << "slot " << i;
    EXPECT_EQ(e.layers[0].setA0, 0);
    EXPECT_EQ(e.layers[0].setA1, 1);
    EXPECT_EQ(e.layers[0].setC0, 0);
    // Numbers run per kind of set and not per field: setB1 is the first integer set met, so it
    // gets 0 although setB0 is unused. The second layer's texture set 1 reuses the number 1 it was
    // given by the first layer.
    EXPECT_EQ(e.layers[0].setB1, 0);
    EXPECT_EQ(e.layers[1].setA0, 1);
    EXPECT_EQ(e.layers[1].setC1, -1);
    // The source's own layers are untouched.
    EXPECT_EQ(ScLayers(*o)[0].setA0, 3);
}

TEST_F(SkinCompound, EntryRefusesObjectsWithoutGeometryAndBrokenParts)
{
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    objSKIN_PART_ENTRY e;
    // Two refusals that need no look at the faces: an object with no geometry at all, and part
    // index 1 on an object whose one part has index 0.
    m3dOBJECT bare;
    EXPECT_FALSE(builder.MakeEntry(&bare, nullptr, 0, e));
    m3dOBJECT* o = Source("o", 1, 6);
    EXPECT_FALSE(builder.MakeEntry(o, nullptr, 1, e));
    // A face that names a vertex outside its part's range.
    o->GetParts()->items[0]->vertexCount = 3;
    // With the part cut to 3 vertices, the second triangle still names 3, 4 and 5. The refusal
    // must leave the entry's object null, so a caller cannot mistake it for a filled one, and the
    // same entry can be used again once the range is restored.
    EXPECT_FALSE(builder.MakeEntry(o, nullptr, 0, e));
    EXPECT_EQ(e.object, nullptr);
    o->GetParts()->items[0]->vertexCount = 6;
    EXPECT_TRUE(builder.MakeEntry(o, nullptr, 0, e));
}

TEST_F(SkinCompound, AffixTextKeepsTheBlocksUseAffixesAdmits)
{
    m3dOBJECT* o = Source("o", 1, 3);
    // An empty line ends a block; the first line is the block's name and the lines after it are
    // parameters, here one named n with the value 1. The filter has to keep that parameter along
    // with the name.
    o->properties = "lod_a\nn\n1\n\narmour\n\narmour2\n\ntree\n\n";
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    objSKIN_PART_ENTRY e = Entry(builder, o);
    EXPECT_EQ(ScBlockNames(e.affixes), (std::vector<std::string>{"armour", "lod_a"}));
    objPROP_BLOCK_LIST kept;
    kept.Parse(e.affixes);
    ASSERT_EQ(kept[kept.IndexOf("lod_a")].params.Count(), 1);

    struct CASE {
        std::vector<const char*> patterns;
        std::vector<std::string> kept;
    };
    // An empty pattern list keeps nothing, and a pattern without a star must match the whole name,
    // so "tre" does not admit "tree". The last row expects "lo*d" to admit "lod_a", which does not
    // end in d: what follows the star does not count against a name.
    const CASE cases[] = {
        {{}, {}},      {{"*"}, {"armour", "armour2", "lod_a", "tree"}}, {{"armour*"}, {"armour", "armour2"}},
        {{"tre"}, {}}, {{"tree", "lo*d"}, {"lod_a", "tree"}},
    };
    for (const CASE& c : cases) {
        dsVECTOR<dsSTRING> patterns;
        for (const char* p : c.patterns)
            patterns.Push(dsSTRING(p));
        EXPECT_EQ(ScBlockNames(objFilterPropertyBlocks(o->properties, patterns)), c.kept);
    }
}

TEST_F(SkinCompound, WithoutUseAffixesEveryBlockIsDropped)
{
    // Replaced before the first entry, as the configuration is loaded at that point and then kept.
    // The absent list acts like an empty one: the entry is still made, with no affix text.
    m_files.files["skin_compound"] = "excludeFromSkinAffixes = []\n";
    m3dOBJECT* o = Source("o", 1, 3);
    o->properties = "lod_a\n\n";
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    EXPECT_TRUE(Entry(builder, o).affixes.IsEmpty());
}

// --- the configuration ------------------------------------------------------------------------

TEST_F(SkinCompound, ConfigurationLoadsOnceAndAgainAfterRelease)
{
    m_files.files.erase("skin_compound");
    m3dOBJECT* o = Source("o", 1, 3);
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    objSKIN_PART_ENTRY e;
    // Without the file an entry cannot be made at all. This call and the explicit load each cost
    // one read, giving 2, while merely fetching the configuration does not try to load it.
    EXPECT_FALSE(builder.MakeEntry(o, nullptr, 0, e));
    EXPECT_FALSE(objLoadSkinCompoundConfig());
    EXPECT_TRUE(objGetSkinCompoundConfig().IsNull());
    EXPECT_EQ(m_files.reads["skin_compound"], 2);   // every use tries again

    m_files.files["skin_compound"] = kScConfig;
    EXPECT_TRUE(builder.MakeEntry(o, nullptr, 0, e));
    EXPECT_TRUE(builder.MakeEntry(o, nullptr, 0, e));
    EXPECT_EQ(m_files.reads["skin_compound"], 3);   // kept once loaded
    dsVECTOR<dsSTRING> excluded;
    objGetSkinCompoundList("excludeFromSkinAffixes", excluded);
    ASSERT_EQ(excluded.Count(), 1);
    EXPECT_STREQ(excluded[0].CStr(), "no_skin");

    objReleaseSkinCompoundConfig();
    EXPECT_TRUE(objGetSkinCompoundConfig().IsNull());
    // The vector still holds "no_skin" from the call before. It must come back empty, so the
    // function clears its output even when no configuration is loaded, and the read count of 4
    // below shows that this call did not load one either.
    objGetSkinCompoundList("excludeFromSkinAffixes", excluded);
    EXPECT_EQ(excluded.Count(), 0);
    EXPECT_TRUE(objLoadSkinCompoundConfig());
    EXPECT_EQ(m_files.reads["skin_compound"], 4);
}

// --- orders ------------------------------------------------------------------------------------

TEST(SkinCompoundOrder, MaskComparesAsUnsignedHighWordFirst)
{
    struct CASE {
        uint64_t a, b;
        int expected;
    };
    // Each row fails under a different wrong comparison. 1 << 36 against 0xFFFFFFFF goes wrong if
    // the low word decides, the top bit against 1 goes wrong if the values are taken as signed,
    // and 0x100000001 against 0x100000000 needs the low word once the high words are equal.
    const CASE cases[] = {
        {0, 0, 0},
        {1, 2, -1},
        {1ull << 36, 0xFFFFFFFFull, 1},
        {0x8000000000000000ull, 1, 1},
        {0x100000001ull, 0x100000000ull, 1},
        {0xFFFFFFFFull, 0x1FFFFFFFFull, -1},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(objCompareMask64(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
        // Swapping the arguments must flip the sign, or a sort that uses this order could not give
        // a consistent result.
        EXPECT_EQ(objCompareMask64(c.b, c.a), -c.expected);
    }
}

TEST(SkinCompoundOrder, EntryOrderTakesTheFirstDifference)
{
    m3dOBJECT o1, o2;
    o1.nodeIndex = 1;
    o2.nodeIndex = 2;
    // Both entries start out alike except for their objects, with node indices 1 and 2. The edit
    // then changes b alone, so a positive result means that b comes first.
    auto base = [&](objSKIN_PART_ENTRY& e, m3dOBJECT* o) {
        e.object = o;
        e.mask = objCHANNEL_TEXCOORD0;
        e.affixes = "lod\n\n";
        e.layers.AddNew(vidMTL_BASE_LAYER, nullptr, -1, nullptr, -1);
        e.layers[0].setA0 = 0;
    };
    using EDIT = void (*)(objSKIN_PART_ENTRY&);
    struct CASE {
        const char* what;
        EDIT editB;
        bool layers, objects;
        int expected;
    };
    // Rows that change two things fix the precedence: a strict b with mask 0 still sorts after a,
    // though the mask alone would put it first. Affix text is compared byte by byte, so 'L' (76)
    // comes before 'l' (108). An entry without a base_layer layer counts as set -1, which sorts
    // before a's set 0.
    const CASE cases[] = {
        {"equal", [](objSKIN_PART_ENTRY&) {}, true, false, 0},
        {"objects compared", [](objSKIN_PART_ENTRY&) {}, false, true, -1},
        {"reduced palette last", [](objSKIN_PART_ENTRY& b) { b.reducedPalette = 1; }, false, false, -1},
        {"strict before mask",
         [](objSKIN_PART_ENTRY& b) {
             b.strictMaterial = 1;
             b.mask = 0;
         },
         false, false, -1},
        {"mask", [](objSKIN_PART_ENTRY& b) { b.mask = 0; }, false, false, 1},
        {"affix bytes", [](objSKIN_PART_ENTRY& b) { b.affixes = "Lod\n\n"; }, false, false, 1},
        {"base_layer set", [](objSKIN_PART_ENTRY& b) { b.layers[0].setA0 = 1; }, false, false, -1},
        {"no base_layer counts -1", [](objSKIN_PART_ENTRY& b) { b.layers[0].kind = vidMTL_LM; }, false, false, 1},
        {"layers ignored", [](objSKIN_PART_ENTRY& b) { b.layers[0].setB0 = 1; }, false, false, 0},
        {"layers compared", [](objSKIN_PART_ENTRY& b) { b.layers[0].setB0 = 1; }, true, false, kScNonZero},
    };
    for (const CASE& c : cases) {
        objSKIN_PART_ENTRY a, b;
        base(a, &o1);
        base(b, &o2);
        c.editB(b);
        const int ab = objSKIN_COMPOUND_BUILDER::CompareEntries(a, b, c.layers, c.objects);
        // The direction of a layer difference is left to the layer lists' own comparison, so the
        // expected sign is taken from there. The reversed call after it must give the opposite
        // sign for every row.
        if (c.expected == kScNonZero)
            EXPECT_EQ(ab, a.layers.Compare(b.layers) < 0 ? -1 : 1) << c.what;
        else
            EXPECT_EQ(ab, c.expected) << c.what;
        EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntries(b, a, c.layers, c.objects), -ab) << c.what;
    }

    // A strict first entry compares the layers without being asked.
    objSKIN_PART_ENTRY a, b;
    base(a, &o1);
    base(b, &o2);
    // The setB0 edit below is the one the "layers ignored" row expects to compare as equal. The
    // strict flag is what makes it count here, even with the layers argument false.
    a.strictMaterial = b.strictMaterial = 1;
    b.layers[0].setB0 = 1;
    EXPECT_NE(objSKIN_COMPOUND_BUILDER::CompareEntries(a, b, false, false), 0);
}

TEST_F(SkinCompound, SortEntriesOrdersByEntryOrderThenObjects)
{
    std::vector<m3dOBJECT*> objects;
    const char* names[] = {"r1", "a5", "r2", "b3", "s4"};
    const int16_t indices[] = {1, 5, 2, 3, 4};
    // Sized up front because the list below stores pointers to these entries; growing the vector
    // later would move them and leave the pointers dangling.
    std::vector<objSKIN_PART_ENTRY> entries(5);
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    for (int i = 0; i < 5; ++i) {
        objects.push_back(Source(names[i], indices[i], 3));
        entries[size_t(i)] = Entry(builder, objects.back());
    }
    std::vector<objSKIN_PART_ENTRY*> list;
    for (objSKIN_PART_ENTRY& e : entries)
        list.push_back(&e);
    objSKIN_COMPOUND_BUILDER::SortEntries(list.data(), 5, true, true);
    std::vector<std::string> order;
    for (objSKIN_PART_ENTRY* e : list)
        order.push_back(e->object->GetName());
    // The plain entries come first, by node index and not by name: b3 (3), then a5 (5). The strict
    // s4 follows them, and the reduced-palette r1 and r2 come last, so the reduced palette
    // outranks the strict flag.
    EXPECT_EQ(order, (std::vector<std::string>{"b3", "a5", "s4", "r1", "r2"}));
}

TEST_F(SkinCompound, TextureOrderByFirstTextureNameThenBonesLast)
{
    m3dOBJECT* a = Source("a", 1, 3);
    m3dOBJECT* b = Source("b", 2, 3);
    m3dOBJECT* c = Source("c", 3, 3);
    m3dOBJECT* d = Source("d", 4, 3);
    ScLayers(*a).AddNew(vidMTL_BASE, &m_rock, -1, nullptr, -1);
    ScLayers(*b).AddNew(vidMTL_BASE, &m_moss, -1, nullptr, -1);
    ScLayers(*c).AddNew(vidMTL_BASE, &m_rock, -1, nullptr, -1);
    ScLayers(*d).AddNew(vidMTL_BASE, nullptr, -1, nullptr, -1);
    // a and c share the texture "rock", so this flag is the one thing that can separate them. They
    // compare as 0 while the last argument is false and as 1 or -1 when it is true. An entry
    // without a texture, like d, sorts before one that has it.
    a->flags |= m3dOBJ_BONE;
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    objSKIN_PART_ENTRY ea = Entry(builder, a), eb = Entry(builder, b), ec = Entry(builder, c), ed = Entry(builder, d);
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(ea, eb, false), 1);   // "rock" after "moss"
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(eb, ea, false), -1);
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(ea, ed, false), 1);   // only a has one
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(ed, ea, false), -1);
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(ed, ed, true), 0);
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(ea, ec, false), 0);
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(ea, ec, true), 1);   // the bone last
    EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CompareEntriesByTexture(ec, ea, true), -1);
}

TEST(SkinCompoundOrder, LodEntryStartsEmpty)
{
    // Indices and remap slots start at -1 because 0 is a valid part index and set number; a zeroed
    // remap would claim that every slot reads set 0.
    const objLOD_ENTRY e;
    EXPECT_EQ(e.object, nullptr);
    EXPECT_EQ(e.partIndex, -1);
    EXPECT_EQ(e.layers.Count(), 0);
    EXPECT_TRUE(e.affixes.IsEmpty());
    EXPECT_EQ(e.reducedPalette, 0);
    EXPECT_EQ(e.strictMaterial, 0);
    EXPECT_EQ(e.mask, 0u);
    EXPECT_EQ(e.compoundIndex, -1);
    EXPECT_EQ(e.materialGroup, -1);
    EXPECT_EQ(e.lodLevel, 0);
    EXPECT_EQ(e.lodSystem, 0);
    for (int8_t r : e.remap)
        EXPECT_EQ(r, -1);
}

// --- joining ----------------------------------------------------------------------------------

TEST_F(SkinCompound, AccumulatorKeepsDistinctObjectsAndTotals)
{
    m3dOBJECT* a = Source("a", 1, 6);
    m3dOBJECT* b = Source("b", 2, 3);
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    objSKIN_PART_ENTRY ea = Entry(builder, a), eb = Entry(builder, b);
    objSKIN_COMPOUND_ACCUMULATOR acc;
    // b brings 3 vertices and 1 face, and a is added twice with 6 and 2. The totals count each
    // addition, 3 + 6 + 6 = 15 and 1 + 2 + 2 = 5, while the object list holds a once and is kept
    // in address order.
    acc.Start(&eb);
    acc.Add(ea);
    acc.Add(ea);
    EXPECT_EQ(acc.first, &eb);
    EXPECT_EQ(acc.vertexTotal, 15);
    EXPECT_EQ(acc.faceTotal, 5);
    ASSERT_EQ(acc.objects.Count(), 2);
    EXPECT_LT(reinterpret_cast<uintptr_t>(acc.objects[0]), reinterpret_cast<uintptr_t>(acc.objects[1]));
    EXPECT_TRUE(acc.Holds(a));
    acc.Start(nullptr);
    EXPECT_EQ(acc.objects.Count(), 0);
    EXPECT_EQ(acc.vertexTotal, 0);
}

TEST_F(SkinCompound, VertexLimitStartsANewCompound)
{
    m3dOBJECT* a = Source("a", 1, 3);
    m3dOBJECT* b = Source("b", 2, 30);
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 10, 0);
    objSKIN_PART_ENTRY ea = Entry(builder, a), eb = Entry(builder, b);
    objSKIN_COMPOUND_ACCUMULATOR acc;
    acc.Start(&ea);
    // The total is set by hand, which avoids building a huge mesh. With b's 30 vertices the sum is
    // one below the limit and joins; one vertex more reaches the limit and is refused, so a
    // compound stays strictly below it.
    acc.vertexTotal = objCOMPOUND_VERTEX_LIMIT - 31;
    EXPECT_TRUE(objSKIN_COMPOUND_BUILDER::CanJoin(acc, eb, true));   // 64999
    acc.vertexTotal = objCOMPOUND_VERTEX_LIMIT - 30;
    EXPECT_FALSE(objSKIN_COMPOUND_BUILDER::CanJoin(acc, eb, true));   // 65000
}

TEST_F(SkinCompound, SourceObjectLimitDependsOnTheReducedPalette)
{
    struct CASE {
        char prefix;
        int32_t held;
        bool joins;
    };
    // The limit counts the joining object too: reduced palettes stop at 32 objects and others at
    // 40. With 31 held, the next makes 32 and joins; with 32 held, it would be the 33rd and is
    // refused.
    const CASE cases[] = {{'r', 31, true}, {'r', 32, false}, {'a', 32, true}, {'a', 39, true}, {'a', 40, false}};
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 100, 0);
    for (const CASE& c : cases) {
        std::vector<m3dOBJECT*> objects;
        std::vector<objSKIN_PART_ENTRY> entries(size_t(c.held) + 1);
        for (int32_t i = 0; i <= c.held; ++i) {
            const std::string name = std::string(1, c.prefix) + std::to_string(i);
            objects.push_back(Source(name.c_str(), int16_t(i + 1), 3));
            entries[size_t(i)] = Entry(builder, objects.back());
        }
        objSKIN_COMPOUND_ACCUMULATOR acc;
        acc.Start(&entries[0]);
        // Starts at 1 because Start has already counted entry 0. The entry at index held stays
        // out, as the candidate for CanJoin.
        for (int32_t i = 1; i < c.held; ++i)
            acc.Add(entries[size_t(i)]);
        ASSERT_EQ(acc.objects.Count(), c.held);
        EXPECT_EQ(objSKIN_COMPOUND_BUILDER::CanJoin(acc, entries[size_t(c.held)], true), c.joins)
            << c.prefix << " " << c.held;
        // Another part of an object already held never counts again.
        EXPECT_TRUE(objSKIN_COMPOUND_BUILDER::CanJoin(acc, entries[1], true));
        // Each object is unlinked before it is destroyed, so that the root keeps no pointer to it
        // and TearDown does not delete it a second time.
        for (m3dOBJECT* o : objects) {
            o->Unlink();
            m3dOBJECT::Destroy(o);
        }
    }
}

// --- compounds ----------------------------------------------------------------------------------

TEST_F(SkinCompound, CompoundBindsCopiesAndNamesInCreationOrder)
{
    m3dOBJECT* a = Source("a", 1, 6);
    m3dOBJECT* b = Source("b", 2, 3);
    m3dOBJECT* c = Source("c", 3, 3);
    a->properties = "lod_x\n\ntree\n\n";
    b->properties = "lod_x\n\n";
    a->AllocWorldMatrix().m[3][0] = 2;
    b->AllocWorldMatrix().m[3][0] = 4;
    // This second call must return the same matrix as the first and keep the x of 4 set above, or
    // the mean position checked further down would not be 3. The scale is there to affect the
    // densities.
    b->AllocWorldMatrix().m[0][0] = 2;   // scales 2, 1, 1: mean 4 / 3
    a->GetParts()->items[0]->rangeMin[0] = 3;
    b->GetParts()->items[0]->rangeMin[0] = 4;
    for (m3dOBJECT* o : {a, b, c})
        ScLayers(*o).AddNew(vidMTL_BASE_LAYER, &m_rock, -1, nullptr, -1);
    int32_t hooked = 0;
    // The hook is a plain function pointer, so its lambda cannot capture the counter and reaches
    // it through this static pointer. The hook is removed before the first ASSERT, since an early
    // return would otherwise leave it pointing at a dead local.
    static int32_t* sHooked = nullptr;
    sHooked = &hooked;
    objSetNewObjectHook([](m3dOBJECT*, int32_t) { ++*sHooked; });

    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 7, 0);
    objSKIN_PART_ENTRY ea = Entry(builder, a), eb = Entry(builder, b), ec = Entry(builder, c);
    objSKIN_PART_ENTRY* first[] = {&ea, &eb};
    m3dOBJECT* one = builder.MakeCompound(first, 2);
    objSKIN_PART_ENTRY* second[] = {&ec};
    m3dOBJECT* two = builder.MakeCompound(second, 1);
    objSetNewObjectHook(nullptr);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(hooked, 2);

    // Names and node indices count separately: names start at 1 in each builder, while indices
    // start at the number given to the constructor, 7 here, and GetNextIndex returns the first one
    // still free.
    EXPECT_STREQ(one->GetName(), "crate@SkinCompound_1");
    EXPECT_STREQ(two->GetName(), "crate@SkinCompound_2");
    EXPECT_EQ(one->nodeIndex, 7);
    EXPECT_EQ(two->nodeIndex, 8);
    EXPECT_EQ(builder.GetNextIndex(), 9);
    EXPECT_EQ(builder.GetCompounds().Count(), 2);
    EXPECT_EQ(one->parent, m_root);
    EXPECT_TRUE(one->flags & m3dOBJ_SKIN_ALT);
    EXPECT_EQ(one->flags64[1] & objCOMPOUND_SECOND_FLAGS, objCOMPOUND_SECOND_FLAGS);
    // a and b both carry "lod_x", yet the compound gets the block once. "tree" is missing because
    // useAffixes does not admit it.
    EXPECT_EQ(ScBlockNames(one->properties), (std::vector<std::string>{"lod_x"}));

    // Geometry: a's 6 vertices, then b's 3; b's face re-based.
    ASSERT_EQ(one->vertexCount, 9);
    ASSERT_EQ(one->faceCount, 3);
    m3dV v{};
    // Vertex 7 is b's vertex 1. It keeps its source position (1, 2, 0) although b's world matrix
    // moves and scales it, so vertices are copied without being transformed. Likewise b's face 0,
    // 1, 2 becomes 6, 7, 8 by adding a's 6 vertices.
    ASSERT_TRUE(one->GetVertex(7, v));
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_EQ(one->GetFaceVertexIndex(2, 0), 6);
    EXPECT_EQ(one->GetFaceVertexIndex(2, 2), 8);
    ASSERT_TRUE(one->GetNormal(8, v));
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    // Every vertex follows one source, so all four bone slots name that source's node index, 1 or
    // 2, and no weight stream is made.
    for (int32_t vertex : {0, 5, 6, 8})
        for (int32_t slot = 0; slot < 4; ++slot)
            EXPECT_EQ(one->GetBoneIndex(vertex, slot), vertex < 6 ? 1 : 2);
    EXPECT_EQ(one->GetStream(m3dSTREAM_WEIGHTS), nullptr);

    // One part for the two joinable entries; densities averaged over the
    // entries after dividing by each source's mean scale.
    ASSERT_EQ(one->GetParts()->count, 1);
    const m3dGEOM_PART& part = *one->GetParts()->items[0];
    EXPECT_EQ(part.firstVertex, 0);
    EXPECT_EQ(part.vertexCount, 9);
    EXPECT_EQ(part.faceCount, 3);
    EXPECT_EQ(part.layers.Count(), 1);
    // For a the scale is 1, so 3 stays 3; b's 4 is divided by 4 / 3 and becomes 3, giving a mean
    // of 3. For rangeMax, which the test leaves at its starting value, the same steps give (1 +
    // 0.75) / 2 = 0.875.
    EXPECT_NEAR(part.rangeMin[0], (3.0f + 4.0f * 3.0f / 4.0f) / 2.0f, 1e-5f);
    EXPECT_NEAR(part.rangeMax[0], (1.0f + 3.0f / 4.0f) / 2.0f, 1e-5f);

    // The world position is the sources' mean.
    EXPECT_FLOAT_EQ(one->GetWorld().m[3][0], 3.0f);

    // The sources are bones in the compound, out of further compounds and
    // not drawn; their parts name it.
    for (m3dOBJECT* o : {a, b}) {
        EXPECT_EQ(o->flags & (m3dOBJ_BONE | m3dOBJ_PARTS_IN_COMPOUNDS | m3dOBJ_NO_COMPOUND),
                  m3dOBJ_BONE | m3dOBJ_PARTS_IN_COMPOUNDS | m3dOBJ_NO_COMPOUND);
        EXPECT_TRUE(o->flags64[1] & objSOURCE_NOT_DRAWN);
        EXPECT_EQ(o->GetParts()->items[0]->index, 7);
    }
    // The value stored is the compound's node index and not its place in the builder's list, and
    // the source part's own index field carries the same number.
    EXPECT_EQ(ea.compoundIndex, 7);
    EXPECT_EQ(ec.compoundIndex, 8);
    EXPECT_EQ(c->GetParts()->items[0]->index, 8);

    // Single-part sources now read their vertices from the compound.
    EXPECT_EQ(b->GetGeometrySource(), one);
    ASSERT_TRUE(b->GetVertex(1, v));
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    // The source keeps its local numbering while reading from the compound: its last corner is 2
    // and not 8, and its vertex 1 is fetched from compound vertex 7.
    EXPECT_EQ(b->GetFaceVertexIndex(0, 2), 2);
}

TEST_F(SkinCompound, CompoundSplitsPartsByLayersAndZeroFillsMissingSets)
{
    m3dOBJECT* a = Source("a", 1, 3);
    m3dOBJECT* b = Source("b", 2, 3);
    ScTexSet(*a, 0, 10);
    ASSERT_TRUE(a->ResizeIntSet(1, 3));
    for (int32_t i = 0; i < 3; ++i)
        a->SetIntSetValue(1, i, 0x11223344u);
    // Different textures keep a and b from sharing a part. The compound still has one set of
    // streams for both, so it needs a's texture and integer sets even for b's vertices, which have
    // no such data.
    ScLayers(*a).AddNew(vidMTL_BASE_LAYER, &m_rock, 0, nullptr, -1);
    ScLayers(*a)[0].setB0 = 1;
    ScLayers(*b).AddNew(vidMTL_BASE_LAYER, &m_moss, -1, nullptr, -1);

    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 5, 0);
    objSKIN_PART_ENTRY ea = Entry(builder, a), eb = Entry(builder, b);
    objSKIN_PART_ENTRY* list[] = {&ea, &eb};
    m3dOBJECT* compound = builder.MakeCompound(list, 2);
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->GetParts()->count, 2);
    EXPECT_EQ(compound->GetParts()->items[1]->firstVertex, 3);
    EXPECT_EQ(compound->GetParts()->items[1]->firstFace, 1);
    EXPECT_EQ(compound->GetParts()->items[0]->layers[0].setB0, 0);
    m3dV2 uv{};
    // Vertex 2 belongs to a and reads 10 + 2 = 12. Vertices 3 to 5 are b's and must be filled with
    // zeros, or they would show leftover memory. a's integer set 1 arrives as set 0, matching the
    // renumbered layer.
    ASSERT_TRUE(compound->GetStreamElem(0, 2, uv));
    EXPECT_FLOAT_EQ(uv.u, 12.0f);
    ASSERT_TRUE(compound->GetStreamElem(0, 4, uv));
    EXPECT_FLOAT_EQ(uv.u, 0.0f);
    EXPECT_FLOAT_EQ(uv.v, 0.0f);
    EXPECT_EQ(compound->GetIntSetValue(0, 1), 0x11223344u);
    EXPECT_EQ(compound->GetIntSetValue(0, 3), 0u);
}

TEST_F(SkinCompound, CompoundNeedsEntriesAndARoot)
{
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 5, 0);
    EXPECT_EQ(builder.MakeCompound(nullptr, 0), nullptr);
    objTEMPLATE empty;
    objSKIN_COMPOUND_BUILDER rootless(&empty, 5, 0);
    m3dOBJECT* a = Source("a", 1, 3);
    objSKIN_PART_ENTRY ea = Entry(builder, a);
    objSKIN_PART_ENTRY* list[] = {&ea};
    // The entry itself is valid, so the missing root alone causes the refusal. A failed compound
    // uses up no node index, and the next one would still get 5.
    EXPECT_EQ(rootless.MakeCompound(list, 1), nullptr);
    EXPECT_EQ(rootless.GetNextIndex(), 5);
}

TEST_F(SkinCompound, PartCopyHoldsOnePartOfItsSource)
{
    m3dOBJECT* a = Source("door", 1, 9);
    a->properties = "tree\n\n";
    m3dGEOM_PARTS* parts = a->GetParts();
    parts->Resize(2);
    // The 9 vertices are split 6 and 3, with the faces split 2 and 1 to match. Each face must name
    // vertices inside its own part, or MakeEntry refuses the part.
    parts->items[0]->vertexCount = 6;
    parts->items[0]->faceCount = 2;
    parts->items[1]->firstVertex = 6;
    parts->items[1]->vertexCount = 3;
    parts->items[1]->firstFace = 2;
    parts->items[1]->faceCount = 1;
    ScTexSet(*a, 3, 0);
    parts->items[1]->layers.AddNew(vidMTL_BASE_LAYER, &m_rock, 3, nullptr, -1);

    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 5, 0);
    objSKIN_PART_ENTRY e = Entry(builder, a, 1);
    m3dOBJECT* copy = builder.MakePartCopy(e);
    ASSERT_NE(copy, nullptr);
    // The name is the source's name, a caret and the part index. Unlike a compound, the copy keeps
    // the property text whole, including "tree", which useAffixes would drop.
    EXPECT_STREQ(copy->GetName(), "door^1");
    EXPECT_EQ(copy->properties, a->properties);
    EXPECT_EQ(copy->vertexCount, 3);
    EXPECT_EQ(copy->faceCount, 1);
    EXPECT_EQ(copy->GetFaceVertexIndex(0, 0), 0);
    EXPECT_FALSE(copy->flags & m3dOBJ_SKIN_ALT);
    EXPECT_EQ(copy->GetStream(m3dSTREAM_INDICES), nullptr);
    ASSERT_EQ(copy->GetParts()->count, 1);
    EXPECT_EQ(copy->GetParts()->items[0]->layers[0].setA0, 0);
    m3dV2 uv{};
    // The copy's vertex 1 is the source's vertex 7, read from set 3 and stored as set 0. The box
    // spans x from 6 to 8, widened by 0.01 on each side, so it covers just this part and not all 9
    // vertices.
    ASSERT_TRUE(copy->GetStreamElem(0, 1, uv));
    EXPECT_FLOAT_EQ(uv.u, 7.0f);
    const m3dBOX& box = copy->GetDesc()->bounds;
    EXPECT_NEAR(box.min.x, 6.0f - 0.01f, 1e-4f);
    EXPECT_NEAR(box.max.x, 8.0f + 0.01f, 1e-4f);
    EXPECT_EQ(builder.GetNextIndex(), 5);
    // The copy took no node index, and the test owns it, so it has to be destroyed here rather
    // than left for TearDown.
    m3dOBJECT::Destroy(copy);
}

TEST_F(SkinCompound, CompactAttributeSetsRenumbersInLayerOrder)
{
    m3dOBJECT* o = Source("o", 1, 3);
    ScTexSet(*o, 1, 10);
    ScTexSet(*o, 3, 30);
    ScTexSet(*o, 4, 40);
    ASSERT_TRUE(o->ResizeIntSet(2, 3));
    o->SetIntSetValue(2, 0, 7u);
    ScLayers(*o).AddNew(vidMTL_BASE, &m_rock, 3, &m_moss, 1);
    ScLayers(*o)[0].setB0 = 2;
    // Set 3 is named first and becomes 0, and set 1 keeps the number 1. The bases 10, 30 and 40
    // identify the data, so u = 30 in set 0 proves that the values moved along with the numbers.
    o->CompactAttributeSets();
    EXPECT_EQ(ScLayers(*o)[0].setA0, 0);
    EXPECT_EQ(ScLayers(*o)[0].setA1, 1);
    EXPECT_EQ(ScLayers(*o)[0].setB0, 0);
    m3dV2 uv{};
    ASSERT_TRUE(o->GetStreamElem(0, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 30.0f);
    ASSERT_TRUE(o->GetStreamElem(1, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 10.0f);
    // The set no layer reads is freed though it holds data.
    EXPECT_EQ(o->GetStream(m3dSTREAM_TEXCOORD0 + 2), nullptr);
    EXPECT_EQ(o->GetStream(m3dSTREAM_TEXCOORD0 + 3), nullptr);
    EXPECT_EQ(o->GetStream(m3dSTREAM_TEXCOORD0 + 4), nullptr);
    EXPECT_EQ(o->GetIntSetValue(0, 0), 7u);

    // Objects of several parts are left alone.
    m3dOBJECT* two = Source("two", 2, 6);
    ScTexSet(*two, 2, 0);
    // The second part is enough to switch renumbering off: the layer goes on reading set 2 even
    // though sets 0 and 1 do not exist.
    two->GetParts()->Resize(2);
    ScLayers(*two).AddNew(vidMTL_BASE, &m_rock, 2, nullptr, -1);
    two->CompactAttributeSets();
    EXPECT_EQ(ScLayers(*two)[0].setA0, 2);
}

TEST_F(SkinCompound, CompactAttributeSetsNumbersBaseThenLmThenBaseLayerSets)
{
    // A "base" layer reading texture set 3 and an "lm" layer reading 3 and
    // 1: 3 becomes 0, 1 becomes 1, every layer rewritten.
    m3dOBJECT* o = Source("o", 1, 3);
    ScTexSet(*o, 1, 10);
    ScTexSet(*o, 3, 30);
    ScLayers(*o).AddNew(vidMTL_BASE, &m_rock, 3, nullptr, -1);
    ScLayers(*o).AddNew(vidMTL_LM, &m_rock, 3, &m_moss, 1);
    o->CompactAttributeSets();
    EXPECT_EQ(ScLayers(*o)[0].setA0, 0);
    EXPECT_EQ(ScLayers(*o)[1].setA0, 0);
    EXPECT_EQ(ScLayers(*o)[1].setA1, 1);
    m3dV2 uv{};
    // The two layers agree that old set 3 is now 0, so its data, based at 30, must be found there
    // once, with the data of old set 1 still in set 1.
    ASSERT_TRUE(o->GetStreamElem(0, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 30.0f);
    ASSERT_TRUE(o->GetStreamElem(1, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 10.0f);

    // An "lm" layer's integer set is 0 even when the "base" layer's other
    // integer set took 0; an integer set 3 is past the three and reads as
    // none.
    m3dOBJECT* ints = Source("ints", 2, 3);
    ASSERT_TRUE(ints->ResizeIntSet(1, 3));
    ASSERT_TRUE(ints->ResizeIntSet(2, 3));
    ScLayers(*ints).AddNew(vidMTL_BASE, &m_rock, -1, nullptr, -1);
    ScLayers(*ints).AddNew(vidMTL_LM, &m_rock, -1, nullptr, -1);
    ScLayers(*ints)[0].setB0 = 2;
    ScLayers(*ints)[1].setB0 = 1;
    ScLayers(*ints)[1].setB1 = 3;
    ints->CompactAttributeSets();
    EXPECT_EQ(ScLayers(*ints)[0].setB0, 0);
    EXPECT_EQ(ScLayers(*ints)[1].setB0, 0);
    EXPECT_EQ(ScLayers(*ints)[1].setB1, -1);
    // One of the two sets given 0 keeps it; the other is freed.
    EXPECT_NE(ints->GetStream(m3dSTREAM_INT_SET0), nullptr);
    EXPECT_EQ(ints->GetStream(m3dSTREAM_INT_SET0 + 1), nullptr);
    EXPECT_EQ(ints->GetStream(m3dSTREAM_INT_SET0 + 2), nullptr);

    // A "base_layer" layer whose option byte is 1 numbers its integer sets
    // after the counter; otherwise its texture sets follow.
    m3dOBJECT* bl = Source("bl", 3, 3);
    ASSERT_TRUE(bl->ResizeIntSet(2, 3));
    ScTexSet(*bl, 4, 40);
    ScLayers(*bl).AddNew(vidMTL_BASE_LAYER, &m_rock, 4, nullptr, -1);
    ScLayers(*bl)[0].setB0 = 2;
    ScLayers(*bl)[0].value1 = 1;
    bl->CompactAttributeSets();
    EXPECT_EQ(ScLayers(*bl)[0].setB0, 0);
    // Its texture set, which the integer numbering leaves out, still gets
    // a number rather than losing its data.
    EXPECT_EQ(ScLayers(*bl)[0].setA0, 0);
    ASSERT_TRUE(bl->GetStreamElem(0, 0, uv));
    EXPECT_FLOAT_EQ(uv.u, 40.0f);
}

TEST_F(SkinCompound, FinishHookRunsOnEveryNewCompound)
{
    static std::vector<std::string> sFinished;
    sFinished.clear();
    // The setter returns the hook it replaces, and null here shows that no earlier test left one
    // behind. The names go into a static vector because the lambda cannot capture, and it is
    // cleared first in case the test runs more than once in a process.
    EXPECT_EQ(objSetGeometryFinishHook([](m3dOBJECT* o) { sFinished.push_back(o->GetName()); }), nullptr);
    m3dOBJECT* a = Source("a", 1, 3);
    objSKIN_COMPOUND_BUILDER builder(&m_tpl, 5, 0);
    objSKIN_PART_ENTRY ea = Entry(builder, a);
    objSKIN_PART_ENTRY* list[] = {&ea};
    builder.MakeCompound(list, 1);
    objSetGeometryFinishHook(nullptr);
    EXPECT_EQ(sFinished, (std::vector<std::string>{"crate@SkinCompound_1"}));
}

}   // namespace
