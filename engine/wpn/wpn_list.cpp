/*
 * Keeps an actor's weapons in named slots and tells listeners, the HUD and, once synchronised, the
 * other network side about changes. m_slots runs parallel by index to the slots of the shared
 * description, which says what a slot is for, while m_slots holds what is in it now. Init must
 * accept the description and fill in the weapon types before OnLevelStart creates the default
 * weapons. Placements go through SetSlotWeapon, which sends the message, attaches the entity to
 * its node and puts the weapon's machine in the idle or disarmed state. Clearing goes through
 * DestroyWeapon first and then SetSlotWeapon with null. A "self" weapon belongs to the owner's own
 * body, so code that shows, hides, attaches or ends weapon entities skips the owner.
 */
#include "engine/wpn/wpn_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/atk_desc.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_ai_handler.h"
#include "engine/wpn/wpn_ctrl_ops.h"
#include "engine/wpn/wpn_list_ctrl.h"
#include "engine/wpn/wpn_list_msg.h"
#include "engine/wpn/wpn_shoot_state.h"
#include "engine/wpn/wpn_strike_state.h"

namespace {

constexpr uint32_t kInstanceMatrixBit = 0x800;
constexpr uint32_t kAttachNodeFlag = 2;

// Built on the first call rather than at program start; the same holds for the other ids kept in
// local statics here.
const dsSTRID& SelfSlot()
{
    static const dsSTRID id("self");
    return id;
}

dsSTRID DisarmInstEventId()
{
    static const dsSTRID id("wpn__disarm_inst");
    return id;
}

// Null for a null weapon and also for a weapon whose owner is not an entENTITY, so callers test
// the result. For a body weapon it is the list's own owner, which callers compare against.
entENTITY* EntityOf(const wpnWEAPON* weapon) { return weapon ? dynamic_cast<entENTITY*>(weapon->GetOwner()) : nullptr; }

// Lets GetParams return a reference even for a list without a description; the static outlives its
// users.
const WPN_LIST_PARAMS& EmptyParams()
{
    static const WPN_LIST_PARAMS params;
    return params;
}

}   // namespace

// The buffer leaves 85 characters for the name after the ten of the prefix; a longer name is cut,
// so two names that differ only after that would share an id. "reset" gives "wpn_list__reset".
dsSTRID wpnListEventId(const char* name)
{
    char text[96];
    std::snprintf(text, sizeof(text), "wpn_list__%s", name ? name : "");
    return dsSTRID(text);
}

// --- descriptions ----------------------------------------------------------------------------

const dsCLASS_MASK& wpnLIST_BASE_DESC::GetClassMask() const { return propGetKindMask(propKIND_WPN_LIST_BASE); }

// A failed read does not stop loading: it is logged and remembered in m_refused, and wpnLIST::Init
// then returns false for lists made from this description.
void wpnLIST_BASE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    dsSTRING error;
    m_refused = !m_params.Read(section, error);
    if (m_refused)
        osLogOutput("%s: %s; its weapon lists are refused", context ? context : "wpn_list", error.CStr());
}

const dsCLASS_MASK& wpnLIST_DESC::GetClassMask() const { return propGetKindMask(propKIND_WPN_LIST); }

// --- the base -----------------------------------------------------------------------------------

const WPN_LIST_PARAMS& wpnLIST_BASE::GetParams() const
{
    const wpnLIST_BASE_DESC* desc = ListDesc();
    return desc ? desc->GetParams() : EmptyParams();
}

// Matches on the weapon's list name, not on its type name, which several kinds may share. The
// pointer leads into the shared parameters, so it is not the caller's to free. Null for a null
// weapon or one whose name the parameters do not list.
const WPN_TYPE_DESC* wpnLIST_BASE::FindKind(const wpnWEAPON* weapon) const
{
    if (!weapon)
        return nullptr;
    const WPN_LIST_PARAMS& params = GetParams();
    const int32_t kind = params.FindWeapon(weapon->GetListName());
    return kind >= 0 ? &params.weapons[size_t(kind)] : nullptr;
}

// The first slot wins when two have the same name. The answer is -1 for an unknown name, which
// GetSlotWeapon accepts.
int32_t wpnLIST_BASE::FindSlotIndex(dsSTRID name) const
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].name == name)
            return int32_t(i);
    return -1;
}

// Takes any index, so a result of FindSlotIndex can be passed on without a test; null means either
// no such slot or an empty one.
wpnWEAPON* wpnLIST_BASE::GetSlotWeapon(int32_t slot) const
{
    return slot >= 0 && size_t(slot) < m_slots.size() ? m_slots[size_t(slot)].weapon.Get() : nullptr;
}

// The reset goes first so that the idle or disarm event is the last one the weapon's machine gets
// and decides the state it ends in.
void wpnLIST_BASE::ArmWeapon(wpnWEAPON& weapon, bool active, bool reset)
{
    if (reset)
        weapon.SendEvent(fsmGetResetEventId(), nullptr);
    weapon.SendEvent(active ? wpnGetIdleInstEventId() : DisarmInstEventId(), nullptr);
}

// Runs in two passes: the entities are shown and their instances updated first, and then the
// weapons are reset and armed by their slot, active ones to idle and the rest disarmed.
void wpnLIST_BASE::OnShow()
{
    // A body weapon's entity is the owner itself: showing or hiding it from
    // here would change the owner (and come back here).
    for (const WPN_SLOT& slot : m_slots)
        if (entENTITY* entity = EntityOf(slot.weapon.Get()); entity && entity != GetOwner()) {
            entity->Show();
            if (objINSTANCE* instance = entity->GetInstance())
                instance->Update(kInstanceMatrixBit);
        }
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (wpnWEAPON* weapon = m_slots[i].weapon.Get())
            ArmWeapon(*weapon, IsActiveSlot(int32_t(i)), true);
}

// The reverse order of OnShow: the machines are reset and disarmed while their entities are still
// shown, then the entities are hidden. Weapons in active slots are disarmed too.
void wpnLIST_BASE::OnHide()
{
    for (const WPN_SLOT& slot : m_slots)
        if (wpnWEAPON* weapon = slot.weapon.Get())
            ArmWeapon(*weapon, false, true);
    for (const WPN_SLOT& slot : m_slots)
        if (entENTITY* entity = EntityOf(slot.weapon.Get()); entity && entity != GetOwner())
            entity->Hide();
}

// Touches only weapons in active slots; those put away keep their state. The "self" slot is passed
// over because its entity is the owner, whose suspension this call is reporting.
void wpnLIST_BASE::OnSuspendChanged(bool suspended)
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        entENTITY* entity = EntityOf(m_slots[i].weapon.Get());
        if (!entity || !IsActiveSlot(int32_t(i)) || m_slots[i].name == SelfSlot())
            continue;
        if (suspended)
            entity->Suspend();
        else
            entity->Resume();
    }
}

// Weapon entities follow a node of the owner (see SetSlotWeapon), so their matrices are marked
// stale here to be worked out again after the owner has moved.
void wpnLIST_BASE::PostUpdate()
{
    for (const WPN_SLOT& slot : m_slots) {
        entENTITY* entity = EntityOf(slot.weapon.Get());
        if (entity && entity != GetOwner() && entity->GetInstance())
            entity->GetInstance()->SetDirty(kInstanceMatrixBit);
    }
}

// Passes the value on to the properties of the weapon entities. The owner's container is left out
// because this list is found in it, and the value would come back here.
void wpnLIST_BASE::OnValue(const dsDATA& value)
{
    for (const WPN_SLOT& slot : m_slots) {
        entENTITY* entity = EntityOf(slot.weapon.Get());
        if (entity && entity != GetOwner() && entity->GetContainer())
            entity->GetContainer()->OnValue(value);
    }
}

void wpnLIST_BASE::OnHookValue(const dsDATA& value)
{
    for (const WPN_SLOT& slot : m_slots) {
        entENTITY* entity = EntityOf(slot.weapon.Get());
        if (entity && entity != GetOwner() && entity->GetContainer())
            entity->GetContainer()->OnHookValue(value);
    }
}

void wpnLIST_BASE::Subscribe(dsSTRID eventId, HANDLER handler, void* context)
{
    if (!eventId.IsEmpty())
        m_listeners.Subscribe(eventId.GetStr(), handler, context);
}

void wpnLIST_BASE::Unsubscribe(void* context) { m_listeners.UnsubscribeContext(context); }

// An empty id is ignored, as in Subscribe. The payloads passed in this code are locals of the
// caller or null, so a listener must copy what it wants to keep.
void wpnLIST_BASE::Fire(dsSTRID eventId, void* data)
{
    if (!eventId.IsEmpty())
        m_listeners.Notify(eventId.GetStr(), data);
}

// --- the full list ------------------------------------------------------------------------------

wpnLIST::wpnLIST() = default;

// Term leaves m_hudEvent at -1, so this acts only on a list that was subscribed and not
// terminated. The event manager may already be gone by then, hence the test.
wpnLIST::~wpnLIST()
{
    if (m_hudEvent >= 0 && dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Unsubscribe(m_hudEvent, this, 0);
}

// Prepares the list but leaves its slots alone; OnLevelStart fills them. The types are resolved
// here because later lookups compare a weapon's type name with the kind's wpnType.
bool wpnLIST::Init()
{
    const wpnLIST_BASE_DESC* desc = ListDesc();
    if (!desc || desc->IsRefused())
        return false;
    wpnListenForCreatedItems();
    ResolveWpnTypes();
    m_storage = new wpnAMMO_STORAGE();
    m_storage->Init(desc->GetParams().ammoParams.Get());
    // A subscription still held is not made twice. If subscribing fails, the id goes back to -1,
    // so that Term and the destructor do not remove a subscription that was never made and a later
    // Init can try again.
    if (m_hudEvent < 0 && dsEVENT_MGR::IsCreated()) {
        m_hudEvent = dsEVENT_MGR::RegisterEventByText("OnHUDUpdateRequest");
        if (m_hudEvent >= 0 && !dsEVENT_MGR::Subscribe(m_hudEvent, this, 0))
            m_hudEvent = -1;
    }
    return true;
}

void wpnLIST::OnLevelStart() { ResetSlots(); }

// The weapons are cleared first, while the listeners, the owner and the ammunition storage can
// still be used; the base is terminated last.
void wpnLIST::Term()
{
    ClearAllAndEmptyAmmo();
    if (m_hudEvent >= 0 && dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Unsubscribe(m_hudEvent, this, 0);
    m_hudEvent = -1;
    wpnLIST_BASE::Term();
}

// Writes the whole list once and sets m_synchronised, after which show, hide, switch and remove
// are sent as single messages. A list with isNoSync returns before that, so this call does not
// turn those messages on.
void wpnLIST::WriteState(ds::BIT_STREAM& stream)
{
    if (GetParams().isNoSync)
        return;
    wpnWriteCreationRecord(*this, stream);
    m_synchronised = true;
}

// Answers the HUD's update request, the event Init subscribes to, by publishing the list and then
// the current weapon again, although nothing has changed. The event itself is not read.
void wpnLIST::HandleEvent(const dsEVENT*)
{
    FireListChanged();
    if (!m_slots.empty()) {
        WPN_EVENT_ARG arg{GetCurrentWeapon(), m_changeInProgress};
        Fire(wpnListEventId("cur_wpn_changed"), &arg);
    }
}

// Sends the message before acting locally. It calls the base version by name, since the virtual
// OnShow leads back here and would recurse; HideWeapon does the same.
void wpnLIST::ShowWeapon()
{
    if (m_synchronised)
        wpnSendListMessage(*this, wpnMSG_SHOW_WEAPON, nullptr, 0);
    wpnLIST_BASE::OnShow();
}

void wpnLIST::HideWeapon()
{
    if (m_synchronised)
        wpnSendListMessage(*this, wpnMSG_HIDE_WEAPON, nullptr, 0);
    wpnLIST_BASE::OnHide();
}

void wpnLIST::OnShow() { ShowWeapon(); }

void wpnLIST::OnHide() { HideWeapon(); }

// Read from the description, not from m_slots, so the answer is the same for an empty slot. An
// index out of range counts as not active.
bool wpnLIST::IsActiveSlot(int32_t slot) const
{
    const WPN_LIST_PARAMS& params = GetParams();
    return slot >= 0 && size_t(slot) < params.slots.size() && params.slots[size_t(slot)].isActive;
}

bool wpnLIST::HasNonEmptyTakeOffWeapon()
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const wpnWEAPON* weapon = m_slots[i].weapon.Get();
        if (weapon && !IsActiveSlot(int32_t(i)) && !weapon->IsEmpty())
            return true;
    }
    return false;
}

// The "reset" event comes last, so its listeners already find the default weapons in their slots.
void wpnLIST::ResetToDefault()
{
    ClearAllAndEmptyAmmo();
    ResetSlots();
    Fire(wpnListEventId("reset"), nullptr);
}

// Goes from the kind's class name to the actor class and searches its container description for a
// weapon property, plain children before named ones; the first match is taken. Null for a "self"
// kind, an unknown class or a class without a weapon.
const wpnWEAPON_DESC* wpnLIST::FindKindWeaponDesc(const WPN_TYPE_DESC& kind) const
{
    BRAND_KIND* actors = iaGetActorBrand();
    BRAND_ENTRY* entry = actors && !kind.IsSelf() ? actors->FindDesc(kind.className.CStr()) : nullptr;
    // A class is parsed on its first use; the list may come first.
    if (entry)
        actors->ParseDescTree(entry);
    const iactor* cls = entry ? dynamic_cast<const iactor*>(entry->prototype.Get()) : nullptr;
    const propCONTAINER_DESC* container = cls ? cls->GetContainerDesc() : nullptr;
    if (!container)
        return nullptr;
    for (const auto* list : {&container->GetPlainChildren(), &container->GetNamedChildren()})
        for (const dsREF_PTR<propDESC>& child : *list)
            if (child && child->GetClassMask().Includes(propGetKindMask(propKIND_WEAPON)))
                if (const auto* found = dynamic_cast<const wpnWEAPON_DESC*>(child.Get()))
                    return found;
    return nullptr;
}

// Writes into the shared description, so lists made from it later find the type filled in. A type
// given in the data is kept. A weapon description without a type lends its own name, and a kind
// whose class is not found stays empty and is tried again by the next Init.
void wpnLIST::ResolveWpnTypes()
{
    wpnLIST_BASE_DESC* desc = ListDesc();
    if (!desc)
        return;
    for (WPN_TYPE_DESC& kind : desc->GetParams().weapons) {
        if (!kind.wpnType.IsEmpty() || kind.IsSelf())
            continue;
        if (const wpnWEAPON_DESC* found = FindKindWeaponDesc(kind))
            kind.wpnType = found->wpnType.IsEmpty() ? found->GetName() : found->wpnType;
    }
}

// Gives each slot its name and default weapon as the description has them. It does not end weapons
// already held, which is why ResetToDefault clears the slots before calling it.
void wpnLIST::ResetSlots()
{
    const WPN_LIST_PARAMS& params = GetParams();
    // Attachment nodes: every object a slot names, and its ancestors.
    const entENTITY* owner = dynamic_cast<const entENTITY*>(GetOwner());
    m3dOBJECT* root = owner && owner->GetInstance() ? owner->GetInstance()->GetRootObject() : nullptr;
    for (const WPN_SLOT_DESC& slot : params.slots) {
        if (slot.name == SelfSlot() || !root)
            continue;
        for (const auto& node : slot.objName)
            if (m3dOBJECT* object = m3dOBJECT::FindByName(root, node.second.CStr()))
                m3dOBJECT::SetFlagsUp(kAttachNodeFlag, object);
    }

    static const dsSTRID kRightHand("right_hand");
    if (FindSlotIndex(kRightHand) >= 0)
        m_currentSlot = kRightHand;
    else if (!params.slots.empty())
        m_currentSlot = params.slots.front().name;

    // From here m_slots and the description's slots have the same length and order, on which
    // IsActiveSlot and GetSlotObjName rely when they take an index into m_slots.
    m_slots.resize(params.slots.size());
    for (size_t i = 0; i < params.slots.size(); ++i) {
        // Read again each turn: a failed creation takes the kind off the defaults.
        const WPN_SLOT_DESC& slot = GetParams().slots[i];
        // Named before its weapon is placed, so the placement's listeners
        // see which slot it is.
        m_slots[i].name = slot.name;
        wpnWEAPON* weapon = nullptr;
        if (slot.defaultWeapon >= 0)
            weapon = CreateWeaponOfKind(slot.defaultWeapon, slot.defaultUpgrade);
        // Loaded before placement, so listeners to the activate or deactivate event see a weapon
        // with its starting ammunition.
        if (weapon)
            StartClips(*weapon);
        SetSlotWeapon(int32_t(i), weapon);
    }

    // Called on the base by name: the list's own OnShow would also send a show message when
    // synchronised.
    wpnLIST_BASE::OnShow();
    FireListChanged();
    if (!m_slots.empty())
        FireCurWeaponChanged(false);
}

// Looks for the tag first and for "default" second, whatever their order in the data. With
// "default" giving node A and "low" giving node B, the tag "low" yields B and an unlisted tag
// yields A. Without either, the result is an empty string.
dsSTRING wpnLIST::GetSlotObjName(int32_t slot, dsSTRID tag) const
{
    const WPN_LIST_PARAMS& params = GetParams();
    if (slot < 0 || size_t(slot) >= params.slots.size())
        return dsSTRING();
    static const dsSTRID kDefaultTag("default");
    const auto& names = params.slots[size_t(slot)].objName;
    for (const dsSTRID wanted : {tag, kDefaultTag})
        for (const auto& entry : names)
            if (entry.first == wanted)
                return entry.second;
    return dsSTRING();
}

// The single place where a slot's content changes. It does not end the weapon that was there, so a
// caller that wants it gone uses ClearSlot. Null empties the slot and returns early: the switch
// message still goes out, with weapon id -1, but no activate or deactivate event is fired.
void wpnLIST::SetSlotWeapon(int32_t slot, wpnWEAPON* weapon)
{
    if (slot < 0 || size_t(slot) >= m_slots.size())
        return;
    const dsSTRING node = GetSlotObjName(slot, m_slotTag);
    if (m_synchronised) {
        MP_SWITCH_WEAPON_DATA data;
        data.weaponId = weapon ? weapon->GetWeaponId() : -1;
        data.slotId = slot;
        data.slotObjName = node;
        wpnSendSwitchWeapon(*this, wpnMSG_SWITCH_WEAPON, data);
    }
    m_slots[size_t(slot)].weapon.Set(weapon);
    if (!weapon)
        return;
    entENTITY* entity = EntityOf(weapon);
    entENTITY* owner = dynamic_cast<entENTITY*>(GetOwner());
    // A body weapon's entity is the owner, which cannot follow its own node. For others the matrix
    // is marked stale so that the weapon moves to the new node.
    if (entity && entity != owner) {
        entity->GetFollowLink().FollowEntityNode(owner, node.CStr());
        if (entity->GetInstance())
            entity->GetInstance()->SetDirty(kInstanceMatrixBit);
    }
    // The debug output tells each placement, so a run shows a list's
    // switches (a holster and a draw) in order.
    const dsSTRID slotName = m_slots[size_t(slot)].name;
    const iaIACTOR* listOwner = GetOwner();
    osDebugPrint((std::string("wpn: ") + (listOwner ? listOwner->GetName().CStr() : "?") + " puts " +
                  (entity ? entity->GetName().CStr() : "a weapon") + " in " +
                  (slotName.IsEmpty() ? "a slot" : slotName.GetStr()) + "\n")
                     .c_str());
    WPN_EVENT_ARG arg{weapon, false};
    if (IsActiveSlot(slot)) {
        weapon->SendEvent(wpnGetIdleInstEventId(), nullptr);
        Fire(wpnListEventId("wpn_activate"), &arg);
    } else {
        weapon->SendEvent(DisarmInstEventId(), nullptr);
        Fire(wpnListEventId("wpn_deactivate"), &arg);
    }
}

// Ends the weapon but leaves it in its slot; ClearSlot empties that afterwards. A body weapon is
// left alone, since ending its entity would end the owner.
void wpnLIST::DestroyWeapon(wpnWEAPON* weapon)
{
    if (!weapon)
        return;
    const WPN_TYPE_DESC* kind = FindKind(weapon);
    if (kind && kind->IsSelf())
        return;
    WPN_EVENT_ARG arg{weapon, false};
    // Fired while the weapon is still whole and in its slot, so listeners can look it up and let
    // go of it.
    Fire(wpnListEventId("wpn_deleted"), &arg);
    weapon->Notify(wpnGetClearUserId(), nullptr);
    // Queued rather than done at once, so the weapon can still be read below for its id.
    if (entENTITY* entity = EntityOf(weapon); entity && entity != GetOwner())
        iaMANAGER::Get().QueueMessage(entity, iaMSG_TERM, GetOwner());
    if (m_synchronised) {
        const int32_t id = weapon->GetWeaponId();
        if (propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(GetOwner()); identity && id >= 0)
            mpRemoveInterfaceSlot(*identity, uint32_t(id));
        MP_SWITCH_WEAPON_DATA data;
        data.weaponId = id;
        wpnSendSwitchWeapon(*this, wpnMSG_REMOVE_WEAPON, data);
    }
}

// Once synchronised, a normal weapon causes two messages, the removal and then a switch of the
// slot to -1. For a body weapon or an empty slot only the switch is sent.
void wpnLIST::ClearSlot(int32_t slot)
{
    if (slot < 0 || size_t(slot) >= m_slots.size())
        return;
    DestroyWeapon(m_slots[size_t(slot)].weapon.Get());
    SetSlotWeapon(slot, nullptr);
}

// Does nothing unless both slots exist, the source is filled and the target is empty; weapons are
// not swapped. Equal names are refused by the same test, as the target is then filled.
void wpnLIST::MoveSlotWeapon(const WPN_LIST_EVENT_INFO& info)
{
    const int32_t from = FindSlotIndex(info.slotNameFrom);
    const int32_t to = FindSlotIndex(info.slotNameTo);
    wpnWEAPON* weapon = GetSlotWeapon(from);
    if (from < 0 || to < 0 || !weapon || GetSlotWeapon(to))
        return;
    // The source is emptied first, so the weapon is not in two slots when the events of the second
    // call are fired.
    SetSlotWeapon(from, nullptr);
    SetSlotWeapon(to, weapon);
    FireCurWeaponChanged(info.changeInProgress);
}

// The flag can only add to m_changeInProgress: during a change, listeners get true even when the
// caller passes false.
void wpnLIST::FireCurWeaponChanged(bool flag)
{
    if (m_slots.empty())
        return;
    WPN_EVENT_ARG arg{GetCurrentWeapon(), flag || m_changeInProgress};
    Fire(wpnListEventId("cur_wpn_changed"), &arg);
}

// Builds one entry for each weapon held and one for each forced kind that is missing. The vector
// is a local, so listeners must copy it to keep it.
void wpnLIST::FireListChanged()
{
    const WPN_LIST_PARAMS& params = GetParams();
    std::vector<WPN_LIST_INFO> infos;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const wpnWEAPON* weapon = m_slots[i].weapon.Get();
        if (!weapon)
            continue;
        WPN_LIST_INFO info;
        const wpnWEAPON_DESC* desc = weapon->GetWeaponDesc();
        info.hudType = desc && !desc->uiWpnType.IsEmpty() ? desc->uiWpnType : weapon->GetTypeName();
        // The first attack's ammunition; none shown for an unlimited clip.
        if (const wpnCLIP* clip = weapon->GetClip(0); clip && !clip->unlimited) {
            info.totalAmmo = float(weapon->GetWpnAmmo(0));
            info.clipAmmo = float(weapon->GetWpnClip(0));
        }
        // A weapon in use is reported under the slot it would be put away in, not the one it is
        // in. If its kind can go to "back" or "hip" and "back" is filled, the entry says "hip";
        // with neither free, the name is empty.
        if (IsActiveSlot(int32_t(i))) {
            const int32_t free = FindFreeTakeOffSlot(params.FindWeapon(weapon->GetListName()));
            info.slotName = free >= 0 ? m_slots[size_t(free)].name : dsSTRID();
        } else {
            info.slotName = m_slots[i].name;
        }
        infos.push_back(info);
    }
    // Kinds that the HUD shows even when not held. They get zero ammunition and their first
    // take-off slot, free or not. The indices are used as they stand, so they must lie within
    // params.weapons.
    for (const int32_t index : params.wpnShowUIForced) {
        const WPN_TYPE_DESC& kind = params.weapons[size_t(index)];
        if (FindWeaponByWpnType(kind.wpnType))
            continue;
        WPN_LIST_INFO info;
        info.hudType = kind.wpnType;
        info.slotName = kind.slotTakeOff.empty() ? dsSTRID() : kind.slotTakeOff.front();
        info.totalAmmo = 0.0f;
        info.clipAmmo = 0.0f;
        infos.push_back(info);
    }
    Fire(wpnListEventId("list_changed"), &infos);
}

void wpnLIST::FireAmmoChanged(const char* ammoType)
{
    // For a type, the first weapon whose first clip uses it (none when no
    // weapon does); without one, the current weapon.
    const bool forType = ammoType && *ammoType;
    wpnWEAPON* named = forType ? FindWeaponByAmmoType(dsSTRID(ammoType), nullptr) : GetCurrentWeapon();
    WPN_EVENT_ARG arg{named, false};
    Fire(wpnListEventId("cur_ammo_changed"), &arg);
}

void wpnLIST_BASE::OnAmmoTypeChanged(dsSTRID ammoType)
{
    for (const WPN_SLOT& slot : m_slots)
        if (const wpnWEAPON* weapon = slot.weapon.Get())
            weapon->SendAmmoDisplay(ammoType);
}

// Empty slots are skipped, which avoids needless switch messages. The storage exists only after
// Init, hence the test; its entries stay and only their amounts go to zero.
void wpnLIST::ClearAllAndEmptyAmmo()
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].weapon.Get())
            ClearSlot(int32_t(i));
    if (m_storage)
        for (int32_t i = 0; i < m_storage->GetCount(); ++i)
            m_storage->GetEntry(i)->amount = 0.0f;
}

// The order of slotTakeOff is the order of preference. The kind may be -1, as FindWeapon returns
// for an unknown name, and names that are not slots of this list are passed over.
int32_t wpnLIST::FindFreeTakeOffSlot(int32_t kind) const
{
    const WPN_LIST_PARAMS& params = GetParams();
    if (kind < 0 || size_t(kind) >= params.weapons.size())
        return -1;
    for (const dsSTRID name : params.weapons[size_t(kind)].slotTakeOff) {
        const int32_t slot = FindSlotIndex(name);
        if (slot >= 0 && !GetSlotWeapon(slot))
            return slot;
    }
    return -1;
}

// Compares only the first clip's ammunition type, and the lowest slot wins. An empty type finds
// nothing, so it cannot match a clip that has no type. Pass null as skip to consider all weapons.
wpnWEAPON* wpnLIST::FindWeaponByAmmoType(dsSTRID ammoType, const wpnWEAPON* skip) const
{
    if (ammoType.IsEmpty())
        return nullptr;
    for (const WPN_SLOT& slot : m_slots) {
        wpnWEAPON* weapon = slot.weapon.Get();
        const wpnCLIP* clip = weapon && weapon != skip ? weapon->GetClip(0) : nullptr;
        if (clip && clip->GetDesc().ammoType == ammoType)
            return weapon;
    }
    return nullptr;
}

// The reserve gets its starting amount before InitAmount runs, so the clip is set up against a
// filled reserve.
void wpnLIST::StartClips(wpnWEAPON& weapon)
{
    for (wpnCLIP* clip : weapon.GetOwnClips()) {
        if (wpnAMMO_RESERVE* reserve = clip->GetReserve(); reserve && reserve->desc)
            reserve->amount = reserve->desc->InitialAmount();
        clip->InitAmount();
    }
}

wpnWEAPON* wpnLIST::FindWeaponByWpnType(dsSTRID wpnType) const
{
    for (const WPN_SLOT& slot : m_slots)
        if (wpnWEAPON* weapon = slot.weapon.Get(); weapon && weapon->GetTypeName() == wpnType)
            return weapon;
    return nullptr;
}

// A loaded weapon beats an empty one whatever their priorities; between two alike, the higher
// priority wins, and on a tie the lower slot stays. An empty weapon of priority 5 loses to a
// loaded one of priority 1, which in turn loses to a loaded one of priority 3. Weapons in active
// slots do not count.
dsSTRID wpnLIST::FindBestTakeOffWeapon() const
{
    int32_t best = -1;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const wpnWEAPON* weapon = m_slots[i].weapon.Get();
        if (!weapon || IsActiveSlot(int32_t(i)))
            continue;
        if (best < 0) {
            best = int32_t(i);
            continue;
        }
        const wpnWEAPON* candidate = m_slots[size_t(best)].weapon.Get();
        const bool candidateEmpty = candidate->IsEmpty();
        const bool empty = weapon->IsEmpty();
        const int32_t priority = weapon->GetWeaponDesc() ? weapon->GetWeaponDesc()->priority : 0;
        const int32_t candidatePriority = candidate->GetWeaponDesc() ? candidate->GetWeaponDesc()->priority : 0;
        if ((candidateEmpty && !empty) || (candidateEmpty == empty && priority > candidatePriority))
            best = int32_t(i);
    }
    return best >= 0 ? m_slots[size_t(best)].name : dsSTRID();
}

// Steps through the kinds in the order of the description, not through the slots, and returns
// where the next suitable weapon is put away. It must be held, outside an active slot, and of a
// kind whose active slot is slotName. Empty for an unknown slot, a step other than 1 or -1, or no
// match.
dsSTRID wpnLIST::FindCycledWeaponSlot(dsSTRID slotName, int32_t step) const
{
    const int32_t slot = FindSlotIndex(slotName);
    const WPN_LIST_PARAMS& params = GetParams();
    const int32_t n = int32_t(params.weapons.size());
    if (slot < 0 || n == 0 || (step != 1 && step != -1))
        return dsSTRID();
    const wpnWEAPON* own = GetSlotWeapon(slot);
    int32_t c = own ? params.FindWeapon(own->GetListName()) : -1;
    // With no weapon in the slot, both directions start at kind 0: for step 1, c is -1 and (1 + n
    // - 1) % n is 0; for step -1, c is 1 and (-1 + n + 1) % n is 0.
    if (c < 0)
        c = -step;
    for (int32_t turn = 0; turn < n; ++turn) {
        // Adding n keeps the dividend from going negative: with three kinds, c at 0 and step -1,
        // (-1 + 3 + 0) % 3 is 2. After n turns each kind has been tried, the starting one last.
        c = (step + n + c) % n;
        const WPN_TYPE_DESC& kind = params.weapons[size_t(c)];
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const wpnWEAPON* weapon = m_slots[i].weapon.Get();
            if (!weapon || weapon->GetTypeName() != kind.wpnType)
                continue;
            if (!IsActiveSlot(int32_t(i)) && kind.slotActive == slotName)
                return m_slots[i].name;
            // Only the first weapon of the type is looked at; if it does not qualify, the search
            // goes on with the next kind.
            break;
        }
    }
    return dsSTRID();
}

// Replaces the placeholder names with real slots. What cannot be resolved stays as it is, and
// MoveSlotWeapon then does nothing for a name that matches no slot.
void wpnLIST::ResolveSlotPair(WPN_LIST_EVENT_INFO& pair) const
{
    static const dsSTRID kActive("__active_slot__");
    static const dsSTRID kTakeOff("__takeoff_slot__");
    const WPN_LIST_PARAMS& params = GetParams();
    // Here the target must already be a real name: the source becomes the first active slot whose
    // weapon may be put away there. The target is not resolved in this branch.
    if (pair.slotNameFrom == kActive) {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const WPN_TYPE_DESC* kind = FindKind(m_slots[i].weapon.Get());
            if (IsActiveSlot(int32_t(i)) && kind && kind->CanTakeOff(pair.slotNameTo)) {
                pair.slotNameFrom = m_slots[i].name;
                return;
            }
        }
        return;
    }
    const WPN_TYPE_DESC* kind = FindKind(FindSlotWeapon(pair.slotNameFrom));
    if (!kind)
        return;
    // The target depends on the kind of the weapon in the source slot. If "back" holds a kind
    // whose slotActive is "right_hand", the pair "back" and "__active_slot__" becomes "back" and
    // "right_hand".
    if (pair.slotNameTo == kActive) {
        pair.slotNameTo = kind->slotActive;
    } else if (pair.slotNameTo == kTakeOff) {
        const int32_t free = FindFreeTakeOffSlot(params.FindWeapon(kind->name));
        if (free >= 0)
            pair.slotNameTo = m_slots[size_t(free)].name;
    }
}

// Null until FindOrAddUpgradeState has made a state for the type. currentGrade is used as an index
// unchecked, so whoever sets it must keep it within grades.
const WPN_GRADE* wpnLIST::FindCurrentGrade(dsSTRID wpnType) const
{
    for (const WPN_UPGRADE_STATE& state : m_upgrades)
        if (state.wpnType == wpnType)
            return &state.grades[size_t(state.currentGrade)];
    return nullptr;
}

// States are kept by weapon type, so kinds with the same type share one, built from the kind that
// asked first.
WPN_UPGRADE_STATE* wpnLIST::FindOrAddUpgradeState(int32_t kind)
{
    const WPN_LIST_PARAMS& params = GetParams();
    if (kind < 0 || size_t(kind) >= params.weapons.size())
        return nullptr;
    const WPN_TYPE_DESC& desc = params.weapons[size_t(kind)];
    for (WPN_UPGRADE_STATE& state : m_upgrades)
        if (state.wpnType == desc.wpnType)
            return &state;
    WPN_UPGRADE_STATE& state = m_upgrades.emplace_back();
    state.wpnType = desc.wpnType;
    // Entry 0 is the weapon as it comes and entry g + 1 is upgrade g, so a kind with two upgrades
    // gets three entries.
    state.grades.resize(desc.grades.size() + 1);
    state.grades[0].className = desc.className;
    for (size_t g = 0; g < desc.grades.size(); ++g)
        state.grades[g + 1].className = desc.grades[g];
    return &state;
}

// --- lookups and registration -------------------------------------------------------------------

wpnLIST* wpnFindList(iaIACTOR* entity)
{
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    return container ? dynamic_cast<wpnLIST*>(propFindWpnList(container)) : nullptr;
}

int32_t wpnLIST_BASE::GetItemId(const entENTITY* item) const
{
    for (const WPN_SLOT& slot : m_slots)
        if (const wpnWEAPON* weapon = slot.weapon.Get(); weapon && item && weapon->GetOwner() == item)
            return weapon->GetWeaponId();
    return -1;
}

// Negative ids are refused because a weapon without an id reports one too, and -1 would otherwise
// find the first such weapon.
entENTITY* wpnLIST_BASE::GetItemById(int32_t id) const
{
    if (id < 0)
        return nullptr;
    for (const WPN_SLOT& slot : m_slots)
        if (const wpnWEAPON* weapon = slot.weapon.Get(); weapon && weapon->GetWeaponId() == id)
            return weapon->GetOwnerEntity();
    return nullptr;
}

// When there is no upgrade state for the type, out is left untouched and the answer is false, so
// the caller's values stand.
bool wpnLIST::GetGrade(dsSTRID wpnType, wpnGRADE& out) const
{
    const WPN_GRADE* grade = FindCurrentGrade(wpnType);
    if (!grade)
        return false;
    out.damage = grade->damage;
    out.spread = grade->spread;
    out.projectileSpeed = grade->projectileSpeed;
    out.incSplashRadiusInner = grade->splashRadiusInner;
    out.incSplashRadius = grade->splashRadius;
    out.explodeOnCollision = grade->explodeOnCollision;
    return true;
}

const WPN_GRADE* wpnFindCurrentGrade(iaIACTOR* shooter, dsSTRID wpnType)
{
    const wpnLIST* list = wpnFindList(shooter);
    return list ? list->FindCurrentGrade(wpnType) : nullptr;
}

namespace {

// A local player's weapon changed its ammunition: its list tells its
// listeners.
void AmmoChanged(wpnWEAPON& weapon, iaIACTOR& user)
{
    if (auto* list = dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(user.GetContainer()))) {
        WPN_EVENT_ARG arg{&weapon, false};
        list->Fire(wpnListEventId("cur_ammo_changed"), &arg);
    }
}

}   // namespace

// The ammunition hook is set even when nothing else can be. Without the property registry or
// "prop_syncable" there is no parent to register under, which counts as success.
bool wpnRegisterListClasses()
{
    wpnSetAmmoChangedHook(&AmmoChanged);
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_syncable"))
        return true;
    // The base comes first because the two other classes name it as their parent. Kinds already
    // registered are kept.
    if (!brand->FindDesc("wpn_list_base"))
        RegisterKindClass<wpnLIST_BASE_DESC, wpnLIST_BASE>("wpn_list_base", "prop_syncable", brand,
                                                           propGetKindMask(propKIND_WPN_LIST_BASE),
                                                           &propGetKindMask(propKIND_SYNCABLE));
    if (!brand->FindDesc("wpn_list_mp"))
        RegisterKindClass<wpnLIST_BASE_DESC, wpnLIST_MP>("wpn_list_mp", "wpn_list_base", brand,
                                                         propGetKindMask(propKIND_WPN_LIST_BASE),
                                                         &propGetKindMask(propKIND_WPN_LIST_BASE));
    if (!brand->FindDesc("wpn_list"))
        RegisterKindClass<wpnLIST_DESC, wpnLIST>("wpn_list", "wpn_list_base", brand, propGetKindMask(propKIND_WPN_LIST),
                                                 &propGetKindMask(propKIND_WPN_LIST_BASE));
    wpnRegisterListMessages();
    wpnRegisterAiServices();
    wpnRegisterAiWeaponHandler();
    // The weapon machines' states that fire on a strike's event and that
    // a strike's event enters.
    if (fsmSTATE_FACTORY* common = fsmGetCommonFactory()) {
        wpnAddShootStateKind(*common);
        wpnAddStrikeStateKind(*common);
    }
    // The controller and its operators, where the controller registries exist
    // (a tool or test may run without them).
    if (ctrlGetControllerBrand()) {
        wpnRegisterListController();
        wpnRegisterListOperators();
    }
    // Looked up again instead of trusting the calls above, so one class that failed to register
    // makes the whole result false. The results of the controller registration are not part of it.
    return brand->FindDesc("wpn_list_base") && brand->FindDesc("wpn_list") && brand->FindDesc("wpn_list_mp");
}
