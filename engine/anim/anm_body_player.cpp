// The state machines' sequence player on an animation set: play, set-time
// and stop commands to the layer that plays an animation, the updates,
// and what the layer plays.
#include <algorithm>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_main_layer.h"

anmSEQ_KEY objBODY_SET::AddSequence(const char* name, float start, float end)
{
    if (m_parts.IsEmpty()) {
        auto* layer = new animMAIN_LAYER();
        layer->instance = m_instance;
        layer->SetBodySet(this);
        m_parts.Push(PART_ENTRY{dsSTRID("MainLayer"), layer});
    }
    m3dANIM_RANGE& range = m_ranges.PushDefault();
    range.name = name ? name : "";
    range.startFrame = start;
    range.endFrame = end;
    // The length stays positive for a reversed span too: start 30 and end 10 give 20, while the
    // frames keep their order.
    range.duration = end > start ? end - start : start - end;
    range.UpdateDirection();
    m_marks.AddAnimation();
    return objBODY_KEY::FromIndex(m_ranges.Count() - 1);
}

const char* objBODY_SET::SequenceName(int32_t index) const
{
    const m3dANIM_RANGE* range = FindPart(objBODY_KEY::FromIndex(index));
    return range ? range->name.CStr() : "";
}

const objBODY_PLAY_RECORD* objBODY_SET::PlayingRecord(const anmSEQ_KEY& key, int32_t* layer) const
{
    const int32_t index = GetPartIndexCached(key);
    const objBODY_PLAY_RECORD* record = GetPartPlayRecord(index);
    // The layer's record can be inactive or belong to another animation, so both are checked. The
    // index is written only on success.
    if (!record || !record->active || !(record->key == key))
        return nullptr;
    if (layer)
        *layer = index;
    return record;
}

float objBODY_SET::PlayEnd(int32_t layer, const anmSEQ_KEY& key) const
{
    // An entry exists only where a play command cut the animation short. The key is compared as
    // well as the layer because Stop leaves the entry behind.
    for (const PLAY_END& end : m_playEnds)
        if (end.layer == layer && end.key == key)
            return end.time;
    const m3dANIM_RANGE* range = FindPart(key);
    return range ? range->duration : 0.0f;
}

void objBODY_SET::Play(const anmPLAY_COMMAND& command)
{
    m3dANIM_RANGE* range = GetRange(command.sequence);
    const int32_t layer = command.layer >= 0 ? command.layer : GetPartIndexCached(command.sequence);
    if (!range || !GetPart(layer))
        return;
    // Recorded only past the checks, so a refused command changes neither the last play nor the
    // count.
    m_lastPlay = command;
    ++m_playCount;
    // The start offset runs in the playing direction: 5 from start frame 30 is frame 35 going
    // forward and 25 going backward.
    const float start = range->TimeOfFrame(range->startFrame + (range->IsForward() ? command.start : -command.start));
    const int32_t playback = command.mode == anmPLAY_MANUAL ? animPLAYBACK_MANUAL : animPLAYBACK_CLAMP;
    // Drops the layer's old end, whichever animation it was for, so a layer has at most one entry.
    // Stepping i back after an erase rechecks that slot.
    for (int32_t i = 0; i < m_playEnds.Count(); ++i)
        if (m_playEnds[i].layer == layer)
            m_playEnds.Erase(i--);
    // A negative end, or one at or past the duration, stores nothing and PlayEnd falls back to the
    // duration. An end before the start is raised to it: playback times start 10 and end 5 hold at
    // 10.
    if (command.end >= 0.0f) {
        const float end = range->TimeOfFrame(command.end);
        if (end < range->duration)
            m_playEnds.Push(PLAY_END{layer, command.sequence, std::max(end, start)});
    }
    Apply(animCMD_EXT_PLAY(layer, command.sequence, -1.0f, playback, start, command.speed));
}

void objBODY_SET::SetTime(const anmSET_TIME_COMMAND& command)
{
    int32_t layer = -1;
    if (!PlayingRecord(command.sequence, &layer))
        return;
    const m3dANIM_RANGE* range = FindPart(command.sequence);
    if (!range)
        return;
    const float time = std::min(range->TimeOfFrame(command.time), PlayEnd(layer, command.sequence));
    Apply(animCMD_SET_TIME(layer, command.sequence, time));
}

void objBODY_SET::Advance(float dt)
{
    uint32_t out = 0;
    Update(dt, 1.0f, 0, out);
    // The update can overshoot a stored end: with an end of 12, a step reaching 12.4 is set back
    // to 12 and then paused.
    for (const PLAY_END& end : m_playEnds) {
        const objBODY_PLAY_RECORD* record = GetPartPlayRecord(end.layer);
        if (record && record->active && record->key == end.key && record->time >= end.time) {
            Apply(animCMD_SET_TIME(end.layer, end.key, end.time));
            Apply(animCMD_PAUSE(end.layer, end.key));
        }
    }
}

void objBODY_SET::Stop(const anmSEQ_KEY& key)
{
    int32_t layer = -1;
    if (PlayingRecord(key, &layer))
        Apply(animCMD_STOP(layer, key));
}

void objBODY_SET::HoldFrame(const anmSEQ_KEY& key, float frame)
{
    // If Play refuses the key, SetTime finds no playing record and does nothing.
    if (!PlayingRecord(key)) {
        anmPLAY_COMMAND play;
        play.sequence = key;
        play.mode = anmPLAY_MANUAL;
        Play(play);
    }
    SetTime(anmSET_TIME_COMMAND{key, frame});
}

bool objBODY_SET::IsAtEnd(const anmSEQ_KEY& key) const
{
    int32_t layer = -1;
    const objBODY_PLAY_RECORD* record = PlayingRecord(key, &layer);
    return record && record->time >= PlayEnd(layer, key);
}

bool objBODY_SET::IsActive(const anmSEQ_KEY& key) const { return PlayingRecord(key) != nullptr; }

float objBODY_SET::GetTime(const anmSEQ_KEY& key) const
{
    const objBODY_PLAY_RECORD* record = PlayingRecord(key);
    // Answers the record's frame, not the playback time that IsAtEnd compares.
    return record ? record->toFrame : -1.0f;
}
