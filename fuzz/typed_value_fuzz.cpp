// Fuzz target for the readers of values from files: the value stream, the
// typed-value file form, packed structures and statistics records. Any bytes
// must be read without touching memory outside them, without unbounded
// allocation or recursion, and a failed read must leave its target as it
// was.
//
// Input layout: byte 0 picks the reader (and, for byte order, bit 7 makes
// the file big-endian); the rest is the file's contents, copied into a heap
// block of exactly that size so that the address sanitizer sees any access
// past it. Each reader is called until it fails or the file ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_value_stream.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/mp/mp_typed_value.h"
#include "fuzz/fuzz_check.h"

namespace {

// A value that a failed read must leave as it is.
dsDATA Sentinel() { return dsDATA(int(0x5EED)); }

bool IsSentinel(const dsDATA& value)
{
    int held = 0;
    return value.GetType() == &dsGetIntType() && value.GetInt(held, dsCONV_EXPLICIT) && held == 0x5EED;
}

// Whether the file has bytes left; a reader that fails stops the loop.
bool More(fioFILE_MEM& file) { return !file.IsEof(); }

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mpBuildExternalTypeIdMap();
        dsSTATISTICS_REGISTRY::Instance().RegisterAll();
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const size_t bytes = size - 1;
    uint8_t* contents = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    std::memcpy(contents, data + 1, bytes);

    fioFILE_MEM file;
    file.OpenBuffer(contents, int32_t(bytes), fioFLAG_READ | ((mode & 0x80) ? fioFLAG_SWAP : 0));
    for (int round = 0; round < 64 && More(file); ++round) {
        switch (mode & 3) {
        case 0: {
            dsDATA value = Sentinel();
            const int result = dsReadValue(&file, value);
            if (result != dsREAD_VALUE_DONE) {
                tvxfuzz::Check(IsSentinel(value));
            }
            if (result == dsREAD_VALUE_FAILED) {
                round = 64;
            }
            break;
        }
        case 1: {
            dsDATA value = Sentinel();
            if (!dsReadTypedValue(&file, value, -1)) {
                tvxfuzz::Check(IsSentinel(value));
                round = 64;
            }
            break;
        }
        case 2: {
            mpPACKED_STRUCTURE structure(7);
            if (!mpReadPackedStructure(&file, structure)) {
                tvxfuzz::Check(structure.handle == 7);
                round = 64;
            } else {
                tvxfuzz::Check(structure.GetRecord() != nullptr);
            }
            break;
        }
        default: {
            mp::STATISTICS_READER reader(&file);
            dsSTATISTICS_ID id;
            if (!reader.ReadRecord(id)) {
                round = 64;
            }
            break;
        }
        }
    }
    file.Close();
    dsSTATISTICS_REGISTRY::Instance().DestroyAll();
    dsSTATISTICS_REGISTRY::Instance().RegisterAll();
    std::free(contents);
    return 0;
}
