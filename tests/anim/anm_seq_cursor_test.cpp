// The sequence play cursor: advance, wrap and clamp with the flags they
// set, the events a node receives, the start clamp, mark tests and the
// 24-byte file form with its re-binding.
#include "engine/anim/anm_seq_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/anim/anm_seq_props.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_track.h"

namespace {

// A bank of sequences of 30 frames a second, forward from frame 0.
class CURSOR_BANK : public animBANK {
public:
    // Returns the index that handles use. Growing the vector may move its elements, so add every
    // sequence before taking a pointer or reference to one; a cursor holds such a pointer.
    int32_t Add(float seconds)
    {
        m3dANIM_RANGE r;
        r.startFrame = 0.0f;
        r.endFrame = seconds * 30.0f;
        r.duration = seconds;
        // The timing is derived from the frames and the duration, so this comes after they are set
        // and has to be repeated after any later change to the frames.
        r.UpdateDirection();
        sequences.push_back(r);
        return int32_t(sequences.size()) - 1;
    }
    m3dANIM_RANGE* GetSequence(const animHANDLE& h) const override
    {
        // Only the index is looked at, so a handle such as {1, -2} still finds sequence 1. An
        // index outside the bank gives null.
        return h.index >= 0 && h.index < int32_t(sequences.size()) ? &sequences[size_t(h.index)] : nullptr;
    }
    float GetPlayRateBase(const animHANDLE&) const override { return 1.0f; }
    int32_t GetSequenceCount() const override { return int32_t(sequences.size()); }

    // Mutable because the const GetSequence hands out non-const pointers into it.
    mutable std::vector<m3dANIM_RANGE> sequences;
};

class RECORDING_NODE : public animNODE_RUNTIME {
public:
    void OnSequenceEvent(int32_t event) override { events.push_back(event); }
    std::vector<int32_t> events;
};

// Runs one whole update in the order the cursor needs: advancing may leave the time past the end,
// settling clamps or wraps it, and the events are then read from the resulting flags. The node is
// new on each call, so the list holds the events of this update alone.
std::vector<int32_t> Update(animSEQ_CURSOR& cursor, float dt)
{
    RECORDING_NODE node;
    animSeqCursorAdvance(cursor, dt);
    animSeqCursorSettle(cursor);
    animSeqCursorEvents(cursor, node);
    return node.events;
}

// A cursor at `time` of sequence 0 set directly (no start flag).
animSEQ_CURSOR At(CURSOR_BANK& bank, float time, uint16_t flags)
{
    // The bank must already hold sequence 0, as its data is read here. Both frames start equal and
    // the flags are exactly those passed in, so no begin event (27) is due.
    animSEQ_CURSOR c;
    c.handle = animHANDLE{0, 0};
    c.sequence = bank.GetSequence(c.handle);
    c.playRate = 1.0f;
    c.playRateBase = 1.0f;
    c.time = time;
    c.frame = c.prevFrame = c.sequence->FrameAtTime(time);
    c.flags = flags;
    return c;
}

}   // namespace

TEST(AnmSeqCursor, CrossingTheEndClampsOrWraps)
{
    CURSOR_BANK bank;
    bank.Add(1.0f);

    animSEQ_CURSOR clamped = At(bank, 0.95f, 0);
    animSeqCursorAdvance(clamped, 0.1f);
    EXPECT_TRUE(clamped.flags & animCURSOR_END_CROSSED);
    // Advancing alone keeps the overshoot, 0.95 + 0.1 = 1.05; bringing it back is left to the
    // settle step.
    EXPECT_NEAR(clamped.time, 1.05f, 1e-6f);
    animSeqCursorSettle(clamped);
    EXPECT_EQ(clamped.flags & (animCURSOR_STOPPED | animCURSOR_LIMIT), animCURSOR_STOPPED | animCURSOR_LIMIT);
    EXPECT_EQ(clamped.time, 1.0f);
    RECORDING_NODE node;
    animSeqCursorEvents(clamped, node);
    // Order matters in this comparison. An update that moves the cursor reports 31, and crossing
    // the end adds 30 and 29.
    EXPECT_EQ(node.events, (std::vector<int32_t>{31, 30, 29}));
    EXPECT_TRUE(clamped.IsDone());
    EXPECT_TRUE(clamped.IsStopped());
    // Stopped: no further advance.
    EXPECT_EQ(Update(clamped, 0.1f), (std::vector<int32_t>{}));
    EXPECT_EQ(clamped.time, 1.0f);

    animSEQ_CURSOR cyclic = At(bank, 0.95f, animCURSOR_CYCLIC);
    // Same as the clamped case but with a second 29, which comes with the counted loop; the wrap
    // without a loop below reports just one.
    EXPECT_EQ(Update(cyclic, 0.1f), (std::vector<int32_t>{31, 30, 29, 29}));
    // The overshoot of 0.05 s lands about 0.0001 s lower. The tolerance of 0.00001 is tight enough
    // that a plain remainder of 0.05 would not pass.
    EXPECT_NEAR(cyclic.time, 0.0499f, 1e-5f);
    EXPECT_TRUE(cyclic.flags & animCURSOR_LOOPED);
    EXPECT_FALSE(cyclic.flags & animCURSOR_STOPPED);
    // After a loop the span starts again at frame 0, so it runs forward from 0 to about 1.5 rather
    // than backward from 28.5.
    EXPECT_EQ(cyclic.prevFrame, 0.0f);

    // A first frame below 0 takes the loop away: the wrap still puts the
    // time back, but the previous frame stays and no loop is counted.
    CURSOR_BANK early;
    early.Add(1.0f);
    early.sequences[0].startFrame = -6.0f;
    early.sequences[0].UpdateDirection();
    animSEQ_CURSOR unlooped = At(early, 0.95f, animCURSOR_CYCLIC);
    const float before = unlooped.frame;
    EXPECT_EQ(Update(unlooped, 0.1f), (std::vector<int32_t>{31, 30, 29}));
    EXPECT_NEAR(unlooped.time, 0.0499f, 1e-5f);
    EXPECT_FALSE(unlooped.flags & animCURSOR_LOOPED);
    EXPECT_EQ(unlooped.prevFrame, before);
    // The previous frame can therefore lie above the current one after a wrap; code that walks
    // from one to the other has to expect that.
    EXPECT_LT(unlooped.frame, before);

    // A finishing cyclic cursor clamps.
    animSEQ_CURSOR finishing = At(bank, 0.95f, animCURSOR_CYCLIC | animCURSOR_FINISHING);
    // Finishing outranks cyclic: the events match those of the plain clamp, with a single 29.
    EXPECT_EQ(Update(finishing, 0.1f), (std::vector<int32_t>{31, 30, 29}));
    EXPECT_TRUE(finishing.IsStopped());
}

TEST(AnmSeqCursor, StartedCursorsReportTheirBeginAndMarks)
{
    CURSOR_BANK bank;
    bank.Add(1.0f);
    m3dANIM_RANGE& s = bank.sequences[0];
    s.SetEvent(0, 6, "step");
    s.SetEvent(1, 24, "land");
    animSEQ_CURSOR c;
    // The caller sets the play rate before the start, and starting keeps it.
    c.playRate = 1.0f;
    animSeqCursorStart(c, bank, animHANDLE{0, 0}, 0.0f);
    EXPECT_TRUE(c.flags & animCURSOR_STARTED);
    // 0 .. 0.5 s passes the first frame and mark 0 (frame 6).
    EXPECT_EQ(Update(c, 0.5f), (std::vector<int32_t>{0, 27, 31}));
    EXPECT_TRUE(c.MarkPassed(0));
    EXPECT_FALSE(c.MarkPassed(1));
    // 0.5 .. 0.9 s passes mark 1 (frame 24).
    EXPECT_EQ(Update(c, 0.4f), (std::vector<int32_t>{1, 31}));
    EXPECT_TRUE(c.MarkPassed(1));
}

TEST(AnmSeqCursor, MarksAtFrameZeroOrOutsideTheRangeAreNeverPassed)
{
    CURSOR_BANK bank;
    bank.Add(1.0f);
    m3dANIM_RANGE& s = bank.sequences[0];
    s.SetEvent(0, 0, "zero");
    s.SetEvent(1, 3, "early");
    // 0.9 s is frame 27, and the previous frame is the same. No span has been crossed, so
    // MarkPassed answers from where the cursor stands, not from what the last update went over.
    animSEQ_CURSOR c = At(bank, 0.9f, 0);
    EXPECT_FALSE(c.MarkPassed(0));
    EXPECT_TRUE(c.MarkPassed(1));
    // Mark 2 has no event set, and -1 and 31 must be answered without a lookup going astray. Mark
    // 27 is false here only because the first frame is 0.
    for (int32_t mark : {2, 25, 26, 27, 28, -1, 31})
        EXPECT_FALSE(c.MarkPassed(mark)) << mark;
    // A first frame above 0 counts as mark 27.
    s.startFrame = 2.0f;
    s.UpdateDirection();
    // The cursor itself was not touched: its frame 27 now lies past a first frame of 2.
    EXPECT_TRUE(c.MarkPassed(27));
}

TEST(AnmSeqCursor, PausedKeepsItsTime)
{
    CURSOR_BANK bank;
    bank.Add(1.0f);
    animSEQ_CURSOR c = At(bank, 0.5f, animCURSOR_PAUSED);
    EXPECT_EQ(Update(c, 0.1f), (std::vector<int32_t>{}));
    EXPECT_EQ(c.time, 0.5f);
    // Paused counts as done although the cursor has not stopped and sits in the middle of its
    // sequence.
    EXPECT_TRUE(c.IsDone());
    EXPECT_FALSE(c.flags & animCURSOR_ADVANCED);
}

TEST(AnmSeqCursor, StartClampsIntoTheLength)
{
    CURSOR_BANK bank;
    bank.Add(2.0f);
    struct CASE {
        float start;
        float time;
    };
    // Start time and expected time for a sequence of 2 s: below 0 goes to 0, 3 s goes to the end
    // at 2 s (frame 60), and 1 s is kept.
    const CASE cases[] = {{-0.5f, 0.0f}, {3.0f, 2.0f}, {1.0f, 1.0f}};
    for (const CASE& c : cases) {
        animSEQ_CURSOR cursor;
        animSeqCursorStart(cursor, bank, animHANDLE{0, 0}, c.start);
        EXPECT_EQ(cursor.time, c.time) << c.start;
        EXPECT_FLOAT_EQ(cursor.frame, c.time * 30.0f);
        // Equal frames mean that a start in the middle has no span behind it, hence no root delta
        // until the cursor moves.
        EXPECT_EQ(cursor.prevFrame, cursor.frame);
    }
}

TEST(AnmSeqCursor, WithoutASequenceNothingHappens)
{
    CURSOR_BANK bank;
    bank.Add(1.0f);
    animSEQ_CURSOR c;
    EXPECT_EQ(c.handle.index, -1);
    // With a sequence the paused flag alone would make IsDone true. Setting both flags shows that
    // the queries check for a sequence first.
    c.flags = animCURSOR_PAUSED | animCURSOR_STOPPED;
    EXPECT_EQ(Update(c, 0.5f), (std::vector<int32_t>{}));
    EXPECT_FALSE(c.IsDone() || c.IsStopped() || c.IsTerminal() || c.IsTerminalOrSelfDestroying() || c.MarkPassed(0) ||
                 c.MarkPassed(27));
    EXPECT_EQ(c.time, 0.0f);
    // A bank without that sequence binds no data.
    animSeqCursorStart(c, bank, animHANDLE{5, 0}, 0.3f);
    EXPECT_EQ(c.sequence, nullptr);
    EXPECT_EQ(Update(c, 0.5f), (std::vector<int32_t>{}));
    // With no data the duration is a small positive number, not 0, so dividing by it stays
    // defined.
    EXPECT_EQ(c.Duration(), 0.01f);
}

TEST(AnmSeqCursor, TerminalAndDurationFollowTheSequence)
{
    CURSOR_BANK bank;
    bank.Add(2.0f);
    animSEQ_CURSOR c;
    c.playRate = 2.0f;
    animSeqCursorStart(c, bank, animHANDLE{0, 0}, 0.0f);
    // The duration is measured in play time: 2 s at rate 2 last 1 s.
    EXPECT_FLOAT_EQ(c.Duration(), 1.0f);
    EXPECT_FALSE(c.IsTerminal());
    // The flags are changed after the start and still take effect, because the cursor reads the
    // bank's sequence through its pointer.
    bank.sequences[0].flags |= animSEQ_SELF_DESTROYER;
    EXPECT_FALSE(c.IsTerminal());
    EXPECT_TRUE(c.IsTerminalOrSelfDestroying());
    bank.sequences[0].flags |= animSEQ_TERMINAL;
    EXPECT_TRUE(c.IsTerminal());
    // At rate 0 the end is never reached, so the duration is infinite.
    c.playRate = 0.0f;
    EXPECT_TRUE(std::isinf(c.Duration()));
    // Without timing (an invalid range) the frame stays 0.
    bank.sequences[0].endFrame = 0.0f;
    bank.sequences[0].UpdateDirection();
    // The rate is still 0 here, yet the result is 0.01 and not infinity: missing timing is decided
    // before the rate is looked at.
    EXPECT_EQ(c.Duration(), 0.01f);
    animSeqCursorStart(c, bank, animHANDLE{0, 0}, 1.0f);
    EXPECT_EQ(c.frame, 0.0f);
}

TEST(AnmSeqCursor, FileFormRoundTripsAndRebinds)
{
    CURSOR_BANK bank;
    bank.Add(1.0f);
    bank.Add(2.0f);
    animSEQ_CURSOR c = At(bank, 0.4f, animCURSOR_CYCLIC | animCURSOR_STARTED);
    // The two handle members get different values, one of them negative, so that a swap or a lost
    // sign would show.
    c.handle = animHANDLE{1, -2};
    // At bound sequence 0, so the pointer has to follow the new handle. The frame stays the 12
    // that 0.4 s gave in sequence 0.
    c.sequence = bank.GetSequence(c.handle);
    c.prevFrame = 3.0f;
    c.playRate = 1.5f;

    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    animSeqCursorWrite(c, out);
    ASSERT_EQ(out.GetSize(), animSEQ_CURSOR_FILE_BYTES);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // The handle's second member comes first in the file, as 16 bits with the low byte leading: -2
    // is FE FF. The index follows from byte 2.
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 1);

    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    animSEQ_CURSOR back;
    ASSERT_TRUE(animSeqCursorRead(back, in, &bank));
    EXPECT_TRUE(back.handle == c.handle);
    // The pointer is looked up again in the bank given to the read, from the stored index.
    EXPECT_EQ(back.sequence, &bank.sequences[1]);
    EXPECT_EQ(back.prevFrame, 3.0f);
    EXPECT_EQ(back.frame, c.frame);
    EXPECT_EQ(back.time, 0.4f);
    EXPECT_EQ(back.playRate, 1.5f);
    EXPECT_EQ(back.playRateBase, 1.0f);
    EXPECT_EQ(back.flags, c.flags);

    // An index the bank does not have, or below -1, becomes -1; a short
    // file fails.
    for (int32_t index : {2, 1000, -2, -1}) {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + 2, &index, 4);
        fioFILE_MEM f;
        f.OpenBuffer(bad.data(), int32_t(bad.size()), fioFLAG_READ);
        animSEQ_CURSOR r;
        ASSERT_TRUE(animSeqCursorRead(r, f, &bank));
        EXPECT_EQ(r.handle.index, -1) << index;
        EXPECT_EQ(r.sequence, nullptr);
    }
    fioFILE_MEM shortFile;
    // One byte less than the 24 of the file form is enough to fail.
    shortFile.OpenBuffer(bytes.data(), 23, fioFLAG_READ);
    animSEQ_CURSOR r;
    EXPECT_FALSE(animSeqCursorRead(r, shortFile, &bank));
}

TEST(AnmSeqCursor, WatchFollowsItsTarget)
{
    animSEQ_WATCH w;
    w.target = animHANDLE{3, 0};
    w.threshold = 0.2f;
    w.OnProgress(0.5f);
    EXPECT_FALSE(w.finished);
    // Another sequence arriving before the target has been seen leaves the watch alive.
    w.OnSequence(animHANDLE{4, 0}, 0.7f);
    EXPECT_TRUE(w.alive);
    // Matching the handle is enough to count as reached, even with a value of 0.1 below the
    // threshold of 0.2.
    w.OnSequence(animHANDLE{3, 0}, 0.1f);
    EXPECT_TRUE(w.reached);
    w.OnSequence(animHANDLE{4, 0}, 0.85f);
    EXPECT_FALSE(w.alive);
    // Finishing is still recorded after the watch is no longer alive, so the two flags have to be
    // read separately.
    w.OnProgress(1.0f);
    EXPECT_TRUE(w.finished);
}

// A sequence whose root moves along x by one unit a frame while it turns
// 90 degrees about y between frames 0 and 30.
TEST(AnmSeqCursor, TheRootDeltaTakesThePreviousRootPlacementToTheCurrentOne)
{
    CURSOR_BANK bank;
    bank.Add(1.0f);
    m3dANIM_CLIP clip;
    objTRACK& root = clip.rootMotion;
    root.posSpline = m3dSplCreate(2, 2);
    root.posSpline->SetKey(0, 0.0f, m3dV{0, 0, 0});
    root.posSpline->SetKey(1, 30.0f, m3dV{30, 0, 0});
    root.rotSpline = m3dSplCreate(7, 2);
    const float half = std::sqrt(0.5f);
    // Raw rotation keys hold the frame and then the quaternion with w first. A turn of 90 degrees
    // has the cosine and sine of 45 degrees, both the square root of 0.5, in w and y.
    const float identity[5] = {0.0f, 1, 0, 0, 0}, quarter[5] = {30.0f, half, 0, half, 0};
    root.rotSpline->SetKeyRaw(0, identity);
    root.rotSpline->SetKeyRaw(1, quarter);
    root.flags = objTRACK_POS | objTRACK_ROT;
    m3dANIM_RANGE& s = bank.sequences[0];
    // The sequence only points at this local clip, so the clip must live as long as root motion is
    // queried.
    s.clip = &clip;
    s.flags |= animSEQ_ROOT_MOVE;

    animSEQ_CURSOR c = At(bank, 0.0f, 0);
    // The frames are set by hand while the time stays 0: the delta depends on the two frames, not
    // on the time.
    c.prevFrame = 0.0f;
    c.frame = 30.0f;
    m3dMATR delta;
    ASSERT_TRUE(animSeqCursorRootDelta(c, delta));
    // From the start placement (the identity) to the end: the end itself.
    m3dMATR end;
    root.SampleMatrix(30.0f, false, end);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(delta.m[r][k], end.m[r][k], 1e-4f) << r << k;
    m3dV position;
    m3dQUAT rotation;
    ASSERT_TRUE(animSeqCursorRootDelta(c, position, rotation));
    EXPECT_NEAR(position.x, 30.0f, 1e-3f);
    // A quaternion and its negative are the same rotation, so the sign of w is left open.
    EXPECT_NEAR(std::fabs(rotation.w), half, 1e-4f);

    // No delta: frames too close, no root motion, no tracks, no sequence.
    c.frame = c.prevFrame + 0.004f;
    EXPECT_FALSE(animSeqCursorRootDelta(c, delta));
    // The frames are moved apart again, so that the next refusals come from the flags and not from
    // the distance.
    c.frame = 10.0f;
    s.flags &= ~animSEQ_ROOT_MOVE;
    EXPECT_FALSE(animSeqCursorRootDelta(c, delta));
    s.flags |= animSEQ_ROOT_MOVE;
    // Both splines are still there; cleared track flags are enough to make the root count as
    // still.
    root.flags = 0;
    EXPECT_FALSE(animSeqCursorRootDelta(c, delta));
    c.sequence = nullptr;
    EXPECT_FALSE(animSeqCursorRootDelta(c, delta));
}
