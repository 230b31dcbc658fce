// The item highlight pass, vertex stage: a plain object draw
// (tvx_object.fxh) and
// the sweep.
#include "item_highlight_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_object.fxh"

// The world position's distance along the sweep plane (vc20: its normal
// and offset).
out float vSweep;

vec4 item_highlight()
{
    vec4 clip = tvxObject();
    vec4 plane = vc[ITEM_HIGHLIGHT_VC_SWEEP_PLANE_REG];
    vSweep = dot(plane.xyz, vWorld) + plane.w;
    return clip;
}
