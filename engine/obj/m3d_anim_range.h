// Animation ranges (m3dANIM_RANGE): one playable stretch of a template
// animation: first and last frame, direction, duration, looping, the clip
// whose channels animate the nodes, and a list of frame events whose texts
// carry "&name" tags. A range is built from a template sequence
// (objANIM_SEQUENCE, obj_track.h): its frames and markers become the
// range's frames and events. The animation layers map playback time to
// frames through it and fire the events passed since the previous update.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/obj_track.h"

// Range flag bits.
inline constexpr uint32_t m3dRANGE_ROOT_MOTION = 0x1;
inline constexpr uint32_t m3dRANGE_VALID = 0x100;
inline constexpr uint32_t m3dRANGE_FORWARD = 0x200;
inline constexpr uint32_t m3dRANGE_SHARED_CLIP = 0x400;

// Events a range accepts: indices from this one on are refused, so data
// cannot grow the list without bound.
inline constexpr int32_t m3dRANGE_MAX_EVENTS = 4096;

// A frame event: its frame, its text and the tags parsed from the text
// (sorted by id, no duplicates).
struct m3dANIM_EVENT {
    int32_t frame = 0;
    dsSTRING text;
    dsVECTOR<dsSTRID> tags;
};

// A clip's channel array: a template animation's track table (track i
// animating the node whose id is i, or the id the remap table gives).
using m3dANIM_CLIP = objTEMPLATE_ANIM;
using m3dANIM_CHANNEL = objTRACK;

struct m3dANIM_RANGE {
    dsSTRING name;
    int32_t partIndex = 0;   // the index of the part that plays the range
    float startFrame = 0.0f;
    float endFrame = 0.0f;
    float loopOffset = 0.0f;    // above 0.5 the frame wraps around the range
    float frameLength = 0.0f;   // frames covered; |end - start| while below 0.1
    float duration = 0.0f;      // playback time; at least 1e-4 when evaluated
    dsVECTOR<m3dANIM_EVENT> events;
    uint32_t flags = 0;                   // m3dRANGE_...
    int32_t layerIndex = 0;               // the animation layer that plays it
    const m3dANIM_CLIP* clip = nullptr;   // not owned

    // A range over a template sequence: its name and frames, one event per
    // used marker (frame and name as the event's text), the direction
    // flags; the clip is the given one.
    static m3dANIM_RANGE FromSequence(const objANIM_SEQUENCE& sequence, const m3dANIM_CLIP* clip);

    bool IsValid() const { return (flags & m3dRANGE_VALID) != 0; }
    bool IsForward() const { return (flags & m3dRANGE_FORWARD) != 0; }

    // Sets the valid and forward flags from start and end (equal frames
    // leave the range invalid) and, while the frame length is below 0.1,
    // sets it to the distance between them.
    void UpdateDirection();
    // The frame at playback time t: time [0, duration] maps onto the frames
    // from start to end (clamped); with a loop offset above 0.5 the offset
    // is added and the frame wrapped into the range. 0 for an invalid range.
    float FrameAtTime(float t);
    // The playback time of a frame (clamped to [0, duration]); 0 invalid.
    float TimeOfFrame(float frame) const;
    // Whether moving from frame `from` to frame `to` passes frame f,
    // wrapping around the range when the move goes against its direction;
    // false for an invalid range or a move shorter than 0.0005.
    bool IsFramePassed(float f, float from, float to) const;

    // Event i's frame, time, passing, text and tags; beyond the list the
    // frame counts as 0, the text is empty and the tag set is empty.
    int32_t GetEventFrame(int32_t i) const;
    float GetEventTime(int32_t i) const;
    bool IsEventPassed(int32_t i, float from, float to) const;
    const dsSTRING& GetEventText(int32_t i) const;
    const dsVECTOR<dsSTRID>& GetEventTags(int32_t i) const;
    // Stores event i's frame and text and parses its tags, growing the list
    // to i + 1 events. Beyond the list, a frame not above 0 with an empty
    // text changes nothing. False (and nothing changes) for i outside
    // 0..m3dRANGE_MAX_EVENTS - 1.
    bool SetEvent(int32_t i, int32_t frame, const char* text);
    // The same sharing the text's block; a list or tag set that has no room
    // yet takes it from `arena` (the heap when null), so that a range built
    // in bulk (a bank's) costs no heap block per event. Copies of the range
    // copy their lists to the heap. `tags`, when given, are the text's tags
    // as the caller parsed them before (copied in, the text not parsed).
    bool SetEvent(int32_t i, int32_t frame, const dsSTRING& text, dsARENA* arena,
                  const dsVECTOR<dsSTRID>* tags = nullptr);
    void ClearEvents() { events.Clear(); }
    // Whether every event frame above 0 lies between start and end.
    bool EventsInRange() const;
    // The root-motion channel of the range's clip (m3dRANGE_ROOT_MOTION
    // says whether it moves anything); null without a clip.
    const m3dANIM_CHANNEL* GetRootChannel() const { return clip ? &clip->rootMotion : nullptr; }
};

// The tags of an event text: the text is split at commas; in each piece
// the part after its first '&', trimmed of characters up to code 32 at both
// ends, is a tag when it is not empty and made only of 0-9, A-Z, a-z and
// '_'. Tags go into `out` sorted by id, each once (out is emptied first).
// An `out` without room takes it from `arena` when one is given.
void m3dParseEventTags(const char* text, dsVECTOR<dsSTRID>& out, dsARENA* arena = nullptr);
