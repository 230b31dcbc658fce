/*
 * Carries the swarm rocket between machines in two ways: a launch record from which a receiver
 * builds the rocket, and a collision message that ends it. The replicator fills the record from
 * the live rocket, and ApplyCreation puts the four vectors onto the rocket made at the other end.
 * A collision goes from wsSendSwarmCollide through the interface to Handle and
 * wsReceiveSwarmCollide, with the rocket found again by its network id. Write and Read of a record
 * must keep the same field order, since nothing written marks which field is which.
 */
#include "engine/world/ws_pjl_swarm_sync.h"

#include "engine/actor/brand.h"
#include "engine/damage/dsp_desc.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_record_type.h"
#include "engine/world/ws_pjl_swarm_rocket.h"

namespace {

// The room of the sending stream. The flag and position take 1 + 3 * 32 = 97 bits, and the hit's
// parameters must fit in the rest.
constexpr uint32_t kCollideRecordBytes = 256;

class COLLIDE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // FindTarget returns a void pointer made from a wsPJL_SWARM_ROCKET pointer, so this cast
        // must name that same class. Null passes through and is dealt with by the receiver.
        wsReceiveSwarmCollide(static_cast<wsPJL_SWARM_ROCKET*>(iface.FindTarget(payload)), payload.record.Data(),
                              uint32_t(payload.record.Count()));
    }
};

class SWARM_ROCKET_INTERFACE final : public mpSYNC_INTERFACE {
public:
    SWARM_ROCKET_INTERFACE() : mpSYNC_INTERFACE("wsPJL_SWARM_ROCKET") {}

    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        // The context type must agree with GetContextType and with the lookup by uid in
        // FindTarget, or the receiver would look for the rocket under the wrong kind of id.
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = mpGetEntityNetId(static_cast<const wsPJL_SWARM_ROCKET*>(object));
        return 0;
    }
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
        // An unknown id and an id that now belongs to an entity of another class both give null.
        return record ? dynamic_cast<wsPJL_SWARM_ROCKET*>(record->entity) : nullptr;
    }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        // Registered by address, so it has to outlive this call.
        static COLLIDE_HANDLER collide;
        RegisterMessage(wsPJL_SWARM_MSG_COLLIDE, 2, &collide, 1, "wsPJL_SWARM_COLLIDE");
    }
};

const dsDATA_TYPE& SwarmSyncDataType() { return mpRecordType<SWARM_PJL_SYNC_DATA>(); }

// The rocket is made like any projectile from its record; its replicator
// reads the four vectors while it starts.
const mpREPLICATE_KIND gSwarmReplicateKind("SWARM_PJL_SYNC_DATA", &SwarmSyncDataType, &pjlCreateFromReplicateInfo);

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gSwarmInterfaceAtStart = wsSwarmRocketInterface();

}   // namespace

// --- records --------------------------------------------------------------------------------

void SWARM_PJL_SYNC_DATA::WriteSwarm(ds::BIT_STREAM& stream) const
{
    pjlWriteRawVector(stream, target);
    pjlWriteRawVector(stream, aim);
    pjlWriteRawVector(stream, up);
    pjlWriteRawVector(stream, side);
}

bool SWARM_PJL_SYNC_DATA::ReadSwarm(ds::BIT_STREAM& stream)
{
    // Reading stops at the first vector that fails, so on false the later ones keep their old
    // values and the record must not be used.
    return pjlReadRawVector(stream, target) && pjlReadRawVector(stream, aim) && pjlReadRawVector(stream, up) &&
           pjlReadRawVector(stream, side) && !stream.IsOverflow();
}

void SWARM_PJL_SYNC_DATA::Write(ds::BIT_STREAM& stream) const
{
    // The base fields go first because ApplyCreation reads only the four vectors, from a stream
    // already past the base part.
    PJL_SYNC_DATA::Write(stream);
    WriteSwarm(stream);
}

bool SWARM_PJL_SYNC_DATA::Read(ds::BIT_STREAM& stream) { return PJL_SYNC_DATA::Read(stream) && ReadSwarm(stream); }

void wsSWARM_COLLIDE_DATA::Write(ds::BIT_STREAM& stream) const
{
    // The flag leads because the reader must know whether parameters follow the position.
    stream.Write(hasHit ? 1u : 0u, 1);
    pjlWriteRawVector(stream, position);
    if (hasHit)
        params.Write(stream);
}

bool wsSWARM_COLLIDE_DATA::Read(ds::BIT_STREAM& stream)
{
    uint32_t hit = 0;
    if (!stream.Read(hit, 1) || !pjlReadRawVector(stream, position))
        return false;
    hasHit = hit != 0;
    if (hasHit && !params.Read(stream))
        return false;
    return !stream.IsOverflow();
}

// --- replicator -----------------------------------------------------------------------------

dsCLASS_MASK propSWARM_PJL_REPLICATOR_DESC::s_classMask;

const dsCLASS_MASK& propSWARM_PJL_REPLICATOR_DESC::GetClassMask() const { return s_classMask; }

bool propSWARM_PJL_REPLICATOR::FillReplicateInfo(REPLICATE_INFO& out) const
{
    const auto* rocket = dynamic_cast<const wsPJL_SWARM_ROCKET*>(GetOwner());
    if (!rocket)
        return false;
    SWARM_PJL_SYNC_DATA data;
    // Assigns the base part alone; the four vectors are filled from the launch below.
    static_cast<PJL_SYNC_DATA&>(data) = pjlFillSyncData(*rocket);
    const wsSWARM_LAUNCH& launch = rocket->GetLaunch();
    data.target = launch.target;
    data.aim = launch.aim;
    data.up = launch.up;
    data.side = launch.side;
    out.kind = &gSwarmReplicateKind;
    out.value.AssignTyped(&SwarmSyncDataType(), &data);
    return true;
}

bool propSWARM_PJL_REPLICATOR::ApplyCreation(ds::BIT_STREAM& stream)
{
    auto* rocket = dynamic_cast<wsPJL_SWARM_ROCKET*>(GetOwner());
    SWARM_PJL_SYNC_DATA data;
    // The launch is set only after all four vectors have been read, so a cut record leaves the
    // rocket's launch as it was.
    if (!rocket || !data.ReadSwarm(stream))
        return false;
    rocket->SetLaunch(wsSWARM_LAUNCH{data.target, data.aim, data.up, data.side});
    return true;
}

bool wsRegisterSwarmReplicator()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // The parent class comes first, as the swarm replicator is registered under its name.
    if (!pjlRegisterReplicator())
        return false;
    if (!brand->FindDesc("prop_swarm_pjl_replicator"))
        RegisterKindClass<propSWARM_PJL_REPLICATOR_DESC, propSWARM_PJL_REPLICATOR>(
            "prop_swarm_pjl_replicator", "prop_pjl_replicator", brand, propSWARM_PJL_REPLICATOR_DESC::s_classMask,
            &propPJL_REPLICATOR_DESC::s_classMask);
    return brand->FindDesc("prop_swarm_pjl_replicator") != nullptr;
}

// --- the collision message ------------------------------------------------------------------

mpSYNC_INTERFACE& wsSwarmRocketInterface()
{
    // Built on first use, so gSwarmInterfaceAtStart can ask for it during static initialisation
    // whatever order the files start in.
    static SWARM_ROCKET_INTERFACE iface;
    return iface;
}

void wsSendSwarmCollide(const wsPJL_SWARM_ROCKET& rocket, const m3dV& position, const dspPARAMS* params)
{
    const int32_t client = mpENTITY_MAP::Get().GetLocalClientId();
    if (client == -1)
        return;
    wsSWARM_COLLIDE_DATA data;
    data.hasHit = params != nullptr;
    data.position = position;
    if (params) {
        data.params = *params;
        // Done on the copy, as the caller's parameters are const.
        data.params.ComputeNetIds();
    }
    ds::BIT_STREAM stream(kCollideRecordBytes);
    data.Write(stream);
    // A record too large for the stream is dropped whole rather than sent cut.
    if (stream.IsOverflow())
        return;
    mpSYNC_INTERFACE& iface = wsSwarmRocketInterface();
    // The mask leaves out this client's own bit. The const_cast only fits the untyped target;
    // PreparePayload reads the rocket as const.
    mpSendInterfaceRecord(~mpClientBit(client), mpTARGET{iface.GetId(), const_cast<wsPJL_SWARM_ROCKET*>(&rocket)},
                          wsPJL_SWARM_MSG_COLLIDE, stream.GetData(), stream.GetByteSize());
}

bool wsReceiveSwarmCollide(wsPJL_SWARM_ROCKET* rocket, const void* record, uint32_t size)
{
    if (!record || size == 0)
        return false;
    ds::BIT_STREAM stream(record, size);
    wsSWARM_COLLIDE_DATA data;
    if (!data.Read(stream))
        return false;
    // Tested after the record is read, so a malformed record gives false even when the rocket is
    // gone, while a good record for a missing rocket counts as handled.
    if (!rocket)
        return true;
    // Ending may remove the rocket at once; the dispatcher is held.
    const dsREF_PTR<dspDESC> dispatch(rocket->GetDispatch());
    rocket->TerminateAt(data.position);
    if (data.hasHit && dispatch)
        dispatch->ApplyRemote(data.params);
    return true;
}
