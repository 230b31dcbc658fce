#include "engine/anim/anm_layer_runtime.h"

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/obj/m3d_anim_range.h"

namespace {

// Hands the cursor's events to the set's marks for the record's animation.
class EVENT_MARKER final : public animNODE_RUNTIME {
public:
    EVENT_MARKER(objBODY_SET& set, const objBODY_PLAY_RECORD& record) : m_set(set), m_record(record) {}
    void OnSequenceEvent(int32_t event) override { m_set.MarkEvent(m_record, event); }

private:
    objBODY_SET& m_set;
    const objBODY_PLAY_RECORD& m_record;
};

template <class COMMAND>
const COMMAND* As(const objBODY_SET_CHANGE& change)
{
    return change.GetKind() == uint16_t(animMsgTypeId<COMMAND>()) ? static_cast<const COMMAND*>(&change) : nullptr;
}

}   // namespace

animLAYER_RUNTIME::animLAYER_RUNTIME(animLAYER_KIND kind) : m_kind(kind) {}

void animLAYER_RUNTIME::Play(const objBODY_KEY& handle, int32_t playback, float time, float speed, uint32_t& result)
{
    cursor = animSEQ_CURSOR();
    m_playback = animPLAYBACK_NONE;
    // The set is the bank of its animations.
    if (!bodySet || !bodySet->GetSequence(handle))
        return;
    animSeqCursorStart(cursor, *bodySet, handle, time);
    cursor.playRate = speed;
    if (playback == animPLAYBACK_CYCLE)
        cursor.flags |= animCURSOR_CYCLIC;
    m_playback = playback;
    result |= objBODY_RESULT_DIRTY;
}

void animLAYER_RUNTIME::ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result)
{
    if (const auto* play = As<animCMD_PLAY>(change)) {
        Play(play->handle, play->playback, play->time, 1.0f, result);
    } else if (const auto* ext = As<animCMD_EXT_PLAY>(change)) {
        Play(ext->handle, ext->playback, ext->time, ext->speed, result);
    } else if (const auto* stop = As<animCMD_STOP>(change)) {
        if (cursor.IsBound() && (stop->handle.index == -1 || PlaysHandle(stop->handle))) {
            cursor = animSEQ_CURSOR();
            result |= objBODY_RESULT_DIRTY;
        }
    } else if (const auto* pause = As<animCMD_PAUSE>(change)) {
        if (PlaysHandle(pause->handle))
            cursor.flags |= animCURSOR_PAUSED;
    } else if (const auto* resume = As<animCMD_RESUME>(change)) {
        if (PlaysHandle(resume->handle))
            cursor.flags &= ~animCURSOR_PAUSED;
    } else if (const auto* setTime = As<animCMD_SET_TIME>(change)) {
        if (PlaysHandle(setTime->handle)) {
            const float length = cursor.sequence->duration;
            const float t = setTime->time;
            // A time that is not a number goes to the start.
            cursor.time = t > length ? length : (t >= 0.0f ? t : 0.0f);
            cursor.frame = cursor.sequence->FrameAtTime(cursor.time);
            cursor.prevFrame = cursor.frame;
            result |= objBODY_RESULT_DIRTY;
        }
    }
    SyncRecord();
}

void animLAYER_RUNTIME::UpdateStep(const objBODY_STEP& step, uint32_t& result)
{
    if (!cursor.IsBound() || !bodySet)
        return;
    const float before = cursor.frame;
    if (m_playback == animPLAYBACK_MANUAL) {
        cursor.prevFrame = cursor.frame;
    } else {
        animSeqCursorAdvance(cursor, step.dt);
        animSeqCursorSettle(cursor);
    }
    SyncRecord();
    EVENT_MARKER marker(*bodySet, m_record);
    animSeqCursorEvents(cursor, marker);
    // The begin event is reported once, by the first update.
    cursor.flags &= ~animCURSOR_STARTED;
    if (cursor.frame != before)
        result |= objBODY_RESULT_DIRTY;
}

void animLAYER_RUNTIME::SyncRecord()
{
    m_record = objBODY_PLAY_RECORD{cursor.handle,    cursor.IsBound(), cursor.time,
                                   cursor.prevFrame, cursor.frame,     (cursor.flags & animCURSOR_CYCLIC) != 0};
}

const objBODY_PLAY_RECORD* animLAYER_RUNTIME::GetPlayRecord() const { return cursor.IsBound() ? &m_record : nullptr; }

void animLAYER_RUNTIME::FillKey(objBODY_KEY& out) const
{
    out = cursor.IsBound() ? cursor.handle : objBODY_KEY{-1, -1};
}

bool animLAYER_RUNTIME::TakesPlainPlay() const { return m_kind != animLAYER_KIND::MAIN_MULTI_STITCH; }

bool animLAYER_RUNTIME::RootDelta(m3dV& translation, m3dQUAT& rotation) const
{
    if (!cursor.IsBound() || !(cursor.sequence->flags & m3dRANGE_ROOT_MOTION))
        return false;
    return animSeqCursorRootDelta(cursor, translation, rotation);
}
