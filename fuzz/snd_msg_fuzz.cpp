// Fuzz target for the actors' co-op sound record: any input is read as an
// MP_SHOW_MSG_REC. Nothing may touch memory outside the buffer; a record
// that reads has finite numbers, and written again it reads back the same.
#include <cmath>
#include <cstdint>

#include "engine/sndactor/snd_actor_sync.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    ds::BIT_STREAM reader(data, bytes);
    MP_SHOW_MSG_REC record;
    if (!record.Read(reader))
        return 0;
    tvxfuzz::Check(std::isfinite(record.time) && std::isfinite(record.volume));
    tvxfuzz::Check(record.uid == -1 || record.entName.IsEmpty());
    ds::BIT_STREAM writer(2 * bytes + 64);
    record.Write(writer);
    tvxfuzz::Check(!writer.IsOverflow());
    ds::BIT_STREAM again(writer.GetData(), writer.GetByteSize());
    MP_SHOW_MSG_REC back;
    tvxfuzz::Check(back.Read(again));
    tvxfuzz::Check(back.uid == record.uid && back.entName == record.entName && back.str == record.str &&
                   back.usage == record.usage && back.volume == record.volume && back.time == record.time &&
                   back.showSubs == record.showSubs &&
                   back.isNeed2FillParamsByProperties == record.isNeed2FillParamsByProperties);
    return 0;
}
