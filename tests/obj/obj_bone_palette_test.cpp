/*
 * Checks how skinned nodes store their bone indices, and how parts are cut and bones renumbered so
 * that a part needs few enough of them. The Bp helpers build a node in a fixed order: skin
 * streams, then faces, then parts, whose vertex ranges come from the faces. The tests then
 * compress the indices to bytes, split the parts by one of two splitters, or reorder the bones of
 * a whole template, and read faces, parts and bones back from the node. The material classifier,
 * the log hook and gBpLog are shared between tests, so a test that replaces one of the first two
 * restores it, and the log is cleared before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_order.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "tests/obj/obj_flat_template.h"

namespace {

using BP_BONE_OF = std::function<int32_t(int32_t vertex, int32_t slot)>;

// A skin (or, with compound, a compound skin) of n vertices whose vertex v
// names bone(v, s) in slot s, all weight in slot 0.
void BpSkin(m3dOBJECT& node, int32_t n, const BP_BONE_OF& bone, bool compound = false)
{
    node.flags |= compound ? m3dOBJ_SKIN_ALT : m3dOBJ_SKIN;
    node.CreateGeometry();
    // A failing ASSERT leaves this helper but not the test that called it, which then runs on with
    // a half-built node.
    ASSERT_TRUE(node.ResizePositions(n));
    ASSERT_TRUE(node.ResizeSkinStreams(n));
    for (int32_t v = 0; v < n; ++v)
        for (int32_t s = 0; s < 4; ++s) {
            // A compound skin gets the bone of slot 0 in all four slots and no weights.
            ASSERT_TRUE(node.SetBoneIndex(v, s, compound ? bone(v, 0) : bone(v, s)));
            if (!compound)
                node.SetBoneWeight(v, s, s == 0 ? 1.0f : 0.0f);
        }
}

void BpSetFaces(m3dOBJECT& node, const std::vector<std::vector<int32_t>>& faces)
{
    ASSERT_TRUE(node.ResizeFaces(int32_t(faces.size())));
    for (size_t f = 0; f < faces.size(); ++f)
        for (int32_t c = 0; c < 3; ++c)
            node.SetFaceVertexIndex(int32_t(f), c, faces[f][size_t(c)]);
}

// Parts of consecutive faces: counts[i] faces each.
void BpSetParts(m3dOBJECT& node, const std::vector<int32_t>& counts)
{
    // A count of 0 makes an empty part that starts where the next one does. The counts should add
    // up to the node's face count.
    m3dGEOM_PARTS* parts = node.NewParts();
    parts->Resize(int32_t(counts.size()));
    int32_t first = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        parts->items[i]->firstFace = uint16_t(first);
        parts->items[i]->faceCount = uint16_t(counts[i]);
        // Part 0 gets 2.0, part 1 gets 3.0 and so on. The split tests read this value to see which
        // old part a new one was copied from.
        parts->items[i]->rangeMax[0] = float(i + 2);   // tells the parts apart
        first += counts[i];
    }
    // Reads the faces, so BpSetFaces has to come first.
    node.UpdatePartVertexRanges();
}

// Face k covers vertices 4k .. 4k + 2, all naming bone k.
void BpStripSkin(m3dOBJECT& node, int32_t faces, bool compound)
{
    // Four vertices a face although a face uses three: part vertex ranges start on multiples of
    // four, so this spacing keeps a neighbouring face's bone out of a part. Face 5 uses vertices
    // 20 to 22 and bone 5; vertex 23 belongs to no face.
    BpSkin(
        node, faces * 4, [](int32_t v, int32_t) { return v / 4; }, compound);
    std::vector<std::vector<int32_t>> list;
    for (int32_t k = 0; k < faces; ++k)
        list.push_back({4 * k, 4 * k + 1, 4 * k + 2});
    BpSetFaces(node, list);
    BpSetParts(node, {faces});
}

// Keeps the order of faces and of corners, so comparing two results also detects a moved or
// rotated face.
std::vector<std::vector<int32_t>> BpFacesOf(const m3dOBJECT& node)
{
    std::vector<std::vector<int32_t>> out;
    for (int32_t f = 0; f < node.faceCount; ++f)
        out.push_back({node.GetFaceVertexIndex(f, 0), node.GetFaceVertexIndex(f, 1), node.GetFaceVertexIndex(f, 2)});
    return out;
}

// The largest palette of the node's parts, from its bones.
int32_t BpLargestPalette(const m3dOBJECT& node)
{
    int32_t largest = 0;
    dsVECTOR<int32_t> bones;
    for (int32_t p = 0; p < node.GetParts()->count; ++p) {
        const m3dGEOM_PART& part = *node.GetParts()->items[p];
        // Scans the part's vertex range and not its faces, so a vertex that no face uses still
        // counts if it lies between the others.
        node.CollectBoneIndices(bones, part.firstVertex, part.vertexCount);
        largest = std::max(largest, objBonePalette(bones).Size());
    }
    return largest;
}

// Gives the same answer for every part. With it installed the palette limits drop from 66 to 53,
// and from 40 to 32 for compound skins.
objMATERIAL_CLASS BpReducedClassifier(const m3dOBJECT*, const m3dGEOM_PART*) { return {1, 0}; }

// Installs a classifier for one test.
struct BP_CLASSIFIER_SCOPE {
    objMATERIAL_CLASSIFIER previous;
    // The setter returns the classifier it replaces. Restoring it in the destructor also covers a
    // test that an ASSERT ends early.
    explicit BP_CLASSIFIER_SCOPE(objMATERIAL_CLASSIFIER c) : previous(objSetMaterialClassifier(c)) {}
    ~BP_CLASSIFIER_SCOPE() { objSetMaterialClassifier(previous); }
};

std::string gBpLog;
// Appends, so the log holds the text of all calls since it was last cleared. A null text adds
// nothing.
void BpKeepLog(const char* text) { gBpLog += text ? text : ""; }

TEST(M3dSkinStreams, PlainIndicesWidenTheRangeAndBytesReadBackWithTheBase)
{
    m3dOBJECT node;
    BpSkin(node, 3, [](int32_t, int32_t) { return 7; });
    // Empties the range so that the next three calls alone build it: 7, 3 and 9 give base 3 and
    // span 9 - 3 + 1 = 7. The other slots keep 7, which lies inside.
    node.SetBoneRange(0, 0);
    node.SetBoneIndex(0, 0, 7);
    node.SetBoneIndex(1, 0, 3);
    node.SetBoneIndex(2, 0, 9);
    EXPECT_EQ(node.GetBoneBase(), 3);
    EXPECT_EQ(node.GetBoneSpan(), 7);

    ASSERT_TRUE(node.CompressBoneIndices());
    EXPECT_TRUE(node.HasAnyFlag64(m3dFMT_BYTE_BONES));
    EXPECT_EQ(node.GetBoneBase(), 3);
    EXPECT_EQ(node.GetBoneSpan(), 7);
    // Compressed vertices take four bytes, one a slot, so byte 4 is slot 0 of vertex 1.
    EXPECT_EQ(static_cast<const uint8_t*>(node.GetStream(m3dSTREAM_INDICES))[4], 0);   // vertex 1: 3 - base
    EXPECT_EQ(node.GetBoneIndex(2, 0), 9);
    EXPECT_EQ(node.GetBoneIndex(0, 1), 7);
    // A byte holds base .. base + 255: other bones are refused, not wrapped.
    EXPECT_TRUE(node.SetBoneIndex(1, 1, 3 + 255));
    EXPECT_EQ(node.GetBoneIndex(1, 1), 3 + 255);
    // 259 and 2 lie just outside 3 .. 258. A refused call has to leave the 258 written before it.
    EXPECT_FALSE(node.SetBoneIndex(1, 1, 3 + 256));
    EXPECT_FALSE(node.SetBoneIndex(1, 1, 2));
    EXPECT_EQ(node.GetBoneIndex(1, 1), 3 + 255);
    ASSERT_TRUE(node.SetBoneIndex(1, 1, 7));

    node.ExpandBoneIndices();
    EXPECT_FALSE(node.HasAnyFlag64(m3dFMT_BYTE_BONES));
    // Four 16-bit slots again.
    EXPECT_EQ(node.GetStreamElementSize(m3dSTREAM_INDICES), 8);
    const int32_t want[] = {7, 3, 9};
    for (int32_t v = 0; v < 3; ++v)
        EXPECT_EQ(node.GetBoneIndex(v, 0), want[v]);
    // Vertex 3 and slot 4 are one past the end and answer -1.
    EXPECT_EQ(node.GetBoneIndex(3, 0), -1);
    EXPECT_EQ(node.GetBoneIndex(0, 4), -1);
}

TEST(M3dSkinStreams, IndicesSpanningMoreThanAByteStayWide)
{
    m3dOBJECT node;
    // Bones 10 and 300 span 291 values, too many for one base and a byte offset.
    BpSkin(node, 2, [](int32_t v, int32_t) { return v ? 300 : 10; });
    gBpLog.clear();
    osOUTPUT_HOOK previous = osSetLogOutputHook(BpKeepLog);
    EXPECT_FALSE(node.CompressBoneIndices());
    osSetLogOutputHook(previous);
    EXPECT_FALSE(node.HasAnyFlag64(m3dFMT_BYTE_BONES));
    // The refusal must leave the stored indices as they were.
    EXPECT_EQ(node.GetBoneIndex(1, 0), 300);
    EXPECT_EQ(node.GetBoneIndex(0, 0), 10);
    EXPECT_NE(gBpLog.find("more than 256"), std::string::npos);

    // 256 values still fit.
    m3dOBJECT fits;
    // 265 - 10 = 255, the largest offset a byte can hold.
    BpSkin(fits, 2, [](int32_t v, int32_t) { return v ? 265 : 10; });
    EXPECT_TRUE(fits.CompressBoneIndices());
    EXPECT_EQ(fits.GetBoneIndex(1, 0), 265);
}

TEST(M3dSkinStreams, ABorrowedIndexStreamRefersToTheCompressedSource)
{
    m3dOBJECT* source = m3dOBJECT::Create();
    BpSkin(*source, 6, [](int32_t v, int32_t) { return 20 + v; });
    // The clone borrows the source's streams. With the offset and count below, its vertices 0 to 2
    // are the source's 2 to 4, which name bones 22 to 24.
    m3dOBJECT* view = source->Clone(true);
    view->geom->vertexOffset = 2;
    view->vertexCount = 3;
    // Compressing the view converts the stream it borrows, so the source has to change format too;
    // otherwise it would read bytes as 16-bit indices.
    ASSERT_TRUE(view->CompressBoneIndices());
    EXPECT_TRUE(source->HasAnyFlag64(m3dFMT_BYTE_BONES));
    EXPECT_TRUE(view->HasAnyFlag64(m3dFMT_BYTE_BONES));
    // The offset is two vertices of 4 bytes. Before the compression it was two of 8, so the view's
    // pointer has to be worked out anew.
    EXPECT_EQ(view->GetStream(m3dSTREAM_INDICES), static_cast<uint8_t*>(source->GetStream(m3dSTREAM_INDICES)) + 2 * 4);
    EXPECT_TRUE(view->borrowFlags & m3dBORROW_INDICES);
    for (int32_t v = 0; v < 3; ++v)
        EXPECT_EQ(view->GetBoneIndex(v, 0), 22 + v);
    // The view goes first because it borrows from the source.
    m3dOBJECT::Destroy(view);
    m3dOBJECT::Destroy(source);
}

TEST(M3dSkinStreams, PartVertexRangesStartOnMultiplesOfFour)
{
    m3dOBJECT node;
    BpSkin(node, 12, [](int32_t, int32_t) { return 0; });
    BpSetFaces(node, {{5, 9, 7}, {6, 6, 6}, {8, 11, 10}, {3, 0, 1}});
    // Part 0 holds faces {5, 9, 7} and {6, 6, 6}. Its lowest vertex 5 is rounded down to 4 and its
    // highest is 9, so the count is 9 - 4 + 1 = 6. The last part is empty.
    BpSetParts(node, {2, 1, 1, 0});
    const m3dGEOM_PARTS& parts = *node.GetParts();
    EXPECT_EQ(parts.items[0]->firstVertex, 4);
    EXPECT_EQ(parts.items[0]->vertexCount, 6);   // 4 .. 9
    EXPECT_EQ(parts.items[1]->firstVertex, 8);
    EXPECT_EQ(parts.items[1]->vertexCount, 4);
    EXPECT_EQ(parts.items[2]->firstVertex, 0);
    EXPECT_EQ(parts.items[2]->vertexCount, 4);
    EXPECT_EQ(parts.items[3]->firstVertex, 0);   // no faces
    EXPECT_EQ(parts.items[3]->vertexCount, 0);
}

TEST(M3dSkinStreams, PartPalettesAreTheShortestTwoRanges)
{
    struct PALETTE_CASE {
        std::vector<int32_t> bones;
        // wordA and byteA are the first range's start and length, wordB and byteB those of the
        // second. With no second range, wordB is 0xFFFF and byteB is 0.
        uint16_t wordA;
        uint8_t byteA;
        uint16_t wordB;
        uint8_t byteB;
    };
    const PALETTE_CASE cases[] = {
        {{10, 11, 12, 40, 41}, 10, 3, 40, 2},
        {{7}, 7, 1, 0xFFFF, 0},
        {{3, 4, 5, 6}, 3, 4, 0xFFFF, 0},
    };
    for (const PALETTE_CASE& c : cases) {
        m3dOBJECT node;
        const int32_t n = int32_t(c.bones.size());
        BpSkin(node, n, [&](int32_t v, int32_t) { return c.bones[size_t(v)]; });
        std::vector<std::vector<int32_t>> faces;
        // Faces with three equal corners are enough to bring each vertex, and so each bone, into
        // the single part.
        for (int32_t v = 0; v < n; ++v)
            faces.push_back({v, v, v});
        BpSetFaces(node, faces);
        BpSetParts(node, {n});
        ASSERT_TRUE(node.CompressBoneIndices());   // computes the palettes
        const m3dGEOM_PART& part = *node.GetParts()->items[0];
        EXPECT_EQ(part.wordA, c.wordA) << c.bones.size();
        EXPECT_EQ(part.byteA, c.byteA) << c.bones.size();
        EXPECT_EQ(part.wordB, c.wordB) << c.bones.size();
        EXPECT_EQ(part.byteB, c.byteB) << c.bones.size();
        EXPECT_EQ(part.byteA + part.byteB, c.byteA + c.byteB);
    }
}

TEST(M3dSplitPalettes, PartsAreCutToTheLimitOfTheirKind)
{
    struct LIMIT_CASE {
        bool compound;
        bool reduced;
        int32_t limit;
    };
    const LIMIT_CASE cases[] = {{false, false, 66}, {false, true, 53}, {true, false, 40}, {true, true, 32}};
    for (const LIMIT_CASE& c : cases) {
        // Has to live through both GetPaletteLimit and SplitPalettes, since the limit depends on
        // the installed classifier.
        BP_CLASSIFIER_SCOPE scope(c.reduced ? BpReducedClassifier : nullptr);
        m3dOBJECT node;
        // 70 bones exceed all four limits, so each case has to split: 66 + 4, 53 + 17, 40 + 30 and
        // 32 + 32 + 6.
        BpStripSkin(node, 70, c.compound);
        const auto before = BpFacesOf(node);
        EXPECT_EQ(node.GetPaletteLimit(), c.limit);
        node.SplitPalettes();

        const m3dGEOM_PARTS& parts = *node.GetParts();
        // Runs of `limit` faces (one bone each), the rest in the last part.
        ASSERT_EQ(parts.count, (70 + c.limit - 1) / c.limit) << c.limit;
        // Face k names bone k alone, so a part's first face is also its first bone, and its
        // palette is one range as long as its face count.
        for (int32_t p = 0; p < parts.count; ++p) {
            const m3dGEOM_PART& part = *parts.items[p];
            EXPECT_EQ(part.firstFace, p * c.limit);
            EXPECT_EQ(part.faceCount, std::min(c.limit, 70 - p * c.limit));
            EXPECT_EQ(part.rangeMax[0], 2.0f);    // a copy of the old part
            EXPECT_EQ(part.wordA, p * c.limit);   // the palettes of the new parts
            EXPECT_EQ(part.byteA, part.faceCount);
        }
        EXPECT_LE(BpLargestPalette(node), c.limit);
        EXPECT_EQ(BpFacesOf(node), before);   // every face kept, in order here
    }
}

TEST(M3dSplitPalettes, FacesThatDoNotFitWaitForTheNextSubPart)
{
    // Faces alternate between bones 0..39 and 100..139: the first sub-part
    // takes the faces of one block until the palette fills, the later ones
    // the rest; each part is within 40 bones of a compound skin.
    m3dOBJECT node;
    const int32_t faces = 80;
    // Face k names bone k / 2 when k is even and 100 + k / 2 when it is odd: face 6 gets bone 3,
    // face 7 gets 103. That makes 80 bones in two blocks of 40.
    BpSkin(
        node, faces * 4, [](int32_t v, int32_t) { return (v / 4) % 2 ? 100 + v / 8 : v / 8; }, true);
    std::vector<std::vector<int32_t>> list;
    for (int32_t k = 0; k < faces; ++k)
        list.push_back({4 * k, 4 * k + 1, 4 * k + 2});
    BpSetFaces(node, list);
    BpSetParts(node, {faces});
    node.SplitPalettes();

    EXPECT_LE(BpLargestPalette(node), 40);
    auto after = BpFacesOf(node);
    auto before = list;
    // The split may reorder faces, so the lists are compared sorted: none may be lost, doubled or
    // have its corners changed.
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
    int32_t total = 0;
    for (int32_t p = 0; p < node.GetParts()->count; ++p) {
        // Parts have to follow one another without a gap or an overlap.
        EXPECT_EQ(node.GetParts()->items[p]->firstFace, total);
        total += node.GetParts()->items[p]->faceCount;
    }
    EXPECT_EQ(total, faces);
}

TEST(M3dSplitPalettes, AFaceAboveTheLimitGetsAPartOfItsOwnAndThePassEnds)
{
    // Face 1 reaches from vertex 0 to vertex 299: 300 bones alone.
    m3dOBJECT node;
    // Vertex v names bone v, so a part needs as many bones as its vertex range is long. Faces 0
    // and 2 together cover vertices 0 to 6, well within the limit.
    BpSkin(node, 300, [](int32_t v, int32_t) { return v; });
    BpSetFaces(node, {{0, 1, 2}, {0, 150, 299}, {4, 5, 6}});
    BpSetParts(node, {3});
    gBpLog.clear();
    osOUTPUT_HOOK previous = osSetLogOutputHook(BpKeepLog);
    node.CompressBoneIndices();   // 300 values: stays 16-bit
    node.SplitPalettes();
    osSetLogOutputHook(previous);

    const m3dGEOM_PARTS& parts = *node.GetParts();
    ASSERT_EQ(parts.count, 2);
    EXPECT_EQ(parts.items[0]->faceCount, 2);   // faces 0 and 2
    EXPECT_EQ(parts.items[1]->faceCount, 1);   // the oversized face
    // The oversized face moves behind face 2, because a part has to be a run of consecutive faces.
    EXPECT_EQ(BpFacesOf(node), (std::vector<std::vector<int32_t>>{{0, 1, 2}, {4, 5, 6}, {0, 150, 299}}));
    EXPECT_NE(gBpLog.find("alone needs"), std::string::npos);
}

TEST(M3dSplitPalettes, NodesWithinTheLimitOrWithoutSkinAreLeftAlone)
{
    m3dOBJECT node;
    // 66 bones are exactly the limit of a plain skin, which must not cause a split.
    BpStripSkin(node, 66, false);
    const auto before = BpFacesOf(node);
    m3dGEOM_PARTS* parts = node.GetParts();
    node.SplitPalettes();
    // The same pointer shows that the part list was not even rebuilt.
    EXPECT_EQ(node.GetParts(), parts);
    EXPECT_EQ(BpFacesOf(node), before);

    m3dOBJECT plain;
    plain.CreateGeometry();
    plain.ResizePositions(3);
    BpSetFaces(plain, {{0, 1, 2}});
    BpSetParts(plain, {1});
    plain.SplitPalettes();
    EXPECT_EQ(plain.GetParts()->count, 1);
    // A node that is no skin has the limit 0, and SplitPalettes leaves it alone instead of
    // treating its part as too large.
    EXPECT_EQ(plain.GetPaletteLimit(), 0);
}

TEST(ObjSkinPaletteSplitter, SubPartsGatherFacesThatAddFewBones)
{
    // Faces name bones {k, k + 1}; the greedy cut keeps neighbours together.
    m3dOBJECT node;
    const int32_t faces = 30;
    BpSkin(node, faces * 4, [](int32_t v, int32_t s) { return v / 4 + (s == 1 ? 1 : 0); });
    for (int32_t v = 0; v < faces * 4; ++v) {
        // BpSkin put the whole weight in slot 0. Without a weight in slot 1 the second bone of a
        // face would not be read.
        node.SetBoneWeight(v, 0, 0.5f);
        node.SetBoneWeight(v, 1, 0.5f);
    }
    // Stored shuffled: the splitter picks the face adding fewest bones.
    std::vector<std::vector<int32_t>> list;
    for (int32_t i = 0; i < faces; ++i) {
        // 7 and 30 share no factor, so each k comes up once: 0, 7, 14, 21, 28, 5 and so on.
        const int32_t k = (i * 7) % faces;
        list.push_back({4 * k, 4 * k + 1, 4 * k + 2});
    }
    BpSetFaces(node, list);
    BpSetParts(node, {faces});

    dsVECTOR<int32_t> bones;
    objSKIN_PALETTE_SPLITTER::FaceBones(&node, 0, bones);
    ASSERT_EQ(bones.Count(), 2);   // slots after a zero weight are not read
    // This splitter takes its limit from the constructor, not from the kind of node.
    ASSERT_TRUE(objSKIN_PALETTE_SPLITTER(10).Split(&node));

    const m3dGEOM_PARTS& parts = *node.GetParts();
    int32_t total = 0;
    for (int32_t p = 0; p < parts.count; ++p) {
        dsVECTOR<int32_t> used, faceBones;
        for (int32_t f = parts.items[p]->firstFace; f < parts.items[p]->firstFace + parts.items[p]->faceCount; ++f) {
            objSKIN_PALETTE_SPLITTER::FaceBones(&node, f, faceBones);
            for (int32_t b : faceBones)
                used.Push(b);
        }
        // Counts distinct bones, so gaps between bone numbers do not matter here as they do for a
        // two-range palette. unique drops only adjacent duplicates, hence the sort.
        std::sort(used.begin(), used.end());
        used.Truncate(int32_t(std::unique(used.begin(), used.end()) - used.begin()));
        EXPECT_LE(used.Count(), 10);
        total += parts.items[p]->faceCount;
    }
    EXPECT_EQ(total, faces);
    EXPECT_GE(parts.count, 4);   // 31 bones, at most 10 a part
}

TEST(ObjSkinPaletteSplitter, AFaceAboveTheLimitGetsAPartOfItsOwn)
{
    // Limit 2: faces 0 and 2 name bone 0, face 1 names bones 1, 2 and 3.
    m3dOBJECT node;
    // Vertices 3, 4 and 5 name bones 1, 2 and 3, so face 1 exceeds the limit of 2 by itself.
    BpSkin(node, 6, [](int32_t v, int32_t) { return v < 3 ? 0 : v - 2; });
    BpSetFaces(node, {{0, 1, 2}, {3, 4, 5}, {2, 1, 0}});
    BpSetParts(node, {3, 0});
    gBpLog.clear();
    osOUTPUT_HOOK previous = osSetLogOutputHook(BpKeepLog);
    ASSERT_TRUE(objSKIN_PALETTE_SPLITTER(2).Split(&node));
    osSetLogOutputHook(previous);

    const m3dGEOM_PARTS& parts = *node.GetParts();
    ASSERT_EQ(parts.count, 3);   // the empty part is kept
    EXPECT_EQ(parts.items[0]->faceCount, 2);
    EXPECT_EQ(parts.items[1]->faceCount, 1);
    EXPECT_EQ(parts.items[2]->faceCount, 0);
    // 3.0 is the mark of the old part 1, now moved to place 2 by the cut in front of it.
    EXPECT_EQ(parts.items[2]->rangeMax[0], 3.0f);
    EXPECT_EQ(BpFacesOf(node), (std::vector<std::vector<int32_t>>{{0, 1, 2}, {2, 1, 0}, {3, 4, 5}}));
    EXPECT_NE(gBpLog.find("alone names 3 bones"), std::string::npos);
}

TEST(ObjSkinPaletteSplitter, TheTreeFormSplitsSkinsOnly)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* skin = m3dOBJECT::Create();
    m3dOBJECT::LinkToParent(skin, root);
    BpStripSkin(*skin, 70, false);
    m3dOBJECT::SplitPalettesTree(root, 66);
    // The 70 bones of the child are cut at 66. The root is no skin, and the walk has to pass
    // through it to reach the child.
    EXPECT_EQ(skin->GetParts()->count, 2);
    m3dOBJECT::DeleteTree(root);
}

// --- OrderBones ------------------------------------------------------------------------------

// A template: root (index 0) with children; the skin's vertices name
// bones by node index.
struct BP_TEMPLATE : objtest::FLAT_TEMPLATE {
    // Takes the name first, the reverse of the base's order.
    m3dOBJECT* Add(const char* name, int32_t index) { return FLAT_TEMPLATE::Add(index, name); }
    m3dOBJECT* ByIndex(int32_t index) { return m3dOBJECT::FindByIndex(tpl.root, index); }
};

// The bone objects each slot of the skin names.
std::vector<m3dOBJECT*> BpNamedBones(BP_TEMPLATE& t, const m3dOBJECT& skin)
{
    // Collects objects and not indices, so lists taken before and after a renumbering can be
    // compared directly.
    std::vector<m3dOBJECT*> out;
    for (int32_t v = 0; v < skin.vertexCount; ++v)
        for (int32_t s = 0; s < 4; ++s)
            out.push_back(t.ByIndex(skin.GetBoneIndex(v, s)));
    return out;
}

TEST(ObjOrderBones, RenumberingKeepsEveryIndexOnItsObject)
{
    // Index 0 root, 1 and 2 plain objects, 3 a gap, 4..9 bones, 10 the skin,
    // 11 a compound skin whose parts are named by object 1.
    BP_TEMPLATE t;
    t.Add("root", 0);
    m3dOBJECT* plain = t.Add("plain", 1);
    t.Add("other", 2);
    for (int32_t i = 4; i < 10; ++i)
        t.Add(("bone" + std::to_string(i)).c_str(), i);
    m3dOBJECT* skin = t.Add("skin", 10);
    m3dOBJECT* compound = t.Add("compound", 11);
    // Parts use bones {4, 9}, {5, 8} and {6, 7}.
    const int32_t bonesOf[] = {4, 9, 5, 8, 6, 7};
    // Vertices 0 and 1 name bone 4, vertices 2 and 3 bone 9, and so on, so the two bones of each
    // part start out apart.
    BpSkin(*skin, 12, [&](int32_t v, int32_t) { return bonesOf[v / 2]; });
    BpSetFaces(*skin, {{0, 2, 3}, {4, 6, 7}, {8, 10, 11}});
    BpSetParts(*skin, {1, 1, 1});
    BpSkin(
        *compound, 2, [](int32_t, int32_t) { return 2; }, true);
    compound->flags |= m3dOBJ_BONE;   // stale: nothing names it as a bone any more
    plain->flags |= m3dOBJ_PARTS_IN_COMPOUNDS;
    plain->CreateGeometry();
    plain->NewParts()->Resize(2);
    // This index names the compound skin by its node index and has to follow it. The -1 in the
    // next item names nothing and must stay -1.
    plain->GetParts()->items[0]->index = 11;
    plain->GetParts()->items[1]->index = -1;
    t.tpl.ReplaceMatrixTable(12, 0);
    // Matrix i is shifted by i along x, so a matrix can be recognised after the table is
    // reordered.
    for (int32_t i = 0; i < 12; ++i)
        t.tpl.matrixTable->GetMatrix(i)->SetTranslation(float(i), 0, 0);
    t.tpl.lodList.Push(objLOD_ITEM{10, 1, 0});   // the skin is a level of detail

    // Taken before OrderBones, because afterwards the old indices belong to other objects.
    const std::vector<m3dOBJECT*> skinBones = BpNamedBones(t, *skin);
    const std::vector<m3dOBJECT*> compoundBones = BpNamedBones(t, *compound);
    std::vector<int32_t> oldIndex;
    for (m3dOBJECT* o : t.objects)
        oldIndex.push_back(o->nodeIndex);

    t.tpl.OrderBones(true);

    EXPECT_EQ(BpNamedBones(t, *skin), skinBones);
    EXPECT_EQ(BpNamedBones(t, *compound), compoundBones);
    EXPECT_EQ(t.ByIndex(plain->GetParts()->items[0]->index), compound);
    EXPECT_EQ(t.ByIndex(t.tpl.lodList[0].objIndex), skin);
    EXPECT_EQ(plain->GetParts()->items[1]->index, -1);
    // Bones first: the six bones and "other" (named by the compound skin).
    int32_t bones = 0;
    for (m3dOBJECT* o : t.objects)
        if (o->flags & m3dOBJ_BONE) {
            EXPECT_LT(o->nodeIndex, 7) << o->GetName();
            ++bones;
        }
    EXPECT_EQ(bones, 7);
    EXPECT_FALSE(compound->flags & m3dOBJ_BONE);
    // Indices stay distinct and without gaps.
    std::vector<int32_t> indices;
    for (m3dOBJECT* o : t.objects)
        indices.push_back(o->nodeIndex);
    std::sort(indices.begin(), indices.end());
    // Eleven objects for the indices 0 to 10: the gap at 3 has to close.
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], int32_t(i));
    // The matrix table follows its objects and ends after the bones.
    ASSERT_EQ(t.tpl.matrixTable->GetMatrixCount(), 7);
    for (size_t i = 0; i < t.objects.size(); ++i) {
        const int32_t now = t.objects[i]->nodeIndex;
        if (now < 7) {
            // The x shift is the object's old index, which proves that its matrix moved along with
            // it.
            EXPECT_EQ(t.tpl.matrixTable->GetMatrix(now)->m[3][0], float(oldIndex[i])) << t.objects[i]->GetName();
        }
    }
    // Every part's palette holds just its two bones; the skins are compressed.
    EXPECT_TRUE(skin->HasAnyFlag64(m3dFMT_BYTE_BONES));
    EXPECT_TRUE(compound->HasAnyFlag64(m3dFMT_BYTE_BONES));
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(skin->GetParts()->items[p]->byteA + skin->GetParts()->items[p]->byteB, 2) << p;
}

TEST(ObjOrderBones, SlotsWithoutWeightTakeSlotZerosBone)
{
    BP_TEMPLATE t;
    t.Add("root", 0);
    t.Add("a", 1);
    t.Add("b", 2);
    t.Add("c", 3);
    m3dOBJECT* skin = t.Add("skin", 4);
    // Slots 0 to 3 name bones 1, 2, 3 and 3, that is a, b, c and c.
    BpSkin(*skin, 1, [](int32_t, int32_t s) { return 1 + std::min(s, 2); });
    skin->SetBoneWeight(0, 1, 1e-7f);
    // Of the three small weights just this one counts as a weight: slot 2 keeps c, while the slots
    // with 1e-7 and -1e-7 change to a.
    skin->SetBoneWeight(0, 2, 2e-6f);
    skin->SetBoneWeight(0, 3, -1e-7f);
    m3dOBJECT* a = t.ByIndex(1);
    m3dOBJECT* c = t.ByIndex(3);

    t.tpl.OrderBones(false);

    EXPECT_EQ(t.ByIndex(skin->GetBoneIndex(0, 1)), a);
    EXPECT_EQ(t.ByIndex(skin->GetBoneIndex(0, 2)), c);
    EXPECT_EQ(t.ByIndex(skin->GetBoneIndex(0, 3)), a);
    EXPECT_FALSE(skin->HasAnyFlag64(m3dFMT_BYTE_BONES));   // no split asked
}

TEST(ObjOrderBones, BonesAlreadyFirstAndCompressedAreOnlySplit)
{
    // Bones 0..3 come first; parts {0, 2} and {1, 3} would be reordered by
    // the search, but the template needs no renumbering.
    auto build = [](BP_TEMPLATE& t) {
        t.Add("b0", 0);
        t.Add("b1", 1);
        t.Add("b2", 2);
        t.Add("b3", 3);
        m3dOBJECT* skin = t.Add("skin", 4);
        const int32_t bonesOf[] = {0, 2, 0, 2, 1, 3, 1, 3};
        BpSkin(*skin, 8, [&](int32_t v, int32_t) { return bonesOf[v]; });
        BpSetFaces(*skin, {{0, 1, 2}, {4, 5, 6}});
        BpSetParts(*skin, {1, 1});
        // Compressed in advance, so with the bones already in front OrderBones(true) has nothing
        // left to renumber.
        skin->CompressBoneIndices();
        return skin;
    };
    BP_TEMPLATE kept;
    m3dOBJECT* skin = build(kept);
    kept.tpl.OrderBones(true);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(kept.objects[size_t(i)]->nodeIndex, i);
    EXPECT_EQ(skin->GetBoneIndex(0, 0), 0);
    EXPECT_EQ(skin->GetBoneIndex(1, 0), 2);
    // Bones 0 and 2 form two ranges of length 1, and the second starts at 2.
    EXPECT_EQ(skin->GetParts()->items[0]->wordB, 2);   // palettes stored: {0, 1} and {2, 1}

    BP_TEMPLATE moved;
    build(moved);
    // With false the same template does go through the search. The order b0, b2, b1, b3 would make
    // both parts contiguous.
    moved.tpl.OrderBones(false);
    EXPECT_EQ(moved.objects[2]->nodeIndex, 1);   // b2 beside b0
}

}   // namespace
