// Fuzz target for received parameter lists and value vectors: byte 0 picks
// the reader (even: a list, odd: a vector) and whether a small signature
// table is loaded; the rest is what arrived. A refusal is counted and
// leaves the output as it was; whatever reads back is packed again and
// must read back to as many entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_startup.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_type_id_external.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mpBuildExternalTypeIdMap();
        mp::PACKER_REGISTRY::Instance().Init();
        mpPARAM_SYNC::Instance().RegisterBasicHandlers();
        return true;
    }();
    (void)ready;
    if (size == 0 || size > 4096)
        return 0;
    mpPARAM_SYNC& sync = mpPARAM_SYNC::Instance();
    if (data[0] & 2) {
        mpPARAM_SIGNATURE signature;
        signature.slots = {mpPARAM_SLOT{dsSTRID("a"), dsTYPE_INDEX_INT},
                           mpPARAM_SLOT{dsSTRID("b"), dsTYPE_INDEX_REF_VECTOR}};
        sync.SetSignatures({signature, mpPARAM_SIGNATURE()});
    } else {
        sync.SetSignatures({});
    }
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size - 1 ? size - 1 : 1));
    std::memcpy(bytes, data + 1, size - 1);
    ds::BIT_STREAM reader(bytes, uint32_t(size - 1));
    const uint64_t drops = sync.GetDropCount();
    if (data[0] & 1) {
        dsREF_VECTOR vector;
        vector.Push(dsDATA());
        const bool read = sync.UnpackValueVector(-1, vector, reader);
        tvxfuzz::Check(read || (vector.GetCount() == 1 && sync.GetDropCount() == drops + 1));
        if (read) {
            ds::BIT_STREAM again(64u);
            if (sync.PackValueVector(-1, vector, again)) {
                ds::BIT_STREAM back(again.GetData(), again.GetByteSize());
                dsREF_VECTOR reread;
                tvxfuzz::Check(sync.UnpackValueVector(-1, reread, back) && reread.GetCount() == vector.GetCount());
            }
        }
    } else {
        dsVECTOR_PARAM_LIST list;
        const bool read = sync.UnpackParamList(-1, list, reader);
        tvxfuzz::Check(read || (list.Count() == 0 && sync.GetDropCount() == drops + 1));
        if (read) {
            ds::BIT_STREAM again(64u);
            if (sync.PackParamList(-1, list, again)) {
                ds::BIT_STREAM back(again.GetData(), again.GetByteSize());
                dsVECTOR_PARAM_LIST reread;
                tvxfuzz::Check(sync.UnpackParamList(-1, reread, back) && reread.Count() == list.Count());
            }
        }
    }
    std::free(bytes);
    return 0;
}
