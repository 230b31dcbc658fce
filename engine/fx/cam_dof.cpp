/*
 * Works out the depth of field frame by frame and sends it to the post-processing store in one of
 * two regimes. In the preset regime each camera has a state whose focus moves towards a target; in
 * the cinematic regime one set of curves, optionally following an object, serves all slots.
 * FLAG_PRESET wins when both flags are set, and StartTransition clears it to hand control to the
 * curves. RebuildDofStates has to create the camera states before presets can be applied, and
 * UpdateDof then advances whichever regime is on.
 */
#include "engine/fx/cam_dof.h"

#include <algorithm>

#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kDofTiny = 0.000001f;
// Both speeds of a move at 0: the factor used instead.
constexpr float kDofDefaultSpeed = 10.0f;
// A target nearer than this to the move's start keeps one speed.
constexpr float kDofOneSpeedSpan = 100.0f;
constexpr const char* kDofInGame = "ingame";

// std::clamp needs its lower bound first, so the bounds are sorted here and callers may pass them
// in either order: Between(12, 10, 0) is 10.
float Between(float value, float a, float b) { return std::clamp(value, std::min(a, b), std::max(a, b)); }

// A two-key curve: `from` at 0, `to` at `time`.
gsDOF_CURVE Transition(float from, float to, float time)
{
    gsDOF_CURVE curve(new dsREF_OBJECT<m3dSPL_LINEAR1D>());
    curve->SetKeyCount(2);
    curve->SetKey(0, 0.0f, from);
    curve->SetKey(1, time, to);
    return curve;
}

bool IsNullName(dsSTRID name) { return !name.IsValid() || name.IsEmpty(); }

}   // namespace

// --- settings and presets ------------------------------------------------------------------

void gsDOF_SETTINGS::Read(const psSECTION& preset, dsSTRID presetName)
{
    distNear = preset.GetFloatDef("near", 0.0f);
    distFar = preset.GetFloatDef("far", 0.0f);
    maxDistFar = preset.GetFloatDef("max_far", 0.0f);
    distFocus = preset.GetFloatDef("focus", 0.0f);
    rangeFocus = preset.GetFloatDef("range_focus", 0.0f);
    startSpeed = preset.GetFloatDef("startSpeed", 0.0f);
    endSpeed = preset.GetFloatDef("endSpeed", 0.0f);
    radius = preset.GetFloatDef("radius", 0.0f);
    clamp = preset.GetFloatDef("clamp", 0.0f);
    blendFactor = preset.GetFloatDef("blendFactor", 0.0f);
    // Assigned, not merged, so flags from an earlier read are gone. FLAG_LOADED marks a preset
    // that was really read; Find and SetDofPreset accept no other.
    flags = FLAG_LOADED;
    if (preset.GetBoolDef("isDynamic", 0))
        flags |= FLAG_DYNAMIC;
    if (preset.GetBoolDef("isDynNear", 0))
        flags |= FLAG_DYN_NEAR;
    if (preset.GetBoolDef("isDynFar", 0))
        flags |= FLAG_DYN_FAR;
    name = presetName;
}

void gsDOF_PRESETS::Read(const psSECTION& dofParams)
{
    m_sets.Clear();
    for (int s = 0; s < dofParams.Count(); ++s) {
        psSECTION setSection;
        if (!psDataToSection(dofParams.GetValueAt(s), setSection))
            continue;
        SET set;
        const dsSTRID setName = dofParams.GetKeyName(s);
        set.name = dsSTRING(setName.IsValid() ? setName.GetStr() : "");
        for (int p = 0; p < setSection.Count(); ++p) {
            psSECTION presetSection;
            if (!psDataToSection(setSection.GetValueAt(p), presetSection))
                continue;
            gsDOF_SETTINGS& preset = set.presets.PushDefault();
            preset.Read(presetSection, setSection.GetKeyName(p));
        }
        bool replaced = false;
        for (SET& old : m_sets)
            if (old.name == set.name) {
                // A later set of the same name takes the earlier one's place as a whole; their
                // presets are not merged.
                old = set;
                replaced = true;
            }
        if (!replaced)
            m_sets.Push(set);
    }
}

const gsDOF_PRESETS::SET* gsDOF_PRESETS::FindSet(const char* name) const
{
    for (const SET& set : m_sets)
        if (set.name == name)
            return &set;
    return nullptr;
}

const gsDOF_SETTINGS& gsDOF_PRESETS::Find(const char* set, dsSTRID name) const
{
    // Returned by reference when nothing matches, so callers test FLAG_LOADED rather than a null
    // pointer. A found preset points into m_sets and is good only until the next Read.
    static const gsDOF_SETTINGS notFound;
    const SET* defaults = FindSet("default");
    const SET* chosen = FindSet(set ? set : "");
    if (!chosen)
        chosen = defaults;
    // The chosen set is searched first and "default" second, so a set needs to hold only the
    // presets in which it differs. An unknown set name searches "default" alone.
    for (const SET* list : {chosen, defaults}) {
        if (!list)
            continue;
        for (const gsDOF_SETTINGS& preset : list->presets)
            if (preset.name == name && (preset.flags & gsDOF_SETTINGS::FLAG_LOADED))
                return preset;
    }
    return notFound;
}

// --- the focus move --------------------------------------------------------------------------

void gsDOF_STATE::ApproachFocus(float frameTime)
{
    // The target is first held between the far distance and `clamp`, then between near and far, so
    // the focus may settle short of the requested target.
    const float limited = Between(Between(target, distFar, clamp), distNear, distFar);
    timer += frameTime;
    float s = startSpeed, e = endSpeed;
    if (m3dAbs(previous - target) < kDofOneSpeedSpan)
        s = e = std::min(s, e);
    if (s < kDofTiny && e < kDofTiny)
        s = e = kDofDefaultSpeed;
    float k = (s + e) * 0.5f;
    if (m3dAbs(previous - target) > kDofTiny)
        k = previous > limited ? m3dRemapClamped(e, s, target, previous, distFocus)
                               : m3dRemapClamped(e, s, previous, target, distFocus);
    const float old = distFocus;
    // The timer keeps growing while the remaining distance shrinks, so the move speeds up, and the
    // outer Between stops it from overshooting. From 200 to 100 with k at 10 and frames of 0.05:
    // the first frame covers half the way, to 150, and the second has a factor of 1 and lands on
    // 100.
    distFocus = Between(old + (limited - old) * timer * k, old, limited);
}

// --- the regimes -----------------------------------------------------------------------------

void gsDOF::RebuildDofStates(int32_t cameraCount)
{
    m_states.Clear();
    m_overrides.Clear();
    for (int32_t i = 0; i < cameraCount; ++i) {
        m_states.PushDefault();
        m_overrides.PushDefault();
        // Both entries for the camera must exist by now, because SetDofPreset checks its index
        // against m_states and then reads m_overrides at the same index.
        SetDofPreset(dsSTRID(kDofInGame), i);
    }
    // Camera 0's range is remembered because UpdateDof writes it into each state that makes a
    // non-dynamic move.
    if (m_states.Count() > 0) {
        m_savedNear = m_states[0].distNear;
        m_savedFar = m_states[0].distFar;
    }
}

void gsDOF::SetDofPreset(dsSTRID name, int32_t camera)
{
    if (camera < 0 || camera >= m_states.Count())
        return;
    const gsDOF_SETTINGS* source = nullptr;
    dsSTRID used;
    // No name means "back to normal": the values a script set through SetupDof if there are any,
    // else the "ingame" preset. For the scripted values `used` stays unset, so the state carries
    // no preset name.
    if (IsNullName(name) && (m_overrides[camera].flags & gsDOF_SETTINGS::FLAG_SCRIPTED)) {
        source = &m_overrides[camera];
    } else {
        used = IsNullName(name) ? dsSTRID(kDofInGame) : name;
        if (!m_presets)
            return;
        source = &m_presets->Find(m_presetSet.CStr(), used);
        // An unknown preset leaves the camera's state and the current regime as they were.
        if (!(source->flags & gsDOF_SETTINGS::FLAG_LOADED))
            return;
    }
    gsDOF_STATE& state = m_states[camera];
    // Only the target comes from the preset; distFocus itself is kept, so the focus travels from
    // where it is now instead of jumping.
    state.previous = state.distFocus;
    state.target = source->distFocus;
    state.distNear = source->distNear;
    state.distFar = source->distFar;
    state.maxDistFar = source->maxDistFar;
    state.radius = source->radius;
    state.blendFactor = source->blendFactor;
    state.startSpeed = source->startSpeed;
    state.endSpeed = source->endSpeed;
    state.clamp = source->clamp;
    state.flags = source->flags;
    state.name = used;
    state.timer = 0.0f;
    if (state.flags & gsDOF_SETTINGS::FLAG_SCRIPTED)
        m_overrides[camera] = state;
    // From here on UpdateDof runs the camera states and no longer reaches the cinematic curves.
    m_flags |= FLAG_PRESET;
}

void gsDOF::SetDofFocusTarget(float distance, int32_t camera)
{
    if (camera < 0 || camera >= m_states.Count())
        return;
    gsDOF_STATE& state = m_states[camera];
    // Changes under 0.1 are ignored, so a slightly wavering distance does not restart the move
    // each frame. Written as a negated >=, the test also turns away a NaN distance, which a plain
    // < would let through.
    if (!(m_states[0].flags & gsDOF_SETTINGS::FLAG_DYNAMIC) || !(m3dAbs(state.target - distance) >= 0.1f))
        return;
    state.previous = state.distFocus;
    state.timer = 0.0f;
    state.target = distance;
}

namespace {

// Where the followed reference is: the centre of its object's oriented box
// while the reference holds a live object (a crate's middle, not its
// pivot on the floor): the node's box, or the instance's for a reference
// to a whole instance; else the reference's position. False for a
// reference that names nothing or whose instance is gone.
bool DofFollowedPoint(gsOBJ_PATH& followed, m3dV& out)
{
    objINSTANCE* instance = followed.GetInstance();
    m3dOBJECT* node = followed.GetNode();
    m3dOBOX box;
    if (node && followed.GetKind() == gsOBJ_PATH::KIND_NODE && followed.IsNodeAlive()) {
        // The box goes through the node's world matrix: bring the tree (and
        // a skinned node's instance box) up to date first.
        instance->Update(objDIRTY_TREE | objDIRTY_BOUNDS);
        node->GetOBox(box);
    } else if (instance && followed.GetKind() == gsOBJ_PATH::KIND_INSTANCE && followed.IsInstanceAlive()) {
        box = instance->GetOBox();
    } else {
        return followed.GetPosition(out);
    }
    // Without a usable box the reference's own position stands in for the centre.
    if (!box.IsValid())
        return followed.GetPosition(out);
    box.GetCenter(out);
    return true;
}

}   // namespace

bool gsDOF::FollowedDistance(float& distance)
{
    // Distances are measured from camera 0, whichever slots show the effect; without that camera
    // the caller's distance stays unwritten.
    const m3dCAMERA* camera = gsGetCamera(0);
    m3dV position;
    if (!camera || !DofFollowedPoint(m_cin.followed, position))
        return false;
    distance = (position - camera->GetPosition()).Length();
    return true;
}

void gsDOF::UpdateDof(float frameTime)
{
    float distance = 0.0f;
    if (m_cin.isFollowing && m_cin.focusCurve && m_cin.focusCurve->GetKeyCount() > 1 && FollowedDistance(distance)) {
        // Only the end key's value is replaced and its time kept, so the running move still
        // finishes on schedule but ends where the object is now. The offsets are added to the
        // distance: at 400 with a near offset of -100, the near key becomes 300.
        const float t = m_cin.focusCurve->GetKeyTime(1);
        m_cin.focusCurve->SetKey(1, t, distance);
        if (m_cin.nearCurve)
            m_cin.nearCurve->SetKey(1, t, distance + m_cin.nearOffset);
        if (m_cin.farCurve)
            m_cin.farCurve->SetKey(1, t, distance + m_cin.farOffset);
    }
    gsrPOSTPROC& store = gsrGetPostProc();
    if (m_flags & FLAG_PRESET) {
        for (int32_t i = 0; i < m_states.Count(); ++i) {
            gsDOF_STATE& s = m_states[i];
            if (s.flags & gsDOF_SETTINGS::FLAG_DYNAMIC) {
                s.ApproachFocus(frameTime);
                // Derived after the move, so this range limits the focus in the next frame. At a
                // focus of 300 with a maximum of 500, near becomes 150 and far 500, not 600.
                if (s.flags & gsDOF_SETTINGS::FLAG_DYN_NEAR)
                    s.distNear = s.distFocus * 0.5f;
                if (s.flags & gsDOF_SETTINGS::FLAG_DYN_FAR)
                    s.distFar = std::min(s.distFocus * 2.0f, s.maxDistFar);
            } else if (s.previous > 0.0f) {
                s.ApproachFocus(frameTime);
                s.distFar = m_savedFar;
                s.distNear = m_savedNear;
                if (m3dAbs(s.distFocus - s.target) < kDofTiny) {
                    s.previous = -1.0f;
                    s.timer = 0.0f;
                }
            } else {
                s.distFocus = s.target;
            }
            // States beyond the store's slots are still advanced, just not sent.
            if (i < gsrPOSTPROC::SLOT_COUNT)
                store.SetEffect(i, s);
        }
        return;
    }
    if (!(m_flags & FLAG_CINEMATIC) || !m_cin.focusCurve)
        return;
    // Two clocks, because distances and lens parameters are started separately: StartTransition
    // rewinds only `time` and SetupCinDofParams only `paramsTime`, so neither disturbs the other's
    // move.
    m_cin.time += frameTime;
    m_cin.paramsTime += frameTime;
    m_cin.distFocus = m_cin.focusCurve->Evaluate(m_cin.time);
    if (m_cin.farCurve)
        m_cin.distFar = m_cin.farCurve->Evaluate(m_cin.time);
    if (m_cin.nearCurve)
        m_cin.distNear = m_cin.nearCurve->Evaluate(m_cin.time);
    // A missing curve leaves the last value of its field in force.
    if (m_cin.rangeCurve)
        m_cin.rangeFocus = m_cin.rangeCurve->Evaluate(m_cin.time);
    if (m_cin.radiusCurve)
        m_cin.radius = m_cin.radiusCurve->Evaluate(m_cin.paramsTime);
    if (m_cin.blendCurve)
        m_cin.blendFactor = m_cin.blendCurve->Evaluate(m_cin.paramsTime);
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        store.SetEffect(slot, m_cin);
}

void gsDOF::OnLevelStarted(const char* levelName)
{
    SetPresetSet(levelName);
    SetDofPreset(dsSTRID(kDofInGame), 0);
    SetDofPreset(dsSTRID(kDofInGame), 1);
    // Taken after the presets are applied, so later non-dynamic moves use the range of camera 0 as
    // it stands at this level's start.
    if (m_states.Count() > 0) {
        m_savedNear = m_states[0].distNear;
        m_savedFar = m_states[0].distFar;
    }
    m_cin.radius = 1.0f;
    m_cin.blendFactor = 0.8f;
    m_cin.isFollowing = false;
}

// --- the cinematic regime ------------------------------------------------------------------

void gsDOF::StartTransition(float distNear, float focus, float distFar, float range, float time)
{
    // The move starts from the values of the regime now running. This has to be decided before
    // FLAG_PRESET is cleared below, or a change from presets to cinematic would start from stale
    // cinematic values.
    const gsDOF_SETTINGS from = (m_flags & FLAG_PRESET) && m_states.Count() > 0
                                    ? static_cast<const gsDOF_SETTINGS&>(m_states[0])
                                    : static_cast<const gsDOF_SETTINGS&>(m_cin);
    m_cin.focusCurve = Transition(from.distFocus, focus, time);
    m_cin.farCurve = Transition(from.distFar, distFar, time);
    m_cin.nearCurve = Transition(from.distNear, distNear, time);
    m_cin.rangeCurve = Transition(from.rangeFocus, range, time);
    // The fields take the end values at once, but the next cinematic UpdateDof overwrites them
    // with the curves' values at its time.
    m_cin.distNear = distNear;
    m_cin.distFocus = focus;
    m_cin.distFar = distFar;
    m_cin.rangeFocus = range;
    m_cin.time = 0.0f;
    m_cin.isFollowing = false;
    m_flags &= ~FLAG_PRESET;
}

void gsDOF::StartCinDof(float distNear, float focus, float distFar, float time)
{
    if (!(m_flags & FLAG_CINEMATIC))
        return;
    // The sharp range comes from the narrower side of the focus, so it cannot reach past near or
    // far when focus lies between them. Near 100, focus 300 and far 900 give gaps of 200 and 600,
    // hence 200 * 0.3 * 0.5 = 30.
    StartTransition(distNear, focus, distFar, std::min(focus - distNear, distFar - focus) * 0.3f * 0.5f, time);
}

void gsDOF::StartCinDofRange(float distNear, float focus, float range, float distFar, float time)
{
    if (!(m_flags & FLAG_CINEMATIC))
        return;
    // rangeFocus holds half of the range passed in: 80 is stored as 40.
    StartTransition(distNear, focus, distFar, range * 0.5f, time);
}

void gsDOF::SetupCinDofParams(float radius, float blendFactor, float time)
{
    // With practically no time the curves are dropped, so UpdateDof leaves the values set below
    // untouched.
    if (m3dAbs(time) < kDofTiny) {
        m_cin.radiusCurve = gsDOF_CURVE();
        m_cin.blendCurve = gsDOF_CURVE();
    } else {
        // Built before the fields are overwritten below; afterwards start and end would be equal
        // and nothing would blend.
        m_cin.radiusCurve = Transition(m_cin.radius, radius, time);
        m_cin.blendCurve = Transition(m_cin.blendFactor, blendFactor, time);
        m_cin.paramsTime = 0.0f;
    }
    m_cin.radius = radius;
    m_cin.blendFactor = blendFactor;
}

bool gsDOF::StartCinDofByObj(const char* path, float nearOffset, float farOffset, float time)
{
    if (!path || !m_cin.followed.SetByPath(path))
        return false;
    float distance = 0.0f;
    if (!FollowedDistance(distance))
        return false;
    m_cin.nearOffset = nearOffset;
    m_cin.farOffset = farOffset;
    // The offsets are signed: an object 700 away with offsets -200 and 300 gives near 500, focus
    // 700 and far 1000.
    StartCinDof(distance + nearOffset, distance, distance + farOffset, time);
    // Has to follow StartCinDof, because StartTransition switches following off.
    m_cin.isFollowing = true;
    return true;
}

void gsDOF::StopCinDof()
{
    gsrPOSTPROC& store = gsrGetPostProc();
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        store.ClearEffect(PP_DOF, slot);
    m_cin.isFollowing = false;
    m_cin.followed.Reset();
    // StartCinDof and StartCinDofRange do nothing while this flag is down; ForceDisableDof(false)
    // raises it again. FLAG_PRESET is not touched, so a running preset sends its values again at
    // the next update.
    m_flags &= ~FLAG_CINEMATIC;
}

// --- scripted presets ------------------------------------------------------------------------

void gsDOF::SetupDof(float distNear, float focus, float distFar, float blendFactor)
{
    for (int32_t i = 0; i < m_states.Count(); ++i) {
        gsDOF_STATE& s = m_states[i];
        s.distNear = distNear;
        s.previous = s.distFocus;
        s.target = focus;
        s.distFar = distFar;
        s.blendFactor = blendFactor;
        s.timer = 0.0f;
        // FLAG_DYNAMIC makes UpdateDof move the focus instead of restoring the saved range.
        // FLAG_SCRIPTED marks the copy stored below as the one SetDofPreset returns to when called
        // without a name.
        s.flags |= gsDOF_SETTINGS::FLAG_DYNAMIC | gsDOF_SETTINGS::FLAG_SCRIPTED;
        m_overrides[i] = s;
        if (osDebugOutputOn())
            osDebugPrint(dsStrFormat("effect: depth of field on camera %d: near %g, focus %g, far %g\n", int(i),
                                     double(distNear), double(focus), double(distFar))
                             .CStr());
    }
}

void gsDOF::SetupDofRadius(float radius)
{
    // Lasts until the next preset applied to camera 0, which brings its own radius.
    if (m_states.Count() > 0)
        m_states[0].radius = radius;
}

void gsDOF::SetupDofFocusRange(float range)
{
    // StartTransition reads this as the starting range when a cinematic move takes over from the
    // presets.
    if (m_states.Count() > 0)
        m_states[0].rangeFocus = range;
}

void gsDOF::ForceDisableDof(bool disable)
{
    if (disable) {
        // With both flags down UpdateDof sends nothing, so the stop requested below is not undone
        // by the next frame.
        m_flags &= ~(FLAG_CINEMATIC | FLAG_PRESET);
        const int32_t slots = std::min<int32_t>(m_states.Count(), gsrPOSTPROC::SLOT_COUNT);
        for (int32_t slot = 0; slot < slots; ++slot)
            gsrGetPostProc().RequestStop(PP_DOF, slot);
        return;
    }
    SetDofPreset(dsSTRID(kDofInGame), 0);
    SetDofPreset(dsSTRID(kDofInGame), 1);
    // Allows cinematic moves again, though a preset applied just above stays in charge until one
    // of them starts.
    m_flags |= FLAG_CINEMATIC;
}

// Replacing the whole object drops states, overrides, curves and flags together, so no
// half-finished move survives.
void gsDOF::Reset() { *this = gsDOF(); }

gsDOF& gsGetDof()
{
    static gsDOF dof;
    return dof;
}
