// The vehicle's multiplayer side: its two records, the interface "wsVEHICLE"
// with the three route messages, and the host's send.
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_record_type.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/world/ws_vehicle.h"

namespace {

// Given to each packer key below, so all five keys carry the same source name.
constexpr const char* kVehicleSourceFile = "ws_vehicle";

// One key per packed struct or field. Write and Read take their keys from this one set, so a
// renamed key changes both sides together, and machines must agree on these texts to exchange the
// records.
struct VEHICLE_KEYS {
    dsSTRID start{mp::PackerKey("MP_VEHICLE_START_ROUTE_DATA", kVehicleSourceFile)};
    dsSTRID nameActor{mp::PackerKey("MP_VEHICLE_START_ROUTE_DATA::nameActor", kVehicleSourceFile)};
    dsSTRID nameAnimation{mp::PackerKey("MP_VEHICLE_START_ROUTE_DATA::nameAnimation", kVehicleSourceFile)};
    dsSTRID isCycled{mp::PackerKey("MP_VEHICLE_START_ROUTE_DATA::isCycled", kVehicleSourceFile)};
    dsSTRID entityName{mp::PackerKey("MP_VEHICLE_SYNC_DATA::entityName", kVehicleSourceFile)};
};

// Built on the first call rather than at namespace scope, so a record can be packed whatever order
// start-up initialisation runs in.
const VEHICLE_KEYS& VehicleKeys()
{
    static const VEHICLE_KEYS keys;
    return keys;
}

// Both records show as every multiplayer record does.
template <class RECORD>
class VEHICLE_RECORD_TYPE final : public dsRECORD_TYPE<RECORD> {
public:
    // Both record types return this same name, so the name does not tell one from the other.
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    void ToText(dsSTRING& out, const void*) const override { out = dsSTRING("undef"); }
};

// Each record type gets its own pair of statics, and its index is assigned once, on the first
// call. The type object is declared first because the index initialiser uses it.
template <class RECORD>
const dsDATA_TYPE& RecordType()
{
    static dsIMMORTAL<VEHICLE_RECORD_TYPE<RECORD>> type;
    static const int index = dsAssignTypeIndex(type.object);
    (void)index;
    return type.object;
}

// The record types take their ids at start-up.
[[maybe_unused]] const dsDATA_TYPE& gStartRouteTypeAtStart = RecordType<MP_VEHICLE_START_ROUTE_DATA>();
// Nothing reads these two references; binding them is what makes RecordType run during static
// initialisation.
[[maybe_unused]] const dsDATA_TYPE& gSyncTypeAtStart = RecordType<MP_VEHICLE_SYNC_DATA>();

// The cast from void* holds only because VEHICLE_INTERFACE::FindTarget returns a pointer that was
// a wsVEHICLE* when it became void*. A base-class pointer returned there would break it.
wsVEHICLE* Target(mpSYNC_INTERFACE& iface, const mpPAYLOAD& payload)
{
    return static_cast<wsVEHICLE*>(iface.FindTarget(payload));
}

class START_ROUTE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        wsVEHICLE* vehicle = Target(iface, payload);
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        // The record is a local, so the two texts handed to StartRoute live only until that call
        // returns; an override that keeps a name has to copy it.
        MP_VEHICLE_START_ROUTE_DATA record;
        if (vehicle && record.Read(stream))
            vehicle->StartRoute(record.nameActor.CStr(), record.nameAnimation.CStr(), record.isCycled);
    }
};

// The message has no record, so the payload is used only to find the vehicle; an id that finds
// none does nothing.
class STOP_ROUTE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        if (wsVEHICLE* vehicle = Target(iface, payload))
            vehicle->StopRoute();
    }
};

class RESUME_ROUTE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        if (wsVEHICLE* vehicle = Target(iface, payload))
            vehicle->ResumeRoute();
    }
};

class VEHICLE_INTERFACE final : public mpSYNC_INTERFACE {
public:
    VEHICLE_INTERFACE() : mpSYNC_INTERFACE("wsVEHICLE") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    // The object arrives as void* and must be the wsVEHICLE pointer that SendRoute puts in its
    // target; the same holds for PreparePayload.
    bool SkipSend(void* object) override { return mpIsSendHeld(static_cast<wsVEHICLE*>(object)); }
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpPrepareActorPayload(static_cast<wsVEHICLE*>(object), payload);
    }
    // An unknown id gives null, and so does an id that belongs to an entity of another class,
    // thanks to the dynamic_cast. Each handler tests for null before it calls the vehicle.
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
        return record ? dynamic_cast<wsVEHICLE*>(record->entity) : nullptr;
    }
    // Goes with FindTarget, which looks the target up by the payload's network id.
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        // The handlers are registered by address, so they are static to stay valid after this
        // method returns. They hold no fields, and one instance serves every vehicle.
        static START_ROUTE_HANDLER start;
        static STOP_ROUTE_HANDLER stop;
        static RESUME_ROUTE_HANDLER resume;
        // The first argument is the index SendRoute passes on, so each enum value must stay paired
        // with its own handler and message name.
        RegisterMessage(wsVEHICLE_MSG_START_ROUTE, 2, &start, 1, "MP_VEHICLE_START_ROUTE");
        RegisterMessage(wsVEHICLE_MSG_STOP_ROUTE, 2, &stop, 1, "MP_VEHICLE_STOP_ROUTE");
        RegisterMessage(wsVEHICLE_MSG_RESUME_ROUTE, 2, &resume, 1, "MP_VEHICLE_RESUME_ROUTE");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gVehicleInterfaceAtStart = wsVehicleInterface();

// The event variable's text; empty when it has no value.
dsSTRING VarText(const char* name)
{
    // Without an event manager the slot is -1 and no variable is read.
    const int32_t slot = dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVarByText(name, false) : -1;
    return slot >= 0 ? dsEVENT_MGR::GetVar(slot).AsString() : dsSTRING();
}

}   // namespace

mpSYNC_INTERFACE& wsVehicleInterface()
{
    // Created on the first call, so the start-up reference above and callers in other files get a
    // constructed interface whichever is initialised first.
    static VEHICLE_INTERFACE iface;
    return iface;
}

void MP_VEHICLE_START_ROUTE_DATA::Write(ds::BIT_STREAM& stream) const
{
    const VEHICLE_KEYS& k = VehicleKeys();
    // Read takes the fields in exactly this order, between the same begin and end keys; a field
    // added or moved here must be added or moved there too.
    mp::PACKER_REGISTRY::BeginWriteStruct(k.start, stream);
    mp::PACKER_REGISTRY::Pack(k.nameActor, stream, nameActor);
    mp::PACKER_REGISTRY::Pack(k.nameAnimation, stream, nameAnimation);
    mp::PACKER_REGISTRY::PackBoolField(k.isCycled, stream, isCycled);
    mp::PACKER_REGISTRY::EndWriteStruct(k.start, stream);
}

bool MP_VEHICLE_START_ROUTE_DATA::Read(ds::BIT_STREAM& stream)
{
    const VEHICLE_KEYS& k = VehicleKeys();
    // Unpacking goes into a local copy, so a failure half way, say after nameActor, leaves this
    // record as it was.
    MP_VEHICLE_START_ROUTE_DATA read;
    // The first step that fails ends the chain. The overflow test comes last and catches a stream
    // that ran out although the steps themselves reported success.
    if (!mp::PACKER_REGISTRY::BeginReadStruct(k.start, stream) ||
        !mp::PACKER_REGISTRY::Unpack(k.nameActor, stream, read.nameActor) ||
        !mp::PACKER_REGISTRY::Unpack(k.nameAnimation, stream, read.nameAnimation) ||
        !mp::PACKER_REGISTRY::UnpackBoolField(k.isCycled, stream, read.isCycled) ||
        !mp::PACKER_REGISTRY::EndReadStruct(k.start, stream) || stream.IsOverflow())
        return false;
    *this = read;
    return true;
}

void MP_VEHICLE_SYNC_DATA::Write(ds::BIT_STREAM& stream) const
{
    // The single field is packed without a surrounding struct, and Read expects it that way.
    mp::PACKER_REGISTRY::Pack(VehicleKeys().entityName, stream, entityName);
}

bool MP_VEHICLE_SYNC_DATA::Read(ds::BIT_STREAM& stream)
{
    dsSTRING read;
    if (!mp::PACKER_REGISTRY::Unpack(VehicleKeys().entityName, stream, read) || stream.IsOverflow())
        return false;
    entityName = read;
    return true;
}

bool wsVEHICLE::IsRouteSender() const
{
    if (!mpFindSyncableEntity(this) || !dsIsVarTrue("IsHost"))
        return false;
    // A variable without a value reads as an empty text, which equals neither word, so the host
    // still sends; only "sync" and "local" hold the call back.
    const dsSTRING context = VarText("SyncContext");
    return !(context == "sync") && !(context == "local");
}

void wsVEHICLE::SendRoute(int32_t index, const MP_VEHICLE_START_ROUTE_DATA* record)
{
    // A negative id means there is no local client. It has to be ruled out before mpClientBit is
    // asked for that client's bit.
    const int32_t local = mpENTITY_MAP::Get().GetLocalClientId();
    if (local < 0 || !IsRouteSender())
        return;
    // Every bit but the local client's is set, including those of numbers no client has joined
    // under.
    const uint64_t mask = ~mpClientBit(local);
    const mpTARGET target{wsVehicleInterface().GetId(), this};
    if (!record) {
        mpSendInterfaceMessage(mask, target, index);
        return;
    }
    // A record that overflows the stream is not sent at all, so no receiver gets a cut one.
    ds::BIT_STREAM stream(64);
    record->Write(stream);
    if (!stream.IsOverflow())
        mpSendInterfaceRecord(mask, target, index, stream.GetData(), stream.GetByteSize());
}
