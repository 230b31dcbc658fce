// The weapon and ammunition events of the HUD: "plr_ctrl_wpn_list"
// (plrCTRL_WPN_LIST, a plain controller) hears its player's weapon list
// ("wpn_list__cur_wpn_changed", "wpn_list__cur_ammo_changed",
// "wpn_list__list_changed", engine/wpn/wpn_list.h) from Attach to Detach and
// fires through the event manager, each with "player_id" (the player's index
// in the player table, -1 when absent) last:
//   "uiWeaponChanged"   wpnType, ammoType (the first attack's clip type;
//                       both empty without a weapon), then the ammunition
//                       events below for the same weapon;
//   "uiAmmoChanged"     wpnType, num1 (in the clip), num2 (total), num3 (the
//                       clip size, 0 for unlimited ammunition), truncated;
//   "uiOnLowAmmo"       wpnType, isLow (num3 / 2 >= num2), and
//   "uiOnLowAmmoInClip" wpnType, isLow (num1 < (int)(num3 x 0.4)): both on
//                       every change with num3 not 0;
//   "uiWeaponEquipmentChanged"  per entry i "ammoAll<i>" (only for a total
//                       of 0 or more), "slotName<i>", "wpnType<i>".
// An ammunition change without a weapon (or without a first-attack clip)
// fires nothing. The shooting states fire the ammunition events on each
// shot as well (ws_plr_weapon.h).
//
// The controller also publishes the weapon in the player's hands, the
// current weapon of its weapon list, as the context value "wpn_prop" of
// the player's use processor (wsWeaponPropKey), refreshed in each frame's
// first pass and cleared when it detaches: the triggers and conditions
// that work on the player's weapon ("wpn_cmd", "is_can_shoot") find it
// there.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/fsm/ctrl_base.h"

class iaIACTOR;
class wpnLIST_BASE;
class wpnWEAPON;
struct WPN_LIST_INFO;

// The events for a weapon of the player (see the top).
void plrFireWeaponChanged(const iaIACTOR* player, const wpnWEAPON* weapon);
void plrFireAmmoChanged(const iaIACTOR* player, const wpnWEAPON* weapon);
void plrFireEquipmentChanged(const iaIACTOR* player, const std::vector<WPN_LIST_INFO>& entries);

class plrCTRL_WPN_LIST : public ctrlPLAIN {
public:
    ~plrCTRL_WPN_LIST() override;
    // The base attach, then the three subscriptions on the actor's weapon
    // list (none without one); the base's answer.
    bool Attach(ctrlCONTEXT* parent) override;
    // The subscriptions end, "wpn_prop" is cleared, then the base detach.
    void Detach() override;
    // The frame's first pass publishes "wpn_prop"; then the base's.
    void Process() override;

private:
    void Unsubscribe();
    // "wpn_prop" in the use processor's context: the current weapon, or
    // none.
    void PublishWeapon(bool publish);
    static void OnCurrentWeapon(void* context, void* data);
    static void OnAmmo(void* context, void* data);
    static void OnList(void* context, void* data);

    dsWEAK_REF<wpnLIST_BASE> m_list;
};
