// The owner-bound body states and the turret control state "turret_ctrl".
//
// An owner-bound state is given an owner entity by events:
// "set_owner__set_owner_ent" (data: the entity, an iaIACTOR) and
// "set_owner__set_owner_ssl" (data: fsmEVENT_SET_OWNER_PARAM, whose script
// object must be an entity's); each stores the owner and calls
// OnOwnerChanged. Without data, or with a script object that has no
// entity, the owner stays as it was. The owner is held weakly: an owner
// destroyed elsewhere leaves the state without one.
//
// "turret_ctrl" is the state of a character operating a mounted turret, its
// owner. A new owner that carries a weapon gets the character as its user
// ("set_user"), the character's weapon list raises "wpn_list__wpn_created",
// "wpn_list__cur_wpn_changed" and "wpn_list__wpn_activate" with it, and the
// character's hands go to the owner's "LEFT_HAND" and "RIGHT_HAND"
// placements; an owner without a weapon changes nothing.
// "qte_turret__send_wpn_changed": nothing without an owner; when the owner
// carries a weapon and the character has a weapon list,
// "wpn_list__cur_wpn_changed" with {that weapon, false} goes to the list's
// listeners; then, with an owner, the hands go to the placements. Entering
// starts the manual animation at its middle ("anim_manual__set_fraction"
// 0.5 to the machine), and while current the manual animation follows the
// turret's aim (Update); leaving releases the hands, detaches the character
// from the turret's aim and gives the weapon back ("clear_user",
// "wpn__idle", "wpn_list__wpn_deleted"). Neither description has keys.
//
// Main thread only.
#pragma once

#include "engine/actor/ia_actor.h"
#include "engine/body/bsm_state_base.h"
#include "engine/ds/ds_ref.h"

class fsmSTATE_FACTORY;
struct fsmEVENT_SET_OWNER_PARAM;

class bfsmOWNER_STATE_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmOWNER_STATE : public bfsmBODY_STATE {
public:
    // The handlers.
    void OnSetOwnerEntity(iaIACTOR* entity);
    void OnSetOwnerScript(fsmEVENT_SET_OWNER_PARAM* record);

    // The owner; null before one or once it is gone.
    iaIACTOR* GetOwner() const { return m_owner.Get(); }

protected:
    // After each new owner. Nothing here.
    virtual void OnOwnerChanged();

private:
    void TakeOwner(iaIACTOR* owner);

    dsWEAK_REF<iaIACTOR> m_owner;
};

class bfsmTURRET_CTRL_DESC : public bfsmOWNER_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class wpnWEAPON;

class bfsmTURRET_CTRL : public bfsmOWNER_STATE {
public:
    // "qte_turret__send_wpn_changed" (see the top).
    void OnSendWeaponChanged();
    void Enter() override;
    // With an owner carrying "turret_aim" (engine/props/prop_turret_aim.h):
    // the character's placement is attached to it, it computes its aim, and
    // its aim fraction goes to the manual animation
    // ("anim_manual__set_fraction") and to the owner's script function
    // "OnSetAnimFraction(fraction)" when its class has one.
    void Update(float dt) override;
    void Exit() override;

protected:
    void OnOwnerChanged() override;

private:
    // The event on the character's weapon list, with the weapon; nothing
    // without a list.
    void FireOnList(const char* event, wpnWEAPON* weapon);
};

void bfsmAddTurretCtrlKind(fsmSTATE_FACTORY& registry);
