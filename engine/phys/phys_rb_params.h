// physRB_PARAMS: the settings a body set takes from its entity class's
// rigid-body description, read once with the class and shared read-only
// by every entity of it (physRB_HKX_DESC, engine/physactor/phys_rb_desc.h,
// fills it from the class's parameter section).
//
// A float of -1 turns its feature off; the two distances are kept squared
// so that their users compare squared distances and never take a root.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

// Bit numbers of the 64-bit flag set (0-31 the low word, 32-63 the high).
enum physRB_FLAG : uint32_t {
    physRB_NO_UPDATE = 0,
    physRB_NO_TRANSLATE = 1,
    physRB_NO_CHECK_ANIMATE = 2,
    physRB_KEEP_ON_RESET = 3,   // no key sets it; the breakable set-up reads it
    physRB_NO_ANY_COLLISIONS = 4,
    physRB_NO_SELF_COLLISIONS = 5,
    physRB_AFFECTED_BY_PLAYER = 6,
    physRB_SELF_COLLISIONS_ALWAYS = 7,
    physRB_AUTO_ANIM_SWITCH = 8,
    physRB_NO_ANGULAR_AXIS = 9,   // the hit spin turns about a random axis
    physRB_NOTIFY_AI_ON_MOVEMENT = 10,
    physRB_NOTIFY_ON_FLOOR_CRASH = 11,
    physRB_BALLOON = 12,
    physRB_NEW_DAMAGE = 13,
    physRB_HIDE_WHEN_WATCHED = 14,
    physRB_AFFECTED_DYNAMIC = 15,
    physRB_NO_TERM_EVEN_ZERO_BODIES = 16,
    physRB_WATCH_OBB_PERSONAL_LOGIC = 17,
    physRB_ZERO_G_FLIGHTS_BLOCKER = 18,
    physRB_CAN_STAND = 19,
    physRB_DONT_ATTACH_ON_INIT = 20,
    physRB_CORPSE_FROM_HKX = 21,   // the companion's template is the asset name alone
    physRB_USE_LAST_CDT_INFO = 22,
    physRB_SKIP_OBB_CALC = 23,
    physRB_MP_SYNC_UPDATE = 24,
    physRB_CALC_OBB_FROM_START_ACTOR = 25,
    physRB_ALWAYS_COLLIDE_VS_THROWN = 26,
    physRB_SHIELD = 27,
    physRB_KEEP_ANIM_MODE_ON_END_FOLLOW = 28,
    physRB_HIT_WITH_THROWN_ONLY = 29,
    physRB_GIB = 30,
    physRB_NO_STAT_COLLISIONS = 31,
    physRB_CAN_RIDE = 32,
    physRB_PROHIBIT_MOVE_ON_ME = 33,
    physRB_NO_CDT_EVENT_FOR_COLLIDERS = 34,
    physRB_DISPLAY_PHYSICS = 35,
    physRB_NO_ANY_CAPSULE_COLLISION = 36,
    physRB_NO_COLL_IF_BOTH_CONSTRAINED = 37,   // also written by "useHardFollow"
    // Melee hits do not push the pieces ("noMeleePush" of section
    // "destr"; clear by default: a melee hit pushes like any other).
    physRB_NO_MELEE_PUSH = 38
};

struct physRB_PARAMS {
    uint64_t flags = uint64_t{1} << physRB_MP_SYNC_UPDATE;
    float size2Hide = 0.75f;
    float obbAddSize = 15.0f;   // the keeping box's growth
    float timeLife = -1.0f;     // seconds
    float swingImpulse = -1.0f;
    float swingDistanceSq = -1.0f;
    float swingDamping = 0.1f;
    float windActiveDistanceSq = 900.0f;
    m3dV windForce = m3dV{0.0f, 0.0f, 0.0f};
    float windTime = 0.0f;     // a gust's length
    float windPeriod = 1.0f;   // from one gust to the next
    float windDelta = 0.0f;    // the ramps at both ends of a gust
    // The speed limits after an explosion or a direct hit (negative
    // maximum: that speed is left alone) and the least upward speeds.
    float maxExplLin = 12.0f;
    float maxExplAng = 12.0f;
    float minExplUp = 7.0f;
    float maxDirectLin = 20.0f;
    float maxDirectAng = 20.0f;
    float minDirectUp = 0.0f;
    float destrStrengthMult = 1.0f;
    dsSTRING nameTpl;
    dsSTRID collisionClass;   // the null id: none
    int32_t minParts2ExplFilter = 5;
    float filterExplParts = 1.0f;
    float initRandomDestr = -1.0f;
    // A flexible-joint tree's pieces within this times an explosion's
    // radius of its centre are released by it (0: none are).
    float fjConstrDisablingRadius = 0.0f;
    // The spin a direct hit or an explosion gives (turned by the instance,
    // or about a random axis with physRB_NO_ANGULAR_AXIS).
    m3dV angularAddLin = m3dV{0.0f, 0.0f, 0.0f};
    m3dV angularAddExpl = m3dV{0.0f, 0.0f, 0.0f};
    float preserveDirectImpulse = 0.0f;   // the share of a direct hit's impulse kept
    float aiWalkImpulse = -1.0f;
    int32_t fjConstraintsToBreakCount = 1;
    float timeNoAnyActorCollision = -1.0f;
    float termTime = -1.0f;
    dsSTRING mainBodyName;

    bool Has(physRB_FLAG bit) const { return (flags >> bit & 1u) != 0; }
    void Set(physRB_FLAG bit, bool on)
    {
        const uint64_t mask = uint64_t{1} << bit;
        flags = on ? flags | mask : flags & ~mask;
    }
};
