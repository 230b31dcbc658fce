// The tessellated lit-object pass, vertex stage: the position displaced
// along the normal by the height map ("GLT_TESS_DISPLACEMENT": the vertex
// sampler 257 times vc20.w); the world normal and tangent; texture set 0;
// the lightmap's vertex colour ("GLT_TESS_LM_SRC_VERT": the second colour)
// or texture set (set 1, "GLT_TESS_LM_SRC_TEX"). The device has no
// tessellation stage: "GLT_TESS_TESSELLATION" draws the mesh as it comes.
#include "glt_tess_abi.fxh"
#include "tvx_vertex.fxh"

layout(binding = GLT_TESS_VS_HDETM_VERTEX_UNIT) uniform sampler2D heightVertex;

out vec2 vTexture;
out vec3 vNormal;
out vec4 vTangent;
out vec3 vToCamera;
out vec4 vLightmap;

vec4 glt_tess()
{
    vec4 position = tvxInputPosition();
    vec2 uv = tvxInputTexture0();
    vec3 normal = tvxInputNormal();
#if defined(GLT_TESS_DISPLACEMENT)
    position.xyz += normal * textureLod(heightVertex, uv, 0.0).r * vc[GLT_TESS_VC_HEIGHT_REG].w;
#endif
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    vec4 world = position;
    vNormal = normal;
    vTangent = tvxInputTangent();
#else
    vec4 world = tvxWorldPosition(position);
    vNormal = tvxWorldDirection(normal);
    vTangent = vec4(tvxWorldDirection(tvxInputTangent().xyz), tvxInputTangent().w);
#endif
    vTexture = uv;
    vToCamera = tvxCameraPosition() - world.xyz;
#if defined(GLT_TESS_LM_SRC_VERT)
    vLightmap = tvxInputColour1();
#else
    vLightmap = vec4(tvxInputTexture1().xy, 0.0, 1.0);
#endif
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE)
    return tvxClipPosition();
#else
    return tvxProject(world);
#endif
}
