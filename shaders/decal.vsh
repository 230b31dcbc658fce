// The decal pass, vertex stage, over the decal batches' 48-byte vertex
// (engine/pass/vid_pass_decal_vertex.h): the position in the draw's space, the
// world normal and tangent (handedness in w), the texture sets 0 (the
// decal's texture) and 1 (the detail normal map's), the vertex colour,
// and with parallax or a reflection the direction to the
// camera in the decal's tangent space. The pass's stream set is fixed; the
// decal batches carry full normals.
#include "decal_abi.fxh"
#define TVX_FULL_NORMALS
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec2 vDetail;
out vec3 vNormal;
out vec4 vTangent;
out vec4 vColour;
out vec3 vToCamera;

vec4 decal()
{
    vTexture = tvxInputTexture0();
    vDetail = tvxInputTexture1().xy;
    vColour = tvxInputColour();
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    vNormal = tvxInputNormal();
    vTangent = tvxInputTangent();
#else
    vNormal = tvxWorldDirection(tvxInputNormal());
    vTangent = vec4(tvxWorldDirection(tvxInputTangent().xyz), tvxInputTangent().w);
#endif
#if defined(PTE_DECAL_PARALLAX_BASIC) || defined(PTE_DECAL_REFLECTION)
    vec3 toCamera = tvxCameraPosition() - tvxInputWorldPosition().xyz;
    vec3 n = normalize(vNormal), t = normalize(vTangent.xyz), b = cross(n, t) * vTangent.w;
    vToCamera = vec3(dot(toCamera, t), dot(toCamera, b), dot(toCamera, n));
#else
    vToCamera = vec3(0.0, 0.0, 1.0);
#endif
    return tvxClipPosition();
}
