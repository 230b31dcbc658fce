/*
 * Answers the usables' weapon query by copying the clip of attack 0 into the caller's record, once
 * the installer has registered the function as the source.
 */
#include "engine/attack/wpn_use_state.h"

#include "engine/attack/wpn_clip.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_flags.h"

bool wpnGetUseState(propBASE* property, useWPN_STATE& out)
{
    const auto* weapon = dynamic_cast<const wpnWEAPON*>(property);
    if (!weapon)
        return false;
    out = useWPN_STATE{};
    if (const wpnCLIP* clip = weapon->GetClip(0)) {
        out.clip = clip->ammo;
        out.reserve = clip->GetReserveAmount();
        out.isClipFull = clip->ammo == clip->capacity;
        out.isDrawingOnReserve = clip->IsNoClip();
        out.reloads = clip->GetReloads();
    } else {
        // Without a clip there is nothing to reload, so the state reads as full.
        out.isClipFull = true;
    }
    const dsSTRID type = weapon->GetTypeName();
    out.flagNumber = type.IsValid() ? fsmNameIndex(type) : -1;
    return true;
}

void wpnInstallUseState() { useSetWeaponStateSource(&wpnGetUseState); }
