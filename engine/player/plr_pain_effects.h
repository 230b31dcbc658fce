// The player's pain, low-health and damage-in-cover effects.
//
// plrPAIN_EFFECTS binds three handlers in the callback table of the
// player's "fsm" property (plr_ctrl_common does it when it starts):
// - "bfsm__dmg_applied": the event "asOnPlayerInjured" {"direction" (the
//   signed angle in degrees from the player's reference direction to the
//   hit's source about the player's up), "strength" (the amount over the
//   maximum health, within [0, 1]), "cameraDir" (the same angle of the
//   render camera's forward), "player_id" (local index)}; nothing without
//   a source, for a source at the player or straight along the reference,
//   for a stun-only damage type ("isNoKillPLayer") or for a player that
//   another machine of a session controls;
// - "cb_health_changed": the event "asHealthChanged" {"health" (percent ×
//   0.01), "player_id" (the player table's index)} and a call of the
//   player's script function "StartPainEffects" with plrBuildPainEffects'
//   list (its parameters by name, or the whole list as its one parameter
//   of type param list, which the script can hand to the pain triggers as
//   their "param_list");
// - "cb_dmg_modifier" (unless made for a multiplayer level): scales the
//   damage while in cover (plrCoverDamageFactor).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;
class propFSM;
class plrFIREABLE;
class plrFIREABLE_DESC;
class psSECTION;
struct dmgDAMAGE;

// One row of the damage-sensitivity table ("damageSensitivity").
struct plrDMG_SENS {
    dsSTRID dmgType;
    float sensInHO = 0.0f;
    float sensInHOBlindshooting = 0.0f;
    float sensInHOMinizoom = 0.0f;
};
using plrDMG_SENS_TABLE = dsVECTOR<plrDMG_SENS>;

// Reads the array "damageSensitivity" in order; a row with an empty
// "dmgType" clears the table and ends the reading. No array: unchanged.
void plrReadDamageSensitivity(const psSECTION& section, plrDMG_SENS_TABLE& table);

// What the cover the player uses offers against a hit.
struct plrCOVER_SHIELD {
    m3dV protectedDir = {0.0f, 0.0f, 1.0f};
    bool wideAngle = false;   // the hideout's flag 4: a 75° cone, else 60°
    float damageFactor = 0.0f;
    const iaIACTOR* linked = nullptr;
};

// The use processor's state flags the cover scaling reads.
struct plrCOVER_FLAGS {
    bool hideout = false;
    bool minizoom = false;   // "floor_ho_minizoom"
    bool shooting = false;   // "body_shooting"
};

// The factor a hit in cover is multiplied by: 1 for an "explosive" type,
// outside cover, without a shield, from outside its cone or without a
// table row (the type's, else "default"); else s × f + (1 − f) for a
// cover factor f ≤ 1 and s / f above, s the row's sensitivity for the
// flags (at least 0.7 for the cover's linked sender). `mark` is set as
// the record's mark byte.
float plrCoverDamageFactor(const dmgDAMAGE& damage, const plrCOVER_FLAGS& flags, const plrCOVER_SHIELD* shield,
                           const plrDMG_SENS_TABLE& table, uint8_t& mark);

// The signed angle in degrees from `ref` to `dir` about `up`, both taken
// in the plane normal to up; false when a projection has no length.
bool plrSignedAngle(const m3dV& up, const m3dV& dir, const m3dV& ref, float& degrees);
// The player's reference direction for its up: up × z, or up × y when
// that is short; normalised.
m3dV plrReferenceDir(const m3dV& up);

// The "StartPainEffects" list for health h (see the header of
// plr_fireable.h for the levels): "health"; for a local player with a
// desaturation span, "desaturationFactor"; "heartBeat", "soundVolume",
// "pitch".
void plrBuildPainEffects(float health, float maxHealth, const plrFIREABLE_DESC* desc, bool local,
                         dsVECTOR_PARAM_LIST& out);

// The cover the player uses, for the damage scaling: its cover user
// (hoUSER), when active and ready, gives its facing as the protected
// direction, its damage factor, its wide-cone flag and its linked entity.
// False without such a user or with a facing of no length.
bool plrFindCoverShield(const iaIACTOR* player, plrCOVER_SHIELD& out);

class plrPAIN_EFFECTS {
public:
    plrPAIN_EFFECTS() = default;
    plrPAIN_EFFECTS(const plrPAIN_EFFECTS&) = delete;
    plrPAIN_EFFECTS& operator=(const plrPAIN_EFFECTS&) = delete;
    ~plrPAIN_EFFECTS() { Unbind(); }

    // Binds the handlers for the player (the modifier unless `noCover`);
    // nothing without a machine property.
    void Bind(iaIACTOR* player, propFSM* fsm, const plrDMG_SENS_TABLE* table, bool noCover);
    void Unbind();
    // Calls of "StartPainEffects" made.
    int32_t CountPainCalls() const { return m_painCalls; }

    void OnDamageApplied(void* data);
    void OnHealthChanged(void* data);
    void OnDamageModifier(void* data);

private:
    iaIACTOR* m_player = nullptr;
    propFSM* m_fsm = nullptr;
    const plrDMG_SENS_TABLE* m_table = nullptr;
    int32_t m_painCalls = 0;
};
