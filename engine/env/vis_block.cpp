/*
 * Parses a precomputed visibility block and holds the function pointer through which its bytes can
 * be fetched. visReadBlock checks the stamp, the signature and the domain count in that order,
 * then reads the lists through a READER that moves along the bytes. The source is only stored here
 * and never called.
 */
#include "engine/env/vis_block.h"

#include <cstring>

namespace {

visBLOCK_SOURCE gSource = nullptr;

// Little-endian reads that never pass the end.
struct READER {
    const uint8_t* at;
    size_t left;

    bool Int32(int32_t& out)
    {
        if (left < 4)
            return false;
        // Put together byte by byte, so neither the alignment of the data nor the machine's byte
        // order matters.
        out = int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
        at += 4;
        left -= 4;
        return true;
    }

    // A count and its 16-bit values; false when they run past the end.
    bool List(dsVECTOR<uint16_t>& out)
    {
        int32_t n = 0;
        // Halving what is left, instead of doubling n, cannot overflow. With 5 bytes left a count
        // of 2 passes and 3 fails.
        if (!Int32(n) || n < 0 || size_t(n) > left / 2)
            return false;
        out.Resize(n);
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint16_t(at[2 * i] | at[2 * i + 1] << 8);
        at += size_t(n) * 2;
        left -= size_t(n) * 2;
        return true;
    }
};

}   // namespace

visBLOCK_RESULT visReadBlock(const uint8_t* bytes, size_t size, const uint8_t* levelStamp, int32_t domainCount,
                             int32_t staticCount, visPRECOMPUTED& out)
{
    out = visPRECOMPUTED();
    if (!bytes || size < size_t(visBLOCK_STAMP_SIZE) || !levelStamp ||
        std::memcmp(bytes, levelStamp, visBLOCK_STAMP_SIZE) != 0)
        return visBLOCK_STALE;
    READER reader{bytes + visBLOCK_STAMP_SIZE, size - visBLOCK_STAMP_SIZE};
    int32_t signature = 0;
    // Compared as unsigned, since the signature has its top bit set and reads as a negative int32.
    if (!reader.Int32(signature) || uint32_t(signature) != visBLOCK_SIGNATURE)
        return visBLOCK_FOREIGN;
    int32_t count = 0;
    if (!reader.Int32(count) || count != domainCount)
        return visBLOCK_MISMATCHED;
    // Filled apart from `out`, so that a block found corrupt halfway leaves no partial lists with
    // the caller.
    visPRECOMPUTED lists;
    domResizeIndexLists(count, lists.statics, lists.instances);
    for (domVIS_INDEX_LIST& list : lists.statics) {
        if (!reader.List(list.indices))
            return visBLOCK_CORRUPT;
        // Only static indices have a bound to check against; instance ids are taken as they come.
        for (uint16_t index : list.indices)
            if (int32_t(index) >= staticCount)
                return visBLOCK_CORRUPT;
    }
    for (domVIS_INDEX_LIST& list : lists.instances)
        if (!reader.List(list.indices))
            return visBLOCK_CORRUPT;
    out = std::move(lists);
    return visBLOCK_READ;
}

const char* visBlockResultText(visBLOCK_RESULT result)
{
    switch (result) {
    case visBLOCK_READ: return "read";
    case visBLOCK_STALE: return "made for another level";
    case visBLOCK_FOREIGN: return "not a visibility block";
    case visBLOCK_MISMATCHED: return "for another number of domains";
    case visBLOCK_CORRUPT: return "counts or indices out of range";
    }
    return "?";
}

void visSetBlockSource(visBLOCK_SOURCE source) { gSource = source; }

visBLOCK_SOURCE visGetBlockSource() { return gSource; }
