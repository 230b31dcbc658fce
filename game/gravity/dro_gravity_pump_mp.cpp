/*
 * Carries an area pump from the machine that made it to the other machines and repeats it there.
 * droSendPump packs a droPUMP_MSG into one record and addresses it to the joined clients except
 * this one. On arrival the interface's handler finds the gravity manager, has the message parse
 * and check itself, and hands it to droApplyReceivedPump. That function finds the listed bodies by
 * network id and list index, then searches the local world for physics chains. Write and Read must
 * keep the same field order, since the record carries no field tags.
 */
#include "game/gravity/dro_gravity_pump_mp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_world.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_pump.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_events.h"

namespace {

constexpr uint32_t kWordBits = 32;
// The fewest bits an entry takes: an id of -1 (1 bit) and the index.
constexpr uint32_t kMinEntryBits = 1 + kWordBits;
// The most: the longest id form (33 bits) and the index.
constexpr uint32_t kMaxEntryBits = 33 + kWordBits;
// Position, radius, amount, the longest pumper id and the count.
constexpr uint32_t kMaxHeadBits = 96 + kWordBits + kWordBits + 33 + kWordBits;
// With 480 entries the sum is 225 head bits plus 480 * 65 = 31200, so 31425 bits, and adding 7
// before the division rounds up to 3929 bytes. Raising the entry limit or widening a field stops
// the build here once the record would no longer fit.
static_assert((kMaxHeadBits + droPUMP_MSG_MAX_ENTRIES * kMaxEntryBits + 7) / 8 <= mpPAYLOAD_MAX_RECORD,
              "the longest pump message fits one payload record");
// The chains a receiver looks for in the sphere.
constexpr int32_t kChainQueryMax = 63;

// The swap is applied to the whole word before its bits are written: with the swap flag set,
// 0x00000001 goes out as 0x01000000. ReadWord undoes it by the same flag.
void WriteWord(ds::BIT_STREAM& stream, uint32_t word)
{
    stream.Write(stream.GetByteSwap() ? __builtin_bswap32(word) : word, kWordBits);
}

bool ReadWord(ds::BIT_STREAM& stream, uint32_t& word)
{
    if (!stream.Read(word, kWordBits))
        return false;
    if (stream.GetByteSwap())
        word = __builtin_bswap32(word);
    return true;
}

bool IsFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The entity's class is "phys_chain" (physics chains are not synchronised).
bool IsPhysChain(const entENTITY* entity)
{
    // An entity without a class description, or whose description has no brand entry, counts as no
    // chain.
    const iactor* desc = entity->GetClassDesc();
    const BRAND_ENTRY* entry = desc ? desc->GetEntry() : nullptr;
    return entry && std::strcmp(entry->name.CStr(), "phys_chain") == 0;
}

// Drops the message without a trace when there is no gravity manager or when the record is
// refused, so droApplyReceivedPump sees only messages that passed every check in Read.
class PUMP_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* manager = static_cast<droGRAVITY*>(iface.FindTarget(payload));
        if (!manager)
            return;
        // The record's own byte count becomes the stream's capacity, from which Read works out how
        // many entries can still follow.
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        droPUMP_MSG message;
        if (message.Read(stream))
            droApplyReceivedPump(*manager, message);
    }
};

class GRAVITY_INTERFACE final : public mpSYNC_INTERFACE {
public:
    GRAVITY_INTERFACE() : mpSYNC_INTERFACE(droGRAVITY_INTERFACE_NAME) {}

    // The network manager's clients, all 64 bits.
    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetClientMask(); }
    // A client's pumps count while it has joined.
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    // The gravity manager; null without one.
    void* FindTarget(const mpPAYLOAD&) override { return droGetGravity(); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override
    {
        // Static because its address is handed to RegisterMessage, so it has to outlive this call.
        static PUMP_HANDLER handler;
        RegisterMessage(droMP_MSG_USE_GRAVITY_PUMP, 2, &handler, 1, "MP_USE_GRAVITY_PUMP");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gGravityInterfaceAtStart = droGravityInterface();

}   // namespace

bool droPUMP_MSG::Write(ds::BIT_STREAM& stream) const
{
    // Tested before the first write, so a refused message leaves the stream untouched.
    if (entries.size() > droPUMP_MSG_MAX_ENTRIES)
        return false;
    stream.WriteRaw96(&position, sizeof(float));
    WriteWord(stream, std::bit_cast<uint32_t>(radius));
    WriteWord(stream, std::bit_cast<uint32_t>(amount));
    mpWriteEntityId(stream, pumper);
    WriteWord(stream, uint32_t(entries.size()));
    for (const droPUMP_MSG_ENTRY& entry : entries) {
        mpWriteEntityId(stream, entry.netId);
        WriteWord(stream, uint32_t(entry.bodyIndex));
    }
    return true;
}

bool droPUMP_MSG::Read(ds::BIT_STREAM& stream)
{
    *this = droPUMP_MSG();
    // Parsed into a local that replaces this message at the very end; each early return therefore
    // leaves the defaults set above, not a half-read message.
    droPUMP_MSG read;
    uint32_t radiusBits = 0;
    uint32_t amountBits = 0;
    uint32_t count = 0;
    if (!stream.ReadRaw96(&read.position, sizeof(float)) || !ReadWord(stream, radiusBits) ||
        !ReadWord(stream, amountBits) || !mpReadEntityId(stream, read.pumper) || !ReadWord(stream, count))
        return false;
    read.radius = std::bit_cast<float>(radiusBits);
    read.amount = std::bit_cast<float>(amountBits);
    // A NaN would make every later comparison false, such as the distance test against the radius,
    // and an infinite radius would take in the whole world.
    if (!IsFinite(read.position) || !std::isfinite(read.radius) || !std::isfinite(read.amount))
        return false;
    const uint64_t bits = uint64_t(stream.GetCapacity()) * 8;
    const uint64_t bitsLeft = stream.GetBitPos() < bits ? bits - stream.GetBitPos() : 0;
    // The count comes from the network, so it is held against the bits left before resize: 10
    // entries need at least 10 * 33 = 330 bits. The product is taken in 64 bits and cannot wrap.
    if (count > droPUMP_MSG_MAX_ENTRIES || uint64_t(count) * kMinEntryBits > bitsLeft)
        return false;
    read.entries.resize(count);
    for (droPUMP_MSG_ENTRY& entry : read.entries) {
        uint32_t index = 0;
        if (!mpReadEntityId(stream, entry.netId) || !ReadWord(stream, index))
            return false;
        // The word 0xFFFFFFFF becomes -1 again. Other out-of-range indices pass here, because the
        // list length is known only once the entity is found; droApplyReceivedPump checks it.
        entry.bodyIndex = int32_t(index);
    }
    *this = std::move(read);
    return true;
}

mpSYNC_INTERFACE& droGravityInterface()
{
    // A function-local static is built on the first call, so the start-up reference above can use
    // it whatever the initialisation order of other source files.
    static GRAVITY_INTERFACE iface;
    return iface;
}

void droSendPump(const droPUMP_MSG& message)
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    int32_t local = 0;
    if (network.IsSessionRunning()) {
        local = network.GetLocalClientId();
        if (local < 0)
            return;
    }
    mpSYNC_INTERFACE& iface = droGravityInterface();
    // Takes this machine out of the receivers, as it has already pumped its own bodies: with
    // clients 0, 1 and 3 joined and local index 1, the mask keeps 0 and 3.
    const uint64_t mask = iface.GetActiveClientMask() & ~mpClientBit(local);
    if (mask == 0)
        return;
    ds::BIT_STREAM record(mpPAYLOAD_MAX_RECORD);
    if (!message.Write(record))
        return;
    mpSendInterfaceRecord(mask, mpTARGET{iface.GetId(), nullptr}, droMP_MSG_USE_GRAVITY_PUMP, record.GetData(),
                          record.GetByteSize());
}

void droApplyReceivedPump(droGRAVITY& manager, const droPUMP_MSG& message)
{
    // Stored first and then read back; the chain part below measures its distances and pumps from
    // this value.
    manager.SetLastPumpPosition(message.position);
    const m3dV at = manager.GetLastPumpPosition();
    const mpSYNC_RECORD* pumperRecord = mpENTITY_MAP::Get().FindByUid(message.pumper);
    // An unknown pumper does not stop the pump: the bodies are then pumped with a null pumper.
    iaIACTOR* pumper = pumperRecord ? pumperRecord->entity : nullptr;
    for (const droPUMP_MSG_ENTRY& entry : message.entries) {
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(entry.netId);
        propGRAVITY* property = record && record->entity ? droFindGravityProperty(record->entity) : nullptr;
        if (!property)
            continue;
        const std::vector<propGRAVITY_BODY>& bodies = property->GetBodies();
        // The sign is tested before the cast to size_t. The test covers the sender's -1 as well as
        // an index past the end, which can occur when this machine's list is shorter than the
        // sender's.
        if (entry.bodyIndex < 0 || size_t(entry.bodyIndex) >= bodies.size()) {
            gravPUMP_PERFORM_PARAM perform;
            perform.pumper = pumper;
            perform.low = message.amount < 0.0f;
            property->GetHandlerMap().Notify(gravEventKey(gravEV_PUMP_PERFORM), &perform);
            continue;
        }
        // The body stays counted while its pump runs.
        const dsREF_PTR<gravBODY> body = bodies[size_t(entry.bodyIndex)].body;
        const droPHYS_CATEGORY* category = body->GetCategory();
        // The factor applies to raising pumps alone: an amount of 10 with accelHiGravFactor 1.5
        // pumps with 15, while -10 stays -10. The message carries the raw amount, so the factor is
        // applied once, here.
        const float factor = message.amount > 0.0f && category ? category->accelHiGravFactor : 1.0f;
        property->PumpBody(body.Get(), factor * message.amount, message.position, pumper);
    }
    // This machine's own chains in the sphere, with the raw amount.
    objINSTANCE* found[kChainQueryMax] = {};
    droPUMP_FILTER filter;
    // Both ends of the segment are the same point, which makes the query a sphere of the given
    // radius. The clamp keeps the loop below inside the array whatever count comes back.
    const int32_t count = std::clamp(cdtWORLD::CollectOnSegment(message.position, message.position, message.radius,
                                                                &filter, found, kChainQueryMax, true, false),
                                     0, kChainQueryMax);
    std::vector<droPUMP_BODY> chains;
    for (int32_t i = 0; i < count; ++i) {
        entENTITY* entity = found[i] ? found[i]->GetEntity() : nullptr;
        if (entity && IsPhysChain(entity) && (entity->GetEntityFlags() & entFLAG_GRAVITY_OBJECT) != 0)
            droCollectBodyDistances(entity, at, chains);
    }
    // Pumping starts after all chains are collected, so its side effects cannot disturb the search
    // results being walked. A body exactly at the radius is still pumped, and an item whose
    // property reference is now null is skipped.
    for (const droPUMP_BODY& item : chains)
        if (item.distance <= message.radius)
            if (propGRAVITY* property = item.property.Get())
                property->PumpBody(item.body.Get(), message.amount, at, pumper);
}
