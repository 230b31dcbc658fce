/*
 * Plays a named curve as the global time scale and works out how much game time it covers. The
 * description owns the effects read from a section; the actor keeps the index of the running one
 * and its start time. StartEffect picks the effect and stamps the clock, then Update writes the
 * scale until the curve runs out. The native functions pass script calls on to the actor, and the
 * single actor and the clock override are file-level state.
 */
#include "engine/player/plr_time_effect.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/os/os_clock.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int32_t kTimeEffectPriority = 70;
constexpr char kTimeEffectName[] = "timeEffect";

wsTIME_EFFECT* gTimeEffect = nullptr;
plrTIME_EFFECT_CLOCK gClock = nullptr;

uint32_t PlatformMilliseconds()
{
    const int64_t frequency = osGetTickFrequency();
    // Divides by whole ticks per millisecond: at 10,000,000 ticks a second that is 10,000, so
    // 25,000,000 ticks give 2500 ms. A frequency below 1000 divides by 1 instead of by zero.
    return frequency > 0 ? uint32_t(osGetTicks() / uint64_t(frequency / 1000 > 0 ? frequency / 1000 : 1)) : 0;
}

uint32_t Now() { return gClock ? gClock() : PlatformMilliseconds(); }

// The owner must have been passed as an iaIACTOR pointer; an actor of another class gives null,
// and the native functions then do nothing.
wsTIME_EFFECT* EffectOf(void* owner) { return dynamic_cast<wsTIME_EFFECT*>(static_cast<iaIACTOR*>(owner)); }

void NativeStartEffect(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    wsTIME_EFFECT* effect = EffectOf(owner);
    if (effect && count >= 1)
        effect->StartEffect(iaArgString(count, arguments, 0).CStr());
}

void NativeGetIngameEffectTime(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    wsTIME_EFFECT* effect = EffectOf(owner);
    if (effect && result && count >= 1)
        result->AssignFloat(effect->GetIngameEffectTime(iaArgString(count, arguments, 0).CStr()));
}

// The time of a curve's last key; below 0 for a curve without keys.
float LastKeyTime(const m3dSPL_LINEAR1D& curve)
{
    // Elapsed time is never negative, so -1 makes Update end an effect without keys at its first
    // step.
    if (curve.GetKeyCount() <= 0)
        return -1.0f;
    float key[2];
    curve.GetKey(curve.GetKeyCount() - 1, key);
    return key[0];
}

}   // namespace

// --- the description -----------------------------------------------------------------

void wsTIME_EFFECT_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    if (!section.IsNull())
        ReadEffects(section);
    // The effects are read before this test, so the list is renewed even when the script functions
    // are not bound again.
    if (!BeginOwnBinding(m_bound))
        return;
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return;
    int index = -1;
    cls.AddCbFunc("StartEffect(nameEffect : string)", &NativeStartEffect, context, &index);
    cls.AddCbFunc("GetIngameEffectTime(nameEffect : string) : float", &NativeGetIngameEffectTime, context, &index);
}

void wsTIME_EFFECT_DESC::ReadEffects(const psSECTION& section)
{
    // A running actor holds an index into this list, not a name, so a new section can put a
    // different effect under that index.
    m_effects.clear();
    for (int i = 0, n = section.Count(); i < n; ++i) {
        EFFECT effect;
        const dsSTRID name = section.GetKeyName(i);
        effect.name = name.IsValid() ? name.GetStr() : "";
        psSECTION entry;
        if (name.IsValid() && section.ReadSection(name.GetStr(), entry) && !entry.IsNull())
            entry.GetSpline("spline", effect.curve);
        // An entry is added even for an invalid key name or a missing curve, which keeps each
        // index equal to the key's position in the section.
        m_effects.push_back(std::move(effect));
    }
}

int32_t wsTIME_EFFECT_DESC::Find(const char* name) const
{
    // A null name fails the loop condition at once and so finds nothing.
    for (size_t i = 0; name && i < m_effects.size(); ++i)
        if (std::strcmp(m_effects[i].name.CStr(), name) == 0)
            return int32_t(i);
    return -1;
}

float wsTIME_EFFECT_DESC::GetIngameEffectTime(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_effects.size() || !m_effects[size_t(index)].curve)
        return 0.0f;
    const m3dSPL_LINEAR1D& curve = *m_effects[size_t(index)].curve;
    float total = 0.0f;
    float previous[2] = {};
    // Keys (0, 1), (1, 0.5) and (3, 0.5) give 1 x 1.5 x 0.5 = 0.75 plus 2 x 1 x 0.5 = 1, so 1.75 s
    // of game time pass in 3 s of real time. The first key just sets the starting point.
    for (int k = 0; k < curve.GetKeyCount(); ++k) {
        float key[2];
        curve.GetKey(k, key);
        if (k > 0)
            total += (key[0] - previous[0]) * (key[1] + previous[1]) * 0.5f;
        previous[0] = key[0];
        previous[1] = key[1];
    }
    return total;
}

// --- the actor -----------------------------------------------------------------------

const wsTIME_EFFECT_DESC* wsTIME_EFFECT::GetEffectDesc() const
{
    return dynamic_cast<const wsTIME_EFFECT_DESC*>(GetClassDesc());
}

void wsTIME_EFFECT::StartEffect(const char* name)
{
    const wsTIME_EFFECT_DESC* desc = GetEffectDesc();
    // The choice replaces any running effect, and without a description it is -1 as for an unknown
    // name.
    m_current = desc ? desc->Find(name) : -1;
    if (m_current < 0)
        return;
    m_start = Now();
    // An effect without a curve ends at once: nothing holds the scale.
    if (!desc->GetEffects()[size_t(m_current)].curve) {
        m_current = -1;
        gsFRAME_STATE::SetTimeScale(1.0f);
    }
}

float wsTIME_EFFECT::GetIngameEffectTime(const char* name) const
{
    const wsTIME_EFFECT_DESC* desc = GetEffectDesc();
    return desc ? desc->GetIngameEffectTime(desc->Find(name)) : 0.0f;
}

void wsTIME_EFFECT::Update()
{
    iaIACTOR::Update();
    const wsTIME_EFFECT_DESC* desc = GetEffectDesc();
    if (!desc || m_current < 0 || size_t(m_current) >= desc->GetEffects().size())
        return;
    // A description read again meanwhile may have left no curve there.
    const m3dSPL_LINEAR1D* curve = desc->GetEffects()[size_t(m_current)].curve.Get();
    if (!curve) {
        m_current = -1;
        gsFRAME_STATE::SetTimeScale(1.0f);
        return;
    }
    // Milliseconds to seconds by division: 1500 ms is exactly the key at 1.5 s.
    const float elapsed = float(uint32_t(Now() - m_start)) / 1000.0f;
    // The comparison is strict: with a last key at 1.5 s, an update at exactly 1500 ms still
    // writes that key's scale, and the first later one restores 1.
    if (elapsed > LastKeyTime(*curve)) {
        m_current = -1;
        gsFRAME_STATE::SetTimeScale(1.0f);
        return;
    }
    // The platform clock does not follow the time scale, so a curve that reaches 0 still moves on
    // to its later keys.
    gsFRAME_STATE::SetTimeScale(curve->Evaluate(elapsed));
}

// --- the registration ----------------------------------------------------------------

void plrSetTimeEffectClock(plrTIME_EFFECT_CLOCK clock) { gClock = clock; }

bool plrRegisterTimeEffect()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc(plrTIME_EFFECT_CLASS)) {
        static dsCLASS_MASK mask;
        iaRegisterActorClass<wsTIME_EFFECT_DESC, wsTIME_EFFECT>(brand, plrTIME_EFFECT_CLASS, mask);
    }
    // Class and actor are checked separately, so a call after plrReleaseTimeEffect starts a new
    // actor under the class already registered.
    if (gTimeEffect)
        return true;
    gTimeEffect = iaStartActorOfClass<wsTIME_EFFECT>(plrTIME_EFFECT_CLASS, kTimeEffectName, kTimeEffectPriority);
    return gTimeEffect != nullptr;
}

void plrReleaseTimeEffect()
{
    if (!gTimeEffect)
        return;
    iaMANAGER::Get().RemoveObject(gTimeEffect, nullptr);
    // Clearing the pointer lets plrRegisterTimeEffect start an actor again and makes a second
    // release do nothing.
    gTimeEffect = nullptr;
}

wsTIME_EFFECT* plrGetTimeEffect() { return gTimeEffect; }
