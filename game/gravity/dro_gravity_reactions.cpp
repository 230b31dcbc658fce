// The gravity property's reactions: pump admission and pumps on one body,
// the pump and gravity events its bodies announce, the gravity link's
// connection, the suspend-mask change, the category and master changes,
// the object's gravity zone, the damage of its destructible pieces and the
// body rebuild from the owner's body set.
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/attack/prop_damager.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/cdt_char.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_globals.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_pump.h"
#include "game/gravity/dro_gravity_zone.h"
#include "game/gravity/dro_prop_gravity_base.h"

#include "game/gravity/dro_prop_gravity_mp.h"
#include "game/gravity/grav_body_rb.h"

namespace {

// The amount of the area pump that goes with a new zone.
constexpr float kZonePumpAmount = 10.0f;

propCONTAINER* ContainerOf(const iaIACTOR* actor) { return actor ? actor->GetContainer() : nullptr; }

// The owner script's answer to the admission question; true when it has
// none or the call fails.
bool ScriptAllows(const iaIACTOR* owner, dsSTRID function)
{
    // Missing script, failed call and an answer that does not convert to a bool all count as
    // consent; a script has to return false explicitly to refuse.
    if (!owner || owner->GetSslObj().IsNull())
        return true;
    dsDATA result;
    if (!owner->GetSslObj().CallFuncByName(function, nullptr, 0, &result).IsOk())
        return true;
    bool allowed = true;
    return result.GetBool(allowed, dsCONV_EXPLICIT) ? allowed : true;
}

// Refused while the owner's physics property is blocking. disableFlag:
// the flag's number in the state-machine name list (-1 when
// the list had no room for it: never set).
bool Admitted(const iaIACTOR* owner, int disableFlag, dsSTRID function)
{
    // The three checks run from engine state to script, and the first refusal ends the question.
    // The owner's script function is therefore not called while the physics blocks or the disable
    // flag is set.
    if (const auto* physics = dynamic_cast<const propPHYS*>(propFindPhys(ContainerOf(owner)));
        physics && physics->IsBlocking())
        return false;
    // The sign test comes before the cast, since -1 would turn into flag number 4294967295. An
    // owner without a use processor has no flag to refuse by.
    if (auto* use = dynamic_cast<usePROCESSOR*>(propFindUseProcessor(ContainerOf(owner))))
        if (disableFlag >= 0 && use->GetContext().GetEffectiveFlags().Test(static_cast<uint32_t>(disableFlag)))
            return false;
    return ScriptAllows(owner, function);
}

// Keeps the order and any duplicates of the names. The caller must hold the returned vector for as
// long as it uses pointers into it.
std::vector<dsSTRID> Ids(const std::vector<dsSTRING>& names)
{
    std::vector<dsSTRID> ids;
    for (const dsSTRING& name : names)
        ids.emplace_back(name.CStr());
    return ids;
}

}   // namespace

// Answers for the owner's present state only. Whether the property is pumpable at all is the
// propGRAVITY_PUMPABLE_LOW flag, which PumpBody and the low question handler test before they ask
// here.
bool propGRAVITY::IsPumpableLowAllowed() const
{
    return Admitted(GetOwner(), droPumpLowDisableFlag(), droCheckAllowGravityChangeToLowId());
}

bool propGRAVITY::IsPumpableHighAllowed() const
{
    return Admitted(GetOwner(), droPumpHighDisableFlag(), droCheckAllowGravityChangeToHighId());
}

// True when the body accepted the pump. A refusal by flag, owner or body may still announce the
// pump through OnPumpPerform, and the result stays false then. The position and pumper are passed
// on to the body unchanged.
bool propGRAVITY::PumpBody(gravBODY* body, float amount, const m3dV& position, iaIACTOR* pumper)
{
    // With propGRAVITY_PUMPS_IGNORED set, even the events that are otherwise raised on a refused
    // pump are left out.
    if (!body || (m_flags & propGRAVITY_PUMPS_IGNORED) != 0)
        return false;
    // The sign alone picks the direction, so an amount of 0 goes the raising way.
    const bool low = amount < 0.0f;
    // The order matters: the flag is cheap, the admission may call the owner's script, and Pump
    // changes the body, so it comes last and runs only once the others agree.
    if (!low && (m_flags & propGRAVITY_PUMPABLE_HIGH) != 0 && IsPumpableHighAllowed() &&
        body->Pump(amount, position, pumper))
        return true;
    if (low && (m_flags & propGRAVITY_PUMPABLE_LOW) != 0 && IsPumpableLowAllowed()) {
        const droPHYS_CATEGORY* category = body->GetCategory();
        // The start delay of the category holds for lowering pumps only; a raising pump acts at
        // once. A body without a category is pumped without delay.
        const bool delayed = category && category->pumpStartDelayTime > 0.0f;
        if (delayed ? body->PumpDelayed(amount, position, pumper) : body->Pump(amount, position, pumper))
            return true;
    }
    // Reached when the pump was not admitted or the body turned it down. The two flags let an
    // object react to the attempt anyway, each for its own direction.
    if ((low && (m_flags & propGRAVITY_LOW_EVENT_ALWAYS) != 0) ||
        (!low && (m_flags & propGRAVITY_HIGH_EVENT_ALWAYS) != 0)) {
        gravPUMP_PERFORM_PARAM perform;
        perform.pumper = pumper;
        perform.low = low;
        OnPumpPerform(perform);
    }
    return false;
}

// Pumps the first body from its own position with the owner as pumper; the flags and admission
// checks of PumpBody still apply. The property must have a body, as the result of GetBody0 is used
// unchecked.
void propGRAVITY::UseGravityPump(float amount)
{
    gravBODY* body = GetBody0();
    m3dV position;
    body->GetPosition(position);
    PumpBody(body, amount, position, GetOwner());
}

// Runs both for the bodies' pump notification and directly from PumpBody for a refused pump. The
// parameter names the direction and the pumper, who becomes the script event's argument.
void propGRAVITY::OnPumpPerform(const gravPUMP_PERFORM_PARAM& perform)
{
    const auto* desc = dynamic_cast<const propGRAVITY_DESC*>(GetDesc());
    const bool once = desc && desc->isActOncePumpEvent;
    // With isActOncePumpEvent the first pump sets the flag and later ones stay silent, whichever
    // direction they have: a high pump after a low one raises nothing. Without it the event comes
    // each time.
    if ((m_flags & propGRAVITY_PUMP_EVENT_RAISED) == 0 || !once) {
        RaiseEvent(perform.low ? "OnLoGravPump" : "OnHiGravPump", static_cast<const iaIACTOR*>(perform.pumper));
        SetFlags(propGRAVITY_PUMP_EVENT_RAISED);
    }
    // Stands outside the test above, so the claim goes through even when the script event is held
    // back.
    if (perform.claim)
        droClaimFloatingHost(*this);
}

// Tells the owner's script first and its state machine second, so a script handler has already run
// when the state machine reacts. Other events are ignored.
void propGRAVITY::OnGravityEvent(gravEVENT event, const gravEVENT_PARAM* record)
{
    switch (event) {
    case gravEV_GRAVITY_ZERO:
        RaiseEvent("OnZeroGravity");
        // The state machine gets no record for zero gravity, even if the body supplied one; its
        // handlers for this event must accept null.
        SendFsmEvent(event, nullptr);
        return;
    case gravEV_GRAVITY_NORMAL:
    case gravEV_GRAVITY_HIGH: {
        RaiseEvent(event == gravEV_GRAVITY_HIGH ? "OnHiGravity" : "OnNormalGravity");
        const std::vector<propGRAVITY_BODY>& bodies = GetBodies();
        // The extra event needs a body to compare with and a record. It is raised when the new
        // gravity has a component of at least gravZERO_EPSILON, in either sense, along the first
        // body's direction.
        if (!bodies.empty() && record &&
            std::fabs(m3dV::Dot(record->gravity, bodies.front().body->GetGravityDirection())) >= gravZERO_EPSILON)
            RaiseEvent("OnChangeGravity");
        SendFsmEvent(event, const_cast<gravEVENT_PARAM*>(record));
        return;
    }
    default: return;
    }
}

void propGRAVITY::SendFsmEvent(gravEVENT event, void* record) const
{
    if (auto* fsm = dynamic_cast<propFSM*>(propFindFsm(ContainerOf(GetOwner()))))
        fsm->SendEvent(gravGetEventId(event), record);
}

void propGRAVITY::RaiseEvent(const char* name) const
{
    const iaIACTOR* owner = GetOwner();
    if (owner && !owner->GetSslObj().IsNull())
        owner->GetSslObj().HandleEventByName(dsSTRID(name), 0, nullptr);
}

// Without an argument actor the script still receives one value, made from a default object
// reference, so the handler's parameter count stays the same.
void propGRAVITY::RaiseEvent(const char* name, const iaIACTOR* argument) const
{
    const iaIACTOR* owner = GetOwner();
    if (!owner || owner->GetSslObj().IsNull())
        return;
    dsDATA value;
    dsDataFromObjectRef(value, argument ? argument->GetSslObj() : sslOBJ_REF());
    owner->GetSslObj().HandleEventByName(dsSTRID(name), 1, &value);
}

// Connects the bodies' shared handler map and the owner's state machine to this property. The
// callbacks capture nothing and get the property back through the context pointer, so the
// subscriptions have to be dropped before the property goes away.
void propGRAVITY::SubscribeHandlers()
{
    // Dropping the old subscriptions first makes a repeated call harmless; without it each event
    // would be handled twice.
    m_handlers.UnsubscribeContext(this);
    m_handlers.Subscribe(
        gravEventKey(gravEV_GRAVITY_ZERO),
        [](void* self, void* data) {
            static_cast<propGRAVITY*>(self)->OnGravityEvent(gravEV_GRAVITY_ZERO, static_cast<gravEVENT_PARAM*>(data));
        },
        this);
    m_handlers.Subscribe(
        gravEventKey(gravEV_GRAVITY_NORMAL),
        [](void* self, void* data) {
            static_cast<propGRAVITY*>(self)->OnGravityEvent(gravEV_GRAVITY_NORMAL, static_cast<gravEVENT_PARAM*>(data));
        },
        this);
    m_handlers.Subscribe(
        gravEventKey(gravEV_GRAVITY_HIGH),
        [](void* self, void* data) {
            static_cast<propGRAVITY*>(self)->OnGravityEvent(gravEV_GRAVITY_HIGH, static_cast<gravEVENT_PARAM*>(data));
        },
        this);
    // The questions of the bodies: each answer only while its flag is set.
    m_handlers.Subscribe(
        gravEventKey(gravEV_IS_PUMPABLE_LOW),
        [](void* self, void* data) {
            const auto* gravity = static_cast<propGRAVITY*>(self);
            auto* question = static_cast<gravQUESTION_PARAM*>(data);
            // The flag is tested first, so the admission and its possible script call are skipped
            // for a property that cannot be pumped low.
            question->answer = (gravity->GetFlags() & propGRAVITY_PUMPABLE_LOW) != 0 && gravity->IsPumpableLowAllowed();
        },
        this);
    m_handlers.Subscribe(
        gravEventKey(gravEV_IS_PUMPABLE_HIGH),
        [](void* self, void* data) {
            const auto* gravity = static_cast<propGRAVITY*>(self);
            auto* question = static_cast<gravQUESTION_PARAM*>(data);
            question->answer =
                (gravity->GetFlags() & propGRAVITY_PUMPABLE_HIGH) != 0 && gravity->IsPumpableHighAllowed();
        },
        this);
    m_handlers.Subscribe(
        gravEventKey(gravEV_GET_CONST_GRAVITY),
        [](void* self, void* data) {
            const auto* gravity = static_cast<propGRAVITY*>(self);
            auto* answer = static_cast<gravEVENT_PARAM*>(data);
            // The gravity is filled in either way; first tells the asking body whether it holds.
            answer->first = (gravity->GetFlags() & propGRAVITY_CONST_GRAVITY) != 0;
            answer->gravity = gravity->GetConstGravity();
        },
        this);
    m_handlers.Subscribe(
        gravEventKey(gravEV_PUMP_PERFORM),
        [](void* self, void* data) {
            static_cast<propGRAVITY*>(self)->OnPumpPerform(*static_cast<gravPUMP_PERFORM_PARAM*>(data));
        },
        this);
    // The bodies ride with the owner's character.
    if (auto* fsm = dynamic_cast<propFSM*>(propFindFsm(ContainerOf(GetOwner())))) {
        // The state machine belongs to the owner and is separate from the handler map, so it needs
        // its own removal before subscribing again.
        fsm->Unsubscribe(this);
        fsm->Subscribe(
            cdtRideProcessedId(),
            [](void* self, void* data) {
                if (data)
                    static_cast<propGRAVITY*>(self)->OnRide(*static_cast<const cdtRIDE_PROCESSED*>(data));
            },
            this);
    }
}

// Takes back the ride subscription made in SubscribeHandlers, which holds a raw pointer to this
// property. The handler map's subscriptions are not touched here.
void propGRAVITY::LeaveStateMachine()
{
    if (auto* fsm = dynamic_cast<propFSM*>(propFindFsm(ContainerOf(GetOwner()))))
        fsm->Unsubscribe(this);
}

// Copies the gravity state of the master's first body to all bodies here. A master without a
// gravity property clears any pending one and changes nothing else.
void propGRAVITY::SetGravityMaster(iaIACTOR* master)
{
    propGRAVITY* other = droFindGravityProperty(master);
    m_pendingMaster.Set(other ? master : nullptr);
    // While the first body is still the default one, the master stays pending, and RebuildBodies
    // does the copy once the real bodies exist.
    if (!other || (GetBody0()->GetFlags() & gravBODY_DEFAULT) != 0)
        return;
    gravBODY* source = other->GetBody0();
    for (const propGRAVITY_BODY& entry : m_bodies)
        entry.body->CopyStateFrom(*source, true);
    m_pendingMaster.Set(nullptr);
}

bool propGRAVITY::SetCategoryByName(const char* name)
{
    // A null or unknown name returns false before anything is changed.
    droPHYS_CATEGORY* category = name ? droFindPhysCategory(name) : nullptr;
    if (!category)
        return false;
    for (const propGRAVITY_BODY& entry : m_bodies) {
        entry.body->SetCategory(category);
        if (category->isNonManipulableInZerogArea)
            entry.body->SetFlags(gravBODY_NON_MANIP_ZERO);
        else
            entry.body->ClearFlags(gravBODY_NON_MANIP_ZERO);
    }
    // Sets or clears, so a flag left by the previous category does not survive the switch. The
    // property's flags then match the category exactly for these three bits.
    const auto follow = [this](uint16_t bit, bool on) {
        if (on)
            SetFlags(bit);
        else
            ClearFlags(bit);
    };
    follow(propGRAVITY_MANIPULABLE, category->isManipulable);
    follow(propGRAVITY_PUMPABLE_LOW, category->isPumpableLow);
    follow(propGRAVITY_PUMPABLE_HIGH, category->isPumpableHi);
    return true;
}

// Puts a zone around the owner and sends an area pump with it. The zone governs the gravity inside
// its radius, while the pump acts on the bodies there right away.
void propGRAVITY::AddGravityZone(const droGRAVITY_ZONE_REQUEST& request, bool high)
{
    gravBODY* body = GetBody0();
    const droGRAVITY_SOURCE* source = body->GetGravitySource();
    // An object already under a source other than the default one gets no zone, and its existing
    // zone is kept too, since the removal comes after this test.
    if (source && source != droGetDefaultGravitySource())
        return;
    // m_zoneId holds one zone, so the old one has to go before the id is overwritten, or nothing
    // here could remove it later.
    RemoveGravityZone();
    domGRAVITY_SYS* system = droGetGravityDomainSystem();
    if (!system)
        return;
    // Named locals because the parameters below take raw pointers into them; they must live until
    // AddZone has returned.
    const std::vector<dsSTRID> accept = Ids(request.acceptCategories);
    const std::vector<dsSTRID> ignore = Ids(request.ignoreCategories);
    droGRAVITY_ZONE_PARAMS params;
    params.centre = GetOwner();
    params.owner = dynamic_cast<entENTITY*>(request.owner);
    params.radius = request.radius;
    params.time = request.time;
    params.acceptCategories = accept.data();
    params.acceptCount = static_cast<int32_t>(accept.size());
    // A high zone pulls along the body's present direction with double strength: a world strength
    // of 9.8 gives 19.6. A low zone has strength 0 and an upward direction, and it alone passes
    // the ignore list.
    if (high) {
        params.direction = body->GetGravityDirection();
        params.strength = 2.0f * droWorldGravityStrength();
    } else {
        params.ignoreCategories = ignore.data();
        params.ignoreCount = static_cast<int32_t>(ignore.size());
        params.direction = {0.0f, 1.0f, 0.0f};
        params.strength = 0.0f;
    }
    m_zoneId = system->AddZone(params);
    droGRAVITY* manager = droGetGravity();
    if (!manager)
        return;
    droPUMP_REQUEST pump;
    pump.position = droActorPosition(GetOwner());
    pump.radius = request.radius;
    for (const dsSTRING& name : request.acceptCategories)
        pump.acceptedCategories.insert(name.CStr());
    pump.owner.Set(params.owner);
    // The pump follows the zone's kind, +10 for a high one and -10 for a low one, and accepts the
    // same categories. The ignore list is not part of the pump request.
    manager->PumpArea(pump, high ? kZonePumpAmount : -kZonePumpAmount);
}

// Called by a master that takes hold of the object. The master is stored before the event is
// raised, so script handlers already see the link in place.
void propGRAVITY::ConnectManipulator(iaIACTOR* master, gravBODY* target)
{
    // A second connection does not replace the first: it only sets propGRAVITY_DISCONNECT, and
    // neither the target body nor the new master is touched.
    if (m_connectedMaster.Get()) {
        SetFlags(propGRAVITY_DISCONNECT);
        return;
    }
    m_connectedMaster.Set(master);
    ClearFlags(propGRAVITY_DISCONNECT);
    if (target)
        target->Grab();
    RaiseEvent("OnManipulatorConnected", master);
    // A handler may have disconnected the link (or connected another
    // master) inside the event: the class's handler, the damaging volume and
    // the lock are only for the master still held.
    if (m_connectedMaster.Get() != master)
        return;
    if (const iaIACTOR* owner = GetOwner())
        iaRaiseDescHandler(*owner, iaHANDLER_MANIPULATOR_CONNECTED);
    // A held object deals damage with its damaging volume.
    if (propDAMAGER* damager = atkFindDamager(ContainerOf(GetOwner())))
        damager->EnableDamage(true);
    droLockFloatingHost(*this, master);
}

// Undoes ConnectManipulator: hold, master, damage and host lock. The script event comes before the
// master is cleared, so its handlers can still find who held the object; the class's handler runs
// after and finds no master.
void propGRAVITY::DisconnectManipulatorLink(gravBODY* target)
{
    if (target)
        target->ReleaseHold();
    RaiseEvent("OnManipulatorDisconnected");
    m_connectedMaster.Set(nullptr);
    if (const iaIACTOR* owner = GetOwner())
        iaRaiseDescHandler(*owner, iaHANDLER_MANIPULATOR_DISCONNECTED);
    if (propDAMAGER* damager = atkFindDamager(ContainerOf(GetOwner())))
        damager->EnableDamage(false);
    droUnlockFloatingHost(*this);
}

void propGRAVITY::ChangeSuspendMask(uint32_t previousMask, uint32_t newMask)
{
    propPHYS_CONT::ChangeSuspendMask(previousMask, newMask);
    constexpr uint32_t kWatchedBit = 0x10;
    const iaIACTOR* owner = GetOwner();
    // The exclusive or leaves the bits that changed. From 0x01 to 0x11 it gives 0x10 and the set
    // handler runs; from 0x11 to 0x13 it gives 0x02 and nothing is raised. Objects not yet pushed
    // by use are left out.
    if (!m_pushedByUse || !owner || ((previousMask ^ newMask) & kWatchedBit) == 0)
        return;
    iaRaiseDescHandler(*owner,
                       (newMask & kWatchedBit) != 0 ? iaHANDLER_SUSPEND_BIT_SET : iaHANDLER_SUSPEND_BIT_CLEARED);
}

// Returns the given factor scaled by the category: 2.0 with a manipulatorRayHardness of 0.5 gives
// 1.0. Without a game category the factor comes back unchanged.
float propGRAVITY::UseAsManipulator(float factor)
{
    RaiseEvent("OnUseManipulator");
    const auto* category = dynamic_cast<const droPHYS_CATEGORY*>(GetCategory());
    return category ? category->manipulatorRayHardness * factor : factor;
}

void propGRAVITY::PushByUse(iaIACTOR* thrower, physBODY* pushed)
{
    RaiseEvent("OnUsePush", thrower);
    if (pushed)
        StartThrown(pushed);
    // Switches on the handlers in ChangeSuspendMask. Unlike the flag on the bodies, it is not
    // taken back by OnContact.
    m_pushedByUse = true;
    for (const propGRAVITY_BODY& entry : m_bodies)
        entry.body->SetFlags(gravBODY_PUSHED_BY_USE);
}

// The first contact of any kind ends the pushed state on all bodies, not just the one that
// touched.
void propGRAVITY::OnContact(const physCOLLISION_EVENT& contact)
{
    propPHYS_CONT::OnContact(contact);
    for (const propGRAVITY_BODY& entry : m_bodies)
        entry.body->ClearFlags(gravBODY_PUSHED_BY_USE);
}

// When the ride has ended the bodies are still told, with zero displacement and velocity, so the
// last movement does not stay in force.
void propGRAVITY::OnRide(const cdtRIDE_PROCESSED& ride)
{
    const m3dV none = {0.0f, 0.0f, 0.0f};
    for (const propGRAVITY_BODY& entry : m_bodies)
        entry.body->OnMoved(ride.riding ? ride.displacement : none, ride.riding ? ride.velocity : none);
}

void propGRAVITY::OnDamage(const dmgSIMPLE_DAMAGE& damage)
{
    const iaIACTOR* owner = GetOwner();
    if (!owner || owner->GetSslObj().IsNull())
        return;
    dsDATA value = dmgMakeSimpleDamageValue(damage);
    owner->GetSslObj().HandleEventByName(dsSTRID("OnDamage"), 1, &value);
}

// Builds the new bodies beside the old ones, gives them their state in a fixed order, and then
// swaps the lists. Later steps override earlier ones: state of the old body, gravity at the
// position, pending master, delayed pump, constant gravity.
void propGRAVITY::RebuildBodies()
{
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    physBODY_SET* set = entity && entity->GetInstance() ? physGetBodySet(entity->GetInstance()) : nullptr;
    std::vector<physBODY*> compound;
    // Without an entity, an instance or a body set the list stays empty, no bodies are made, and
    // the default body is added at the end.
    for (int32_t i = 0; set && i < set->Count(); ++i)
        compound.push_back(set->At(i));
    auto* category = dynamic_cast<droPHYS_CATEGORY*>(GetCategory());
    std::vector<dsREF_PTR<gravBODY>> made;
    for (const gravRB_GROUP& group : gravGroupRigidBodies(compound))
        made.emplace_back(new gravBODY_RB(category, &m_handlers, group.bodies, nullptr, group.manipulable));
    // Each new body takes over the state of the old body of its instance.
    for (const dsREF_PTR<gravBODY>& body : made) {
        for (const propGRAVITY_BODY& old : m_bodies) {
            // Old bodies without a category are passed over, and the first one that accepts the
            // new body's main instance wins.
            if (old.body->GetCategory() && old.body->Accepts(body->GetMainInstance())) {
                body->CopyStateFrom(*old.body, false);
                break;
            }
        }
    }
    // A body that took no gravity over (a placeholder's is not taken) has
    // the gravity where it is at once, as the placeholder had: it would
    // else stay unset while it stays on the default source.
    if (const droGRAVITY* manager = droGetGravity())
        for (const dsREF_PTR<gravBODY>& body : made)
            if (body->GetGravityMagnitude() == gravNOT_SET) {
                m3dV position;
                body->GetPosition(position);
                body->SetGravity(manager->GetGravityAt(position));
            }
    propGRAVITY* master = droFindGravityProperty(m_pendingMaster.Get());
    // The property may be its own pending master; copying from the old first body is then skipped.
    if (master && master != this) {
        gravBODY* source = master->GetBody0();
        for (const dsREF_PTR<gravBODY>& body : made)
            body->CopyStateFrom(*source, true);
    }
    m_pendingMaster.Set(nullptr);
    // A pump that was stored for later is replayed on each new body. Resetting the amount keeps
    // the next rebuild from pumping again.
    if (std::fabs(m_delayedPumpAmount) >= gravZERO_EPSILON) {
        for (const dsREF_PTR<gravBODY>& body : made)
            body->Pump(m_delayedPumpAmount, m_delayedPumpPosition, m_delayedPumper.Get());
        m_delayedPumpAmount = 0.0f;
    }
    for (const dsREF_PTR<gravBODY>& body : made)
        body->ApplyConstGravity();
    // The old bodies were read above, so they can go only now. The references in made keep the new
    // ones alive until AddBody takes them.
    DropBodies();
    for (const dsREF_PTR<gravBODY>& body : made)
        AddBody(body.Get());
    ClearFlags(propGRAVITY_REBUILD_BODIES);
    // Keeps at least one body in the list, which GetBody0 and its callers rely on.
    if (m_bodies.empty())
        AddDefaultBody();
    // The gravity link holding the object resets its held body.
    if (auto* fsm = dynamic_cast<propFSM*>(propFindFsm(ContainerOf(m_connectedMaster.Get()))))
        fsm->Notify(dsSTRID("gvl__reset_manip_object"), &m_bodies);
}
