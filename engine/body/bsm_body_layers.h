// The animation layers of a character's body as its queries see them:
// layer n is part n of the instance's animation set, its template the
// template parameters (animSEQ_PROPS) of the animation it plays, its weight
// the part's blend weight. The visitors (bodyLAYER_VISITOR) walk the layers
// that play an animation and sum what they read, without allocating; the
// body's aggregate queries (bfsmBODY::GetAnimVelocity, GetShootingFlags)
// are made of them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

class objBODY_SET;
struct animSEQ_PROPS;
struct objBODY_PLAY_RECORD;

// The values of the template enumerations the body reads, by their
// position in their type; bodyTPL_UNSET for a template without the value
// (or without a template).
inline constexpr uint8_t bodyTPL_UNSET = 255;
enum bodyMOTION : uint8_t {
    bodyMOTION_UNDEFINED,
    bodyMOTION_START,
    bodyMOTION_LOOP,
    bodyMOTION_STOP,
    bodyMOTION_MOVE_2_AIM
};
enum bodyDIRECTION : uint8_t {
    bodyDIRECTION_UNDEFINED,
    bodyDIRECTION_FRONT,
    bodyDIRECTION_BACK,
    bodyDIRECTION_LEFT,
    bodyDIRECTION_RIGHT,
    bodyDIRECTION_UP,
    bodyDIRECTION_DOWN,
    bodyDIRECTION_PAN_360,
    bodyDIRECTION_AIM_PIVOT,
};
enum bodySHOOTING_TYPE : uint8_t {
    bodySHOOTING_UNDEFINED,
    bodySHOOTING_DISABLED,
    bodySHOOTING_FREE,
    bodySHOOTING_SHOOTING,
    bodySHOOTING_LIMITED,
    bodySHOOTING_ACTION_FRAME,
    bodySHOOTING_AIMED,
};
enum bodyITRC_TYPE : uint8_t {
    bodyITRC_UNDEFINED,
    bodyITRC_FREE,
    bodyITRC_FREE_CORRECTOR,
    bodyITRC_LOCKED,
    bodyITRC_CONSTRAINED,
    bodyITRC_INHERIT_SPEED,
    bodyITRC_PIVOT,
    bodyITRC_ROOTED_ANIM_AF,
};

// A template's parameters by their schema positions (animTPL_FLAGS): false,
// 0, the null id for a null template or a position it lacks.
bool bodyTplBool(const animSEQ_PROPS* props, int32_t slot);
float bodyTplFloat(const animSEQ_PROPS* props, int32_t slot);
dsSTRID bodyTplId(const animSEQ_PROPS* props, int32_t slot);
// The template enumerations, by their rows of the schema.
enum bodyTPL_ENUM : int32_t {
    bodyTPL_CYCLING,
    bodyTPL_MOTION,
    bodyTPL_DIRECTION,
    bodyTPL_SHOOTING_TYPE,
    bodyTPL_HIT_TYPE,
    bodyTPL_ITRC_TYPE,
};
// The value's position in its type; bodyTPL_UNSET when unset or unknown.
uint8_t bodyTplEnum(const animSEQ_PROPS* props, bodyTPL_ENUM type);

// One layer: its position, the template of what it plays (null: none),
// its play record and blend weight.
struct bodyLAYER {
    int32_t index = -1;
    const animSEQ_PROPS* props = nullptr;
    const objBODY_PLAY_RECORD* record = nullptr;
    float weight = 0.0f;
};

class bodyLAYER_VISITOR {
public:
    virtual void Visit(const bodyLAYER& layer) = 0;

protected:
    ~bodyLAYER_VISITOR() = default;
};

// Calls the visitor on every layer of the set that plays an animation (an
// active play record), in order; nothing for a null set.
void bodyVisitLayers(const objBODY_SET* set, bodyLAYER_VISITOR& visitor);
// Layer n of the set; index -1 (and nothing else filled) when the set has
// no such layer or it plays nothing.
bodyLAYER bodyLayerAt(const objBODY_SET* set, int32_t index);
