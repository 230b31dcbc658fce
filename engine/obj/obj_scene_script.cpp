/*
 * Moves the scene's parameter section to and from the file through a pair of hooks registered by
 * chunk id, which must be installed before a scene is loaded or saved.
 */
#include "engine/obj/obj_scene_script.h"

#include "engine/fio/fio_file.h"
#include "engine/geom/obj_export_text.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"

namespace {

bool ReadSceneScript(fioFILE& file, const fioCHUNK& /*chunk*/, objTEMPLATE* /*tpl*/, objSCENE* scene)
{
    // Without a scene there is nowhere to put the text, which is not an error.
    if (!scene)
        return true;
    // Parsed into a local so that scene->params changes only on success.
    psSECTION section;
    if (!objReadExportText(file, section, "Scene script"))
        return false;
    scene->params = section;
    return true;
}

void WriteSceneScript(fioFILE& file, objTEMPLATE* /*tpl*/, objSCENE* scene)
{
    if (!scene || scene->params.IsNull())
        return;
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_SCENE_SCRIPT, &chunk);
    objWriteExportText(file, scene->params);
    file.EndChunk(&chunk);
}

}   // namespace

void objInstallSceneScriptChunk()
{
    objSetChunkReader(objCHUNK_SCENE_SCRIPT, true, ReadSceneScript);
    objSetChunkWriter(objCHUNK_SCENE_SCRIPT, true, WriteSceneScript);
}
