// The turret's multiplayer side: the interface "turTURRET" with the message
// "MP_MSG_UPDATE_TURRET", and the turret's update-scheduler node.
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/mp_owner_interface.h"
#include "engine/props/tur_turret.h"

namespace {

// Turns a received record into a call of ApplyUpdate on the turret the payload addresses.
class UPDATE_TURRET_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<turTURRET*>(iface.FindTarget(payload));
        bool isValid = false;
        m3dV position{0.0f, 0.0f, 0.0f};
        // The test runs left to right: the record is decoded only when a turret was found, and
        // ApplyUpdate is reached only after a complete decode. A short record therefore leaves the
        // current target as it was.
        if (target && turReadUpdateRecord(payload.record.Data(), uint32_t(payload.record.Count()), isValid, position))
            target->ApplyUpdate(isValid, position);
    }
};

class TURRET_INTERFACE final : public mpOWNER_INTERFACE<turTURRET> {
public:
    TURRET_INTERFACE() : mpOWNER_INTERFACE("turTURRET", propGetKindMask(propKIND_TURRET)) {}

    void RegisterMessages() override
    {
        // Static because the registration is given its address, which must stay valid after this
        // call returns. The handler has no state, so one object serves every turret.
        static UPDATE_TURRET_HANDLER update;
        RegisterMessage(turMSG_UPDATE_TURRET, 3, &update, 1, "MP_MSG_UPDATE_TURRET");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gTurretInterfaceAtStart = turTurretInterface();

}   // namespace

mpSYNC_INTERFACE& turTurretInterface()
{
    // A function-local static is built on the first call, so the start-up reference above gets a
    // finished object whatever order the program's globals are initialised in.
    static TURRET_INTERFACE iface;
    return iface;
}

void turWriteUpdateRecord(ds::BIT_STREAM& stream, bool isValid, const m3dV& position)
{
    // The order must match turReadUpdateRecord. One flag bit and three 32-bit floats make 97 bits,
    // which need 13 bytes.
    mp::PACKER_REGISTRY::PackBool(stream, isValid);
    stream.WriteV3(position);
}

bool turReadUpdateRecord(const uint8_t* bytes, uint32_t size, bool& isValid, m3dV& position)
{
    ds::BIT_STREAM stream(bytes, size);
    // Decoding goes into locals first, so a failed read leaves both of the caller's variables
    // untouched.
    bool valid = false;
    m3dV read{0.0f, 0.0f, 0.0f};
    if (!mp::PACKER_REGISTRY::UnpackBool(stream, valid) || !stream.ReadV3(read) || stream.IsOverflow())
        return false;
    isValid = valid;
    position = read;
    return true;
}

bool turTURRET::IsMpSendHeld()
{
    iaIACTOR* owner = GetOwner();
    // The lookup is repeated on each call, so an owner that gains an identity later passes on to
    // mpIsSendHeld; only the report is limited to once.
    if (!mpFindOwnerRef(owner) && !mpFindSyncableEntity(owner)) {
        if (!m_missingIdentityReported)
            mpReportMissingIdentity(owner);
        m_missingIdentityReported = true;
        return true;
    }
    return mpIsSendHeld(owner);
}

void turTURRET::SendUpdate(int32_t client)
{
    if (m_mode != turMODE_HOST)
        return;
    m3dV position{0.0f, 0.0f, 0.0f};
    // A default target is sent as invalid: the client then falls back to its own default target
    // instead of following a position.
    const bool isValid = !m_isDefaultTarget && TargetAlive() && m_target.GetPosition(position);
    if (!isValid)
        position = m3dV{0.0f, 0.0f, 0.0f};
    ds::BIT_STREAM stream(16);
    turWriteUpdateRecord(stream, isValid, position);
    if (stream.IsOverflow())
        return;
    mpSYNC_INTERFACE& iface = turTurretInterface();
    mpSendInterfaceRecord(mpClientBit(client), mpTARGET{iface.GetId(), this}, turMSG_UPDATE_TURRET, stream.GetData(),
                          stream.GetByteSize());
}

void turTURRET::ApplyUpdate(bool isValid, const m3dV& position)
{
    if (m_mode != turMODE_CLIENT)
        return;
    if (isValid) {
        // The flag has to be cleared along with the new position, since SendUpdate treats a turret
        // with the flag set as having no valid target.
        m_target.SetPosition(position);
        m_isDefaultTarget = false;
    } else {
        SetDefaultTarget();
    }
}

mpSYNC_RECORD* turTURRET::NODE::GetSyncRecord()
{
    const auto* entity = dynamic_cast<const entENTITY*>(m_turret.GetOwner());
    // A missing owner and an owner that is not an entity both end in null here.
    return entity ? mpENTITY_MAP::Get().FindByEntity(entity) : nullptr;
}

dsSTRING turTURRET::NODE::GetName() const
{
    const iaIACTOR* owner = m_turret.GetOwner();
    return owner ? owner->GetName() : dsSTRING("unknown");
}

mpSYNC_INTERFACE* turTURRET::NODE::GetInterface() { return &turTurretInterface(); }
