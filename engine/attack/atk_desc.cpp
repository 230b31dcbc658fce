/*
 * Turns a weapon's prepared shot into a dispatched effect. Attack copies the context, ApplySpread
 * tilts the copy's direction and, for instant dispatchers, finds the aim point again; Fire then
 * settles the trail, dispatches and advances the counter. The counter belongs to the descriptor,
 * while the ray filter is a single static object rewritten per call. atkCreateAttack gives null
 * until atkRegisterAttacks has made the registry.
 */
#include "engine/attack/atk_desc.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/attack/atk_melee.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"

namespace {

class ATTACK_BRAND;
ATTACK_BRAND* gAttackDescRegistry = nullptr;

// The brand list may delete the registry (BRAND_LIST::Destroy): it is then
// forgotten here too.
class ATTACK_BRAND final : public BRAND {
public:
    ATTACK_BRAND() : BRAND("attacks", true) {}
    ~ATTACK_BRAND() override
    {
        // Both ways of deleting the registry pass through here, so the pointer never outlives the
        // object it names.
        if (gAttackDescRegistry == this)
            gAttackDescRegistry = nullptr;
    }
};

constexpr float kNoSpread = 1e-6f;

}   // namespace

atkDESC::~atkDESC() = default;

void atkDESC::DeclareFields(const psSECTION& section, const char*) { ReadParams(section); }

void atkDESC::ReadParams(const psSECTION& section)
{
    if (section.IsNull())
        return;
    const dsSTRING name = section.GetStringDef("dispatcher", dsSTRING());
    if (!name.IsEmpty()) {
        dispatcher = dspFindDispatcher(name.CStr());
        if (!dispatcher)
            osLogOutput("attack: no dispatcher class \"%s\": its shots do nothing", name.CStr());
    }
    section.GetFloat("spreadAngle", spreadAngle);
    section.GetFloat("shootAmmo", shootAmmo);
    float frequency = 0.0f;
    // Converting a float outside the int range is undefined, so the ends are clamped first.
    // 2147483647.0f rounds up to 2147483648, which is why the test uses >=. Fractions are cut, 2.7
    // to 2, and a non-finite value keeps the old setting.
    if (section.GetFloat("hiddenPjlFreq", frequency) && std::isfinite(frequency))
        hiddenPjlFreq = frequency >= 2147483647.0f    ? INT32_MAX
                        : frequency <= -2147483648.0f ? INT32_MIN
                                                      : int32_t(frequency);
    section.GetFloat("minDistShowTrails", minDistShowTrails);
    section.GetString("attackFocusLocatorName", attackFocusLocatorName);
}

bool atkDESC::Attack(const atkSHOT_CONTEXT& context)
{
    // The working copy is this call's own: a shot prepared inside another
    // never overwrites it.
    atkSHOT_CONTEXT shot = context;
    // Must come before Fire, which measures the trail distance to the aim point that this may
    // move.
    ApplySpread(shot);
    Fire(shot);
    return true;
}

void atkDESC::Fire(atkSHOT_CONTEXT& shot)
{
    const float distance = (shot.aimResult.point - shot.origin).Length();
    // With hiddenPjlFreq 3 and a distant aim point, shots 1, 3 and 6 show their trail while 2, 4
    // and 5 hide it. Nearness is tested first and hides the trail whatever the counter says.
    if (minDistShowTrails > distance)
        shot.hideTrail = true;
    else if (hiddenPjlFreq > 0 && shotCounter > 1 && shotCounter % hiddenPjlFreq != 0)
        shot.hideTrail = true;
    Dispatch(shot);
    // Counts shots without a dispatcher too.
    if (++shotCounter > SHOT_COUNTER_WRAP)
        shotCounter = 0;
}

void atkDESC::Dispatch(atkSHOT_CONTEXT& context)
{
    if (dispatcher)
        dispatcher->Dispatch(context);
}

bool atkDESC::GetDispatchInfo(atkDISPATCH_INFO& info)
{
    if (!dispatcher)
        return false;
    info = dispatcher->GetDispatchInfo();
    return true;
}

float atkDESC::GetSpreadScale(const atkSHOT_CONTEXT& context)
{
    return context.weapon ? context.weapon->GetSpreadScale() : 1.0f;
}

float atkDESC::GetSpread(const atkSHOT_CONTEXT& context)
{
    // 2 degrees with a grade factor of 0.5 and a weapon scale of 1.5 give a cone of 1.5 degrees.
    return spreadAngle * atkGetGradeFactors(context).spread * GetSpreadScale(context);
}

void atkDESC::ApplySpread(atkSHOT_CONTEXT& context)
{
    // Tests the descriptor's own angle, before grade and weapon factors; a shot without spread
    // keeps both its direction and the weapon's aim result.
    if (std::fabs(spreadAngle) < kNoSpread)
        return;
    const float angle = GetSpread(context);
    m3dV tilted;
    m3dGlobalRand().NextDirInCone(context.direction, angle, tilted);
    context.direction = tilted;
    atkDISPATCH_INFO info;
    // For any other dispatcher only the direction changes, and aimResult keeps the point from
    // before the tilt.
    if (!GetDispatchInfo(info) || !(info.flags & atkDISPATCH_INFO::INSTANT))
        return;
    cdtFILTER& filter = GetRayFilter(context.shooter);
    context.aimResult.Clear();
    if (!cdtWORLD::CastRay(context.origin, context.direction, AIM_RAY_LENGTH, &filter, &context.aimResult)) {
        // Nothing met: the aim point is the ray's end.
        context.aimResult.Clear();
        // Fire needs a point even on a miss, as it measures the distance to it.
        context.aimResult.SetPointOnly(context.origin + context.direction * AIM_RAY_LENGTH);
    }
}

cdtFILTER& atkDESC::GetRayFilter(entENTITY* shooter)
{
    static cdtFILTER filter(0, 0xFFFFFFFFu, AIM_RAY_TYPES);
    // Written on every call, null included, or the previous shooter's instance would still be
    // ignored.
    filter.ignoredInstance = shooter ? shooter->GetInstance() : nullptr;
    return filter;
}

wpnGRADE atkGetGradeFactors(const atkSHOT_CONTEXT& context)
{
    if (!context.shooter || !context.weapon)
        return wpnGRADE();
    return wpnFindGrade(context.shooter, context.weapon->GetTypeName());
}

bool atkRegisterAttacks()
{
    // A repeated call keeps the existing registry and its classes.
    if (gAttackDescRegistry)
        return true;
    gAttackDescRegistry = new ATTACK_BRAND();
    // Registered first, since the two classes below name it as their parent.
    RegisterClass<atkDESC>("atk_base", "null", gAttackDescRegistry);
    RegisterClass<atkMELEE_BASE>("atk_melee_base", "atk_base", gAttackDescRegistry);
    RegisterClass<atkMELEE>("atk_melee", "atk_base", gAttackDescRegistry);
    return true;
}

// The destructor resets the pointer, so calling this twice is harmless and atkRegisterAttacks can
// build a new registry afterwards.
void atkUnregisterAttacks() { delete gAttackDescRegistry; }

BRAND* atkGetAttackRegistry() { return gAttackDescRegistry; }

dsREF_PTR<atkDESC> atkCreateAttack(const char* className, const psSECTION& section, const atkDESC* templateDesc)
{
    if (!gAttackDescRegistry)
        return {};
    const char* name = className && *className ? className : "atk_base";
    dsREF_PTR<dscDESC> made = gAttackDescRegistry->InitDescByName(name, section, "attack", templateDesc);
    // The cast yields null for an unknown class. made holds its reference until the returned
    // pointer has taken its own, so the descriptor survives the return.
    return dsREF_PTR<atkDESC>(dynamic_cast<atkDESC*>(made.Get()));
}
