/*
 * Draws a projectile as a streak that grows with the distance flown, shrinks after the end and is
 * shifted towards the visible muzzle. Init works out the shift and finds the streak node; each
 * Update then runs the projectile's own update before scaling the streak and moving the instance.
 * End notes the streak's relative length, which StreakFactor uses as the start of the shrinking.
 */
#include "engine/world/ws_pjl_tracer.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

// Lengths and times up to this count as zero, which keeps them out of divisions.
constexpr float kTracerTiny = 1e-6f;
// The node hide flag that hides the streak.
constexpr uint32_t kStreakHidden = 0x8;

m3dV TracerRow(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The shooter's use processor reports "scoped_zoom".
bool IsScoped(iaIACTOR* shooter)
{
    static const dsSTRID kScopedZoom("scoped_zoom");
    // A negative index means the name is unknown; the processor is then not looked up, and the
    // cast to unsigned below never sees a negative value.
    const int index = fsmNameIndex(kScopedZoom);
    const usePROCESSOR* processor = index >= 0 ? useFindProcessor(shooter) : nullptr;
    return processor && processor->GetReportedFlags().Test(uint32_t(index));
}

}   // namespace

// --- wsPJL_TRACER_DESC ----------------------------------------------------------------------

dsCLASS_MASK wsPJL_TRACER_DESC::s_classMask;

void wsPJL_TRACER_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool wsPJL_TRACER_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!pjlBASE_DESC::ParseFields(section, context))
        return false;
    section.GetFloat("length", length);
    section.GetFloat("timeHideOnTerm", timeHideOnTerm);
    section.GetFloat("plrShiftScale", plrShiftScale);
    return true;
}

// --- wsPJL_TRACER ---------------------------------------------------------------------------

const wsPJL_TRACER_DESC* wsPJL_TRACER::TracerDesc() const { return dynamic_cast<const wsPJL_TRACER_DESC*>(GetDesc()); }

bool wsPJL_TRACER::Init(intptr_t data)
{
    // Runs before the base Init, which therefore starts with the instance already turned. Without
    // launch data the shift stays zero.
    if (const auto* launch = reinterpret_cast<const pjlLAUNCH*>(data))
        ComputeShift(*launch);
    if (!pjlBASE::Init(data))
        return false;
    objINSTANCE* instance = GetInstance();
    m_streak = instance ? instance->FindObject("Tracer") : nullptr;
    if (m_streak) {
        float sx = 1.0f;
        float sy = 1.0f;
        // Only the z scale is kept, taken before SizeStreak first overwrites it; End divides by
        // it.
        m_streak->GetLocal().GetScale(sx, sy, m_baseLength);
    }
    return true;
}

void wsPJL_TRACER::ComputeShift(const pjlLAUNCH& launch)
{
    objINSTANCE* instance = GetInstance();
    const wsPJL_TRACER_DESC* desc = TracerDesc();
    wpnWEAPON* weapon = launch.sender ? wpnFindWeapon(launch.sender) : nullptr;
    // Leaving here keeps the shift at zero, so ApplyShift does nothing and the tracer is drawn
    // where it flies.
    if (!(launch.flags & pjlLAUNCH_MARK) || !launch.shooter || !weapon || !instance || !desc)
        return;
    m3dV muzzle{0.0f, 0.0f, 0.0f};
    propCONTAINER* container = launch.shooter->GetContainer();
    auto* camera = container ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(container)) : nullptr;
    if (camera && IsScoped(launch.shooter)) {
        m3dMATR view;
        camera->GetViewMatrix(view);
        muzzle = TracerRow(view, 3) - TracerRow(view, 1) * SCOPED_DROP;
    } else {
        m3dV direction;
        // Only the low 16 bits of the index count, read as signed: 0xFFFF becomes -1.
        weapon->GetFocus(int32_t(int16_t(launch.attackIndex)), muzzle, direction);
    }
    m3dMATR placed;
    instance->GetMatrix(placed);
    const m3dV position = TracerRow(placed, 3);
    // With plrShiftScale 0.5 the tracer is drawn halfway between its own position and the muzzle.
    m_shift = (muzzle - position) * desc->plrShiftScale;
    const m3dV target = *weapon->GetTarget().GetPoint();
    m_aimDistance = (target - position).Length();
    // Drawn flying from the muzzle to the target point.
    m3dV forward = target - muzzle;
    // Fails when the muzzle lies on the target. The shift and distance are already stored, so only
    // the turning is skipped.
    if (!forward.Normalize())
        return;
    m3dV side = m3dV::Cross(TracerRow(placed, 1), forward);
    // Fails when the flight direction is parallel to the instance's up axis, which leaves no side
    // axis to build from.
    if (!side.Normalize())
        return;
    m3dMATR oriented;
    // The position is kept; the offset to the muzzle is added by ApplyShift in each update.
    oriented.SetAxes(position, &side, nullptr, &forward);
    instance->SetMatrix(oriented);
}

void wsPJL_TRACER::Update()
{
    pjlBASE::Update();
    // Tested after the base update, so an instance that is gone by then is not touched.
    if (!GetInstance())
        return;
    if (m_streak)
        SizeStreak();
    ApplyShift();
}

float wsPJL_TRACER::StreakFactor() const
{
    const wsPJL_TRACER_DESC* desc = TracerDesc();
    if (!desc)
        return 1.0f;
    if (IsEnded()) {
        const float term = std::max(desc->timeTerm, 0.0f);
        // With timeTerm 2 and 1.5 seconds left, 0.5 has elapsed.
        const float elapsed = std::clamp(term - GetTermTimeLeft(), 0.0f, term);
        if (elapsed > desc->timeHideOnTerm || desc->timeHideOnTerm <= kTracerTiny)
            return 1.0f;
        // Falls linearly from the length at the end to zero, then is held at the minimum: from 0.8
        // over 0.5 seconds, 0.25 elapsed gives 0.4.
        return std::max(m3dRemapClamped(m_shrinkStart, 0.0f, 0.0f, desc->timeHideOnTerm, elapsed), MIN_STREAK);
    }
    // Keeps a zero length out of the division below.
    if (!(desc->length > 0.0f))
        return MIN_STREAK;
    // With length 4, a flight of 1 gives 0.25 and a flight of 10 gives 1.
    return std::max(std::min(GetDistTravelled(), desc->length) / desc->length, MIN_STREAK);
}

void wsPJL_TRACER::SizeStreak()
{
    const wsPJL_TRACER_DESC* desc = TracerDesc();
    if (desc && IsEnded()) {
        const float term = std::max(desc->timeTerm, 0.0f);
        // StreakFactor goes back to 1 under this same test, so the node must be hidden or the full
        // streak would reappear.
        if (std::clamp(term - GetTermTimeLeft(), 0.0f, term) > desc->timeHideOnTerm)
            m_streak->hideFlags |= kStreakHidden;
    }
    const float a = StreakFactor();
    // The streak thins more slowly than it shortens: a factor of 0.25 gives half the thickness.
    const float thick = std::sqrt(a);
    m3dMATR& local = m_streak->AllocLocalMatrix();
    // The old scale goes first so that factors do not build up from frame to frame.
    local.RemoveScale();
    local.Scale(thick, thick, a, 1);
    m_streak->MarkMatrixChanged();
}

void wsPJL_TRACER::ApplyShift()
{
    // Compares squared lengths, so the limit is a shift of 1e-6.
    if (m3dV::Dot(m_shift, m_shift) < 1e-12f)
        return;
    const float flown = GetDistTravelled();
    // Full until the aim distance is flown, then falling in inverse proportion: with an aim
    // distance of 50, k is 1 at 25 and 0.5 at 100.
    const float k = flown <= kTracerTiny ? 1.0f : std::clamp(m_aimDistance / flown, 0.0f, 1.0f);
    GetInstance()->TranslateV(m_shift * k, 2);
}

void wsPJL_TRACER::End()
{
    pjlBASE::End();
    if (!IsEnded() || !m_streak || !GetInstance())
        return;
    float sx = 1.0f;
    float sy = 1.0f;
    float sz = 1.0f;
    m_streak->GetLocal().GetScale(sx, sy, sz);
    // A streak ending at z scale 0.4 with base length 1 starts shrinking from 0.4.
    m_shrinkStart = m_baseLength > kTracerTiny ? sz / m_baseLength : sz;
}

// --- registration ---------------------------------------------------------------------------

bool wsRegisterPjlTracer()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // Too early is not a failure: nothing is registered, and a later call can still do it.
    if (!brand || !brand->FindDesc("pjl_base"))
        return true;
    if (!brand->FindDesc("ws_pjl_tracer"))
        BrandRegisterKindClass(brand, "ws_pjl_tracer", "pjl_base", &BrandCreateDesc<wsPJL_TRACER_DESC>,
                               &BrandCopyDesc<wsPJL_TRACER_DESC>, &iaCreateActorObject<wsPJL_TRACER>,
                               wsPJL_TRACER_DESC::s_classMask, &pjlBASE_DESC::s_classMask);
    return brand->FindDesc("ws_pjl_tracer") != nullptr;
}
