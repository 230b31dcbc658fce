// The fog domains ("dom_fog", kind "fog") and their system, the fog system
// ("dom_fog_sys"), which chooses the global fog per camera.
//
// A level names its sky-fog presets by instances tagged "fog_global" (one
// of them may also be tagged "fog_global_default": the first such is the
// default, else the first preset); each preset is the sky and fog of the
// sky and fog data files merged with the instance's parameters. When the
// level has started (actor message 1014) the system rebuilds its presets,
// hands the level's "fog_volume" instances to the fog volumes, selects the
// default for both cameras (camera 0 also applies the preset's sky) and
// moves to update priority 87. A fog domain overrides the fog of a camera
// inside it (fog_camera.h): the most recently entered domain wins, every
// change is a timed blend, and a domain's volume stays as built.
//
// A domain class reads a fog parameter block from its section's "fog"
// (fogReadParams) and "transitionTime" (seconds, default 1.5); it updates
// at priority 87 unless its section gives one.
//
// Main thread only; the renderer reads a copy of a camera's current block
// (fogGetCameraFog), published under a lock after each change.
#pragma once

#include <cstdint>

#include "engine/actor/dom_system.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/env/fog_camera.h"
#include "engine/env/sky/gsr_sky_params.h"
#include "engine/ps/ps_section.h"

class objSCENE;

inline constexpr int32_t fogSYSTEM_PRIORITY = 87;
inline constexpr int32_t fogCAMERA_COUNT = 2;
// The actor flag a fog domain sets once its volume is built, and the
// system at construction.
inline constexpr uint32_t fogACTOR_FLAG = 0x2000;

class fogDOMAIN_DESC : public gsDOMAIN_DESC {
public:
    fogDOMAIN_DESC();
    void DeclareFields(const psSECTION& section, const char* context) override;
    const fogTARGET& GetTarget() const { return m_target; }
    // For a description made in code.
    void SetTarget(const fogTARGET& target) { m_target = target; }

private:
    fogTARGET m_target;
};

class fogDOMAIN : public gsDOMAIN {
public:
    // The camera (candidate index) joins or leaves: its fog is retargeted.
    void ObjectEnter(int32_t index) override;
    void ObjectLeave(int32_t index) override;
    // Fog volumes stay as built.
    void UpdateVolumes() override {}
    void OnVolumeBuilt() override { SetFlags(fogACTOR_FLAG); }
    // The description's target; a domain without a fog description has
    // the base block's default.
    const fogTARGET* GetTarget() const;
};

struct fogPRESET {
    fogPARAMS fog;
    gsrSKY_PARAMS sky;
    psSECTION section;   // the merged section it was read from
    dsSTRING name;       // the tagged instance's name
};

class fogSYSTEM : public gsDOMAIN_SYS {
public:
    fogSYSTEM();
    ~fogSYSTEM() override;

    // iaMSG_LEVEL_AFTER_START: the sky and fog data files reloaded
    // (gsrLoadSkyData), then RebuildPresets over the level's scene (not
    // passed on).
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // Every camera's blend moved on by the frame time.
    void Update() override;
    // The domains go, then the presets and the fog volumes, and the sky's
    // texture is released.
    void LevelEnd() override;
    // The game cameras' positions.
    int32_t GetCandidateCount() override;
    bool GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking) override;
    iaIACTOR* GetCandidateObject(int32_t index) override;
    bool IsCameraViewer() const override { return true; }
    virtual const char* GetTypeName() const { return "fog"; }

    // See the file comment, over the sky and fog data the sky holds;
    // `scene` may be null (no presets, no volumes).
    virtual void RebuildPresets(objSCENE* scene);
    // Selects preset `preset` for the camera record: its fog at once for
    // the camera, the sky's fog data the preset's section, and with
    // `applySky` the sky the preset's (rebuilt at the next frame). An index
    // outside the list selects none: the fog is read from the sky's fog
    // data and, with `applySky`, the sky from its sky data. Nothing when the
    // preset is already selected, or none is and none is asked for.
    void SelectPreset(int32_t preset, int32_t camera, bool applySky);
    // The first preset named exactly `name` for the camera (-1: both, the
    // sky applied for camera 0 only); false, nothing changed, for a name no
    // preset has.
    bool SelectPresetByName(const char* name, int32_t camera);
    // Appends a preset made from `section` (sky and fog data merged under
    // it), named `name`; its index.
    int32_t AddPreset(const psSECTION& section, const char* name);
    // "Current sky-fog presets:", their names ("   <no presets>" without
    // one), "Selected presets:" per camera ("no preset" when none), then
    // "Fog parameters per camera:" with each current block.
    void DumpState(dsSTRING& text) const;

    const dsVECTOR<fogPRESET>& GetPresets() const { return m_presets; }
    int32_t GetDefaultPreset() const { return m_default; }
    fogCAMERA& GetCamera(int32_t index) { return m_cameras[index != 0 ? 1 : 0]; }
    const fogCAMERA& GetCamera(int32_t index) const { return m_cameras[index != 0 ? 1 : 0]; }

    psSECTION& GetDescription() { return m_description; }

private:
    void AddVolumesOf(objINSTANCE& instance);

    psSECTION m_description;   // "fogdom_desc.ps", held, no key read
    dsVECTOR<fogPRESET> m_presets;
    int32_t m_default = 0;
    fogCAMERA m_cameras[fogCAMERA_COUNT];
};

// Registers "dom_fog" and its system, starts it, loads "fogdom_desc.ps",
// the sky's descriptions and the fog volumes' description; false when the
// system cannot be made. Once: a second call answers true.
bool fogRegisterDomainType();
// Removes the system; the sky's and the fog volumes' textures go with the
// video (gsVideoStop), which owns the texture manager.
void fogRemoveSystem();
// The system once registered; null before and after.
fogSYSTEM* fogFindSystem();

// The system's calls by the names scripts and tools use; nothing (false)
// without the system.
void fogSelectPreset(int32_t preset, int32_t camera, bool applySky);
bool fogSelectPresetByName(const char* name, int32_t camera);
void fogDumpState(dsSTRING& text);
// Any thread: the current fog of a camera (0 or 1; a higher index reads
// camera 1) as of the system's last update or selection; false, `out`
// untouched, without the system.
bool fogGetCameraFog(int32_t camera, fogPARAMS& out);
