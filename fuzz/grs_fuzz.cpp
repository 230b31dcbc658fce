// Fuzz target for the stored grass block ("grs"): any input is the block's
// data after the level signature (which the target puts in front), read by
// grsReadBlock for the default grass version against a table of four grass
// types. Nothing may touch memory outside a buffer, leak or hang; a block
// that reads must hold every batch's instances where the batch says.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/env/grass/grs_block.h"
#include "engine/env/grass/grs_types.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_named_blob.h"
#include "fuzz/fuzz_check.h"

namespace {

objSCENE& Level()
{
    static objSCENE* scene = [] {
        auto* s = new objSCENE;
        objSCENE_ID id;
        for (int i = 0; i < 4; ++i)
            id.words[i] = 0x51 + uint32_t(i);
        s->Prepare(id);
        objSetScene(s);
        return s;
    }();
    return *scene;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Level();
    grsClearTypeTable();
    grsTYPE_TABLE& table = grsGetTypeTable();
    const char* names[] = {"fern", "reed", "clover", "moss"};
    for (int i = 0; i < 4; ++i)
        table.types[i].name = names[i];
    table.count = 4;
    uint8_t signature[gsrSIGNATURE_SIZE];
    tvxfuzz::Check(gsrGetLevelSignature(signature));
    std::vector<uint8_t> bytes(signature, signature + gsrSIGNATURE_SIZE);
    bytes.insert(bytes.end(), data, data + size);
    fioFILE_MEM stream;
    stream.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    tvxfuzz::Check(gsrGetNamedBlobTable().Store(stream, "grs"));
    grsBATCH_LIST batches;
    if (grsReadBlock(batches, grsDEFAULT_VERSION)) {
        for (const grsBATCH& batch : batches) {
            tvxfuzz::Check(batch.streamOffset >= 0 && batch.count <= grsMAX_STORED_INSTANCES);
            std::vector<grsPACKED_INSTANCE> instances(batch.count);
            tvxfuzz::Check(grsStreamInstances(batch, instances.data(), batch.count));
            for (const grsPACKED_INSTANCE& instance : instances)
                tvxfuzz::Check((instance.state & grsSTATE_VISIBLE) != 0);
        }
    } else {
        tvxfuzz::Check(batches.Count() == 0);
    }
    grsReleaseBlock();
    gsrGetNamedBlobTable().Clear();
    return 0;
}
