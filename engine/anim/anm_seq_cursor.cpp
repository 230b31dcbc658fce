/*
 * Moves a playback cursor through an animation sequence and reports what each step passed.
 * Starting binds the cursor to a bank's sequence, advancing adds scaled time, and settling brings
 * that time back into the sequence and derives the new frame from it. Events and root motion both
 * read the interval from prevFrame to frame, so they belong after the settle and before the next
 * one. The flags carry results between the steps: an advance clears the per-step bits, and the
 * later steps set or read them. Saving keeps the position and the handle, and loading finds the
 * sequence again through the bank.
 */
#include "engine/anim/anm_seq_cursor.h"

#include <cmath>
#include <limits>

#include "engine/anim/anm_seq_props.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_track.h"

namespace {

// Serves as a tolerance for frames and for seconds alike, so a change affects the mark, wrap and
// clamp tests together.
constexpr float kEps = 1e-6f;
// The wrap subtracts whole multiples of the length and this.
constexpr float kWrapPad = 0.0001f;
// The duration of a sequence without timing.
constexpr float kNoTimingDuration = 0.01f;
// Marks the cursor answers for: the sequence's 0..25 and the first frame.
constexpr int32_t kLastMark = 25;

bool HasTiming(const m3dANIM_RANGE& s) { return (s.flags & m3dRANGE_VALID) != 0; }

float FrameOf(m3dANIM_RANGE& s, float t) { return s.FrameAtTime(t); }

}   // namespace

bool animSEQ_CURSOR::IsTerminal() const { return IsBound() && (sequence->flags & animSEQ_TERMINAL) != 0; }

bool animSEQ_CURSOR::IsTerminalOrSelfDestroying() const
{
    return IsBound() && (sequence->flags & (animSEQ_TERMINAL | animSEQ_SELF_DESTROYER)) != 0;
}

// Compares with the current frame alone, not with the last interval, so a mark stays passed while
// the cursor is beyond it. With a mark at frame 12, frame 11.5 gives false and frame 20 gives
// true. A mark at frame 0 or below counts as not set.
bool animSEQ_CURSOR::MarkPassed(int32_t mark) const
{
    if (!IsBound())
        return false;
    float at = 0.0f;
    if (mark >= 0 && mark <= kLastMark)
        at = float(sequence->GetEventFrame(mark));
    else if (mark == animSEQ_EVENT_BEGIN)
        at = sequence->startFrame;
    else
        return false;
    return at > kEps && frame > at - kEps;
}

float animSEQ_CURSOR::Duration() const
{
    if (!sequence || !HasTiming(*sequence))
        return kNoTimingDuration;
    const float rate = playRateBase * playRate;
    // A standing cursor never gets to the end, hence infinity instead of a division by zero.
    // Otherwise 2 s at a combined rate of 0.5 last 4 s.
    if (rate == 0.0f)
        return std::numeric_limits<float>::infinity();
    return sequence->duration / rate;
}

// Only the time changes; frame and prevFrame follow at the next settle.
void animSEQ_CURSOR::SetTimeFromFrame(float frameValue)
{
    if (sequence)
        time = sequence->TimeOfFrame(frameValue);
}

void animSeqCursorStart(animSEQ_CURSOR& cursor, const animBANK& bank, const animHANDLE& handle, float startTime)
{
    cursor.handle = handle;
    cursor.sequence = bank.GetSequence(handle);
    cursor.playRateBase = bank.GetPlayRateBase(handle);
    float t = startTime;
    float f = 0.0f;
    if (cursor.sequence) {
        const float length = cursor.sequence->duration;
        // The bounds are ordered by sign so that the clamp also works for a negative length: -2
        // allows -2 to 0.
        const float lo = length < 0.0f ? length : 0.0f;
        const float hi = length < 0.0f ? 0.0f : length;
        t = t < lo ? lo : (t > hi ? hi : t);
        f = FrameOf(*cursor.sequence, t);
    }
    cursor.frame = f;
    // Equal frames make the interval empty, so a start does not report the stretch between the old
    // position and the new one.
    cursor.prevFrame = f;
    cursor.time = t;
    cursor.flags |= animCURSOR_STARTED;
}

void animSeqCursorAdvance(animSEQ_CURSOR& cursor, float dt)
{
    // Cleared before the early return, so a paused or stopped cursor does not repeat the events of
    // its last step.
    cursor.flags &= ~(animCURSOR_LIMIT | animCURSOR_ADVANCED | animCURSOR_LOOPED | animCURSOR_END_CROSSED);
    if ((cursor.flags & (animCURSOR_PAUSED | animCURSOR_STOPPED)) || !cursor.IsBound())
        return;
    const float length = cursor.sequence->duration;
    // Taken from the frame before the time moves, so that only the step that leaves the sequence
    // counts as crossing. At length 1, going from 0.95 to 1.05 sets the flag. The time stays past
    // the end here, for the settle to bring back.
    const bool inside = cursor.sequence->TimeOfFrame(cursor.frame) <= length;
    cursor.time += cursor.playRateBase * cursor.playRate * dt;
    if (inside && cursor.time > length)
        cursor.flags |= animCURSOR_END_CROSSED;
    cursor.flags |= animCURSOR_ADVANCED;
}

void animSeqCursorWrap(animSEQ_CURSOR& cursor)
{
    if (!cursor.IsBound())
        return;
    m3dANIM_RANGE& s = *cursor.sequence;
    // A stop left by an earlier clamp would keep the advance from moving a looping cursor.
    cursor.flags &= ~animCURSOR_STOPPED;
    const float length = s.duration;
    if (length < kEps) {
        cursor.time = 0.0f;
    } else {
        const float period = length + kWrapPad;
        // With length 1 the period is 1.0001: a time of 1.25 becomes 0.2499, and -0.25 becomes
        // 0.7501. A time within the pad, such as 1.00005, is not reduced and restarts at 0 below.
        if (cursor.time < 0.0f || cursor.time > length)
            cursor.time -= std::floor(cursor.time / period) * period;
        // Not a number stays outside every range: start over.
        if (!(cursor.time >= 0.0f && cursor.time <= length))
            cursor.time = 0.0f;
    }
    cursor.prevFrame = cursor.frame;
    cursor.frame = FrameOf(s, cursor.time);
    const bool forward = s.IsForward();
    // A wrap shows as a frame that moved against the sequence's own direction.
    const bool wrapped = forward ? cursor.frame < cursor.prevFrame - kEps : cursor.frame > cursor.prevFrame + kEps;
    if (wrapped && s.startFrame >= 0.0f) {
        // Restarts the interval at the first frame so that it does not run backwards: in frames 0
        // to 30, a step from 28 to 3 leaves 0 to 3.
        cursor.prevFrame = s.startFrame;
        cursor.flags |= animCURSOR_LOOPED;
    }
}

void animSeqCursorClamp(animSEQ_CURSOR& cursor)
{
    if (!cursor.IsBound())
        return;
    const float length = cursor.sequence->duration;
    // Tested before the clamp, which removes the evidence. The limit flag lasts until the next
    // advance, while the stop flag persists and holds the cursor until a wrap or other code clears
    // it.
    if (cursor.time < -kEps || cursor.time > length)
        cursor.flags |= animCURSOR_STOPPED | animCURSOR_LIMIT;
    const float lo = length < 0.0f ? length : 0.0f;
    const float hi = length < 0.0f ? 0.0f : length;
    cursor.time = cursor.time < lo ? lo : (cursor.time > hi ? hi : cursor.time);
    // Such a value fails both comparisons above and passes through them unchanged.
    if (!(cursor.time >= lo))   // not a number
        cursor.time = lo;
    cursor.prevFrame = cursor.frame;
    cursor.frame = FrameOf(*cursor.sequence, cursor.time);
}

void animSeqCursorSettle(animSEQ_CURSOR& cursor)
{
    // Finishing overrides cyclic: a looping cursor then plays on to its limit and stops there
    // instead of wrapping.
    if ((cursor.flags & animCURSOR_CYCLIC) && !(cursor.flags & animCURSOR_FINISHING))
        animSeqCursorWrap(cursor);
    else
        animSeqCursorClamp(cursor);
}

void animSeqCursorEvents(const animSEQ_CURSOR& cursor, animNODE_RUNTIME& node)
{
    if (!cursor.IsBound())
        return;
    const m3dANIM_RANGE& s = *cursor.sequence;
    for (int32_t i = 0; i < s.events.Count(); ++i)
        if (s.IsEventPassed(i, cursor.prevFrame, cursor.frame))
            node.OnSequenceEvent(i);
    if ((cursor.flags & animCURSOR_STARTED) && s.IsFramePassed(s.startFrame, cursor.prevFrame, cursor.frame))
        node.OnSequenceEvent(animSEQ_EVENT_BEGIN);
    if (cursor.flags & animCURSOR_ADVANCED)
        node.OnSequenceEvent(animSEQ_EVENT_ADVANCED);
    // A step that crosses the end and is then clamped carries both flags; the else keeps it to one
    // end event. The limit alone covers leaving at the other side, with a time below zero.
    if (cursor.flags & animCURSOR_END_CROSSED) {
        node.OnSequenceEvent(animSEQ_EVENT_END);
        node.OnSequenceEvent(animSEQ_EVENT_LOOPED);
    } else if (cursor.flags & animCURSOR_LIMIT) {
        node.OnSequenceEvent(animSEQ_EVENT_END);
    }
    if (cursor.flags & animCURSOR_LOOPED)
        node.OnSequenceEvent(animSEQ_EVENT_LOOPED);
}

// Writes 24 bytes in the order the read expects, so both must change together. The sequence
// pointer and the base rate are left out, as the bank supplies them on loading.
void animSeqCursorWrite(const animSEQ_CURSOR& cursor, fioFILE& file)
{
    const int16_t bank = cursor.handle.sub;
    const int32_t index = cursor.handle.index;
    file.WriteSwapped(&bank, 2, 2);
    file.WriteSwapped(&index, 4, 4);
    file.WriteSwapped(&cursor.prevFrame, 4, 4);
    file.WriteSwapped(&cursor.frame, 4, 4);
    file.WriteSwapped(&cursor.time, 4, 4);
    file.WriteSwapped(&cursor.playRate, 4, 4);
    file.WriteSwapped(&cursor.flags, 2, 2);
}

bool animSeqCursorRead(animSEQ_CURSOR& cursor, fioFILE& file, const animBANK* bank)
{
    // Checked before the first read, so a file that is too short leaves the cursor unchanged.
    if (file.GetBytesLeft() < animSEQ_CURSOR_FILE_BYTES)
        return fioFailList(file);
    int16_t bankIndex = 0;
    int32_t index = 0;
    file.Read(&bankIndex, 2, 2);
    file.Read(&index, 4, 4);
    file.Read(&cursor.prevFrame, 4, 4);
    file.Read(&cursor.frame, 4, 4);
    file.Read(&cursor.time, 4, 4);
    file.Read(&cursor.playRate, 4, 4);
    file.Read(&cursor.flags, 2, 2);
    const int32_t count = bank ? bank->GetSequenceCount() : 0;
    // Without a bank the count is 0 and every index becomes -1. With 10 sequences, 0 to 9 are
    // kept. The cursor is then unbound, yet the read still succeeds.
    if (index < -1 || index >= count)
        index = -1;
    cursor.handle = animHANDLE{index, bankIndex};
    cursor.sequence = nullptr;
    if (index != -1 && bank) {
        cursor.sequence = bank->GetSequence(cursor.handle);
        cursor.playRateBase = bank->GetPlayRateBase(cursor.handle);
    }
    return true;
}

void animSEQ_WATCH::OnProgress(float weight)
{
    if (weight > 0.999999f)
        finished = true;
}

// Reaching the target is remembered for good. Another sequence ends the watch only once it
// dominates: with a threshold of 0.2, a weight of 0.85 does and 0.75 does not.
void animSEQ_WATCH::OnSequence(const animHANDLE& handle, float weight)
{
    if (handle == target)
        reached = true;
    else if (weight > 1.0f - threshold)
        alive = false;
}

namespace {

// The root's placement at a frame: its rotation then its position.
void RootPlacement(const objTRACK& root, float frame, m3dMATR& out)
{
    m3dQUAT rotation;
    root.SampleRotation(frame, false, rotation);
    // A sampled rotation that is not of unit length would bring scale into the matrix, and so into
    // the delta.
    rotation.Normalize();
    rotation.ToMatrix(out);
    m3dV position = {0, 0, 0};
    root.SamplePosition(frame, false, position);
    out.m[3][0] = position.x;
    out.m[3][1] = position.y;
    out.m[3][2] = position.z;
}

}   // namespace

bool animSeqCursorRootDelta(const animSEQ_CURSOR& cursor, m3dMATR& out)
{
    const m3dANIM_RANGE* s = cursor.sequence;
    // Under 0.005 of a frame the cursor counts as standing still and gives no delta.
    if (std::fabs(cursor.frame - cursor.prevFrame) < 0.005f || !s || !HasTiming(*s) || !(s->flags & animSEQ_ROOT_MOVE))
        return false;
    const objTRACK* root = s->GetRootChannel();
    if (!root || !(root->flags & (objTRACK_POS | objTRACK_ROT)))
        return false;
    m3dMATR previous, current;
    // After a wrap prevFrame is the start frame, so the delta leaves out the jump from the end
    // back to the start.
    RootPlacement(*root, cursor.prevFrame, previous);
    RootPlacement(*root, cursor.frame, current);
    // previous * delta = current.
    m3dMATR::InverseMul(previous, current, out);
    return true;
}

bool animSeqCursorRootDelta(const animSEQ_CURSOR& cursor, m3dV& position, m3dQUAT& rotation)
{
    m3dMATR delta;
    if (!animSeqCursorRootDelta(cursor, delta))
        return false;
    rotation.SetFromMatrix(delta);
    rotation.Normalize();
    // The translation is in row 3, where RootPlacement puts it.
    position = {delta.m[3][0], delta.m[3][1], delta.m[3][2]};
    return true;
}
