/*
 * Supplies the body parts used in weightlessness and registers a factory for each under the name
 * bodies ask for. The ragdoll part adds a wall proxy whose driving is handed to a physics command,
 * the hideout sphere answers with its own radius, and the movers turn the body toward a target
 * forward and up axis at a rate read from the running animation. The minizoom mover also slides
 * the body along an axis fixed at its reset.
 */
#include "game/cover/dro_wln_body_parts.h"

#include <cmath>
#include <cstring>

#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/phys/phys_cmd.h"

namespace {

constexpr float kWlnPartEps = 1e-6f;
constexpr float kDefaultTurnRate = 120.0f;

// These names have to match the ones registered in droRegisterWlnBodyKinds: a row without a
// factory lowers the count returned there, and a factory without a row is not counted.
const droWLN_BODY_KIND kWlnBodyKinds[] = {
    {"collision", "cdt_sphere_wln"},    {"collision", "cdt_sphere_wln_no_bodies"},
    {"collision", "cdt_sphere_ho_wln"}, {"movement", "cs_wln"},
    {"movement", "cs_grappler_jump"},   {"movement", "cs_wln_ho_minizoom"},
    {"ragdoll", "rag_rb_animated_wln"},
};

template <class PART>
class WLN_CDT_FACTORY final : public bfsmPART_FACTORY<cdtCHAR> {
public:
    std::unique_ptr<cdtCHAR> Create(bfsmBODY& body) const override { return std::make_unique<PART>(body); }
};

// Unlike the collision parts, which take the body itself, movers are built on the animation source
// derived from it.
template <class PART>
class WLN_MOVER_FACTORY final : public bfsmPART_FACTORY<bfsmPART> {
public:
    std::unique_ptr<bfsmPART> Create(bfsmBODY& body) const override
    {
        return std::make_unique<PART>(bfsmAnimMoverSource(body));
    }
};

class WLN_RAG_FACTORY final : public bfsmPART_FACTORY<bfsmPART> {
public:
    std::unique_ptr<bfsmPART> Create(bfsmBODY& body) const override
    {
        return std::make_unique<droRAG_RB_ANIMATED_WLN>(body);
    }
};

// The wall layer's driver for one frame: runs where physics runs, nothing
// once the part is gone (the proxy goes with it).
class WLN_LAYER_DRIVE_CMD final : public physCMD {
public:
    WLN_LAYER_DRIVE_CMD(bfsmRAG_PART& part, bfsmRAG_PROXY& proxy, const m3dMATR& to)
        : m_part(&part), m_proxy(&proxy), m_to(to)
    {
    }
    void Apply() override
    {
        bfsmRAG_PART* part = m_part.Get();
        // This test also guards the raw proxy pointer, which dies with the part, so it has to come
        // before any use of m_proxy.
        if (!part)
            return;
        // Set here, when the command runs, and taken off again by the part's Stop.
        if (objINSTANCE* instance = part->GetOwner().GetInstance())
            instance->SetFlagsOn(cdtINST_EXCLUDE_CDT);
        bfsmDriveProxy(*part, *m_proxy, m_to);
    }

private:
    dsWEAK_REF<bfsmRAG_PART> m_part;
    bfsmRAG_PROXY* m_proxy;   // owned by the part
    // Held by value, because the command may run after the matrix it was built from has gone.
    m3dMATR m_to;
};

// A turn of `from` toward `to` about the unit axis: the signed angle times
// f, at most `limit` degrees either way. The identity without an axis.
m3dQUAT WlnTurnAbout(const m3dV& from, const m3dV& to, m3dV axis, float f, float limit)
{
    m3dQUAT q{1.0f, 0.0f, 0.0f, 0.0f};
    // The axis is a copy, so normalizing it leaves the caller's vector as it was. With no length
    // there is nothing to turn about, and q stays the identity.
    if (axis.Normalize())
        q.SetArcAroundAxisScaled(from, to, axis, f, limit, 0.0f);
    return q;
}

}   // namespace

std::span<const droWLN_BODY_KIND> droWlnBodyKindRows() { return kWlnBodyKinds; }

bool droHasWlnBodyKind(const droWLN_BODY_KIND& row)
{
    const bfsmPART_KINDS& kinds = bfsmPartKinds();
    const dsSTRID name(row.name);
    if (std::strcmp(row.category, "collision") == 0)
        return kinds.collision.FindPartFactory(name) >= 0;
    if (std::strcmp(row.category, "movement") == 0)
        return kinds.movement.FindPartFactory(name) >= 0;
    // Any category other than the two above is looked up among the ragdolls, so a misspelt one is
    // not reported as such.
    return kinds.ragdoll.FindPartFactory(name) >= 0;
}

int32_t droRegisterWlnBodyKinds()
{
    bfsmPART_KINDS& kinds = bfsmPartKinds();
    kinds.collision.RegisterPartFactory<WLN_CDT_FACTORY<droCDT_SPHERE_WLN>>(dsSTRID("cdt_sphere_wln"));
    kinds.collision.RegisterPartFactory<WLN_CDT_FACTORY<droCDT_SPHERE_WLN_NO_BODIES>>(
        dsSTRID("cdt_sphere_wln_no_bodies"));
    kinds.collision.RegisterPartFactory<WLN_CDT_FACTORY<droCDT_SPHERE_HO_WLN>>(dsSTRID("cdt_sphere_ho_wln"));
    kinds.movement.RegisterPartFactory<WLN_MOVER_FACTORY<droCS_WLN>>(dsSTRID("cs_wln"));
    kinds.movement.RegisterPartFactory<WLN_MOVER_FACTORY<droCS_GRAPPLER_JUMP>>(dsSTRID("cs_grappler_jump"));
    kinds.movement.RegisterPartFactory<WLN_MOVER_FACTORY<droCS_WLN_HO_MINIZOOM>>(dsSTRID("cs_wln_ho_minizoom"));
    kinds.ragdoll.RegisterPartFactory<WLN_RAG_FACTORY>(dsSTRID("rag_rb_animated_wln"));
    int32_t held = 0;
    // Counted by looking the names up again rather than by counting calls, so the result is 7 only
    // when every row can really be found.
    for (const droWLN_BODY_KIND& row : kWlnBodyKinds)
        held += droHasWlnBodyKind(row) ? 1 : 0;
    return held;
}

// --- ragdoll -----------------------------------------------------------------------------

droRAG_RB_ANIMATED_WLN::droRAG_RB_ANIMATED_WLN(bfsmBODY& owner) : bfsmRAG_RB_ANIMATED(owner)
{
    const bfsmBODY_PARAMS& params = owner.GetParams();
    auto proxy = std::make_unique<bfsmRAG_PROXY>();
    proxy->kind = 1;
    proxy->active = 1;
    // Wider than the character by 0.3: a collision radius of 0.5 gives a proxy of 0.8.
    proxy->radius = params.cdt.radCdt + 0.3f;
    proxy->mass = 100000.0f;
    proxy->bottom = params.proxyBottom;
    proxy->top = params.proxyTop;
    proxy->ownerValue = owner.physicsValue;
    proxy->flags = params.proxyTouch ? bfsmPROXY_TOUCHES : 0;
    // AddProxy takes the proxy over; the pointer kept here does not own it and serves to recognise
    // the wall proxy in PostDrive.
    m_wallProxy = AddProxy(std::move(proxy));
}

void droRAG_RB_ANIMATED_WLN::Start(int32_t ignored, int32_t value)
{
    bfsmRAG_RB_ANIMATED::Start(ignored, value);
    m_driverOn = m_wallProxy != nullptr;
}

void droRAG_RB_ANIMATED_WLN::Stop()
{
    bfsmRAG_RB_ANIMATED::Stop();
    // Only a started driver takes the flag off, so a Stop without a Start, or a second Stop,
    // leaves the instance alone.
    if (m_driverOn)
        if (objINSTANCE* instance = m_owner.GetInstance())
            instance->SetFlagsOff(cdtINST_EXCLUDE_CDT);
    m_driverOn = false;
}

void droRAG_RB_ANIMATED_WLN::PostDrive(bfsmRAG_PROXY& proxy, const m3dMATR& root)
{
    // Only the wall proxy goes through the command queue, and only between Start and Stop; other
    // proxies, or this one while stopped, are driven by the base class.
    if (m_driverOn && &proxy == m_wallProxy)
        physCMD::SubmitNoTarget(new WLN_LAYER_DRIVE_CMD(*this, proxy, root));
    else
        bfsmRAG_RB_ANIMATED::PostDrive(proxy, root);
}

// --- collision ---------------------------------------------------------------------------

droCDT_SPHERE_HO_WLN::droCDT_SPHERE_HO_WLN(cdtCHAR_OWNER& owner) : cdtCHAR(owner)
{
    m_tuning[0] = 0.4f;
    m_tuning[1] = 0.0f;
    m_angleLimitDeg = 360.0f;
    m_options |= cdtCHAR_OPTION_HO;
}

const cdtCHAR_PARAMS& droCDT_SPHERE_HO_WLN::GetParams()
{
    // Refilled from the own parameters on every call, so changes there show through and only the
    // radius differs. The reference returned points at this member, and the next call overwrites
    // it.
    m_answer = GetOwnParams();
    m_answer.radCdt = 0.35f;
    return m_answer;
}

// --- movement ----------------------------------------------------------------------------

float droWlnTurnRate(const bfsmMOVER_SOURCE& owner)
{
    const animSEQ_PROPS* props = owner.GetSequenceProps();
    const int32_t slot = animTPL_FLAGS::Get().turnSpeed;
    const float speed = props && slot >= 0 ? props->values.GetFloat(slot) : 0.0f;
    const float rate = speed * owner.GetPlayRate();
    // A speed of 200 at play rate 0.5 gives 100 degrees a second. No properties, no registered
    // slot, a zero speed or a negative product all fall back to 120.
    return rate < kWlnPartEps ? kDefaultTurnRate : rate;
}

void droCS_WLN::ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion)
{
    // Drops whatever translation was handed in before the physics mover runs.
    motion.translation = {0.0f, 0.0f, 0.0f};
    bfsmCS_PHYS::ComputeMotion(body, motion);
}

void droCS_WLN::ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation)
{
    const bfsmMOVE_BLOCK& B = body.move;
    const float rate = droWlnTurnRate(GetOwner());
    const float k = m3dRemapClamped(3.0f, 10.0f, 0.0f, 500.0f, rate);
    // At 120 degrees a second and a frame of 0.02 s the limit is 2.4 degrees. If k were 5, the
    // gain would be 0.1: 90 degrees left asks for 9 and is cut to 2.4, while 10 degrees left turns
    // by 1. The turn is thus steady when far off and eases out near the target.
    const float limit = rate * B.frameTime;
    const float gain = k * B.frameTime;
    m3dQUAT q1{1.0f, 0.0f, 0.0f, 0.0f};
    q1.SetArcScaledLimited(B.forward, B.targetForward, gain, limit, 0.0f);
    // Rolling about the target forward axis leaves that axis in place, so correcting up does not
    // pull the facing away from its goal.
    const m3dQUAT q2 = WlnTurnAbout(B.up, B.targetUp, B.targetForward, gain, limit);
    m3dQUAT step;
    m3dQUAT::Mul(q1, q2, step);
    rotation.MulInPlace(step);
}

void droCS_GRAPPLER_JUMP::ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation)
{
    const bfsmMOVE_BLOCK& B = body.move;
    const float limit = droWlnTurnRate(GetOwner()) * B.frameTime;
    m3dQUAT q1{1.0f, 0.0f, 0.0f, 0.0f};
    // No gain here: the whole remaining angle is taken each frame up to the limit, so the turn
    // keeps full speed to the end. At 2.4 degrees a frame, 90 degrees take 38 frames.
    q1.SetArcLimited(B.forward, B.targetForward, limit);
    const m3dQUAT q2 = WlnTurnAbout(B.up, B.targetUp, B.targetForward, 1.0f, limit);
    m3dQUAT step;
    m3dQUAT::Mul(q1, q2, step);
    rotation.MulInPlace(step);
}

void droCS_WLN_HO_MINIZOOM::Reset()
{
    droCS_WLN::Reset();
    // Taken to world space once and kept, so the slide stays on one straight line even if the body
    // turns afterwards.
    m_axis = GetOwner().ToWorld({1.0f, 0.0f, 0.0f});
    if (!m_axis.Normalize())
        m_axis = {1.0f, 0.0f, 0.0f};
    m_offset = 0.0f;
}

void droCS_WLN_HO_MINIZOOM::ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion)
{
    // Has to come first, since it clears the translation and would wipe out the slide added below.
    droCS_WLN::ComputeMotion(body, motion);
    const float target = m3dRemapClamped(0.0f, 3.0f, 0.0f, -1.0f, minizoom);
    const float distance = std::fabs(target - m_offset);
    if (distance <= kWlnPartEps)
        return;
    // Each frame covers a share of what is left: at 0.02 s a distance of 1 gives a step of 0.06,
    // the next 0.0564. Frames longer than a third of a second would overshoot, so the step is held
    // to the distance, and a negative frame time counts as zero.
    const float step = m3dMin(distance, 3.0f * m3dMax(body.move.frameTime, 0.0f) * distance);
    const float signedStep = target > m_offset ? step : -step;
    // Only the change is added to the motion while m_offset keeps the running sum, so a target
    // going back to zero returns the slide by the same amount.
    m_offset += signedStep;
    motion.translation += m_axis * signedStep;
}
