#include "engine/obj/obj_startup.h"

#include "engine/archive/arc_archive.h"
#include "engine/geom/obj_edge.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_param_pool.h"
#include "engine/obj/obj_scene_camera.h"
#include "engine/obj/obj_scene_script.h"
#include "engine/obj/obj_track.h"
#include "engine/os/os_stand_in.h"
#include "engine/picture/pct_block_texel.h"
#include "engine/picture/png_file.h"

bool objInitResourceRegistry()
{
    // The archives the preload lists read from live until shut-down.
    arcCreateManager();
    // Templates read their animation tracks from here on.
    objInstallTrackChunks();
    // Templates keep their named data blobs (chunk 787).
    objInstallBlobListChunks();
    // Scenes keep their camera record (chunk 940).
    objInstallCameraChunks();
    // Scenes read their parameter pool (chunk 1154).
    objInstallParamPoolChunk();
    // Scenes keep their script section (chunk 542).
    objInstallSceneScriptChunk();
    // The picture-file table's "png" row and the block-texel codecs.
    pngRegisterFileType();
    pctRegisterBlockCodecs();
    // Objects are partitioned when built and their faces compressed on export.
    objInstallEdgeProcessing();
    return true;
}

void objShutdownArchives() { arcDestroyManager(); }

TVX_STAND_IN("objInitRenderSubmission", "creates the render-submission manager (1,000 entries, 1,024 slots)");
bool objInitRenderSubmission() { return true; }
