// The grass pass, vertex stage: a patch of blades from the grass system's
// rows (vc20 on): vc20 = {the patch's origin, the blades' height}, vc21 =
// {wind direction x, z, wind strength, phase}, vc22 = {the direction the
// blades fall (x, z), how far, 0}, and from vc23 one row per blade {x, z
// offset, scale, turn}. A vertex's blade is texture set 1's x, its height
// along the blade texture set 0's v (0 at the root, 1 at the tip); the
// grass type (vc19.x) picks the column of the base texture's four.
// "GRASS_IS_AFFECTED_BY_WIND" bends the tips with the wind,
// "GRASS_IS_AFFECTED_BY_GRAVITY" towards the fall direction,
// "GRASS_IS_VOLUME" keeps the patch as one volume (no blade rows).
#include "grass_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec3 vNormal;
out vec4 vColour;

vec4 grass()
{
    const int rows = GRASS_VC_PATCH_REG;
    vec4 origin = vc[rows], wind = vc[rows + 1], fall = vc[rows + 2];
    vec3 position = tvxInputPosition().xyz;
    vec2 uv = tvxInputTexture0();
    float along = clamp(1.0 - uv.y, 0.0, 1.0);
#if !defined(GRASS_IS_VOLUME)
    int blade = clamp(int(tvxInputTexture1().x), 0, GRASS_VC_PATCH_COUNT - 4);
    vec4 row = vc[rows + 3 + blade];
    float c = cos(row.w), s = sin(row.w);
    position = vec3(c * position.x - s * position.z, position.y * origin.w, s * position.x + c * position.z) * row.z;
    position.xz += row.xy;
#endif
    float bend = along * along;
#if defined(GRASS_IS_AFFECTED_BY_WIND)
    position.xz += wind.xy * wind.z * bend * sin(wind.w + position.x * 0.7 + position.z * 0.5);
#endif
#if defined(GRASS_IS_AFFECTED_BY_GRAVITY)
    position.xz += fall.xy * fall.z * bend;
    position.y -= fall.z * bend * 0.5;
#endif
    float type = floor(mod(vc[GRASS_VC_TYPE_REG].x, 4.0));
    vTexture = vec2((uv.x + type) * 0.25, uv.y);
    vNormal = normalize(vec3(0.0, 1.0, 0.0) + tvxInputNormal() * 0.5);
    vColour = tvxInputColour();
    return tvxProject(vec4(position + origin.xyz, 1.0));
}
