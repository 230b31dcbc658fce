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
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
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
    // Every refusal is counted; nothing refused reaches a handler.
    Check(delivered ? dispatcher.GetDropCount() == dropsBefore && gPayloadHandled == handledBefore + 1
                    : dispatcher.GetDropCount() == dropsBefore + 1 && gPayloadHandled == handledBefore);
    Check(reader.GetBitPos() <= length * 8);

    if (delivered) {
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
    }
    std::free(bytes);
    return 0;
}
