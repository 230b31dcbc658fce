#include "engine/physactor/cdt_char.h"

#include <cmath>
#include <cstring>

namespace {

// A "wpnPointDistMin" below this counts as none.
constexpr float kNoDistance = 1e-6f;

}   // namespace

cdtCHAR::cdtCHAR(cdtCHAR_OWNER& owner) : m_owner(owner), m_params(owner.GetCdtParams())
{
    m_working = m_params;
    m_radius = m_params.radCdt;
}

cdtCHAR::~cdtCHAR() = default;

bool cdtCHAR::UsesFloor() const { return (m_owner.GetCollisionMode() & cdtCHAR_MODE_FLOOR) != 0; }
bool cdtCHAR::UsesSphere() const { return (m_owner.GetCollisionMode() & cdtCHAR_MODE_SPHERE) != 0; }
bool cdtCHAR::UsesBodies() const { return (m_owner.GetCollisionMode() & cdtCHAR_MODE_BODIES) != 0; }
bool cdtCHAR::AppliesParamRadius() const { return true; }
bool cdtCHAR::BreaksGlass() const { return false; }
bool cdtCHAR::RestoresParamRadius() const { return true; }
bool cdtCHAR::UsesStepFlag40() const { return false; }
const cdtCHAR_PARAMS& cdtCHAR::GetParams() { return m_params; }

uint32_t cdtCHAR::Step(const cdtCHAR_STEP_INPUT& input)
{
    uint32_t flags = 0;
    if (UsesFloor())
        flags |= cdtCHAR_STEP_FLOOR;
    if (UsesSphere())
        flags |= cdtCHAR_STEP_SPHERE;
    if (input.wantsBodies && !m_owner.KeepsBodiesOut() && UsesBodies())
        flags |= cdtCHAR_STEP_BODIES;
    if (UsesStepFlag40())
        flags |= cdtCHAR_STEP_FLAG40;
    m_working = GetParams();
    if (std::fabs(m_working.wpnPointDistMin) >= kNoDistance && BreaksGlass())
        flags |= cdtCHAR_STEP_GLASS;
    m_stepFlags = flags;
    return flags;
}

void cdtCHAR::Reset()
{
    if (AppliesParamRadius())
        m_radius = GetParams().radCdt;
}

bool cdtCHAR::OnContact(const cdtCHAR_CONTACT& contact)
{
    if (RestoresParamRadius() && !m_radiusLocked) {
        const float radius = GetParams().radCdt;
        if (m_radius != radius)
            m_radius = radius;
    }
    const bool glass = contact.material && std::strcmp(contact.material, "glass") == 0;
    return glass && (BreaksGlass() || contact.stepBreaks);
}
