// The level object (gsLEVEL) and the level control (gsLEVEL_CONTROL).
//
// Both are managed objects of the actor manager, made with the application's
// other singletons (engine/level/gs_level.h holds their globals) and started
// by the level start-up calls (gs_level_sys_startup.h). The level object
// takes load requests as message 1003 and runs the loader; the level control,
// updated last in a frame, turns a load by name (1079) and a level end (1002)
// into work for the level object, and posts the requests it gets (1003) to
// the level object for the next frame, so that a load never runs inside the
// call that asked for it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_object.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/level/lvl_static_world.h"
#include "engine/levelsys/gs_level_request.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/ssl/ssl_obj_ref.h"

class entENTITY;
class objSCENE;
class objTEMPLATE;

// Actor messages of the level system.
enum : int32_t {
    gsMSG_LEVEL_LOAD = 1003,              // gsLEVEL_REQUEST_MSG
    gsMSG_LEVEL_END = 1002,               // to the level control: end the running level
    gsMSG_LEVEL_OBJECTS_PENDING = 1010,   // to the level object: sets APP_LEVEL_END
    gsMSG_LEVEL_LOAD_BY_NAME = 1079       // to the level control: gsLEVEL_NAME_MSG
};

// Bits of the level object's flag word.
inline constexpr uint32_t gsLEVEL_FLAG_UNLOADING = 0x4;   // set while a level is unloaded

// Longest configured data and scene folder, terminator excluded.
inline constexpr int gsLEVEL_DATA_PATH_MAX = 259;

class gsLEVEL : public iaOBJECT {
public:
    gsLEVEL();
    // Clears the level object's global when it is this object.
    ~gsLEVEL() override;

    // 1000 (the update): CheckScreenshotKey; 1003: moves the request out of
    // the record and loads it; 1009: game time back to 0; 1010: sets
    // APP_LEVEL_END; 1012, 1013, 1015: OnLevelStarted, OnLevelEnded,
    // OnObjectsCreated. Others as the base object.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // Loads the level of the request (gs_level_loader.cpp); true on
    // success, and "level_loaded" fires with "param" the level's short
    // name. On failure the level is unloaded and the system left idle. The
    // request (and its filter) is released by the caller after the call
    // whatever the result.
    virtual bool LoadLevel(gsLEVEL_REQUEST& request);
    // Why the last LoadLevel failed ("PREBUILD/SCENES/farm.lg: ends early
    // at byte 800 (...)"); empty after one that succeeded.
    const dsSTRING& GetLoadError() const { return m_loadError; }
    // Removes the current level (request: the one that follows it, or null).
    // The request's filter keeps the entities it accepts; entities whose
    // class keeps them on a reload stay with any request. The ended actors
    // are destroyed before it returns (the actor manager purges), so it runs
    // outside the manager's walks: messages 1003 and 1002 come from its
    // queue, never from inside an update or a broadcast.
    virtual void UnloadLevel(gsLEVEL_REQUEST* request);
    // The template of that name (a trailing ".tpl" cut off) in the scene;
    // else, unless findOnly, read from "<name>.tpl" found under pathDB
    // and prepared. The scene's default template for an empty name; null
    // when none is found or the file does not load (nothing stays; the
    // file is named with the reason on the error output, once a level).
    virtual objTEMPLATE* GetTemplate(const char* name, bool findOnly);
    // 1015: the render manager learns that the scene's objects exist.
    virtual void OnObjectsCreated();
    // 1012: the managers take the new scene; the renderer's near and far
    // distances go back to 0.1 and 10000 and its first two frames are not
    // presented.
    virtual void OnLevelStarted();
    // 1013: the visibility system releases the level.
    virtual void OnLevelEnded();
    // Keeps the name and scaled world matrix of the request's anchor
    // instance in the current scene; without a request or anchor name,
    // clears them; an anchor the scene lacks changes neither.
    void TakeAnchor(const gsLEVEL_REQUEST* request);
    // With a kept anchor name: the instance of that name in the new scene
    // gives the transform inverse(kept matrix) * its scaled world matrix
    // (an old placement P goes to P * transform), handed to the request's
    // active filter and sent to every actor as message 1018. True without
    // a kept name; false when the new scene lacks the anchor. The anchor's
    // own actor in the old level ends when the anchor is taken.
    bool ApplyAnchor(gsLEVEL_REQUEST* request = nullptr);
    const char* GetAnchorName() const { return m_anchorName.CStr(); }
    const m3dMATR& GetAnchorMatrix() const { return m_anchorMatrix; }
    // True while the level's class database loads.
    bool IsLoadingClassDb() const { return m_loadingClassDb; }

    // When the debug input context's command "screenshot" went down this
    // frame: asks the renderer for a screenshot (flag 0x8), or the video
    // driver for an extra-high-resolution one when "ExtraHiresShots" of
    // section "Video" is true, then fires "OnScreenshotSaved" with "name"
    // "..." (the picture is named when the renderer saves it).
    void CheckScreenshotKey();

    uint32_t GetLevelFlags() const { return m_levelFlags; }

    // The configured scene and data folders ("pathScn", "pathDB" of section
    // "Level"); each cut to gsLEVEL_DATA_PATH_MAX characters with a log line.
    const char* GetPathScn() const { return m_pathScn; }
    const char* GetPathDB() const { return m_pathDB; }
    void SetPathScn(const char* path);
    void SetPathDB(const char* path);

private:
    bool DoLoadLevel(gsLEVEL_REQUEST& request);
    bool LoadScene(gsLEVEL_REQUEST& request);
    void StartLevel(gsLEVEL_REQUEST& request);
    void UnloadScene(objSCENE& scene, gsLEVEL_REQUEST* request, bool sameLevel);
    void FilterNewEntities(gsLEVEL_REQUEST& request);
    void KeepEntities(gsLEVEL_REQUEST* request);
    void EndEntities();
    void PublishStaticWorld(objSCENE& scene, const char* levelPath);
    void DropStaticWorld();
    void RecordLevelFiles(const objSCENE& scene, const char* levelPath);
    void ForgetLevelFiles();

    uint32_t m_levelFlags = 0;
    // The script objects of the level's script containers.
    dsVECTOR<sslOBJ_REF> m_scriptObjects;
    // The entities the last unload kept: the new level's filter spares them.
    dsVECTOR<dsWEAK_REF<iaIACTOR>> m_kept;
    bool m_loadingClassDb = false;
    bool m_sceneRead = false;   // the scene holds what a level file brought
    dsSTRING m_loadError;
    // The templates whose files did not load this level (GetTemplate).
    dsVECTOR<dsSTRING> m_refusedTemplates;
    dsSTRING m_anchorName;
    m3dMATR m_anchorMatrix;
    char m_pathScn[gsLEVEL_DATA_PATH_MAX + 1] = {};
    char m_pathDB[gsLEVEL_DATA_PATH_MAX + 1] = {};
    // The loaded level's static world (lvlGetStaticWorld while published).
    lvlSTATIC_WORLD m_staticWorld;
};

class gsLEVEL_CONTROL : public iaOBJECT {
public:
    gsLEVEL_CONTROL();
    // Clears the level control's global when it is this object.
    ~gsLEVEL_CONTROL() override;

    // 1079: load by name; 1003: posts the request to the level object for
    // the next frame; 1002: ends the running level. Others as the base
    // object.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // After the base change: when the loading screen has just been hidden
    // (mode bit 0x4 went off) and the frame suspended the video driver
    // (APP_VIDEO_SUSPENDED), resumes the driver and clears the flag.
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;

private:
    void LoadByName(intptr_t data);
    void EndLevel();
};
