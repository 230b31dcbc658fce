/*
 * Feeds two body states into the body's shared move block, which the mover parts read when they
 * compute the motion. The walking state writes a velocity and crouch offset in Update and a jump
 * in its event handler, then takes its requests back in Exit; the flying state copies its tuning
 * over each frame and has no Exit of its own. Descriptions are made by the factory functions that
 * the two bfsmAdd functions register, filled by Load and duplicated by Copy.
 */
#include "engine/body/bsm_mover_fly.h"

#include <algorithm>
#include <cmath>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gMoverMap = nullptr;

fsmSTATE* NewMover() { return new bfsmMOVER_STATE(); }
fsmSTATE* NewFly() { return new bfsmFLY_STATE(); }
fsmSTATE_DESC* NewMoverDesc() { return new bfsmMOVER_STATE_DESC(); }
fsmSTATE_DESC* NewFlyDesc() { return new bfsmFLY_STATE_DESC(); }

// The longest step of the crouch offset in one frame.
constexpr float kCrouchStepMax = 2000000.0f;

m3dV MoverFlyRow(const m3dMATR& matrix, int row) { return m3dV{matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

}   // namespace

// --- "mover" -------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmMOVER_STATE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gMoverMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(bsmGetMoveFloorJumpEventId(), fsmBindEvent<bfsmMOVER_STATE, &bfsmMOVER_STATE::OnJump>());
    });
}

void bfsmMOVER_STATE_DESC::Load(psSECTION section, const char* /*label*/)
{
    // The present value is passed as the default, so a key the section lacks leaves the field as
    // it was.
    speedMove = section.GetFloatDef("speedMove", speedMove);
    speedJump = section.GetFloatDef("speedJump", speedJump);
    offsetCrouch = section.GetFloatDef("offsetCrouch", offsetCrouch);
}

void bfsmMOVER_STATE_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked, so both arguments must be mover descriptions. A new field has to be
    // added here as well as in Load, or copies keep its default.
    const auto& from = static_cast<const bfsmMOVER_STATE_DESC&>(source);
    auto& to = static_cast<bfsmMOVER_STATE_DESC&>(destination);
    to.speedMove = from.speedMove;
    to.speedJump = from.speedJump;
    to.offsetCrouch = from.offsetCrouch;
}

m3dMATR bfsmMOVER_STATE::WorldMatrix() const
{
    // Data() is dereferenced without a test, so callers check it first, as Update and OnJump do.
    m3dMATR matrix = Data()->states.centre;
    if (objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr)
        instance->GetMatrix(matrix);
    return matrix;
}

void bfsmMOVER_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    const bfsmMOVER_STATE_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (!desc || !data)
        return;
    const m3dMATR world = WorldMatrix();
    const m3dV& wanted = data->states.wantedOrientation;
    m3dV direction =
        MoverFlyRow(world, 0) * wanted.x + MoverFlyRow(world, 1) * wanted.y + MoverFlyRow(world, 2) * wanted.z;
    // Normalising drops the length of the wanted orientation: (0, 0, 0.5) and (0, 0, 1) both give
    // the full speedMove.
    data->move.speedAccumulator =
        direction.IsFinite() && direction.Normalize() ? direction * desc->speedMove : m3dV{0.0f, 0.0f, 0.0f};
    data->move.flags2 |= bfsmMOVE2_MOVER_ACTIVE;
    const float gap = desc->offsetCrouch - data->crouchOffset;
    // The crouch offset builds on its last value, so one NaN step would stay in it; the negated
    // test also turns away a NaN dt.
    if (!std::isfinite(gap) || !(dt > 0.0f))
        return;
    // With a gap of 2 and dt 0.02 the step is 2 x 0.02 x 5 = 0.2. At dt 0.5 the product is 5, so
    // the gap itself caps the step at 2.
    const float step = std::min(std::min(std::fabs(gap) * dt * bfsmCROUCH_RATE, std::fabs(gap)), kCrouchStepMax);
    data->crouchOffset += gap < 0.0f ? -step : step;
}

void bfsmMOVER_STATE::Exit()
{
    if (bfsmBODY_DATA* data = Data()) {
        data->move.flags2 &= ~uint32_t(bfsmMOVE2_MOVER_ACTIVE);
        data->move.speedAccumulator = m3dV{0.0f, 0.0f, 0.0f};
        data->move.carriedVelocity = m3dV{0.0f, 0.0f, 0.0f};
    }
    bfsmBODY_STATE::Exit();
}

void bfsmMOVER_STATE::OnJump()
{
    const bfsmMOVER_STATE_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (!desc || !data)
        return;
    m3dV up = MoverFlyRow(WorldMatrix(), 1);
    if (!up.IsFinite() || !up.Normalize())
        return;
    // Assigned rather than added, so a second jump event in the same frame does not double the
    // velocity.
    data->move.carriedVelocity = up * desc->speedJump;
    data->move.jumpRequest = true;
}

// --- "fly" ---------------------------------------------------------------------------------

void bfsmFLY_STATE_DESC::Load(psSECTION section, const char* /*label*/)
{
    speedMax = section.GetFloatDef("speedMax", speedMax);
    accelMax = section.GetFloatDef("accelMax", accelMax);
    angleRotMax = section.GetFloatDef("angleRotMax", angleRotMax);
    angleRotSpeed = section.GetFloatDef("angleRotSpeed", angleRotSpeed);
    coefPropMove = section.GetFloatDef("coefPropMove", coefPropMove);
}

void bfsmFLY_STATE_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const bfsmFLY_STATE_DESC&>(source);
    auto& to = static_cast<bfsmFLY_STATE_DESC&>(destination);
    to.speedMax = from.speedMax;
    to.accelMax = from.accelMax;
    to.angleRotMax = from.angleRotMax;
    to.angleRotSpeed = from.angleRotSpeed;
    to.coefPropMove = from.coefPropMove;
}

void bfsmFLY_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    const bfsmFLY_STATE_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (!desc || !data)
        return;
    // The flying parts take these up in bfsmCS_FLY. An approachRate above zero selects its
    // proportional approach, in which configuredSpeed plays no part; limit caps the acceleration
    // in the other branch and also the lean angle in bfsmBankedUp.
    data->move.bankSpeed = desc->angleRotSpeed;
    data->move.configuredSpeed = desc->speedMax;
    data->move.limit = desc->accelMax;
    data->move.bankFactor = desc->angleRotMax;
    data->move.approachRate = desc->coefPropMove;
}

void bfsmAddMoverKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("mover", &NewMover, &NewMoverDesc, &bfsmMOVER_STATE_DESC::Copy);
}

void bfsmAddFlyKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("fly", &NewFly, &NewFlyDesc, &bfsmFLY_STATE_DESC::Copy);
}
