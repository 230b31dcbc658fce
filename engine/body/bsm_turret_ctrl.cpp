/*
 * Ties a character's body state to a turret: an event names the turret as owner, its weapon is
 * handed to the character, and each update passes the turret's aim to animation and script. Two
 * actors are involved: GetOwner() is the turret, while the body property's GetOwner() is the
 * character using it. The owner arrives by event and is held weakly, so the methods check for it
 * each time. Exit takes back the hand placement, the aim attachment and the weapon's user.
 */
#include "engine/body/bsm_turret_ctrl.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_script.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_prop.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/obj/obj_instance.h"
#include "engine/props/prop_turret_aim.h"
#include "engine/wpn/wpn_list.h"

namespace {

fsmEVENT_MAP* gOwnerStateMap = nullptr;
fsmEVENT_MAP* gTurretMap = nullptr;

fsmSTATE* NewTurretState() { return new bfsmTURRET_CTRL(); }
fsmSTATE_DESC* NewTurretDesc() { return new bfsmTURRET_CTRL_DESC(); }
void CopyTurretDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

}   // namespace

// --- the owner-bound state ---------------------------------------------------------------

const fsmEVENT_MAP* bfsmOWNER_STATE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gOwnerStateMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmOWNER_STATE;
        map.AddEventHandler(bsmGetSetOwnerSetOwnerEntEventId(), fsmBindEvent<S, &S::OnSetOwnerEntity>());
        map.AddEventHandler(bsmGetSetOwnerSetOwnerSslEventId(), fsmBindEvent<S, &S::OnSetOwnerScript>());
    });
}

void bfsmOWNER_STATE::OnSetOwnerEntity(iaIACTOR* entity)
{
    // A null entity is ignored and the earlier owner stays; this event cannot be used to clear it.
    if (entity)
        TakeOwner(entity);
}

void bfsmOWNER_STATE::OnSetOwnerScript(fsmEVENT_SET_OWNER_PARAM* record)
{
    // A script object's native is the actor it belongs to; only an entity's
    // becomes the owner.
    void* native = record && !record->owner.IsNull() ? record->owner.GetNative() : nullptr;
    if (auto* entity = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr)
        TakeOwner(entity);
}

void bfsmOWNER_STATE::TakeOwner(iaIACTOR* owner)
{
    // Stored before the hook runs, so that OnOwnerChanged already finds the new owner through
    // GetOwner(). The weak reference does not keep the actor alive.
    m_owner = dsWEAK_REF<iaIACTOR>(owner);
    OnOwnerChanged();
}

void bfsmOWNER_STATE::OnOwnerChanged() {}

// --- the turret ---------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmTURRET_CTRL_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gTurretMap, &bfsmOWNER_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(bsmGetQteTurretSendWpnChangedEventId(),
                            fsmBindEvent<bfsmTURRET_CTRL, &bfsmTURRET_CTRL::OnSendWeaponChanged>());
    });
}

// Announces the current weapon again without repeating the creation and activation steps of
// OnOwnerChanged. The hands are placed even when the turret has no weapon, whereas OnOwnerChanged
// stops in that case.
void bfsmTURRET_CTRL::OnSendWeaponChanged()
{
    iaIACTOR* owner = GetOwner();
    if (!owner)
        return;
    propBODY_FSM* property = GetProperty();
    if (wpnWEAPON* weapon = wpnFindWeapon(owner)) {
        if (wpnLIST_BASE* list = property ? property->FindWeaponList() : nullptr) {
            WPN_EVENT_ARG arg;
            arg.weapon = weapon;
            list->Fire(wpnListEventId("cur_wpn_changed"), &arg);
        }
    }
    if (property)
        property->SetHandPlacement(owner, "LEFT_HAND", "RIGHT_HAND");
}

// Does nothing when the body property or its weapon list is missing, so callers need not check for
// either. The argument lives on the stack and is valid only during Fire.
void bfsmTURRET_CTRL::FireOnList(const char* event, wpnWEAPON* weapon)
{
    propBODY_FSM* property = GetProperty();
    wpnLIST_BASE* list = property ? property->FindWeaponList() : nullptr;
    if (!list)
        return;
    WPN_EVENT_ARG arg;
    arg.weapon = weapon;
    list->Fire(wpnListEventId(event), &arg);
}

void bfsmTURRET_CTRL::OnOwnerChanged()
{
    iaIACTOR* owner = GetOwner();
    wpnWEAPON* weapon = owner ? wpnFindWeapon(owner) : nullptr;
    if (!weapon)
        return;
    propBODY_FSM* property = GetProperty();
    // The weapon learns its user, the character and not the turret, before the list is told of it.
    // The list then hears of the weapon's creation, its becoming current and its activation, in
    // that order.
    weapon->Notify(wpnGetSetUserId(), property ? property->GetOwner() : nullptr);
    FireOnList("wpn_created", weapon);
    FireOnList("cur_wpn_changed", weapon);
    FireOnList("wpn_activate", weapon);
    if (property)
        property->SetHandPlacement(owner, "LEFT_HAND", "RIGHT_HAND");
}

void bfsmTURRET_CTRL::Enter()
{
    bfsmOWNER_STATE::Enter();
    // Gives the animation a neutral pose until the first update supplies a real fraction. The
    // event carries the address of a local, so a handler must read the value during the call and
    // not keep the pointer.
    float middle = 0.5f;
    SendEvent(fsmGetAnimSetFractionEventId(), &middle);
}

void bfsmTURRET_CTRL::Update(float dt)
{
    bfsmOWNER_STATE::Update(dt);
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    propTURRET_AIM* aim = owner ? propFindTurretAim(owner->GetContainer()) : nullptr;
    propBODY_FSM* property = GetProperty();
    auto* character = property ? dynamic_cast<entENTITY*>(property->GetOwner()) : nullptr;
    gsOBJ_PATH placement;
    // If any link is missing, the update ends here and no new fraction is sent.
    if (!aim || !character || !placement.SetObject(character->GetInstance()))
        return;
    // The order matters: the character's placement for this frame goes in first, then the aim is
    // computed, and only then is the fraction read.
    aim->AttachBody(placement);
    aim->ComputeAim();
    float fraction = aim->GetAimFraction();
    SendEvent(fsmGetAnimSetFractionEventId(), &fraction);
    static const dsSTRID kOnSetAnimFraction("OnSetAnimFraction");
    // A class without the function answers "not found", which is fine.
    if (const sslOBJ_REF& script = owner->GetSslObj(); !script.IsNull()) {
        dsDATA argument = entScriptArg(fraction);
        script.CallFuncByName(kOnSetAnimFraction, &argument, 1, nullptr);
    }
}

void bfsmTURRET_CTRL::Exit()
{
    // Hands, aim and weapon are released under separate checks, so the character's hands are reset
    // even if the turret has already gone.
    if (propBODY_FSM* property = GetProperty())
        property->ResetHandPlacement();
    auto* turret = dynamic_cast<entENTITY*>(GetOwner());
    if (propTURRET_AIM* aim = turret ? propFindTurretAim(turret->GetContainer()) : nullptr)
        aim->DetachBody();
    iaIACTOR* owner = GetOwner();
    if (wpnWEAPON* weapon = owner ? wpnFindWeapon(owner) : nullptr) {
        static const dsSTRID kIdle("wpn__idle");
        // The user is cleared before the weapon is sent to idle and the list told to drop it. The
        // weapon object itself is not destroyed here.
        weapon->Notify(wpnGetClearUserId(), nullptr);
        weapon->SendEvent(kIdle, nullptr);
        FireOnList("wpn_deleted", weapon);
    }
    bfsmOWNER_STATE::Exit();
}

void bfsmAddTurretCtrlKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("turret_ctrl", &NewTurretState, &NewTurretDesc, &CopyTurretDesc);
}
