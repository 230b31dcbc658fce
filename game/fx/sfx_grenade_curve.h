// The grenade's trajectory preview "sfx_grenade_curve" (under
// "sfx_pointer"): while a local player aims a grenade it shows the flight
// path, places a marker entity where the path meets the world and tells
// the grenade weapon that landing point ("grenade__set_target",
// dro_grenade.h), so that a throw from the same camera flies to it.
//
// Keys after the pointer's (with these defaults here): "pathMaxPoints" (0,
// the samples), "pathDeltaTime" (0, seconds between samples),
// "nameCdtPointer" (the marker's class; empty: no marker),
// "isHidden" (false: true hides the effect on every update),
// "nPointsShowIfNoCdt" (0: the points kept when the path hits nothing; 0
// keeps all). A "pathMaxPoints" of 0 or below, a "pathDeltaTime" at or
// below 0, or a marker class that is not registered is reported on stderr;
// such a curve shows nothing and hands no landing point, so the throw flies
// without a target.
//
// The path (droSampleGrenadePath): a parabola under 0.93 times the gravity
// at the start, begun again at the first sample where the gravity differs
// (by 1e-6 in any component) with the velocity reached; in zero gravity it
// runs straight.
//
// Each update while shown and not hidden, for a holder that is a local
// player: the curve and its marker are hidden in the other local player's
// view, the throw is asked of the weapon ("grenade__get_throw_params", a
// wsTHROW_PARAMS the player weapon fills), the path sampled and its query
// queued (the pointer's path query, never waited for). The query's
// completion cuts the path at the hit (hit index k above 0 keeps points
// 0..k-1), hands the hit to the weapon, and places the marker 0.15 off the
// surface facing its normal (up for a hit without face geometry); without
// a hit the marker hides and only the
// first "nPointsShowIfNoCdt" points stay, the second half of them fading
// out (point i of n gets opacity (n - i) / (pathMaxPoints / 2)). The
// completion logs "grenade curve: N points, lands at (X, Y, Z)" once per
// showing, at its first hit.
//
// The path, the drawn points and the completion take the effect path lock
// (dro_fx_path_lock.h); the drawn vertices are written under the effects
// lock inside it.
//
// Main thread (completions come with the collision world's collection).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/fx/sfx_pointer.h"
#include "engine/m3d/m3d_vector.h"

class wpnWEAPON;

inline constexpr const char droSFX_GRENADE_CURVE_CLASS[] = "sfx_grenade_curve";

// The share of the gravity the path falls by.
inline constexpr float droGRENADE_CURVE_GRAVITY = 0.93f;
// How far off the surface the marker sits.
inline constexpr float droGRENADE_MARKER_OFFSET = 0.15f;

using droGRAVITY_AT = m3dV (*)(const m3dV& position);

// The path from P with velocity V: `count` samples `dt` apart (nothing for a
// count of 0 or below), under the gravity the function gives (see the top).
void droSampleGrenadePath(const m3dV& start, const m3dV& velocity, int32_t count, float dt, droGRAVITY_AT gravity,
                          std::vector<sfxPOINTER_PATH_POINT>& out);
// Keeps the first `keep` points when 0 < keep < size.
void droCutGrenadePath(std::vector<sfxPOINTER_PATH_POINT>& path, int32_t keep);
// The fading tail: drawn point i from count / 2 on gets opacity
// (count - i) / (pathMaxPoints / 2).
void droFadeGrenadeTail(std::vector<sfxPOINTER_VERTEX>& drawn, int32_t pathMaxPoints);

class droSFX_GRENADE_CURVE_DESC : public sfxPOINTER_DESC {
public:
    droSFX_GRENADE_CURVE_DESC();
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    // The path keys are usable (reported once when not).
    bool HasUsablePath() const;

    dsSTRID nameCdtPointer;
    bool isHidden = false;
    int32_t nPointsShowIfNoCdt = 0;

private:
    void SetCurveDefaults();
    mutable bool m_reported = false;
};

// The path's filter: query flags 0, groups 0xFFFFD7F7, type 4; refuses
// the grenade item's instance and its holder's.
class droGRENADE_CURVE_FILTER final : public cdtFILTER {
public:
    static constexpr uint32_t GROUP_MASK = 0xFFFFD7F7u;
    static constexpr uint64_t TYPE_MASK = 4;
    droGRENADE_CURVE_FILTER() : cdtFILTER(0, GROUP_MASK, TYPE_MASK) {}
    bool AcceptInstance(objINSTANCE* instance) override;

    objINSTANCE* secondIgnored = nullptr;
};

class droSFX_GRENADE_CURVE : public sfxPOINTER, public sfxPOINTER_QUERY_DONE {
public:
    droSFX_GRENADE_CURVE(sfxDESC* desc, dsSTRID name);
    // Asks the actor manager to remove the marker.
    ~droSFX_GRENADE_CURVE() override;

    // The owner: the grenade item. Makes the marker (once, "grenade_pointer",
    // hidden) and sets the filter's two refused instances.
    void Init(entENTITY* owner) override;
    // Aiming starts: active, the effect started when it was not running
    // (its list updates running effects only), the marker shown to the
    // holder's view, the effect shown when it was hidden.
    void ShowCurve();
    // Aiming ends: inactive, the marker hidden, the path emptied, the
    // effect hidden in all views.
    void HideCurve();
    // -1 both views, 0 or 1 that view: the curve and the marker leave it.
    void HideCurveInView(int32_t view);
    // Whether the curve is drawn in the view: active and not hidden there.
    bool IsShownInView(int32_t view) const;
    // The per-frame update (see the top), then the drawn points.
    void UpdateVisibility() override;
    void UpdateGeometry() override { BuildDrawPoints(); }
    void UpdateTexCoords() override {}
    // The drawn points from the path (u along it, opacity the point's w),
    // the tail faded when the last query hit nothing.
    void BuildDrawPoints();
    // The throw asked of the weapon, then RecomputeFrom.
    void Recompute();
    // Samples the path and queues its query; without collision testing the
    // marker hides, the tail is cut and noHit set.
    void RecomputeFrom(const m3dV& start, const m3dV& velocity);
    // The query's completion (see the top).
    void Run(const sfxPOINTER_QUERY_RESULT& result) override;

    m3dV FirstPoint() const;
    m3dV LastPoint() const;
    std::vector<sfxPOINTER_PATH_POINT> PathPoints() const;
    bool IsActive() const { return m_active; }
    bool HasNoHit() const { return m_noHit; }
    entENTITY* GetMarker() const { return m_marker.Get(); }
    const droGRENADE_CURVE_FILTER& Filter() const { return m_filter; }
    const droSFX_GRENADE_CURVE_DESC* CurveDesc() const;
    // The gravity the sampling reads (droGrenadeGravityAt by default).
    void SetGravityFunction(droGRAVITY_AT gravity) { m_gravity = gravity; }

private:
    wpnWEAPON* Weapon() const;
    int32_t HolderView() const;
    void ShowMarker();
    void HideMarker();
    // Keeps the first nPointsShowIfNoCdt points and marks noHit.
    void KeepNoHitPoints();

    std::vector<sfxPOINTER_PATH_POINT> m_path;
    dsWEAK_REF<entENTITY> m_marker;
    droGRENADE_CURVE_FILTER m_filter;
    droGRAVITY_AT m_gravity;
    bool m_active = false;
    bool m_noHit = false;
    bool m_logged = false;
    // The marker's class is not registered: the curve shows nothing.
    bool m_markerMissing = false;
};

// Registers "sfx_grenade_curve" under "sfx_pointer"; true without the
// effect registry.
bool droRegisterGrenadeCurve();
