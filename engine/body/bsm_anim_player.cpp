/*
 * Turns single model nodes on top of what bfsmANIM_SIMPLE does with the body. In the player part,
 * Advance decides whether the holder is active and runs its timer down, and UpdateAim uses both to
 * turn the node, so Advance belongs first in a frame. The flying part makes its turn at the end of
 * Update. Both keep the turn reached so far in a quaternion member, apply it to the node's
 * refreshed world matrix and write the result back as local and world matrix.
 */
#include "engine/body/bsm_anim_player.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr float kHolderLimit = 15.0f;
constexpr float kHolderTime = 1.5f;
constexpr float kHolderTimeQuick = 0.3f;
constexpr float kTurnRateLimit = 10.0f;
constexpr float kEngineGain = 4.0f;
constexpr float kEngineLimit = 75.0f;

m3dV AnimPlayerMatrixRow(const m3dMATR& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// A world direction in the matrix's frame.
m3dV InFrame(const m3dMATR& m, const m3dV& v)
{
    // A scale in the rows goes into the result: where the axes are 2 long, the matrix's own row 2
    // comes out as (0, 0, 4). TurnHolder therefore normalizes before it measures an angle.
    return {m3dV::Dot(v, AnimPlayerMatrixRow(m, 0)), m3dV::Dot(v, AnimPlayerMatrixRow(m, 1)),
            m3dV::Dot(v, AnimPlayerMatrixRow(m, 2))};
}

// The turn applied before the matrix's rotation, its position kept and its
// scale removed.
void TurnBefore(m3dMATR& m, const m3dQUAT& turn)
{
    m3dMATR r;
    turn.ToMatrix(r);
    const m3dV position = AnimPlayerMatrixRow(m, 3);
    m3dMATR turned;
    // The turn is the left factor, so it acts in the node's own axes; swapped, it would turn about
    // the world axes.
    m3dMATR::Mul(r, m, turned);
    for (int i = 0; i < 3; ++i) {
        m3dV row = AnimPlayerMatrixRow(turned, i);
        row.Normalize();
        turned.m[i][0] = row.x;
        turned.m[i][1] = row.y;
        turned.m[i][2] = row.z;
    }
    turned.m[3][0] = position.x;
    turned.m[3][1] = position.y;
    turned.m[3][2] = position.z;
    m = turned;
}

// The node's local matrix that gives it the world matrix.
void StoreWorld(m3dOBJECT& node, const m3dMATR& world)
{
    m3dMATR local = world;
    // The parent's world matrix is taken as it stands, so it has to be current. A root node's
    // local matrix is its world matrix.
    if (node.parent)
        m3dMATR::MulInverse(world, node.parent->GetWorld(), local);
    node.AllocLocalMatrix() = local;
    node.AllocWorldMatrix() = world;
}

m3dOBJECT* FindNode(bfsmBODY& body, const char* name)
{
    objINSTANCE* instance = body.GetInstance();
    return instance && instance->root ? m3dOBJECT::FindByName(instance->root, name) : nullptr;
}

template <class PART>
class PLAYER_ANIM_FACTORY final : public bfsmPART_FACTORY<bfsmPART> {
public:
    std::unique_ptr<bfsmPART> Create(bfsmBODY& body) const override { return std::make_unique<PART>(body); }
};

}   // namespace

// --- "anim_player_tp" ---------------------------------------------------------------------

bfsmANIM_PLAYER_TP::bfsmANIM_PLAYER_TP(bfsmBODY& body) : bfsmANIM_SIMPLE(body)
{
    m_holder = FindNode(body, "WeaponHolder");
    if (objINSTANCE* instance = body.GetInstance()) {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        previousForward = AnimPlayerMatrixRow(matrix, 2);
    }
}

void bfsmANIM_PLAYER_TP::Advance()
{
    bfsmANIM_SIMPLE::Advance();
    bool aimOrient = false;
    if (const objBODY_SET* set = GetSet()) {
        const animSEQ_PROPS* props = set->GetTemplateProps(set->GetPartKey(0));
        const int32_t slot = animTPL_FLAGS::Get().wpnAimOrient;
        aimOrient = props && slot >= 0 && props->values.GetBool(slot);
    }
    AdvanceHolder(aimOrient, gsFRAME_STATE::GetFrameTime());
}

void bfsmANIM_PLAYER_TP::AdvanceHolder(bool aimOrient, float dt)
{
    // Decided anew on each call. The early returns leave the timer alone, as TurnHolder reloads it
    // while the holder is inactive.
    holderActive = false;
    if (GetControl().flags & 1u)
        return;
    if (!aimOrient)
        return;
    holderActive = true;
    // The small margin ends the countdown at exactly 0: with dt 0.5 the timer goes 1.5, 1.0, 0.5,
    // 0.
    holderTimer = holderTimer < dt + 1e-6f ? 0.0f : holderTimer - dt;
}

// Linear in the elapsed time: timer 1.5 gives 10, 0.75 gives 90, 0.3 gives 138 and 0 gives 170
// degrees a second.
float bfsmANIM_PLAYER_TP::HolderSpeed(float timer)
{
    const float t = std::clamp(timer, 0.0f, kHolderTime);
    return 10.0f + (kHolderTime - t) / kHolderTime * 160.0f;
}

void bfsmANIM_PLAYER_TP::UpdateAim(float dt)
{
    const bfsmPART_CONTROL& control = GetControl();
    if (m3dOBJECT* bend = GetExtraBone()) {
        m3dMATR& local = bend->AllocLocalMatrix();
        for (int axis = 0; axis < 2; ++axis) {
            const float angle = control.values[axis];
            if (std::fabs(angle) <= 1e-6f)
                continue;
            m3dQUAT q;
            if (axis == 0)
                q.SetRotationYDeg(angle);
            else
                q.SetRotationZDeg(angle);
            m3dMATR r;
            q.ToMatrix(r);
            m3dMATR bent;
            // Multiplied onto the local matrix as it stands, so a second call without a new pose
            // in between bends further. The Z turn goes to the left of the Y turn, and the bone's
            // offset is put back afterwards.
            m3dMATR::Mul(r, local, bent);
            bent.m[3][0] = local.m[3][0];
            bent.m[3][1] = local.m[3][1];
            bent.m[3][2] = local.m[3][2];
            local = bent;
        }
    }
    bfsmANIM_SIMPLE::UpdateAim(dt);
    TurnHolder(dt);
}

void bfsmANIM_PLAYER_TP::TurnHolder(float dt)
{
    if (!m_holder)
        return;
    const bfsmPART_CONTROL& control = GetControl();
    m_holder->UpdateWorldMatrix();
    m3dMATR world = m_holder->GetWorld();
    m3dQUAT wanted{1.0f, 0.0f, 0.0f, 0.0f};
    if (holderActive) {
        // In the node's own frame, where the turn is applied.
        m3dV forward = InFrame(world, AnimPlayerMatrixRow(world, 2));
        m3dV toAim = InFrame(world, control.vector - AnimPlayerMatrixRow(world, 3));
        // If either direction cannot be normalized, as with the aim point on the node itself, the
        // identity stays wanted and the holder heads for rest.
        if (forward.Normalize() && toAim.Normalize())
            wanted.SetArcLimited(forward, toAim, kHolderLimit);
    } else {
        // Reloaded on every inactive frame, so the return runs at a constant speed and the next
        // activation counts down from this value.
        holderTimer = (control.flags & 1u) ? kHolderTimeQuick : kHolderTime;
    }
    // Limits the step, not the target: at 170 degrees a second and dt 0.02 the holder moves at
    // most 3.4 degrees.
    m3dQUAT::RotateTowards(holderRotation, wanted, HolderSpeed(holderTimer) * dt, holderRotation);
    TurnBefore(world, holderRotation);
    StoreWorld(*m_holder, world);
}

// Gives degrees since the previous call, not per second. Each call replaces previousForward, so a
// second call in the same frame measures from the first.
float bfsmANIM_PLAYER_TP::GetTurnRate()
{
    const m3dV current = AnimPlayerMatrixRow(aimMatrices[1], 2);
    float rate = 0.0f;
    if (!(GetControl().controlFlags & bfsmCONTROL_AIM_OFF) && IsAimYawClamped()) {
        float yaw = 0.0f;
        float pitch = 0.0f;
        GetAimAngles(yaw, pitch);
        rate =
            std::clamp(m3dV::SignedAngleAroundAxisDeg(previousForward, current, AnimPlayerMatrixRow(aimMatrices[1], 1)),
                       -kTurnRateLimit, kTurnRateLimit);
        // A turn against the aim's yaw counts as none: yaw 20 with a turn of -3 gives 0, while yaw
        // -20 keeps the -3.
        if (rate * yaw < 0.0f)
            rate = 0.0f;
    }
    previousForward = current;
    return rate;
}

// --- "anim_fly" -----------------------------------------------------------------------------

bfsmANIM_FLY::bfsmANIM_FLY(bfsmBODY& body) : bfsmANIM_SIMPLE(body) { m_engine = FindNode(body, "Engine_proc"); }

void bfsmANIM_FLY::Update(objINSTANCE* instance)
{
    bfsmANIM_SIMPLE::Update(instance);
    TurnEngine(StepTime());
}

void bfsmANIM_FLY::TurnEngine(float dt)
{
    if (!m_engine)
        return;
    m_engine->UpdateWorldMatrix();
    m3dMATR world = m_engine->GetWorld();
    // The turn reached earlier goes on first, so delta covers only what is left between the up row
    // and the direction.
    TurnBefore(world, engineRotation);
    m3dQUAT delta{1.0f, 0.0f, 0.0f, 0.0f};
    const m3dV up = InFrame(world, AnimPlayerMatrixRow(world, 1));
    const m3dV wanted = InFrame(world, direction);
    delta.SetArcScaledLimited(up, wanted, kEngineGain * dt, kEngineLimit, 0.0f);
    TurnBefore(world, delta);
    // Keeps the new step for the next frame, which would otherwise start over from the old turn.
    engineRotation.MulInPlace(delta);
    StoreWorld(*m_engine, world);
}

void bfsmRegisterPlayerAnimKinds()
{
    auto& table = bfsmPartKinds().anim;
    table.RegisterPartFactory<PLAYER_ANIM_FACTORY<bfsmANIM_PLAYER_TP>>(dsSTRID("anim_player_tp"));
    table.RegisterPartFactory<PLAYER_ANIM_FACTORY<bfsmANIM_FLY>>(dsSTRID("anim_fly"));
}
