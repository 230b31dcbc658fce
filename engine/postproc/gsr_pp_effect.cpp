/*
 * Default flag transitions for effect kinds that override nothing: each changes only its own bits,
 * so the in-pause bit survives both.
 */
#include "engine/postproc/gsr_pp_effect.h"

void gsrPP_EFFECT::Set(int32_t, const gsrPP_PARAMS&, uint32_t& flags)
{
    flags = (flags & ~gsrPP_STATE_PENDING) | gsrPP_STATE_ACTIVE;
}

void gsrPP_EFFECT::Update(int32_t, float, uint32_t&) {}

void gsrPP_EFFECT::Stop(int32_t, uint32_t& flags) { flags &= ~(gsrPP_STATE_ACTIVE | gsrPP_STATE_STOPPING); }
