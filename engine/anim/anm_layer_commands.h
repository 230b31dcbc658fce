// The commands the animation manager and the body states send its runtime
// layers: each a body-set change (anm_body_set_change.h) addressed to a
// layer index (objBODY_SET_ALL_PARTS: every layer but the set's skipped,
// special ones; another negative index none), whose kind is its message
// type id. A command is built on the sender's stack and handed to
// objBODY_SET::Apply; its out fields are read back afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_body_part.h"
#include "engine/anim/anm_layer_msgmap.h"
#include "engine/m3d/m3d_matrix.h"

// Playback types of the play commands: NONE plays as the sequence is made
// (it wraps unless the sequence is marked non-cyclic), CLAMP plays once and
// stops at the end, CYCLE wraps, MANUAL leaves the time to set-time
// commands. The body states ask with NONE for their loops and one-shots
// alike, so a sequence's own cycling decides.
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
    explicit animCMD_STOP(int32_t layer = objBODY_SET_ALL_PARTS, const objBODY_KEY& key = {-1, -1})
        : animLAYER_COMMAND(layer), handle(key)
    {
    }
    objBODY_KEY handle;
};

// Stops the layer's sequence at once, without a fade (the action states'
// forced stop on leaving).
class animCMD_FORCE_STOP final : public animLAYER_COMMAND<animCMD_FORCE_STOP> {
public:
    explicit animCMD_FORCE_STOP(int32_t layer = objBODY_SET_ALL_PARTS) : animLAYER_COMMAND(layer) {}
};

// The reset of the animation blending the body states and the body's reset
// send to every layer (objBODY_SET_ALL_PARTS by default).
class animCMD_RESET final : public animLAYER_COMMAND<animCMD_RESET> {
public:
    explicit animCMD_RESET(int32_t layer = objBODY_SET_ALL_PARTS) : animLAYER_COMMAND(layer) {}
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

// The body states' name for the capture: object index -1 and no matrix
// only take the current pose to blend from.
using animCMD_CAPTURE_POSE = animCMD_POSE_CAPTURE;

// The multi-mix commands of a blend-tree layer (animMULTI_MIX_LIST,
// anm_blend_tree.h). Add makes a multi-mix of the entries, the entry at
// mainIndex its main sequence, and answers its key (-1: none made); Play
// plays the key's multi-mix and answers its main sequence ({-1, -1} for a
// key without one); Weights gives it new weights; Remove removes it. A
// command's arrays are its own and go with it, applied or not.
class animCMD_MULTI_MIX_ADD final : public animLAYER_COMMAND<animCMD_MULTI_MIX_ADD> {
public:
    explicit animCMD_MULTI_MIX_ADD(int32_t layer = -1) : animLAYER_COMMAND(layer) {}
    int32_t mainIndex = 0;
    dsVECTOR<animMULTI_MIX_ENTRY> entries;
    mutable int32_t key = -1;   // out
};

class animCMD_MULTI_MIX_REMOVE final : public animLAYER_COMMAND<animCMD_MULTI_MIX_REMOVE> {
public:
    explicit animCMD_MULTI_MIX_REMOVE(int32_t layer = -1, int32_t mixKey = -1) : animLAYER_COMMAND(layer), key(mixKey)
    {
    }
    int32_t key;
};

class animCMD_MULTI_MIX_PLAY final : public animLAYER_COMMAND<animCMD_MULTI_MIX_PLAY> {
public:
    explicit animCMD_MULTI_MIX_PLAY(int32_t layer = -1, int32_t mixKey = -1) : animLAYER_COMMAND(layer), key(mixKey) {}
    int32_t key;
    mutable objBODY_KEY mainSequence{-1, -1};   // out
};

class animCMD_MULTI_MIX_WEIGHTS final : public animLAYER_COMMAND<animCMD_MULTI_MIX_WEIGHTS> {
public:
    explicit animCMD_MULTI_MIX_WEIGHTS(int32_t layer = -1, int32_t mixKey = -1) : animLAYER_COMMAND(layer), key(mixKey)
    {
    }
    int32_t key;
    dsVECTOR<float> weights;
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
