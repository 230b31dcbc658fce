/*
 * Turns the state of the context's weapon into flags that others can test in the same frame.
 * Execute first merges what the weapon's machine answers, then derives the clip and reserve flags,
 * and last marks the weapon's own flag in the use processor. The holster test sits between the
 * first two steps, so the machine's flags remain set even when the run stops there.
 */
#include "engine/smart/use_trig_wpn_flags.h"

#include "engine/actor/brand.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_wpn_state.h"
#include "engine/smart/ctrl_weapon.h"
#include "engine/smart/use_usable_prop.h"

namespace {

struct WPN_FLAG_NAMES {
    dsSTRID holster{"wpn_holster"};
    dsSTRID emptyClip{"wpn_empty_clip"};
    dsSTRID empty{"wpn_empty"};
    dsSTRID disableReload{"disable_wpn_reload"};
    dsSTRID fullClip{"wpn_full_clip"};
};

// The names are built at the first call and shared by later ones.
const WPN_FLAG_NAMES& Names()
{
    static const WPN_FLAG_NAMES names;
    return names;
}

bool IsSet(const STRID_FLAGS& flags, dsSTRID name)
{
    // A negative number means the name has no index; it must not reach Test, where the cast would
    // make it a huge unsigned value.
    const int number = fsmNameIndex(name);
    return number >= 0 && flags.Test(uint32_t(number));
}

}   // namespace

bool useTRIG_WPN_FLAGS::Execute(ctrlCONTEXT& context)
{
    auto* weapon = static_cast<propFSM*>(context.Lookup(gCtrlKeyWpnProp));
    auto* usableBase = static_cast<propBASE*>(context.Lookup(gCtrlKeyUsable));
    auto* usable = dynamic_cast<propUSABLE*>(usableBase);
    auto* processor = static_cast<usePROCESSOR*>(context.Lookup(gCtrlKeyUseProcessor));
    if (!weapon || !usable || !processor)
        return false;

    STRID_FLAGS& frameFlags = usable->GetUsableContext().GetPendingFlags();
    useWPN_FLAGS_QUERY query;
    fsmSTATE* machine = weapon->GetActiveState();
    if (machine && machine->Ask(query))
        frameFlags |= query.flags;
    const WPN_FLAG_NAMES& names = Names();
    if (IsSet(frameFlags, names.holster))
        return false;

    useWPN_STATE state;
    if (!useGetWeaponState(weapon, state))
        return false;
    const float total = state.clip + state.reserve;
    // With clip 0 and reserve 30 a normal weapon counts as empty here, while one drawing on its
    // reserve has a total of 30 and does not.
    const bool clipEmpty = state.isDrawingOnReserve ? total <= 0.0f : state.clip <= 0.0f;
    if (clipEmpty && !state.isBusy)
        frameFlags.SetName(names.emptyClip);
    // This test ignores isBusy, so a busy weapon with nothing left gets these two flags but not
    // the empty clip flag.
    if (total <= 0.0f) {
        frameFlags.SetName(names.empty);
        frameFlags.SetName(names.disableReload);
    }
    if (state.isClipFull || state.reserve == 0.0f || state.isDrawingOnReserve)
        frameFlags.SetName(names.fullClip);
    // A negative number stands for a weapon without a flag of its own.
    if (state.flagNumber >= 0)
        processor->GetWeaponFlags().Set(uint32_t(state.flagNumber));
    return true;
}

bool useRegisterWpnFlagsTrigger()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return false;
    if (!triggers->FindDesc(useTRIG_WPN_FLAGS_CLASS))
        RegisterClass<useTRIG_WPN_FLAGS>(useTRIG_WPN_FLAGS_CLASS, "base", triggers);
    return true;
}
