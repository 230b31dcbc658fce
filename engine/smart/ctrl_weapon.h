// The weapon controller "ctrl_weapon": makes the usable on a weapon entity
// follow whoever holds the weapon.
//
// A plain controller (its trigger tree runs as ctrl_plain's) of a usable
// whose owner entity carries a weapon, the first property of the "weapon"
// kind in its tree. Its Init (the first Attach) publishes that property in
// the usable's context as "wpn_prop" and its state machine's active state
// as "wpn" (again at each new user: the machine may be built after the
// usable), and subscribes to the weapon's "set_user" (the user actor) and
// "clear_user". "set_user" gives the usable that user (propUSABLE::SetUser:
// the user's use processor runs it) and subscribes to the weapon's "off"
// (no user) and "on" (the user again), and publishes the user's state bits
// as "sml_state_user"; "clear_user" takes the user away, clears
// "sml_state_user" and ends those two subscriptions. Init fails without a weapon or without a
// usable as owner: the usable then does not keep the controller.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_names.h"

class iaIACTOR;
class propFSM;
class propUSABLE;

inline constexpr const char ctrlWEAPON_CLASS[] = "ctrl_weapon";

// "wpn_prop": the weapon property (a propFSM) of a weapon's usable.
extern const ctrlCONTEXT_KEY gCtrlKeyWpnProp;

class ctrlWEAPON : public ctrlPLAIN {
public:
    ~ctrlWEAPON() override;

    // ctrlPLAIN's Attach; the first one also runs Init (see the top).
    bool Attach(ctrlCONTEXT* parent) override;

    // The weapon property; null without one (or once it ended).
    propFSM* GetWeapon() const;

private:
    bool Init();
    propUSABLE* Usable() const;
    // The weapon and its active state in the usable's context.
    void Publish();
    static void OnSetUser(void* self, void* data);
    static void OnClearUser(void* self, void* data);
    static void OnOn(void* self, void* data);
    static void OnOff(void* self, void* data);

    dsWEAK_REF<propFSM> m_weapon;
    dsWEAK_REF<iaIACTOR> m_user;
    // What the "on" and "off" handlers are bound to (the user handlers are
    // bound to the controller): each pair ends on its own.
    struct USER_HANDLERS {
        ctrlWEAPON* controller;
    };
    USER_HANDLERS m_userHandlers{this};
    bool m_initialised = false;
};

// Registers "ctrl_weapon" under "ctrl_plain" in the controller registry. True
// when it is there afterwards; false without the registry or its parent.
bool soRegisterWeaponController();
