// The terrain pass, vertex stage: the position and the world normal and
// tangent, the base layer's texture set 0, each blend layer's set picked
// from sets 0-3 by its row (vc23-25), the masks of the layers masked by
// vertex colour (the colour dotted with their channel rows, vc20 up, in
// layer order), and the lightmap's vertex colour ("TERR_LM_SRC_VERT": the
// second colour) or texture set (set 1, "TERR_LM_SRC_TEX").
#include "terrain_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vBase;
out vec4 vLayers01;
out vec2 vLayer2;
out vec3 vMasks;
out vec3 vNormal;
out vec4 vTangent;
out vec3 vToCamera;
out vec4 vLightmap;

vec2 terrainSet(int layer, vec4 sets[4])
{
    vec4 row = vc[TERRAIN_VC_LAYER_SETS_REG + layer];
    return (sets[0] * row.x + sets[1] * row.y + sets[2] * row.z + sets[3] * row.w).xy;
}

vec4 terrain()
{
    vec4 sets[4] = vec4[4](vec4(tvxInputTexture0(), 0.0, 1.0), tvxInputTexture1(), tvxInputTexture2(),
                           tvxInputTexture3());
    vBase = sets[0].xy;
    vLayers01 = vec4(terrainSet(0, sets), terrainSet(1, sets));
    vLayer2 = terrainSet(2, sets);
    vec4 colour = tvxInputColour();
    int channel = TERRAIN_VC_MASK_CHANNELS_REG;
    vMasks = vec3(1.0);
#if defined(BBL_LAYER0_MASK_VERTEX)
    vMasks.x = dot(colour, vc[channel++]);
#endif
#if defined(BBL_LAYER1_MASK_VERTEX)
    vMasks.y = dot(colour, vc[channel++]);
#endif
#if defined(BBL_LAYER2_MASK_VERTEX)
    vMasks.z = dot(colour, vc[channel++]);
#endif
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    vNormal = tvxInputNormal();
    vTangent = tvxInputTangent();
#else
    vNormal = tvxWorldDirection(tvxInputNormal());
    vTangent = vec4(tvxWorldDirection(tvxInputTangent().xyz), tvxInputTangent().w);
#endif
    vToCamera = tvxCameraPosition() - tvxInputWorldPosition().xyz;
#if defined(TERR_LM_SRC_VERT)
    vLightmap = tvxInputColour1();
#else
    vLightmap = vec4(sets[1].xy, 0.0, 1.0);
#endif
    return tvxClipPosition();
}
