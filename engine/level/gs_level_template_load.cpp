#include "engine/level/gs_level_template_load.h"

#include "engine/fio/fio_chunk_list.h"
#include "engine/level/gs_level_object_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"

objTEMPLATE* gsLevelLoadTemplateFromFile(objSCENE& scene, const char* name, fioFILE& file, dsSTRING* reason)
{
    objTEMPLATE* tpl = scene.AllocTemplate();
    if (!tpl) {
        if (reason)
            *reason = "no free template slot";
        return nullptr;
    }
    apKeepAliveDuringLoad(-1.0f);
    fioClearEarlyEnd();
    objSetLoadFile(&file, false);
    const bool loaded = tpl->Load(name, true, nullptr) == 1;
    objSetLoadFile(nullptr, false);
    apKeepAliveDuringLoad(-1.0f);
    // The level's preparation decides whether the template is kept.
    if (!loaded || !gsLevelApplyObjectFlags(tpl)) {
        if (reason) {
            const fioEARLY_END* early = fioGetEarlyEnd();
            *reason = early ? dsStrFormat("ends early at byte %d (%s)", int(early->offset), early->due)
                            : dsSTRING(loaded ? "refused by the level" : "not a template");
        }
        scene.ReleaseTemplate(tpl);
        return nullptr;
    }
    apKeepAliveDuringLoad(-1.0f);
    // Before the geometry reaches the renderer each object's streams take
    // their compact forms and its normals and texture sets go into one
    // interleaved buffer, which the draws read (stored files hold them as
    // separate plain streams).
    m3dOBJECT::Walk(tpl->root, [](m3dOBJECT* object) {
        object->CompressStreams();
        object->InterleaveStreams();
        return true;
    });
    tpl->flags |= objTPL_IN_SCENE;
    return tpl;
}
