/*
 * Rebuilds the loaded level's static shadow records, saves them as a cache file and checks the
 * file by reading it back. The build takes its lights from the light manager and its casters from
 * the shadow-map system, and puts the results into that system's own record list, which the sun
 * views, the writer and the comparison then read in turn. Each early exit of the build prints its
 * reason to err, and out gets text only after the comparison has passed.
 */
#include "engine/render/gsr_shadow_build_cmd.h"

#include "engine/env/vis_system.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/render/gsr_named_blob.h"
#include "engine/render/gsr_shadow_builder.h"
#include "engine/render/gsr_shadow_cache.h"
#include "engine/render/gsr_shadow_clusters.h"
#include "engine/render/gsr_shadow_domains.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/render/gsr_shadow_mask.h"
#include "engine/render/gsr_shadow_stats.h"
#include "engine/video/vid_driver.h"

#include <cstring>

namespace {

// Without a readable side file the list stays as the caller passed it, empty here, so a missing
// file is no error.
void ReadLevelClusters(dsVECTOR<gsSM_CLUSTER>& clusters)
{
    dsSTRING path;
    fioSetExtensionString(path, dsSTRING(gsCurrentLevelPath()), "smc");
    fioFILE_DISK file;
    if (file.Open(path.CStr(), fioFLAG_READ, -1))
        gsSmReadClusters(file, clusters);
}

// Compares by index the caster counts, the face and vertex counts of each object, the domain masks
// and the cube faces, not the vertex positions. The order of the casters therefore matters.
bool SameLists(const gsSM_CASTER_LIST& a, const gsSM_CASTER_LIST& b)
{
    if (a.objects.Count() != b.objects.Count() || a.faces.Count() != b.faces.Count())
        return false;
    for (int32_t i = 0; i < a.objects.Count(); ++i) {
        if (a.objects[i]->faceCount != b.objects[i]->faceCount ||
            a.objects[i]->vertexCount != b.objects[i]->vertexCount ||
            std::memcmp(a.domains[i].words, b.domains[i].words, sizeof a.domains[i].words) != 0)
            return false;
    }
    for (int32_t i = 0; i < a.faces.Count(); ++i) {
        if (a.faces[i] != b.faces[i])
            return false;
    }
    return true;
}

// Records pair up by position, so the same lights in another order count as different. Ranges must
// match exactly, with no tolerance.
bool SameRecords(const dsVECTOR<gsSM_STATIC_LIGHT*>& a, const dsVECTOR<gsSM_STATIC_LIGHT*>& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int32_t r = 0; r < a.Count(); ++r) {
        const gsSM_STATIC_LIGHT& x = *a[r];
        const gsSM_STATIC_LIGHT& y = *b[r];
        if (std::strcmp(x.name, y.name) != 0 || x.kind != y.kind || x.dynamicFlag != y.dynamicFlag ||
            x.range != y.range || !SameLists(x.opaque, y.opaque) || !SameLists(x.transhole, y.transhole))
            return false;
    }
    return true;
}

// Each directional record's static sun view drawn at 4096 texels from the
// level's opaque static casters, on the running video driver.
void DrawSunViews(gsSHADOW_MAP_SYSTEM& system)
{
    vidDRIVER* driver = vidGetDriver();
    if (!driver || !system.HasStaticBounds())
        return;
    const dsVECTOR<gsSM_STATIC_LIGHT*>& records = system.GetStaticLights();
    for (int32_t r = 0; r < records.Count(); ++r) {
        if (records[r]->kind != gsSM_KIND_DIRECTIONAL)
            continue;
        gsSM_LIGHT sun;
        sun.kind = gsSM_KIND_DIRECTIONAL;
        sun.direction = records[r]->direction;
        // The loop index is the record's own place in the list, so no lookup by light is needed.
        sun.staticIndex = r;
        gsSM_TEST_DRAW drawn;
        gsSmDrawTestSunView(*driver, system.GetTargets(), sun, system.GetOpaqueCasters(), system.GetStaticBounds(),
                            drawn);
    }
    // Taken for the release and held until the function returns; the draws above run before it.
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    gsSmReleaseTestTargets(system.GetTargets());
}

}   // namespace

bool gsSmBuildCacheFile(const char* path, std::FILE* out, std::FILE* err)
{
    gsSHADOW_MAP_SYSTEM* system = gsGetShadowMapSystem();
    uint8_t signature[gsrSIGNATURE_SIZE];
    if (!system || !gsrGetLevelSignature(signature)) {
        std::fprintf(err, "shadow cache: no level or no shadow-map system to build from\n");
        return false;
    }
    dsVECTOR<const objLIGHT_DESC*> lights;
    // Without a light manager the list stays empty, and records the system already holds are still
    // rebuilt.
    if (objLIGHT_MNG* manager = objLIGHT_MNG::Get()) {
        for (int32_t i = 0; i < manager->GetSceneLightCount(); ++i) {
            const objLIGHT* light = *manager->GetSceneLightSlot(i);
            if (light && light->desc)
                lights.Push(light->desc);
        }
    }
    dsVECTOR<gsSM_CLUSTER> clusters;
    ReadLevelClusters(clusters);
    gsSmBuildStaticRecords(system->GetStaticLights(), lights, system->GetOpaqueCasters(), system->GetAlphaCasters(),
                           clusters, gsSmLevelDomainsOf, visFindSystem());
    DrawSunViews(*system);

    fioFILE_DISK file;
    // The chain stops at the first failure, so Close is reached only after a successful write, and
    // a failure of any step discards the file.
    if (!file.Open(path, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0) || !system->WriteStaticCache(file) || !file.Close()) {
        file.Discard();
        std::fprintf(err, "shadow cache: cannot write %s\n", path);
        return false;
    }
    fioFILE_DISK in;
    dsVECTOR<gsSM_STATIC_LIGHT*> back;
    const bool read =
        in.Open(path, fioFLAG_READ, -1) && gsSmReadCache(in, signature, nullptr, back) == gsSM_CACHE_READ::OK;
    const bool same = read && SameRecords(system->GetStaticLights(), back);
    // The records read back belong to this function, so they are freed before the result is
    // tested, which covers both exits.
    gsSmDestroyRecords(back);
    if (!same) {
        std::fprintf(err, "shadow cache: %s does not read back as written\n", path);
        return false;
    }
    for (const dsSTRING& line : gsSmStatisticsLines(system->GetStaticLights()))
        std::fprintf(out, "%s\n", line.CStr());
    std::fflush(out);
    return true;
}
