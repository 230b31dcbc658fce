// The vertex stage's outputs of a plain object draw, for the passes that
// need no more of their geometry: texture set 0 (vTexture), the world
// normal and tangent (vNormal, vTangent: handedness in w), the world
// position (vWorld), the direction to the camera (vToCamera) and the
// vertex colour (vColour). tvxObject() writes them and returns the
// clip-space position. Include after tvx_vertex.fxh.
#ifndef TVX_OBJECT_FXH
#define TVX_OBJECT_FXH

out vec2 vTexture;
out vec3 vNormal;
out vec4 vTangent;
out vec3 vWorld;
out vec3 vToCamera;
out vec4 vColour;

vec4 tvxObject()
{
    vTexture = tvxInputTexture0();
    vColour = tvxInputColour();
    vec4 world = tvxInputWorldPosition();
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    vNormal = tvxInputNormal();
    vTangent = tvxInputTangent();
#else
    vNormal = tvxWorldDirection(tvxInputNormal());
    vTangent = vec4(tvxWorldDirection(tvxInputTangent().xyz), tvxInputTangent().w);
#endif
    vWorld = world.xyz;
    vToCamera = tvxCameraPosition() - world.xyz;
    return tvxClipPosition();
}

#endif
