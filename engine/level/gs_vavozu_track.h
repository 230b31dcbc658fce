// Cinematic track playback rules: which anim event a track plays at a frame,
// the animation phase it gives, when an owned actor must exist, and the
// camera lens a camera node's scale encodes.
//
// Positions are in frames: tf = frame + fraction x 30.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/level/gs_vavozu_desc.h"

// phase - trunc(phase): the whole passes dropped, the sign kept. The
// processor's truncating conversion does it for any phase a cinematic
// reaches; the library's trunc only beyond that.
inline float gsVavozuFractionalPart(float phase)
{
    if (std::fabs(phase) < 1.0e9f)
        return phase - static_cast<float>(static_cast<int64_t>(phase));
    return phase - std::trunc(phase);
}

// The animation phase in [0, 1] of `event` at position `tf`, for an
// animation `lengthFrames` long. Direct timing counts from the event's start
// plus animOfs and wraps with animLoop, else holds at 1; scaled timing plays
// animScale passes over start .. end and wraps.
inline float gsVavozuAnimPhase(const gsVAVOZU_ANIM_EVENT& event, float tf, float lengthFrames)
{
    if (event.timing == gsVAVOZU_ANIM_EVENT::TIMING_DIRECT) {
        if (lengthFrames <= 0.0f)
            return 0.0f;
        const float phase = (tf - static_cast<float>(event.start) + static_cast<float>(event.animOfs)) / lengthFrames;
        return event.animLoop ? gsVavozuFractionalPart(phase) : std::min(phase, 1.0f);
    }
    const int span = event.end - event.start;
    if (span <= 0)
        return 0.0f;
    const float phase = (tf - static_cast<float>(event.start)) / static_cast<float>(span) * event.animScale;
    return gsVavozuFractionalPart(phase);
}

// An owned actor without a constraint is needed while its first anim track
// has an event with start - 1 <= frame <= end + 1.
bool gsVavozuOwnedActorNeeded(const gsVAVOZU_ITEM& item, int frame);

// The outcome of choosing a track's event at a frame.
struct gsVAVOZU_EVENT_CHOICE {
    int chosen = -1;      // the last examined event that covers the frame, -1: none
    bool found = false;   // `chosen` is the current event (kept or newly found)
};

// Walks `track` in order over the events covering `frame` (start <= frame <
// end): one that is `current` is kept; another whose animation `lookup` finds
// (it stores the layer handle) becomes current and ends the walk; a missing
// one is passed over, the layer staying on its previous handle.
template <class LOOKUP>
gsVAVOZU_EVENT_CHOICE gsVavozuChooseEvent(const gsVAVOZU_ANIM_TRACK& track, int frame, int current, LOOKUP&& lookup)
{
    gsVAVOZU_EVENT_CHOICE choice;
    for (int i = 0; i < static_cast<int>(track.size()); ++i) {
        const gsVAVOZU_ANIM_EVENT& event = track[static_cast<size_t>(i)];
        if (event.start > frame || frame >= event.end)
            continue;
        choice.chosen = i;
        if (i == current || lookup(event.animName)) {
            choice.found = true;
            return choice;
        }
    }
    return choice;
}

// Sets the state's kept range (gsVAVOZU_TRACK_STATE) for its current event,
// worked out around `frame`: the frames over which gsVavozuChooseEvent
// answers that event found with no lookup, whatever the lookup would say.
// There the event covers the frame and no event before it in the track
// does (an event before it is walked first and, covering, looked up); the
// range is empty when an event before it covers `frame`.
void gsVavozuKeepChoice(const gsVAVOZU_ANIM_TRACK& track, int frame, gsVAVOZU_TRACK_STATE& state);

// The lens a camera node's axis lengths encode: the field of view in degrees
// is the x length, the roll in degrees the y length less 1000.
struct gsVAVOZU_LENS {
    float fovDegrees;
    float rollDegrees;
};

gsVAVOZU_LENS gsVavozuCameraLens(float scaleX, float scaleY);

// The value of the layer release a track without an event applies.
inline constexpr float gsVAVOZU_LAYER_RELEASE = 0.33f;
