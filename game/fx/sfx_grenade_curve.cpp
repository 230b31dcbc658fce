/*
 * Samples a grenade's flight as a chain of parabola pieces, queues a collision query along it and
 * turns the answer into drawn vertices and a marker at the landing point. UpdateVisibility drives
 * the frame: Recompute asks the weapon for the throw, RecomputeFrom refills m_path and queues the
 * query, and BuildDrawPoints copies the path to the vertices. Run comes later with the answer,
 * cuts m_path, places the marker and rebuilds the vertices. m_path is shared by all of these, so
 * they hold the effect path lock, which is recursive because they call one another while holding
 * it.
 */
#include "game/fx/sfx_grenade_curve.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/player/plr_names.h"
#include "engine/player/ws_plr_weapon.h"
#include "engine/ps/ps_section.h"
#include "game/fx/dro_fx_path_lock.h"
#include "game/fx/dro_grenade.h"

namespace {

constexpr float kCurveGravityChange = 1e-6f;

// Null, or an object already dead or on its way out, counts as not live. The marker is held by a
// weak reference and can be removed elsewhere, so this test stands before the calls that show,
// hide or remove it.
bool CurveIsLive(const iaOBJECT* object)
{
    return object && (object->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)) == 0;
}

// Tests component by component instead of by length: (0, -9, 0) and (0, -9, 0.00001) differ,
// because 0.00001 in z alone is above the threshold.
bool CurveGravityDiffers(const m3dV& a, const m3dV& b)
{
    return std::fabs(a.x - b.x) >= kCurveGravityChange || std::fabs(a.y - b.y) >= kCurveGravityChange ||
           std::fabs(a.z - b.z) >= kCurveGravityChange;
}

}   // namespace

// Positions are computed from the start of the current piece, not summed step by step. From the
// origin at 10 along x, with dt 0.1 and a scaled gravity of -9.3 in y, the first three samples are
// (0, 0), (1, -0.0465) and (2, -0.186). A null gravity function gives a straight line.
void droSampleGrenadePath(const m3dV& start, const m3dV& velocity, int32_t count, float dt, droGRAVITY_AT gravity,
                          std::vector<sfxPOINTER_PATH_POINT>& out)
{
    if (count <= 0) {
        out.clear();
        return;
    }
    // Every point is written below: a path of the same length is reused as it is.
    out.resize(size_t(count));
    m3dV p = start;
    m3dV v = velocity;
    m3dV a = gravity ? gravity(p) * droGRENADE_CURVE_GRAVITY : m3dV{0.0f, 0.0f, 0.0f};
    float t = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const m3dV point = p + v * t + a * (0.5f * t * t);
        // The 1.0 is the point's w, which BuildDrawPoints takes as its opacity.
        out[size_t(i)] = sfxPOINTER_PATH_POINT{point, 1.0f};
        t += dt;
        const m3dV next = gravity ? gravity(point) * droGRENADE_CURVE_GRAVITY : m3dV{0.0f, 0.0f, 0.0f};
        if (CurveGravityDiffers(next, a)) {
            // The parabola starts again here with the velocity reached.
            v = v + a * t;
            p = point;
            a = next;
            // Starts at dt, not 0: the current sample is already stored and is now the piece's
            // origin, so 0 would store it twice.
            t = dt;
        }
    }
}

// A keep of 0, below 0 or past the end leaves the path whole, so callers pass a hit index or a key
// unchecked. Of 10 points, keep 4 leaves points 0 to 3.
void droCutGrenadePath(std::vector<sfxPOINTER_PATH_POINT>& path, int32_t keep)
{
    if (keep > 0 && size_t(keep) < path.size())
        path.resize(size_t(keep));
}

// The divisor comes from the full sample count, not from the drawn count, so a shortened path
// starts its fade lower. With pathMaxPoints 20 and 10 points drawn, points 0 to 4 keep their
// opacity, point 5 gets 0.5 and point 9 gets 0.1.
void droFadeGrenadeTail(std::vector<sfxPOINTER_VERTEX>& drawn, int32_t pathMaxPoints)
{
    if (pathMaxPoints <= 0)
        return;
    const int32_t count = int32_t(drawn.size());
    const float half = float(pathMaxPoints) * 0.5f;
    for (int32_t i = count / 2; i < count; ++i)
        drawn[size_t(i)].alpha = float(count - i) / half;
}

// --- the description ------------------------------------------------------------------------

droSFX_GRENADE_CURVE_DESC::droSFX_GRENADE_CURVE_DESC() { SetCurveDefaults(); }

// These three fields are inherited. AssignKeys calls this again after copying from the pointer
// kind, since that copy would otherwise bring in the other description's values.
void droSFX_GRENADE_CURVE_DESC::SetCurveDefaults()
{
    pathMaxPoints = 0;
    pathDeltaTime = 0.0f;
    isShowNoCD = false;
}

sfxEFFECT* droSFX_GRENADE_CURVE_DESC::CreateEffect(dsSTRID name) { return new droSFX_GRENADE_CURVE(this, name); }

// Each key is read with the field's present value as its default, so a key missing from the
// section keeps what was assigned before.
void droSFX_GRENADE_CURVE_DESC::Load(const psSECTION& section)
{
    sfxPOINTER_DESC::Load(section);
    if (section.IsNull())
        return;
    nameCdtPointer = section.GetStrIdDef("nameCdtPointer", nameCdtPointer);
    isHidden = section.GetBoolDef("isHidden", isHidden) != 0;
    nPointsShowIfNoCdt = section.GetIntDef("nPointsShowIfNoCdt", nPointsShowIfNoCdt);
    // Newly loaded keys may be unusable in a new way, so the report is allowed once more.
    m_reported = false;
}

void droSFX_GRENADE_CURVE_DESC::AssignKeys(const sfxDESC& from)
{
    // The whole-object copy takes m_reported along: a copy of a description that has already
    // reported stays quiet until its next Load.
    if (const auto* same = dynamic_cast<const droSFX_GRENADE_CURVE_DESC*>(&from)) {
        *this = *same;
        return;
    }
    // From the pointer kind (the registration): its keys, the path keys
    // keep this kind's defaults.
    sfxPOINTER_DESC::AssignKeys(from);
    SetCurveDefaults();
}

dsCLASS_MASK& droSFX_GRENADE_CURVE_DESC::ClassMask()
{
    // Built on first use, so registration can take its address whatever the order of static
    // initialisation.
    static dsCLASS_MASK mask;
    return mask;
}

// Asked on every resampling, which is why the message is held back by a flag; the flag is mutable
// because the test is const. A NaN time step fails the comparison and counts as unusable.
bool droSFX_GRENADE_CURVE_DESC::HasUsablePath() const
{
    const bool usable = pathMaxPoints > 0 && pathDeltaTime > 0.0f;
    if (!usable && !m_reported) {
        m_reported = true;
        std::fprintf(stderr, "grenade curve: pathMaxPoints %d and pathDeltaTime %g give no path; nothing is shown\n",
                     int(pathMaxPoints), double(pathDeltaTime));
    }
    return usable;
}

// --- the filter -----------------------------------------------------------------------------

bool droGRENADE_CURVE_FILTER::AcceptInstance(objINSTANCE* instance)
{
    return instance != secondIgnored && cdtFILTER::AcceptInstance(instance);
}

// --- the effect -----------------------------------------------------------------------------

droSFX_GRENADE_CURVE::droSFX_GRENADE_CURVE(sfxDESC* desc, dsSTRID name)
    : sfxPOINTER(desc, name), m_gravity(&droGrenadeGravityAt)
{
}

droSFX_GRENADE_CURVE::~droSFX_GRENADE_CURVE()
{
    // The weak reference may already be empty, or the marker already on its way out; then no
    // second removal is asked for.
    entENTITY* marker = m_marker.Get();
    if (CurveIsLive(marker))
        iaMANAGER::Get().RemoveObject(marker, nullptr);
    m_marker.Set(nullptr);
}

const droSFX_GRENADE_CURVE_DESC* droSFX_GRENADE_CURVE::CurveDesc() const
{
    return dynamic_cast<const droSFX_GRENADE_CURVE_DESC*>(GetDesc());
}

wpnWEAPON* droSFX_GRENADE_CURVE::Weapon() const
{
    entENTITY* owner = GetOwner();
    return owner ? wpnFindWeapon(owner) : nullptr;
}

// Gives a value below 0 when there is no weapon or its holder is not a local player, so callers
// must test the sign before using it as a view number.
int32_t droSFX_GRENADE_CURVE::HolderView() const
{
    const wpnWEAPON* weapon = Weapon();
    return weapon ? sysGetLocalPlayerIndex(weapon->GetHolder()) : -1;
}

void droSFX_GRENADE_CURVE::Init(entENTITY* owner)
{
    sfxPOINTER::Init(owner);
    const droSFX_GRENADE_CURVE_DESC* desc = CurveDesc();
    // The test of m_marker keeps a second Init from making a second marker. An empty class name
    // skips the block without setting m_markerMissing, so the curve still works, just without a
    // marker.
    if (desc && !m_marker.Get() && desc->nameCdtPointer.IsValid() && !desc->nameCdtPointer.IsEmpty()) {
        const BRAND_KIND* brand = iaGetActorBrand();
        const char* cls = desc->nameCdtPointer.GetStr();
        if (!brand || !brand->FindDesc(cls)) {
            m_markerMissing = true;
            std::fprintf(stderr, "grenade curve: the marker class \"%s\" is not registered; nothing is shown\n", cls);
        } else {
            entINST_PARAMS params;
            params.name = dsSTRING("grenade_pointer");
            if (entENTITY* marker = entCreateEntity(objGetScene(), cls, "", &params, 0)) {
                marker->Hide();
                m_marker.Set(marker);
            }
        }
    }
    // The path begins at the grenade and the hand that holds it, so without these two exceptions
    // it could end on their own bodies.
    m_filter.ignoredInstance = owner ? owner->GetInstance() : nullptr;
    const wpnWEAPON* weapon = Weapon();
    m_filter.secondIgnored = weapon ? entInstanceOf(weapon->GetHolder()) : nullptr;
}

void droSFX_GRENADE_CURVE::ShowMarker()
{
    entENTITY* marker = m_marker.Get();
    if (!CurveIsLive(marker))
        return;
    marker->Show();
    const int32_t view = HolderView();
    if (view >= 0)
        marker->ShowToCamera(view);
}

void droSFX_GRENADE_CURVE::HideMarker()
{
    entENTITY* marker = m_marker.Get();
    if (CurveIsLive(marker))
        marker->Hide();
}

// Clearing m_logged allows one landing message for this showing.
void droSFX_GRENADE_CURVE::ShowCurve()
{
    m_active = true;
    m_logged = false;
    // The effect list updates running effects only.
    if (!IsRunning())
        Start();
    ShowMarker();
    if (flags & sfxFLAG_HIDDEN) {
        flags &= uint8_t(~sfxFLAG_HIDDEN);
        Show(-1);
    }
}

// m_active drops under the lock, so an answer still on its way finds it false in Run and cannot
// bring the marker back. Rebuilding from the emptied path sets the vertex count to 0.
void droSFX_GRENADE_CURVE::HideCurve()
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    m_active = false;
    HideMarker();
    m_path.clear();
    BuildDrawPoints();
    HideAll();
}

// View numbers other than -1, 0 and 1 match nothing and change nothing.
void droSFX_GRENADE_CURVE::HideCurveInView(int32_t view)
{
    entENTITY* marker = m_marker.Get();
    for (int32_t each = 0; each < 2; ++each) {
        if (view != -1 && view != each)
            continue;
        HideInView(each);
        if (CurveIsLive(marker))
            marker->HideFromCamera(each);
    }
}

bool droSFX_GRENADE_CURVE::IsShownInView(int32_t view) const
{
    if (!m_active || (flags & sfxFLAG_HIDDEN))
        return false;
    if (view == 0)
        return !(flags & sfxFLAG_HIDDEN_VIEW0);
    if (view == 1)
        return !(flags & sfxFLAG_HIDDEN_VIEW1);
    return false;
}

void droSFX_GRENADE_CURVE::UpdateVisibility()
{
    if ((flags & sfxFLAG_HIDDEN) || !m_active)
        return;
    const droSFX_GRENADE_CURVE_DESC* desc = CurveDesc();
    if (desc && desc->isHidden) {
        // This also clears m_active, so later updates stop at the first test until ShowCurve is
        // called again.
        HideCurve();
        return;
    }
    const wpnWEAPON* weapon = Weapon();
    iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
    const int32_t holderView = sysGetLocalPlayerIndex(holder);
    if (holderView < 0)
        return;
    // Only the throwing player sees the curve and its marker.
    for (int32_t view = 0; view < 2; ++view) {
        const uint8_t bit = view == 0 ? sfxFLAG_HIDDEN_VIEW0 : sfxFLAG_HIDDEN_VIEW1;
        // The bit test avoids hiding the view again every frame, and views without a camera are
        // passed over.
        if (!(flags & bit) && gsGetCamera(view) && view != holderView)
            HideCurveInView(view);
    }
    // The weapon may have had no holder at Init, so the refused instance is filled in here once
    // one is known.
    if (!m_filter.secondIgnored)
        m_filter.secondIgnored = entInstanceOf(holder);
    Recompute();
    BuildDrawPoints();
}

void droSFX_GRENADE_CURVE::Recompute()
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    wpnWEAPON* weapon = Weapon();
    if (!weapon)
        return;
    wsTHROW_PARAMS throwParams;
    // The parameters are read right after this call, so the weapon has to fill them before Notify
    // returns. A direction of (0, 0.6, 0.8) at speed 15 becomes the velocity (0, 9, 12).
    weapon->Notify(plrGetNames().grenadeGetThrowParams, &throwParams);
    RecomputeFrom(throwParams.position, throwParams.direction * throwParams.speed);
}

void droSFX_GRENADE_CURVE::KeepNoHitPoints()
{
    const droSFX_GRENADE_CURVE_DESC* desc = CurveDesc();
    if (desc)
        droCutGrenadePath(m_path, desc->nPointsShowIfNoCdt);
    m_noHit = true;
}

void droSFX_GRENADE_CURVE::RecomputeFrom(const m3dV& start, const m3dV& velocity)
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    const droSFX_GRENADE_CURVE_DESC* desc = CurveDesc();
    if (!desc || !desc->HasUsablePath() || m_markerMissing) {
        // A curve that cannot be built shows nothing and hands no target.
        m_path.clear();
        return;
    }
    droSampleGrenadePath(start, velocity, desc->pathMaxPoints, desc->pathDeltaTime, m_gravity, m_path);
    // When the query is queued, m_noHit keeps the last answer's value, so the tail is drawn by
    // that answer until Run replaces it. When it is not queued, no completion will follow and the
    // path is treated as a miss at once.
    if (QueryPath(m_path, &m_filter, this))
        return;
    HideMarker();
    KeepNoHitPoints();
}

void droSFX_GRENADE_CURVE::Run(const sfxPOINTER_QUERY_RESULT& result)
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    // The curve may have been hidden between queueing the query and its answer.
    if (!m_active)
        return;
    droCutGrenadePath(m_path, result.hitIndex);
    const bool hit = result.hit.IsHit();
    if (hit)
        if (wpnWEAPON* weapon = Weapon())
            weapon->Notify(droGrenadeSetTargetId(), const_cast<cdtRESULT*>(&result.hit));
    if (hit) {
        // A hit without face geometry (a point result) is still the
        // landing point: the marker then faces straight up.
        m3dV normal{0.0f, 1.0f, 0.0f};
        if (!result.hit.GetNormal(normal) || !normal.Normalize())
            normal = m3dV{0.0f, 1.0f, 0.0f};
        entENTITY* marker = m_marker.Get();
        if (CurveIsLive(marker)) {
            const int32_t view = HolderView();
            // For a view below 0 this picks view 0's bit, but the test of the view below then
            // leaves the marker alone.
            const uint8_t bit = view == 1 ? sfxFLAG_HIDDEN_VIEW1 : sfxFLAG_HIDDEN_VIEW0;
            if (view >= 0 && !(flags & bit))
                ShowMarker();
            m3dMATR placement;
            // A hit at (4, 0, 7) on level ground puts the marker at (4, 0.15, 7). The offset keeps
            // it from lying in the surface itself.
            placement.BuildBasis(result.hit.point + normal * droGRENADE_MARKER_OFFSET, normal);
            if (objINSTANCE* instance = marker->GetInstance())
                instance->SetMatrix(placement);
        }
        m_noHit = false;
        if (!m_logged) {
            m_logged = true;
            const m3dV& at = result.hit.point;
            char line[128];
            std::snprintf(line, sizeof line, "grenade curve: %d points, lands at (%.2f, %.2f, %.2f)\n",
                          int(m_path.size()), double(at.x), double(at.y), double(at.z));
            osDebugPrint(line);
        }
    } else {
        HideMarker();
        KeepNoHitPoints();
    }
    BuildDrawPoints();
}

// u runs evenly by index, not by distance: five points get 0, 0.25, 0.5, 0.75 and 1. A single
// point gets 0, which avoids dividing by zero.
void droSFX_GRENADE_CURVE::BuildDrawPoints()
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    std::vector<sfxPOINTER_VERTEX> drawn(m_path.size());
    const size_t count = m_path.size();
    for (size_t i = 0; i < count; ++i) {
        drawn[i].position = m_path[i].position;
        drawn[i].u = count > 1 ? float(i) / float(count - 1) : 0.0f;
        drawn[i].alpha = m_path[i].w;
    }
    const droSFX_GRENADE_CURVE_DESC* desc = CurveDesc();
    if (m_noHit && desc)
        droFadeGrenadeTail(drawn, desc->pathMaxPoints);
    // Taken after the path lock and held just for the copy. Code that needs both locks must keep
    // this order, or two threads could block each other.
    std::lock_guard<std::recursive_mutex> effects(sfxEffectsLock());
    m_vertices.Resize(int32_t(count));
    for (size_t i = 0; i < count; ++i)
        m_vertices[int32_t(i)] = drawn[i];
    m_vertexCount = int32_t(count);
}

// An empty path gives the origin, which a caller cannot tell from a path that really starts there.
m3dV droSFX_GRENADE_CURVE::FirstPoint() const
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    return m_path.empty() ? m3dV{0.0f, 0.0f, 0.0f} : m_path.front().position;
}

m3dV droSFX_GRENADE_CURVE::LastPoint() const
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    return m_path.empty() ? m3dV{0.0f, 0.0f, 0.0f} : m_path.back().position;
}

// Returns a copy, so the caller can read it after the lock is released.
std::vector<sfxPOINTER_PATH_POINT> droSFX_GRENADE_CURVE::PathPoints() const
{
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    return m_path;
}

bool droRegisterGrenadeCurve()
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    if (!registry)
        return true;
    // The pointer kind is named as the parent below, so it has to be registered first.
    if (!sfxRegisterPointer())
        return false;
    // The lookup makes repeated calls harmless, and the same lookup at the end decides the result.
    if (!registry->FindDesc(droSFX_GRENADE_CURVE_CLASS))
        sfxRegisterKind<droSFX_GRENADE_CURVE_DESC>(droSFX_GRENADE_CURVE_CLASS, "sfx_pointer",
                                                   &sfxPOINTER_DESC::ClassMask());
    return registry->FindDesc(droSFX_GRENADE_CURVE_CLASS) != nullptr;
}
