// The health property's multiplayer side: the interface "propFIREABLE" with
// the messages "MP_FIREABLE_DIE" (a hit record: the death), "MP_FIREABLE_
// REVITALIZE" (the context alone), "MP_FIREABLE_DAMAGE" (a hit record: a
// hit for the owner's machine) and "MP_FIREABLE_NOTIFY_HEALTH" (a health
// record), each for both context variants, so that a property speaking
// under an owner reference is heard too.
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_hurt_message.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"

namespace {

constexpr uint32_t kFireableRecordBytes = 256;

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

// The hit record of a payload: false for a short or malformed record.
bool ReadHurt(const mpPAYLOAD& payload, dmgSIMPLE_DAMAGE& damage, const propFIREABLE& target)
{
    ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
    HURT_MESSAGE hurt;
    if (!hurt.Read(stream) || stream.IsOverflow() || !std::isfinite(hurt.amount))
        return false;
    HURT_MESSAGE::ToSimpleDamage(hurt, damage);
    damage.hitEntity.Set(target.GetOwner());
    return true;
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
        if (target && target->ReceiverRole() == 0 && ReadHurt(payload, damage, *target))
            target->ApplyDamage(damage);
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

class FIREABLE_INTERFACE final : public mpSYNC_INTERFACE {
public:
    FIREABLE_INTERFACE() : mpSYNC_INTERFACE("propFIREABLE") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask() & 0xFFFFFFFFu; }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    // An owner that cannot be addressed sends nothing (reported once).
    bool SkipSend(void* object) override { return static_cast<propFIREABLE*>(object)->IsMpSendHeld(); }
    // Variant 1 under an owner reference, else variant 0 with the owner's id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpPrepareActorPayload(static_cast<propFIREABLE*>(object)->GetOwner(), payload);
    }
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        return dynamic_cast<propFIREABLE*>(mpFindContextTarget(payload, propGetKindMask(propKIND_FIREABLE)));
    }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant > 0 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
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
    static FIREABLE_INTERFACE iface;
    return iface;
}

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
    mpSYNC_INTERFACE& iface = propFireableInterface();
    mpSendInterfaceRecord(mask, mpTARGET{iface.GetId(), this}, index, record, size);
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
