// The template file writer: objTEMPLATE::Save, the chunks in the order the
// reader (obj_template_load.cpp) takes them.
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_export_text.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_object_record.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// The version of chunk 790 written: both options follow it.
constexpr uint8_t kOptionsVersion = 2;

void TplWriteU32(fioFILE& file, uint32_t value) { file.WriteSwapped(&value, 4, 4); }

// A chunk holding one zero-terminated text.
void WriteTextChunk(fioFILE& file, uint16_t id, const char* text)
{
    fioCHUNK chunk;
    file.BeginChunk(id, &chunk);
    file.WriteCString(text);
    file.EndChunk(&chunk);
}

// A chunk holding one length-prefixed text.
void WriteStringChunk(fioFILE& file, uint16_t id, const dsSTRING& text)
{
    fioCHUNK chunk;
    file.BeginChunk(id, &chunk);
    fioWriteString(&file, text);
    file.EndChunk(&chunk);
}

void WriteHeader(fioFILE& file, const objTEMPLATE& tpl)
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_TEMPLATE_HEADER, &chunk);
    // The file's signature: the only one the reader accepts.
    TplWriteU32(file, objTEMPLATE_MARKER);
    file.WriteCString(tpl.name.CStr());
    file.WriteCString(tpl.typeName.CStr());
    file.EndChunk(&chunk);

    file.BeginChunk(objCHUNK_OPTIONS, &chunk);
    const uint8_t options[3] = {kOptionsVersion, uint8_t((tpl.flags & objTPL_OPTION_A) ? 1 : 0),
                                uint8_t((tpl.flags & objTPL_ANIM_READY) ? 1 : 0)};
    file.Write(options, 3);
    file.EndChunk(&chunk);
}

void WriteBounds(fioFILE& file, const m3dBOX& bounds)
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_BOUNDS, &chunk);
    TplWriteU32(file, 1);
    const float corners[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
    file.WriteSwapped(corners, 24, 4);
    file.EndChunk(&chunk);
}

}   // namespace

void objWriteGroupList(fioFILE& file, objTEMPLATE* tpl, objSCENE* scene)
{
    if (!scene && objGetChunkWriter(objCHUNK_GROUPS, false)) {
        objWriteChunkWith(objCHUNK_GROUPS, file, tpl, nullptr);
        return;
    }
    // A template holds no tables until the owner of its 541 installs a
    // writer: its list is empty.
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_GROUPS, &chunk);
    TplWriteU32(file, scene ? uint32_t(scene->namedValues.Count()) : 0);
    if (scene)
        for (const objNAMED_VALUES& table : scene->namedValues)
            table.Write(file);
    file.EndChunk(&chunk);
}

int objTEMPLATE::Save(bool withTextures)
{
    fioFILE* file = objGetLoadFile();
    if (!file)
        return 0;
    fioFILE& f = *file;
    fioCHUNK outer;
    f.BeginChunk(objCHUNK_TEMPLATE, &outer);
    WriteHeader(f, *this);
    if (withTextures)
        objWriteTextureList(f);
    objWriteObjectTree(f, root);
    objWriteChunkWith(objCHUNK_ANIM, f, this, nullptr);
    // A template without animation has no material table to write.
    if (anim)
        WriteMaterialTable(f);
    if (!script.IsNull())
        objWriteExportText(f, script);
    objWriteGroupList(f, this, nullptr);
    WriteLodTable(f);
    WriteTextChunk(f, objCHUNK_AFFIXES, affixes.CStr());
    WriteMatrixTable(f);
    WriteBounds(f, bounds);
    if (extraName && !extraName->IsEmpty())
        WriteStringChunk(f, objCHUNK_EXTRA_NAME, *extraName);
    if (extraBytes && !extraBytes->IsEmpty()) {
        fioCHUNK chunk;
        f.BeginChunk(objCHUNK_EXTRA_BYTES, &chunk);
        f.WriteByteVector(*extraBytes);
        f.EndChunk(&chunk);
    }
    // Built shapes are what the cache records are to hold.
    StoreShapeCache();
    WriteCollisionMeshes(f);
    if (auxText && !auxText->IsEmpty())
        WriteStringChunk(f, objCHUNK_786, *auxText);
    objWriteChunkWith(objCHUNK_PLATFORMS, f, this, nullptr);
    f.WriteEndChunk();
    f.EndChunk(&outer);
    if (withTextures)
        objFreeTextureTable();
    return f.HasWriteFailed() ? 0 : 1;
}
