#include "engine/pass/vid_pass_registry.h"

#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/video/vid_pass.h"

namespace {

// The singleton of each index, built on its first call; null for a kind
// this library does not build yet. Kinds are added here as they are built.
using PASS_SINGLETON = vidPASS* (*)();
constexpr PASS_SINGLETON kSingletons[vidPASS_COUNT] = {
    nullptr,               // 0 base
    vidGetPassDecal,       // 1 decal
    nullptr,               // 2 distort_postproc
    nullptr,               // 3 distort
    nullptr,               // 4 dof
    nullptr,               // 5 edge_aa
    nullptr,               // 6 fill
    nullptr,               // 7 fog
    nullptr,               // 8 forcefield
    vidGetPassGlt,         // 9 glt
    nullptr,               // 10 glt_tess
    nullptr,               // 11 grass
    nullptr,               // 12 hdr
    nullptr,               // 13 hologram
    nullptr,               // 14 item_burnout
    nullptr,               // 15 item_highlight
    nullptr,               // 16 lava_flow
    nullptr,               // 17 lava
    nullptr,               // 18 lightbuffer
    nullptr,               // 19 motion_blur
    vidGetPassParticles,   // 20 particles
    nullptr,               // 21 radial_blur
    nullptr,               // 22 rain
    nullptr,               // 23 scope_effects
    nullptr,               // 24 sfx
    nullptr,               // 25 sm_mask
    nullptr,               // 26 sparks
    nullptr,               // 27 ssao
    nullptr,               // 28 stencil_fill
    nullptr,               // 29 terrain
    vidGetPassTrail,       // 30 trail
    nullptr,               // 31 tree
    nullptr,               // 32 ui
    nullptr,               // 33 water
    nullptr,               // 34 zfill
};

}   // namespace

void RegisterAllPasses()
{
    // Built in index order: the statics of the singletons are destroyed in
    // reverse.
    vidPASS* passes[vidPASS_COUNT] = {};
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        passes[i] = kSingletons[i] ? kSingletons[i]() : nullptr;
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        vidSetPass(i, passes[i]);
}
