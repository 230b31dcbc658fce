#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_frame_packer.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

namespace {

// A spline of `keys` keys at frames 0, 1, ...; key k holds k + 0.25 c in
// component c, so a key's first component names the frame it came from.
m3dSPL* FrameSpline(int kind, int keys)
{
    m3dSPL* s = m3dSplCreate(kind, keys);
    for (int k = 0; k < keys; ++k) {
        float key[10] = {float(k)};
        for (int c = 0; c < s->GetComponentCount(); ++c)
            key[c + 1] = float(k) + 0.25f * float(c);
        s->SetKeyRaw(k, key);
    }
    return s;
}

// A template of two objects: track 0 moves (a position spline), track 1
// fades (a visibility spline); both have `keys` keys.
struct TIMELINE {
    objTEMPLATE tpl;
    TIMELINE(int keys, std::initializer_list<std::pair<float, float>> sequences)
    {
        m3dOBJECT* root = m3dOBJECT::Create();
        m3dOBJECT* child = m3dOBJECT::Create();
        child->nodeIndex = 1;
        root->AddChild(child);
        tpl.AdoptRoot(root);
        tpl.anim = new objTEMPLATE_ANIM;
        tpl.anim->tracks.Resize(2);
        tpl.anim->tracks[0].posSpline = FrameSpline(2, keys);
        tpl.anim->tracks[1].visSpline = FrameSpline(0, keys);
        for (const auto& [start, end] : sequences) {
            objANIM_SEQUENCE& s = tpl.anim->sequences.PushDefault();
            s.startFrame = start;
            s.endFrame = end;
        }
    }
    m3dSPL* Pos() const { return tpl.anim->tracks[0].posSpline; }
    m3dSPL* Vis() const { return tpl.anim->tracks[1].visSpline; }
    objANIM_SEQUENCE& Sequence(int i) { return tpl.anim->sequences[i]; }
    // The frame key k was taken from (its first component).
    float Source(int k) const
    {
        float c[3];
        Pos()->GetKeyComponents(k, c);
        return c[0];
    }
};

}   // namespace

TEST(ObjFramePacker, GapsBetweenSequencesCloseAndEverythingLaterMovesDown)
{
    TIMELINE t(31, {{0.0f, 10.0f}, {20.0f, 30.0f}});
    t.Sequence(1).SetMarker(0, 25, "hit");
    t.Sequence(1).SetMarker(1, 20, "start");
    EXPECT_EQ(t.tpl.CompactFrames(false), 1);
    for (m3dSPL* s : {t.Pos(), t.Vis()}) {
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->GetKeyCount(), 22);
        for (int k = 0; k < 22; ++k)
            EXPECT_EQ(s->GetKeyTime(k), float(k));
    }
    EXPECT_EQ(t.Source(10), 10.0f);
    EXPECT_EQ(t.Source(11), 20.0f);
    EXPECT_EQ(t.Source(21), 30.0f);
    EXPECT_EQ(t.Sequence(0).endFrame, 10.0f);
    EXPECT_EQ(t.Sequence(1).startFrame, 11.0f);
    EXPECT_EQ(t.Sequence(1).endFrame, 21.0f);
    EXPECT_EQ(t.Sequence(1).GetMarkerFrame(0), 16);
    EXPECT_STREQ(t.Sequence(1).GetMarkerName(0), "hit");
    EXPECT_EQ(t.Sequence(1).GetMarkerFrame(1), 11);
}

TEST(ObjFramePacker, KeysAfterTheLastSequenceFrameAreCut)
{
    TIMELINE t(40, {{0.0f, 5.0f}, {8.0f, 12.0f}});
    t.tpl.CompactFrames(false);
    ASSERT_EQ(t.Pos()->GetKeyCount(), 11);   // 0-5, then 8-12
    EXPECT_EQ(t.Source(6), 8.0f);
    EXPECT_EQ(t.Source(10), 12.0f);
}

TEST(ObjFramePacker, IntervalsOrderTheirBoundsAndKnowWhatLiesInsideAnother)
{
    // Overlapping sequences cover every frame: nothing goes.
    TIMELINE overlap(21, {{0.0f, 20.0f}, {10.0f, 15.0f}});
    objFRAME_PACKER packer(overlap.tpl);
    ASSERT_TRUE(packer.Run(false));
    ASSERT_EQ(packer.GetIntervals().Count(), 2);
    const objFRAME_INTERVAL& inner = packer.GetIntervals()[1];
    EXPECT_EQ(inner.start, 10);
    EXPECT_EQ(inner.startInside, 1);
    EXPECT_EQ(inner.endInside, 1);
    EXPECT_EQ(packer.GetIntervals()[0].startInside, 0);
    EXPECT_EQ(overlap.Pos()->GetKeyCount(), 21);

    // A sequence stored backwards and between whole frames: 12.7 to 5.2
    // spans frames 5 to 12.
    TIMELINE backwards(13, {{12.7f, 5.2f}, {0.0f, 5.0f}});
    objFRAME_PACKER second(backwards.tpl);
    ASSERT_TRUE(second.Run(false));
    EXPECT_EQ(second.GetIntervals()[0].start, 0);
    EXPECT_EQ(second.GetIntervals()[1].start, 5);
    EXPECT_EQ(second.GetIntervals()[1].end, 12);
    EXPECT_EQ(second.GetIntervals()[1].startInside, 1);
    EXPECT_EQ(second.GetFrameCount(), 13);
}

TEST(ObjFramePacker, CutScenesAndKeptTimelinesKeepEveryFrame)
{
    for (const char* type : {"cinema", "cinema_new"}) {
        TIMELINE t(31, {{0.0f, 10.0f}, {20.0f, 30.0f}});
        t.tpl.typeName = type;
        t.tpl.CompactFrames(false);
        EXPECT_EQ(t.Pos()->GetKeyCount(), 31) << type;
    }
    TIMELINE kept(31, {{0.0f, 10.0f}, {20.0f, 30.0f}});
    kept.tpl.typeName = "Cinema";   // the comparison is exact
    kept.tpl.CompactFrames(true);
    EXPECT_EQ(kept.Pos()->GetKeyCount(), 31);
}

TEST(ObjFramePacker, AlignEvenInsertsCopiedAndExtrapolatedFrames)
{
    // Sequences 0-4 and 5-9: a copy of frame 5 goes in at 5, the second
    // sequence moves to 6-10 and, ending even now, gets no end frame.
    TIMELINE two(10, {{0.0f, 4.0f}, {5.0f, 9.0f}});
    objFRAME_PACKER packer(two.tpl);
    ASSERT_TRUE(packer.Run(true));
    ASSERT_EQ(two.Pos()->GetKeyCount(), 11);
    EXPECT_EQ(two.Source(5), 5.0f);
    EXPECT_EQ(two.Source(6), 5.0f);
    EXPECT_EQ(two.Source(10), 9.0f);
    EXPECT_EQ(two.Pos()->GetKeyTime(6), 6.0f);
    EXPECT_EQ(two.Sequence(1).startFrame, 6.0f);
    EXPECT_EQ(two.Sequence(1).endFrame, 10.0f);

    // One sequence 0-9: an extrapolated key at 10, the end stays 9.
    TIMELINE one(10, {{0.0f, 9.0f}});
    objFRAME_PACKER single(one.tpl);
    ASSERT_TRUE(single.Run(true));
    ASSERT_EQ(one.Pos()->GetKeyCount(), 11);
    EXPECT_FLOAT_EQ(one.Source(10), 10.0f);   // 9 + (9 - 8)
    EXPECT_EQ(one.Pos()->GetKeyTime(10), 10.0f);
    EXPECT_EQ(one.Sequence(0).endFrame, 9.0f);
}

TEST(ObjFramePacker, KeysThatAreNotOnePerFrameStopTheCompaction)
{
    // Implicit key times (a spline stripped of its times).
    TIMELINE implicit(4, {{0.0f, 1.0f}});
    implicit.Pos()->PackSpline(m3dSPL_PACK_PARAMS(m3dSPL_PACK_PARAMS::REMOVE_ARG, 0.0f, 0.01f, 0.0f));
    ASSERT_TRUE(implicit.Pos()->GetFlags() & m3dSPL::FLAG_NO_TIMES);
    objFRAME_PACKER a(implicit.tpl);
    EXPECT_FALSE(a.Run(false));
    EXPECT_EQ(implicit.Pos()->GetKeyCount(), 4);
    EXPECT_EQ(implicit.Vis()->GetKeyCount(), 4);

    // Keys half a frame apart, and a sequence before frame 0 (whose frames
    // have no key index): nothing is removed either.
    TIMELINE halves(30, {{0.0f, 3.0f}});
    halves.Vis()->SetKeyTime(1, 0.5f);
    objFRAME_PACKER b(halves.tpl);
    EXPECT_FALSE(b.Run(false));
    EXPECT_EQ(halves.Pos()->GetKeyCount(), 30);

    TIMELINE early(30, {{-5.0f, 3.0f}, {10.0f, 12.0f}});
    objFRAME_PACKER c(early.tpl);
    EXPECT_FALSE(c.Run(false));
    EXPECT_EQ(early.Pos()->GetKeyCount(), 30);
    EXPECT_EQ(early.Sequence(1).startFrame, 10.0f);
}

TEST(ObjFramePacker, WithoutSequencesMovingSplinesLoseEveryKeyAndGo)
{
    TIMELINE t(8, {});
    objFRAME_PACKER packer(t.tpl);
    ASSERT_TRUE(packer.Run(false));
    EXPECT_EQ(t.Pos(), nullptr);
    EXPECT_EQ(t.Vis(), nullptr);
}

TEST(ObjFramePacker, SequenceMarkersReadAsUnusedBeyondTheirList)
{
    objANIM_SEQUENCE s;
    EXPECT_EQ(s.GetMarkerFrame(3), 0);
    EXPECT_STREQ(s.GetMarkerName(3), "");
    s.SetMarker(3, 0, "");   // an unused slot: nothing grows
    EXPECT_EQ(s.markers.Count(), 0);
    s.SetMarker(2, 7, "step");
    ASSERT_EQ(s.markers.Count(), 3);
    EXPECT_EQ(s.GetMarkerFrame(2), 7);
    EXPECT_STREQ(s.GetMarkerName(0), "");
    s.SetMarker(2, 9, s.GetMarkerName(2));   // set again with its own name
    EXPECT_STREQ(s.GetMarkerName(2), "step");
    s.SetMarker(objANIM_MARKER_SLOTS, 5, "late");   // past the last slot
    s.SetMarker(-1, 5, "early");
    EXPECT_EQ(s.markers.Count(), 3);
}
