/*
 * Works out, once per step, which kinds of collision a character takes part in, and keeps its
 * collision radius at the parameter value. The flags come from the owner's mode bits, the step
 * input and a few yes-or-no methods; contacts and resets bring the radius back to radCdt.
 */
#include "engine/phys/phys_char_cdt.h"

#include <cmath>
#include <cstring>

namespace {

// A "wpnPointDistMin" below this counts as none.
constexpr float kNoDistance = 1e-6f;

}   // namespace

physCHAR_CDT::physCHAR_CDT(physCDT_BODY& owner) : m_owner(owner), m_params(owner.GetCdtParams())
{
    m_working = m_params;
    m_radius = m_params.radCdt;
}

physCHAR_CDT::~physCHAR_CDT() = default;

bool physCHAR_CDT::UsesFloor() const { return (m_owner.GetCollisionMode() & physCDT_MODE_FLOOR) != 0; }
bool physCHAR_CDT::UsesSphere() const { return (m_owner.GetCollisionMode() & physCDT_MODE_SPHERE) != 0; }
bool physCHAR_CDT::UsesBodies() const { return (m_owner.GetCollisionMode() & physCDT_MODE_BODIES) != 0; }
bool physCHAR_CDT::AppliesParamRadius() const { return true; }
bool physCHAR_CDT::BreaksGlass() const { return false; }
bool physCHAR_CDT::RestoresParamRadius() const { return true; }
bool physCHAR_CDT::UsesStepFlag40() const { return false; }
const cdtCHAR_PARAMS& physCHAR_CDT::GetParams() { return m_params; }

uint32_t physCHAR_CDT::Step(const physCDT_STEP_INPUT& input)
{
    uint32_t flags = 0;
    if (UsesFloor())
        flags |= physCDT_STEP_FLOOR;
    if (UsesSphere())
        flags |= physCDT_STEP_SPHERE;
    // Three conditions must agree: the input asks for bodies, the owner does not keep them out,
    // and its mode has the bodies bit.
    if (input.wantsBodies && !m_owner.KeepsBodiesOut() && UsesBodies())
        flags |= physCDT_STEP_BODIES;
    if (UsesStepFlag40())
        flags |= physCDT_STEP_FLAG40;
    // Refreshed before the glass test below, which reads the distance from this copy.
    m_working = GetParams();
    // The magnitude counts, so -0.5 passes while 0.0000005 is taken as none.
    if (std::fabs(m_working.wpnPointDistMin) >= kNoDistance && BreaksGlass())
        flags |= physCDT_STEP_GLASS;
    m_stepFlags = flags;
    return flags;
}

void physCHAR_CDT::Reset()
{
    if (AppliesParamRadius())
        m_radius = GetParams().radCdt;
}

bool physCHAR_CDT::OnContact(const physCDT_CONTACT& contact)
{
    // The radius is put back whatever the material; a locked radius stays.
    if (RestoresParamRadius() && !m_radiusLocked) {
        const float radius = GetParams().radCdt;
        if (m_radius != radius)
            m_radius = radius;
    }
    const bool glass = contact.material && std::strcmp(contact.material, "glass") == 0;
    // A null material or any other spelling, such as "Glass", gives false even when stepBreaks is
    // set.
    return glass && (BreaksGlass() || contact.stepBreaks);
}
