// The trail pass, vertex stage: the trail's centre line in the draw's
// space, its side in the normal stream, texture set 0 {along 0-1, side 0
// or 1}. The half width grows from the start radius to the end radius
// along the trail, near the camera (vc23.xy) and far from it (vc23.zw),
// between them by the squared distance over vc22.x, and is scaled by
// vc22.y near and vc22.z far. "TRAIL_BILLBOARDS" turns the side to face
// the camera; "TRAIL_VOLUMETRIC" and "TRAIL_FLAT" keep it. The texture set
// runs across by side and along by vc20 = {1, density, 0.5, offset}.
#include "trail_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec4 vColour;
out float vSide;

vec4 trail()
{
    vec4 centre = tvxInputWorldPosition();
    vec2 set = tvxInputTexture0();
    vec3 side = tvxInputNormal();
#if !defined(COMMON_VP_SCREEN_SPACE) && !defined(COMMON_VP_PROJ_SPACE) && !defined(COMMON_VP_WORLD_SPACE)
    side = tvxWorldDirection(side);
#endif
    vec3 toCamera = tvxCameraPosition() - centre.xyz;
#if defined(TRAIL_BILLBOARDS)
    vec3 along = cross(side, toCamera);
    side = normalize(cross(toCamera, along) + vec3(1e-6, 0.0, 0.0)) * length(side);
#endif
    vec4 fade = vc[TRAIL_VC_DEGRADATION_REG], radii = vc[TRAIL_VC_DEGRADATION_REG + 1];
    float far = clamp(dot(toCamera, toCamera) / max(fade.x, 1e-6), 0.0, 1.0);
    float radius = mix(mix(radii.x, radii.y, set.x), mix(radii.z, radii.w, set.x), far) * mix(fade.y, fade.z, far);
    vSide = set.y * 2.0 - 1.0;
    centre.xyz += side * radius * vSide;
    vec4 mapping = vc[TRAIL_VC_VERTS_MAPPING_REG + 1];
    vTexture = vec2(set.y, set.x * mapping.y + mapping.w);
    vColour = tvxInputColour();
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE)
    return tvxClipPosition();
#else
    return tvxProject(centre);
#endif
}
