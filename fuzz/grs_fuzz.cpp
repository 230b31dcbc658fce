// Fuzz target for the grass cache ("grs"): any input is the block's data
// after the level signature (which the target puts in front), read by
// grsDATA::Load for grass version 7 against a table of four grass types.
// Nothing may touch memory outside a buffer, leak or hang; a file that
// loads must hold every block's instances where the block says.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_named_blob.h"
#include "fuzz/fuzz_check.h"
#include "game/env/grs_data.h"
#include "game/env/grs_types.h"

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
        grsTYPE_TABLE& table = grsGetTypeTable();
        for (const char* name : {"fern", "reed", "clover", "moss"})
            table.types.PushDefault().name = name;
        return s;
    }();
    return *scene;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Level();
    uint8_t signature[gsrSIGNATURE_SIZE];
    tvxfuzz::Check(gsrGetLevelSignature(signature));
    std::vector<uint8_t> bytes(signature, signature + gsrSIGNATURE_SIZE);
    bytes.insert(bytes.end(), data, data + size);
    gsrNAMED_BLOB blob("grs");
    fioFILE_MEM stream;
    stream.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    tvxfuzz::Check(blob.Load(stream));
    grsBLOCK_LIST blocks;
    grsDATA grass(&blocks);
    if (grass.Load(blob, 7)) {
        for (int32_t i = 0; i < blocks.Count(); ++i) {
            grsBLOCK& block = blocks[i];
            tvxfuzz::Check(block.instanceOffset >= 0 && block.instanceCount <= grsMAX_BLOCK_INSTANCES);
            std::vector<grsINSTANCE> instances(block.instanceCount);
            tvxfuzz::Check(grass.ReadInstances(block.instanceOffset, instances.data(), block.instanceCount));
            for (const grsINSTANCE& instance : instances)
                tvxfuzz::Check((instance.weight & grsINSTANCE_READ) != 0);
        }
    } else {
        tvxfuzz::Check(blocks.Count() == 0);
    }
    grass.Close();
    return 0;
}
