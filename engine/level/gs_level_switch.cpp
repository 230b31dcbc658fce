#include "engine/level/gs_level_switch.h"

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_file.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsLevelSwitchPackages",
             "the level switch: the level shader cache and the sound system are not told of the new level");
bool gsLevelSwitchPackages(const char* levelPath, const char* sceneFolder, objSCENE& scene)
{
    const dsSTRING base = gsLevelBaseName(levelPath ? levelPath : "");
    gsSetCurrentLevelName(base.CStr());
    if (!levelPath || !*levelPath)
        return false;
    gsPRELOAD_MNG* preload = gsGetPreloadMng();
    if (!preload)
        return gsReadLevelGroup(levelPath, sceneFolder, scene);
    preload->SetSceneFolder(sceneFolder);
    const bool listed = preload->LoadList(base.CStr());
    if (listed && scene.staticRoot)
        return true;
    if (!listed && !preload->UsesAnyMode()) {
        preload->SetCurrentList(psSECTION());
        preload->PurgeUnlisted();
    }
    return preload->LoadScene(levelPath, sceneFolder);
}

bool gsReadLevelGroup(const char* levelPath, const char* sceneFolder, objSCENE& scene)
{
    const dsSTRING path = gsFindLevelFile(levelPath, sceneFolder);
    if (path.IsEmpty())
        return false;
    fioFILE_MEM file;
    if (!file.LoadFile(path.CStr()))
        return false;
    objSetLoadFile(&file, true);
    const int loaded = scene.Load();
    objSetLoadFile(nullptr, false);
    return loaded == 1;
}

dsSTRING gsFindLevelFile(const char* levelPath, const char* sceneFolder)
{
    if (!levelPath || !*levelPath)
        return dsSTRING();
    if (osFileExists(levelPath))
        return dsSTRING(levelPath);
    const dsSTRING base = gsLevelBaseName(levelPath);
    char found[fioMAX_PATH];
    if (!sceneFolder || !*sceneFolder || base.IsEmpty() || !fioDirCacheFindFile(sceneFolder, base.CStr(), "lg", found))
        return dsSTRING();
    return dsSTRING(found);
}
