// The commands the animation manager sends its runtime layers: each a
// body-set change (anm_body_set_change.h) addressed to a layer index
// (objBODY_SET_ALL_PARTS: every layer), whose kind is its message type id.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/anim/anm_body_part.h"
#include "engine/anim/anm_layer_msgmap.h"
#include "engine/m3d/m3d_matrix.h"

// A command class with no fields of its own.
template <class SELF>
class animLAYER_COMMAND : public objBODY_SET_CHANGE {
public:
    explicit animLAYER_COMMAND(int32_t layer) : objBODY_SET_CHANGE(layer) {}
    uint16_t GetKind() const override { return uint16_t(animMsgTypeId<SELF>()); }
};

// Play with a handle and a blend time (-1.0: the transition's or default).
class animCMD_EXT_PLAY final : public animLAYER_COMMAND<animCMD_EXT_PLAY> {
public:
    animCMD_EXT_PLAY(int32_t layer, const objBODY_KEY& key, float time)
        : animLAYER_COMMAND(layer), handle(key), blendTime(time)
    {
    }
    objBODY_KEY handle;
    float blendTime;
};

class animCMD_STOP final : public animLAYER_COMMAND<animCMD_STOP> {
    using animLAYER_COMMAND::animLAYER_COMMAND;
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

class animCMD_PLAY final : public animLAYER_COMMAND<animCMD_PLAY> {
    using animLAYER_COMMAND::animLAYER_COMMAND;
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
