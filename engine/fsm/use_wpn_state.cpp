/*
 * Reads a weapon's state through one installable function pointer, resetting the output record
 * before each query.
 */
#include "engine/fsm/use_wpn_state.h"

namespace {
useWPN_STATE_SOURCE gSource = nullptr;
}   // namespace

void useSetWeaponStateSource(useWPN_STATE_SOURCE source) { gSource = source; }

bool useGetWeaponState(propBASE* weapon, useWPN_STATE& out)
{
    out = useWPN_STATE{};
    return weapon && gSource && gSource(weapon, out);
}
