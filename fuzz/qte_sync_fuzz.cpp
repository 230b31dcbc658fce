// Fuzz target for the quick-time events' sync record: a qteSYNC_STATE read
// from any bytes, on a plain or a swapping stream, and handed to a balance
// and a spring as "sync__update". Reading must never touch memory outside
// the bytes; a record that fails to read is left as it was; one read whole
// holds finite values, is written back and reads again as the same bits;
// neither state ever takes a value that is not finite.
//
// Input layout: byte 0's low bit sets the stream's byte swap; the rest is
// the stream, copied into a heap block of exactly that size so that the
// address sanitizer sees any access past it.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/fsm/fsm_sync.h"
#include "fuzz/fuzz_check.h"
#include "game/coop/dro_qte.h"
#include "game/coop/dro_qte_balk.h"
#include "game/coop/dro_qte_spring.h"

namespace {

using tvxfuzz::Check;

bool QteSameBits(const qteSYNC_STATE& a, const qteSYNC_STATE& b)
{
    return std::bit_cast<uint32_t>(a.position) == std::bit_cast<uint32_t>(b.position) &&
           std::bit_cast<uint32_t>(a.velocity) == std::bit_cast<uint32_t>(b.velocity);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        dsDataRuntimeInit();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    std::vector<uint8_t> block(data + 1, data + size);
    const uint8_t* bytes = block.empty() ? nullptr : block.data();

    static qteBALK_DESC balkDesc;
    static qteSPRING_DESC springDesc;
    qteBALK_STATE balk;
    balk.SetDescription(&balkDesc);
    balk.SetMotion(0.5f, 0.25f);
    qteSPRING_STATE spring;
    spring.SetDescription(&springDesc);
    spring.SetMotion(0.5f, 0.25f);

    ds::BIT_STREAM in(bytes, uint32_t(block.size()));
    in.SetByteSwap(swap);
    qteSYNC_STATE record;
    record.position = 3.0f;
    record.velocity = 4.0f;
    const bool read = record.Read(in, balk);
    if (!read) {
        Check(record.position == 3.0f && record.velocity == 4.0f);
    } else {
        Check(qteIsFiniteSyncState(record));
        ds::BIT_STREAM out(16);
        out.SetByteSwap(swap);
        record.Write(out);
        ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
        again.SetByteSwap(swap);
        qteSYNC_STATE back;
        Check(back.Read(again, balk));
        Check(QteSameBits(record, back));
    }
    // The raw bits as the event's record, whatever they are: the states
    // take finite values only.
    qteSYNC_STATE raw;
    if (block.size() >= 8) {
        uint32_t first = 0;
        uint32_t second = 0;
        for (int i = 0; i < 4; ++i) {
            first |= uint32_t(block[size_t(i)]) << (8 * i);
            second |= uint32_t(block[size_t(i) + 4]) << (8 * i);
        }
        raw.position = std::bit_cast<float>(first);
        raw.velocity = std::bit_cast<float>(second);
    }
    for (fsmSYNC_RECORD* given : {static_cast<fsmSYNC_RECORD*>(&record), static_cast<fsmSYNC_RECORD*>(&raw)}) {
        balk.HandleEvent(fsmGetSyncUpdateEventId(), given);
        spring.HandleEvent(fsmGetSyncUpdateEventId(), given);
        Check(std::isfinite(balk.Balance().tilt) && std::isfinite(balk.Balance().velocity));
        Check(std::isfinite(spring.Position()) && std::isfinite(spring.Velocity()));
        balk.Update(1.0f / 30.0f);
        spring.Update(1.0f / 30.0f);
    }
    return 0;
}
