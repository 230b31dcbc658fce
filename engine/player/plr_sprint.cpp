/*
 * Adds up how long the player sprints, turns that total into flags on the use processor's context,
 * and tests whether the body can move along a wanted direction. The controller's Step keeps the
 * one running time and writes the persistent flags, while the two conditions take the user record
 * and camera from the context they are given. Both conditions flatten a direction on the user
 * entity's up axis before they ask plrBodyCanMove. Registration needs the parent descriptions in
 * place first.
 */
#include "engine/player/plr_sprint.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/plr_body_link.h"
#include "engine/ps/ps_section.h"

namespace {

// The sprint time counts as used up below this.
constexpr float kSprintRested = 1e-6f;
// The body record's bit of a sprint the body cannot make.
constexpr uint32_t kSprintBlockedBit = 0x1000;

uint16_t SprintFlag(const char* name) { return fsmNAME_ID(dsSTRID(name)).index; }

// The user entity's up axis; (0, 1, 0) without an instance.
m3dV SprintUp(iaIACTOR* owner)
{
    m3dV up = {0.0f, 1.0f, 0.0f};
    auto* entity = dynamic_cast<entENTITY*>(owner);
    if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
        instance->GetUp(up);
    return up;
}

// Removes the part of v along up, which is exact for an up of length 1. With up (0, 1, 0), the
// vector (0.6, 0.8, 0) becomes (0.6, 0, 0), shorter than before, so callers normalise the result.
m3dV SprintFlatten(const m3dV& v, const m3dV& up) { return v - up * m3dV::Dot(v, up); }

// The cast to ctrlBASE comes before the pointer turns into void*, so the address handed out is
// that of the ctrlBASE part.
void* CreateSprint() { return static_cast<ctrlBASE*>(new plrCTRL_SPRINT()); }

}   // namespace

dsCLASS_MASK plrCTRL_SPRINT_DESC::s_classMask;

const dsCLASS_MASK& plrCTRL_SPRINT_DESC::GetClassMask() const { return s_classMask; }

void plrCTRL_SPRINT_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlBASE_DESC::DeclareFields(section, context);
    maxSprintTime = section.GetFloatDef("maxSprintTime", maxSprintTime);
    restingCoeff = section.GetFloatDef("restingCoeff", restingCoeff);
    restingWalkTime = section.GetFloatDef("restingWalkTime", restingWalkTime);
}

void plrCTRL_SPRINT::Process()
{
    // Other passes leave the time alone; without this test a frame running several passes would
    // count its dt more than once.
    if (m_context.GetPass() & ctrlPASS_MAIN)
        Step(gsFRAME_STATE::GetFrameTime());
}

void plrCTRL_SPRINT::Step(float dt)
{
    const auto* desc = dynamic_cast<const plrCTRL_SPRINT_DESC*>(GetDesc());
    auto* processor = static_cast<usePROCESSOR*>(m_context.Lookup(gCtrlKeyUseProcessor));
    if (!desc || !processor)
        return;
    static const uint16_t sprintOn = SprintFlag("sprint_on");
    static const uint16_t disableSprint = SprintFlag("disable_sprint");
    static const uint16_t forceWalk = SprintFlag("force_walk");
    static const uint16_t falling = SprintFlag("falling");
    static const uint16_t crouchOn = SprintFlag("crouch_on");
    STRID_FLAGS& flags = processor->GetContext().GetPersistentFlags();
    const STRID_FLAGS& state = processor->GetContext().GetEffectiveFlags();
    iaIACTOR* user = processor->GetUser().owner;

    // While "disable_sprint" is set, a held "sprint_on" no longer adds time but lets it fall. With
    // maxSprintTime 5 and restingCoeff 0.5, passing 5 s blocks the sprint for about 10 s of rest.
    // Falling freezes the time unless the sprint is still counting.
    if (flags.Test(sprintOn) && !flags.Test(disableSprint))
        m_time += dt;
    else if (m_time > kSprintRested && !state.Test(falling))
        m_time -= desc->restingCoeff * dt;

    if (m_time > desc->maxSprintTime) {
        flags.Set(disableSprint);
        if (user)
            user->SetStateBit("BREATHING_START");
    } else if (m_time < kSprintRested && flags.Test(disableSprint)) {
        flags.Clear(disableSprint);
        if (user)
            user->SetStateBit("BREATHING_STOP");
        // The last subtraction can land slightly below zero; starting from exactly 0 gives the
        // next sprint its full maxSprintTime.
        m_time = 0.0f;
    }

    if (flags.Test(disableSprint)) {
        // Walking is forced early in the recovery. With maxSprintTime 5 and restingWalkTime 2, the
        // test holds while the time is above 3, then the player may run again but not yet sprint.
        if (desc->restingWalkTime > desc->maxSprintTime - m_time && !state.Test(crouchOn))
            flags.Set(forceWalk);
        else
            flags.Clear(forceWalk);
    }
}

bool plrCOND_SPRINT::Evaluate(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    const auto* camera = static_cast<const m3dCAMERA*>(context.Lookup(gCtrlKeyCamera));
    if (!user || !camera || !user->owner)
        return false;
    m3dV along = SprintFlatten(camera->GetDirection(), SprintUp(user->owner));
    if (along.Normalize() && plrBodyCanMove(user->owner, along))
        return true;
    // Reached when the body is blocked and also when the flattened view does not normalise, as
    // when looking straight along the up axis. A missing user, owner or camera returns earlier and
    // leaves the bit alone.
    plrSetBodyFlags(user->owner, kSprintBlockedBit);
    return false;
}

void plrCOND_MOVE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    checkInput = section.GetBoolDef("checkInput", checkInput) != 0;
}

bool plrCOND_MOVE::Evaluate(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    if (!user || !user->owner)
        return false;
    m3dV direction = SprintFlatten(user->direction, SprintUp(user->owner));
    if (!direction.Normalize()) {
        if (checkInput)
            return false;
        // The second vector goes to the movement check as it stands, neither flattened nor
        // normalised here.
        direction = user->vector2;
    }
    return plrBodyCanMove(user->owner, direction);
}

bool plrRegisterSprint()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    // Without both registries nothing is registered, yet the answer is true.
    if (!controllers || !conditions)
        return true;
    if (!controllers->FindDesc("ctrl_base") || !conditions->FindDesc("base"))
        return false;
    if (!controllers->FindDesc("ctrl_sprint"))
        BrandRegisterKindClass(controllers, "ctrl_sprint", "ctrl_base", &BrandCreateDesc<plrCTRL_SPRINT_DESC>,
                               &BrandCopyDesc<plrCTRL_SPRINT_DESC>, &CreateSprint, plrCTRL_SPRINT_DESC::s_classMask,
                               &ctrlGetBaseMask());
    if (!conditions->FindDesc("sprint"))
        RegisterClass<plrCOND_SPRINT>("sprint", "base", conditions);
    if (!conditions->FindDesc("move"))
        RegisterClass<plrCOND_MOVE>("move", "base", conditions);
    return controllers->FindDesc("ctrl_sprint") && conditions->FindDesc("sprint") && conditions->FindDesc("move");
}
