// The depth of field of the game cameras (gsDOF), which the camera
// post-effect actor "effect" (cam_effect_actor.h) runs once a frame.
//
// Two regimes send the depth-of-field record (gsrPP_DOF_PARAMS) to the
// post-processing store (engine/postproc):
// - presets: one state per game camera follows a named preset of the class
//   file's "dofParams" (gsDOF_PRESETS), chosen by the set of the level's
//   name, else the set "default". A dynamic state moves its focus towards a
//   target (SetDofFocusTarget: the weapon zoom) and may pull near and far
//   along; SetupDof (scripts) overrides the distances of every camera.
// - cinematic: scripts drive near, focus, far and the in-focus range along
//   two-key linear curves over a time, optionally keeping the focus on a
//   named object; both camera slots receive the same record.
// Applying a preset selects the first regime, starting a cinematic
// transition the second; ForceDisableDof switches both off.
//
// Main thread only. The frame step allocates nothing; a transition start
// makes up to four small curves.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/postproc/gsr_pp_params.h"

class psSECTION;

// A preset or a state's settings: the record the store receives, then what
// moves the focus.
struct gsDOF_SETTINGS : gsrPP_DOF_PARAMS {
    enum : uint8_t {
        FLAG_LOADED = 0x1,      // read from a class file (a found preset)
        FLAG_DYNAMIC = 0x2,     // the focus moves towards the target
        FLAG_DYN_NEAR = 0x4,    // near follows the focus (half of it)
        FLAG_DYN_FAR = 0x8,     // far follows the focus (twice it, at most max far)
        FLAG_SCRIPTED = 0x10,   // made by SetupDof
    };

    // The preset's keys ("near", "far", "max_far", "focus", "range_focus",
    // "startSpeed", "endSpeed", "radius", "clamp", "blendFactor",
    // "isDynamic", "isDynNear", "isDynFar"), each 0 or false when missing,
    // FLAG_LOADED and the name.
    void Read(const psSECTION& preset, dsSTRID presetName);

    float target = 0.0f;     // where the focus moves
    float previous = 0.0f;   // the focus when the move began; -1 once a static move ended
    float startSpeed = 0.0f;
    float endSpeed = 0.0f;
    float clamp = 0.0f;   // with far, the bounds of the target
    uint8_t flags = 0;
    dsSTRID name;
};

struct gsDOF_STATE : gsDOF_SETTINGS {
    // Moves the focus one frame towards the target (limited to near..far
    // and far..clamp), faster the longer the move runs; never past it.
    void ApproachFocus(float frameTime);

    float timer = 0.0f;   // seconds since the move began
};

using gsDOF_CURVE = dsREF_COUNT_PTR<m3dSPL_LINEAR1D>;

struct gsCIN_DOF : gsDOF_SETTINGS {
    gsDOF_CURVE focusCurve, farCurve, nearCurve, rangeCurve;
    gsDOF_CURVE radiusCurve, blendCurve;
    float nearOffset = 0.0f;
    float farOffset = 0.0f;
    float time = 0.0f;         // since the last focus, near, far and range transition began
    float paramsTime = 0.0f;   // since the last radius and blend transition began
    gsOBJ_PATH followed;
    bool isFollowing = false;
};

// The preset sets of "dofParams": one section per set (a level's name or
// "default"), each with one section per preset.
class gsDOF_PRESETS {
public:
    // Replaces the sets with those of the section; a later set of a name
    // replaces the earlier.
    void Read(const psSECTION& dofParams);
    // The first loaded preset of the name in the set (the set "default"
    // when there is no such set), else in "default"; else a record of
    // constructor values without FLAG_LOADED.
    const gsDOF_SETTINGS& Find(const char* set, dsSTRID name) const;
    int32_t SetCount() const { return m_sets.Count(); }

private:
    struct SET {
        dsSTRING name;
        dsVECTOR<gsDOF_SETTINGS> presets;
    };
    const SET* FindSet(const char* name) const;

    dsVECTOR<SET> m_sets;
};

class gsDOF {
public:
    enum : uint32_t {
        FLAG_CINEMATIC = 0x2,   // cinematic depth of field enabled
        FLAG_PRESET = 0x4,      // preset depth of field active
    };

    // The presets to apply (the actor's class description; not owned).
    void SetPresets(const gsDOF_PRESETS* presets) { m_presets = presets; }
    const gsDOF_PRESETS* GetPresets() const { return m_presets; }
    // The set presets come from: the level's name.
    void SetPresetSet(const char* name) { m_presetSet = dsSTRING(name ? name : ""); }

    // One state (and one override) per game camera, each with "ingame";
    // then savedNear and savedFar from camera 0's state.
    void RebuildDofStates(int32_t cameraCount);
    // Applies a preset to a camera's state: a null name takes the camera's
    // scripted override when it has one, else "ingame". Nothing for a
    // camera outside the states or a preset not found.
    void SetDofPreset(dsSTRID name, int32_t camera);
    // Moves a dynamic state's focus target (camera 0's state decides
    // whether the states are dynamic); a change under 0.1 is ignored.
    void SetDofFocusTarget(float distance, int32_t camera);
    // The frame step: rebuilds the states when there are more cameras than
    // states, follows the followed object, animates the active regime and
    // sends its records (camera `i` to slot `i`, slots 0 and 1 only).
    void UpdateDof(float frameTime);
    // At level start: "ingame" on cameras 0 and 1, the saved distances, the
    // cinematic radius 1 and blend 0.8, no following.
    void OnLevelStarted(const char* levelName);

    void EnableCinDof() { m_flags |= FLAG_CINEMATIC; }
    void DisableCinDof() { m_flags &= ~FLAG_CINEMATIC; }
    // Nothing unless the cinematic regime is enabled: curves from the
    // current values (camera 0's state while presets run) to the given
    // ones over `time`, the range 0.15 of the nearer gap.
    void StartCinDof(float distNear, float focus, float distFar, float time);
    // As StartCinDof with the range given (halved).
    void StartCinDofRange(float distNear, float focus, float range, float distFar, float time);
    void SetupCinDofParams(float radius, float blendFactor, float time);
    // Follows the object named by the path (instance, optionally "/node"):
    // the focus sits at camera 0's distance to the centre of the object's
    // box (the position for a reference without a live object); false,
    // nothing changed, when it names nothing or there is no camera.
    bool StartCinDofByObj(const char* path, float nearOffset, float farOffset, float time);
    void StopCinDof();
    // Scripted distances for every camera's state, kept as its override.
    void SetupDof(float distNear, float focus, float distFar, float blendFactor);
    void SetupDofRadius(float radius);
    void SetupDofFocusRange(float range);
    // True: both regimes off and the record stopped; false: "ingame" on
    // cameras 0 and 1 and the cinematic regime enabled.
    void ForceDisableDof(bool disable);

    uint32_t GetFlags() const { return m_flags; }
    int32_t GetStateCount() const { return m_states.Count(); }
    const gsDOF_STATE& GetState(int32_t camera) const { return m_states[camera]; }
    const gsDOF_STATE& GetOverride(int32_t camera) const { return m_overrides[camera]; }
    const gsCIN_DOF& GetCinDof() const { return m_cin; }
    float GetSavedNear() const { return m_savedNear; }
    float GetSavedFar() const { return m_savedFar; }
    const dsSTRING& GetPresetSet() const { return m_presetSet; }
    // Back to no states, no presets and the constructor values.
    void Reset();

private:
    void StartTransition(float distNear, float focus, float distFar, float range, float time);
    // The distance from camera 0 to the followed object; false without one.
    bool FollowedDistance(float& distance);

    gsCIN_DOF m_cin;
    dsVECTOR<gsDOF_STATE> m_states;
    dsVECTOR<gsDOF_STATE> m_overrides;
    uint32_t m_flags = 0;
    float m_savedFar = 0.0f;
    float m_savedNear = 0.0f;
    dsSTRING m_presetSet;
    const gsDOF_PRESETS* m_presets = nullptr;
};

// The program's depth of field, run by the effect actor.
gsDOF& gsGetDof();
