// The health property's multiplayer side: the interface "propFIREABLE" with
// the messages "MP_FIREABLE_DIE" (a hit record: the death), "MP_FIREABLE_
// REVITALIZE" (the context alone), "MP_FIREABLE_DAMAGE" (a hit record: a
// hit for the owner's machine) and "MP_FIREABLE_NOTIFY_HEALTH" (a health
// record), each for both context variants, so that a property speaking
// under an owner reference is heard too; and the named handlers of the
// network-event channel under the interface's id: "onManagedClientSync"
// (the health sync of a joining client), "onManagedSync" (the health it
// carries, also as the event "msg_propFIREABLE_Sync"), "onManagedHostChanged"
// (nothing) and "msg_propFIREABLE_Damage" (a hit for the owner's machine).
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_hurt_message.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/mpactor/mp_owner_interface.h"

namespace {

constexpr uint32_t kFireableRecordBytes = 256;

// The names of the network-event channel, interned once.
struct FIREABLE_EVENT_NAMES {
    dsSTRID clientSync{"onManagedClientSync"};
    dsSTRID sync{"onManagedSync"};
    dsSTRID hostChanged{"onManagedHostChanged"};
    dsSTRID damage{"msg_propFIREABLE_Damage"};
    dsSTRID syncEvent{"msg_propFIREABLE_Sync"};
};

const FIREABLE_EVENT_NAMES& FireableEventNames()
{
    static const FIREABLE_EVENT_NAMES names;
    return names;
}

// The machine that decides about the entity: its floating host while one
// hosts it, else the machine that made it.
bool HasAuthorityHere(const propSYNCABLE_ENTITY& entity)
{
    if (entity.IsFloating() && entity.HasFloatingHost())
        return entity.IsFloatingHostHere();
    return entity.IsHostedHere();
}

propFIREABLE* FireableTarget(mpSYNC_INTERFACE& iface, const mpPAYLOAD& payload)
{
    return static_cast<propFIREABLE*>(iface.FindTarget(payload));
}

// The health property of the entity registered under `netId` here.
propFIREABLE* FireableOfNetId(int32_t netId)
{
    mpPAYLOAD payload;
    payload.contextType = mpCONTEXT_TYPE::UID;
    payload.netId = netId;
    return FireableTarget(propFireableInterface(), payload);
}

// The property whose holder a named dispatch names; null for another holder.
propFIREABLE* FireableOfHolder(mpSYNC_HOLDER& holder)
{
    auto* own = dynamic_cast<propFIREABLE::SYNC_HOLDER*>(&holder);
    return own ? &own->property : nullptr;
}

// The target's hit of a hit record: false for an amount that is not finite.
bool HurtDamage(const HURT_MESSAGE& hurt, const propFIREABLE& target, dmgSIMPLE_DAMAGE& damage)
{
    if (!std::isfinite(hurt.amount))
        return false;
    HURT_MESSAGE::ToSimpleDamage(hurt, damage);
    damage.hitEntity.Set(target.GetOwner());
    return true;
}

// A hit record read from raw bytes: false for a short or malformed record.
bool ReadHurtBytes(const uint8_t* bytes, uint32_t size, dmgSIMPLE_DAMAGE& damage, const propFIREABLE& target)
{
    ds::BIT_STREAM stream(bytes, size);
    HURT_MESSAGE hurt;
    return hurt.Read(stream) && !stream.IsOverflow() && HurtDamage(hurt, target, damage);
}

bool ReadHurt(const mpPAYLOAD& payload, dmgSIMPLE_DAMAGE& damage, const propFIREABLE& target)
{
    return ReadHurtBytes(payload.record.Data(), uint32_t(payload.record.Count()), damage, target);
}

// A hit for the owner's machine, applied only where the route table
// applies hits to the receiver (receiver role 0); dropped elsewhere.
void ApplyForwardedHit(propFIREABLE& target, const dmgSIMPLE_DAMAGE& damage)
{
    if (target.ReceiverRole() == 0)
        target.ApplyDamage(damage);
}

class DIE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        propFIREABLE* target = FireableTarget(iface, payload);
        dmgSIMPLE_DAMAGE damage;
        if (target && ReadHurt(payload, damage, *target))
            target->DieFromDamage(damage);
    }
};

class REVITALIZE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        if (propFIREABLE* target = FireableTarget(iface, payload))
            target->Revitalize();
    }
};

// A hit forwarded to the owner's machine: applied only where the route
// table applies hits to this receiver.
class DAMAGE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        propFIREABLE* target = FireableTarget(iface, payload);
        dmgSIMPLE_DAMAGE damage;
        if (target && ReadHurt(payload, damage, *target))
            ApplyForwardedHit(*target, damage);
    }
};

class NOTIFY_HEALTH_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        propFIREABLE* target = FireableTarget(iface, payload);
        if (!target)
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        HEALTH_MESSAGE health;
        if (health.Read(stream) && !stream.IsOverflow())
            target->OnMpNotifyHealth(health.health);
    }
};

// --- the network-event channel's named handlers ---------------------------------------------

// "msg_propFIREABLE_Damage": a hit record sent as a network event (the
// route table's "event" cells); named, its parameters are a HURT_MESSAGE.
class DAMAGE_EVENT_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t netId, const uint8_t* record, uint32_t size) override
    {
        propFIREABLE* target = FireableOfNetId(netId);
        dmgSIMPLE_DAMAGE damage;
        if (target && ReadHurtBytes(record, size, damage, *target))
            ApplyForwardedHit(*target, damage);
    }
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t, dsSTRID, void* parameters) override
    {
        propFIREABLE* target = FireableOfHolder(holder);
        const auto* hurt = static_cast<const HURT_MESSAGE*>(parameters);
        dmgSIMPLE_DAMAGE damage;
        if (target && hurt && HurtDamage(*hurt, *target, damage))
            ApplyForwardedHit(*target, damage);
    }
};

// "onManagedSync" (named, its parameters a HEALTH_MESSAGE) and its network
// form "msg_propFIREABLE_Sync" {target client (8 bits), HEALTH_MESSAGE}:
// the health a joining client is brought up to.
class SYNC_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t netId, const uint8_t* record, uint32_t size) override
    {
        ds::BIT_STREAM stream(record, size);
        uint32_t client = 0;
        HEALTH_MESSAGE health;
        if (!stream.Read(client, 8) || int32_t(client) != mpENTITY_MAP::Get().GetLocalClientId() ||
            !health.Read(stream) || stream.IsOverflow())
            return;
        if (propFIREABLE* target = FireableOfNetId(netId))
            target->OnMpSyncHealth(health.health);
    }
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t, dsSTRID, void* parameters) override
    {
        propFIREABLE* target = FireableOfHolder(holder);
        if (target && parameters)
            target->OnMpSyncHealth(static_cast<const HEALTH_MESSAGE*>(parameters)->health);
    }
};

// "onManagedClientSync" with the joining client's index.
class CLIENT_SYNC_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    // Named only: it never travels.
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t client, dsSTRID, void*) override
    {
        if (propFIREABLE* target = FireableOfHolder(holder))
            target->SendHealthSync(client);
    }
};

// "onManagedHostChanged": a new host changes nothing of the health.
class HOST_CHANGED_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
};

class FIREABLE_INTERFACE final : public mpOWNER_INTERFACE<propFIREABLE> {
public:
    FIREABLE_INTERFACE() : mpOWNER_INTERFACE("propFIREABLE", propGetKindMask(propKIND_FIREABLE)) {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask() & 0xFFFFFFFFu; }
    void RegisterMessages() override
    {
        static DIE_HANDLER die;
        static REVITALIZE_HANDLER revitalize;
        static DAMAGE_HANDLER damage;
        static NOTIFY_HEALTH_HANDLER notify;
        RegisterMessage(propFIREABLE_MSG_DIE, 2, &die, 2, "MP_FIREABLE_DIE");
        RegisterMessage(propFIREABLE_MSG_REVITALIZE, 2, &revitalize, 2, "MP_FIREABLE_REVITALIZE");
        RegisterMessage(propFIREABLE_MSG_DAMAGE, 2, &damage, 2, "MP_FIREABLE_DAMAGE");
        RegisterMessage(propFIREABLE_MSG_NOTIFY_HEALTH, 2, &notify, 2, "MP_FIREABLE_NOTIFY_HEALTH");
        static CLIENT_SYNC_HANDLER clientSync;
        static SYNC_HANDLER sync;
        static HOST_CHANGED_HANDLER hostChanged;
        static DAMAGE_EVENT_HANDLER damageEvent;
        const FIREABLE_EVENT_NAMES& names = FireableEventNames();
        mpRegisterNetEventHandler(names.clientSync, GetId(), &clientSync);
        mpRegisterNetEventHandler(names.sync, GetId(), &sync);
        mpRegisterNetEventHandler(names.syncEvent, GetId(), &sync);
        mpRegisterNetEventHandler(names.hostChanged, GetId(), &hostChanged);
        mpRegisterNetEventHandler(names.damage, GetId(), &damageEvent);
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gFireableInterfaceAtStart = propFireableInterface();

// Every client but this machine's; 0 (nothing sent) while this machine
// has no client index.
uint64_t OtherClients()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t own = network.IsSessionRunning() ? network.GetLocalClientId() : 0;
    return own == -1 ? 0 : ~mpClientBit(own);
}

}   // namespace

mpSYNC_INTERFACE& propFireableInterface()
{
    // The event channel's interface comes first, so every dispatcher has
    // registered it by the time the health sends its events.
    mpNetEventInterface();
    static FIREABLE_INTERFACE iface;
    return iface;
}

mpSYNC_INTERFACE* propFIREABLE::SYNC_HOLDER::GetSyncInterface() { return &propFireableInterface(); }

bool propFIREABLE::IsMpSendHeld()
{
    iaIACTOR* owner = GetOwner();
    if (!mpFindOwnerRef(owner) && !mpFindSyncableEntity(owner)) {
        if (!m_missingIdentityReported)
            mpReportMissingIdentity(owner);
        m_missingIdentityReported = true;
        return true;
    }
    return mpIsSendHeld(owner);
}

void propFIREABLE::SendMp(uint64_t mask, int32_t index, const void* record, uint32_t size)
{
    if (mask == 0)
        return;
    mpSendInterfaceRecord(mask, mpTARGET{mpGetSyncInterfaceId(&m_syncHolder), this}, index, record, size);
}

void propFIREABLE::SendHurt(uint64_t mask, int32_t index, const dmgSIMPLE_DAMAGE& damage)
{
    ds::BIT_STREAM stream(kFireableRecordBytes);
    HURT_MESSAGE::FromSimpleDamage(damage).Write(stream);
    if (!stream.IsOverflow())
        SendMp(mask, index, stream.GetData(), stream.GetByteSize());
}

void propFIREABLE::SendDie(const dmgSIMPLE_DAMAGE& damage)
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (entity && HasAuthorityHere(*entity))
        SendHurt(OtherClients(), propFIREABLE_MSG_DIE, damage);
}

void propFIREABLE::SendRevitalize()
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (entity && HasAuthorityHere(*entity))
        SendMp(OtherClients(), propFIREABLE_MSG_REVITALIZE, nullptr, 0);
}

void propFIREABLE::SendDamageToOwner(const dmgSIMPLE_DAMAGE& damage)
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (entity)
        SendHurt(mpClientBit(entity->GetHostClient()), propFIREABLE_MSG_DAMAGE, damage);
}

void propFIREABLE::SendHealth()
{
    const iaIACTOR* owner = GetOwner();
    if (!owner || !mpFindSyncableEntity(owner))
        return;
    ds::BIT_STREAM stream(8);
    // A finite health within [0, maximum]: health may fall below 0 here.
    HEALTH_MESSAGE{std::isfinite(m_health) ? std::fmax(0.0f, std::fmin(m_health, m_maxHealth)) : 0.0f}.Write(stream);
    SendMp(OtherClients(), propFIREABLE_MSG_NOTIFY_HEALTH, stream.GetData(), stream.GetByteSize());
}

void propFIREABLE::OnMpNotifyHealth(float value)
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (!entity || HasAuthorityHere(*entity) || !std::isfinite(value))
        return;
    const float old = m_health;
    m_health = std::fmax(0.0f, std::fmin(value, m_maxHealth));
    NotifyHealthChanged(old - m_health);
}

// The network id of the owner's entity; -1 without one.
static int32_t FireableNetId(const iaIACTOR* owner)
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(owner);
    const auto* host = entity ? dynamic_cast<const entENTITY*>(entity->GetOwner()) : nullptr;
    return host ? mpGetEntityNetId(host) : -1;
}

void propFIREABLE::SendDamageEvent(const dmgSIMPLE_DAMAGE& damage)
{
    const int32_t netId = FireableNetId(GetOwner());
    if (netId < 0)
        return;
    ds::BIT_STREAM stream(kFireableRecordBytes);
    HURT_MESSAGE::FromSimpleDamage(damage).Write(stream);
    if (!stream.IsOverflow())
        mpSendNetEvent(propFireableInterface().GetId(), netId, FireableEventNames().damage, stream.GetData(),
                       stream.GetByteSize());
}

void propFIREABLE::SendHealthSync(int32_t client)
{
    const int32_t netId = FireableNetId(GetOwner());
    if (netId < 0 || mpClientBit(client) == 0)
        return;
    // The channel reaches every joined client: the record names the one
    // being brought up to date.
    ds::BIT_STREAM stream(16);
    stream.Write(uint32_t(client), 8);
    HEALTH_MESSAGE{m_health}.Write(stream);
    if (!stream.IsOverflow())
        mpSendNetEvent(propFireableInterface().GetId(), netId, FireableEventNames().syncEvent, stream.GetData(),
                       stream.GetByteSize());
}

void propFIREABLE::OnMpSyncHealth(float value)
{
    if (std::isfinite(value))
        m_health = std::fmax(0.0f, std::fmin(value, m_maxHealth));
}

void propFIREABLE::OnManagedSyncClient(int32_t client)
{
    propSYNCABLE::OnManagedSyncClient(client);
    mpDispatchNamedEvent(&m_syncHolder, client, FireableEventNames().clientSync, nullptr);
}
