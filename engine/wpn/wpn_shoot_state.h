// The state kind "wpn_shoot": a state of a weapon's own state machine that
// fires the weapon when one of its events reaches the machine. This is how
// a strike an AI unit starts becomes a shot: the strike's event (its name
// unless it names another) goes to the weapon's machine, and a state of
// this kind listing that event sends its weapon the command "shoot".
//
//   <state> {
//     type = "wpn_shoot"
//     shootEvents = ["single", "queue"]   events that fire (none: never)
//     attack = 0                          the attack the command names
//     commands {                          events that send the weapon its
//       manipulator = ["gvl_manipulator_start", "gvl_push"]   own commands,
//     }                                   in order, with the same attack
//   }
//
// A weapon's own commands are how a strike drives a weapon that does more
// than shoot: the gravity link's "manipulator" strike takes the target the
// unit answers for and throws it. An event both fires and sends its
// commands when both list it (the shot first); a command list that is empty
// or not an array is skipped.
//
// The weapon is the one of the entity (the "ent_hld" event) whose machine
// holds the state; a state in another machine, or on an entity without a
// weapon, fires nothing. A listed event makes no goals of the machine; any
// other goes by the description's event table as usual. Each shot is
// logged ("wpn: ENTITY shoots on EVENT") under TVX_DEBUG_OUTPUT.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_state.h"

class entENTITY;
class fsmSTATE;
class fsmSTATE_FACTORY;
class wpnWEAPON;

class wpnSHOOT_STATE_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    bool Fires(dsSTRID event) const;
    // The weapon commands the event sends; null when it sends none.
    const dsVECTOR<dsSTRID>* CommandsOf(dsSTRID event) const;

    struct COMMANDS {
        dsSTRID event;
        dsVECTOR<dsSTRID> commands;
    };
    dsVECTOR<dsSTRID> shootEvents;
    dsVECTOR<COMMANDS> commands;
    int32_t attack = 0;
};

class wpnSHOOT_STATE : public fsmSTATE_BASE {
public:
    bool CollectGoals(dsSTRID eventId, dsVECTOR<int>& goals) override;

    // "ent_hld": the entity's weapon, when this state is in its machine.
    void OnEntityHolder(entENTITY* entity);
    wpnWEAPON* GetWeapon() const { return m_weapon.Get(); }

private:
    dsWEAK_REF<wpnWEAPON> m_weapon;
};

// Enters the kind "wpn_shoot" in `factory` (nothing when it has it).
void wpnAddShootStateKind(fsmSTATE_FACTORY& factory);

// The weapon of the entity ("ent_hld") whose own machine holds `state`;
// null for a state of another machine or an entity without a weapon.
wpnWEAPON* wpnWeaponOfState(entENTITY* entity, const fsmSTATE& state);
// Sends the weapon the command "shoot" for the attack, logged as fired on
// `reason` ("wpn: ENTITY shoots on REASON") under TVX_DEBUG_OUTPUT.
void wpnStateShoot(wpnWEAPON& weapon, int32_t attack, dsSTRID reason);
// Sends the weapon the commands in order for the attack, each logged
// ("wpn: ENTITY COMMAND on REASON") under TVX_DEBUG_OUTPUT.
void wpnStateSendCommands(wpnWEAPON& weapon, const dsVECTOR<dsSTRID>& commands, int32_t attack, dsSTRID reason);
