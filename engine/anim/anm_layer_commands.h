// The commands the animation manager sends its runtime layers: each a
// body-set change (anm_body_set_change.h) addressed to a layer index
// (objBODY_SET_ALL_PARTS: every layer), whose kind is its message type id.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_body_part.h"
#include "engine/anim/anm_layer_msgmap.h"
#include "engine/m3d/m3d_matrix.h"

// Playback types of the play commands: NONE and CLAMP play once and stop
// at the end, CYCLE wraps, MANUAL leaves the time to set-time commands.
enum : int32_t {
    animPLAYBACK_NONE = 0,
    animPLAYBACK_CLAMP = 1,
    animPLAYBACK_CYCLE = 2,
    animPLAYBACK_MANUAL = 3,
};

// "cycle" 2, "clamp" 1, "manual" 3, any other text (null, "" or another
// case) 0.
int32_t animParsePlayback(const char* text);

// A command class with no fields of its own.
template <class SELF>
class animLAYER_COMMAND : public objBODY_SET_CHANGE {
public:
    explicit animLAYER_COMMAND(int32_t layer) : objBODY_SET_CHANGE(layer) {}
    uint16_t GetKind() const override { return uint16_t(animMsgTypeId<SELF>()); }
};

// Play with a handle and a blend time (-1.0: the transition's or default),
// from a start time at a play rate.
class animCMD_EXT_PLAY final : public animLAYER_COMMAND<animCMD_EXT_PLAY> {
public:
    animCMD_EXT_PLAY(int32_t layer, const objBODY_KEY& key, float blend, int32_t type = animPLAYBACK_NONE,
                     float start = 0.0f, float rate = 1.0f)
        : animLAYER_COMMAND(layer), handle(key), blendTime(blend), playback(type), time(start), speed(rate)
    {
    }
    objBODY_KEY handle;
    float blendTime;
    int32_t playback;
    float time;
    float speed;
};

// Stops the handle's sequence on the layer; index -1 stops whatever it plays.
class animCMD_STOP final : public animLAYER_COMMAND<animCMD_STOP> {
public:
    explicit animCMD_STOP(int32_t layer, const objBODY_KEY& key = {-1, -1}) : animLAYER_COMMAND(layer), handle(key) {}
    objBODY_KEY handle;
};

// Pause and resume the handle's sequence when the layer plays it.
class animCMD_PAUSE final : public animLAYER_COMMAND<animCMD_PAUSE> {
public:
    animCMD_PAUSE(int32_t layer, const objBODY_KEY& key) : animLAYER_COMMAND(layer), handle(key) {}
    objBODY_KEY handle;
};

class animCMD_RESUME final : public animLAYER_COMMAND<animCMD_RESUME> {
public:
    animCMD_RESUME(int32_t layer, const objBODY_KEY& key) : animLAYER_COMMAND(layer), handle(key) {}
    objBODY_KEY handle;
};

// Moves the handle's sequence, when the layer plays it, to a time (kept
// within the sequence's length).
class animCMD_SET_TIME final : public animLAYER_COMMAND<animCMD_SET_TIME> {
public:
    animCMD_SET_TIME(int32_t layer, const objBODY_KEY& key, float at) : animLAYER_COMMAND(layer), handle(key), time(at)
    {
    }
    objBODY_KEY handle;
    float time;
};

// Capture the current pose; with an object index 0 or more the matrix is
// that object's new local matrix.
class animCMD_POSE_CAPTURE final : public animLAYER_COMMAND<animCMD_POSE_CAPTURE> {
public:
    explicit animCMD_POSE_CAPTURE(int32_t layer, int32_t object = -1, std::optional<m3dMATR> local = {})
        : animLAYER_COMMAND(layer), objectIndex(object), matrix(local)
    {
    }
    int32_t objectIndex;
    std::optional<m3dMATR> matrix;
};

class animCMD_LAYER_FADE_OUT final : public animLAYER_COMMAND<animCMD_LAYER_FADE_OUT> {
    using animLAYER_COMMAND::animLAYER_COMMAND;
};

// The layer reported itself finished: it becomes inactive.
class animCMD_LAYER_DONE final : public animLAYER_COMMAND<animCMD_LAYER_DONE> {
    using animLAYER_COMMAND::animLAYER_COMMAND;
};

// Play a handle's sequence with a playback type from a start time.
class animCMD_PLAY final : public animLAYER_COMMAND<animCMD_PLAY> {
public:
    explicit animCMD_PLAY(int32_t layer, const objBODY_KEY& key = {-1, -1}, int32_t type = animPLAYBACK_NONE,
                          float start = 0.0f)
        : animLAYER_COMMAND(layer), handle(key), playback(type), time(start)
    {
    }
    objBODY_KEY handle;
    int32_t playback;
    float time;
};

// Plays a weighted mix of 2 to animMULTI_PLAY_MAX sequences on a main
// layer (a multi-mix of its tree, made once per list of sequences and
// kept; a play of the same list only takes the new weights). The first
// sequence is the main one: its play state answers for the layer. Entry
// i gets weights[i] over their sum. With fewer than two sequences, or a
// first one the layer does not hold, it is a plain play of the first
// (nothing: a stop).
inline constexpr int32_t animMULTI_PLAY_MAX = 3;
class animCMD_MULTI_PLAY final : public animLAYER_COMMAND<animCMD_MULTI_PLAY> {
public:
    explicit animCMD_MULTI_PLAY(int32_t layer) : animLAYER_COMMAND(layer) {}
    objBODY_KEY handles[animMULTI_PLAY_MAX] = {{-1, -1}, {-1, -1}, {-1, -1}};
    float weights[animMULTI_PLAY_MAX] = {};
    int32_t count = 0;
    int32_t playback = animPLAYBACK_NONE;
    float time = 0.0f;
};

// What the full play command asks of a layer's request: the transition
// mode, the target, its start, the play rate and the interrupt list with
// its list-mode byte (anim_transition.h).
struct animFULL_REQUEST {
    int32_t tran = animTRAN_DEFAULT;
    objBODY_KEY target{-1, -1};
    int32_t startKind = animSTART_DEFAULT;
    float startTime = 0.0f;
    float playRate = 1.0f;
    dsVECTOR<objBODY_KEY> interrupts;
    uint8_t listMode = 0;
};

// Plays through the whole request: mode, start, rate and interrupt list.
class animCMD_FULL_PLAY final : public animLAYER_COMMAND<animCMD_FULL_PLAY> {
public:
    animCMD_FULL_PLAY(int32_t layer, animFULL_REQUEST full) : animLAYER_COMMAND(layer), request(std::move(full)) {}
    animFULL_REQUEST request;
};

class animCMD_CINE_PLAY final : public animLAYER_COMMAND<animCMD_CINE_PLAY> {
    using animLAYER_COMMAND::animLAYER_COMMAND;
};

class animCMD_TIMED_FADE_OUT final : public animLAYER_COMMAND<animCMD_TIMED_FADE_OUT> {
public:
    animCMD_TIMED_FADE_OUT(int32_t layer, float time) : animLAYER_COMMAND(layer), blendTime(time) {}
    float blendTime;
};

class animCMD_LAYER_CHECK final : public animLAYER_COMMAND<animCMD_LAYER_CHECK> {
    using animLAYER_COMMAND::animLAYER_COMMAND;
};
