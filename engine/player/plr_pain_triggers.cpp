/*
 * Three triggers carry the low-health parameter list to the screen, the sound and the time effect.
 * Each takes the list from its controller context, and the first two also need the user record
 * there to find the player. Execute returns false only when such an input is missing; an absent
 * parameter gets a default or skips the effect.
 */
#include "engine/player/plr_pain_triggers.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_fireable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_time_effect.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/sound/snd_player_effects.h"

namespace {

const dsPARAM_LIST_VIEW* PainParams(ctrlCONTEXT& context)
{
    // The context hands back an untyped pointer, so whatever is stored under this key must really
    // be a parameter list view.
    return static_cast<const dsPARAM_LIST_VIEW*>(context.Lookup(gCtrlKeyParamList));
}

iaIACTOR* PainUser(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    return user ? user->owner : nullptr;
}

// The float of the key; false when the list lacks it or it is no number.
bool PainFloat(const dsPARAM_LIST_VIEW& params, const char* key, float& out)
{
    const dsDATA* value = params.Find(dsSTRID(key));
    return value && value->GetFloat(out, 0);
}

bool PainBool(const dsPARAM_LIST_VIEW& params, const char* key)
{
    const dsDATA* value = params.Find(dsSTRID(key));
    bool out = false;
    // A missing key, a value that is no boolean and a stored false all read as false.
    return value && value->GetBool(out, 0) && out;
}

template <class DESC>
bool PainRegister(BRAND_FACTORY* brand, const char* name)
{
    // A name already registered is left alone, so registering again is harmless.
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, "base", brand);
    return brand->FindDesc(name) != nullptr;
}

}   // namespace

bool plrTRIG_DESATURATION::Execute(ctrlCONTEXT& context)
{
    const dsPARAM_LIST_VIEW* params = PainParams(context);
    iaIACTOR* user = PainUser(context);
    if (!params || !user)
        return false;
    const int32_t player = sysGetLocalPlayerIndex(user);
    float factor = 0.0f;
    // Other player indices and a list without the factor change nothing, yet the trigger still
    // counts as done.
    if ((player == 0 || player == 1) && PainFloat(*params, "desaturationFactor", factor)) {
        gsrPP_DESATURATION_PARAMS record(PP_UI_DESATURATION);
        // The effect record takes a curve, so the single factor is wrapped as one key at 0.
        auto* curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
        curve->SetKeyCount(1);
        curve->SetKey(0, 0.0f, factor);
        record.factor = curve;
        gsrGetPostProc().SetEffect(player, record);
    }
    return true;
}

bool plrTRIG_SOUND_PAIN_EFFECT::Execute(ctrlCONTEXT& context)
{
    const dsPARAM_LIST_VIEW* params = PainParams(context);
    iaIACTOR* user = PainUser(context);
    if (!params || !user)
        return false;
    user->SetStateBit(PainBool(*params, "heartBeat") ? "LOW_HEALTH" : "NORMAL_HEALTH");
    float level = 0.0f;
    // Without a volume the player's maximum health is used, the same value plrBuildPainEffects
    // sends while the heartbeat is off.
    if (!PainFloat(*params, "soundVolume", level)) {
        const auto* health = dynamic_cast<const propFIREABLE*>(propFindFireable(user->GetContainer()));
        level = health ? health->GetMaxHealth() : 0.0f;
    }
    sndSetLowHealthLevel(level);
    float pitch = 0.0f;
    if (!PainFloat(*params, "pitch", pitch))
        pitch = 0.0f;
    sndSetLowHealthPitch(pitch);
    return true;
}

bool plrTRIG_LOW_HP_TIME_SLOW::Execute(ctrlCONTEXT& context)
{
    const dsPARAM_LIST_VIEW* params = PainParams(context);
    if (!params)
        return false;
    // The effect starts only on an explicit true; either way the trigger succeeds.
    if (PainBool(*params, "lowHpTimeSlow"))
        if (wsTIME_EFFECT* effects = plrGetTimeEffect())
            effects->StartEffect("lowhp_time_effect");
    return true;
}

bool plrRegisterPainTriggers()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return true;
    if (!triggers->FindDesc("base"))
        return false;
    // The chain stops at the first failure, so the triggers after it are not registered.
    return PainRegister<plrTRIG_DESATURATION>(triggers, "desaturation") &&
           PainRegister<plrTRIG_SOUND_PAIN_EFFECT>(triggers, "sound_pain_effect") &&
           PainRegister<plrTRIG_LOW_HP_TIME_SLOW>(triggers, "low_hp_time_slow");
}
