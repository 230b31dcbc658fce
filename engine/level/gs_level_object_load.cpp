/*
 * Supplies the hooks the object reader calls for each new object, and the level load that decides
 * which one is installed. Both hooks end in the same walk over an object's parts, which computes
 * densities for parts still at their defaults, and one atomic flag switches them off together.
 * gsLoadLevelObjects installs the material hook before the level switch, because objects made
 * during the switch must already pass through it.
 */
#include "engine/level/gs_level_object_load.h"

#include <atomic>
#include <cmath>

#include "engine/level/gs_level_switch.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr float kLoadHookDefaultTolerance = 1e-6f;

std::atomic<bool> gLoadHooksSuppressed{false};

bool LoadHookIsDefault(float value)
{
    return std::fabs(value) <= kLoadHookDefaultTolerance || std::fabs(value - 1.0f) <= kLoadHookDefaultTolerance;
}

// Whether the part's densities are still what a part starts with (or 0).
bool LoadHookPartUncomputed(const m3dGEOM_PART& part)
{
    // One value off both defaults is enough to count the part as computed: a rangeMin of 0.5 among
    // nine zeros gives false.
    for (int32_t k = 0; k < 5; ++k)
        if (!LoadHookIsDefault(part.rangeMin[k]) || !LoadHookIsDefault(part.rangeMax[k]))
            return false;
    return true;
}

}   // namespace

void gsObjectMaterialHook(m3dOBJECT* object, int32_t /*mode*/)
{
    if (!object || gsObjectLoadHooksSuppressed() || !object->geom)
        return;
    if (object->faceCount <= 0 || object->HasAnyFlag64(m3dFMT_SECOND_PARTS) || !object->GetParts())
        return;
    // A parts table shared with another node becomes the object's own before
    // its values change.
    const m3dGEOM_PARTS* shared = object->GetParts();
    bool owned = false;
    for (int32_t p = 0; p < shared->count; ++p) {
        const m3dGEOM_PART* part = shared->items[p];
        if (!part)
            continue;
        // This returns rather than skips: with parts default, computed, default, only the first
        // gets new densities.
        if (!LoadHookPartUncomputed(*part))
            return;
        if (!owned) {
            object->UnshareFaceGroups();
            owned = true;
        }
        // UnshareFaceGroups may have put another table in the object, so the table and the index
        // are checked again before writing.
        m3dGEOM_PARTS* parts = object->GetParts();
        if (!parts || p >= parts->count || !parts->items[p])
            return;
        parts->items[p]->ComputeDensity(*object);
        shared = parts;
    }
}

void gsObjectLoadedHook(m3dOBJECT* object, int32_t mode)
{
    if (!object || gsObjectLoadHooksSuppressed())
        return;
    gsObjectMaterialHook(object, mode);
}

void gsInstallObjectMaterialHook() { objSetNewObjectHook(gsObjectMaterialHook); }
void gsInstallObjectLoadedHook() { objSetNewObjectHook(gsObjectLoadedHook); }

void gsSetObjectLoadHooksSuppressed(bool suppressed) { gLoadHooksSuppressed.store(suppressed); }
bool gsObjectLoadHooksSuppressed() { return gLoadHooksSuppressed.load(); }

bool gsLoadLevelObjects(const char* levelPath, const char* sceneFolder, objSCENE& scene, dsSTRING& reason)
{
    // Read before the install below overwrites the slot, since a failed load has to put this hook
    // back.
    const objNEW_OBJECT_HOOK previous = objGetNewObjectHook();
    gsInstallObjectMaterialHook();
    if (!gsLevelSwitchPackages(levelPath, sceneFolder, scene, reason)) {
        scene.DropTemplates(true);
        objSetNewObjectHook(previous);
        return false;
    }
    gsInstallObjectLoadedHook();
    return true;
}
