/*
 * Switches to a level by trying two sources for its scene: the preload list of the level's base
 * name first, then the level's own scene file. With a preload manager both go through it; without
 * one the file is read directly by gsReadLevelGroup. That read runs in stages: gsFindLevelFile
 * picks the path, the file is taken into memory, and gsLoadSceneFile checks the chunks before the
 * scene loads from them. Failures travel up as text in `reason`.
 */
#include "engine/level/gs_level_switch.h"

#include <cerrno>
#include <cstring>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_file.h"
#include "engine/sound/snd_system.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

// The level's shader cache switches to the level and the sound system
// takes its short name.
void AnnounceLevel(const char* levelPath, const dsSTRING& base)
{
    if (vid_sdrCACHE* shaders = vidGetShaderCache())
        shaders->SetLevel(levelPath);
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->QueryData(base.CStr());
}

}   // namespace

bool gsLevelSwitchPackages(const char* levelPath, const char* sceneFolder, objSCENE& scene, dsSTRING& reason)
{
    reason.Clear();
    const dsSTRING base = gsLevelBaseName(levelPath ? levelPath : "");
    // Set before the path is checked, so a null or empty path also replaces the previous level's
    // name.
    gsSetCurrentLevelName(base.CStr());
    if (!levelPath || !*levelPath) {
        reason = "no level named";
        return false;
    }
    gsPRELOAD_MNG* preload = gsGetPreloadMng();
    if (!preload) {
        AnnounceLevel(levelPath, base);
        return gsReadLevelGroup(levelPath, sceneFolder, scene, &reason);
    }
    preload->SetSceneFolder(sceneFolder);
    const bool listed = preload->LoadList(base.CStr());
    // Runs after the list whether or not it loaded, and before the scene file is read.
    AnnounceLevel(levelPath, base);
    // Damaged data the level needs is no reason to look for it elsewhere.
    if (preload->HasRefusedBlock()) {
        reason = preload->GetLoadError();
        return false;
    }
    // A list can load without bringing a scene. The static root tells the two cases apart; without
    // it the scene file is still read below.
    if (listed && scene.staticRoot)
        return true;
    if (!listed && !preload->UsesAnyMode()) {
        // The empty section must become current first, so that the purge works against a list that
        // names nothing.
        preload->SetCurrentList(psSECTION());
        preload->PurgeUnlisted();
    }
    // Kept now because LoadScene below may set a new error. When both fail the reason joins them,
    // list first, as "A; B".
    const dsSTRING listError = listed ? dsSTRING() : preload->GetLoadError();
    if (preload->LoadScene(levelPath, sceneFolder))
        return true;
    reason = listError.IsEmpty() ? preload->GetLoadError() : listError + "; " + preload->GetLoadError();
    return false;
}

bool gsLoadSceneFile(fioFILE& file, objSCENE& scene, dsSTRING& reason)
{
    dsVECTOR<uint16_t> ids;
    // A file that lists no chunks is refused here, before the scene is touched.
    bool loaded = objListSceneChunks(file, ids) && !ids.IsEmpty();
    if (loaded) {
        objSetLoadFile(&file, true);
        loaded = scene.Load() == 1;
        // The load file is shared state pointing at the caller's file, so it is taken back whether
        // or not the load succeeded.
        objSetLoadFile(nullptr, false);
    }
    if (loaded)
        return true;
    if (const fioEARLY_END* early = fioGetEarlyEnd())
        reason = dsStrFormat("ends early at byte %d (%s)", int(early->offset), early->due);
    else
        reason = "not a scene";
    return false;
}

bool gsLevelPathClimbsOut(const char* levelPath)
{
    if (!levelPath)
        return false;
    // Compares whole parts between '/' or '\', so "a/../b" is caught while "a..b" and "..." pass.
    for (const char* part = levelPath; *part;) {
        const size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return true;
        part += length;
        if (*part)
            ++part;
    }
    return false;
}

bool gsReadLevelGroup(const char* levelPath, const char* sceneFolder, objSCENE& scene, dsSTRING* reason)
{
    dsSTRING why;
    const dsSTRING path = gsFindLevelFile(levelPath, sceneFolder);
    bool loaded = false;
    if (path.IsEmpty()) {
        // The empty path does not say why the search failed, so the causes are tested again in the
        // order gsFindLevelFile checks them.
        if (!levelPath || !*levelPath)
            why = "no level named";
        else if (gsLevelPathClimbsOut(levelPath))
            why = dsStrFormat("%s leaves the data folder (\"..\")", fioMessagePath(levelPath).CStr());
        else if (sceneFolder && *sceneFolder)
            why = dsStrFormat("no level file %s, nor %s.lg in %s", fioMessagePath(levelPath).CStr(),
                              gsLevelBaseName(levelPath).CStr(), fioMessagePath(sceneFolder).CStr());
        else
            why = dsStrFormat("no level file %s", fioMessagePath(levelPath).CStr());
    } else {
        fioFILE_MEM file;
        // Cleared so that an error left by an earlier call is not reported for this file. A
        // failure that sets none is reported as EIO.
        errno = 0;
        if (!file.LoadFile(path.CStr())) {
            why = dsStrFormat("%s: cannot read: %s", fioMessagePath(path.CStr()).CStr(),
                              osErrorText(errno != 0 ? errno : EIO));
        } else if (!gsLoadSceneFile(file, scene, why)) {
            why = fioMessagePath(path.CStr()) + ": " + why;
        } else {
            loaded = true;
        }
    }
    // Stored on success too, when it is empty, so an old reason does not survive.
    if (reason)
        *reason = why;
    return loaded;
}

dsSTRING gsFindLevelFile(const char* levelPath, const char* sceneFolder)
{
    if (!levelPath || !*levelPath || gsLevelPathClimbsOut(levelPath))
        return dsSTRING();
    if (osFileExists(levelPath))
        return dsSTRING(levelPath);
    const dsSTRING base = gsLevelBaseName(levelPath);
    char found[fioMAX_PATH];
    if (!sceneFolder || !*sceneFolder || base.IsEmpty() || !fioDirCacheFindFile(sceneFolder, base.CStr(), "lg", found))
        return dsSTRING();
    return dsSTRING(found);
}
