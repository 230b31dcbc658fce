/*
 * Trigger and condition kinds that let control data act on the weapon list. The triggers for
 * events first settle which pair of slots is meant, from their own fields, the handled event's
 * parameters and the list event in the context, and then send an event to a weapon, to the base
 * trigger's recipient or to a callback table. The other two ask the list directly, for the next or
 * previous weapon slot and for ammo. The kinds can be used in data once wpnRegisterListOperators
 * has put them into their brands.
 */
#include "engine/wpn/wpn_ctrl_ops.h"

#include "engine/actor/brand.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_list_ctrl.h"

namespace {

// The cast is unchecked, so the key must hold a wpnLIST and nothing else; callers test the result
// for null.
wpnLIST* CtrlOpsListOf(ctrlCONTEXT& context) { return static_cast<wpnLIST*>(context.Lookup(gCtrlKeyWpnListProp)); }

// A string id from the handled event's parameter; null when absent or empty.
dsSTRID ParamId(const dsPARAM_LIST_VIEW* params, const char* name)
{
    const dsDATA* value = params ? params->Find(dsSTRID(name)) : nullptr;
    return value ? dsSTRID(value->AsString()) : dsSTRID();
}

// A name the brand already knows is left as it is, so registering again neither replaces nor
// doubles a kind.
template <class DESC>
void RegisterKind(BRAND_FACTORY* brand, const char* name, const char* parent)
{
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, parent, brand);
}

}   // namespace

// Each field's present value serves as its own default, so a property missing from the section
// leaves it unchanged.
void WpnListReadSlotFilter(const psSECTION& section, WPN_LIST_EVENT_INFO& filter)
{
    filter.slotNameFrom = section.GetStrIdDef("slotNameFrom", filter.slotNameFrom);
    filter.slotNameTo = section.GetStrIdDef("slotNameTo", filter.slotNameTo);
    filter.changeInProgress = section.GetBoolDef("changeInProgress", filter.changeInProgress ? 1 : 0) != 0;
}

// Each name is settled by itself, in the order filter, event parameters, current list event. With
// a filter of "back" and an empty target, parameters naming only "hand" as slotNameTo give "back"
// to "hand". The filter is only read, so the next run starts from the declared values again.
bool WpnListResolveSlotFilter(ctrlCONTEXT& context, const WPN_LIST_EVENT_INFO& filter, WPN_LIST_EVENT_INFO& out)
{
    // The list event is required even when the filter names both slots; without it the trigger
    // does not run and out stays untouched.
    const auto* current = static_cast<const WPN_LIST_EVENT_INFO*>(context.Lookup(gCtrlKeyWpnListParam));
    if (!current)
        return false;
    out = filter;
    const auto* params = static_cast<const dsPARAM_LIST_VIEW*>(context.Lookup(gCtrlKeyParamList));
    if (out.slotNameFrom.IsEmpty())
        out.slotNameFrom = ParamId(params, "slotNameFrom");
    if (out.slotNameTo.IsEmpty())
        out.slotNameTo = ParamId(params, "slotNameTo");
    if (out.slotNameFrom.IsEmpty())
        out.slotNameFrom = current->slotNameFrom;
    if (out.slotNameTo.IsEmpty())
        out.slotNameTo = current->slotNameTo;
    static const dsSTRID kActive("__active_slot__");
    static const dsSTRID kTakeOff("__takeoff_slot__");
    const auto special = [](dsSTRID id) { return id == kActive || id == kTakeOff; };
    // The two placeholders stand for slots that only the list can name, so the list is needed just
    // in this case. The check comes last because a placeholder may also arrive through the
    // parameters or the current event.
    if (special(out.slotNameFrom) || special(out.slotNameTo)) {
        const wpnLIST* list = CtrlOpsListOf(context);
        if (!list)
            return false;
        list->ResolveSlotPair(out);
    }
    return true;
}

// --- event_wpnlist_wpn ------------------------------------------------------------------------

void ctrlEVENT_WPNLIST_WPN::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_EVENT::DeclareFields(section, context);
    // Set after the base has read its fields, so a recipient given in the section does not count
    // for this kind.
    recipient = gCtrlKeyWpn;
    WpnListReadSlotFilter(section, filter);
}

bool ctrlEVENT_WPNLIST_WPN::Execute(ctrlCONTEXT& context)
{
    WPN_LIST_EVENT_INFO record;
    if (!WpnListResolveSlotFilter(context, filter, record))
        return false;
    const wpnLIST* list = CtrlOpsListOf(context);
    wpnWEAPON* weapon = list ? list->FindSlotWeapon(record.slotNameFrom) : nullptr;
    // The event is meant for the state machine of the weapon in the "from" slot; an empty slot or
    // a weapon without an active state ends the trigger with false.
    fsmSTATE* machine = weapon ? weapon->GetActiveState() : nullptr;
    if (!machine)
        return false;
    // The key is filled just for the base call, whose recipient it is, and cleared whether that
    // call succeeds or not, so later operators do not find this weapon under it.
    context.SetValue(gCtrlKeyWpn, machine);
    const bool result = ctrlTRIG_EVENT::Execute(context);
    context.ClearValue(gCtrlKeyWpn);
    return result;
}

// --- event_wpnlist ----------------------------------------------------------------------------

void ctrlEVENT_WPNLIST::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_EVENT::DeclareFields(section, context);
    WpnListReadSlotFilter(section, filter);
    eventPrefix = section.GetStringDef("eventPrefix", eventPrefix);
}

bool ctrlEVENT_WPNLIST::Execute(ctrlCONTEXT& context)
{
    WPN_LIST_EVENT_INFO record;
    if (!WpnListResolveSlotFilter(context, filter, record))
        return false;
    auto* table = static_cast<dsPTR_MULTIMAP*>(context.Lookup(gCtrlKeyWpnListCtrl));
    if (!table)
        return false;
    WPN_EVENT_QUERY query{record.slotNameFrom, record.slotNameTo, false, eventPrefix, dsSTRID()};
    // Listeners get the first say: one that fills query.result names the event. Only when the
    // result stays empty is the name joined from the prefix and the two slots.
    table->Notify(wpnListEventId("on_get_event_info").GetStr(), &query);
    const dsSTRID event = !query.result.IsEmpty()
                              ? query.result
                              : dsSTRID(JoinSlotEventName(eventPrefix.CStr(), record.slotNameFrom, record.slotNameTo));
    // The list is rebuilt on each run, as the slots may differ each time; otherwise the events of
    // earlier runs would be sent again.
    events.Truncate(0);
    events.Push(event);
    return ctrlTRIG_EVENT::Execute(context);
}

// --- event_cb_wpnlist -------------------------------------------------------------------------

void ctrlEVENT_CB_WPNLIST::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    WpnListReadSlotFilter(section, filter);
    event = section.GetStrIdDef("event", event);
    const dsSTRING name = section.GetStringDef("recipient", dsSTRING());
    // No recipient in the section keeps the present key, while a name that is not a known key
    // replaces it with a default one.
    if (!name.IsEmpty()) {
        const ctrlCONTEXT_KEY* key = ctrlCONTEXT_KEY::Find(dsSTRID(name));
        recipient = key ? *key : ctrlCONTEXT_KEY();
    }
}

bool ctrlEVENT_CB_WPNLIST::Execute(ctrlCONTEXT& context)
{
    if (recipient.index == ctrlCONTEXT_KEY::NO_INDEX)
        return false;
    auto* table = static_cast<dsPTR_MULTIMAP*>(context.Lookup(recipient));
    WPN_LIST_EVENT_INFO record;
    if (!table || !WpnListResolveSlotFilter(context, filter, record))
        return false;
    // An empty event sends nothing, yet the trigger still succeeds once the table is there and the
    // slots are settled.
    if (!event.IsEmpty())
        table->Notify(event.GetStr(), &record);
    return true;
}

// --- ui_wpnlist -------------------------------------------------------------------------------

void ctrlUI_WPNLIST::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_UI::DeclareFields(section, context);
    WpnListReadSlotFilter(section, filter);
    const dsSTRING text = section.GetStringDef("action", dsSTRING());
    // Other text, or none, leaves the action unchanged; with ACTION_NONE, Execute returns false.
    if (text == "next")
        action = ACTION_NEXT;
    else if (text == "prev")
        action = ACTION_PREV;
}

bool ctrlUI_WPNLIST::Execute(ctrlCONTEXT& context)
{
    const wpnLIST* list = CtrlOpsListOf(context);
    if (action == ACTION_NONE || !list)
        return false;
    static const dsSTRID kSlotName("slotName");
    // Cycling starts from the declared slotNameFrom as it stands; neither the event's parameters
    // nor the current list event fill it in here.
    const dsSTRID slot = list->FindCycledWeaponSlot(filter.slotNameFrom, action == ACTION_NEXT ? +1 : -1);
    // The parameters belong to the trigger and outlive the run, so the slot of the previous run is
    // taken out before the new one is added.
    params.Erase(kSlotName);
    params.AddStrId(kSlotName, slot);
    return ctrlTRIG_UI::Execute(context);
}

// --- wpn_ammo ---------------------------------------------------------------------------------

void ctrlWPN_AMMO::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    slotName = section.GetStrIdDef("slotName", slotName);
}

bool ctrlWPN_AMMO::Evaluate(ctrlCONTEXT& context)
{
    wpnLIST* list = CtrlOpsListOf(context);
    if (!list)
        return false;
    static const dsSTRID kAny("any");
    // "any" is a question to the whole list and not a slot name.
    if (slotName == kAny)
        return list->HasNonEmptyTakeOffWeapon();
    const wpnWEAPON* weapon = list->FindSlotWeapon(slotName);
    // A slot without a weapon passes the condition; only a weapon that is there and empty fails
    // it.
    return !weapon || !weapon->IsEmpty();
}

// --- registration -----------------------------------------------------------------------------

bool wpnRegisterListOperators()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!triggers || !conditions)
        return false;
    RegisterKind<ctrlEVENT_WPNLIST_WPN>(triggers, "event_wpnlist_wpn", "base");
    RegisterKind<ctrlEVENT_WPNLIST>(triggers, "event_wpnlist", "base");
    RegisterKind<ctrlEVENT_CB_WPNLIST>(triggers, "event_cb_wpnlist", "base");
    // "ui" comes with the framework's trigger kinds (ctrlRegisterOperators).
    const bool ui = triggers->FindDesc("ui") != nullptr;
    // Without the parent kind "ui" this one is skipped and the result is false, although the other
    // kinds are registered. A later call can add it, since RegisterKind passes over those already
    // there.
    if (ui)
        RegisterKind<ctrlUI_WPNLIST>(triggers, "ui_wpnlist", "ui");
    RegisterKind<ctrlWPN_AMMO>(conditions, "wpn_ammo", "base");
    return ui;
}
