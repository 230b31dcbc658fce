// Fuzz target for the template and scene file loaders: any input becomes a
// template file read by the full loader (with its texture list) and the
// reduced loader, or a scene file read by objSCENE::Load, in either byte
// order, with or without chunk sizes, with the reader of animation tracks
// installed, or a scene override file. Nothing may touch memory outside a
// buffer, leak or hang; a scene load answers 1, or 0 with an early end at
// the end of the file, and leaves neither texture table nor override set
// behind; a template refused as ending early names the end of the file;
// an override read leaves the current object file as it was.
//
// Input layout:
//   byte 0      bit 0 byte-swapped file, bit 1 no chunk sizes, bits 2-3 the
//               loader: 0 template, 1 reduced template, 2 scene, 3 all three;
//               bit 4 the override file reader instead
//   the rest    the file
#include <cstdint>
#include <cstdlib>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t flags = ((data[0] & 1) ? fioFLAG_SWAP : 0) | ((data[0] & 2) ? fioFLAG_SIZELESS_CHUNKS : 0);
    const int loader = (data[0] >> 2) & 3;
    // Templates read their animation tracks as the game's start-up has them.
    objInstallTrackChunks();
    fioFILE_MEM file;
    file.OpenBuffer(size > 1 ? const_cast<uint8_t*>(data + 1) : nullptr, int32_t(size - 1), fioFLAG_READ | flags);

    if (data[0] & 0x10) {
        objSCENE_OVERRIDES overrides;
        overrides.Read(file);
        tvxfuzz::Check(objGetLoadFile() == nullptr);
        return 0;
    }

    const int32_t fileSize = int32_t(size - 1);
    if (loader == 0 || loader == 3) {
        objSetLoadFile(&file, true);
        objTEMPLATE tpl;
        if (!tpl.Load(nullptr, true, nullptr) && fioGetEarlyEnd())
            tvxfuzz::Check(fioGetEarlyEnd()->offset == fileSize);
        tvxfuzz::Check(objGetTextureByNumber(0) == nullptr);
    }
    if (loader == 1 || loader == 3) {
        objSetLoadFile(&file, true);
        objTEMPLATE tpl;
        tpl.LoadBasic(nullptr);
    }
    if (loader >= 2) {
        objSetLoadFile(&file, true);
        file.SetFlags(fioFLAG_READ | flags);
        objSCENE scene;
        const int loaded = scene.Load();
        const fioEARLY_END* early = fioGetEarlyEnd();
        tvxfuzz::Check(loaded == 1 ? early == nullptr : loaded == 0 && early && early->offset == fileSize);
        tvxfuzz::Check(objGetTextureByNumber(0) == nullptr);
        tvxfuzz::Check(objGetSceneOverrides() == nullptr);
    }
    objSetLoadFile(nullptr, false);
    return 0;
}
