/*
 * Turns the forward axis of an attached body placement into a yaw in the turret's own frame,
 * clamped to the described range, and into a fraction of that range. ComputeAim and CanAim share
 * YawOf, the first passing a direction and the second a world point. CanAim first asks the turret
 * found from the owner's container and falls back on the range here. propFindTurretAim finds
 * nothing until registration has filled the class mask.
 */
#include "engine/props/prop_turret_aim.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

dsCLASS_MASK propTURRET_AIM_DESC::s_classMask;

const dsCLASS_MASK& propTURRET_AIM_DESC::GetClassMask() const { return s_classMask; }

void propTURRET_AIM_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    // The current values serve as defaults, so an absent key changes nothing. With only
    // angleYawMin given, as 80, the pair is 80 and 60 and the sort leaves 60 to 80.
    const float low = section.GetFloatDef("angleYawMin", angleYawMin);
    const float high = section.GetFloatDef("angleYawMax", angleYawMax);
    if (m3dIsFinite(low))
        angleYawMin = low;
    if (m3dIsFinite(high))
        angleYawMax = high;
    m3dSortPair(angleYawMin, angleYawMax);
}

void propTURRET_AIM::AttachBody(const gsOBJ_PATH& placement)
{
    m_body = placement;
    m_attached = true;
}

void propTURRET_AIM::DetachBody()
{
    m_body.Reset();
    m_attached = false;
}

bool propTURRET_AIM::YawOf(const m3dV& direction, bool fromPosition, float& yaw, bool& inRange) const
{
    objINSTANCE* instance = entInstanceOf(GetOwner());
    if (!instance)
        return false;
    m3dMATR frame;
    instance->GetMatrix(frame);
    const m3dV side{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    const m3dV ahead{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    m3dV toward = direction;
    if (fromPosition)
        toward = direction - m3dV{frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    // Projecting on these two axes drops the part along the turret's up; if both results are zero
    // there is no yaw to measure.
    const float across = m3dV::Dot(toward, side);
    const float along = m3dV::Dot(toward, ahead);
    if (m3dIsZero(across) && m3dIsZero(along))
        return false;
    const auto* desc = dynamic_cast<const propTURRET_AIM_DESC*>(GetDesc());
    const float low = desc ? desc->angleYawMin : -60.0f;
    const float high = desc ? desc->angleYawMax : 60.0f;
    // The direction's length cancels out, so it needs no normalizing: equal parts across and along
    // give 45 degrees.
    const float raw = std::atan2(across, along) * m3dRAD_TO_DEG;
    // The test uses the unclamped angle: in the default range, 75 gives inRange false and a yaw of
    // 60.
    inRange = raw >= low && raw <= high;
    yaw = m3dClamp(low, high, raw);
    return true;
}

bool propTURRET_AIM::ComputeAim()
{
    m3dV forward;
    float yaw = 0.0f;
    bool inRange = false;
    if (!m_attached || !m_body.GetForward(forward) || !YawOf(forward, false, yaw, inRange))
        return false;
    const auto* desc = dynamic_cast<const propTURRET_AIM_DESC*>(GetDesc());
    const float low = desc ? desc->angleYawMin : -60.0f;
    const float high = desc ? desc->angleYawMax : 60.0f;
    m_yaw = yaw;
    // A yaw of 30 in -60 to 60 gives 90 / 120 = 0.75; a range of no width gets the middle instead
    // of a division by zero.
    m_fraction = high - low > 1e-6f ? (m_yaw - low) / (high - low) : 0.5f;
    return true;
}

bool propTURRET_AIM::CanAim(const m3dV& point) const
{
    const iaIACTOR* owner = GetOwner();
    if (const auto* turret =
            dynamic_cast<const propTURRET_REACH*>(owner ? propFindTurret(owner->GetContainer()) : nullptr))
        return turret->CanAim(point);
    float yaw = 0.0f;
    bool inRange = false;
    return YawOf(point, true, yaw, inRange) && inRange;
}

propTURRET_AIM* propFindTurretAim(propBASE* root)
{
    if (!root || propTURRET_AIM_DESC::s_classMask.IsEmpty())
        return nullptr;
    return dynamic_cast<propTURRET_AIM*>(propFindByMask(root, propTURRET_AIM_DESC::s_classMask));
}

bool propRegisterTurretAim()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (brand->FindDesc("turret_aim"))
        return true;
    return RegisterKindClass<propTURRET_AIM_DESC, propTURRET_AIM>("turret_aim", "prop_ent", brand,
                                                                  propTURRET_AIM_DESC::s_classMask,
                                                                  &propENT_DESC::s_classMask) != nullptr;
}
