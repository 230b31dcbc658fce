#include "engine/level/gs_level_switch.h"

#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsLevelSwitchPackages", "the level switch: the preload system, the shader-cache archive and the sound "
                                      "system are not switched; reads the scene file at the level path");
bool gsLevelSwitchPackages(const char* levelPath, objSCENE& scene)
{
    gsSetCurrentLevelName(gsLevelBaseName(levelPath ? levelPath : "").CStr());
    if (!levelPath || !*levelPath)
        return false;
    fioFILE_MEM file;
    if (!file.LoadFile(levelPath))
        return false;
    objSetLoadFile(&file, true);
    const int loaded = scene.Load();
    objSetLoadFile(nullptr, false);
    return loaded == 1;
}
