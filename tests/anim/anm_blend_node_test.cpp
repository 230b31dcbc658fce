// Blend nodes: the default transition, leaves over an animation set, fades
// and their smoothing, the synchronised fade, collapse and replacement,
// visits, multi-mixes, the pose node and the saved form.
#include "engine/anim/anm_blend_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"
#include "tests/anim/anm_set_fixture.h"

namespace {

using anim_test::ANIM_SET_FIXTURE;

// The first number of a key doubles as a subscript in the multi-mix test, which looks up the
// expected share by key.index. The three keys therefore have to stay 0, 1 and 2, in the order in
// which that test lists its entries.
constexpr objBODY_KEY kIdle{0, -1};
constexpr objBODY_KEY kWalk{1, -1};
constexpr objBODY_KEY kOpen{2, -1};

// Starts from a default record, so play rate 1, no blend time and no initial advance apply unless
// the caller changes them. The default kind is cyclic, which makes a leaf loop whatever its
// sequence is marked as. Callers pass a start of -1 when a repeated request must not move the
// time.
animTRANSITION Playing(const objBODY_KEY& key, int32_t startKind = animSTART_CYCLIC, float start = 0.0f)
{
    animTRANSITION t;
    t.sequence = key;
    t.startKind = startKind;
    t.startTime = start;
    return t;
}

animNODE_REF Leaf(objBODY_SET& set, const objBODY_KEY& key) { return animCreateSeqNode(Playing(key), &set, 0.0f); }

// The saved form of node.
std::vector<uint8_t> Saved(const animBLEND_NODE* node)
{
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    animWriteBlendNode(node, out);
    // Copies the bytes out, because the memory file and its buffer end with this function.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

// Reads a tree from bytes[0 .. size) (all of them for -1).
bool Restored(objBODY_SET& set, std::vector<uint8_t>& bytes, animNODE_REF& out, int32_t size = -1,
              int32_t* left = nullptr)
{
    fioFILE_MEM in;
    // A size below the vector's length shows the reader a record that ends early; the vector
    // itself stays whole, so one saved record can serve for many cuts.
    in.OpenBuffer(bytes.data(), size < 0 ? int32_t(bytes.size()) : size, fioFLAG_READ);
    const bool ok = animReadBlendNode(&set, in, out);
    // Taken after the read, so 0 means that the reader consumed the record to its last byte.
    if (left)
        *left = in.GetBytesLeft();
    return ok;
}

// The cast is unchecked: ref must hold an animSEQ_NODE. LeafOf, further down, tests IsLeaf first
// and is the one to use on trees that were read back.
animSEQ_NODE& AsLeaf(const animNODE_REF& ref) { return *static_cast<animSEQ_NODE*>(ref.Get()); }

// Collects the leaves a visit reaches.
class WEIGHTS final : public animNODE_VISITOR {
public:
    // Entries keep the order of the visit, and the mix test relies on it when it checks seen[0],
    // seen[1] and seen[2] by position.
    void Visit(const animSEQ_CURSOR& state, float weight) override { seen.push_back({state.handle, weight}); }
    struct SEEN {
        objBODY_KEY key;
        float weight;
    };
    std::vector<SEEN> seen;
};

}   // namespace

TEST(AnmBlendNode, TheDefaultTransitionInItsOrder)
{
    const animTRANSITION t;
    EXPECT_FLOAT_EQ(t.time, 0.18f);
    EXPECT_EQ(t.target, -1);
    EXPECT_EQ(t.tran, animTRAN_DEFAULT);
    EXPECT_EQ(t.blend, animBLEND_NONE);
    EXPECT_EQ(t.startTime, 0.0f);
    EXPECT_EQ(t.startKind, 0);
    // Not the same field as time, which defaults to 0.18. A fade takes its length from blendTime,
    // so one built from an untouched record is over at once.
    EXPECT_EQ(t.blendTime, 0.0f);
    EXPECT_EQ(t.playRate, 1.0f);
    // This key names no sequence; a leaf built from it evaluates no rotations.
    EXPECT_EQ(t.sequence, (objBODY_KEY{-1, -1}));
    EXPECT_EQ(t.next, -1);
    // A negative value selects the fade's own minimum step, which the rate cases below show to be
    // 0.005.
    EXPECT_EQ(t.minStep, -1.0f);
    EXPECT_EQ(t.duration, 0.0f);
    EXPECT_EQ(t.initialAdvance, 0.0f);
}

TEST(AnmBlendNode, KindIdsAreTakenOnceEach)
{
    // The ids are compared with each other and never with fixed numbers. The saved form has
    // separate codes of its own, and those are the ones that must not change.
    const uint16_t leaf = animBlendNodeKind<animSEQ_NODE>();
    const uint16_t fade = animBlendNodeKind<animFADE_NODE>();
    const uint16_t sync = animBlendNodeKind<animSYNC_FADE_NODE>();
    EXPECT_NE(leaf, fade);
    EXPECT_NE(fade, sync);
    EXPECT_NE(leaf, sync);
    EXPECT_EQ(animBlendNodeKind<animSEQ_NODE>(), leaf);
    ANIM_SET_FIXTURE f;
    // The virtual call has to agree with the template, since the stream test compares the two
    // before it casts a node to its concrete type.
    EXPECT_EQ(Leaf(f.Build(), kIdle)->GetKindId(), leaf);
}

TEST(AnmBlendNode, LeafStartsAtTheRecordsTimeWithinTheLength)
{
    struct CASE {
        float start;
        float advance;
        float rate;
        float time;
    } cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f},    // as given
        {-3.0f, 0.0f, 1.0f, 0.0f},   // negative counts as 0
        {5.0f, 0.0f, 1.0f, 1.0f},    // clamped to the length
        {0.0f, 0.25f, 2.0f, 0.5f},   // the initial advance at the record's rate
        {0.0f, 1e-7f, 1.0f, 0.0f},   // an advance not above 1e-6 is none
    };
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    for (const CASE& c : cases) {
        animTRANSITION t = Playing(kWalk, animSTART_CYCLIC, c.start);
        t.initialAdvance = c.advance;
        t.playRate = c.rate;
        // The leaf is const and nothing advances it, so the time checked below comes from the
        // constructor alone. In the fourth row 0.25 s at rate 2 gives 0.5.
        const animSEQ_NODE leaf(t, &set, 0.0f);
        EXPECT_NEAR(leaf.state.time, c.time, 1e-6f) << c.start << " " << c.advance;
        EXPECT_EQ(leaf.state.playRate, c.rate);
        // The leaf refers to the set's own range, so a mark or duration written through GetRange
        // concerns the same object that the leaf plays.
        EXPECT_EQ(leaf.state.sequence, set.GetRange(kWalk));
    }
}

TEST(AnmBlendNode, StartKindsSetTheLeafsFlags)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    // The mark has to be in place before the leaves are built, because the constructor settles the
    // cyclic flag.
    set.GetRange(kOpen)->flags |= animSEQ_NON_CYCLIC;
    struct CASE {
        objBODY_KEY key;
        int32_t kind;
        bool cyclic;
        bool paused;
    } cases[] = {
        {kWalk, animSTART_DEFAULT, true, false},    // not marked non-cyclic
        {kOpen, animSTART_DEFAULT, false, false},   // marked non-cyclic
        {kOpen, 5, false, false},
        {kWalk, animSTART_ONCE, false, false},
        {kOpen, animSTART_CYCLIC, true, false},
        {kWalk, animSTART_HOLD, false, true},
    };
    // Only the default kind and kind 5 look at the sequence's mark. Once and cyclic override it,
    // as kWalk stopping and kOpen looping show, and hold pauses the leaf as well as leaving it
    // non-cyclic.
    for (const CASE& c : cases) {
        const animSEQ_NODE leaf(Playing(c.key, c.kind), &set, 0.0f);
        EXPECT_EQ((leaf.state.flags & animCURSOR_CYCLIC) != 0, c.cyclic) << c.key.index << " kind " << c.kind;
        EXPECT_EQ((leaf.state.flags & animCURSOR_PAUSED) != 0, c.paused) << c.key.index << " kind " << c.kind;
    }
}

// The tree applies the request to the leaf it already plays every frame:
// the default start and kind 5 keep the sequence's own cycling there, so
// a loop asked for each frame goes on wrapping and a one-shot stays one.
TEST(AnmBlendNode, ADefaultStartAppliedAgainKeepsTheSequencesCycling)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    // With this and the next line the three sequences cover the three markings: kOpen non-cyclic,
    // kIdle cyclic, and kWalk neither, which counts as cyclic.
    set.GetRange(kOpen)->flags |= animSEQ_NON_CYCLIC;
    set.GetRange(kIdle)->flags |= animSEQ_CYCLIC;
    struct CASE {
        objBODY_KEY key;
        int32_t started;   // the start kind it was built with
        int32_t applied;
        bool cyclic;
    } cases[] = {
        {kWalk, animSTART_DEFAULT, animSTART_DEFAULT, true},    // not marked
        {kIdle, animSTART_DEFAULT, animSTART_DEFAULT, true},    // marked cyclic
        {kOpen, animSTART_DEFAULT, animSTART_DEFAULT, false},   // marked non-cyclic
        {kOpen, animSTART_CYCLIC, animSTART_DEFAULT, false},    // the sequence decides
        {kWalk, animSTART_ONCE, 5, true},                       // so does kind 5
        {kWalk, animSTART_DEFAULT, animSTART_ONCE, false},
    };
    for (const CASE& c : cases) {
        animSEQ_NODE leaf(Playing(c.key, c.started), &set, 0.0f);
        // The request comes last in each round, so the applied kind already rules when the 1 s end
        // is reached. A leaf started cyclic on kOpen loses its flag at 0.5 s, reaches 1.0 in the
        // second round and stays there in the third; one that loops ends at 1.5 - 1.0 = 0.5.
        for (int frame = 0; frame < 3; ++frame) {
            leaf.Advance(0.5f);
            uint32_t flags = 0;
            leaf.Update(flags);
            // The start of -1 asks for no move, so the request settles the cycling and leaves the
            // time alone.
            leaf.ApplyTransition(Playing(c.key, c.applied, -1.0f));
        }
        EXPECT_EQ((leaf.state.flags & animCURSOR_CYCLIC) != 0, c.cyclic) << c.key.index << " kind " << c.applied;
        // 1.5 s into a 1 s sequence: a loop has wrapped, a one-shot stopped.
        EXPECT_NEAR(leaf.state.time, c.cyclic ? 0.5f : 1.0f, 1e-3f) << c.key.index << " kind " << c.applied;
    }
}

TEST(AnmBlendNode, HoldAndResetMoveToTheStartTime)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animSEQ_NODE leaf(Playing(kWalk), &set, 0.0f);
    // Moves the leaf off its start, so that the hold has to jump from 0.25 s to 0.5 s.
    leaf.Advance(0.25f);
    leaf.ApplyTransition(Playing(kWalk, animSTART_HOLD, 0.5f));
    EXPECT_FLOAT_EQ(leaf.state.time, 0.5f);
    // The sequences run at 30 frames a second here, so 0.5 s is frame 15 and 0.25 s is frame 7.5.
    EXPECT_FLOAT_EQ(leaf.state.frame, 15.0f);
    EXPECT_NE(leaf.state.flags & (animCURSOR_PAUSED | animCURSOR_FINISHING | animCURSOR_ADVANCED), 0);
    // Hold without a start time stays where it is.
    leaf.ApplyTransition(Playing(kWalk, animSTART_HOLD, -1.0f));
    EXPECT_FLOAT_EQ(leaf.state.time, 0.5f);

    leaf.ApplyTransition(Playing(kWalk, animSTART_RESET, 0.25f));
    EXPECT_FLOAT_EQ(leaf.state.time, 0.25f);
    // A reset takes the previous frame along to the new time. If it stayed at 15, the next reader
    // would see the jump back to 7.5 as motion.
    EXPECT_FLOAT_EQ(leaf.state.prevFrame, 7.5f);
    // The comparison is exact: the pause left by the hold must be gone too, not just the new flag
    // be present.
    EXPECT_EQ(leaf.state.flags, animCURSOR_ADVANCED);
}

TEST(AnmBlendNode, AReplayCyclicSequenceAtItsEndStartsOver)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    set.GetRange(kWalk)->flags |= animSEQ_REPLAY_CYCLIC;
    animSEQ_NODE leaf(Playing(kWalk, animSTART_ONCE), &set, 0.0f);
    // Two seconds into a one-second one-shot, which leaves the leaf standing at its end once it
    // has been updated.
    leaf.Advance(2.0f);
    uint32_t flags = 0;
    leaf.Update(flags);
    ASSERT_NE(leaf.state.flags & animCURSOR_STOPPED, 0);
    // The restart needs no start time: the request carries -1 and the leaf still goes back to 0.
    // The flags checked next are exact, so it restarts without the cyclic flag and reports the
    // jump as a loop and a crossed end.
    leaf.ApplyTransition(Playing(kWalk, animSTART_DEFAULT, -1.0f));
    EXPECT_EQ(leaf.state.time, 0.0f);
    EXPECT_EQ(leaf.state.flags, animCURSOR_ADVANCED | animCURSOR_LOOPED | animCURSOR_END_CROSSED);

    // Not at its end: only the cyclic flag goes.
    animSEQ_NODE running(Playing(kWalk, animSTART_CYCLIC), &set, 0.0f);
    // The replay mark changes what a default start does. On the unmarked kWalk of the earlier test
    // the same request leaves the leaf cyclic; here it clears the flag.
    running.ApplyTransition(Playing(kWalk, animSTART_DEFAULT));
    EXPECT_EQ(running.state.flags & animCURSOR_CYCLIC, 0);
}

TEST(AnmBlendNode, ADesiredDurationStretchesThePlayRateBase)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    // The length is written before the leaf is built, as the base rate is worked out there: 3 s of
    // sequence wanted in 1.5 s gives 3 / 1.5 = 2. Duration() then answers with the stretched
    // length, 3 / 2 = 1.5.
    set.GetRange(kWalk)->duration = 3.0f;
    animTRANSITION t = Playing(kWalk);
    t.duration = 1.5f;
    const animSEQ_NODE stretched(t, &set, 0.0f);
    EXPECT_FLOAT_EQ(stretched.state.playRateBase, 2.0f);
    EXPECT_FLOAT_EQ(stretched.state.Duration(), 1.5f);
    // A duration of 0 means that no length is wanted, and the base stays 1.
    t.duration = 0.0f;
    EXPECT_FLOAT_EQ(animSEQ_NODE(t, &set, 0.0f).state.playRateBase, 1.0f);
}

TEST(AnmBlendNode, LeafUpdatePostsEventsToTheSetUnlessPaused)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animSEQ_NODE leaf(Playing(kWalk, animSTART_CYCLIC), &set, 0.0f);
    // 0.25 s is frame 7.5, so the step covers frames 0 to 7.5 and the event lies inside it.
    leaf.Advance(0.25f);   // past the "&step" event at frame 6
    uint32_t flags = 0;
    leaf.Update(flags);
    // Event 0 is the first one the sequence itself lists; animSEQ_EVENT_ADVANCED, checked next, is
    // raised for the motion as such.
    EXPECT_TRUE(set.IsEventRaised(kWalk, 0));
    EXPECT_TRUE(set.IsEventRaised(kWalk, animSEQ_EVENT_ADVANCED));
    // The set finds the event by its name without the leading ampersand.
    EXPECT_TRUE(set.HasEvent(dsSTRID("step")));
    EXPECT_EQ(leaf.state.flags & animCURSOR_STARTED, 0);

    // Paused: no events, and no motion between the frames.
    set.Update(0.0f, 1.0f, 0, flags);
    leaf.SetPaused(true, false);
    // Puts the leaf in a plainly paused state, whatever SetPaused left in this flag.
    leaf.state.flags &= ~animCURSOR_FINISHING;
    // Moves the frame by hand from 7.5 to 12. The paused update must then pull the previous frame
    // up to 12, so that nobody sees motion between the two.
    leaf.state.frame = 12.0f;
    leaf.Update(flags);
    EXPECT_FALSE(set.IsEventRaised(kWalk, animSEQ_EVENT_ADVANCED));
    EXPECT_EQ(leaf.state.prevFrame, 12.0f);
}

TEST(AnmBlendNode, InterruptingARunningLeafRaisesEvent28)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    struct CASE {
        uint16_t flags;
        bool raised;
    } cases[] = {{0, true}, {animCURSOR_STOPPED, false}, {animCURSOR_PAUSED, false}, {animCURSOR_END_CROSSED, false}};
    // The event is for a leaf cut off while it still plays. One that has stopped, is paused or has
    // crossed its end has nothing left to interrupt, and each of these flags alone is enough to
    // keep the event down.
    for (const CASE& c : cases) {
        uint32_t out = 0;
        // Clears what the case before raised. The first case does raise the event, and the three
        // after it expect it to be down on the same set.
        set.Update(0.0f, 1.0f, 0, out);
        animSEQ_NODE leaf(Playing(kIdle), &set, 0.0f);
        // Overwrites the flags the constructor gave, so that each case sees its one flag alone.
        leaf.state.flags = c.flags;
        leaf.OnInterrupted();
        EXPECT_EQ(set.IsEventRaised(kIdle, animSEQ_EVENT_INTERRUPTED), c.raised) << c.flags;
    }
}

TEST(AnmBlendNode, PinningABoneTwiceKeepsTheFirstPin)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    ASSERT_GT(set.GetBoneCount(), 0);
    animSEQ_NODE leaf(Playing(kIdle), &set, 0.0f);
    animPINNED_BONE pin;
    pin.bone = 0;
    pin.transform = m3dXFORM::Default();
    pin.transform.pos = m3dV{1.0f, 2.0f, 3.0f};
    leaf.PinBone(leaf.state, pin);
    // A different position for the same slot: the values read back at the end tell which of the
    // two pins was kept.
    pin.transform.pos = m3dV{9.0f, 9.0f, 9.0f};
    leaf.PinBone(leaf.state, pin);
    ASSERT_EQ(leaf.GetPinned().Count(), 1);
    // Another leaf's play state, and slots outside the bone table, pin nothing.
    const animSEQ_NODE other(Playing(kIdle), &set, 0.0f);
    // The play state passed in has to be the leaf's own; it is how the leaf tells that a pin is
    // meant for it.
    leaf.PinBone(other.state, pin);
    // The bone count is the first index past the table, so this and the -1 below test both edges
    // of the valid range.
    pin.bone = int16_t(set.GetBoneCount());
    leaf.PinBone(leaf.state, pin);
    pin.bone = -1;
    leaf.PinBone(leaf.state, pin);
    EXPECT_EQ(leaf.GetPinned().Count(), 1);

    animBONE_CONTEXT bone;
    bone.bone = set.GetBone(0);
    bone.boneIndex = set.GetBone(0)->nodeIndex;
    m3dXFORM out;
    // A pinned bone is answered from the pin, not from the sequence, so x and z must be the first
    // pin's 1 and 3.
    leaf.EvalBone(bone, out);
    EXPECT_EQ(out.pos.x, 1.0f);
    EXPECT_EQ(out.pos.z, 3.0f);
}

TEST(AnmBlendNode, BonesFromTheSequenceElseTheRestObject)
{
    ANIM_SET_FIXTURE f;
    objTRACK& track = f.tpl->anim->tracks.PushDefault();
    track.pos = {1.0f, 2.0f, 3.0f};
    track.flags = objTRACK_POS;
    objBODY_SET& set = f.Build();
    // The object's nodeId picks the track it follows. Until it is 0 the track pushed above is not
    // tied to this bone.
    f.instance->GetObject(0)->nodeId = 0;   // animated by track 0
    const animSEQ_NODE leaf(Playing(kWalk), &set, 0.0f);
    animBONE_CONTEXT bone;
    bone.bone = set.GetBone(0);
    bone.boneIndex = bone.bone->nodeIndex;
    m3dXFORM out;
    leaf.EvalBone(bone, out);
    // Only the parts the track has are flagged. Rotation and scale stay unflagged, so the caller
    // can tell them from sampled values.
    EXPECT_EQ(out.flags, m3dXFORM_POS);
    EXPECT_EQ(out.pos.y, 2.0f);

    // A bone without a channel takes its rest object's local matrix.
    m3dOBJECT rest;
    rest.AllocLocalMatrix().SetTranslation(5.0f, 0.0f, 0.0f);
    m3dOBJECT unanimated;
    // No track belongs to this number, which forces the fall back to the rest object given below.
    unanimated.nodeId = 7;
    bone.bone = &unanimated;
    bone.rest = &rest;
    leaf.EvalBone(bone, out);
    EXPECT_EQ(out.pos.x, 5.0f);
    // A matrix supplies position, rotation and scale together, so here all the parts are flagged,
    // unlike the position-only track above.
    EXPECT_EQ(out.flags, m3dXFORM_FULL);

    // Rotations: every bone listed, identity where nothing animates it; a
    // leaf playing nothing evaluates none.
    const m3dOBJECT* bones[2] = {set.GetBone(0), &unanimated};
    animROTATION_CONTEXT context;
    context.bones = bones;
    m3dQUAT rotations[2];
    // The call succeeds although the second bone has no channel; its slot is filled with the
    // identity, so the caller need not prepare the array.
    EXPECT_TRUE(leaf.EvalRotations(context, rotations, 2));
    EXPECT_EQ(rotations[1].w, 1.0f);
    const animSEQ_NODE nothing(Playing({-1, -1}), &set, 0.0f);
    // False means that the leaf has nothing to offer, so the caller must look at the result before
    // it uses the array.
    EXPECT_FALSE(nothing.EvalRotations(context, rotations, 2));
}

TEST(AnmBlendNode, RetargetMovesTheLeafToTheRecordsSequence)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animSEQ_NODE leaf(Playing(kIdle), &set, 0.0f);
    EXPECT_EQ(leaf.Retarget(Playing(kWalk, animSTART_CYCLIC, 0.5f)), 1);
    EXPECT_TRUE(leaf.HasSequence(kWalk));
    EXPECT_FLOAT_EQ(leaf.state.time, 0.5f);
    // Also works when the leaf already plays the sequence. The frame and the previous frame both
    // go to 0.25 x 30 = 7.5, so a retarget counts as a jump without motion.
    EXPECT_EQ(leaf.Retarget(Playing(kWalk, animSTART_CYCLIC, 0.25f)), 1);
    EXPECT_FLOAT_EQ(leaf.state.frame, 7.5f);
    EXPECT_FLOAT_EQ(leaf.state.prevFrame, 7.5f);
    // SetTime differs from Retarget here: it leaves the previous frame at 7.5, so the way to frame
    // 15 does count as motion.
    leaf.SetTime(kWalk, 0.5f);
    EXPECT_FLOAT_EQ(leaf.state.prevFrame, 7.5f);
    EXPECT_FLOAT_EQ(leaf.state.frame, 15.0f);
    leaf.SetTime(kIdle, 0.0f);   // not its sequence
    EXPECT_FLOAT_EQ(leaf.state.frame, 15.0f);
}

TEST(AnmBlendFade, SmoothingStepsTowardsTheBlendTime)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animTRANSITION t;
    t.blendTime = 0.18f;
    // The last argument is the switch that turns smoothing off; false leaves it on. The step is
    // then the remaining time x rate x dt, held to at most dt and raised to the minimum step.
    animFADE_NODE fade(0, Leaf(set, kIdle), Leaf(set, kWalk), t, false);
    const float dt = 1.0f / 30.0f;
    fade.Advance(dt);
    // The rate runs from 10 at a blend time of 0.1 to 8 at 0.3, which gives 9.2 at 0.18. The
    // smoothed step would be 0.18 x 9.2 / 30 = 0.0552, more than dt, so dt is taken.
    EXPECT_NEAR(fade.elapsed, dt, 1e-7f);   // min(0.18 x 9.2 / 30, 1 / 30)
    float previous = fade.elapsed;
    for (int32_t i = 0; i < 200; ++i) {
        fade.Advance(dt);
        const float step = fade.elapsed - previous;
        // The minimum step makes the fade finish: without it each step would be a share of what
        // remains and elapsed would only creep up on 0.18. The last step may be shorter, and once
        // the end is reached the steps are 0, which is why the exact end value is allowed too.
        EXPECT_TRUE(step >= 0.005f - 1e-6f || fade.elapsed == 0.18f) << i << " " << step;
        EXPECT_LE(fade.elapsed, 0.18f);
        previous = fade.elapsed;
    }
    EXPECT_FLOAT_EQ(fade.elapsed, 0.18f);
}

TEST(AnmBlendFade, RatesByBlendTimeAndTheMinimumStep)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    struct CASE {
        float blendTime;
        float minStep;
        float before;   // elapsed before the step
        float step;     // the step of dt 0.001
    } cases[] = {
        {0.05f, 0.0f, 0.0f, 0.05f * 15.0f * 0.001f},   // short fades at rate 15
        {0.3f, 0.0f, 0.25f, 0.05f * 8.0f * 0.001f},    // 0.3 maps to rate 8
        {0.5f, 0.0f, 0.4f, 0.1f * 6.0f * 0.001f},      // rate 6 from 0.5 on
        {0.1f, 0.0f, 0.05f, 0.05f * 10.0f * 0.001f},   // rate 10 at 0.1
        {2.0f, 0.0f, 0.0f, 0.001f},                    // never more than dt
        {0.3f, -1.0f, 0.25f, 0.005f},                  // the default minimum step
        {0.3f, 0.0002f, 0.299f, 0.0002f},              // the node's own minimum step
        {0.002f, -1.0f, 0.0f, 0.002f},                 // never past the blend time
    };
    // The limits apply in an order. In the row with the default minimum step, smoothing gives 0.05
    // x 8 x 0.001 = 0.0004, which is raised to 0.005 although dt is just 0.001. In the last row
    // the same 0.005 is cut to the 0.002 of the blend time.
    for (const CASE& c : cases) {
        animTRANSITION t;
        t.blendTime = c.blendTime;
        t.minStep = c.minStep;
        animFADE_NODE fade(0, Leaf(set, kIdle), Leaf(set, kWalk), t, false);
        // Written straight into the node, so that a case can test one step from any point of the
        // fade.
        fade.elapsed = c.before;
        fade.Advance(0.001f);
        EXPECT_NEAR(fade.elapsed - c.before, c.step, 1e-7f) << c.blendTime << " " << c.minStep;
    }
}

TEST(AnmBlendFade, PausedGrowsByDtProgressAndInitialAdvance)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animTRANSITION t;
    t.blendTime = 0.18f;
    animFADE_NODE fade(0, Leaf(set, kIdle), Leaf(set, kWalk), t, false);
    fade.SetPaused(true, false);
    // A paused fade grows by dt itself. If it were running, the minimum step would lift this
    // advance to 0.005.
    fade.Advance(0.001f);
    EXPECT_FLOAT_EQ(fade.elapsed, 0.001f);
    // Progress is a share of the blend time and is clamped to 0..1: 1.5 gives the full 0.18, and
    // -1 gives 0.
    fade.SetFadeProgress(1.5f);
    EXPECT_FLOAT_EQ(fade.elapsed, 0.18f);
    fade.SetFadeProgress(-1.0f);
    EXPECT_EQ(fade.elapsed, 0.0f);

    t.initialAdvance = 1.0f / 30.0f;
    // The constructor already takes one fade step for the initial advance, so the fade starts at
    // 1/30 instead of 0.
    const animFADE_NODE advanced(0, Leaf(set, kIdle), Leaf(set, kWalk), t, false);
    EXPECT_NEAR(advanced.elapsed, 1.0f / 30.0f, 1e-7f);
    // With the last argument true the initial advance is not taken and the fade starts at 0.
    const animFADE_NODE plain(0, Leaf(set, kIdle), Leaf(set, kWalk), t, true);
    EXPECT_EQ(plain.elapsed, 0.0f);
    EXPECT_EQ(plain.minStep, -1.0f);
}

TEST(AnmBlendFade, AFinishedFadeIsReplacedByItsTarget)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animTRANSITION t;
    t.blendTime = 0.18f;
    animNODE_REF walk = Leaf(set, kWalk);
    animNODE_REF fadeRef(new animFADE_NODE(0, Leaf(set, kIdle), walk, t, false));
    auto& fade = static_cast<animFADE_NODE&>(*fadeRef);
    animMIX_NODE parent(0, fadeRef, Leaf(set, kOpen));
    // Leaves the parent as the fade's only holder. If the test kept its reference, the fade would
    // outlive its replacement and go on holding walk, and the use count at the end would be 3.
    fadeRef.Release();
    uint32_t flags = 0;
    for (int32_t i = 0; i < 100 && parent.a.Get() != walk.Get(); ++i) {
        // Read before the frame runs, as the fade may be gone after the parent's update. The loop
        // condition guarantees that it is still in the tree here.
        const float shareBefore = 1.0f - fade.weight;
        parent.Advance(1.0f / 30.0f);
        parent.Update(flags);
        // The swap happens in the very frame that begins with at most 1 % left for A, not earlier
        // and not later.
        EXPECT_EQ(parent.a.Get() == walk.Get(), shareBefore <= 0.01f) << i;
    }
    EXPECT_EQ(parent.a.Get(), walk.Get());
    EXPECT_EQ(walk.UseCount(), 2);   // the parent and this test
}

TEST(AnmBlendFade, WithoutBlendTimeTheFadeIsOverAtOnce)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    for (const float blendTime : {0.0f, -0.5f}) {
        animTRANSITION t;
        t.blendTime = blendTime;
        animNODE_REF walk = Leaf(set, kWalk);
        animNODE_REF fadeRef(new animFADE_NODE(0, Leaf(set, kIdle), walk, t, false));
        const auto& fade = static_cast<const animFADE_NODE&>(*fadeRef);
        // With no blend time to divide by, the weight is 1 from construction on and the target has
        // the whole share.
        EXPECT_EQ(fade.weight, 1.0f) << blendTime;
        EXPECT_TRUE(fade.IsFinished(1.0f)) << blendTime;
        animMIX_NODE parent(0, fadeRef, Leaf(set, kOpen));
        fadeRef.Release();
        uint32_t flags = 0;
        parent.Advance(1.0f / 30.0f);
        parent.Update(flags);
        // One frame is enough for the parent to take the target in place of the fade.
        EXPECT_EQ(parent.a.Get(), walk.Get()) << blendTime;
    }
}

TEST(AnmBlendFade, SynchronisedFadeStretchesBothCycles)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    set.GetRange(kWalk)->duration = 2.0f;
    animTRANSITION t;
    t.blendTime = 1000.0f;               // f stays near 0
    animNODE_REF a = Leaf(set, kIdle);   // 1 s
    animNODE_REF b = Leaf(set, kWalk);   // 2 s
    animSYNC_FADE_NODE fade(0, a, b, t, true);
    // Both leaves are played over one common cycle, whose length goes from A's to B's as the fade
    // proceeds. Near the start it is 1 s: A moves by 0.01, and B has to fit its 2 s into it, so it
    // moves by 0.02.
    fade.Advance(0.01f);
    EXPECT_NEAR(AsLeaf(a).state.time, 0.01f, 1e-5f);
    EXPECT_NEAR(AsLeaf(b).state.time, 0.02f, 1e-5f);

    // At its end A is stretched to B's cycle.
    animNODE_REF a2 = Leaf(set, kIdle);
    animNODE_REF b2 = Leaf(set, kWalk);
    animSYNC_FADE_NODE done(0, a2, b2, t, true);
    // Puts the fade at its end, where the common cycle is B's 2 s. A then needs twice its own
    // length and moves by 0.005, while B runs at its normal speed.
    done.elapsed = 1000.0f;
    done.Advance(0.01f);
    EXPECT_NEAR(AsLeaf(a2).state.time, 0.005f, 1e-5f);
    EXPECT_NEAR(AsLeaf(b2).state.time, 0.01f, 1e-5f);
}

TEST(AnmBlendMix, CollapseStatesAndReplacement)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animNODE_REF walk = Leaf(set, kWalk);
    animNODE_REF inner(new animMIX_NODE(0, Leaf(set, kIdle), walk));
    EXPECT_EQ(inner->GetCollapseState(), 1);   // A is a leaf
    animMIX_NODE outer(0, inner, Leaf(set, kOpen));
    // The question changes the tree, which is why the same call two lines further down gets
    // another answer. By then outer's A is the leaf walk, so outer itself is ready to give way and
    // answers 1.
    EXPECT_EQ(outer.GetCollapseState(), 2);   // A answered 1 and gave way to its B
    EXPECT_EQ(outer.a.Get(), walk.Get());
    EXPECT_EQ(outer.GetCollapseState(), 1);

    animNODE_REF replacement;
    // A mix that can be collapsed is replaced by its B, here the leaf that plays kOpen.
    outer.GetReplacement(replacement);
    EXPECT_TRUE(replacement->HasSequence(kOpen));
    // A leaf has depth 0, so a mix over two leaves has 1. Outer would be 2 if inner were still
    // below it.
    EXPECT_EQ(outer.GetDepth(), 1);
    EXPECT_EQ(inner->GetDepth(), 1);
}

TEST(AnmBlendMix, VisitsWeighEveryLeafOrFollowTheTargets)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animNODE_REF inner(new animMIX_NODE(0, Leaf(set, kIdle), Leaf(set, kWalk)));
    static_cast<animMIX_NODE&>(*inner).weight = 0.25f;
    animMIX_NODE root(0, inner, Leaf(set, kOpen));
    root.weight = 0.5f;
    WEIGHTS all;
    // A weight is B's share, and shares multiply on the way down. Root passes 0.5 to inner, which
    // splits it into 0.5 x 0.75 = 0.375 for kIdle and 0.5 x 0.25 = 0.125 for kWalk; kOpen takes
    // the other 0.5. Together they make 1.
    root.VisitWeighted(all, 1.0f);
    ASSERT_EQ(all.seen.size(), 3u);
    EXPECT_EQ(all.seen[0].key, kIdle);
    EXPECT_FLOAT_EQ(all.seen[0].weight, 0.375f);
    EXPECT_FLOAT_EQ(all.seen[1].weight, 0.125f);
    EXPECT_FLOAT_EQ(all.seen[2].weight, 0.5f);
    WEIGHTS target;
    // Follows B at each mix and so reaches a single leaf, whatever the weights are.
    root.VisitTarget(target, 1.0f);
    ASSERT_EQ(target.seen.size(), 1u);
    EXPECT_EQ(target.seen[0].key, kOpen);
    EXPECT_EQ(root.GetSeqState()->handle, kOpen);
    // With weight 0 the current state comes from A. Inner has a weight above 0, so there the path
    // goes on to its B, kWalk.
    root.weight = 0.0f;
    EXPECT_EQ(root.GetCurrentSeqState()->handle, kWalk);   // A's target while B has no weight
}

TEST(AnmBlendMix, BoneBlendGoesFromAToB)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animNODE_REF a = Leaf(set, kIdle);
    animNODE_REF b = Leaf(set, kWalk);
    animPINNED_BONE pin;
    pin.bone = 0;
    pin.transform = m3dXFORM::Default();
    // Pins give both leaves a known transform for bone 0, so the result depends on the blend
    // alone: A at x = 0 and B at x = 4, which makes 1 at weight 0.25.
    AsLeaf(a).PinBone(AsLeaf(a).state, pin);
    pin.transform.pos = m3dV{4.0f, 0.0f, 0.0f};
    AsLeaf(b).PinBone(AsLeaf(b).state, pin);
    animMIX_NODE mix(0, a, b);
    animBONE_CONTEXT bone;
    bone.bone = set.GetBone(0);
    bone.boneIndex = set.GetBone(0)->nodeIndex;
    for (float w : {0.0f, 0.25f, 1.0f}) {
        mix.weight = w;
        m3dXFORM out;
        mix.EvalBone(bone, out);
        EXPECT_FLOAT_EQ(out.pos.x, 4.0f * w);
    }
}

TEST(AnmBlendMultiMix, WeightsGiveEachEntryItsShare)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    struct CASE {
        std::vector<float> weights;
        std::vector<float> shares;   // by entry
    } cases[] = {
        {{1.0f, 3.0f}, {0.25f, 0.75f}},
        {{1.0f, 1.0f, 2.0f}, {0.25f, 0.25f, 0.5f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},   // no weight: the chain's root leaf alone
    };
    for (const CASE& c : cases) {
        const objBODY_KEY keys[] = {kIdle, kWalk, kOpen};
        std::vector<animMULTI_MIX_ENTRY> entries;
        for (size_t i = 0; i < c.weights.size(); ++i)
            entries.push_back({keys[i], 0.0f});
        animMULTI_MIX_NODE mix(&set, entries.data(), int32_t(entries.size()), 0);
        // The entries hang in a chain of two-way mixes, so n entries need n - 1 links.
        ASSERT_EQ(mix.GetLinkCount(), int32_t(entries.size()) - 1);
        // An entry's share is its weight over the sum, so 1, 1 and 2 give 0.25, 0.25 and 0.5. When
        // the sum is 0 there is nothing to divide by, and the last entry gets everything.
        mix.SetWeights(c.weights.data(), int32_t(c.weights.size()));
        WEIGHTS visit;
        mix.VisitWeighted(visit, 1.0f);
        ASSERT_EQ(visit.seen.size(), entries.size());
        // Looked up by key and not by position, since the chain need not be visited in the order
        // of the entries.
        for (const auto& seen : visit.seen)
            EXPECT_NEAR(seen.weight, c.shares[size_t(seen.key.index)], 1e-6f)
                << c.weights.size() << " " << seen.key.index;
        // The last constructor argument chooses the main entry by index, and it does not depend on
        // the weights: kIdle is named even where its share is 0.
        EXPECT_EQ(mix.GetSeqState()->handle, kIdle);   // the main entry
        EXPECT_EQ(mix.GetCollapseState(), 2);
    }
    // Two entries: the single link's B is the first entry.
    const animMULTI_MIX_ENTRY two[] = {{kIdle, 1.0f}, {kWalk, 3.0f}};
    animMULTI_MIX_NODE mix(&set, two, 2, 1);
    const float weights[] = {1.0f, 3.0f};
    mix.SetWeights(weights, 2);
    // A link's weight is the share of its B. As B is the first entry, that is 1 / (1 + 3) = 0.25
    // and not the 0.75 of kWalk.
    EXPECT_FLOAT_EQ(mix.GetLink(0)->weight, 0.25f);
    EXPECT_TRUE(mix.GetLink(0)->b->HasSequence(kIdle));
    EXPECT_EQ(mix.GetSeqState()->handle, kWalk);
}

namespace {

// Moves every bone it lists by its item's x.
class SHIFT final : public animBONE_MODIFIER {
public:
    void Apply(const animBONE_CONTEXT&, const void* item, float, m3dXFORM& inOut) const override
    {
        // The item is the untyped pointer listed with the bone, so the list and this cast must
        // agree that it points to a float.
        inOut.pos.x += *static_cast<const float*>(item);
    }
    bool Affects(const animBONE_CONTEXT&, float) const override { return true; }
};

}   // namespace

TEST(AnmBlendPose, ModifiesListedBonesAndRepeatsItsPoseOnceInterrupted)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animNODE_REF b = Leaf(set, kWalk);
    animPINNED_BONE pin;
    pin.bone = 0;
    pin.transform = m3dXFORM::Default();
    AsLeaf(b).PinBone(AsLeaf(b).state, pin);
    const SHIFT shift;
    const float by = 2.0f;
    dsVECTOR<animPOSE_NODE::BONE> bones;
    // The list carries the address of by, not its value, so by must stay alive as long as the pose
    // is evaluated.
    bones.Push({set.GetBone(0)->nodeIndex, &by});
    animPOSE_NODE pose(0, Leaf(set, kIdle), b, &shift, bones);
    animBONE_CONTEXT bone;
    bone.bone = set.GetBone(0);
    bone.boneIndex = set.GetBone(0)->nodeIndex;
    m3dXFORM out;
    // The modifier works on B's transform: the pin puts the bone at 0 and the shift adds 2.
    pose.EvalBone(bone, out);
    EXPECT_EQ(out.pos.x, 2.0f);
    // Comes after an evaluation on purpose: there has to be a pose for the node to repeat. From
    // here on it is frozen and gives the same x of 2 again, not 2 more.
    pose.OnInterrupted();
    EXPECT_TRUE(pose.IsFrozen());
    AsLeaf(b).state.flags = 0;
    pin.transform.pos.x = 7.0f;
    pose.EvalBone(bone, out);
    EXPECT_EQ(out.pos.x, 2.0f);
    dsVECTOR<animHANDLE> listed;
    EXPECT_TRUE(pose.CollectSequences(listed));
    ASSERT_EQ(listed.Count(), 2);
    // Both children are listed, B's sequence before A's.
    EXPECT_EQ(listed[0], kWalk);
}

namespace {

// Moves nothing; lets a pose node be built.
class KEEP final : public animBONE_MODIFIER {
public:
    void Apply(const animBONE_CONTEXT&, const void*, float, m3dXFORM&) const override {}
    bool Affects(const animBONE_CONTEXT&, float) const override { return true; }
};

const animSEQ_NODE& LeafOf(const animNODE_REF& ref)
{
    // A non-fatal check, as the fatal ASSERT macros of GoogleTest work only in functions that
    // return void.
    EXPECT_TRUE(ref && ref->IsLeaf());
    return static_cast<const animSEQ_NODE&>(*ref);
}

void ExpectSameLeaf(const animNODE_REF& read, const animNODE_REF& written)
{
    const animSEQ_NODE& r = LeafOf(read);
    const animSEQ_NODE& w = LeafOf(written);
    EXPECT_EQ(r.state.handle, w.state.handle);
    // Pointers are compared: the reader has to resolve the saved key to the same range in the same
    // set.
    EXPECT_EQ(r.state.sequence, w.state.sequence);
    EXPECT_FLOAT_EQ(r.state.time, w.state.time);
    EXPECT_FLOAT_EQ(r.state.frame, w.state.frame);
    EXPECT_FLOAT_EQ(r.state.prevFrame, w.state.prevFrame);
    EXPECT_FLOAT_EQ(r.state.playRate, w.state.playRate);
    EXPECT_EQ(r.state.flags, w.state.flags);
    EXPECT_EQ(r.userValue, w.userValue);
}

}   // namespace

TEST(AnmBlendStream, EveryWrittenKindReadsBack)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animTRANSITION t;
    t.blendTime = 0.3f;
    // fade(sync fade(leaf, pose(leaf, leaf)), leaf)
    animNODE_REF idle = animCreateSeqNode(Playing(kIdle, animSTART_CYCLIC, 0.5f), &set, 7.0f);
    animNODE_REF walk = Leaf(set, kWalk);
    animNODE_REF open = Leaf(set, kOpen);
    animNODE_REF under = Leaf(set, kIdle);
    const KEEP keep;
    animNODE_REF pose(new animPOSE_NODE(0, under, walk, &keep, {}));
    animNODE_REF sync(new animSYNC_FADE_NODE(0, idle, pose, t, false));
    animNODE_REF fadeRef(new animFADE_NODE(0, sync, open, t, false));
    auto& fade = static_cast<animFADE_NODE&>(*fadeRef);
    // Moves the elapsed times and weights away from their starting values, so that a field the
    // reader left out would show up in the comparisons below.
    fade.Advance(0.1f);
    uint32_t flags = 0;
    fade.Update(flags);

    std::vector<uint8_t> bytes = Saved(&fade);
    // The kind codes are fixed: fade 1, synchronised fade 2, leaf 0, pose 3.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 1);
    // The code of child A follows its parent's directly. Each code takes 4 bytes with the low byte
    // first, so nested codes are found at 0, 4 and 8.
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[8], 0);
    animNODE_REF back;
    // Starts at a value that no complete read can leave, so a helper that failed to set it would
    // be noticed.
    int32_t left = -1;
    ASSERT_TRUE(Restored(set, bytes, back, -1, &left));
    EXPECT_EQ(left, 0) << "the pose node's bytes are consumed";
    ASSERT_TRUE(back);
    // Has to hold before the static_cast below, which does not check the type itself.
    ASSERT_EQ(back->GetKindId(), animBlendNodeKind<animFADE_NODE>());
    const auto& readFade = static_cast<const animFADE_NODE&>(*back);
    EXPECT_FLOAT_EQ(readFade.weight, fade.weight);
    EXPECT_FLOAT_EQ(readFade.blendTime, 0.3f);
    EXPECT_FLOAT_EQ(readFade.elapsed, fade.elapsed);
    EXPECT_EQ(readFade.minStep, -1.0f);
    EXPECT_FALSE(readFade.noSmoothing);
    ExpectSameLeaf(readFade.b, open);
    ASSERT_TRUE(readFade.a);
    ASSERT_EQ(readFade.a->GetKindId(), animBlendNodeKind<animSYNC_FADE_NODE>());
    const auto& readSync = static_cast<const animSYNC_FADE_NODE&>(*readFade.a);
    EXPECT_FLOAT_EQ(readSync.weight, static_cast<const animSYNC_FADE_NODE&>(*sync).weight);
    EXPECT_FLOAT_EQ(readSync.elapsed, static_cast<const animSYNC_FADE_NODE&>(*sync).elapsed);
    ExpectSameLeaf(readSync.a, idle);
    EXPECT_EQ(LeafOf(readSync.a).state.playRateBase, 1.0f);   // not saved: the owner gives it
    EXPECT_EQ(LeafOf(readSync.a).GetOwner(), &set);
    // The first child of the pose is not kept. In place of the pose node the reader returns just
    // the leaf walk, since neither the modifier nor its bones can be restored.
    ExpectSameLeaf(readSync.b, walk);   // the pose node as its B subtree
}

TEST(AnmBlendStream, NoNodeKindsUnknownCodesAndCutRecords)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    animTRANSITION t;
    t.blendTime = 0.2f;
    const animMULTI_MIX_ENTRY entries[] = {{kIdle, 1.0f}, {kWalk, 1.0f}};
    const animMULTI_MIX_NODE multi(&set, entries, 2, 0);
    const animMIX_NODE mix(0, Leaf(set, kIdle), Leaf(set, kWalk));
    const animMIX_LINK_NODE link(0, Leaf(set, kIdle), Leaf(set, kWalk));
    // These kinds have no code of their own and are written as if there were no node: four bytes
    // of 0xFF and nothing of their children.
    for (const animBLEND_NODE* none :
         {static_cast<const animBLEND_NODE*>(&multi), static_cast<const animBLEND_NODE*>(&mix),
          static_cast<const animBLEND_NODE*>(&link)}) {
        std::vector<uint8_t> bytes = Saved(none);
        ASSERT_EQ(bytes.size(), 4u);
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
        // Starts out filled, so the test can tell an emptied result from one that was never
        // touched. A record for no node reads successfully and still clears it.
        animNODE_REF back = Leaf(set, kOpen);
        EXPECT_TRUE(Restored(set, bytes, back));
        EXPECT_FALSE(back);
    }
    // An unknown code fails and builds nothing, also inside a fade.
    const animFADE_NODE fade(0, Leaf(set, kIdle), Leaf(set, kWalk), t, false);
    // The known codes are 0 to 3, so 4 is the first one past them.
    for (uint8_t code : {4, 7, 0xFE}) {
        std::vector<uint8_t> bytes = Saved(&fade);
        bytes[4] = code;   // child A's code
        animNODE_REF back = Leaf(set, kOpen);
        EXPECT_FALSE(Restored(set, bytes, back)) << int(code);
        EXPECT_FALSE(back) << int(code);
    }
    {   // every cut of a fade's record fails
        std::vector<uint8_t> bytes = Saved(&fade);
        // Stops one short of the full size, because the whole record does read back. A cut of 0
        // covers an empty file.
        for (int32_t cut = 0; cut < int32_t(bytes.size()); ++cut) {
            animNODE_REF back;
            EXPECT_FALSE(Restored(set, bytes, back, cut)) << cut;
            EXPECT_FALSE(back);
        }
    }
    // Trees nested up to the reader's depth come back; one level more is refused.
    for (int32_t depth : {animBLEND_READ_DEPTH, animBLEND_READ_DEPTH + 1}) {
        animNODE_REF tree = Leaf(set, kIdle);
        // Each round puts one more fade on top, so the tree's depth equals the number of rounds
        // and the leaf at the bottom counts 0.
        for (int32_t i = 0; i < depth; ++i)
            tree = animNODE_REF(new animFADE_NODE(0, tree, Leaf(set, kWalk), t, false));
        std::vector<uint8_t> bytes = Saved(tree.Get());
        animNODE_REF back;
        EXPECT_EQ(Restored(set, bytes, back), depth == animBLEND_READ_DEPTH) << depth;
        // One comparison covers both outcomes: at the limit the tree must be there at full depth,
        // and one level past it back is empty, so both sides are false.
        EXPECT_EQ(back && back->GetDepth() == depth, depth == animBLEND_READ_DEPTH) << depth;
    }
}

namespace {

// A node that gives fixed transforms by bone index (the test's stand-in
// for a subtree).
class FIXED_POSE final : public animBLEND_NODE {
public:
    explicit FIXED_POSE(std::vector<m3dXFORM> pose) : m_pose(std::move(pose)) {}
    uint16_t GetKindId() const override { return 0xFFFE; }
    bool EvalRotations(const animROTATION_CONTEXT&, m3dQUAT*, int32_t) const override { return false; }
    // Picks the transform by boneIndex alone and does not look at the bone, so the contexts need
    // only an index, and that index must lie within the pose.
    void EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const override { out = m_pose[context.boneIndex]; }
    const m3dANIM_RANGE* GetAnimation() const override { return nullptr; }
    const animSEQ_CURSOR* GetSeqState() const override { return nullptr; }
    int32_t GetCollapseState() override { return 2; }
    bool GetRootDelta(m3dV&, m3dQUAT&) const override { return false; }
    bool GetRootDeltaMatrix(m3dMATR&) const override { return false; }
    void ApplyTransition(const animTRANSITION&) override {}
    void SetWeights(const float*, int32_t) override {}
    void SetFadeProgress(float) override {}
    void SetTime(const animHANDLE&, float) override {}
    const animSEQ_CURSOR* GetCurrentSeqState() const override { return nullptr; }
    void Advance(float) override {}
    void Update(uint32_t&) override {}
    void SetPaused(bool, bool) override {}
    void OnInterrupted() override {}
    bool TestSeqFlags(uint32_t) const override { return false; }
    void VisitWeighted(animNODE_VISITOR&, float) const override {}
    void VisitTarget(animNODE_VISITOR&, float) const override {}

private:
    std::vector<m3dXFORM> m_pose;
};

// The axis must have length 1, or the quaternion would not be a pure rotation. Position and scale
// are derived from the angle too: 10 degrees about z give the position (0, 0, 10) and the scale
// (1.1, 1, 2). They are filled in even when flags leave them out.
m3dXFORM Turned(float degrees, const m3dV& axis, uint32_t flags)
{
    m3dXFORM x;
    x.flags = flags;
    x.pos = axis * degrees;
    x.scale = m3dV{1.0f + degrees * 0.01f, 1.0f, 2.0f};
    // A quaternion holds half the angle, in radians: degrees x pi / 180 / 2. For 90 degrees that
    // is 0.785, and w becomes 0.707. For 380 degrees the half angle is 190, whose negative cosine
    // gives the opposite sign to the same turn by 20.
    const float half = degrees * 3.14159265f / 360.0f;
    x.rot = m3dQUAT{std::cos(half), axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half)};
    return x;
}

}   // namespace

TEST(AnmBlendMix, ManyBonesAtOnceBlendAsEachBoneAlone)
{
    // Pairs of every reach of the slerp: equal, nearly equal, small, at and
    // past the series' limit, wide, opposite hemispheres, parts on one side.
    const uint32_t pr = m3dXFORM_POS | m3dXFORM_ROT;
    const m3dV z{0.0f, 0.0f, 1.0f};
    const m3dV x{1.0f, 0.0f, 0.0f};
    const struct {
        m3dXFORM a, b;
    } pairs[] = {
        {Turned(10.0f, z, pr), Turned(10.0f, z, pr)},
        {Turned(10.0f, z, pr), Turned(10.0001f, z, pr)},
        {Turned(0.0f, z, pr), Turned(5.0f, z, pr)},
        {Turned(-8.0f, x, pr), Turned(12.0f, x, pr)},
        {Turned(0.0f, z, pr), Turned(31.0f, z, pr)},
        {Turned(0.0f, z, pr), Turned(33.0f, z, pr)},
        {Turned(0.0f, x, pr), Turned(90.0f, z, pr)},
        {Turned(0.0f, z, pr), Turned(179.0f, z, pr)},
        {Turned(20.0f, z, pr), Turned(380.0f, z, pr)},   // the same turn, the other sign
        {Turned(5.0f, z, pr | m3dXFORM_SCALE), Turned(25.0f, z, pr)},
        {Turned(5.0f, z, m3dXFORM_POS), Turned(25.0f, x, pr | m3dXFORM_SCALE)},
        {Turned(5.0f, z, pr), Turned(15.0f, x, pr)},
        {Turned(1.0f, x, pr), Turned(3.0f, z, pr)},
    };
    std::vector<m3dXFORM> as, bs;
    for (const auto& p : pairs) {
        as.push_back(p.a);
        bs.push_back(p.b);
    }
    const int32_t n = int32_t(as.size());
    animMIX_NODE mix(0, animNODE_REF(new FIXED_POSE(as)), animNODE_REF(new FIXED_POSE(bs)));
    std::vector<animBONE_CONTEXT> bones(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        bones[size_t(i)].boneIndex = int16_t(i);
    // The last weight lies past 1, so both ways must also agree when they extrapolate beyond B.
    for (float w : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f, 1.25f}) {
        mix.weight = w;
        std::vector<m3dXFORM> out(static_cast<size_t>(n));
        mix.EvalBones(bones.data(), n, out.data());
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "pair " << i << " weight " << w);
            m3dXFORM alone;
            // The transform's own two-way blend is the reference; the mix may work on many bones
            // at once but must give what this gives for each.
            as[size_t(i)].Blend(bs[size_t(i)], w, alone);
            const m3dXFORM& got = out[size_t(i)];
            EXPECT_EQ(got.flags, alone.flags);
            EXPECT_EQ(got.weight, alone.weight);
            EXPECT_FLOAT_EQ(got.pos.x, alone.pos.x);
            EXPECT_FLOAT_EQ(got.pos.z, alone.pos.z);
            EXPECT_FLOAT_EQ(got.scale.x, alone.scale.x);
            // Rotations get a small absolute tolerance, as the two ways may round differently.
            // Flags and weight are compared exactly.
            EXPECT_NEAR(got.rot.w, alone.rot.w, 1e-6f);
            EXPECT_NEAR(got.rot.x, alone.rot.x, 1e-6f);
            EXPECT_NEAR(got.rot.y, alone.rot.y, 1e-6f);
            EXPECT_NEAR(got.rot.z, alone.rot.z, 1e-6f);
        }
    }
}

TEST(AnmBlendNode, ALeafAskedAgainAtOneFrameHandsOutWhatItSampled)
{
    ANIM_SET_FIXTURE f;
    objTRACK& track = f.tpl->anim->tracks.PushDefault();
    track.pos = {1.0f, 0.0f, 0.0f};
    track.flags = objTRACK_POS;
    objBODY_SET& set = f.Build();
    // Ties the bone to the track pushed above. The test then writes to that track directly, so any
    // change in the result shows that the leaf has sampled anew.
    f.instance->GetObject(0)->nodeId = 0;
    animSEQ_NODE leaf(Playing(kWalk), &set, 0.0f);
    animBONE_CONTEXT bone;
    bone.bone = set.GetBone(0);
    bone.boneIndex = bone.bone->nodeIndex;
    // The pass number is how the leaf tells a repeated question within one pass from a later pass
    // at the same frame.
    const auto sampled = [&](uint32_t pass) {
        bone.pass = pass;
        m3dXFORM out;
        leaf.EvalBones(&bone, 1, &out);
        return out.pos.x;
    };
    // The round's first pass keeps nothing: a change shows at once.
    EXPECT_EQ(sampled(1), 1.0f);
    track.pos.x = 2.0f;
    EXPECT_EQ(sampled(1), 2.0f);
    // A second pass at the frame keeps what it samples, and later passes
    // are handed that.
    EXPECT_EQ(sampled(2), 2.0f);
    track.pos.x = 3.0f;
    EXPECT_EQ(sampled(3), 2.0f);
    m3dXFORM one;
    // The single-bone call draws on the same kept samples as the batch: it gives 2 although the
    // track already says 3.
    leaf.EvalBone(bone, one);
    EXPECT_EQ(one.pos.x, 2.0f);
    // An update, or another frame, begins a new round.
    uint32_t flags = 0;
    // The frame has not moved, so it is the update alone that makes the leaf drop what it kept.
    leaf.Update(flags);
    EXPECT_EQ(sampled(4), 3.0f);
    EXPECT_EQ(sampled(5), 3.0f);
    track.pos.x = 4.0f;
    // No update here: the new frame, 15 instead of 0, is enough to make the kept samples stale.
    leaf.SetTime(kWalk, 0.5f);
    EXPECT_EQ(sampled(6), 4.0f);
}
