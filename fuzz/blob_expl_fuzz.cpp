// Fuzz target for the blob's explosion as it comes from the wire: the
// record BLOB_EXPL, the event payload {network entity id, BLOB_EXPL}, and
// the payload through the receiver of "evtBlobExpl" on a machine without
// blobs. Any bytes must be read without touching memory outside them; a
// record that fails to read is left as new; a record read whole is written
// back and reads again as itself; the receiver explodes nothing here.
//
// Input layout: byte 0 picks the reader (its value mod 3) and, with bit
// 0x80, a byte-swapping stream; the rest is the stream, copied into a heap
// block of exactly that size so that the address sanitizer sees any access
// past it.
#include <cstdint>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_packer_registry.h"
#include "fuzz/fuzz_check.h"
#include "game/fx/sfx_blob_expl.h"

namespace {

using tvxfuzz::Check;

bool BlobFuzzSame(const BLOB_EXPL& a, const BLOB_EXPL& b) { return a.explType == b.explType && a.spawns == b.spawns; }
bool BlobFuzzSame(const droBLOB_EXPL_EVENT& a, const droBLOB_EXPL_EVENT& b)
{
    return a.netId == b.netId && BlobFuzzSame(a.record, b.record);
}

template <class RECORD>
void BlobFuzzRecord(const uint8_t* bytes, uint32_t size, bool swap)
{
    ds::BIT_STREAM in(bytes, size);
    in.SetByteSwap(swap);
    RECORD record;
    if (!record.Read(in)) {
        Check(BlobFuzzSame(record, RECORD()));
        return;
    }
    ds::BIT_STREAM out(mpPAYLOAD_MAX_RECORD);
    out.SetByteSwap(swap);
    record.Write(out);
    Check(!out.IsOverflow());
    ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
    again.SetByteSwap(swap);
    RECORD back;
    Check(back.Read(again));
    Check(BlobFuzzSame(record, back));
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
    if (size < 1)
        return 0;
    const uint8_t pick = uint8_t(data[0] & 0x7F) % 3;
    const bool swap = (data[0] & 0x80) != 0;
    std::vector<uint8_t> block(data + 1, data + size);
    const uint8_t* bytes = block.empty() ? nullptr : block.data();
    const uint32_t count = uint32_t(block.size());
    switch (pick) {
    case 0: BlobFuzzRecord<BLOB_EXPL>(bytes, count, swap); break;
    case 1: BlobFuzzRecord<droBLOB_EXPL_EVENT>(bytes, count, swap); break;
    default: Check(!droBlobReceiveExplosion(0, bytes, count)); break;
    }
    return 0;
}
