/*
 * Fills the video driver's pass table with one object for each render pass kind. A constant table
 * gives the getter for each pass index, and RegisterAllPasses walks it twice: first to call the
 * getters, then to store the results through vidSetPass. The pass objects are statics owned by
 * their getters, so only plain pointers are handed on and nothing here frees them. Calling it
 * again stores the same pointers.
 */
#include "engine/pass/vid_pass_registry.h"

#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_distort.h"
#include "engine/pass/vid_pass_distort_postproc.h"
#include "engine/pass/vid_pass_dof.h"
#include "engine/pass/vid_pass_edge_aa.h"
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_forcefield.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_glt_tess.h"
#include "engine/pass/vid_pass_grass.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_hologram.h"
#include "engine/pass/vid_pass_item_burnout.h"
#include "engine/pass/vid_pass_item_highlight.h"
#include "engine/pass/vid_pass_lava.h"
#include "engine/pass/vid_pass_lava_flow.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/pass/vid_pass_motion_blur.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_radial_blur.h"
#include "engine/pass/vid_pass_rain.h"
#include "engine/pass/vid_pass_scope_effects.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/pass/vid_pass_sm_mask.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/pass/vid_pass_ssao.h"
#include "engine/pass/vid_pass_stencil_fill.h"
#include "engine/pass/vid_pass_terrain.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/pass/vid_pass_water.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/video/vid_pass.h"

namespace {

// The singleton of each index, built on its first call.
using PASS_SINGLETON = vidPASS* (*)();
// The position in this list is the pass index, so the order must follow the index constants: entry
// 22 is the rain getter, whose pass gives its base class vidPASS_INDEX_RAIN. Distort and lava each
// come after their longer-named relative. A surplus entry does not compile, but a missing one
// leaves a null pointer at the end that the first loop would call.
constexpr PASS_SINGLETON kSingletons[vidPASS_COUNT] = {
    vidGetPassBase,            // 0
    vidGetPassDecal,           // 1
    vidGetPassDistortPost,     // 2
    vidGetPassDistort,         // 3
    vidGetPassDof,             // 4
    vidGetPassEdgeAa,          // 5
    vidGetPassFill,            // 6
    vidGetPassFog,             // 7
    vidGetPassForcefield,      // 8
    vidGetPassGlt,             // 9
    vidGetPassGltTess,         // 10
    vidGetPassGrass,           // 11
    vidGetPassHdr,             // 12
    vidGetPassHologram,        // 13
    vidGetPassItemBurnout,     // 14
    vidGetPassItemHighlight,   // 15
    vidGetPassLavaFlow,        // 16
    vidGetPassLava,            // 17
    vidGetPassLightBuffer,     // 18
    vidGetPassMotionBlur,      // 19
    vidGetPassParticles,       // 20
    vidGetPassRadialBlur,      // 21
    vidGetPassRain,            // 22
    vidGetPassScope,           // 23
    vidGetPassSfx,             // 24
    vidGetPassSmMask,          // 25
    vidGetPassSparks,          // 26
    vidGetPassSsao,            // 27
    vidGetPassStencilFill,     // 28
    vidGetPassTerrain,         // 29
    vidGetPassTrail,           // 30
    vidGetPassTree,            // 31
    vidGetPassUi,              // 32
    vidGetPassWater,           // 33
    vidGetPassZfill,           // 34
};

}   // namespace

void RegisterAllPasses()
{
    // Built in index order: the statics of the singletons are destroyed in
    // reverse.
    vidPASS* passes[vidPASS_COUNT] = {};
    // A getter that was already called elsewhere returns its existing object, which keeps its
    // earlier place in the destruction order.
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        passes[i] = kSingletons[i]();
    // Storing waits until every getter has returned, so an exception from a constructor leaves the
    // pass table as it was.
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        vidSetPass(i, passes[i]);
}
