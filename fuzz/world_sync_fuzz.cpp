// Fuzz target for the world synchronisation's messages: bytes arrive as one
// of the six "SYNC_WORLD" messages from a joined client that is streaming
// to a world holding three entities (an own one, one of the sender, a
// shared farm one). Whatever the bytes, the world stays consistent: the
// three entities are still found under their ids unless the message was a
// well-formed destruction of the sender's own entity, nothing of another
// owner is destroyed, and every refusal is counted.
//
// Input layout: byte 0 picks the message (mod 6); the rest is its record,
// copied into a heap block of exactly that size so that the address
// sanitizer sees any access past it. One replication kind is registered;
// its creations register under the id the message gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_world_sync.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

class WORLD_FUZZ_OBJECT final : public mpSYNC_STATE {
public:
    explicit WORLD_FUZZ_OBJECT(bool farm) : m_farm(farm) {}
    bool GetRegistrationOption() const override { return m_farm; }
    bool Serialize(ds::BIT_STREAM& stream) override
    {
        stream.Write(value, 32);
        return true;
    }
    void Deserialize(ds::BIT_STREAM& stream) override { stream.Read(value, 32); }
    void OnWorldDestroy() override
    {
        destroyed = true;
        Unregister();
    }
    uint32_t value = 0;
    bool destroyed = false;

private:
    bool m_farm;
};

std::vector<std::unique_ptr<WORLD_FUZZ_OBJECT>>* gWorldFuzzMade = nullptr;

const dsDATA_TYPE& WorldFuzzNullType() { return mpRecordType<mpNULL_DATA>(); }
bool WorldFuzzCreate(const mpREPLICATE_CONTEXT&, const dsDATA&)
{
    auto made = std::make_unique<WORLD_FUZZ_OBJECT>(false);
    if (!made->Register("made"))
        return false;
    gWorldFuzzMade->push_back(std::move(made));
    return true;
}

const mpREPLICATE_KIND gWorldFuzzKind("WORLD_FUZZ", &WorldFuzzNullType, &WorldFuzzCreate);

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        dsDataRuntimeInit();
        mpNumberReplicateKinds();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const int32_t message = int32_t(data[0] % 6);
    const uint32_t length = uint32_t(size - 1);
    uint8_t* bytes = length ? static_cast<uint8_t*>(std::malloc(length)) : nullptr;
    if (length)
        std::memcpy(bytes, data + 1, length);

    std::vector<std::unique_ptr<WORLD_FUZZ_OBJECT>> made;
    gWorldFuzzMade = &made;
    {
        mpMACHINE machine;
        mpMACHINE_SCOPE scope(machine);
        mpDISPATCHER& dispatcher = machine.GetDispatcher();
        dispatcher.RegisterAllInterfaces();
        mpENTITY_MAP& world = machine.GetNetwork();
        world.SetLocalClientId(0);

        WORLD_FUZZ_OBJECT shared(true), own(false), theirs(false);
        Check(shared.Register("barrel"));
        world.Start(0, 0, mpClientBit(0) | mpClientBit(1));
        world.Begin();
        Check(own.Register("own"));
        world.SetRestoringId((1 << 16) | 3);
        Check(theirs.Register("theirs"));
        world.SetRestoringId(-1);

        const mpSYNC_INTERFACE& iface = mpWorldSyncInterface();
        const mpDISPATCH_ENTRY* start = dispatcher.GetEntry(iface.GetMessageId(mpSYNC_START_STREAMING, 0));
        const mpDISPATCH_ENTRY* entry = dispatcher.GetEntry(iface.GetMessageId(message, 0));
        Check(start && entry);
        dispatcher.OnReceive(1, start->globalId, mpPAYLOAD{}, 0);
        Check(world.GetStreamMask() & mpClientBit(1));

        mpPAYLOAD payload;
        if (message >= mpSYNC_RT_ENTITY)
            for (uint32_t i = 0; i < length; ++i)
                payload.record.Push(bytes[i]);
        const uint64_t dropsBefore = world.GetWorldDropCount();
        dispatcher.OnReceive(1, entry->globalId, payload, 0);

        // Nothing of this machine or of the farm went on a client's word.
        Check(!own.destroyed && world.FindByUid(own.GetNetId()) == &own);
        Check(!shared.destroyed && world.FindByUid(shared.GetNetId()) == &shared);
        if (theirs.destroyed)
            Check(message == mpSYNC_DESTROY_ENTITY && world.FindByUid((1 << 16) | 3) == nullptr);
        else
            Check(world.FindByUid(theirs.GetNetId()) == &theirs);
        // A creation either registered an entity of the sender or was counted.
        for (const auto& object : made)
            Check(mpEntityOwner(object->GetNetId()) == 1);
        if (message == mpSYNC_RT_ENTITY && made.empty())
            Check(world.GetWorldDropCount() > dropsBefore || world.FindByUid((1 << 16) | 3) == &theirs);
        world.Stop();
        made.clear();
    }
    gWorldFuzzMade = nullptr;
    std::free(bytes);
    return 0;
}
