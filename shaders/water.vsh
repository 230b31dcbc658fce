// The water pass, vertex stage: the surface in world space moved by the
// vertex waves (vc20 = {height, sideways, frequency, phase}), the wave
// map's two scrolling texture sets (vc21 = {scroll speed, scale, the tint
// texture's world size, phase}; from the world's x and z about the origin
// vc22 with "WATER_GENERATE_UV_BY_XZ", else texture set 0): an ocean's
// two sets drift apart diagonally, a river's ("WATER_ANIMATION_RIVER")
// flow along the set's v. The tint texture's set is texture set 0
// ("WATER_GLOBAL_COLOR_USE_TEX0") or the world's x and z over its size.
// The view depth comes from the view matrix's rows (vc23-26).
#include "water_abi.fxh"
#include "tvx_vertex.fxh"

out vec4 vWaves;
out vec2 vTint;
out vec3 vNormal;
out vec4 vTangent;
out vec3 vToCamera;
out vec4 vColour;
out float vDepth;

vec4 water()
{
    vec4 world = tvxInputWorldPosition();
    vec4 wave = vc[WATER_VC_WAVES_REG];
    float phase = wave.z * (world.x + world.z) + wave.w;
    world.y += wave.x * sin(phase);
    world.xz += wave.y * cos(phase) * vec2(0.7071);
    vec4 uvs = vc[WATER_VC_UV_SCROLL_REG];
#if defined(WATER_GENERATE_UV_BY_XZ)
    vec2 uv = (world.xz - vc[WATER_VC_UV_ORIGIN_REG].xy) * uvs.y;
#else
    vec2 uv = tvxInputTexture0() * uvs.y;
#endif
    float t = uvs.w * uvs.x;
#if defined(WATER_ANIMATION_RIVER)
    vWaves = vec4(uv + vec2(0.0, -t), uv * 1.7 + vec2(0.31, -1.3 * t));
#else
    vWaves = vec4(uv + vec2(0.05, 0.03) * t, uv * 1.7 + vec2(-0.04, 0.06) * t);
#endif
#if defined(WATER_GLOBAL_COLOR_USE_TEX0)
    vTint = tvxInputTexture0();
#else
    vTint = world.xz / max(uvs.z, 1e-6);
#endif
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    vNormal = tvxInputNormal();
    vTangent = tvxInputTangent();
#else
    vNormal = tvxWorldDirection(tvxInputNormal());
    vTangent = vec4(tvxWorldDirection(tvxInputTangent().xyz), tvxInputTangent().w);
#endif
    vToCamera = tvxCameraPosition() - world.xyz;
    vColour = tvxInputColour();
    const int view = WATER_VC_VIEW_REG;
    vDepth = world.x * vc[view].z + world.y * vc[view + 1].z + world.z * vc[view + 2].z + vc[view + 3].z;
    return tvxProject(world);
}
