/*
 * Carries one farm entry's position and state bytes from machine to machine, and applies them on
 * arrival. Outgoing, mpFarmSendUpdate packs the record into a local bit stream and sends the bytes
 * to the clients in the mask. Incoming, the handler unpacks them into a local record, and a
 * complete one goes to mpFarmOnUpdateMessage, which looks up the seed by network id. Write and
 * Read must keep the same field order and the same size key, since the stream carries no field
 * tags.
 */
#include "engine/mpactor/mp_farm_seed_update.h"

#include <cstdio>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_farm.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_record_type.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_update_scheduler.h"
#include "engine/mpactor/mp_farm_seed.h"
#include "engine/os/os_crash.h"

namespace {

uint32_t gFarmUpdateDropped = 0;

dsSTRID FarmUpdateSizeKey()
{
    static const dsSTRID key = mp::PackerKey("dsRAW_DATA::dataSize", "mp_farm_seed_update");
    return key;
}

// Returns false in every case, so Read can log, count and fail in one return statement.
bool FarmUpdateDrop(const char* why)
{
    ++gFarmUpdateDropped;
    char line[96];
    std::snprintf(line, sizeof line, "mp: SYNC_FARM_UPDATE dropped: %s\n", why);
    osDebugPrint(line);
    return false;
}

class FARM_UPDATE_TYPE final : public dsRECORD_TYPE<FARM_UPDATE_DATA> {
public:
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }
};

dsIMMORTAL<FARM_UPDATE_TYPE> gFarmUpdateType;

}   // namespace

bool FARM_UPDATE_DATA::Write(ds::BIT_STREAM& stream) const
{
    // Tested before the first write, so a refused record leaves the stream as it was.
    if (state.Count() < 0 || uint32_t(state.Count()) > mpFARM_UPDATE_MAX_STATE)
        return false;
    mpWriteEntityId(stream, idEntity);
    stream.WriteV3(pos);
    mp::PACKER_REGISTRY::Pack(FarmUpdateSizeKey(), stream, int32_t(state.Count()));
    if (state.Count() > 0)
        stream.WriteBits(state.Data(), uint32_t(state.Count()) * 8);
    return !stream.IsOverflow();
}

bool FARM_UPDATE_DATA::Read(ds::BIT_STREAM& stream)
{
    // A failed read can still leave a new id or position behind, so callers use the record only
    // when the result is true.
    state.Clear();
    int32_t size = 0;
    if (!mpReadEntityId(stream, idEntity) || !stream.ReadV3(pos) ||
        !mp::PACKER_REGISTRY::Unpack(FarmUpdateSizeKey(), stream, size) || stream.IsOverflow())
        return FarmUpdateDrop("cut record");
    // Worked in 64 bits and checked before Resize, so a bad count never sizes the buffer. With a
    // 40-byte stream read up to bit 140, 180 bits are left: a size of 22 (176 bits) passes and 23
    // (184 bits) is dropped.
    const uint64_t bitsLeft = uint64_t(stream.GetCapacity()) * 8 - stream.GetBitPos();
    if (size < 0 || uint32_t(size) > mpFARM_UPDATE_MAX_STATE || uint64_t(size) * 8 > bitsLeft)
        return FarmUpdateDrop("bad state size");
    state.Resize(size);
    if (size > 0 && !stream.ReadBits(state.Data(), uint32_t(size) * 8)) {
        state.Clear();
        return FarmUpdateDrop("cut state");
    }
    return true;
}

const dsDATA_TYPE& mpGetFarmUpdateDataType()
{
    static const int index = dsAssignTypeIndex(gFarmUpdateType.object);
    (void)index;
    return gFarmUpdateType.object;
}

bool mpFarmOnUpdateMessage(const FARM_UPDATE_DATA& record)
{
    if (record.idEntity == mpENTITY_ID_NONE)
        return false;
    // The cast gives null both for an id without an entry and for an entry that is not a
    // FARM_SEED, so one test covers both.
    auto* seed = dynamic_cast<FARM_SEED*>(entFarmFindByNetId(record.idEntity));
    if (!seed)
        return false;
    seed->SetPosition(record.pos);
    // The reader spans exactly the state bytes, because SetStateFromStream consumes everything up
    // to the stream's end.
    ds::BIT_STREAM reader(record.state.Data(), uint32_t(record.state.Count()));
    seed->SetStateFromStream(reader);
    return true;
}

uint32_t mpFarmUpdateDropped() { return gFarmUpdateDropped; }

namespace {

// "SYNC_FARM_UPDATE": the record from the payload's bytes, then the farm.
class FARM_UPDATE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        if (!iface.FindTarget(payload))
            return;
        ds::BIT_STREAM reader(payload.record.Data(), uint32_t(payload.record.Count()));
        FARM_UPDATE_DATA record;
        if (record.Read(reader))
            mpFarmOnUpdateMessage(record);
    }
};

class UPDATE_SYS_INTERFACE final : public mpSYNC_INTERFACE {
public:
    UPDATE_SYS_INTERFACE() : mpSYNC_INTERFACE("UPDATE_SYS") {}

    // Joined clients from bit 32 upwards are masked off: 0x100000003 becomes 0x3.
    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask() & 0xFFFFFFFFu; }
    bool IsClientActive(int32_t client) override
    {
        return (mpENTITY_MAP::Get().GetStreamMask() & mpClientBit(client)) != 0;
    }
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    // The context is the scheduler, whatever the payload.
    void* FindTarget(const mpPAYLOAD&) override { return &mpUPDATE_SCHEDULER::Instance(); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override
    {
        // Static because its address is handed to the registration and has to stay valid after
        // this method returns.
        static FARM_UPDATE_HANDLER updateHandler;
        RegisterMessage(mpSYNC_FARM_UPDATE, 3, &updateHandler, 1, "SYNC_FARM_UPDATE", &mpGetFarmUpdateDataType());
    }
};

}   // namespace

mpSYNC_INTERFACE& mpUpdateSysInterface()
{
    static UPDATE_SYS_INTERFACE iface;
    return iface;
}

void mpFarmUpdateInstall() { mpUPDATE_SCHEDULER::Instance().SetInterface(&mpUpdateSysInterface()); }

bool mpFarmSendUpdate(uint64_t mask, const FARM_UPDATE_DATA& record)
{
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD + 16);
    // A record over the state limit or one that overflows the stream stops here, before anything
    // is sent.
    if (!record.Write(stream))
        return false;
    const mpTARGET target{mpUpdateSysInterface().GetId(), &mpUPDATE_SCHEDULER::Instance()};
    mpSendInterfaceRecord(mask, target, mpSYNC_FARM_UPDATE, stream.GetData(), stream.GetByteSize());
    return true;
}
