// The physics property's multiplayer side: the interface "propPHYS" with
// the messages "MP_BODY2ANIM" and "MP_ANIM2BODY" (a body switched between
// animation and physics on every machine) and "msgCreateEntityByMe" (the
// host asks the machine that controls the entity to replace it by an
// entity of a class), each carrying the record MP_PHYS_DATA, its one field
// "name" (16-bit length, then the bytes).
#include <cstdint>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physactor/phys_mp_rb.h"
#include "engine/physactor/phys_prop.h"

namespace {

propPHYS* PhysOfNetId(int32_t netId)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    if (!record || !record->entity || !record->entity->GetContainer())
        return nullptr;
    return dynamic_cast<propPHYS*>(propFindPhys(record->entity->GetContainer()));
}

// A received switch: the record's name, read within its bytes, switches
// that body of the target's set; a record that does not read back changes
// nothing. Only the machine that controls the entity or the game's host
// may switch it.
class SWITCH_HANDLER final : public mpMSG_HANDLER {
public:
    explicit SWITCH_HANDLER(bool toAnim) : m_toAnim(toAnim) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<propPHYS*>(iface.FindTarget(payload));
        if (!target)
            return;
        if (sender != physMpControllingClient(target->GetEntity()) && sender != mpENTITY_MAP::Get().GetHostClientId())
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        dsSTRING name;
        if (!stream.ReadString16(name) || stream.IsOverflow())
            return;
        propPhysSwitchBody(*target, m_toAnim, name);
    }

private:
    bool m_toAnim;
};

// A received replacement request: taken only from the game's host and only
// for a class the actor registry has; the replacement is queued as the
// local call's is.
class REPLACE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<propPHYS*>(iface.FindTarget(payload));
        const int32_t host = mpENTITY_MAP::Get().GetHostClientId();
        if (!target || host == -1 || sender != host)
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        dsSTRING className;
        if (!stream.ReadString16(className) || stream.IsOverflow() || !propPhysIsEntityClass(className))
            return;
        propPhysQueueReplace(*target, className, false);
    }
};

class PROP_PHYS_INTERFACE final : public mpSYNC_INTERFACE {
public:
    PROP_PHYS_INTERFACE() : mpSYNC_INTERFACE("propPHYS") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask() & 0xFFFFFFFFu; }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    // The owner reference's word, else the entity identity's; an owner with
    // neither cannot be addressed and sends nothing.
    bool SkipSend(void* object) override { return mpIsSendHeld(static_cast<propPHYS*>(object)->GetEntity()); }
    // Variant 1: the referenced owner's id and slot; variant 0: the
    // owner's network entity id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpPrepareActorPayload(static_cast<propPHYS*>(object)->GetEntity(), payload);
    }
    // The physics property of the entity under the id (the referenced
    // owner's for an owner reference).
    void* FindTarget(const mpPAYLOAD& payload) override { return PhysOfNetId(payload.netId); }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override
    {
        static SWITCH_HANDLER toAnim(true);
        static SWITCH_HANDLER toPhys(false);
        RegisterMessage(propPHYS_MSG_BODY2ANIM, 2, &toAnim, 2, "MP_BODY2ANIM");
        RegisterMessage(propPHYS_MSG_ANIM2BODY, 2, &toPhys, 2, "MP_ANIM2BODY");
        static REPLACE_HANDLER replace;
        RegisterMessage(propPHYS_MSG_CREATE_BY_ME, 2, &replace, 2, "msgCreateEntityByMe");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gPropPhysInterfaceAtStart = propPhysInterface();

}   // namespace

mpSYNC_INTERFACE& propPhysInterface()
{
    static PROP_PHYS_INTERFACE iface;
    return iface;
}

void propPhysSwitchBody(propPHYS& property, bool toAnim, const dsSTRING& name)
{
    physBODY_SET* set = property.GetBodySet();
    if (!set || name.Length() == 0)
        return;
    if (toAnim)
        physCmdPartToAnim(set, name.CStr());
    else
        physCmdPartToPhys(set, name.CStr());
}

bool propPhysSendBodySwitch(propPHYS& property, bool toAnim, const dsSTRING& name)
{
    // Without a session nothing would come back to this machine.
    const mpSESSION* session = mpDISPATCHER::Instance().GetSession();
    if (!mpFindSyncableEntity(property.GetEntity()) || !session || !session->HasRelay())
        return false;
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t own = network.IsSessionRunning() ? network.GetLocalClientId() : 0;
    mpSYNC_INTERFACE& iface = propPhysInterface();
    const uint64_t mask =
        own == -1 ? iface.GetActiveClientMask() & mpClientBit(0) : iface.GetActiveClientMask() | mpClientBit(own);
    ds::BIT_STREAM record(uint32_t(name.Length()) + 2);
    record.WriteString16(name);
    mpSendInterfaceRecord(mask, mpTARGET{iface.GetId(), &property},
                          toAnim ? propPHYS_MSG_BODY2ANIM : propPHYS_MSG_ANIM2BODY, record.GetData(),
                          record.GetByteSize());
    return true;
}

bool propPhysSendReplace(propPHYS& property, const dsSTRING& className)
{
    entENTITY* owner = property.GetEntity();
    const mpSESSION* session = mpDISPATCHER::Instance().GetSession();
    if (!mpFindSyncableEntity(owner) || mpGetEntityNetId(owner) == mpENTITY_ID_NONE || !session || !session->HasRelay())
        return false;
    const int32_t controller = physMpControllingClient(owner);
    if (controller == -1)
        return false;
    ds::BIT_STREAM record(uint32_t(className.Length()) + 2);
    record.WriteString16(className);
    mpSYNC_INTERFACE& iface = propPhysInterface();
    mpSendInterfaceRecord(mpClientBit(controller), mpTARGET{iface.GetId(), &property}, propPHYS_MSG_CREATE_BY_ME,
                          record.GetData(), record.GetByteSize());
    return true;
}
