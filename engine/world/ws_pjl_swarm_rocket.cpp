/*
 * Steers a rocket by rebuilding its velocity each update and handing it to the physics point that
 * moves it. Init records the start, the launch velocity and the shooter's aim, or measures from a
 * record another machine sent, and OnLevelStarted then derives the weave's phases from the start
 * and network id. Update adds the weave to the launch velocity, holds back the pitch, turns
 * towards the target and sets the speed, in that order. Launch fields left at zero switch their
 * step off.
 */
#include "engine/world/ws_pjl_swarm_rocket.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/world/ws_pjl_swarm_sync.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

constexpr float kSwarmTiny = 1e-6f;
// A coefficient above this counts as 1.
constexpr float kFullCorrection = 1.000001f;

// The comparison is exact because the zero vector marks a field as not set; however small, a
// non-zero component counts as set.
bool SwarmIsZero(const m3dV& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// With 0 for a missing curve, no "swarmRadius" means no weave and no "correctionCoeff" means no
// homing.
float SwarmCurveAt(const dsREF_COUNT_PTR<m3dSPL_LINEAR1D>& curve, float x) { return curve ? curve->Evaluate(x) : 0.0f; }

m3dV SwarmRow(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

}   // namespace

// --- wsPJL_SWARM_ROCKET_DESC ----------------------------------------------------------------

dsCLASS_MASK wsPJL_SWARM_ROCKET_DESC::s_classMask;

void wsPJL_SWARM_ROCKET_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool wsPJL_SWARM_ROCKET_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!pjlBASE_DESC::ParseFields(section, context))
        return false;
    section.GetFloat("normAccel", normAccel);
    section.GetFloat("birthStageDuration", birthStageDuration);
    section.GetFloat("distStartFadeCorrection", distStartFadeCorrection);
    section.GetSpline("swarmRadius", swarmRadius);
    section.GetSpline("speedValue", speedValue);
    section.GetSpline("correctionCoeff", correctionCoeff);
    section.GetSpline("birthStageCorrectionCoeff", birthStageCorrectionCoeff);
    return true;
}

// --- wsPJL_SWARM_ROCKET ---------------------------------------------------------------------

const wsPJL_SWARM_ROCKET_DESC* wsPJL_SWARM_ROCKET::SwarmDesc() const
{
    return dynamic_cast<const wsPJL_SWARM_ROCKET_DESC*>(GetDesc());
}

bool wsPJL_SWARM_ROCKET::Init(intptr_t data)
{
    // Without launch parameters nothing starts.
    const auto* launch = reinterpret_cast<const pjlLAUNCH*>(data);
    if (!launch || !pjlBASE::Init(data))
        return false;
    const physPOINT_MOVER* mover = GetMover();
    if (!mover)
        return false;
    // Update starts from this stored velocity each time, not from the mover's current one, so the
    // weave and the turns do not pile up from frame to frame.
    m_velocity0 = mover->GetVelocity();
    m_start = mover->GetPosition();
    // Made from another machine's record: its replicator has set the
    // launch data before the point started; the target's distance is
    // measured from the start now.
    if (launch->creation) {
        // Passing the rocket's own record back leaves it unchanged; the call is made for the start
        // and distance that SetLaunch works out.
        SetLaunch(m_launch);
        return true;
    }
    // From here on each missing piece ends the setup with success and leaves the later fields
    // zero. Without a camera, for example, the rocket still homes but has no birth-stage hold.
    const wpnWEAPON* weapon = wpnFindWeapon(launch->sender);
    if (!weapon || !weapon->GetTarget().IsValid())
        return true;
    m_launch.target = *weapon->GetTarget().GetPoint();
    m_targetDistance = (m_launch.target - m_start).Length();
    objINSTANCE* shooter = launch->shooter ? launch->shooter->GetInstance() : nullptr;
    if (!shooter)
        return true;
    m3dMATR axes;
    shooter->GetMatrix(axes);
    shooter->GetUp(m_launch.up);
    m_launch.side = SwarmRow(axes, 0);
    propCONTAINER* container = launch->shooter->GetContainer();
    const auto* camera = container ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(container)) : nullptr;
    if (!camera)
        return true;
    m3dMATR view;
    camera->GetViewMatrix(view);
    m_launch.aim = SwarmRow(view, 2);
    return true;
}

void wsPJL_SWARM_ROCKET::SetLaunch(const wsSWARM_LAUNCH& launch)
{
    m_launch = launch;
    if (const physPOINT_MOVER* mover = GetMover())
        m_start = mover->GetPosition();
    // Without a target this is merely the distance to the origin; it does no harm, since Update
    // calls Home only for a non-zero target.
    m_targetDistance = (m_launch.target - m_start).Length();
}

void wsPJL_SWARM_ROCKET::OnLevelStarted()
{
    pjlBASE::OnLevelStarted();
    // The phases depend on m_start, so Init or SetLaunch must have set it before this runs.
    ComputePhases(mpGetEntityNetId(this));
}

void wsPJL_SWARM_ROCKET::ComputePhases(int32_t netId)
{
    // The id is made unsigned so that adding the salts wraps in a defined way: -1 becomes
    // 0xFFFFFFFF, and n + 1 is then 0.
    const uint32_t n = uint32_t(netId);
    m_phases.x = m3dRandomFloatAt(m_start, n + 1u, 0.0f, 90.0f);
    m_phases.y = m3dRandomFloatAt(m_start, n + 10u, 0.0f, 90.0f);
    m_phases.z = m3dRandomFloatAt(m_start, n + 21u, 0.0f, 90.0f);
}

void wsPJL_SWARM_ROCKET::Update()
{
    pjlBASE::Update();
    physPOINT_MOVER* mover = GetMover();
    const wsPJL_SWARM_ROCKET_DESC* desc = SwarmDesc();
    if (!mover || !desc || IsEnded() || (GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)))
        return;
    // Two clocks are in use: m_age drives the weave and the birth stage, while the curves are read
    // at the point's own elapsed time.
    m_age += gsFRAME_STATE::GetFrameTime();
    const float curveAge = mover->GetElapsedTime();

    const float radius = SwarmCurveAt(desc->swarmRadius, curveAge);
    const float w = desc->normAccel * m_age;
    // With radius 3 each component swings by up to 3 around the launch velocity; at an angle of 0
    // on all axes the offset is (0, 3, 0).
    m3dV v = m_velocity0 + m3dV{std::sin(w + m_phases.x), std::cos(w + m_phases.y), std::sin(w + m_phases.z)} * radius;
    if (!SwarmIsZero(m_launch.aim))
        v = BirthStageHold(v, curveAge);
    if (!SwarmIsZero(m_launch.target))
        v = Home(v, curveAge);
    if (desc->speedValue) {
        // With a speed curve, the steps above decide the direction only. Normalising falls back to
        // a fixed direction for a zero vector, so the curve's speed always has one to act on.
        v.NormalizeOrUp();
        v = v * SwarmCurveAt(desc->speedValue, curveAge);
    }
    mover->SetVelocity(v);
    mover->SetFlags(mover->GetFlags() & ~physPOINT_STRAIGHT);
}

m3dV wsPJL_SWARM_ROCKET::BirthStageHold(const m3dV& v, float curveAge) const
{
    const wsPJL_SWARM_ROCKET_DESC* desc = SwarmDesc();
    const float speed = v.Length();
    m3dV d = v;
    if (!d.Normalize())
        d = m3dV{0.0f, 1.0f, 0.0f};
    if (m_age < desc->birthStageDuration) {
        const m3dV& side = m_launch.side;
        const float aimPitch = m3dV::SignedAngleAroundAxisDeg(m_launch.up, m_launch.aim, side);
        const float pitch = m3dV::SignedAngleAroundAxisDeg(m_launch.up, d, side);
        // Pitch is measured from the shooter's up axis about the side axis, so only a direction
        // beyond the aim is corrected.
        if (pitch > aimPitch) {
            const float past = m3dV::SignedAngleAroundAxisDeg(m_launch.aim, d, side);
            const float k = SwarmCurveAt(desc->birthStageCorrectionCoeff, curveAge);
            const m3dV p = GetMover()->GetPosition();
            m3dV turned;
            // With the aim at 60 degrees, the rocket at 75 and k = 0.2, past is 15 and the turn is
            // -18, which ends at 57, slightly inside the aim. With k = 0 it lands on the aim. The
            // rotation works on points, hence p + d about p.
            m3dRotateAroundAxis(p, side, -(k + 1.0f) * past, p + d, turned);
            d = turned - p;
        }
    }
    return d * speed;
}

m3dV wsPJL_SWARM_ROCKET::Home(const m3dV& v, float curveAge)
{
    const wsPJL_SWARM_ROCKET_DESC* desc = SwarmDesc();
    const m3dV p = GetMover()->GetPosition();
    const float flown = (p - m_start).Length();
    // Flown is the straight distance from the start, not the length of the path. The flag is
    // needed because the weave can bring the rocket back inside this distance, where homing would
    // otherwise start again.
    if (m_targetDistance <= flown) {
        m_passedTarget = true;
        return v;
    }
    if (m_passedTarget)
        return v;
    const m3dV toTarget = m_launch.target - p;
    const float angle = m3dV::AngleDeg(toTarget, v);
    float c = SwarmCurveAt(desc->correctionCoeff, curveAge);
    // A share above 1 would turn the rocket past the target's direction.
    if (c > kFullCorrection)
        c = 1.0f;
    const float fade = desc->distStartFadeCorrection;
    const float left = m_targetDistance - flown;
    // With c = 0.5, a fade distance of 50 and 20 left, f is 0.5 x 0.4 = 0.2, so an angle of 30
    // degrees is turned by 6. A fade distance near 0 means full homing to the end and avoids the
    // division.
    const float f = fade > kSwarmTiny ? c * std::clamp(left / fade, 0.0f, 1.0f) : c;
    m3dV axis = m3dV::Cross(v, toTarget);
    const float speed = v.Length();
    // Flying straight at or straight away from the target gives no axis to turn about, and a speed
    // near 0 cannot be divided by; v then stays as it is.
    if (!axis.Normalize() || speed < kSwarmTiny)
        return v;
    m3dV turned;
    m3dRotateAroundAxis(p, axis, f * angle, p + v * (1.0f / speed), turned);
    return (turned - p) * speed;
}

void wsPJL_SWARM_ROCKET::OnCollide(const m3dV& position, const dspPARAMS* params)
{
    pjlBASE::OnCollide(position, params);
    // Only the owner sends, so a rocket flown from another machine's record does not report its
    // own collision.
    if (IsOwnedHere())
        wsSendSwarmCollide(*this, position, params);
}

// --- registration ---------------------------------------------------------------------------

bool wsRegisterSwarmRocket()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("pjl_base"))
        return true;
    if (!brand->FindDesc("ws_pjl_swarm_rocket"))
        BrandRegisterKindClass(brand, "ws_pjl_swarm_rocket", "pjl_base", &BrandCreateDesc<wsPJL_SWARM_ROCKET_DESC>,
                               &BrandCopyDesc<wsPJL_SWARM_ROCKET_DESC>, &iaCreateActorObject<wsPJL_SWARM_ROCKET>,
                               wsPJL_SWARM_ROCKET_DESC::s_classMask, &pjlBASE_DESC::s_classMask);
    // The replicator is registered only once the class exists, and the call is repeated each time
    // this function runs, so it must accept being called again.
    return brand->FindDesc("ws_pjl_swarm_rocket") != nullptr && wsRegisterSwarmReplicator();
}
