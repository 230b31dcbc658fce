/*
 * Turns changes in a player's weapon list into user-interface events and keeps the current weapon
 * published in the context of that player's use processor. Attach subscribes static callbacks with
 * the controller as their context pointer; each one casts it back, fetches the actor and calls the
 * matching plrFire function. Process refreshes the published weapon, and Detach ends the
 * subscriptions and withdraws it.
 */
#include "engine/player/plr_ui_events.h"

#include <cstdio>

#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_ammo_display.h"
#include "engine/attack/wpn_clip.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/use_processor.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/ws_plr_weapon.h"
#include "engine/wpn/wpn_list.h"

namespace {

void UiFire(int32_t id, dsVECTOR_PARAM_LIST& params, const iaIACTOR* player)
{
    if (id < 0)
        return;
    // The caller's list is extended here, so events sent through this function carry the player's
    // index without each caller adding it.
    params.AddInt(dsSTRID("player_id"), gsGetPlayerList().IndexOfEntity(player));
    dsEVENT_MGR::FireEvent(id, &params);
}

}   // namespace

void plrFireWeaponChanged(const iaIACTOR* player, const wpnWEAPON* weapon)
{
    static const dsEVENT_INDEX kEvent("uiWeaponChanged");
    dsVECTOR_PARAM_LIST params;
    const wpnCLIP* clip = weapon ? weapon->GetClip(0) : nullptr;
    // A null weapon still fires the event, with default ids for both types, so listeners learn
    // that no weapon is current. The ammunition call that follows then sends nothing.
    params.AddStrId(dsSTRID("wpnType"), weapon ? weapon->GetTypeName() : dsSTRID());
    params.AddStrId(dsSTRID("ammoType"), clip ? clip->GetDesc().ammoType : dsSTRID());
    UiFire(kEvent.Get(), params, player);
    plrFireAmmoChanged(player, weapon);
}

void plrFireAmmoChanged(const iaIACTOR* player, const wpnWEAPON* weapon)
{
    const wpnCLIP* clip = weapon ? weapon->GetClip(0) : nullptr;
    if (!clip)
        return;
    wpnAMMO_DISPLAY display;
    display.wpnType = wpnStrIdData(weapon->GetTypeName());
    display.num1 = int32_t(clip->ammo);
    display.num2 = int32_t(clip->GetTotal());
    // An unlimited clip reports capacity 0, which also skips the low-ammunition call below. Ammo
    // 7, total 42 and capacity 12 give 7, 42, 12 and both calls; the same clip unlimited gives 7,
    // 42, 0 and just the first.
    display.num3 = clip->unlimited ? 0 : int32_t(clip->capacity);
    display.playerId = gsGetPlayerList().IndexOfEntity(player);
    wpnFireAmmoChanged(display);
    if (display.num3 != 0)
        wpnFireLowAmmo(display);
}

void plrFireEquipmentChanged(const iaIACTOR* player, const std::vector<WPN_LIST_INFO>& entries)
{
    static const dsEVENT_INDEX kEvent("uiWeaponEquipmentChanged");
    dsVECTOR_PARAM_LIST params;
    char key[32];
    for (size_t i = 0; i < entries.size(); ++i) {
        const WPN_LIST_INFO& entry = entries[i];
        // A negative total leaves its key out. Totals 30 and -1 produce "ammoAll0" but no
        // "ammoAll1", while both entries get their slot name and type.
        if (entry.totalAmmo >= 0.0f) {
            std::snprintf(key, sizeof(key), "ammoAll%zu", i);
            params.Add(dsSTRID(key), dsDATA::FromFloat(entry.totalAmmo));
        }
        std::snprintf(key, sizeof(key), "slotName%zu", i);
        params.AddStrId(dsSTRID(key), entry.slotName);
        std::snprintf(key, sizeof(key), "wpnType%zu", i);
        params.AddStrId(dsSTRID(key), entry.hudType);
    }
    UiFire(kEvent.Get(), params, player);
}

// The list holds a raw pointer to this controller, so the subscriptions must end before the object
// goes.
plrCTRL_WPN_LIST::~plrCTRL_WPN_LIST() { Unsubscribe(); }

bool plrCTRL_WPN_LIST::Attach(ctrlCONTEXT* parent)
{
    if (!ctrlPLAIN::Attach(parent))
        return false;
    // Drops subscriptions from an earlier attach, so that attaching again does not deliver each
    // change twice.
    Unsubscribe();
    iaIACTOR* player = GetActor();
    auto* list = player ? dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(player->GetContainer())) : nullptr;
    if (list) {
        list->Subscribe(wpnListEventId("cur_wpn_changed"), &OnCurrentWeapon, this);
        list->Subscribe(wpnListEventId("cur_ammo_changed"), &OnAmmo, this);
        list->Subscribe(wpnListEventId("list_changed"), &OnList, this);
        m_list.Set(list);
    }
    // A player without a weapon list still attaches; PublishWeapon then finds no weapon to
    // publish.
    return true;
}

void plrCTRL_WPN_LIST::Detach()
{
    Unsubscribe();
    // Passing false withdraws the weapon without consulting the list, so this works although
    // Unsubscribe has just dropped it.
    PublishWeapon(false);
    ctrlPLAIN::Detach();
}

void plrCTRL_WPN_LIST::Process()
{
    if (GetContext().GetPass() & ctrlPASS_MODIFY)
        PublishWeapon(true);
    ctrlPLAIN::Process();
}

void plrCTRL_WPN_LIST::PublishWeapon(bool publish)
{
    iaIACTOR* player = GetActor();
    usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr;
    if (!processor)
        return;
    ctrlCONTEXT& context = processor->GetContext();
    auto* list = dynamic_cast<wpnLIST*>(m_list.Get());
    wpnWEAPON* weapon = publish && list ? list->GetCurrentWeapon() : nullptr;
    // The value is stored as a propBASE pointer, so the comparison below and any reader must use
    // that same base address.
    auto* value = static_cast<propBASE*>(weapon);
    // An unchanged weapon leaves the context untouched, so the repeated calls from Process write
    // just on a change.
    if (context.GetOwnValue(wsWeaponPropKey().index) == value)
        return;
    if (weapon)
        context.SetValue(wsWeaponPropKey(), value);
    else
        context.ClearValue(wsWeaponPropKey());
}

void plrCTRL_WPN_LIST::Unsubscribe()
{
    if (wpnLIST_BASE* list = m_list.Get())
        list->Unsubscribe(this);
    // Forgetting the list makes a repeated call harmless, as when the destructor runs after
    // Detach.
    m_list.Set(nullptr);
}

void plrCTRL_WPN_LIST::OnCurrentWeapon(void* context, void* data)
{
    const auto* arg = static_cast<const WPN_EVENT_ARG*>(data);
    // The context is the pointer given to Subscribe, so the cast names exactly that type. Missing
    // data counts as no weapon and still fires the event.
    plrFireWeaponChanged(static_cast<plrCTRL_WPN_LIST*>(context)->GetActor(), arg ? arg->weapon : nullptr);
}

void plrCTRL_WPN_LIST::OnAmmo(void* context, void* data)
{
    const auto* arg = static_cast<const WPN_EVENT_ARG*>(data);
    plrFireAmmoChanged(static_cast<plrCTRL_WPN_LIST*>(context)->GetActor(), arg ? arg->weapon : nullptr);
}

void plrCTRL_WPN_LIST::OnList(void* context, void* data)
{
    // Null data fires nothing, whereas an empty list still fires an event holding just the
    // player's index.
    if (const auto* entries = static_cast<const std::vector<WPN_LIST_INFO>*>(data))
        plrFireEquipmentChanged(static_cast<plrCTRL_WPN_LIST*>(context)->GetActor(), *entries);
}
