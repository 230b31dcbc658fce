// Fuzz target for the preload files' records: the first byte picks the
// reader, the rest is the file: 0 the package directory, 1 the package
// list's head, 2 "TexturesInfo" records. Nothing may touch memory outside
// a buffer, leak or hang; every directory entry read must lie inside the
// file, a list head must leave the file inside itself.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_package_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    switch (data[0] % 3) {
    case 0: {
        dsVECTOR<gsPACKAGE_ENTRY> entries;
        if (gsReadPackageDirectory(file, entries))
            for (const gsPACKAGE_ENTRY& e : entries)
                tvxfuzz::Check(uint64_t(e.offset) + e.size <= bytes.size());
        else
            tvxfuzz::Check(entries.IsEmpty());
        break;
    }
    case 1: {
        dsSTRING name;
        if (gsReadPackageListHead(file, name))
            tvxfuzz::Check(file.GetPosition() <= int32_t(bytes.size()) && name.Length() <= int32_t(bytes.size()));
        break;
    }
    default: {
        dsVECTOR<gsTEXTURE_INFO_RECORD> records;
        gsReadTextureInfoRecords(file, records);
        tvxfuzz::Check(records.Count() <= int32_t(bytes.size() / 32));
        break;
    }
    }
    return 0;
}
