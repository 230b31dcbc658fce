// The player cursor "plr_cursor" (plrCURSOR, class under "prop_ent",
// registered by plrRegisterCursor): what the player's crosshair is on.
//
// The aim line starts at the view's position plus its forward axis times
// the camera offset (the player camera's distance behind its pivot, so
// nothing between the camera and the player is hit) and runs 500 along the
// forward axis; the view is the player camera's, or the one its fly camera
// flies while that is on (the owner's own, else its "DbgCam"'s; the
// render camera of its view). GetAimHit casts a ray along it,
// GetSweepHit a sphere of radius 0.2, both with the description's
// "nameRefine" filter (a registered refine filter; the default filter
// cdtCURSOR_FILTER, plr_cursor_filter.h, for an empty or unknown name) that
// never hits the owner's own instance, nor, when the filter derives from
// cdtCURSOR_FILTER, an instance named in "ignoreNames". A
// miss gives a point record at the line's end, distance 500, no instance.
// Each cast runs once a frame (gsFRAME_STATE::GetFrameCounter) while its
// result is a live hit; a miss or a hit that died recasts at the next
// request. Update refreshes the ray and stores its distance plus the
// camera offset as the UI's cursor distance (uiSetCursorDistance).
//
// Without a player camera the queries cast nothing and give what was
// stored (SetAimHit, for tests and tools).
//
// Main thread only.
#pragma once

#include <memory>

#include "engine/actor/prop_base.h"
#include "engine/col/cdt_filter.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;

inline constexpr float plrCURSOR_RAY_LENGTH = 500.0f;
inline constexpr float plrCURSOR_SWEEP_RADIUS = 0.2f;

class plrCURSOR_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // "nameRefine" and "ignoreNames" (an array of instance names); a
    // missing key keeps the value held.
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRID nameRefine;
    // Names of instances the cursor passes through.
    dsVECTOR<dsSTRING> ignoreNames;

    static dsCLASS_MASK s_classMask;
};

class plrCURSOR : public propENT {
public:
    // The filter of "nameRefine" (else a cdtCURSOR_FILTER), ignoring the
    // owner's instance and, a cursor filter, told of this cursor; true.
    bool Init() override;
    // The ray, then the UI's cursor distance.
    void Update() override;

    // The ray hit of this frame (see the top).
    const entHIT_INFO& GetAimHit();
    // The sweep hit of this frame.
    const entHIT_INFO& GetSweepHit();
    // The next sweep starts afresh.
    void ResetSweepQuery();
    // The next aim request casts again (the stored hit is forgotten).
    void ResetQuery();
    // Stores the hit as this frame's ray hit.
    void SetAimHit(const entHIT_INFO& hit);
    // The distance to the aimed point as the UI gets it: the ray hit's
    // distance plus the camera offset.
    float GetAimDistance();
    cdtFILTER* GetFilter() const { return m_filter.get(); }

private:
    // The aim line; false without a player camera.
    bool AimLine(m3dV& start, m3dV& direction, float& offset);
    // The owner's player camera, looked up once.
    propBASE* Camera();

    propBASE* m_camera = nullptr;
    bool m_cameraLooked = false;
    entHIT_INFO m_rayHit;
    entHIT_INFO m_sweepHit;
    std::unique_ptr<cdtFILTER> m_filter;
    int32_t m_rayFrame = -1;
    int32_t m_sweepFrame = -1;
    bool m_rayMissed = true;
    bool m_sweepMissed = true;
};

// Registers "plr_cursor" under "prop_ent" (kept when registered already);
// false without "prop_ent".
bool plrRegisterCursorClass();
// The first cursor of the entity's property tree; null without one.
plrCURSOR* plrFindCursor(iaIACTOR* entity);
