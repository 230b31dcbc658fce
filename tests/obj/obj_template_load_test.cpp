// The template file readers: header and names, options, textures, scripts
// and affixes, bounds, update entries, other subsystems' chunks and bad
// input.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/fio/fio_chunk_list.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "tests/obj/obj_load_files.h"
#include "tests/support/ps_parse.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;

using objtest::LoadTemplate;

// The empty callback adds no optional chunks, so this is the smallest template the tests load.
// Tests use it where the absence of a script, affixes or bounds matters.
BYTES Plain()
{
    return objtest::CrateTemplateWith([](BUILDER&) {});
}

TEST(ObjTemplateLoad, NamesFromTheHeaderOrGiven)
{
    objTEMPLATE stored;
    ASSERT_EQ(LoadTemplate(Plain(), stored), 1);
    EXPECT_STREQ(stored.name.CStr(), "crate");
    EXPECT_STREQ(stored.typeName.CStr(), "box");
    EXPECT_EQ(m3dOBJECT::CountNodes(stored.root), 2);

    // The given name replaces the stored "crate" and is cut to its first 62 characters, so the 70
    // letters lose their last 8.
    const std::string given(70, 'g');
    objTEMPLATE named;
    ASSERT_EQ(LoadTemplate(Plain(), named, given.c_str()), 1);
    EXPECT_EQ(std::string(named.name.CStr()), given.substr(0, 62));
}

TEST(ObjTemplateLoad, LoadingPartitionsTheObjectsAndGivesTheSwitchBack)
{
    // The crate with a strip of four triangles on its lid, in one part.
    m3dOBJECT* tree = objtest::CrateTree();
    // The strip goes on the lid, the root's first child. The loaded tree is checked at the same
    // place further down.
    m3dOBJECT* lid = tree->firstChild;
    lid->CreateGeometry();
    lid->ResizePositions(6);
    // Integer halves and remainders lay the points out in a zigzag: vertex 0 is (0, 0, 0), 1 is
    // (0, 0, 1), 2 is (1, 0, 0), up to 5 at (2, 0, 1).
    for (int32_t i = 0; i < 6; ++i)
        lid->SetVertex(i, m3dV{float(i / 2), 0.0f, float(i % 2)});
    lid->ResizeFaces(4);
    auto* faces = static_cast<uint16_t*>(lid->GetStream(m3dSTREAM_FACES));
    // Face f takes vertices f, f + 1 and f + 2, so neighbouring triangles share an edge. Face 3
    // uses 3, 4 and 5, which is why six vertices are enough for four faces.
    for (uint16_t f = 0; f < 4; ++f) {
        faces[3 * f] = f;
        faces[3 * f + 1] = uint16_t(f + 1);
        faces[3 * f + 2] = uint16_t(f + 2);
    }
    m3dGEOM_PARTS* parts = lid->NewParts();
    parts->Resize(1);
    // The single part has to account for all four faces and six vertices set up above.
    parts->items[0]->faceCount = 4;
    parts->items[0]->vertexCount = 6;
    BUILDER b;
    objtest::TemplateHeader(b, "crate");
    b.Tree(tree);
    objtest::TemplateEnd(b);
    // The builder already holds the tree as bytes, so the source tree can go before the load.
    m3dOBJECT::DeleteTree(tree);

    // The setter returns the previous value. Starting from off shows two things: the load
    // partitions anyway, and it leaves the switch as it found it. The saved value goes back right
    // after the check, so later tests see no change.
    const bool before = objSetEdgePartitioning(false);
    objTEMPLATE tpl;
    ASSERT_EQ(LoadTemplate(b.Take(), tpl), 1);
    EXPECT_FALSE(objGetEdgePartitioning());
    objSetEdgePartitioning(before);
    const m3dOBJECT* loaded = tpl.root->firstChild;
    ASSERT_NE(loaded->GetParts(), nullptr);
    ASSERT_GE(loaded->GetParts()->count, 1);
    EXPECT_NE(loaded->GetParts()->items[0]->extra, nullptr);   // the partition record
    // Partitioning adds a record to the part but does not change the object's number of faces.
    EXPECT_EQ(loaded->faceCount, 4);
}

// A version 1 chunk holds one option, which drives bit 0x80 and leaves 0x80000000 alone. Version 2
// holds two, the first for 0x80 and the second for 0x80000000. An option of 0 clears its bit
// rather than leaving it, and version 3 changes neither bit while the load still succeeds.
TEST(ObjTemplateLoad, OptionsSetAndClearTheirFlagsOnly)
{
    struct CASE {
        std::vector<uint8_t> bytes;   // version, then the options
        uint32_t before, after;
    };
    // A bit that no option controls. It is set in every row and has to come through unchanged.
    const uint32_t other = 0x10;
    // clang-format off
    const CASE cases[] = {
        {{1, 1},    other,                            other | 0x80},
        {{1, 0},    other | 0x80 | 0x80000000u,       other | 0x80000000u},
        {{1, 1},    other | 0x80000000u,              other | 0x80 | 0x80000000u},
        {{2, 1, 1}, other,                            other | 0x80 | 0x80000000u},
        {{2, 0, 0}, other | 0x80 | 0x80000000u,       other},
        {{2, 1, 0}, other | 0x80000000u,              other | 0x80},
        {{3, 1, 1}, other,                            other},
    };
    // clang-format on
    for (const CASE& c : cases) {
        BUILDER b;
        objtest::TemplateHeader(b, "crate");
        b.Begin(objCHUNK_OPTIONS);
        for (uint8_t v : c.bytes)
            b.U8(v);
        b.End();
        objtest::Tree(b);
        objtest::TemplateEnd(b);
        objTEMPLATE tpl;
        // The flags are set before the load, so a row can show a bit being cleared as well as set.
        tpl.flags = c.before;
        ASSERT_EQ(LoadTemplate(b.Take(), tpl), 1) << int(c.bytes[0]);
        // The load settles objTPL_NO_BOUNDS itself when it reads or computes the box, so that bit
        // is masked out of the comparison.
        EXPECT_EQ(tpl.flags & ~objTPL_NO_BOUNDS, c.after) << int(c.bytes[0]) << " " << c.bytes.size();
    }
}

TEST(ObjTemplateLoad, WrongSignatureFailsAfterTheHeader)
{
    BUILDER b;
    // The last argument replaces the signature the header helper writes by default; the rest of
    // the file is well formed.
    objtest::TemplateHeader(b, "crate", "box", 0x41545046);
    objtest::Tree(b);
    objtest::TemplateEnd(b);
    objTEMPLATE tpl;
    EXPECT_EQ(LoadTemplate(b.Take(), tpl), 0);
    // The name is read before the signature is checked, so it is filled in even though the load
    // fails. The tree comes later in the file and is never built, so root stays null.
    EXPECT_STREQ(tpl.name.CStr(), "crate");
    EXPECT_EQ(tpl.root, nullptr);
}

TEST(ObjTemplateLoad, BoundsReadOrComputedFromTheObjects)
{
    objTEMPLATE given;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& b) {
                               // The six numbers are the minimum corner followed by the maximum
                               // corner, so z runs from -2 to 5.
                               objtest::Bounds(b, {-1, 0, -2, 3, 4, 5});
                           }),
                           given),
              1);
    EXPECT_EQ(given.bounds.min.z, -2.0f);
    EXPECT_EQ(given.bounds.max.z, 5.0f);
    EXPECT_EQ(given.flags & objTPL_NO_BOUNDS, 0u);

    // No vertex positions in the file: the computed box is the zero box.
    objTEMPLATE computed;
    // A stale corner at 9 shows that the load overwrites the old box instead of growing it.
    computed.bounds.max = m3dV{9, 9, 9};
    ASSERT_EQ(LoadTemplate(Plain(), computed), 1);
    EXPECT_EQ(computed.flags & objTPL_NO_BOUNDS, 0u);
    EXPECT_EQ(computed.bounds.max.x, 0.0f);

    // A bounds chunk whose kind word is not 1 is bad data.
    objTEMPLATE bad;
    EXPECT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& b) {
                               b.Begin(objCHUNK_BOUNDS);
                               b.U32(2);
                               b.End();
                           }),
                           bad),
              0);
}

// Each node's vertices are carried through all its parents' matrices before they enter the box.
// The knob sits at (0, 10, 0) + (5, 0, 0) = (5, 10, 0), so its vertices span 4 to 6 in x and 9 to
// 11 in y. The root supplies the -1 minimums.
TEST(ObjTemplateLoad, ComputedBoundsHoldEveryVertexInTemplateSpace)
{
    objTEMPLATE tpl;
    m3dOBJECT* root = objtest::CrateTree();
    // The template takes over the tree here, so the test never deletes it.
    tpl.AdoptRoot(root);
    m3dOBJECT* lid = root->firstChild;
    lid->AllocLocalMatrix().SetTranslation(0.0f, 10.0f, 0.0f);
    m3dOBJECT* knob = m3dOBJECT::Create();
    knob->AllocLocalMatrix().SetTranslation(5.0f, 0.0f, 0.0f);
    lid->AddChild(knob);
    // The lid gets no vertices. It adds only its translation to the knob, and the box must cope
    // with a node that has no geometry.
    for (m3dOBJECT* node : {root, knob}) {
        node->CreateGeometry();
        node->ResizePositions(2);
        node->SetVertex(0, {-1, -1, -1});
        node->SetVertex(1, {1, 1, 1});
    }
    tpl.ComputeBounds();
    EXPECT_EQ(tpl.bounds.min.x, -1.0f);
    EXPECT_EQ(tpl.bounds.max.x, 6.0f);   // the knob at (5, 10, 0)
    EXPECT_EQ(tpl.bounds.max.y, 11.0f);
    EXPECT_EQ(tpl.bounds.min.y, -1.0f);
}

// The marker cdt_cdtbox_static is found as a substring of a node's property text, whether inside a
// longer word or a quoted value. When a node carries it, the box covers that node's subtree alone.
// Here the lid has no vertices, so only the knob counts and the minimum y rises from the root's -1
// to 10 - 1 = 9.
TEST(ObjTemplateLoad, StaticBoxComesFromTheMarkedSubtreeAndObjectBoxesAreWidened)
{
    // root (vertices at +-1), lid at (0, 10, 0) holding a knob at (5, 0, 0):
    // the lid's property text names the marker inside a longer word.
    struct CASE {
        const char* lidText;
        float minY, maxX;
    };
    const CASE cases[] = {
        {"", -1.0f, 6.0f},                                 // no marker: the whole tree
        {"block_cdt_cdtbox_static_old\n", 9.0f, 6.0f},     // the knob alone
        {"value = \"cdt_cdtbox_static\"\n", 9.0f, 6.0f},   // inside a value
    };
    for (const CASE& c : cases) {
        objTEMPLATE tpl;
        m3dOBJECT* root = objtest::CrateTree();
        tpl.AdoptRoot(root);
        m3dOBJECT* lid = root->firstChild;
        lid->AllocLocalMatrix().SetTranslation(0.0f, 10.0f, 0.0f);
        lid->properties = c.lidText;
        m3dOBJECT* knob = m3dOBJECT::Create();
        knob->AllocLocalMatrix().SetTranslation(5.0f, 0.0f, 0.0f);
        lid->AddChild(knob);
        for (m3dOBJECT* node : {root, knob}) {
            node->CreateGeometry();
            node->ResizePositions(2);
            node->SetVertex(0, {-1, -1, -1});
            node->SetVertex(1, {1, 1, 1});
        }
        // The tree has no animation, so the flag for three samples makes no difference to what is
        // checked here; the template box comes from the tree as it stands.
        tpl.ComputeStaticBox(true);
        EXPECT_EQ(tpl.bounds.min.y, c.minY) << c.lidText;
        EXPECT_EQ(tpl.bounds.max.x, c.maxX) << c.lidText;
        EXPECT_EQ(tpl.bounds.max.y, 11.0f) << c.lidText;
        // Each object's own box: its vertices widened by 0.01.
        m3dBOX local;
        // The local box is in the knob's own space, so its translation of 5 does not appear: 1 +
        // 0.01 = 1.01 and -1 - 0.01 = -1.01.
        knob->GetLocalBox(local);
        EXPECT_NEAR(local.max.x, 1.01f, 1e-6f) << c.lidText;
        EXPECT_NEAR(local.min.z, -1.01f, 1e-6f) << c.lidText;
    }
}

// A template whose node "lid" (vertices at +-1, channel 0) moves along x
// by 10 per frame, frames 0 to 4, under a root without vertices; a sibling
// "knob" at x = 100 holds the given property text. Parts as given.
struct STATIC_BOX_CASE {
    // Serves as the label in failure messages and also as the name of the animation part.
    const char* name;
    float start, end;
    // Chooses how the part's range is sampled: true takes the start, the middle and the end, false
    // steps by one whole frame from the start.
    bool threeSamples;
    const char* knobText;
    // The x range expected of the part's own box, not of the template box.
    float minX, maxX;
};

void StaticBoxTemplate(objTEMPLATE& tpl, const STATIC_BOX_CASE& c)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    tpl.AdoptRoot(root);
    m3dOBJECT* lid = m3dOBJECT::Create();
    // The node id picks the track, so the lid follows track 0. The knob is given no id and stays
    // where its matrix puts it.
    lid->nodeId = 0;
    m3dOBJECT* knob = m3dOBJECT::Create();
    knob->AllocLocalMatrix().SetTranslation(100.0f, 0.0f, 0.0f);
    knob->properties = c.knobText;
    for (m3dOBJECT* node : {lid, knob}) {
        root->AddChild(node);
        node->CreateGeometry();
        node->ResizePositions(2);
        node->SetVertex(0, {-1, -1, -1});
        node->SetVertex(1, {1, 1, 1});
    }
    tpl.anim = new objTEMPLATE_ANIM;
    tpl.anim->tracks.Resize(1);
    // The second argument is the number of keys. Key i lies at time i with x = 10 * i, so between
    // keys the lid's x is ten times the frame, for example 5 at frame 0.5.
    m3dSPL* x = m3dSplCreate(2, 5);
    for (int i = 0; i < 5; ++i)
        x->SetKey(i, float(i), m3dV{10.0f * float(i), 0.0f, 0.0f});
    tpl.anim->tracks[0].posSpline = x;
    // The track has to be flagged as having a position, in addition to holding the spline.
    tpl.anim->tracks[0].flags = objTRACK_POS;
    objANIM_SEQUENCE part;
    part.name = c.name;
    part.startFrame = c.start;
    part.endFrame = c.end;
    tpl.anim->sequences.Push(part);
}

// A part's box is the union of the boxes at its sampled frames. Frames 0.5 and 1.5 put the lid at
// x = 5 and 15, giving 4 to 16, and the resting knob stretches that to 101. A reversed range is
// handled too: 3 to 1 samples 3, 2 and 1 for 9 to 31, while stepping from 2 to 0.5 begins at the
// lower end and again gives 4 to 16.
TEST(ObjTemplateLoad, StaticBoxPosesEachPartOverItsFrames)
{
    const STATIC_BOX_CASE cases[] = {
        {"three samples: 0, 1, 2", 0.0f, 2.0f, true, "", -1.0f, 101.0f},
        {"steps: 0.5, 1.5 (2.5 is past the end)", 0.5f, 2.0f, false, "", 4.0f, 101.0f},
        {"lid only, three samples", 0.0f, 2.0f, true, "", -1.0f, 21.0f},
        {"lid only, steps", 0.5f, 2.0f, false, "", 4.0f, 16.0f},
        {"lid only, start after end, three samples", 3.0f, 1.0f, true, "", 9.0f, 31.0f},
        {"lid only, start after end, steps", 2.0f, 0.5f, false, "", 4.0f, 16.0f},
        {"the marker: the knob alone whatever the pose", 0.0f, 4.0f, false, "x_cdt_cdtbox_static", 99.0f, 101.0f},
    };
    for (const STATIC_BOX_CASE& c : cases) {
        objTEMPLATE tpl;
        StaticBoxTemplate(tpl, c);
        // Searching backwards from position 0 can only match at the start, so this tests for the
        // prefix "lid only".
        if (std::string(c.name).rfind("lid only", 0) == 0) {
            // The knob leaves: only the moving lid is boxed.
            m3dOBJECT* knob = tpl.root->firstChild->nextSibling;
            // The knob is unlinked first so that the root no longer points to it when it is
            // deleted.
            m3dOBJECT::LinkToParent(knob, nullptr);
            m3dOBJECT::DeleteTree(knob);
        }
        tpl.ComputeStaticBox(c.threeSamples);
        // Each part keeps a box of its own, separate from the template's. The case's minX and maxX
        // apply to this one.
        const m3dBOX& box = tpl.GetPart(0)->box;
        EXPECT_NEAR(box.min.x, c.minX, 1e-4f) << c.name;
        EXPECT_NEAR(box.max.x, c.maxX, 1e-4f) << c.name;
        EXPECT_NEAR(box.max.y, 1.0f, 1e-4f) << c.name;
        // The template box and the tree stay at frame 0.
        EXPECT_NEAR(tpl.root->firstChild->GetLocal().m[3][0], 0.0f, 1e-4f) << c.name;
        // At frame 0 the lid spans -1 to 1 and gives the minimum. With the marker on the knob only
        // 99 to 101 counts, even though the lid would reach further left.
        EXPECT_NEAR(tpl.bounds.min.x, std::string(c.knobText).empty() ? -1.0f : 99.0f, 1e-4f) << c.name;
    }
}

// With a NaN or infinite end frame there is no usable range to step through, so the part is not
// sampled and its box stays inverted, which is the empty state. The template box does not depend
// on the range and is still computed.
TEST(ObjTemplateLoad, StaticBoxLeavesAPartWithoutAFiniteRangeEmpty)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        objTEMPLATE tpl;
        StaticBoxTemplate(tpl, {"bad", 0.0f, bad, false, "", 0.0f, 0.0f});
        tpl.ComputeStaticBox(false);
        EXPECT_TRUE(tpl.GetPart(0)->HasInvertedBox()) << bad;
        // The knob at x = 100 has vertices at +-1, so the frame 0 box ends at 101.
        EXPECT_NEAR(tpl.bounds.max.x, 101.0f, 1e-4f) << bad;   // frame 0 all the same
    }
}

// Loading looks textures up in one global manager. The fixture installs its own for each test and
// takes the pointer out in TearDown, which runs before m_manager is destroyed, so the global never
// points at a dead object.
class TemplateTextures : public ::testing::Test {
protected:
    void SetUp() override { txmSetManager(&m_manager); }
    void TearDown() override { txmSetManager(nullptr); }

    // Each inner list holds the names of one texture, in file order. The texture list is written
    // before the tree.
    static BYTES WithTextures(const std::vector<std::vector<const char*>>& textures)
    {
        BUILDER b;
        objtest::TemplateHeader(b, "crate");
        objtest::TextureList(b, textures);
        objtest::Tree(b);
        objtest::TemplateEnd(b);
        return b.Take();
    }

    txmMANAGER m_manager;
};

// A texture may list several names and the last one counts: of "a", "b" and "c" only "c" reaches
// the manager. The fetched textures stay in the manager after the load, while the table that maps
// numbers to textures does not.
TEST_F(TemplateTextures, TheLastNameOfATextureIsFetched)
{
    objTEMPLATE tpl;
    ASSERT_EQ(LoadTemplate(WithTextures({{"side"}, {"a", "b", "c"}}), tpl, nullptr, true), 1);
    EXPECT_NE(m_manager.FindTexture("side"), nullptr);
    EXPECT_NE(m_manager.FindTexture("c"), nullptr);
    EXPECT_EQ(m_manager.FindTexture("a"), nullptr);
    EXPECT_EQ(m_manager.FindTexture("b"), nullptr);
    // The table lives only while the template loads.
    EXPECT_EQ(objGetTextureByNumber(0), nullptr);
}

TEST_F(TemplateTextures, EmptyOrUnknownNamesFailTheLoad)
{
    objTEMPLATE empty;
    // One good entry does not save the list: the empty second name fails the whole load.
    EXPECT_EQ(LoadTemplate(WithTextures({{"side"}, {""}}), empty, nullptr, true), 0);

    // The older list only looks textures up.
    BUILDER b;
    objtest::TemplateHeader(b, "crate");
    b.Begin(objCHUNK_TEX_LIST_OLD);
    b.U32(1);
    b.CStr("nowhere");
    b.EndMarker();
    b.End();
    objtest::Tree(b);
    objtest::TemplateEnd(b);
    // The bytes are kept so that the same file can be loaded twice, with only the manager's
    // contents changed in between.
    const BYTES old = b.Take();
    objTEMPLATE unknown;
    EXPECT_EQ(LoadTemplate(old, unknown, nullptr, true), 0);
    // GetTexture makes the name known to the manager, so the lookup that has just failed succeeds
    // on the next load.
    ASSERT_NE(m_manager.GetTexture("nowhere", 0), nullptr);
    objTEMPLATE known;
    EXPECT_EQ(LoadTemplate(old, known, nullptr, true), 1);

    // Without a manager the entries stay null and the load goes on.
    txmSetManager(nullptr);
    objTEMPLATE without;
    EXPECT_EQ(LoadTemplate(WithTextures({{"other"}}), without, nullptr, true), 1);
    EXPECT_EQ(m_manager.FindTexture("other"), nullptr);
}

// The affix chunk wins over an "affixes" entry in the script, and the script entry is used only
// when the chunk is absent. With neither, the old value is cleared, so a template that is loaded
// again keeps nothing stale.
TEST(ObjTemplateLoad, AffixesFromTheirChunkOrTheScript)
{
    objTEMPLATE own;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& b) {
                               b.TextChunk(objCHUNK_SCRIPT, "affixes = \"from_script\"\nhp = 3\n");
                               b.TextChunk(objCHUNK_AFFIXES, "compound_skin_exclude");
                           }),
                           own),
              1);
    EXPECT_STREQ(own.affixes.CStr(), "compound_skin_exclude");
    EXPECT_EQ(own.script.GetIntDef("hp", 0), 3);
    // The script section is named after the template, here "crate".
    EXPECT_STREQ(own.script.GetName().GetStr(), "Template crate script");

    objTEMPLATE scripted;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith(
                               [](BUILDER& b) { b.TextChunk(objCHUNK_SCRIPT, "affixes = \"from_script\"\n"); }),
                           scripted),
              1);
    EXPECT_STREQ(scripted.affixes.CStr(), "from_script");

    objTEMPLATE none;
    none.affixes = "stale";
    ASSERT_EQ(LoadTemplate(Plain(), none), 1);
    EXPECT_TRUE(none.affixes.IsEmpty());
}

// An index chunk can point at a script in the scene's pool, which then takes the place of the
// template's own. The pool here has two entries, so index 1 is taken and index 5 is not. An index
// that names nothing is no error: the load succeeds and the script from the file, with n = 7,
// stays.
TEST(ObjTemplateLoad, SceneScriptTakenByIndexWhenInRange)
{
    objPARAM_POOL scripts;
    scripts.FindOrAdd(tvxtest::ParseSection("n = 0\n"));
    scripts.FindOrAdd(tvxtest::ParseSection("n = 1\n"));
    auto withIndex = [](uint32_t index) {
        return objtest::CrateTemplateWith([index](BUILDER& b) {
            b.TextChunk(objCHUNK_SCRIPT, "n = 7\n");
            b.Begin(objCHUNK_SCRIPT_INDEX);
            b.U32(index);
            b.End();
        });
    };
    objTEMPLATE taken;
    ASSERT_EQ(LoadTemplate(withIndex(1), taken, nullptr, false, &scripts), 1);
    // Taking it asked for entry 1 alone.
    EXPECT_TRUE(scripts.IsFresh(0));
    EXPECT_FALSE(scripts.IsFresh(1));
    // The template shares the pool's section rather than holding a separate one with equal
    // contents.
    EXPECT_TRUE(taken.script.IsSame(scripts.Get(1).section));

    // Out of range (and without a list) the index names nothing.
    for (objPARAM_POOL* list : {&scripts, static_cast<objPARAM_POOL*>(nullptr)}) {
        objTEMPLATE own;
        ASSERT_EQ(LoadTemplate(withIndex(5), own, nullptr, false, list), 1);
        EXPECT_EQ(own.script.GetIntDef("n", -1), 7);
    }
}

// A group in the scene overrides whose name equals the template's replaces what the file supplied:
// script, affixes and extra name. Its tables are swapped with the template's, which is how the
// template gets an animation that the file never had.
TEST(ObjTemplateLoad, OverrideGroupReplacesScriptTextsAndFileTables)
{
    objSCENE_OVERRIDES* overrides = new objSCENE_OVERRIDES;
    objOVERRIDE_GROUP& group = overrides->groups.Add(new objOVERRIDE_GROUP);
    group.name = "crate";
    group.params = tvxtest::ParseSection("from_update = 1\n");
    group.affixes = "updated";
    group.extraName = "crate_v2";
    group.tables.anim = new objTEMPLATE_ANIM;
    // Three sequences make the group's animation recognisable once it is in the template.
    group.tables.anim->sequences.Resize(3);
    overrides->groups.Sort();
    // The overrides are installed globally, so they have to be complete before any load and are
    // removed at the end of the test to keep them from other tests.
    objSetSceneOverrides(overrides);

    objTEMPLATE tpl;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& b) {
                               b.TextChunk(objCHUNK_SCRIPT, "own = 1\n");
                               b.TextChunk(objCHUNK_AFFIXES, "own_affix");
                               b.Begin(objCHUNK_EXTRA_NAME);
                               b.Str("own_name");
                               b.End();
                           }),
                           tpl),
              1);
    EXPECT_EQ(tpl.script.GetIntDef("from_update", 0), 1);
    EXPECT_STREQ(tpl.affixes.CStr(), "updated");
    ASSERT_NE(tpl.extraName, nullptr);
    EXPECT_STREQ(tpl.extraName->CStr(), "crate_v2");
    ASSERT_NE(tpl.anim, nullptr);
    EXPECT_EQ(tpl.anim->GetSequenceCount(), 3);
    // After the swap the animation has one holder, the template. A second template matching this
    // group would not get it again.
    EXPECT_EQ(group.tables.anim, nullptr);   // exchanged with the template's none

    // Names match byte for byte: "CRATE" is not "crate".
    objTEMPLATE other;
    // The given name replaces the stored "crate" before the match is made, so the same file finds
    // no group.
    ASSERT_EQ(LoadTemplate(Plain(), other, "CRATE"), 1);
    EXPECT_EQ(other.extraName, nullptr);
    EXPECT_EQ(other.script.GetIntDef("from_update", 0), 0);
    objSetSceneOverrides(nullptr);
}

// These chunks fill members that are otherwise null, so each check for a pointer comes before the
// check of its contents.
TEST(ObjTemplateLoad, ExtraNameBytesAndMatrixTable)
{
    objTEMPLATE tpl;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& b) {
                               // The matrix table is a list of chunks nested in its own chunk,
                               // closed by its own end marker. The flag says that no matrices
                               // follow, yet the count of 4 is still kept.
                               b.Begin(objCHUNK_MATRIX_TABLE);
                               b.Begin(objCHUNK_MATRICES_FLAGS);
                               b.U32(4);
                               b.U32(objMTX_NO_MATRICES);
                               b.End();
                               b.EndMarker();
                               b.End();
                               b.Begin(objCHUNK_EXTRA_NAME);
                               b.Str("extra");
                               b.End();
                               b.Begin(objCHUNK_EXTRA_BYTES);
                               // The count comes first, then exactly that many bytes.
                               b.U32(3);
                               for (uint8_t v : {7, 8, 9})
                                   b.U8(v);
                               b.End();
                           }),
                           tpl),
              1);
    ASSERT_NE(tpl.matrixTable, nullptr);
    EXPECT_EQ(tpl.matrixTable->GetMatrixCount(), 4);
    ASSERT_NE(tpl.extraName, nullptr);
    EXPECT_STREQ(tpl.extraName->CStr(), "extra");
    ASSERT_NE(tpl.extraBytes, nullptr);
    ASSERT_EQ(tpl.extraBytes->Count(), 3);
    EXPECT_EQ((*tpl.extraBytes)[2], 9);

    // A count of 0 leaves no vector behind.
    objTEMPLATE empty;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& b) {
                               b.Begin(objCHUNK_EXTRA_BYTES);
                               b.U32(0);
                               b.End();
                           }),
                           empty),
              1);
    EXPECT_EQ(empty.extraBytes, nullptr);
}

// Counts the calls to ReadAnim, so the test can tell one call from none or several. The test sets
// it to 0 before it relies on it.
int gAnimCalls = 0;

// A small reader with the signature the chunk table expects. It reads one count and refuses a
// short read or a negative number before anything is allocated; false makes the whole load fail.
// The new animation belongs to the template.
bool ReadAnim(fioFILE& file, const fioCHUNK&, objTEMPLATE* tpl, objSCENE*)
{
    ++gAnimCalls;
    int32_t sequences = 0;
    if (file.Read(&sequences, 4, 4) != 4 || sequences < 0)
        return false;
    tpl->anim = new objTEMPLATE_ANIM;
    tpl->anim->sequences.Resize(sequences);
    return true;
}

// A chunk with no registered reader is stepped over using its end, so its contents do not matter.
// With a reader registered, the loader still goes on from the chunk's end, whatever the reader
// left unread.
TEST(ObjTemplateLoad, OtherSubsystemsChunksGoToTheirReadersOrAreSteppedOver)
{
    auto withAnim = [](int32_t sequences) {
        return objtest::CrateTemplateWith([sequences](BUILDER& b) {
            b.Begin(objCHUNK_750);
            b.U32(0xDEAD);
            b.End();
            b.Begin(objCHUNK_ANIM);
            b.U32(uint32_t(sequences));
            b.U32(0xBEEF);   // more than the reader reads
            b.End();
            b.Begin(objCHUNK_GROUPS);
            b.U32(0);
            b.End();
            b.Begin(objCHUNK_PLATFORMS);
            b.U32(5);
            b.End();
        });
    };
    objTEMPLATE skipped;
    ASSERT_EQ(LoadTemplate(withAnim(2), skipped), 1);
    EXPECT_EQ(skipped.anim, nullptr);

    // Registration is global, so the test puts null back at the end; otherwise later tests would
    // run this reader too.
    objSetChunkReader(objCHUNK_ANIM, false, ReadAnim);
    gAnimCalls = 0;
    objTEMPLATE read;
    EXPECT_EQ(LoadTemplate(withAnim(2), read), 1);
    EXPECT_EQ(gAnimCalls, 1);
    ASSERT_NE(read.anim, nullptr);
    EXPECT_EQ(read.anim->GetSequenceCount(), 2);
    objTEMPLATE failed;
    // The -1 survives the trip through an unsigned word, ReadAnim returns false and the load
    // returns 0.
    EXPECT_EQ(LoadTemplate(withAnim(-1), failed), 0);
    objSetChunkReader(objCHUNK_ANIM, false, nullptr);
    EXPECT_EQ(objGetChunkReader(objCHUNK_ANIM, false), nullptr);
}

// The texture list must be present, although no manager is installed and no textures are fetched.
TEST(ObjTemplateLoad, ReducedLoaderReadsTreeAndSkipsTextures)
{
    BUILDER b;
    objtest::TemplateHeader(b, "crate");
    objtest::TextureList(b, {{"side"}});
    objtest::Tree(b);
    objtest::TemplateEnd(b);
    const BYTES bytes = b.Take();
    objTEMPLATE tpl;
    // Set beforehand so that the check below shows LoadBasic clearing it once the box is known.
    tpl.flags = objTPL_NO_BOUNDS;
    {
        // LoadBasic takes no file argument; it reads the one LOAD_FILE opens. The braces close
        // this file before the next is opened.
        LOAD_FILE file(bytes);
        ASSERT_EQ(tpl.LoadBasic(nullptr), 1);
    }
    EXPECT_EQ(m3dOBJECT::CountNodes(tpl.root), 2);
    EXPECT_EQ(tpl.flags & objTPL_NO_BOUNDS, 0u);
    // Without a texture list it fails.
    objTEMPLATE plain;
    LOAD_FILE file(Plain());
    EXPECT_EQ(plain.LoadBasic(nullptr), 0);
}

// A template file with a script, affixes, bounds and extra bytes; flags:
// the builder's.
BYTES FullTemplate(uint32_t flags = 0)
{
    return objtest::CrateTemplateWith(
        [](BUILDER& b) {
            // The script and the affix chunk disagree on purpose: a complete load must end with
            // "x" from the chunk.
            b.TextChunk(objCHUNK_SCRIPT, "affixes = \"a\"\n");
            b.TextChunk(objCHUNK_AFFIXES, "x");
            objtest::Bounds(b, {0, 0, 0, 1, 1, 1});
            b.Begin(objCHUNK_EXTRA_BYTES);
            b.U32(2);
            b.U8(1);
            b.U8(2);
            b.End();
        },
        "crate", flags);
}

// Cut short anywhere, a template file is refused as ending early where it
// was cut, by both loaders, with or without chunk sizes; whole, it loads.
TEST(ObjTemplateLoad, AFileCutShortIsRefusedWithWhereItEnded)
{
    const BYTES full = FullTemplate();
    // The outermost chunk spans the whole file. Once its header is complete, any cut leaves its
    // end past the last byte, so all the later cuts are reported with this one text.
    const std::string wholeChunk = "chunk 740 at byte 0 runs to byte " + std::to_string(full.size());
    struct CUT {
        const char* what;
        size_t keep;
        std::string due;
    };
    const CUT cuts[] = {
        {"empty", 0, "a chunk header due at byte 0"},
        {"a header cut short", 3, "a chunk header cut short at byte 0"},
        {"the template header only", 26, wholeChunk},
        {"inside the object tree", 60, wholeChunk},
        {"without its end marker", full.size() - 6, wholeChunk},
    };
    for (const CUT& cut : cuts) {
        objTEMPLATE tpl, basic;
        {
            LOAD_FILE file(full, cut.keep);
            // Load is called directly on the opened file so that the cut and the flags can be
            // chosen for each case.
            EXPECT_EQ(tpl.Load(nullptr, false, nullptr), 0) << cut.what;
        }
        // The record of the early end is still there after the file has been closed.
        const fioEARLY_END* early = fioGetEarlyEnd();
        ASSERT_NE(early, nullptr) << cut.what;
        EXPECT_EQ(early->offset, int32_t(cut.keep)) << cut.what;
        EXPECT_EQ(early->due, cut.due) << cut.what;
        LOAD_FILE file(full, cut.keep);
        EXPECT_EQ(basic.LoadBasic(nullptr), 0) << cut.what;
        // This file has no texture list, so LoadBasic returns 0 for it in any case. The record is
        // what shows that the cut was noticed.
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << cut.what;
        EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(cut.keep)) << cut.what;
    }
    // Every cut point. Without chunk sizes a cut is told from damage only
    // when a step ran out of bytes; a count that no longer fits the bytes
    // left fails the load all the same.
    for (uint32_t flags : {0u, fioFLAG_SIZELESS_CHUNKS}) {
        const BYTES bytes = FullTemplate(flags);
        // The loop stops one byte short of the full size; the complete file is loaded separately
        // below.
        for (size_t keep = 0; keep < bytes.size(); ++keep) {
            objTEMPLATE tpl;
            LOAD_FILE file(bytes, keep, flags);
            EXPECT_EQ(tpl.Load(nullptr, false, nullptr), 0) << flags << " " << keep;
            const fioEARLY_END* early = fioGetEarlyEnd();
            if (flags == 0) {
                ASSERT_NE(early, nullptr) << keep;
            }
            if (early) {
                EXPECT_EQ(early->offset, int32_t(keep)) << flags << " " << keep;
            }
        }
        objTEMPLATE whole;
        // A limit of SIZE_MAX keeps every byte. This load shows that the refusals above came from
        // the cuts and not from the file itself.
        LOAD_FILE file(bytes, SIZE_MAX, flags);
        EXPECT_EQ(whole.Load(nullptr, false, nullptr), 1) << flags;
        EXPECT_STREQ(whole.affixes.CStr(), "x");
    }
}

// With an end offset moved past the file, a good file fails to load or
// reads another field, without a read outside its bytes (the sanitizers
// watch).
TEST(ObjTemplateLoad, OutOfRangeEndsFail)
{
    const BYTES full = FullTemplate();
    // Every 4-byte end offset of a chunk header pointed past the file.
    for (size_t at = 2; at + 4 <= full.size(); ++at) {
        // Each round starts from a fresh copy, so only one field is wrong at a time.
        BYTES bad = full;
        int32_t end = 0;
        // The offset may fall at any byte, so the value is copied out rather than read through a
        // cast pointer.
        std::memcpy(&end, &bad[at], 4);
        // A value counts as an end offset when it lies after its own position and within the file.
        // Ordinary data can fit that description too, which is why a changed file may still load.
        if (end <= int32_t(at) || end > int32_t(full.size()))
            continue;
        // One byte past the end is the smallest overrun, the one most easily missed by a range
        // check.
        const int32_t past = int32_t(full.size()) + 1;
        std::memcpy(&bad[at], &past, 4);
        objTEMPLATE tpl;
        LOAD_FILE file(bad);
        tpl.Load(nullptr, false, nullptr);   // fails or reads another field; never out of bounds
    }
}

// A count is held against the bytes that are really there. Each chunk here promises entries and
// then ends at once, and the load must return 0 rather than trust the number.
TEST(ObjTemplateLoad, CountsBeyondTheBytesFail)
{
    BUILDER b;
    objtest::TemplateHeader(b, "crate");
    b.Begin(objCHUNK_TEX_LIST);
    // The largest signed 32-bit value, with not a single texture name behind it.
    b.U32(0x7FFFFFFF);
    b.End();
    objtest::Tree(b);
    objtest::TemplateEnd(b);
    objTEMPLATE textures;
    EXPECT_EQ(LoadTemplate(b.Take(), textures, nullptr, true), 0);

    objTEMPLATE bytes;
    EXPECT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& c) {
                               c.Begin(objCHUNK_EXTRA_BYTES);
                               c.U32(1000);
                               c.End();
                           }),
                           bytes),
              0);
    objTEMPLATE name;
    EXPECT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& c) {
                               c.Begin(objCHUNK_EXTRA_NAME);
                               // For the name the count is the length of the string, 1000
                               // characters with none following.
                               c.U32(1000);
                               c.End();
                           }),
                           name),
              0);
}

}   // namespace
