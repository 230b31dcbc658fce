#include "engine/level/gs_level_switch.h"

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_file.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsLevelSwitchPackages", "the level switch: the preload system, the shader-cache archive and the sound "
                                      "system are not switched; reads the level's scene file");
bool gsLevelSwitchPackages(const char* levelPath, const char* sceneFolder, objSCENE& scene)
{
    const dsSTRING base = gsLevelBaseName(levelPath ? levelPath : "");
    gsSetCurrentLevelName(base.CStr());
    if (!levelPath || !*levelPath)
        return false;
    const char* path = levelPath;
    char found[fioMAX_PATH];
    if (!osFileExists(levelPath)) {
        if (!sceneFolder || !*sceneFolder || base.IsEmpty() ||
            !fioDirCacheFindFile(sceneFolder, base.CStr(), "lg", found))
            return false;
        path = found;
    }
    fioFILE_MEM file;
    if (!file.LoadFile(path))
        return false;
    objSetLoadFile(&file, true);
    const int loaded = scene.Load();
    objSetLoadFile(nullptr, false);
    return loaded == 1;
}
