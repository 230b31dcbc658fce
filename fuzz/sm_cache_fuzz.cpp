// Fuzz target for the level shadow cache reader: any input is read as a
// cache of the level whose signature is the input's first 16 bytes (so the
// rest is read past the header), byte-swapped or not. Nothing may touch
// memory outside a buffer, leak or hang; a failed read leaves no record;
// every name read is at most 63 characters, every face byte at most 5 and
// every list as long as its casters; records read, written again and
// re-read must come back with the same descriptions and counts.
//
// Input layout:
//   bytes 0-15  the file's header, taken as the level signature
//   the rest    the file after it
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/render/gsr_shadow_cache.h"
#include "fuzz/fuzz_check.h"

namespace {

void CheckList(const gsSM_STATIC_LIGHT& record, const gsSM_CASTER_LIST& list)
{
    const int32_t n = list.objects.Count();
    tvxfuzz::Check(list.domains.Count() == n);
    tvxfuzz::Check(list.faces.Count() == (record.HasFaces() ? n : 0));
    for (uint8_t face : list.faces)
        tvxfuzz::Check(face <= gsSM_MAX_FACE);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    dsVECTOR<gsSM_STATIC_LIGHT*> records;
    const gsSM_CACHE_READ result = gsSmReadCache(file, data, nullptr, records);
    if (result != gsSM_CACHE_READ::OK) {
        tvxfuzz::Check(records.IsEmpty());
        return 0;
    }
    for (const gsSM_STATIC_LIGHT* record : records) {
        tvxfuzz::Check(std::strlen(record->name) <= size_t(gsSM_NAME_SIZE - 1));
        CheckList(*record, record->opaque);
        CheckList(*record, record->transhole);
        tvxfuzz::Check(record->transhole.textures.Count() == record->transhole.objects.Count());
    }

    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    tvxfuzz::Check(gsSmWriteCache(out, data, records));
    out.Close();
    std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    fioFILE_MEM again;
    again.OpenBuffer(written.data(), int32_t(written.size()), fioFLAG_READ);
    dsVECTOR<gsSM_STATIC_LIGHT*> reread;
    tvxfuzz::Check(gsSmReadCache(again, data, nullptr, reread) == gsSM_CACHE_READ::OK);
    tvxfuzz::Check(reread.Count() == records.Count());
    for (int32_t i = 0; i < records.Count(); ++i) {
        const gsSM_STATIC_LIGHT& a = *records[i];
        const gsSM_STATIC_LIGHT& b = *reread[i];
        tvxfuzz::Check(std::strcmp(a.name, b.name) == 0 && a.kind == b.kind && a.dynamicFlag == b.dynamicFlag);
        tvxfuzz::Check(a.opaque.objects.Count() == b.opaque.objects.Count());
        tvxfuzz::Check(a.transhole.objects.Count() == b.transhole.objects.Count());
    }
    gsSmDestroyRecords(records);
    gsSmDestroyRecords(reread);
    return 0;
}
