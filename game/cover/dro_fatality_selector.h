// "smt_fatality_victim_selector": the condition that picks the victim of a
// finishing move (registry "ctrl_conditions"), and the world it looks at.
//
// Keys (after the condition keys): "angleInstCamMin", "angleInstCamMax"
// (degrees, 0 and 0), the active zone "offsetForwActive", "offsetUpActive",
// "radiusActive", "heightActive" (a capsule ahead of the player, all 0),
// "isCheckTeamAttitude" (true), "nameFatalitySensor", "healthVictimMax"
// (-1; 0 or less never limits), "offsetUpVictim", "distGlobalCheck",
// "conditionTarget" (a flag expression over the candidate's use-processor
// flags; empty: any), "classTargetList" (class names; empty: any).
//
// Evaluate: the facing angle from the owner's forward to its look
// direction about its up must lie within [min, max]; then, over the
// players (but the owner) and the AI units (on a client the network
// entities), the first candidate that passes the cheap tests (distance,
// class, flags, enemy team, alive, health, zone or gravity hold) and whose
// aim point the eye (1.3 up) sees without a hit is the victim. A player's
// health is limited by healthVictimMax unless the multiplayer option
// "InstantKillsFinisingMoves" (the data's spelling) reads "Yes"; an AI unit
// is never limited. While the owner manipulates ("grappler_manipulator_in_use")
// only a candidate its gravity link holds (entry bit 7) counts, and then
// it need not be in the zone (nor need any candidate after it, as before). The victim (or nothing) is written into the
// sensor slot; during manipulation without a held victim the slot keeps
// its value and the answer is false.
//
// The slot (the user's sensors, engine/fsm/use_sensors.h) holds a weak
// reference: useSensorEntity checks it on every read, and a victim gone
// clears the slot.
//
// Main thread only; the shared candidate list makes it non-reentrant.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/m3d/m3d_vector.h"

class ctrlCONTEXT;
struct ctrlCONTEXT_KEY;
class entENTITY;
struct useUSER;

// What the selector reads of the world; the game installs its own.
class droVICTIM_WORLD {
public:
    virtual ~droVICTIM_WORLD() = default;
    // An entity's position, up and forward axes; false without them. The
    // user's look direction (zero: none).
    virtual bool Frame(const entENTITY& entity, m3dV& position, m3dV& up, m3dV& forward) = 0;
    virtual m3dV LookDirection(const useUSER& user) = 0;
    // The owner's state flag by name.
    virtual bool HasFlag(const useUSER& user, const char* flag) = 0;
    // "IsMP", "IsHost", the multiplayer option (false when absent).
    virtual bool IsMultiplayer() = 0;
    virtual bool IsHost() = 0;
    virtual bool MpOption(const char* name, dsSTRING& value) = 0;
    // The candidates in order: the players but the owner, then the network
    // entities on a client or the AI units.
    virtual void Candidates(const entENTITY& owner, bool client, std::vector<entENTITY*>& out) = 0;
    virtual bool IsOfClass(const entENTITY& entity, dsSTRID className) = 0;
    // The use-processor's flag set; null without one.
    virtual const STRID_FLAGS* UseFlags(const entENTITY& entity) = 0;
    // The game-info team (a team table id); false without the property.
    virtual bool Team(const entENTITY& entity, dsSTRID& team) = 0;
    // The relation of two teams; 1: enemies.
    virtual int32_t Relation(dsSTRID a, dsSTRID b) = 0;
    // The fireable property: false without one; dead or dying, health.
    virtual bool Fireable(const entENTITY& entity, bool& deadOrDying, float& health) = 0;
    // An AI brain, or of class "dro_brain_mp".
    virtual bool IsAiLike(const entENTITY& entity) = 0;
    // The candidate's gravity property names the owner as its manipulator;
    // mode: the mode byte of its current entry.
    virtual bool HeldBy(const entENTITY& candidate, const entENTITY& owner, uint8_t& mode) = 0;
    // The segment from a to b hits nothing but the two instances (the
    // filter: query flags 2, group mask 0xFFFF9777, type mask 4).
    virtual bool LineClear(const m3dV& a, const m3dV& b, const entENTITY& owner, const entENTITY& candidate) = 0;
};
// The world the selector asks: the one set, else the game's.
void droSetVictimWorld(droVICTIM_WORLD* world);
droVICTIM_WORLD* droVictimWorld();

class droSMT_FATALITY_VICTIM_SELECTOR : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;
    // Evaluate for the user (its owner an entity) in the world.
    bool Select(const useUSER& user, droVICTIM_WORLD& world) const;
    // The signed angle in degrees from f to l about up.
    static float FacingAngle(const m3dV& f, const m3dV& l, const m3dV& up);

    float angleInstCamMin = 0.0f;
    float angleInstCamMax = 0.0f;
    float offsetForwActive = 0.0f;
    float offsetUpActive = 0.0f;
    float radiusActive = 0.0f;
    float heightActive = 0.0f;
    bool isCheckTeamAttitude = true;
    dsSTRID nameFatalitySensor;
    float healthVictimMax = -1.0f;
    float offsetUpVictim = 0.0f;
    float distGlobalCheck = 0.0f;
    fsmFLAG_EXPRESSION conditionTarget;
    dsVECTOR<dsSTRID> classTargetList;
};
