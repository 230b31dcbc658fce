// Fuzz target for the co-op helpers' multiplayer records: the four records
// of "DRO_SSL_HELPERS" and a message as it reaches a receiver (a payload
// wrapper with its static context, then the message's record carried out
// by the receiver, here on an empty player list). Any bytes must be read
// without touching memory outside them; a record that fails to read is
// left as new; a record read whole is written back and reads again as
// itself.
//
// Input layout: byte 0 picks the reader (0-3 a record, 4 a message whose
// index is byte 1); the rest is the stream, copied into a heap block of
// exactly that size so that the address sanitizer sees any access past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_packer_registry.h"
#include "fuzz/fuzz_check.h"
#include "game/coop/dro_ssl_helpers_mp.h"

namespace {

using tvxfuzz::Check;

bool CoopSame(const WPN_LIST_DATA& a, const WPN_LIST_DATA& b)
{
    return a.slot1 == b.slot1 && a.slot2 == b.slot2 && a.slot3 == b.slot3 && a.isGiveGrenade == b.isGiveGrenade;
}
bool CoopSame(const POS_DATA& a, const POS_DATA& b) { return a.posId == b.posId; }
bool CoopSame(const MUTE_DATA& a, const MUTE_DATA& b)
{
    return a.vo == b.vo && a.isMuteOther == b.isMuteOther && a.isSubtitles == b.isSubtitles &&
           std::memcmp(&a.muteTime, &b.muteTime, sizeof(float)) == 0;
}
bool CoopSame(const droAIM_DATA& a, const droAIM_DATA& b) { return a.isOn == b.isOn; }

template <class RECORD>
void CoopReadRecord(const uint8_t* bytes, uint32_t size)
{
    ds::BIT_STREAM in(bytes, size);
    RECORD record;
    if (!record.Read(in)) {
        Check(CoopSame(record, RECORD()));
        return;
    }
    ds::BIT_STREAM out(mpPAYLOAD_MAX_RECORD + 65536 * 3 + 64);
    if (!record.Write(out))
        return;
    ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
    RECORD back;
    Check(back.Read(again));
    Check(CoopSame(record, back));
}

void CoopReadMessage(int32_t index, const uint8_t* bytes, uint32_t size)
{
    ds::BIT_STREAM in(bytes, size);
    mpPAYLOAD payload;
    if (!mpReadPayload(in, mpCONTEXT_TYPE::STATIC, payload)) {
        Check(payload.record.IsEmpty());
        return;
    }
    Check(uint32_t(payload.record.Count()) <= mpPAYLOAD_MAX_RECORD);
    // No players here: nothing is carried out, whatever the record.
    Check(!droSslHelpersApply(index, payload.record.Data(), uint32_t(payload.record.Count())));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        dsDataRuntimeInit();
        mp::PACKER_REGISTRY::Instance().Init();
        return true;
    }();
    (void)started;
    if (size < 2)
        return 0;
    const uint8_t pick = data[0] % 5;
    const int32_t index = int32_t(data[1] % (droMP_SSL_HELPERS_COUNT + 1));
    const size_t skip = pick == 4 ? 2 : 1;
    std::vector<uint8_t> block(data + skip, data + size);
    const uint8_t* bytes = block.empty() ? nullptr : block.data();
    const uint32_t count = uint32_t(block.size());
    switch (pick) {
    case 0: CoopReadRecord<WPN_LIST_DATA>(bytes, count); break;
    case 1: CoopReadRecord<POS_DATA>(bytes, count); break;
    case 2: CoopReadRecord<MUTE_DATA>(bytes, count); break;
    case 3: CoopReadRecord<droAIM_DATA>(bytes, count); break;
    default: CoopReadMessage(index, bytes, count); break;
    }
    return 0;
}
