// objtool's export command: the geometry export of a template or a scene's
// static tree, written back to a file.
#include "apps/objtool/objtool.h"
#include "engine/ds/ds_string.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_export.h"
#include "engine/geom/obj_export_timers.h"
#include "engine/geom/obj_share_geom.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"

namespace {

// The export settings of an options file: its keys, each optional.
//   disabled 0|1             no sub-object build
//   split_by_batch 0|1       cut with the edge partitioner
//   share_geometry 0|1       run the geometry sharing afterwards
//   split_by_volumes 0|1     the volume cut of the sub-object build
//   merge_groups 0|1         null-mask reassignment, small mask groups
//   group_face_limit N       faces of a small mask group
//   subdivision_size F       largest box extent of an output object
//   rebuild_scene_record 0|1
// False, with the parser's message on err, when the file cannot be read or
// does not parse.
bool ExportReadOptions(const char* path, objEXPORT_OPTIONS& options, std::FILE* err)
{
    int32_t size = 0;
    int error = 0;
    char* text = osReadWholeFileBytes(path, &size, &error);
    if (!text) {
        std::fprintf(err, "objtool: %s: cannot read: %s\n", path, osErrorText(error));
        return false;
    }
    psSECTION section;
    section.Create();
    psPARSER parser;
    const bool parsed = parser.Parse(text, text + size, section);
    dsFree(text);
    if (!parsed) {
        std::fprintf(err, "%s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
        return false;
    }
    objSPLIT_PARAMS& split = options.split;
    split.disabled = section.GetIntDef("disabled", split.disabled);
    split.splitByBatch = uint8_t(section.GetIntDef("split_by_batch", split.splitByBatch) != 0);
    split.shareGeometry = uint8_t(section.GetIntDef("share_geometry", split.shareGeometry) != 0);
    split.splitByVolumes = uint8_t(section.GetIntDef("split_by_volumes", split.splitByVolumes) != 0);
    split.mergeGroups = uint8_t(section.GetIntDef("merge_groups", split.mergeGroups) != 0);
    split.groupFaceLimit = section.GetIntDef("group_face_limit", split.groupFaceLimit);
    options.subdivisionSize = section.GetFloatDef("subdivision_size", options.subdivisionSize);
    options.rebuildSceneRecord = uint32_t(section.GetIntDef("rebuild_scene_record", 0) != 0);
    return true;
}

// Runs the export (and the sharing when asked) over root; prints the timer
// summary on out.
bool ExportRun(m3dOBJECT* root, objEXPORT_OPTIONS& options, std::FILE* out)
{
    objEXPORT_CONTEXT context;
    context.root = root;
    const bool ok = objExportGeometry(context, options);
    if (ok)
        objShareGeometry(context, options);
    dsVECTOR<dsSTRING> lines;
    objExportTimerSummary(lines);
    for (const dsSTRING& line : lines)
        std::fprintf(out, "%s\n", line.CStr());
    return ok;
}

}   // namespace

int objtoolExportWithOptions(const char* const* args, std::FILE* out, std::FILE* err)
{
    const char* in = args[0];
    const char* path = args[1];
    objEXPORT_OPTIONS options;
    if (args[2] && !ExportReadOptions(args[2], options, err))
        return 1;

    txmMANAGER textures;
    txmSetManager(&textures);
    int code = 1;
    fioFILE_MEM file;
    if (!objtoolReadFile(in, file, err)) {
        txmSetManager(nullptr);
        return 1;
    }
    objTEMPLATE tpl;
    objSetLoadFile(&file, true);
    const bool isTemplate = tpl.Load(nullptr, true, nullptr) != 0;
    objSetLoadFile(nullptr, false);
    if (isTemplate) {
        const bool exported = ExportRun(tpl.root, options, out);
        if (!exported)
            std::fprintf(err, "%s: export failed\n", in);
        else if (objtoolSaveObjectFile(
                     path, [&] { return tpl.Save(true) != 0; }, err))
            code = 0;
    } else {
        // Not a template: read as a scene.
        fioFILE_MEM sceneFile;
        sceneFile.OpenBuffer(file.GetBuffer(), file.GetSize(), fioFLAG_READ);
        objSCENE scene;
        fioClearEarlyEnd();
        objSetLoadFile(&sceneFile, true);
        const bool loaded = scene.Load() != 0 && scene.staticRoot != nullptr;
        objSetLoadFile(nullptr, false);
        if (!loaded) {
            objtoolPrintRefused(in, "not a template or scene", err);
        } else if (!ExportRun(scene.staticRoot, options, out)) {
            std::fprintf(err, "%s: export failed\n", in);
        } else if (objtoolSaveObjectFile(
                       path, [&] { return scene.Save() != 0; }, err)) {
            code = 0;
        }
    }
    txmSetManager(nullptr);
    return code;
}

int objtoolExport(const char* const* args, std::FILE* out, std::FILE* err)
{
    const char* withoutOptions[3] = {args[0], args[1], nullptr};
    return objtoolExportWithOptions(withoutOptions, out, err);
}
