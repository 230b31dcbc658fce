// Fuzz target for the transition cache and the sequence property record:
// the input is read as an ".abd" file (without expectations, and against
// two layers of 2 and 1 sequences) and as a property record. Nothing may
// touch memory outside a buffer, leak or hang; a cache or record that
// reads, written again and re-read, must come back byte for byte.
//
// Input layout: the whole input is the file, for each reader in turn.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tran_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "fuzz/fuzz_check.h"

namespace {

std::vector<uint8_t> Written(fioFILE_MEM& file)
{
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

void FuzzCache(std::vector<uint8_t>& bytes, const dsVECTOR<int32_t>* expected)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    animTRANSITION_SET set;
    if (!animTranCacheReadFile(file, 0, expected, set))
        return;
    if (expected) {
        tvxfuzz::Check(set.tables.Count() <= expected->Count());
        for (int32_t i = 0; i < set.tables.Count(); ++i)
            tvxfuzz::Check(set.tables[i].GetStateCount() == (*expected)[i]);
    }
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    animTranCacheWriteFile(out, 0, set);
    std::vector<uint8_t> first = Written(out);
    fioFILE_MEM again;
    again.OpenBuffer(first.data(), int32_t(first.size()), fioFLAG_READ);
    animTRANSITION_SET reread;
    tvxfuzz::Check(animTranCacheReadFile(again, 0, expected, reread));
    fioFILE_MEM out2;
    out2.OpenWrite(0, fioFLAG_WRITE);
    animTranCacheWriteFile(out2, 0, reread);
    tvxfuzz::Check(Written(out2) == first);
}

void FuzzRecord(std::vector<uint8_t>& bytes)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    animSEQ_PROPS record;
    if (!record.Read(file))
        return;
    tvxfuzz::Check(record.values.BoolWordCount() * 32 <= animSEQ_PROPS_MAX_INDEX + 31);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    record.Write(out);
    std::vector<uint8_t> first = Written(out);
    fioFILE_MEM again;
    again.OpenBuffer(first.data(), int32_t(first.size()), fioFLAG_READ);
    animSEQ_PROPS reread;
    tvxfuzz::Check(reread.Read(again));
    fioFILE_MEM out2;
    out2.OpenWrite(0, fioFLAG_WRITE);
    reread.Write(out2);
    tvxfuzz::Check(Written(out2) == first);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    FuzzCache(bytes, nullptr);
    dsVECTOR<int32_t> expected;
    expected.Push(3);
    expected.Push(2);
    FuzzCache(bytes, &expected);
    FuzzRecord(bytes);
    return 0;
}
