/*
 * Runs a shooting behaviour, timed or endless, and decides whether its unit may fire. The start
 * parameters set the run time, and a no-shoot delay waiting in the unit's motion is taken over.
 * Tick counts both down: UpdateLate ends the behaviour on the first, ShotGate refuses shots while
 * the second lasts. Registration binds the class to its kind along with the teach and zero-gravity
 * behaviours.
 */
#include "game/ai/dro_bhv_zero_shoot.h"

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_simple_steps.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/m3d/m3d_scalar.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_teach_ho.h"
#include "game/ai/dro_bhv_zero_path.h"

namespace {

constexpr float kZeroShootEpsilon = 1e-6f;

bhvBASE* MakeZeroShoot(aiUNIT* unit) { return bhvMake<droBHV_ZERO_SHOOT>(unit); }

}   // namespace

bool droBurstHoldsFire(int32_t counter, float reference)
{
    if (counter <= droBURST_SOFT)
        return false;
    // A counter exactly at droBURST_HARD still gets the scaled reference; the full one counts only
    // above it.
    const float value = counter > droBURST_HARD ? reference : droBURST_SOFT_FACTOR * reference;
    return value >= droBURST_HOLD;
}

bhvPARAMS& droBHV_ZERO_SHOOT::GetDefaultParams()
{
    // One object shared by all callers: changes made through the reference last until the next
    // call resets it.
    static droZERO_SHOOT_PARAMS params;
    params = droZERO_SHOOT_PARAMS();
    return params;
}

void droBHV_ZERO_SHOOT::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
    float time = 0.0f;
    if (const auto* own = dynamic_cast<const droZERO_SHOOT_PARAMS*>(&params))
        time = own->time;
    else if (const auto* sns = dynamic_cast<const bhvSNS_PARAMS*>(&params))
        time = sns->time;
    // A zero time, or parameters of neither type, leaves the duration and the endless switch as
    // they were.
    if (time > kZeroShootEpsilon) {
        m_duration = time;
        m_endless = 0;
    }
    TakeNoShootTime();
}

void droBHV_ZERO_SHOOT::TakeNoShootTime()
{
    auto* unit = dynamic_cast<droAI_UNIT*>(GetOwner());
    const aiBRAIN_DESC* desc = unit ? unit->GetBrainDesc() : nullptr;
    if (!desc)
        return;
    dsCLASS_MASK mask;
    desc->GetClassMask(mask);
    if (!mask.Includes(droAI_DESC::ClassMask()))
        return;
    // Moved rather than copied, so a later behaviour does not serve the same delay again; the
    // early returns leave it in the motion.
    m_noShootTime = unit->GetMotion().noShootTime0G;
    unit->GetMotion().noShootTime0G = 0.0f;
}

void droBHV_ZERO_SHOOT::Tick(float dt)
{
    m3dCountDown(m_duration, dt);
    m3dCountDown(m_noShootTime, dt);
}

void droBHV_ZERO_SHOOT::FillShootRequest(aiSHOOT_REQUEST& request)
{
    request.valid = true;
    aiUNIT* unit = GetOwner();
    if ((flags & bhvSHOOT_SIDE_LOW) && unit && !(unit->GetState().hideoutWord & aiHO_SIDE_OUT))
        request.directFire = false;
}

void droBHV_ZERO_SHOOT::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    if (!m_endless && m_duration < kZeroShootEpsilon && IsOpen())
        Finish();
}

bool droBHV_ZERO_SHOOT::ShotGate()
{
    if (m_noShootTime > kZeroShootEpsilon || !(flags & bhvSHOOT_ALLOWED))
        return false;
    aiUNIT* unit = GetOwner();
    if (!unit)
        return false;
    const aiSYSTEM* system = aiGetSystem();
    const float reference = system ? system->burstReference : 0.0f;
    if (droBurstHoldsFire(unit->GetState().burstCounter, reference)) {
        bhvWeaponUserOf(*this).Request(droHOLD_FIRE_REQUEST);
        return false;
    }
    return bhvSIMPLE::ShotGate();
}

bool droRegisterGameBehaviours()
{
    const bool shoot = bhvRegisterBuiltIn(droBHV_ZERO_SHOOT_KIND, "droBHV_ZERO_SHOOT", &MakeZeroShoot);
    const bool teach = droRegisterTeachHoBehaviour();
    // The zero-gravity call stands first so that an earlier failure cannot short-circuit it: all
    // three registrations run, and the result is true only if each succeeded.
    return droRegisterZeroBehaviours() && shoot && teach;
}
