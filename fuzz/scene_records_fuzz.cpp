// Fuzz target for the scene and template record readers: any input becomes
// a chunk file read by one of the readers of a scene's or a template's
// records, in either byte order, with or without chunk sizes. Nothing may
// touch memory outside a buffer, leak or hang, and no reader may leave the
// file past the bytes it was given: after each reader the position lies
// within the file unless the reader failed with the read error set (a
// failed short read moves the position on by the bytes asked for), and a
// reader that answers success has read nothing past the end nor past the
// end its first chunk records (but for an end-of-list chunk after it).
//
// Input layout:
//   byte 0      bit 0 byte-swapped file, bit 1 no chunk sizes, bit 2 keep the
//               parameter texts of sections read (objLOAD_KEEP_EXPORT_TEXT)
//   byte 1      the reader (modulo the count of readers below)
//   the rest    the file
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_export_text.h"
#include "engine/geom/obj_named_values.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_object_record.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_instances.h"
#include "engine/obj/obj_scene_lights.h"
#include "engine/obj/obj_scene_sections.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_section.h"
#include "fuzz/fuzz_check.h"

namespace {

// A chunk header: the 2-byte id and the 4-byte end.
constexpr int32_t kChunkHeaderBytes = 6;

// The readers, in the order byte 1 picks them.
enum SCENE_RECORD_READER : int {
    kReadExportText,
    kReadMaterialTable,
    kReadObjectTracks,
    kReadLodTable,
    kReadMatrixTable,
    kReadCollisionMeshes,
    kSkipLegacyBounds,
    kSkipChunk750,
    kReadTemplateMaterial,
    kReadOverrides,
    kReadNamedValues,
    kReadObject,
    kReadInstances,
    kReadLights,
    kReadTemplates,
    kReadSceneString,
    kReadSceneBytes,
    kReadVoxelGrid,
    kReadVoxelGridOld,
    kReaderCount
};

// The template's own table readers, kReadMaterialTable to kSkipChunk750.
constexpr bool (objTEMPLATE::*kTemplateReaders[])(fioFILE&) = {
    &objTEMPLATE::ReadMaterialTable, &objTEMPLATE::ReadObjectTracks,    &objTEMPLATE::ReadLodTable,
    &objTEMPLATE::ReadMatrixTable,   &objTEMPLATE::ReadCollisionMeshes, &objTEMPLATE::SkipLegacyBounds,
    &objTEMPLATE::SkipChunk750,
};
static_assert(std::size(kTemplateReaders) == kSkipChunk750 - kReadMaterialTable + 1, "one reader per number");

// Runs the reader on the file; answers what it answered.
bool RunReader(int reader, fioFILE_MEM& file)
{
    if (reader >= kReadMaterialTable && reader <= kSkipChunk750) {
        objTEMPLATE tpl;
        return (tpl.*kTemplateReaders[reader - kReadMaterialTable])(file);
    }
    switch (reader) {
    case kReadExportText: {
        psSECTION section;
        return objReadExportText(file, section, "fuzz") != 0;
    }
    case kReadTemplateMaterial: {
        objTEMPLATE_MATERIAL material;
        return objReadTemplateMaterial(file, material);
    }
    case kReadOverrides: {
        objSCENE_OVERRIDES overrides;
        const bool ok = overrides.Read(file);
        tvxfuzz::Check(objGetLoadFile() == nullptr);
        return ok;
    }
    case kReadNamedValues: {
        dsVECTOR<objNAMED_VALUES> tables;
        const bool ok = objReadNamedValueTables(file, tables);
        tvxfuzz::Check(ok || tables.Count() == 0);
        return ok;
    }
    case kReadObject: {
        const int32_t start = file.GetPosition();
        m3dOBJECT* root = objReadObject(file, objOBJECT_READ_ARGS{});
        if (root) {
            m3dOBJECT::DeleteTree(root);
            return true;
        }
        // Null without an error only when nothing was consumed.
        return !file.HasError() && file.GetPosition() == start;
    }
    case kReadInstances: {
        objSCENE scene;
        objSetLoadFile(&file, false);
        const bool ok = objReadInstances(scene);
        objSetLoadFile(nullptr, false);
        return ok;
    }
    case kReadLights: {
        objSCENE scene;
        objSetLoadFile(&file, false);
        const bool ok = objReadLights(scene);
        objSetLoadFile(nullptr, false);
        return ok;
    }
    case kReadTemplates: {
        objSCENE scene;
        objSetLoadFile(&file, false);
        const bool ok = objReadTemplates(file, scene);
        objSetLoadFile(nullptr, false);
        return ok;
    }
    case kReadSceneString: {
        objSCENE scene;
        return objReadSceneString(file, scene);
    }
    case kReadSceneBytes: {
        objSCENE scene;
        return objReadSceneBytes(file, scene);
    }
    case kReadVoxelGrid:
    case kReadVoxelGridOld: {
        objCELL_INDEX* grid = reader == kReadVoxelGrid ? objReadVoxelGrid(file) : objReadVoxelGridOld(file);
        const bool ok = grid != nullptr;
        delete grid;
        return ok;
    }
    default: return false;
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t flags = ((data[0] & 1) ? fioFLAG_SWAP : 0) | ((data[0] & 2) ? fioFLAG_SIZELESS_CHUNKS : 0);
    const int reader = data[1] % kReaderCount;
    objSetLoadFlags((data[0] & 4) ? uint32_t(objLOAD_KEEP_EXPORT_TEXT) : 0u);
    // Templates read their animation tracks as the game's start-up has them.
    objInstallTrackChunks();

    fioFILE_MEM file;
    file.OpenBuffer(size > 2 ? const_cast<uint8_t*>(data + 2) : nullptr, int32_t(size - 2), fioFLAG_READ | flags);
    // The end the first chunk records, when it lies inside the file: a
    // reader that succeeds stays inside it, but for the end-of-list chunk
    // that some chunks have after them. The override file is no chunk and
    // the matrix table is a list of chunks without one around them; an
    // object record is read up to the end marker after it, its own end
    // unused.
    int32_t firstEnd = -1;
    if (!(flags & fioFLAG_SIZELESS_CHUNKS) && reader != kReadOverrides && reader != kReadMatrixTable &&
        reader != kReadObject) {
        fioCHUNK first;
        file.ReadChunkHeader(&first);
        if (!file.HasError() && first.end >= kChunkHeaderBytes && first.end <= file.GetSize())
            firstEnd = first.end;
        file.SetFlags(fioFLAG_READ | flags);
        file.SetPosition(0);
    }
    const bool ok = RunReader(reader, file);
    const bool failed = (file.GetFlags() & fioFLAG_READ_ERROR) != 0;
    // Nothing read past the bytes given, unless the reader noticed it.
    tvxfuzz::Check(failed || file.GetPosition() <= file.GetSize());
    // A reader that answers success read nothing past them either.
    tvxfuzz::Check(!ok || file.GetPosition() <= file.GetSize());
    tvxfuzz::Check(!ok || failed || firstEnd < 0 || file.GetPosition() <= firstEnd + kChunkHeaderBytes);

    objSetLoadFlags(0);
    return 0;
}
