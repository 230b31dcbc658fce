// The move controller: its phases (start, loop, stop, back to start), the
// stay, the entry phase, the last move and stop distance, the direction's
// aim, the uniform draw, the records (hostile ones too) and the move
// follower.
#include "engine/body/bsm_move_ctrl.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_scene.h"
#include "tests/body/bsm_layer_test_support.h"

namespace {

using MOVE_RIG = bsm_test::STATE_RIG<bfsmMOVE_CTRL_STATE, bfsmMOVE_CTRL_DESC>;
using SYNC_RIG = bsm_test::STATE_RIG<bfsmMOVE_SYNC_STATE, bfsmMOVE_SYNC_DESC>;

// Every rig is a local of its test body, so it is destroyed before TearDown releases the event
// maps.
class BsmMoveCtrl : public ::testing::Test {
protected:
    void TearDown() override { fsmReleaseEventMaps(); }
};

// The entries are numbered in this order: fwd is 0 and back is 1. The back entry has no start
// list, which the entry phase test relies on, and angles between 45 and 135 degrees fall in
// neither range. Tests append further settings after the last brace, where they belong to the
// description itself.
const char* const kDesc = R"(
dirMap { fwd { bounds = 45 } back { bounds = [135, 180] } }
animation {
    fwd { start = ["fwd_start"]; loop = ["fwd_loop"]; stop = ["fwd_stop"] }
    back { loop = ["back_loop"]; stop = ["back_stop"] }
})";

// "other" is used by no entry of the description; it stands for an animation something else left
// playing. Name() searches this same list, so a sequence missing here would be reported as "none".
const std::vector<bsm_test::LAYER_SET::SEQUENCE> kSequences = {{"fwd_start"}, {"fwd_loop"},  {"fwd_stop"},
                                                               {"back_loop"}, {"back_stop"}, {"other"}};

struct RIG : MOVE_RIG {
    explicit RIG(const std::string& text = kDesc) : MOVE_RIG(text, kSequences)
    {
        const animTPL_FLAGS& flags = animTPL_FLAGS::Get();
        // The stops get different distances, so a published stop distance tells which entry's stop
        // was chosen: 2 for fwd, 3 for back.
        set.Template("fwd_stop").SetFloat(flags.linearDist, 2.0f);
        set.Template("back_stop").SetFloat(flags.linearDist, 3.0f);
    }
    // Sends the request the way the state receives it in use, through HandleEvent; `last` becomes
    // the request's stop byte.
    void Move(const m3dV& target, bool last)
    {
        bfsmMOVE_REQUEST request;
        request.target = target;
        request.stop = last ? 1 : 0;
        state.HandleEvent(bsmGetMoveSetEventId(), &request);
    }
    // One frame: the update, the mover's bits, the layer's end of the
    // playing sequence, the after-frame work.
    void Frame(uint32_t moverBits = 0, bool over = false)
    {
        // Nothing in the rig plays the requests, so those of the frame before are dropped here
        // instead of piling up.
        data.requests.clear();
        state.Update(0.1f);
        // The goal bits are replaced, not added to. Without the clearing, one GOAL_NEAR would stay
        // set and ask for the stop again in every later frame.
        data.move.flags2 &= ~uint32_t(bfsmMOVE2_GOAL_BITS);
        data.move.flags2 |= moverBits;
        // The end mark is set between the two calls because Update may choose a new sequence:
        // `over` has to apply to that one, and ApplyFrame is what reads it. Passing false also
        // clears a mark left from an earlier frame.
        if (state.GetSequence().IsValid())
            set.State(Name(state.GetSequence())).ended = over;
        state.ApplyFrame();
    }
    // Finds the name by comparing keys, so that a failed expectation prints a sequence name and
    // not an index.
    const char* Name(const animSEQ_REF& key)
    {
        for (const auto& sequence : kSequences)
            if (set.Key(sequence.name) == key)
                return sequence.name;
        return "none";
    }
};

// Compares exactly, as targets should be handed on untouched. A NaN component equals nothing,
// itself included, so one that slips into a result fails the test.
bool Same(const m3dV& a, const m3dV& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

const m3dV kAhead{0.0f, 0.0f, 10.0f};
const m3dV kBehind{-1.0f, 0.0f, -10.0f};   // 174 degrees off the facing

TEST_F(BsmMoveCtrl, StartLoopStopAndBackToStartTowardsThePendingTarget)
{
    RIG rig;
    rig.state.Enter();
    // Entering is enough to be in the start phase; no sequence is expected before a request has
    // arrived.
    EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_START);
    rig.Move(kAhead, true);
    rig.Frame();
    EXPECT_STREQ(rig.Name(rig.state.GetSequence()), "fwd_start");
    EXPECT_TRUE(rig.data.move.flags2 & bfsmMOVE2_MOVING);
    EXPECT_FLOAT_EQ(rig.data.move.stopDistance, 2.0f) << "the last move publishes the stop's distance";
    EXPECT_TRUE(Same(rig.data.states.moveTarget, kAhead));
    // The phase changes in ApplyFrame, after this frame's Update, so the loop's sequence shows up
    // only one Frame later.
    rig.Frame(0, true);
    EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_LOOP);
    rig.Frame();
    EXPECT_STREQ(rig.Name(rig.state.GetSequence()), "fwd_loop");
    // The loop counts as finished, meaning it may be left, while the stop entered next does not.
    EXPECT_TRUE(rig.state.IsFinished());
    // The mover asks for the stop.
    rig.Frame(bfsmMOVE2_GOAL_NEAR);
    EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_STOP);
    EXPECT_FALSE(rig.state.IsFinished());
    // A request during the stop only changes the pending target.
    const m3dV further{0.0f, 0.0f, 30.0f};
    rig.Move(further, true);
    EXPECT_TRUE(Same(rig.state.GetCurrentTarget(), kAhead));
    EXPECT_TRUE(Same(rig.state.GetPendingTarget(), further));
    rig.Frame();
    EXPECT_STREQ(rig.Name(rig.state.GetSequence()), "fwd_stop");
    EXPECT_FLOAT_EQ(rig.data.move.stopDistance, 2.0f);
    // Over short of the target, no stay: start again towards the pending one.
    rig.Frame(0, true);
    // The stop ended with a newer target pending and no stay asked for. The pending target becomes
    // the current one, and since the body is not coming to rest, "move_stop" is not raised and the
    // last-move flag, set by both requests, is cleared.
    EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_START);
    EXPECT_TRUE(Same(rig.state.GetCurrentTarget(), further));
    EXPECT_FALSE(rig.state.IsFinished());
    EXPECT_FALSE(rig.Raised("move_stop"));
    EXPECT_FALSE(rig.data.states.flags & bfsmBODY_LAST_MOVE);
}

TEST_F(BsmMoveCtrl, StayMakesTheNextStopFinal)
{
    RIG rig;
    rig.state.Enter();
    rig.Move(kAhead, false);
    rig.Frame();
    // The stay needs no payload and acts at once: the phase is STOP before another frame has run,
    // even though the start animation has not ended.
    rig.state.HandleEvent(bsmGetMoveStayEventId(), nullptr);
    EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_STOP);
    EXPECT_TRUE(rig.state.IsStayRequested());
    rig.Frame();
    EXPECT_STREQ(rig.Name(rig.state.GetSequence()), "fwd_stop");
    rig.Frame(0, true);
    // The same ended stop led back to START in the test above. With the stay requested the state
    // remains in STOP, reports itself finished and raises "move_stop".
    EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_STOP);
    EXPECT_TRUE(rig.state.IsFinished());
    EXPECT_TRUE(rig.Raised("move_stop"));
}

TEST_F(BsmMoveCtrl, TheEntryPhaseAndAnEntryWithoutStart)
{
    {
        SCOPED_TRACE("no start animations: the loop");
        RIG rig;
        rig.state.Enter();
        // The target behind selects the back entry, which has no start animation, so the first
        // frame already ends up in the loop.
        rig.Move(kBehind, false);
        rig.Frame();
        EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_LOOP);
        EXPECT_STREQ(rig.Name(rig.state.GetSequence()), "back_loop");
    }
    {
        SCOPED_TRACE("entered on a START animation: the loop");
        RIG rig;
        // It is the template's motion value that counts, not the name: "other" is unknown to the
        // description. The layer must show it before Enter, where the phase is chosen.
        rig.set.Template("other").SetEnum(animTPL_FLAGS::Get().motion[0], 1);
        rig.set.Layer(0).Show(rig.set.Key("other"), 0.1f);
        rig.state.Enter();
        EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_LOOP);
    }
    {
        SCOPED_TRACE("right after another: its phase");
        RIG rig;
        rig.state.Enter();
        // The stay is merely the quickest way into STOP. Exit stores the phase in the body's
        // record, and an Enter with no frame in between takes it up again instead of starting
        // over.
        rig.state.HandleEvent(bsmGetMoveStayEventId(), nullptr);
        rig.state.Exit();
        EXPECT_EQ(rig.data.states.moveCtrlPhase, bfsmMOVE_CTRL_STOP);
        rig.state.Enter();
        EXPECT_EQ(rig.state.GetPhase(), bfsmMOVE_CTRL_STOP);
    }
}

TEST_F(BsmMoveCtrl, AnyLastPublishesTheStopDistanceOnEveryRequest)
{
    for (const bool anyLast : {false, true}) {
        SCOPED_TRACE(anyLast);
        RIG rig(std::string(kDesc) + (anyLast ? "isAnyLast = 1" : ""));
        rig.state.Enter();
        rig.Move(kAhead, false);
        // Both requests are sent as not the last; the setting alone makes the flag appear.
        EXPECT_EQ((rig.data.states.flags & bfsmBODY_LAST_MOVE) != 0, anyLast);
        rig.Frame();
        // 2 is the distance of "fwd_stop", published while the start animation is still playing.
        // Without the setting there is no last move, and the distance stays 0.
        EXPECT_FLOAT_EQ(rig.data.move.stopDistance, anyLast ? 2.0f : 0.0f);
    }
}

TEST_F(BsmMoveCtrl, TheAnimationsDirectionTurnsTheAim)
{
    // The aim is turned so that the animation's own direction ends up along the movement. With
    // value 2, for example, the body travels along +z and must therefore face -z.
    struct CASE {
        uint8_t direction;
        m3dV aim;   // the move direction is (0, 0, 1), up (0, 1, 0)
    } const cases[] = {
        {1, {0.0f, 0.0f, 1.0f}},
        {2, {0.0f, 0.0f, -1.0f}},
        {3, {-1.0f, 0.0f, 0.0f}},
        {4, {1.0f, 0.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(c.direction));
        RIG rig;
        // The value is set on "fwd_start" because that is the sequence the single frame below
        // plays.
        rig.set.Template("fwd_start").SetEnum(animTPL_FLAGS::Get().direction[0], c.direction);
        rig.state.Enter();
        rig.Move(kAhead, false);
        rig.Frame();
        EXPECT_NEAR(rig.data.states.aimDirection.x, c.aim.x, 1e-5f);
        EXPECT_NEAR(rig.data.states.aimDirection.z, c.aim.z, 1e-5f);
    }
}

TEST_F(BsmMoveCtrl, TheDrawAmongAKeysAnimationsIsUniform)
{
    // A fixed state of the shared generator makes the draws the same on every run, so the
    // statistical bound below cannot fail now and then.
    m3dSharedRand().state = 4242;
    constexpr int kBins = 4;
    constexpr int kDraws = 10000;
    int counts[kBins] = {};
    for (int i = 0; i < kDraws; ++i) {
        const int32_t pick = bfsmMoveCtrlPick(kBins);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, kBins);
        ++counts[pick];
    }
    // Sums (count - 2500)^2 / 2500 over the four bins; a bin with 2600 draws, for instance, adds
    // 4.
    double chi2 = 0.0;
    for (const int count : counts)
        chi2 += (count - kDraws / kBins) * double(count - kDraws / kBins) / (kDraws / kBins);
    EXPECT_LT(chi2, 16.27) << "three degrees of freedom at p = 0.001";
    EXPECT_EQ(bfsmMoveCtrlPick(1), 0);
    // An empty list gives 0 just as a list of one does, so the result alone does not tell a caller
    // that there is something to play.
    EXPECT_EQ(bfsmMoveCtrlPick(0), 0);
}

TEST_F(BsmMoveCtrl, AnEventSelectsAnEntryAndTellsTheOtherMachines)
{
    RIG rig(std::string(kDesc) + "isEvent = 1");
    // Set before the event, so that the selection is also handed to the machine as a change
    // record.
    rig.machine.ownsSync = true;
    rig.state.Enter();
    // The event's id is the entry's name; "back" is the second entry, hence 1.
    rig.state.HandleEvent(dsSTRID("back"), nullptr);
    EXPECT_EQ(rig.state.GetEntry(), 1);
    ASSERT_EQ(rig.machine.changes.size(), 1u);
    const auto* change = dynamic_cast<const bfsmMOVE_CTRL_CHANGE*>(rig.machine.changes[0].get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->entry, 1);
    // An applied change selects its entry.
    bfsmMOVE_CTRL_CHANGE applied;
    applied.entry = 0;
    // The receiving side: the same state takes a change from elsewhere and goes back to entry 0.
    rig.state.HandleEvent(fsmGetChangeApplyEventId(), &applied);
    EXPECT_EQ(rig.state.GetEntry(), 0);
}

TEST_F(BsmMoveCtrl, TheChangeRecordDropsWhatDoesNotFit)
{
    RIG rig;
    // The description has two entries, so 2 is the first index out of range and 255 the largest
    // the 8 bits can carry. The last case has a valid entry but an id that is one off, as a record
    // for another description would have.
    struct CASE {
        uint32_t entry;
        bool otherDesc;
        bool read;
    } const cases[] = {{0, false, true}, {1, false, true}, {2, false, false}, {255, false, false}, {0, true, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.entry);
        ds::BIT_STREAM out(8);
        out.Write(c.entry, 8);
        out.Write(rig.state.DescriptionId() + (c.otherDesc ? 1u : 0u), 32);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmMOVE_CTRL_CHANGE record;
        // Preset to a valid entry different from 0, so that a failed Read which had already stored
        // something would be noticed.
        record.entry = 1;
        EXPECT_EQ(record.Read(in, rig.state), c.read);
        EXPECT_EQ(record.entry, c.read ? int32_t(c.entry) : 1) << "a dropped record keeps its entry";
    }
    // A whole record takes 8 + 32 bits, that is 5 bytes, so each length from 0 to 4 has to be
    // refused.
    for (size_t bytes = 0; bytes < 5; ++bytes) {
        const uint8_t data[5] = {0, 0, 0, 0, 0};
        ds::BIT_STREAM truncated(data, bytes);
        bfsmMOVE_CTRL_CHANGE record;
        EXPECT_FALSE(record.Read(truncated, rig.state)) << bytes;
    }
}

TEST_F(BsmMoveCtrl, TheUpdateRecordCarriesTheTargetAndTheLastMove)
{
    RIG rig;
    rig.state.Enter();
    // Far beyond the largest offset, to force the writer to shorten it.
    rig.data.states.moveTarget = m3dV{0.0f, 0.0f, 100.0f};
    rig.data.states.flags |= bfsmBODY_LAST_MOVE;
    fsmUPDATE_COLLECTION collection;
    ASSERT_TRUE(rig.state.OnCollectUpdate(&collection));
    ds::BIT_STREAM out(8);
    collection.record->Write(out);
    // One bit over 32, so the record fills 5 bytes. The loop below relies on this: even 4 bytes
    // are one bit short and must fail.
    EXPECT_EQ(out.GetBitPos(), 33u);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    bfsmMOVE_CTRL_SYNC read;
    ASSERT_TRUE(read.Read(in, rig.state));
    EXPECT_TRUE(read.lastMove);
    // Rounding may shorten the offset but must not take it past the maximum.
    EXPECT_LE(read.offset.Length(), bfsmMOVE_OFFSET_MAX);
    // Within the length's and the direction's steps.
    EXPECT_NEAR(read.offset.z, bfsmMOVE_OFFSET_MAX,
                bfsmMOVE_OFFSET_MAX / 256.0f + bfsmMOVE_OFFSET_MAX / 128.0f + 1e-3f);
    for (size_t bytes = 0; bytes < 5; ++bytes) {
        ds::BIT_STREAM truncated(out.GetData(), bytes);
        bfsmMOVE_CTRL_SYNC partial;
        EXPECT_FALSE(partial.Read(truncated, rig.state)) << bytes;
    }
    // Received: the pending and (outside the stop) the current target.
    read.lastMove = false;
    rig.state.HandleEvent(fsmGetSyncUpdateEventId(), &read);
    // The body stands at the origin, so the offset received is the target itself.
    EXPECT_NEAR(rig.state.GetCurrentTarget().z, read.offset.z, 1e-5f);
    // The flag was set by hand above; a record without the last move has to clear it, not just
    // leave it alone.
    EXPECT_FALSE(rig.data.states.flags & bfsmBODY_LAST_MOVE);
}

TEST_F(BsmMoveCtrl, AReceivedTargetOutsideTheLevelIsClampedToItsBox)
{
    objSCENE scene;
    const m3dBOX bounds{{-5.0f, -1.0f, -5.0f}, {5.0f, 5.0f, 5.0f}};
    scene.SetBounds(&bounds);
    objSetScene(&scene);
    RIG rig;
    rig.state.Enter();
    const struct {
        m3dV offset;
        m3dV target;
    } cases[] = {
        {{0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, 5.0f}},
        {{-20.0f, -3.0f, 2.0f}, {-5.0f, -1.0f, 2.0f}},
        {{1.0f, 2.0f, -3.0f}, {1.0f, 2.0f, -3.0f}},   // inside: as sent
    };
    for (const auto& c : cases) {
        bfsmMOVE_CTRL_SYNC record;
        record.offset = c.offset;
        rig.state.HandleEvent(fsmGetSyncUpdateEventId(), &record);
        const m3dV target = rig.state.GetCurrentTarget();
        EXPECT_NEAR(target.x, c.target.x, 1e-5f) << c.offset.x;
        EXPECT_NEAR(target.y, c.target.y, 1e-5f) << c.offset.y;
        EXPECT_NEAR(target.z, c.target.z, 1e-5f) << c.offset.z;
    }
    // The scene is a local registered globally, so it must be unregistered before it goes out of
    // scope. The checks above are EXPECT and not ASSERT, which would return early and skip this.
    objSetScene(nullptr);
}

TEST_F(BsmMoveCtrl, TheFollowerKeepsItsOrientationForABrokenOne)
{
    SYNC_RIG rig("", {});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const m3dV kept{1.0f, 0.0f, 0.0f};
    struct CASE {
        m3dV orientation;
        bool kept;
    } const cases[] = {
        {{0.0f, 0.0f, 0.0f}, true}, {{nan, 0.0f, 1.0f}, true}, {{inf, 0.0f, 0.0f}, true}, {{0.0f, 0.0f, -2.0f}, false}};
    for (const CASE& c : cases) {
        // Set again on each pass, because an accepted orientation overwrites it.
        rig.data.states.wantedOrientation = kept;
        bfsmFLOOR_SYNC_REC record;
        record.hasOrientation = true;
        record.offset = m3dV{1.0f, 0.0f, 2.0f};
        record.orientation = c.orientation;
        rig.state.HandleEvent(fsmGetSyncUpdateEventId(), &record);
        // A broken orientation does not cost the record its target: the offset is taken in every
        // case.
        EXPECT_TRUE(Same(rig.data.states.moveTarget, record.offset));
        if (c.kept)
            EXPECT_TRUE(Same(rig.data.states.wantedOrientation, kept));
        else
            EXPECT_NEAR(rig.data.states.wantedOrientation.z, -1.0f, 1e-6f);
    }
    // The writer clamps the offset to 40 before packing.
    rig.data.states.moveTarget = m3dV{300.0f, 0.0f, 400.0f};
    fsmUPDATE_COLLECTION collection;
    ASSERT_TRUE(rig.state.OnCollectUpdate(&collection));
    const auto* record = dynamic_cast<const bfsmFLOOR_SYNC_REC*>(collection.record.get());
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(record->offset.Length(), 40.0f, 1e-3f);
    EXPECT_FALSE(record->hasOrientation) << "only a local player's orientation goes";
}

}   // namespace
