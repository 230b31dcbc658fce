/*
 * Queued weapon requests become events for the character's own state machine, and the weapons
 * themselves move only when the machine answers through the list. A request reaches the
 * controller's table, is copied into a ring queue and is taken out by Update on a ready frame. Its
 * Do... method then checks the slots and sends two events, the second passed through the
 * description's translator. Handlers subscribed on the list carry out the resulting moves and
 * throws at once, outside the queue. Init must have found the list and published the context
 * values before any of this works.
 */
#include "engine/wpn/wpn_list_ctrl.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

const ctrlCONTEXT_KEY gCtrlKeyWpnListCtrl = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_list_ctrl"));
const ctrlCONTEXT_KEY gCtrlKeyWpnList = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_list"));
const ctrlCONTEXT_KEY gCtrlKeyWpnListParam = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_list_param"));
const ctrlCONTEXT_KEY gCtrlKeyWpnListProp = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_list_prop"));
// Init does not set this key, unlike the four above.
const ctrlCONTEXT_KEY gCtrlKeyWpn = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn"));

namespace {

// One object shared by the registration call, GetClassMask and ctrlGetWpnListMask.
dsCLASS_MASK gWpnListMask;

// The cast to ctrlBASE* comes before the pointer loses its type: whoever turns the void* back must
// cast to ctrlBASE*, and with base classes involved that address may differ from the object's own.
void* CreateWpnListController() { return static_cast<ctrlBASE*>(new ctrlWPN_LIST()); }

// The text of an id, "" for the null id.
const char* Text(dsSTRID id) { return id.GetStr(); }

// The processor's flag "wpn_change_in_use", numbered once.
uint32_t ChangeInUseFlag()
{
    static const fsmNAME_ID number("wpn_change_in_use");
    return number.GetIndex();
}

// A request on the own table: queued with its action.
template <ctrlWPN_LIST::ACTION DO>
void Queue(void* self, void* data)
{
    // Subscribe was given a ctrlWPN_LIST*, so the cast must name exactly that class. QueueAction
    // copies the record, so the sender's data need only live as long as the notification.
    static_cast<ctrlWPN_LIST*>(self)->QueueAction(DO, static_cast<const WPN_LIST_EVENT_INFO*>(data));
}

void ResetHandler(void* self, void* /*data*/) { static_cast<ctrlWPN_LIST*>(self)->OnReset(); }

void EventInfoHandler(void* self, void* data)
{
    static_cast<ctrlWPN_LIST*>(self)->OnGetEventInfo(static_cast<WPN_EVENT_QUERY*>(data));
}

// This is where a weapon really changes slot. DoSwitch only sends events; the list is altered when
// something raises "on_switch_action" in answer.
void SwitchAction(void* self, void* data)
{
    wpnLIST* list = static_cast<ctrlWPN_LIST*>(self)->GetList();
    if (list && data)
        list->MoveSlotWeapon(*static_cast<const WPN_LIST_EVENT_INFO*>(data));
}

// Acts at once, like SwitchAction, and uses only the record's source slot.
void ThrowAction(void* self, void* data)
{
    wpnLIST* list = static_cast<ctrlWPN_LIST*>(self)->GetList();
    if (list && data)
        list->ThrowFromSlot(static_cast<const WPN_LIST_EVENT_INFO*>(data)->slotNameFrom, false, false);
}

// The owner's server-side synchronisation property ("prop_sync_server" or
// a class under it); null when it has none.
propBASE* FindSyncServer(iaIACTOR* owner)
{
    BRAND_KIND* brand = propGetBrand();
    // The registered prototype is needed only for its class mask, which lets the search accept
    // derived properties too.
    const BRAND_ENTRY* entry = brand ? brand->FindDesc("prop_sync_server") : nullptr;
    const auto* desc = entry ? dynamic_cast<const propDESC*>(entry->prototype.Get()) : nullptr;
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    return desc && container ? propFindByMask(container, desc->GetClassMask()) : nullptr;
}

TVX_STAND_IN("SyncServerWeaponChanged", "the server-side synchronisation's answer to a weapon change: the "
                                        "controller subscribes it, but it sends no weapon-changed message yet");
void SyncServerWeaponChanged(void* /*self*/, void* /*data*/) {}

}   // namespace

// For example "switch", "back" and "right_hand" give "switch__back__right_hand". A null
// destination still leaves its separator, so a throw from "back" gives "throw__back__", and the
// machine's event must be spelled that way.
dsSTRING JoinSlotEventName(const char* prefix, dsSTRID from, dsSTRID to)
{
    dsSTRING name(prefix ? prefix : "");
    name += "__";
    name += Text(from);
    name += "__";
    name += Text(to);
    return name;
}

// --- the description ----------------------------------------------------------------------------

void ctrlWPN_LIST_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    // The call names ctrlPLAIN_DESC, not the direct base ctrlFSM_DESC, so nothing a DeclareFields
    // of ctrlFSM_DESC might do happens here by itself; the machine's part comes from ReadMachine.
    ctrlPLAIN_DESC::DeclareFields(section, context);
    ReadMachine(section);
    if (!section.IsNull())
        ReadTranslator(section);
}

const dsCLASS_MASK& ctrlWPN_LIST_DESC::GetClassMask() const { return gWpnListMask; }

void ctrlWPN_LIST_DESC::ReadTranslator(const psSECTION& section)
{
    const psSECTION groups = section.GetSectionDef("translator");
    if (groups.IsNull())
        return;
    for (int i = 0; i < groups.Count(); ++i) {
        const dsSTRID type = groups.GetKeyName(i);
        const psSECTION entries = groups.GetSectionDef(type.GetStr());
        if (entries.IsNull())
            continue;
        // A type whose section holds no entries still gets a group, an empty one, which
        // FindTranslation treats as no match.
        dsVECTOR<WPN_TRANSLATION>& group = translator.FindOrAdd(type);
        for (int e = 0; e < entries.Count(); ++e) {
            const psSECTION entry = entries.GetSectionDef(entries.GetKeyName(e).GetStr());
            if (!entry.IsNull())
                ReadWpnTranslation(entry, group);
        }
    }
}

void ctrlWPN_LIST_DESC::ReadWpnTranslation(const psSECTION& entry, dsVECTOR<WPN_TRANSLATION>& group)
{
    // An entry without keys would have two null slots and match every pair; as the first match
    // wins, it would hide all entries after it.
    if (entry.Count() == 0)
        return;
    WPN_TRANSLATION& translation = group.PushDefault();
    translation.slotNameFrom = entry.GetStrIdDef("slotNameFrom", dsSTRID());
    translation.slotNameTo = entry.GetStrIdDef("slotNameTo", dsSTRID());
    const psSECTION events = entry.GetSectionDef("events");
    for (int i = 0; !events.IsNull() && i < events.Count(); ++i) {
        const char* key = events.GetKeyName(i).GetStr();
        // Kept as text, unlike the body events, because DoChange uses a translated name as the key
        // of a second lookup.
        translation.events.Set(dsSTRING(key), events.GetStringDef(key, dsSTRING()));
    }
    const psSECTION bodyEvents = entry.GetSectionDef("bodyEvents");
    for (int i = 0; !bodyEvents.IsNull() && i < bodyEvents.Count(); ++i) {
        const char* key = bodyEvents.GetKeyName(i).GetStr();
        translation.bodyEvents.Set(dsSTRING(key), bodyEvents.GetStrIdDef(key, dsSTRID()));
    }
}

const WPN_TRANSLATION* ctrlWPN_LIST_DESC::FindTranslation(dsSTRID weaponType, dsSTRID from, dsSTRID to) const
{
    const dsVECTOR<WPN_TRANSLATION>* group = translator.Find(weaponType);
    if (!group)
        return nullptr;
    // Order decides: an entry with only slotNameTo = "right_hand", written before one for "back"
    // to "right_hand", hides the latter. Specific entries belong first.
    for (const WPN_TRANSLATION& entry : *group)
        if (entry.Matches(from, to))
            return &entry;
    return nullptr;
}

// The search stops at the first entry that fits the slots, even if it lacks the action. When that
// entry lists only "throw", "switch" comes back unchanged although a later matching entry may
// translate it.
dsSTRING ctrlWPN_LIST_DESC::Translate(dsSTRID weaponType, dsSTRID from, dsSTRID to, const dsSTRING& action) const
{
    const WPN_TRANSLATION* entry = FindTranslation(weaponType, from, to);
    const dsSTRING* found = entry ? entry->events.Find(action) : nullptr;
    return found ? *found : action;
}

// --- the action queue ---------------------------------------------------------------------------

void ctrlWPN_LIST::ACTION_QUEUE::Grow()
{
    const int32_t capacity = m_items.Count();
    if (m_count < capacity)
        return;
    // Starting empty, the capacity goes 1, 3, 6, 10: with 3 of 3 used, needed is 4 and grown is 4
    // + 2 = 6.
    const int32_t needed = m_count + 1;
    const int32_t grown = needed + needed / 2;
    dsVECTOR<WPN_ACTION> items;
    for (int32_t i = 0; i < grown; ++i)
        items.PushDefault();
    // Unrolls the ring so the oldest action lands at index 0: with capacity 3 and head 2, the
    // items at 2, 0, 1 move to 0, 1, 2. For an empty queue without storage the loop does not run,
    // so there is no division by zero.
    for (int32_t i = 0; i < m_count; ++i)
        items[i] = m_items[(m_head + i) % capacity];
    m_items = std::move(items);
    m_head = 0;
    // A valid index, since grown is at least m_count + 1.
    m_tail = m_count;
}

void ctrlWPN_LIST::ACTION_QUEUE::PushBack(const WPN_ACTION& action)
{
    // Must come first: it guarantees a free place and a non-zero item count for the modulo below.
    Grow();
    m_items[m_tail] = action;
    m_tail = (m_tail + 1) % m_items.Count();
    ++m_count;
}

void ctrlWPN_LIST::ACTION_QUEUE::PushFront(const WPN_ACTION& action)
{
    Grow();
    // Adding the count before subtracting keeps the dividend from going negative: head 0 in a ring
    // of 6 becomes 5. The tail does not move.
    m_head = (m_head + m_items.Count() - 1) % m_items.Count();
    m_items[m_head] = action;
    ++m_count;
}

bool ctrlWPN_LIST::ACTION_QUEUE::PopFront(WPN_ACTION& out)
{
    if (m_count == 0)
        return false;
    out = m_items[m_head];
    m_head = (m_head + 1) % m_items.Count();
    --m_count;
    return true;
}

// --- the controller -----------------------------------------------------------------------------

ctrlWPN_LIST::ctrlWPN_LIST() = default;

ctrlWPN_LIST::~ctrlWPN_LIST()
{
    // The list may outlive the controller while the entity ends: it must not
    // call a destroyed controller.
    if (wpnLIST_BASE* list = m_list.Get())
        list->Unsubscribe(this);
}

// Init stores nothing but a wpnLIST in the weak reference, which is what makes the downcast valid.
// Callers must test for null, because the list can end before the controller.
wpnLIST* ctrlWPN_LIST::GetList() const { return static_cast<wpnLIST*>(m_list.Get()); }

const ctrlWPN_LIST_DESC* ctrlWPN_LIST::GetWpnDesc() const { return dynamic_cast<const ctrlWPN_LIST_DESC*>(GetDesc()); }

bool ctrlWPN_LIST::Init(ctrlCONTEXT* parent)
{
    wpnLIST* list = wpnFindList(GetActor());
    if (!list)
        return false;
    m_list.Set(list);
    // Without a parent the values go into the controller's own context.
    ctrlCONTEXT& host = parent ? *parent : m_context;
    host.SetValue(gCtrlKeyWpnListCtrl, &m_table);
    host.SetValue(gCtrlKeyWpnList, &list->GetListenerTable());
    // The address of m_info is published, so the member must be overwritten in place, as
    // FireActionEvents and Update do.
    host.SetValue(gCtrlKeyWpnListParam, &m_info);
    host.SetValue(gCtrlKeyWpnListProp, list);
    // Runs after the values are published, so whatever the base sets up can already look them up.
    if (!ctrlFSM::Init(parent))
        return false;
    Subscribe();
    return true;
}

void ctrlWPN_LIST::Subscribe()
{
    wpnLIST* list = GetList();
    if (!list || m_subscribed)
        return;
    // Keeps a second Init from adding every handler twice, which would queue each request twice.
    m_subscribed = true;
    if (FindSyncServer(GetActor()))
        list->Subscribe(wpnListEventId("cur_wpn_changed"), &SyncServerWeaponChanged, this);
    list->Subscribe(wpnListEventId("on_switch_action"), &SwitchAction, this);
    list->Subscribe(wpnListEventId("on_throw_action"), &ThrowAction, this);
    list->Subscribe(wpnListEventId("reset"), &ResetHandler, this);

    const struct {
        const char* name;
        dsPTR_MULTIMAP::HANDLER handler;
    } own[] = {
        {"on_switch", &Queue<&ctrlWPN_LIST::DoSwitch>},
        {"on_switch_slow", &Queue<&ctrlWPN_LIST::DoSwitchSlow>},
        {"on_switch_empty", &Queue<&ctrlWPN_LIST::DoSwitchEmpty>},
        {"on_change", &Queue<&ctrlWPN_LIST::DoChange>},
        {"on_throw", &Queue<&ctrlWPN_LIST::DoThrow>},
        {"on_next", &Queue<&ctrlWPN_LIST::DoNext>},
        {"on_prev", &Queue<&ctrlWPN_LIST::DoPrev>},
        {"on_get_event_info", &EventInfoHandler},
        {"reset", &ResetHandler},
    };
    // The key is the id's own text, as in DeliverEvent, not the literal from the array above.
    for (const auto& entry : own)
        m_table.Subscribe(wpnListEventId(entry.name).GetStr(), entry.handler, this);
}

void ctrlWPN_LIST::Process()
{
    ctrlPLAIN::Process();
    ctrlFSM::Process();
    // Process may run for other passes too; restricting the update to the main pass keeps the
    // frame time from being counted in those.
    if (m_context.GetPass() & ctrlPASS_MAIN)
        Update(gsFRAME_STATE::GetFrameTime());
}

void ctrlWPN_LIST::Execute() {}

void ctrlWPN_LIST::OnEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params) { ctrlPLAIN::OnEvent(eventId, params); }

void ctrlWPN_LIST::RunTrigger(const char* name, dsPARAM_LIST_VIEW* params) { ctrlPLAIN::RunTrigger(name, params); }

void ctrlWPN_LIST::DeliverEvent(dsSTRID eventId, void* data)
{
    if (!eventId.IsEmpty())
        m_table.Notify(eventId.GetStr(), data);
}

usePROCESSOR* ctrlWPN_LIST::FindProcessor() const
{
    return static_cast<usePROCESSOR*>(m_context.Lookup(gCtrlKeyUseProcessor));
}

// Can be called repeatedly with the same value, as Update does on every idle ready frame. The
// member changes even when there is no use processor to carry the flag.
void ctrlWPN_LIST::SetChanging(bool changing)
{
    m_changing = changing;
    if (usePROCESSOR* processor = FindProcessor()) {
        STRID_FLAGS& flags = processor->GetContext().GetPersistentFlags();
        if (changing)
            flags.Set(ChangeInUseFlag());
        else
            flags.Clear(ChangeInUseFlag());
    }
}

void ctrlWPN_LIST::Update(float dt)
{
    ctrlFSM::Update(dt);
    // While the machine is still performing, nothing is taken from the queue and the changing
    // state stays as it is.
    if (!IsReady())
        return;
    // A local copy, because the handler may push to the queue and make it replace its storage
    // while still reading the record.
    WPN_ACTION action;
    if (m_queue.PopFront(action)) {
        SetChanging(true);
        (this->*action.handler)(action.record);
        // One action per ready frame, so the machine can react before the next is checked. An
        // action its handler drops uses up the frame as well.
        return;
    }
    // The list is told before the state is cleared, so its listeners still see IsChanging() true
    // and the last action's record.
    if (m_changing)
        if (wpnLIST* list = GetList())
            list->FireListChanged();
    SetChanging(false);
    m_info = WPN_LIST_EVENT_INFO();
}

void ctrlWPN_LIST::QueueAction(ACTION handler, const WPN_LIST_EVENT_INFO* record)
{
    if (record && handler)
        m_queue.PushBack(WPN_ACTION{handler, *record});
}

dsSTRING ctrlWPN_LIST::Translate(const WPN_LIST_EVENT_INFO& record, const dsSTRING& action) const
{
    const wpnLIST* list = GetList();
    const ctrlWPN_LIST_DESC* desc = GetWpnDesc();
    // The weapon's type is taken from the source slot, so this must be called while the weapon is
    // still there.
    const wpnWEAPON* weapon = list ? list->FindSlotWeapon(record.slotNameFrom) : nullptr;
    if (!weapon || !desc)
        return action;
    return desc->Translate(weapon->GetTypeName(), record.slotNameFrom, record.slotNameTo, action);
}

void ctrlWPN_LIST::SendMachineEvent(const dsSTRING& name)
{
    fsmMACHINE* machine = GetMachine();
    // A name nothing has interned is no event of the machine.
    const dsSTRID id(name, true);
    if (machine && !id.IsEmpty())
        machine->HandleEventId(id);
}

void ctrlWPN_LIST::FireActionEvents(const WPN_LIST_EVENT_INFO& record, const char* prefix, const dsSTRING& translated)
{
    // Set before any event goes out, because the machine's operators read the record through the
    // context.
    m_info = record;
    const dsSTRING joined = JoinSlotEventName(prefix, record.slotNameFrom, record.slotNameTo);
    SendMachineEvent(joined);
    // With no translation the bare action name, such as "switch", is sent here. An entry that maps
    // the action to an empty text suppresses this second event.
    if (!translated.IsEmpty())
        SendMachineEvent(translated);
}

void ctrlWPN_LIST::DoSwitch(const WPN_LIST_EVENT_INFO& record)
{
    const wpnLIST* list = GetList();
    // Checked when the action runs, not when it was queued, since earlier actions may have filled
    // or emptied the slots meanwhile. The translation is then worked out before the first event is
    // sent, so that event cannot influence it.
    if (!list || list->FindSlotIndex(record.slotNameFrom) < 0 || list->FindSlotIndex(record.slotNameTo) < 0 ||
        !list->FindSlotWeapon(record.slotNameFrom) || list->FindSlotWeapon(record.slotNameTo))
        return;
    FireActionEvents(record, "switch", Translate(record, dsSTRING("switch")));
}

// Same conditions as DoSwitch; only the event names differ, so the machine can perform it
// differently.
void ctrlWPN_LIST::DoSwitchSlow(const WPN_LIST_EVENT_INFO& record)
{
    const wpnLIST* list = GetList();
    if (!list || list->FindSlotIndex(record.slotNameFrom) < 0 || list->FindSlotIndex(record.slotNameTo) < 0 ||
        !list->FindSlotWeapon(record.slotNameFrom) || list->FindSlotWeapon(record.slotNameTo))
        return;
    FireActionEvents(record, "switch_slow", Translate(record, dsSTRING("switch_slow")));
}

void ctrlWPN_LIST::DoThrow(const WPN_LIST_EVENT_INFO& record)
{
    const wpnLIST* list = GetList();
    // A destination in the record is not checked, but it does appear in the joined event name.
    if (!list || !list->FindSlotWeapon(record.slotNameFrom))
        return;
    FireActionEvents(record, "throw", Translate(record, dsSTRING("throw")));
}

// The list picks the slot, so the record is ignored. DoChange is called directly, not queued, and
// therefore acts in the same frame; it works out the destination itself, which is why that is left
// null.
void ctrlWPN_LIST::DoSwitchEmpty(const WPN_LIST_EVENT_INFO& /*record*/)
{
    const wpnLIST* list = GetList();
    const dsSTRID slot = list ? list->FindBestTakeOffWeapon() : dsSTRID();
    if (!slot.IsEmpty())
        DoChange(WPN_LIST_EVENT_INFO{slot, dsSTRID(), false});
}

void ctrlWPN_LIST::DoNext(const WPN_LIST_EVENT_INFO& record)
{
    const wpnLIST* list = GetList();
    // The search starts from the record's source slot, and DoPrev differs only in the step of -1.
    // An empty answer drops the request.
    const dsSTRID slot = list ? list->FindCycledWeaponSlot(record.slotNameFrom, +1) : dsSTRID();
    if (!slot.IsEmpty())
        DoChange(WPN_LIST_EVENT_INFO{slot, dsSTRID(), false});
}

void ctrlWPN_LIST::DoPrev(const WPN_LIST_EVENT_INFO& record)
{
    const wpnLIST* list = GetList();
    const dsSTRID slot = list ? list->FindCycledWeaponSlot(record.slotNameFrom, -1) : dsSTRID();
    if (!slot.IsEmpty())
        DoChange(WPN_LIST_EVENT_INFO{slot, dsSTRID(), false});
}

void ctrlWPN_LIST::DoChange(const WPN_LIST_EVENT_INFO& record)
{
    const wpnLIST* list = GetList();
    if (!list)
        return;
    const int32_t from = list->FindSlotIndex(record.slotNameFrom);
    const wpnWEAPON* weapon = list->GetSlotWeapon(from);
    // A weapon already in an active slot needs no change.
    if (from < 0 || list->IsActiveSlot(from) || !weapon)
        return;
    const WPN_LIST_PARAMS& params = list->GetParams();
    const int32_t kind = params.FindWeapon(weapon->GetListName());
    if (kind < 0)
        return;
    // The destination comes from the weapon's own entry in the list's parameters; the record's
    // slotNameTo is not consulted.
    const int32_t active = list->FindSlotIndex(params.weapons[size_t(kind)].slotActive);
    if (active < 0)
        return;
    const dsSTRID source = list->GetSlots()[size_t(from)].name;
    const dsSTRID target = list->GetSlots()[size_t(active)].name;
    const wpnWEAPON* held = list->GetSlotWeapon(active);
    // An empty active slot turns the change into a plain switch, with the "switch" event names.
    if (!held) {
        const WPN_LIST_EVENT_INFO move{source, target, false};
        FireActionEvents(move, "switch", Translate(move, dsSTRING("switch")));
        return;
    }
    const int32_t putAway = list->FindFreeTakeOffSlot(params.FindWeapon(held->GetListName()));
    if (putAway < 0) {
        // The held weapon has nowhere to go: it is thrown first, and the
        // switch follows on the next ready frame (dropped when the slot is
        // still occupied).
        m_queue.PushFront(WPN_ACTION{&ctrlWPN_LIST::DoSwitch, {source, target, false}});
        // Pushed last so that it runs first: with a request X waiting, the order becomes throw,
        // switch, X. No event is sent in this call.
        m_queue.PushFront(WPN_ACTION{&ctrlWPN_LIST::DoThrow, {target, dsSTRID(), false}});
        return;
    }
    const dsSTRID away = list->GetSlots()[size_t(putAway)].name;
    // Two lookups in a chain: the held weapon's entry for active slot to put-away slot translates
    // "change", and the result is the action looked up for the incoming weapon. If the first gives
    // "change_a" and the second has change_a = "change_ab", the machine gets "change_ab"; a step
    // without a match passes its input on.
    const dsSTRING first = Translate({target, away, false}, dsSTRING("change"));
    const dsSTRING second = Translate({source, target, false}, first);
    // The record pairs the incoming weapon's slot with the put-away slot, so from "back" with
    // "belt" free the joined event is "change__back__belt". The active slot does not appear in it.
    FireActionEvents({source, away, false}, "change", second);
}

void ctrlWPN_LIST::OnGetEventInfo(WPN_EVENT_QUERY* query)
{
    const wpnLIST* list = GetList();
    const ctrlWPN_LIST_DESC* desc = GetWpnDesc();
    if (!query || !list || !desc)
        return;
    const wpnWEAPON* weapon = list->FindSlotWeapon(query->slotNameFrom);
    if (!weapon)
        return;
    // Same entry choice as Translate, but there is no fallback: without a match the query's result
    // keeps the value it came with.
    const WPN_TRANSLATION* entry = desc->FindTranslation(weapon->GetTypeName(), query->slotNameFrom, query->slotNameTo);
    if (const dsSTRID* found = entry ? entry->bodyEvents.Find(query->prefix) : nullptr)
        query->result = *found;
}

void ctrlWPN_LIST::OnReset()
{
    if (wpnLIST* list = GetList(); list && !list->GetSlots().empty()) {
        WPN_EVENT_ARG arg{list->GetCurrentWeapon(), list->IsChangeInProgress()};
        list->Fire(wpnListEventId("cur_wpn_changed"), &arg);
    }
    // Emptied after the notification, so requests queued by its listeners are discarded too. The
    // changing state is left alone; Update ends it on the next ready frame.
    m_queue.Clear();
    if (usePROCESSOR* processor = FindProcessor())
        processor->ResetUsables();
}

// --- registration -------------------------------------------------------------------------------

const dsCLASS_MASK& ctrlGetWpnListMask() { return gWpnListMask; }

bool wpnRegisterListController()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    // The parent class has to exist first, because the registration below refers to its name and
    // mask.
    if (!controllers || !soRegisterFsmController())
        return false;
    // Makes repeated calls harmless: the class is registered once, and the lookup at the end
    // reports success for a new and an existing entry alike.
    if (!controllers->FindDesc(ctrlWPN_LIST_CLASS))
        BrandRegisterKindClass(controllers, ctrlWPN_LIST_CLASS, ctrlFSM_CLASS, &BrandCreateDesc<ctrlWPN_LIST_DESC>,
                               &BrandCopyDesc<ctrlWPN_LIST_DESC>, &CreateWpnListController, gWpnListMask,
                               &ctrlGetFsmMask());
    return controllers->FindDesc(ctrlWPN_LIST_CLASS) != nullptr;
}
