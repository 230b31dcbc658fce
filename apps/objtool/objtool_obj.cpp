// objtool's template and scene commands.
#include <cstdint>
#include <cstring>

#include "apps/objtool/objtool.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_level_object_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_mem_stats.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tex_anim.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/os/dbg_debug.h"
#include "engine/physkit/phys_system.h"
#include "engine/video/txm_manager.h"

namespace {

// The whole file in memory as the current object file; false, said on
// err, when it cannot be read.
bool OpenObjectFile(const char* path, fioFILE_MEM& file, std::FILE* err)
{
    // When the read fails the current load file is left as it was, so callers can return at once
    // with nothing to clear.
    if (!objtoolReadFile(path, file, err))
        return false;
    // The registration points at the caller's file object. Each caller must clear it with
    // objSetLoadFile(nullptr, false) before that object goes out of scope.
    objSetLoadFile(&file, true);
    return true;
}

// Loads the template file at path with its texture list; on failure
// prints why on err ("PATH: not a template" for a file that reads).
bool LoadTemplateFile(const char* path, objTEMPLATE& tpl, std::FILE* err)
{
    fioFILE_MEM file;
    fioClearEarlyEnd();
    if (!OpenObjectFile(path, file, err))
        return false;
    const bool ok = tpl.Load(nullptr, true, nullptr);
    // Cleared before the result is tested, so success and failure both leave the loader without a
    // pointer to the local file.
    objSetLoadFile(nullptr, false);
    if (!ok)
        objtoolPrintRefused(path, "not a template", err);
    return ok;
}

}   // namespace

// The outside entry to LoadTemplateFile, which is local to this source.
bool objtoolLoadTemplate(const char* path, objTEMPLATE& tpl, std::FILE* err)
{
    return LoadTemplateFile(path, tpl, err);
}

// Prints the template's own values first and its objects after the level's flag pass. The exit
// code is 1 when the load fails, whose reason is already on err by then.
int objtoolTemplate(const char* const* args, std::FILE* out, std::FILE* err)
{
    objTEMPLATE tpl;
    if (!LoadTemplateFile(args[0], tpl, err))
        return 1;
    const m3dBOX& b = tpl.bounds;
    // Printed ahead of gsLevelApplyObjectFlags, so these values are the ones the load left.
    std::fprintf(out, "name: %s\ntype: %s\nflags: 0x%08x\nobjects: %d\nbounds: %g %g %g .. %g %g %g\n", tpl.name.CStr(),
                 tpl.typeName.CStr(), tpl.flags, m3dOBJECT::CountNodes(tpl.root), double(b.min.x), double(b.min.y),
                 double(b.min.z), double(b.max.x), double(b.max.y), double(b.max.z));
    // The objects as the level prepares them: their flag words and texture
    // animations.
    gsLevelApplyObjectFlags(&tpl);
    m3dOBJECT::Walk(tpl.root, [out](const m3dOBJECT* o) {
        // An object may have no name, and a null must not reach %s, hence the "?".
        std::fprintf(out, "object %s: A 0x%08x B 0x%08x flags 0x%08x hide 0x%08x shading 0x%04x\n",
                     o->name ? o->name : "?", o->flags64[0], o->flags64[1], o->flags, o->hideFlags,
                     unsigned(o->stateFlags));
        const dsVECTOR<m3dOBJECT_HOOK*>* hooks = o->GetHooks();
        // The hook list itself may be null, so it is tested before Count is called on every pass.
        for (int32_t i = 0; hooks && i < hooks->Count(); ++i) {
            // The hook's kind is found by its dynamic type. One that is neither a frame animation
            // nor a UV scroll prints nothing.
            if (const auto* frames = dynamic_cast<const texFRAME_ANIM*>((*hooks)[i])) {
                const texFRAME_RECORD& r = frames->GetRecord();
                // A random animation also passes the outer cast, so a second cast picks the
                // prefix: 4 rows, 2 columns and a cycle of 1.5 print "anim: random frames 4 x 2,
                // cycle 1.5", or without "random" for the plain kind.
                std::fprintf(out, "  anim: %sframes %d x %d, cycle %g\n",
                             dynamic_cast<const texRANDOM_FRAME_ANIM*>(frames) ? "random " : "", r.rows, r.columns,
                             double(r.cycleTime));
            } else if (const auto* scroll = dynamic_cast<const texUV_SCROLL*>((*hooks)[i])) {
                std::fprintf(out, "  anim: uv scroll %g %g, offset %g %g\n", double(scroll->GetSpeed().u),
                             double(scroll->GetSpeed().v), double(scroll->GetInitialOffset().u),
                             double(scroll->GetInitialOffset().v));
            }
        }
        return true;
    });
    return 0;
}

int objtoolMemStats(const char* const* args, std::FILE* out, std::FILE* err)
{
    objTEMPLATE tpl;
    if (!LoadTemplateFile(args[0], tpl, err))
        return 1;
    // The counters by row, as the developer statistics keep them.
    static const char* const kRows[objMEM_STATS::COUNT] = {"nodes",
                                                           "nodes with faces",
                                                           "faces",
                                                           "vertices",
                                                           "node records",
                                                           "names borrowed",
                                                           "names owned",
                                                           "geometry records",
                                                           nullptr,
                                                           nullptr,
                                                           "face groups borrowed",
                                                           "face groups owned",
                                                           "hooks",
                                                           nullptr,
                                                           "faces borrowed",
                                                           "faces owned",
                                                           "positions borrowed",
                                                           "positions owned",
                                                           "texture sets borrowed",
                                                           "texture sets owned",
                                                           "integer sets borrowed",
                                                           "integer sets owned",
                                                           "normals borrowed",
                                                           "normals owned",
                                                           "vector sets borrowed",
                                                           "vector sets owned",
                                                           "bookkeeping borrowed",
                                                           "bookkeeping owned",
                                                           "streams borrowed",
                                                           "streams owned",
                                                           "all borrowed",
                                                           "all owned",
                                                           nullptr,
                                                           nullptr};
    objMEM_STATS stats;
    objMEM_STATS::AddTree(tpl.root, stats);
    // Names and counters share one index, so the table must follow the order of objMEM_STATS. Null
    // rows are left out of the output: indices 8 and 9 are skipped and 10 prints as "face groups
    // borrowed". A counter added at the end without a name is null too and stays unprinted.
    for (int32_t i = 0; i < objMEM_STATS::COUNT; ++i)
        if (kRows[i])
            std::fprintf(out, "%s: %d\n", kRows[i], stats.counters[i]);
    int32_t dataSize = 0;
    m3dOBJECT::Walk(tpl.root, [&dataSize](const m3dOBJECT* o) {
        dataSize += o->GetDataSize();
        return true;
    });
    std::fprintf(out, "data size: %d\n", dataSize);
    return 0;
}

namespace {

// Where the dump's debug prints go while "info" runs.
std::FILE* gInfoOut = nullptr;

// The sink receives only the text, so the stream has to come from gInfoOut, which must be set
// whenever this sink is installed.
void PrintToInfoOut(const char* text) { std::fputs(text, gInfoOut); }

}   // namespace

// Gets its output by redirecting the debug prints around DumpInfo. The template is loaded before
// the redirection, so prints made while loading do not land in out.
int objtoolInfo(const char* const* args, std::FILE* out, std::FILE* err)
{
    objTEMPLATE tpl;
    if (!LoadTemplateFile(args[0], tpl, err))
        return 1;
    // The stream is set before the sink goes in, and the sink is removed before the stream is
    // cleared, so no print can meet a null stream.
    gInfoOut = out;
    dbgSetPrintSink(PrintToInfoOut);
    tpl.DumpInfo();
    dbgSetPrintSink(nullptr);
    gInfoOut = nullptr;
    return 0;
}

int objtoolScene(const char* const* args, std::FILE* out, std::FILE* err)
{
    const char* path = args[0];
    fioFILE_MEM file;
    dsVECTOR<uint16_t> ids;
    if (!OpenObjectFile(path, file, err))
        return 1;
    bool ok = objListSceneChunks(file, ids);
    // A file whose chunks list without error but come out empty is refused as well.
    if (!ok || ids.IsEmpty()) {
        // This early return has to drop the registration too, since file is destroyed on the way
        // out.
        objSetLoadFile(nullptr, false);
        objtoolPrintRefused(path, "not a scene", err);
        return 1;
    }
    objSCENE scene;
    const bool whole = scene.Load() != 0;
    objSetLoadFile(nullptr, false);
    if (!whole) {
        objtoolPrintRefused(path, "not a scene", err);
        return 1;
    }
    int32_t templates = 0;
    // Passing null starts the iteration and passing the last template continues it, until null
    // ends it. Dummies are stepped over but not counted.
    for (objTEMPLATE* t = scene.NextTemplate(nullptr); t; t = scene.NextTemplate(t))
        if (!t->IsDummy())
            ++templates;
    // This line is ended by the newline that opens the next format: ids 3 and 7 give "chunks: 3
    // 7", then "templates: ...".
    std::fputs("chunks:", out);
    for (uint16_t id : ids)
        std::fprintf(out, " %u", unsigned(id));
    std::fprintf(out, "\ntemplates: %d\nstatic objects: %d\n", templates, m3dOBJECT::CountNodes(scene.staticRoot));
    return 0;
}

// Tries to build a collision shape for each static object that has faces. A mesh without a shape
// is reported in the listing and does not change the exit code.
int objtoolShapes(const char* const* args, std::FILE* out, std::FILE* err)
{
    const char* path = args[0];
    fioFILE_MEM file;
    dsVECTOR<uint16_t> ids;
    if (!OpenObjectFile(path, file, err))
        return 1;
    bool ok = objListSceneChunks(file, ids);
    objSCENE scene;
    // The scene is loaded only when the chunk listing succeeded and is not empty, and all three
    // failures share one message below.
    ok = ok && !ids.IsEmpty() && scene.Load() != 0;
    objSetLoadFile(nullptr, false);
    if (!ok) {
        objtoolPrintRefused(path, "not a scene", err);
        return 1;
    }
    // The physics system lends the object library its kit while it exists.
    physSYSTEM physics;
    int32_t meshes = 0;
    int32_t built = 0;
    m3dOBJECT::Walk(scene.staticRoot, [&](m3dOBJECT* node) {
        // Nodes without faces are neither printed nor counted as meshes.
        if (node->faceCount <= 0)
            return true;
        ++meshes;
        cdtTPL_SHAPE* shape = node->CreateCollisionShape();
        built += shape ? 1 : 0;
        std::fprintf(out, "%s: %d faces, %s\n", node->GetName(), int(node->faceCount),
                     shape ? "collision shape" : "no collision shape");
        // The shape is owned here and was wanted only for the test. Deleting it in the visit keeps
        // one alive at a time and ends it before physics is destroyed.
        delete shape;
        return true;
    });
    // With five nodes, three of them having faces and one of those yielding no shape, this prints
    // "2 of 3 meshes".
    std::fprintf(out, "collision shapes: %d of %d meshes\n", int(built), int(meshes));
    return 0;
}

int objtoolResave(const char* const* args, std::FILE* out, std::FILE* err)
{
    (void)out;
    const char* in = args[0];
    const char* path = args[1];
    // Textures are kept by name: the file's list is read into a manager of
    // our own and written back from it.
    txmMANAGER textures;
    // Set before the load and kept through the save, because both go through the current manager.
    txmSetManager(&textures);
    objTEMPLATE tpl;
    const bool loaded = LoadTemplateFile(in, tpl, err);
    // A failed load skips the save, so the output path is left untouched. Save's nonzero result
    // becomes the callback's success.
    const bool saved = loaded && objtoolSaveObjectFile(
                                     path, [&] { return tpl.Save(true) != 0; }, err);
    // Cleared while textures still exists. tpl is declared after textures, so it is destroyed
    // first, with the manager's object still alive.
    txmSetManager(nullptr);
    return saved ? 0 : 1;
}
