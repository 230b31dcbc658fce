// The template parameter schema (animTPL_FLAGS): the names, kinds and
// positions of every parameter an animation sequence's record
// (animSEQ_PROPS, anm_seq_props.h) carries, and its handlers, which
// derive parameters and mirror some into the sequence's flag word.
//
// Positions once the schema is built (animTPL_FLAGS::Get; animInit builds
// it before any bank or project loads):
//   bool  0 USE_CAMERA_LOC, 1 USE_CAMERA_LOC_AS_ROOT, 2 ROT_RONLY,
//         3 POS_RONLY, 4 UP_ROT_RONLY, 5 UP_ROT_BY_AF, 6 STEP_TURNS,
//         7 HAND_PLACEMENT, 8 WPN_AIM_ORIENT, 9 WLN_MODE,
//         10 HANDLE_TURN_START, 11 HANDLE_TURN_STOP,
//         12 ENABLE_ADDITIONAL_POSE, 13 ENABLE_ADDITIONAL_LAYERS,
//         14 ENABLE_CHANGE_WPN, 15 ADDITIVE_TO_CHANNEL, 16 WPN_CHANNEL_ANIM,
//         17 ON_OFF_PROC_ANIM, 18 KEEP_LIN_SPEED, 19 ROOT_MOVE, 20 TERMINAL,
//         21 SELF_DESTROYER, 22 IS_FAKE, 23 IS_FAKE_SET
//   float 0 PLAY_RATE, 1 PLAY_RATE_MP, 2 LINEAR_SPEED, 3 TURN_SPEED,
//         4 LINEAR_DIST, 5 TIME_LEN
//   id    0 LAYER_ID, 1 PROC_ANIM_SET, 2 CAMERA_PRESET, 3 SHAKE_PRESET
//   enum  0 CYCLING (CYCLIC, NON_CYCLIC, REPLAY_CYCLIC), 1 MOTION
//         (UNDEFINED, START, LOOP, STOP, MOVE_2_AIM), 2 DIRECTION (UNDEFINED,
//         FRONT, BACK, LEFT, RIGHT, UP, DOWN, PAN_360, AIM_PIVOT),
//         3 SHOOTING_TYPE (UNDEFINED, DISABLED, FREE, SHOOTING,
//         SHOOTING_LIMITED, ACTION_FRAME, AIMED), 4 HIT_TYPE (UNDEFINED,
//         PLAY_DEATH, MAKE_RAGDOLL), 5 ITRC_TYPE (UNDEFINED, FREE,
//         FREE_CORRECTOR, LOCKED, CONSTRAINED, INHERIT_SPEED, PIVOT,
//         ROOTED_ANIM_AF)
// A stored enumeration value is its position in its type; 255 unset.
//
// The handlers beyond the base schema's: the finish also copies the
// record's ROOT_MOVE, TERMINAL and SELF_DESTROYER into the sequence's
// bits 0x1, 0x20, 0x80, sets LINEAR_DIST to the root displacement and
// the cycling bits from CYCLING; an id "PROC_ANIM_SET" "_BY_STATE_" or
// "CAMERA_PRESET" "UNDEFINED" is the null id; MOTION "LOOP" and ITRC_TYPE
// "INHERIT_SPEED" set LINEAR_SPEED to the root speed.
//
// Built once, then only read, from any thread.
#pragma once

#include <cstdint>

#include "engine/anim/anm_seq_props.h"

struct m3dANIM_RANGE;

class animTPL_FLAGS final : public animSEQ_PROP_NAMES {
public:
    // The schema, built on the first call.
    static const animTPL_FLAGS& Get();

    void Finish(animSEQ_PROPS& record) const override;
    // Sets the cycling bits of a sequence's flag word (animSEQ_CYCLIC,
    // _NON_CYCLIC, _REPLAY_CYCLIC) from the record's CYCLING.
    void SetCyclingBits(const animSEQ_PROPS& record, uint32_t& flags) const;
    void OnString(const char* key, const char* value, animSEQ_PROPS& record) const override;
    void OnEnum(const char* key, const char* value, animSEQ_PROPS& record) const override;

    // Positions of the names in their lists.
    int32_t useCameraLoc = -1, useCameraLocAsRoot = -1, rotROnly = -1, posROnly = -1, upRotROnly = -1, upRotByAf = -1,
            stepTurns = -1, handPlacement = -1, wpnAimOrient = -1, wlnMode = -1, handleTurnStart = -1,
            handleTurnStop = -1, enableAdditionalPose = -1, enableAdditionalLayers = -1, enableChangeWpn = -1,
            additiveToChannel = -1, wpnChannelAnim = -1, procAnimSet = -1, onOffProcAnim = -1, cameraPreset = -1,
            shakePreset = -1, layerIdCopy = -1, playRate = -1, playRateMp = -1, linearSpeed = -1, turnSpeed = -1,
            linearDist = -1, keepLinSpeed = -1, rootMove = -1, terminal = -1, selfDestroyer = -1;
    // Each enumeration: its type's position, then its values' in order.
    int32_t cycling[4] = {}, motion[6] = {}, direction[10] = {}, shootingType[8] = {}, hitType[4] = {},
            itrcType[9] = {};

private:
    animTPL_FLAGS();
};

// The distance the root travels over the sequence (its position at the
// end frame against the start frame); 0 for a sequence without timing or
// root position track, shorter than 0.01 s, or moving less than 1.0.
float animRootDisplacement(const m3dANIM_RANGE* sequence);
// The displacement over the sequence's length; 0 without displacement.
float animRootSpeed(const m3dANIM_RANGE* sequence);
