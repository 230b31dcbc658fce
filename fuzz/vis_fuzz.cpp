// Fuzz target for the level's "vis" block: any input is the block's bytes,
// stamp first, read by visReadBlock for a level of the seeds' stamp (1 to
// 16), two domains and 64 static objects. Nothing may touch memory outside
// the input or leak; a block that is read must give both domains their
// lists, every static index inside the table; any other answer leaves the
// lists empty.
#include <cstddef>
#include <cstdint>

#include "engine/env/vis_block.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t kStamp[visBLOCK_STAMP_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    constexpr int32_t kDomains = 2;
    constexpr int32_t kStatics = 64;
    visPRECOMPUTED lists;
    if (visReadBlock(data, size, kStamp, kDomains, kStatics, lists) == visBLOCK_READ) {
        tvxfuzz::Check(lists.statics.Count() == kDomains && lists.instances.Count() == kDomains);
        for (const domVIS_INDEX_LIST& list : lists.statics)
            for (uint16_t index : list.indices)
                tvxfuzz::Check(index < kStatics);
    } else {
        tvxfuzz::Check(lists.statics.Count() == 0 && lists.instances.Count() == 0);
    }
    return 0;
}
