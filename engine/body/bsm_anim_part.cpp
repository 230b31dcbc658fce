// The animation body part "anim_simple" and the set that calls it back.
#include "engine/body/bsm_anim_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/anim/anm_hand_ik.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/anim/anm_pivot.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"

namespace {

// A layer-0 request of several references: their mix, the first taking
// the request's weight (clamped to 0..1) and the others sharing the rest.
animCMD_MULTI_PLAY MultiPlay(const bfsmANIM_REQUEST& request, float start)
{
    animCMD_MULTI_PLAY play(0);
    // The count is capped because handles and weights are fixed arrays. With weight 0.4 and three
    // references the weights are 0.4, 0.3 and 0.3. The division by count - 1 is reached only for i
    // of 1 or more, so count is then at least 2.
    play.count = std::min(request.count, animMULTI_PLAY_MAX);
    const float first = std::clamp(request.weight, 0.0f, 1.0f);
    for (int32_t i = 0; i < play.count; ++i) {
        play.handles[i] = request.refs[i];
        play.weights[i] = i == 0 ? first : (1.0f - first) / float(play.count - 1);
    }
    play.playback = request.mode;
    play.time = start;
    return play;
}

// A squared distance: the range is 15 units.
constexpr float kListenerRangeSq = 225.0f;
constexpr float kLookMaxAngle = 160.0f;
// The limits are in degrees and uneven: the look turns up to 50 to one side and 40 to the other.
constexpr float kLookMin = -40.0f;
constexpr float kLookMax = 50.0f;
constexpr float kLookSpeed = 80.0f;
constexpr float kLookSnap = 0.01f;
constexpr float kEyeOffset = 0.15f;
constexpr float kEventWindow = 2000000.0f;
constexpr uint32_t kInstanceAnimPart = 1u << 24;
constexpr uint32_t kControlAimMirror = 0x10;
constexpr uint32_t kBodyAimOff = 0x2;
constexpr float kAimZero = 1e-6f;

// The id is built on the first call and reused after it, so nothing depends on the order of static
// initialisation. The id functions below work the same way.
dsSTRID WeaponHoldingId()
{
    static const dsSTRID id("WeaponHolding");
    return id;
}
dsSTRID FacialId()
{
    static const dsSTRID id("Facial");
    return id;
}
dsSTRID RagdollPoseId()
{
    static const dsSTRID id("RagdollPose");
    return id;
}
dsSTRID EnableLayerAnimId()
{
    static const dsSTRID id("enable_layer_anim");
    return id;
}
dsSTRID HandIkOnId()
{
    static const dsSTRID id("hand_ik_on");
    return id;
}
dsSTRID AimOffId()
{
    static const dsSTRID id("OFF");
    return id;
}
dsSTRID HandIkOffId()
{
    static const dsSTRID id("hand_ik_off");
    return id;
}

// Rows 0 to 2 are a matrix's axes and row 3 is its position.
m3dV AnimPartRow(const m3dMATR& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// v turned by degrees about a unit axis.
m3dV Turned(const m3dV& v, float degrees, const m3dV& axis)
{
    m3dQUAT turn;
    turn.SetAxisAngleDeg(degrees, axis);
    m3dV out;
    turn.Rotate(v, out);
    return out;
}

// The procedural-animation entries of the instance's animation project;
// none without one.
const dsVECTOR<animPROC_ANIM>& ProcAnimsOf(const objINSTANCE* instance)
{
    static const dsVECTOR<animPROC_ANIM> none;
    const auto* manager = instance ? dynamic_cast<const animPROJECT_MNG*>(instance->GetAnimSide()) : nullptr;
    const animPROJECT* project = manager ? manager->GetProject() : nullptr;
    return project ? project->GetProcAnims() : none;
}

// A direction in a matrix's frame (its rotation's inverse applied).
m3dV IntoFrame(const m3dMATR& m, const m3dV& v)
{
    // The dot products undo the rotation only for unit axes. With a scaled matrix the result is
    // scaled too, so callers that need a direction normalise it.
    return {m3dV::Dot(v, AnimPartRow(m, 0)), m3dV::Dot(v, AnimPartRow(m, 1)), m3dV::Dot(v, AnimPartRow(m, 2))};
}

// The angle in degrees between two unit quaternions' rotations.
float TurnBetween(const m3dQUAT& a, const m3dQUAT& b)
{
    // A quaternion and its negative are the same rotation, hence fabs. Rounding can push the dot
    // above 1, where acos would give NaN, hence min. A dot of 0.7071 gives 2 * 45 = 90 degrees.
    const float dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0f * std::acos(std::min(1.0f, dot)) * 57.295776f;
}

bool HasTag(const m3dANIM_EVENT& event, dsSTRID id)
{
    for (const dsSTRID& tag : event.tags)
        if (tag == id)
            return true;
    return false;
}

// Whether the sequence carries the property: one of its events is tagged
// with it.
bool Carries(const m3dANIM_RANGE* range, dsSTRID id)
{
    if (!range)
        return false;
    for (const m3dANIM_EVENT& event : range->events)
        if (HasTag(event, id))
            return true;
    return false;
}

// Missing properties or an unknown slot (below 0) count as a flag that isn't set.
bool Flag(const animSEQ_PROPS* props, int32_t slot) { return props && slot >= 0 && props->values.GetBool(slot); }

class ANIM_SIMPLE_FACTORY final : public bfsmPART_FACTORY<bfsmPART> {
public:
    std::unique_ptr<bfsmPART> Create(bfsmBODY& body) const override { return std::make_unique<bfsmANIM_SIMPLE>(body); }
};

}   // namespace

// Both ends count as in range. A negative value or NaN is out of range.
bool bfsmListenerInRange(float squaredDistance)
{
    return squaredDistance >= 0.0f && squaredDistance <= kListenerRangeSq;
}

// Ties the name to the factory above, which makes a new part for the body it is given.
void bfsmRegisterAnimKinds() { bfsmPartKinds().anim.RegisterPartFactory<ANIM_SIMPLE_FACTORY>(dsSTRID("anim_simple")); }

// --- the base -------------------------------------------------------------------------------

bfsmANIM_PART::bfsmANIM_PART() : m_control(std::make_unique<bfsmPART_CONTROL>())
{
    aimMatrices[0].SetIdentity();
    aimMatrices[1].SetIdentity();
    leftTarget.SetIdentity();
    rightTarget.SetIdentity();
}

bfsmANIM_PART::~bfsmANIM_PART() = default;

// Only takes the attached part off the set, under the instance's lock. bfsmANIM_SIMPLE overrides
// this with real attaching and calls the base version by name in PauseOn.
void bfsmANIM_PART::Attach(objBODY_SET* set)
{
    if (!set)
        return;
    objINSTANCE_LOCK lock(set->GetInstance());
    set->SetAttachedPart(nullptr);
}

// --- the look-at ----------------------------------------------------------------------------

void bfsmLOOK_AT_CTRL::Update(int32_t mode, const m3dV& target, float dt, const objINSTANCE* instance)
{
    if (!m_bone)
        return;
    // Modes 1 and 2 are the look channels HEAD and HEAD_STEP. When they end, the state goes from
    // ACTIVE to RELEASING, so the head eases back; IDLE returns here and leaves the bone alone.
    if (mode == 1 || mode == 2) {
        m_state = ACTIVE;
    } else if (m_state == ACTIVE) {
        m_state = RELEASING;
    } else if (m_state == IDLE) {
        m_rotation = {1.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const m3dMATR& world = m_bone->GetWorld();
    // The bone's second axis is the one aimed at the target. It is compared in the bone's own
    // frame, because the resulting turn is applied to the local matrix.
    m3dV look = IntoFrame(world, AnimPartRow(world, 1));
    m3dV side = AnimPartRow(world, 0);
    m3dV eye = AnimPartRow(world, 3);
    if (side.Normalize())
        eye += side * kEyeOffset;
    m3dV wanted = IntoFrame(world, target - eye);
    if (!look.Normalize() || !wanted.Normalize())
        return;
    // The goal starts as no turn. It stays so while releasing, and also for a target more than 160
    // degrees off or exactly in line, so the head then eases back to its animated pose.
    m3dQUAT goal{1.0f, 0.0f, 0.0f, 0.0f};
    if (m_state == ACTIVE) {
        const float angle = m3dV::AngleDeg(look, wanted);
        m3dV axis = m3dV::Cross(look, wanted);
        if (angle <= kLookMaxAngle && axis.Normalize()) {
            float turn = angle;
            // The sign of the turn by the bone's third axis: a turn to one
            // side reaches further than one to the other.
            if (m3dV::Dot(axis, IntoFrame(world, AnimPartRow(world, 2))) < 1e-6f) {
                axis = -axis;
                turn = -turn;
            }
            // The sign has picked the side, so one clamp serves both limits: 70 degrees one way
            // becomes 50, and 70 the other way is -70 and becomes -40 about the flipped axis.
            goal.SetAxisAngleDeg(std::clamp(turn, kLookMin, kLookMax), axis);
        }
    }
    // The rotation moves at 80 degrees a second at most. With 20 degrees to go and dt 0.05 the
    // step is 4 / 20 = 0.2 of the way. The snap below 0.01 degrees ends the release and keeps the
    // division away from 0.
    const float between = TurnBetween(m_rotation, goal);
    if (between <= kLookSnap) {
        m_rotation = goal;
        if (m_state == RELEASING)
            m_state = IDLE;
    } else {
        const float step = std::min(1.0f, kLookSpeed * dt / between);
        m3dQUAT next;
        m3dQUAT::Slerp(m_rotation, goal, step, next);
        m_rotation = next;
    }
    const uint32_t flags = instance ? instance->GetFlags() : 0u;
    // Checked after the rotation has advanced, so a frozen bone isn't written but the look goes on
    // from the right angle once it is animated again.
    if ((flags & objINST_LOD_MATRIX_OFF) && (m_bone->hideFlags & m3dHIDE_FROZEN))
        return;
    m3dMATR turn;
    m_rotation.ToMatrix(turn);
    m3dMATR& local = m_bone->AllocLocalMatrix();
    const m3dV position = AnimPartRow(local, 3);
    m3dMATR turned;
    m3dMATR::Mul(turn, local, turned);
    // The translation from before the multiplication is put back, so the turn changes the bone's
    // orientation and not its place.
    turned.m[3][0] = position.x;
    turned.m[3][1] = position.y;
    turned.m[3][2] = position.z;
    local = turned;
}

// --- "anim_simple" --------------------------------------------------------------------------

bfsmANIM_SIMPLE::bfsmANIM_SIMPLE(bfsmBODY& body) : m_body(body) {}

// Both the set played on and the one waiting for a resume may hold a pointer to this part, so both
// have to drop it.
bfsmANIM_SIMPLE::~bfsmANIM_SIMPLE()
{
    if (m_set)
        m_set->ForgetPart(this);
    if (m_pausedOn)
        m_pausedOn->ForgetPart(this);
}

// Rebuilds everything that points into the instance's bones, so it must run again when the
// instance or its project changes. A bone that isn't found leaves its pointer null, and Update
// skips that step. Old aim templates, flags and angles are dropped with the old pivots.
void bfsmANIM_SIMPLE::BindBones(const char* lookBone, const char* extraBone, const char* extraChild)
{
    objINSTANCE* instance = m_body.GetInstance();
    m3dOBJECT* root = instance ? instance->root : nullptr;
    m_hands = std::make_unique<animHAND_IK_PAIR>(root);
    m3dOBJECT* look = root && lookBone ? m3dOBJECT::FindByName(root, lookBone) : nullptr;
    m_lookAt = look ? std::make_unique<bfsmLOOK_AT_CTRL>(look) : nullptr;
    m3dOBJECT* named = root && extraBone ? m3dOBJECT::FindByName(root, extraBone) : nullptr;
    // The bone that gets turned is the parent of the named one, not the named bone itself.
    m_extraBone = named ? named->parent : nullptr;
    m_extraChild = root && extraChild ? m3dOBJECT::FindByName(root, extraChild) : nullptr;
    hands = 0;
    m_aim = std::make_unique<animPIVOT_SET>(root);
    m_aim->Load(ProcAnimsOf(instance), true);
    m_aimTemplates.clear();
    m_aimFlags = 0;
    m_yaw = m_pitch = 0.0f;
    if (m_set) {
        m_weaponLayer = m_set->FindPartIndexByLayer(WeaponHoldingId());
        m_facialLayer = m_set->FindPartIndexByLayer(FacialId());
        // The set's walks over every layer pass these by.
        m_set->SkipPart(int16_t(m_facialLayer));
        m_set->SkipPart(int16_t(m_set->FindPartIndexByLayer(RagdollPoseId())));
    }
    if (instance)
        instance->SetFlagsOn(kInstanceAnimPart);
}

void bfsmANIM_SIMPLE::Attach(objBODY_SET* set)
{
    // A set that can't host a part is treated as null, so the call becomes a detach.
    if (set && !set->HostsAttachedPart())
        set = nullptr;
    // The old set lets go before the new one is taken, under its own instance's lock, so two sets
    // never call the same part back.
    if (m_set && m_set != set) {
        objINSTANCE_LOCK lock(m_set->GetInstance());
        m_set->SetAttachedPart(nullptr);
    }
    // Attached anywhere but the set it was paused on, the part no longer
    // waits for that set's resume.
    if (m_pausedOn && m_pausedOn != set)
        m_pausedOn->ForgetPart(this);
    m_pausedOn = nullptr;
    // Stored before Bind is called, because BindBones looks the special layers up in m_set.
    m_set = set;
    if (set) {
        objINSTANCE_LOCK lock(set->GetInstance());
        set->SetAttachedPart(this);
        m_weaponLayer = set->FindPartIndexByLayer(WeaponHoldingId());
        m_facialLayer = set->FindPartIndexByLayer(FacialId());
    }
    m_disabled = false;
    // The aim pivots, the hands and the special layers are those of the
    // set's project and instance: a set the part was not bound to binds
    // them again (the same set taken back after a pause keeps them).
    if (set && set->GetId() != m_boundSetId) {
        m_boundSetId = set->GetId();
        Bind();
        ReportBinding();
    }
}

void bfsmANIM_SIMPLE::ReportBinding() const
{
    const objINSTANCE* instance = m_body.GetInstance();
    std::string templates;
    for (int32_t i = 0; m_aim && i < m_aim->GetGroupCount(); ++i) {
        const dsSTRID id = m_aim->GetGroupId(i);
        // "OFF" is the template for not aiming, so it isn't listed among the usable ones.
        if (id == AimOffId())
            continue;
        templates += templates.empty() ? "" : ", ";
        templates += id.GetStr() ? id.GetStr() : "";
    }
    const bool left = m_hands && m_hands->left.GetChain().end;
    const bool right = m_hands && m_hands->right.GetChain().end;
    char line[512];
    // snprintf cuts a long list of templates at the size of the buffer and still ends the string.
    std::snprintf(line, sizeof line, "body: %s's animation part binds %d aim pivots (templates: %s), hands: %s\n",
                  instance ? instance->GetName().CStr() : "?", m_aim ? m_aim->GetControllerCount() : 0,
                  templates.empty() ? "none" : templates.c_str(),
                  left && right ? "HANDL and HANDR" : (left ? "HANDL" : (right ? "HANDR" : "none")));
    osDebugPrint(line);
}

void bfsmANIM_SIMPLE::OnRagdollTakeOver()
{
    // With the decided mark gone, Update leaves the hands unsolved until Advance decides again.
    hands = 0;
    if (!m_hands)
        return;
    objINSTANCE* instance = m_set ? m_set->GetInstance() : m_body.GetInstance();
    m_hands->left.ClearTarget(instance);
    m_hands->right.ClearTarget(instance);
}

void bfsmANIM_SIMPLE::GetAimAngles(float& yaw, float& pitch) const
{
    yaw = m_yaw;
    pitch = m_pitch;
}

// A null matrix keeps that hand's present target.
void bfsmANIM_SIMPLE::SetHandTargets(const m3dMATR* left, const m3dMATR* right)
{
    if (left)
        leftTarget = *left;
    if (right)
        rightTarget = *right;
}

// An id the pivots don't know is refused here, so the old template stays. This writes the front of
// the list while GetAimTemplate reads the back; with a single entry they are the same.
void bfsmANIM_SIMPLE::SetAimTemplate(dsSTRID id)
{
    if (!id.IsValid() || !m_aim || m_aim->GetGroupIndex(id) < 0)
        return;
    if (m_aimTemplates.empty())
        m_aimTemplates.push_back(id);
    else
        m_aimTemplates.front() = id;
}

dsSTRID bfsmANIM_SIMPLE::GetAimTemplate() const { return m_aimTemplates.empty() ? dsSTRID() : m_aimTemplates.back(); }

// Adds the part's state to the body's own flags. With body flags of 0, a yaw held at its positive
// limit gives 3 and at its negative limit 1; a clamped pitch adds 4, and pivots still on their way
// add 0x80. Positive yaw and pitch both clamped and reached make 7.
uint32_t bfsmANIM_SIMPLE::GetAimFlags() const
{
    uint32_t flags = bodyAimFlags;
    if (m_aimFlags & bfsmAIM_YAW_CLAMPED)
        flags += m_yaw > 0.0f ? 3u : 1u;
    if (m_aimFlags & bfsmAIM_PITCH_CLAMPED)
        flags += 4u;
    if (!(m_aimFlags & bfsmAIM_REACHED))
        flags += 0x80u;
    return flags;
}

void bfsmANIM_SIMPLE::GetAimDirection(m3dV& out) const
{
    objINSTANCE* instance = m_body.GetInstance();
    m3dMATR world;
    world.SetIdentity();
    if (instance)
        instance->GetMatrix(world, true);
    out = AnimPartRow(world, 2);
    // Angles this close to 0 leave the forward axis as it is, without the two turns.
    if (std::fabs(m_yaw) < kAimZero && std::fabs(m_pitch) < kAimZero)
        return;
    // Yaw turns the forward axis about up. Pitch must then turn about the side axis moved by the
    // same yaw, or it would tilt the direction sideways: at a yaw of 90 degrees the unmoved side
    // axis lies along the aim itself.
    m3dV up = AnimPartRow(world, 1);
    m3dV side = -AnimPartRow(world, 0);
    if (up.Normalize())
        out = Turned(out, m_yaw, up);
    if (side.Normalize()) {
        if (up.Normalize())
            side = Turned(side, m_yaw, up);
        out = Turned(out, m_pitch, side);
    }
}

void bfsmANIM_SIMPLE::SetCurrentAimTemplate(dsSTRID id)
{
    if (m_aimTemplates.empty())
        m_aimTemplates.push_back(id);
    else
        m_aimTemplates.back() = id;
    // An unknown id leaves "OFF" alone on the pivots' stack.
    if (m_aim)
        m_aim->SelectGroup(m_aim->GetGroupIndex(id) >= 0 ? id : dsSTRID());
}

void bfsmANIM_SIMPLE::AimStep()
{
    m_aimOff = true;
    // The control record's template goes before the body's own.
    SetCurrentAimTemplate(m_control->name.IsValid() ? m_control->name : bodyAimTemplate);
    const dsSTRID off = AimOffId();
    const int32_t look = m_control->word0;
    const bool known = m_aim && m_aim->GetGroupIndex(GetAimTemplate()) >= 0;
    // Aiming gives way when the template is unknown or "OFF", when either flag forbids it, or
    // while the head follows a look-at (channels 1 and 2).
    if (!known || GetAimTemplate() == off || (bodyAimFlags & kBodyAimOff) ||
        (m_control->controlFlags & bfsmCONTROL_AIM_OFF) || look == 1 || look == 2) {
        if (GetAimTemplate() != off)
            SetCurrentAimTemplate(off);
        m_yaw = m_pitch = 0.0f;
        // Active until the pivots are back at 0.
        aimActive = !m_aim || (m_aim->GetFlags() & animPIVOT_ALL_ZERO) ? 0 : 1;
        return;
    }
    m_aimOff = false;
    // Without a valid target the angles stay 0, yet aiming counts as active: the pivots point
    // straight ahead.
    m_yaw = m_pitch = 0.0f;
    if (aimTarget.valid) {
        animPanTiltTargets(*m_aim, aimTarget.forwardPos, aimTarget.forwardDir, aimTarget.upPos, aimTarget.upDir,
                           aimTarget.point);
        m_yaw = m_aim->panTarget;
        m_pitch = m_aim->tiltTarget;
    }
    m_aimFlags = (m_control->controlFlags & kControlAimMirror) ? (m_aimFlags | bfsmAIM_MIRRORED)
                                                               : (m_aimFlags & ~bfsmAIM_MIRRORED);
    // std::clamp needs its limits in order, so min and max allow yawMin and yawMax to be given
    // either way round. With limits of -60 and 60 a wanted yaw of 100 becomes 60, and the
    // difference sets the clamped flag.
    const float yaw = std::clamp(m_yaw, std::min(yawMin, yawMax), std::max(yawMin, yawMax));
    m_aimFlags = yaw != m_yaw ? (m_aimFlags | bfsmAIM_YAW_CLAMPED) : (m_aimFlags & ~bfsmAIM_YAW_CLAMPED);
    m_yaw = yaw;
    // The control record's pitch range narrows the part's: lowerBound is
    // its upper limit, upperBound its lower one.
    const float low = std::max(pitchMin, m_control->upperBound);
    const float high = std::min(pitchMax, m_control->lowerBound);
    // The two ranges may not overlap, and std::clamp is undefined for a low above the high, so low
    // is then used alone. A part range of -45..45 with a control range of -80..30 gives -45..30: a
    // wanted 40 becomes 30 and is marked clamped.
    const float pitch = low <= high ? std::clamp(m_pitch, low, high) : low;
    m_aimFlags = pitch != m_pitch ? (m_aimFlags | bfsmAIM_PITCH_CLAMPED) : (m_aimFlags & ~bfsmAIM_PITCH_CLAMPED);
    m_pitch = pitch;
    aimActive = 1;
}

void bfsmANIM_SIMPLE::UpdateAim(float dt)
{
    if (!m_aim)
        return;
    const float turnRate = GetTurnRate();
    m_aim->UpdateAll(animPIVOT_LIMITS(), -turnRate, dt, m_yaw, m_pitch, 0.0f, 0.0f);
    // Read after UpdateAll, so the settled and reached marks describe the angles that ApplyAll is
    // about to put on the bones.
    const uint32_t pivots = m_aim->GetFlags();
    m_aimFlags = (pivots & animPIVOT_ALL_ZERO) ? (m_aimFlags | bfsmAIM_SETTLED) : (m_aimFlags & ~bfsmAIM_SETTLED);
    m_aimFlags = (pivots & animPIVOT_ALL_REACHED) ? (m_aimFlags | bfsmAIM_REACHED) : (m_aimFlags & ~bfsmAIM_REACHED);
    animPIVOT_APPLY context;
    if (objINSTANCE* instance = m_body.GetInstance()) {
        m3dMATR world;
        instance->GetMatrix(world, true);
        context.forward = AnimPartRow(world, 2);
        context.up = AnimPartRow(world, 1);
    }
    m_aim->ApplyAll(context);
}

// Decides whether a layer may play over the main one. The caller keeps checked and the two flags
// for a whole pass, so the main sequence's properties are read once. PlayRequests calls this after
// layer 0 has been applied, so they belong to the sequence just asked for.
bool bfsmANIM_SIMPLE::LayerMayPlay(const objBODY_SET& set, int32_t layer, const objBODY_KEY& request, bool& checked,
                                   bool& layersAllowed, bool& changeAllowed) const
{
    if (layer == m_weaponLayer)
        return true;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    if (!checked) {
        checked = true;
        const animSEQ_PROPS* main = set.GetTemplateProps(set.GetPartKey(0));
        layersAllowed = Flag(main, schema.enableAdditionalLayers);
        changeAllowed = Flag(main, schema.enableChangeWpn);
    }
    // What already plays on the layer can open it: an event tagged "enable_layer_anim" lets the
    // next request in, whatever the main sequence allows.
    const objBODY_KEY onLayer = set.GetPartKey(layer);
    if (onLayer.index >= 0 && Carries(set.GetSequence(onLayer), EnableLayerAnimId()))
        return true;
    if (layersAllowed)
        return true;
    // The narrower permission needs both sides: the main sequence allows weapon changes and the
    // requested one is marked as a weapon channel animation.
    return changeAllowed && Flag(set.GetTemplateProps(request), schema.wpnChannelAnim);
}

void bfsmANIM_SIMPLE::PlayRequests(objBODY_SET& set, std::vector<int32_t>& played)
{
    // The frame's choice is made before anything plays: a request queued
    // while the set plays (a play callback's) joins the record's list and
    // plays next frame. The scratch list keeps its room from frame to frame.
    const std::vector<bfsmANIM_REQUEST>& requests = m_control->requests;
    std::vector<PLAY_ENTRY>& scratch = m_playScratch;
    scratch.clear();
    // Walks from the newest request to the oldest, so the first one met for a layer wins.
    // lower_bound keeps the list sorted by layer with one entry each, and requests without a
    // sequence gather under -1 and are skipped below.
    for (size_t i = requests.size(); i-- > 0;) {
        const bfsmANIM_REQUEST& request = requests[i];
        const objBODY_KEY ref = request.count > 0 ? request.refs[0] : objBODY_KEY{-1, -1};
        const m3dANIM_RANGE* range = ref.index >= 0 ? set.GetSequence(ref) : nullptr;
        const int32_t layer = range ? range->partIndex : -1;
        auto at = std::lower_bound(scratch.begin(), scratch.end(), layer,
                                   [](const PLAY_ENTRY& e, int32_t l) { return e.layer < l; });
        if (at == scratch.end() || at->layer != layer) {
            scratch.insert(at, PLAY_ENTRY{layer, request});
        } else if (at->request.mode == 0 && request.mode != 0 && request.mode != 3) {
            // A winner with mode 0 takes over the mode of an older request. With an older one of
            // mode 1 and a newer one of mode 0 on layer 2, the newer sequence plays with mode 1.
            // An older mode of 3 isn't taken over.
            at->request.mode = request.mode;
        }
    }
    bool mainSeen = false;
    bool mainValid = false;
    bool checked = false;
    bool layersAllowed = true;
    bool changeAllowed = true;
    for (const PLAY_ENTRY& entry : scratch) {
        const bfsmANIM_REQUEST& request = entry.request;
        const objBODY_KEY ref = request.count > 0 ? request.refs[0] : objBODY_KEY{-1, -1};
        if (ref.index < 0 || entry.layer < 0)
            continue;
        // A negative time goes through: the layer then lets a sequence it
        // already plays go on (and starts a new one at its start), where a
        // time of 0 would start it over every frame it is asked for.
        const float start = request.time;
        // The list is sorted, so layer 0 is handled before the others and the permission check
        // below sees the new main sequence.
        if (entry.layer == 0) {
            if (request.count > 1)
                set.Apply(MultiPlay(request, start));
            else
                set.Apply(animCMD_PLAY(0, ref, request.mode, start));
            mainValid = true;
            mainSeen = true;
            continue;
        }
        mainSeen = mainSeen || mainValid;
        // The facial layer skips the permission check and isn't put in played, so AfterEvaluation
        // doesn't stop it when its requests end.
        if (entry.layer == m_facialLayer) {
            set.Apply(animCMD_PLAY(entry.layer, ref, request.mode, start));
            continue;
        }
        // The check applies only when layer 0 was played in this pass. Without a main request the
        // other layers play freely. A refused layer isn't in played, so it is stopped if it ran
        // last frame.
        if (mainSeen && !LayerMayPlay(set, entry.layer, ref, checked, layersAllowed, changeAllowed))
            continue;
        set.Apply(animCMD_PLAY(entry.layer, ref, request.mode, start));
        // Kept sorted and without duplicates, because AfterEvaluation searches it with
        // binary_search.
        auto at = std::lower_bound(played.begin(), played.end(), entry.layer);
        if (at == played.end() || *at != entry.layer)
            played.insert(at, entry.layer);
    }
}

void bfsmANIM_SIMPLE::AfterEvaluation(objBODY_SET& set, std::vector<int32_t>& played)
{
    // Stops the layers that played last frame and weren't asked for now: with {2, 5} before and
    // {2} now, layer 5 stops. Layer 0 is left running, and the upper bound covers a set with fewer
    // layers than before.
    std::vector<int32_t>& previous = m_control->playedLayers;
    for (const int32_t layer : previous)
        if (layer >= 1 && layer < set.GetPartsCount() && !std::binary_search(played.begin(), played.end(), layer))
            set.Apply(animCMD_STOP(layer));
    // After the swap the record holds this frame's list and the caller's vector holds the old one,
    // so the caller has to clear it before using it again.
    previous.swap(played);
    AimStep();
    // Allows exactly one timed Update for this evaluation.
    m_stepDue = true;
}

// Without a set, or when the main sequence has no handPlacement property, the hands are placed.
// With the property, events decide, and the hands stay off until one turns them on.
bool bfsmANIM_SIMPLE::DecideHandPlacement() const
{
    if (!m_set)
        return true;
    const objBODY_KEY key = m_set->GetPartKey(0);
    if (!Flag(m_set->GetTemplateProps(key), animTPL_FLAGS::Get().handPlacement))
        return true;
    const m3dANIM_RANGE* range = m_set->GetSequence(key);
    if (!range)
        return false;
    const float now = m_set->GetPartTime(0);
    bool on = false;
    for (int32_t i = 0; i < range->events.Count(); ++i) {
        // Events still to come give a negative value and are skipped. The last matching event in
        // the list decides: with "hand_ik_on" at 10 and "hand_ik_off" at 30, the hands are on at
        // 20 and off at 40. An event with both tags turns them off.
        const float before = now - range->GetEventTime(i);
        if (before < 0.0f || before > kEventWindow)
            continue;
        if (HasTag(range->events[i], HandIkOnId()))
            on = true;
        if (HasTag(range->events[i], HandIkOffId()))
            on = false;
    }
    return on;
}

void bfsmANIM_SIMPLE::Advance()
{
    if (m_disabled)
        return;
    // A set made after the body's init (its property started later), or one
    // that replaced the part's set, takes the part now.
    if (!m_set) {
        objBODY_SET* set = anmGetBodySet(m_body.GetInstance());
        // Takes only a set that has no part yet, so it can't push another one out. Attach may
        // still leave m_set null, hence the second test.
        if (set && set->HostsAttachedPart() && !set->GetAttachedPart())
            Attach(set);
        if (!m_set)
            return;
    }
    // Kept in a member because Update uses the same time for the aim, the look-at and the hands.
    frameTime = gsFRAME_STATE::GetFrameTime();
    {
        objINSTANCE_LOCK lock(m_set->GetInstance());
        m_set->AdvanceLayers(frameTime, m_control->scale[0] * m_control->scale[1]);
    }
    // Cleared before the early returns, so a frame without a decision can't reuse the last one.
    hands = 0;
    if (!m_hands)
        return;
    const bool leftOn = (m_hands->left.GetFlags() & animLIMB_ENABLED) != 0;
    const bool rightOn = (m_hands->right.GetFlags() & animLIMB_ENABLED) != 0;
    if (!leftOn && !rightOn)
        return;
    bool on = !(m_control->controlFlags & bfsmCONTROL_HANDS_OFF) && !m_skipOnce && DecideHandPlacement();
    // The mark is checked on the left hand alone, yet it switches both hands off, since they share
    // one decision.
    if (m_hands->left.IsTargetMarked())
        on = false;
    hands = uint8_t(bfsmHANDS_DECIDED | (on ? bfsmHANDS_ON : 0));
    m_hands->left.GetTargetMatrix(leftTarget);
    m_hands->right.GetTargetMatrix(rightTarget);
    // Cleared only after a decision was made, so a skip asked for while both limbs are disabled
    // waits for the first frame that counts.
    m_skipOnce = false;
}

void bfsmANIM_SIMPLE::Notify(objINSTANCE* instance)
{
    if (m_listener && m_inRange)
        m_listener->OnAnimated(instance);
}

void bfsmANIM_SIMPLE::Update(objINSTANCE* instance)
{
    // Only the first Update after an evaluation gets the frame's time. A repeated one gets 0, so
    // the bones are posed again but nothing moves on twice.
    m_stepTime = m_stepDue ? frameTime : 0.0f;
    m_stepDue = false;
    // The extra rotation, its child kept in place.
    const float amount = m_control->value1;
    if (std::fabs(amount) > 1e-6f && m_extraBone) {
        m_extraBone->UpdateWorldMatrix();
        // The child's pose relative to the bone is taken before the turn and applied to the turned
        // bone after it, so the child follows rigidly. Taken after the turn, it would already hold
        // the change.
        m3dMATR childInBone;
        if (m_extraChild)
            m3dMATR::MulInverse(m_extraChild->GetWorld(), m_extraBone->GetWorld(), childInBone);
        m3dV axis = AnimPartRow(aimMatrices[1], 2);
        if (axis.Normalize())
            m_extraBone->RotateAroundAxis(amount, axis);
        if (m_extraChild) {
            m_extraBone->UpdateWorldMatrix();
            m3dMATR world;
            m3dMATR::Mul(childInBone, m_extraBone->GetWorld(), world);
            m_extraChild->AllocWorldMatrix() = world;
        }
    }
    // The order matters: the pivots and the look-at may turn bones that the arms hang from, so the
    // hands are solved last, against the final pose.
    UpdateAim(m_stepTime);
    if (m_lookAt) {
        m_lookAt->GetBone()->UpdateWorldMatrix();
        m_lookAt->Update(m_control->word0, m_control->vector, m_stepTime, instance);
    }
    // Runs for a decision of "off" too, with the on flag false. Only an undecided frame is
    // skipped.
    if (m_hands && (hands & bfsmHANDS_DECIDED)) {
        hands |= bfsmHANDS_SOLVED;
        m_hands->Update(leftTarget, rightTarget, instance, (hands & bfsmHANDS_ON) != 0, m_stepTime);
    }
}

// --- the set --------------------------------------------------------------------------------

const objBODY_SET* bfsmFirstAnimSet(const bfsmBODY& body)
{
    for (int32_t i = 0; i < body.PartCount(bfsmPART_ANIM); ++i)
        if (const bfsmANIM_PART* anim = bfsmAnimPartOf(body.GetPart(bfsmPART_ANIM, i)))
            if (const bfsmANIM_SIMPLE* part = anim->AsAnimSimple())
                return part->GetSet();
    return nullptr;
}

// Null for no set, for a set without a part and for a part of another class.
bfsmANIM_SIMPLE* bfsmAttachedAnimPart(const objBODY_SET* set)
{
    return set ? dynamic_cast<bfsmANIM_SIMPLE*>(set->GetAttachedPart()) : nullptr;
}

// Calls the base Attach by name, because this class's own one would enable the part again and
// forget the pause. m_pausedOn is stored last, after the detaching is done.
void bfsmANIM_SIMPLE::PauseOn(objBODY_SET& set)
{
    SetDisabled(true);
    bfsmANIM_PART::Attach(&set);
    OnDetach();
    m_pausedOn = &set;
}

// Goes back to the paused set through Attach, which also enables the part; the bindings are kept
// because the set's id is unchanged. If the part has a set by now, it is only enabled.
void bfsmANIM_SIMPLE::Resume()
{
    if (m_pausedOn && !m_set)
        Attach(m_pausedOn);
    else
        SetDisabled(false);
}
