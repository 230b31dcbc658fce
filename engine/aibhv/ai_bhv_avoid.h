// What the avoidance behaviours share: the reaction words of the unit's
// avoidance commands, the parameters of the grenade avoidance (kind 8,
// ai_bhv_avoid_grenade.h) and the bonfire avoidance (kind 9,
// ai_bhv_avoid_bonfire.h), both of descriptor type "d_avoid" (no keys of
// its own beyond "d_simple"), the escape-point search away from a danger
// and the body's roll to a point.
//
// The reactions text is a comma-separated list of exact, case-sensitive
// words: "FallDown", "RollAway", "RollAwayAndWait", "Wait"; each turns its
// flag on, empty items and other spellings set nothing, and parsing never
// clears a flag.
//
// The unit's commands (ai_bhv_avoid_commands.cpp): AvoidGrenade,
// AvoidBonfire, AvoidTimedBomb (aiUNIT, ai_unit.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;
class aiPERCEPTION;
class bhvSNS;
class iaIACTOR;

// The reaction flags of one avoidance.
struct bhvAVOID_REACTIONS {
    bool fallDown = true;
    bool rollAway = false;
    bool rollAwayAndWait = false;
    bool wait = false;
};

// Turns on the flag of every item of the text that is a reaction word;
// null is empty.
void bhvParseAvoidReactions(const char* text, bhvAVOID_REACTIONS& flags);

// The names the commands push their behaviours under.
inline constexpr const char* bhvAVOID_GRENADE_NAME = "@Gren_Avoid@";
inline constexpr const char* bhvAVOID_BONFIRE_NAME = "@Bonfire_Avoid@";
inline constexpr const char* bhvAVOID_FIRE_WAIT_NAME = "@Fire_Wait@";
// How far from the unit the first escape candidate lies.
inline constexpr float bhvESCAPE_DISTANCE = 3.0f;

class bhvAVOID_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvAVOID_REACTIONS reactions;
};

class bhvAV_GRENADE_PARAMS : public bhvAVOID_PARAMS {
public:
    bhvAV_GRENADE_PARAMS() { kind = bhvAV_GRENADE_KIND; }
    dsWEAK_REF<iaIACTOR> grenade;
    m3dV launchPoint = {0.0f, 0.0f, 0.0f};    // from the grenade's danger entry
    m3dV throwerPoint = {0.0f, 0.0f, 0.0f};   // ditto
    float delay = 0.0f;                       // seconds before the reaction starts
};

class bhvAV_BONFIRE_PARAMS : public bhvAVOID_PARAMS {
public:
    bhvAV_BONFIRE_PARAMS() { kind = bhvAV_BONFIRE_KIND; }
    int32_t dangerId = -1;   // the fire's object id
};

// Whether the segment from the first point to the second is blocked.
using bhvESCAPE_RAY = std::function<bool(const m3dV& from, const m3dV& to)>;

// The escape point away from the danger for a unit at the position with
// the up vector: the point 3 from the unit on the side away from the
// danger, level with the unit, then that point turned about the unit's up
// axis by +45, -45, +90 and -90 degrees; the first one the ray from the
// position raised by half the up vector reaches unblocked. None when the
// danger lies on the unit's up axis or every ray is blocked.
bool bhvFindEscapePoint(const m3dV& danger, const m3dV& position, const m3dV& up, const bhvESCAPE_RAY& blocked,
                        m3dV& out);
// The collision ray of the escape search: the world's collision, the unit
// itself ignored.
bool bhvEscapeRayBlocked(const aiUNIT& unit, const m3dV& from, const m3dV& to);

// The body rolls to the point (the move kind "roll", "move_floor__roll").
void bhvRollTo(aiUNIT& unit, const m3dV& point);
// A string-id event to the unit's body.
void bhvSendBodyEvent(aiUNIT& unit, const char* event);

// The unit's full perception (its danger record), null for another.
aiPERCEPTION* bhvPerceptionOf(const aiUNIT& unit);
// The end condition of "@Fire_Wait@": the unit's danger kind is 0.
bool bhvSnsDangerOver(bhvSNS& wait, const int32_t words[2]);

// The avoidance commands' work (aiUNIT::AvoidGrenade and AvoidBonfire, past
// their guard; ai_bhv_avoid_commands.cpp), the unit's hooks: the grenade of
// the unit's danger marked handled and the grenade avoidance pushed; for a
// fire, the wait or the bonfire avoidance. False without the AI system or a
// listed danger for the unit's danger record.
bool bhvAvoidGrenade(aiUNIT& unit, const char* reactions, float delayToStart);
bool bhvAvoidBonfire(aiUNIT& unit, const char* reactions, float delayToStart);
