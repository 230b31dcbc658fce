// The scene file writer: objSCENE::Save and the chunks it writes itself.
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_export_text.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_object_record.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_sections.h"
#include "engine/obj/obj_template.h"

namespace {

void WriteU32(fioFILE& file, uint32_t value) { file.WriteSwapped(&value, 4, 4); }
void WriteU16(fioFILE& file, uint16_t value) { file.WriteSwapped(&value, 2, 2); }

}   // namespace

// Writes the chunk even for an empty list, with a count of 0.
void objSCENE::WriteTextTriples(fioFILE& file) const
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_1156, &chunk);
    // The count is 16 bits wide: pairs beyond it are not stored.
    const int32_t count = textTriples.Count() < 0xFFFF ? textTriples.Count() : 0xFFFF;
    // The stored count and the loop share one clamped value, so they agree: 70000 triples are
    // stored as 65535.
    WriteU16(file, uint16_t(count));
    for (int32_t i = 0; i < count; ++i) {
        fioWriteString(&file, textTriples[i].first);
        fioWriteString(&file, textTriples[i].second);
        WriteU16(file, textTriples[i].value);
    }
    file.EndChunk(&chunk);
}

void objSCENE::WriteId(fioFILE& file) const
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_SCENE_HEADER, &chunk);
    for (uint32_t word : m_id.words)
        WriteU32(file, word);
    file.EndChunk(&chunk);
}

// Writes to the file objGetLoadFile returns, or gives 0 without one. The order of calls is the
// order of chunks in the file, and the section readers look only at the chunk that comes next, so
// it must match the loading order.
int objSCENE::Save()
{
    fioFILE* file = objGetLoadFile();
    if (!file)
        return 0;
    fioFILE& f = *file;
    WriteId(f);
    objWriteTextureList(f);
    for (const objCELL_INDEX* grid : voxelGrids)
        objWriteVoxelGrid(f, grid);
    paramPool.Write(f);
    WriteTextTriples(f);
    if (staticRoot)
        objWriteObjectTree(f, staticRoot);

    // A failed template does not stop the save; the outcome is kept for the return value.
    const bool templatesWritten = objWriteTemplates(f, *this);
    objWriteInstances(*this);
    objWriteLights(*this);
    objWriteSceneString(f, *this);
    objWriteSceneBytes(f, *this);
    objWriteGroupList(f, nullptr, this);
    objWriteChunkWith(objCHUNK_SCENE_SCRIPT, f, nullptr, this);
    objWriteChunkWith(objCHUNK_CAMERA, f, nullptr, this);
    // Comes after the last writer and is reached on every path that wrote anything.
    objFreeTextureTable();
    // The void writers report nothing themselves, so their failures show up only in the file's
    // write state.
    return templatesWritten && !f.HasWriteFailed() ? 1 : 0;
}
