// Body state machine registration and the records of the body's commands.
//
// bsmRegisterCommands registers the character body state machine's
// event-parameter records as script types and event records
// (bsm_param_records.h), its property classes (bsm_prop.h), fills the part
// kinds with its 26 kinds (bsm_part_kinds.h), installs the character
// collision's state-machine hooks (bsm_cdt_hooks.h), fills the state-type
// registries "human" and "body" (bsm_state_registry.h) and sets up the
// lip-sync folders; the shared-world registration calls it last.
//
// The records below are the data of the events the body property handles
// itself (propBODY_FSM, bsm_prop.h) and of the hit events its script
// functions send to the machine.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

struct dmgSIMPLE_DAMAGE;

void bsmRegisterCommands();

// "bfsm__set_pos_dir", and the optional data of "fsm__reset" and
// "bfsm__revitalize_body": where the body goes and which way it faces.
struct bfsmPOS_DIR {
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 0.0f, 1.0f};
    m3dV up{0.0f, 1.0f, 0.0f};
};

// "aiming__set": the aim target, the aim direction (shorter than 1e-6:
// kept), the aim matrix and the sender's two shooting marks.
struct bfsmAIMING_RECORD {
    bfsmAIMING_RECORD() { matrix.SetIdentity(); }

    m3dV target{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 0.0f, 0.0f};
    m3dMATR matrix;
    bool shootFirst = false;
    bool shootSecond = false;
};

// "hit__wounding" and "hit__death": the damage (not owned), its hit
// strengths (sorted by id value), whether a state consumed the hit, and
// the reaction kind a state sets to ask for a second delivery.
struct bfsmHIT_RECORD {
    const dmgSIMPLE_DAMAGE* damage = nullptr;
    bool handled = false;
    std::vector<dsSTRID> strengths;
    dsSTRID reaction;

    // Whether the id is among the strengths; inserts it in its place.
    bool HasStrength(dsSTRID id) const;
    void AddStrength(dsSTRID id);
};

// The query of the body's current move kind (fsmSTATE::Query): a floor
// state answers its move mode (bfsmFLOOR_STAY, bfsmFLOOR_RUN ...,
// bsm_floor_choice.h); -1 while no current state moves on the floor.
struct bfsmMOVE_MODE_QUERY {
    int32_t mode = -1;
};
