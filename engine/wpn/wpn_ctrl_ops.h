// The controller operators of the weapon list: how controller data asks the
// weapon-list controller (wpn_list_ctrl.h) for actions, tells the list to
// move weapons, sends events to weapons or to the controller's machine,
// tells the HUD of the next weapon and tests ammunition. They read what the
// controller publishes ("wpn_list_prop", "wpn_list_ctrl", "wpn_list",
// "wpn_list_param"), so they work in controllers next to a ctrl_wpn_list.
//
//   "event_wpnlist_wpn"  (trigger) the "event" kind's "event" list sent to
//       the machine of the weapon in the resolved record's source slot; the
//       weapon's machine is under "wpn" only while it runs
//   "event_wpnlist"      (trigger) one event to "recipient": the body event
//       the controller's translator gives "eventPrefix" for the record
//       ("on_get_event_info"), else PREFIX__FROM__TO; its "event" list is
//       never sent
//   "event_cb_wpnlist"   (trigger) notifies the listener table under
//       "recipient" ("wpn_list" or "wpn_list_ctrl"; a name that is no context
//       key leaves it without one) with "event" and the resolved record
//   "ui_wpnlist"         (trigger, under "ui") "action" "next" or "prev":
//       "slotName" in "params" becomes the slot of the next (previous) weapon
//       from the section's "slotNameFrom" (null when none), then the "ui"
//       kind fires its event; without an action it does nothing
//   "wpn_ammo"           (condition) "slotName": true for an unknown or
//       empty slot, else whether the slot's weapon is not empty; "any": the
//       list has a take-off weapon that is not empty
//
// Slot filter keys of the first four: "slotNameFrom", "slotNameTo",
// "changeInProgress". A name left out is taken, in this order, from the
// handled event's "param_list" and from the controller's current event
// info; "__active_slot__" and "__takeoff_slot__" are then resolved through
// the list (ResolveSlotPair). changeInProgress always comes from the section.
//
// A missing object makes a trigger answer false and a condition false,
// without side effects. Main thread only; descriptions are shared.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/ctrl_conditions.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/ctrl_triggers.h"
#include "engine/wpn/wpn_list.h"

// Reads the three filter keys over the values held.
void WpnListReadSlotFilter(const psSECTION& section, WPN_LIST_EVENT_INFO& filter);
// The record an operator acts on (see the top); false without the current
// event info, or without a list when a name needs resolving.
bool WpnListResolveSlotFilter(ctrlCONTEXT& context, const WPN_LIST_EVENT_INFO& filter, WPN_LIST_EVENT_INFO& out);

class ctrlEVENT_WPNLIST_WPN : public ctrlTRIG_EVENT {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    WPN_LIST_EVENT_INFO filter;
};

class ctrlEVENT_WPNLIST : public ctrlTRIG_EVENT {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    WPN_LIST_EVENT_INFO filter;
    dsSTRING eventPrefix;
};

class ctrlEVENT_CB_WPNLIST : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    WPN_LIST_EVENT_INFO filter;
    dsSTRID event;
    ctrlCONTEXT_KEY recipient;   // NO_INDEX: none
};

class ctrlUI_WPNLIST : public ctrlTRIG_UI {
public:
    enum ACTION : int32_t {
        ACTION_NONE = 0,
        ACTION_NEXT = 1,
        ACTION_PREV = 2,
    };
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    WPN_LIST_EVENT_INFO filter;
    int32_t action = ACTION_NONE;
};

class ctrlWPN_AMMO : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    dsSTRID slotName;
};

// Registers the four triggers in "ctrl_triggers" and "wpn_ammo" in
// "ctrl_conditions" (a kind already there is kept); "ui_wpnlist" only when
// its parent "ui" is registered. False when a registry or "ui" is missing.
bool wpnRegisterListOperators();
