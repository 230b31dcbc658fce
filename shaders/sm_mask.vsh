// The shadow mask pass, vertex stage: the position, and the screen
// position the pixel stage reads the scene at, as (u w, v w, w) so that it
// comes through the rasteriser's perspective interpolation as the screen's
// own u and v once divided by w. A draw in screen space takes u and v from
// its texture set (w = 1); one in world space ("COMMON_VP_WORLD_SPACE": a
// light volume's faces through the camera's view-projection) from its
// clip position.
#include "sm_mask_abi.fxh"
#include "tvx_vertex.fxh"

out vec3 vScreen;

vec4 sm_mask()
{
    vec4 clip = tvxClipPosition();
#if defined(COMMON_VP_WORLD_SPACE)
    vScreen = vec3((clip.x + clip.w) * 0.5, (clip.w - clip.y) * 0.5, clip.w);
#else
    vScreen = vec3(tvxInputTexture0(), 1.0);
#endif
    return clip;
}
