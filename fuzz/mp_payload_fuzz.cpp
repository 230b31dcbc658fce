// Fuzz target for received messages at the dispatcher: bytes arrive as a
// message from the session and are read with the context type and payload
// type of the message they name. A payload that does not read back is
// dropped and counted, never handed to a handler; one that reads is
// delivered, and written again it reads back as itself.
//
// Input layout: bytes 0-1 (little-endian) pick the global id; the rest is
// the payload, copied into a heap block of exactly that size so that the
// address sanitizer sees any access past it. The dispatcher has interfaces
// of every context kind the game's interfaces use registered: a static one,
// one by entity id with a keyed second variant, one by client index; bare
// and raw messages. Ids past the table exercise the unknown-id refusal.
// A delivered record is also read as a REPLICATE_INFO through the two
// replication kinds registered here: a form that does not read is counted
// as dropped and reaches no handler; one that reads, written again, reads
// back to a form that writes the same bits.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_replicate.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

int gPayloadHandled = 0;
mpPAYLOAD gPayloadLast;

class PAYLOAD_FUZZ_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        ++gPayloadHandled;
        gPayloadLast = payload;
        (void)iface.FindTarget(payload);
    }
};

PAYLOAD_FUZZ_HANDLER gPayloadHandler;

class PAYLOAD_FUZZ_IFACE final : public mpSYNC_INTERFACE {
public:
    PAYLOAD_FUZZ_IFACE(const char* name, mpCONTEXT_TYPE first, mpCONTEXT_TYPE second)
        : mpSYNC_INTERFACE(name), m_types{first, second}
    {
    }
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = m_types[0];
        return 0;
    }
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int variant) override { return m_types[variant == 1 ? 1 : 0]; }
    void RegisterMessages() override
    {
        RegisterMessage(0, 2, &gPayloadHandler, 2, "BARE", &mpBareWrapperType());
        RegisterMessage(1, 3, &gPayloadHandler, 1, "RAW");
    }

private:
    mpCONTEXT_TYPE m_types[2];
};

struct PAYLOAD_FUZZ_CREATION {
    static constexpr const char* kTypeName = "PAYLOAD_FUZZ_CREATION";
    dsSTRING name;
    int32_t count = 0;
    void Write(ds::BIT_STREAM& stream) const
    {
        stream.WriteString16(name);
        stream.Write(uint32_t(count), 20);
    }
    bool Read(ds::BIT_STREAM& stream)
    {
        uint32_t value = 0;
        if (!stream.ReadString16(name) || !stream.Read(value, 20))
            return false;
        count = int32_t(value);
        return true;
    }
};

int gPayloadCreations = 0;

const dsDATA_TYPE& PayloadFuzzCreationType() { return mpRecordType<PAYLOAD_FUZZ_CREATION>(); }
const dsDATA_TYPE& PayloadFuzzNullType() { return mpRecordType<mpNULL_DATA>(); }
bool PayloadFuzzCreate(const mpREPLICATE_CONTEXT&, const dsDATA& value)
{
    Check(value.GetType() == &PayloadFuzzCreationType() || value.GetType() == &PayloadFuzzNullType());
    ++gPayloadCreations;
    return true;
}

const mpREPLICATE_KIND gFuzzCreationKind("PAYLOAD_FUZZ_CREATION", &PayloadFuzzCreationType, &PayloadFuzzCreate);
const mpREPLICATE_KIND gFuzzNullKind("PAYLOAD_FUZZ_NULL", &PayloadFuzzNullType, &PayloadFuzzCreate);

// The record as a replication form, through the registered kinds.
void PayloadFuzzReplicate(const uint8_t* bytes, uint32_t size)
{
    const uint64_t droppedBefore = mpReplicateInfoDropped();
    const int createdBefore = gPayloadCreations;
    ds::BIT_STREAM reader(bytes, size);
    const bool applied = mpApplyReplicateInfo(mpREPLICATE_CONTEXT{}, reader);
    Check(applied ? mpReplicateInfoDropped() == droppedBefore && gPayloadCreations == createdBefore + 1
                  : mpReplicateInfoDropped() == droppedBefore + 1 && gPayloadCreations == createdBefore);
    if (!applied)
        return;
    ds::BIT_STREAM again(bytes, size);
    REPLICATE_INFO info;
    Check(info.Read(again));
    // Written, it reads back to a form that writes the same bits.
    ds::BIT_STREAM writer(size + 8);
    info.Write(writer);
    ds::BIT_STREAM reread(writer.GetData(), writer.GetByteSize());
    REPLICATE_INFO second;
    Check(second.Read(reread) && second.kind == info.kind);
    ds::BIT_STREAM rewriter(size + 8);
    second.Write(rewriter);
    Check(rewriter.GetBitPos() == writer.GetBitPos());
    for (uint32_t bit = 0; bit < writer.GetBitPos(); ++bit)
        Check(((writer.GetData()[bit / 8] >> (bit % 8)) & 1) == ((rewriter.GetData()[bit / 8] >> (bit % 8)) & 1));
}

PAYLOAD_FUZZ_IFACE gFuzzStatic("fuzzSTATIC", mpCONTEXT_TYPE::STATIC, mpCONTEXT_TYPE::STATIC);
PAYLOAD_FUZZ_IFACE gFuzzComponent("fuzzCOMPONENT", mpCONTEXT_TYPE::UID, mpCONTEXT_TYPE::EXTENDED);
PAYLOAD_FUZZ_IFACE gFuzzClient("fuzzCLIENT", mpCONTEXT_TYPE::CLIENT_ID, mpCONTEXT_TYPE::CLIENT_ID);

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static mpMACHINE* machine = [] {
        dsDataRuntimeInit();
        auto* m = new mpMACHINE;
        m->GetDispatcher().RegisterAllInterfaces();
        return m;
    }();
    if (size < 2)
        return 0;
    mpMACHINE_SCOPE scope(*machine);
    mpDISPATCHER& dispatcher = machine->GetDispatcher();
    const int32_t globalId = int32_t(data[0] | data[1] << 8);
    const uint32_t length = uint32_t(size - 2);
    uint8_t* bytes = length ? static_cast<uint8_t*>(std::malloc(length)) : nullptr;
    if (length)
        std::memcpy(bytes, data + 2, length);

    const uint64_t dropsBefore = dispatcher.GetDropCount();
    const int handledBefore = gPayloadHandled;
    ds::BIT_STREAM reader(bytes, length);
    const bool delivered = dispatcher.OnReceiveWire(3, globalId, reader, 0);
    // The engine's own interfaces (the world's) have handlers of their own.
    const mpDISPATCH_ENTRY* entry = dispatcher.GetEntry(dispatcher.FindIndexByGlobalId(globalId));
    const bool fuzzOwn =
        entry && (entry->iface == &gFuzzStatic || entry->iface == &gFuzzComponent || entry->iface == &gFuzzClient);
    // Every refusal is counted; nothing refused reaches a handler.
    Check(delivered ? dispatcher.GetDropCount() == dropsBefore && gPayloadHandled == handledBefore + (fuzzOwn ? 1 : 0)
                    : dispatcher.GetDropCount() == dropsBefore + 1 && gPayloadHandled == handledBefore);
    Check(reader.GetBitPos() <= length * 8);

    if (delivered && fuzzOwn) {
        // Written again, the payload reads back as itself.
        const mpPAYLOAD first = gPayloadLast;
        ds::BIT_STREAM writer(length + 8);
        Check(dispatcher.WritePayloadWire(globalId, first, writer));
        ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
        Check(dispatcher.OnReceiveWire(3, globalId, again, 0));
        Check(gPayloadLast.contextType == first.contextType && gPayloadLast.netId == first.netId &&
              gPayloadLast.key == first.key && gPayloadLast.record.Count() == first.record.Count());
        Check(first.record.IsEmpty() ||
              std::memcmp(gPayloadLast.record.Data(), first.record.Data(), size_t(first.record.Count())) == 0);
        if (!first.record.IsEmpty())
            PayloadFuzzReplicate(first.record.Data(), uint32_t(first.record.Count()));
    }
    std::free(bytes);
    return 0;
}
