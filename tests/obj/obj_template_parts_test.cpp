// A template's part table (its animation's sequences and tracks), posing
// the tree from its channels, and the node numbering after a restructure.
// The template owns the animation and the adopted tree.
#include <gtest/gtest.h>

#include <functional>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

namespace {

// Makes a node and hangs it under the parent, which then holds it; with a null parent it becomes a
// root for the test to hand to a template. The index is the node's number in the tree, and the id
// selects its animation channel, with -1 for none.
m3dOBJECT* PtNode(m3dOBJECT* parent, const char* name, int16_t index, int16_t id)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->nodeIndex = index;
    o->nodeId = id;
    if (parent)
        parent->AddChild(o);
    return o;
}

// A position spline through the given x values at times 0, 1, 2, ...
m3dSPL* PtLineX(std::initializer_list<float> xs)
{
    // Keys are spaced one unit apart, so {0, 10} reads as 5 at time 0.5.
    m3dSPL* s = m3dSplCreate(2, int(xs.size()));
    int i = 0;
    for (float x : xs) {
        s->SetKey(i, float(i), m3dV{x, 0.0f, 0.0f});
        ++i;
    }
    return s;
}

// The caller hands the result to a template, which then owns it. The tracks are left at their
// defaults, and each test fills in those it needs.
objTEMPLATE_ANIM* PtAnim(std::initializer_list<const char*> parts, int32_t channels)
{
    objTEMPLATE_ANIM* anim = new objTEMPLATE_ANIM;
    for (const char* name : parts) {
        objANIM_SEQUENCE part;
        part.name = name;
        anim->sequences.Push(part);
    }
    anim->tracks.Resize(channels);
    return anim;
}

// The translation is in row 3 of the matrix. A node without a local matrix counts as unmoved and
// gives 0.
float Tx(const m3dOBJECT* o) { return o->localMatrix ? o->localMatrix->m[3][0] : 0.0f; }

TEST(TemplatePartsTest, NoAnimationIsNoTable)
{
    objTEMPLATE tpl;
    EXPECT_EQ(tpl.GetPartCount(), 0);
    EXPECT_EQ(tpl.GetPart(0), nullptr);
    EXPECT_EQ(tpl.FindPartByName("idle"), -1);
    EXPECT_EQ(tpl.GetChannelCount(), 0);
    EXPECT_EQ(tpl.GetChannel(0), nullptr);
    EXPECT_EQ(tpl.CountChannelKeys(), 0);
    tpl.PoseAt(0.0f, nullptr);   // nothing to pose, no root: no crash
}

// Names are compared without regard to case and the first match wins, so "WALK" finds "Walk" at 1
// and never reaches "walk" at 2. Empty, null and unknown names all give -1.
TEST(TemplatePartsTest, PartsAreTheSequencesChannelsTheTracks)
{
    objTEMPLATE tpl;
    tpl.anim = PtAnim({"Idle", "Walk", "walk"}, 2);
    EXPECT_EQ(tpl.GetPartCount(), 3);
    EXPECT_EQ(tpl.GetPart(1), &tpl.anim->sequences[1]);
    struct CASE {
        const char* name;
        int32_t index;
    };
    const CASE cases[] = {{"WALK", 1}, {"idle", 0}, {"Run", -1}, {"", -1}, {nullptr, -1}};
    for (const CASE& c : cases)
        EXPECT_EQ(tpl.FindPartByName(c.name), c.index) << (c.name ? c.name : "null");
    // One step outside either end of the three parts.
    for (int32_t i : {-1, 3})
        EXPECT_EQ(tpl.GetPart(i), nullptr) << i;
    EXPECT_EQ(tpl.GetChannelCount(), 2);
    EXPECT_EQ(tpl.GetChannel(1), &tpl.anim->tracks[1]);
    EXPECT_EQ(tpl.GetChannel(2), nullptr);
    EXPECT_EQ(tpl.GetChannel(-1), nullptr);
}

TEST(TemplatePartsTest, PoseAtSamplesTheNodesWithAChannel)
{
    objTEMPLATE tpl;
    tpl.anim = PtAnim({"Open"}, 2);
    tpl.anim->tracks[0].posSpline = PtLineX({0.0f, 10.0f});
    tpl.anim->tracks[0].flags = objTRACK_POS;
    // A constant track needs no spline: its stored position is used at any time.
    tpl.anim->tracks[1].pos = m3dV{7.0f, 0.0f, 0.0f};
    tpl.anim->tracks[1].flags = objTRACK_POS | objTRACK_CONSTANT;
    m3dOBJECT* root = PtNode(nullptr, "root", 0, -1);
    root->AllocLocalMatrix().SetTranslation(3, 0, 0);
    m3dOBJECT* lid = PtNode(root, "lid", 1, 0);
    m3dOBJECT* knob = PtNode(lid, "knob", 2, 1);
    m3dOBJECT* stray = PtNode(root, "stray", 3, 5);   // no channel 5
    stray->AllocLocalMatrix().SetTranslation(2, 0, 0);
    tpl.AdoptRoot(root);

    tpl.PoseAt(0.5f, nullptr);
    EXPECT_FLOAT_EQ(Tx(root), 3.0f);   // no channel: kept
    EXPECT_FLOAT_EQ(Tx(lid), 5.0f);
    EXPECT_FLOAT_EQ(Tx(knob), 7.0f);
    EXPECT_FLOAT_EQ(Tx(stray), 2.0f);

    // Only the given node's subtree moves.
    knob->AllocLocalMatrix().SetTranslation(0, 0, 0);
    tpl.PoseAt(1.0f, knob);
    EXPECT_FLOAT_EQ(Tx(lid), 5.0f);
    EXPECT_FLOAT_EQ(Tx(knob), 7.0f);
}

// The keys of all four kinds of spline are added up over all tracks.
TEST(TemplatePartsTest, ChannelKeysCountTheSplinesOnly)
{
    objTEMPLATE tpl;
    tpl.anim = PtAnim({}, 3);
    tpl.anim->tracks[0].posSpline = PtLineX({0.0f, 1.0f});
    tpl.anim->tracks[0].visSpline = m3dSplCreate(0, 3);
    tpl.anim->tracks[1].rotSpline = m3dSplCreate(7, 4);
    tpl.anim->tracks[1].scaleSpline = m3dSplCreate(2, 1);
    tpl.anim->tracks[2].flags = objTRACK_POS | objTRACK_CONSTANT;   // a constant: no keys
    EXPECT_EQ(tpl.CountChannelKeys(), 2 + 3 + 4 + 1);
}

// The first node in pre-order to use an index keeps it, so "a" holds 4 and "twin" has to change.
// New numbers start above the highest in use; the gaps at 2 and 3 are not filled.
TEST(TemplatePartsTest, RefreshRootNumbersNewAndRepeatedNodes)
{
    objTEMPLATE tpl;
    m3dOBJECT* root = PtNode(nullptr, "root", 0, -1);
    m3dOBJECT* a = PtNode(root, "a", 4, -1);
    m3dOBJECT* fresh = PtNode(a, "fresh", -1, -1);
    m3dOBJECT* twin = PtNode(root, "twin", 4, -1);
    m3dOBJECT* b = PtNode(root, "b", 1, -1);
    tpl.AdoptRoot(root);
    tpl.RefreshRoot();
    EXPECT_EQ(root->nodeIndex, 0);
    EXPECT_EQ(a->nodeIndex, 4);
    EXPECT_EQ(b->nodeIndex, 1);
    // The two that need one take 5 and 6, in pre-order.
    EXPECT_EQ(fresh->nodeIndex, 5);
    EXPECT_EQ(twin->nodeIndex, 6);
    tpl.RefreshRoot();   // already unique: nothing moves
    EXPECT_EQ(twin->nodeIndex, 6);
}

TEST(TemplatePartsTest, SharedClipsStaySortedByKeyOnePerKey)
{
    objTEMPLATE tpl;
    objTEMPLATE_ANIM clips[3];
    // Clip 0 is added twice and out of order, so three entries must remain. Both additions carry
    // the same contents, so the test does not show which one is kept.
    for (int i : {2, 0, 1, 0}) {
        objSHARED_CLIP entry;
        entry.key = &clips[i];
        entry.clip = &clips[i];
        entry.remap.Push(int16_t(i));
        tpl.AddSharedClip(entry);
    }
    ASSERT_EQ(tpl.sharedClips.Count(), 3);
    // std::less gives pointers a total order, which the built-in comparison does not promise for
    // unrelated objects.
    for (int32_t i = 1; i < tpl.sharedClips.Count(); ++i)
        EXPECT_TRUE(std::less<const objTEMPLATE_ANIM*>()(tpl.sharedClips[i - 1].key, tpl.sharedClips[i].key));
    for (int i = 0; i < 3; ++i) {
        const objSHARED_CLIP* found = tpl.FindSharedClip(&clips[i]);
        ASSERT_NE(found, nullptr) << i;
        // The remap holds the clip's own number, which shows that each key leads to its own entry.
        EXPECT_EQ(found->remap[0], i);
    }
    objTEMPLATE_ANIM stranger;
    EXPECT_EQ(tpl.FindSharedClip(&stranger), nullptr);
    EXPECT_EQ(tpl.FindSharedClip(nullptr), nullptr);
}

}   // namespace
